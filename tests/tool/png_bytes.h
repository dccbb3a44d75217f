// Test photos: pixels encoded as a PNG file's bytes, for the fixtures that write photos.
#ifndef QELVOAE_TESTS_TOOL_PNG_BYTES_H
#define QELVOAE_TESTS_TOOL_PNG_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

// The PNG of `pixels` (`width` x `height`, laid out as libpng's `format`, e.g. PNG_FORMAT_RGB);
// empty when libpng refuses them, so a caller asserts on the result.
std::string PngBytes(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, uint32_t format);

#endif

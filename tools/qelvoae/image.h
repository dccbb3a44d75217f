// Photo decoding and the ISP statistics a photo stands for.
#ifndef QELVOAE_TOOL_IMAGE_H
#define QELVOAE_TOOL_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "QelvoAEV2.h"
#include "status.h"

namespace qelvoae {

// 8-bit sRGB pixels, three bytes per pixel, row by row.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    bool alphaComposited = false; // a PNG with transparency, composited onto black
};

// The grid the luma reader walks: 64 blocks wide, 48 high, in the first 3072 blocks.
constexpr uint32_t kGridColumns = 64;
constexpr uint32_t kGridRows = 48;
// Decoding allocates three bytes per pixel; larger photos are refused rather than risked.
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 28;

// Decodes a PNG or JPEG held in memory (format by signature, not by name). kImage on failure.
Status DecodeImage(const std::string& bytes, const std::string& label, RgbImage& image);
// Reads and decodes an image file (kFile when it cannot be read).
Status LoadImage(const std::string& path, RgbImage& image);

// Replaces rawHist, moonHist and the Bayer blocks of `frame` with those of the photo, the red and
// blue sums divided by the frame's white-balance gains; kImage when the photo is too large for the
// records' 32-bit sums.
Status DeriveStatistics(const RgbImage& image, FrameInParamT& frame);

// The 12-bit linear level of an 8-bit sRGB value (exposed for the tests).
uint32_t LinearLevel12(uint8_t srgb);

} // namespace qelvoae

#endif

/*
 * Encodes pixels as PNG bytes with libpng's simplified interface in two passes: one without a
 * buffer to learn the size, one to write. If either fails, the result is an empty string.
 */
#include "png_bytes.h"

#include <png.h>

#include <cstring>

std::string PngBytes(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, uint32_t format)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = format;
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr) == 0) {
        return {};
    }
    std::string bytes(size, '\0');
    if (png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), 0, nullptr) == 0) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

/*
 * Shrinks an RGB image by averaging boxes of pixels and wraps an image as a base64 JPEG data URI.
 * Downscale and JpegDataUri are separate steps that the caller combines. JpegDataUri checks the
 * pixel buffer, has EncodeJpeg compress it into memory that libjpeg allocates, and passes a copy
 * to Base64. Encoding errors travel by longjmp inside EncodeJpeg and come out as an empty string.
 */
#include "thumbnail.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace qelvoae {

namespace {

struct EncodeErrors {
    // Must stay the first member: OnEncodeError gets a pointer to `mgr` and casts it back to the
    // whole struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. libjpeg does not expect this
// function to return, hence the jump.
void OnEncodeError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<EncodeErrors*>(cinfo->err)->jump, 1);
}

// No C++ object with a destructor lives in this frame: libjpeg leaves it through longjmp. The
// caller frees `*out` (malloc'd by libjpeg) in either case.
bool EncodeJpeg(const RgbImage& image, int quality, unsigned char** out, unsigned long* size)
{
    EncodeErrors errors;
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = OnEncodeError;
    // Returns 0 when set up, and 1 when OnEncodeError jumps back here.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are packed, 3 bytes a pixel. The size_t cast keeps the offset from overflowing 32
        // bits, and the const_cast is there because libjpeg's row type is not const.
        JSAMPROW row = const_cast<JSAMPROW>(&image.rgb[static_cast<size_t>(cinfo.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

RgbImage Downscale(const RgbImage& image, uint32_t side)
{
    const uint32_t longest = image.width > image.height ? image.width : image.height;
    if (longest <= side || image.width == 0 || image.height == 0) {
        return image;
    }
    RgbImage small;
    // 4000x3000 with side 96 becomes 96x72. A 4000x20 strip would get height 20 * 96 / 4000 = 0,
    // so it is raised to 1.
    small.width = static_cast<uint32_t>(uint64_t{image.width} * side / longest);
    small.height = static_cast<uint32_t>(uint64_t{image.height} * side / longest);
    small.width = small.width == 0 ? 1 : small.width;
    small.height = small.height == 0 ? 1 : small.height;
    small.rgb.resize(static_cast<size_t>(small.width) * small.height * 3);
    for (uint32_t y = 0; y < small.height; ++y) {
        // Boxes are half-open and share edges: 3000 rows into 72 give 0..41, then 41..83, so each
        // source row falls in one box and no box is empty.
        const uint64_t y0 = uint64_t{y} * image.height / small.height;
        const uint64_t y1 = (uint64_t{y} + 1) * image.height / small.height;
        for (uint32_t x = 0; x < small.width; ++x) {
            const uint64_t x0 = uint64_t{x} * image.width / small.width;
            const uint64_t x1 = (uint64_t{x} + 1) * image.width / small.width;
            uint64_t sum[3] = {0, 0, 0};
            for (uint64_t yy = y0; yy < y1; ++yy) {
                const uint8_t* p = &image.rgb[(yy * image.width + x0) * 3];
                for (uint64_t xx = x0; xx < x1; ++xx, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const uint64_t n = (y1 - y0) * (x1 - x0);
            for (int c = 0; c < 3; ++c) {
                // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3, not 2.
                small.rgb[(static_cast<size_t>(y) * small.width + x) * 3 + c] =
                    static_cast<uint8_t>((sum[c] + n / 2) / n);
            }
        }
    }
    return small;
}

std::string Base64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The uint8_t cast stops a signed char of 0x80 or more from spreading its sign bits over
        // the group.
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        v |= i + 1 < bytes.size() ? static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8 : 0;
        v |= i + 2 < bytes.size() ? static_cast<uint8_t>(bytes[i + 2]) : 0;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        // The single byte "M" gives "TQ==": two real characters, then padding for the two missing
        // bytes.
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

std::string JpegDataUri(const RgbImage& image, int quality)
{
    // EncodeJpeg indexes rows from width and height alone, so a buffer of another size must not
    // reach it.
    if (image.width == 0 || image.height == 0 || image.rgb.size() != size_t{image.width} * image.height * 3) {
        return "";
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = EncodeJpeg(image, quality, &buffer, &size);
    std::string bytes = ok && buffer != nullptr ? std::string(reinterpret_cast<const char*>(buffer), size) : "";
    std::free(buffer);
    return bytes.empty() ? "" : "data:image/jpeg;base64," + Base64(bytes);
}

} // namespace qelvoae

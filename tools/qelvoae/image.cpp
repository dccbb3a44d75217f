#include "image.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "host_records.h"

namespace qelvoae {

namespace {

constexpr uint32_t kLevelMax = 4095; // 12-bit linear full scale

Status ImageError(const std::string& label, const std::string& why)
{
    return Status::Error(ExitCode::kImage, "cannot decode " + label + ": " + why);
}

bool HasPrefix(const std::string& bytes, const char* magic, size_t n)
{
    return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

Status CheckSize(const std::string& label, uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0) {
        return ImageError(label, "image has no pixels");
    }
    // The factors are 64-bit, so two 32-bit dimensions cannot wrap the product.
    if (width * height > kMaxImagePixels) {
        return ImageError(label, "image of " + std::to_string(width) + " x " + std::to_string(height) +
                                     " pixels is larger than the tool accepts (" + std::to_string(kMaxImagePixels) +
                                     " pixels)");
    }
    return Status::Ok();
}

// Whether a PNG with an alpha channel has a pixel that is not opaque; a second decode, for such
// PNGs only, keeps the composited pixels exactly the reader's.
bool AnyTransparentPixel(const std::string& bytes)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png), 0);
    if (png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return false;
    }
    for (size_t at = 3; at < rgba.size(); at += 4) {
        if (rgba[at] != 255) {
            return true;
        }
    }
    return false;
}

Status DecodePng(const std::string& bytes, const std::string& label, RgbImage& image)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        return ImageError(label, std::string("PNG: ") + png.message);
    }
    Status size = CheckSize(label, png.width, png.height);
    if (!size.ok()) {
        png_image_free(&png);
        return size;
    }
    // Without a background colour the reader composites onto black: a transparent area reads dark.
    image.alphaComposited = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0 && AnyTransparentPixel(bytes);
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) == 0) {
        const std::string why = png.message;
        png_image_free(&png);
        return ImageError(label, "PNG: " + why);
    }
    return Status::Ok();
}

struct JpegErrors {
    // Must stay the first member: libjpeg knows only the address of mgr, and the handlers cast it
    // back to JpegErrors.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warned;
};

// Replaces libjpeg's default handler, which ends the process. It must not return, so it keeps the
// text and jumps back to the setjmp in DecodeJpegRows.
void OnJpegError(j_common_ptr cinfo)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// A corrupt-data warning means libjpeg made up part of the picture: that photo is not decoded.
void OnJpegMessage(j_common_ptr cinfo, int level)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    // Negative levels are warnings, the others trace output. The first warning's text is kept and
    // decoding goes on; the flag fails the photo at the end.
    if (level < 0 && !errors->warned) {
        errors->warned = true;
        (*cinfo->err->format_message)(cinfo, errors->message);
    }
}

// No C++ object with a destructor lives in this frame: libjpeg leaves it through longjmp.
bool DecodeJpegRows(const std::string& bytes, RgbImage& image, JpegErrors& errors, Status& size,
                    const std::string& label)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.mgr);
    // Set after jpeg_std_error, which fills in the default handlers and would overwrite these.
    errors.mgr.error_exit = OnJpegError;
    errors.mgr.emit_message = OnJpegMessage;
    // Armed before the first call that can report an error. A fatal error in a later libjpeg call
    // lands here with its message already stored.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        // libjpeg converts no ink separation to RGB; the photo would need its printing profile.
        std::snprintf(errors.message, sizeof(errors.message), "a %s JPEG (ink separations), not an RGB or grey photo",
                      cinfo.jpeg_color_space == JCS_CMYK ? "CMYK" : "YCCK (CMYK)");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The output size and component count are final only after jpeg_start_decompress. A refusal
    // travels in `size`, apart from libjpeg's own message.
    size = CheckSize(label, cinfo.output_width, cinfo.output_height);
    if (!size.ok() || cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    image.width = cinfo.output_width;
    image.height = cinfo.output_height;
    image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew for
        // each call.
        JSAMPROW row = image.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * image.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return !errors.warned;
}

// Keeps the jump buffer and the Status outside the frame that longjmp abandons. A refused size
// brings its own message; an empty libjpeg message leaves the component count as the cause.
Status DecodeJpeg(const std::string& bytes, const std::string& label, RgbImage& image)
{
    JpegErrors errors;
    std::memset(&errors, 0, sizeof(errors));
    Status size;
    if (!DecodeJpegRows(bytes, image, errors, size, label)) {
        if (!size.ok()) {
            return size;
        }
        return ImageError(label, std::string("JPEG: ") + (errors.message[0] != '\0' ? errors.message : "not RGB"));
    }
    return Status::Ok();
}

// sRGB transfer curve undone: the statistics of an ISP are taken on linear sensor data.
struct LinearTable {
    // 12-bit linear level of each 8-bit sRGB value: 0 gives 0, 128 gives 884 (0.2159 x 4095), 255
    // gives 4095.
    uint32_t level[256];
    LinearTable()
    {
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            level[v] = static_cast<uint32_t>(std::lround(linear * kLevelMax));
        }
    }
};

const LinearTable& Linear()
{
    static const LinearTable table;
    return table;
}

// The library's own luma weights (19, 38, 7 over 64), on 12-bit levels.
uint32_t Luma12(uint32_t r, uint32_t g, uint32_t b)
{
    // The weights add up to 64 and 32 rounds to nearest, so full white stays 4095 and the result
    // never leaves 12 bits.
    return (19 * r + 38 * g + 7 * b + 32) >> 6;
}

struct BlockSums {
    uint64_t y = 0, r = 0, g = 0, b = 0, n = 0;
};

// The grid carries the sensor's colour balance: the library multiplies red and blue by gain / gainG,
// so the photo's balanced sums are divided by that ratio. A zero gain cannot be undone and is left.
uint32_t Unbalanced(uint64_t sum, uint32_t gain, uint32_t gainG)
{
    if (gain == 0) {
        return static_cast<uint32_t>(sum);
    }
    // With gain 2000 and gainG 1000 a sum of 3000 becomes 1500, which the library's multiplication
    // brings back to 3000. A zero gainG counts as 1.
    const double raw = std::round(static_cast<double>(sum) * (gainG == 0 ? 1u : gainG) / gain);
    // Saturates, because converting a double beyond the range of uint32_t is undefined.
    return raw >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(raw);
}

} // namespace

uint32_t LinearLevel12(uint8_t srgb)
{
    return Linear().level[srgb];
}

Status DecodeImage(const std::string& bytes, const std::string& label, RgbImage& image)
{
    image = RgbImage();
    if (HasPrefix(bytes, "\x89PNG\r\n\x1a\n", 8)) {
        return DecodePng(bytes, label, image);
    }
    if (HasPrefix(bytes, "\xFF\xD8\xFF", 3)) {
        return DecodeJpeg(bytes, label, image);
    }
    return ImageError(label, "not a PNG or JPEG file");
}

Status LoadImage(const std::string& path, RgbImage& image)
{
    return ReadAndParse(path, "image", DecodeImage, image);
}

// The gains in frame.awbStatistics are inputs: they must be set before the call, as the red and
// blue sums are divided by them.
Status DeriveStatistics(const RgbImage& image, FrameInParamT& frame)
{
    const uint64_t w = image.width;
    const uint64_t h = image.height;
    // Pixels of the largest possible block, both sides rounded up: 10 pixels over 4 columns fall
    // 3, 2, 3, 2, so 3 is the bound.
    const uint64_t blockPixels = ((w + kGridColumns - 1) / kGridColumns) * ((h + kGridRows - 1) / kGridRows);
    // Bounds a histogram bin by the pixel count and a block's colour sum by its pixels at full
    // level, so the narrowing to 32 bits below loses nothing.
    if (w * h > UINT32_MAX || blockPixels * kLevelMax > UINT32_MAX || image.rgb.size() < w * h * 3) {
        return Status::Error(ExitCode::kImage, "image of " + std::to_string(w) + " x " + std::to_string(h) +
                                                   " pixels does not fit the 32-bit statistics");
    }
    std::vector<BlockSums> grid(kGridColumns * kGridRows);
    uint32_t hist[QAE_HIST_BINS] = {};
    std::vector<uint32_t> columnOf(image.width);
    for (uint64_t x = 0; x < w; ++x) {
        // An image narrower than the grid skips some columns, whose blocks then stay empty.
        columnOf[x] = static_cast<uint32_t>(x * kGridColumns / w);
    }
    const LinearTable& lin = Linear();
    for (uint64_t y = 0; y < h; ++y) {
        const uint64_t rowBase = (y * kGridRows / h) * kGridColumns;
        const uint8_t* px = image.rgb.data() + y * w * 3;
        for (uint64_t x = 0; x < w; ++x, px += 3) {
            const uint32_t r = lin.level[px[0]];
            const uint32_t g = lin.level[px[1]];
            const uint32_t b = lin.level[px[2]];
            const uint32_t luma = Luma12(r, g, b);
            // The 12-bit luma drops to 8 bits: level 884 counts in bin 55, 4095 in bin 255.
            ++hist[luma >> 4];
            BlockSums& block = grid[rowBase + columnOf[x]];
            block.y += luma;
            block.r += r;
            block.g += g;
            block.b += b;
            ++block.n;
        }
    }
    std::memcpy(frame.statistics.rawHist, hist, sizeof(hist));
    std::memcpy(frame.statistics.moonHist, hist, sizeof(hist));
    // Clears only the blocks, so that none keeps values of an earlier image; the gains beside them
    // are still needed below.
    std::memset(frame.awbStatistics.blocks, 0, sizeof(frame.awbStatistics.blocks));
    for (size_t i = 0; i < grid.size(); ++i) {
        const BlockSums& sums = grid[i];
        AwbBlockT& block = frame.awbStatistics.blocks[i];
        // A block without pixels stays all zero, and the mean below never divides by zero.
        if (sums.n == 0) {
            continue;
        }
        // Colour sums over the block's pixels at 12 bits; luma as the block mean at 14 bits
        // (64 x the 8-bit mean), the scale the grid's luma reader shifts down by 6. Luma stays that
        // of the balanced photo.
        block.rSum = Unbalanced(sums.r, frame.awbStatistics.gainR, frame.awbStatistics.gainG);
        // Green is the reference of the gain ratios, so its sum goes in unchanged.
        block.gSum = static_cast<uint32_t>(sums.g);
        block.bSum = Unbalanced(sums.b, frame.awbStatistics.gainB, frame.awbStatistics.gainG);
        // Times 4 takes 12 bits to 14, and half of n rounds to nearest: a sum of 3001 over 3
        // pixels gives 12005 / 3 = 4001.
        block.ySum = static_cast<uint32_t>((4 * sums.y + sums.n / 2) / sums.n);
        block.pixelCount = static_cast<uint32_t>(sums.n);
    }
    return Status::Ok();
}

} // namespace qelvoae

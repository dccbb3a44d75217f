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
// Full scale of the records' linear levels (12 bits).
constexpr uint32_t kLevelMax = 4095;

// One grid block's sums while the statistics are taken: colours and luma at 12 bits, and the
// samples (pixels, or quads of a mosaic) that went into them.
struct BlockSums {
    uint64_t y = 0, r = 0, g = 0, b = 0, n = 0;
};

// Whether the bytes begin with a PNG or JPEG signature (anything else may be a camera raw file).
bool LooksLikePhoto(const std::string& bytes);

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

// The library's own luma weights (19, 38, 7 over 64), on 12-bit levels.
uint32_t Luma12(uint32_t r, uint32_t g, uint32_t b);

// kImage unless a histogram of `columns` x `rows` samples and the sums of a 64 x 48 grid over them
// fit the records' 32-bit words.
Status CheckStatisticsSize(uint64_t columns, uint64_t rows);

// The block of sample (x, y) of a `columns` x `rows` picture: row y x 48 div rows, column
// x x 64 div columns, row by row as the luma reader walks the grid.
std::vector<uint32_t> GridColumns(uint64_t columns);
inline uint64_t GridRowBase(uint64_t y, uint64_t rows)
{
    return (y * kGridRows / rows) * kGridColumns;
}

// The luma histogram and the grid while a picture's samples are added one by one.
struct SampleSums {
    uint32_t hist[QAE_HIST_BINS] = {};
    std::vector<BlockSums> grid = std::vector<BlockSums>(kGridColumns * kGridRows);

    void Add(uint64_t block, uint32_t r, uint32_t g, uint32_t b, uint32_t luma)
    {
        ++hist[luma >> 4];
        BlockSums& sums = grid[block];
        sums.y += luma;
        sums.r += r;
        sums.g += g;
        sums.b += b;
        ++sums.n;
    }
};

// Stores the histogram as rawHist and moonHist and the grid as blocks 0 to 3071 (the rest
// emptied). `undoBalance`: the sums are of a white-balanced picture, and red and blue are divided
// by the frame's gains so that the library's own balance gives them back.
void StoreStatistics(const SampleSums& sums, bool undoBalance, FrameInParamT& frame);

} // namespace qelvoae

#endif

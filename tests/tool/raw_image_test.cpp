// Camera raw files: small DNGs written here with libtiff, read back through LibRaw, and the
// statistics taken from their mosaic.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dng_writer.h"
#include "host_records.h"
#include "image.h"
#include "raw_image.h"
#include "tool_runner.h"

namespace {

using namespace qelvoae;

// Checks that a raw mosaic written as a DNG comes back from DecodeCameraRaw with the levels, gains
// and statistics it was written with. A flat grey photo becomes a mosaic through MosaicFromPhoto,
// Written stores it in a temporary directory and returns the file's bytes, and Decode turns those
// bytes into a Decoded. The expected values are worked out here from the mosaic's own samples with
// Level12, so the tests do not depend on the decoder's arithmetic. The second test leaves the
// white balance out and looks for the gains that Decode put into the frame beforehand.
RgbImage Solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b)
{
    RgbImage img;
    img.width = w;
    img.height = h;
    img.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < img.rgb.size(); i += 3) {
        img.rgb[i] = r;
        img.rgb[i + 1] = g;
        img.rgb[i + 2] = b;
    }
    return img;
}

struct Decoded {
    Status status;
    bool opened = false;
    CameraRaw raw;
    std::vector<std::string> assumed;
    // Held through a pointer so that moving a Decoded does not copy the record's block and
    // histogram arrays.
    std::unique_ptr<FrameInParamT> frame = std::make_unique<FrameInParamT>();
};

Decoded Decode(const std::string& bytes)
{
    Decoded d;
    d.frame->awbStatistics.gainR = 480; // the scene's, kept when the file has no white balance
    d.frame->awbStatistics.gainG = 256;
    d.frame->awbStatistics.gainB = 400;
    d.status = DecodeCameraRaw(bytes, "image 'x.dng'", *d.frame, d.raw, d.opened, d.assumed);
    return d;
}

std::string Written(const TempDir& dir, const std::string& name, const DngFile& dng)
{
    // A failed write is recorded without stopping, as a function that returns a value cannot use
    // ASSERT; the decode that follows then fails as well.
    const std::string path = dir.Path(name);
    EXPECT_TRUE(WriteDng(dng, path)) << name;
    return ReadBytes(path);
}

// Scales a sample to 0..4095 between black and white, rounding to the nearest level. With black 64
// and white 1023, the value 544 is 480 above black and gives (480 * 4095 + 479) / 959 = 2050.
// Values below black give 0, values above white stop at 4095, and white must be greater than
// black.
uint32_t Level12(uint32_t value, uint32_t black, uint32_t white)
{
    const uint64_t above = value > black ? value - black : 0;
    const uint64_t level = (above * 4095 + (white - black) / 2) / (white - black);
    return level > 4095 ? 4095 : static_cast<uint32_t>(level);
}

uint64_t HistTotal(const FrameInParamT& frame)
{
    uint64_t total = 0;
    for (uint32_t count : frame.statistics.rawHist) {
        total += count;
    }
    return total;
}

// What was written comes back: levels, white balance, exposure tags, camera, and only the active
// area of the readout.
TEST(CameraRawTest, LibRawReadsBackWhatWasWritten)
{
    TempDir dir;
    SensorModel model;
    model.border = 4; // masked rows above and columns left, at the black level
    DngFile dng = MosaicFromPhoto(Solid(128, 96, 118, 118, 118), model);
    dng.iso = 200;
    dng.exposureSeconds = 0.01;
    dng.fNumber = 2.8;
    dng.brightness = 4.5;
    const Decoded d = Decode(Written(dir, "grey.dng", dng));
    ASSERT_TRUE(d.status.ok()) << d.status.message;
    EXPECT_TRUE(d.opened);
    EXPECT_TRUE(d.assumed.empty());
    EXPECT_EQ(d.raw.camera, "Qelvo Test Sensor");
    ASSERT_TRUE(d.raw.exif.iso && d.raw.exif.exposureSeconds && d.raw.exif.fNumber && d.raw.exif.brightness);
    EXPECT_EQ(*d.raw.exif.iso, 200);
    EXPECT_NEAR(*d.raw.exif.exposureSeconds, 0.01, 1e-9);
    EXPECT_NEAR(*d.raw.exif.fNumber, 2.8, 1e-6);
    EXPECT_NEAR(*d.raw.exif.brightness, 4.5, 1e-9);
    ASSERT_TRUE(d.raw.balance.found);
    // As-shot neutral 1/2, 1, 1/1.5: gains 512 and 384 over 256.
    EXPECT_EQ(d.frame->awbStatistics.gainR, 512u);
    EXPECT_EQ(d.frame->awbStatistics.gainG, 256u);
    EXPECT_EQ(d.frame->awbStatistics.gainB, 384u);

    // 64 x 48 quads, one per block; the masked border is not among them.
    EXPECT_EQ(HistTotal(*d.frame), 64u * 48u);
    // Skips the masked rows and then the masked columns: with a border of 4 this is sample 4 *
    // width + 4. Its right neighbour is a green, and the sample diagonally below it is the blue of
    // the same quad.
    const size_t active = static_cast<size_t>(model.border) * dng.width + model.border; // its first red
    const uint32_t red = Level12(dng.values[active], model.black, model.white);
    const uint32_t green = Level12(dng.values[active + 1], model.black, model.white);
    const uint32_t blue = Level12(dng.values[active + dng.width + 1], model.black, model.white);
    // The sRGB value 118 is about 0.1812 in linear light, and 0.1812 * 4095 is 742. Doubling red
    // also doubles its rounding error, hence the tolerance.
    EXPECT_NEAR(red * 2, 742, 2) << "18 % grey with the red multiplier 2 taken out";
    for (const AwbBlockT& block : d.frame->awbStatistics.blocks) {
        // The 64 * 48 quads fill the first 3072 blocks; the blocks after them must stay empty.
        if (&block - d.frame->awbStatistics.blocks >= 3072) {
            EXPECT_EQ(block.pixelCount, 0u);
            continue;
        }
        ASSERT_EQ(block.pixelCount, 1u);
        EXPECT_EQ(block.rSum, red) << "not white-balanced";
        EXPECT_EQ(block.gSum, green);
        EXPECT_EQ(block.bSum, blue);
    }
    // Luma of the balanced quad, in one bin.
    const uint32_t luma = Luma12(std::min(4095u, (red * 512 + 128) / 256), green, std::min(4095u, (blue * 384 + 128) / 256));
    // The shift by 4 maps the 4096 levels onto 256 bins, so a luma of 742 is counted in bin 46. A
    // flat photo puts its whole count there.
    EXPECT_EQ(d.frame->statistics.rawHist[luma >> 4], 64u * 48u);
    EXPECT_EQ(std::memcmp(d.frame->statistics.rawHist, d.frame->statistics.moonHist, sizeof(d.frame->statistics.rawHist)), 0);
}

TEST(CameraRawTest, FileWithoutWhiteBalanceOrExposureKeepsTheScenes)
{
    TempDir dir;
    DngFile dng = MosaicFromPhoto(Solid(32, 24, 90, 90, 90), SensorModel());
    dng.neutral.reset();
    const Decoded d = Decode(Written(dir, "bare.dng", dng));
    ASSERT_TRUE(d.status.ok()) << d.status.message;
    EXPECT_FALSE(d.raw.exif.found);
    EXPECT_EQ(d.frame->awbStatistics.gainR, 480u);
    EXPECT_EQ(d.frame->awbStatistics.gainB, 400u);
    // The gains are the one thing reported as assumed; the absent exposure tags add no entry of
    // their own.
    ASSERT_EQ(d.assumed.size(), 1u);
    EXPECT_EQ(d.assumed[0], "white balance 480/256/400 (scene; the file records none)");
}

} // namespace

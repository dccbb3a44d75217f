// Tests of the qelvoae tool: its parts in-process, and the built binary end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <functional>
#include <optional>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <libexif/exif-data.h>
#include <nlohmann/json.hpp>

#include "capture.h"
#include "cli.h"
#include "dng_writer.h"
#include "exif.h"
#include "image.h"
#include "photo.h"
#include "png_bytes.h"
#include "raw_dump.h"
#include "raw_image.h"
#include "report.h"
#include "scene.h"
#include "csv_cells.h"
#include "tool_runner.h"

namespace {

using nlohmann::json;
using namespace qelvoae;

#ifndef QAE_TOOL_EMULATOR
// Left empty, the tool's path starts the command line by itself. The progress test puts this text
// in front of that path when it builds its shell command, so a build may define a program here
// that runs the tool.
#define QAE_TOOL_EMULATOR ""
#endif

const std::string kFixtures = QAE_TOOL_FIXTURES;
const std::string kSourceDir = QAE_SOURCE_DIR;
// Despite its name this is not what the tool uses when no tuning is given. It is the example with
// flat tables, and tests that need a known entry to edit start from it; the bundled default is a
// copy of typical.xml, the next constant.
const std::string kDefaultTuning = kSourceDir + "/examples/tuning/default.xml";
const std::string kTypicalTuning = kSourceDir + "/examples/tuning/typical.xml";
const std::string kMoonScene = kSourceDir + "/examples/scenes/moon.json";

// A file of the data the build bundles beside the tool, named as the tool names it (from the
// executable's real path).
std::string Bundled(const std::string& name)
{
    // The weak form resolves symbolic links in the part of the path that exists and does not fail
    // on a missing end, so a file that was not bundled shows up as a failed comparison and not as
    // an exception here.
    return (std::filesystem::weakly_canonical(QAE_BUNDLED_DATA) / name).string();
}

// ------------------------------------------------------------------ image fixtures

RgbImage Solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b)
{
    RgbImage img;
    img.width = w;
    img.height = h;
    // Widened before multiplying, so the product of the two sides is not computed in 32 bits.
    img.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < img.rgb.size(); i += 3) {
        img.rgb[i] = r;
        img.rgb[i + 1] = g;
        img.rgb[i + 2] = b;
    }
    return img;
}

// Lays the fixture out in the channels that the format asks for and hands it to PngBytes. An
// encoder failure is reported here, but the empty bytes are still returned, and the test that uses
// them then fails in its decoder.
std::string EncodePng(const RgbImage& img, uint32_t format = PNG_FORMAT_RGB, uint8_t alpha = 255)
{
    // Converts the RGB fixture to the requested layout (gray takes the red channel, alpha `alpha`).
    const uint32_t channels = PNG_IMAGE_PIXEL_CHANNELS(format);
    std::vector<uint8_t> pixels(static_cast<size_t>(img.width) * img.height * channels);
    for (size_t p = 0; p < static_cast<size_t>(img.width) * img.height; ++p) {
        for (uint32_t c = 0; c < channels; ++c) {
            // The fourth of four channels is the alpha value. With one channel the red sample is
            // taken for grey, so a fixture of 200, 100, 50 becomes a grey of 200, not its luma.
            pixels[p * channels + c] = channels == 4 && c == 3 ? alpha : img.rgb[p * 3 + (channels == 1 ? 0 : c)];
        }
    }
    const std::string bytes = PngBytes(pixels, img.width, img.height, format);
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

// `app1`: an EXIF block ("Exif\0\0" and the TIFF structure) written as the APP1 marker. `cmyk`
// writes the pixels as ink separations (C = 255 - R and so on, K = 0), as a prepress file would.
std::string EncodeJpeg(const RgbImage& img, const std::string& app1 = "", bool cmyk = false)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // A null buffer with size 0 tells libjpeg to allocate the output itself. It uses malloc and
    // leaves the memory to the caller, hence the free at the end.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = img.width;
    cinfo.image_height = img.height;
    cinfo.input_components = cmyk ? 4 : 3;
    cinfo.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // Reads the input colour space to choose the file's own, so it has to come after the lines
    // that set it and before the quality is changed.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers between the start of compression and the first scan line.
    // Written later, the EXIF block would land inside the image data.
    if (!app1.empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.data()),
                          static_cast<unsigned>(app1.size()));
    }
    std::vector<uint8_t> row(static_cast<size_t>(img.width) * cinfo.input_components);
    // The library advances next_scanline with each row it is given, so the loop has no counter of
    // its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = img.rgb.data() + static_cast<size_t>(cinfo.next_scanline) * img.width * 3;
        for (uint32_t x = 0; x < img.width; ++x) {
            for (int c = 0; c < cinfo.input_components; ++c) {
                // The fourth ink is taken as 255 here, so that the inversion on the next line
                // makes it 0. The pixel 200, 100, 50 is written as the inks 55, 155, 205, 0.
                const uint8_t v = c < 3 ? src[x * 3 + c] : 255;
                row[x * cinfo.input_components + c] = cmyk ? static_cast<uint8_t>(255 - v) : v;
            }
        }
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&cinfo, &rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Copied while the buffer is still there: destroying the compressor does not release it, the
    // free below does.
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

// The exposure tags a camera writes; a field left empty is not written.
struct ExifTags {
    std::optional<std::pair<uint32_t, uint32_t>> exposureTime; // seconds as a fraction
    std::optional<uint16_t> iso;
    std::optional<std::pair<uint32_t, uint32_t>> fNumber;
    std::optional<std::pair<int32_t, int32_t>> brightness;
};

// Adds one tag to the EXIF directory of the block. The entry joins the directory before it is
// initialised, because libexif takes the byte order from the data the entry belongs to;
// initialising also allocates the value that the callback then fills in.
void AddTag(ExifData* data, ExifTag tag, const std::function<void(ExifEntry*, ExifByteOrder)>& set)
{
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_EXIF], entry);
    exif_entry_initialize(entry, tag);
    set(entry, exif_data_get_byte_order(data));
    // The directory holds a reference of its own since the entry was added, so this gives up the
    // one from creating it and the entry lives on with the block.
    exif_entry_unref(entry);
}

// The APP1 payload of a JPEG: "Exif\0\0" and the TIFF structure, made with libexif.
std::string ExifBlock(const ExifTags& tags)
{
    ExifData* data = exif_data_new();
    // Set before the first tag, since AddTag passes this order to the callbacks and the values are
    // stored in it.
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    if (tags.exposureTime) {
        AddTag(data, EXIF_TAG_EXPOSURE_TIME, [&](ExifEntry* e, ExifByteOrder o) {
            exif_set_rational(e->data, o, ExifRational{tags.exposureTime->first, tags.exposureTime->second});
        });
    }
    if (tags.iso) {
        AddTag(data, EXIF_TAG_ISO_SPEED_RATINGS,
               [&](ExifEntry* e, ExifByteOrder o) { exif_set_short(e->data, o, *tags.iso); });
    }
    if (tags.fNumber) {
        AddTag(data, EXIF_TAG_FNUMBER, [&](ExifEntry* e, ExifByteOrder o) {
            exif_set_rational(e->data, o, ExifRational{tags.fNumber->first, tags.fNumber->second});
        });
    }
    if (tags.brightness) {
        AddTag(data, EXIF_TAG_BRIGHTNESS_VALUE, [&](ExifEntry* e, ExifByteOrder o) {
            exif_set_srational(e->data, o, ExifSRational{tags.brightness->first, tags.brightness->second});
        });
    }
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    // libexif allocates the bytes and returns them through the pointer. They are copied into the
    // string and then freed here.
    exif_data_save_data(data, &bytes, &size);
    std::string block(reinterpret_cast<char*>(bytes), size);
    std::free(bytes);
    exif_data_unref(data);
    return block;
}

// The CRC-32 that PNG chunks carry, computed bit by bit without a table. Its well-known check
// value, for the text "123456789", is 0xCBF43926.
uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            // The mask is all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A PNG with the EXIF block's TIFF structure in an eXIf chunk right after IHDR.
std::string PngWithExif(const std::string& png, const std::string& exifBlock)
{
    const std::string tiff = exifBlock.substr(6); // without "Exif\0\0"
    std::string chunk;
    // A PNG chunk is length, type, data and CRC, with its numbers in big-endian order. The length
    // counts the data alone, while the CRC covers the type as well, which is why it is taken over
    // the body.
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<char>((tiff.size() >> shift) & 0xFF));
    }
    const std::string body = "eXIf" + tiff;
    const uint32_t crc = Crc32(body);
    chunk += body;
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<char>((crc >> shift) & 0xFF));
    }
    // That is 33 bytes. IHDR has a fixed size and must be the first chunk, so the cut can be made
    // without parsing the file.
    const size_t afterHeader = 8 + 8 + 13 + 4; // signature, IHDR length and type, data, CRC
    return png.substr(0, afterHeader) + chunk + png.substr(afterHeader);
}

// A tuning file like the example with the red over-exposure detection switched on.
std::string RedDetectingTuning()
{
    std::string xml = ReadBytes(kDefaultTuning);
    const std::string off = "<isOpenAwb>0</isOpenAwb>";
    const size_t at = xml.find(off);
    EXPECT_NE(at, std::string::npos) << "example tuning no longer sets isOpenAwb";
    // The expectation above does not stop the function. Without this check a missing entry would
    // make replace throw, where the test should report its message.
    if (at != std::string::npos) {
        xml.replace(at, off.size(), "<isOpenAwb>1</isOpenAwb>");
    }
    return xml;
}

// ------------------------------------------------------------------ scene parsing

Status Parse(const std::string& text, HostRecords& r)
{
    // Gives the parser a fixed label for the source, so the cases below differ in their text
    // alone.
    return ParseScene(text, "scene", r);
}

TEST(SceneTest, EmptySceneTakesTheDocumentedDefaults)
{
    HostRecords r;
    ASSERT_TRUE(Parse("{}", r).ok());
    const CommonInParamT& c = *r.common;
    const FrameInParamT& f = r.Frame();
    EXPECT_EQ(c.frameCnt, 1);
    EXPECT_EQ(c.faceNum, 0);
    EXPECT_EQ(c.captureFrameNum, 3);
    EXPECT_EQ(c.metaData.snapShotMode, 1);
    EXPECT_EQ(c.metaData.aeLV, 60);
    EXPECT_EQ(c.metaData.curLuma, 50);
    EXPECT_EQ(c.metaData.frequency, 100);
    EXPECT_EQ(c.metaData.dr, 100u);
    EXPECT_EQ(f.iso, 400);
    EXPECT_EQ(f.expoTime, 20000);
    EXPECT_EQ(f.aeTarget, 50);
    EXPECT_EQ(f.temperature, 35);
    EXPECT_EQ(f.hostEllipState, 1);
    EXPECT_STREQ(f.frameInfoMode, "MainQ");
    EXPECT_EQ(f.awbStatistics.gainG, 256u);
    EXPECT_FLOAT_EQ(f.baseAe.aeSyncRatio, 1.0f);
    EXPECT_EQ(f.baseAe.baseAeMode, 1);

    // The ISP's bracket around the exposure: EV 0, -4, -2, 0, +2.
    const int32_t ev[5] = {0, -4000, -2000, 0, 2000};
    const int32_t expo[5] = {20000, 1250, 5000, 20000, 80000};
    // The exposure times follow from 20000 us and the EV steps at a constant ISO: four stops down
    // is a sixteenth, 1250; two stops down is a quarter, 5000; two stops up is four times, 80000.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.baseAe.mainFrames[i].frameType, i);
        EXPECT_EQ(f.baseAe.mainFrames[i].evComp, ev[i]);
        EXPECT_EQ(f.baseAe.mainFrames[i].iso, 400);
        EXPECT_EQ(f.baseAe.mainFrames[i].expoTime, expo[i]);
    }
    // The bracket fills five of the six slots; the last stays zero.
    EXPECT_EQ(f.baseAe.mainFrames[5].expoTime, 0);
    EXPECT_EQ(f.baseAe.subFrames[0].iso, 0) << "no sub camera, no sub plan";

    // A million pixels peaking at the scene's luma; the moon histogram is the same.
    uint64_t total = 0;
    int peak = 0;
    for (int b = 0; b < QAE_HIST_BINS; ++b) {
        total += f.statistics.rawHist[b];
        // The strict comparison keeps the lowest bin when several share the largest count.
        peak = f.statistics.rawHist[b] > f.statistics.rawHist[peak] ? b : peak;
        EXPECT_EQ(f.statistics.moonHist[b], f.statistics.rawHist[b]);
    }
    EXPECT_EQ(total, 1000000u);
    EXPECT_EQ(peak, 50);
    // The derived histogram is a peak around the luma and not a spread over the whole range, so a
    // bin far below 50 is empty.
    EXPECT_EQ(f.statistics.rawHist[9], 0u);
    EXPECT_EQ(f.awbStatistics.blocks[0].pixelCount, 0u);
}

TEST(SceneTest, FieldsLandInTheirRecordFields)
{
    HostRecords r;
    // The values differ from the defaults and mostly from one another, so a value that lands in a
    // neighbouring field is noticed.
    const char* scene = R"({
      "frameCnt": 2, "tripod": 1, "algoType": 7, "commonInfo": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16],
      "touchRect": [1, 2, 3, 4], "snapShotMode": 11, "bandingStep": 1, "aeLV": -15, "dr": 4294967295,
      "expoSubStagger": 321, "isoSubStagger": 654, "faceLuma": 12.5,
      "iso": 123, "expoTime": 4567, "isoSub": 88, "expoSub": 999, "temperature": 255, "va": -1.25,
      "frameInfoMode": "HighRes", "frameInfo": "nozslshdr", "isBokeh": 3, "hostEllipState": 2,
      "gainR": 480, "gainB": 400,
      "faceInfo": [{"faceData": [9, 8]}, {}],
      "mainCamInfo": {"phyCameraID": 2, "camHalf8Hi": 65535, "camValue7": 3.5},
      "subCamInfo": {"prevcameraID": 5},
      "baseAe": {"baseAeMode": 4, "aeSyncRatio": 0.5,
                 "mainFrames": [{"evComp": -1000, "iso": 10, "expoTime": 20}, {"frameType": 9}]},
      "blocks": [{"ySum": 1, "rSum": 2, "gSum": 3, "bSum": 4, "pixelCount": 5}, {"pixelCount": 6}]
    })";
    ASSERT_TRUE(Parse(scene, r).ok()) << Parse(scene, r).message;
    const CommonInParamT& c = *r.common;
    const FrameInParamT& f = r.Frame();
    EXPECT_EQ(c.frameCnt, 2);
    EXPECT_EQ(c.tripod, 1);
    EXPECT_EQ(c.algoType, 7);
    EXPECT_EQ(c.commonInfo[15], 16);
    EXPECT_EQ(c.metaData.touchRect[3], 4);
    EXPECT_EQ(c.metaData.snapShotMode, 11);
    EXPECT_EQ(c.metaData.bandingStep, 1);
    EXPECT_EQ(c.metaData.aeLV, -15);
    EXPECT_EQ(c.metaData.dr, 4294967295u);
    EXPECT_EQ(c.metaData.expoSubStagger, 321);
    EXPECT_EQ(c.metaData.isoSubStagger, 654);
    EXPECT_FLOAT_EQ(c.metaData.faceLuma, 12.5f);
    EXPECT_EQ(c.faceNum, 2) << "faceNum follows the faces given";
    EXPECT_EQ(c.faceInfo[0].faceData[0], 9);
    EXPECT_EQ(c.faceInfo[0].faceData[1], 8);
    EXPECT_EQ(c.faceInfo[0].faceData[2], 0);
    EXPECT_EQ(f.iso, 123);
    EXPECT_EQ(f.expoTime, 4567);
    EXPECT_EQ(f.isoSub, 88);
    EXPECT_EQ(f.expoSub, 999);
    EXPECT_EQ(f.temperature, 255);
    EXPECT_FLOAT_EQ(f.va, -1.25f);
    EXPECT_STREQ(f.frameInfoMode, "HighRes");
    EXPECT_STREQ(f.frameInfo, "nozslshdr");
    EXPECT_EQ(f.isBokeh, 3);
    EXPECT_EQ(f.hostEllipState, 2);
    EXPECT_EQ(f.awbStatistics.gainR, 480u);
    EXPECT_EQ(f.awbStatistics.gainG, 256u);
    EXPECT_EQ(f.awbStatistics.gainB, 400u);
    EXPECT_EQ(f.mainCamInfo.phyCameraID, 2);
    EXPECT_EQ(f.mainCamInfo.camHalf8Hi, 65535);
    EXPECT_FLOAT_EQ(f.mainCamInfo.camValue7, 3.5f);
    EXPECT_EQ(f.subCamInfo.prevcameraID, 5);
    // The sub camera's block was given without this key, and the main camera's 2 must not leak
    // into it.
    EXPECT_EQ(f.subCamInfo.phyCameraID, 0);
    EXPECT_EQ(f.baseAe.baseAeMode, 4);
    EXPECT_FLOAT_EQ(f.baseAe.aeSyncRatio, 0.5f);
    // The first entry gives no frame type and gets 0; the second gives 9 and no exposure. A plan
    // that is given replaces the derived bracket and is not merged with it.
    EXPECT_EQ(f.baseAe.mainFrames[0].frameType, 0);
    EXPECT_EQ(f.baseAe.mainFrames[0].evComp, -1000);
    EXPECT_EQ(f.baseAe.mainFrames[0].expoTime, 20);
    EXPECT_EQ(f.baseAe.mainFrames[1].frameType, 9);
    EXPECT_EQ(f.baseAe.mainFrames[2].frameType, 0) << "entries not given stay zero";
    EXPECT_EQ(f.baseAe.subFrames[0].iso, 88) << "a sub exposure gets the bracket too";
    // The sub bracket comes from expoSub: two stops above 999 us is 3996 us.
    EXPECT_EQ(f.baseAe.subFrames[4].expoTime, 3996);
    const AwbBlockT& b0 = f.awbStatistics.blocks[0];
    EXPECT_EQ(b0.ySum + b0.rSum + b0.gSum + b0.bSum, 10u);
    EXPECT_EQ(b0.pixelCount, 5u);
    EXPECT_EQ(f.awbStatistics.blocks[1].pixelCount, 6u);
    EXPECT_EQ(f.awbStatistics.blocks[2].pixelCount, 0u);
}

TEST(SceneTest, GivenFieldsOverrideTheDerivedDefaults)
{
    HostRecords r;
    // Builds a histogram of 256 bins that are zero up to the last one. With its weight far from
    // the default peak at 50, it shows which of the two histograms was used.
    std::string hist = "[";
    for (int b = 0; b < QAE_HIST_BINS; ++b) {
        hist += (b == 0 ? "" : ",") + std::to_string(b == 255 ? 7 : 0);
    }
    hist += "]";
    ASSERT_TRUE(Parse(R"({"faceNum": 12, "faceInfo": [{}], "snapShotMode": 14, "rawHist": )" + hist + "}", r).ok());
    // One face is described but twelve are announced, and the announced number wins. Without the
    // field the count follows the list, as in the test before.
    EXPECT_EQ(r.common->faceNum, 12) << "the host may send more than ten";
    // Not given in this scene: the base mode takes over the capture mode 14.
    EXPECT_EQ(r.Frame().baseAe.baseAeMode, 14);
    EXPECT_EQ(r.Frame().statistics.rawHist[255], 7u);
    EXPECT_EQ(r.Frame().statistics.rawHist[50], 0u);
    EXPECT_EQ(r.Frame().statistics.moonHist[255], 7u) << "the moon histogram follows the raw one";

    // A luma at the edge still gives a million pixels, all within the histogram.
    ASSERT_TRUE(Parse(R"({"curLuma": 0})", r).ok());
    uint64_t total = 0;
    for (uint32_t count : r.Frame().statistics.rawHist) {
        total += count;
    }
    EXPECT_EQ(total, 1000000u);
    EXPECT_GT(r.Frame().statistics.rawHist[0], r.Frame().statistics.rawHist[1]);

    // A second parse into the same records starts from the defaults again.
    ASSERT_TRUE(Parse("{}", r).ok());
    EXPECT_EQ(r.common->faceNum, 0);
    EXPECT_EQ(r.Frame().baseAe.baseAeMode, 1);
}

struct BadScene {
    std::string scene;
    ExitCode code;
    const char* message;
};

TEST(SceneTest, BadScenesAreRefusedWithTheirReason)
{
    // One byte more than the limit of 31. The last check cuts a character off and expects the
    // result to be accepted.
    const std::string longName(32, 'x');
    // Each case names the exit code and a part of the message. Out-of-range numbers lie one step
    // past a limit, such as 2147483648 and 256, so a check that is off by one is caught. Unknown
    // fields are collected and listed in one message with their full paths. The texts with a NUL
    // byte are built with an explicit length, because a string made from a plain literal would end
    // at that byte.
    const BadScene cases[] = {
        {R"({"iso": "400"})", ExitCode::kField, "field 'iso' must be an integer (i32"},
        {R"({"iso": 1.5})", ExitCode::kField, "field 'iso' must be an integer"},
        {R"({"iso": 2147483648})", ExitCode::kField, "field 'iso' = 2147483648 is out of range (i32"},
        {R"({"iso": -2147483649})", ExitCode::kField, "out of range (i32"},
        {R"({"temperature": 256})", ExitCode::kField, "field 'temperature' = 256 is out of range (u8, 0..255)"},
        {R"({"dr": -1})", ExitCode::kField, "field 'dr' = -1 is out of range (u32"},
        {R"({"mainCamInfo": {"camHalf8Lo": 65536}})", ExitCode::kField, "'mainCamInfo.camHalf8Lo' = 65536"},
        {R"({"va": 1e39})", ExitCode::kField, "field 'va' must be a number within the f32 range"},
        {R"({"faceLuma": true})", ExitCode::kField, "field 'faceLuma' must be a number"},
        {R"({"isHdr": true})", ExitCode::kField, "field 'isHdr' must be an integer"},
        {R"({"frameInfoMode": 5})", ExitCode::kField, "field 'frameInfoMode' must be a string of at most 31 bytes"},
        {R"({"touchRect": [1, 2, 3]})", ExitCode::kField, "field 'touchRect' must be an array of 4 i32 values, got 3"},
        {R"({"rawHist": [1, 2]})", ExitCode::kField, "field 'rawHist' must be an array of 256 u32 values"},
        {R"({"rawHist": 5})", ExitCode::kField, "got 5"},
        {R"({"commonInfo": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,300]})", ExitCode::kField,
         "field 'commonInfo[15]' = 300"},
        {R"({"faceInfo": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}]})", ExitCode::kField,
         "field 'faceInfo' must be an array of at most 10 objects, got 11 entries"},
        {R"({"faceInfo": [5]})", ExitCode::kField, "field 'faceInfo[0]' must be an object"},
        {R"({"baseAe": {"mainFrames": [{"iso": "x"}]}})", ExitCode::kField, "'baseAe.mainFrames[0].iso'"},
        {R"({"baseAe": []})", ExitCode::kField, "field 'baseAe' must be an object"},
        {R"({"blocks": [{"pixelCount": -5}]})", ExitCode::kField, "'blocks[0].pixelCount' = -5"},
        {R"([1, 2])", ExitCode::kField, "must be an object"},
        {R"({"snapShotMode": 1, "snapshotMode": 2})", ExitCode::kField, "unknown field 'snapshotMode'"},
        {R"({"foo": 1, "baseAe": {"bar": 2, "mainFrames": [{"baz": 3}]}})", ExitCode::kField,
         "unknown fields 'baseAe.bar', 'baseAe.mainFrames[0].baz', 'foo'"},
        {"{\n  \"iso\": 400,\n}", ExitCode::kJson, "malformed JSON: parse error at line 3, column 1"},
        {"{\"iso\": 400", ExitCode::kJson, "malformed JSON: parse error at line 1"},
        {"{} {}", ExitCode::kJson, "malformed JSON"},
        {"", ExitCode::kJson, "malformed JSON"},
        {std::string("{\"iso\": 400}\0garbage", 20), ExitCode::kJson, "malformed JSON: a NUL byte at offset 12"},
        {std::string("{}\0", 3), ExitCode::kJson, "a NUL byte at offset 2"},
    };
    for (const BadScene& c : cases) {
        HostRecords r;
        const Status s = Parse(c.scene, r);
        EXPECT_EQ(s.code, c.code) << c.scene;
        EXPECT_NE(s.message.find(c.message), std::string::npos) << c.scene << "\n  gave: " << s.message;
        // The tool prints a message as a single line, so a line break from the JSON parser's own
        // text must not come through.
        EXPECT_EQ(s.message.find('\n'), std::string::npos) << "one-line message: " << s.message;
    }
    HostRecords r;
    const Status tooLong = Parse(R"({"frameInfo": ")" + longName + R"("})", r);
    EXPECT_EQ(tooLong.code, ExitCode::kField);
    EXPECT_NE(tooLong.message.find("at most 31 bytes"), std::string::npos);
    EXPECT_TRUE(Parse(R"({"frameInfo": ")" + longName.substr(1) + R"("})", r).ok());
}

TEST(SceneTest, EveryFieldIsDocumented)
{
    const std::string doc = ReadBytes(kSourceDir + "/docs/qelvoae-tool.md");
    ASSERT_FALSE(doc.empty());
    // The listing has a line per field, with the path before the first tab. The path has to stand
    // in the manual in backticks, so a field that is added to the parser without documentation
    // fails here.
    std::istringstream lines(DescribeSceneFields());
    std::string line;
    int fields = 0;
    while (std::getline(lines, line)) {
        const std::string path = line.substr(0, line.find('\t'));
        EXPECT_NE(doc.find("`" + path + "`"), std::string::npos) << path << " is missing from docs/qelvoae-tool.md";
        ++fields;
    }
    // Guards against an empty or shortened listing, with which the loop would have passed.
    EXPECT_GT(fields, 60);
}

// ------------------------------------------------------------------ raw dumps

TEST(RawDumpTest, RecordsRoundTripByteForByte)
{
    HostRecords r;
    ASSERT_TRUE(Parse(R"({"iso": 777, "snapShotMode": 11, "frameInfoMode": "MainR", "hostEllipState": 2})", r).ok());
    const std::string bytes = SerializeRawDump(r);
    // A dump is the common record of 788 bytes followed by frame records of 218040 bytes each. The
    // fixed numbers pin the layout, so a changed record breaks this test before it makes old dumps
    // unreadable.
    ASSERT_EQ(bytes.size(), 788u + 218040u);
    int32_t iso = 0;
    int32_t mode = 0;
    // Reads at fixed offsets and not through the structures. Writing and reading back with the
    // same wrong layout would agree with itself, and these lines would not. The copy also avoids
    // reading an integer through a misaligned pointer.
    std::memcpy(&iso, bytes.data() + 788 + 53152, 4);
    std::memcpy(&mode, bytes.data() + 4 + 24, 4);
    EXPECT_EQ(iso, 777);
    EXPECT_EQ(mode, 11);
    EXPECT_EQ(bytes.compare(788 + 217081, 5, "MainR"), 0);
    EXPECT_EQ(static_cast<uint8_t>(bytes[788 + 217578]), 2);

    HostRecords back;
    ASSERT_TRUE(ParseRawDump(bytes, "dump", back).ok());
    // Comparing the serialised bytes covers the fields that the lines above do not name.
    EXPECT_EQ(SerializeRawDump(back), bytes);

    // Several frame records are kept; the library reads the first.
    HostRecords two;
    // Everything after the first 788 bytes is one frame record, so appending it makes a dump with
    // two frames.
    ASSERT_TRUE(ParseRawDump(bytes + bytes.substr(788), "dump", two).ok());
    ASSERT_EQ(two.frames.size(), 2u);
    EXPECT_EQ(two.frames[1].iso, 777);
}

TEST(RawDumpTest, PartialRecordsAreRefused)
{
    // Nothing at all, the common record without a frame, a frame without the common record, one
    // byte short, one byte long, and a second frame that lacks four bytes. A size is valid when a
    // whole, non-zero number of frames follows the common record.
    const size_t sizes[] = {0, 788, 218040, 788 + 218040 - 1, 788 + 218040 + 1, 788 + 2 * 218040 - 4};
    for (size_t size : sizes) {
        HostRecords r;
        const Status s = ParseRawDump(std::string(size, '\0'), "dump", r);
        EXPECT_EQ(s.code, ExitCode::kRaw) << size;
        EXPECT_NE(s.message.find("holds " + std::to_string(size) + " bytes"), std::string::npos) << s.message;
    }
}

// ------------------------------------------------------------------ images

TEST(ImageTest, DecodesPngLayoutsAndJpeg)
{
    const RgbImage src = Solid(7, 5, 200, 100, 50);
    struct Case {
        const char* what;
        std::string bytes;
        uint8_t r, g, b;
        int tolerance;
    };
    // The PNG layouts have to come back exactly. JPEG is lossy and converts the colours, so its
    // channels may be off by 6. The grey case expects 200 in all three channels, because EncodePng
    // takes grey from red.
    const Case cases[] = {
        {"png rgb", EncodePng(src), 200, 100, 50, 0},
        {"png rgba", EncodePng(src, PNG_FORMAT_RGBA), 200, 100, 50, 0},
        {"png gray", EncodePng(src, PNG_FORMAT_GRAY), 200, 200, 200, 0},
        {"jpeg", EncodeJpeg(src), 200, 100, 50, 6},
    };
    for (const Case& c : cases) {
        RgbImage img;
        const Status s = DecodeImage(c.bytes, c.what, img);
        ASSERT_TRUE(s.ok()) << c.what << ": " << s.message;
        EXPECT_EQ(img.width, 7u) << c.what;
        EXPECT_EQ(img.height, 5u) << c.what;
        ASSERT_EQ(img.rgb.size(), 7u * 5u * 3u) << c.what;
        // Looks at the last pixel, which is right when the decoder has filled the image to its
        // end.
        const size_t last = img.rgb.size() - 3;
        EXPECT_NEAR(img.rgb[last], c.r, c.tolerance) << c.what;
        EXPECT_NEAR(img.rgb[last + 1], c.g, c.tolerance) << c.what;
        EXPECT_NEAR(img.rgb[last + 2], c.b, c.tolerance) << c.what;
    }
}

TEST(ImageTest, UndecodableBytesAreRefused)
{
    const std::string png = EncodePng(Solid(64, 48, 10, 20, 30));
    const std::string jpeg = EncodeJpeg(Solid(64, 48, 10, 20, 30));
    // The decoder is chosen by the first bytes of the file and its name starts the message. Half a
    // file and a bare signature followed by junk must therefore fail with the name of the format,
    // while bytes without either signature fail before a decoder is chosen.
    const std::pair<std::string, const char*> cases[] = {
        {"", "not a PNG or JPEG file"},
        {"GIF89a......", "not a PNG or JPEG file"},
        {png.substr(0, png.size() / 2), "PNG: "},
        {png.substr(0, 8) + std::string(40, '\x01'), "PNG: "},
        {jpeg.substr(0, jpeg.size() / 2), "JPEG: "},
        {jpeg.substr(0, 3) + std::string(40, '\x01'), "JPEG: "},
    };
    for (const auto& c : cases) {
        RgbImage img;
        const Status s = DecodeImage(c.first, "image 'x'", img);
        EXPECT_EQ(s.code, ExitCode::kImage) << c.second;
        EXPECT_NE(s.message.find(std::string("cannot decode image 'x': ") + c.second), std::string::npos) << s.message;
    }
}

TEST(ImageTest, LinearLevelsUndoTheSrgbCurve)
{
    // The anchors cover both parts of the sRGB curve. 10 lies on the straight piece: 10 / 255 /
    // 12.92 x 4095 is 12.4, so 12. 118 lies on the power piece: ((118 / 255 + 0.055) / 1.055) to
    // the power 2.4 is 0.181, which gives 742.
    const std::pair<uint8_t, uint32_t> anchors[] = {{0, 0},      {10, 12},    {118, 742},
                                                    {188, 2059}, {232, 3304}, {255, 4095}};
    for (const auto& a : anchors) {
        EXPECT_EQ(LinearLevel12(a.first), a.second) << int(a.first);
    }
}

TEST(ImageTest, UniformPhotoFillsOneBinAndEveryGridBlock)
{
    FrameInParamT frame{};
    // With equal gains the white balance is neutral, so the sums hold the linear levels
    // themselves.
    frame.awbStatistics.gainR = frame.awbStatistics.gainG = frame.awbStatistics.gainB = 256;
    ASSERT_TRUE(DeriveStatistics(Solid(128, 96, 118, 118, 118), frame).ok());
    // sRGB 118 is 742 of 4095 linear: luma bin 742 >> 4 = 46.
    EXPECT_EQ(frame.statistics.rawHist[46], 128u * 96u);
    EXPECT_EQ(frame.statistics.moonHist[46], 128u * 96u);
    for (int i = 0; i < QAE_AWB_BLOCKS; ++i) {
        const AwbBlockT& b = frame.awbStatistics.blocks[i];
        // The photo of 128 x 96 spreads over a grid of 64 x 48 blocks, so a block covers 2 x 2
        // pixels. ySum is not a sum over the pixels but four times their mean 12-bit luma; it
        // equals the colour sums here because a block happens to have four pixels.
        if (i < 3072) {
            ASSERT_EQ(b.pixelCount, 4u) << i;
            EXPECT_EQ(b.rSum, 4u * 742u);
            EXPECT_EQ(b.gSum, 4u * 742u);
            EXPECT_EQ(b.bSum, 4u * 742u);
            EXPECT_EQ(b.ySum, 4u * 742u) << "64 x the 8-bit mean luma";
        } else {
            EXPECT_EQ(b.pixelCount, 0u) << "blocks past the 64 x 48 grid stay empty";
        }
    }
}

TEST(ImageTest, GridFollowsThePhotoRowByRow)
{
    // Top half white, bottom half black, left quarter red: rows 0..23 bright, columns 0..15 red.
    RgbImage img = Solid(256, 192, 255, 255, 255);
    for (uint32_t y = 0; y < img.height; ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
            uint8_t* px = &img.rgb[(static_cast<size_t>(y) * img.width + x) * 3];
            // Blocks are 4 x 4 pixels at this size, so row 96 of the photo is where grid row 24
            // begins and column 64 is where grid column 16 begins. The edges fall on block borders
            // and no block mixes two colours.
            if (y >= 96) {
                px[0] = px[1] = px[2] = 0;
            } else if (x < 64) {
                px[1] = px[2] = 0;
            }
        }
    }
    FrameInParamT frame{};
    frame.awbStatistics.gainR = frame.awbStatistics.gainG = frame.awbStatistics.gainB = 256;
    ASSERT_TRUE(DeriveStatistics(img, frame).ok());
    const AwbBlockT* grid = frame.awbStatistics.blocks;
    // The colour sums add up the pixels, so dividing by the count gives the level. A grid index is
    // the row times 64 plus the column.
    EXPECT_EQ(grid[0].rSum / grid[0].pixelCount, 4095u);
    EXPECT_EQ(grid[0].gSum, 0u);
    EXPECT_EQ(grid[16].gSum / grid[16].pixelCount, 4095u) << "column 16 is white";
    // Four times the full level 4095, although the block has 16 pixels: this is the mean luma, not
    // a sum.
    EXPECT_EQ(grid[23 * 64 + 63].ySum, 16380u) << "row 23 is white";
    EXPECT_EQ(grid[24 * 64].ySum, 0u) << "row 24 is black";
    EXPECT_EQ(grid[24 * 64].pixelCount, 16u);
    // The white part is 96 rows by the 192 columns right of the red quarter. With the red and
    // black areas below, the three bins add up to the whole photo.
    EXPECT_EQ(frame.statistics.rawHist[255], 96u * 192u);
    EXPECT_EQ(frame.statistics.rawHist[76], 96u * 64u) << "clipped red alone: luma (19 x 4095 + 32) >> 6 >> 4";
    EXPECT_EQ(frame.statistics.rawHist[0], 96u * 256u);
}

TEST(ImageTest, EveryPixelIsCountedOnceWhateverTheSize)
{
    // Sizes that do not divide into 64 x 48, and some that are smaller than the grid in one
    // direction or both. Blocks may then be uneven or empty, but a pixel must not be lost at a
    // border or counted in two blocks.
    const std::pair<uint32_t, uint32_t> sizes[] = {{65, 49}, {3, 2}, {1000, 1}, {1, 97}, {641, 479}};
    for (const auto& size : sizes) {
        FrameInParamT frame{};
        ASSERT_TRUE(DeriveStatistics(Solid(size.first, size.second, 50, 60, 70), frame).ok());
        uint64_t pixels = 0;
        uint64_t histogram = 0;
        for (const AwbBlockT& b : frame.awbStatistics.blocks) {
            pixels += b.pixelCount;
        }
        for (uint32_t count : frame.statistics.rawHist) {
            histogram += count;
        }
        // Widened before multiplying, to match the 64-bit total.
        EXPECT_EQ(pixels, uint64_t{size.first} * size.second) << size.first << "x" << size.second;
        EXPECT_EQ(histogram, pixels);
    }
}

TEST(ImageTest, ColourSumsCarryTheSensorBalance)
{
    // The library multiplies red by gainR / gainG and blue by gainB / gainG: the grid is divided by them.
    FrameInParamT frame{};
    frame.awbStatistics.gainR = 512;
    frame.awbStatistics.gainG = 256;
    frame.awbStatistics.gainB = 128;
    ASSERT_TRUE(DeriveStatistics(Solid(64, 48, 188, 188, 188), frame).ok());
    const AwbBlockT& b = frame.awbStatistics.blocks[0];
    ASSERT_EQ(b.pixelCount, 1u);
    EXPECT_EQ(b.gSum, 2059u);
    EXPECT_EQ(b.rSum, 1030u); // 2059 / 2, rounded half away from zero
    // Twice the green level, 2059 x 256 / 128. The result exceeds 4095, so the sums are not cut
    // off at the 12-bit range when a gain is below that of green.
    EXPECT_EQ(b.bSum, 4118u);
    EXPECT_EQ(b.ySum, 4u * 2059u) << "luma is that of the balanced photo";

    frame.awbStatistics.gainR = 0; // cannot be undone: left as it is
    ASSERT_TRUE(DeriveStatistics(Solid(64, 48, 188, 188, 188), frame).ok());
    EXPECT_EQ(frame.awbStatistics.blocks[0].rSum, 2059u);
}

// ------------------------------------------------------------------ report

AeOutputData SyntheticOutput(std::vector<uint8_t>& statBuffer)
{
    // Fills the slots with values that follow from the slot number, so that a mixed-up slot or
    // column is visible: slot 4 has type 4, -4000, ISO 104 and 5000 us.
    AeOutputData out{};
    for (int i = 0; i < QAE_FRAME_SLOTS; ++i) {
        out.mainFrames[i] = {i, -1000 * i, 100 + i, 1000 * (i + 1)};
    }
    out.superNightFrames[0] = {0, 800, 100000};
    out.superNightFrames[1] = {-2000, 800, 25000};
    out.superNightFrames[2] = {0, 0, 5}; // a reader stops at the first ISO that is not positive
    // A complete entry behind the empty one. It must not be reported, which shows that the reader
    // stops at the gap and does not skip it.
    out.superNightFrames[3] = {0, 800, 100000};
    out.redOverExpo = 1;
    QelvoAEStatInfoT stat{};
    std::strcpy(stat.snapShotModeName, "SUPER_NIGHT");
    std::strcpy(stat.runMessage, "QelvoAE-V2 run success, no exceptions.");
    stat.ratioWords[0] = 12;
    stat.ratioWords[4] = 34;
    stat.ratioWords[5] = 5000;
    stat.ratioWords[6] = -10;
    stat.evRangeWords[2] = -6000;
    stat.evRangeWords[3] = 5000;
    stat.overExpoR = 17;
    stat.bandingValue = 256;
    // The buffer belongs to the caller and the output points into it, so it must outlive the
    // output and keep its size. It is sized before its address is taken, and the record is copied
    // to its offset, where a reader looks for it.
    statBuffer.assign(QAE_STAT_BUFFER_SIZE, 0);
    std::memcpy(statBuffer.data() + QAE_STAT_RECORD_OFFSET, &stat, sizeof(stat));
    out.statInfo = statBuffer.data();
    return out;
}

TEST(ReportTest, PlanCarriesFramesNightListAndMeasurements)
{
    std::vector<uint8_t> buffer;
    const AeOutputData out = SyntheticOutput(buffer);
    Plan plan;
    ASSERT_TRUE(CollectPlan(out, plan).ok());
    // Two of the four entries that were filled in: the third has ISO 0 and ends the list.
    EXPECT_EQ(plan.superNightCount, 2);

    const json doc = json::parse(FormatJson(plan));
    EXPECT_EQ(doc["result"], 0);
    ASSERT_EQ(doc["mainFrames"].size(), 6u);
    EXPECT_EQ(doc["mainFrames"][4]["name"], "LONG_FRAME");
    EXPECT_EQ(doc["mainFrames"][4]["evComp"], -4000);
    EXPECT_EQ(doc["mainFrames"][5]["expoTime"], 6000);
    ASSERT_EQ(doc["superNightFrames"].size(), 2u);
    EXPECT_EQ(doc["superNightFrames"][1]["expoTime"], 25000);
    const json& m = doc["measurements"];
    EXPECT_EQ(m["snapShotModeName"], "SUPER_NIGHT");
    EXPECT_EQ(m["overRatioRaw"], 12);
    EXPECT_EQ(m["underRatioRaw"], 34);
    EXPECT_EQ(m["histTotal"], 5000);
    EXPECT_EQ(m["overRatioEllip"], -10);
    EXPECT_EQ(m["airawMinEV"], -6000);
    EXPECT_EQ(m["airawMaxEV"], 5000);
    EXPECT_EQ(m["overExpoR"], 17);
    EXPECT_EQ(m["redOverExpo"], 1);
    EXPECT_EQ(m["bandingValue"], 256);
    EXPECT_EQ(m["runMessage"], "QelvoAE-V2 run success, no exceptions.");

    const std::string table = FormatTable(plan);
    EXPECT_NE(table.find("Sub frames: none"), std::string::npos);
    EXPECT_NE(table.find("SuperNight frames"), std::string::npos);
    EXPECT_NE(table.find("     1   -2.000      800         25000"), std::string::npos) << table;
    // The table shows EVs in stops and says what an encoded ratio stands for; the JSON keeps both.
    EXPECT_NE(table.find("  airawMinEV         -6.000 EV "), std::string::npos) << table;
    EXPECT_NE(table.find("  overRatioEllip     -10 (below 1/100000) "), std::string::npos) << table;
    // A negative word stands for a ratio too small for the normal scale. The two texts fit ten
    // plus the word, in 1/100000: -7 gives 3/100000 and -10 gives none. A positive word, 12
    // further down, is printed without an explanation.
    plan.stat.ratioWords[6] = -7;
    EXPECT_NE(FormatTable(plan).find("  overRatioEllip     -7 (below 1/10000: 3/100000) "), std::string::npos);
    plan.stat.ratioWords[6] = 12;
    EXPECT_NE(FormatTable(plan).find("  overRatioEllip     12  "), std::string::npos);
    EXPECT_EQ(table.find("100000\n     2"), std::string::npos) << "the list stops at the empty entry";
}

TEST(ReportTest, StopsHaveASignAndThreeDecimals)
{
    // Covers zero, which has no sign, values below one stop, whose sign cannot come from the whole
    // part, and the smallest 32-bit number, whose negation does not fit into 32 bits.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0.000"},     {1, "+0.001"},       {-865, "-0.865"},
        {3000, "+3.000"}, {-12345, "-12.345"}, {INT32_MIN, "-2147483.648"},
    };
    for (const auto& [milli, text] : cases) {
        EXPECT_EQ(FormatStops(milli), text) << milli;
    }
}

TEST(ReportTest, MissingStatisticsBufferIsNoPlan)
{
    AeOutputData out{};
    Plan plan;
    // The output is zeroed, so its pointer to the statistics is null. That is reported as a
    // rejected capture, and the pointer is not followed.
    EXPECT_EQ(CollectPlan(out, plan).code, ExitCode::kRejected);
}

// ------------------------------------------------------------------ end to end

// Parsed form of the table output, to compare with the JSON output.
struct TableView {
    // The rows hold the numeric cells of a table line in the order they are printed. The main and
    // sub tables give slot, frame type, EV, ISO and exposure time, the night list the same without
    // the type.
    std::vector<std::vector<int64_t>> main;
    std::vector<std::vector<int64_t>> sub;
    std::vector<std::vector<int64_t>> night;
    std::map<std::string, std::string> measures; // key -> rest of the line
};

// A table cell in stops ("+0.865", "-2.000 EV") as the records' 1/1000 EV.
int64_t MilliEv(const std::string& stops)
{
    // The whole part loses its sign when it is zero: "-0.865" splits into 0 and 865. The sign is
    // therefore taken from the first character and applied to the thousandths, which gives -865.
    // "-2.000 EV" gives -2000, as the text after the three decimals is not read.
    const size_t dot = stops.find('.');
    const int64_t whole = std::stoll(stops.substr(0, dot));
    const int64_t thousandths = std::stoll(stops.substr(dot + 1, 3));
    return whole * 1000 + (stops[0] == '-' ? -thousandths : thousandths);
}

// Reads the printed table back with a small state machine. A heading selects the list that the
// following rows go to, or the measurements, where the first word of a line is the key and the
// rest is kept as text.
TableView ParseTable(const std::string& text)
{
    TableView view;
    std::istringstream in(text);
    std::string line;
    // Null until a heading of frames is seen and again inside the measurements. The heading must
    // be the whole line, so "Sub frames: none" does not open a list and the sub rows stay empty.
    std::vector<std::vector<int64_t>>* rows = nullptr;
    bool measures = false;
    while (std::getline(in, line)) {
        if (line == "Main frames" || line == "Sub frames" || line == "SuperNight frames") {
            rows = line == "Main frames" ? &view.main : (line == "Sub frames" ? &view.sub : &view.night);
            measures = false;
            continue;
        }
        if (line == "Measurements") {
            rows = nullptr;
            measures = true;
            continue;
        }
        std::istringstream fields(line);
        if (measures) {
            std::string key;
            fields >> key;
            std::string rest;
            std::getline(fields >> std::ws, rest);
            view.measures[key] = rest;
        } else if (rows != nullptr && line.size() > 6 && std::isdigit(static_cast<unsigned char>(line[5]))) {
            // Reached for lines with a digit in the sixth column, where the slot number ends;
            // headings of the columns have none there and are passed over.
            std::vector<int64_t> values;
            std::string token;
            while (fields >> token) {
                // Keeps the words that end in a digit, which drops the name of the slot from the
                // row. A number with a decimal point is an EV in stops and is turned back into
                // thousandths.
                if (std::isdigit(static_cast<unsigned char>(token.back()))) {
                    values.push_back(token.find('.') != std::string::npos ? MilliEv(token) : std::stoll(token));
                }
            }
            rows->push_back(values);
        }
    }
    return view;
}

void ExpectFramesAgree(const json& frames, const std::vector<std::vector<int64_t>>& rows, const char* what)
{
    // An assertion in a helper leaves the helper and not the test, but it protects the indexing in
    // the loop below.
    ASSERT_EQ(rows.size(), frames.size()) << what;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<int64_t> expected;
        // The order of these keys is the order of the table's columns, as ParseTable collects
        // them.
        for (const char* key : {"slot", "frameType", "evComp", "iso", "expoTime"}) {
            expected.push_back(frames[i][key].get<int64_t>());
        }
        EXPECT_EQ(rows[i], expected) << what << " slot " << i;
    }
}

void ExpectOutputsAgree(const std::string& table, const std::string& jsonText)
{
    const json doc = json::parse(jsonText);
    const TableView view = ParseTable(table);
    ExpectFramesAgree(doc["mainFrames"], view.main, "main");
    // The table leaves the sub frames out when they are zero throughout, while the JSON lists them
    // as zeros. What the table should show is worked out from the JSON first.
    bool anySub = false;
    for (const json& f : doc["subFrames"]) {
        anySub = anySub || f["iso"] != 0 || f["expoTime"] != 0 || f["evComp"] != 0 || f["frameType"] != 0;
    }
    if (anySub) {
        ExpectFramesAgree(doc["subFrames"], view.sub, "sub");
    } else {
        EXPECT_TRUE(view.sub.empty());
        EXPECT_NE(table.find("Sub frames: none"), std::string::npos);
    }
    ASSERT_EQ(view.night.size(), doc["superNightFrames"].size());
    for (size_t i = 0; i < view.night.size(); ++i) {
        const json& f = doc["superNightFrames"][i];
        const std::vector<int64_t> expected = {static_cast<int64_t>(i), f["evComp"].get<int64_t>(),
                                               f["iso"].get<int64_t>(), f["expoTime"].get<int64_t>()};
        EXPECT_EQ(view.night[i], expected) << "SuperNight entry " << i;
    }
    ASSERT_EQ(view.measures.size(), doc["measurements"].size());
    for (auto it = doc["measurements"].begin(); it != doc["measurements"].end(); ++it) {
        // A string is taken without the quotes that dump would add; numbers are compared in their
        // printed form.
        const std::string expected = it->is_string() ? it->get<std::string>() : it->dump();
        const auto at = view.measures.find(it.key());
        ASSERT_NE(at, view.measures.end()) << it.key();
        std::string cell = at->second;
        // An EV cell is turned back into the JSON's unit, with the text behind the unit kept:
        // "-6.000 EV" plus a remark becomes "-6000" plus the same remark. The offset of 3 leaves
        // the blank in front of the remark.
        if (it->is_number() && cell.find(" EV ") != std::string::npos) {
            cell = std::to_string(MilliEv(cell)) + cell.substr(cell.find(" EV ") + 3);
        }
        const auto found = std::make_pair(it.key(), cell);
        // The table may add an explanation after the value, so the value is compared as a prefix.
        // The check after it asks for a blank or the end there, or a 12 would also match a printed
        // 123.
        EXPECT_EQ(found.second.compare(0, expected.size(), expected), 0)
            << it.key() << ": table '" << found.second << "' json '" << expected << "'";
        EXPECT_TRUE(found.second.size() == expected.size() || found.second[expected.size()] == ' ') << it.key();
    }
}

// Runs the tool with JSON output and expects success. On failure it records the tool's messages
// and returns a null value, so a caller can go on or test for it.
json RunJson(const std::vector<std::string>& args)
{
    std::vector<std::string> all = args;
    all.push_back("--json");
    const ToolRun run = RunTool(all);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.exitCode == 0 ? json::parse(run.out) : json();
}

// A record without what names its input: what two runs of one capture from different inputs share.
json PlanOnly(json record)
{
    // The record is passed by value, so the caller's copy keeps these entries.
    record.erase("source");
    record["input"].erase("assumed"); // a photo's note; a dump replays the records it made
    record["input"].erase("exif");
    for (auto& v : record["input"]["values"]) {
        v.erase("from");
    }
    return record;
}

TEST(ToolRunTest, BundledExampleRunsWithoutOptions)
{
    const ToolRun run = RunTool({"run"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "nothing above the default log level";
    const TableView view = ParseTable(run.out);
    ASSERT_EQ(view.main.size(), 6u) << run.out;
    // Slots 0 to LONG_FRAME are the five that the plan fills. The sixth is printed as well but is
    // not expected to hold an exposure.
    for (int slot = 0; slot <= LONG_FRAME; ++slot) {
        // The indices follow ParseTable's order: 1 is the frame type, 3 the ISO and 4 the exposure
        // time.
        EXPECT_EQ(view.main[slot][1], slot) << "own-path frame type equals the slot";
        EXPECT_GT(view.main[slot][3], 0) << "ISO of slot " << slot;
        EXPECT_GT(view.main[slot][4], 0) << "exposure of slot " << slot;
    }
    const json doc = RunJson({"run"});
    EXPECT_EQ(doc["measurements"]["snapShotModeName"], "AIRAW_SNAPSHOT");
    EXPECT_EQ(doc["measurements"]["airawMode"], 2);
    EXPECT_EQ(doc["measurements"]["histTotal"], 1000000) << "the example scene's histogram";
    EXPECT_EQ(doc["measurements"]["runMessage"], "QelvoAE-V2 run success, no exceptions.");
    const std::string tuning = Bundled("tuning/typical.xml");
    const std::string scene = Bundled("scenes/default.json");
    EXPECT_EQ(doc["tuning"], tuning) << "the realistic tuning, bundled beside the tool, is the default";
    EXPECT_EQ(doc["source"]["scene"], scene);
    EXPECT_EQ(ReadBytes(tuning), ReadBytes(kTypicalTuning)) << "the build bundles examples/tuning/typical.xml";
    EXPECT_EQ(ReadBytes(scene), ReadBytes(kSourceDir + "/examples/scenes/default.json"));
    // Naming the bundled files must give the same record, including the paths it reports.
    EXPECT_EQ(doc, RunJson({"run", "--tuning", tuning, "--scene", scene}))
        << "no options means the bundled tuning and scene";
}

TEST(ToolRunTest, BundledEllipSceneRunsTheEllipMode)
{
    const std::string scene = kSourceDir + "/examples/scenes/ellip.json";
    const ToolRun run = RunTool({"run", "--scene", scene, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "a dual-sensor scene measures both line times: nothing above the default log level";
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["measurements"]["snapShotModeName"], "ELLIP_SNAPSHOT");
    EXPECT_EQ(doc["measurements"]["useQaeEllip"], 1);
    EXPECT_EQ(doc["measurements"]["ellipState"], 0);
    const json& main = doc["mainFrames"];
    for (int slot = 0; slot <= LONG_FRAME; ++slot) {
        EXPECT_EQ(main[slot]["frameType"], slot);
    }
    // Level frames of the bundled tuning's bokeh table at the ISP's ISO: a luma ratio of 28.6 (target
    // 40 over luma 14) passes seven EllipLvLumaRatio breakpoints, so level 107 and its 330 ms. The
    // sub sensor is twice as sensitive (aeSyncRatio 2), so it runs the same times at half the ISO.
    EXPECT_EQ(main[NORMAL_FRAME]["iso"], 3200);
    EXPECT_EQ(main[NORMAL_FRAME]["expoTime"], 330000);
    EXPECT_GT(main[LONG_FRAME]["expoTime"].get<int>(), 330000);
    EXPECT_LT(main[SHORT_FRAME]["evComp"].get<int>(), 0) << "the street lights clip";
    // Compared field by field, since the two frames differ in their slot and frame type.
    for (const char* key : {"evComp", "iso", "expoTime"}) {
        EXPECT_EQ(main[SHORT_FRAME][key], main[SUPER_SHORT_FRAME][key]) << key;
    }
    const json& sub = doc["subFrames"];
    for (int slot = 0; slot <= LONG_FRAME; ++slot) {
        // With the exposure time the same, half the ISO is what balances a sensor that is twice as
        // sensitive: the normal frame's 3200 becomes 1600.
        EXPECT_EQ(sub[slot]["iso"].get<int>(), main[slot]["iso"].get<int>() / 2) << "slot " << slot;
        EXPECT_EQ(sub[slot]["expoTime"], main[slot]["expoTime"]) << "slot " << slot;
    }
}

TEST(ToolRunTest, JsonAndTableAgree)
{
    TempDir dir;
    const std::string image = dir.Write("photo.png", EncodePng(Solid(320, 240, 240, 180, 90)));
    // The inputs cover the shapes of the table: with and without sub frames, with and without a
    // night list, and a photo. The empty entry stands for the bundled scene.
    const std::vector<std::vector<std::string>> inputs = {
        {},
        {"--scene", kFixtures + "/dual.json"},
        {"--scene", kFixtures + "/stagger.json"},
        {"--scene", kSourceDir + "/examples/scenes/ellip.json"},
        {"--scene", kMoonScene},
        {"--scene", kSourceDir + "/examples/scenes/supernight.json"},
        {"--image", image},
    };
    for (const auto& input : inputs) {
        std::vector<std::string> args = {"run"};
        args.insert(args.end(), input.begin(), input.end());
        const ToolRun table = RunTool(args);
        args.push_back("--json");
        const ToolRun js = RunTool(args);
        ASSERT_EQ(table.exitCode, 0) << table.err;
        ASSERT_EQ(js.exitCode, 0) << js.err;
        SCOPED_TRACE(input.empty() ? "bundled" : input.back());
        ExpectOutputsAgree(table.out, js.out);
    }
}

TEST(ToolRunTest, CaptureShapesReachTheirModes)
{
    // The dual and stagger fixtures differ in the path they take through the library, which the
    // reported mode and flags show.
    const json dual = RunJson({"run", "--scene", kFixtures + "/dual.json"});
    EXPECT_EQ(dual["measurements"]["airawMode"], 5);
    EXPECT_GT(dual["subFrames"][NORMAL_FRAME]["iso"].get<int>(), 0) << "the dual capture plans the sub camera";
    const json stagger = RunJson({"run", "--scene", kFixtures + "/stagger.json"});
    EXPECT_EQ(stagger["measurements"]["snapShotModeName"], "STAGGER_HDR");
    EXPECT_EQ(stagger["measurements"]["useQaeShdr"], 1);
}

TEST(ToolRunTest, BundledMoonSceneRunsTheMoonPlan)
{
    const json moon = RunJson({"run", "--scene", kMoonScene});
    const json& m = moon["measurements"];
    EXPECT_EQ(m["snapShotModeName"], "OZ_MOON");
    EXPECT_EQ(m["useQaeOzMoon"], 1);
    EXPECT_EQ(m["airawMode"], -1) << "a moon capture does not pass the AIRAW entry";
    // The ratios are those of the scene's moon histogram (dark sky, the lit disk, a few clipped pixels).
    EXPECT_EQ(m["underRatioRaw"], 822);
    EXPECT_EQ(m["overRatioRaw"], 3);
    EXPECT_EQ(m["longExpoEV1"], 3000);
    EXPECT_EQ(m["shortExpoEV1"], -3000);
    const json& f = moon["mainFrames"];
    // The sub camera's 100 x 2500 us times the sync ratio 1.18, through the example's table (ISO 100).
    EXPECT_EQ(f[NORMAL_FRAME]["iso"], 100);
    // 100 x 2500 x 1.18 is 295000, and at ISO 100 that leaves 2950 us.
    EXPECT_EQ(f[NORMAL_FRAME]["expoTime"], 2950);
    EXPECT_EQ(f[NORMAL_FRAME]["evComp"], 0);
    EXPECT_EQ(f[PREVIEW_FRAME]["iso"], 1600) << "the preview keeps the main camera's exposure";
    for (const char* key : {"evComp", "iso", "expoTime"}) {
        // The two short frames share one exposure, although they keep their own slots in the plan.
        EXPECT_EQ(f[SUPER_SHORT_FRAME][key], f[SHORT_FRAME][key]) << "the two short frames are equal: " << key;
    }
    EXPECT_LT(f[SHORT_FRAME]["evComp"].get<int>(), 0);
    EXPECT_GT(f[LONG_FRAME]["evComp"].get<int>(), 0);

    // Brighter moonlight on the sub camera and a tuning with a graded 50 Hz table: on a tripod
    // the base trades ISO for time and the long frame may pass OzMoonLongFrmTimeMax.
    TempDir dir;
    std::string xml = ReadBytes(kDefaultTuning);
    const std::string entry = "<RHDRISOTable50HZ1>100</RHDRISOTable50HZ1>";
    ASSERT_NE(xml.find(entry), std::string::npos) << "example tuning no longer lists the 50 Hz table";
    // The replacement changes one entry of the table. The check before it makes a renamed or
    // edited entry fail with a message and not inside replace.
    xml.replace(xml.find(entry), entry.size(), "<RHDRISOTable50HZ1>0</RHDRISOTable50HZ1>"); // built-in pair
    const std::string tuning = dir.Write("graded.xml", xml);
    json scene = json::parse(ReadBytes(kMoonScene));
    scene["isoSub"] = 1000;
    scene["expoSub"] = 50000;
    struct Case {
        int tripod;
        int normalIso;
        int normalExpo;
        int longExpo;
    };
    // Both cases spend the same light: 1000 x 50000 x 1.18 is 59000000, which is 1475 x 40000 by
    // hand and 500 x 118000 on the tripod. The tripod flag moves it from ISO to time, and the long
    // frame grows from 250 to 940 ms.
    for (const Case& c : {Case{0, 1475, 40000, 250000}, Case{1, 500, 118000, 940000}}) {
        SCOPED_TRACE(testing::Message() << "tripod " << c.tripod);
        scene["tripod"] = c.tripod;
        const std::string path = dir.Write("moon" + std::to_string(c.tripod) + ".json", scene.dump());
        const json plan = RunJson({"run", "--tuning", tuning, "--scene", path})["mainFrames"];
        EXPECT_EQ(plan[NORMAL_FRAME]["iso"], c.normalIso);
        EXPECT_EQ(plan[NORMAL_FRAME]["expoTime"], c.normalExpo);
        EXPECT_EQ(plan[LONG_FRAME]["expoTime"], c.longExpo);
    }
}

// The bundled night scene: the example tuning's frame-order rows are all normal frames, so the
// SuperNight list is sixteen copies of the normal frame computed the AIRAW way (tag 3).
TEST(ToolRunTest, BundledSuperNightSceneRuns)
{
    const json doc = RunJson({"run", "--scene", kSourceDir + "/examples/scenes/supernight.json"});
    EXPECT_EQ(doc["measurements"]["snapShotModeName"], "SUPER_NIGHT");
    EXPECT_EQ(doc["measurements"]["airawMode"], 2);
    EXPECT_EQ(doc["measurements"]["isEllipSNight"], 0);
    const json& normal = doc["mainFrames"][NORMAL_FRAME];
    EXPECT_GT(normal["expoTime"].get<int>(), 50000) << "the night base is longer than the preview";
    const json& list = doc["superNightFrames"];
    ASSERT_EQ(list.size(), 16u);
    // Compares with the normal frame of the same run, so the test still holds if the night base
    // itself is tuned differently.
    for (const json& f : list) {
        EXPECT_EQ(f["evComp"], normal["evComp"]);
        EXPECT_EQ(f["iso"], normal["iso"]);
        EXPECT_EQ(f["expoTime"], normal["expoTime"]);
    }
    const ToolRun table = RunTool({"run", "--scene", kSourceDir + "/examples/scenes/supernight.json"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("SuperNight frames"), std::string::npos);
}

TEST(ToolRunTest, RawDumpReplaysToTheIdenticalPlan)
{
    TempDir dir;
    const std::string image = dir.Write("photo.jpg", EncodeJpeg(Solid(200, 150, 90, 140, 230)));
    const std::vector<std::vector<std::string>> inputs = {
        {},
        {"--scene", kFixtures + "/dual.json"},
        {"--scene", kFixtures + "/stagger.json", "--image", image},
        {"--scene", kMoonScene},
    };
    for (const auto& input : inputs) {
        // A dump of its own per input: dump-raw does not replace a file without --force.
        const std::string dump = dir.Path("capture" + std::to_string(&input - inputs.data()) + ".raw");
        std::vector<std::string> dumpArgs = {"dump-raw", "--out", dump};
        dumpArgs.insert(dumpArgs.end(), input.begin(), input.end());
        // The dump is written with the same options as the direct run further down, so the two
        // start from the same records.
        const ToolRun dumped = RunTool(dumpArgs);
        ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
        EXPECT_EQ(ReadBytes(dump).size(), 788u + 218040u);

        std::vector<std::string> runArgs = {"run"};
        runArgs.insert(runArgs.end(), input.begin(), input.end());
        SCOPED_TRACE(input.empty() ? "bundled" : input[1]);
        // The source and the notes on where values came from differ between a dump and a scene or
        // photo, so PlanOnly removes them before the comparison.
        EXPECT_EQ(PlanOnly(RunJson({"run", "--raw", dump})), PlanOnly(RunJson(runArgs)));
    }
}

TEST(ToolRunTest, PhotoDrivesTheDecision)
{
    TempDir dir;
    const std::string white = dir.Write("white.png", EncodePng(Solid(160, 120, 255, 255, 255)));
    const std::string black = dir.Write("black.jpg", EncodeJpeg(Solid(160, 120, 0, 0, 0)));
    const json bright = RunJson({"run", "--image", white});
    EXPECT_EQ(bright["measurements"]["histTotal"], 160 * 120);
    // The ratios are in thousandths of the pixels: a white photo is clipped throughout and gives
    // 1000, a black one gives 1000 at the dark end.
    EXPECT_EQ(bright["measurements"]["overRatioRaw"], 1000);
    EXPECT_EQ(bright["measurements"]["underRatioRaw"], 0);
    const json dark = RunJson({"run", "--image", black});
    EXPECT_EQ(dark["measurements"]["overRatioRaw"], 0);
    EXPECT_EQ(dark["measurements"]["underRatioRaw"], 1000);

    // Clipped red with bright green under the example's white balance: every grid block is red
    // over-exposed once the detection is on; a neutral photo has none.
    const std::string tuning = dir.Write("red.xml", RedDetectingTuning());
    const std::string red = dir.Write("red.png", EncodePng(Solid(128, 96, 255, 232, 200)));
    const std::string grey = dir.Write("grey.png", EncodePng(Solid(128, 96, 200, 200, 200)));
    // 3072 is the number of blocks in the 64 x 48 grid, so no block is missed. The grey photo goes
    // through the same tuning and shows that switching the detection on does not by itself produce
    // hits.
    EXPECT_EQ(RunJson({"run", "--tuning", tuning, "--image", red})["measurements"]["overExpoR"], 3072);
    EXPECT_EQ(RunJson({"run", "--tuning", tuning, "--image", grey})["measurements"]["overExpoR"], 0);
}

TEST(ToolRunTest, LogLevelChoosesTheLibraryTrace)
{
    const ToolRun quiet = RunTool({"run"});
    const ToolRun debug = RunTool({"run", "--log", "debug"});
    ASSERT_EQ(quiet.exitCode, 0);
    ASSERT_EQ(debug.exitCode, 0);
    EXPECT_EQ(quiet.err.find("DEBUG QelvoAEV2:"), std::string::npos);
    EXPECT_NE(debug.err.find("DEBUG QelvoAEV2: QAEV2Main, expo:["), std::string::npos) << debug.err;
    // The trace goes to stderr. Whoever reads the plan from stdout gets the same bytes at either
    // level.
    EXPECT_EQ(debug.out, quiet.out) << "the log never mixes into the plan";
    // At this level a successful run has nothing to print.
    EXPECT_EQ(RunTool({"run", "--log", "ERROR"}).err, "");
}

// A command line, the exit code it must give and a part of its error message.
struct BadRun {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
};

TEST(ToolRunTest, BadInputGetsOneLineAndItsExitCode)
{
    TempDir dir;
    const std::string malformed = dir.Write("malformed.json", "{\n  \"iso\": 400\n  \"aeLV\": 3\n}\n");
    const std::string wrongType = dir.Write("type.json", R"({"aeLV": "bright"})");
    const std::string unknown = dir.Write("unknown.json", R"({"exposure": 5})");
    const std::string rejected = dir.Write("rejected.json", R"({"iso": 0})");
    const std::string badMoon = dir.Write(
        "moon.json", R"({"snapShotMode": 10, "isoSub": 100, "expoSub": 2500, "baseAe": {"aeSyncRatio": -1.0}})");
    const std::string notImage = dir.Write("photo.png", "this is text");
    const std::string shortRaw = dir.Write("short.raw", std::string(1000, '\0'));
    const std::string badXml = dir.Write("bad.xml", "<AEConfig><Global>");
    const std::string missing = dir.Path("missing.json");
    const std::string unwritable = dir.Path("no/such/dir/out.raw");
    const std::string fifo = dir.Path("pipe.png");
    // Nobody writes to this FIFO, so a tool that opened it for reading would block. The test
    // passes when the kind of file is looked at first.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dangling = dir.Path("gone.png");
    std::filesystem::create_symlink(dir.Path("nowhere.png"), dangling);
    // The codes group the failures by stage: 2 for the command line, 3 for input that cannot be
    // read, 4 for malformed JSON, 5 for a bad field, 6 for an image, 7 for a dump, 8 for the
    // tuning, 9 for a capture the library rejects and 10 for output that cannot be written. The
    // case with a short dump and a scene expects 2, not 7, so conflicting options are found before
    // a file's content is judged.
    const BadRun cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"run", "--bogus"}, 2, "unknown option '--bogus' for run ("},
        {{"run", "--imag", "a.png"}, 2, "unknown option '--imag' for run; did you mean --image?"},
        {{"run", "--out", "x"}, 2, "unknown option '--out' for run; it is an option of sweep, dump-raw"},
        {{"run", "-x"}, 2, "unknown option '-x' for run"},
        {{"rnu"}, 2, "unknown command 'rnu'; did you mean run?"},
        {{"help", "sweeps"}, 2, "help: unknown command 'sweeps'; did you mean sweep?"},
        {{"run", "extra-arg"}, 2, "unexpected argument 'extra-arg': run takes no arguments besides its options"},
        {{"fields", "--", "--json"}, 2, "unexpected argument '--json': fields takes no arguments"},
        {{"help", "run", "sweep"}, 2, "unexpected argument 'sweep': help takes one [COMMAND]"},
        {{"dump-raw", "--out", "x", "--image", dir.Path("")}, 2, "dump-raw writes one capture from one file"},
        {{"run", "--scene"}, 2, "option --scene needs a value"},
        {{"run", "--image", "--json"}, 2, "option --image needs a value"},
        {{"run", "--image", "a.png", "--jobs", "0"}, 2, "option --jobs needs an integer from 1 to 256, not '0'"},
        {{"run", "--json", "--csv", "-"}, 2, "--csv - writes the table to stdout"},
        {{"dump-raw", "--out", "x", "--image", "a.png", "b.png"}, 2, "unexpected argument 'b.png': dump-raw takes no"},
        {{"dump-raw", "--out", "x", "--force", "--force"}, 2, "option --force given twice"},
        {{"run", "--scene", "a", "--scene", "b"}, 2, "option --scene given twice"},
        {{"run", "--raw", shortRaw, "--scene", wrongType}, 2, "--raw replays complete records"},
        {{"run", "--log", "chatty"}, 2, "unknown log level 'chatty'"},
        {{"dump-raw"}, 2, "dump-raw needs --out FILE"},
        {{"run", "--scene", missing}, 3, "cannot read scene '" + missing + "': No such file or directory"},
        {{"run", "--scene", dir.Path("")}, 3, "Is a directory"},
        {{"run", "--tuning", missing}, 3, "cannot read tuning file '" + missing + "'"},
        {{"run", "--image", missing}, 3, "cannot read image '" + missing + "'"},
        {{"run", "--raw", missing}, 3, "cannot read raw dump '" + missing + "'"},
        {{"run", "--image", fifo}, 3, "cannot read image '" + fifo + "': a FIFO, not a regular file"},
        {{"run", "--image", dangling}, 3, "cannot read image '" + dangling + "': a dangling symbolic link"},
        {{"run", "--scene", malformed}, 4, "malformed JSON: parse error at line 3, column 8"},
        {{"run", "--scene", wrongType}, 5, "field 'aeLV' must be an integer"},
        {{"run", "--scene", unknown}, 5, "unknown field 'exposure'"},
        {{"run", "--image", notImage}, 6, "cannot decode image '" + notImage + "': not a PNG, JPEG or camera raw file"},
        {{"run", "--raw", shortRaw}, 7, "holds 1000 bytes"},
        {{"run", "--tuning", badXml}, 8, "did not accept tuning file '" + badXml + "'"},
        {{"run", "--scene", rejected},
         9,
         "the library rejected the capture: the first frame record's exposure is not positive: set iso and expoTime "
         "above 0; no frame plan"},
        {{"run", "--scene", badMoon},
         9,
         "the library rejected the capture: baseAe.aeSyncRatio is -1.000000: set it to 0 (none) or a positive ratio "
         "between the cameras; no frame plan"},
        {{"dump-raw", "--out", unwritable}, 10, "cannot write '" + unwritable + "'"},
    };
    for (const BadRun& c : cases) {
        const ToolRun run = RunTool(c.args);
        std::string shown;
        for (const std::string& a : c.args) {
            shown += a + " ";
        }
        EXPECT_FALSE(run.crashed) << shown;
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.err;
        EXPECT_EQ(run.out, "") << shown << ": no partial plan";
        const std::string expected = "qelvoae: error: " + c.message;
        const size_t at = run.err.find("qelvoae: error: ");
        ASSERT_NE(at, std::string::npos) << shown << "\n" << run.err;
        // From the start of the error to the end of stderr. Its first line break must be its last
        // character, so nothing follows the error.
        const std::string line = run.err.substr(at);
        EXPECT_NE(line.find(c.message), std::string::npos) << shown << "\n" << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << shown << ": one line, last on stderr";
    }
}

TEST(ToolRunTest, HelpAndFieldsListing)
{
    const ToolRun help = RunTool({"help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("qelvoae run [--tuning FILE]"), std::string::npos);
    // The binary's output is compared with the function linked into the test, so the two cannot
    // differ unnoticed.
    EXPECT_EQ(help.out, UsageText());
    const ToolRun fields = RunTool({"fields"});
    EXPECT_EQ(fields.exitCode, 0);
    EXPECT_EQ(fields.out, DescribeSceneFields());
}

// ------------------------------------------------------------------ photos that bring their exposure

const std::string kExifTime = "1/50 s";

TEST(ExifTest, TagsAreReadFromJpegAndPng)
{
    // 1/50 s, ISO 800 and f/2 written as 20/10. The brightness is left out and has to come back as
    // missing, not as zero.
    const ExifTags tags{std::make_pair(1u, 50u), uint16_t{800}, std::make_pair(20u, 10u), std::nullopt};
    const RgbImage img = Solid(64, 48, 90, 90, 90);
    const std::pair<const char*, std::string> photos[] = {
        {"jpeg", EncodeJpeg(img, ExifBlock(tags))},
        {"png", PngWithExif(EncodePng(img), ExifBlock(tags))},
    };
    for (const auto& photo : photos) {
        RgbImage decoded;
        // The added marker or chunk must not spoil the picture, which would let the EXIF checks
        // pass on a broken file.
        ASSERT_TRUE(DecodeImage(photo.second, photo.first, decoded).ok()) << photo.first << ": still a valid image";
        const PhotoExif exif = ReadPhotoExif(photo.second);
        EXPECT_TRUE(exif.found) << photo.first;
        ASSERT_TRUE(exif.exposureSeconds && exif.iso && exif.fNumber) << photo.first;
        EXPECT_DOUBLE_EQ(*exif.exposureSeconds, 0.02) << photo.first;
        EXPECT_DOUBLE_EQ(*exif.iso, 800) << photo.first;
        EXPECT_DOUBLE_EQ(*exif.fNumber, 2.0) << photo.first;
        EXPECT_FALSE(exif.brightness) << photo.first;
    }
    // Photos without EXIF and bytes that are no image give the same answer, nothing found. Reading
    // the tags has no error result of its own.
    for (const std::string& bare : {EncodeJpeg(img), EncodePng(img), std::string("not an image")}) {
        const PhotoExif none = ReadPhotoExif(bare);
        EXPECT_FALSE(none.found);
        EXPECT_FALSE(none.exposureSeconds || none.iso || none.fNumber || none.brightness);
    }
}

TEST(ExifTest, LightValueFromBrightnessOrFromTheExposure)
{
    struct Case {
        const char* what;
        PhotoExif exif;
        std::optional<int32_t> aeLV;
        bool assumedAperture;
    };
    PhotoExif full;
    full.exposureSeconds = 0.02;
    full.iso = 800;
    full.fNumber = 2.0;
    // The variants are copies of the full set with one thing changed, so a different light value
    // comes from that one tag.
    PhotoExif noAperture = full;
    noAperture.fNumber.reset();
    PhotoExif bright = full;
    bright.brightness = -2.5;
    PhotoExif timeOnly;
    timeOnly.exposureSeconds = 0.01;
    // The result is in tenths of a light value, so 4.644 becomes 46 and 4.340 becomes 43. The
    // brightness case gives -2.5 + 5 = 2.5, so 25, although time, ISO and aperture are there as
    // well. A time without an ISO is not enough for a value.
    const Case cases[] = {
        // log2(2^2 / 0.02) + log2(100 / 800) = 7.644 - 3 = 4.644 LV
        {"time, ISO, f-number", full, 46, false},
        // log2(1.8^2 / 0.02) - 3 = 4.340 LV
        {"no f-number", noAperture, 43, true},
        // Bv + 5, whatever the exposure says
        {"brightness value", bright, 25, false},
        {"no ISO", timeOnly, std::nullopt, false},
        {"nothing", PhotoExif(), std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the function has to write the flag in
        // both directions and cannot pass by leaving it alone.
        bool assumed = !c.assumedAperture;
        EXPECT_EQ(ExifLightValue(c.exif, assumed), c.aeLV) << c.what;
        EXPECT_EQ(assumed, c.assumedAperture) << c.what;
    }
}

json Value(const json& record, const char* key)
{
    // The entry for one input value: the number used and, under "from", where it was taken from.
    return record["input"]["values"][key];
}

TEST(ToolPhotoTest, ExifFillsTheIspExposureAndThePixelsTheLuma)
{
    TempDir dir;
    const ExifTags tags{std::make_pair(1u, 50u), uint16_t{800}, std::make_pair(20u, 10u), std::nullopt};
    const std::string photo = dir.Write("night.jpg", EncodeJpeg(Solid(160, 120, 60, 60, 60), ExifBlock(tags)));
    const ToolRun run = RunTool({"run", "--image", photo, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "nothing assumed, nothing to say";
    const json doc = json::parse(run.out);
    EXPECT_EQ(Value(doc, "iso"), json({{"value", 800}, {"from", "exif"}}));
    // 1/50 s in microseconds.
    EXPECT_EQ(Value(doc, "expoTime"), json({{"value", 20000}, {"from", "exif"}}));
    EXPECT_EQ(Value(doc, "aeLV"), json({{"value", 46}, {"from", "exif"}}));
    // sRGB 60 is linear level 185, luma bin 11.
    EXPECT_EQ(Value(doc, "curLuma"), json({{"value", 11}, {"from", "pixels"}}));
    EXPECT_TRUE(doc["input"]["exif"].get<bool>());
    EXPECT_TRUE(doc["input"]["assumed"].empty());
    // The library plans around the photo's exposure: its normal frame keeps the light of ISO 800 x 20 ms.
    const json& normal = doc["mainFrames"][NORMAL_FRAME];
    // ISO times exposure time is the light a frame collects for a given aperture. The library may
    // split it differently between the two, so the product is compared, within 5 %.
    const double product = normal["iso"].get<double>() * normal["expoTime"].get<double>();
    EXPECT_NEAR(product / (800.0 * 20000.0), 1.0, 0.05) << normal.dump();
}

TEST(ToolPhotoTest, PhotoWithoutExifSaysWhatWasAssumed)
{
    TempDir dir;
    const std::string photo = dir.Write("plain.png", EncodePng(Solid(64, 48, 118, 118, 118)));
    const ToolRun run = RunTool({"run", "--image", photo, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The whole of stderr is compared, so a second note or a warning would fail too. The three
    // assumed values are the scene's, marked as such one by one.
    EXPECT_EQ(run.err, "qelvoae: note: image '" + photo +
                           "' has no EXIF; assumed ISO 50 (scene), exposure 1000 us (scene), aeLV 120 (scene)\n");
    const json doc = json::parse(run.out);
    EXPECT_FALSE(doc["input"]["exif"].get<bool>());
    EXPECT_EQ(doc["input"]["assumed"].size(), 3u);
    EXPECT_EQ(Value(doc, "iso")["from"], "scene");
    // The luma comes from the pixels even when the exposure is assumed: 118 is level 742, and 742
    // >> 4 is bin 46.
    EXPECT_EQ(Value(doc, "curLuma"), json({{"value", 46}, {"from", "pixels"}})) << "18 % grey";

    // An EXIF with time and ISO but no aperture: the light value assumes a phone lens.
    const ExifTags noAperture{std::make_pair(1u, 100u), uint16_t{100}, std::nullopt, std::nullopt};
    // Time and ISO are there, so no exposure has to be assumed; the aperture is the one thing
    // missing.
    const std::string jpeg = dir.Write("noap.jpg", EncodeJpeg(Solid(64, 48, 118, 118, 118), ExifBlock(noAperture)));
    const ToolRun partial = RunTool({"run", "--image", jpeg, "--json"});
    ASSERT_EQ(partial.exitCode, 0) << partial.err;
    EXPECT_NE(partial.err.find("assumed f/1.8 for the light value"), std::string::npos) << partial.err;
}

TEST(ToolPhotoTest, OptionsOverrideExifAndScene)
{
    TempDir dir;
    const ExifTags tags{std::make_pair(1u, 50u), uint16_t{800}, std::make_pair(20u, 10u), std::nullopt};
    const std::string withExif = dir.Write("exif.jpg", EncodeJpeg(Solid(64, 48, 60, 60, 60), ExifBlock(tags)));
    const std::string plain = dir.Write("plain.png", EncodePng(Solid(64, 48, 60, 60, 60)));
    const std::vector<std::string> overrides = {"--iso", "200", "--expo-us", "5000", "--lv", "-30"};
    // The same options with and without EXIF must lead to the same values and origins, which puts
    // the options above both sources.
    for (const std::string& photo : {withExif, plain}) {
        std::vector<std::string> args = {"run", "--image", photo, "--json"};
        args.insert(args.end(), overrides.begin(), overrides.end());
        const ToolRun run = RunTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "") << photo << ": the options leave nothing to assume";
        const json doc = json::parse(run.out);
        EXPECT_EQ(Value(doc, "iso"), json({{"value", 200}, {"from", "option"}})) << photo;
        EXPECT_EQ(Value(doc, "expoTime"), json({{"value", 5000}, {"from", "option"}})) << photo;
        EXPECT_EQ(Value(doc, "aeLV"), json({{"value", -30}, {"from", "option"}})) << photo;
    }
    // Without a photo they override the scene, and the ISP's bracket follows the new exposure.
    HostRecords r;
    ASSERT_TRUE(ParseScene("{}", "scene", r).ok());
    // Called directly, without a photo: the null stands for no EXIF. ISO and time are given and
    // the light value is not, so the scene's 60 has to survive.
    const CaptureInputs in = ApplyExposure(nullptr, ExposureOverrides{100, 8000, std::nullopt}, Origin::kScene, r);
    EXPECT_TRUE(in.assumed.empty());
    EXPECT_EQ(r.Frame().iso, 100);
    EXPECT_EQ(r.common->metaData.aeLV, 60) << "the scene's";
    // Two stops above the new 8000 us. The bracket that the scene derived from 20000 us would
    // still say 80000 if it were not built again.
    EXPECT_EQ(r.Frame().baseAe.mainFrames[LONG_FRAME].expoTime, 32000);
    EXPECT_EQ(r.Frame().baseAe.mainFrames[LONG_FRAME].iso, 100);

    // Zero is refused for the ISO, a fraction for the time and a word for the light value. The
    // last case is a conflict of options and does not get as far as opening the file, which does
    // not exist.
    const BadRun bad[] = {
        {{"run", "--iso", "0"}, 2, "option --iso needs an integer from 1 to 2147483647, not '0'"},
        {{"run", "--expo-us", "1.5"}, 2, "option --expo-us needs an integer"},
        {{"run", "--lv", "x"}, 2, "option --lv needs an integer"},
        {{"run", "--raw", "c.raw", "--iso", "100"}, 2, "--raw replays complete records"},
    };
    for (const BadRun& c : bad) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// ------------------------------------------------------------------ the realistic tuning

TEST(ToolTuningTest, RealisticTuningBracketsFollowTheScene)
{
    TempDir dir;
    struct Scene {
        const char* name;
        RgbImage image;
    };
    // 128 x 96 photos: a dim interior, a window against a dark room, an even grey card, a sunlit wall.
    RgbImage dark = Solid(128, 96, 20, 20, 20);
    RgbImage backlit = Solid(128, 96, 15, 15, 15);
    RgbImage white = Solid(128, 96, 255, 255, 255);
    for (size_t p = 0; p < 128u * 96u; ++p) {
        const size_t x = p % 128, y = p / 128;
        if (x >= 110) {
            std::fill_n(dark.rgb.begin() + p * 3, 3, uint8_t{90});
        }
        if (y < 40) {
            std::fill_n(backlit.rgb.begin() + p * 3, 3, uint8_t{255});
        }
        if (x >= 100) {
            std::fill_n(white.rgb.begin() + p * 3, 3, uint8_t{200});
        }
    }
    const Scene scenes[] = {
        {"dark", dark}, {"backlit", backlit}, {"grey", Solid(128, 96, 118, 118, 118)}, {"white", white}};
    std::map<std::string, json> plan;
    for (const Scene& scene : scenes) {
        const std::string path = dir.Write(std::string(scene.name) + ".png", EncodePng(scene.image));
        plan[scene.name] = RunJson({"run", "--image", path});
        ASSERT_FALSE(plan[scene.name].is_null()) << scene.name;
    }
    const auto ev = [&](const char* scene, int slot) { return plan[scene]["mainFrames"][slot]["evComp"].get<int>(); };
    // The width of the bracket in thousandths of an EV, from the deepest frame to the brightest.
    const auto span = [&](const char* scene) { return ev(scene, LONG_FRAME) - ev(scene, SUPER_SHORT_FRAME); };
    const auto measure = [&](const char* scene, const char* key) {
        return plan[scene]["measurements"][key].get<int>();
    };
    // Shadows lift the long frame.
    EXPECT_GT(measure("dark", "longExpoEV1"), measure("grey", "longExpoEV1"));
    EXPECT_GT(ev("dark", LONG_FRAME), ev("grey", LONG_FRAME));
    EXPECT_GT(measure("backlit", "longExpoEV1"), measure("grey", "longExpoEV1"));
    // Clipping deepens the extra-short frame, the more the more is clipped.
    EXPECT_LT(ev("white", SUPER_SHORT_FRAME), ev("backlit", SUPER_SHORT_FRAME) + 1);
    // A margin of two stops, so the difference cannot come from rounding. The values are negative,
    // and lower means a shorter exposure.
    EXPECT_LT(ev("backlit", SUPER_SHORT_FRAME), ev("grey", SUPER_SHORT_FRAME) - 2000);
    EXPECT_LT(ev("white", SUPER_SHORT_FRAME), ev("dark", SUPER_SHORT_FRAME) - 2000);
    // A uniform scene gets the narrowest bracket.
    for (const char* other : {"dark", "backlit", "white"}) {
        // The three scenes with contrast are compared with the even one by order and not by fixed
        // numbers, which leaves room to adjust the tuning.
        EXPECT_LT(span("grey"), span(other)) << other;
    }
    EXPECT_LE(span("grey"), 3000);
    // The bundled default tuning has flat tables: the same four scenes get one plan.
    for (const Scene& scene : scenes) {
        // The opposite check: with flat tables the scene must not matter, so the differences above
        // come from the tuning and not from the way the photos are read.
        const json flat =
            RunJson({"run", "--tuning", kDefaultTuning, "--image", dir.Path(scene.name + std::string(".png"))});
        EXPECT_EQ(flat["mainFrames"][LONG_FRAME]["evComp"],
                  RunJson({"run", "--tuning", kDefaultTuning, "--image",
                           dir.Path("grey.png")})["mainFrames"][LONG_FRAME]["evComp"])
            << scene.name;
    }
}

TEST(ToolTuningTest, RealisticTuningIsCleanUnderTheStrictCheck)
{
    const ToolRun run = RunTool({"check-tuning", kTypicalTuning, "--strict"});
    // The strict check covers warnings too, and the summary line is compared so that a clean exit
    // code alone is not enough.
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("0 errors, 0 warnings"), std::string::npos) << run.out;
}

// ------------------------------------------------------------------ many files at once

std::vector<json> JsonLines(const std::string& text)
{
    std::vector<json> records;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // A line that is no JSON makes the parser throw, which googletest reports as a failure of
        // the test that called.
        records.push_back(json::parse(line));
    }
    return records;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // A line break at the end does not produce an empty last entry, so the size is the number of
    // printed lines.
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// A folder of photos, one of them broken, and a raw dump beside it.
struct Batch {
    // Declared first because members are initialised in this order and the folder's path comes
    // from it.
    TempDir dir;
    std::string folder = dir.Path("photos");
    std::vector<std::string> photos;
    std::string broken;

    Batch()
    {
        std::filesystem::create_directory(folder);
        const uint8_t levels[] = {30, 90, 150, 210, 250, 120, 60};
        for (size_t i = 0; i < std::size(levels); ++i) {
            const std::string name = "p" + std::to_string(i) + (i % 2 == 0 ? ".png" : ".JPG");
            const RgbImage img = Solid(96, 72, levels[i], levels[i], static_cast<uint8_t>(levels[i] / 2));
            // Even numbers are PNG files, odd ones JPEG files with the ending in capitals, so the
            // folder scan has to ignore the case of the ending.
            photos.push_back(dir.Write("photos/" + name, i % 2 == 0 ? EncodePng(img) : EncodeJpeg(img)));
        }
        // The signature is right, so the file is taken for a PNG and fails in the decoder. Its
        // name sorts between p3.JPG and p4.png, which puts the failure in the middle of the run
        // and not at its end.
        broken = dir.Write("photos/p3b.png", "\x89PNG\r\n\x1a\n but nothing more");
        dir.Write("photos/notes.txt", "not an input");
    }
    // The inputs in the order the run takes them: the folder's files by name.
    std::vector<std::string> Order() const
    {
        // Sorted by the bytes of the full path. The paths share the folder, so this is the order
        // of the file names, and the broken file falls into its place among them.
        std::vector<std::string> all = photos;
        all.push_back(broken);
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST(ToolBatchTest, FolderGivesOneRecordPerFileAndAnErrorRecordForTheBrokenOne)
{
    Batch batch;
    const std::string csv = batch.dir.Path("plans.csv");
    const ToolRun run = RunTool({"run", "--image", batch.folder, "--json", "--csv", csv});
    EXPECT_EQ(run.exitCode, 11) << "one file failed";
    const std::vector<json> records = JsonLines(run.out);
    const std::vector<std::string> order = batch.Order();
    ASSERT_EQ(records.size(), order.size()) << run.out;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]["source"]["file"], order[i]) << i;
        EXPECT_EQ(records[i]["schemaVersion"], kOutputSchemaVersion);
        EXPECT_EQ(records[i]["tuning"], Bundled("tuning/typical.xml"));
        // The failed file keeps its place in the output with an error record that has no plan, so
        // output and input can be matched line by line.
        if (order[i] == batch.broken) {
            EXPECT_EQ(records[i]["error"]["exitCode"], 6);
            EXPECT_NE(records[i]["error"]["message"].get<std::string>().find("cannot decode image"), std::string::npos);
            EXPECT_FALSE(records[i].contains("mainFrames"));
        } else {
            EXPECT_EQ(records[i]["result"], 0) << order[i];
            EXPECT_EQ(records[i]["measurements"]["histTotal"], 96 * 72);
        }
    }
    EXPECT_NE(run.err.find("qelvoae: error: cannot decode image '" + batch.broken + "'"), std::string::npos) << run.err;

    // The table: a header and one row per file, every row as wide as the header.
    const std::vector<std::string> rows = Lines(ReadBytes(csv));
    ASSERT_EQ(rows.size(), order.size() + 1);
    EXPECT_EQ(rows[0], Lines(CsvHeader())[0]);
    const auto cells = [](const std::string& row) { return std::count(row.begin(), row.end(), ','); };
    for (size_t i = 1; i < rows.size(); ++i) {
        // The row starts with the file name. The cell after it is the exit code, 6 for the file
        // that could not be decoded and 0 for the others.
        EXPECT_EQ(rows[i].rfind(order[i - 1] + ",", 0), 0u) << rows[i];
        const bool broken = order[i - 1] == batch.broken;
        EXPECT_EQ(rows[i].compare(order[i - 1].size() + 1, 2, broken ? "6," : "0,"), 0) << rows[i];
        EXPECT_EQ(cells(rows[i]), cells(rows[0])) << "row " << i;
    }
    EXPECT_NE(rows[0].find("main4.evComp"), std::string::npos);
    EXPECT_NE(rows[0].find("sub5.expoTime"), std::string::npos);

    // Every file good: exit 0; the files named one by one give the same records as the folder.
    std::vector<std::string> args = {"run", "--json", "--image"};
    for (const std::string& f : order) {
        if (f != batch.broken) {
            args.push_back(f);
        }
    }
    const ToolRun good = RunTool(args);
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(JsonLines(good.out).size(), order.size() - 1);
    // p0.png comes first in both runs and its record must not depend on how it was named on the
    // command line.
    EXPECT_EQ(JsonLines(good.out).front(), records.front());
}

TEST(ToolBatchTest, WorkerProcessesGiveTheRecordsOfASerialRun)
{
    Batch batch;
    const ToolRun serial =
        RunTool({"run", "--image", batch.folder, "--json", "--log", "info", "--csv", batch.dir.Path("serial.csv")});
    // The library's log lines name their input and come in input order.
    const std::vector<std::string> order = batch.Order();
    // Moves forward through the inputs and does not go back. A log line for an earlier input, or
    // one without a name, pushes the index to the end, and the assertion below reports it.
    size_t input = 0;
    size_t logged = 0;
    for (const std::string& line : Lines(serial.err)) {
        if (line.find("QelvoAEV2: ") == std::string::npos) {
            continue;
        }
        while (input < order.size() && line.rfind(order[input] + ": INFO QelvoAEV2: ", 0) != 0) {
            ++input;
        }
        ASSERT_LT(input, order.size()) << "out of order or without its input: " << line;
        ++logged;
    }
    // More log lines than files; otherwise an empty log would have passed the loop.
    EXPECT_GT(logged, order.size()) << serial.err;
    // 16 is more than the eight files in the folder, so some workers get nothing to do.
    for (const char* jobs : {"2", "4", "16"}) {
        const std::string csv = batch.dir.Path(std::string("jobs") + jobs + ".csv");
        const ToolRun parallel =
            RunTool({"run", "--image", batch.folder, "--json", "--log", "info", "--jobs", jobs, "--csv", csv});
        EXPECT_EQ(parallel.exitCode, serial.exitCode) << jobs;
        // The outputs must be equal byte for byte. The workers may finish in another order, but
        // what is written follows the order of the inputs.
        EXPECT_EQ(parallel.out, serial.out) << jobs;
        EXPECT_EQ(parallel.err, serial.err) << jobs << ": the log as a serial run writes it";
        EXPECT_EQ(ReadBytes(csv), ReadBytes(batch.dir.Path("serial.csv"))) << jobs;
        EXPECT_NE(parallel.err.find("cannot decode image '" + batch.broken + "'"), std::string::npos) << jobs;
    }
    // Tables too, and raw dumps.
    const std::string dump = batch.dir.Path("c.raw");
    ASSERT_EQ(RunTool({"dump-raw", "--image", batch.photos[0], "--out", dump}).exitCode, 0);
    // The same dump three times: equal inputs are separate inputs, and the count below expects a
    // table for each.
    const std::vector<std::string> tableArgs = {"run", "--raw", dump, dump, dump};
    std::vector<std::string> jobArgs = tableArgs;
    jobArgs.insert(jobArgs.end(), {"--jobs", "3"});
    const ToolRun tables = RunTool(tableArgs);
    EXPECT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_EQ(RunTool(jobArgs).out, tables.out);
    size_t inputs = 0;
    for (size_t at = tables.out.find("Input: raw"); at != std::string::npos;
         at = tables.out.find("Input: raw", at + 1)) {
        ++inputs;
    }
    EXPECT_EQ(inputs, 3u) << "one table per dump";
    EXPECT_EQ(Lines(tables.out).front(), "Input: raw '" + dump + "', tuning '" + Bundled("tuning/typical.xml") + "'");
}

TEST(ToolPhotoTest, AssumptionsHaveTheirCsvColumnAndTransparencyItsWarning)
{
    TempDir dir;
    // White, but transparent: composited onto black it is a dark scene, which must not go unsaid.
    const std::string clear = dir.Write("clear.png", EncodePng(Solid(64, 48, 255, 255, 255), PNG_FORMAT_RGBA, 0));
    const std::string opaque = dir.Write("opaque.png", EncodePng(Solid(64, 48, 255, 255, 255), PNG_FORMAT_RGBA));
    const std::string dump = dir.Path("scene.raw");
    // Without a scene or photo this dumps the bundled scene.
    ASSERT_EQ(RunTool({"dump-raw", "--out", dump}).exitCode, 0);
    const std::string csv = dir.Path("plans.csv");
    const ToolRun run = RunTool({"run", "--image", clear, opaque, "--json", "--csv", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string warning = "qelvoae: warning: image '" + clear + "' has transparency: composited onto black";
    EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("image '" + opaque + "' has transparency"), std::string::npos) << "opaque alpha: no warning";
    const std::vector<json> records = JsonLines(run.out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["input"]["assumed"][0], "alpha composited onto black");
    // Alpha 0 over black leaves black, so the luma is 0 although the stored colour is white. The
    // opaque copy of the same picture gives 255.
    EXPECT_EQ(Value(records[0], "curLuma")["value"], 0);
    EXPECT_EQ(records[1]["input"]["assumed"].size(), 3u) << "no EXIF: ISO, time and light value";
    EXPECT_EQ(Value(records[1], "curLuma")["value"], 255);

    // The CSV says the same in one cell per input; a raw dump assumes nothing.
    const ToolRun raw = RunTool({"run", "--raw", dump, "--csv", "-"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    // Finds the column by its header, so columns may be added in front of it. A table without it,
    // or a row that is too short, gives a text that no expectation matches.
    const auto column = [](const std::string& table, size_t row) {
        const std::vector<std::string> lines = Lines(table);
        const std::vector<std::string> header = CsvCells(lines.at(0));
        const size_t at = std::find(header.begin(), header.end(), "assumed") - header.begin();
        const std::vector<std::string> cells = CsvCells(lines.at(row));
        return at < cells.size() ? cells[at] : std::string("<no assumed column>");
    };
    // The cell joins the notes with semicolons. The transparency comes first and the three values
    // taken from the scene follow.
    EXPECT_EQ(column(ReadBytes(csv), 1), "alpha composited onto black; ISO 50 (scene); exposure 1000 us (scene); "
                                         "aeLV 120 (scene)");
    EXPECT_EQ(column(ReadBytes(csv), 2), "ISO 50 (scene); exposure 1000 us (scene); aeLV 120 (scene)");
    // A dump holds complete records, so its cell is empty.
    EXPECT_EQ(column(raw.out, 1), "");
}

TEST(ToolBatchTest, FolderNamesEveryEntryItSkipsAndWhy)
{
    TempDir dir;
    const std::string folder = dir.Path("shots");
    std::filesystem::create_directory(folder);
    const std::string good = dir.Write("shots/a.png", EncodePng(Solid(32, 24, 100, 100, 100)));
    // Four entries that are not run, for four reasons: a link to nothing, a FIFO and a folder that
    // carry photo names, and a file with another ending. The first three get a warning, while the
    // last is listed in a note.
    std::filesystem::create_symlink(dir.Path("shots/nowhere.png"), folder + "/b.jpg");
    ASSERT_EQ(mkfifo((folder + "/c.png").c_str(), 0600), 0);
    std::filesystem::create_directory(folder + "/d.jpeg");
    dir.Write("shots/notes.txt", "not a photo");
    const ToolRun run = RunTool({"run", "--image", folder, "--json"});
    EXPECT_EQ(run.exitCode, 0) << "the folder's one photo ran; what it skipped is said, not failed";
    ASSERT_EQ(JsonLines(run.out).size(), 1u) << run.out;
    EXPECT_EQ(JsonLines(run.out)[0]["source"]["file"], good);
    for (const std::string& expected :
         {"qelvoae: warning: skipped '" + folder + "/b.jpg': a dangling symbolic link",
          "qelvoae: warning: skipped '" + folder + "/c.png': a FIFO, not a regular file",
          "qelvoae: warning: skipped '" + folder + "/d.jpeg': a folder",
          "qelvoae: note: skipped in '" + folder +
              "', not named .png, .jpg, .jpeg, .dng, .cr2, .cr3, .crw, .nef, .nrw, .arw, .srf, .sr2, .raf, .orf, "
              ".rw2, .rwl, .pef, .srw, .3fr, .fff, .iiq, .erf, .mef, .mos, .mrw, .dcr, .kdc: 'notes.txt'"}) {
        // Searched with the line break, so the message must end there.
        EXPECT_NE(run.err.find(expected + "\n"), std::string::npos) << expected << "\n" << run.err;
    }
    // Nothing readable left: the folder the user named fails.
    std::filesystem::remove(good);
    const ToolRun none = RunTool({"run", "--image", folder});
    // The skipped entries are still in the folder. Skipping alone was no failure above; having
    // nothing left to run is one.
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_NE(none.err.find("skipped '" + folder + "/c.png'"), std::string::npos) << none.err;
}

// What a terminal shows of `bytes`: carriage returns go back to the line's start, ESC [ K erases
// to its end. The lines in order, the one the cursor is on last.
std::vector<std::string> Screen(const std::string& bytes)
{
    std::vector<std::string> lines(1);
    size_t cursor = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string& line = lines.back();
        if (bytes.compare(i, 3, "\033[K") == 0) {
            // Cuts the line at the cursor when it reaches beyond it. The loop adds one itself, so
            // a step of 2 passes the three bytes of the sequence.
            line.resize(std::min(line.size(), cursor));
            i += 2;
        } else if (bytes[i] == '\r') {
            cursor = 0;
        } else if (bytes[i] == '\n') {
            lines.emplace_back();
            cursor = 0;
        } else {
            // Writes over what is there and extends the line when needed. "abc", a carriage return
            // and "x" leave "xbc", and an erase after that return would have left nothing.
            line.resize(std::max(line.size(), cursor + 1), ' ');
            line[cursor++] = bytes[i];
        }
    }
    return lines;
}

std::string ShellWord(const std::string& word)
{
    return "'" + word + "'"; // the test's own paths: no quote in them
}

TEST(ToolBatchTest, ProgressLineOnlyOnATerminalAndNothingWrittenIntoIt)
{
    TempDir dir;
    const std::string dump = dir.Path("c.raw");
    ASSERT_EQ(RunTool({"dump-raw", "--out", dump}).exitCode, 0);
    std::vector<std::string> args = {"run", "--log", "info", "--json", "--raw"};
    for (int i = 0; i < 7; ++i) {
        args.push_back(dump);
    }
    // RunTool captures stderr, so it is no terminal and must not receive the progress line.
    EXPECT_EQ(RunTool(args).err.find("done, last"), std::string::npos) << "stderr is no terminal here";
    // Without script(1) the second half cannot run. The check above has been made by then.
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no script(1) to give the tool a terminal";
    }
    // script(1) runs the tool on a pseudo-terminal; stdout goes to /dev/null, so the terminal
    // shows stderr alone: the progress line and the log.
    for (const char* jobs : {"1", "3"}) {
        std::string command = std::string(QAE_TOOL_EMULATOR) + " " + ShellWord(QAE_TOOL_BIN);
        for (const std::string& a : args) {
            command += " " + ShellWord(a);
        }
        command += std::string(" --jobs ") + jobs + " >/dev/null";
        // The -e option passes on the exit code of the tool, so the check of pclose below sees a
        // failed run. The copy that script keeps of the session goes to /dev/null, and the output
        // is read from the pipe.
        std::FILE* pipe = popen(("script -qec " + ShellWord(command) + " /dev/null").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string shown;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof(buf), pipe)) > 0;) {
            shown.append(buf, n);
        }
        ASSERT_EQ(pclose(pipe), 0) << shown;
        size_t progress = 0;
        size_t logged = 0;
        for (const std::string& line : Screen(shown)) {
            // A line that shows progress must not also hold a log line, and the words of the
            // progress must not be left over inside another line. The two expectations below check
            // one direction each.
            const bool isProgress = line.rfind("qelvoae: ", 0) == 0 && line.find(" done, last '") != std::string::npos;
            progress += isProgress ? 1 : 0;
            logged += line.rfind(dump + ": INFO QelvoAEV2: ", 0) == 0 ? 1 : 0;
            EXPECT_TRUE(isProgress || line.find("done, last") == std::string::npos) << jobs << ": " << line;
            EXPECT_TRUE(!isProgress || line.find("QelvoAEV2") == std::string::npos) << jobs << ": " << line;
        }
        EXPECT_GE(logged, 7u) << shown;
        // Counted on the screen as it looks at the end, while the last check looks at the raw
        // bytes. Together they say that the line was shown and then erased.
        EXPECT_EQ(progress, 0u) << jobs << ": every progress line is cleared before the next output and at the end";
        EXPECT_NE(shown.find("done, last"), std::string::npos) << jobs << ": a terminal gets a progress line";
    }
}

TEST(ToolBatchTest, RunOverSeveralFilesReportsEachFailure)
{
    TempDir dir;
    const std::string good = dir.Write("good.png", EncodePng(Solid(32, 24, 100, 100, 100)));
    const std::string missing = dir.Path("missing.png");
    const std::string empty = dir.Path("empty");
    std::filesystem::create_directory(empty);
    // The missing file was named by the user, so it gets an error record with code 3, and the run
    // as a whole ends with 11. The good file is not affected.
    const ToolRun run = RunTool({"run", "--image", good, missing, "--json"});
    EXPECT_EQ(run.exitCode, 11);
    const std::vector<json> records = JsonLines(run.out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["error"]["exitCode"], 3);
    const ToolRun folder = RunTool({"run", "--image", empty});
    EXPECT_EQ(folder.exitCode, 3);
    EXPECT_NE(folder.err.find("folder '" + empty + "' holds no image file"), std::string::npos) << folder.err;
    const ToolRun badTuning = RunTool({"run", "--image", good, good, "--tuning", dir.Write("bad.xml", "<AEConfig>")});
    // The tuning applies to the whole run, so its own code 8 is returned and not the 11 of a batch
    // with failed files.
    EXPECT_EQ(badTuning.exitCode, 8) << "a refused tuning file ends the run";
    const std::string refusal = "did not accept tuning file";
    const size_t first = badTuning.err.find(refusal);
    ASSERT_NE(first, std::string::npos) << badTuning.err;
    // Searching again behind the first hit finds a repetition.
    EXPECT_EQ(badTuning.err.find(refusal, first + 1), std::string::npos) << "the second input is not tried";
    EXPECT_EQ(badTuning.out, "");
}

// ------------------------------------------------------------------ conventions

TEST(ToolConventionsTest, VersionAndEveryCommandsHelp)
{
    // One version: the header's number in the packages' dotted form, for the tool and the library.
    const ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The number holds two decimal digits each for the last two parts: 101203 is 10, then 1012 %
    // 100 = 12, then 3.
    const std::string dotted = std::to_string(QAE_LIBRARY_VERSION / 10000) + "." +
                               std::to_string(QAE_LIBRARY_VERSION / 100 % 100) + "." +
                               std::to_string(QAE_LIBRARY_VERSION % 100);
    EXPECT_EQ(Lines(version.out)[0], "qelvoae " + dotted);
    EXPECT_EQ(Lines(version.out)[1],
              "libQelvoAEV2 " + dotted + " (QAE_LIBRARY_VERSION " + std::to_string(QAE_LIBRARY_VERSION) + ")");
    EXPECT_EQ(DottedVersion(30047), "3.0.47");
    EXPECT_EQ(DottedVersion(101203), "10.12.3");
    EXPECT_EQ(RunJson({"run"})["tool"]["version"], dotted);
    EXPECT_NE(version.out.find("tuning keys: "), std::string::npos);
    EXPECT_NE(version.out.find("output schema: " + std::to_string(kOutputSchemaVersion)), std::string::npos);

    // The options that a command's help has to show and those it must not, so that a command does
    // not advertise what it refuses.
    struct Help {
        const char* command;
        std::vector<const char*> has;
        std::vector<const char*> lacks;
    };
    const Help helps[] = {
        {"run", {"--tuning", "--image", "--raw", "--iso", "--expo-us", "--lv", "--csv", "--jobs", "--json"}, {"--out"}},
        {"dump-raw", {"--out", "--force", "--image", "--iso"}, {"--jobs", "--strict"}},
        {"fields", {}, {"--json", "--image"}},
        {"check-tuning", {"FILE", "--strict", "--effective", "--json"}, {"--image", "run prints", "JSON Lines"}},
        {"sweep", {"--vary", "--scene", "--out", "--fresh", "--image FILE", "--raw FILE"}, {"--iso", "FILE|DIR"}},
        {"scene", {"--out FILE.json", "-o for short", "--image FILE", "--raw FILE", "--iso", "--force"}, {"FILE|DIR"}},
        {"help", {"[COMMAND]"}, {"--image"}},
    };
    for (const Help& h : helps) {
        const ToolRun run = RunTool({h.command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << h.command << run.err;
        // The usage line must be the first thing printed.
        EXPECT_EQ(run.out.rfind(std::string("usage: qelvoae ") + h.command, 0), 0u) << run.out;
        for (const char* option : h.has) {
            EXPECT_NE(run.out.find(option), std::string::npos) << h.command << " " << option;
        }
        for (const char* option : h.lacks) {
            EXPECT_EQ(run.out.find(option), std::string::npos) << h.command << " " << option;
        }
        EXPECT_EQ(run.err, "");
        // -h and `help COMMAND` say the same.
        EXPECT_EQ(RunTool({h.command, "-h"}).out, run.out) << h.command;
        EXPECT_EQ(RunTool({"help", h.command}).out, run.out) << h.command;
    }
    EXPECT_EQ(RunTool({"dump-raw", "--help"}).out.find("FILE|DIR"), std::string::npos) << "dump-raw takes one file";
    // The other options are still checked when help is asked for.
    EXPECT_EQ(RunTool({"run", "--help", "--bogus"}).exitCode, 2) << "help does not hide a bad option";
    EXPECT_EQ(RunTool({"dump-raw", "--help"}).out, CommandHelp(Command::kDumpRaw)) << "no --out needed for help";
}

TEST(ToolConventionsTest, ManPageIsGeneratedFromTheOptionTable)
{
    const std::string page = ReadBytes(kSourceDir + "/docs/qelvoae.1");
    // The page in the source tree is compared with the one generated now, byte for byte.
    EXPECT_EQ(page, ManPage()) << "docs/qelvoae.1 has drifted: cmake --build build --target qelvoae_man";
    // In the page's source a hyphen of an option is written with a backslash in front, so the
    // search texts carry it too.
    for (const char* option : {"\\-\\-jobs", "\\-\\-csv", "\\-\\-force", "\\-\\-expo\\-us", "\\-\\-effective"}) {
        EXPECT_NE(page.find(option), std::string::npos) << option;
    }
}

TEST(ToolConventionsTest, DoubleDashEndsTheOptions)
{
    TempDir dir;
    dir.Write("-odd.xml", "<AEConfig/>");
    // A name that starts with a dash, as the tool is given it: relative to the working folder.
    const std::filesystem::path back = std::filesystem::current_path();
    // The working folder belongs to the whole test process, and other tests would be affected by
    // it. The checks up to the line that restores it are expectations, which do not return early,
    // so a failure still gets there.
    std::filesystem::current_path(dir.Path(""));
    const ToolRun run = RunTool({"check-tuning", "--", "-odd.xml"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The file holds an empty root element. It is accepted, with no keys set.
    EXPECT_NE(run.out.find("summary: 0 keys set"), std::string::npos) << run.out;
    const ToolRun missing = RunTool({"check-tuning", "--", "-missing.xml"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("cannot read tuning file '-missing.xml'"), std::string::npos) << missing.err;
    // The dash makes it an option that does not exist, which is a mistake on the command line and
    // not a missing file.
    EXPECT_EQ(RunTool({"check-tuning", "-odd.xml"}).exitCode, 2) << "without --, a dash starts an option";
    EXPECT_EQ(RunTool({"check-tuning", "--strict", "--", "-odd.xml"}).exitCode, 0);
    std::filesystem::current_path(back);
}

// ------------------------------------------------------------------ small things

TEST(ToolRunTest, CmykJpegSaysItIsCmyk)
{
    TempDir dir;
    const std::string cmyk = dir.Write("print.jpg", EncodeJpeg(Solid(32, 24, 200, 100, 50), "", true));
    const ToolRun run = RunTool({"run", "--image", cmyk});
    // The same code as for other images that cannot be used. The message names the reason, because
    // the file itself is intact.
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_NE(run.err.find("cannot decode image '" + cmyk + "': JPEG: a CMYK JPEG"), std::string::npos) << run.err;
}

TEST(ToolRunTest, DumpRawReplacesAFileOnlyWithForce)
{
    TempDir dir;
    const std::string dump = dir.Write("c.raw", "keep me");
    const ToolRun refused = RunTool({"dump-raw", "--out", dump});
    EXPECT_EQ(refused.exitCode, 10);
    EXPECT_NE(refused.err.find("qelvoae: error: '" + dump + "' exists: give --force to replace it"), std::string::npos)
        << refused.err;
    // A refusal must leave the content alone, so the file may not be opened for writing before the
    // check.
    EXPECT_EQ(ReadBytes(dump), "keep me");
    const ToolRun forced = RunTool({"dump-raw", "--out", dump, "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadBytes(dump).size(), 788u + 218040u);
}

TEST(ToolRunTest, UnknownLogLevelIsReportedOnceAndFallsBackToWarn)
{
    // The second argument sets the environment of the run. An unknown level there costs a note and
    // the run goes on, unlike an unknown level given with --log, which is refused.
    const ToolRun run = RunTool({"run"}, {"QAE_LOG_LEVEL=chatty"});
    EXPECT_EQ(run.exitCode, 0);
    const std::string note = "hilog_ndk: unknown QAE_LOG_LEVEL value 'chatty': using WARN";
    const size_t at = run.err.find(note);
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(note, at + 1), std::string::npos) << "once";
    EXPECT_EQ(run.err.find("DEBUG QelvoAEV2"), std::string::npos);
    // A valid level gives no note at all.
    EXPECT_EQ(RunTool({"run"}, {"QAE_LOG_LEVEL=debug"}).err.find("hilog_ndk"), std::string::npos);

    // Over several inputs, in workers too: once for the run, before the first record.
    TempDir dir;
    const std::string dump = dir.Path("c.raw");
    ASSERT_EQ(RunTool({"dump-raw", "--out", dump}).exitCode, 0);
    const ToolRun serial = RunTool({"run", "--raw", dump, dump, dump}, {"QAE_LOG_LEVEL=chatty"});
    // The note must be the very first output and must not come again. The run with three workers
    // has to produce the same stderr, so the workers do not repeat it.
    EXPECT_EQ(serial.err.rfind(note, 0), 0u) << serial.err;
    EXPECT_EQ(serial.err.find(note, 1), std::string::npos) << serial.err;
    EXPECT_EQ(RunTool({"run", "--raw", dump, dump, dump, "--jobs", "3"}, {"QAE_LOG_LEVEL=chatty"}).err, serial.err);
}

// ------------------------------------------------------------------ camera raw files

struct Decoded {
    Status status;
    bool opened = false;
    CameraRaw raw;
    std::vector<std::string> assumed;
    // make_unique also zeroes the record, so the counts start at 0. The test of refused files
    // relies on that when it expects an empty histogram.
    std::unique_ptr<FrameInParamT> frame = std::make_unique<FrameInParamT>();
};

Decoded Decode(const std::string& bytes)
{
    Decoded d;
    d.frame->awbStatistics.gainR = 480; // the scene's, kept when the file has no white balance
    d.frame->awbStatistics.gainG = 256;
    d.frame->awbStatistics.gainB = 400;
    // Decodes under a fixed name, which the expected messages repeat. The outcome is returned with
    // the rest, so a test can look at a failure and at what was left in the frame.
    d.status = DecodeCameraRaw(bytes, "image 'x.dng'", *d.frame, d.raw, d.opened, d.assumed);
    return d;
}

std::string Written(const TempDir& dir, const std::string& name, const DngFile& dng)
{
    const std::string path = dir.Path(name);
    // A failed write is reported here and then reads back as a file without usable content.
    EXPECT_TRUE(WriteDng(dng, path)) << name;
    return ReadBytes(path);
}

// The test's own version of the scaling from sensor values to 12 bits, rounded to the nearest
// level. With black 100 and white 1100, the value 600 gives (500 x 4095 + 500) / 1000 = 2048.
// Values below black give 0 and values above white 4095; white must lie above black, or the
// division fails.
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
    // The border makes the stored picture larger than the active area, so the file's width and not
    // the photo's has to be used to step from row to row.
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
    // Checked together before the values are read, since an empty optional must not be
    // dereferenced.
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
    // Skips the masked rows and then the masked columns. The next sample in the row is green, and
    // the one diagonally below is blue.
    const size_t active = static_cast<size_t>(model.border) * dng.width + model.border; // its first red
    const uint32_t red = Level12(dng.values[active], model.black, model.white);
    const uint32_t green = Level12(dng.values[active + 1], model.black, model.white);
    const uint32_t blue = Level12(dng.values[active + dng.width + 1], model.black, model.white);
    EXPECT_NEAR(red * 2, 742, 2) << "18 % grey with the red multiplier 2 taken out";
    for (const AwbBlockT& block : d.frame->awbStatistics.blocks) {
        // The distance from the first element is the block's index. The 3072 blocks of the grid
        // are filled and the ones behind them stay empty.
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
    const uint32_t luma =
        Luma12(std::min(4095u, (red * 512 + 128) / 256), green, std::min(4095u, (blue * 384 + 128) / 256));
    // The histogram counts quads after white balance, while the grid above holds the sums before
    // it. The gains are fractions of 256, and adding 128 rounds to the nearest level before it is
    // cut off at 4095.
    EXPECT_EQ(d.frame->statistics.rawHist[luma >> 4], 64u * 48u);
    EXPECT_EQ(
        std::memcmp(d.frame->statistics.rawHist, d.frame->statistics.moonHist, sizeof(d.frame->statistics.rawHist)), 0);
}

TEST(CameraRawTest, FileWithoutWhiteBalanceOrExposureKeepsTheScenes)
{
    TempDir dir;
    DngFile dng = MosaicFromPhoto(Solid(32, 24, 90, 90, 90), SensorModel());
    // Removes the as-shot neutral from the file. Decode has filled in 480, 256 and 400 beforehand,
    // and these have to be left in place and named in the note.
    dng.neutral.reset();
    const Decoded d = Decode(Written(dir, "bare.dng", dng));
    ASSERT_TRUE(d.status.ok()) << d.status.message;
    EXPECT_FALSE(d.raw.exif.found);
    EXPECT_EQ(d.frame->awbStatistics.gainR, 480u);
    EXPECT_EQ(d.frame->awbStatistics.gainB, 400u);
    ASSERT_EQ(d.assumed.size(), 1u);
    EXPECT_EQ(d.assumed[0], "white balance 480/256/400 (scene; the file records none)");
}

// One word of the first directory of a little-endian TIFF (the readout size, where the data
// starts), as a hostile file would claim it.
std::string WithEntry(std::string bytes, uint32_t wanted, uint32_t value)
{
    const auto u16 = [&](size_t at) { return static_cast<uint32_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>(v >> (8 * i));
        }
    };
    // A TIFF file names the position of its first directory in the four bytes at offset 4. The
    // directory is a 16-bit count followed by entries of 12 bytes: tag, type, count, and the value
    // in the last four.
    const size_t ifd = u16(4) | u16(6) << 16;
    for (uint32_t i = 0; i < u16(ifd); ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        const uint32_t tag = u16(entry);
        if (tag == wanted) {
            // The entry may have been a 16-bit one. With the type set to LONG, the whole 32-bit
            // value counts. If the tag does not occur, the bytes come back unchanged.
            bytes[entry + 2] = 4; // LONG
            bytes[entry + 3] = 0;
            put32(entry + 8, value);
        }
    }
    return bytes;
}

std::string WithClaimedSize(const std::string& bytes, uint32_t width, uint32_t height)
{
    // 256 and 257 are TIFF's tags for the width and height of the image. The pixel data stays as
    // it was, so the file claims far more than it holds.
    return WithEntry(WithEntry(bytes, 256, width), 257, height);
}

// Files that are no Bayer mosaic, or lie about themselves: one line each, nothing decoded.
TEST(CameraRawTest, UnusableFilesAreRefusedWithOneLine)
{
    TempDir dir;
    DngFile grey;
    grey.width = 32;
    grey.height = 24;
    grey.mosaic = false;
    grey.values.assign(32 * 24, 1000);
    DngFile linear = grey;
    linear.samples = 3;
    linear.values.assign(32 * 24 * 3, 1000);
    const DngFile good = MosaicFromPhoto(Solid(64, 48, 90, 90, 90), SensorModel());
    // Copies of good files with one property changed. Here the white level equals the black level,
    // which leaves no range to scale the values to.
    DngFile dark = good;
    dark.white = dark.black;
    const std::string whole = Written(dir, "good.dng", good);
    struct Case {
        const char* what;
        std::string bytes;
        bool opened;
        std::string message;
    };
    // The flag says whether LibRaw recognised the file. It is true for raws of an unsupported kind
    // and for those with false numbers, and false for text and for no data, whose message names
    // the accepted formats. Tag 273 is the start of the data: moved to 1000 bytes before the end,
    // it makes the mosaic run past the file. The claimed 30000 x 30000 is 900 million pixels,
    // above the limit of 268435456.
    const Case cases[] = {
        {"monochrome", Written(dir, "grey.dng", grey), true, "a monochrome raw (no colour filter array)"},
        {"linear", Written(dir, "linear.dng", linear), true,
         "a linear raw (already demosaiced, no colour filter array)"},
        {"truncated", WithEntry(whole, 273, static_cast<uint32_t>(whole.size() - 1000)), true, "LibRaw: "},
        {"bomb", WithClaimedSize(whole, 30000, 30000), true,
         "raw image of 30000 x 30000 pixels is larger than the tool accepts (268435456 pixels)"},
        {"white at black", Written(dir, "dark.dng", dark), true, "not above the black level"},
        {"text", "this is no picture at all, only some text that goes on for a while...", false,
         "not a PNG, JPEG or camera raw file"},
        {"empty", "", false, "not a PNG, JPEG or camera raw file (LibRaw: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(c.bytes);
        EXPECT_EQ(d.status.code, ExitCode::kImage);
        EXPECT_EQ(d.opened, c.opened);
        EXPECT_EQ(d.status.message.rfind("cannot decode image 'x.dng': ", 0), 0u) << d.status.message;
        EXPECT_NE(d.status.message.find(c.message), std::string::npos) << d.status.message;
        EXPECT_EQ(d.status.message.find('\n'), std::string::npos) << d.status.message;
        EXPECT_EQ(HistTotal(*d.frame), 0u) << "no statistics from a refused file";
    }
}

// Stand-ins for a LibRaw that goes wrong on a hostile file, in the child process that runs it.
Status KilledDecoder(const std::string&, const std::string&, RawMosaic&, bool&)
{
    // Ends the process at once and cannot be caught, so the return is there for the compiler.
    raise(SIGKILL);
    return Status::Ok();
}

Status FailingDecoder(const std::string&, const std::string&, RawMosaic&, bool&)
{
    // Leaves without running exit handlers, which belong to the parent that this process was
    // forked from.
    _exit(3);
}

Status HungDecoder(const std::string&, const std::string&, RawMosaic&, bool&)
{
    // pause returns when a signal has been handled, so the loop keeps the process waiting until it
    // is ended from outside.
    for (;;) {
        pause();
    }
}

// However the decoder's process ends, the file is refused with one line naming how, and nothing of
// a half-read mosaic comes back.
TEST(CameraRawTest, ADecoderThatDoesNotFinishIsARefusal)
{
    // The reader that runs in the child is a parameter, so the three endings can be produced on
    // purpose.
    struct Case {
        const char* what;
        RawReader reader;
        std::string ending;
    };
    const Case cases[] = {
        {"killed", KilledDecoder, "was killed by signal 9 (Killed)"},
        {"failed", FailingDecoder, "exited with status 3"},
        {"hung", HungDecoder, "did not finish within 300 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawMosaic mosaic;
        // Set to true beforehand, so the call has to reset it.
        bool opened = true;
        // The content does not matter, as none of the readers looks at it. The limit of 300 ms
        // keeps the hanging case short and appears in its message.
        const Status s = ReadCameraRawIsolated("II*", "image 'x.dng'", mosaic, opened, c.reader, 300);
        EXPECT_EQ(s.code, ExitCode::kImage);
        EXPECT_EQ(s.message, "cannot decode image 'x.dng': the raw decoder (LibRaw) " + c.ending);
        EXPECT_FALSE(opened);
        EXPECT_TRUE(mosaic.values.empty());
    }
}

// What the decoder's process hands back arrives whole, and a torn or inconsistent result is
// refused rather than turned into statistics.
TEST(CameraRawTest, TheDecodersResultCrossesWholeOrNotAtAll)
{
    TempDir dir;
    DngFile dng = MosaicFromPhoto(Solid(64, 48, 200, 90, 40), SensorModel());
    dng.iso = 800;
    dng.exposureSeconds = 0.01;
    const std::string bytes = Written(dir, "a.dng", dng);
    RawMosaic direct;
    bool opened = false;
    // Read in this process, without the child, as the reference for what comes out of the message.
    ASSERT_TRUE(ReadCameraRaw(bytes, "image 'x.dng'", direct, opened).ok());
    const std::string message = EncodeRawResult(Status::Ok(), true, direct);
    RawMosaic back;
    bool backOpened = false;
    ASSERT_TRUE(DecodeRawResult(message, "image 'x.dng'", back, backOpened).ok());
    EXPECT_TRUE(backOpened);
    EXPECT_EQ(back.values, direct.values);
    // The view holds a pointer to the values. After the transfer it must point into the receiver's
    // own vector, since an address from another process would be meaningless here.
    EXPECT_EQ(back.view.values, back.values.data());
    EXPECT_EQ(std::memcmp(back.view.colour, direct.view.colour, sizeof(back.view.colour)), 0);
    EXPECT_EQ(std::memcmp(back.view.black, direct.view.black, sizeof(back.view.black)), 0);
    EXPECT_EQ(back.view.white, direct.view.white);
    EXPECT_EQ(back.view.width, direct.view.width);
    EXPECT_EQ(back.view.height, direct.view.height);
    // Compared as an optional, so a value that is missing on arrival does not equal 800.
    EXPECT_EQ(back.raw.exif.iso, std::optional<double>(800));
    EXPECT_EQ(back.raw.exif.exposureSeconds, direct.raw.exif.exposureSeconds);
    EXPECT_EQ(back.raw.exif.fNumber, direct.raw.exif.fNumber);
    EXPECT_EQ(back.raw.balance.found, direct.raw.balance.found);
    EXPECT_EQ(back.raw.balance.red, direct.raw.balance.red);
    EXPECT_EQ(back.raw.camera, direct.raw.camera);

    const std::string incomplete =
        "cannot decode image 'x.dng': the raw decoder (LibRaw) returned an incomplete result";
    // Torn anywhere in the fields, or by one value, or with a byte too many.
    for (size_t n = 0; n < 128; ++n) {
        EXPECT_EQ(DecodeRawResult(message.substr(0, n), "image 'x.dng'", back, backOpened).message, incomplete) << n;
    }
    // A sample of the mosaic has two bytes, so this removes exactly the last one and leaves an
    // even length.
    EXPECT_EQ(DecodeRawResult(message.substr(0, message.size() - 2), "image 'x.dng'", back, backOpened).message,
              incomplete);
    // Extra bytes are refused too: the length has to fit the fields exactly.
    EXPECT_EQ(DecodeRawResult(message + '\0', "image 'x.dng'", back, backOpened).message, incomplete);
    struct Case {
        const char* what;
        std::function<void(RawMosaic&, bool&, Status&)> change;
    };
    // Messages of a proper length whose fields contradict each other or make no sense. They are
    // built by changing a valid result before it is encoded, so the receiver has to check the
    // meaning and not just the size.
    const Case cases[] = {
        {"four greens", [](RawMosaic& m, bool&, Status&) { std::memset(m.view.colour, 1, sizeof(m.view.colour)); }},
        {"no such colour", [](RawMosaic& m, bool&, Status&) { m.view.colour[0][1] = 3; }},
        {"black at white", [](RawMosaic& m, bool&, Status&) { m.view.black[0][1] = m.view.white; }},
        {"more rows than values", [](RawMosaic& m, bool&, Status&) { ++m.view.height; }},
        {"a white balance without a number",
         [](RawMosaic& m, bool&, Status&) {
             m.raw.balance.found = true;
             m.raw.balance.red = std::nan("");
         }},
        {"a negative exposure time", [](RawMosaic& m, bool&, Status&) { m.raw.exif.exposureSeconds = -0.01; }},
        {"a mosaic from a file LibRaw did not open", [](RawMosaic&, bool& o, Status&) { o = false; }},
        {"a refusal of two lines",
         [](RawMosaic&, bool&, Status& st) { st = Status::Error(ExitCode::kImage, "one\ntwo"); }},
        {"a refusal without words", [](RawMosaic&, bool&, Status& st) { st = Status::Error(ExitCode::kImage, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh copies for each case, so a change does not carry over to the next.
        RawMosaic changed = direct;
        bool changedOpened = true;
        Status status = Status::Ok();
        c.change(changed, changedOpened, status);
        const Status s =
            DecodeRawResult(EncodeRawResult(status, changedOpened, changed), "image 'x.dng'", back, backOpened);
        EXPECT_EQ(s.code, ExitCode::kImage);
        EXPECT_EQ(s.message, incomplete);
    }
    // A refusal crosses as it was worded.
    const Status refused =
        Status::Error(ExitCode::kImage, "cannot decode image 'x.dng': a monochrome raw (no colour filter array)");
    // A refusal carries its own message and an empty mosaic, and this must not be mistaken for an
    // incomplete result. That the file had been opened is passed on as well.
    const Status s = DecodeRawResult(EncodeRawResult(refused, true, RawMosaic()), "image 'x.dng'", back, backOpened);
    EXPECT_EQ(s.message, refused.message);
    EXPECT_TRUE(backOpened);
}

// The colours of the quad follow the file's pattern, wherever its red sits.
TEST(CameraRawTest, PatternDecidesWhichSampleIsRed)
{
    TempDir dir;
    for (const char* pattern : {"RGGB", "BGGR", "GRBG", "GBRG"}) {
        SCOPED_TRACE(pattern);
        SensorModel model;
        model.balance = {1, 1, 1};
        DngFile dng;
        dng.pattern = pattern;
        // Red scene: the red samples bright, the others dark, placed by the pattern.
        dng.width = 16 * 2;
        dng.height = 12 * 2;
        // Black 0 and white 4095 make the 12-bit level equal to the stored value, so the numbers
        // can be compared directly.
        dng.black = 0;
        dng.white = 4095;
        dng.neutral = std::array<double, 3>{1, 1, 1};
        for (uint32_t y = 0; y < dng.height; ++y) {
            for (uint32_t x = 0; x < dng.width; ++x) {
                // The four letters are the quad read row by row. In "GRBG" the red is at index 1,
                // so it belongs to even rows and odd columns.
                const char c = pattern[(y & 1) * 2 + (x & 1)];
                dng.values.push_back(c == 'R' ? 4000 : (c == 'G' ? 1000 : 200));
            }
        }
        const Decoded d = Decode(Written(dir, std::string(pattern) + ".dng", dng));
        ASSERT_TRUE(d.status.ok()) << d.status.message;
        const AwbBlockT& block = d.frame->awbStatistics.blocks[0];
        ASSERT_GT(block.pixelCount, 0u);
        // Whichever corner holds the red, the sums must come out as 4000, 1000 and 200. A fixed
        // pattern would swap them in three of the four cases.
        EXPECT_EQ(block.rSum / block.pixelCount, 4000u);
        EXPECT_EQ(block.gSum / block.pixelCount, 1000u);
        EXPECT_EQ(block.bSum / block.pixelCount, 200u);
    }
}

// The two greens of a quad are averaged; an odd last row and column hold no quad; every block of
// the grid gets the quads of its share of the active area.
TEST(CameraRawTest, QuadsFillTheGrid)
{
    const uint32_t width = 129, height = 97; // 64 x 48 quads and a row and a column left over
    // Starts out as white throughout. The loops below overwrite complete quads alone, so the odd
    // row and column stay at 4095 and would add to the bright end of the histogram if they were
    // read.
    std::vector<uint16_t> values(static_cast<size_t>(width) * height, 4095);
    for (uint32_t y = 0; y + 1 < height; y += 2) {
        for (uint32_t x = 0; x + 1 < width; x += 2) {
            values[y * width + x] = 100;            // red
            values[y * width + x + 1] = 1000;       // green
            values[(y + 1) * width + x] = 1003;     // green
            values[(y + 1) * width + x + 1] = 2000; // blue
        }
    }
    CfaView view;
    // The view does not own the samples, so the vector has to stay alive and unchanged while it is
    // in use.
    view.values = values.data();
    view.pitch = width;
    view.width = width;
    view.height = height;
    // The numbers in the pattern are 0 for red, 1 for green and 2 for blue, matching the values
    // filled in above.
    view.colour[0][0] = 0;
    view.colour[0][1] = 1;
    view.colour[1][0] = 1;
    view.colour[1][1] = 2;
    view.white = 4095;
    auto frame = std::make_unique<FrameInParamT>();
    frame->awbStatistics.gainR = 256;
    frame->awbStatistics.gainG = 256;
    frame->awbStatistics.gainB = 256;
    ASSERT_TRUE(DeriveCfaStatistics(view, *frame).ok());
    EXPECT_EQ(HistTotal(*frame), 64u * 48u) << "the leftover row and column of white are not read";
    const uint32_t luma = Luma12(100, 1002, 2000);
    EXPECT_EQ(frame->statistics.rawHist[luma >> 4], 64u * 48u);
    for (int i = 0; i < 3072; ++i) {
        const AwbBlockT& b = frame->awbStatistics.blocks[i];
        ASSERT_EQ(b.pixelCount, 1u) << i;
        // 1001.5 is rounded up to 1002, the green that the luma is computed from as well.
        EXPECT_EQ(b.gSum, 1002u) << "the rounded mean of 1000 and 1003";
        EXPECT_EQ(b.ySum, (4 * luma + 0) / 1);
    }
    // Too narrow for a quad.
    view.width = 1;
    EXPECT_EQ(DeriveCfaStatistics(view, *frame).code, ExitCode::kImage);
}

// A sunlit scene: sky across the top rows at sRGB 250, just below the photo's clip, a mid-grey
// ground below it.
RgbImage SkyPhoto(uint32_t w, uint32_t h, uint32_t skyRows)
{
    RgbImage img = Solid(w, h, 100, 110, 90);
    // The rows are stored from the top without gaps, so the sky is one continuous run of bytes.
    std::fill_n(img.rgb.begin(), static_cast<size_t>(w) * skyRows * 3, uint8_t{250});
    return img;
}

std::string WriteRaw(const TempDir& dir, const std::string& name, const DngFile& dng)
{
    // Like Written, but returns the path, for tests that give the file to the tool and not its
    // bytes to the decoder.
    const std::string path = dir.Path(name);
    EXPECT_TRUE(WriteDng(dng, path)) << name;
    return path;
}

TEST(CameraRawToolTest, RecordSaysTheStatisticsAreTheSensorsAndWhatWasAssumed)
{
    TempDir dir;
    DngFile dng = MosaicFromPhoto(Solid(128, 96, 118, 118, 118), SensorModel());
    dng.iso = 400;
    dng.exposureSeconds = 0.02;
    // Both things missing from this file, the white balance and the aperture, have to be named in
    // the record and in the note on stderr, in the same order and words.
    dng.neutral.reset();
    const std::string path = WriteRaw(dir, "grey.dng", dng);
    const ToolRun run = RunTool({"run", "--image", path, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["source"]["kind"], "camera-raw");
    EXPECT_EQ(doc["source"]["file"], path);
    EXPECT_TRUE(doc["input"]["exif"].get<bool>());
    EXPECT_EQ(doc["input"]["values"]["iso"], json({{"value", 400}, {"from", "exif"}}));
    EXPECT_EQ(doc["input"]["values"]["expoTime"], json({{"value", 20000}, {"from", "exif"}}));
    EXPECT_EQ(doc["input"]["values"]["curLuma"]["from"], "pixels");
    // The mosaic of 128 x 96 samples has a quarter as many quads, 3072.
    EXPECT_EQ(doc["measurements"]["histTotal"], 64 * 48) << "one count per 2 x 2 quad";
    const std::vector<std::string> assumed = {"white balance 480/256/400 (scene; the file records none)",
                                              "f/1.8 for the light value (no aperture in the EXIF)"};
    EXPECT_EQ(doc["input"]["assumed"], json(assumed));
    EXPECT_EQ(run.err, "qelvoae: note: image '" + path + "' assumed " + assumed[0] + ", " + assumed[1] + "\n");
    // The table names the kind too.
    const ToolRun table = RunTool({"run", "--image", path});
    EXPECT_NE(table.out.find("Input: camera-raw '" + path + "'"), std::string::npos) << table.out;
}

// A JPEG's clip at 255 hides what the sensor clipped: the sky at sRGB 250 reads as unclipped in the
// photo, while the raw of the same scene, whose highlights the camera's tone curve had compressed,
// is at the sensor's white level there.
TEST(CameraRawToolTest, ClippedHighlightsShowInTheRawNotInThePhoto)
{
    TempDir dir;
    // 24 of the 96 rows are sky. That is a quarter, which the tool reports as 250 thousandths.
    const RgbImage scene = SkyPhoto(128, 96, 24);
    const std::string jpeg = dir.Write("sky.jpg", EncodeJpeg(scene));
    SensorModel model;
    model.knee = 0.75;
    model.stretch = 4;
    // Photo and raw are made from the same scene, so the difference in the clipped share comes
    // from the kind of file.
    const std::string raw = WriteRaw(dir, "sky.dng", MosaicFromPhoto(scene, model));
    const json photo = RunJson({"run", "--image", jpeg});
    const json sensor = RunJson({"run", "--image", raw});
    EXPECT_EQ(photo["measurements"]["overRatioRaw"], 0);
    EXPECT_EQ(sensor["measurements"]["overRatioRaw"], 250) << "the sky's quarter of the quads";
    EXPECT_LT(sensor["mainFrames"][SUPER_SHORT_FRAME]["evComp"].get<int>(),
              photo["mainFrames"][SUPER_SHORT_FRAME]["evComp"].get<int>())
        << "the clipped sky deepens the short frame";
}

// The grid is handed over unbalanced, as the ISP's is; the library balances it with the gains the
// file's as-shot white balance gives and finds the clipped red.
TEST(CameraRawToolTest, RedIsDetectedWithTheFilesWhiteBalance)
{
    TempDir dir;
    const std::string tuning = dir.Write("red.xml", RedDetectingTuning());
    const DngFile red = MosaicFromPhoto(Solid(128, 96, 255, 232, 200), SensorModel());
    // One sensor picture, written with and without its white balance. The detection works on
    // balanced values, so the sums are the same in both files and the gains decide the outcome.
    DngFile unbalanced = red;
    unbalanced.neutral.reset();
    const std::string withBalance = WriteRaw(dir, "red.dng", red);
    const std::string without = WriteRaw(dir, "red-nowb.dng", unbalanced);
    const std::string grey = WriteRaw(dir, "grey.dng", MosaicFromPhoto(Solid(128, 96, 200, 200, 200), SensorModel()));
    EXPECT_EQ(RunJson({"run", "--tuning", tuning, "--image", withBalance})["measurements"]["overExpoR"], 3072);
    EXPECT_EQ(RunJson({"run", "--tuning", tuning, "--image", without})["measurements"]["overExpoR"], 0)
        << "the scene's gains leave the raw red below the clip";
    EXPECT_EQ(RunJson({"run", "--tuning", tuning, "--image", grey})["measurements"]["overExpoR"], 0);
}

// The same scene taken two stops apart: the brighter raw clips more and the darker one holds more
// shadow, and the plan answers each the way it should.
TEST(CameraRawToolTest, TwoExposuresOfOneSceneMoveThePlanApart)
{
    TempDir dir;
    RgbImage scene = SkyPhoto(128, 96, 16);
    // The last third of the rows becomes shadow, below the sky at the top and the ground between
    // them. The scene thus has something at both ends of the range.
    for (uint32_t y = 64; y < 96; ++y) {
        std::fill_n(scene.rgb.begin() + static_cast<size_t>(y) * 128 * 3, 128 * 3, uint8_t{25}); // shadow
    }
    json plan[2];
    for (int stops : {0, 2}) {
        SensorModel model;
        model.knee = 0.75;
        model.stretch = 4;
        // The factor is 0.5 for the first file and 2 for the second, and the exposure time below
        // grows from 4 to 16 ms with it, so the EXIF agrees with the pixels.
        model.exposure = 0.5 * std::exp2(stops);
        DngFile dng = MosaicFromPhoto(scene, model);
        dng.iso = 100;
        dng.exposureSeconds = 0.004 * std::exp2(stops);
        dng.fNumber = 1.8;
        dng.brightness = 7; // the scene's light, the same for both
        // The loop runs over 0 and 2, so the halved value is the index 0 or 1.
        plan[stops / 2] = RunJson({"run", "--image", WriteRaw(dir, "e" + std::to_string(stops) + ".dng", dng)});
    }
    const json& dark = plan[0];
    const json& bright = plan[1];
    // The brightness tag takes precedence over the exposure, so both files report the same light
    // although their times differ. What moves the plan is therefore the picture.
    EXPECT_EQ(dark["input"]["values"]["aeLV"], bright["input"]["values"]["aeLV"]);
    EXPECT_GT(bright["measurements"]["overRatioRaw"].get<int>(), dark["measurements"]["overRatioRaw"].get<int>());
    EXPECT_GT(dark["measurements"]["underRatioRaw"].get<int>(), bright["measurements"]["underRatioRaw"].get<int>());
    EXPECT_GT(bright["input"]["values"]["curLuma"]["value"].get<int>(),
              dark["input"]["values"]["curLuma"]["value"].get<int>());
    EXPECT_LT(bright["mainFrames"][SUPER_SHORT_FRAME]["evComp"].get<int>(),
              dark["mainFrames"][SUPER_SHORT_FRAME]["evComp"].get<int>());
    EXPECT_GT(dark["mainFrames"][LONG_FRAME]["evComp"].get<int>(),
              bright["mainFrames"][LONG_FRAME]["evComp"].get<int>());
}

// One folder of raw files, photos and dumps, a broken raw among them: each gets its record, the
// broken one a single error line, and the run goes on.
TEST(CameraRawToolTest, BatchMixesRawFilesPhotosAndDumps)
{
    TempDir dir;
    const std::string folder = dir.Path("shots");
    std::filesystem::create_directory(folder);
    const DngFile dng = MosaicFromPhoto(Solid(64, 48, 90, 90, 90), SensorModel());
    WriteRaw(dir, "shots/a.dng", dng);
    dir.Write("shots/b.jpg", EncodeJpeg(Solid(64, 48, 90, 90, 90)));
    const std::string whole = ReadBytes(WriteRaw(dir, "whole.dng", dng));
    // The content is the DNG from above under another raw ending, with its data start moved so
    // that the mosaic runs past the end.
    dir.Write("shots/c.NEF", WithEntry(whole, 273, static_cast<uint32_t>(whole.size() - 1000))); // data past the end
    ASSERT_EQ(RunTool({"dump-raw", "--out", folder + "/d.raw"}).exitCode, 0);
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        // The folder is given twice, for photos and for dumps. The endings decide which file
        // belongs to which, and the photos come before the dumps in the output.
        const ToolRun run = RunTool({"run", "--image", folder, "--raw", folder, "--json", "--jobs", jobs});
        EXPECT_EQ(run.exitCode, 11) << run.err;
        const std::vector<json> records = JsonLines(run.out);
        ASSERT_EQ(records.size(), 4u) << run.out;
        const char* const kinds[] = {"camera-raw", "image", "camera-raw", "raw"}; // LibRaw opened c.NEF
        const char* const files[] = {"a.dng", "b.jpg", "c.NEF", "d.raw"};
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i]["source"]["file"], folder + "/" + files[i]);
            EXPECT_EQ(records[i]["source"]["kind"], kinds[i]) << files[i];
        }
        EXPECT_EQ(records[2]["error"]["exitCode"], 6);
        const std::vector<std::string> lines = Lines(run.err);
        // The dump has complete records and assumes nothing, so it gets no line. The notes of
        // a.dng and b.jpg come first, then the error, also with three workers.
        ASSERT_EQ(lines.size(), 3u) << run.err << "a note for each file without EXIF and one error line";
        EXPECT_EQ(lines[2],
                  "qelvoae: error: cannot decode image '" + folder + "/c.NEF': LibRaw: unexpected end of file");
    }
}

// A file on which Debian's LibRaw 0.20 crashes (found by fuzzing) costs the batch that file only.
TEST(CameraRawToolTest, AFileThatCrashesLibRawIsRefusedAndTheBatchGoesOn)
{
    TempDir dir;
    const std::string hostile = kSourceDir + "/tests/data/libraw_crash.dng";
    // Comes after the failing file on the command line, so it gets a plan only if the run went on.
    const std::string good = WriteRaw(dir, "good.dng", MosaicFromPhoto(Solid(64, 48, 90, 90, 90), SensorModel()));
    const ToolRun run = RunTool({"run", "--image", hostile, good, "--json"});
    EXPECT_EQ(run.exitCode, 11) << run.err;
    const std::vector<json> records = JsonLines(run.out);
    ASSERT_EQ(records.size(), 2u) << run.out;
    EXPECT_EQ(records[0]["error"]["exitCode"], 6);
    EXPECT_FALSE(records[1].contains("error")) << records[1].dump();
    EXPECT_EQ(records[1]["result"], 0);
    // A sanitizer build's child may report before it dies; the tool's own line is one line.
    const std::string line = "qelvoae: error: cannot decode image '" + hostile + "': ";
    const std::vector<std::string> lines = Lines(run.err);
    // Counts the lines that start with the tool's message for this file, where other output may
    // stand around them: exactly one is expected.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; }), 1)
        << run.err;
}

// The scene a raw file gives, written out, gives back its records byte for byte; sweep starts
// from the same records.
TEST(CameraRawToolTest, SceneAndSweepStartFromTheRawFilesRecords)
{
    TempDir dir;
    DngFile dng = MosaicFromPhoto(SkyPhoto(128, 96, 30), SensorModel());
    dng.iso = 800;
    dng.exposureSeconds = 0.01;
    dng.fNumber = 2.0;
    const std::string raw = WriteRaw(dir, "sky.dng", dng);
    const std::string scene = dir.Path("sky.json");
    ASSERT_EQ(RunTool({"scene", "--image", raw, "-o", scene}).exitCode, 0);
    const json written = json::parse(ReadBytes(scene));
    EXPECT_EQ(written["iso"], 800);
    // One entry for each block of the 64 x 48 grid; the unused blocks behind it are not written.
    EXPECT_EQ(written["blocks"].size(), 3072u);
    ASSERT_EQ(RunTool({"dump-raw", "--image", raw, "--out", dir.Path("image.raw")}).exitCode, 0);
    ASSERT_EQ(RunTool({"dump-raw", "--scene", scene, "--out", dir.Path("scene.raw")}).exitCode, 0);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both dumps of more than 200000
    // bytes on a failure.
    EXPECT_TRUE(ReadBytes(dir.Path("image.raw")) == ReadBytes(dir.Path("scene.raw")))
        << "the scene file holds every field of the records";
    const ToolRun again = RunTool({"scene", "--image", raw, "--out", scene});
    EXPECT_EQ(again.exitCode, 10) << "an edited scene is not overwritten without --force";
    EXPECT_EQ(RunTool({"scene", "--image", raw, "--out", scene, "--force"}).exitCode, 0);
    // A photo and a dump give their scenes too.
    const std::string photo = dir.Write("sky.jpg", EncodeJpeg(SkyPhoto(64, 48, 10)));
    ASSERT_EQ(RunTool({"scene", "--image", photo, "-o", dir.Path("photo.json")}).exitCode, 0);
    ASSERT_EQ(RunTool({"scene", "--raw", dir.Path("image.raw"), "-o", dir.Path("dump.json")}).exitCode, 0);
    // Raw file to dump to scene gives the same scene as raw file to scene, so no step on the way
    // loses a field.
    EXPECT_EQ(json::parse(ReadBytes(dir.Path("dump.json"))), written);

    const json plan = RunJson({"run", "--image", raw});
    for (const std::vector<std::string>& start :
         {std::vector<std::string>{"--image", raw}, std::vector<std::string>{"--raw", dir.Path("image.raw")}}) {
        SCOPED_TRACE(start[0]);
        // The sweep starts at the light value the file already has, so its first step changes
        // nothing and can be compared with the plan of a plain run.
        std::vector<std::string> args = {"sweep", "--vary",
                                         "aeLV=" + std::to_string(plan["input"]["values"]["aeLV"]["value"].get<int>()) +
                                             ":100:10",
                                         "--out", dir.Path("sweep")};
        args.insert(args.end(), start.begin(), start.end());
        const ToolRun sweep = RunTool(args);
        ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
        const std::vector<std::string> rows = Lines(ReadBytes(dir.Path("sweep.csv")));
        ASSERT_GE(rows.size(), 2u);
        // Step 0 is the capture run makes of the file: the same long frame.
        const std::string longFrame = "," + std::to_string(plan["mainFrames"][LONG_FRAME]["evComp"].get<int>()) + ",";
        EXPECT_NE(rows[1].find(longFrame), std::string::npos) << rows[1];
    }
    // Both commands work from a single capture, so two sources, a folder, or a dump combined with
    // a scene are refused as mistakes on the command line, as is a scene without a file to write
    // to.
    const BadRun bad[] = {
        {{"scene", "--image", raw}, 2, "scene needs --out FILE.json"},
        {{"sweep", "--image", raw, "--raw", dir.Path("image.raw"), "--vary", "aeLV=1:2:1", "--out", "x"},
         2,
         "sweep starts from one capture: give --image or --raw"},
        {{"scene", "--image", raw, "--raw", dir.Path("image.raw"), "-o", "x.json"}, 2, "scene starts from one capture"},
        {{"scene", "--image", dir.Path(""), "-o", "x.json"}, 2, "scene writes one capture from one file"},
        {{"scene", "--raw", dir.Path("image.raw"), "--scene", scene, "-o", "x.json"},
         2,
         "--raw replays complete records"},
    };
    for (const BadRun& c : bad) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace

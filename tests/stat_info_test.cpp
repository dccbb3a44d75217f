// EXIF area and statistics record handed to the host after a capture.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "QelvoAe.h"
#include "QelvoAeStateInfo.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

// Captures are driven through the builder `cb` against one context, and the results are then read
// back as raw bytes at fixed offsets, so a moved, resized or swapped field makes a test fail even
// if the struct definitions still compile. Inputs go into the builder and the context first,
// `cb.Run()` follows, and only then are the statistics record and the EXIF area of the output
// read. Within a test the context lives on between runs, which the tests on reuse and on the run
// message rely on. The name table functions and `WriteQaeExifInfo` are also called directly, with
// the state they need set by hand.
constexpr size_t kRecord = QAE_STAT_RECORD_OFFSET;

// Copies through memcpy because many offsets, such as 689 or 1061, are not multiples of four, and
// reading through an int32_t pointer there would be undefined behaviour.
int32_t I32At(const uint8_t* base, size_t offset)
{
    int32_t v;
    std::memcpy(&v, base + offset, sizeof(v));
    return v;
}

float F32At(const uint8_t* base, size_t offset)
{
    float v;
    std::memcpy(&v, base + offset, sizeof(v));
    return v;
}

// Comparing bit patterns demands an exact copy: unlike ==, it tells 0.0 from -0.0 and lets a NaN
// equal itself.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// Takes all 32 bytes, NULs included, so stale characters behind the terminator make a comparison
// with `Padded` fail.
std::string Name32(const uint8_t* p)
{
    return std::string(reinterpret_cast<const char*>(p), 32);
}

// Gives the expected image of a fixed-size text field: "MainQ" becomes five characters and 27
// NULs. Text longer than `size` would be cut, not rejected.
std::string Padded(const char* text, size_t size = 32)
{
    std::string s(text);
    s.resize(size, '\0');
    return s;
}

// The range is half-open: `to` is not read, and an empty range counts as zero.
bool AllZero(const uint8_t* p, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

class CaptureRecord : public ContextTest {
protected:
    // Points into the context's own buffer rather than through the output's `statInfo`; the first
    // test below shows that both lead to the same block after a run.
    const uint8_t* Rec()
    {
        return Ae().statInfoBuf + kRecord;
    }
    // EXIF offsets in these tests, such as 100 for the version, count from the start of the whole
    // output struct, not from its `exif` member.
    const uint8_t* OutBytes()
    {
        return reinterpret_cast<const uint8_t*>(&cb.Out());
    }
};

// ---------------------------------------------------------------- statistics buffer

TEST_F(CaptureRecord, BufferHoldsTheRecordAtItsOffsetAndZerosElsewhere)
{
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    const uint8_t* buf = cb.Out().statInfo;
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf, Ae().statInfoBuf);
    EXPECT_TRUE(AllZero(buf, 0, kRecord));
    // The record ends at `kRecord` plus its size; from there to the end of the buffer nothing may
    // be written.
    EXPECT_TRUE(AllZero(buf, kRecord + sizeof(QelvoAEStatInfoT), QAE_STAT_BUFFER_SIZE));
    EXPECT_EQ(std::memcmp(buf + kRecord, &Ae().mStatInfo, sizeof(QelvoAEStatInfoT)), 0);
    EXPECT_EQ(cap.Count("sizeof(QelvoAEStatInfoT)=1065", LOG_DEBUG), 1);
}

TEST_F(CaptureRecord, LaterCapturesReuseTheBlockWithFreshContents)
{
    ASSERT_EQ(cb.Run(), RET_OK);
    const uint8_t* first = cb.Out().statInfo;
    cb.Main(800, 10000);
    // Cleared so that the comparison after the second run proves the pointer was handed out again
    // and is not left over from the first.
    cb.Out().statInfo = nullptr;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(cb.Out().statInfo, first);
    EXPECT_EQ(I32At(Rec(), 44), 800);
    EXPECT_EQ(I32At(Rec(), 48), 10000);
}

TEST_F(CaptureRecord, FirstCaptureCarriesVersionSuccessTextAndLoadMode)
{
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    // All 40 bytes are compared, so the padding up to the next field at offset 40 must be zero
    // too. The message at 204 is checked likewise over its 256 bytes, up to the name at 460.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Rec()), 40), Padded("QelvoAE_BA_030047", 40));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Rec() + 204), 256),
              Padded("QelvoAE-V2 run success, no exceptions.", 256));
    EXPECT_EQ(I32At(Rec(), 1061), 30047);
    EXPECT_EQ(I32At(Rec(), 1045), 1);
    EXPECT_EQ(cap.Count("QelvoAE-V2 run success, no exceptions.", LOG_DEBUG), 1);

    // The text is set once; later captures keep it and do not repeat the line.
    cap.Clear();
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Rec() + 204)), "QelvoAE-V2 run success, no exceptions.");
    EXPECT_EQ(cap.Count("QelvoAE-V2 run success, no exceptions."), 0);
}

TEST_F(CaptureRecord, AnEarlierRunMessageIsKept)
{
    // Put in place before the first capture: a message that is already there must not be replaced
    // by the success text.
    std::strcpy(Ae().mStatInfo.runMessage, "AIRAW_MCF, expoTimeSub(0) or ISOSub(0) == 0");
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Rec() + 204)), "AIRAW_MCF, expoTimeSub(0) or ISOSub(0) == 0");
}

// Inputs get distinct values wherever their type allows, so that two swapped fields show up as
// mismatches. Expectations are literals where the host value passes straight through, and context
// members where the run computes or adjusts the value.
TEST_F(CaptureRecord, HostAndSnapshotValuesLandAtTheirOffsets)
{
    Ae().isOpenAwb = 1;
    AeMetaData& m = cb.Meta();
    const int32_t rect[4] = {11, 12, 13, 14};
    std::memcpy(m.touchRect, rect, sizeof(rect));
    m.metaWord4 = 4004;
    m.metaWord5 = 5005;
    m.bandingStep = 1;
    m.aeLV = 66;
    m.frequency = 120;
    m.rowDepth = 17;
    m.expoMin = 21;
    m.metaWord14 = 1414;
    m.metaWord15 = 1515;
    // All bits set in the host's word must come back as -1 at offset 652, where the record is read
    // as a signed value.
    m.dr = 0xFFFFFFFFu;
    m.expoMinSub = 33;
    m.aeState = 3;
    m.faceLuma = 12.5f;
    cb.Common().captureFrameNum = 0x12345678;
    cb.Common().tripod = 1;
    cb.Common().algoType = 7;
    cb.Faces(2);
    FrameInParamT& f = cb.Frame();
    f.aeTarget = 55;
    f.faceEvComp = -300;
    f.fiMain = 101;
    f.vtsMain = 102;
    f.fiSub = 103;
    f.vtsSub = 104;
    f.sceneSpeedLv = 5;
    f.zsl = 1;
    f.torch = 1;
    f.isHdr = 1;
    f.va = 0.75f;
    f.isoManual = 0;
    f.expoManual = 0;
    f.temperature = 250;
    f.avgLuma = 48.25f;
    // Must read 65535 at offset 937, not -1: the half word is widened without sign extension.
    f.mainCamInfo.camHalf8Hi = 0xFFFF;
    f.mainCamInfo.camHalf8Lo = 7;
    f.mainCamInfo.camValue7 = -2.7f;
    f.mainCamInfo.prevcameraID = 9;
    f.subCamInfo.camWord3 = -44;
    f.subCamInfo.camValue5 = 5.9f;
    f.subCamInfo.camValue4 = -4.2f;
    // Stored at offset 961 as ten times the value, truncated: 1.25 gives 12.5 and then 12. The
    // other camera floats are truncated unscaled, so -2.7 gives -2 and 5.9 gives 5.
    f.subCamInfo.camValue6 = 1.25f;
    f.subCamInfo.prevcameraID = 8;
    f.baseAe.aeSyncRatio = 1.5f;
    f.finalRecomendRes = 61;
    f.finalRecomendPrivRes = 62;
    f.capInterval = 333;
    f.isBokeh = 3;
    f.isSportsCap = 2;
    cb.FrameInfo("nozslshdr");
    Ae().ellipState = ELLIP_STATE_PRE;
    cb.Block(5, 255, 200, 200);

    ASSERT_EQ(cb.Run(), RET_OK);
    const uint8_t* r = Rec();
    const QelvoAe& ae = Ae();
    // Offsets are multiples of four up to 684. The single byte at 688 then shifts the following
    // fields to 689, 693 and so on, up to the last word at 1061, which ends the record at 1065
    // bytes.
    struct Field {
        size_t offset;
        int32_t expected;
    };
    // Built after the run, because members such as `mISP` and the ratios only hold this capture's
    // values by then.
    const Field fields[] = {
        {40, 230003},
        {44, ae.mISP.iso},
        {48, ae.mISP.expoTime},
        {52, ae.mISP.isoSub},
        {56, ae.mISP.expoSub},
        {524, 11},
        {528, 12},
        {532, 13},
        {536, 14},
        {540, 4004},
        {544, 5005},
        {548, 55},
        {616, 1},
        {620, 66},
        {624, ae.MaxISOForQae},
        {628, 50},
        {632, 120},
        {636, 17},
        {640, ae.mISP.expoMin},
        {644, 1414},
        {648, 1515},
        {652, -1},
        {656, 33},
        {660, -300},
        {664, 101},
        {668, 102},
        {672, 103},
        {676, 104},
        {680, 100},
        {684, 2},
        {689, 0x12345678},
        {693, 1},
        {697, 0},
        {701, 7},
        {705, ae.mAirawMode},
        {709, ae.mEllipMode},
        {713, -1},
        {717, -1},
        {721, 0},
        {725, 0},
        {729, ae.overRatioRaw},
        {733, 0},
        {737, ae.ratioReserved},
        {741, ae.ratioBase},
        {745, ae.underRatioRaw},
        {749, ae.histTotal},
        {753, ae.overRatioEllip},
        {757, 0},
        {761, 0},
        {765, ae.airawMinEV},
        {769, ae.airawMaxEV},
        {773, 1},
        {845, 1},
        {873, ae.isOpenExpoPreset},
        {877, ae.isOpenBandingCheck},
        {885, 5},
        {893, 1},
        {897, 0},
        {901, 0},
        {905, 1},
        {909, 0},
        {913, 1},
        {921, 0},
        {925, 0},
        {929, 250},
        {937, 0xFFFF},
        {941, 7},
        {945, -2},
        {949, -44},
        {953, 5},
        {957, -4},
        {961, 12},
        {965, 9},
        {969, 0},
        {973, 8},
        {977, 0},
        {981, ae.mUseQaeAiraw},
        {985, ae.mUseQaeEllip},
        {989, ae.mUseQaeShdr},
        {993, ae.mUseQaeOzMoon},
        {997, 3},
        {1009, 61},
        {1013, 62},
        {1017, 333},
        {1029, 255},
        {1033, 200},
        {1037, 200},
        {1041, 216},
        {1045, 1},
        {1049, 2},
        {1053, 1},
        {1057, 0},
        {1061, 30047},
    };
    for (const Field& fd : fields) {
        EXPECT_EQ(I32At(r, fd.offset), fd.expected) << "offset " << fd.offset;
    }
    // Six arrays follow one another, 24 bytes apart, each with one int32 per slot: slot 1 has its
    // main ISO at 64, its exposure at 88 and its EV at 112.
    for (int i = 0; i < QAE_FRAME_SLOTS; ++i) {
        const size_t o = 4 * static_cast<size_t>(i);
        EXPECT_EQ(I32At(r, 60 + o), cb.Out().mainFrames[i].iso);
        EXPECT_EQ(I32At(r, 84 + o), cb.Out().mainFrames[i].expoTime);
        EXPECT_EQ(I32At(r, 108 + o), cb.Out().mainFrames[i].evComp);
        EXPECT_EQ(I32At(r, 132 + o), cb.Out().subFrames[i].iso);
        EXPECT_EQ(I32At(r, 156 + o), cb.Out().subFrames[i].expoTime);
        EXPECT_EQ(I32At(r, 180 + o), cb.Out().subFrames[i].evComp);
    }
    EXPECT_EQ(r[688], 1); // touched
    EXPECT_EQ(Bits(F32At(r, 917)), Bits(0.75f));
    EXPECT_EQ(Bits(F32At(r, 933)), Bits(48.25f));
    EXPECT_EQ(Bits(F32At(r, 1001)), Bits(12.5f));
    EXPECT_EQ(Bits(F32At(r, 1005)), Bits(1.5f));
    EXPECT_EQ(Bits(F32At(r, 1021)), Bits(ae.initRunTime));
    // No fixed number can be expected here, so the record is compared with the context's member
    // and the value itself only has to be non-negative.
    EXPECT_EQ(Bits(F32At(r, 1025)), Bits(ae.frameRunTime));
    EXPECT_GE(F32At(r, 1025), 0.0f);
    EXPECT_EQ(Name32(r + 460), Padded("MainQ"));
    EXPECT_EQ(Name32(r + 492), Padded("nozslshdr"));
    EXPECT_EQ(Name32(r + 552), Padded("AIRAW_SNAPSHOT"));
    EXPECT_EQ(Name32(r + 584), Padded("AIRAW_SNAPSHOT"));
    EXPECT_EQ(Name32(r + 805), Padded("CAMERA_MAIN"));
    // These gaps must stay zero: two words behind the 32-byte name at 805, six words between 845
    // and 873, and one word each before 885 and 893.
    EXPECT_TRUE(AllZero(r, 837, 845));
    EXPECT_TRUE(AllZero(r, 849, 873));
    EXPECT_TRUE(AllZero(r, 881, 885));
    EXPECT_TRUE(AllZero(r, 889, 893));
}

// A plain cast of NaN or of a float outside the int32 range is undefined in C++, so the record has
// fixed results for them: 0 for NaN, and the nearest int32 limit for values too large or too
// small, infinity included.
TEST_F(CaptureRecord, CameraFloatsTruncateSafely)
{
    struct Case {
        float value;
        int32_t expected;
    };
    const Case cases[] = {
        {-2.7f, -2},
        {2.99f, 2},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e20f, std::numeric_limits<int32_t>::max()},
        {-1e20f, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        cb.Frame().mainCamInfo.camValue7 = c.value;
        // Divided by ten because the record multiplies this field by ten again: 2.99 goes in as
        // 0.299 and comes out as 2.
        cb.Frame().subCamInfo.camValue6 = c.value / 10.0f;
        ASSERT_EQ(cb.Run(), RET_OK);
        EXPECT_EQ(I32At(Rec(), 945), c.expected) << c.value;
        // Keeps the test's own cast below defined. Only -2.7 and 2.99 get past this check; NaN,
        // infinity and both 1e20 values are covered by the field at 945 alone.
        if (std::isfinite(c.value) && std::fabs(c.value) < 1e9f) {
            EXPECT_EQ(I32At(Rec(), 961), static_cast<int32_t>(10.0f * (c.value / 10.0f))) << c.value;
        }
    }
}

// ---------------------------------------------------------------- name tables

TEST(NameTableTest, SnapshotModeNamesClampToTheTable)
{
    LocalContext ctx;
    ASSERT_TRUE(ctx.Ok());
    struct Case {
        int32_t mode;
        const char* name;
    };
    // Modes below zero take the first row and modes beyond the table the last one, so even
    // INT32_MIN and INT32_MAX yield a name and never an index outside the table.
    const Case cases[] = {{0, "YUVHDR"},       {5, "RAWHDR"},         {12, "SUPER_NIGHT"},
                          {14, "STAGGER_HDR"}, {15, "STAGGER_HDR"},   {20, "STAGGER_HDR"},
                          {-3, "YUVHDR"},      {INT32_MIN, "YUVHDR"}, {INT32_MAX, "STAGGER_HDR"}};
    for (const Case& c : cases) {
        char dst[QAE_NAME_LEN];
        // The filler exposes bytes the function leaves untouched: the whole field must be written,
        // with NULs behind the name.
        std::memset(dst, 'x', sizeof(dst));
        StatInt2Str(c.mode, SNAPSHOT_MODE_NAMES, QAE_SNAPSHOT_NAME_ROWS, dst);
        EXPECT_EQ(std::string(dst, sizeof(dst)), Padded(c.name)) << c.mode;
    }
}

TEST(NameTableTest, CameraNamesMapFrontIdsAndLeaveOthersEmpty)
{
    LocalContext ctx;
    ASSERT_TRUE(ctx.Ok());
    struct Case {
        int32_t id;
        const char* name;
    };
    // Id 100 shares its name with id 3, while its neighbours 99 and 101 have none. Unlike snapshot
    // modes, unknown ids are not clamped to a row but give an empty name.
    const Case cases[] = {{0, "CAMERA_MAIN"},
                          {1, "CAMERA_WIDE"},
                          {2, "CAMERA_TELE"},
                          {3, "CAMERA_FRONT"},
                          {100, "CAMERA_FRONT"},
                          {5, ""},
                          {15, ""},
                          {101, ""},
                          {112, ""},
                          {16, ""},
                          {99, ""},
                          {113, ""},
                          {-1, ""},
                          {INT32_MIN, ""},
                          {INT32_MAX, ""}};
    for (const Case& c : cases) {
        char dst[QAE_NAME_LEN];
        // For ids without a name the filler matters most: all 32 bytes must be cleared, not just
        // left alone.
        std::memset(dst, 'x', sizeof(dst));
        CamId2Str(c.id, CAMERA_NAMES, dst);
        EXPECT_EQ(std::string(dst, sizeof(dst)), Padded(c.name)) << c.id;
    }
}

TEST_F(CaptureRecord, RecordNamesFollowTheCapture)
{
    Ae().CameraID = 2;
    cb.Mode(0x10D); // names use the whole value, clamped to the table's last row
    // Clamped to the first row. The name at 584 follows this mode and the one at 552 the capture's
    // own, so different modes here show that the two are not mixed up.
    cb.Frame().baseAe.baseAeMode = -3;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(Name32(Rec() + 552), Padded("STAGGER_HDR"));
    EXPECT_EQ(Name32(Rec() + 584), Padded("YUVHDR"));
    EXPECT_EQ(Name32(Rec() + 805), Padded("CAMERA_TELE"));
}

// ---------------------------------------------------------------- EXIF area

TEST_F(CaptureRecord, ExifAreaMirrorsInputsAndFinalFrames)
{
    // The snapshot is normalised (seamless ISO, raised exposure); the EXIF keeps the host's inputs.
    Ae().isFixedSeamlessRatio = 1;
    Ae().MinExpoMainQuad = 77;
    cb.FrameInfoMode("MainR_HighRes");
    cb.Main(680, 50);
    // The EXIF area keeps one byte of the mode and one of the frame number: 0x105 is stored as
    // 0x05 at 112 and 0x1234 as 0x34 at 113. The slot arrays therefore start at the odd-looking
    // offset 114.
    cb.Mode(0x105);
    cb.Common().captureFrameNum = 0x1234;
    cb.Meta().metaWord14 = 1414;
    cb.Meta().frequency = 120;
    cb.Faces(2);
    // Every scene word its own value: a million pixels, 3 % below the dark bin 25, 5.7 % at or
    // above the face Ellip bin 180 of which 0.7 % in the top bin; three red-clipped blocks.
    cb.HistAllIn(110, 913000);
    // The words use different scales. Of a million pixels, these 30000 give 30 per thousand for
    // the dark ratio and the 7000 in bin 255 give 7 per thousand, while the 57000 in bins 200 and
    // 255 give 570 per ten thousand for the Ellip ratio.
    cb.Frame().statistics.rawHist[10] = 30000;
    cb.Frame().statistics.rawHist[200] = 50000;
    cb.Frame().statistics.rawHist[255] = 7000;
    Ae().isOpenAwb = 1;
    cb.Block(100, 600, 100, 100).Block(200, 600, 100, 100).Block(300, 600, 100, 100);
    ASSERT_EQ(cb.Run(), RET_OK);
    // Makes sure the snapshot really was changed, from ISO 680 to 1000 and from exposure 50 to 77.
    // Otherwise finding 50 and 680 in the EXIF area would not prove that the host's inputs were
    // kept.
    ASSERT_EQ(Ae().mISP.iso, 1000);
    ASSERT_EQ(Ae().mISP.expoTime, 77);

    const uint8_t* o = OutBytes();
    EXPECT_EQ(I32At(o, 100), 30047);
    EXPECT_EQ(I32At(o, 104), 50);
    EXPECT_EQ(I32At(o, 108), 680);
    EXPECT_EQ(o[112], 0x05);
    EXPECT_EQ(o[113], 0x34);
    // The order is the reverse of the statistics record: EV first, then exposure, then ISO, again
    // 24 bytes apart. The information words follow at 186.
    for (int i = 0; i < QAE_FRAME_SLOTS; ++i) {
        const size_t k = 4 * static_cast<size_t>(i);
        EXPECT_EQ(I32At(o, 114 + k), cb.Out().mainFrames[i].evComp) << i;
        EXPECT_EQ(I32At(o, 138 + k), cb.Out().mainFrames[i].expoTime) << i;
        EXPECT_EQ(I32At(o, 162 + k), cb.Out().mainFrames[i].iso) << i;
    }
    // An AIRAW capture copies all 32 words; 4 to 13 are the common scene words, each in its place.
    const int32_t common[][2] = {
        {EXIF_RATIO_RESERVED, 0}, {EXIF_OVER_RATIO_ELLIP, 570}, {EXIF_OVER_RATIO_RAW, 7},
        {EXIF_RATIO_BASE, 100},   {EXIF_UNDER_RATIO_RAW, 30},   {EXIF_AE_LV, 60},
        {EXIF_OVER_EXPO_R, 3},    {EXIF_META_WORD14, 1414},     {EXIF_FACE_NUM, 2},
        {EXIF_FREQUENCY, 120},
    };
    // Literal values come first, because the comparison with the context below would also pass if
    // a word were computed wrongly and then copied faithfully.
    for (const auto& w : common) {
        EXPECT_EQ(I32At(o, 186 + 4 * static_cast<size_t>(w[0])), w[1]) << "word " << w[0];
    }
    const QelvoAe& ae = Ae();
    for (int w = 0; w < EXIF_WORD_COUNT; ++w) {
        EXPECT_EQ(I32At(o, 186 + 4 * static_cast<size_t>(w)), ae.exifInfo[w]) << "word " << w;
    }
    for (int w = EXIF_UNUSED_22; w < EXIF_WORD_COUNT; ++w) {
        EXPECT_EQ(ae.exifInfo[w], 0) << "word " << w;
    }
}

// The words go out once an AIRAW or Ellip sub-mode is decided, in snapshot mode 5, and for every
// capture the Ellip or Moon path computed itself: those paths set no sub-mode, yet their words
// (the scene words 4 to 13 and their own) belong to the picture. A pass-through capture of
// theirs hands out no words until a sub-mode is decided.
TEST(ExifCopyTest, InformationWordsAreCopiedOnceAModeHasDecidedOrForOwnEllipAndMoonCaptures)
{
    struct Case {
        int32_t ellipMode;
        int32_t airawMode;
        int32_t snapShotMode;
        int32_t useQaeEllip;
        int32_t useQaeOzMoon;
        bool copied;
    };
    // A sub-mode of 0 already counts as decided, while -1 and -2 do not: {3, -2, 12} copies
    // through the Ellip sub-mode alone. The path flags count only with a snapshot mode of their
    // own path, so `useQaeEllip` 1 copies in modes 2 and 15 but not in mode 10, where the Moon
    // flag is the one that matters.
    const Case cases[] = {
        {-1, -1, 10, -1, -1, false},
        {-1, -1, 2, -1, -1, false},
        {-1, -1, 5, -1, -1, true},
        {0, -1, 10, -1, -1, true},
        {-1, 0, 10, -1, -1, true},
        {3, -2, 12, -1, -1, true},
        {-2, -2, 5, -1, -1, true},
        // computed by the Ellip (modes 2 and 15) or the Moon path
        {-1, -1, 2, 1, -1, true},
        {-1, -1, 15, 1, -1, true},
        {-1, -1, 10, -1, 1, true},
        // passed through, or the other mode's path
        {-1, -1, 2, 0, 1, false},
        {-1, -1, 10, 1, 0, false},
        {-1, -1, 1, 1, 1, false},
        {-1, -1, 12, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ellipMode " << c.ellipMode << " airawMode " << c.airawMode << " snapshot "
                                        << c.snapShotMode << " useQae " << c.useQaeEllip << "/" << c.useQaeOzMoon);
        // Context and builder are created anew for each case, so words copied in one case cannot
        // linger in the output of the next.
        LocalContext ctx;
        ASSERT_TRUE(ctx.Ok());
        QelvoAe& ae = ctx.Ctx();
        for (int w = 0; w < EXIF_WORD_COUNT; ++w) {
            // Non-zero and different for each word, so a copied word cannot pass for the zero
            // expected when nothing is copied, nor for its neighbour.
            ae.exifInfo[w] = 100 + w;
        }
        ae.mEllipMode = c.ellipMode;
        ae.mAirawMode = c.airawMode;
        ae.mISP.snapShotMode = c.snapShotMode;
        ae.mUseQaeEllip = c.useQaeEllip;
        ae.mUseQaeOzMoon = c.useQaeOzMoon;
        // Differs from every prefilled value, which start at 100, so finding 42 afterwards proves
        // that the word was refreshed during the call.
        ae.mISP.aeLV = 42;
        CaptureBuilder cb;
        // Called without a capture run, which is why the modes and flags were set by hand above.
        // Holding the words back is not an error: the result is RET_OK either way.
        EXPECT_EQ(WriteQaeExifInfo(ae, cb.Common(), cb.Frames(), PlanOf(cb.Out()), cb.Out().exif), RET_OK);
        EXPECT_EQ(ae.exifInfo[EXIF_AE_LV], 42); // words 4 to 13 are refreshed either way
        for (int w = 0; w < EXIF_WORD_COUNT; ++w) {
            const int32_t word = cb.Out().exif.exifInfo[w]; // packed: read by value
            EXPECT_EQ(word, c.copied ? ae.exifInfo[w] : 0) << "word " << w;
        }
        // The version is expected in every case, also when the information words are held back.
        const int32_t version = cb.Out().exif.exifVersion;
        EXPECT_EQ(version, 30047);
    }
}

} // namespace

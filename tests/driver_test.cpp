// Frame driver: intake of the host records, normalisation of the snapshot, dispatch, dumps.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_table.h"
#include "QelvoAe.h"
#include "QelvoAeModes.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

using qae_test::operator<<;

using Capture = ContextTest;

// A capture tweak applied to the context and the records before the run.
using Tweak = std::function<void(QelvoAe&, CaptureBuilder&)>;

// ---------------------------------------------------------------- output clearing and dispatch

TEST(InitOutPutDataTest, ClearsFramesAndExifOnly)
{
    // Filling the whole record with 0x5A first makes both mistakes visible: a byte that should be
    // cleared but still holds the pattern, and a byte outside the plan that was wiped.
    CaptureBuilder cb;
    auto* bytes = reinterpret_cast<uint8_t*>(&cb.Out());
    std::memset(bytes, 0x5A, sizeof(AeOutputData));
    ASSERT_EQ(InitOutPutData(RecordPlan(cb.Out()).Plan(), cb.Out().exif), RET_OK);
    for (size_t i = 0; i < sizeof(AeOutputData); ++i) {
        // Bytes 4 to 313 are cleared without a gap, then 316 to 411. Bytes 0 to 3, 314 and 315,
        // and everything from 412 on must keep 0x5A. The offsets pin the record layout, so moving
        // a field in AeOutputData means revising them here and in
        // AirawCaptureLeavesTheHostsOtherOutputBytes.
        const bool cleared = (i >= 4 && i < 100) || (i >= 100 && i < 314) || (i >= 316 && i < 412);
        ASSERT_EQ(bytes[i], cleared ? 0 : 0x5A) << "byte " << i;
    }
}

TEST_F(Capture, EllipModesGoThroughTheEllipEntry)
{
    for (const int32_t mode : {SNAP_ELLIP, SNAP_ELLIP_NO_NAME}) {
        // The context outlives the loop pass, so the choice and the flag are reset; otherwise the
        // 1 left by the first mode would satisfy the checks of the second.
        Ae().mUseQaeEllip = USE_QAE_UNSET;
        cb.Out().ellipFlag = 0;
        cb.Mode(mode);
        EXPECT_EQ(cb.Run(), RET_OK) << "mode " << mode;
        EXPECT_EQ(Ae().mUseQaeEllip, 1) << "mode " << mode;
        EXPECT_EQ(cb.Out().ellipFlag, 1) << "mode " << mode;
        EXPECT_EQ(Ae().mAirawMode, AIRAW_MODE_UNSET) << "mode " << mode;
    }
}

// Every snapshot mode reaches the row of its capture mode; the AIRAW rows split by stagger.
TEST(CaptureModeTable, EverySnapshotModeHasItsRow)
{
    // Relies on the snapshot modes being consecutive numbers from SNAP_YUVHDR to
    // SNAP_ELLIP_NO_NAME.
    for (int32_t mode = SNAP_YUVHDR; mode <= SNAP_ELLIP_NO_NAME; ++mode) {
        for (const int32_t stagger : {0, 1}) {
            IspInfoT isp{};
            isp.snapShotMode = mode;
            isp.stagger = stagger;
            // The AIRAW name is the default and the special modes replace it, so stagger makes no
            // difference to them: SNAP_OZ_MOON with stagger 1 still expects "OzMoon".
            std::string expected = stagger != 0 ? "AIRAW stagger" : "AIRAW";
            if (mode == SNAP_OZ_MOON) {
                expected = "OzMoon";
            } else if (mode == SNAP_ELLIP || mode == SNAP_ELLIP_NO_NAME) {
                expected = "Ellip";
            } else if (mode == SNAP_SUPER_NIGHT) {
                expected = "SuperNight";
            }
            EXPECT_EQ(CaptureModeOf(isp).name, expected) << "mode " << mode << " stagger " << stagger;
        }
    }
}

// Each mode's choice lands in its own field of the statistics record.
TEST(CaptureModeTable, EachChoiceGoesToItsStatisticsField)
{
    // Four different values, so that two choices written to each other's field fail the
    // comparison; with equal values a swap would go unnoticed.
    QelvoAe ae{};
    ae.mUseQaeAiraw = 11;
    ae.mUseQaeEllip = 12;
    ae.mUseQaeShdr = 13;
    ae.mUseQaeOzMoon = 14;
    QelvoAEStatInfoT rec{};
    RecordUseQae(ae, rec);
    const int32_t fields[] = {rec.useQaeAiraw, rec.useQaeEllip, rec.useQaeShdr, rec.useQaeOzMoon};
    EXPECT_EQ(std::vector<int32_t>(std::begin(fields), std::end(fields)), (std::vector<int32_t>{11, 12, 13, 14}));
}

// Snapshot mode 12, and a night capture once OpenNewSuperNight is set, build the SuperNight list.
TEST_F(Capture, SuperNightModesGoThroughTheSuperNightEntry)
{
    const Tweak tweaks[] = {
        [](QelvoAe&, CaptureBuilder& b) { b.Mode(SNAP_SUPER_NIGHT); },
        [](QelvoAe& ae, CaptureBuilder& b) {
            ae.OpenNewSuperNight = 1;
            b.Frame().NightMode = 1;
        },
    };
    for (const Tweak& tweak : tweaks) {
        // Both results are cleared before each pass, so that what is checked afterwards was
        // written by this run and not left by the previous tweak.
        Ae().mAirawMode = AIRAW_MODE_UNSET;
        std::memset(cb.Out().superNightFrames, 0, sizeof(cb.Out().superNightFrames));
        tweak(Ae(), cb);
        EXPECT_EQ(cb.Run(), RET_OK);
        EXPECT_EQ(Isp().snapShotMode, SNAP_SUPER_NIGHT);
        EXPECT_EQ(Ae().mAirawMode, AIRAW_SINGLE) << "the AIRAW way of a bright-enough scene";
        EXPECT_GT(cb.Out().superNightFrames[0].iso, 0);
    }
}

TEST_F(Capture, EveryOtherModeGoesThroughTheAirawEntry)
{
    // The list skips 2, 10, 12 and 15. The values 16, -1 and 99 lie outside the range 0 to 15, yet
    // they still end in the AIRAW entry and keep their number in the snapshot.
    for (const int32_t mode : {0, 1, 3, 4, 5, 6, 7, 8, 9, 11, 13, 14, 16, -1, 99}) {
        Ae().mAirawMode = AIRAW_MODE_UNSET;
        cb.Mode(mode);
        cb.Run();
        EXPECT_GE(Ae().mAirawMode, 0) << "mode " << mode;
        EXPECT_EQ(Isp().snapShotMode, mode);
    }
}

TEST_F(Capture, PlausibleCaptureCompletes)
{
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_NE(cb.Out().statInfo, nullptr);
    const int32_t version = cb.Out().exif.exifVersion;
    EXPECT_EQ(version, 30047);
    EXPECT_EQ(cap.Count("run func fail"), 0);
    EXPECT_EQ(cap.CountContaining("QAEV2Main, expo:[", LOG_DEBUG), 1);
    // The sub line belongs to AIRAW mode 5 alone, as SubFramesAreTracedOnlyForTheDualCameraMode
    // checks, so a plain capture must not print it.
    EXPECT_EQ(cap.CountContaining("QAEV2Sub", LOG_DEBUG), 0);
}

// Outside the frame arrays, the EXIF area and the statistics pointer, an AIRAW capture on the
// default product with red detection off keeps every byte the host left (a set ellipFlag included).
TEST_F(Capture, AirawCaptureLeavesTheHostsOtherOutputBytes)
{
    auto* bytes = reinterpret_cast<uint8_t*>(&cb.Out());
    std::memset(bytes, 0x5A, sizeof(AeOutputData));
    cb.Out().ellipFlag = 1;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(cb.Out().ellipFlag, 1);
    // Starts at 4 because ellipFlag was set to 1 above and no longer holds the pattern; it has its
    // own check.
    for (size_t i = 4; i < sizeof(AeOutputData); ++i) {
        // The capture may change bytes 4 to 313, 316 to 411, and the eight bytes of the statistics
        // pointer at 416 to 423. The last range assumes 64-bit pointers and leaves 412 to 415
        // untouched.
        const bool written = i < 314 || (i >= 316 && i < 412) || (i >= 416 && i < 424);
        if (!written) {
            ASSERT_EQ(bytes[i], 0x5A) << "byte " << i;
        }
    }
}

// ---------------------------------------------------------------- intake

TEST(FrameArrayTest, OnlyTheFirstFrameRecordIsRead)
{
    ScopedContext ctx;
    ASSERT_TRUE(ctx.Ok());
    CaptureBuilder cb(2);
    // The second record differs from the first in each field checked below, so reading the wrong
    // record, or merging the two, would show up in place of the builder's defaults of 400 and
    // 20000.
    cb.Frame(1).iso = 999;
    cb.Frame(1).expoTime = 1;
    cb.Frame(1).stagger = 1;
    cb.Frame(1).statistics.rawHist[0] = 5;
    cb.Run();
    EXPECT_EQ(ctx.Ctx().mISP.iso, 400);
    EXPECT_EQ(ctx.Ctx().mISP.expoTime, 20000);
    EXPECT_EQ(ctx.Ctx().mISP.stagger, 0);
    EXPECT_EQ(ctx.Ctx().mHdrpStat[0].statistics.rawHist[0], 0u);
}

TEST_F(Capture, MetadataFillsTheSnapshot)
{
    struct Field {
        int32_t AeMetaData::*meta;
        int32_t IspInfoT::*isp;
    };
    // Pointers to members pair each metadata field with its snapshot field, so a single table
    // drives both the filling loop and the checking loop. A newly copied int32_t field needs just
    // one more row.
    const Field fields[] = {
        {&AeMetaData::metaWord4, &IspInfoT::metaWord4},
        {&AeMetaData::metaWord5, &IspInfoT::metaWord5},
        {&AeMetaData::bandingStep, &IspInfoT::bandingStep},
        {&AeMetaData::aeLV, &IspInfoT::aeLV},
        {&AeMetaData::curLuma, &IspInfoT::curLuma},
        {&AeMetaData::frequency, &IspInfoT::frequency},
        {&AeMetaData::rowDepth, &IspInfoT::rowDepth},
        {&AeMetaData::expoMin, &IspInfoT::expoMin},
        {&AeMetaData::metaWord14, &IspInfoT::metaWord14},
        {&AeMetaData::metaWord15, &IspInfoT::metaWord15},
        {&AeMetaData::expoMinSub, &IspInfoT::expoMinSub},
        {&AeMetaData::maxISOSub, &IspInfoT::maxISOSub},
        {&AeMetaData::aeState, &IspInfoT::aeState},
        {&AeMetaData::expoSubStagger, &IspInfoT::expoSubStagger},
        {&AeMetaData::isoSubStagger, &IspInfoT::isoSubStagger},
    };
    // A running counter gives each field its own value: metaWord4 gets 1001, metaWord5 gets 1002,
    // expoMin gets 1008. The checking loop restarts at 1001 and walks the table in the same order,
    // so two crossed copies fail.
    int32_t v = 1001;
    for (const Field& f : fields) {
        cb.Meta().*f.meta = v++;
    }
    const int32_t rect[4] = {-1, 2, 3, 4};
    std::memcpy(cb.Meta().touchRect, rect, sizeof(rect));
    // The value is above INT32_MAX and must arrive unchanged, with no clamp on the way.
    cb.Meta().dr = 0xFFFFFFFEu;
    cb.Meta().faceLuma = 3.25f;
    // The host's maximum and the parameter differ, so the check can tell which of them reached the
    // snapshot.
    cb.Meta().maxISO = 99999;
    Ae().MaxISOForQae = 1234;
    cb.Run();
    v = 1001;
    for (const Field& f : fields) {
        EXPECT_EQ(Isp().*f.isp, v++);
    }
    EXPECT_EQ(std::memcmp(Isp().touchRect, rect, sizeof(rect)), 0);
    EXPECT_EQ(Isp().dr, 0xFFFFFFFEu);
    EXPECT_EQ(Isp().faceLuma, 3.25f);
    EXPECT_EQ(Isp().maxISO, 1234); // the host's maximum is not used
}

TEST_F(Capture, ZeroSubMinimumExposureTakesTheParameter)
{
    Ae().AirawExpoMinSub = 321;
    cb.Meta().expoMinSub = 0;
    cb.Run();
    EXPECT_EQ(Isp().expoMinSub, 321);
    // Only an exact zero is replaced. A negative minimum is passed through as it came, so the
    // condition must stay a comparison with zero and not become "zero or less".
    cb.Meta().expoMinSub = -5;
    cb.Run();
    EXPECT_EQ(Isp().expoMinSub, -5);
}

TEST_F(Capture, FrameRecordFillsTheSnapshot)
{
    struct Field {
        int32_t FrameInParamT::*frame;
        int32_t IspInfoT::*isp;
    };
    const Field fields[] = {
        {&FrameInParamT::faceEvComp, &IspInfoT::faceEvComp},
        {&FrameInParamT::fiMain, &IspInfoT::fiMain},
        {&FrameInParamT::vtsMain, &IspInfoT::vtsMain},
        {&FrameInParamT::fiSub, &IspInfoT::fiSub},
        {&FrameInParamT::vtsSub, &IspInfoT::vtsSub},
        {&FrameInParamT::sceneSpeedLv, &IspInfoT::sceneSpeedLv},
        {&FrameInParamT::zsl, &IspInfoT::zsl},
        {&FrameInParamT::torch, &IspInfoT::torch},
        {&FrameInParamT::isHdr, &IspInfoT::isHdr},
        {&FrameInParamT::isoManual, &IspInfoT::isoManual},
        {&FrameInParamT::expoManual, &IspInfoT::expoManual},
        {&FrameInParamT::reservedInfo, &IspInfoT::reservedInfo},
        {&FrameInParamT::aeTarget, &IspInfoT::aeTarget},
        {&FrameInParamT::finalRecomendRes, &IspInfoT::finalRecomendRes},
        {&FrameInParamT::finalRecomendPrivRes, &IspInfoT::finalRecomendPrivRes},
        {&FrameInParamT::iso, &IspInfoT::iso},
        {&FrameInParamT::expoTime, &IspInfoT::expoTime},
        {&FrameInParamT::isoSub, &IspInfoT::isoSub},
        {&FrameInParamT::expoSub, &IspInfoT::expoSub},
    };
    // Same scheme as in MetadataFillsTheSnapshot. Here iso gets 2016, expoTime 2017, isoSub 2018
    // and expoSub 2019, all of them non-zero, which matters for the camera ids set below.
    int32_t v = 2001;
    for (const Field& f : fields) {
        cb.Frame().*f.frame = v++;
    }
    FrameInParamT& fr = cb.Frame();
    fr.va = 0.5f;
    fr.avgLuma = 77.5f;
    // This value and the next are above 127, so a copy through a signed byte would come back
    // negative.
    fr.temperature = 250;
    fr.hostEllipState = 200;
    // With a usable sub exposure, a main camera id other than the configured one makes the driver
    // exchange main and sub. Equal ids prevent that; otherwise iso would read 2018 and isoSub
    // 2016.
    fr.mainCamInfo.phyCameraID = 0;
    fr.subCamInfo.phyCameraID = 0;
    fr.mainCamInfo.camValue4 = 4.5f;
    fr.subCamInfo.camWord3 = 33;
    fr.baseAe.aeSyncRatio = 2.5f;
    fr.baseAe.mainFrames[2].iso = 777;
    cb.FrameInfo("nozslshdr");
    cb.Run();
    v = 2001;
    for (const Field& f : fields) {
        EXPECT_EQ(Isp().*f.isp, v++);
    }
    EXPECT_EQ(Isp().va, 0.5f);
    EXPECT_EQ(Isp().avgLuma, 77.5f);
    EXPECT_EQ(Isp().temperature, 250);
    EXPECT_EQ(Isp().hostEllipState, 200);
    EXPECT_EQ(Isp().mainCamInfo.camValue4, 4.5f);
    EXPECT_EQ(Isp().subCamInfo.camWord3, 33);
    EXPECT_EQ(Isp().baseAe.aeSyncRatio, 2.5f);
    EXPECT_EQ(Isp().baseAe.mainFrames[2].iso, 777);
    // Compares the full name length, so the bytes after the terminator have to be carried over
    // too.
    EXPECT_EQ(std::memcmp(Isp().frameInfo, fr.frameInfo, QAE_NAME_LEN), 0);
    EXPECT_EQ(std::memcmp(Isp().frameInfoMode, fr.frameInfoMode, QAE_NAME_LEN), 0);
}

TEST_F(Capture, FlagBytesUseBitZero)
{
    struct Case {
        uint8_t byte;
        bool flag;
    };
    // Only the lowest bit counts: 2 is binary 10 and reads as false, 3 is binary 11 and reads as
    // true. A plain conversion to bool would turn 2 into true.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}, Case{0xFF, true}}) {
        cb.Frame().isBokeh = c.byte;
        cb.Frame().isSportsCap = c.byte;
        cb.Run();
        EXPECT_EQ(Isp().isBokeh, c.flag) << int{c.byte};
        EXPECT_EQ(Isp().isSportsCap, c.flag) << int{c.byte};
    }
}

TEST_F(Capture, StaggeredCaptureTakesTheSubExposureFromTheMetadata)
{
    // Two different pairs are in play: this one sits in the frame record, while Stagger puts
    // 1600/20000 into the metadata. The stagger pair is two EV above the main 400/20000, so the
    // plausibility check keeps it.
    cb.Sub(111, 2222);
    cb.Stagger(1600, 20000);
    cb.Run();
    EXPECT_EQ(Isp().isoSub, 1600);
    EXPECT_EQ(Isp().expoSub, 20000);
    // Nothing but the flag and the camera id changes before the second run, so getting 111/2222
    // back shows that the source of the sub exposure is chosen anew for each capture.
    cb.Frame().stagger = 0;
    cb.Frame().mainCamInfo.phyCameraID = 0; // no camera swap
    cb.Run();
    EXPECT_EQ(Isp().isoSub, 111);
    EXPECT_EQ(Isp().expoSub, 2222);
}

TEST_F(Capture, CommonRecordStatisticsAndFacesAreCopied)
{
    CommonInParamT& c = cb.Common();
    c.captureFrameNum = 8;
    c.tripod = 1;
    c.algoType = 6;
    // Sixteen different bytes, 0xA0 to 0xAF, so that a shifted or shortened copy is noticed.
    for (int i = 0; i < 16; ++i) {
        c.commonInfo[i] = static_cast<uint8_t>(0xA0 + i);
    }
    cb.Frame().statistics.reserved0[3] = 0x77;
    cb.Frame().statistics.moonHist[9] = 1234;
    // The last bin is set on purpose: a copy that stops one bin early would otherwise still
    // compare equal.
    cb.Frame().statistics.rawHist[255] = 4321;
    cb.Run();
    EXPECT_EQ(Ae().captureFrameNum, 8);
    EXPECT_EQ(Ae().tripod, 1);
    EXPECT_EQ(Ae().mAlgoType, 6);
    EXPECT_EQ(std::memcmp(Ae().commonInfo, c.commonInfo, 16), 0);
    // The histograms are what the modes read of the statistics, and all the context keeps of them.
    const StatHistograms& copy = Ae().mHdrpStat[0].statistics;
    EXPECT_EQ(std::memcmp(copy.rawHist, cb.Frame().statistics.rawHist, sizeof(copy.rawHist)), 0);
    EXPECT_EQ(std::memcmp(copy.moonHist, cb.Frame().statistics.moonHist, sizeof(copy.moonHist)), 0);
}

TEST_F(Capture, FaceCountIsClampedAndNegativeCountsCopyNothing)
{
    struct Case {
        int32_t faceNum;
        int32_t kept;
        int copied;
    };
    // Columns are the host's count, the count kept and the faces copied. Counts above 10 are
    // clamped, so 12 gives 10 and 10. Negative counts stay as they are but copy nothing, so -3
    // gives -3 and 0; code looping over mFaceNum has to cope with a negative value.
    const Case cases[] = {{0, 0, 0},    {3, 3, 3},           {9, 9, 9},   {10, 10, 10},
                          {12, 10, 10}, {INT32_MAX, 10, 10}, {-3, -3, 0}, {INT32_MIN, INT32_MIN, 0}};
    // Face i is filled with i + 1 rather than i, so that face 0 can be told from a cleared one.
    for (int i = 0; i < QAE_MAX_FACES; ++i) {
        std::memset(cb.Common().faceInfo[i].faceData, i + 1, sizeof(AeFaceInfo));
    }
    for (const Case& c : cases) {
        // The context keeps its faces from one case to the next. Without this reset, the ten faces
        // copied for INT32_MAX would look like copies made for -3.
        for (AeFaceInfo& f : Ae().mFaceInfo) {
            std::memset(f.faceData, 0, sizeof(f.faceData));
        }
        cb.Faces(c.faceNum);
        LogCapture cap;
        cb.Run();
        EXPECT_EQ(Ae().mFaceNum, c.kept) << c.faceNum;
        for (int i = 0; i < QAE_MAX_FACES; ++i) {
            const uint8_t expected = i < c.copied ? static_cast<uint8_t>(i + 1) : 0;
            // The whole face holds one value, so a single byte deep inside it stands for the rest.
            // With a count of 9, face 8 must read 9 and face 9 must read 0.
            EXPECT_EQ(Ae().mFaceInfo[i].faceData[59], expected) << c.faceNum << " face " << i;
        }
        EXPECT_EQ(cap.Count("mFaceNum=" + std::to_string(c.kept) + ", mTouched=0", LOG_INFO), 1);
    }
}

TEST_F(Capture, AnyNonZeroTouchWordMeansTouched)
{
    // The pass with -1 leaves the rectangle all zero as the untouched case. The others set one
    // word at a time, to 1 for words 0 and 2 and to -1 for words 1 and 3, so a test for "greater
    // than zero" would miss two of them.
    for (int word = -1; word < 4; ++word) {
        std::memset(cb.Meta().touchRect, 0, sizeof(cb.Meta().touchRect));
        if (word >= 0) {
            cb.Meta().touchRect[word] = word % 2 == 0 ? 1 : -1;
        }
        cb.Run();
        EXPECT_EQ(Ae().mTouched, word >= 0) << word;
        EXPECT_EQ(IsNotTouched(Ae()), word < 0) << word;
    }
}

TEST_F(Capture, NamesWithoutTerminatorStayWithinTheirThirtyTwoBytes)
{
    std::memset(cb.Frame().frameInfoMode, 'Q', QAE_NAME_LEN);
    std::memset(cb.Frame().frameInfo, 'Z', QAE_NAME_LEN);
    LogCapture cap;
    cb.Run();
    EXPECT_EQ(std::memcmp(Isp().frameInfoMode, cb.Frame().frameInfoMode, QAE_NAME_LEN), 0);
    EXPECT_EQ(std::memcmp(Isp().frameInfo, cb.Frame().frameInfo, QAE_NAME_LEN), 0);
    // The slash right after 32 letters proves that the trace limits each name to its field. A
    // plain string print would run on from one name into the bytes behind it.
    const std::string names = "frameInfo=" + std::string(32, 'Z') + "/" + std::string(32, 'Q') + ", baseAeMode=";
    EXPECT_EQ(cap.CountContaining(names, LOG_DEBUG), 1);
}

// ---------------------------------------------------------------- name matching

TEST(NameContainsTest, MatchesWithinTheThirtyTwoBytesOnly)
{
    // The second array lies directly behind the name, so a search that reads past byte 32 finds
    // real text there instead of zeros.
    struct Padded {
        char name[QAE_NAME_LEN];
        char after[16];
    };
    struct Case {
        const char* text; // copied without terminator when 32 long
        const char* part;
        bool found;
    };
    const Case cases[] = {
        {"airawDiffffQuad", "DiffffQuad", true},
        {"MainR", "MainR", true},
        {"MainQ", "MainR", false},
        {"Main", "MainR", false},
        {"", "MainR", false},
        {"HighRes", "", true},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxMainR", "MainR", true},  // ends exactly at byte 32
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxMain", "MainR", false}, // would need byte 33
    };
    for (const Case& c : cases) {
        Padded p;
        // Zeroing first terminates the shorter texts, because the copy below leaves the terminator
        // out. A text of 32 characters fills the name and has none.
        std::memset(&p, 0, sizeof(p));
        std::memcpy(p.name, c.text, std::strlen(c.text));
        // Continues the last case on purpose: "Main" at the end of the name followed by this "R"
        // would spell "MainR", and the whole word stands here once more. Either would give a false
        // match if the limit were ignored.
        std::memcpy(p.after, "R_MainR", 8);
        EXPECT_EQ(NameContains(p.name, c.part), c.found) << c.text << " / " << c.part;
    }
    char name[QAE_NAME_LEN] = "abc";
    // A null part matches nothing, unlike the empty part in the table, which matches whatever the
    // name is.
    EXPECT_FALSE(NameContains(name, nullptr));
}

// ---------------------------------------------------------------- seamless ISO

struct SeamlessCase {
    // The fields up to iso are the input of a case; seamless, ratio, newIso and trace are what the
    // run must produce.
    const char* name;
    const char* frameInfoMode;
    // A ratio of 100 switches rescaling off for that readout: MainR with 100 is expected as not
    // seamless even though the fixed ratio is selected.
    int32_t ratioMainR;   // SeamlessRatioMainR
    int32_t ratioHighRes; // SeamlessRatioHighRes
    // With 1 the ratio comes from the parameter of the matching readout, with 0 from the host's
    // record. It matters only once the readout counts as seamless.
    int32_t fixed;        // isFixedSeamlessRatio
    // A host ratio of 0 is taken as 100 and warned about, which also keeps it from being used as a
    // divisor.
    int32_t hostRatio;
    int32_t iso;
    int32_t seamless;
    int32_t ratio;
    // The new ISO is iso * 100 / ratio, cut off toward zero and limited to INT32_MAX. ISO 100 at
    // ratio 68 gives 147.05, hence 147; ISO 30000000 at ratio 1 gives 3000000000, hence
    // 2147483647.
    int32_t newIso;
    const char* trace;
};

class SeamlessTest : public Capture, public ::testing::WithParamInterface<SeamlessCase> {};

TEST_P(SeamlessTest, RescalesIsoBySeamlessRatio)
{
    const SeamlessCase& tc = GetParam();
    Ae().SeamlessRatioMainR = tc.ratioMainR;
    Ae().SeamlessRatioHighRes = tc.ratioHighRes;
    Ae().isFixedSeamlessRatio = tc.fixed;
    cb.FrameInfoMode(tc.frameInfoMode);
    cb.Frame().expoRatioForSeamless = tc.hostRatio;
    cb.Main(tc.iso, 20000);
    // Created after the set-up and just before the run, so the counts below cover this capture
    // alone.
    LogCapture cap;
    cb.Run();
    EXPECT_EQ(Isp().seamless, tc.seamless);
    EXPECT_EQ(Isp().expoRatioForSeamless, tc.ratio);
    EXPECT_EQ(Isp().iso, tc.newIso);
    EXPECT_EQ(cap.Count(tc.trace, LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("expoRatioForSeamless=" + std::to_string(tc.ratio) + ", oldISO=" + std::to_string(tc.iso) +
                            ", newISO=" + std::to_string(tc.newIso),
                        LOG_DEBUG),
              1);
    // The warning depends on the host's ratio alone: it is also expected for ZeroRatioNotSeamless,
    // where the ratio is not applied at all.
    EXPECT_EQ(cap.Count("expoRatioForSeamless==0, make it 100!", LOG_WARN), tc.hostRatio == 0 ? 1 : 0);
}

// These texts are matched against the log, so the spelling, "defalut" included, has to follow the
// trace in the driver.
constexpr const char* kNoSeamless = "Qcom-no-seamless, set defalut value";
constexpr const char* kFromXml = "Qcom-seamless, get value from xml";
constexpr const char* kFromIsp = "Qcom-seamless, get value from ISP";

// The pairs differ in one setting where possible. HighResFixed uses the parameter, 680 * 100 / 68
// = 1000, and ignores the host's 50; HighResFromIsp uses that 50, 400 * 100 / 50 = 800.
// MainRSwitchedOn swaps the two parameters, 340 * 100 / 68 = 500, which shows that each readout
// has its own, and its name "xMainRx" shows that part of the name is enough.
INSTANTIATE_TEST_SUITE_P(
    Modes, SeamlessTest,
    ::testing::Values(SeamlessCase{"ZeroRatioNotSeamless", "MainQ", 100, 68, 0, 0, 400, 0, 100, 400, kNoSeamless},
                      SeamlessCase{"HighResFixed", "HighRes", 100, 68, 1, 50, 680, 1, 68, 1000, kFromXml},
                      SeamlessCase{"HighResFromIsp", "HighRes", 100, 68, 0, 50, 400, 1, 50, 800, kFromIsp},
                      SeamlessCase{"HighResZeroFromIsp", "HighRes", 100, 68, 0, 0, 400, 1, 100, 400, kFromIsp},
                      SeamlessCase{"MainRSwitchedOff", "MainR", 100, 68, 1, 50, 400, 0, 100, 400, kNoSeamless},
                      SeamlessCase{"MainRSwitchedOn", "xMainRx", 68, 100, 1, 50, 340, 1, 68, 500, kFromXml},
                      SeamlessCase{"HighResSwitchedOff", "HighRes", 100, 100, 1, 50, 400, 0, 100, 400, kNoSeamless},
                      SeamlessCase{"TruncatesTowardZero", "HighRes", 100, 68, 1, 50, 100, 1, 68, 147, kFromXml},
                      // ISO x 100 past 32 bits: no overflow, and a result beyond 32 bits saturates.
                      SeamlessCase{"LargeIsoNotSeamless", "MainQ", 100, 68, 0, 100, 30000000, 0, 100, 30000000,
                                   kNoSeamless},
                      SeamlessCase{"LargeIsoSaturates", "HighRes", 100, 68, 0, 1, 30000000, 1, 1, INT32_MAX, kFromIsp}),
    [](const ::testing::TestParamInfo<SeamlessCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- snapshot mode overrides

TEST_F(Capture, SnapshotModeOverridesFollowProductNightAndStagger)
{
    struct Case {
        int32_t product;
        int32_t night;
        int32_t openNewSuperNight;
        bool stagger;
        int32_t mode;
    };
    // The overrides start above product 220000, so 220000 and 220001 with the same input mark the
    // boundary. Night alone is not enough: with openNewSuperNight at 0 the mode stays SNAP_AIRAW.
    const Case cases[] = {
        {220000, 1, 1, true, SNAP_AIRAW},       // old product: as delivered
        {220001, 1, 1, true, SNAP_STAGGER_HDR}, // stagger wins over night
        {220001, 1, 1, false, SNAP_SUPER_NIGHT}, {230003, 1, 0, false, SNAP_AIRAW},
        {230003, 0, 1, true, SNAP_STAGGER_HDR},  {230003, 0, 0, false, SNAP_AIRAW},
    };
    for (const Case& c : cases) {
        Ae().ProductName = c.product;
        Ae().OpenNewSuperNight = c.openNewSuperNight;
        cb.Frame().NightMode = c.night;
        // The records are reused from case to case, so the flag must be cleared or a staggered
        // case would carry over into the next one.
        cb.Frame().stagger = 0;
        if (c.stagger) {
            cb.Stagger(1600, 20000);
        }
        LogCapture cap;
        cb.Run();
        EXPECT_EQ(Isp().snapShotMode, c.mode) << c.product << " night " << c.night << " stagger " << c.stagger;
        EXPECT_EQ(cap.Count("product is old, use origin mode!", LOG_INFO), c.product <= 220000 ? 1 : 0);
        // The trace shows mode 1 even for cases that end in another mode, because it is written
        // before the override.
        EXPECT_EQ(cap.Count("productName=" + std::to_string(c.product) + ", snapShotMode=1", LOG_DEBUG), 1);
    }
}

TEST_F(Capture, StaggerClearedAfterTheOverrideKeepsModeFourteen)
{
    // An offset of 0 EV makes the plausibility check drop the stagger. The mode has been set to 14
    // by then and is not taken back, so this test pins the order: override first, stagger check
    // second. Later code must not infer from mode 14 that stagger is still set.
    cb.Stagger(400, 20000); // the same exposure as the main frame
    cb.Run();
    EXPECT_EQ(Isp().stagger, 0);
    EXPECT_EQ(Ae().staggerInPreview, 1);
    EXPECT_EQ(Isp().snapShotMode, 14);
}

// ---------------------------------------------------------------- minimum exposure

struct MinExpoCase {
    const char* name;
    Tweak tweak;
    // Both numbers are expected results after the run, not input; the input is hidden in the
    // tweak.
    int32_t expoMin;
    int32_t expoTime;
    bool raised; // the exposure was raised to the minimum
};

class MinExpoTest : public Capture, public ::testing::WithParamInterface<MinExpoCase> {};

TEST_P(MinExpoTest, MinimumFollowsReadoutAndExposureIsRaisedToIt)
{
    const MinExpoCase& tc = GetParam();
    tc.tweak(Ae(), cb);
    LogCapture cap;
    cb.Run();
    EXPECT_EQ(Isp().expoMin, tc.expoMin);
    EXPECT_EQ(Isp().expoTime, tc.expoTime);
    EXPECT_EQ(cap.CountContaining("increase to expoMin", LOG_WARN), tc.raised ? 1 : 0);
}

// Readout, tuning and exposures of one case.
Tweak MinExpo(const char* mode, int32_t quad, int32_t bayer, int32_t expoMin, int32_t expoTime)
{
    // Captures by value because the tweak runs long after this helper has returned. The mode is
    // kept as a bare pointer, so callers have to pass text that lives as long as the tweak, such
    // as a literal.
    return [=](QelvoAe& ae, CaptureBuilder& cb) {
        ae.MinExpoMainQuad = quad;
        ae.MinExpoMainBayer = bayer;
        cb.FrameInfoMode(mode);
        cb.Meta().expoMin = expoMin;
        cb.Main(400, expoTime);
    };
}

// For MainQ the bayer value is capped by the exposure and can only raise the minimum: min(200,
// 150) = 150 replaces 77, while 50 leaves 77 alone and -1 is off. The quad value replaces the
// minimum in either direction, 10 to 77 or 50 to 30, with 0 as off, and it wins when the name
// matches both. Afterwards an exposure below the minimum is raised to it, as with 50 to 77.
INSTANTIATE_TEST_SUITE_P(
    Readouts, MinExpoTest,
    ::testing::Values(MinExpoCase{"BayerCappedByExposure", MinExpo("MainQ", 77, 200, 77, 150), 150, 150, false},
                      MinExpoCase{"BayerBelowExposure", MinExpo("MainQ", 77, 100, 77, 150), 100, 150, false},
                      MinExpoCase{"BayerNeverLowers", MinExpo("MainQ", 77, 50, 77, 150), 77, 150, false},
                      MinExpoCase{"BayerOff", MinExpo("MainQ", 77, -1, 50, 150), 50, 150, false},
                      MinExpoCase{"BayerStaggerUsesShorterFrame",
                                  [](QelvoAe& ae, CaptureBuilder& cb) {
                                      // Builds the common tweak and applies it at once, so that
                                      // this case only has to add its own difference.
                                      MinExpo("MainQ", 77, 200, 77, 150)(ae, cb);
                                      // The cap is now the shorter of the two exposures, 150 and
                                      // 120, so the bayer value of 200 ends at 120. The main
                                      // exposure stays at 150.
                                      cb.Stagger(400, 120);
                                  },
                                  120, 150, false},
                      MinExpoCase{"QuadRaisesExposure", MinExpo("MainR", 77, -1, 10, 50), 77, 77, true},
                      MinExpoCase{"QuadMayLower", MinExpo("airawDiffffQuad", 30, 200, 50, 1000), 30, 1000, false},
                      MinExpoCase{"QuadOff", MinExpo("MainR", 0, 200, 50, 1000), 50, 1000, false},
                      MinExpoCase{"QuadWinsOverBayer", MinExpo("MainR_MainQ", 77, 200, 10, 1000), 77, 1000, false},
                      MinExpoCase{"OtherReadoutStillRaises", MinExpo("Other", 77, 200, 100, 50), 100, 100, true},
                      MinExpoCase{"OldProductUntouched",
                                  [](QelvoAe& ae, CaptureBuilder& cb) {
                                      MinExpo("MainR", 77, 200, 100, 50)(ae, cb);
                                      // Product 220000 skips the whole step, including the final
                                      // raise: the exposure stays at 50 although the minimum is
                                      // 100.
                                      ae.ProductName = 220000;
                                  },
                                  100, 50, false},
                      MinExpoCase{"FrontCameraUntouched",
                                  [](QelvoAe& ae, CaptureBuilder& cb) {
                                      MinExpo("MainR", 77, 200, 100, 50)(ae, cb);
                                      // Same input as the old product case, with the configured
                                      // camera id as the only reason to skip the step.
                                      ae.CameraID = 100;
                                  },
                                  100, 50, false}),
    [](const ::testing::TestParamInfo<MinExpoCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- camera order

TEST_F(Capture, SwappedCamerasAreExchangedBack)
{
    struct Case {
        const char* name;
        int32_t isoSub, expoSub;
        bool stagger;
        int32_t phyMain, phySub, cameraId;
        bool swapped;
    };
    // The exchange needs all of these: no stagger, a main camera other than the configured one,
    // two different physical cameras, and a sub ISO and sub exposure that are both non-zero. The
    // first row meets them all, and each later row breaks exactly one.
    const Case cases[] = {
        {"Swapped", 800, 10000, false, 2, 0, 0, true},           {"Stagger", 800, 10000, true, 2, 0, 0, false},
        {"MainIsConfigured", 800, 10000, false, 2, 0, 2, false}, {"SameCamera", 800, 10000, false, 2, 2, 0, false},
        {"NoSubIso", 0, 10000, false, 2, 0, 0, false},           {"NoSubExpo", 800, 0, false, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        Ae().CameraID = c.cameraId;
        cb.Main(400, 20000);
        cb.Sub(c.isoSub, c.expoSub);
        cb.Frame().stagger = 0;
        if (c.stagger) {
            // Passes the same pair that Sub received, so the expected sub values hold whether they
            // are read from the frame record or from the metadata.
            cb.Stagger(c.isoSub, c.expoSub);
        }
        cb.Frame().mainCamInfo.phyCameraID = c.phyMain;
        cb.Frame().subCamInfo.phyCameraID = c.phySub;
        LogCapture cap;
        cb.Run();
        // In the swapped case main becomes 800/10000 and sub becomes 400/20000. ISO and exposure
        // have to move together; exchanging one of them would change the brightness both frames
        // stand for.
        EXPECT_EQ(Isp().iso, c.swapped ? c.isoSub : 400) << c.name;
        EXPECT_EQ(Isp().expoTime, c.swapped ? c.expoSub : 20000) << c.name;
        EXPECT_EQ(Isp().isoSub, c.swapped ? 400 : c.isoSub) << c.name;
        EXPECT_EQ(Isp().expoSub, c.swapped ? 20000 : c.expoSub) << c.name;
        EXPECT_EQ(cap.Count("phyCamID(2)!=CfgCamID(0), exchange main & sub", LOG_WARN), c.swapped ? 1 : 0) << c.name;
    }
}

// ---------------------------------------------------------------- stagger plausibility

TEST_F(Capture, StaggerIsDroppedWhenItsPairIsUnusableOrAlreadyShown)
{
    struct Case {
        int32_t isoSub, expoSub;
        bool kept;
        // Set to 1 only if the stagger was dropped because preview already shows it; a missing or
        // negative pair drops it with 0.
        int32_t inPreview;
        const char* trace;
    };
    // offsetEv is the distance between the two ISO and exposure products in thousandths of an EV,
    // without sign. For 420 against 400 it is 1000 * log2(1.05) = 70, for 380 it is 74, and both
    // are dropped; 440 gives 137 and is kept. The last row needs products wider than 32 bits.
    const Case cases[] = {
        {400, 20000, false, 1, "Stagger frame is shown in preview(offsetEv=0), change to non SHDR!"},
        {420, 20000, false, 1, "Stagger frame is shown in preview(offsetEv=70), change to non SHDR!"},
        {380, 20000, false, 1, "Stagger frame is shown in preview(offsetEv=74), change to non SHDR!"},
        {440, 20000, true, 0, nullptr},
        {400, 5000, true, 0, nullptr},
        {0, 20000, false, 0, "stagger=1, but isoSub(0) or expoSub(20000) is 0, change to non SHDR!"},
        {400, 0, false, 0, "stagger=1, but isoSub(400) or expoSub(0) is 0, change to non SHDR!"},
        // A negative exposure product has no EV offset: treated like a missing pair.
        {-400, 20000, false, 0, "stagger=1, but isoSub(-400) or expoSub(20000) is 0, change to non SHDR!"},
        {INT32_MAX, INT32_MAX, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        cb.Main(400, 20000);
        cb.Stagger(c.isoSub, c.expoSub);
        LogCapture cap;
        cb.Run();
        EXPECT_EQ(Isp().stagger, c.kept ? 1 : 0) << c.isoSub << "/" << c.expoSub;
        EXPECT_EQ(Ae().staggerInPreview, c.inPreview) << c.isoSub << "/" << c.expoSub;
        // Kept pairs have no trace to look for.
        if (c.trace != nullptr) {
            EXPECT_EQ(cap.Count(c.trace, LOG_DEBUG), 1);
        }
    }
    // The flag describes one capture only.
    cb.Stagger(400, 20000);
    cb.Run();
    // Asserted, because the final check for 0 means nothing unless the flag was really set before.
    ASSERT_EQ(Ae().staggerInPreview, 1);
    cb.Frame().stagger = 0;
    cb.Run();
    EXPECT_EQ(Ae().staggerInPreview, 0);
}

// ---------------------------------------------------------------- hostile records

TEST_F(Capture, HostileRecordsAreTakenInWithoutHarm)
{
    struct Case {
        const char* name;
        Tweak tweak;
        std::function<void(const QelvoAe&)> check;
    };
    // Each case checks one value that shows how the input was treated. StaggerWithWildSub keeps
    // its stagger because INT32_MIN times -1 is a positive product of 2147483648, so it does have
    // an EV offset, unlike the pair with only one negative factor in the stagger test above.
    const Case cases[] = {
        {"NegativeSubExposure",
         [](QelvoAe&, CaptureBuilder& cb) {
             // A negative pair is still non-zero and so counts as present. With main camera 2
             // against the configured 0 the exchange takes place, and -800 ends up as the main
             // ISO.
             cb.Sub(-800, -10000);
             cb.Frame().mainCamInfo.phyCameraID = 2;
         },
         [](const QelvoAe& ae) { EXPECT_EQ(ae.mISP.iso, -800); }},
        {"HugeExposureProduct", [](QelvoAe&, CaptureBuilder& cb) { cb.Main(INT32_MAX, INT32_MAX); },
         [](const QelvoAe& ae) { EXPECT_EQ(ae.mISP.iso, INT32_MAX); }},
        {"StaggerWithWildSub", [](QelvoAe&, CaptureBuilder& cb) { cb.Stagger(INT32_MIN, -1); },
         [](const QelvoAe& ae) { EXPECT_EQ(ae.mISP.stagger, 1); }},
        {"FaceCountHuge", [](QelvoAe&, CaptureBuilder& cb) { cb.Faces(INT32_MAX); },
         [](const QelvoAe& ae) { EXPECT_EQ(ae.mFaceNum, 10); }},
        {"HistogramPast32Bits",
         [](QelvoAe&, CaptureBuilder& cb) {
             for (uint32_t& v : cb.Frame().statistics.rawHist) {
                 v = 0xFFFFFFFFu;
             }
         },
         // The AIRAW path measures the copy: 2 of 256 equal bins on top, 25 below the dark threshold.
         [](const QelvoAe& ae) {
             // 256 bins of 4294967295 add up to about 1.1 * 10^12, which is limited to INT32_MAX
             // instead of wrapping.
             EXPECT_EQ(ae.histTotal, INT32_MAX);
             // The ratios are in thousandths and cut off: 2 of 256 bins is 7.8, hence 7, and 25 of
             // 256 is 97.7, hence 97. They come from the full sum; dividing by the limited total
             // would give far larger numbers.
             EXPECT_EQ(ae.overRatioRaw, 7);
             EXPECT_EQ(ae.underRatioRaw, 97);
         }},
        {"GridWithZeroGainsAndCounts",
         [](QelvoAe& ae, CaptureBuilder& cb) {
             ae.isOpenAwb = 1;
             cb.Gains(0, 0, 0);
             cb.Block(3, 255, 10, 10);
             cb.Frame().awbStatistics.blocks[4].rSum = 0xFFFFFFFFu;
         },
         [](const QelvoAe& ae) { EXPECT_EQ(ae.awbBlock, 1); }},
        {"QcomGridAllOnes",
         [](QelvoAe& ae, CaptureBuilder& cb) {
             // This product uses a grid of 3072 blocks instead of 4096, as the grid dump test
             // shows, so it takes its own way through the statistics.
             ae.ProductName = 220100;
             for (AwbBlockT& b : cb.Frame().awbStatistics.blocks) {
                 b.ySum = 0xFFFFFFFFu;
             }
         },
         // Patch sums wrap in 32 bits as the grid arithmetic does: every cell reads 0x55.
         [](const QelvoAe& ae) { EXPECT_EQ(ae.mISP.curLuma, 0x55); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A context and a builder of its own for each case, since tweaks such as ProductName or
        // isOpenAwb would otherwise reach the cases after it. The run is not handed a context, so
        // this one has to exist before b.Run().
        ScopedContext local;
        ASSERT_TRUE(local.Ok());
        CaptureBuilder b;
        c.tweak(local.Ctx(), b);
        b.Run();
        c.check(local.Ctx());
    }
}

// ---------------------------------------------------------------- trace lines

TEST_F(Capture, InputTraceShowsTheSnapshotBeforeTheStaggerCheck)
{
    cb.Stagger(400, 20000); // cleared by the check, still shown in the trace
    cb.Mode(SNAP_AIRAW);
    LogCapture cap;
    cb.Run();
    // The gaps inside the lines come from padded fields: "expoMin= 10" stands beside
    // "expoMin=100". The sub line shows 400 and 20000, the stagger pair from the metadata, so the
    // trace comes after the intake has chosen the source.
    const std::string lines[] = {
        "faceEvComp=0, aeLV=60, sceneSpeedLv=0, zsl=0, seamless=0, bandingStep=0, NightMode=0, dr=100, torch=0, "
        "stagger=1, va=0.00, isHdr=0",
        "mAlgoType=0, tripod=0,  cameraID=0, frameInfo=/MainQ, baseAeMode=1, aeSyncRatio=1.000000, "
        "finalRecomendRes=0, finalRecomendPrivRes=0",
        "mISP main: iso= 400, expo= 20000, expoMin= 10, maxISO=3200, prevcameraID=0, phyCameraID=0, aeState=1, "
        "faceLuma=0.00",
        "mISP sub : iso= 400, expo= 20000, expoMin=100, maxISOSub=6400, prevcameraID=0, phyCameraID=0",
        "fiMain=33333, vtsMain=3000, fiSub=0, vtsSub=0, capInterval=0ms",
    };
    for (const std::string& line : lines) {
        EXPECT_EQ(cap.Count(line, LOG_DEBUG), 1) << line;
    }
}

TEST(FinalResultTest, SubFramesAreTracedOnlyForTheDualCameraMode)
{
    // No capture is run here: the context and the plan are handed straight to PrintFinalResult, so
    // the mode can be set freely, even to -1.
    LocalContext ctx;
    ASSERT_TRUE(ctx.Ok());
    CaptureBuilder cb;
    for (int i = 0; i < QAE_FRAME_SLOTS; ++i) {
        // The second value is the EV, the third the ISO and the fourth the exposure. Each slot
        // gets its own numbers, so a wrong order of slots or fields shows in the line; the first
        // value is not traced.
        cb.Out().mainFrames[i] = {i, 1000 * i, 100 + i, 10000 + i};
        cb.Out().subFrames[i] = {i, -1000 * i, 200 + i, 20000 + i};
    }
    const std::string mainLine = "QAEV2Main, expo:[ 10000  10001  10002  10003  10004], iso:[ 100  101  102  103  "
                                 "104], ev:[0 1000 2000 3000 4000]";
    const std::string subLine = "QAEV2Sub, expo:[ 20000  20001  20002  20003  20004], iso:[ 200  201  202  203  "
                                "204], ev:[0 -1000 -2000 -3000 -4000]";
    for (const int32_t mode : {2, 5, 6, -1}) {
        ctx.Ctx().mAirawMode = mode;
        LogCapture cap;
        PrintFinalResult(ctx.Ctx(), PlanOf(cb.Out()));
        EXPECT_EQ(cap.Count(mainLine, LOG_DEBUG), 1);
        EXPECT_EQ(cap.Count(subLine, LOG_DEBUG), mode == 5 ? 1 : 0);
        // The total count also rules out extra lines that the two exact matches would not notice.
        EXPECT_EQ(cap.Records().size(), mode == 5 ? 2u : 1u);
    }
}

// ---------------------------------------------------------------- dump files

// Runs in a scratch working directory so the relative dump directory is the test's own.
class DumpDir : public ::testing::Test {
protected:
    // The old working directory has to be read before the change, since TearDown returns to it. An
    // assertion that fails here skips the test body, so no test dumps into the directory the
    // program was started from.
    void SetUp() override
    {
        ASSERT_TRUE(ctx.Ok());
        ASSERT_NE(getcwd(oldCwd, sizeof(oldCwd)), nullptr);
        // Has to be a writable array: mkdtemp replaces the X characters in place with the name it
        // created.
        char tmpl[] = "/tmp/qae_dump_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
    // The order matters. The paths are relative, so files and directories go while the scratch
    // directory is still current. rmdir removes only empty directories, hence files first and the
    // innermost directory next. The process then leaves the scratch directory before it is
    // removed.
    void TearDown() override
    {
        for (const std::string& f : Files()) {
            std::remove((dir + "/" + f).c_str());
        }
        for (const char* d : {"data/vendor/camera/img", "data/vendor/camera", "data/vendor", "data"}) {
            // The result is ignored because tests that skip MakeDumpDir have none of these
            // directories.
            rmdir(d);
        }
        EXPECT_EQ(chdir(oldCwd), 0);
        rmdir(root.c_str());
    }
    void MakeDumpDir()
    {
        std::string path;
        for (const char* part : {"data", "vendor", "camera", "img"}) {
            // mkdir creates one level at a time, so the path grows from "data" to "data/vendor"
            // and on to the full dump directory.
            path += path.empty() ? part : std::string("/") + part;
            mkdir(path.c_str(), 0700);
        }
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) {
            // A missing directory looks the same as an empty one. A test that expects no files
            // therefore has to create the directory first, or it proves nothing.
            return names;
        }
        while (dirent* e = readdir(d)) {
            // Skips "." and ".." and with them any hidden file.
            if (e->d_name[0] != '.') {
                names.emplace_back(e->d_name);
            }
        }
        closedir(d);
        return names;
    }
    // Returns the content of the one dump file. No file, several files or another prefix give an
    // empty string, which fails the comparison with the expected text in the calling test.
    std::string ReadOnly(const std::string& prefix) const
    {
        const std::vector<std::string> names = Files();
        // rfind with position 0 can match only at the start of the name, so this is a test for the
        // prefix.
        if (names.size() != 1 || names[0].rfind(prefix, 0) != 0) {
            return "";
        }
        std::ifstream in(dir + "/" + names[0]);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    ScopedContext ctx;
    CaptureBuilder cb;
    char oldCwd[4096] = {};
    std::string root;
    // Relative, so it resolves inside the scratch directory. It has to match the path the dump
    // functions write to.
    const std::string dir = "data/vendor/camera/img";
};

TEST_F(DumpDir, CaptureWritesNoDumpWithThisBuildsProperties)
{
    // The directory exists, so an empty listing means that no dump was attempted or kept, not that
    // opening the file failed.
    MakeDumpDir();
    cb.Run();
    EXPECT_TRUE(Files().empty());
}

TEST_F(DumpDir, HistogramDumpListsTheBinsOnOneLine)
{
    MakeDumpDir();
    for (int i = 0; i < QAE_HIST_BINS; ++i) {
        cb.Frame().statistics.rawHist[i] = static_cast<uint32_t>(i * 3);
    }
    // The largest 32-bit value must be printed unsigned; a signed format would write -1.
    cb.Frame().statistics.rawHist[255] = 0xFFFFFFFFu;
    LogCapture cap;
    PrintRawHist(cb.Frame().statistics);
    std::string expected;
    // Stops before bin 255, which is added by hand below because it does not follow i * 3. The
    // space after each number, the last one included, is part of the format.
    for (int i = 0; i < 255; ++i) {
        expected += std::to_string(i * 3) + " ";
    }
    expected += "4294967295 ";
    EXPECT_EQ(ReadOnly("hist_"), expected);
    EXPECT_EQ(cap.CountContaining("is not exist.", LOG_WARN), 1); // the file is new
}

TEST_F(DumpDir, GridDumpListsEachChannelForTheProductsGrid)
{
    MakeDumpDir();
    cb.Gains(1, 2, 3);
    for (int i = 0; i < QAE_AWB_BLOCKS; ++i) {
        // Each channel holds one constant, 1 to 4 in the order of the titles, so the expected
        // number is simply the channel index plus one and a mixed-up channel stands out.
        cb.Frame().awbStatistics.blocks[i].ySum = 1;
        cb.Frame().awbStatistics.blocks[i].rSum = 2;
        cb.Frame().awbStatistics.blocks[i].gSum = 3;
        cb.Frame().awbStatistics.blocks[i].bSum = 4;
    }
    for (const int32_t product : {230003, 220100}) {
        ctx.Ctx().ProductName = product;
        // The block count follows the product, and the titles print it as the upper end, for
        // example "ySumStat(0~3072)". Blocks beyond the count hold data as well, so reading too
        // many would lengthen the dump.
        const int n = product == 220100 ? 3072 : 4096;
        PrintBayerGrid(ctx.Ctx(), cb.Frame().awbStatistics);
        std::string expected = "awb: 1 2 3";
        const char* titles[] = {"ySumStat", "rSumStat", "gSumStat", "bSumStat"};
        for (int ch = 0; ch < 4; ++ch) {
            expected += "\n " + std::string(titles[ch]) + "(0~" + std::to_string(n) + "):\n";
            for (int i = 0; i < n; ++i) {
                expected += std::to_string(ch + 1) + " ";
            }
        }
        EXPECT_EQ(ReadOnly("awb_"), expected) << product;
        // ReadOnly accepts exactly one file, so the dump of the first product has to go before the
        // second is written.
        for (const std::string& f : Files()) {
            std::remove((dir + "/" + f).c_str());
        }
    }
}

TEST_F(DumpDir, MissingDirectoryOnlyWarns)
{
    // MakeDumpDir is left out on purpose: the scratch directory is empty, so both functions must
    // fail to open their file and return after a warning.
    LogCapture cap;
    PrintRawHist(cb.Frame().statistics);
    PrintBayerGrid(ctx.Ctx(), cb.Frame().awbStatistics);
    EXPECT_EQ(cap.Count("open rawCtx.txt fail!", LOG_WARN), 1);
    EXPECT_EQ(cap.Count("open *awb.txt fail!", LOG_WARN), 1);
    // Looks for the top directory, which is enough to show that the dump functions do not create
    // the path themselves.
    DIR* d = opendir("data");
    EXPECT_EQ(d, nullptr); // nothing was created
    // A failed EXPECT does not end the test, so a directory that was opened against expectation
    // still has to be closed.
    if (d != nullptr) {
        closedir(d);
    }
}

} // namespace

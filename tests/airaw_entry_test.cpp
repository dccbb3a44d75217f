// AIRAW gating, base exposure, EV range and the long/short frame EVs, on a context whose
// ISP snapshot and measurements are set by hand.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_table.h"
#include "frame_record.h"
#include "QelvoAeAiraw.h"
#include "QelvoAeModes.h"
#include "QelvoAeStateInfo.h"
#include "QelvoAeTypes.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

using qae_test::Field;
using qae_test::operator<<;

constexpr int kDebug = LOG_DEBUG;
constexpr int kInfo = LOG_INFO;
constexpr int kWarn = LOG_WARN;

// Shared setup for the AIRAW tests. The base exposure of 100 x 10000 us gives a product of 1e6,
// and the expected EVs are mostly log2 of some other ISO x time product over that number, times
// 1000. Tests that set another exposure have their own reference.
class AirawEntryTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a context that
    // did not load. Derived fixtures call this first and then overwrite what they need.
    void SetUp() override
    {
        ASSERT_TRUE(ctx_.Ok());
        IspInfoT& isp = Ae().mISP;
        isp.iso = 100;
        isp.expoTime = 10000;
        isp.expoMin = 100;
        isp.expoMinSub = 100;
        isp.maxISO = 3200;
        isp.snapShotMode = SNAP_AIRAW;
        isp.frequency = 100;
        // Luma equal to its target makes the ratio aeTarget / curLuma 1, so the red over-exposure
        // EV is not scaled unless a test changes one of the two.
        isp.curLuma = 50;
        isp.aeTarget = 50;
    }
    QelvoAe& Ae()
    {
        return ctx_.Ctx();
    }
    // A histogram with every pixel at mid grey: no over- or under-exposure.
    void MidGreyHistogram()
    {
        uint32_t* hist = Ae().mHdrpStat[0].statistics.rawHist;
        // The other bins must be zero: the over- and under-exposure ratios come from this
        // histogram, and leftover counts at either end would move the table lookups away from row
        // and column 0.
        std::memset(hist, 0, sizeof(uint32_t) * QAE_HIST_BINS);
        hist[128] = 10000;
    }

    LocalContext ctx_;
    // Declared after ctx_, so it is constructed after the context and destroyed before it. Records
    // written while the context is being built come before this object exists and cannot disturb
    // the counts.
    LogCapture cap_;
};

// ---------------------------------------------------------------- mode and gating

TEST_F(AirawEntryTest, AirawModeIsDualOnlyForTheFovSnapshotWithASubExposure)
{
    // One row per combination. Dual mode needs the FOV snapshot and both sub values non-zero: 200
    // x 20000 gives AIRAW_DUAL, while a zero in either place falls back to AIRAW_SINGLE, as does
    // another snapshot mode with a complete sub exposure.
    struct Case {
        int32_t snapShotMode;
        int32_t isoSub;
        int32_t expoSub;
        int32_t mode;
    };
    const Case cases[] = {
        {SNAP_AIRAW_FOV, 200, 20000, AIRAW_DUAL}, {SNAP_AIRAW_FOV, 0, 20000, AIRAW_SINGLE},
        {SNAP_AIRAW_FOV, 200, 0, AIRAW_SINGLE},   {SNAP_AIRAW_MCF, 200, 20000, AIRAW_SINGLE},
        {SNAP_AIRAW, 200, 20000, AIRAW_SINGLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "snap " << c.snapShotMode << " sub " << c.isoSub << "x" << c.expoSub);
        Ae().mISP.snapShotMode = c.snapShotMode;
        Ae().mISP.isoSub = c.isoSub;
        Ae().mISP.expoSub = c.expoSub;
        // A value no row depends on; finding 7 in the EXIF word afterwards shows that GetAirawMode
        // copies mAlgoType there whichever mode it picks.
        Ae().mAlgoType = 7;
        GetAirawMode(Ae());
        EXPECT_EQ(Ae().mAirawMode, c.mode);
        EXPECT_EQ(Ae().exifInfo[EXIF_AIRAW_MODE], c.mode);
        EXPECT_EQ(Ae().exifInfo[EXIF_ALGO_TYPE], 7);
    }
}

TEST_F(AirawEntryTest, MissingSubExposureIsRecordedAsTheRunMessage)
{
    Ae().mISP.snapShotMode = SNAP_AIRAW_FOV;
    Ae().mISP.isoSub = 0;
    Ae().mISP.expoSub = 30000;
    GetAirawMode(Ae());
    EXPECT_EQ(Ae().mAirawMode, 2);
    // The text gives the time before the ISO and prints both, although only the ISO is zero here.
    // The same string has to reach the run message and the warning log.
    const std::string text = "AIRAW_MCF, expoTimeSub(30000) or ISOSub(0) == 0";
    EXPECT_EQ(std::string(Ae().mStatInfo.runMessage), text);
    EXPECT_EQ(cap_.Count(text, kWarn), 1);
    EXPECT_EQ(cap_.Count("mAirawMode=2", kDebug), 1);
}

// One gating situation: useQae is the switch value handed in, expected is what GateUseQae leaves
// in it, and message is the single warning that names the rule which applied.
struct GateCase {
    const char* name;
    int32_t useQae;
    int32_t airawMode;
    int32_t baseAeMode;
    int32_t esMain;
    int32_t esSub;
    const char* frameInfoMode;
    int32_t sunSet;
    int32_t expected;
    const char* message; // nullptr: no rule applies
};

class AirawGateTest : public AirawEntryTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(AirawGateTest, FirstApplicableRuleForcesTheOwnPath)
{
    const GateCase& c = GetParam();
    IspInfoT& isp = Ae().mISP;
    // Fixed for all rows, so a rule on the ISP plan's mode fires only where baseAeMode is
    // something other than SNAP_AIRAW_FOV.
    isp.snapShotMode = SNAP_AIRAW_FOV;
    isp.baseAe.baseAeMode = c.baseAeMode;
    isp.baseAe.mainFrames[1].evComp = c.esMain;
    isp.baseAe.subFrames[1].evComp = c.esSub;
    // The copy below leaves out the terminating zero, so the buffer has to be cleared first for
    // the name to end where it should.
    std::memset(isp.frameInfoMode, 0, sizeof(isp.frameInfoMode));
    std::memcpy(isp.frameInfoMode, c.frameInfoMode, std::strlen(c.frameInfoMode));
    // Set directly instead of through GetAirawMode, so a row can ask for the dual-camera rules
    // without supplying a sub exposure.
    Ae().mAirawMode = c.airawMode;
    Ae().SunSetUseQelvoAE = c.sunSet;
    int32_t useQae = c.useQae;
    // useQae is both input and output: the function may raise a 0 to 1, and no row expects a 1 to
    // be lowered.
    GateUseQae(Ae(), CaptureModeOf(Ae().mISP), useQae);
    EXPECT_EQ(useQae, c.expected);
    // This debug line shows the switch as it came in, not the decision: a row that goes from 0 to
    // 1 still logs useQelvoAE=0.
    EXPECT_EQ(cap_.Count("useQelvoAE=" + std::to_string(c.useQae), kDebug), 1);
    // Counts warnings of any text, so a second rule reporting after the first one would fail the
    // test even if the expected message is present.
    int warnings = 0;
    for (const auto& r : cap_.Records()) {
        warnings += r.level == LOG_WARN ? 1 : 0;
    }
    if (c.message == nullptr) {
        EXPECT_EQ(warnings, 0);
    } else {
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(cap_.Count(c.message, kWarn), 1);
    }
}

// Rows that satisfy several rules at once pin the order. BaseAeModeDiffers also has the sports-cap
// name and sunset set, yet only the mode warning appears; SportsCap and HighRes likewise come
// before sunset. OwnPathConfigured meets three rules and warns about none, because the switch is
// already 1.
const GateCase kGateCases[] = {
    {"OwnPathConfigured", 1, AIRAW_SINGLE, SNAP_AIRAW, 0, 0, "airawSportsCap", 1, 1, nullptr},
    {"PlainPassThrough", 0, AIRAW_SINGLE, SNAP_AIRAW_FOV, 0, 0, "airawNormal", 0, 0, nullptr},
    {"BaseAeModeDiffers", 0, AIRAW_SINGLE, SNAP_MANUAL_YUVHDR, 0, 0, "airawSportsCap", 1, 1,
     "baseAeMode(4) != mIspMode(11), use QelvoAE."},
    {"SportsCap", 0, AIRAW_SINGLE, SNAP_AIRAW_FOV, 0, 0, "airawSportsCap", 1, 1,
     "if airawMode is airawSportsCap, use QelvoAE."},
    {"HighRes", 0, AIRAW_SINGLE, SNAP_AIRAW_FOV, 0, 0, "airawHighRes", 1, 1,
     "if airawMode is airawHighRes, use QelvoAE."},
    {"SunSet", 0, AIRAW_SINGLE, SNAP_AIRAW_FOV, 0, 0, "airawNormal", 1, 1, "if masterAIType is sunSet, use QelvoAE."},
    {"NameIsCaseSensitive", 0, AIRAW_SINGLE, SNAP_AIRAW_FOV, 0, 0, "airawhighres", 0, 0, nullptr},
    {"DualDifferentEs", 0, AIRAW_DUAL, SNAP_AIRAW_FOV, -4000, -3000, "airawNormal", 0, 1,
     "AIRAW_FOV, ES_main(-4000 ev) != ES_sub(-3000 ev), use QelvoAE."},
    // In the dual-camera mode the sensor-mode and sunset rules are not examined.
    {"DualEqualEsIgnoresHighResAndSunSet", 0, AIRAW_DUAL, SNAP_AIRAW_FOV, -4000, -4000, "airawHighRes", 1, 0, nullptr},
};

// The row name becomes part of the test name, so it must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rules, AirawGateTest, ::testing::ValuesIn(kGateCases),
                         [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- pass-through

class PassThroughTest : public AirawEntryTest {
protected:
    // Prepares a plan that the gate accepts and whose values differ in every slot, so a frame
    // copied from the wrong slot or camera shows up in the comparison.
    void SetUp() override
    {
        AirawEntryTest::SetUp();
        BaseAeResultT& baseAe = Ae().mISP.baseAe;
        for (int i = 0; i < QAE_FRAME_SLOTS; ++i) {
            // Main frame i is (-1000 i, 100 + i, 10000 + i) and sub frame i is (-900 i, 200 + i,
            // 20000 + i). The extra-short frames in slot 1 therefore differ, -1000 against -900,
            // which the dual-camera test has to even out.
            baseAe.mainFrames[i] = {i, -1000 * i, 100 + i, 10000 + i};
            baseAe.subFrames[i] = {i, -900 * i, 200 + i, 20000 + i};
        }
        // The gate compares these two modes; a mismatch would send the capture down the own path
        // even with the switch at 0. A test that changes snapShotMode later must change this as
        // well.
        baseAe.baseAeMode = Ae().mISP.snapShotMode;
        Ae().callQAEForAiraw = 0;
        // Sevens instead of zeros, so that slots left alone can be told from slots that were
        // cleared.
        for (auto& f : out_.subFrames) {
            f = {7, 7, 7, 7};
        }
    }
    // Runs the capture from mode selection through the gate to the copied plan, so mAirawMode and
    // the use flags are results here and are not set by hand.
    int32_t Run()
    {
        return RunCaptureMode(Ae(), CaptureModeOf(Ae().mISP), common_, frames_.data(), out_);
    }

    CommonInParamT common_{};
    std::vector<FrameInParamT> frames_ = std::vector<FrameInParamT>(1);
    FramePlan out_{};
};

TEST_F(PassThroughTest, SingleCameraCopiesTheIspMainFramesOnly)
{
    // With the default SNAP_AIRAW the mode is single camera. The whole main array is compared
    // bytewise, while the sub frames must still hold the sevens from SetUp: nothing is written to
    // them, not even zeros.
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Ae().mUseQaeAiraw, 0);
    EXPECT_EQ(Ae().mUseQaeShdr, -1);
    EXPECT_EQ(std::memcmp(out_.mainFrames, Ae().mISP.baseAe.mainFrames, sizeof(out_.mainFrames)), 0);
    for (const auto& f : out_.subFrames) {
        EXPECT_EQ(f.frameType, 7);
        EXPECT_EQ(f.iso, 7);
    }
    EXPECT_EQ(cap_.Count("frame type: 4, evComp:-4000, isoOut: 104, expoOut: 10004", kDebug), 1);
    // Five lines, although QAE_FRAME_SLOTS slots are copied. The text is also contained in "Sub
    // frame type:", so a line for the sub camera would raise this count too.
    EXPECT_EQ(cap_.CountContaining("frame type:", kDebug), 5);
    EXPECT_EQ(cap_.CountContaining("Sub frame type:"), 0);
}

TEST_F(PassThroughTest, DualCameraCopiesBothCameras)
{
    Ae().mISP.snapShotMode = SNAP_AIRAW_FOV;
    // SetUp took the mode from SNAP_AIRAW; this brings the ISP plan back in line with the FOV
    // snapshot, otherwise the mode rule would force the own path.
    Ae().mISP.baseAe.baseAeMode = 11;
    Ae().mISP.isoSub = 200;
    Ae().mISP.expoSub = 20000;
    // In dual mode the gate forces the own path when the two extra-short EVs differ. Making both
    // -1000 is what lets the plans through.
    Ae().mISP.baseAe.subFrames[1].evComp = Ae().mISP.baseAe.mainFrames[1].evComp;
    // This name would force the own path for a single camera; the dual rules do not look at it, so
    // the plans are still copied.
    std::strncpy(Ae().mISP.frameInfoMode, "airawHighRes", sizeof(Ae().mISP.frameInfoMode));
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Ae().mAirawMode, 5);
    EXPECT_EQ(std::memcmp(out_.mainFrames, Ae().mISP.baseAe.mainFrames, sizeof(out_.mainFrames)), 0);
    EXPECT_EQ(std::memcmp(out_.subFrames, Ae().mISP.baseAe.subFrames, sizeof(out_.subFrames)), 0);
    EXPECT_EQ(cap_.Count("Sub frame type: 2, evComp:-1800, isoOut: 202, expoOut: 20002", kDebug), 1);
}

// The two switches are set to opposite values on purpose. The stagger capture follows
// callQAEForShdr = 0 and passes the ISP plan through, although callQAEForAiraw = 1 asks for the
// own path; the AIRAW use flag reads -1 because it played no part.
TEST_F(PassThroughTest, StaggerCaptureIsGovernedByItsOwnSwitch)
{
    Ae().mISP.stagger = 1;
    Ae().callQAEForAiraw = 1;
    Ae().callQAEForShdr = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Ae().mUseQaeShdr, 0);
    EXPECT_EQ(Ae().mUseQaeAiraw, -1);
    EXPECT_EQ(std::memcmp(out_.mainFrames, Ae().mISP.baseAe.mainFrames, sizeof(out_.mainFrames)), 0);
}

// ---------------------------------------------------------------- base exposure

TEST_F(AirawEntryTest, BaseExposureIsTheIspExposureOutsideSuperNight)
{
    IspInfoT& isp = Ae().mISP;
    isp.iso = 800;
    isp.expoTime = 20000;
    isp.isoSub = 400;
    isp.expoSub = 30000;
    // This is the state in which a SuperNight capture is stretched, so here the snapshot mode
    // alone keeps the exposure as it is.
    Ae().ellipState = ELLIP_STATE_NONE;
    GetAeShort(Ae());
    EXPECT_EQ(Ae().mAeShort.isoMain, 800);
    EXPECT_EQ(Ae().mAeShort.expoMain, 20000);
    EXPECT_EQ(Ae().mAeShort.isoSub, 400);
    EXPECT_EQ(Ae().mAeShort.expoSub, 30000);
    EXPECT_EQ(cap_.CountContaining("SNight AE"), 0);
}

// The stretch divides ISO x time by the floor to get the ISO, raises that to the SuperNight
// minimum, then recomputes the time from the ISO actually used and holds it between expoMin and 2
// s. Working from the truncated ISO keeps the product: 16e6 / 60000 gives 266, and 16e6 / 266
// gives 60150 rather than 60000.
TEST_F(AirawEntryTest, SuperNightLengthensAShortNormalFrameAtConstantBrightness)
{
    struct Case {
        int32_t iso;
        int32_t expoTime;
        int32_t expoMin;
        int32_t faceNum;
        int32_t floorNoFace;
        int32_t minIso;
        int32_t isoMain;
        int32_t expoMain;
        bool stretched;
    };
    // The fourth row also covers large products: 3200 x 1500000 is 4.8e9, which does not fit in 32
    // bits. 4.8e9 / 2500000 gives ISO 1920, whose full time of 2500000 us is then cut to 2000000.
    // The fifth row shows that a time equal to the floor is not stretched.
    const Case cases[] = {
        {800, 20000, 100, 0, 60000, 50, 266, 60150, true},         // 16e6 / 60000, then 16e6 / 266
        {100, 20000, 100, 0, 60000, 50, 50, 40000, true},          // ISO 33 raised to the SuperNight minimum
        {100, 1000, 5000, 0, 60000, 50, 50, 5000, true},           // time 2000 raised to expoMin
        {3200, 1500000, 100, 0, 2500000, 50, 1920, 2000000, true}, // 2.5 s capped at 2 s
        {800, 60000, 100, 0, 60000, 50, 800, 60000, false},        // already at the floor
        {800, 20000, 100, 1, 60000, 50, 800, 20000, false},        // face floor -1 by default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iso << "x" << c.expoTime << " floor " << c.floorNoFace);
        // The records pile up across rows otherwise, and each count below is meant for the current
        // row alone.
        cap_.Clear();
        IspInfoT& isp = Ae().mISP;
        isp.snapShotMode = SNAP_SUPER_NIGHT;
        isp.iso = c.iso;
        isp.expoTime = c.expoTime;
        isp.expoMin = c.expoMin;
        Ae().mFaceNum = c.faceNum;
        // A face switches to a separate floor, so the last row ignores the 60000 us floor that
        // would have stretched the same exposure in the first row.
        Ae().ellipState = ELLIP_STATE_NONE;
        Ae().SNightNormalExpoNoFace = c.floorNoFace;
        Ae().MinISOAutoSuperNight = c.minIso;
        GetAeShort(Ae());
        EXPECT_EQ(Ae().mAeShort.isoMain, c.isoMain);
        EXPECT_EQ(Ae().mAeShort.expoMain, c.expoMain);
        const std::string values = "(" + std::to_string(c.iso) + ", " + std::to_string(c.expoTime) + ") --> (" +
                                   std::to_string(c.isoMain) + ", " + std::to_string(c.expoMain) + ")";
        // Logged whether or not anything was stretched. In a stretched row the "CD" line below
        // contains this text as well, so the count of 1 relies on matching whole messages.
        EXPECT_EQ(cap_.Count("SNight AE " + values, kDebug), 1);
        EXPECT_EQ(cap_.Count("CD SNight AE " + values, kDebug), c.stretched ? 1 : 0);
    }
}

TEST_F(AirawEntryTest, SuperNightWithoutEllipStateOneKeepsTheIspExposure)
{
    IspInfoT& isp = Ae().mISP;
    isp.snapShotMode = SNAP_SUPER_NIGHT;
    isp.iso = 800;
    isp.expoTime = 20000;
    Ae().ellipState = ELLIP_STATE_FULL;
    GetAeShort(Ae());
    EXPECT_EQ(Ae().mAeShort.isoMain, 800);
    EXPECT_EQ(Ae().mAeShort.expoMain, 20000);
    // The summary line appears even without a stretch, with the same pair on both sides of the
    // arrow.
    EXPECT_EQ(cap_.Count("SNight AE (800, 20000) --> (800, 20000)", kDebug), 1);
}

// ---------------------------------------------------------------- EV range

TEST_F(AirawEntryTest, SingleCameraRangeUsesMaxIsoAndHalfASecond)
{
    Ae().mAirawMode = AIRAW_SINGLE;
    Ae().mISP.bandingStep = 0;
    // A valid table of two entries ending at 50 x 100 us. Read by mistake, it would give log2(5000
    // / 1e6), a maximum near -7643, far from the expected 10643.
    Ae().mRHDRTabLen50HZNew = 2;
    Ae().RHDRISOTable50HZNew[1] = 50; // the New tables play no part in this mode
    Ae().RHDRExpoTable50HZNew[1] = 100;
    CalcThValueAiraw(Ae());
    // log2(100 x 100 / (100 x 10000)) = -6.644; log2(3200 x 500000 / 1e6) = 10.644
    EXPECT_EQ(Ae().airawMinEV, -6643);
    EXPECT_EQ(Ae().airawMaxEV, 10643);
    EXPECT_EQ(Ae().exifInfo[EXIF_MIN_EV], -6643);
    EXPECT_EQ(Ae().exifInfo[EXIF_MAX_EV], 10643);
    EXPECT_EQ(cap_.Count("airawMinEV = -6643, airawMaxEV = 10643", kDebug), 1);
}

// In dual mode the maximum comes from the last valid table entry of the mains frequency, its ISO
// limited to maxISO, and the minimum is the larger of the two cameras' own minima. Each camera is
// measured against its own exposure: main 1e6, sub 200 x 10000 = 2e6.
TEST_F(AirawEntryTest, DualCameraRangeUsesTheLastNewTableEntryOfTheMainsFrequency)
{
    struct Case {
        int32_t bandingStep;
        int32_t maxISO;
        int32_t expoMinSub;
        int32_t minEv;
        int32_t maxEv;
        int32_t minEvSub;
    };
    // Third row: the sub minimum 100 x 50000 = 5e6 lies above the sub exposure of 2e6, a positive
    // EV of about 1.3. It is held at 0, and 0 then beats the main camera's -3321.
    const Case cases[] = {
        // 50 Hz: last entry 1600 x 250000 -> log2(400) = 8.644
        {0, 3200, 100, -3321, 8643, -7643},
        // 60 Hz: last entry 800 x 200000, ISO capped at maxISO 400 -> log2(80) = 6.322
        {1, 400, 100, -3321, 6321, -7643},
        // sub minimum brighter than the sub exposure: minEvSub counts as 0
        {0, 3200, 50000, 0, 8643, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bandingStep " << c.bandingStep << " expoMinSub " << c.expoMinSub);
        cap_.Clear();
        QelvoAe& ae = Ae();
        ae.mAirawMode = AIRAW_DUAL;
        ae.mISP.bandingStep = c.bandingStep;
        ae.mISP.maxISO = c.maxISO;
        ae.mISP.expoMin = 1000; // main: log2(100 x 1000 / 1e6) = -3.322
        ae.mISP.isoSub = 200;
        ae.mISP.expoSub = 10000; // sub: log2(100 x 100 / 2e6) = -7.644 unless expoMinSub raises it
        ae.mISP.expoMinSub = c.expoMinSub;
        ae.mRHDRTabLen50HZNew = 3;
        ae.RHDRISOTable50HZNew[2] = 1600;
        ae.RHDRExpoTable50HZNew[2] = 250000;
        // With a length of 3 the last valid index is 2. Taking this entry instead would give
        // log2(1600), so 10643 in place of 8643.
        ae.RHDRISOTable50HZNew[3] = 3200; // beyond the valid length
        ae.RHDRExpoTable50HZNew[3] = 500000;
        ae.mRHDRTabLen60HZNew = 4;
        ae.RHDRISOTable60HZNew[3] = 800;
        ae.RHDRExpoTable60HZNew[3] = 200000;
        CalcThValueAiraw(Ae());
        EXPECT_EQ(ae.airawMinEV, c.minEv);
        EXPECT_EQ(ae.airawMaxEV, c.maxEv);
        // The main minimum is the same in each row since expoMin stays 1000; only the sub value
        // and the final choice between them change.
        EXPECT_EQ(cap_.Count("MCF/FOV minEvMain=-3321, minEvSub=" + std::to_string(c.minEvSub), kDebug), 1);
    }
}

// The counterpart of the rows above, where the main minimum was never the smaller one: here main
// is -9965 and sub -7643, so the sub camera sets the limit.
TEST_F(AirawEntryTest, DualCameraMinimumIsTheLargerOfMainAndSub)
{
    QelvoAe& ae = Ae();
    ae.mAirawMode = AIRAW_DUAL;
    ae.mISP.expoMin = 10; // main: log2(100 x 10 / 1e6) = -9.966
    ae.mISP.isoSub = 200;
    ae.mISP.expoSub = 10000;
    ae.mISP.expoMinSub = 100; // sub: -7.644
    CalcThValueAiraw(Ae());
    EXPECT_EQ(ae.airawMinEV, -7643);
}

// Host values that make a logarithm or a divisor degenerate give saturated, defined results
// (the sanitizer build checks that nothing undefined happens on the way).
TEST_F(AirawEntryTest, DegenerateExposuresGiveDefinedResults)
{
    QelvoAe& ae = Ae();
    ae.mAirawMode = AIRAW_SINGLE;
    // The negative infinity of the logarithm has to be saturated before it becomes an integer,
    // since converting it directly is undefined in C++.
    ae.mISP.expoMin = 0; // log2(0): the range has no lower end
    CalcThValueAiraw(Ae());
    EXPECT_EQ(ae.airawMinEV, INT32_MIN);
    EXPECT_EQ(ae.airawMaxEV, 10643);

    // Zero base ISO with a zero ISO floor: the rounded red exposure divides by 1 and its EV
    // saturates, so the extra-short EV ends at its lowest allowed value.
    ae.mISP.expoMin = 100;
    ae.mAeShort = {0, 20000, 0, 0};
    ae.aeMinISO = 0;
    // A positive red count switches the rounding branch on; without it the zero exposure above
    // would not be used in a division.
    ae.overExpoR = 1;
    int32_t exShort = -3000;
    int32_t longEv = 3000;
    RedOverExpoAdjust(Ae(), 0, -4500, exShort, longEv);
    // The lowest value red rounding may reach without stagger is 1000 below the evMin argument:
    // -4500 - 1000.
    EXPECT_EQ(exShort, -5500);

    // SuperNight stretch with a zero ISO minimum and a tiny exposure: ISO 0, time capped at 2 s.
    ae.mISP.snapShotMode = SNAP_SUPER_NIGHT;
    ae.mISP.iso = 1;
    ae.mISP.expoTime = 100;
    ae.ellipState = ELLIP_STATE_NONE;
    ae.MinISOAutoSuperNight = 0;
    GetAeShort(Ae());
    EXPECT_EQ(ae.mAeShort.isoMain, 0);
    EXPECT_EQ(ae.mAeShort.expoMain, 2000000);
}

// ---------------------------------------------------------------- EV table rows

TEST(InterpEvTabRowTest, BlendsTheRowsAroundTheSelector)
{
    // The third column has a negative odd value to pin the direction of truncation. At selector 81
    // the weight is 3 of 256, so the second column gives (2000 x 253 + 6000 x 3) / 256 = 2046 and
    // the third (-1001 x 253 + 7000 x 3) / 256 = -907, both cut toward zero.
    const int32_t scale[3] = {0, 80, 160};
    const int32_t table[3][3] = {{1000, 2000, 0}, {3000, 2000, -1001}, {5000, 6000, 7000}};
    struct Case {
        int32_t x;
        int32_t row[3];
    };
    const Case cases[] = {
        {-5, {1000, 2000, 0}},     // below the first breakpoint: row 0
        {0, {1000, 2000, 0}},      // at the first breakpoint: row 0
        {80, {3000, 2000, -1001}}, // at a breakpoint: weight 256, the row itself
        {40, {2000, 2000, -500}},  // weight 128; -1001 x 128 / 256 truncates toward zero
        {20, {1500, 2000, -250}},  // weight 64: -1001 x 64 / 256 = -250.25
        {81, {3023, 2046, -907}},  // weight trunc(3.2) = 3: (3000 x 253 + 5000 x 3) / 256
        {160, {5000, 6000, 7000}}, // the last breakpoint
        {500, {5000, 6000, 7000}}, // above all breakpoints: the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x = " << c.x);
        // Preset to a value no row expects, so a column that was not written is noticed.
        int32_t row[3] = {-1, -1, -1};
        // The table is square and handed over as a pointer to its first cell, so its rows must lie
        // one after another in memory.
        ASSERT_EQ(InterpEvTabRow(c.x, scale, &table[0][0], 3, row), 0);
        EXPECT_EQ(row[0], c.row[0]);
        EXPECT_EQ(row[1], c.row[1]);
        EXPECT_EQ(row[2], c.row[2]);
    }
}

// ---------------------------------------------------------------- long frame

TEST_F(AirawEntryTest, LongEvFromDefaultTablesIsCappedAndRecorded)
{
    struct Case {
        int32_t underRatio;
        int32_t aeLV;
        int32_t maxEv;
        int32_t ev;
        int32_t evLongLv;
    };
    // In each row the EV is the table's 4000 limited by the smaller of RHDRlongExpoEV1 (3000) and
    // maxEv. evLongLv is checked as a recorded value: the under-ratio part stays at 222 while the
    // LV part is 300, 100 and 0 at LV 0, 10 and 20.
    const Case cases[] = {
        {100, 0, 5000, 3000, 522}, // 100 / 0.45 + 300; the table's 4000 capped at RHDRlongExpoEV1
        {100, 10, 2000, 2000, 322},
        {100, 20, -500, -500, 222}, // only the table value is raised to 0, not the range limit
        {0, 30, 5000, 3000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "under " << c.underRatio << " LV " << c.aeLV << " maxEv " << c.maxEv);
        cap_.Clear();
        Ae().mISP.aeLV = c.aeLV;
        int32_t ev = -1;
        // The range limit is applied last, so the result may be negative: maxEv -500 yields -500
        // even though the table value itself cannot go below 0.
        ASSERT_EQ(GetLongExpoEv(Ae(), c.underRatio, 0, ev, c.maxEv), 0);
        EXPECT_EQ(ev, c.ev);
        EXPECT_EQ(Ae().exifInfo[EXIF_EV_LONG_TAB], 4000);
        EXPECT_EQ(Ae().exifInfo[EXIF_EV_LONG_LV], c.evLongLv);
        EXPECT_EQ(Ae().exifInfo[EXIF_LONG_EV], c.ev);
        EXPECT_EQ(Field(Ae().mStatInfo.evLongTab), 4000);
        EXPECT_EQ(Field(Ae().mStatInfo.evLongLv), c.evLongLv);
        EXPECT_EQ(Field(Ae().mStatInfo.longExpoEV1), c.ev);
        const std::string line = " underRatio=" + std::to_string(c.underRatio) +
                                 ", overRatio=0, longExpoEV1=" + std::to_string(c.ev) +
                                 ", evLongLv=" + std::to_string(c.evLongLv) + ", evLongTab=4000";
        EXPECT_EQ(cap_.Count(line, kDebug), 1);
    }
}

// Each cell carries its row in the thousands and its column in the hundreds, so the result shows
// which cells were blended. Under 120 and over 40 give 1550: halfway between rows 1 and 2, and
// halfway between columns 0 and 1. A swapped index pair would give a different number.
TEST_F(AirawEntryTest, LongEvInterpolatesRowsByUnderRatioAndColumnsByOverRatio)
{
    QelvoAe& ae = Ae();
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            ae.RHDRlongExpoEvTab[r][c] = 1000 * r + 100 * c; // rows by under, columns by over
        }
    }
    // Lifted above the largest cell, 5500, so that the cap does not hide the interpolated value.
    ae.RHDRlongExpoEV1 = 9000;
    struct Case {
        int32_t under;
        int32_t over;
        int32_t evLongTab;
    };
    const Case cases[] = {
        {0, 0, 0}, {80, 0, 1000}, {120, 0, 1500}, {120, 40, 1550}, {400, 400, 5500}, {900, 900, 5500}, {-3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "under " << c.under << " over " << c.over);
        int32_t ev = 0;
        ASSERT_EQ(GetLongExpoEv(Ae(), c.under, c.over, ev, 20000), 0);
        EXPECT_EQ(Field(ae.mStatInfo.evLongTab), c.evLongTab);
        EXPECT_EQ(ev, c.evLongTab);
    }
    // The recorded table value keeps its sign, while the EV made from it is raised to 0: a long
    // frame is not made darker by the table.
    ae.RHDRlongExpoEvTab[0][0] = -700;
    int32_t ev = 5;
    ASSERT_EQ(GetLongExpoEv(Ae(), 0, 0, ev, 20000), 0);
    EXPECT_EQ(Field(ae.mStatInfo.evLongTab), -700);
    EXPECT_EQ(ev, 0);
}

// ---------------------------------------------------------------- short frame

struct ShortCase {
    // Inputs and results of one short-frame evaluation. tableValue is a positive magnitude and ev
    // the signed outcome; minEv is the lower end of the exposure range.
    const char* name;
    int32_t aeLV;
    int32_t overRatio;
    int32_t tableValue;
    int32_t faceNum;
    int32_t faceEvComp;
    int32_t snapShotMode;
    int32_t minEv;
    int32_t evShortLv;
    int32_t ev;
};

class ShortExpoEvTest : public AirawEntryTest, public ::testing::WithParamInterface<ShortCase> {};

// The larger of the table value and the light-value term is taken, face compensation is added when
// there is a face, and the sum is held between 0 and the cap before it is negated. The range
// minimum comes last: table 5000 is capped to 4000 and becomes -4000, but with minEv -2500 the
// result is -2500.
TEST_P(ShortExpoEvTest, MagnitudeFromTableAndLightValueIsClamped)
{
    const ShortCase& c = GetParam();
    QelvoAe& ae = Ae();
    // With the same value in each cell the interpolation returns it for any pair of ratios, so the
    // rows can vary overRatio without moving the table term.
    for (auto& row : ae.RHDRshortExpoEvTab) {
        for (int32_t& cell : row) {
            cell = c.tableValue;
        }
    }
    ae.mISP.aeLV = c.aeLV;
    ae.mISP.snapShotMode = c.snapShotMode;
    ae.mISP.faceEvComp = c.faceEvComp;
    ae.mFaceNum = c.faceNum;
    int32_t ev = 1;
    ASSERT_EQ(GetShortExpoEv(Ae(), 100, c.overRatio, ev, c.minEv, ae.RHDRshortExpoEvTab), 0);
    EXPECT_EQ(Field(ae.mStatInfo.evShortTab), c.tableValue);
    EXPECT_EQ(Field(ae.mStatInfo.evShortLv), c.evShortLv);
    EXPECT_EQ(ev, c.ev);
    EXPECT_EQ(Field(ae.mStatInfo.shortExpoEV1), c.ev);
    EXPECT_EQ(ae.exifInfo[EXIF_EV_SHORT_TAB], c.tableValue);
    EXPECT_EQ(ae.exifInfo[EXIF_EV_SHORT_LV], c.evShortLv);
    EXPECT_EQ(ae.exifInfo[EXIF_SHORT_EV], c.ev);
}

// The light-value terms fit 2550 - 20 LV - LV x LV / 2, not below 0, plus 50 for each step of
// overRatio up to 10. At LV -20 that is 2550 + 400 - 200 = 2750; with overRatio 7 at LV 0 it is
// 2550 + 350 = 2900, still below the table's 3000.
const ShortCase kShortCases[] = {
    // LV 0: the light-value term alone is 2550, the table's 3000 wins.
    {"DefaultTable", 0, 0, 3000, 0, 0, SNAP_AIRAW, -6000, 2550, -3000},
    {"OverRatioCountsUpToTen", 0, 25, 3000, 0, 0, SNAP_AIRAW, -6000, 3050, -3050},
    {"OverRatioSeven", 0, 7, 3000, 0, 0, SNAP_AIRAW, -6000, 2900, -3000},
    // LV 80: 2550 - 1600 - 3200 < 0 -> 0.
    {"BrightSceneHasNoLightValueTerm", 80, 0, 1200, 0, 0, SNAP_AIRAW, -6000, 0, -1200},
    // LV -20: 2550 + 400 - 200 = 2750.
    {"DarkSceneLightValueTermWins", -20, 0, 1200, 0, 0, SNAP_AIRAW, -6000, 2750, -2750},
    {"NoFaceClampedAtAirawShortExpoEV", 0, 0, 5000, 0, 0, SNAP_AIRAW, -6000, 2550, -4000},
    {"FaceEvCompAdds", 0, 0, 3000, 1, 500, SNAP_AIRAW, -6000, 2550, -3500},
    {"FaceClampedAtAirawShortExpoEVFace", 0, 0, 3000, 1, 2000, SNAP_AIRAW, -6000, 2550, -4000},
    {"RangeMinimumWins", 0, 0, 3000, 0, 0, SNAP_AIRAW, -2000, 2550, -2000},
    {"NegativeFaceCompensationGivesZero", 80, 0, -500, 1, -1000, SNAP_AIRAW, -6000, 0, 0},
    {"OzMoonDayAtMostMinus3000", 80, 0, 1000, 0, 0, SNAP_OZ_MOON_DAY, -6000, 0, -3000},
    {"OzMoonDayRangeMinimumWins", 80, 0, 5000, 0, 0, SNAP_OZ_MOON_DAY, -2500, 0, -2500},
};

INSTANTIATE_TEST_SUITE_P(Cases, ShortExpoEvTest, ::testing::ValuesIn(kShortCases),
                         [](const testing::TestParamInfo<ShortCase>& info) { return std::string(info.param.name); });

// The short table is indexed the other way round from the long one. A test-owned table is passed
// in, which also shows that the function reads its argument and not the context's table.
TEST_F(AirawEntryTest, ShortEvRowsFollowOverRatioAndColumnsUnderRatio)
{
    QelvoAe& ae = Ae();
    int32_t table[7][7];
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            table[r][c] = 3000 + 100 * r + 10 * c; // rows by over, columns by under
        }
    }
    // LV 80 brings the brightness part down to 0. What remains is the over-ratio part, 10 x 50 =
    // 500, too small to beat the table.
    ae.mISP.aeLV = 80;
    int32_t ev = 0;
    // over 90 -> halfway between rows 1 and 2; under 30 -> halfway between columns 0 and 1
    ASSERT_EQ(GetShortExpoEv(Ae(), 30, 90, ev, -9000, table), 0);
    // Row 1.5 adds 150 and column 0.5 adds 5 to the base of 3000. With rows and columns exchanged
    // the sum would be different.
    EXPECT_EQ(Field(ae.mStatInfo.evShortTab), 3155);
    EXPECT_EQ(Field(ae.mStatInfo.evShortLv), 500);
    EXPECT_EQ(ev, -3155);
}

TEST_F(AirawEntryTest, RedOverExposureDarkensTheShortFrameWhenEnabled)
{
    QelvoAe& ae = Ae();
    ae.overExpoR = 2;
    ae.mISP.curLuma = 50;
    // The red EV is 150 per counted block, scaled by aeTarget / curLuma, so a scene darker than
    // its target gets more of it. It is added to the table's 1000, which gives -1600.
    ae.mISP.aeTarget = 100; // 2 x 150 x 100 / 50 = 600
    ae.mISP.rowDepth = 0;
    ae.mISP.aeLV = 80;
    for (auto& row : ae.RHDRshortExpoEvTab) {
        for (int32_t& cell : row) {
            cell = 1000;
        }
    }
    int32_t ev = 0;
    ASSERT_EQ(GetShortExpoEv(Ae(), 0, 0, ev, -6000, ae.RHDRshortExpoEvTab), 0);
    EXPECT_EQ(ev, -1600);
    ae.RedOverExpoAddFlag = 0;
    ASSERT_EQ(GetShortExpoEv(Ae(), 0, 0, ev, -6000, ae.RHDRshortExpoEvTab), 0);
    EXPECT_EQ(ev, -1000);
    // Switched on again so that in the last evaluation the row depth is the only thing that can
    // suppress the red EV.
    ae.RedOverExpoAddFlag = 1;
    ae.mISP.rowDepth = 60; // above ByPassFlkCheckDepthTh: no red EV
    ASSERT_EQ(GetShortExpoEv(Ae(), 0, 0, ev, -6000, ae.RHDRshortExpoEvTab), 0);
    EXPECT_EQ(ev, -1000);
}

// The face add EV is a weight times dr, here 0.8 x 1000, added to the table's 3500. The evaluation
// also sets addEvFlag, and that flag moves the cap from AirawShortExpoEVFace to FaceAddEvMin; with
// the usual cap the result would stop at -4000.
TEST_F(AirawEntryTest, HighHdrFaceAddsEvAndWidensTheFaceCap)
{
    QelvoAe& ae = Ae();
    ae.mISP.aeLV = 999; // at FaceAddEvLvTh
    ae.mISP.dr = 1000;  // 0.8 x 1000
    ae.mFaceNum = 1;
    ae.mISP.faceEvComp = 0;
    for (auto& row : ae.RHDRshortExpoEvTab) {
        for (int32_t& cell : row) {
            cell = 3500;
        }
    }
    int32_t ev = 0;
    ASSERT_EQ(GetShortExpoEv(Ae(), 0, 0, ev, -9000, ae.RHDRshortExpoEvTab), 0);
    EXPECT_TRUE(ae.addEvFlag);
    EXPECT_EQ(ev, -4300); // beyond AirawShortExpoEVFace, within FaceAddEvMin
    EXPECT_EQ(cap_.Count("ShortFrameFaceAddEv = 800, addEvFlag=1", kDebug), 1);
    // Below the first list entry the added EV is 0 and the flag is cleared again, so the narrower
    // cap is back in force for this evaluation.
    ae.mISP.dr = 599; // below DrList[0]
    ASSERT_EQ(GetShortExpoEv(Ae(), 0, 0, ev, -9000, ae.RHDRshortExpoEvTab), 0);
    EXPECT_FALSE(ae.addEvFlag);
    EXPECT_EQ(ev, -3500);
}

TEST_F(AirawEntryTest, FaceAddEvSkipsQuadReadoutAndSuperNightKeepingTheFlag)
{
    QelvoAe& ae = Ae();
    ae.mISP.aeLV = 999;
    ae.mISP.dr = 1000;
    // Set beforehand to see whether a skipped evaluation touches it. A return of 0 alone would not
    // tell a skip from an evaluation that found nothing to add.
    ae.addEvFlag = true;
    std::strncpy(ae.mISP.frameInfoMode, "airawDiffffQuad", sizeof(ae.mISP.frameInfoMode));
    EXPECT_EQ(SetEvOfHighHdrFace(Ae()), 0);
    EXPECT_TRUE(ae.addEvFlag);
    // With this at 0 the quad readout name no longer causes a skip, and the same scene yields 0.8
    // x 1000.
    ae.IsMainQuadNeedFaceEv = 0;
    EXPECT_EQ(SetEvOfHighHdrFace(Ae()), 800);
    ae.addEvFlag = true;
    // A dr of 0 would clear the flag if it were evaluated, so the flag still being true shows that
    // SuperNight returns before dr is looked at.
    ae.mISP.dr = 0;
    ae.mISP.snapShotMode = SNAP_SUPER_NIGHT;
    EXPECT_EQ(SetEvOfHighHdrFace(Ae()), 0);
    EXPECT_TRUE(ae.addEvFlag);
    // Of the three calls only the middle one reached the evaluation, and it alone wrote the line.
    EXPECT_EQ(cap_.CountContaining("ShortFrameFaceAddEv"), 1);
}

TEST_F(AirawEntryTest, FaceAddEvUsesTheStaggerListsInAStaggerCapture)
{
    QelvoAe& ae = Ae();
    ae.mISP.aeLV = 999;
    ae.mISP.dr = 1000;
    // Stagger weights of 0.5 set the two list pairs apart: the same dr of 1000 gives 500 from
    // these lists and 800 from the ordinary ones. Only the stagger flag changes between the two
    // calls.
    for (int i = 0; i < 8; ++i) {
        ae.DrListStagger[i] = 500 + 100 * i;
        ae.DrWeightListStagger[i] = 0.5f;
    }
    ae.mISP.stagger = 1;
    EXPECT_EQ(SetEvOfHighHdrFace(Ae()), 500);
    ae.mISP.stagger = 0;
    EXPECT_EQ(SetEvOfHighHdrFace(Ae()), 800);
}

// ---------------------------------------------------------------- stagger gap and red rounding

struct AdjustCase {
    // The incoming EVs, the flags that steer the adjustment, and the pair expected back. evMin is
    // the floor chosen by the caller.
    const char* name;
    int32_t stagger;
    int32_t gap;
    int32_t evMin;
    int32_t exShortIn;
    int32_t longIn;
    bool addEvFlag;
    int32_t overExpoR;
    int32_t sunset;
    int32_t exShort;
    int32_t longOut;
};

class RedOverExpoAdjustTest : public AirawEntryTest, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(RedOverExpoAdjustTest, ShortEvAndLongSpan)
{
    const AdjustCase& c = GetParam();
    QelvoAe& ae = Ae();
    // A time just below 20000 us, so that rounding down to whole 10000 us steps makes a visible
    // jump.
    ae.mAeShort = {50, 19999, 0, 0};
    ae.mISP.stagger = c.stagger;
    ae.mISP.bandingStep = 0;
    ae.addEvFlag = c.addEvFlag;
    ae.overExpoR = c.overExpoR;
    // The sunset rule is exercised with the scene result and its switch set together; the other
    // rows leave both at 0.
    ae.mISP.finalRecomendPrivRes = c.sunset != 0 ? 8 : 0;
    ae.SunSetUseQelvoAE = c.sunset;
    int32_t exShort = c.exShortIn;
    int32_t longEv = c.longIn;
    // Both EVs are changed in place. The extra-short EV is settled first, since the limit for the
    // long EV is 8000 above it.
    RedOverExpoAdjust(Ae(), c.gap, c.evMin, exShort, longEv);
    EXPECT_EQ(exShort, c.exShort);
    EXPECT_EQ(longEv, c.longOut);
    const std::string line = "ShortEvCalcu, S-N=" + std::to_string(c.gap) +
                             ", shortFrmEv=" + std::to_string(c.exShort) + ", longFrmEv=" + std::to_string(c.longOut) +
                             ", overExpoRState=" + (c.overExpoR > 0 ? "1" : "0");
    EXPECT_EQ(cap_.Count(line, kDebug), 1);
}

// StaggerSpanLimitsTheLongFrame traced: -2000 + -5000 = -7000, raised to the floor -6000, so the
// long frame may reach 8000 - 6000 = 2000 and 4000 is cut to that. When the span leaves more room,
// as with -1000, the limit is EvLongShdrMax: min(7000, 3000).
const AdjustCase kAdjustCases[] = {
    {"NoStaggerKeepsTheTableEv", 0, 0, -4500, -3000, 3000, false, 0, 0, -3000, 3000},
    {"NoStaggerClampedAtEvMin", 0, 0, -4500, -5000, 3000, false, 0, 0, -4500, 3000},
    {"StaggerGapAdds", 1, -3000, -6000, -2000, 3000, false, 0, 0, -5000, 3000},
    // -7000 clamps to -6000; long 4000 >= 8000 - 6000 becomes min(2000, EvLongShdrMax).
    {"StaggerSpanLimitsTheLongFrame", 1, -5000, -6000, -2000, 4000, false, 0, 0, -6000, 2000},
    {"StaggerSpanCappedByEvLongShdrMax", 1, 0, -6000, -1000, 9000, false, 0, 0, -1000, 3000},
    {"StaggerLongBelowSpanStays", 1, 0, -6000, -1000, 2000, false, 0, 0, -1000, 2000},
    {"StaggerSunsetTakesEvMin", 1, 0, -6000, -1000, 2000, false, 0, 1, -6000, 2000},
    {"NoStaggerSunsetTakesEvMin", 0, 0, -4500, -1000, 3000, false, 0, 1, -4500, 3000},
    // Face add EV: the long frame stays within EvShdrMax of the extra-short frame.
    {"FaceAddEvLimitsTheSpan", 0, 0, -7000, -6000, 3000, true, 0, 0, -6000, 2000},
    {"FaceAddEvSpanNotReached", 0, 0, -7000, -4000, 3000, true, 0, 0, -4000, 3000},
    // Red rounding: 50 x 19999 at -0.5 EV -> 50 x 14141 us, rounded down to 10000 us -> -1000.
    {"RedRoundingMayGoOneEvBelowEvMin", 0, 0, -500, -500, 3000, false, 1, 0, -1000, 3000},
    {"RedRoundingInStaggerStopsAtEvMin", 1, 0, -500, -500, 3000, false, 1, 0, -500, 3000},
};

INSTANTIATE_TEST_SUITE_P(Cases, RedOverExpoAdjustTest, ::testing::ValuesIn(kAdjustCases),
                         [](const testing::TestParamInfo<AdjustCase>& info) { return std::string(info.param.name); });

TEST_F(AirawEntryTest, RedRoundingKeepsTheEvWhenTheRoundFlagIsOff)
{
    QelvoAe& ae = Ae();
    ae.mAeShort = {50, 19999, 0, 0};
    ae.overExpoR = 1;
    ae.RedOverExpoRoundFlag = 0;
    // The value already sits on the floor, so a result below -500 could come only from rounding.
    // The logged state is 0 even though a red count is present: it reports whether rounding is
    // active.
    int32_t exShort = -500;
    int32_t longEv = 3000;
    RedOverExpoAdjust(Ae(), 0, -500, exShort, longEv);
    EXPECT_EQ(exShort, -500);
    EXPECT_EQ(cap_.Count("ShortEvCalcu, S-N=0, shortFrmEv=-500, longFrmEv=3000, overExpoRState=0", kDebug), 1);
}

TEST_F(AirawEntryTest, RedRoundingRecomputesFromAFlickerAlignedTime)
{
    QelvoAe& ae = Ae();
    ae.mAeShort = {100, 30000, 0, 0};
    ae.overExpoR = 1;
    // 100 x 30000 at -0.5 EV: ISO 70, 2121320 / 70 = 30304 us, rounded down to 30000 us.
    int32_t exShort = -500;
    int32_t longEv = 3000;
    RedOverExpoAdjust(Ae(), 0, -4500, exShort, longEv);
    // The time is 30000 us on both sides and cancels, leaving the ISO ratio. log2(0.7) is -0.5146
    // and comes out as -515, so this EV is not cut toward zero as the range limits are.
    EXPECT_EQ(exShort, -515); // log2(70 / 100)
}

// ---------------------------------------------------------------- whole EV step

TEST_F(AirawEntryTest, ShortLongFrameEvWithDefaultTables)
{
    QelvoAe& ae = Ae();
    ae.underRatioRaw = 100;
    ae.overRatioRaw = 0;
    // The range is wide enough on both sides that the tables and their own caps decide the result.
    ae.airawMaxEV = 5000;
    ae.airawMinEV = -6000;
    // Both variables are passed in holding their caps and come back with the computed EVs; the
    // extra-short one moves from its cap to the table's -3000.
    int32_t longEv = ae.RHDRlongExpoEV1;
    int32_t exShort = ae.AirawShortExpoEV;
    ASSERT_EQ(GetShortLongFrameEv(Ae(), longEv, exShort), 0);
    EXPECT_EQ(longEv, 3000);
    EXPECT_EQ(exShort, -3000);
    EXPECT_EQ(Field(ae.mStatInfo.evLongTab), 4000);
    EXPECT_EQ(Field(ae.mStatInfo.evShortTab), 3000);
    EXPECT_EQ(Field(ae.mStatInfo.evShortLv), 2550);
    EXPECT_EQ(cap_.Count("use 4evTab for ES frame", kInfo), 1);
}

TEST_F(AirawEntryTest, ShortLongFrameEvInAStaggerCaptureUsesTheShdrTableAndTheGap)
{
    QelvoAe& ae = Ae();
    ae.mISP.stagger = 1;
    // At LV 0 the light-value term of 2550 would beat the table's 2000 and hide which table was
    // read.
    ae.mISP.aeLV = 80;
    ae.mISP.isoSub = 100;
    ae.mISP.expoSub = 1250; // 3 EV below 100 x 10000
    for (auto& row : ae.AirawShdrshortEvTab) {
        for (int32_t& cell : row) {
            cell = 2000;
        }
    }
    ae.airawMaxEV = 5000;
    ae.airawMinEV = -9000;
    int32_t longEv = 3000;
    int32_t exShort = -4000;
    ASSERT_EQ(GetShortLongFrameEv(Ae(), longEv, exShort), 0);
    EXPECT_EQ(exShort, -5000); // -2000 from the table, -3000 gap; EvShortBroadValue -6000 not reached
    EXPECT_EQ(longEv, 3000);   // 3000 >= 8000 - 5000: min(3000, EvLongShdrMax)
    EXPECT_EQ(cap_.Count("use SHDR evTab for ES frame, gap between S and L is -3000", kInfo), 1);
}

// A zero sub exposure has no logarithm to build a gap from, so the gap is reported as 0 and the
// EVs are those of a capture without a sub camera.
TEST_F(AirawEntryTest, ShortLongFrameEvWithoutSubExposureHasNoGap)
{
    QelvoAe& ae = Ae();
    ae.mISP.isoSub = 0;
    ae.mISP.expoSub = 0;
    ae.airawMaxEV = 5000;
    ae.airawMinEV = -6000;
    int32_t longEv = 3000;
    int32_t exShort = -4000;
    ASSERT_EQ(GetShortLongFrameEv(Ae(), longEv, exShort), 0);
    EXPECT_EQ(exShort, -3000);
    EXPECT_EQ(cap_.Count("ShortEvCalcu, S-N=0, shortFrmEv=-3000, longFrmEv=3000, overExpoRState=0", kDebug), 1);
}

// One scene with its expected extra-short and short EVs. The sub camera runs at ISO 100, so
// expoSub over 10000 us alone sets the gap: 5000 us is -1000 and 1250 us is -3000.
struct ColorCase {
    const char* name;
    int32_t stagger;
    int32_t staggerInPreview;
    int32_t expoSub; // sub ISO 100, main 100 x 10000
    int32_t food;
    int32_t overExpoR;
    int32_t redProtectDrTh;
    int32_t isHdr;
    int32_t exShort;
    int32_t shortEv;
    bool redProtect;
};

class CalcAirawEvColorTest : public AirawEntryTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(CalcAirawEvColorTest, SceneRulesForTheExtraShortAndShortFrame)
{
    const ColorCase& c = GetParam();
    QelvoAe& ae = Ae();
    MidGreyHistogram();
    ae.mAirawMode = AIRAW_SINGLE;
    // LV and dr lie just above the red-protection limits used in the table, so a row turns
    // protection off through one field without touching these two.
    ae.mISP.aeLV = 1000;
    ae.mISP.dr = 1000;
    ae.mISP.rowDepth = 100; // no red EV on the short frame
    ae.mISP.isHdr = c.isHdr;
    ae.mISP.stagger = c.stagger;
    ae.staggerInPreview = c.staggerInPreview;
    ae.mISP.isoSub = 100;
    ae.mISP.expoSub = c.expoSub;
    ae.mISP.finalRecomendRes = c.food != 0 ? 7 : 0;
    ae.FoodUseQelvoAE = c.food;
    ae.overExpoR = c.overExpoR;
    // Rounding the red exposure would move the EV off the table's 4000; with it off, the rows see
    // only the scene limits.
    ae.RedOverExpoRoundFlag = 0;
    ae.RedProtectDrTh = c.redProtectDrTh;
    ae.FaceAddEvLvTh = 2000; // no face add EV
    for (auto& row : ae.RHDRshortExpoEvTab) {
        for (int32_t& cell : row) {
            cell = 4000;
        }
    }
    for (auto& row : ae.AirawShdrshortEvTab) {
        for (int32_t& cell : row) {
            cell = 4000;
        }
    }
    int32_t longEv = 3000;
    int32_t exShort = -4000;
    int32_t shortEv = -4000;
    // The three EVs are updated in place. Without stagger the short frame repeats the extra-short
    // one after the scene limits are applied; with stagger it is taken from the sub exposure.
    ASSERT_EQ(CalcAirawEvColor(Ae(), longEv, exShort, shortEv), 0);
    EXPECT_EQ(ae.redProtect, c.redProtect);
    EXPECT_EQ(exShort, c.exShort);
    EXPECT_EQ(shortEv, c.shortEv);
    EXPECT_EQ(
        cap_.Count("exShortFrmEv=" + std::to_string(c.exShort) + ", shortFrmEv=" + std::to_string(c.shortEv), kDebug),
        1);
}

// StaggerSubFiveEvBelow: 312 us is about -5 EV, so -4000 - 5000 is held at -6000 and the short EV
// at -4000. StaggerFoodDarkSub: food would limit the extra-short frame to -2500, but the sub frame
// is at -3000, and the extra-short frame follows it down so that it is not the brighter of the
// two.
const ColorCase kColorCases[] = {
    {"PlainShortRepeatsExtraShort", 0, 0, 0, 0, 0, 999, 0, -4000, -4000, false},
    {"FoodLimitsTheExtraShortFrame", 0, 0, 0, 1, 0, 999, 0, -2500, -2500, false},
    {"RedProtectLiteMinimum", 0, 0, 0, 0, 1, 999, 0, -3000, -3000, true},
    {"RedProtectOffInHdrScenes", 0, 0, 0, 0, 1, 999, 1, -4000, -4000, false},
    // dr is compared unsigned: a threshold of -1 is never exceeded.
    {"RedProtectDrThresholdUnsigned", 0, 0, 0, 0, 1, -1, 0, -4000, -4000, false},
    {"FoodWinsOverRedProtect", 0, 0, 0, 1, 1, 999, 0, -2500, -2500, true},
    // Stagger: the short frame is the sub frame, clamped to [-4000, 0].
    {"StaggerShortIsTheSubFrame", 1, 0, 5000, 0, 0, 999, 0, -5000, -1000, false},
    {"StaggerSubFiveEvBelow", 1, 0, 312, 0, 0, 999, 0, -6000, -4000, false},
    {"StaggerSubBrighterThanMain", 1, 0, 20000, 0, 0, 999, 0, -3000, 0, false},
    {"StaggerFood", 1, 0, 5000, 1, 0, 999, 0, -2500, -1000, false},
    {"StaggerFoodDarkSub", 1, 0, 1250, 1, 0, 999, 0, -3000, -3000, false},
    {"StaggerRedProtect", 1, 0, 5000, 0, 1, 999, 0, -1000, -1000, true},
    // Stagger shown in preview: the sub frame is used, the SHDR table and gap are not.
    {"StaggerInPreview", 0, 1, 5000, 0, 0, 999, 0, -4000, -1000, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, CalcAirawEvColorTest, ::testing::ValuesIn(kColorCases),
                         [](const testing::TestParamInfo<ColorCase>& info) { return std::string(info.param.name); });

// ---- AIRAW frame EVs where one step depends on a flag or mode set by an earlier one: the face
// add EV feeding the extra-short floor and the long span, the strict red-protection
// thresholds, and the EV range outside the single-camera mode.

// Main and sub camera at the same exposure: no stagger gap.
class AirawFlagsTest : public AirawEntryTest {
protected:
    void SetUp() override
    {
        AirawEntryTest::SetUp();
        // Equal exposures give a gap of log2(1) = 0, so turning stagger on in these tests changes
        // the table and the limits but adds nothing to the EV.
        Ae().mISP.isoSub = 100;
        Ae().mISP.expoSub = 10000;
    }
    // Fills the ordinary and the stagger table alike, so a row gets the same table term whichever
    // one the capture mode selects.
    void FillShortTables(int32_t value)
    {
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 7; ++c) {
                Ae().RHDRshortExpoEvTab[r][c] = value;
                Ae().AirawShdrshortEvTab[r][c] = value;
            }
        }
    }
};

// ---------------------------------------------------------------- floor of the extra-short frame

struct FloorCase {
    // flagBefore and flagAfter bracket the evaluation: the floor has to follow the flag as it
    // stands after the short EV was computed, not as it was on entry.
    const char* name;
    int32_t snapShotMode;
    int32_t stagger;
    uint32_t dr;
    bool flagBefore; // addEvFlag left by an earlier capture
    int32_t tableValue;
    bool flagAfter;
    int32_t exShort;
    int32_t longEv;
};

class ExtraShortFloorTest : public AirawFlagsTest, public ::testing::WithParamInterface<FloorCase> {};

// One face, LV 999 (at FaceAddEvLvTh, no light-value term), default long table: long EV 3000.
TEST_P(ExtraShortFloorTest, FloorFollowsTheFaceAddEvOfThisEvaluation)
{
    const FloorCase& c = GetParam();
    QelvoAe& ae = Ae();
    ae.mISP.snapShotMode = c.snapShotMode;
    ae.mISP.stagger = c.stagger;
    ae.mISP.aeLV = 999;
    ae.mISP.dr = c.dr;
    ae.mFaceNum = 1;
    // Widened so that a table value of 6000 gets past the face cap; at -4000 it would be cut there
    // and the choice between the floors could not be seen.
    ae.AirawShortExpoEVFace = -6000;
    ae.addEvFlag = c.flagBefore;
    ae.underRatioRaw = 100;
    ae.overRatioRaw = 0;
    ae.airawMaxEV = 5000;
    ae.airawMinEV = -9000;
    FillShortTables(c.tableValue);
    int32_t longEv = ae.RHDRlongExpoEV1;
    int32_t exShort = ae.AirawShortExpoEV;
    // Here the order of steps matters: the short EV is evaluated first and updates addEvFlag, then
    // the floor and the long span are chosen from it. Choosing the floor first would let the stale
    // flag of the second row give -6000 instead of -4500.
    ASSERT_EQ(GetShortLongFrameEv(Ae(), longEv, exShort), 0);
    EXPECT_EQ(ae.addEvFlag, c.flagAfter);
    EXPECT_EQ(exShort, c.exShort);
    EXPECT_EQ(longEv, c.longEv);
}

// SuperNight row: the flag survives, so the floor is FaceAddEvMin -7000 and the table's -6000
// passes unclamped. The same flag limits the long frame to 8000 - 6000 = 2000. With the flag
// false, as in the second row, the same table value ends at -4500 and the long frame keeps 3000.
const FloorCase kFloorCases[] = {
    // dr 4000: face add EV 0.8 x 4000 = 3200, so -6200; the floor is FaceAddEvMin -7000 and
    // the long frame stays within EvShdrMax: 8000 - 6200 = 1800.
    {"FaceAddEvWidensTheFloorAndLimitsTheSpan", SNAP_AIRAW, 0, 4000, false, 3000, true, -6200, 1800},
    // A flag left by an earlier capture is cleared first: EvShortNarrowValue -4500 applies.
    {"StaleFlagIsClearedBeforeTheFloorIsChosen", SNAP_AIRAW, 0, 0, true, 6000, false, -4500, 3000},
    // SuperNight does not evaluate the face add EV, so the earlier flag still selects the floor.
    {"SuperNightKeepsTheEarlierFlag", SNAP_SUPER_NIGHT, 0, 0, true, 6000, true, -6000, 2000},
    // Stagger: EvShortBroadValue -6000; 3000 >= 8000 - 6000 gives min(2000, EvLongShdrMax).
    {"StaggerUsesTheBroadFloor", SNAP_AIRAW, 1, 0, false, 6000, false, -6000, 2000},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExtraShortFloorTest, ::testing::ValuesIn(kFloorCases),
                         [](const testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- red protection thresholds

TEST_F(AirawFlagsTest, RedProtectionNeedsBothThresholdsExceeded)
{
    struct Case {
        int32_t aeLV;
        uint32_t dr;
        bool redProtect;
        int32_t exShort;
    };
    // Both comparisons are strict: 500 against a threshold of 500 does not count as exceeded. When
    // either fails, the table's -4000 stands.
    const Case cases[] = {
        {501, 501, true, -3000}, // NormalLiteEFrameEvMin
        {500, 501, false, -4000},
        {501, 500, false, -4000},
    };
    QelvoAe& ae = Ae();
    uint32_t* hist = ae.mHdrpStat[0].statistics.rawHist;
    for (int i = 0; i < QAE_HIST_BINS; ++i) {
        hist[i] = i == 128 ? 10000 : 0;
    }
    ae.mAirawMode = AIRAW_SINGLE;
    // Red blocks are present in each row, so the thresholds alone decide whether protection
    // applies.
    ae.overExpoR = 1;
    ae.RedOverExpoRoundFlag = 0;
    ae.mISP.rowDepth = 100; // no red EV on the extra-short frame
    ae.RedProtectLvTh = 500;
    ae.RedProtectDrTh = 500;
    FillShortTables(4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LV " << c.aeLV << " dr " << c.dr);
        ae.mISP.aeLV = c.aeLV;
        ae.mISP.dr = c.dr;
        // The call overwrites all three, so they are set again for each row; carrying them over
        // would start a row from the previous result.
        int32_t longEv = ae.RHDRlongExpoEV1;
        int32_t exShort = ae.AirawShortExpoEV;
        int32_t shortEv = ae.AirawShortExpoEV;
        ASSERT_EQ(CalcAirawEvColor(Ae(), longEv, exShort, shortEv), 0);
        EXPECT_EQ(ae.redProtect, c.redProtect);
        EXPECT_EQ(exShort, c.exShort);
        EXPECT_EQ(shortEv, c.exShort);
    }
}

// ---------------------------------------------------------------- EV range without an AIRAW mode

// Only the single-camera mode takes maxISO x 500 ms; any other mode value (here the initial -1,
// as when a SuperNight or pre-Ellip path gets here first) reads the New table, without the sub.
TEST_F(AirawFlagsTest, RangeOutsideTheSingleCameraModeUsesTheNewTable)
{
    QelvoAe& ae = Ae();
    // The test depends on the context starting without a chosen mode, so this is checked before
    // any value is prepared.
    ASSERT_EQ(ae.mAirawMode, -1);
    ae.mISP.bandingStep = 0;
    ae.mISP.expoMin = 1000;    // log2(100 x 1000 / 1e6) = -3.322
    // 100 x 5000 over 100 x 10000 is -1 EV. As the larger of the two minima it would replace the
    // main camera's -3321, which makes a wrong read of the sub visible.
    ae.mISP.expoMinSub = 5000; // the sub's -1000 would win if it were read
    ae.mRHDRTabLen50HZNew = 3;
    ae.RHDRISOTable50HZNew[2] = 1600;
    ae.RHDRExpoTable50HZNew[2] = 250000; // log2(400) = 8.644
    CalcThValueAiraw(Ae());
    EXPECT_EQ(ae.airawMinEV, -3321);
    EXPECT_EQ(ae.airawMaxEV, 8643);
    // The line with both minima belongs to the dual-camera branch; its absence shows that this
    // mode shares the table lookup but not the sub comparison.
    EXPECT_EQ(cap_.CountContaining("MCF/FOV"), 0);
}

} // namespace

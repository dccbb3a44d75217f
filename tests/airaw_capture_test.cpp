// Whole AIRAW captures through SetFrameExpo, checked against frame plans worked out by hand.
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "case_table.h"
#include "frame_record.h"
#include "QelvoAeStateInfo.h"
#include "QelvoAEV2.h"
#include "QelvoAeTypes.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

using qae_test::Field;
using qae_test::operator<<;

constexpr int kDebug = LOG_DEBUG;
constexpr int kWarn = LOG_WARN;
constexpr int kError = LOG_ERROR;

using Plan = EVCompISOExpoTime[5];

void ExpectPlan(const EVCompISOExpoTime* got, const Plan& want, const char* camera)
{
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::Message() << camera << " frame " << i);
        EXPECT_EQ(got[i].frameType, want[i].frameType);
        EXPECT_EQ(got[i].evComp, want[i].evComp);
        EXPECT_EQ(got[i].iso, want[i].iso);
        EXPECT_EQ(got[i].expoTime, want[i].expoTime);
    }
    // Slot 5 is never produced: it keeps the cleared value.
    EXPECT_EQ(got[5].frameType, 0);
    EXPECT_EQ(got[5].evComp, 0);
    EXPECT_EQ(got[5].iso, 0);
    EXPECT_EQ(got[5].expoTime, 0);
}

struct CaptureCase {
    const char* name;
    const char* tuning;
    void (*setup)(CaptureBuilder&);
    Plan main;
    bool dual;
    Plan sub;
    int32_t bandingValue;
};

// Defaults of the builder: ISO 400 x 20 ms, LV 60, 50 Hz, mid-tone histogram, expoMin 10 us.
// Without faces, red blocks or table changes the EVs are long 3000 (table 4000 capped at
// RHDRlongExpoEV1), extra-short = short -3000 (table 3000; the LV term is 0 at LV 60).
// The normal frame repeats the ISP exposure and is moved to ISO 399 x 20050 us by the preset step.
const CaptureCase kCaptures[] = {
    {"SingleCameraDefaults",
     "<AEConfig/>",
     [](CaptureBuilder&) {},
     // ES: 8e6 / 8 at the ISO floor 50 -> 20000 us; long: 8x at 400 is 160 ms, so 33 ms at
     // ISO min(64e6 / 33000, 1600) = 1600 and 64e6 / 1600 = 40000 us.
     {{0, 0, 400, 20000}, {1, -3000, 50, 20000}, {2, -3000, 50, 20000}, {3, 0, 399, 20050}, {4, 3000, 1600, 40000}},
     false,
     {},
     0},
    {"DualCamera",
     "<AEConfig/>",
     [](CaptureBuilder& b) { b.Mode(SNAP_AIRAW_FOV).Sub(800, 10000); },
     // The default New tables end at 100 x 10000, so airawMaxEV is -3000: the long EV comes out
     // -3000 and the split raises it to 2000 (at least 2000 for the FOV snapshot). Long: 4x is
     // 80 ms -> 33 ms at ISO 969, 32e6 / 969 = 33023 us, aligned to 30000 us: EV 1861.
     {{0, 0, 400, 20000}, {1, -3000, 50, 20000}, {2, -3000, 50, 20000}, {3, 0, 399, 20050}, {4, 1861, 969, 30000}},
     true,
     // Sub: ES by ISO (800 / 8 = 100), which the short frame repeats (split by time it would be
     // 800 x 1250 us); long by time, normal moved off the ISP's 800 x 10000.
     {{0, 0, 800, 10000}, {1, -3000, 100, 10000}, {2, -3000, 100, 10000}, {3, 0, 799, 10012}, {4, 1861, 800, 36325}},
     0},
    {"StaggerHdr",
     "<AEConfig/>",
     [](CaptureBuilder& b) { b.Stagger(400, 2500); },
     // Gap -3000 on the SHDR table's -3000 gives -6000 (EvShortBroadValue); the 8 EV span then
     // limits the long EV to 2000. The short frame is the sensor's stagger frame.
     {{0, 0, 400, 20000}, {1, -6000, 50, 2500}, {2, -3000, 400, 2500}, {3, 0, 399, 20050}, {4, 1861, 969, 30000}},
     false,
     {},
     0},
    {"StaggerIgnoresTheAirawSwitch",
     "<AEConfig><Global><callQAEForAiraw>0</callQAEForAiraw></Global></AEConfig>",
     [](CaptureBuilder& b) { b.Stagger(400, 2500); },
     {{0, 0, 400, 20000}, {1, -6000, 50, 2500}, {2, -3000, 400, 2500}, {3, 0, 399, 20050}, {4, 1861, 969, 30000}},
     false,
     {},
     0},
    {"RedOverExposure",
     "<AEConfig><Global><isOpenAwb>1</isOpenAwb></Global></AEConfig>",
     [](CaptureBuilder& b) { b.Block(100, 600, 100, 100).Block(200, 600, 100, 100); },
     // Two red blocks add 300 (-3300). Rounded: ISO 50, 812252 / 50 = 16245 us rounded down to
     // 10000 us, so -4000 (allowed down to EvShortNarrowValue - 1000). No flicker alignment of
     // the ES frame; the long time is rounded down.
     {{0, 0, 400, 20000}, {1, -4000, 50, 10000}, {2, -4000, 50, 10000}, {3, 0, 399, 20050}, {4, 3000, 1600, 40000}},
     false,
     {},
     0},
    {"RedOverExposureLiteLimits",
     "<AEConfig><Global><isOpenAwb>1</isOpenAwb></Global></AEConfig>",
     [](CaptureBuilder& b) { b.Lv(1000).Dr(1000).Block(100, 600, 100, 100).Block(200, 600, 100, 100); },
     // LV and dr above the red-protection thresholds: ES -3000 (NormalLiteEFrameEvMin), long EV
     // LiteLongFrameEvMax 500: 28284 us rounded down to 20000 us is the ISP exposure, so the
     // preset moves it like the normal frame and the order repair lifts its EV to 1.
     {{0, 0, 400, 20000}, {1, -3000, 50, 20000}, {2, -3000, 50, 20000}, {3, 0, 399, 20050}, {4, 1, 399, 20050}},
     false,
     {},
     0},
    {"Banding50Hz",
     "<AEConfig><RHDRControl><BandingCheckTag>1</BandingCheckTag></RHDRControl></AEConfig>",
     [](CaptureBuilder& b) {
         b.Main(50, 40000);
         b.Meta().rowDepth = 20; // weight 128 between BandingRowDepth1 10 and BandingRowDepth2 30
     },
     // ES 50 x 5000 us blended halfway to 10000 us: 7500 us, ISO 250000 / 7500 held at 50.
     // Long: ISO cap 6 x 50 = 300, 16e6 / 300 = 53333 us aligned to 50000 us.
     // Normal at aeMinISO: moved up to ISO 51, 2e6 / 51 = 39215 us.
     {{0, 0, 50, 40000}, {1, -2415, 50, 7500}, {2, -2415, 50, 7500}, {3, 0, 51, 39215}, {4, 2907, 300, 50000}},
     false,
     {},
     128},
    {"Banding60Hz",
     "<AEConfig><RHDRControl><BandingCheckTag>1</BandingCheckTag></RHDRControl></AEConfig>",
     [](CaptureBuilder& b) {
         b.Main(50, 40000);
         b.Meta().rowDepth = 20;
         b.Meta().bandingStep = 1;
         b.Meta().frequency = 120;
     },
     // Halfway between 5000 us and one 120 Hz period (8333 us): 6666 us.
     {{0, 0, 50, 40000}, {1, -2585, 50, 6666}, {2, -2585, 50, 6666}, {3, 0, 51, 39215}, {4, 2907, 300, 50000}},
     false,
     {},
     128},
    {"SportsCapLongFrameNotShorterThanTheNormalFrame",
     "<AEConfig/>",
     [](CaptureBuilder& b) {
         b.Main(800, 33333);
         b.Frame().isSportsCap = 1; // LV 60 is not above HighLightLvThreshold: the 30 ms limit
     },
     // The 30 ms limit lies below the 33 333 us normal frame, so the long frame is capped at the
     // normal frame's time; that reaches 33 ms, so the gain takes the rest: ISO min(6 x 800, 1600),
     // 33 333 us aligned to 30000 us, EV log2(1600 x 30000 / (799 x 33374)) = 848 above the
     // normal frame (moved off the ISP exposure to 799 x 33374 us by the preset step).
     // ES: ISO 800 / 8 = 100 at 33 333 us aligned to 30000 us, its ISO 3333300 / 30000 = 111.
     // The short frame repeats it: aligned by time alone it would keep ISO 100 (-3152), below
     // the ES frame, and the order check would log an error and copy it into the ES frame.
     {{0, 0, 800, 33333}, {1, -3001, 111, 30000}, {2, -3001, 111, 30000}, {3, 0, 799, 33374}, {4, 848, 1600, 30000}},
     false,
     {},
     0},
    {"SportsCapForcesTheOwnPath",
     "<AEConfig><Global><callQAEForAiraw>0</callQAEForAiraw></Global></AEConfig>",
     [](CaptureBuilder& b) { b.FrameInfoMode("airawSportsCap"); },
     {{0, 0, 400, 20000}, {1, -3000, 50, 20000}, {2, -3000, 50, 20000}, {3, 0, 399, 20050}, {4, 3000, 1600, 40000}},
     false,
     {},
     0},
};

class AirawCaptureTest : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(AirawCaptureTest, FramePlan)
{
    const CaptureCase& c = GetParam();
    ScopedContext ctx(c.tuning);
    ASSERT_TRUE(ctx.Ok());
    LogCapture cap;
    CaptureBuilder b;
    c.setup(b);
    ASSERT_EQ(b.Run(), 0);
    ExpectPlan(b.Out().mainFrames, c.main, "main");
    if (c.dual) {
        ExpectPlan(b.Out().subFrames, c.sub, "sub");
    } else {
        const Plan cleared{};
        ExpectPlan(b.Out().subFrames, cleared, "sub");
    }
    const QelvoAe& ae = ctx.Ctx();
    EXPECT_EQ(ae.mAirawMode, c.dual ? 5 : 2);
    EXPECT_EQ(ae.exifInfo[EXIF_BANDING_VALUE], c.bandingValue);
    EXPECT_EQ(Field(ae.mStatInfo.bandingValue), c.bandingValue);
    EXPECT_EQ(cap.Count("QAEV2_AIRAW, bandingValue:" + std::to_string(c.bandingValue), kDebug), 1);
    // None of these plain captures has frames out of order for the final check to repair.
    EXPECT_EQ(cap.CountContaining("the same with", kError), 0);
}

INSTANTIATE_TEST_SUITE_P(Captures, AirawCaptureTest, ::testing::ValuesIn(kCaptures),
                         [](const testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.name); });

TEST(AirawCaptureRecordTest, EvRangeAndTableTermsAreRecorded)
{
    ScopedContext ctx;
    ASSERT_TRUE(ctx.Ok());
    CaptureBuilder b;
    b.Common().tripod = 1;
    b.Common().algoType = 4;
    ASSERT_EQ(b.Run(), 0);
    const QelvoAe& ae = ctx.Ctx();
    // log2(100 x 10 / 8e6) and log2(3200 x 500000 / 8e6), in thousandths, truncated.
    const int32_t words[][2] = {
        {EXIF_MIN_EV, -12965},   {EXIF_MAX_EV, 7643},       {EXIF_LONG_EV, 3000},  {EXIF_SHORT_EV, -3000},
        {EXIF_BANDING_VALUE, 0}, {EXIF_ALGO_TYPE, 4},       {EXIF_AIRAW_MODE, 2},  {EXIF_EV_LONG_TAB, 4000},
        {EXIF_EV_LONG_LV, 0},    {EXIF_EV_SHORT_TAB, 3000}, {EXIF_EV_SHORT_LV, 0}, {EXIF_TRIPOD, 1},
    };
    for (const auto& w : words) {
        EXPECT_EQ(ae.exifInfo[w[0]], w[1]) << "word " << w[0];
    }
    EXPECT_EQ(Field(ae.mStatInfo.evLongTab), 4000);
    EXPECT_EQ(Field(ae.mStatInfo.evLongLv), 0);
    EXPECT_EQ(Field(ae.mStatInfo.longExpoEV1), 3000);
    EXPECT_EQ(Field(ae.mStatInfo.evShortTab), 3000);
    EXPECT_EQ(Field(ae.mStatInfo.evShortLv), 0);
    EXPECT_EQ(Field(ae.mStatInfo.shortExpoEV1), -3000);
    EXPECT_EQ(ae.mUseQaeAiraw, 1);
    EXPECT_EQ(ae.mUseQaeShdr, -1);
}

TEST(AirawCaptureRecordTest, DualCaptureWithoutSubIsoRunsAsSingleCamera)
{
    ScopedContext ctx;
    ASSERT_TRUE(ctx.Ok());
    LogCapture cap;
    CaptureBuilder b;
    b.Mode(SNAP_AIRAW_FOV).Sub(0, 10000);
    ASSERT_EQ(b.Run(), 0);
    const QelvoAe& ae = ctx.Ctx();
    EXPECT_EQ(ae.mAirawMode, 2);
    EXPECT_EQ(ae.exifInfo[EXIF_AIRAW_MODE], 2);
    EXPECT_EQ(std::string(ae.mStatInfo.runMessage), "AIRAW_MCF, expoTimeSub(10000) or ISOSub(0) == 0");
    EXPECT_EQ(cap.Count("AIRAW_MCF, expoTimeSub(10000) or ISOSub(0) == 0", kWarn), 1);
    const Plan single = {
        {0, 0, 400, 20000}, {1, -3000, 50, 20000}, {2, -3000, 50, 20000}, {3, 0, 399, 20050}, {4, 3000, 1600, 40000}};
    ExpectPlan(b.Out().mainFrames, single, "main");
    const Plan cleared{};
    ExpectPlan(b.Out().subFrames, cleared, "sub");
}

// ---------------------------------------------------------------- pass-through

class AirawPassThroughTest : public ::testing::Test {
protected:
    AirawPassThroughTest() : ctx_("<AEConfig><Global><callQAEForAiraw>0</callQAEForAiraw></Global></AEConfig>") {}
    ScopedContext ctx_;
    LogCapture cap_;
    CaptureBuilder b_;
};

TEST_F(AirawPassThroughTest, SingleCameraHandsTheIspPlanThrough)
{
    ASSERT_TRUE(ctx_.Ok());
    ASSERT_EQ(b_.Run(), 0);
    EXPECT_EQ(std::memcmp(b_.Out().mainFrames, b_.Frame().baseAe.mainFrames, sizeof(b_.Out().mainFrames)), 0);
    const Plan cleared{};
    ExpectPlan(b_.Out().subFrames, cleared, "sub");
    EXPECT_EQ(ctx_.Ctx().mUseQaeAiraw, 0);
    EXPECT_EQ(cap_.CountContaining("QAEV2_AIRAW"), 0);
    EXPECT_EQ(cap_.Count("frame type: 1, evComp:-4000, isoOut: 400, expoOut:  1250", kDebug), 1);
}

TEST_F(AirawPassThroughTest, DualCameraHandsBothPlansThrough)
{
    ASSERT_TRUE(ctx_.Ok());
    b_.Mode(SNAP_AIRAW_FOV).Sub(800, 10000).FrameInfoMode("airawHighRes");
    for (int i = 0; i < QAE_FRAME_SLOTS; ++i) {
        b_.Frame().baseAe.subFrames[i] = b_.Frame().baseAe.mainFrames[i];
        b_.Frame().baseAe.subFrames[i].iso = 800;
    }
    ASSERT_EQ(b_.Run(), 0);
    EXPECT_EQ(ctx_.Ctx().mAirawMode, 5);
    EXPECT_EQ(std::memcmp(b_.Out().mainFrames, b_.Frame().baseAe.mainFrames, sizeof(b_.Out().mainFrames)), 0);
    EXPECT_EQ(std::memcmp(b_.Out().subFrames, b_.Frame().baseAe.subFrames, sizeof(b_.Out().subFrames)), 0);
}

TEST_F(AirawPassThroughTest, PlanOfAnotherModeIsNotHandedThrough)
{
    ASSERT_TRUE(ctx_.Ok());
    b_.Frame().baseAe.baseAeMode = 5;
    ASSERT_EQ(b_.Run(), 0);
    EXPECT_EQ(ctx_.Ctx().mUseQaeAiraw, 1);
    EXPECT_EQ(cap_.Count("baseAeMode(5) != mIspMode(1), use QelvoAE.", kWarn), 1);
    EXPECT_EQ(b_.Out().mainFrames[4].iso, 1600);
}

} // namespace

// Whole moon captures (snapshot mode 10) through SetFrameExpo: the own plan with and without a
// tripod, the pass-through of the ISP's plan, and the captures that cannot be metered.
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "QelvoAeStateInfo.h"
#include "QelvoAeTypes.h"
#include "capture_builder.h"
#include "case_table.h"
#include "context_fixture.h"
#include "frame_record.h"
#include "log_capture.h"

namespace {

using qae_test::Expo;
using qae_test::Field; // also for the byte-packed EXIF area
using qae_test::operator<<;

// A 50 Hz table of one valid entry, which initialisation replaces by the built-in pair
// (50/10000, 400/10000, 800/20000, 1600/30000, 2000/40000, 2500/50000, 3200/60000).
const char* const BUILT_IN_50HZ_TUNING =
    "<AEConfig><RHDRControl><RHDRISOTable50HZ1>0</RHDRISOTable50HZ1></RHDRControl></AEConfig>";

class MoonCapture : public ::testing::Test {
protected:
    explicit MoonCapture(const std::string& xml = "<AEConfig/>") : ctx_(xml) {}

    void SetUp() override
    {
        ASSERT_TRUE(ctx_.Ok());
        cb_.Mode(SNAP_OZ_MOON).Lv(30);
        // A night sky with the moon: 80 % dark, 0.3 % clipped.
        uint32_t* moon = cb_.Frame().statistics.moonHist;
        std::memset(moon, 0, sizeof(cb_.Frame().statistics.moonHist));
        moon[5] = 800000;
        moon[150] = 197000;
        moon[255] = 3000;
    }
    QelvoAe& Ae()
    {
        return ctx_.Ctx();
    }
    QelvoAEStatInfoT Stat()
    {
        EXPECT_TRUE(cb_.HasStat());
        return cb_.Stat();
    }
    void ExpectFrames(const Expo (&expected)[5])
    {
        for (int32_t slot = PREVIEW_FRAME; slot <= LONG_FRAME; ++slot) {
            EXPECT_EQ(cb_.Out().mainFrames[slot].frameType, slot);
            EXPECT_EQ(qae_test::Of(cb_.Out().mainFrames[slot]), expected[slot]) << "slot " << slot;
        }
    }

    ScopedContext ctx_;
    CaptureBuilder cb_;
};

class MoonCaptureBuiltInTable : public MoonCapture {
protected:
    MoonCaptureBuiltInTable() : MoonCapture(BUILT_IN_50HZ_TUNING) {}
};

// ---------------------------------------------------------------- the own plan

TEST_F(MoonCapture, PlanIsMeteredOnTheSubCamera)
{
    // The main camera sees the dark sky, the sub camera the moon; the sync ratio brings the sub
    // camera's 4e5 to 5e5 for the main one, which the flat default table (ISO 100) turns into 5 ms.
    cb_.Main(800, 40000).Sub(100, 4000);
    cb_.Frame().baseAe.aeSyncRatio = 1.25f;
    LogCapture cap;
    ASSERT_EQ(cb_.Run(), RET_OK);

    // Long: the default table's 4000 limited to OzMoonLongExpoEV; short: the table's 3000 beats
    // the light-value term (1500 at LV 30, + 3 x 50 for the clipped share).
    const Expo plan[5] = {
        {800, 40000, 6000}, // the ISP's exposure, 6 EV above the moon's base
        {50, 1250, -3000},  // 1/8 of the base: the ISO floor first, then the time
        {50, 1250, -3000},  // the second short frame equals the first
        {100, 5000, 0},     // the table exposure of the metered light
        {100, 40000, 3000}, // 3 EV longer, well inside OzMoonLongFrmTimeMax
    };
    ExpectFrames(plan);
    EXPECT_EQ(Ae().mUseQaeOzMoon, 1);
    EXPECT_EQ(Ae().mAeShort.isoSub, 100);
    EXPECT_EQ(Ae().mAeShort.expoSub, 4000);

    // Histogram ratios of the moon histogram, not of the raw one.
    EXPECT_EQ(Ae().underRatioRaw, 800);
    EXPECT_EQ(Ae().overRatioRaw, 3);
    // Down to ISO 100 x 100 us on the sub camera; up to ISO 3200 x 0.5 s on the main one.
    EXPECT_EQ(Ae().exifInfo[EXIF_MIN_EV], -5321);
    EXPECT_EQ(Ae().exifInfo[EXIF_MAX_EV], 5643);
    EXPECT_EQ(Ae().exifInfo[EXIF_LONG_EV], 3000);
    EXPECT_EQ(Ae().exifInfo[EXIF_SHORT_EV], -3000);
    EXPECT_EQ(Ae().exifInfo[EXIF_EV_LONG_TAB], 4000);
    EXPECT_EQ(Ae().exifInfo[EXIF_EV_LONG_LV], 1777);
    EXPECT_EQ(Ae().exifInfo[EXIF_EV_SHORT_TAB], 3000);
    EXPECT_EQ(Ae().exifInfo[EXIF_EV_SHORT_LV], 1650);

    const QelvoAEStatInfoT stat = Stat();
    EXPECT_STREQ(stat.snapShotModeName, "OZ_MOON");
    EXPECT_EQ(Field(stat.useQaeOzMoon), 1);
    EXPECT_EQ(Field(stat.evRangeWords[2]), -5321);
    EXPECT_EQ(Field(stat.evRangeWords[3]), 5643);
    EXPECT_EQ(Field(stat.longExpoEV1), 3000);
    EXPECT_EQ(Field(stat.shortExpoEV1), -3000);
    EXPECT_EQ(cap.Count("run func fail"), 0);
    EXPECT_EQ(cap.Count("lumMaster = 500000.00, otpRatio = 1.25", LOG_DEBUG), 1);
}

TEST_F(MoonCaptureBuiltInTable, TripodTradesIsoForTimeAndLiftsTheLongFrameLimit)
{
    // 6e7 falls between 1600 x 30000 and 2000 x 40000: ISO 1500 at 40 ms. No sync ratio given.
    cb_.Main(1600, 50000).Sub(2000, 30000);
    cb_.Frame().baseAe.aeSyncRatio = 0.0f;
    struct Case {
        const char* name;
        int32_t tripod;
        Expo plan[5];
    };
    const Case cases[] = {
        {"handheld: the long frame stops at OzMoonLongFrmTimeMax",
         0,
         {{1600, 50000, 415}, {187, 40000, -3004}, {187, 40000, -3004}, {1500, 40000, 0}, {1500, 250000, 2644}}},
        {"tripod: a third of the ISO for three times the time, and up to 1 s for the long frame",
         1,
         {{1600, 50000, 415}, {62, 120000, -3012}, {62, 120000, -3012}, {500, 120000, 0}, {500, 960000, 3000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cb_.Common().tripod = c.tripod;
        ASSERT_EQ(cb_.Run(), RET_OK);
        ExpectFrames(c.plan);
        EXPECT_EQ(Field(Stat().tripod), c.tripod);
    }
}

TEST_F(MoonCapture, EmptyMoonHistogramMeansNoClippingAndNoShadows)
{
    cb_.Main(800, 40000).Sub(100, 4000);
    std::memset(cb_.Frame().statistics.moonHist, 0, sizeof(cb_.Frame().statistics.moonHist));
    ASSERT_EQ(cb_.Run(), RET_OK);
    EXPECT_EQ(Ae().histTotal, 1);
    EXPECT_EQ(Ae().overRatioRaw, 0);
    EXPECT_EQ(Ae().underRatioRaw, 0);
    EXPECT_EQ(Ae().exifInfo[EXIF_EV_SHORT_LV], 1500) << "no clipped share adds to the LV 30 term";
    EXPECT_EQ(Ae().exifInfo[EXIF_EV_LONG_LV], 0);
    // Row 0, column 0 of both default tables.
    EXPECT_EQ(Ae().exifInfo[EXIF_EV_LONG_TAB], 4000);
    EXPECT_EQ(Ae().exifInfo[EXIF_LONG_EV], 3000);
    EXPECT_EQ(Ae().exifInfo[EXIF_EV_SHORT_TAB], 3000);
    EXPECT_EQ(cb_.Out().mainFrames[SHORT_FRAME].evComp, -3000);
}

TEST_F(MoonCapture, ZeroCameraLimitsSaturateTheReachInsteadOfOverflowing)
{
    // No shortest main exposure and no sub ISO ceiling from the host: log2(0) on both ends.
    cb_.Main(800, 40000).Sub(100, 4000);
    cb_.Meta().expoMin = 0;
    cb_.Meta().maxISOSub = 0;
    ASSERT_EQ(cb_.Run(), RET_OK);
    EXPECT_EQ(Ae().airawMinEV, -5321) << "the sub camera's floor; the main one is unbounded";
    EXPECT_EQ(Ae().airawMaxEV, std::numeric_limits<int32_t>::min()) << "no ISO to brighten with";
    EXPECT_EQ(Ae().exifInfo[EXIF_LONG_EV], std::numeric_limits<int32_t>::min());
    // The shared split still asks 2 EV of the long frame: 16 ms, aligned to the 20 ms flicker step.
    EXPECT_EQ(cb_.Out().mainFrames[LONG_FRAME].expoTime, 20000);
    EXPECT_EQ(cb_.Out().mainFrames[LONG_FRAME].evComp, 2322);
    EXPECT_EQ(cb_.Out().mainFrames[SHORT_FRAME].evComp, -3000);
}

// A moon capture the library computed stores its words with the picture, also as the first
// capture of the context: the moon path decides no AIRAW or Ellip sub-mode, and the picture used
// to go out with 32 zero words until some other capture had run.
TEST_F(MoonCapture, ExifAreaCarriesTheMoonWordsFromTheFirstCapture)
{
    cb_.Main(800, 40000).Sub(100, 4000);
    ASSERT_EQ(cb_.Run(), RET_OK);
    ASSERT_EQ(Ae().mAirawMode, AIRAW_MODE_UNSET);
    ASSERT_EQ(Ae().mEllipMode, ELLIP_MODE_UNSET);
    const int32_t version = cb_.Out().exif.exifVersion;
    EXPECT_EQ(version, 30047);
    EXPECT_EQ(Field(cb_.Out().exif.exifEv[SUPER_SHORT_FRAME]), -3000);
    for (int32_t w = 0; w < EXIF_INFO_WORDS; ++w) {
        EXPECT_EQ(Field(cb_.Out().exif.exifInfo[w]), Ae().exifInfo[w]) << "word " << w;
    }
    // The values of PlanIsMeteredOnTheSubCamera, and the scene words of the moon capture.
    const int32_t words[][2] = {
        {EXIF_MIN_EV, -5321},     {EXIF_MAX_EV, 5643},         {EXIF_LONG_EV, 3000},      {EXIF_SHORT_EV, -3000},
        {EXIF_EV_LONG_TAB, 4000}, {EXIF_EV_LONG_LV, 1777},     {EXIF_EV_SHORT_TAB, 3000}, {EXIF_EV_SHORT_LV, 1650},
        {EXIF_OVER_RATIO_RAW, 3}, {EXIF_UNDER_RATIO_RAW, 800}, {EXIF_AE_LV, 30},          {EXIF_FREQUENCY, 100},
    };
    for (const auto& w : words) {
        EXPECT_EQ(Field(cb_.Out().exif.exifInfo[w[0]]), w[1]) << "word " << w[0];
    }
}

// A moon capture that hands the ISP's plan through decided nothing: in a fresh context its
// picture carries no words, until a capture decides a sub-mode.
TEST(MoonExifTest, PassThroughCaptureCarriesNoWordsUntilAModeIsDecided)
{
    ScopedContext ctx("<AEConfig><Global><callQAEForOzMoon>0</callQAEForOzMoon></Global></AEConfig>");
    ASSERT_TRUE(ctx.Ok());
    CaptureBuilder cb;
    cb.Mode(SNAP_OZ_MOON).Main(800, 40000).Sub(100, 4000).Lv(30);
    ASSERT_EQ(cb.Run(), RET_OK);
    ASSERT_EQ(ctx.Ctx().mUseQaeOzMoon, 0);
    for (int32_t w = 0; w < EXIF_INFO_WORDS; ++w) {
        EXPECT_EQ(Field(cb.Out().exif.exifInfo[w]), 0) << "word " << w;
    }
    CaptureBuilder airaw;
    ASSERT_EQ(airaw.Run(), RET_OK);
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(Field(cb.Out().exif.exifInfo[EXIF_AE_LV]), 30);
    EXPECT_EQ(Field(cb.Out().exif.exifInfo[EXIF_AIRAW_MODE]), AIRAW_SINGLE);
}

// ---------------------------------------------------------------- gating

TEST(MoonGating, ConfiguredPassThroughHandsOutTheIspPlan)
{
    struct Case {
        const char* name;
        int32_t callQae;
        int32_t baseAeMode;
        int32_t useQae;
    };
    const Case cases[] = {
        {"pass-through configured", 0, SNAP_OZ_MOON, 0},
        {"only 1 asks for the own plan", 2, SNAP_OZ_MOON, 0},
        {"a plan made for another mode is no moon plan", 0, SNAP_AIRAW, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedContext ctx("<AEConfig><Global><callQAEForOzMoon>" + std::to_string(c.callQae) +
                          "</callQAEForOzMoon></Global></AEConfig>");
        ASSERT_TRUE(ctx.Ok());
        CaptureBuilder cb;
        cb.Mode(SNAP_OZ_MOON).Main(800, 40000).Sub(100, 4000);
        cb.Frame().baseAe.baseAeMode = c.baseAeMode;
        LogCapture cap;
        ASSERT_EQ(cb.Run(), RET_OK);
        EXPECT_EQ(ctx.Ctx().mUseQaeOzMoon, c.useQae);
        const bool passed =
            std::memcmp(cb.Out().mainFrames, cb.Frame().baseAe.mainFrames, sizeof(cb.Out().mainFrames)) == 0;
        EXPECT_EQ(passed, c.useQae == 0);
        EXPECT_EQ(cap.Count("useQelvoAE=" + std::to_string(c.callQae == 1 ? 1 : 0), LOG_DEBUG), 1);
        EXPECT_EQ(cap.Count("baseAeMode(1) != mIspMode(10), use QelvoAE.", LOG_WARN),
                  c.baseAeMode == SNAP_AIRAW ? 1 : 0);
        EXPECT_EQ(cap.Count("frame type: 4, evComp: 2000, isoOut: 400, expoOut: 80000", LOG_DEBUG),
                  c.useQae == 0 ? 1 : 0);
    }
}

// ---------------------------------------------------------------- captures that cannot be metered

struct BadMeteringCase {
    const char* name;
    std::function<void(CaptureBuilder&)> tweak;
    const char* condition;
};

class MoonBadMetering : public MoonCapture, public ::testing::WithParamInterface<BadMeteringCase> {};

TEST_P(MoonBadMetering, CaptureFailsWithoutWritingAFrame)
{
    cb_.Main(800, 40000).Sub(100, 4000);
    GetParam().tweak(cb_);
    std::memset(cb_.Out().mainFrames, 0x5A, sizeof(cb_.Out().mainFrames));
    cb_.Out().statInfo = nullptr;
    for (int32_t& w : Ae().exifInfo) {
        w = 77;
    }
    LogCapture cap;
    EXPECT_EQ(cb_.Run(), RET_ERR);
    EXPECT_EQ(cap.Count(std::string(GetParam().condition) + " is true, return ERROR!", LOG_ERROR), 1);
    // The moon plan, the moon entry and both driver levels.
    EXPECT_EQ(cap.Count("run func fail", LOG_ERROR), 4);
    for (const EVCompISOExpoTime& f : cb_.Out().mainFrames) {
        EXPECT_EQ(f.frameType, 0);
        EXPECT_EQ(f.evComp, 0);
        EXPECT_EQ(f.iso, 0);
        EXPECT_EQ(f.expoTime, 0);
    }
    for (int32_t w = 0; w < EXIF_INFO_WORDS; ++w) {
        EXPECT_EQ(Ae().exifInfo[w], 77) << "word " << w;
    }
    EXPECT_EQ(cb_.Out().statInfo, nullptr);
}

const char* const SUB_EXPOSURE = "mISP.isoSub <= 0 || mISP.expoSub <= 0";
const char* const SYNC_RATIO = "aeSyncRatio < 0 || !isfinite(aeSyncRatio)";

INSTANTIATE_TEST_SUITE_P(
    Inputs, MoonBadMetering,
    ::testing::Values(BadMeteringCase{"NoSubCamera", [](CaptureBuilder& cb) { cb.Sub(0, 0); }, SUB_EXPOSURE},
                      BadMeteringCase{"ZeroSubIso", [](CaptureBuilder& cb) { cb.Sub(0, 4000); }, SUB_EXPOSURE},
                      BadMeteringCase{"ZeroSubExposure", [](CaptureBuilder& cb) { cb.Sub(100, 0); }, SUB_EXPOSURE},
                      BadMeteringCase{"NegativeSubIso", [](CaptureBuilder& cb) { cb.Sub(-100, 4000); }, SUB_EXPOSURE},
                      BadMeteringCase{"NegativeSyncRatio",
                                      [](CaptureBuilder& cb) { cb.Frame().baseAe.aeSyncRatio = -1.0f; }, SYNC_RATIO},
                      BadMeteringCase{"NanSyncRatio",
                                      [](CaptureBuilder& cb) {
                                          cb.Frame().baseAe.aeSyncRatio = std::numeric_limits<float>::quiet_NaN();
                                      },
                                      SYNC_RATIO},
                      BadMeteringCase{"InfiniteSyncRatio",
                                      [](CaptureBuilder& cb) {
                                          cb.Frame().baseAe.aeSyncRatio = std::numeric_limits<float>::infinity();
                                      },
                                      SYNC_RATIO},
                      // The host's ISO survives the intake check but not the seamless rescaling.
                      BadMeteringCase{"MainIsoRescaledToZero",
                                      [](CaptureBuilder& cb) {
                                          cb.Main(1, 40000).FrameInfoMode("HighRes");
                                          cb.Frame().expoRatioForSeamless = 1000;
                                      },
                                      "mISP.iso <= 0 || mISP.expoTime <= 0"}),
    qae_test::CaseName<BadMeteringCase>);

} // namespace

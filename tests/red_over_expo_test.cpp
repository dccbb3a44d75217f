// Red over-exposure scan of the Bayer grid.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "case_table.h"
#include "QelvoAe.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

using qae_test::operator<<;

// Y of a block from its (unclamped) levels, as the scan forms it.
uint32_t Luma(uint32_t r, uint32_t g, uint32_t b)
{
    // The weights 19, 38 and 7 add up to 64, so a grey block keeps its level, and the 32 rounds to
    // nearest before the shift. Levels 255, 200, 200 give 13877 >> 6 = 216.
    return (19 * r + 38 * g + 7 * b + 32) >> 6;
}

// Holds one context and one capture for a whole test, so a test can scan several times and see
// which results start afresh and which carry over.
class RedScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ctx.Ok());
        // The scan leaves its results alone while isOpenAwb is 0, so every test starts with it on.
        ctx.Ctx().isOpenAwb = 1;
        // 0xEE is neither 0 nor 1, so a flag the scan never wrote can be told from one it cleared.
        cb.Out().redOverExpo = 0xEE;
    }
    QelvoAe& Ae()
    {
        return ctx.Ctx();
    }
    int32_t Scan()
    {
        return CalAwbInfo(Ae(), cb.Frame().awbStatistics, RecordPlan(cb.Out()).Plan());
    }

    LocalContext ctx;
    CaptureBuilder cb;
};

// ---------------------------------------------------------------- thresholds

struct ThresholdCase {
    const char* name;
    bool isHdr;
    bool stagger;
    // May be null, which keeps the default limits. The test checks this before the call, because
    // calling an empty std::function throws.
    std::function<void(QelvoAe&)> tune;
    uint32_t r, g, b; // block levels
    bool counted;
};

// Joins the shared fixture to the case parameter. Each case starts from a fresh context, so limits
// tuned by one case don't reach the next.
class RedThresholdTest : public RedScan, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(RedThresholdTest, CountsStrongRedWithModerateGreenBlueAndLuma)
{
    const ThresholdCase& tc = GetParam();
    Ae().mISP.isHdr = tc.isHdr ? 1 : 0;
    Ae().mISP.stagger = tc.stagger ? 1 : 0;
    if (tc.tune) {
        tc.tune(Ae());
    }
    cb.Block(100, tc.r, tc.g, tc.b);
    ASSERT_EQ(Scan(), RET_OK);
    // The block counts here even when a limit rejects it, so an overExpoR of 0 comes from the
    // limits and not from a skipped block.
    EXPECT_EQ(Ae().awbBlock, 1);
    EXPECT_EQ(Ae().overExpoR, tc.counted ? 1 : 0) << "luma " << Luma(tc.r, tc.g, tc.b);
}

auto SetLumaLimits(int32_t plain, int32_t lite)
{
    // Captures by copy, because the returned lambda is called after the two parameters are gone.
    return [plain, lite](QelvoAe& ae) {
        ae.ChOverMinTh = plain;
        ae.ChOverMinLiteTh = lite;
    };
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RedThresholdTest,
    ::testing::Values(
        // Defaults: red above 254, green and blue below 220, luma above 210.
        ThresholdCase{"ClippedRed", false, false, nullptr, 255, 200, 200, true},
        ThresholdCase{"RedNotClipped", false, false, nullptr, 254, 200, 200, false},
        ThresholdCase{"GreenAtLimit", false, false, nullptr, 255, 220, 200, false},
        ThresholdCase{"GreenBelowLimit", false, false, nullptr, 255, 219, 200, true},
        ThresholdCase{"BlueAtLimit", false, false, nullptr, 255, 200, 220, false},
        ThresholdCase{"LumaTooLow", false, false, nullptr, 255, 150, 150, false},
        // With HDR the red limit takes the Lite value, the other three the plain ones.
        ThresholdCase{"HdrUsesLiteRed", true, false, [](QelvoAe& ae) { ae.ChOverLiteTh = 250; }, 252, 200, 200, true},
        ThresholdCase{"NoHdrUsesPlainRed", false, false, [](QelvoAe& ae) { ae.ChOverLiteTh = 250; }, 252, 200, 200,
                      false},
        ThresholdCase{"HdrUsesPlainGreen", true, false,
                      [](QelvoAe& ae) {
                          // A green limit of 150 would reject green 180, so the block counts only
                          // if HDR reads the plain limit of 220.
                          ae.ChOverGLiteTh = 150;
                          // The luma of 255, 180, 200 is 204, under the default limit of 210.
                          // Without lower limits luma would reject the block and hide the green
                          // choice.
                          SetLumaLimits(100, 100)(ae);
                      },
                      255, 180, 200, true},
        ThresholdCase{"NoHdrUsesLiteGreen", false, false,
                      [](QelvoAe& ae) {
                          // Same limits and block as the case above with HDR off: green 180 is not
                          // below 150, and luma 204 passes 100, so green alone rejects it.
                          ae.ChOverGLiteTh = 150;
                          SetLumaLimits(100, 100)(ae);
                      },
                      255, 180, 200, false},
        ThresholdCase{"HdrUsesPlainBlue", true, false, [](QelvoAe& ae) { ae.ChOverBLiteTh = 150; }, 255, 200, 200,
                      true},
        ThresholdCase{"NoHdrUsesLiteBlue", false, false, [](QelvoAe& ae) { ae.ChOverBLiteTh = 150; }, 255, 200, 200,
                      false},
        ThresholdCase{"HdrUsesPlainLuma", true, false, SetLumaLimits(200, 220), 255, 200, 200, true},
        ThresholdCase{"NoHdrUsesLiteLuma", false, false, SetLumaLimits(200, 220), 255, 200, 200, false},
        // Stagger lowers green, blue and luma by the stagger step (10 by default), never red.
        ThresholdCase{"StaggerLowersGreen", false, true, nullptr, 255, 212, 100, false},
        ThresholdCase{"NoStaggerGreen", false, false, nullptr, 255, 212, 100, true},
        ThresholdCase{"StaggerLowersBlue", false, true, nullptr, 255, 200, 215, false},
        ThresholdCase{"StaggerLowersLuma", false, true, nullptr, 255, 190, 150, true},
        ThresholdCase{"NoStaggerLuma", false, false, nullptr, 255, 190, 150, false},
        ThresholdCase{"StaggerKeepsRed", false, true,
                      [](QelvoAe& ae) {
                          // Red 250 is not above 250. Were red lowered by the step too, its limit
                          // would be 150 and the block would count.
                          ae.ChOverTh = 250;
                          // The step of 100 leaves green and blue limits of 120 and a luma limit
                          // of 110. Levels of 100 and a luma of 145 pass these, so only red can
                          // reject.
                          ae.ChOverMinStaggerLiteTh = 100;
                      },
                      250, 100, 100, false},
        // The stagger step follows the HDR choice too.
        ThresholdCase{"HdrStaggerStep", true, true,
                      [](QelvoAe& ae) {
                          // A step of 30 lowers the luma limit from 210 to 180, just under this
                          // block's luma of 181. With the Lite step of 0 it would be rejected.
                          ae.ChOverMinStaggerTh = 30;
                          ae.ChOverMinStaggerLiteTh = 0;
                      },
                      255, 150, 150, true},
        ThresholdCase{"LiteStaggerStep", false, true,
                      [](QelvoAe& ae) {
                          // Without HDR the step is 0, the luma limit stays at 210, and the same
                          // luma of 181 is rejected.
                          ae.ChOverMinStaggerTh = 30;
                          ae.ChOverMinStaggerLiteTh = 0;
                      },
                      255, 150, 150, false}),
    [](const ::testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- levels and counters

TEST_F(RedScan, LevelsUseTheGainsAndLumaSeesTheUnclampedRed)
{
    // Red sum per pixel 5000 with equal gains: 5000 * 256 / 256 / 16 = 312, clamped to 255.
    AwbBlockT& blk = cb.Frame().awbStatistics.blocks[7];
    blk.pixelCount = 10;
    blk.rSum = 5000 * 10;
    // A sum is level x 16 x pixel count, so this reads back as level 200.
    blk.gSum = 200 * 16 * 10;
    blk.bSum = 200 * 16 * 10;
    ASSERT_EQ(Scan(), RET_OK);
    EXPECT_EQ(Ae().rHist[255], 1);
    EXPECT_EQ(Ae().overExpoR, 1);
    EXPECT_EQ(Ae().redOverMaxR, 255);
    EXPECT_EQ(Ae().redOverMaxG, 200);
    EXPECT_EQ(Ae().redOverMaxB, 200);
    EXPECT_EQ(Ae().redOverMaxY, static_cast<int32_t>(Luma(312, 200, 200))); // 233, not the clamped 216

    // Green and blue of 100 leave the luma at 163, below its limit: not counted.
    blk.gSum = 100 * 16 * 10;
    blk.bSum = 100 * 16 * 10;
    ASSERT_EQ(Scan(), RET_OK);
    // The counters start again with each scan: this was 1 after the first one, and the histogram
    // bin below stays at 1 instead of reaching 2.
    EXPECT_EQ(Ae().overExpoR, 0);
    EXPECT_EQ(Ae().rHist[255], 1);
}

TEST_F(RedScan, GainsScaleRedAndBlueAndAZeroDivisorCountsAsOne)
{
    struct Case {
        // gainG is the divisor for red and blue, and green itself takes no gain. The second case
        // gives 640 * 512 / 256 / 16 = 80.
        uint32_t gainR, gainG, gainB;
        int redLevel;
    };
    // A block whose red sum per pixel is 640: level = 640 * red gain / divisor / 16.
    const Case cases[] = {
        {256, 256, 256, 40}, {512, 256, 256, 80}, {256, 512, 256, 20}, {1, 0, 1, 40}, // divisor 0 treated as 1
    };
    for (const Case& c : cases) {
        cb.Gains(c.gainR, c.gainG, c.gainB);
        cb.Block(0, 40, 100, 30);
        ASSERT_EQ(Scan(), RET_OK);
        EXPECT_EQ(Ae().rHist[c.redLevel], 1) << c.gainR << "/" << c.gainG;
        EXPECT_EQ(Ae().awbBlock, 1);
    }
    // Blue follows its own gain: blue 100 * 3 = 300 clamps to 255 and fails its limit.
    cb.Gains(256, 256, 768);
    cb.Block(0, 255, 219, 100);
    ASSERT_EQ(Scan(), RET_OK);
    EXPECT_EQ(Ae().overExpoR, 0);
    // The same block with equal gains has blue 100 and luma 217 and passes every limit, so the
    // blue gain alone caused the rejection above.
    cb.Gains(256, 256, 256);
    ASSERT_EQ(Scan(), RET_OK);
    EXPECT_EQ(Ae().overExpoR, 1);
}

TEST_F(RedScan, HistogramCountsEveryNonEmptyBlockAndSkipsEmptyOnes)
{
    for (int i = 0; i < 3; ++i) {
        cb.Block(i, 10, 10, 10);
    }
    cb.Block(4000, 100, 10, 10);
    // One pixel is enough: the histogram counts blocks, not pixels, so this block adds 1 to bin
    // 100 like the one before it.
    cb.Block(4095, 100, 10, 10, 1);
    cb.Frame().awbStatistics.blocks[50].rSum = 99999; // pixelCount 0: skipped
    LogCapture cap;
    ASSERT_EQ(Scan(), RET_OK);
    EXPECT_EQ(Ae().awbBlock, 5);
    EXPECT_EQ(Ae().rHist[10], 3);
    EXPECT_EQ(Ae().rHist[100], 2);
    // Empty blocks must not land in bin 0 as if they were black.
    EXPECT_EQ(Ae().rHist[0], 0);
    EXPECT_EQ(cap.Count("awbBlock=5, overExpoR=0, rHist[255]=0", LOG_DEBUG), 1);
}

TEST_F(RedScan, EmptyGridClearsTheCountersAndTheFlag)
{
    // Stale values, so that the zeros below prove the scan cleared them and did not just find them
    // so.
    Ae().overExpoR = 9;
    Ae().awbBlock = 9;
    Ae().rHist[3] = 9;
    ASSERT_EQ(Scan(), RET_OK);
    EXPECT_EQ(Ae().awbBlock, 0);
    EXPECT_EQ(Ae().overExpoR, 0);
    for (int v : Ae().rHist) {
        ASSERT_EQ(v, 0);
    }
    EXPECT_EQ(cb.Out().redOverExpo, 0);
}

TEST_F(RedScan, FrontCameraOrDisabledDetectionLeavesEverythingAlone)
{
    const std::function<void(QelvoAe&)> disable[] = {
        [](QelvoAe& ae) { ae.CameraID = 100; },
        [](QelvoAe& ae) { ae.isOpenAwb = 0; },
    };
    for (const auto& off : disable) {
        // Both switches go back on before one is turned off, so each pass tests a single
        // condition.
        Ae().isOpenAwb = 1;
        Ae().CameraID = 0;
        off(Ae());
        Ae().overExpoR = 7;
        Ae().awbBlock = 8;
        Ae().rHist[255] = 9;
        // This block would count if the scan ran, so the unchanged 7, 8 and 9 show that it did
        // not.
        cb.Block(0, 255, 200, 200);
        cb.Out().redOverExpo = 0xEE;
        ASSERT_EQ(Scan(), RET_OK);
        EXPECT_EQ(Ae().overExpoR, 7);
        EXPECT_EQ(Ae().awbBlock, 8);
        EXPECT_EQ(Ae().rHist[255], 9);
        EXPECT_EQ(cb.Out().redOverExpo, 0xEE);
    }
}

TEST_F(RedScan, FlagNeedsRedInABrightHighRangeScene)
{
    struct Case {
        int32_t aeLV;
        uint32_t dr;
        int32_t lvTh;
        int32_t drTh;
        bool red;
        uint8_t flag;
    };
    // Both comparisons are strict: 1000 passes a threshold of 999, while 999 does not. Read as
    // signed, a range of 0x80000000 would be negative and fail.
    const Case cases[] = {
        {1000, 1000, 999, 999, true, 1},        {999, 1000, 999, 999, true, 0}, {1000, 999, 999, 999, true, 0},
        {1000, 1000, 999, 999, false, 0},       {-5, 1000, -10, 999, true, 1}, // light values compare signed
        {1000, 0x80000000u, 999, 999, true, 1},                                // the range compares unsigned
        {1000, 0xFFFFFFF0u, 999, -1, true, 0}, // a threshold of -1 is the largest unsigned value
    };
    for (const Case& c : cases) {
        Ae().mISP.aeLV = c.aeLV;
        Ae().mISP.dr = c.dr;
        Ae().RedProtectLvTh = c.lvTh;
        Ae().RedProtectDrTh = c.drTh;
        // Red 100 fails the red limit, so no block counts and the flag must be 0 even when light
        // value and range both pass.
        cb.Block(0, c.red ? 255 : 100, 200, 200);
        cb.Out().redOverExpo = 0xEE;
        ASSERT_EQ(Scan(), RET_OK);
        EXPECT_EQ(cb.Out().redOverExpo, c.flag) << "aeLV " << c.aeLV << " dr " << c.dr;
    }
}

TEST_F(RedScan, MaximaAccumulateAcrossCaptures)
{
    cb.Block(0, 255, 200, 200); // Y 216
    ASSERT_EQ(Scan(), RET_OK);
    cb.Block(0, 255, 219, 100); // Y 217
    ASSERT_EQ(Scan(), RET_OK);
    // A pixel count of 0 empties the grid: overExpoR falls to 0, but the maxima stay.
    cb.Block(0, 0, 0, 0, 0); // nothing counted
    ASSERT_EQ(Scan(), RET_OK);
    EXPECT_EQ(Ae().overExpoR, 0);
    EXPECT_EQ(Ae().redOverMaxR, 255);
    // Each maximum is kept on its own: green 219 comes from the second capture and blue 200 from
    // the first.
    EXPECT_EQ(Ae().redOverMaxG, 219);
    EXPECT_EQ(Ae().redOverMaxB, 200);
    EXPECT_EQ(Ae().redOverMaxY, 217);
}

TEST_F(RedScan, HugeSumsWrapWithoutHarm)
{
    AwbBlockT& blk = cb.Frame().awbStatistics.blocks[1];
    blk.pixelCount = 1;
    // With equal gains of 256 the 32-bit product wraps to 0xFFFFFF00. Dividing by 256 and by 16
    // leaves 0xFFFFF, far beyond the last bin, so the clamp must come before the histogram is
    // indexed.
    blk.rSum = 0xFFFFFFFFu;
    blk.gSum = 0xFFFFFFFFu;
    blk.bSum = 0xFFFFFFFFu;
    ASSERT_EQ(Scan(), RET_OK);
    EXPECT_EQ(Ae().awbBlock, 1);
    EXPECT_EQ(Ae().rHist[255], 1); // clamped, not wrapped into the table
    EXPECT_EQ(Ae().overExpoR, 0);  // green and blue clip too
}

} // namespace

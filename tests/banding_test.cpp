// Banding check weights, their gates and bypasses, and the flicker-period snapping.
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "InfoProcess.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

// Exercises CheckBanding through a fixture and the two exposure-time rounding functions through
// plain tests. The fixture prepares a context and a frame plan that pass the gates and bypasses,
// so each test changes only the inputs it studies and calls Weight(), which reads whatever state
// is then set. Results are checked twice, by the returned weight and by the captured log, because
// a weight of 0 alone doesn't tell which gate refused. The rounding tests need no context and run
// on tables of step, time and expected result.
constexpr int32_t FRAME = 1;

// A context with the banding check switched on; defaults: row depth range 10..30,
// luma range 20..30, bypass depths 45 / 80, banding ISO limit 100 (entry 0 of both tables).
class BandingTest : public ::testing::Test {
protected:
    // The expected weights below are worked out from these defaults, so a changed default stops
    // the test here instead of producing puzzling wrong weights. The ISO of 100 sits exactly on
    // the limit, which still passes.
    void SetUp() override
    {
        ASSERT_TRUE(ctx_.Ok());
        ae = &ctx_.Ctx();
        ASSERT_EQ(ae->BandingRowDepth1, 10);
        ASSERT_EQ(ae->BandingRowDepth2, 30);
        ASSERT_EQ(ae->BandingLuma1, 20);
        ASSERT_EQ(ae->BandingLuma2, 30);
        ASSERT_EQ(ae->ByPassFlkCheckDepthTh, 45);
        ASSERT_EQ(ae->BandingRowDepthTh, 80);
        ASSERT_EQ(ae->isOpenBandingCheck, 1);
        ae->BandingCheckTag = 1;
        ae->mAirawMode = AIRAW_SINGLE;
        ae->overExpoR = 0;
        ae->mISP.frequency = 100;
        ae->mISP.bandingStep = 0;
        ae->mISP.curLuma = 25;
        ae->mISP.rowDepth = 20;
        std::memset(&out, 0, sizeof(out));
        out.mainFrames[FRAME].iso = 100;
    }
    int32_t Weight()
    {
        return CheckBanding(*ae, out, FRAME);
    }

    LocalContext ctx_;
    // Points into ctx_, which owns the context; not to be freed here.
    QelvoAe* ae = nullptr;
    FramePlan out;
};

// The row-depth factor rises from 0 at depth 10 to 256 at 30: depth 21 gives 11 * 256 / 20 = 140.
// The luma factor falls from 256 at luma 20 to 128 at 30: luma 25 gives 192. Tag 3 multiplies both
// and divides by 256, so depth 25 with luma -1 gives 192 * 128 / 256 = 96.
TEST_F(BandingTest, WeightByTag)
{
    struct Case {
        int32_t tag;
        int32_t rowDepth;
        int32_t curLuma;
        int32_t expected;
    };
    const Case cases[] = {
        // tag 1: row-depth factor alone
        {1, 20, 25, 128},
        {1, 5, 25, 0},
        {1, 40, 25, 256},
        {1, 21, 200, 140}, // 140.8 truncated; luma ignored
        // tag 3: row depth times luma / 256
        {3, 30, 25, 192},
        {3, 20, 30, 64},
        {3, 40, 10, 256},
        {3, 20, 27, 83}, // 128 * 166 (166.4 truncated) / 256
        {3, 25, -1, 96}, // luma taken as unsigned: far above the range, factor 128
        // tag 2: luma factor alone
        {2, 5, 25, 192},
        {2, 5, 10, 256},
        {2, 90, 40, 128},
        // any other non-zero tag passes the gate but weighs nothing
        {4, 40, 10, 0},
        {-1, 40, 10, 0},
    };
    for (const Case& c : cases) {
        ae->BandingCheckTag = c.tag;
        ae->mISP.rowDepth = c.rowDepth;
        ae->mISP.curLuma = c.curLuma;
        // Only the depth 90 row gets here. The mode is set back after the call so that the
        // following rows run with the bypasses active again.
        if (c.rowDepth > ae->ByPassFlkCheckDepthTh) {
            ae->mAirawMode = AIRAW_MODE_UNSET; // keep the AIRAW bypass out of this table
        }
        EXPECT_EQ(Weight(), c.expected) << "tag " << c.tag << " row " << c.rowDepth << " luma " << c.curLuma;
        ae->mAirawMode = AIRAW_SINGLE;
    }
}

TEST_F(BandingTest, LogsTheWeight)
{
    LogCapture cap;
    ae->BandingCheckTag = 3;
    ae->mISP.rowDepth = 30;
    EXPECT_EQ(Weight(), 192);
    // Level 3 is debug, whereas the gate messages in the next test are expected at 4, info.
    EXPECT_EQ(cap.Count("curLuma: 25 frmType: 1 frequency: 100 rowDepth: 30 weight: 192", 3), 1);
}

TEST_F(BandingTest, GatesLogAtInfoLevel)
{
    struct Case {
        const char* what;
        int32_t iso;
        int32_t frequency;
        int32_t tag;
        std::string message;
    };
    const Case cases[] = {
        {"ISO above the table's first entry", 101, 100, 1, "iso(101) > 100, no need banding check!"},
        {"50 Hz is no flicker frequency", 100, 50, 1, "frequency(50) is not 100 or 120, no need banding check!"},
        {"tag 0", 100, 120, 0, "bandingCheckTag==0, no need banding check!"},
    };
    // Every row sets all three gate inputs, so nothing carries over from the row before, and the
    // fresh capture counts that row's messages alone.
    for (const Case& c : cases) {
        LogCapture cap;
        out.mainFrames[FRAME].iso = c.iso;
        ae->mISP.frequency = c.frequency;
        ae->BandingCheckTag = c.tag;
        EXPECT_EQ(Weight(), 0) << c.what;
        EXPECT_EQ(cap.Count(c.message, 4), 1) << c.what;
    }
    // Counterpart to the refusals: ISO on the limit, 120 Hz and a non-zero tag pass together, with
    // no gate message logged.
    LogCapture cap;
    out.mainFrames[FRAME].iso = 100;
    ae->mISP.frequency = 120;
    ae->BandingCheckTag = 1;
    EXPECT_EQ(Weight(), 128);
    EXPECT_EQ(cap.CountContaining("no need banding check"), 0);
}

// The frequency stays at 100 throughout, so the step alone picks the table. ISO 400 is within the
// raised limit of 800 for step 1, but above the 100 that steps 0 and 2 are held to.
TEST_F(BandingTest, BandingStepOneUsesTheSixtyHertzIsoLimit)
{
    ae->RHDRISOTable60HZ[0] = 800;
    out.mainFrames[FRAME].iso = 400;
    ae->mISP.bandingStep = 1;
    EXPECT_EQ(Weight(), 128);
    ae->mISP.bandingStep = 0;
    EXPECT_EQ(Weight(), 0);
    ae->mISP.bandingStep = 2;
    EXPECT_EQ(Weight(), 0);
}

// Red over-exposure stops the check at depth 10 but no longer at 80 or 90, while the off switch
// still stops it at 90. With the mode unset, a row that would meet several bypasses gets the full
// weight.
TEST_F(BandingTest, AirawBypasses)
{
    struct Case {
        const char* what;
        int32_t airawMode;
        int32_t overExpoR;
        int32_t rowDepth;
        int32_t openCheck;
        int32_t expected;
        const char* message; // nullptr: no bypass message
    };
    const Case cases[] = {
        {"red over-exposure", AIRAW_SINGLE, 1, 10, 1, 0, "overExpoR(1)>0, no need banding check!"},
        {"red over-exposure, deep rows", AIRAW_SINGLE, 1, 90, 1, 256, nullptr},
        {"red over-exposure at the depth threshold", AIRAW_SINGLE, 1, 80, 1, 256, nullptr},
        {"moderately deep rows", AIRAW_SINGLE, 0, 60, 1, 0, "rowdept(60)>th(45), no need banding check)!"},
        {"rows at the bypass depth", AIRAW_SINGLE, 0, 45, 1, 256, nullptr},
        {"check switched off", AIRAW_SINGLE, 0, 20, 0, 0, "openBandingCheck=0, no need banding check!"},
        {"check switched off, deep rows", AIRAW_DUAL, 0, 90, 0, 0, "openBandingCheck=0, no need banding check!"},
        {"before the first AIRAW capture: no bypass", AIRAW_MODE_UNSET, 1, 60, 0, 256, nullptr},
        {"AIRAW mode 0 counts", 0, 1, 10, 1, 0, "overExpoR(1)>0, no need banding check!"},
    };
    for (const Case& c : cases) {
        LogCapture cap;
        ae->mAirawMode = c.airawMode;
        ae->overExpoR = c.overExpoR;
        ae->mISP.rowDepth = c.rowDepth;
        ae->isOpenBandingCheck = c.openCheck;
        EXPECT_EQ(Weight(), c.expected) << c.what;
        if (c.message != nullptr) {
            EXPECT_EQ(cap.Count(c.message, 3), 1) << c.what;
        }
        // Counts at all levels, so a second bypass message in the same call would fail the test
        // too.
        EXPECT_EQ(cap.CountContaining("no need banding check"), c.message != nullptr ? 1 : 0) << c.what;
    }
}

// Expected values follow from counting periods in millionths: 25000 * 100 + 500000 = 3000000 makes
// 3 periods, or 30000, while 24999 falls just short and makes 2. At 120 Hz the period isn't whole,
// so the division comes last: 2 * 1000000 / 120 = 16666. Selector 1 adds nothing before the
// division and so rounds down.
TEST(NormalizedExpoTime, SnapsAboveOnePeriod)
{
    struct Case {
        int32_t step;
        int32_t expoTime;
        int32_t roundSel;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 25000, 0, 30000},  // half a period rounds up
        {0, 25000, 1, 20000},  // round down
        {0, 25000, -1, 30000}, // negative selector rounds to nearest
        {0, 24999, 0, 20000},
        {1, 20000, 0, 16666},
        {1, 20834, 0, 25000},
        {1, 24999, 1, 16666},
        {7, 20000, 0, 16666}, // any non-zero step is 120 Hz
        {0, 9000, 0, 9000},   // not above one period: unchanged
        {0, 10000, 1, 10000},
        {1, 8333, 0, 8333},
        {1, 8334, 1, 8333},
        {0, -5, 0, -5},
        {0, INT32_MAX, 0, 2147480000}, // products beyond 32 bits
        {1, INT32_MAX, 0, 2147483333},
        {1, INT32_MAX, 1, 2147483333},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizedExpoTime(c.step, c.expoTime, c.roundSel), c.expected)
            << "step " << c.step << " expo " << c.expoTime << " sel " << c.roundSel;
    }
}

// The 9000 call is returned unchanged and must stay silent, hence two messages for three calls.
TEST(NormalizedExpoTime, LogsOnlyWhenSnapping)
{
    LogCapture cap;
    NormalizedExpoTime(0, 25000, 0);
    NormalizedExpoTime(1, 20000, 1);
    NormalizedExpoTime(0, 9000, 0);
    EXPECT_EQ(cap.Count("NormalizeInfo, expoTime=25000, divBand=100, roundValue=500000", 3), 1);
    EXPECT_EQ(cap.Count("NormalizeInfo, expoTime=20000, divBand=120, roundValue=0", 3), 1);
    EXPECT_EQ(cap.CountContaining("NormalizeInfo"), 2);
}

// Unlike NormalizedExpoTime, short times are lifted to one period: 4000 at 100 Hz rounds to 0
// periods and becomes 10000, as do 0 and -100. A tie goes up, so 15000 becomes 20000.
TEST(NormalizedExpoTimeBanding, NearestPeriodNeverBelowOne)
{
    struct Case {
        int32_t step;
        int32_t expoTime;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 4000, 10000},           {1, 30000, 33333}, {1, 8000, 8333},  {0, 10000, 10000}, {0, 14999, 10000},
        {0, 15000, 20000},          {1, 12500, 16666}, {0, -100, 10000}, {0, 0, 10000},     {3, 41000, 41666},
        {1, INT32_MAX, 2147483333},
    };
    // One capture spans the whole table, since this variant must log nothing for any row.
    LogCapture cap;
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizedExpoTimeBanding(c.step, c.expoTime), c.expected)
            << "step " << c.step << " expo " << c.expoTime;
    }
    EXPECT_TRUE(cap.Records().empty());
}

} // namespace

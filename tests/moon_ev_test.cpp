// Moon capture steps on a context whose snapshot is set by hand: the EV tables, the EV range of
// both cameras, the base exposure from the 50 Hz table and the tripod trade.
#include <climits>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "QelvoAeOzMoonExpo.h"
#include "QelvoAeStateInfo.h"
#include "QelvoAeTypes.h"
#include "context_fixture.h"
#include "frame_record.h"
#include "log_capture.h"

namespace {

using qae_test::Field;

// A 50 Hz table of one valid entry: initialisation replaces it by the built-in pair
// (50/10000, 400/10000, 800/20000, 1600/30000, 2000/40000, 2500/50000, 3200/60000).
const char* const BUILT_IN_50HZ_TUNING =
    "<AEConfig><RHDRControl><RHDRISOTable50HZ1>0</RHDRISOTable50HZ1></RHDRControl></AEConfig>";

// Fixture that calls single moon capture steps without running a whole capture. SetUp writes the
// ISP snapshot directly into the context; a test then changes only the fields its step reads,
// calls the step, and checks the returned values, the EXIF words and the stat info. The main
// camera (100 x 10000) and the sub camera (200 x 5000) start on the same product, 1e6, so a
// difference between their EV ranges comes from their limits and not from the metered light.
class MoonTest : public ::testing::Test {
protected:
    explicit MoonTest(const std::string& xml = "<AEConfig/>") : ctx_(xml) {}

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a context
        // that failed to initialise.
        ASSERT_TRUE(ctx_.Ok());
        IspInfoT& isp = Isp();
        isp.snapShotMode = SNAP_OZ_MOON;
        isp.iso = 100;
        isp.expoTime = 10000;
        isp.expoMin = 100;
        isp.maxISO = 3200;
        isp.isoSub = 200;
        isp.expoSub = 5000;
        isp.expoMinSub = 50;
        isp.maxISOSub = 1600;
        isp.aeLV = 60; // bright enough that the light value adds no darkening of its own
        // Luma equal to target makes their ratio 1. The red over-exposure term scales with target
        // over luma, so the test that needs it raises aeTarget itself.
        isp.curLuma = 50;
        isp.aeTarget = 50;
        isp.frequency = 100;
    }
    QelvoAe& Ae()
    {
        return ctx_.Ctx();
    }
    IspInfoT& Isp()
    {
        return ctx_.Ctx().mISP;
    }
    int32_t Word(ExifWord w)
    {
        return Ae().exifInfo[w];
    }
    // Cell (r, c) = base + rowStep * r + colStep * c: rows and columns tell apart, and an odd row
    // step makes a half-way blend truncate.
    template <size_t N> static void FillTable(int32_t (&table)[N][N], int32_t base, int32_t rowStep, int32_t colStep)
    {
        // N is deduced from the argument, so the same helper fills the short table (7 breakpoints
        // per axis) and the long one (6), provided the table is square.
        for (size_t r = 0; r < N; ++r) {
            for (size_t c = 0; c < N; ++c) {
                table[r][c] = base + rowStep * static_cast<int32_t>(r) + colStep * static_cast<int32_t>(c);
            }
        }
    }
    template <size_t N> static void FillTable(int32_t (&table)[N][N], int32_t value)
    {
        // With both steps 0 every cell is equal, so the ratios passed to a lookup no longer matter
        // and a test can fix the table EV alone.
        FillTable(table, value, 0, 0);
    }

    // Declared before cap_, so the context is already initialised when the capture starts, and the
    // log counts in the tests cover only what SetUp and the test body write.
    LocalContext ctx_;
    LogCapture cap_;
};

// Same snapshot as MoonTest, but on the seven-entry table, for tests that need real segments
// between entries rather than a flat table.
class MoonBuiltInTableTest : public MoonTest {
protected:
    MoonBuiltInTableTest() : MoonTest(BUILT_IN_50HZ_TUNING) {}
};

// ---------------------------------------------------------------- table stages

struct TableCase {
    const char* name;
    // Dark share in per mille; it picks the column of the short table but the row of the long one.
    int32_t under;
    // Clipped share in per mille; it picks the row of the short table but the column of the long
    // one.
    int32_t over;
    int32_t tab;
};

// Rows blend with a weight out of 256, truncated: a share of 30 gives (1000 x 128 + 1101 x 128) /
// 256 = 1050.5, so 1050. At 61 the weight is 1/60 x 256 = 4, and 1101 + 101 x 4 / 256 gives 1102.
// Shares past the last breakpoint stay on the last row or column.
TEST_F(MoonTest, ShortTableRowsFollowTheClippedShareAndColumnsTheDarkShare)
{
    // Breakpoints 0, 60, ..., 360 on both axes; cell (r, c) = 1000 + 101 r + 7 c.
    FillTable(Ae().OzMoonShortExpoEvTab, 1000, 101, 7);
    const TableCase cases[] = {
        {"at the first row breakpoint: row 0", 0, 0, 1000},
        {"half-way between rows 0 and 1: weight 128, truncated", 0, 30, 1050},
        {"at a breakpoint: that row (weight 256)", 0, 60, 1101},
        {"just past it: weight 4 of the next row", 0, 61, 1102},
        {"at the last breakpoint: row 6", 0, 360, 1606},
        {"beyond the last breakpoint: row 6", 0, 361, 1606},
        {"far beyond: row 6", 0, 1000, 1606},
        {"half-way along the columns: integer interpolation", 30, 0, 1003},
        {"beyond the last column", 1000, 0, 1042},
        {"row and column together", 60, 60, 1108},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no case expects, so a call that leaves the output unwritten fails the
        // check.
        int32_t shortEv = 1;
        // The reach of -6000 lies far below the deepest cell used here (-1606), so no limit hides
        // the looked-up value.
        ASSERT_EQ(GetOzShortExpoEv(Ae(), c.under, c.over, shortEv, -6000, Ae().OzMoonShortExpoEvTab), RET_OK);
        EXPECT_EQ(Word(EXIF_EV_SHORT_TAB), c.tab);
        EXPECT_EQ(Field(Ae().mStatInfo.evShortTab), c.tab);
        // Above the light-value term (at most 500 here) the table is the darkening.
        EXPECT_EQ(shortEv, -c.tab);
        EXPECT_EQ(Word(EXIF_SHORT_EV), shortEv);
    }
}

TEST_F(MoonTest, LongTableRowsFollowTheDarkShareAndColumnsTheClippedShare)
{
    // Breakpoints 0, 80, ..., 400 on both axes; cell (r, c) = 1000 + 101 r + 7 c.
    FillTable(Ae().OzMoonlongExpoEvTab, 1000, 101, 7);
    // This limit and the reach of 5000 passed below both exceed the largest cell used (1505), so
    // the long EV equals the table value.
    Ae().OzMoonLongExpoEV = 5000;
    const TableCase cases[] = {
        {"at the first row breakpoint: row 0", 0, 0, 1000},
        {"half-way between rows 0 and 1: weight 128, truncated", 40, 0, 1050},
        {"at a breakpoint: that row", 80, 0, 1101},
        {"at the last breakpoint: row 5", 400, 0, 1505},
        {"beyond the last breakpoint: row 5", 401, 0, 1505},
        {"half-way along the columns", 0, 40, 1003},
        {"beyond the last column", 0, 1000, 1035},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t longEv = -1;
        ASSERT_EQ(GetOzMoonLongExpoEv(Ae(), c.under, c.over, longEv, 5000), RET_OK);
        EXPECT_EQ(Word(EXIF_EV_LONG_TAB), c.tab);
        EXPECT_EQ(Field(Ae().mStatInfo.evLongTab), c.tab);
        EXPECT_EQ(longEv, c.tab);
        EXPECT_EQ(Word(EXIF_LONG_EV), longEv);
        EXPECT_EQ(Field(Ae().mStatInfo.longExpoEV1), longEv);
    }
}

// ---------------------------------------------------------------- long EV

TEST_F(MoonTest, LongEvStaysWithinTheConfiguredLimitAndTheReach)
{
    // The table EV is first raised to at least 0 and then cut to the smaller of the configured
    // limit and the reach. That order shows in the last case: a reach of -500 comes out as -500,
    // which a final clamp at 0 would turn into 0.
    struct Case {
        const char* name;
        int32_t tab;
        int32_t configured; // OzMoonLongExpoEV
        int32_t maxEv;
        int32_t longEv;
    };
    const Case cases[] = {
        {"a negative table EV gives no long EV", -200, 3000, 5000, 0},
        {"the reach limits a large table EV", 5000, 3000, 2000, 2000},
        {"the configured limit", 5000, 3000, 5000, 3000},
        {"within both limits", 2500, 3000, 5000, 2500},
        {"a negative reach is taken as it stands", 1000, 3000, -500, -500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillTable(Ae().OzMoonlongExpoEvTab, c.tab);
        Ae().OzMoonLongExpoEV = c.configured;
        int32_t longEv = 12345;
        ASSERT_EQ(GetOzMoonLongExpoEv(Ae(), 100, 0, longEv, c.maxEv), RET_OK);
        EXPECT_EQ(longEv, c.longEv);
        // The table word keeps the raw lookup, even a negative one; only the long EV word carries
        // the limited result.
        EXPECT_EQ(Word(EXIF_EV_LONG_TAB), c.tab);
        EXPECT_EQ(Word(EXIF_LONG_EV), c.longEv);
    }
}

// The term is under / 0.45 plus a lift of 300 - 20 x LV that stops at 0. At 90 and LV 10 that is
// 200 + 100 = 300; at 450 and LV 20 the lift would be -100, so 1000 remains. The long EV stays at
// the table's 2000 in every case, even when the term reaches INT_MAX.
TEST_F(MoonTest, LongLightValueTermIsRecordedOnly)
{
    struct Case {
        int32_t under;
        int32_t aeLV;
        int32_t evLongLv;
    };
    const Case cases[] = {
        {90, 10, 300},          // 90 / 0.45 + (300 - 200)
        {0, 0, 300},            // the full lift
        {450, 20, 1000},        // no lift above LV 15
        {90, INT_MIN, INT_MAX}, // a wild light value saturates instead of overflowing
    };
    FillTable(Ae().OzMoonlongExpoEvTab, 2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "under " << c.under << " LV " << c.aeLV);
        Isp().aeLV = c.aeLV;
        int32_t longEv = 0;
        ASSERT_EQ(GetOzMoonLongExpoEv(Ae(), c.under, 0, longEv, 5000), RET_OK);
        EXPECT_EQ(Word(EXIF_EV_LONG_LV), c.evLongLv);
        EXPECT_EQ(Field(Ae().mStatInfo.evLongLv), c.evLongLv);
        EXPECT_EQ(longEv, 2000);
    }
    EXPECT_EQ(cap_.Count(" underRatio=90, overRatio=0, longExpoEV1=2000, evLongLv=300, evLongTab=2000", LOG_DEBUG), 1);
}

// ---------------------------------------------------------------- short EV

TEST_F(MoonTest, ShortLightValueTermFallsWithTheLightValue)
{
    // The expected term is 2550 - 20 x LV - LV x LV / 2, cut at 0, plus 50 for each clipped per
    // mille up to 10. The cut comes before the addition: LV 60 gives -450, so 0, and a clipped
    // share of 3 still yields 150.
    struct Case {
        int32_t aeLV;
        int32_t over;
        int32_t evShortLv;
    };
    const Case cases[] = {
        {10, 0, 2300},                   // 2550 - 200 - 50
        {10, 7, 2650},                   // + 50 per clipped per mille
        {40, 0, 950},                    // 2550 - 800 - 800
        {40, 25, 1450},                  // the clipped share counts up to 10
        {60, 0, 0},                      // negative: no darkening
        {60, 3, 150},    {-20, 0, 2750}, // the peak of the curve
        {INT_MIN, 0, 0},                 // wild light values neither overflow nor darken
        {INT_MAX, 0, 0},
    };
    // The larger of the table value and the light-value term becomes the darkening, so a zero
    // table lets the term show through in shortEv.
    FillTable(Ae().OzMoonShortExpoEvTab, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LV " << c.aeLV << " over " << c.over);
        Isp().aeLV = c.aeLV;
        int32_t shortEv = 0;
        ASSERT_EQ(GetOzShortExpoEv(Ae(), 0, c.over, shortEv, -6000, Ae().OzMoonShortExpoEvTab), RET_OK);
        EXPECT_EQ(Word(EXIF_EV_SHORT_LV), c.evShortLv);
        EXPECT_EQ(Field(Ae().mStatInfo.evShortLv), c.evShortLv);
        EXPECT_EQ(shortEv, -c.evShortLv);
    }
}

// Limits act in two stages. The table stage stops at the higher of OzMoonShortExpoEV (-4000) and
// the camera reach, and its result goes into the EXIF word; the -3000 floor then applies only to
// the returned value. A table of 5000 with a reach of -6000 is therefore recorded as -4000 and
// returned as -3000.
TEST_F(MoonTest, ShortEvLimitsAndTheFinalFloor)
{
    struct Case {
        const char* name;
        int32_t tab; // darkening from the table
        int32_t redBlocks;
        int32_t minEv;   // airawMinEV
        int32_t stageEv; // after the table stage (EXIF word 3)
        int32_t finalEv; // after the -3000 floor
    };
    const Case cases[] = {
        {"-5000 stops at OzMoonShortExpoEV, then at the floor", 5000, 0, -4000, -4000, -3000},
        {"a deep reach changes nothing", 5000, 0, -6000, -4000, -3000},
        {"a shallow reach wins over both", 5000, 0, -2000, -2000, -2000},
        {"within every limit", 1500, 0, -6000, -1500, -1500},
        // Two red-over-exposed blocks at luma 50 against target 100: 2 x 150 x 100 / 50.
        {"red over-exposure darkens further", 1000, 2, -6000, -1600, -1600},
        {"a brightening table is no darkening", -700, 0, -6000, 0, 0},
    };
    // Twice the luma of 50, so each red block adds 150 x 2 = 300; two blocks take the table's 1000
    // to 1600.
    Isp().aeTarget = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillTable(Ae().OzMoonShortExpoEvTab, c.tab);
        Ae().overExpoR = c.redBlocks;
        // Normally CalcThValueOzMoon fills both ends of the range; setting them by hand tests the
        // limits apart from the camera values.
        Ae().airawMinEV = c.minEv;
        Ae().airawMaxEV = 5000;
        int32_t longEv = 0;
        int32_t shortEv = 0;
        ASSERT_EQ(GetOzMoonShortLongFrameEv(Ae(), longEv, shortEv), RET_OK);
        EXPECT_EQ(Word(EXIF_SHORT_EV), c.stageEv);
        EXPECT_EQ(Field(Ae().mStatInfo.shortExpoEV1), c.stageEv);
        EXPECT_EQ(shortEv, c.finalEv);
    }
    // Only the first two cases end on the -3000 floor. The long EV is 3000 in both because the
    // default table's 4000 is limited by OzMoonLongExpoEV.
    EXPECT_EQ(cap_.Count("longEv=3000, EshortEv=-3000", LOG_DEBUG), 2);
}

// ---------------------------------------------------------------- EV range

TEST_F(MoonTest, EvRangeIsWhatBothCamerasReach)
{
    struct Case {
        const char* name;
        int32_t expoSub;
        int32_t expoMinSub;
        int32_t maxISO;
        int32_t minEv;
        int32_t maxEv;
    };
    // Main 100 x 10000 us and sub 200 x 5000 us meter the same light (1e6). Downwards the main
    // camera reaches 100 x 100 us (-6.64 EV), the sub camera 100 x 50 us (-7.64 EV); upwards
    // ISO 3200 x 0.5 s (+10.64 EV) and ISO 1600 x 0.5 s (+9.64 EV).
    const Case cases[] = {
        {"the narrower camera limits each end", 5000, 50, 3200, -6643, 9643},
        {"the main camera limits the top", 5000, 50, 800, -6643, 8643},
        {"a sub minimum above its exposure counts as 0", 40, 100, 3200, 0, 10643},
    };
    // Each end is 1000 x log2(reachable product / metered product), truncated toward zero. The
    // range takes the higher of the two lower ends and the lower of the two upper ends. In the
    // last case the sub camera meters 200 x 40 = 8000 but cannot go below 100 x 100 = 10000, a
    // positive EV that counts as 0 and so forbids darkening altogether.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Isp().expoSub = c.expoSub;
        Isp().expoMinSub = c.expoMinSub;
        Isp().maxISO = c.maxISO;
        CalcThValueOzMoon(Ae());
        EXPECT_EQ(Ae().airawMinEV, c.minEv);
        EXPECT_EQ(Ae().airawMaxEV, c.maxEv);
        EXPECT_EQ(Word(EXIF_MIN_EV), c.minEv);
        EXPECT_EQ(Word(EXIF_MAX_EV), c.maxEv);
    }
    EXPECT_EQ(cap_.Count("ozMoonMinEV = -6643, ozMoonMaxEV = 9643", LOG_DEBUG), 1);
}

// ---------------------------------------------------------------- base exposure

TEST_F(MoonTest, BaseExposureStartsFromTheSubCamera)
{
    Isp().isoSub = 320;
    Isp().expoSub = 2500;
    // The sub camera's pair is copied to the main fields too, unscaled; the sync ratio enters only
    // through GetLumaValue.
    GetOzMoonAeShort(Ae());
    EXPECT_EQ(Ae().mAeShort.isoSub, 320);
    EXPECT_EQ(Ae().mAeShort.expoSub, 2500);
    EXPECT_EQ(Ae().mAeShort.isoMain, 320);
    EXPECT_EQ(Ae().mAeShort.expoMain, 2500);
    EXPECT_EQ(cap_.Count("isoMain(mAeShort) = 320, expoMain(mAeShort) = 2500", LOG_DEBUG), 1);

    // No developer override is read in this build, so nothing clamps the sub camera's own time.
    Isp().isoSub = 100;
    Isp().expoSub = 600000;
    GetOzMoonAeShort(Ae());
    EXPECT_EQ(Ae().mAeShort.isoMain, 100);
    EXPECT_EQ(Ae().mAeShort.expoMain, 600000);
}

TEST_F(MoonTest, MasterLumaIsTheSubProductScaledBySyncRatio)
{
    Isp().isoSub = 100;
    Isp().expoSub = 2500;
    Isp().baseAe.aeSyncRatio = 0.0f;
    // Exact float comparison works here because 250000, 375000 and 1.5 are all representable
    // without rounding.
    EXPECT_EQ(GetLumaValue(Ae()), 250000.0f) << "no ratio: the plain sub-camera product";
    Isp().baseAe.aeSyncRatio = 1.5f;
    EXPECT_EQ(GetLumaValue(Ae()), 375000.0f);
    EXPECT_EQ(cap_.Count("lumMaster = 250000.00, otpRatio = 0.00", LOG_DEBUG), 1);
    EXPECT_EQ(cap_.Count("lumMaster = 375000.00, otpRatio = 1.50", LOG_DEBUG), 1);
}

// The light is sub ISO x sub time x ratio. Inside the table the time comes from the next entry up
// and the ISO from division: 1e7 lies between 400 x 10000 and 800 x 20000, so 1e7 / 20000 = 500.
// Below the table the lowest ISO stays and the time shrinks: 250000 / 50 = 5000, but never under
// 100.
TEST_F(MoonBuiltInTableTest, TableGivesTheExposureOfTheMeteredLight)
{
    ASSERT_EQ(Ae().mRHDRTabLen50HZ, 7);
    struct Case {
        const char* name;
        int32_t isoSub;
        int32_t expoSub;
        float ratio;
        int32_t iso;
        int32_t expo;
    };
    const Case cases[] = {
        {"below the first entry: lowest ISO, shorter time", 50, 5000, 1.0f, 50, 5000},
        {"far below: the time stops at 100 us", 100, 10, 1.0f, 50, 100},
        {"inside a segment: the next entry's time", 1000, 10000, 1.0f, 500, 20000},
        {"at an entry: the next one up", 400, 10000, 1.0f, 200, 20000},
        {"the sync ratio scales the light", 500, 10000, 2.0f, 500, 20000},
        {"a ratio of 0 leaves it unscaled", 1000, 10000, 0.0f, 500, 20000},
        {"beyond the last entry: the last pair", 6400, 100000, 1.0f, 3200, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Isp().isoSub = c.isoSub;
        Isp().expoSub = c.expoSub;
        Isp().baseAe.aeSyncRatio = c.ratio;
        int32_t iso = 1;
        int32_t expo = 1;
        SetOzMoonExpoTab(Ae(), iso, expo);
        EXPECT_EQ(iso, c.iso);
        EXPECT_EQ(expo, c.expo);
    }
    // Three cases meter 1e7 and reach 500 x 20000 by different ways: plain, with ratio 2, and with
    // ratio 0.
    EXPECT_EQ(
        cap_.Count("Old: iso=500, expoTime=20000, new: iso=500, expoTime=20000, isTripod=0, lv=10000000", LOG_DEBUG),
        3);
}

// The table step gives 1500 x 40000; the trade triples the time to 120000 and divides the ISO to
// 500, so the product stays at 6e7.
TEST_F(MoonBuiltInTableTest, OnATripodTheTableExposureIsTraded)
{
    Ae().tripod = 1;
    Isp().isoSub = 1000;
    Isp().expoSub = 60000; // 6e7: between 1600 x 30000 and 2000 x 40000
    int32_t iso = 0;
    int32_t expo = 0;
    SetOzMoonExpoTab(Ae(), iso, expo);
    EXPECT_EQ(iso, 500);
    EXPECT_EQ(expo, 120000);
    // In the expected text the traded pair follows "Old" and the table's own pair follows "new";
    // off a tripod both pairs are the same.
    EXPECT_EQ(
        cap_.Count("Old: iso=500, expoTime=120000, new: iso=1500, expoTime=40000, isTripod=1, lv=60000000", LOG_DEBUG),
        1);
}

// A table whose last pair (ISO 6400 x 0.6 s) exceeds the 3200 ceiling and 2^31 as a product.
class MoonLongTableTest : public MoonTest {
protected:
    // The zero ISO in entry 3 ends the table, leaving three valid entries. That is enough for the
    // configured table to be kept instead of being replaced by the built-in one.
    MoonLongTableTest()
        : MoonTest("<AEConfig><RHDRControl>"
                   "<RHDRISOTable50HZ0>100</RHDRISOTable50HZ0><RHDRExpoTable50HZ0>10000</RHDRExpoTable50HZ0>"
                   "<RHDRISOTable50HZ1>800</RHDRISOTable50HZ1><RHDRExpoTable50HZ1>20000</RHDRExpoTable50HZ1>"
                   "<RHDRISOTable50HZ2>6400</RHDRISOTable50HZ2><RHDRExpoTable50HZ2>600000</RHDRExpoTable50HZ2>"
                   "<RHDRISOTable50HZ3>0</RHDRISOTable50HZ3>"
                   "</RHDRControl></AEConfig>")
    {
    }
};

TEST_F(MoonLongTableTest, ProductPast32BitsStretchesTheTimeAtTheIsoCeiling)
{
    ASSERT_EQ(Ae().mRHDRTabLen50HZ, 3);
    // 6400 x 1000000 = 6.4e9 lies past the last entry's 3.84e9, so the lookup returns the last
    // pair before the ISO ceiling applies.
    Isp().isoSub = 6400;
    Isp().expoSub = 1000000;
    int32_t iso = 0;
    int32_t expo = 0;
    SetOzMoonExpoTab(Ae(), iso, expo);
    EXPECT_EQ(iso, 3200);
    EXPECT_EQ(expo, 1200000) << "6400 x 600000 / 3200, formed in 64 bits";
    EXPECT_EQ(cap_.Count("Old: iso=3200, expoTime=1200000, new: iso=3200, expoTime=1200000, isTripod=0, "
                         "lv=2147483647",
                         LOG_DEBUG),
              1)
        << "the logged product saturates";
}

// ---------------------------------------------------------------- tripod trade

TEST_F(MoonTest, TripodTradesIsoForUpToThreeTimesTheExposure)
{
    // The new time is three times the old, at most 400000. The ISO is the old product divided by
    // that time, truncated and held at 500 or more, and the time is then recomputed from the final
    // ISO. For 1600 x 100000: 1.6e8 / 300000 = 533, then 1.6e8 / 533 = 300187. The recomputation
    // keeps the brightness despite the truncation or the floor: 600 x 100000 becomes 500 x 120000.
    struct Case {
        const char* name;
        int32_t iso;
        int32_t expo;
        int32_t isoOut;
        int32_t expoOut;
    };
    const Case cases[] = {
        {"threefold; the ISO is truncated before the time", 1600, 100000, 533, 300187},
        {"at most 0.4 s", 3200, 200000, 1600, 400000},
        {"never below ISO 500", 600, 100000, 500, 120000},
        {"ISO 500 itself stays", 500, 100000, 500, 100000},
        {"a low ISO stays", 400, 100000, 400, 100000},
        // As the trade is defined, a time already past 0.4 s is cut back to it at a higher ISO.
        {"a time past 0.4 s", 3200, 1200000, 9600, 400000},
        {"a time that is not positive divides by nothing", 1000, 0, 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t iso = c.iso;
        int32_t expo = c.expo;
        // Both arguments are input and output, so each case passes fresh copies and leaves the
        // const table untouched.
        ProcessOzMoonTripod(iso, expo);
        EXPECT_EQ(iso, c.isoOut);
        EXPECT_EQ(expo, c.expoOut);
    }
    // The early exit includes ISO 500 itself, so one message is expected for 400 and one for 500,
    // and none for the cases that start higher.
    EXPECT_EQ(cap_.Count("current iso(400) <= 500, need to do nothing.", LOG_DEBUG), 1);
    EXPECT_EQ(cap_.Count("current iso(500) <= 500, need to do nothing.", LOG_DEBUG), 1);
}

} // namespace

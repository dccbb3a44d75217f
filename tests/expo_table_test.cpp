// RHDR exposure tables: building, look-up and the exported frame fillers.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InfoProcess.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

using Builder = int32_t (*)(RhdrLvTab&, RhdrIntTab&, RhdrIntTab&, int32_t&);

// One trio of light-value, ISO and time tables with the length a builder reports. The starting
// values are markers: a length of -1 or a light value of -99 that is still there afterwards means
// the builder never wrote it. The zero ISOs and times make a fresh object a table without one
// usable entry.
struct Tables {
    RhdrLvTab lv;
    RhdrIntTab iso;
    RhdrIntTab expo;
    int32_t len = -1;

    Tables()
    {
        for (int i = 0; i < RHDR_TAB_SIZE; ++i) {
            lv[i] = -99.0f; // must be cleared by the builder
            iso[i] = 0;
            expo[i] = 0;
        }
    }
    // The entries after the given ones stay 0 on a fresh object, and that first 0 ends the usable
    // run. Both vectors must have the same length, no longer than the table, since the loop is
    // bounded by isos alone.
    void Set(const std::vector<int32_t>& isos, const std::vector<int32_t>& expos)
    {
        for (size_t i = 0; i < isos.size(); ++i) {
            iso[i] = isos[i];
            expo[i] = expos[i];
        }
    }
};

// Light value as the tests expect it: log2 of ISO times microseconds, so one step is a doubling,
// and 100 x 10000 gives 19.93. Both factors become float before the multiplication because
// products such as 6400 x 850000 do not fit in 32 bits.
float Lv(int32_t iso, int32_t expo)
{
    return std::log2(static_cast<float>(iso) * static_cast<float>(expo));
}

// Checks the used entries against their own ISO and time, whoever supplied them, and demands
// exactly 0 behind them, which proves that the -99 markers were cleared.
void ExpectLightValues(const Tables& t, int32_t valid)
{
    for (int i = 0; i < RHDR_TAB_SIZE; ++i) {
        if (i < valid) {
            EXPECT_FLOAT_EQ(t.lv[i], Lv(t.iso[i], t.expo[i])) << "entry " << i;
        } else {
            EXPECT_EQ(t.lv[i], 0.0f) << "entry " << i;
        }
    }
}

TEST(ExpoTableBuilder, CountsLeadingEntriesWithPositiveIsoAndTime)
{
    struct Case {
        const char* what;
        // When an index is given, both halves of that entry are replaced, so a case that breaks
        // only one half must also supply a valid other half.
        int32_t brokenIndex; // -1: none
        int32_t isoAt;
        int32_t expoAt;
        int32_t expectedLen;
    };
    // The length is the index of the first broken entry, not the number of valid ones: with a time
    // of 0 at index 3, entries 4 to 19 are still good but the result is 3.
    const Case cases[] = {
        {"all valid", -1, 0, 0, 20},
        {"exposure 0 at 3", 3, 400, 0, 3},
        {"negative ISO at 5", 5, -1, 10000, 5},
        {"negative time at 19", 19, 400, -10000, 19},
        {"ISO 0 at 2", 2, 0, 10000, 2},
    };
    for (const Case& c : cases) {
        Tables t;
        for (int i = 0; i < RHDR_TAB_SIZE; ++i) {
            t.iso[i] = 100 + 50 * i;
            t.expo[i] = 10000 + 1000 * i;
        }
        if (c.brokenIndex >= 0) {
            t.iso[c.brokenIndex] = c.isoAt;
            t.expo[c.brokenIndex] = c.expoAt;
        }
        // Copied before the build because the builder may overwrite the caller's arrays with its
        // built-in pair; these cases leave at least two usable entries, so it must not.
        const int32_t isoBefore[2] = {t.iso[0], t.iso[19]};
        ASSERT_EQ(SetRHDRExpoTable50HZ(t.lv, t.iso, t.expo, t.len), 0) << c.what;
        EXPECT_EQ(t.len, c.expectedLen) << c.what;
        EXPECT_EQ(t.iso[0], isoBefore[0]) << c.what << ": a usable table is kept";
        EXPECT_EQ(t.iso[19], isoBefore[1]) << c.what;
        ExpectLightValues(t, c.expectedLen);
    }
}

struct BuiltIn {
    const char* name;
    Builder build;
    std::vector<int32_t> iso;
    std::vector<int32_t> expo;
};

// The expected fallback pairs, constructed once and shared by reference. The two 60 Hz builders
// expect the same pair, and both extra-long builders expect the same ISO column, differing only in
// their first time.
const std::vector<BuiltIn>& BuiltIns()
{
    static const std::vector<int32_t> iso60 = {50, 400, 800, 1200, 1600, 2000, 2500, 3200};
    static const std::vector<int32_t> expo60 = {8333, 8333, 16666, 25000, 33333, 41666, 50000, 58333};
    static const std::vector<int32_t> isoExtraLong = {50, 50, 100, 200, 400, 800, 1600, 3200, 3200};
    static const std::vector<BuiltIn> all = {
        {"50HZ",
         SetRHDRExpoTable50HZ,
         {50, 400, 800, 1600, 2000, 2500, 3200},
         {10000, 10000, 20000, 30000, 40000, 50000, 60000}},
        {"50HZNew",
         SetRHDRExpoTable50HZNew,
         {50, 200, 400, 600, 800, 1600, 1600, 3200},
         {10000, 20000, 30000, 50000, 125000, 160000, 250000, 330000}},
        {"50HZExtraLong",
         SetRHDRExpoTable50HZExtraLong,
         isoExtraLong,
         {10000, 500000, 500000, 500000, 500000, 500000, 500000, 500000, 850000}},
        {"60HZ", SetRHDRExpoTable60HZ, iso60, expo60},
        {"60HZNew", SetRHDRExpoTable60HZNew, iso60, expo60},
        {"60HZExtraLong",
         SetRHDRExpoTable60HZExtraLong,
         isoExtraLong,
         {8333, 500000, 500000, 500000, 500000, 500000, 500000, 500000, 850000}},
    };
    return all;
}

TEST(ExpoTableBuilder, FewerThanTwoUsableEntriesTakeTheBuiltInPair)
{
    for (const BuiltIn& b : BuiltIns()) {
        for (int usable = 0; usable < 2; ++usable) {
            Tables t;
            // Entries past the first broken one are valid but ignored; past the built-in count they survive.
            for (int i = 0; i < RHDR_TAB_SIZE; ++i) {
                // Values found in no built-in pair, so an entry shows whether it was replaced or
                // left alone.
                t.iso[i] = 7000 + i;
                t.expo[i] = 70000 + i;
            }
            // A zero time at index 0 leaves no usable entry, at index 1 it leaves one. Both
            // indices lie inside the built-in pairs, so the zero itself is overwritten and the
            // checks behind the pair see only the 7000 and 70000 series.
            t.expo[usable] = 0;
            ASSERT_EQ(b.build(t.lv, t.iso, t.expo, t.len), 0) << b.name;
            const int32_t n = static_cast<int32_t>(b.iso.size());
            EXPECT_EQ(t.len, n) << b.name;
            for (int i = 0; i < RHDR_TAB_SIZE; ++i) {
                if (i < n) {
                    EXPECT_EQ(t.iso[i], b.iso[i]) << b.name << " entry " << i;
                    EXPECT_EQ(t.expo[i], b.expo[i]) << b.name << " entry " << i;
                } else {
                    EXPECT_EQ(t.iso[i], 7000 + i) << b.name << " entry " << i;
                    EXPECT_EQ(t.expo[i], 70000 + i) << b.name << " entry " << i;
                }
            }
            ExpectLightValues(t, n);
        }
    }
}

// The boundary next to the fallback: two entries are kept. An ISO of 100 in entry 0 tells the
// caller's table from the built-in one, which starts at 50.
TEST(ExpoTableBuilder, TwoUsableEntriesAreEnough)
{
    Tables t;
    t.Set({100, 200}, {10000, 20000});
    ASSERT_EQ(SetRHDRExpoTable60HZExtraLong(t.lv, t.iso, t.expo, t.len), 0);
    EXPECT_EQ(t.len, 2);
    EXPECT_EQ(t.iso[0], 100);
    ExpectLightValues(t, 2);
}

TEST(ExpoTablesAtInit, DefaultsGiveFullTablesAndBuiltInExtraLongTables)
{
    LocalContext ctx;
    ASSERT_TRUE(ctx.Ok());
    const QelvoAe& ae = ctx.Ctx();
    EXPECT_EQ(ae.mRHDRTabLen50HZ, 20);
    EXPECT_EQ(ae.mRHDRTabLen50HZNew, 20);
    EXPECT_EQ(ae.mRHDRTabLen60HZ, 20);
    EXPECT_EQ(ae.mRHDRTabLen60HZNew, 20);
    EXPECT_EQ(ae.mRHDRTabLen50HZExtraLong, 9);
    EXPECT_EQ(ae.mRHDRTabLen60HZExtraLong, 9);
    EXPECT_FLOAT_EQ(ae.mRHDRLvTab50HZ[19], Lv(100, 10000));
    EXPECT_EQ(ae.RHDRExpoTable50HZExtraLong[8], 850000);
    EXPECT_EQ(ae.RHDRExpoTable60HZExtraLong[0], 8333);
    EXPECT_FLOAT_EQ(ae.mRHDRLvTab60HZExtraLong[8], Lv(3200, 850000));
    EXPECT_EQ(ae.mRHDRLvTab60HZExtraLong[9], 0.0f);
}

TEST(ExpoTablesAtInit, TuningFileEntriesShapeTheTables)
{
    LocalContext ctx("<AEConfig><RHDRControl>"
                     "<RHDRISOTable50HZ1>0</RHDRISOTable50HZ1><RHDRExpoTable50HZ1>20000</RHDRExpoTable50HZ1>"
                     "<RHDRExpoTable60HZNew3>0</RHDRExpoTable60HZNew3>"
                     "</RHDRControl><AIRAWControl>"
                     "<RHDRISOTable50HZExtraLong>100 200 400 800</RHDRISOTable50HZExtraLong>"
                     "<RHDRExpoTable50HZExtraLong>10000 20000 40000 80000</RHDRExpoTable50HZExtraLong>"
                     "<RHDRISOTable60HZExtraLong>100</RHDRISOTable60HZExtraLong>"
                     "<RHDRExpoTable60HZExtraLong>8333</RHDRExpoTable60HZExtraLong>"
                     "</AIRAWControl></AEConfig>");
    ASSERT_TRUE(ctx.Ok());
    const QelvoAe& ae = ctx.Ctx();
    // (100, 10000) then (0, 20000): one usable entry, so the built-in 50 Hz pair.
    EXPECT_EQ(ae.mRHDRTabLen50HZ, 7);
    EXPECT_EQ(ae.RHDRISOTable50HZ[0], 50);
    EXPECT_EQ(ae.RHDRExpoTable50HZ[6], 60000);
    // Index 7 is just behind the seven built-in entries, so the default ISO stays there although
    // the length no longer covers it.
    EXPECT_EQ(ae.RHDRISOTable50HZ[7], 100);
    // The zero time at index 3 leaves three usable entries, enough to keep the table instead of
    // falling back.
    EXPECT_EQ(ae.mRHDRTabLen60HZNew, 3);
    EXPECT_EQ(ae.mRHDRTabLen50HZExtraLong, 4);
    EXPECT_EQ(ae.RHDRISOTable50HZExtraLong[0], 100);
    EXPECT_FLOAT_EQ(ae.mRHDRLvTab50HZExtraLong[3], Lv(800, 80000));
    // One listed pair is below the minimum of two, so the nine built-in entries apply.
    EXPECT_EQ(ae.mRHDRTabLen60HZExtraLong, 9);
    EXPECT_EQ(ae.RHDRISOTable60HZExtraLong[0], 50);
}

// Look-ups on the built-in 50 Hz pair (ISO 50..3200, 10000..60000 us).
class LookUpTest : public ::testing::Test {
protected:
    // The fresh table holds only zeros, so the builder falls back to its built-in pair of seven
    // entries.
    void SetUp() override
    {
        ASSERT_EQ(SetRHDRExpoTable50HZ(tab.lv, tab.iso, tab.expo, tab.len), 0);
        ASSERT_EQ(tab.len, 7);
    }
    // The default ceiling of 6400 lies above the table's highest ISO and the default floor is 0,
    // so neither acts unless a case sets it. The returned record still points into the fixture's
    // tables.
    LookUpExpoTableT Run(float lv, int32_t maxISO = 6400, int32_t expoMin = 0)
    {
        LookUpExpoTableT t{};
        t.maxISO = maxISO;
        t.expoMin = expoMin;
        t.tableLen = tab.len;
        t.lv = lv;
        t.lvTable = tab.lv;
        t.isoTable = tab.iso;
        t.expoTable = tab.expo;
        LookUpExpoTable(t);
        return t;
    }
    Tables tab;
};

TEST_F(LookUpTest, BelowInsideAndAboveTheTable)
{
    struct Case {
        const char* what;
        float lv;
        int32_t maxISO;
        int32_t expoMin;
        int32_t iso;
        int32_t expoTime;
    };
    // The time comes from the first entry whose light value is greater than the one asked for, and
    // the ISO is the product divided by that time, fraction dropped. For 800 x 20000 the equal
    // entry is passed over: 16000000 / 30000 gives 533. An ISO above the ceiling is traded for
    // time, 2400 x 60000 / 1600 = 90000. The floor only lengthens the time, so 500 x 20000 becomes
    // 500 x 30000, a brighter result.
    const Case cases[] = {
        {"inside: time of the next entry up, ISO to match", Lv(100, 10000), 6400, 0, 100, 10000},
        {"inside, second segment", Lv(500, 20000), 6400, 0, 500, 20000},
        {"on an entry's light value: the one above it", Lv(800, 20000), 6400, 0, 533, 30000},
        {"below: lowest ISO, shorter time", Lv(50, 4000), 6400, 0, 50, 4000},
        {"above: last pair unchanged", Lv(6400, 60000), 6400, 0, 3200, 60000},
        {"above with ISO ceiling", Lv(6400, 60000), 1600, 0, 1600, 120000},
        {"inside with ISO ceiling", Lv(2400, 60000), 1600, 0, 1600, 90000},
        {"exposure floor, ISO not raised", Lv(500, 20000), 6400, 30000, 500, 30000},
        {"floor below the looked-up time", Lv(500, 20000), 6400, 15000, 500, 20000},
    };
    for (const Case& c : cases) {
        const LookUpExpoTableT t = Run(c.lv, c.maxISO, c.expoMin);
        EXPECT_EQ(t.iso, c.iso) << c.what;
        EXPECT_EQ(t.expoTime, c.expoTime) << c.what;
    }
}

TEST_F(LookUpTest, LogsTheChosenEntry)
{
    LogCapture cap;
    Run(Lv(100, 10000));
    EXPECT_EQ(cap.Count("iso=100, expoTime=10000, index=1, expoTable[index]=10000, lv=19.93", 3), 1);
    cap.Clear();
    Run(Lv(6400, 60000));
    // A value above the table logs index 7, the table length, together with the last entry's time.
    EXPECT_EQ(cap.Count("iso=3200, expoTime=60000, index=7, expoTable[index]=60000, lv=28.52", 3), 1);
}

TEST(LookUpExpoTable, IsoBelowTheFirstEntryIsRaisedToIt)
{
    const float lv[2] = {Lv(100, 10000), Lv(200, 40000)};
    const int32_t iso[2] = {100, 200};
    const int32_t expo[2] = {10000, 40000};
    LookUpExpoTableT t{};
    t.maxISO = 6400;
    t.tableLen = 2;
    // The product is 2000000, inside the segment from 1000000 to 8000000. Raising the ISO from 50
    // to 100 halves the time to 20000, so the light value is kept.
    t.lv = Lv(100, 20000); // segment 1 takes 40000 us, which would need ISO 50
    t.lvTable = lv;
    t.isoTable = iso;
    t.expoTable = expo;
    LookUpExpoTable(t);
    EXPECT_EQ(t.iso, 100);
    EXPECT_EQ(t.expoTime, 20000);
}

// The last pair multiplies to 2720000000, more than a signed 32-bit integer holds, so the ceiling
// step has to compute it in a wider type before dividing by 100.
TEST(LookUpExpoTable, CeilingProductBeyondThirtyTwoBits)
{
    Tables tab;
    ASSERT_EQ(SetRHDRExpoTable50HZExtraLong(tab.lv, tab.iso, tab.expo, tab.len), 0);
    LookUpExpoTableT t{};
    t.maxISO = 100;
    t.tableLen = tab.len;
    t.lv = Lv(6400, 850000);
    t.lvTable = tab.lv;
    t.isoTable = tab.iso;
    t.expoTable = tab.expo;
    LookUpExpoTable(t);
    EXPECT_EQ(t.iso, 100);
    EXPECT_EQ(t.expoTime, 27200000); // 3200 * 850000 / 100
}

// The exported fillers on a context whose 50 and 60 Hz tables are the built-in pairs.
class FrameFillTest : public ::testing::Test {
protected:
    // A zero first ISO leaves no usable entry, so the rebuild puts the built-in pairs in place of
    // the context's default tables. The EV values are in thousandths: -2000 quarters the base
    // product and 5000 multiplies it by 32. The sixth frame carries 77 and 777 to show that the
    // fillers leave it alone.
    void SetUp() override
    {
        ASSERT_TRUE(ctx_.Ok());
        ae = &ctx_.Ctx();
        ae->RHDRISOTable50HZ[0] = 0;
        ae->RHDRISOTable60HZ[0] = 0;
        ASSERT_EQ(SetRHDRExpoTable(*ae), 0);
        ae->mISP.iso = 400;
        ae->mISP.expoTime = 8333;
        ae->mISP.maxISO = 6400;
        ae->mISP.expoMin = 100;
        std::memset(&out, 0, sizeof(out));
        const int32_t types[6] = {0, 1, 2, 3, 4, 5};
        const int32_t evs[6] = {0, -2000, -1000, 1000, 5000, 0};
        for (int i = 0; i < 6; ++i) {
            out.mainFrames[i].frameType = types[i];
            out.mainFrames[i].evComp = evs[i];
        }
        out.mainFrames[5].iso = 77;
        out.mainFrames[5].expoTime = 777;
    }
    struct Pair {
        int32_t iso;
        int32_t expoTime;
    };
    // The array reference fixes the list at five pairs: a longer one does not compile, a shorter
    // one is filled up with zeros. Besides the results it checks that frame types and an EV input
    // are unchanged.
    void Expect(const Pair (&want)[5])
    {
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(out.mainFrames[i].iso, want[i].iso) << "frame " << i;
            EXPECT_EQ(out.mainFrames[i].expoTime, want[i].expoTime) << "frame " << i;
            EXPECT_EQ(out.mainFrames[i].frameType, i) << "inputs stay";
        }
        EXPECT_EQ(out.mainFrames[5].iso, 77);
        EXPECT_EQ(out.mainFrames[5].expoTime, 777);
        EXPECT_EQ(out.mainFrames[3].evComp, 1000);
    }
    ScopedContext ctx_;
    // Points into ctx_, so a test can change ISP values or the mode after SetUp and the next
    // filler call sees them.
    QelvoAe* ae = nullptr;
    AeOutputData out;
};

// Frame 0 has no EV, yet 400 x 8333 comes back as 200 x 16666: the base equals the light value of
// entry 1, so the look-up takes the time of entry 2.
TEST_F(FrameFillTest, SixtyHertzOutsideAirawLooksUpEveryFrame)
{
    LogCapture cap;
    Get60HZExpoAndISO(&out);
    // base light value 400 x 8333 us; each frame adds its EV
    Expect({{200, 16666}, {100, 8333}, {200, 8333}, {400, 16666}, {2133, 50000}});
    EXPECT_EQ(cap.CountContaining("frame type: 4, ev: 5.000, lv: ", 3), 1);
    EXPECT_EQ(cap.CountContaining("frame type: 1, ev:-2.000, lv: "), 1);
    EXPECT_EQ(cap.CountContaining("isoOut:2133, expoOut: 50000"), 1);
}

// Frames 0 and 2 return the ISP's 400 x 8333 untouched, even though frame 2 asks for -1 EV; frames
// 1, 3 and 4 are looked up as outside this mode.
TEST_F(FrameFillTest, AirawKeepsTheIspPairForPreviewAndShortFrames)
{
    ae->mAirawMode = AIRAW_SINGLE;
    Get60HZExpoAndISO(&out);
    Expect({{400, 8333}, {100, 8333}, {400, 8333}, {400, 16666}, {2133, 50000}});
}

TEST_F(FrameFillTest, FiftyHertzUsesItsOwnTableAndLogText)
{
    LogCapture cap;
    ae->mISP.expoTime = 10000;
    Get50HZExpoAndISO(&out);
    // base 400 x 10000 us: frame 4 at 32x = 1.28e8 falls in the 2500 x 50000 .. 3200 x 60000 segment
    Expect({{200, 20000}, {100, 10000}, {200, 10000}, {400, 20000}, {2133, 60000}});
    // The 50 Hz text has one more space after "ev:" than the 60 Hz text, and a minus sign takes
    // the column that a positive value leaves blank.
    EXPECT_EQ(cap.CountContaining("frame type: 4, ev:  5.000, lv: "), 1);
    EXPECT_EQ(cap.CountContaining("frame type: 1, ev: -2.000, lv: "), 1);
}

// The ceiling works on the ISO already cut to 2133, hence 106650 us; the unrounded product would
// give 106662. Frames 1 and 2 rise from 8333 to 10000 us with their ISO unchanged.
TEST_F(FrameFillTest, CeilingAndFloorComeFromTheIsp)
{
    ae->mISP.maxISO = 1000;
    ae->mISP.expoMin = 10000;
    Get60HZExpoAndISO(&out);
    // frame 4: 2133 x 50000 capped at ISO 1000 -> 106650 us; the others rise to the 10000 us floor
    Expect({{200, 16666}, {100, 10000}, {200, 10000}, {400, 16666}, {1000, 106650}});
}

TEST(FrameFill, NoContextOrNoRecordIsRejected)
{
    LogCapture cap;
    // With the context gone, the first call has a valid record but no context, and the second has
    // neither. One log record is expected from each call, and the ISO of 5 must survive.
    DeinitQelvoAEAlgo();
    AeOutputData out;
    std::memset(&out, 0, sizeof(out));
    out.mainFrames[0].iso = 5;
    Get50HZExpoAndISO(&out);
    Get60HZExpoAndISO(nullptr);
    EXPECT_EQ(out.mainFrames[0].iso, 5);
    EXPECT_EQ(cap.Count("ptr is nullptr", 6), 2);
}

} // namespace

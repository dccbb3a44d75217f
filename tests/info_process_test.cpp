// Divisor guards, table look-ups and the EV helpers.
#include <climits>
#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "InfoProcess.h"
#include "log_capture.h"

namespace {

// Checks the small numeric helpers behind the exposure code against hand-worked results: divisor
// guards, table look-ups, float-to-int conversion and the EV formulas. Nearly every test is a
// table of rows sent through one helper and compared with the expected value, and most loops
// stream the inputs so that a failing row can be told apart. Many rows sit on an edge, such as a
// value exactly at a threshold, a zero divisor, or a product too large for 32 bits. Where a result
// is also reported in the log, a LogCapture is created before the call so that the message can be
// counted.
TEST(DivisorGuards, ZeroProtectReplacesNonPositiveWhileNoneProtectOnlyZero)
{
    struct Case {
        int32_t in;
        int32_t zero;
        int32_t none;
    };
    // INT32_MIN separates the two guards at the extreme: ZeroProtect turns it into 1, NoneProtect
    // hands it back unchanged. Only 0 is replaced by both.
    const Case cases[] = {{-5, 1, -5}, {0, 1, 1}, {1, 1, 1}, {7, 7, 7}, {INT32_MIN, 1, INT32_MIN}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZeroProtect(c.in), c.zero) << c.in;
        EXPECT_EQ(NoneProtect(c.in), c.none) << c.in;
    }
}

TEST(DivisorGuards, UnsignedAndFloatVariants)
{
    EXPECT_EQ(ZeroProtectU(0U), 1U);
    EXPECT_EQ(ZeroProtectU(5U), 5U);
    EXPECT_EQ(ZeroProtectU(0xFFFFFFFFU), 0xFFFFFFFFU);
    // The float guard keeps only values of at least one.
    EXPECT_EQ(ZeroProtectF(0.5f), 1.0f);
    EXPECT_EQ(ZeroProtectF(-3.0f), 1.0f);
    EXPECT_EQ(ZeroProtectF(1.0f), 1.0f);
    EXPECT_EQ(ZeroProtectF(2.5f), 2.5f);
}

// One look-up row, shared by the ascending, descending and exposure-table tests. The keys and
// values must have the same length, because the loops pass only the key count to the function.
struct LutCase {
    int32_t x;
    std::vector<int32_t> keys;
    std::vector<int32_t> values;
    int32_t expected;
};

// The quotient a zero divisor gives in IEEE arithmetic, without dividing by zero.
TEST(DivisorGuards, QuotientFSpellsOutTheZeroDivisor)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float num, den, expect;
    };
    // An infinite result can be compared with EXPECT_EQ because infinity equals itself. The sign
    // of the zero matters: 1 / -0 gives minus infinity. In the last row the quotient is about
    // 1e-60, too small for a float, so both sides become 0.
    const Case cases[] = {
        {3.0f, 2.0f, 1.5f},  {-3.0f, 2.0f, -1.5f}, {1.0f, 0.0f, inf},
        {-1.0f, 0.0f, -inf}, {1.0f, -0.0f, -inf},  {-1.0f, -0.0f, inf},
        {inf, 0.0f, inf},    {1.0f, inf, 0.0f},    {1e-30f, 1e30f, 1e-30f / 1e30f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuotientF(c.num, c.den), c.expect) << c.num << " / " << c.den;
    }
    // NaN is not equal even to itself, so these results need isnan instead of a row in the table.
    // A NaN numerator must stay NaN for a zero and for an ordinary divisor.
    EXPECT_TRUE(std::isnan(QuotientF(0.0f, 0.0f)));
    EXPECT_TRUE(std::isnan(QuotientF(std::numeric_limits<float>::quiet_NaN(), 0.0f)));
    EXPECT_TRUE(std::isnan(QuotientF(std::numeric_limits<float>::quiet_NaN(), 2.0f)));
}

TEST(LutInterp, InterpolatesTruncatingTowardZeroAndClampsAtTheEnds)
{
    // Inside the table the result is the lower value plus (x - key) * value span / key span. The
    // last row shows why 64-bit arithmetic is needed: the value span is 4294967295, a third of it
    // is 1431655765, and adding that to INT32_MIN fits in 32 bits again.
    const LutCase cases[] = {
        {15, {10, 20}, {100, 200}, 150},
        {10, {10, 20}, {100, 200}, 100},
        {25, {10, 20}, {100, 200}, 200},
        {5, {10, 20}, {100, 200}, 100},
        {11, {10, 13}, {0, 10}, 3}, // 10 / 3 truncated
        {11, {10, 13}, {10, 0}, 7}, // 10 + (-10 / 3): toward zero, not floor
        {25, {0, 10, 20, 30}, {0, 100, 50, 50}, 50},
        {15, {0, 10, 20, 30}, {0, 100, 50, 50}, 75},
        {20, {0, 10, 20, 30}, {0, 100, 50, 50}, 50}, // exactly on an inner key
        {7, {3}, {42}, 42},                          // one entry
        // Products and key spans beyond 32 bits still give the exact in-range result.
        {1500000000, {0, 2000000000}, {0, 2000000000}, 1500000000},
        {0, {-2000000000, 2000000000}, {0, 100}, 50},
        {1, {0, 3}, {INT32_MIN, INT32_MAX}, INT32_MIN + 1431655765},
    };
    for (const LutCase& c : cases) {
        EXPECT_EQ(LutInterp(c.x, c.keys.data(), c.values.data(), static_cast<int32_t>(c.keys.size())), c.expected)
            << "x=" << c.x;
    }
}

// With falling keys both the distance from the key and the key span are negative, so their signs
// cancel. For x = 12 between keys 20 and 10 the result is 100 + (-8 * 200) / -10 = 260. An x above
// the first key takes the first value, and one below the last key takes the last.
TEST(LutInterp, DescendingKeys)
{
    const LutCase cases[] = {
        {15, {20, 10}, {100, 200}, 150},        {25, {20, 10}, {100, 200}, 100},
        {20, {20, 10}, {100, 200}, 100},        {5, {20, 10}, {100, 200}, 200},
        {10, {20, 10}, {100, 200}, 200},        {17, {20, 10}, {0, 10}, 3}, // (-3 * 10) / -10
        {12, {30, 20, 10}, {0, 100, 300}, 260}, {0, {2000000000, -2000000000}, {0, 100}, 50},
    };
    for (const LutCase& c : cases) {
        EXPECT_EQ(LutInterpDescend(c.x, c.keys.data(), c.values.data(), static_cast<int32_t>(c.keys.size())),
                  c.expected)
            << "x=" << c.x;
    }
}

TEST(LutInterp, FloatValues)
{
    const int32_t keys[] = {10, 20, 40};
    const float values[] = {0.5f, 1.0f, -1.0f};
    EXPECT_FLOAT_EQ(LutInterpFloat(15, keys, values, 3), 0.75f);
    EXPECT_FLOAT_EQ(LutInterpFloat(30, keys, values, 3), 0.0f);
    // 35 lies three quarters of the way from key 20 to key 40, so the value is 1.0 + 0.75 * (-2.0)
    // = -0.5.
    EXPECT_FLOAT_EQ(LutInterpFloat(35, keys, values, 3), -0.5f);
    EXPECT_EQ(LutInterpFloat(-100, keys, values, 3), 0.5f);
    EXPECT_EQ(LutInterpFloat(100, keys, values, 3), -1.0f);
    // The key difference is an integer before it becomes a float.
    const int32_t wide[] = {-2000000000, 2000000000};
    const float ends[] = {0.0f, 4.0f};
    // The key span of 4000000000 does not fit in int32_t. A wrapped difference would miss the
    // midpoint, where half of 4.0 gives 2.0.
    EXPECT_FLOAT_EQ(LutInterpFloat(0, wide, ends, 2), 2.0f);
}

// The result is the value of the first key that is not below x: 11 and 20 both select key 20,
// while 21 moves on to key 30. Past the last key the last value is returned, so the search must
// not run off the table.
TEST(LookExpoTab, TakesTheNextEntryUpWithoutInterpolating)
{
    const LutCase cases[] = {
        {15, {10, 20, 30}, {1, 2, 3}, 2}, {20, {10, 20, 30}, {1, 2, 3}, 2}, {21, {10, 20, 30}, {1, 2, 3}, 3},
        {10, {10, 20, 30}, {1, 2, 3}, 1}, {-4, {10, 20, 30}, {1, 2, 3}, 1}, {30, {10, 20, 30}, {1, 2, 3}, 3},
        {99, {10, 20, 30}, {1, 2, 3}, 3}, {11, {10, 20, 30}, {1, 2, 3}, 2},
    };
    for (const LutCase& c : cases) {
        EXPECT_EQ(LookExpoTab(c.x, c.keys.data(), c.values.data(), static_cast<int32_t>(c.keys.size())), c.expected)
            << "x=" << c.x;
    }
}

TEST(LinearInterF, ClampsAndHandlesDegenerateAndReversedRanges)
{
    struct Case {
        float x, x0, x1, y0, y1, expected;
    };
    // The literal 10.0000005f rounds to the next float above 10, about 9.5e-7 away, which is still
    // under the 1e-6 limit. Plain interpolation at x = x0 would give 2, so the expected 3 proves
    // that the midpoint is taken. In the reversed range 10 to 0, x = 5 is halfway but still gives
    // y0, not 128.
    const Case cases[] = {
        {20, 10, 30, 0, 256, 128},      {5, 10, 30, 0, 256, 0},   {40, 10, 30, 0, 256, 256},
        {25, 20, 30, 256, 128, 192},    {5, 10, 10, 0, 256, 128}, // degenerate range: mid value
        {10, 10, 10.0000005f, 2, 4, 3},                           // span below 1e-6 counts as degenerate
        {5, 10, 0, 0, 256, 0},          {15, 10, 0, 0, 256, 256}, // x0 > x1: only the end values
        {-5, 10, 0, 0, 256, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(LinearInterF(c.x, c.x0, c.x1, c.y0, c.y1), c.expected)
            << c.x << " in [" << c.x0 << ", " << c.x1 << "]";
    }
}

TEST(CalcEvComp, RoundsTheLogRatioHalfAwayFromZero)
{
    struct Case {
        int32_t iso, expo, isoRef, expoRef, expected;
    };
    // The expected value is 1000 * log2 of iso * expo over the reference product, so doubling the
    // exposure adds 1000. With the reference ISO guarded to 1 the ratio is 100, and log2(100) =
    // 6.6439 gives 6644. The 6400 x 1000000 row has a product of 6.4e9, which a 32-bit
    // multiplication would wrap.
    const Case cases[] = {
        {200, 10000, 100, 10000, 1000},  {100, 10000, 200, 10000, -1000},
        {100, 10000, 0, 10000, 6644},    // reference ISO guarded to 1
        {100, 10000, 100, -5, 13288},    // reference time guarded to 1
        {300, 10000, 100, 10000, 1585},  // 1584.96 rounds up
        {100, 10000, 300, 10000, -1585}, // and away from zero below zero
        {6400, 1000000, 50, 100, 20288}, // product beyond 32 bits
        {100, 10000, 100, 10000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalcEvComp(c.iso, c.expo, c.isoRef, c.expoRef), c.expected)
            << c.iso << "x" << c.expo << " vs " << c.isoRef << "x" << c.expoRef;
    }
}

TEST(CalcEvComp, NonPositiveProductSaturatesInsteadOfOverflowing)
{
    // log2(0) is minus infinity and log2 of a negative number is NaN; neither may reach an int cast.
    EXPECT_EQ(CalcEvComp(0, 10000, 100, 10000), INT32_MIN);
    EXPECT_EQ(CalcEvComp(-100, 10000, 100, 10000), 0);
}

// Halves move away from zero when rounding, while truncation drops the fraction on either side of
// zero. Casting a float outside the int range is undefined in C++, so 3e9 has to be clamped before
// the conversion.
TEST(FloatToInt, RoundAndTruncateSaturate)
{
    EXPECT_EQ(RoundHalfAway(2.5f), 3);
    EXPECT_EQ(RoundHalfAway(-2.5f), -3);
    EXPECT_EQ(RoundHalfAway(2.49f), 2);
    EXPECT_EQ(TruncToInt(2.99f), 2);
    EXPECT_EQ(TruncToInt(-2.99f), -2);
    EXPECT_EQ(RoundHalfAway(3e9f), INT32_MAX);
    EXPECT_EQ(TruncToInt(-3e9f), INT32_MIN);
}

// GoogleTest builds a new fixture object for each test, so the histogram and the output start at
// zero and a test fills only the bins it needs.
class CalcEvTest : public ::testing::Test {
protected:
    uint32_t hist[QAE_HIST_BINS] = {};
    int32_t out[32] = {};
};

TEST_F(CalcEvTest, AveragesTheBrightestHalfPercentUpToTheBinThatReachesTheLimit)
{
    LogCapture cap;
    hist[250] = 30;
    // A bin is averaged whole once it is entered. Taking only the 20 pixels still missing from the
    // 50 would give (30 * 250 + 20 * 200) / 50 = 230 instead of 221.
    hist[200] = 40;  // the running count reaches 50 (0.5 % of 10000) here
    hist[10] = 9930; // never reached
    // brightAvg = (30 * 250 + 40 * 200) / 70 = 221; ev = round(1000 * log2(100 / 221))
    EXPECT_EQ(CalcEv(10000, hist, 100, out), -1144);
    EXPECT_EQ(out[21], 221);
    // The neighbours of slot 21 must keep their zeros, which catches an average written to the
    // wrong index.
    EXPECT_EQ(out[20], 0);
    EXPECT_EQ(out[22], 0);
    EXPECT_EQ(cap.Count("brightAvg = 221, ev = -1144", 3), 1);
}

TEST_F(CalcEvTest, StopsAtTheFirstBinWhenTheLimitIsZero)
{
    hist[255] = 3;
    // These 150 pixels must stay out of the average. If they were counted it would fall to 103,
    // and the EV would no longer be 0.
    hist[100] = 150;
    // 5 * 150 / 1000 == 0: bin 255 alone already reaches the limit.
    EXPECT_EQ(CalcEv(150, hist, 255, out), 0);
    EXPECT_EQ(out[21], 255);
}

// With no pixels counted, both the mean and the target ratio would divide by zero. The guarded
// ratio is 128 / 1, and 1000 * log2(128) is exactly 7000.
TEST_F(CalcEvTest, EmptyHistogramGuardsTheDivisors)
{
    // count 0 -> brightAvg 0 -> divided by ZeroProtect(0) == 1
    EXPECT_EQ(CalcEv(10000, hist, 128, out), 7000);
    EXPECT_EQ(out[21], 0);
}

TEST_F(CalcEvTest, CountsBeyondThirtyTwoBitsStillAverage)
{
    // Each count is above INT32_MAX, so a signed 32-bit running count would turn negative and miss
    // the limit. Bin 255 alone passes the limit of 10737418, which keeps bin 254 out and the
    // average at 255.
    hist[255] = 0xF0000000U;
    hist[254] = 0xF0000000U;
    EXPECT_EQ(CalcEv(INT32_MAX, hist, 255, out), 0);
    EXPECT_EQ(out[21], 255);
}

// A refused call returns 0, which is also a valid EV, so only the two log records show that the
// pointers were rejected.
TEST_F(CalcEvTest, NullPointersAreRejected)
{
    LogCapture cap;
    EXPECT_EQ(CalcEv(100, nullptr, 100, out), 0);
    EXPECT_EQ(CalcEv(100, hist, 100, nullptr), 0);
    EXPECT_EQ(cap.Count("ptr is nullptr", 6), 2);
}

TEST(GetEvOfRedOverExpo, ScalesByTargetOverLumaWhenDark)
{
    struct Case {
        int32_t redBlock, curLuma, target, rowDepth, rowDepthTh, expected;
    };
    // Each red block is worth 150, scaled by target / luma when the luma is below the target: 2 *
    // 150 * 100 / 50 = 600. At luma 120 the scaling is dropped and 300 remains. The last row would
    // reach about 6.1e12 and is held at INT32_MAX.
    const Case cases[] = {
        {2, 50, 100, 0, 45, 600},
        {2, 120, 100, 0, 45, 300},
        {1, 30, 100, 0, 45, 500}, // 15000 / 30
        {1, 70, 100, 0, 45, 214}, // 15000 / 70 truncated
        {0, 50, 100, 0, 45, 0},
        {-3, 50, 100, 0, 45, 0},
        {2, 50, 100, 46, 45, 0},               // row depth above the threshold
        {2, 50, 100, 45, 45, 600},             // at the threshold still counts
        {2, 0, 100, 0, 45, 30000},             // zero luma guarded
        {4096, 1, 10000000, 0, 45, INT32_MAX}, // beyond 32 bits: saturated
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetEvOfRedOverExpo(c.redBlock, c.curLuma, c.target, c.rowDepth, c.rowDepthTh), c.expected)
            << "redBlock " << c.redBlock << " luma " << c.curLuma << " row " << c.rowDepth;
    }
}

TEST(GetEvOfRedOverExpo, LogsTheExtraEv)
{
    LogCapture cap;
    GetEvOfRedOverExpo(2, 50, 100, 0, 45);
    EXPECT_EQ(cap.Count("detected red over exposure, redBlock=2, extra eV is 600", 3), 1);
    // With no red block nothing may be logged, so the count stays at the one record of the first
    // call.
    GetEvOfRedOverExpo(0, 50, 100, 0, 45);
    EXPECT_EQ(cap.CountContaining("detected red over exposure"), 1);
}

TEST(GetEvOfHighHdrFace, WeightsTheDynamicRangeAboveBothThresholds)
{
    const int32_t drList[8] = {100, 200, 300, 400, 500, 600, 700, 800};
    const float weights[8] = {0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f};
    struct Case {
        int32_t aeLV, dr, lvTh, expected;
    };
    // The weight is interpolated over drList and then multiplied by dr. For dr = 350, halfway
    // between 300 and 400, it is 0.75, and 0.75 * 350 = 262.5 is cut to 262. Above the last entry
    // the weight stays at 2.0.
    const Case cases[] = {
        {50, 251, 40, 125},  // 0.5 * 251 = 125.5 truncated
        {50, 350, 40, 262},  // 0.75 * 350 = 262.5 truncated
        {50, 900, 40, 1800}, // clamped weight 2.0
        {40, 200, 40, 100},  // aeLV at the threshold counts
        {39, 500, 40, 0},    // aeLV below
        {50, 99, 40, 0},     // dr below drMin
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetEvOfHighHdrFace(c.aeLV, c.dr, drList, weights, drList[0], c.lvTh), c.expected)
            << "lv " << c.aeLV << " dr " << c.dr;
    }
}

TEST(GetFaceInfo, CopiesAtMostTenRecords)
{
    AeFaceInfo src[12];
    for (int i = 0; i < 12; ++i) {
        // Source records carry the bytes 1 to 12, none of which equals the 0xEE fill of the
        // destination, so a record that was not copied can be recognised.
        std::memset(src[i].faceData, i + 1, sizeof(src[i].faceData));
    }
    struct Case {
        int32_t count;
        int32_t expected;
    };
    const Case cases[] = {{12, 10}, {10, 10}, {9, 9}, {3, 3}, {0, 0}, {-2, -2}};
    for (const Case& c : cases) {
        AeFaceInfo dst[12];
        for (AeFaceInfo& d : dst) {
            std::memset(d.faceData, 0xEE, sizeof(d.faceData));
        }
        EXPECT_EQ(GetFaceInfo(c.count, src, dst), c.expected) << c.count;
        // A negative count comes back unchanged but must copy nothing, so it is treated as zero
        // records here.
        const int copied = c.expected > 0 ? c.expected : 0;
        for (int i = 0; i < 12; ++i) {
            if (i < copied) {
                EXPECT_EQ(std::memcmp(dst[i].faceData, src[i].faceData, sizeof(src[i].faceData)), 0) << "record " << i;
            } else {
                EXPECT_EQ(dst[i].faceData[0], 0xEE) << "record " << i;
            }
        }
    }
}

TEST(SwapInt, ExchangesTheValues)
{
    int32_t a = 3;
    int32_t b = -7;
    SwapInt(a, b);
    EXPECT_EQ(a, -7);
    EXPECT_EQ(b, 3);
}

} // namespace

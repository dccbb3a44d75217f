// Division by multiplication, and the red scan built on it, against the division they replace.
//
// DivideExact is exact when the reciprocal m of d satisfies 2^64 / d - 2^32 < m <= 2^64 / d. How
// far MakeExactDivisor's m is from 2^64 / d, relative to it, depends only on the mantissa of d:
// the scaling by powers of two is exact. Every pixel count (d < 2^32) and every 16 x divisor gain
// (a 32-bit mantissa times 16) has the mantissa of some d in [2^31, 2^32), so checking that range
// covers the whole input the record allows. That check takes about a minute and runs when
// QAE_EXHAUSTIVE_DIVISORS=1 is set; the suite checks every d below 2^20, every d near a power of
// two and a million random ones, and the quotients at the edges of every checked d.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InfoProcess.h"
#include "QelvoAe.h"
#include "RedScan.h"
#ifdef QAE_RED_SCAN_VECTOR
#include "RedScanVector.h"
#endif
#include "context_fixture.h"

namespace {

using U128 = unsigned __int128;
const U128 TWO64 = U128{1} << 64;

// The invariant DivideExact relies on, in exact arithmetic.
bool ReciprocalFits(const ExactDivisor& v)
{
    return v.d >= 1 && U128{v.m} * v.d <= TWO64 && (U128{v.m} + (U128{1} << 32)) * v.d > TWO64;
}

// Numerators up to `last` where a quotient changes, or the range ends.
std::vector<uint32_t> EdgeNumerators(uint64_t d, uint32_t last = UINT32_MAX)
{
    std::vector<uint32_t> xs = {0u, 1u, last, last - 1};
    const uint64_t top = (uint64_t{last} / d) * d;
    for (const uint64_t base : {d, 2 * d, top, top - d}) {
        for (int delta = -1; delta <= 1; ++delta) {
            const uint64_t x = base + static_cast<uint64_t>(static_cast<int64_t>(delta));
            if (base >= d && x <= last) {
                xs.push_back(static_cast<uint32_t>(x));
            }
        }
    }
    return xs;
}

// Every divisor the scan builds (pixel counts up to 2^32 - 1, 16 x divisor gains up to
// 16 x (2^32 - 1)) where its quotients are likeliest to go wrong: every d up to 2^16, those
// around every power of two up to 2^36, random ones and the largest two. `edges(d)` checks the
// quotients at the edges of d, `random(x, d)` one random numerator.
template <class Edges, class Random> void ForDivisorsTheScanBuilds(uint64_t seed, Edges edges, Random random)
{
    for (uint64_t d = 1; d <= (uint64_t{1} << 16); ++d) {
        edges(d);
    }
    for (int k = 16; k < 37; ++k) {
        for (int64_t j = -300; j <= 300; ++j) {
            const int64_t d = (int64_t{1} << k) + j;
            if (d <= int64_t{16} * UINT32_MAX) {
                edges(static_cast<uint64_t>(d));
            }
        }
    }
    std::mt19937_64 gen(seed);
    for (int i = 0; i < 200000; ++i) {
        edges(1 + gen() % (uint64_t{16} * UINT32_MAX));
        const uint64_t d = 1 + gen() % (i % 2 == 0 ? 4096 : uint64_t{16} * UINT32_MAX);
        random(static_cast<uint32_t>(gen()), d);
    }
    edges(UINT32_MAX);
    edges(uint64_t{16} * UINT32_MAX);
}

void ExpectExact(uint64_t d)
{
    const ExactDivisor v = MakeExactDivisor(d);
    ASSERT_TRUE(ReciprocalFits(v)) << "d = " << d << ", m = " << v.m;
    for (const uint32_t x : EdgeNumerators(d)) {
        ASSERT_EQ(DivideExact(x, v), static_cast<uint32_t>(x / d)) << x << " / " << d;
    }
}

TEST(ExactDivisorTest, ReciprocalsAndQuotientsAreExact)
{
    for (uint64_t d = 1; d <= (uint64_t{1} << 20); ++d) {
        ExpectExact(d);
    }
    // Around every power of two up to the largest divisor the scan builds, 16 x (2^32 - 1).
    for (int k = 0; k < 37; ++k) {
        for (int64_t j = -300; j <= 300; ++j) {
            const int64_t d = (int64_t{1} << k) + j;
            if (d >= 1 && d <= int64_t{16} * UINT32_MAX) {
                ExpectExact(static_cast<uint64_t>(d));
            }
        }
    }
    std::mt19937_64 gen(15u);
    for (int i = 0; i < 1000000; ++i) {
        ExpectExact(1 + gen() % (uint64_t{16} * UINT32_MAX));
    }
    ExpectExact(UINT32_MAX);
    ExpectExact(uint64_t{16} * UINT32_MAX);
}

TEST(ExactDivisorTest, RandomNumeratorsDivideExactly)
{
    std::mt19937_64 gen(1515u);
    for (int i = 0; i < 2000000; ++i) {
        const uint64_t d = 1 + gen() % (i % 2 == 0 ? 4096 : uint64_t{16} * UINT32_MAX);
        const auto x = static_cast<uint32_t>(gen());
        ASSERT_EQ(DivideExact(x, MakeExactDivisor(d)), static_cast<uint32_t>(x / d)) << x << " / " << d;
    }
}

// Every mantissa of a 32-bit divisor; see the file comment.
TEST(ExactDivisorTest, EveryMantissaWhenAskedFor)
{
    if (std::getenv("QAE_EXHAUSTIVE_DIVISORS") == nullptr) {
        GTEST_SKIP() << "set QAE_EXHAUSTIVE_DIVISORS=1 to check every d in [2^31, 2^32)";
    }
    uint64_t misfits = 0;
    for (uint64_t d = uint64_t{1} << 31; d <= UINT32_MAX; ++d) {
        misfits += ReciprocalFits(MakeExactDivisor(d)) ? 0 : 1;
    }
    EXPECT_EQ(misfits, 0u);
}

// ------------------------------------------------------------------ the scan

// The scan as it was: five divisions per block, straight into the context.
using Counts = RedCounts;

Counts CountsOf(const QelvoAe& ae)
{
    Counts c{};
    std::memcpy(c.hist, ae.rHist, sizeof(c.hist));
    c.blocks = ae.awbBlock;
    c.over = ae.overExpoR;
    c.maxR = ae.redOverMaxR;
    c.maxG = ae.redOverMaxG;
    c.maxB = ae.redOverMaxB;
    c.maxY = ae.redOverMaxY;
    return c;
}

void ReferenceRaiseMax(int32_t& current, uint32_t level)
{
    const auto v = static_cast<int32_t>(level);
    current = v > current ? v : current;
}

RedThresholds ReferenceThresholds(const QelvoAe& ae)
{
    const bool hdr = ae.mISP.isHdr != 0;
    RedThresholds th{};
    th.r = static_cast<uint32_t>(hdr ? ae.ChOverLiteTh : ae.ChOverTh);
    th.g = static_cast<uint32_t>(hdr ? ae.ChOverGTh : ae.ChOverGLiteTh);
    th.b = static_cast<uint32_t>(hdr ? ae.ChOverBTh : ae.ChOverBLiteTh);
    th.y = static_cast<uint32_t>(hdr ? ae.ChOverMinTh : ae.ChOverMinLiteTh);
    if (ae.mISP.stagger != 0) {
        const uint32_t drop = static_cast<uint32_t>(hdr ? ae.ChOverMinStaggerTh : ae.ChOverMinStaggerLiteTh);
        th.g -= drop;
        th.b -= drop;
        th.y -= drop;
    }
    return th;
}

void ReferenceScan(const RedThresholds& th, const AwbBlockT* blocks, int count, uint32_t gainR, uint32_t gainDiv,
                   uint32_t gainB, Counts& c)
{
    const uint32_t div = gainDiv != 0 ? gainDiv : 1;
    for (int i = 0; i < count; ++i) {
        const AwbBlockT& blk = blocks[i];
        const uint32_t n = blk.pixelCount;
        if (n == 0) {
            continue;
        }
        uint32_t r = blk.rSum / n * gainR / div / 16u;
        uint32_t g = blk.gSum / n / 16u;
        uint32_t b = blk.bSum / n * gainB / div / 16u;
        const uint32_t y = (19u * r + 38u * g + 7u * b + 32u) >> 6;
        r = r > 255 ? 255 : r;
        g = g > 255 ? 255 : g;
        b = b > 255 ? 255 : b;
        c.hist[r] += 1;
        c.blocks += 1;
        if (r > th.r && g < th.g && b < th.b && y > th.y) {
            c.over += 1;
            ReferenceRaiseMax(c.maxR, r);
            ReferenceRaiseMax(c.maxG, g);
            ReferenceRaiseMax(c.maxB, b);
            ReferenceRaiseMax(c.maxY, y);
        }
    }
}

void ExpectSameCounts(const Counts& got, const Counts& expected, const std::string& kernel)
{
    SCOPED_TRACE("kernel " + kernel);
    for (int level = 0; level < QAE_HIST_BINS; ++level) {
        ASSERT_EQ(got.hist[level], expected.hist[level]) << "red level " << level;
    }
    ASSERT_EQ(got.blocks, expected.blocks);
    ASSERT_EQ(got.over, expected.over);
    ASSERT_EQ(got.maxR, expected.maxR);
    ASSERT_EQ(got.maxG, expected.maxG);
    ASSERT_EQ(got.maxB, expected.maxB);
    ASSERT_EQ(got.maxY, expected.maxY);
}

// A block as a sensor's 10- to 12-bit statistics give it: sums and counts around 2^22, where a
// vector kernel may divide in a narrower type, some exactly at its edge.
constexpr uint32_t SENSOR_EDGE = 1u << 22;
#if defined(QAE_RED_SCAN_VECTOR) && defined(__x86_64__)
static_assert(SENSOR_EDGE == RED_NARROW_LIMIT, "the sensor-like grid straddles the narrow kernel's edge");
#endif
void FillSensorBlock(std::mt19937& gen, uint32_t pick, AwbBlockT& blk)
{
    const auto below = [&gen](uint32_t n) { return static_cast<uint32_t>(gen()) % n; };
    const uint32_t n = pick < 5 ? 0 : 1 + below(1100);
    const bool red = pick < 40;
    blk.pixelCount = n;
    blk.rSum = pick < 8 ? SENSOR_EDGE - 1 + below(2) : (red ? 3900 + below(300) : below(4200)) * n;
    blk.gSum = pick >= 8 && pick < 10 ? SENSOR_EDGE - 1 + below(2) : below(red ? 3600 : 4200) * n;
    blk.bSum = below(red ? 3600 : 4200) * n;
}

// Grids from the plausible to the absurd: levels near the clip, counts of 1 and of 2^32 - 1,
// sums at the top of the range, and a few counts shared by many blocks; the last style as a
// sensor gives them.
constexpr int GRID_STYLES = 5;
constexpr int NARROW_STYLE = GRID_STYLES - 1;
void FillGrid(std::mt19937& gen, int style, AWBStatistics& grid)
{
    const auto below = [&gen](uint32_t n) { return static_cast<uint32_t>(gen()) % n; };
    for (AwbBlockT& blk : grid.blocks) {
        const uint32_t pick = below(100);
        if (style == NARROW_STYLE) {
            FillSensorBlock(gen, pick, blk);
            continue;
        }
        if (style == 0 || pick < 10) {
            blk.pixelCount = pick < 5 ? 0 : static_cast<uint32_t>(gen());
            blk.rSum = static_cast<uint32_t>(gen());
            blk.gSum = static_cast<uint32_t>(gen());
            blk.bSum = static_cast<uint32_t>(gen());
            continue;
        }
        const uint32_t n = style == 1 ? 64 : 1 + below(style == 2 ? 8 : 5000);
        blk.pixelCount = pick < 15 ? 0 : (pick < 18 ? 1 : (pick < 20 ? UINT32_MAX : n));
        const bool red = pick < 40;
        const uint32_t levelR = red ? 3900 + below(300) : below(4200);
        const uint32_t levelG = below(red ? 3600 : 4200);
        const uint32_t levelB = below(red ? 3600 : 4200);
        const uint64_t count = blk.pixelCount;
        blk.rSum = static_cast<uint32_t>(pick < 22 ? UINT32_MAX : levelR * count);
        blk.gSum = static_cast<uint32_t>(levelG * count);
        blk.bSum = static_cast<uint32_t>(levelB * count);
    }
}

TEST(RedScanReferenceTest, CountsMaximaAndHistogramAsWithDivision)
{
    struct Tuning {
        const char* what;
        const char* xml;
    };
    const Tuning tunings[] = {
        {"defaults", "<AEConfig/>"},
        {"split thresholds",
         "<AEConfig><AIRAWControl><ChOverTh>200</ChOverTh><ChOverLiteTh>250</ChOverLiteTh><ChOverGTh>230</ChOverGTh>"
         "<ChOverGLiteTh>240</ChOverGLiteTh><ChOverBTh>250</ChOverBTh><ChOverMinTh>100</ChOverMinTh>"
         "<ChOverMinStaggerTh>30</ChOverMinStaggerTh></AIRAWControl></AEConfig>"},
        {"wild thresholds",
         "<AEConfig><AIRAWControl><ChOverTh>-5</ChOverTh><ChOverGLiteTh>-1</ChOverGLiteTh><ChOverBLiteTh>0</"
         "ChOverBLiteTh>"
         "<ChOverMinLiteTh>-9</ChOverMinLiteTh><ChOverMinStaggerLiteTh>400</ChOverMinStaggerLiteTh></AIRAWControl>"
         "</AEConfig>"},
    };
    const uint32_t gains[][3] = {{256, 256, 256},    {480, 256, 400}, {0, 0, 0},         {UINT32_MAX, 1, UINT32_MAX},
                                 {1, UINT32_MAX, 7}, {300, 3, 900},   {65536, 16, 65536}};
    std::mt19937 gen(20261223u);
    AWBStatistics grid{};
    int64_t redBlocks = 0; // a comparison without red blocks would leave the maxima untested
    for (const Tuning& t : tunings) {
        LocalContext ctx(t.xml);
        ASSERT_TRUE(ctx.Ok()) << t.what;
        QelvoAe& ae = ctx.Ctx();
        for (int style = 0; style < GRID_STYLES; ++style) {
            FillGrid(gen, style, grid);
            for (const auto& g : gains) {
                for (int flags = 0; flags < 4; ++flags) {
                    SCOPED_TRACE(std::string(t.what) + ", grid style " + std::to_string(style) + ", gains " +
                                 std::to_string(g[0]) + "/" + std::to_string(g[1]) + "/" + std::to_string(g[2]) +
                                 ", flags " + std::to_string(flags));
                    ae.mISP.isHdr = flags & 1;
                    ae.mISP.stagger = (flags >> 1) & 1;
                    // Start from earlier counts: the scan adds to them and raises the maxima.
                    ae.awbBlock = static_cast<int32_t>(gen() % 100);
                    ae.overExpoR = static_cast<int32_t>(gen() % 100);
                    ae.redOverMaxR = static_cast<int32_t>(gen() % 300) - 20;
                    ae.redOverMaxY = static_cast<int32_t>(gen() % 300) - 20;
                    for (int32_t& bin : ae.rHist) {
                        bin = static_cast<int32_t>(gen() % 5);
                    }
                    const Counts before = CountsOf(ae);
                    Counts expected = before;
                    ReferenceScan(ReferenceThresholds(ae), grid.blocks, QAE_AWB_BLOCKS, g[0], g[1], g[2], expected);
                    RedOverExpoXeli(ctx.Ctx(), grid, g[0], g[1], g[2]);
                    ExpectSameCounts(CountsOf(ae), expected, ChosenRedScan().name);
                    redBlocks += expected.over - before.over;
                }
            }
        }
    }
    EXPECT_GT(redBlocks, 1000);
}

// Every kernel this processor runs, on the same grids, from the same earlier counts; block
// counts that leave a partial vector at the end; limits from the clip to the wildest unsigned
// values a tuning can give.
TEST(RedScanReferenceTest, EveryKernelCountsAsTheReference)
{
    const RedScanKernel* kernels = nullptr;
    const int kernelCount = RedScanKernels(&kernels);
    ASSERT_GE(kernelCount, 1);
    const RedThresholds limits[] = {{254, 220, 220, 210},
                                    {200, 240, 250, 100},
                                    {250, 210, 210, 200},
                                    {0, 256, 256, 0},
                                    {UINT32_MAX - 4, UINT32_MAX, 0, UINT32_MAX - 8},
                                    {255, 0x80000000u, 0x80000000u, 0x7FFFFFFFu}};
    const uint32_t gains[][3] = {{256, 256, 256},    {480, 256, 400},   {0, 0, 0}, {UINT32_MAX, 1, UINT32_MAX},
                                 {1, UINT32_MAX, 7}, {65536, 16, 65536}};
    const int blockCounts[] = {QAE_AWB_BLOCKS, QAE_AWB_BLOCKS - 1, QAE_AWB_BLOCKS - 3, 5, 1, 0};
    std::mt19937 gen(3301u);
    AWBStatistics grid{};
    int64_t redBlocks = 0;
    for (int style = 0; style < GRID_STYLES; ++style) {
        FillGrid(gen, style, grid);
        for (const RedThresholds& th : limits) {
            for (const auto& g : gains) {
                for (const int count : blockCounts) {
                    SCOPED_TRACE("grid style " + std::to_string(style) + ", limits " + std::to_string(th.r) + "/" +
                                 std::to_string(th.g) + "/" + std::to_string(th.b) + "/" + std::to_string(th.y) +
                                 ", gains " + std::to_string(g[0]) + "/" + std::to_string(g[1]) + "/" +
                                 std::to_string(g[2]) + ", blocks " + std::to_string(count));
                    Counts before{};
                    for (int32_t& bin : before.hist) {
                        bin = static_cast<int32_t>(gen() % 5);
                    }
                    before.blocks = static_cast<int32_t>(gen() % 100);
                    before.over = static_cast<int32_t>(gen() % 100);
                    before.maxR = static_cast<int32_t>(gen() % 300) - 20;
                    before.maxG = static_cast<int32_t>(gen() % 300) - 20;
                    before.maxB = INT32_MIN;
                    before.maxY = static_cast<int32_t>(gen());
                    Counts expected = before;
                    ReferenceScan(th, grid.blocks, count, g[0], g[1], g[2], expected);
                    redBlocks += expected.over - before.over;
                    const RedScanInput in = {grid.blocks, count, g[0], g[1], g[2], th};
                    for (int k = 0; k < kernelCount; ++k) {
                        Counts got = before;
                        kernels[k].scan(in, got);
                        ExpectSameCounts(got, expected, kernels[k].name);
                    }
                }
            }
        }
    }
    EXPECT_GT(redBlocks, 1000);
}

#ifdef QAE_RED_SCAN_VECTOR
// The vector kernels' quotient, as this unit builds it (SSE2 on x86-64, NEON on aarch64; the
// AVX2 build does the same double arithmetic four lanes wide).
uint32_t VectorQuotient(uint32_t x, uint64_t d)
{
    using namespace red_lanes;
    const U64s xs = U64s{} + x;
    const F64s u = ReciprocalUp(F64s{} + static_cast<double>(d));
    return static_cast<uint32_t>(Quotient(xs, u)[LANES - 1]);
}

TEST(VectorQuotientTest, EveryNumeratorBelow2To16ByEveryDivisorBelow2To8)
{
    using namespace red_lanes;
    for (uint32_t d = 1; d < 256; ++d) {
        const F64s u = ReciprocalUp(F64s{} + static_cast<double>(d));
        for (uint32_t x = 0; x < 65536; x += LANES) {
            U64s xs{};
            for (int lane = 0; lane < LANES; ++lane) {
                xs[lane] = x + static_cast<uint32_t>(lane);
            }
            const U64s q = Quotient(xs, u);
            for (int lane = 0; lane < LANES; ++lane) {
                ASSERT_EQ(q[lane], xs[lane] / d) << xs[lane] << " / " << d;
            }
        }
    }
}

// Where a quotient changes and where the range ends, for every divisor the scan can build: pixel
// counts up to 2^32 - 1 and 16 x divisor gains up to 16 x (2^32 - 1).
TEST(VectorQuotientTest, QuotientEdgesOfDivisorsUpTo2To36)
{
    const auto expect = [](uint32_t x, uint64_t d) {
        ASSERT_EQ(VectorQuotient(x, d), static_cast<uint32_t>(x / d)) << x << " / " << d;
    };
    ForDivisorsTheScanBuilds(
        3336u,
        [&expect](uint64_t d) {
            for (const uint32_t x : EdgeNumerators(d)) {
                expect(x, d);
            }
        },
        expect);
}

// Every numerator for the divisors where the margin of the argument is narrowest (the largest)
// and a few small ones; about a minute, run when QAE_EXHAUSTIVE_DIVISORS=1 is set.
TEST(VectorQuotientTest, EveryNumeratorWhenAskedFor)
{
    if (std::getenv("QAE_EXHAUSTIVE_DIVISORS") == nullptr) {
        GTEST_SKIP() << "set QAE_EXHAUSTIVE_DIVISORS=1 to check every numerator below 2^32";
    }
    using namespace red_lanes;
    for (const uint64_t d :
         {uint64_t{1}, uint64_t{3}, uint64_t{127}, uint64_t{UINT32_MAX}, uint64_t{16} * UINT32_MAX}) {
        const F64s u = ReciprocalUp(F64s{} + static_cast<double>(d));
        uint64_t wrong = 0;
        for (uint64_t x = 0; x <= UINT32_MAX; x += LANES) {
            U64s xs{};
            for (int lane = 0; lane < LANES; ++lane) {
                xs[lane] = x + static_cast<uint64_t>(lane);
            }
            const U64s q = Quotient(xs, u);
            for (int lane = 0; lane < LANES; ++lane) {
                wrong += q[lane] != xs[lane] / d ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0u) << "d = " << d;
    }
}
#endif

#if defined(QAE_RED_SCAN_VECTOR) && defined(__x86_64__)
// The AVX-512F kernel's quotient (the reciprocal rounded up, the product to nearest, truncated),
// eight numerators at a time, where the processor has it.
class Avx512QuotientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const RedScanKernel* kernels = nullptr;
        const int count = RedScanKernels(&kernels);
        bool runs = false;
        for (int k = 0; k < count; ++k) {
            runs = runs || std::strcmp(kernels[k].name, "avx512") == 0;
        }
        if (!runs) {
            GTEST_SKIP() << "the processor has no AVX-512F";
        }
    }

    // Numerators x, x + step, ... (at most `last`) divided by d: the count of wrong quotients.
    static uint64_t WrongQuotients(uint64_t x, uint64_t last, uint64_t step, uint64_t d)
    {
        uint64_t wrong = 0;
        uint32_t xs[RED_QUOTIENT_LANES];
        uint32_t qs[RED_QUOTIENT_LANES];
        for (; x <= last; x += step * RED_QUOTIENT_LANES) {
            for (int lane = 0; lane < RED_QUOTIENT_LANES; ++lane) {
                const uint64_t v = x + step * static_cast<uint64_t>(lane);
                xs[lane] = static_cast<uint32_t>(v <= last ? v : last);
            }
            RedQuotientsAvx512(xs, d, qs);
            for (int lane = 0; lane < RED_QUOTIENT_LANES; ++lane) {
                wrong += qs[lane] != xs[lane] / d ? 1 : 0;
            }
        }
        return wrong;
    }

    static void ExpectEdges(uint64_t d)
    {
        const std::vector<uint32_t> xs = EdgeNumerators(d);
        for (size_t i = 0; i < xs.size(); i += RED_QUOTIENT_LANES) {
            uint32_t batch[RED_QUOTIENT_LANES];
            uint32_t qs[RED_QUOTIENT_LANES];
            for (int lane = 0; lane < RED_QUOTIENT_LANES; ++lane) {
                batch[lane] = xs[i + static_cast<size_t>(lane) < xs.size() ? i + static_cast<size_t>(lane) : i];
            }
            RedQuotientsAvx512(batch, d, qs);
            for (int lane = 0; lane < RED_QUOTIENT_LANES; ++lane) {
                ASSERT_EQ(qs[lane], static_cast<uint32_t>(batch[lane] / d)) << batch[lane] << " / " << d;
            }
        }
    }
};

TEST_F(Avx512QuotientTest, EveryNumeratorBelow2To16ByEveryDivisorBelow2To8)
{
    for (uint64_t d = 1; d < 256; ++d) {
        ASSERT_EQ(WrongQuotients(0, 65535, 1, d), 0u) << "d = " << d;
    }
}

// Where a quotient changes and where the range ends, for every divisor the scan builds.
TEST_F(Avx512QuotientTest, QuotientEdgesOfDivisorsUpTo2To36)
{
    ForDivisorsTheScanBuilds(3512u, ExpectEdges, [](uint32_t x, uint64_t d) {
        const uint64_t last = uint64_t{x} + RED_QUOTIENT_LANES - 1;
        ASSERT_EQ(WrongQuotients(x, last < UINT32_MAX ? last : UINT32_MAX, 1, d), 0u) << x << " / " << d;
    });
}

// The single-precision quotient of groups whose sums and counts are below 2^22: the numerators
// `xs` by d, the count of wrong quotients.
uint64_t WrongNarrowQuotients(const std::vector<uint32_t>& xs, uint32_t d)
{
    uint64_t wrong = 0;
    for (size_t i = 0; i < xs.size(); i += RED_NARROW_QUOTIENT_LANES) {
        uint32_t batch[RED_NARROW_QUOTIENT_LANES];
        uint32_t qs[RED_NARROW_QUOTIENT_LANES];
        for (size_t lane = 0; lane < RED_NARROW_QUOTIENT_LANES; ++lane) {
            batch[lane] = xs[i + lane < xs.size() ? i + lane : i];
        }
        RedNarrowQuotientsAvx512(batch, d, qs);
        for (size_t lane = 0; lane < RED_NARROW_QUOTIENT_LANES; ++lane) {
            wrong += qs[lane] != batch[lane] / d ? 1 : 0;
        }
    }
    return wrong;
}

// Where a quotient changes and where the range ends, for every divisor below 2^16, those around
// every power of two below 2^22 and random ones; every numerator for the largest divisors, where
// the argument's margin is narrowest, and a few small ones.
TEST_F(Avx512QuotientTest, NarrowQuotientsBelow2To22)
{
    const uint32_t last = RED_NARROW_LIMIT - 1;
    const auto edges = [last](uint32_t d) { ASSERT_EQ(WrongNarrowQuotients(EdgeNumerators(d, last), d), 0u) << d; };
    for (uint32_t d = 1; d <= (1u << 16); ++d) {
        edges(d);
    }
    for (int k = 17; k <= 22; ++k) {
        for (int32_t j = -300; j <= 300; ++j) {
            const int64_t d = (int64_t{1} << k) + j;
            if (d <= last) {
                edges(static_cast<uint32_t>(d));
            }
        }
    }
    std::mt19937 gen(2222u);
    for (int i = 0; i < 100000; ++i) {
        edges(1 + static_cast<uint32_t>(gen()) % last);
    }
    std::vector<uint32_t> every(RED_NARROW_LIMIT);
    std::iota(every.begin(), every.end(), 0u);
    for (const uint32_t d : {1u, 3u, 127u, last - 2, last - 1, last}) {
        EXPECT_EQ(WrongNarrowQuotients(every, d), 0u) << "d = " << d;
    }
}

// Every numerator for the divisors where the argument's margin is narrowest and a few small
// ones; run when QAE_EXHAUSTIVE_DIVISORS=1 is set.
TEST_F(Avx512QuotientTest, EveryNumeratorWhenAskedFor)
{
    if (std::getenv("QAE_EXHAUSTIVE_DIVISORS") == nullptr) {
        GTEST_SKIP() << "set QAE_EXHAUSTIVE_DIVISORS=1 to check every numerator below 2^32";
    }
    for (const uint64_t d :
         {uint64_t{1}, uint64_t{3}, uint64_t{127}, uint64_t{UINT32_MAX}, uint64_t{16} * UINT32_MAX}) {
        EXPECT_EQ(WrongQuotients(0, UINT32_MAX, 1, d), 0u) << "d = " << d;
    }
}
#endif

} // namespace

// The red scan sixteen blocks at a time with AVX-512F (this unit alone is compiled with
// -mavx512f); chosen at run time only where the processor and the system have it.
//
// The quotients are those of the reference, exactly: each is taken in double precision, or in
// single precision for a group whose sums and counts are all small, and the argument is beside
// each step. Every value the reference computes only for a red block is computed for every block
// and masked, so no lane waits on a branch.
#include "RedScan.h"

#if defined(QAE_RED_SCAN_VECTOR) && defined(__x86_64__)
// GCC 12 warns of the undefined vectors its own AVX-512 intrinsics start from (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstddef>

#include "InfoProcess.h"
#include "QelvoAeConstants.h"
#include "RedScanGroups.h"

namespace {

constexpr int32_t GROUP = 16;
// Rounding given with each operation: the result does not depend on the caller's rounding mode.
constexpr int NEAREST = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
constexpr int UPWARD = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;
constexpr int32_t WORDS_PER_BLOCK = static_cast<int32_t>(sizeof(AwbBlockT) / sizeof(uint32_t));
static_assert(sizeof(AwbBlockT) % sizeof(uint32_t) == 0, "a block is whole words");

// The double at or above 1 / d, the nearest in that direction: 1 / d <= u < (1 + 2^-52) / d, as
// a unit of the last place of a normal double is at most 2^-52 of it.
QAE_RED_INLINE __m512d ReciprocalUp(__m512d d)
{
    return _mm512_div_round_pd(_mm512_set1_pd(1.0), d, UPWARD);
}

// floor(x / d) for integers 0 <= x < 2^32 and 1 <= d < 2^36, given u = ReciprocalUp(d): the
// truncation of x * u rounded to the nearest double. Let q = floor(x / d), so x / d <= q + 1 - 1 / d.
// From below: x * u >= x / d >= q, and rounding is monotone and keeps the integer q. From above:
// x * u < x / d (1 + 2^-52) <= q + 1 - 1 / d + 2^-20 / d, short of q + 1 by more than
// (1 - 2^-20) / d, while half a unit of the last place at q + 1 is at most
// (2^32 / d + 1) 2^-53 = 2^-21 / d + 2^-53, less than that for d < 2^36: the rounded product
// stays below q + 1 <= 2^32, so its truncation to 32 bits is q. The conversions of x are exact.
QAE_RED_INLINE __m256i Quotient(__m256i x, __m512d u)
{
    return _mm512_cvttpd_epu32(_mm512_mul_round_pd(_mm512_cvtepu32_pd(x), u, NEAREST));
}

// Sums and counts below 2^22 (RED_NARROW_LIMIT), as a sensor's 10-bit blocks give them, divide in
// single precision, sixteen lanes a vector instead of eight and half the work.
static_assert(RED_NARROW_LIMIT == 1u << 22, "the argument below is made for 2^22");

// floor(x / d) for integers 0 <= x < 2^22 and 1 <= d < 2^22, given u = 1 / d rounded up in
// single precision: the truncation of x * u rounded to the nearest float. Both convert exactly.
// Let q = floor(x / d), so x / d <= q + 1 - 1 / d, and u < (1 + 2^-23) / d. From below:
// x * u >= x / d >= q, and rounding keeps the integer q. From above: x * u < x / d + 2^22 2^-23 / d
// <= q + 1 - 1 / (2 d), while half the gap below q + 1 is at most (q + 1) 2^-24 < (2^22 / d + 1) 2^-24
// = 1 / (4 d) + 2^-24, at most 1 / (2 d) for d <= 2^22: the rounded product stays below q + 1.
QAE_RED_INLINE __m512i NarrowQuotients(__m512i x, __m512 u)
{
    return _mm512_cvttps_epu32(_mm512_mul_round_ps(_mm512_cvtepu32_ps(x), u, NEAREST));
}

QAE_RED_INLINE __m512 NarrowReciprocalUp(__m512i d)
{
    return _mm512_div_round_ps(_mm512_set1_ps(1.0f), _mm512_cvtepu32_ps(d), UPWARD);
}

// The same for sixteen lanes, whose halves take the reciprocals `lo` and `hi`.
QAE_RED_INLINE __m512i Quotients(__m512i x, __m512d lo, __m512d hi)
{
    const __m256i qLo = Quotient(_mm512_castsi512_si256(x), lo);
    const __m256i qHi = Quotient(_mm512_extracti64x4_epi64(x, 1), hi);
    return _mm512_inserti64x4(_mm512_castsi256_si512(qLo), qHi, 1);
}

// The words rSum to pixelCount of two blocks, a block a 256-bit half: the red, green and blue
// sums at 32-bit lanes 0 to 2 of a half, the pixel count at lane 7.
QAE_RED_INLINE __m512i TwoBlocks(const AwbBlockT* b)
{
    const auto* words = reinterpret_cast<const uint32_t*>(b) + offsetof(AwbBlockT, rSum) / sizeof(uint32_t);
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + WORDS_PER_BLOCK));
    return _mm512_inserti64x4(_mm512_castsi256_si512(first), second, 1);
}
static_assert(offsetof(AwbBlockT, gSum) == offsetof(AwbBlockT, rSum) + 4 &&
                  offsetof(AwbBlockT, bSum) == offsetof(AwbBlockT, rSum) + 8 &&
                  offsetof(AwbBlockT, pixelCount) == offsetof(AwbBlockT, rSum) + 28,
              "TwoBlocks reads the sums and the count at these lanes");

// Four blocks' red, green and blue sums and pixel counts: 128-bit lane 0 holds the red sums of
// the four blocks, lane 1 the green, lane 2 the blue, lane 3 the counts.
QAE_RED_INLINE __m512i FourBlocks(const AwbBlockT* b)
{
    alignas(64) static const int32_t PICK[16] = {0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 7, 15, 23, 31};
    return _mm512_permutex2var_epi32(TwoBlocks(b), _mm512_load_si512(PICK), TwoBlocks(b + 2));
}

struct GroupWords {
    __m512i r;
    __m512i g;
    __m512i b;
    __m512i n;
};

// The sixteen blocks of a group, each word in a vector of its own, lane 4 k + j holding block
// 4 k + j: the 128-bit lanes of the four FourBlocks, transposed.
QAE_RED_INLINE GroupWords LoadGroup(const AwbBlockT* blocks)
{
    const __m512i a = FourBlocks(blocks);
    const __m512i b = FourBlocks(blocks + 4);
    const __m512i c = FourBlocks(blocks + 8);
    const __m512i d = FourBlocks(blocks + 12);
    const __m512i redGreenAB = _mm512_shuffle_i32x4(a, b, 0x44);  // a0 a1 b0 b1
    const __m512i blueCountAB = _mm512_shuffle_i32x4(a, b, 0xEE); // a2 a3 b2 b3
    const __m512i redGreenCD = _mm512_shuffle_i32x4(c, d, 0x44);
    const __m512i blueCountCD = _mm512_shuffle_i32x4(c, d, 0xEE);
    GroupWords w;
    w.r = _mm512_shuffle_i32x4(redGreenAB, redGreenCD, 0x88); // the even lanes of each
    w.g = _mm512_shuffle_i32x4(redGreenAB, redGreenCD, 0xDD); // the odd lanes
    w.b = _mm512_shuffle_i32x4(blueCountAB, blueCountCD, 0x88);
    w.n = _mm512_shuffle_i32x4(blueCountAB, blueCountCD, 0xDD);
    return w;
}

using red_groups::PartialHistograms;

// The levels as bytes in two 64-bit registers, taken apart there: a trip through memory would
// have every byte's load wait on the store of all sixteen.
QAE_RED_INLINE void CountLevels(__m512i levels, PartialHistograms& h)
{
    constexpr int32_t HALF = GROUP / 2;
    const __m128i bytes = _mm512_cvtepi32_epi8(levels);
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(bytes));
    const auto high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
    red_groups::CountLevelBytes(low, 0, h);
    red_groups::CountLevelBytes(high, HALF, h);
}

struct LaneCounts {
    PartialHistograms hist{};
    uint32_t blocks = 0;
    uint32_t over = 0;
    __m512i maxR = _mm512_set1_epi32(INT32_MIN);
    __m512i maxG = maxR;
    __m512i maxB = maxR;
    __m512i maxY = maxR;
};

struct Constants {
    __m512d byGainDiv; // 1 / (16 div), rounded up
    __m128i gainShift; // log2(16 div), used where 16 div is a power of two
    __m512i gainR;
    __m512i gainB;
    __m512i levelMax;
    __m512i one;
    __m512i thR;
    __m512i thG;
    __m512i thB;
    __m512i thY;
};

// The first half of a group's work: its words and their quotients by the pixel count.
struct DividedGroup {
    __mmask16 filled; // the blocks with pixels
    __m512i r;        // rSum / n
    __m512i g;        // gSum / n / 16
    __m512i b;        // bSum / n
};

QAE_RED_INLINE DividedGroup DivideGroup(const AwbBlockT* blocks, const Constants& k)
{
    const GroupWords w = LoadGroup(blocks);
    DividedGroup d;
    d.filled = _mm512_test_epi32_mask(w.n, w.n);
    // An empty block divides by 1; its lanes are masked out below.
    const __m512i n = _mm512_mask_mov_epi32(k.one, d.filled, w.n);
    const __m512i words = _mm512_or_si512(_mm512_or_si512(w.r, w.g), _mm512_or_si512(w.b, n));
    if (_mm512_test_epi32_mask(words, _mm512_set1_epi32(-static_cast<int32_t>(RED_NARROW_LIMIT))) == 0) {
        const __m512 byN = NarrowReciprocalUp(n);
        d.r = NarrowQuotients(w.r, byN);
        d.g = _mm512_srli_epi32(NarrowQuotients(w.g, byN), 4);
        d.b = NarrowQuotients(w.b, byN);
        return d;
    }
    const __m512d byNLo = ReciprocalUp(_mm512_cvtepu32_pd(_mm512_castsi512_si256(n)));
    const __m512d byNHi = ReciprocalUp(_mm512_cvtepu32_pd(_mm512_extracti64x4_epi64(n, 1)));
    d.r = Quotients(w.r, byNLo, byNHi);
    d.g = _mm512_srli_epi32(Quotients(w.g, byNLo, byNHi), 4);
    d.b = Quotients(w.b, byNLo, byNHi);
    return d;
}

// (q * gain mod 2^32) / (16 * div): the reference's q * gain / div / 16 in unsigned 32-bit
// integers, where dividing twice with truncation is dividing once by the product (< 2^36). A
// power of two (the usual unit gain, 256 or 1024) divides by a shift, which gives 0 for a shift
// of 32 or more, as the division does.
template <bool POWER_OF_TWO> QAE_RED_INLINE __m512i Balanced(__m512i q, __m512i gain, const Constants& k)
{
    const __m512i product = _mm512_mullo_epi32(q, gain);
    return POWER_OF_TWO ? _mm512_srl_epi32(product, k.gainShift) : Quotients(product, k.byGainDiv, k.byGainDiv);
}

// The second half: the balanced levels, the luma, and what the group adds to the counts.
template <bool POWER_OF_TWO> QAE_RED_INLINE void CountGroup(const DividedGroup& d, const Constants& k, LaneCounts& c)
{
    const __m512i r = Balanced<POWER_OF_TWO>(d.r, k.gainR, k);
    const __m512i b = Balanced<POWER_OF_TWO>(d.b, k.gainB, k);
    // From the levels before clamping, wrapping at 2^32 as the reference's unsigned sum does.
    __m512i y = _mm512_mullo_epi32(r, _mm512_set1_epi32(19));
    y = _mm512_add_epi32(y, _mm512_mullo_epi32(d.g, _mm512_set1_epi32(38)));
    y = _mm512_add_epi32(y, _mm512_mullo_epi32(b, _mm512_set1_epi32(7)));
    y = _mm512_srli_epi32(_mm512_add_epi32(y, _mm512_set1_epi32(32)), 6);
    const __m512i rLevel = _mm512_min_epu32(r, k.levelMax);
    const __m512i gLevel = _mm512_min_epu32(d.g, k.levelMax);
    const __m512i bLevel = _mm512_min_epu32(b, k.levelMax);
    CountLevels(_mm512_mask_mov_epi32(k.levelMax, d.filled, rLevel), c.hist);
    __mmask16 hot = _mm512_mask_cmpgt_epu32_mask(d.filled, rLevel, k.thR);
    hot = _mm512_mask_cmplt_epu32_mask(hot, gLevel, k.thG);
    hot = _mm512_mask_cmplt_epu32_mask(hot, bLevel, k.thB);
    hot = _mm512_mask_cmpgt_epu32_mask(hot, y, k.thY);
    c.blocks += static_cast<uint32_t>(__builtin_popcount(d.filled));
    c.over += static_cast<uint32_t>(__builtin_popcount(hot));
    // Signed, as the reference compares the maxima.
    c.maxR = _mm512_mask_max_epi32(c.maxR, hot, c.maxR, rLevel);
    c.maxG = _mm512_mask_max_epi32(c.maxG, hot, c.maxG, gLevel);
    c.maxB = _mm512_mask_max_epi32(c.maxB, hot, c.maxB, bLevel);
    c.maxY = _mm512_mask_max_epi32(c.maxY, hot, c.maxY, y);
}

template <bool POWER_OF_TWO> void ScanGroups(const AwbBlockT* blocks, int32_t groups, const Constants& k, LaneCounts& c)
{
    red_groups::CountWhileDividing(
        blocks, groups, GROUP, [&k](const AwbBlockT* b) { return DivideGroup(b, k); },
        [&k, &c](const DividedGroup& d) { CountGroup<POWER_OF_TWO>(d, k, c); });
}

void RaiseMax(int32_t& current, __m512i lanes)
{
    const int32_t v = _mm512_reduce_max_epi32(lanes);
    current = v > current ? v : current;
}

void AddLaneCounts(const LaneCounts& c, int32_t groups, RedCounts& counts)
{
    red_groups::AddPartialHistograms(c.hist, static_cast<uint32_t>(groups) * GROUP - c.blocks, counts);
    counts.blocks += static_cast<int32_t>(c.blocks);
    counts.over += static_cast<int32_t>(c.over);
    RaiseMax(counts.maxR, c.maxR);
    RaiseMax(counts.maxG, c.maxG);
    RaiseMax(counts.maxB, c.maxB);
    RaiseMax(counts.maxY, c.maxY);
}

} // namespace

void RedScanAvx512(const RedScanInput& in, RedCounts& counts)
{
    const int32_t groups = red_groups::WholeGroups(in, GROUP);
    const RedThresholds& th = in.th;
    const uint32_t div = ZeroProtectU(in.gainDiv);
    Constants k;
    // 16 * div < 2^36, exact in double.
    k.byGainDiv = ReciprocalUp(_mm512_set1_pd(16.0 * static_cast<double>(div)));
    k.gainShift = _mm_cvtsi32_si128(4 + __builtin_ctz(div));
    k.gainR = _mm512_set1_epi32(static_cast<int32_t>(in.gainR));
    k.gainB = _mm512_set1_epi32(static_cast<int32_t>(in.gainB));
    k.levelMax = _mm512_set1_epi32(static_cast<int32_t>(CHANNEL_LEVEL_MAX));
    k.one = _mm512_set1_epi32(1);
    k.thR = _mm512_set1_epi32(static_cast<int32_t>(th.r));
    k.thG = _mm512_set1_epi32(static_cast<int32_t>(th.g));
    k.thB = _mm512_set1_epi32(static_cast<int32_t>(th.b));
    k.thY = _mm512_set1_epi32(static_cast<int32_t>(th.y));
    LaneCounts c;
    if (red_groups::DividesByShift(div)) {
        ScanGroups<true>(in.blocks, groups, k, c);
    } else {
        ScanGroups<false>(in.blocks, groups, k, c);
    }
    AddLaneCounts(c, groups, counts);
    red_groups::ScanRest(in, groups * GROUP, counts);
}

void RedNarrowQuotientsAvx512(const uint32_t (&x)[RED_NARROW_QUOTIENT_LANES], uint32_t d,
                              uint32_t (&q)[RED_NARROW_QUOTIENT_LANES])
{
    static_assert(RED_NARROW_QUOTIENT_LANES == 16, "one vector of floats");
    const __m512i xs = _mm512_loadu_si512(x);
    const __m512i qs = NarrowQuotients(xs, NarrowReciprocalUp(_mm512_set1_epi32(static_cast<int32_t>(d))));
    _mm512_storeu_si512(q, qs);
}

void RedQuotientsAvx512(const uint32_t (&x)[RED_QUOTIENT_LANES], uint64_t d, uint32_t (&q)[RED_QUOTIENT_LANES])
{
    static_assert(RED_QUOTIENT_LANES == 8, "one vector of doubles");
    const __m256i xs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
    const __m256i qs = Quotient(xs, ReciprocalUp(_mm512_set1_pd(static_cast<double>(d))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), qs);
}
#endif

// The red scan eight blocks at a time with AVX2 (this unit alone is compiled with -mavx2); chosen
// at run time only where the processor has it.
//
// The quotients are those of the reference, exactly: each is taken in double precision, or in
// single precision for a group whose sums and counts are all small, and the argument is beside
// each step. AVX2 takes its rounding from MXCSR, which the library leaves at its default,
// to nearest; the one directed rounding needed, the floor, is given with its instruction. Every
// value the reference computes only for a red block is computed for every block and masked, so
// no lane waits on a branch.
#include "RedScan.h"

#if defined(QAE_RED_SCAN_VECTOR) && defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

#include "InfoProcess.h"
#include "QelvoAeConstants.h"
#include "RedScanGroups.h"

namespace {

constexpr int32_t GROUP = 8;
constexpr int FLOOR = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
static_assert(offsetof(AwbBlockT, gSum) == offsetof(AwbBlockT, rSum) + 4 &&
                  offsetof(AwbBlockT, bSum) == offsetof(AwbBlockT, rSum) + 8 &&
                  offsetof(AwbBlockT, pixelCount) == offsetof(AwbBlockT, rSum) + 28 && sizeof(AwbBlockT) == 40,
              "LoadGroup reads the sums and the count at these words from rSum");

// ------------------------------------------------------------------ double precision

// Four doubles a vector: the 32-bit lanes 0, 1, 4, 5 of eight (`even`) and 2, 3, 6, 7 (`odd`),
// the pairs an in-lane unpack makes.
struct Doubles {
    __m256d even;
    __m256d odd;
};

// Exact: with 0x43300000 as its high word, a lane is the double 2^52 + x, whose low mantissa
// bits are x, for every x below 2^32.
QAE_RED_INLINE Doubles ToDoubles(__m256i x)
{
    const __m256i high = _mm256_set1_epi32(0x43300000);
    const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
    return {_mm256_sub_pd(_mm256_castsi256_pd(_mm256_unpacklo_epi32(x, high)), twoTo52),
            _mm256_sub_pd(_mm256_castsi256_pd(_mm256_unpackhi_epi32(x, high)), twoTo52)};
}

// The double just above the nearest double to 1 / d: at least 1 / d (the nearest is within half
// a unit of the last place of it, the next one up a whole unit above the nearest), and above it
// by less than 2^-51 of it (half a unit and a unit, each at most 2^-52 of it). AVX2 has no
// division rounded up.
QAE_RED_INLINE __m256d ReciprocalUp(__m256d d)
{
    const __m256d nearest = _mm256_div_pd(_mm256_set1_pd(1.0), d);
    return _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(nearest), _mm256_set1_epi64x(1)));
}

QAE_RED_INLINE Doubles ReciprocalsUp(__m256i d)
{
    const Doubles v = ToDoubles(d);
    return {ReciprocalUp(v.even), ReciprocalUp(v.odd)};
}

// floor(v) for 0 <= v < 2^32, in the low half of each 64-bit lane: the floor is an integer below
// 2^32, so adding 2^52 is exact and leaves it as the low mantissa bits.
QAE_RED_INLINE __m256i Floors(__m256d v)
{
    return _mm256_castpd_si256(_mm256_add_pd(_mm256_round_pd(v, FLOOR), _mm256_set1_pd(0x1p52)));
}

// floor(x / d) for integers 0 <= x < 2^32 and 1 <= d < 2^36, given u = ReciprocalUp(d), is the
// floor of x * u rounded to the nearest double. Let q = floor(x / d), so x / d <= q + 1 - 1 / d.
// From below: x * u >= x / d >= q, and rounding is monotone and keeps the integer q. From above:
// x * u < x / d (1 + 2^-51) < q + 1 - 1 / d + 2^-19 / d, short of q + 1 by more than
// (1 - 2^-19) / d, while half a unit of the last place at q + 1 is at most
// (2^32 / d + 1) 2^-53 = 2^-21 / d + 2^-53, less than that for d < 2^36: the rounded product
// stays below q + 1 <= 2^32. Eight lanes, back in the order of x.
QAE_RED_INLINE __m256i Quotients(__m256i x, const Doubles& u)
{
    const Doubles v = ToDoubles(x);
    const __m256i even = Floors(_mm256_mul_pd(v.even, u.even));
    const __m256i odd = Floors(_mm256_mul_pd(v.odd, u.odd));
    // The low halves: lanes 0, 1 of `even` and 2, 3 of `odd` in each 128-bit half.
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(even), _mm256_castsi256_ps(odd), _MM_SHUFFLE(2, 0, 2, 0)));
}

// ------------------------------------------------------------------ single precision

// Sums and counts below 2^22 (RED_NARROW_LIMIT), as a sensor's 10-bit blocks give them, divide in
// single precision: eight lanes a vector instead of four, one division for the group.
static_assert(RED_NARROW_LIMIT == 1u << 22, "the argument below is made for 2^22");

// The float just above the nearest float to 1 / d, by its bit pattern. With 1 / d in
// [2^e, 2^(e+1)), the nearest lies in [2^e, 2^(e+1)] within 2^(e-24) of it, and the next float
// is at least 2^(e-23) above the nearest: u > 1 / d.
QAE_RED_INLINE __m256 NarrowReciprocalUp(__m256i d)
{
    const __m256 nearest = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(d));
    return _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(nearest), _mm256_set1_epi32(1)));
}

// floor(x / d) for integers 0 <= x < 2^22 and 1 <= d < 2^22, given u = NarrowReciprocalUp(d): the
// truncation of x * u rounded to the nearest float. Both convert exactly (signed, as they are
// below 2^31), and every quotient is below 2^22, where truncation is the floor. Let
// q = floor(x / d). From below: x * u >= x / d >= q, and rounding keeps the integer q. From
// above a bound does not reach the whole range: u may be almost 1.5 units of the last place above
// 1 / d, u < (1 + 3 2^-24) / d, and the margin argued for the double-precision quotient above then
// asks for 4 x + d <= 2^24, met by x < 2^21 and d <= 2^23 but not by x up to 2^22. So the rest is
// checked: for each d the result is monotone in x (the conversion, the product by u > 0, the
// rounding and the truncation are), so it is at most q for every x of [q d, (q + 1) d - 1] when
// it is at the top of that range; the suite checks the top of every such range below 2^22, and
// 2^22 - 1, for every d below 2^22, so the method is exact on the whole domain. (At 2^23 it is
// not: 6291456 / 1.)
QAE_RED_INLINE __m256i NarrowQuotients(__m256i x, __m256 u)
{
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(x), u));
}

// ------------------------------------------------------------------ loading

// Four words from the word `at` counted from a block's rSum, for the blocks `first` and
// `first + 4`, in the two 128-bit halves.
QAE_RED_INLINE __m256i Pair(const AwbBlockT* first, int32_t at)
{
    constexpr int32_t WORDS_PER_BLOCK = static_cast<int32_t>(sizeof(AwbBlockT) / sizeof(uint32_t));
    const auto* words = reinterpret_cast<const uint32_t*>(first) + offsetof(AwbBlockT, rSum) / sizeof(uint32_t) + at;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * WORDS_PER_BLOCK));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

struct GroupWords {
    __m256i r;
    __m256i g;
    __m256i b;
    __m256i n;
};

// The eight blocks of a group, each word in a vector of its own, lane j holding block j. The
// sums: the first four words of blocks j and j + 4 in the halves of one vector, a 4 x 4 transpose
// in each half. The counts (word 7) need no shuffle: block j of each half is read from word
// 7 - j, which puts its count at lane j, and four blends take one lane from each. Those reads
// end in the next block of the group for j < 2 and within the block otherwise, so none passes
// the group's last block.
QAE_RED_INLINE GroupWords LoadGroup(const AwbBlockT* blocks)
{
    const __m256i sums0 = Pair(blocks, 0);
    const __m256i sums1 = Pair(blocks + 1, 0);
    const __m256i sums2 = Pair(blocks + 2, 0);
    const __m256i sums3 = Pair(blocks + 3, 0);
    const __m256i redGreen01 = _mm256_unpacklo_epi32(sums0, sums1); // r0 r1 g0 g1
    const __m256i blue01 = _mm256_unpackhi_epi32(sums0, sums1);     // b0 b1 . .
    const __m256i redGreen23 = _mm256_unpacklo_epi32(sums2, sums3);
    const __m256i blue23 = _mm256_unpackhi_epi32(sums2, sums3);
    const __m256i count01 = _mm256_blend_epi32(Pair(blocks, 7), Pair(blocks + 1, 6), 0x22);
    const __m256i count23 = _mm256_blend_epi32(Pair(blocks + 2, 5), Pair(blocks + 3, 4), 0x88);
    GroupWords w;
    w.r = _mm256_unpacklo_epi64(redGreen01, redGreen23);
    w.g = _mm256_unpackhi_epi64(redGreen01, redGreen23);
    w.b = _mm256_unpacklo_epi64(blue01, blue23);
    w.n = _mm256_blend_epi32(count01, count23, 0xCC);
    return w;
}

// ------------------------------------------------------------------ counting

using red_groups::PartialHistograms;

// The levels (at most 255) as the bytes of one 64-bit register, taken apart there: a trip
// through memory would have every byte's load wait on the store of all eight.
QAE_RED_INLINE void CountLevels(__m256i levels, PartialHistograms& h)
{
    const __m256i lowBytes =
        _mm256_shuffle_epi8(levels, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4,
                                                     8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m256i packed = _mm256_permutevar8x32_epi32(lowBytes, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
    const auto bytes = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(packed)));
    red_groups::CountLevelBytes(bytes, 0, h);
}

// A mask lane is -1: subtracting it counts the lane.
struct LaneCounts {
    PartialHistograms hist{};
    __m256i empty = _mm256_setzero_si256();
    __m256i over = _mm256_setzero_si256();
    // The largest levels of an over-exposed block, 0 in the lanes of other blocks: every level is
    // at least 0, so these are the maxima once one block is over-exposed. The clamped levels fit
    // a byte each and rise together, red, green and blue in bytes 0 to 2 of a lane.
    __m256i maxLevels = _mm256_setzero_si256();
    __m256i maxY = maxLevels;
};

// Every level compared is below 2^31 (a clamped level at most 255, the luma below 2^26), so an
// unsigned limit compares the same as a signed one at most INT32_MAX.
QAE_RED_INLINE __m256i SignedLimit(uint32_t limit)
{
    return _mm256_set1_epi32(limit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(limit));
}

struct Constants {
    Doubles byGainDiv; // 1 / (16 div), rounded up
    __m128i gainShift; // log2(16 div), used where 16 div is a power of two
    __m256i gainR;
    __m256i gainB;
    __m256i levelMax;
    __m256i thR;
    __m256i thG;
    __m256i thB;
    __m256i thY;
};

// The first half of a group's work: its words and their quotients by the pixel count.
struct DividedGroup {
    __m256i empty; // -1 in the lanes of blocks without pixels
    __m256i r;     // rSum / n
    __m256i g;     // gSum / n / 16
    __m256i b;     // bSum / n
};

QAE_RED_INLINE DividedGroup DivideGroup(const AwbBlockT* blocks)
{
    const GroupWords w = LoadGroup(blocks);
    DividedGroup d;
    d.empty = _mm256_cmpeq_epi32(w.n, _mm256_setzero_si256());
    // An empty block divides by 1; its lanes are masked out below.
    const __m256i n = _mm256_max_epu32(w.n, _mm256_set1_epi32(1));
    const __m256i words = _mm256_or_si256(_mm256_or_si256(w.r, w.g), _mm256_or_si256(w.b, n));
    if (_mm256_testz_si256(words, _mm256_set1_epi32(-static_cast<int32_t>(RED_NARROW_LIMIT))) != 0) {
        const __m256 byN = NarrowReciprocalUp(n);
        d.r = NarrowQuotients(w.r, byN);
        d.g = _mm256_srli_epi32(NarrowQuotients(w.g, byN), 4);
        d.b = NarrowQuotients(w.b, byN);
        return d;
    }
    const Doubles byN = ReciprocalsUp(n);
    d.r = Quotients(w.r, byN);
    d.g = _mm256_srli_epi32(Quotients(w.g, byN), 4);
    d.b = Quotients(w.b, byN);
    return d;
}

// (q * gain mod 2^32) / (16 * div): the reference's q * gain / div / 16 in unsigned 32-bit
// integers, where dividing twice with truncation is dividing once by the product (< 2^36). A
// power of two (the usual unit gain, 256 or 1024) divides by a shift, which gives 0 for a shift
// of 32 or more, as the division does.
template <bool POWER_OF_TWO> QAE_RED_INLINE __m256i Balanced(__m256i q, __m256i gain, const Constants& k)
{
    const __m256i product = _mm256_mullo_epi32(q, gain);
    return POWER_OF_TWO ? _mm256_srl_epi32(product, k.gainShift) : Quotients(product, k.byGainDiv);
}

// The levels (each at most 255) of a lane in its bytes 0 to 2: the byte maximum of two such
// lanes is the lane of the three maxima.
QAE_RED_INLINE __m256i ByteLevels(__m256i r, __m256i g, __m256i b)
{
    return _mm256_or_si256(r, _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(b, 16)));
}

// The second half: the balanced levels, the luma, and what the group adds to the counts.
template <bool POWER_OF_TWO> QAE_RED_INLINE void CountGroup(const DividedGroup& d, const Constants& k, LaneCounts& c)
{
    const __m256i r = Balanced<POWER_OF_TWO>(d.r, k.gainR, k);
    const __m256i b = Balanced<POWER_OF_TWO>(d.b, k.gainB, k);
    // From the levels before clamping, wrapping at 2^32 as the reference's unsigned sum does:
    // 19 r + 38 g is 19 (r + 2 g) there, and 7 b is 8 b - b.
    __m256i y = _mm256_mullo_epi32(_mm256_add_epi32(r, _mm256_add_epi32(d.g, d.g)), _mm256_set1_epi32(19));
    y = _mm256_add_epi32(y, _mm256_sub_epi32(_mm256_slli_epi32(b, 3), b));
    y = _mm256_srli_epi32(_mm256_add_epi32(y, _mm256_set1_epi32(32)), 6);
    // An empty block's red is all ones before the clamp, so it lands at the last level.
    const __m256i rLevel = _mm256_min_epu32(_mm256_or_si256(r, d.empty), k.levelMax);
    const __m256i gLevel = _mm256_min_epu32(d.g, k.levelMax);
    const __m256i bLevel = _mm256_min_epu32(b, k.levelMax);
    CountLevels(rLevel, c.hist);
    __m256i hot = _mm256_andnot_si256(d.empty, _mm256_cmpgt_epi32(rLevel, k.thR));
    hot = _mm256_and_si256(hot, _mm256_cmpgt_epi32(k.thG, gLevel));
    hot = _mm256_and_si256(hot, _mm256_cmpgt_epi32(k.thB, bLevel));
    hot = _mm256_and_si256(hot, _mm256_cmpgt_epi32(y, k.thY));
    c.empty = _mm256_sub_epi32(c.empty, d.empty);
    c.over = _mm256_sub_epi32(c.over, hot);
    c.maxLevels = _mm256_max_epu8(c.maxLevels, _mm256_and_si256(hot, ByteLevels(rLevel, gLevel, bLevel)));
    c.maxY = _mm256_max_epi32(c.maxY, _mm256_and_si256(hot, y));
}

template <bool POWER_OF_TWO> void ScanGroups(const AwbBlockT* blocks, int32_t groups, const Constants& k, LaneCounts& c)
{
    red_groups::CountWhileDividing(
        blocks, groups, GROUP, [](const AwbBlockT* b) { return DivideGroup(b); },
        [&k, &c](const DividedGroup& d) { CountGroup<POWER_OF_TWO>(d, k, c); });
}

// The eight 32-bit lanes, signed.
struct LaneValues {
    int32_t v[GROUP];
};

LaneValues ValuesOf(__m256i lanes)
{
    LaneValues out;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.v), lanes);
    return out;
}

uint32_t SumOf(__m256i lanes)
{
    uint32_t sum = 0;
    for (const int32_t lane : ValuesOf(lanes).v) {
        sum += static_cast<uint32_t>(lane);
    }
    return sum;
}

void RaiseMax(int32_t& current, __m256i lanes)
{
    for (const int32_t lane : ValuesOf(lanes).v) {
        current = lane > current ? lane : current;
    }
}

void AddLaneCounts(const LaneCounts& c, int32_t groups, RedCounts& counts)
{
    const uint32_t empty = SumOf(c.empty);
    const uint32_t blocks = static_cast<uint32_t>(groups) * GROUP - empty;
    const uint32_t over = SumOf(c.over);
    red_groups::AddPartialHistograms(c.hist, empty, counts);
    counts.blocks += static_cast<int32_t>(blocks);
    counts.over += static_cast<int32_t>(over);
    if (over == 0) {
        return;
    }
    const __m256i byte = _mm256_set1_epi32(0xFF);
    RaiseMax(counts.maxR, _mm256_and_si256(c.maxLevels, byte));
    RaiseMax(counts.maxG, _mm256_and_si256(_mm256_srli_epi32(c.maxLevels, 8), byte));
    RaiseMax(counts.maxB, _mm256_srli_epi32(c.maxLevels, 16));
    RaiseMax(counts.maxY, c.maxY);
}

} // namespace

void RedScanAvx2(const RedScanInput& in, RedCounts& counts)
{
    const int32_t groups = red_groups::WholeGroups(in, GROUP);
    const RedThresholds& th = in.th;
    const uint32_t div = ZeroProtectU(in.gainDiv);
    Constants k;
    // 16 * div < 2^36, exact in double.
    const __m256d byGainDiv = ReciprocalUp(_mm256_set1_pd(16.0 * static_cast<double>(div)));
    k.byGainDiv = {byGainDiv, byGainDiv};
    k.gainShift = _mm_cvtsi32_si128(4 + __builtin_ctz(div));
    k.gainR = _mm256_set1_epi32(static_cast<int32_t>(in.gainR));
    k.gainB = _mm256_set1_epi32(static_cast<int32_t>(in.gainB));
    k.levelMax = _mm256_set1_epi32(static_cast<int32_t>(CHANNEL_LEVEL_MAX));
    k.thR = SignedLimit(th.r);
    k.thG = SignedLimit(th.g);
    k.thB = SignedLimit(th.b);
    k.thY = SignedLimit(th.y);
    LaneCounts c;
    if (red_groups::DividesByShift(div)) {
        ScanGroups<true>(in.blocks, groups, k, c);
    } else {
        ScanGroups<false>(in.blocks, groups, k, c);
    }
    AddLaneCounts(c, groups, counts);
    red_groups::ScanRest(in, groups * GROUP, counts);
}

void RedQuotientsAvx2(const uint32_t (&x)[RED_QUOTIENT_LANES], uint64_t d, uint32_t (&q)[RED_QUOTIENT_LANES])
{
    static_assert(RED_QUOTIENT_LANES == GROUP, "one group of lanes");
    const __m256d u = ReciprocalUp(_mm256_set1_pd(static_cast<double>(d)));
    const __m256i qs = Quotients(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)), {u, u});
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), qs);
}

void RedNarrowQuotientsAvx2(const uint32_t (&x)[RED_QUOTIENT_LANES], uint32_t d, uint32_t (&q)[RED_QUOTIENT_LANES])
{
    const __m256i xs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
    const __m256i qs = NarrowQuotients(xs, NarrowReciprocalUp(_mm256_set1_epi32(static_cast<int32_t>(d))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), qs);
}
#endif

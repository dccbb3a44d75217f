#ifndef QELVOAE_RED_SCAN_VECTOR_H
#define QELVOAE_RED_SCAN_VECTOR_H

// The red scan two blocks at a time with the target's baseline vector unit (SSE2, NEON), for the
// translation unit that includes it; everything here has internal linkage.
//
// Every lane holds one block's value zero-extended to 64 bits. The quotients of the reference
// are taken in double precision, exactly (the argument is beside each step), and every value
// the reference computes only for a red block is computed for every block and masked, so no
// lane waits on a branch.

#include <cstdint>

#include "InfoProcess.h"
#include "QelvoAeConstants.h"
#include "RedScan.h"
#include "RedScanGroups.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#else
#error "the vector red scan needs SSE2 or NEON"
#endif

namespace {
namespace red_lanes {

// Two blocks a vector: 64-bit lanes, the width of the double that takes each quotient.
constexpr int32_t LANES = 2;
typedef uint64_t U64s __attribute__((vector_size(8 * LANES)));
typedef double F64s __attribute__((vector_size(8 * LANES)));
// The same vectors as 32-bit halves. Every integer lane holds a value below 2^32, so its high
// half is 0; comparisons are made on the halves (SSE2 has no 64-bit comparison), and only the
// low half of such a mask is read. A mask from a double comparison covers the whole lane.
typedef uint32_t U32s __attribute__((vector_size(8 * LANES)));
typedef int32_t I32s __attribute__((vector_size(8 * LANES)));

constexpr double TWO_52 = 0x1p52;
constexpr uint64_t TWO_52_BITS = 0x4330000000000000u;
constexpr uint64_t LOW_32 = 0xFFFFFFFFu;

// The same bits as another vector type of the same size.
template <class To, class From> QAE_RED_INLINE To As(From v)
{
    static_assert(sizeof(To) == sizeof(From), "a reinterpretation keeps the size");
    return (To)v;
}

QAE_RED_INLINE U64s Select(U32s mask, U64s a, U64s b)
{
    const U64s m = As<U64s>(mask);
    return (a & m) | (b & ~m);
}

// a * b for lanes below 2^32: the full 64-bit product, which each vector unit gives in one
// instruction (the generic vector product would multiply all 64 bits).
QAE_RED_INLINE U64s Product(U64s a, uint32_t b)
{
#if defined(__SSE2__)
    return As<U64s>(_mm_mul_epu32(As<__m128i>(a), _mm_set1_epi64x(b)));
#else
    return As<U64s>(vmull_u32(vmovn_u64(As<uint64x2_t>(a)), vdup_n_u32(b)));
#endif
}

// Exact: 2^52 + x is the double whose low mantissa bits are x, for every x below 2^52.
QAE_RED_INLINE F64s ToDouble(U64s x)
{
    return As<F64s>(x | TWO_52_BITS) - TWO_52;
}

// floor(v) for 0 <= v < 2^32. t = v + 2^52 lies in [2^52, 2^53), where the doubles are the
// integers, so t is 2^52 plus v rounded to the nearest integer, and t - 2^52 is that integer
// exactly; where it exceeds v the floor is one less, and t - 1 stays in the binade, so one less
// on the bit pattern is exact. The pattern less that of 2^52 is then the floor.
QAE_RED_INLINE U64s Floor(F64s v)
{
    const F64s t = v + TWO_52;
    const U64s roundedUp = As<U64s>((t - TWO_52) > v); // all ones (-1) where it was
    return As<U64s>(t) + roundedUp - TWO_52_BITS;
}

// The double just above the nearest double to 1 / d: at least 1 / d (the nearest is within half
// a unit of the last place of it, the next one up a whole unit above the nearest), and above it
// by less than 2^-51 of it (half a unit and a unit, each at most 2^-52 of it).
QAE_RED_INLINE F64s ReciprocalUp(F64s d)
{
    return As<F64s>(As<U64s>(1.0 / d) + 1u);
}

// floor(x / d) for integers 0 <= x < 2^32 and 1 <= d < 2^36, given u = ReciprocalUp(d), is the
// floor of x * u rounded to double. Let q = floor(x / d), so x / d <= q + 1 - 1 / d. From below:
// x * u >= x / d >= q, and rounding is monotone and keeps the integer q, so the product is at
// least q. From above: x * u < x / d (1 + 2^-51) < q + 1 - 1 / d + 2^-19 / d, short of q + 1 by
// more than (1 - 2^-19) / d, while half a unit of the last place at q + 1 is at most
// (2^32 / d + 1) 2^-53 = 2^-21 / d + 2^-53, less than that for d < 2^36: the rounded product
// stays below q + 1. Its floor is q.
QAE_RED_INLINE U64s Quotient(U64s x, F64s u)
{
    return Floor(ToDouble(x) * u);
}

// (q * gain mod 2^32) / (16 * div): the reference's q * gain / div / 16 in unsigned 32-bit
// integers, where dividing twice with truncation is dividing once by the product.
QAE_RED_INLINE U64s Balanced(U64s q, uint32_t gain, F64s byGainDiv)
{
    return Quotient(Product(q, gain) & LOW_32, byGainDiv);
}

// In 32-bit halves: the high half of every lane is 0 and stays 0.
QAE_RED_INLINE U64s ClampLevels(U64s v)
{
    const U32s halves = As<U32s>(v);
    return As<U64s>(halves > CHANNEL_LEVEL_MAX ? U32s{} + CHANNEL_LEVEL_MAX : halves);
}

// Unsigned 32-bit comparisons, read in the low halves.
QAE_RED_INLINE U32s Above(U64s v, uint32_t limit)
{
    return As<U32s>(As<U32s>(v) > limit);
}

QAE_RED_INLINE U32s Below(U64s v, uint32_t limit)
{
    return As<U32s>(As<U32s>(v) < limit);
}

// The largest level of each lane so far, compared as the reference does, as int32: the low
// 32-bit half of each lane is the level, the high half 0 on both sides. Only the lanes of
// `mask` take part.
constexpr uint64_t NO_LEVEL = 0x80000000u; // INT32_MIN in the low half
QAE_RED_INLINE void RaiseMaxLanes(I32s& current, U32s mask, U64s level)
{
    const I32s v = As<I32s>(Select(mask, level, U64s{} + NO_LEVEL));
    current = v > current ? v : current;
}

QAE_RED_INLINE int32_t MaxOf(I32s halves, int32_t current)
{
    for (int32_t lane = 0; lane < LANES; ++lane) {
        const int32_t v = halves[2 * lane];
        current = v > current ? v : current;
    }
    return current;
}

// The grid's stride is fixed: the same word of consecutive blocks.
QAE_RED_INLINE U64s Word(const AwbBlockT* b, uint32_t AwbBlockT::*word)
{
    U64s v{};
    for (int32_t lane = 0; lane < LANES; ++lane) {
        v[lane] = b[lane].*word;
    }
    return v;
}

// One histogram per lane, so consecutive blocks of the same level never wait on each other's
// increment; the extra bin takes the empty blocks.
constexpr uint64_t EMPTY_BIN = QAE_HIST_BINS;
struct LaneHistograms {
    uint32_t bins[LANES][QAE_HIST_BINS + 1];
};

struct LaneCounts {
    LaneHistograms lanes{};
    U32s blocks{};
    U32s over{};
    I32s maxR = As<I32s>(U64s{} + NO_LEVEL);
    I32s maxG = maxR;
    I32s maxB = maxR;
    I32s maxY = maxR;
};

QAE_RED_INLINE void ScanGroup(const AwbBlockT* b, const RedScanInput& in, F64s byGainDiv, LaneCounts& c)
{
    const U64s n = Word(b, &AwbBlockT::pixelCount);
    const U32s filled = As<U32s>(As<U32s>(n) != 0u);
    const F64s byN = ReciprocalUp(ToDouble(Select(filled, n, U64s{} + 1u))); // empty: masked out below
    const U64s r = Balanced(Quotient(Word(b, &AwbBlockT::rSum), byN), in.gainR, byGainDiv);
    const U64s g = Quotient(Word(b, &AwbBlockT::gSum), byN) >> 4;
    const U64s bl = Balanced(Quotient(Word(b, &AwbBlockT::bSum), byN), in.gainB, byGainDiv);
    // From the levels before clamping, wrapping at 2^32 as the reference's unsigned sum does.
    const U64s y = ((Product(r, 19u) + Product(g, 38u) + Product(bl, 7u) + 32u) & LOW_32) >> 6;
    const U64s rLevel = ClampLevels(r);
    const U64s gLevel = ClampLevels(g);
    const U64s bLevel = ClampLevels(bl);
    const U64s bin = Select(filled, rLevel, U64s{} + EMPTY_BIN);
    for (int32_t lane = 0; lane < LANES; ++lane) {
        c.lanes.bins[lane][bin[lane]] += 1;
    }
    const RedThresholds& th = in.th;
    const U32s hot = filled & Above(rLevel, th.r) & Below(gLevel, th.g) & Below(bLevel, th.b) & Above(y, th.y);
    c.blocks -= filled; // the low half of a lane's mask is -1
    c.over -= hot;
    RaiseMaxLanes(c.maxR, hot, rLevel);
    RaiseMaxLanes(c.maxG, hot, gLevel);
    RaiseMaxLanes(c.maxB, hot, bLevel);
    RaiseMaxLanes(c.maxY, hot, y);
}

QAE_RED_INLINE void AddLaneCounts(const LaneCounts& c, RedCounts& counts)
{
    for (int32_t level = 0; level < QAE_HIST_BINS; ++level) {
        for (int32_t lane = 0; lane < LANES; ++lane) {
            counts.hist[level] += static_cast<int32_t>(c.lanes.bins[lane][level]);
        }
    }
    for (int32_t lane = 0; lane < LANES; ++lane) {
        counts.blocks += static_cast<int32_t>(c.blocks[2 * lane]);
        counts.over += static_cast<int32_t>(c.over[2 * lane]);
    }
    counts.maxR = MaxOf(c.maxR, counts.maxR);
    counts.maxG = MaxOf(c.maxG, counts.maxG);
    counts.maxB = MaxOf(c.maxB, counts.maxB);
    counts.maxY = MaxOf(c.maxY, counts.maxY);
}

// The reference's counts, LANES blocks at a time; a last partial group goes through the reference.
QAE_RED_INLINE void ScanLanes(const RedScanInput& in, RedCounts& counts)
{
    const int32_t whole = red_groups::WholeGroups(in, LANES) * LANES;
    // 16 * div < 2^36, exact in double.
    const F64s byGainDiv = ReciprocalUp(F64s{} + 16.0 * static_cast<double>(ZeroProtectU(in.gainDiv)));
    LaneCounts c;
    for (int32_t i = 0; i < whole; i += LANES) {
        ScanGroup(in.blocks + i, in, byGainDiv, c);
    }
    AddLaneCounts(c, counts);
    red_groups::ScanRest(in, whole, counts);
}

} // namespace red_lanes
} // namespace

#endif

// The red over-exposure scan: the reference one block at a time, and the vector kernels that
// give the same counts several blocks at a time.
#include "RedScan.h"

#include "InfoProcess.h"
#include "QelvoAeConstants.h"

#ifdef QAE_RED_SCAN_VECTOR
#include "RedScanVector.h"
#endif

namespace {

uint32_t ClampLevel(uint32_t v)
{
    return v > CHANNEL_LEVEL_MAX ? CHANNEL_LEVEL_MAX : v;
}

void RaiseMax(int32_t& current, uint32_t level)
{
    const auto v = static_cast<int32_t>(level);
    current = v > current ? v : current;
}

// Divisors by pixel count, built once per count seen: a grid holds few different counts.
class PixelCountDivisors {
public:
    const ExactDivisor& Of(uint32_t pixelCount)
    {
        const uint32_t slot = pixelCount % SLOTS;
        if (keys_[slot] != pixelCount) {
            keys_[slot] = pixelCount;
            divisors_[slot] = MakeExactDivisor(pixelCount);
        }
        return divisors_[slot];
    }

private:
    static constexpr uint32_t SLOTS = 256;
    uint32_t keys_[SLOTS] = {}; // 0: free, a count no block is divided by
    ExactDivisor divisors_[SLOTS];
};

} // namespace

void RedScanScalar(const RedScanInput& in, RedCounts& counts)
{
    const RedThresholds& th = in.th;
    // In unsigned integers q * gain / div / 16 is q * gain / (16 * div); a zero divisor gain counts as 1.
    const ExactDivisor byGainDiv = MakeExactDivisor(16u * static_cast<uint64_t>(ZeroProtectU(in.gainDiv)));
    PixelCountDivisors byCount;
    for (int32_t i = 0; i < in.count; ++i) {
        const AwbBlockT& blk = in.blocks[i];
        const uint32_t n = blk.pixelCount;
        if (n == 0) {
            continue;
        }
        // Unsigned 32-bit throughout: wrap-around is defined and matches the grid's own arithmetic.
        const ExactDivisor& byN = byCount.Of(n);
        const uint32_t r = DivideExact(DivideExact(blk.rSum, byN) * in.gainR, byGainDiv);
        const uint32_t rLevel = ClampLevel(r);
        counts.hist[rLevel] += 1;
        counts.blocks += 1;
        // Green, blue and luma only decide for a block whose red is over its limit.
        if (rLevel <= th.r) {
            continue;
        }
        const uint32_t g = DivideExact(blk.gSum, byN) >> 4;
        const uint32_t b = DivideExact(DivideExact(blk.bSum, byN) * in.gainB, byGainDiv);
        const uint32_t y = (19u * r + 38u * g + 7u * b + 32u) >> 6; // from the levels before clamping
        const uint32_t gLevel = ClampLevel(g);
        const uint32_t bLevel = ClampLevel(b);
        if (gLevel < th.g && bLevel < th.b && y > th.y) {
            counts.over += 1;
            RaiseMax(counts.maxR, rLevel);
            RaiseMax(counts.maxG, gLevel);
            RaiseMax(counts.maxB, bLevel);
            RaiseMax(counts.maxY, y);
        }
    }
}

#ifdef QAE_RED_SCAN_VECTOR
namespace {
// The baseline vector unit every processor of the target has.
void RedScanBaseline(const RedScanInput& in, RedCounts& counts)
{
    red_lanes::ScanLanes(in, counts);
}
} // namespace
#endif

namespace {

#if defined(QAE_RED_SCAN_VECTOR) && defined(__x86_64__)
bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

// Every processor with AVX-512F has AVX2 too; both are asked, so the kernels this processor
// runs stay the first ones of the table.
bool HasAvx512()
{
    __builtin_cpu_init();
    return HasAvx2() && __builtin_cpu_supports("avx512f") != 0;
}
#endif

const RedScanKernel KERNELS[] = {
    {"scalar", RedScanScalar},
#if defined(QAE_RED_SCAN_VECTOR) && defined(__x86_64__)
    {"sse2", RedScanBaseline},
    {"avx2", RedScanAvx2},
    {"avx512", RedScanAvx512},
#elif defined(QAE_RED_SCAN_VECTOR)
    {"neon", RedScanBaseline},
#endif
};
constexpr int32_t KERNEL_COUNT = static_cast<int32_t>(sizeof(KERNELS) / sizeof(KERNELS[0]));

const RedScanKernel* PickRedScan()
{
#if defined(QAE_RED_SCAN_VECTOR) && defined(__x86_64__)
    // Two lanes of SSE2 lose to the reference: SSE2 has no unsigned or 64-bit comparison, no
    // blend and no three-operand forms, so its kernel costs twice the reference's time. It stays
    // as the two-lane build of the NEON kernel that this processor runs natively; the scan
    // without AVX2 is the reference.
    if (HasAvx512()) {
        return &KERNELS[3];
    }
    return HasAvx2() ? &KERNELS[2] : &KERNELS[0];
#else
    return &KERNELS[KERNEL_COUNT - 1];
#endif
}

} // namespace

int32_t RedScanKernels(const RedScanKernel** kernels)
{
    *kernels = KERNELS;
#if defined(QAE_RED_SCAN_VECTOR) && defined(__x86_64__)
    if (HasAvx512()) {
        return KERNEL_COUNT;
    }
    return HasAvx2() ? KERNEL_COUNT - 1 : KERNEL_COUNT - 2;
#else
    return KERNEL_COUNT;
#endif
}

const RedScanKernel& ChosenRedScan()
{
    static const RedScanKernel* const chosen = PickRedScan();
    return *chosen;
}

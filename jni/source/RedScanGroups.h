#ifndef QELVOAE_RED_SCAN_GROUPS_H
#define QELVOAE_RED_SCAN_GROUPS_H

// What the red scan's vector kernels share beyond their vector unit: whole groups and the rest
// left to the reference, and for the wide kernels the partial histograms of the red levels and the
// loop that counts each group of blocks while the next one is divided. Everything has internal
// linkage and is inlined, so each kernel's unit builds it with its own instructions.

#include <cstdint>

#include "QelvoAEV2.h"
#include "QelvoAeConstants.h"
#include "RedScan.h"

// Every helper of a kernel is inlined into its one loop: one that is not returns its vectors and
// takes its arguments through the stack, which cost a tenth of the scan.
#define QAE_RED_INLINE inline __attribute__((always_inline))

namespace {
namespace red_groups {

// Several histograms, so that blocks of the same level a few lanes apart do not wait on each
// other's increment. An empty block is counted at the last level and taken off at the end.
constexpr int32_t PARTIALS = 8;
struct PartialHistograms {
    uint32_t bins[PARTIALS][QAE_HIST_BINS];
};

// Eight levels (each at most 255) as the bytes of one 64-bit register, the first one lane
// `first`: taken apart in the register, since a trip through memory would have every byte's load
// wait on the store of all of them.
QAE_RED_INLINE void CountLevelBytes(uint64_t bytes, int32_t first, PartialHistograms& h)
{
#pragma GCC unroll 8
    for (int32_t lane = 0; lane < 8; ++lane) {
        h.bins[(first + lane) % PARTIALS][(bytes >> (8 * lane)) & 0xFFu] += 1;
    }
}

// The partial histograms into `counts`, less the `empty` blocks they counted at the last level.
inline void AddPartialHistograms(const PartialHistograms& h, uint32_t empty, RedCounts& counts)
{
    for (int32_t level = 0; level < QAE_HIST_BINS; ++level) {
        uint32_t sum = 0;
        for (int32_t p = 0; p < PARTIALS; ++p) {
            sum += h.bins[p][level];
        }
        counts.hist[level] += static_cast<int32_t>(sum);
    }
    counts.hist[CHANNEL_LEVEL_MAX] -= static_cast<int32_t>(empty);
}

// Every whole group of `size` blocks, each counted while the next one is divided: the division's
// long latency then overlaps the counting instead of holding up every group behind it.
template <class Divide, class Count>
QAE_RED_INLINE void CountWhileDividing(const AwbBlockT* blocks, int32_t groups, int32_t size, Divide divide,
                                       Count count)
{
    if (groups <= 0) {
        return;
    }
    auto divided = divide(blocks);
    for (int32_t g = 1; g < groups; ++g) {
        const auto next = divide(blocks + g * size);
        count(divided);
        divided = next;
    }
    count(divided);
}

// The number of whole groups of `size` blocks in the scan.
inline int32_t WholeGroups(const RedScanInput& in, int32_t size)
{
    return in.count > 0 ? in.count / size : 0;
}

// A gain divisor (already protected from 0) that is a power of two divides by a shift.
inline bool DividesByShift(uint32_t div)
{
    return (div & (div - 1u)) == 0;
}

// The blocks from `first` on, after the last whole group, through the reference.
inline void ScanRest(const RedScanInput& in, int32_t first, RedCounts& counts)
{
    const RedScanInput rest = {in.blocks + first, in.count - first, in.gainR, in.gainDiv, in.gainB, in.th};
    RedScanScalar(rest, counts);
}

} // namespace red_groups
} // namespace

#endif

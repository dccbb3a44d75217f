#ifndef QELVOAE_RED_SCAN_H
#define QELVOAE_RED_SCAN_H

// The red over-exposure scan of the Bayer grid: the reference, one block at a time, and the
// same quotients computed several blocks at a time where the processor has vector units.

#include <cstdint>

#include "QelvoAEV2.h"

// Red, green, blue and luma limits of one scan, compared unsigned.
struct RedThresholds {
    uint32_t r;
    uint32_t g;
    uint32_t b;
    uint32_t y;
};

struct RedScanInput {
    const AwbBlockT* blocks;
    int32_t count;
    uint32_t gainR;
    uint32_t gainDiv; // divides both gains; 0 counts as 1
    uint32_t gainB;
    RedThresholds th;
};

// What a scan adds to (the histogram of clamped red levels, non-empty and over-exposed blocks)
// and raises (the largest levels of an over-exposed block, signed comparison).
struct RedCounts {
    int32_t hist[QAE_HIST_BINS];
    int32_t blocks;
    int32_t over;
    int32_t maxR;
    int32_t maxG;
    int32_t maxB;
    int32_t maxY;
};

using RedScanFn = void (*)(const RedScanInput& in, RedCounts& counts);

struct RedScanKernel {
    const char* name;
    RedScanFn scan;
};

// The reference, and the scan on targets without vector units.
void RedScanScalar(const RedScanInput& in, RedCounts& counts);

// The vector kernels need little-endian lanes (the low half of a 64-bit lane is its first
// 32-bit lane) and a vector unit every processor of the target has: SSE2 on x86-64, NEON on
// aarch64. Elsewhere the reference is the scan.
#if (defined(__x86_64__) || defined(__aarch64__)) && defined(__BYTE_ORDER__) &&                                        \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QAE_RED_SCAN_VECTOR 1
#endif

#if defined(QAE_RED_SCAN_VECTOR) && defined(__x86_64__)
// Built for AVX2 and for AVX-512F in units of their own; each only called where the processor
// has it.
void RedScanAvx2(const RedScanInput& in, RedCounts& counts);
void RedScanAvx512(const RedScanInput& in, RedCounts& counts);
// floor(x[i] / d) for 1 <= d < 2^36 by the AVX-512F kernel's method, for its tests; only called
// where the kernel is among RedScanKernels.
constexpr int32_t RED_QUOTIENT_LANES = 8;
void RedQuotientsAvx512(const uint32_t (&x)[RED_QUOTIENT_LANES], uint64_t d, uint32_t (&q)[RED_QUOTIENT_LANES]);
// floor(x[i] / d) for x[i] and d below RED_NARROW_LIMIT, by the kernel's single-precision method.
constexpr int32_t RED_NARROW_QUOTIENT_LANES = 16;
constexpr uint32_t RED_NARROW_LIMIT = 1u << 22;
void RedNarrowQuotientsAvx512(const uint32_t (&x)[RED_NARROW_QUOTIENT_LANES], uint32_t d,
                              uint32_t (&q)[RED_NARROW_QUOTIENT_LANES]);
#endif

// Every kernel this processor can run, the reference first; the count.
int32_t RedScanKernels(const RedScanKernel** kernels);

// The kernel the library scans with on this processor, chosen on first use.
const RedScanKernel& ChosenRedScan();

#endif

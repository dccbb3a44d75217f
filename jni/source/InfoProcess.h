// Exposure arithmetic: divisor guards, table look-ups, EV helpers, the RHDR
// exposure tables and banding detection. Stateless except where a function
// says it works on the context.
#ifndef QELVO_INFO_PROCESS_H
#define QELVO_INFO_PROCESS_H

#include <cmath>
#include <cstdint>
#include <ctime>

#include "QelvoAeTypes.h"

// ---- arithmetic vocabulary: the one copy of each conversion, clamp and guard ----
// Policy, the same for every conversion below: NaN gives 0; a value beyond the target
// range saturates at that range's ends; "round" is to the nearest integer with halves
// away from zero; everything else truncates toward zero.
int32_t RoundHalfAway(float v);     // nearest, halves away from zero
int32_t TruncToInt(float v);        // toward zero
int64_t TruncToInt64(double v);     // toward zero; saturates at +-(2^63 - 1), so a later / -1 stays defined
int32_t SaturateToInt32(int64_t v); // 64-bit to 32-bit
// v truncated toward zero, then clamped to [lo, hi] (an infinite quotient saturates first).
int32_t TruncClamp(float v, int32_t lo, int32_t hi);

// x clamped to [lo, hi]: the lower bound is tested first, so the result is also defined
// (lo) when lo > hi. Used instead of std::clamp, which leaves that case undefined.
template <typename T> constexpr T Clamp(T x, T lo, T hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// ---- divisor guards: the divisor to use for a measured or configured value ----
int32_t ZeroProtect(int32_t value);    // value if > 0, else 1
int64_t ZeroProtect64(int64_t value);  // value if > 0, else 1
int32_t NoneProtect(int32_t value);    // value if != 0, else 1 (negatives pass)
int64_t NoneProtect64(int64_t value);  // value if != 0, else 1
uint32_t ZeroProtectU(uint32_t value); // value if != 0, else 1
// v as a T: a float, or a vector of floats (GCC and Clang vector extensions) with v in every
// lane. v - 0 is v exactly, a negative zero included.
template <typename T> constexpr T Splat(float v)
{
    return v - T{};
}
// value if >= 1.0, else 1.0; inline, as the per-cell luma weighting calls it 256 times a capture.
// Written once for a float and for a vector of floats, which the weighting takes four cells at a
// time with the same comparison in each lane.
template <typename T> inline T ZeroProtectLanes(T value)
{
    return value >= 1.0f ? value : Splat<T>(1.0f);
}
inline float ZeroProtectF(float value)
{
    return ZeroProtectLanes(value);
}
// num / den where the divisor may be 0 and the quotient's infinity is the intended answer: the
// IEEE result (+-infinity, NaN for 0 / 0) is given explicitly, so the division stays defined.
float QuotientF(float num, float den);

// ---- division by multiplication ----
// floor(x / d) for every 32-bit x and 1 <= d < 2^40 with no divide instruction: x times a 64-bit
// reciprocal m of d, then one correction step. m lies in (2^64 / d - 2^32, 2^64 / d], so the high
// half of x * m is in (x / d - 1, x / d] and the quotient is that half or one more.
struct ExactDivisor {
    uint64_t d;
    uint64_t m;
};
// Built without a divide instruction either (Newton's iteration in double precision).
ExactDivisor MakeExactDivisor(uint64_t d);

inline uint32_t DivideExact(uint32_t x, const ExactDivisor& v)
{
    // The high 64 bits of x * m from two 32 x 32-bit products; neither sum can overflow.
    const uint64_t low = (v.m & 0xFFFFFFFFu) * x;
    const uint64_t high = (v.m >> 32) * x;
    uint64_t q = (high + (low >> 32)) >> 32;
    q += (x - q * v.d >= v.d) ? 1u : 0u;
    return static_cast<uint32_t>(q);
}

// ---- mains flicker ----
// Flicker frequency of a banding step: 100 Hz (50 Hz mains) at step 0, else 120 Hz (60 Hz mains).
int32_t FlickerHz(int32_t bandingStep);
// One flicker period in microseconds: 1000000 / FlickerHz.
int32_t FlickerPeriodUs(int32_t bandingStep);

// Processor time since `start` in milliseconds (clock() counts one million ticks a second).
float ElapsedMs(clock_t start);

// The unit of every 0..256 blend and banding weight: 256 is "all of the second value".
constexpr int32_t WEIGHT_FULL = 256;

// ---- table look-ups; every one reads keys[0] and keys[n-1], so n >= 1 ----
// Linear interpolation over ascending keys, clamped to the end values.
int32_t LutInterp(int32_t x, const int32_t* keys, const int32_t* values, int32_t n);
// The same over descending keys.
int32_t LutInterpDescend(int32_t x, const int32_t* keys, const int32_t* values, int32_t n);
float LutInterpFloat(int32_t x, const int32_t* keys, const float* values, int32_t n);
// Value of the next key at or above x, never interpolated.
int32_t LookExpoTab(int32_t x, const int32_t* keys, const int32_t* values, int32_t n);
// x clamped to [x0, x1] (the lower bound first; a NaN passes), then linear between (x0, y0) and
// (x1, y1); inline for the same reason, and written once for a float and a vector of floats,
// each lane taking the scalar's operations in the scalar's order.
template <typename T> inline T LinearInterLanes(T x, float x0, float x1, float y0, float y1)
{
    x = x < x0 ? Splat<T>(x0) : (x > x1 ? Splat<T>(x1) : x);
    const float range = x1 - x0;
    if (std::fabs(range) < 1e-6f) {
        return Splat<T>((y1 + y0) / 2.0f);
    }
    return y0 + ((y1 - y0) * (x - x0)) / range;
}
inline float LinearInterF(float x, float x0, float x1, float y0, float y1)
{
    return LinearInterLanes(x, x0, x1, y0, y1);
}

// ---- EV helpers (thousandths of an EV) ----
// Exposure factor of an EV: 2^(ev / 1000) in single precision.
float Pow2Ev(int32_t ev);
// EV of (iso, expoTime) relative to (isoRef, expoTimeRef), rounded.
int32_t CalcEvComp(int32_t iso, int32_t expoTime, int32_t isoRef, int32_t expoTimeRef);
// CalcEv (EV from a histogram) is exported: see QelvoAEV2.h.
int32_t GetEvOfRedOverExpo(int32_t redBlock, int32_t curLuma, int32_t target, int32_t rowDepth, int32_t rowDepthTh);
// Light-value terms of the long and short frame EV tables (AIRAW and Moon), thousandths of an EV.
// Long: under ratio / 0.45 plus a lift of 20 per LV below 15 (recorded; it steers no EV).
int32_t CalcEvLongLv(int32_t underRatio, int32_t aeLV);
// Short: a darkening of 2550 - 20 LV - LV^2 / 2 (not below 0) plus 50 per clipped per mille, up to 10.
int32_t CalcEvShortLv(int32_t overRatio, int32_t aeLV);
// drList and drWeightList hold 8 entries each.
int32_t GetEvOfHighHdrFace(int32_t aeLV, int32_t dr, const int32_t* drList, const float* drWeightList, int32_t drMin,
                           int32_t lvTh);
// Copies at most 10 face records; returns the number copied (counts <= 0 unchanged).
int32_t GetFaceInfo(int32_t count, const AeFaceInfo* src, AeFaceInfo* dst);
void SwapInt(int32_t& a, int32_t& b);

// ---- RHDR exposure tables ----
struct LookUpExpoTableT {
    int32_t iso;      // out
    int32_t expoTime; // out, microseconds
    int32_t maxISO;   // ISO ceiling
    int32_t expoMin;  // exposure floor, microseconds
    int32_t tableLen; // valid entries
    float lv;         // wanted log2(ISO x microseconds)
    const float* lvTable;
    const int32_t* isoTable;
    const int32_t* expoTable;
};

// Builds the six table pairs' light values and lengths on the context; -1 when a builder fails.
int32_t SetRHDRExpoTable(QelvoAe& ae);
// Each builder validates one pair, substituting its built-in pair when fewer than two
// entries are usable, and derives the light values and the length.
using RhdrLvTab = float[RHDR_TAB_SIZE];
using RhdrIntTab = int32_t[RHDR_TAB_SIZE];
int32_t SetRHDRExpoTable50HZ(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen);
int32_t SetRHDRExpoTable50HZNew(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen);
int32_t SetRHDRExpoTable50HZExtraLong(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen);
int32_t SetRHDRExpoTable60HZ(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen);
int32_t SetRHDRExpoTable60HZNew(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen);
int32_t SetRHDRExpoTable60HZExtraLong(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen);
// Fills iso and expoTime for the light value lv.
void LookUpExpoTable(LookUpExpoTableT& t);
// The bodies of the exported Get50HZExpoAndISO and Get60HZExpoAndISO (QelvoAEV2.h): ISO and
// exposure time of main frames 0..4 from the 50 / 60 Hz table.
void FillFramesFrom50HZTable(AeOutputData* outParam);
void FillFramesFrom60HZTable(AeOutputData* outParam);

// ---- banding detection ----
// True when a frame at this ISO and flicker frequency (100 or 120) must be checked.
bool IsBanding(int32_t iso, const int32_t* isoTable, int32_t frequency, int32_t tag);
// Correction weight 0..256 for mainFrames[frame] of the plan.
int32_t CheckBanding(const QelvoAe& ae, const FramePlan& outParam, int32_t frame);
// Snaps expoTime to the flicker period (step 0: 100 Hz, else 120 Hz); roundSel > 0 rounds down.
int32_t NormalizedExpoTime(int32_t step, int32_t expoTime, int32_t roundSel);
// Snaps to the nearest period, never below one period.
int32_t NormalizedExpoTimeBanding(int32_t step, int32_t expoTime);

#endif

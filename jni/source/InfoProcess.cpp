// Exposure arithmetic: the conversion, clamp and guard vocabulary, the table look-ups and EV
// helpers, the RHDR exposure tables built at initialisation and the banding check.
#include "InfoProcess.h"

#include <cmath>
#include <limits>

#include "QelvoAeConstants.h"
#include "QelvoAeResult.h"
#include "bounded.h"
#include "ohos_log.h"

using namespace bounded;

namespace {

// The context holds up to ten faces (QAE_MAX_FACES); the host may report more.
constexpr int32_t MAX_FACE_COPY = QAE_MAX_FACES;
// Word of CalcEv's output array that receives the bright average (the host reads it there).
constexpr int32_t BRIGHT_AVG_SLOT = 21;
// Banding weight of a scene half-way between the two banding luma keys.
constexpr int32_t HALF_WEIGHT = WEIGHT_FULL / 2;
// Microseconds in a second: flicker periods are 1 s divided by the flicker frequency.
constexpr int64_t USEC_PER_SEC = 1000000;

// Light-value terms of the long/short EV tables; the values are those the tables are tuned against.
constexpr float EV_LONG_LV_UNDER_DIVISOR = 0.45f; // under ratio (per mille) / 0.45: up to ~2.2 EV
constexpr int64_t EV_LONG_LV_LIFT_BASE = 300;     // lift at LV 0, falling by 20 per LV to 0 at LV 15
constexpr int64_t EV_LONG_LV_LIFT_PER_LV = 20;
constexpr int64_t EV_SHORT_LV_BASE = 2550;   // darkening at LV 0
constexpr int64_t EV_SHORT_LV_PER_LV = 20;   // linear fall per LV, besides LV^2 / 2
constexpr int32_t EV_SHORT_LV_OVER_CAP = 10; // clipped per mille counted at most
constexpr int32_t EV_SHORT_LV_PER_OVER = 50; // darkening per clipped per mille

constexpr float INT32_LIMIT_F = 2147483648.0f;          // 2^31, exact in float
constexpr double INT64_LIMIT_D = 9.2233720368547758e18; // 2^63, exact in double

// Counts whole flicker periods, then turns the count back into microseconds. Multiplying by div
// before dividing avoids the error of a truncated period: ten periods at 120 Hz give 83333, not 10
// * 8333 = 83330. A roundValue of 500000 rounds to the nearest period, 0 rounds down.
int32_t SnapToPeriod(int64_t expoTime, int64_t div, int64_t roundValue)
{
    return SaturateToInt32(((expoTime * div + roundValue) / USEC_PER_SEC) * USEC_PER_SEC / div);
}

// Works on the product of ISO and time, so doubling either adds 1. The product is formed in float,
// where it cannot overflow; a zero product gives minus infinity.
float LightValue(int32_t iso, int32_t expoTime)
{
    return log2f(static_cast<float>(iso) * static_cast<float>(expoTime));
}

// round(2^lv / divisor) with powf and the division in single precision.
int32_t RoundedShare(float lv, int32_t divisor)
{
    return RoundHalfAway(powf(2.0f, lv) / static_cast<float>(divisor));
}

} // namespace

// Values outside the 32-bit range stop at its ends: 3000000000 becomes 2147483647.
int32_t SaturateToInt32(int64_t v)
{
    return static_cast<int32_t>(
        Clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Casting a NaN or an out-of-range float to an integer is undefined, so both are settled before
// the cast. NaN needs its own test because it fails every comparison. The upper test uses 2^31
// with >= because 2^31 - 1 has no exact float.
int32_t TruncToInt(float v)
{
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= INT32_LIMIT_F) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= -INT32_LIMIT_F) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and overflow are handled by
// TruncToInt.
int32_t RoundHalfAway(float v)
{
    return TruncToInt(std::round(v));
}

int64_t TruncToInt64(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= INT64_LIMIT_D) {
        return INT64_MAX;
    }
    if (v <= -INT64_LIMIT_D) {
        return -INT64_MAX; // symmetric: a later division by -1 stays defined
    }
    return static_cast<int64_t>(v);
}

// Drops the fraction before clamping, so -0.7 with a lower bound of 0 is already 0. Expects lo <=
// hi.
int32_t TruncClamp(float v, int32_t lo, int32_t hi)
{
    return Clamp<int32_t>(TruncToInt(v), lo, hi);
}

// ---------------------------------------------------------------- guards

float QuotientF(float num, float den)
{
    if (den != 0.0f) {
        return num / den;
    }
    if (num == 0.0f || std::isnan(num)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    // The sign of a zero divisor counts, as in the division itself.
    const bool negative = std::signbit(num) != std::signbit(den);
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
}

int32_t ZeroProtect(int32_t value)
{
    return value > 0 ? value : 1;
}

int64_t ZeroProtect64(int64_t value)
{
    return value > 0 ? value : 1;
}

// For divisors that may be negative: only zero is replaced, so -5 stays -5.
int32_t NoneProtect(int32_t value)
{
    return value != 0 ? value : 1;
}

int64_t NoneProtect64(int64_t value)
{
    return value != 0 ? value : 1;
}

// Pairs d with a reciprocal scaled by 2^64 that is kept slightly low. d must not be 0. For d = 3,
// f is 0.75 and k is 2; the first guess 24/17 = 1.412 becomes 1.329 after one step, on its way to
// 4/3, and ldexp by 62 then yields about 2^64 / 3.
ExactDivisor MakeExactDivisor(uint64_t d)
{
    // d = f * 2^k with f in [0.5, 1), exact in double for d < 2^40. The first guess
    // 48/17 - 32/17 f is within 1/17 of 1/f (relative); each Newton step squares the relative
    // error and adds at most two roundings (2^-52), so four steps leave it below 2^-48.
    int k = 0;
    const double f = std::frexp(static_cast<double>(d), &k);
    constexpr double GUESS_AT_ZERO = 48.0 / 17.0;
    constexpr double GUESS_SLOPE = 32.0 / 17.0;
    double y = GUESS_AT_ZERO - GUESS_SLOPE * f;
    for (int step = 0; step < 4; ++step) {
        const double e = 1.0 - f * y;
        y = y + y * e;
    }
    // 2^64 / d lowered by 2^-46 of itself: below 2^64 / d whatever the last 2^-48 of error, and
    // short of it by less than 2^-45 of it, at most 2^19 (truncation adds less than one).
    const double m = std::ldexp(y, 64 - k) * (1.0 - 0x1p-46);
    return {d, static_cast<uint64_t>(m)};
}

uint32_t ZeroProtectU(uint32_t value)
{
    return value != 0 ? value : 1U;
}

// ---------------------------------------------------------------- flicker and time

int32_t FlickerHz(int32_t bandingStep)
{
    return bandingStep == 0 ? 100 : 120;
}

// Integer division gives 10000 us at 100 Hz and a truncated 8333 us at 120 Hz; SnapToPeriod works
// from the frequency instead to avoid adding up that loss.
int32_t FlickerPeriodUs(int32_t bandingStep)
{
    return 1000000 / FlickerHz(bandingStep);
}

// clock() counts processor time, so time spent waiting is not included. The first divisor is the
// POSIX value of CLOCKS_PER_SEC.
float ElapsedMs(clock_t start)
{
    return static_cast<float>(clock() - start) / 1000000.0f * 1000.0f;
}

// --------------------------------------------------------------- look-ups
// Key differences and products are formed in 64 bits: the interpolated value lies
// between two table values, so it always fits, while the intermediates may not.

int32_t LutInterp(int32_t x, const int32_t* keys, const int32_t* values, int32_t n)
{
    if (x <= keys[0]) {
        return values[0];
    }
    if (x >= keys[n - 1]) {
        return values[n - 1];
    }
    for (int32_t i = 1; i < n; ++i) {
        // The strict test puts an x equal to an inner key at the start of the next interval, where
        // dx is 0 and the result is exactly that key's value.
        if (x < keys[i]) {
            const int64_t dx = static_cast<int64_t>(x) - keys[i - 1];
            const int64_t dy = static_cast<int64_t>(values[i]) - values[i - 1];
            const int64_t dk = ZeroProtect64(static_cast<int64_t>(keys[i]) - keys[i - 1]);
            return SaturateToInt32(values[i - 1] + (dx * dy) / dk);
        }
    }
    return 0;
}

// The counterpart of LutInterp for falling keys. With keys 200, 100 and values 10, 20, x = 150
// gives dx = -50 and dk = -100, so the signs cancel and the result is 10 + 5 = 15.
int32_t LutInterpDescend(int32_t x, const int32_t* keys, const int32_t* values, int32_t n)
{
    if (x >= keys[0]) {
        return values[0];
    }
    if (x <= keys[n - 1]) {
        return values[n - 1];
    }
    for (int32_t i = 1; i < n; ++i) {
        if (keys[i] < x) {
            const int64_t dx = static_cast<int64_t>(x) - keys[i - 1];
            const int64_t dy = static_cast<int64_t>(values[i]) - values[i - 1];
            // The key difference is negative here, so the guard has to be the one that replaces
            // only zero; ZeroProtect64 would turn each valid difference into 1.
            const int64_t dk = NoneProtect64(static_cast<int64_t>(keys[i]) - keys[i - 1]);
            return SaturateToInt32(values[i - 1] + (dx * dy) / dk);
        }
    }
    return 0;
}

// Same search and end rules as LutInterp, with fractional values. The key difference is taken in
// 64 bits before it becomes a float, so it cannot overflow.
float LutInterpFloat(int32_t x, const int32_t* keys, const float* values, int32_t n)
{
    if (x <= keys[0]) {
        return values[0];
    }
    if (x >= keys[n - 1]) {
        return values[n - 1];
    }
    for (int32_t i = 1; i < n; ++i) {
        if (x < keys[i]) {
            const float dx = static_cast<float>(static_cast<int64_t>(x) - keys[i - 1]);
            const float dk = static_cast<float>(ZeroProtect64(static_cast<int64_t>(keys[i]) - keys[i - 1]));
            return values[i - 1] + (dx * (values[i] - values[i - 1])) / dk;
        }
    }
    return 0.0f;
}

// Steps up to the next key instead of interpolating: with keys 100 and 200, x = 150 takes the
// value stored for 200. Keys must rise.
int32_t LookExpoTab(int32_t x, const int32_t* keys, const int32_t* values, int32_t n)
{
    if (x <= keys[0]) {
        return values[0];
    }
    if (x >= keys[n - 1]) {
        return values[n - 1];
    }
    for (int32_t i = 0; i < n; ++i) {
        if (keys[i] >= x) {
            return values[i];
        }
    }
    return 0;
}

// ------------------------------------------------------------ EV helpers

float Pow2Ev(int32_t ev)
{
    return powf(2.0f, static_cast<float>(ev) / MILLI_EV_PER_EV);
}

int32_t CalcEvComp(int32_t iso, int32_t expoTime, int32_t isoRef, int32_t expoTimeRef)
{
    const float v = static_cast<float>(iso) * static_cast<float>(expoTime) / static_cast<float>(ZeroProtect(isoRef)) /
                    static_cast<float>(ZeroProtect(expoTimeRef));
    return RoundHalfAway(MILLI_EV_PER_EV * log2f(v));
}

int32_t CalcEv(int32_t total, const uint32_t* hist, int32_t target, int32_t* out)
{
    if (hist == nullptr || out == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return 0;
    }
    // Counts are summed in 64 bits: a host histogram may exceed the 32-bit range.
    const int64_t limit = 5 * static_cast<int64_t>(total) / 1000;
    int64_t count = 0;
    int64_t sum = 0;
    for (int32_t bin = QAE_HIST_BINS - 1; bin >= 0; --bin) {
        count += hist[bin];
        sum += static_cast<int64_t>(hist[bin]) * bin;
        if (count >= limit) {
            break;
        }
    }
    const int32_t brightAvg = SaturateToInt32(sum / ZeroProtect64(count));
    const int32_t ev =
        RoundHalfAway(MILLI_EV_PER_EV * log2f(static_cast<float>(target) / static_cast<float>(ZeroProtect(brightAvg))));
    out[BRIGHT_AVG_SLOT] = brightAvg;
    QAE_LOGD("brightAvg = %d, ev = %d", brightAvg, ev);
    return ev;
}

// The LV products are formed in 64 bits: the host's light value is not range-checked.
int32_t CalcEvLongLv(int32_t underRatio, int32_t aeLV)
{
    const int64_t lift = EV_LONG_LV_LIFT_BASE - EV_LONG_LV_LIFT_PER_LV * static_cast<int64_t>(aeLV);
    return TruncToInt(static_cast<float>(underRatio) / EV_LONG_LV_UNDER_DIVISOR +
                      static_cast<float>(lift > 0 ? lift : 0));
}

// The light-value term falls faster as the scene gets brighter and stops at 0, which it reaches at
// LV 55. At LV 10 with 4 per mille clipped, 2550 - 200 - 50 = 2300 plus 4 * 50 gives 2500; the
// clipped share adds at most 500.
int32_t CalcEvShortLv(int32_t overRatio, int32_t aeLV)
{
    const int64_t lv = aeLV;
    const int64_t lvTerm = EV_SHORT_LV_BASE - EV_SHORT_LV_PER_LV * lv - (lv * lv) / 2;
    const int32_t over = overRatio < EV_SHORT_LV_OVER_CAP ? overRatio : EV_SHORT_LV_OVER_CAP;
    // lvTerm peaks at 2750 (LV -20), so it fits 32 bits once it is not negative.
    return static_cast<int32_t>(lvTerm > 0 ? lvTerm : 0) + EV_SHORT_LV_PER_OVER * over;
}

// Each red block counts 150, scaled up when the scene is darker than its target. Two blocks at
// luma 50 with target 100 give 2 * 150 * 100 / 50 = 600; at or above the target they give 300. A
// row depth beyond the threshold switches the term off.
int32_t GetEvOfRedOverExpo(int32_t redBlock, int32_t curLuma, int32_t target, int32_t rowDepth, int32_t rowDepthTh)
{
    if (redBlock <= 0 || rowDepth > rowDepthTh) {
        return 0;
    }
    const int64_t brighter = curLuma > target ? curLuma : target;
    // The multiplication comes before the division, so the luma ratio keeps its fraction.
    const int32_t ev = SaturateToInt32(static_cast<int64_t>(redBlock) * 150 * brighter / ZeroProtect(curLuma));
    QAE_LOGD("detected red over exposure, redBlock=%d, extra eV is %d", redBlock, ev);
    return ev;
}

// The result is a share of dr itself: an interpolated weight of 0.5 at dr 300 gives 150. Both
// lists must hold eight entries with rising keys, and scenes below either threshold get 0.
int32_t GetEvOfHighHdrFace(int32_t aeLV, int32_t dr, const int32_t* drList, const float* drWeightList, int32_t drMin,
                           int32_t lvTh)
{
    constexpr int32_t DR_LIST_LEN = 8; // entries of DrList / DrWeightList
    if (aeLV < lvTh || dr < drMin) {
        return 0;
    }
    return TruncToInt(LutInterpFloat(dr, drList, drWeightList, DR_LIST_LEN) * static_cast<float>(dr));
}

// Returns the number of faces now valid in dst, which the caller should use instead of the host's
// count. dst needs room for MAX_FACE_COPY records; a count of 0 or less copies nothing and is
// returned unchanged.
int32_t GetFaceInfo(int32_t count, const AeFaceInfo* src, AeFaceInfo* dst)
{
    if (count > MAX_FACE_COPY - 1) {
        count = MAX_FACE_COPY;
    }
    for (int32_t i = 0; i < count; ++i) {
        dst[i] = src[i];
    }
    return count;
}

void SwapInt(int32_t& a, int32_t& b)
{
    const int32_t t = a;
    a = b;
    b = t;
}

// ------------------------------------------------------ RHDR exposure tables

namespace {

// Only the first n entries are meaningful; the rest are zero. The products of ISO and time must
// rise from entry to entry, because LookUpExpoTable stops at the first light value above its
// input.
struct BuiltInPair {
    int32_t n;
    int32_t iso[RHDR_TAB_SIZE];
    int32_t expo[RHDR_TAB_SIZE];
};

// The times are whole 10000 us periods of 100 Hz flicker, so a middle entry chosen from this table
// fixes a flicker-free time and leaves only the ISO to vary.
constexpr BuiltInPair BUILTIN_50HZ = {
    7, {50, 400, 800, 1600, 2000, 2500, 3200}, {10000, 10000, 20000, 30000, 40000, 50000, 60000}};
constexpr BuiltInPair BUILTIN_50HZ_NEW = {
    8, {50, 200, 400, 600, 800, 1600, 1600, 3200}, {10000, 20000, 30000, 50000, 125000, 160000, 250000, 330000}};
constexpr BuiltInPair BUILTIN_50HZ_EXTRA_LONG = {
    9,
    {50, 50, 100, 200, 400, 800, 1600, 3200, 3200},
    {10000, 500000, 500000, 500000, 500000, 500000, 500000, 500000, 850000}};
// The times are whole periods of 1/120 s cut to microseconds, such as 16666 for two of them.
constexpr BuiltInPair BUILTIN_60HZ = {
    8, {50, 400, 800, 1200, 1600, 2000, 2500, 3200}, {8333, 8333, 16666, 25000, 33333, 41666, 50000, 58333}};
constexpr BuiltInPair BUILTIN_60HZ_EXTRA_LONG = {
    9,
    {50, 50, 100, 200, 400, 800, 1600, 3200, 3200},
    {8333, 500000, 500000, 500000, 500000, 500000, 500000, 500000, 850000}};

// Light values of the leading entries whose ISO and time are both positive; returns their count.
int32_t FillLightValues(RhdrLvTab& lvTab, const RhdrIntTab& isoTab, const RhdrIntTab& expoTab)
{
    int32_t len = 0;
    // The size test comes first so that the tables are not read past their end. A gap ends the
    // count: ISO 50, 0, 400 has one usable entry, and BuildExpoTable then falls back to the
    // built-in pair.
    while (len < RHDR_TAB_SIZE && isoTab[len] > 0 && expoTab[len] > 0) {
        lvTab[len] = LightValue(isoTab[len], expoTab[len]);
        ++len;
    }
    return len;
}

int32_t BuildExpoTable(const BuiltInPair& builtIn, RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab,
                       int32_t& tabLen)
{
    if (!ClearFixed(lvTab)) {
        QAE_LOGE("memset_s fail");
        return RET_ERR;
    }
    tabLen = FillLightValues(lvTab, isoTab, expoTab);
    if (tabLen >= 2) {
        return RET_OK;
    }
    // Too few usable entries: the built-in pair takes the start of the tables. The built-in pairs
    // fit the tables, so the copies fail only under the test build's fault injection.
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(builtIn.n);
    tabLen = builtIn.n;
    if (memcpy_s(isoTab, sizeof(isoTab), builtIn.iso, bytes) != 0 ||
        memcpy_s(expoTab, sizeof(expoTab), builtIn.expo, bytes) != 0) {
        QAE_LOGE("memcopy_s fail");
        return RET_ERR;
    }
    for (int32_t i = 0; i < builtIn.n; ++i) {
        lvTab[i] = LightValue(isoTab[i], expoTab[i]);
    }
    return RET_OK;
}

} // namespace

// The six builders share one signature so that SetRHDRExpoTable can run them from a list; they
// differ only in the built-in pair used as fallback.
int32_t SetRHDRExpoTable50HZ(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen)
{
    return BuildExpoTable(BUILTIN_50HZ, lvTab, isoTab, expoTab, tabLen);
}

int32_t SetRHDRExpoTable50HZNew(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen)
{
    return BuildExpoTable(BUILTIN_50HZ_NEW, lvTab, isoTab, expoTab, tabLen);
}

int32_t SetRHDRExpoTable50HZExtraLong(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen)
{
    return BuildExpoTable(BUILTIN_50HZ_EXTRA_LONG, lvTab, isoTab, expoTab, tabLen);
}

int32_t SetRHDRExpoTable60HZ(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen)
{
    return BuildExpoTable(BUILTIN_60HZ, lvTab, isoTab, expoTab, tabLen);
}

int32_t SetRHDRExpoTable60HZNew(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen)
{
    return BuildExpoTable(BUILTIN_60HZ, lvTab, isoTab, expoTab, tabLen);
}

int32_t SetRHDRExpoTable60HZExtraLong(RhdrLvTab& lvTab, RhdrIntTab& isoTab, RhdrIntTab& expoTab, int32_t& tabLen)
{
    return BuildExpoTable(BUILTIN_60HZ_EXTRA_LONG, lvTab, isoTab, expoTab, tabLen);
}

int32_t SetRHDRExpoTable(QelvoAe& ae)
{
    using Builder = int32_t (*)(RhdrLvTab&, RhdrIntTab&, RhdrIntTab&, int32_t&);
    struct Pair {
        Builder build;
        RhdrLvTab& lv;
        RhdrIntTab& iso;
        RhdrIntTab& expo;
        int32_t& len;
    };
    const Pair pairs[] = {
        {SetRHDRExpoTable50HZ, ae.mRHDRLvTab50HZ, ae.RHDRISOTable50HZ, ae.RHDRExpoTable50HZ, ae.mRHDRTabLen50HZ},
        {SetRHDRExpoTable50HZNew, ae.mRHDRLvTab50HZNew, ae.RHDRISOTable50HZNew, ae.RHDRExpoTable50HZNew,
         ae.mRHDRTabLen50HZNew},
        {SetRHDRExpoTable50HZExtraLong, ae.mRHDRLvTab50HZExtraLong, ae.RHDRISOTable50HZExtraLong,
         ae.RHDRExpoTable50HZExtraLong, ae.mRHDRTabLen50HZExtraLong},
        {SetRHDRExpoTable60HZ, ae.mRHDRLvTab60HZ, ae.RHDRISOTable60HZ, ae.RHDRExpoTable60HZ, ae.mRHDRTabLen60HZ},
        {SetRHDRExpoTable60HZNew, ae.mRHDRLvTab60HZNew, ae.RHDRISOTable60HZNew, ae.RHDRExpoTable60HZNew,
         ae.mRHDRTabLen60HZNew},
        {SetRHDRExpoTable60HZExtraLong, ae.mRHDRLvTab60HZExtraLong, ae.RHDRISOTable60HZExtraLong,
         ae.RHDRExpoTable60HZExtraLong, ae.mRHDRTabLen60HZExtraLong},
    };
    for (const Pair& p : pairs) {
        QAE_RETURN_IF_FAILED(p.build(p.lv, p.iso, p.expo, p.len));
    }
    return RET_OK;
}

// Splits the light value t.lv into ISO and time. The interval found fixes one of the two and the
// other is the remaining share, after which base ISO, maxISO and expoMin are applied in that
// order. With the built-in 50HZ pair, a product of 8000000 lies between 4000000 and 16000000, so
// the time is 20000 us and the ISO 400.
void LookUpExpoTable(LookUpExpoTableT& t)
{
    int32_t index = 0;
    // Counts the leading entries not above lv. The negated comparison also sends a NaN to the end
    // of the table, where the last entry is used.
    while (index < t.tableLen && !(t.lv < t.lvTable[index])) {
        ++index;
    }
    // Darker than the first entry: the ISO stays at the base and only the time shrinks. With base
    // ISO 50, a product of 250000 gives 5000 us.
    if (index == 0) {
        t.iso = ZeroProtect(t.isoTable[0]);
        t.expoTime = RoundedShare(t.lv, t.iso);
    } else if (index < t.tableLen) {
        t.expoTime = ZeroProtect(t.expoTable[index]);
        t.iso = RoundedShare(t.lv, t.expoTime);
    } else {
        // At or beyond the last entry the result is that entry itself, so larger light values get
        // no further exposure from the table.
        t.expoTime = t.expoTable[t.tableLen - 1];
        t.iso = t.isoTable[t.tableLen - 1];
    }
    // A long table time can push the ISO share below the base. In the 50HZ_EXTRA_LONG pair a
    // product of 5000000 meets 500000 us and gives ISO 10; this turns it into ISO 50 at 100000 us.
    if (t.iso < t.isoTable[0]) {
        t.iso = ZeroProtect(t.isoTable[0]);
        t.expoTime = RoundedShare(t.lv, t.iso);
    }
    // ISO above the sensor's limit is exchanged for time at equal exposure: ISO 3200 at 60000 us
    // with a limit of 1600 becomes 120000 us.
    if (t.iso > t.maxISO) {
        // 64-bit product: long table times at high ISO exceed 32 bits.
        t.expoTime = SaturateToInt32(static_cast<int64_t>(t.iso) * t.expoTime / ZeroProtect(t.maxISO));
        t.iso = t.maxISO;
    }
    // Applied last so that the minimum time holds whichever branch was taken. The ISO is not
    // lowered in return, so such a frame is brighter than t.lv asks for.
    if (t.expoTime < t.expoMin) {
        t.expoTime = t.expoMin;
    }
    // index equals tableLen past the last entry, so the log reads the table through a bounded
    // copy.
    const int32_t logIndex = index < t.tableLen ? index : (t.tableLen > 0 ? t.tableLen - 1 : 0);
    QAE_LOGD("iso=%d, expoTime=%d, index=%d, expoTable[index]=%d, lv=%.2f", t.iso, t.expoTime, index,
             t.expoTable[logIndex], static_cast<double>(t.lv));
}

namespace {

// One flicker rate's tables, borrowed from the context, which must outlive it. logFmt has to
// accept an int, two doubles and two ints in that order, as the call in FillFramesFromTable passes
// them.
struct RateBandTable {
    const int32_t* len;
    const float* lv;
    const int32_t* iso;
    const int32_t* expo;
    const char* logFmt;
};

void FillFramesFromTable(const QelvoAe& ae, FramePlan& outParam, const RateBandTable& tab)
{
    const IspInfoT& isp = ae.mISP;
    LookUpExpoTableT t{};
    t.maxISO = isp.maxISO;
    t.expoMin = isp.expoMin;
    t.tableLen = *tab.len;
    t.lvTable = tab.lv;
    t.isoTable = tab.iso;
    t.expoTable = tab.expo;
    const float base = LightValue(isp.iso, isp.expoTime);
    for (int32_t i = 0; i < PLANNED_FRAMES; ++i) {
        EVCompISOExpoTime& frame = outParam.mainFrames[i];
        const float ev = static_cast<float>(frame.evComp) / MILLI_EV_PER_EV;
        t.lv = base + ev;
        LookUpExpoTable(t);
        const bool keepIsp = ae.mAirawMode != AIRAW_MODE_UNSET && (frame.frameType == 0 || frame.frameType == 2);
        SetFrameExposure(frame, keepIsp ? isp.iso : t.iso, keepIsp ? isp.expoTime : t.expoTime);
        QAE_LOGD(tab.logFmt, frame.frameType, static_cast<double>(ev), static_cast<double>(t.lv), frame.iso,
                 frame.expoTime);
    }
}

// The exported fillers work on the host's record through a plan, like a capture.
void FillRecordFromTable(const QelvoAe& ae, AeOutputData& record, const RateBandTable& tab)
{
    FramePlan plan = PlanOf(record);
    FillFramesFromTable(ae, plan, tab);
    WritePlan(plan, record);
}

// The host may call these before initialisation or with no record.
bool CanFillFrames(const AeOutputData* outParam)
{
    if (outParam == nullptr || g_pQelvoAe == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return false;
    }
    return true;
}

} // namespace

void FillFramesFrom50HZTable(AeOutputData* outParam)
{
    if (!CanFillFrames(outParam)) {
        return;
    }
    const QelvoAe& ae = *g_pQelvoAe;
    FillRecordFromTable(ae, *outParam,
                        {&ae.mRHDRTabLen50HZ, ae.mRHDRLvTab50HZ, ae.RHDRISOTable50HZ, ae.RHDRExpoTable50HZ,
                         "frame type: %d, ev: %6.3f, lv: %f, isoOut:%4d, expoOut: %d"});
}

void FillFramesFrom60HZTable(AeOutputData* outParam)
{
    if (!CanFillFrames(outParam)) {
        return;
    }
    const QelvoAe& ae = *g_pQelvoAe;
    FillRecordFromTable(ae, *outParam,
                        {&ae.mRHDRTabLen60HZ, ae.mRHDRLvTab60HZ, ae.RHDRISOTable60HZ, ae.RHDRExpoTable60HZ,
                         "frame type: %d, ev:%6.3f, lv: %f, isoOut:%4d, expoOut: %d"});
}

// --------------------------------------------------------- banding detection

bool IsBanding(int32_t iso, const int32_t* isoTable, int32_t frequency, int32_t tag)
{
    if (iso > isoTable[0]) {
        QAE_LOGI("iso(%d) > %d, no need banding check!", iso, isoTable[0]);
        return false;
    }
    if (frequency != 100 && frequency != 120) {
        QAE_LOGI("frequency(%d) is not 100 or 120, no need banding check!", frequency);
        return false;
    }
    if (tag == 0) {
        QAE_LOGI("bandingCheckTag==%d, no need banding check!", tag);
        return false;
    }
    return true;
}

namespace {

// AIRAW skips the check on red over-exposure, on a moderately deep row depth and when switched off.
bool BypassBandingAiraw(const QelvoAe& ae)
{
    const int32_t rowDepth = ae.mISP.rowDepth;
    if (ae.overExpoR > 0 && rowDepth < ae.BandingRowDepthTh) {
        QAE_LOGD("overExpoR(%d)>0, no need banding check!", ae.overExpoR);
        return true;
    }
    if (rowDepth > ae.ByPassFlkCheckDepthTh && rowDepth < ae.BandingRowDepthTh) {
        QAE_LOGD("rowdept(%d)>th(%d), no need banding check)!", rowDepth, ae.ByPassFlkCheckDepthTh);
        return true;
    }
    if (ae.isOpenBandingCheck == 0) {
        QAE_LOGD("openBandingCheck=0, no need banding check!");
        return true;
    }
    return false;
}

// Which factors a banding check tag weighs by; tag 2 weighs by scene luma alone.
struct BandingFactors {
    bool byDepth;
    bool byLuma;
};

// An unlisted tag selects no factor; CheckBanding then keeps a depth factor of 0 and returns a
// weight of 0.
BandingFactors FactorsOfTag(int32_t tag)
{
    switch (tag) {
    case 1:
        return {true, false};
    case 2:
        return {false, true};
    case 3:
        return {true, true};
    default:
        return {false, false};
    }
}

} // namespace

int32_t CheckBanding(const QelvoAe& ae, const FramePlan& outParam, int32_t frame)
{
    const IspInfoT& isp = ae.mISP;
    if (ae.mAirawMode != AIRAW_MODE_UNSET && BypassBandingAiraw(ae)) {
        return 0;
    }
    const int32_t* isoTable = isp.bandingStep == 1 ? ae.RHDRISOTable60HZ : ae.RHDRISOTable50HZ;
    if (!IsBanding(outParam.mainFrames[frame].iso, isoTable, isp.frequency, ae.BandingCheckTag)) {
        return 0;
    }
    const BandingFactors factors = FactorsOfTag(ae.BandingCheckTag);
    const uint32_t curLuma = static_cast<uint32_t>(isp.curLuma);
    // Without a row-depth factor, tag 2 uses the unit depth factor so the luma factor shows.
    int32_t depthFactor = factors.byLuma && !factors.byDepth ? WEIGHT_FULL : 0;
    int32_t lumaFactor = WEIGHT_FULL;
    if (factors.byDepth) {
        depthFactor =
            TruncToInt(LinearInterF(static_cast<float>(isp.rowDepth), static_cast<float>(ae.BandingRowDepth1),
                                    static_cast<float>(ae.BandingRowDepth2), 0.0f, static_cast<float>(WEIGHT_FULL)));
    }
    if (factors.byLuma) {
        lumaFactor = TruncToInt(LinearInterF(static_cast<float>(curLuma), static_cast<float>(ae.BandingLuma1),
                                             static_cast<float>(ae.BandingLuma2), static_cast<float>(WEIGHT_FULL),
                                             static_cast<float>(HALF_WEIGHT)));
    }
    const int32_t weight = depthFactor * lumaFactor / WEIGHT_FULL;
    QAE_LOGD("curLuma: %u frmType: %d frequency: %d rowDepth: %d weight: %d", curLuma, frame, isp.frequency,
             isp.rowDepth, weight);
    return weight;
}

// Times up to one flicker period pass unchanged, since they have no whole period to snap to.
// Longer ones are rounded down when roundSel is positive and to the nearest period otherwise: at
// 100 Hz, 26000 us becomes 20000 or 30000.
int32_t NormalizedExpoTime(int32_t step, int32_t expoTime, int32_t roundSel)
{
    const int64_t div = static_cast<int64_t>(FlickerHz(step));
    if (expoTime <= USEC_PER_SEC / div) {
        return expoTime;
    }
    const int64_t roundValue = roundSel > 0 ? 0 : USEC_PER_SEC / 2;
    QAE_LOGD("NormalizeInfo, expoTime=%d, divBand=%d, roundValue=%d", expoTime, static_cast<int32_t>(div),
             static_cast<int32_t>(roundValue));
    return SnapToPeriod(expoTime, div, roundValue);
}

// Unlike NormalizedExpoTime, this lifts short times to one full period, so at 100 Hz 4000 us
// becomes 10000. Longer times go to the nearest period, with halves rounded up: 14000 gives 10000
// and 15000 gives 20000.
int32_t NormalizedExpoTimeBanding(int32_t step, int32_t expoTime)
{
    const int64_t div = static_cast<int64_t>(FlickerHz(step));
    const int64_t period = USEC_PER_SEC / div;
    if (expoTime < period) {
        return static_cast<int32_t>(period);
    }
    return SnapToPeriod(expoTime, div, USEC_PER_SEC / 2);
}

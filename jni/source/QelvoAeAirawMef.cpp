// AIRAW: EV to ISO/time split, banding correction, exposure presets and the final checks.
#include "QelvoAeAiraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "InfoProcess.h"
#include "bounded.h"
#include "ohos_log.h"

using namespace bounded;

namespace {

// Turns the EV given to frames 0..4 into an ISO and an exposure time around the base exposure
// mAeShort, then corrects the result and makes the EVs agree with it. GetMEFExpoAndISO splits the
// main frames; GetFovExpoAndISO runs that split first and derives the sub frames from the EVs it
// reached. The banding and preset steps then rework single frames in place, so they need a
// finished split, and CheckFinalAE comes last because it judges the final ISO and time. Settings
// and ISP data come from the global context behind Ae(), while results travel in the AeOutputData
// frames.
constexpr int32_t kSnapOzMoon = 10;
constexpr int32_t kSnapAirawFov = 11;
constexpr int32_t kSnapSuperNight = 12;
constexpr int32_t kAirawModeFov = 5;
constexpr uint8_t kEllipStatePre = 2;

// Frames 0..4 are computed; slot 5 is never produced by the library.
constexpr int32_t kComputedFrames = 5;

// Long-frame limits in thousandths of an EV: 1000 doubles the base exposure, 2000 and 3000 give
// four and eight times it.
constexpr int32_t kLongEvFaceMax = 1000;
constexpr int32_t kLongEvMin = 2000;
constexpr int32_t kLongEvMax = 3000;
constexpr int32_t kLongEvFovMin = 2000;
constexpr int32_t kNorFrmTimeLow = 60000;
constexpr int32_t kNorFrmTimeHigh = 100000;
constexpr int32_t kMoonTripodTimeMax = 1000000;
constexpr int32_t kBokehLeftMargin = 10000;
constexpr int32_t kLongGainTimeMin = 33000;
// Compared with two different ISOs: the base ISO in JudgeNeedNormalizedExpo and the normal frame's
// ISO in ProcessBandingAiraw.
constexpr int32_t kLowIsoNoAlign = 75;
constexpr int32_t kSubExpoMax = 400000;
constexpr int32_t kBandingWeightFull = 256;
// A tenth of an EV, about 7 % in brightness.
constexpr int64_t kFovCloseEv = 100;
// Tolerance of CheckEvArray, roughly -0.32 to +0.26 EV.
constexpr float kEvRatioLow = 0.8f;
constexpr float kEvRatioHigh = 1.2f;

// Working pair that the split, stagger and flicker steps pass along before it is written to the
// frame record.
struct IsoExpo {
    int32_t iso;
    int32_t expoTime;
};

QelvoAe& Ae()
{
    // The pointer is dereferenced untested, so the context must exist before any function here
    // runs.
    return *g_pQelvoAe;
}

bool NameContains(const char (&name)[QAE_NAME_LEN], const char* part)
{
    // strnlen bounds the read, so a name that fills its buffer without a terminator is still
    // handled. The match is case-sensitive and may sit anywhere in the name.
    const std::string_view text(name, strnlen(name, QAE_NAME_LEN));
    return text.find(part) != std::string_view::npos;
}

bool IsStaggerCapture()
{
    // Either flag is enough here, whereas ClampLongFrameEv looks at mISP.stagger alone.
    return Ae().mISP.stagger != 0 || Ae().staggerInPreview != 0;
}

// 2^(ev / 1000), ev in thousandths of an EV.
float EvGain(int32_t ev)
{
    // 1000 gives 2, -2000 gives 0.25 and 0 gives 1.
    return powf(2.0f, static_cast<float>(ev) / 1000.0f);
}

int64_t Product(int32_t a, int32_t b)
{
    // Widened before multiplying: ISO 6400 at 400000 us is 2,560,000,000, beyond the 32-bit range.
    return static_cast<int64_t>(a) * b;
}

// Divisor guard for products that may not fit 32 bits.
int64_t Guard(int64_t v)
{
    return v > 0 ? v : 1;
}

int32_t Saturate(int64_t v)
{
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

// Truncation toward zero of a double already clamped to 32-bit bounds; NaN gives 0 as TruncToInt does.
int32_t TruncClampedDouble(double v)
{
    return std::isnan(v) ? 0 : static_cast<int32_t>(v);
}

// Truncation toward zero; values beyond the 64-bit range saturate and NaN gives 0.
int64_t TruncI64(double v)
{
    constexpr double limit = 9.2233720368547758e18; // 2^63
    if (std::isnan(v)) {
        return 0;
    }
    if (v <= -limit) {
        return std::numeric_limits<int64_t>::min();
    }
    // 2^63 is one more than the largest int64_t, so equality must saturate too; casting such a
    // value would be undefined behaviour.
    if (v >= limit) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(v);
}

// x clamped to [lo, hi], the lower bound tested first.
template <typename T> T ClampLowFirst(T x, T lo, T hi)
{
    // Defined even when lo exceeds hi, unlike std::clamp: with lo 10 and hi 3, an x of 5 gives 10
    // and an x of 12 gives 3. A NaN fails both tests and is returned as it is.
    return x < lo ? lo : (x > hi ? hi : x);
}

int32_t ClampToInt(int64_t x, int32_t lo, int32_t hi)
{
    return Saturate(ClampLowFirst<int64_t>(x, lo, hi));
}

void CopyExposure(EVCompISOExpoTime& dst, const EVCompISOExpoTime& src)
{
    dst.evComp = src.evComp;
    dst.iso = src.iso;
    dst.expoTime = src.expoTime;
}

// A frame darker than its base: the gain goes down first (not below aeMinISO), the time takes the rest.
IsoExpo DarkerSplit(int32_t isoBase, int32_t expoBase, float gain, int32_t expoMin)
{
    // Example with ISO 400, 20000 us and aeMinISO 50: at -2 EV the ISO falls to 100 and the time
    // stays 20000. At -4 EV the ISO would be 25, so it is held at 50 and the time drops to 500000
    // / 50 = 10000.
    const int64_t target = TruncI64(static_cast<float>(Product(isoBase, expoBase)) * gain);
    const int32_t iso = TruncToInt(std::max(static_cast<float>(isoBase) * gain, static_cast<float>(Ae().aeMinISO)));
    // When expoMin takes over, the frame ends brighter than requested; the caller's recomputed EV
    // shows this.
    const int64_t expo = std::max<int64_t>(target / Guard(iso), expoMin);
    return {iso, Saturate(expo)};
}

// The rules run in order and later ones win. Without stagger, a request of 1500 becomes 2000
// normally or 1000 with addEvFlag, and snapshot mode 11 lifts that 1000 back to 2000.
int32_t ClampLongFrameEv(int32_t ev)
{
    QelvoAe& ae = Ae();
    if (ae.mISP.stagger == 0) {
        ev = ae.addEvFlag ? std::min(ev, kLongEvFaceMax) : ClampLowFirst(ev, kLongEvMin, kLongEvMax);
        if (ae.mISP.snapShotMode == kSnapAirawFov) {
            ev = std::max(ev, kLongEvFovMin);
        }
    } else {
        ev = ClampLowFirst(ev, 0, ae.EvLongShdrMax);
    }
    // Replaces whatever the clamps gave, even when this value lies outside their range.
    if (ae.redProtect) {
        ev = ae.LiteLongFrameEvMax;
    }
    return ev;
}

int32_t LongFrameIsoCap()
{
    QelvoAe& ae = Ae();
    // These captures take AGain as an absolute cap; elsewhere the cap scales with the base ISO, so
    // a ratio of 4 at ISO 800 allows 3200 unless AirawLongMaxISO is lower.
    if (ae.CameraID == 2 || NameContains(ae.mISP.frameInfoMode, "MainR") ||
        NameContains(ae.mISP.frameInfoMode, "HighRes")) {
        return ae.AGain;
    }
    return Saturate(std::min<int64_t>(Product(ae.AGainRatio, ae.mAeShort.isoMain), ae.AirawLongMaxISO));
}

int32_t PreEllipLongExpo(int32_t longFrmTimeMax)
{
    QelvoAe& ae = Ae();
    // The gain comes from PreEllipLongFrameEv in whole EVs, so the EV planned for the frame has no
    // effect here. Clamping happens in double, before the conversion to int.
    const double scaled = static_cast<double>(ae.mAeShort.expoMain) * std::pow(2.0, ae.PreEllipLongFrameEv);
    int32_t expo = TruncClampedDouble(
        ClampLowFirst(scaled, static_cast<double>(ae.mISP.expoMin), static_cast<double>(longFrmTimeMax)));
    // Applied after the clamp, so the result may exceed longFrmTimeMax: with ellipLeft 250000, a
    // time of 200000 above mSyncMaxExpo becomes 260000.
    if (ae.mISP.isBokeh && expo > ae.mSyncMaxExpo) {
        expo = std::max(expo, Saturate(static_cast<int64_t>(ae.ellipLeft) + kBokehLeftMargin));
    }
    return expo;
}

// AIRAW long frame: time up to the limit, then gain (capped) once the time passes 33 ms.
IsoExpo AirawLongExpo(const AeOutputData& out, int32_t longFrmTimeMax, float gain, int32_t clipRef)
{
    QelvoAe& ae = Ae();
    const AeShortT& base = ae.mAeShort;
    // Read from the output, so the normal frame must be split before the long one; the ascending
    // loop in GetMEFExpoAndISO ensures this.
    const int32_t normalExpo = out.mainFrames[NORMAL_FRAME].expoTime;
    const int64_t target = TruncI64(static_cast<float>(Product(base.isoMain, base.expoMain)) * gain);
    const int32_t isoCap = LongFrameIsoCap();
    // First attempt: base ISO, with the gain put entirely into time and not shorter than the
    // normal frame.
    IsoExpo v{base.isoMain,
              TruncToInt(ClampLowFirst(static_cast<float>(base.expoMain) * gain, static_cast<float>(normalExpo),
                                       static_cast<float>(longFrmTimeMax)))};
    // Trades time for ISO when there is headroom. Example: ISO 800, 20000 us, gain 4 and cap 3200
    // first give 80000 us; the time is then cut to 33000, the ISO becomes 64000000 / 33000 = 1939
    // and the time 33006. The second division matters when the cap bites: at cap 1600 the time
    // grows to 40000 to keep the brightness.
    if (base.isoMain < isoCap && v.expoTime >= kLongGainTimeMin) {
        v.expoTime = std::max(kLongGainTimeMin, normalExpo);
        v.iso = ClampToInt(target / Guard(v.expoTime), ae.aeMinISO, isoCap);
        v.expoTime = ClampToInt(target / Guard(v.iso), ae.mISP.expoMin, longFrmTimeMax);
    }
    // The long exposure shares LongExpoClip with the ISP's main exposure: a clip of 40000 and a
    // clipRef of 15000 leave 25000 us. The ISO is not raised for the time lost, so the frame gets
    // darker.
    if (ae.IslongExpoClip != 0 && IsStaggerCapture()) {
        v.expoTime = Saturate(std::min<int64_t>(v.expoTime, static_cast<int64_t>(ae.LongExpoClip) - clipRef));
        // No budget left beside the ISP frame: keep the time positive.
        v.expoTime = std::max(v.expoTime, 1);
    }
    return v;
}

IsoExpo MainFrameSplit(AeOutputData& out, int32_t idx, int32_t norFrmTimeMax, int32_t longFrmTimeMax)
{
    QelvoAe& ae = Ae();
    const AeShortT& base = ae.mAeShort;
    const EVCompISOExpoTime& frame = out.mainFrames[idx];
    const int32_t ev = frame.evComp;
    const float gain = EvGain(ev);
    // Tested before the EV, so the preview frame repeats the ISP's exposure whatever EV it
    // carries.
    if (idx == PREVIEW_FRAME) {
        return {ae.mISP.iso, ae.mISP.expoTime};
    }
    if (ev == 0) {
        return {base.isoMain, base.expoMain};
    }
    if (ev < 0) {
        return DarkerSplit(base.isoMain, base.expoMain, gain, ae.mISP.expoMin);
    }
    // Reached for positive EVs; a long frame clamped to 0 has already taken the base exposure.
    // GetLongFrameExpo stores its result in the frame record, hence the read-back.
    if (frame.frameType == LONG_FRAME) {
        GetLongFrameExpo(out, longFrmTimeMax, static_cast<float>(ev) / 1000.0f, ae.mISP.expoTime);
        return {out.mainFrames[LONG_FRAME].iso, out.mainFrames[LONG_FRAME].expoTime};
    }
    // Brighter frames of other types gain through time alone; what the time cap cuts off is not
    // made up by ISO.
    return {base.isoMain,
            TruncToInt(std::min(static_cast<float>(base.expoMain) * gain, static_cast<float>(norFrmTimeMax)))};
}

// In a stagger capture the short frame is the sensor's own stagger sub frame.
void ApplyStaggerShort(int32_t frameType, IsoExpo& v)
{
    QelvoAe& ae = Ae();
    if (frameType != SHORT_FRAME || !IsStaggerCapture()) {
        return;
    }
    // Discards the split, including any EV planned for this frame.
    v = {ae.mAeShort.isoSub, ae.mAeShort.expoSub};
    if (NameContains(ae.mISP.frameInfo, "nozslshdr") && ae.mISP.torch == 0) {
        // Limits ISO without lengthening the time: a MaxISOForQae of 6400 and a divisor of 4 cap
        // it at 1600.
        v.iso = std::min(v.iso, ae.MaxISOForQae / ZeroProtect(ae.StaggerShortDecreaseExpo));
    }
}

void AlignToFlicker(int32_t frameType, int32_t roundDown, IsoExpo& v)
{
    QelvoAe& ae = Ae();
    // Taken before the time changes, as the ISO below must restore this product.
    const int64_t target = Product(v.expoTime, v.iso);
    v.expoTime = NormalizedExpoTime(ae.mISP.bandingStep, v.expoTime, roundDown);
    // The extra-short frame keeps its brightness: ISO 100 at 12000 us snapped to 10000 us becomes
    // ISO 120. Other frames keep their ISO, so their brightness moves with the time.
    if (frameType == SUPER_SHORT_FRAME) {
        v.iso = ClampToInt(target / Guard(v.expoTime), ae.aeMinISO, ae.mAeShort.isoMain);
    }
}

IsoExpo SubFrameSplit(int32_t idx, int32_t ev)
{
    QelvoAe& ae = Ae();
    const AeShortT& base = ae.mAeShort;
    const float gain = EvGain(ev);
    if (idx == PREVIEW_FRAME) {
        return {ae.mISP.isoSub, ae.mISP.expoSub};
    }
    // The extra-short frame lowers ISO before time, as on the main camera; the frames below change
    // through time alone at the base sub ISO.
    if (idx == SUPER_SHORT_FRAME) {
        return DarkerSplit(base.isoSub, base.expoSub, gain, ae.mISP.expoMinSub);
    }
    return {base.isoSub,
            TruncToInt(std::min(static_cast<float>(base.expoSub) * gain, static_cast<float>(kSubExpoMax)))};
}

// Blends the frame's time toward the banding-free one and keeps its brightness through the ISO.
// Returns the banding-free time used.
int32_t BlendBandingFrame(EVCompISOExpoTime& frame, const EVCompISOExpoTime& normal, int32_t isoCeil,
                          int32_t bandingValue)
{
    QelvoAe& ae = Ae();
    const int64_t target = Product(frame.iso, frame.expoTime);
    // Capped so that the blend does not pull the frame toward a time longer than the normal
    // frame's.
    const int32_t expoBand = std::min(NormalizedExpoTimeBanding(ae.mISP.bandingStep, frame.expoTime), normal.expoTime);
    // At bandingValue 128, 7000 us and a banding-free 10000 us blend to 8500 us; ISO 200 then
    // drops to 1400000 / 8500 = 164.
    int64_t expoNew = (static_cast<int64_t>(frame.expoTime) * (kBandingWeightFull - bandingValue) +
                       static_cast<int64_t>(expoBand) * bandingValue) /
                      kBandingWeightFull;
    // The time is the divisor of the ISO below, so it must be at least 1.
    if (expoNew <= 0) {
        expoNew = 1;
    }
    frame.expoTime = Saturate(expoNew);
    frame.iso = ClampToInt(target / frame.expoTime, ae.aeMinISO, isoCeil);
    frame.evComp = CalcEvComp(frame.iso, frame.expoTime, normal.iso, normal.expoTime);
    return expoBand;
}

// The darker camera's frame is raised to `ev` (relative to its normal frame) within that frame's time.
void RaiseFrameToEv(EVCompISOExpoTime& frame, const EVCompISOExpoTime& normal, int32_t ev, int32_t expoMin)
{
    // At -1 EV, a normal frame of ISO 800 and 20000 us gives ISO 400 at 20000 us. From ISO 60 with
    // aeMinISO 50, the ISO is held at 50 and the time becomes 600000 / 50 = 12000. The frame's
    // evComp is not touched here.
    const float gain = EvGain(ev);
    const float target = gain * static_cast<float>(normal.iso) * static_cast<float>(normal.expoTime);
    const int32_t iso = TruncToInt(std::max(static_cast<float>(normal.iso) * gain, static_cast<float>(Ae().aeMinISO)));
    frame.iso = iso;
    frame.expoTime = TruncToInt(ClampLowFirst(target / static_cast<float>(Guard(iso)), static_cast<float>(expoMin),
                                              static_cast<float>(normal.expoTime)));
}

// Moves a frame that repeats the ISP's current exposure by one ISO step with a compensating time.
bool PresetAwayFromIsp(EVCompISOExpoTime& frame, int32_t ispIso, int32_t ispExpo, int32_t expoMin)
{
    // Both values must match; a difference in either one already sets the frame apart.
    if (frame.iso != ispIso || frame.expoTime != ispExpo) {
        return false;
    }
    // Steps down, or up when the ISP already sits at the minimum. ISO 200 at 10000 us becomes 199
    // at 10050; with a minimum of 50, ISO 50 at 10000 us becomes 51 at 9803.
    const int32_t minIso = Ae().aeMinISO;
    int32_t iso =
        ispIso == minIso ? Saturate(static_cast<int64_t>(minIso) + 1) : Saturate(static_cast<int64_t>(ispIso) - 1);
    if (iso <= 0) {
        // One step down would leave no ISO to divide by: step up instead.
        iso = std::max(ispIso, 0) + 1;
    }
    frame.iso = iso;
    frame.expoTime = TruncToInt(
        std::max(static_cast<float>(Product(ispIso, ispExpo)) / static_cast<float>(iso), static_cast<float>(expoMin)));
    return true;
}

} // namespace

void GetMEFExpoAndISO(AeOutputData& outParam)
{
    QelvoAe& ae = Ae();
    // Must precede the loop, which picks the long frame's split from this EV.
    outParam.mainFrames[LONG_FRAME].evComp = ClampLongFrameEv(outParam.mainFrames[LONG_FRAME].evComp);
    const int32_t norFrmTimeMax = ClampLowFirst(ae.MEFNorFrmTimeMain, kNorFrmTimeLow, kNorFrmTimeHigh);
    const int32_t longFrmTimeMax = GetMefLongFrmTimeMax();
    const int32_t roundDown = (ae.overExpoR > 0 && ae.RedOverExpoRoundFlag != 0) ? 1 : 0;
    for (int32_t i = 0; i < kComputedFrames; ++i) {
        EVCompISOExpoTime& frame = outParam.mainFrames[i];
        // Copied because the frame's evComp is overwritten below, while the requested EV is still
        // needed for the alignment test and the log.
        const int32_t ev = frame.evComp;
        IsoExpo v = MainFrameSplit(outParam, i, norFrmTimeMax, longFrmTimeMax);
        // Stagger values go in before the flicker test, which then leaves that frame alone. Frames
        // with EV 0 are not snapped and keep the exposure they were given.
        ApplyStaggerShort(frame.frameType, v);
        if (ev != 0 && JudgeNeedNormalizedExpo(i)) {
            AlignToFlicker(frame.frameType, roundDown, v);
        }
        frame.iso = v.iso;
        frame.expoTime = v.expoTime;
        // Caps, ISO floors and snapping can miss the requested EV, so the stored one is derived
        // from the actual ISO and time.
        frame.evComp = CalcEvComp(v.iso, v.expoTime, ae.mAeShort.isoMain, ae.mAeShort.expoMain);
        QAE_LOGD("frame type:%2d, ev:%6.3f, evComp:%5d, isoOut:%4d, expoOut:%6d", frame.frameType,
                 static_cast<double>(static_cast<float>(ev) / 1000.0f), frame.evComp, frame.iso, frame.expoTime);
    }
}

void GetLongFrameExpo(AeOutputData& outParam, int32_t longFrmTimeMax, float ev, int32_t clipRef)
{
    QelvoAe& ae = Ae();
    const AeShortT& base = ae.mAeShort;
    const float gain = powf(2.0f, ev);
    const float scaled = static_cast<float>(base.expoMain) * gain;
    // The base ISO stands in every branch except the AIRAW one, which may raise it.
    IsoExpo v{base.isoMain, 0};
    if (ae.mISP.snapShotMode == kSnapOzMoon) {
        // On a tripod the caller's limit gives way to one second.
        if (ae.tripod != 0) {
            longFrmTimeMax = kMoonTripodTimeMax;
        }
        v.expoTime = TruncToInt(std::min(scaled, static_cast<float>(longFrmTimeMax)));
    } else if (ae.mISP.snapShotMode == kSnapSuperNight) {
        v.expoTime =
            TruncToInt(ClampLowFirst(scaled, static_cast<float>(ae.mISP.expoMin), static_cast<float>(longFrmTimeMax)));
    } else if (ae.ellipState == kEllipStatePre) {
        v.expoTime = PreEllipLongExpo(longFrmTimeMax);
    } else {
        v = AirawLongExpo(outParam, longFrmTimeMax, gain, clipRef);
    }
    outParam.mainFrames[LONG_FRAME].iso = v.iso;
    outParam.mainFrames[LONG_FRAME].expoTime = v.expoTime;
}

int32_t GetMefLongFrmTimeMax()
{
    QelvoAe& ae = Ae();
    // The modes are tested in the same order as in GetLongFrameExpo; keep both in step, or a frame
    // is split by one mode's rule under another mode's limit.
    if (ae.mISP.snapShotMode == kSnapOzMoon) {
        return ae.OzMoonLongFrmTimeMax;
    }
    if (ae.mISP.snapShotMode == kSnapSuperNight) {
        return ae.sNightLongFrmTimeMax;
    }
    if (ae.ellipState == kEllipStatePre) {
        return ae.PreEllipLongFrmMax;
    }
    if (ae.mISP.isSportsCap) {
        return ae.mISP.aeLV > ae.HighLightLvThreshold ? ae.SportsCapLongFrmTimeHigh : ae.SportsCapLongFrmTimeMid;
    }
    return ae.MEFLongFrmTimeMax;
}

bool JudgeNeedNormalizedExpo(int32_t frameIdx)
{
    QelvoAe& ae = Ae();
    // With red over-exposure the extra-short frame keeps the exact time of its split.
    if (ae.overExpoR > 0 && frameIdx == SUPER_SHORT_FRAME) {
        return false;
    }
    if (IsStaggerCapture() && frameIdx == SHORT_FRAME) {
        return false;
    }
    // At a base ISO of 75 or less, frames other than the long one keep their unsnapped time; at 76
    // they are candidates again.
    if (ae.mAeShort.isoMain <= kLowIsoNoAlign && frameIdx != LONG_FRAME) {
        return false;
    }
    return ae.ellipState != kEllipStatePre;
}

int32_t GetFovExpoAndISO(AeOutputData& outParam)
{
    QelvoAe& ae = Ae();
    // Runs first because the copies below carry its recomputed EVs. The sub camera thus follows
    // the brightness the main frames really reached, not the one requested.
    GetMEFExpoAndISO(outParam);
    if (memcpy_s(outParam.subFrames, sizeof(outParam.subFrames), outParam.mainFrames, sizeof(outParam.mainFrames)) !=
        0) {
        QAE_LOGE("memcopy_s fail");
        return RET_ERR;
    }
    const AeShortT& base = ae.mAeShort;
    // Used for the log alone; the divisor is kept at 1 or more.
    const float lvRatio = static_cast<float>(Product(base.isoMain, base.expoMain)) /
                          static_cast<float>(std::max<int64_t>(Product(base.isoSub, base.expoSub), 1));
    QAE_LOGD("lvRatio=%f", static_cast<double>(lvRatio));
    for (int32_t i = 0; i < kComputedFrames; ++i) {
        EVCompISOExpoTime& frame = outParam.subFrames[i];
        const IsoExpo v = SubFrameSplit(i, frame.evComp);
        frame.iso = v.iso;
        frame.expoTime = v.expoTime;
        // Measured against the ISP's sub exposure, while the main frames use mAeShort as
        // reference.
        frame.evComp = CalcEvComp(v.iso, v.expoTime, ae.mISP.isoSub, ae.mISP.expoSub);
        QAE_LOGD("Sub frame type:%2d, evComp:%5d, isoOut:%4d, expoOut:%6d", frame.frameType, frame.evComp, frame.iso,
                 frame.expoTime);
    }
    return RET_OK;
}

void ProcessBandingAiraw(AeOutputData& outParam, int32_t frameIdx, int32_t bandingValue)
{
    QelvoAe& ae = Ae();
    if (bandingValue == 0) {
        return;
    }
    // Light pulses per second, twice the mains frequency: one period is 10000 us at 100 and 8333
    // us at 120.
    const int32_t flicker = ae.mISP.bandingStep == 0 ? 100 : 120;
    EVCompISOExpoTime& frame = outParam.mainFrames[frameIdx];
    // Skipped when the normal ISO is above 75 and the frame outlasts one period. A frame of one
    // period or less is still processed, and so is a longer one at low ISO.
    if (outParam.mainFrames[NORMAL_FRAME].iso > kLowIsoNoAlign && frame.expoTime > 1000000 / flicker) {
        QAE_LOGD("frm[%d].iso(%d) != %d, no need banding process", frameIdx, frame.iso, kLowIsoNoAlign);
        return;
    }
    const int32_t expoBand =
        BlendBandingFrame(frame, outParam.mainFrames[NORMAL_FRAME], ae.mAeShort.isoMain, bandingValue);
    // In a stagger capture the short frame holds the sensor's sub exposure and must not be
    // overwritten.
    if (!IsStaggerCapture()) {
        CopyExposure(outParam.mainFrames[SHORT_FRAME], frame);
    }
    QAE_LOGD("bandingValue: %d, frmType: %d, expoBand: %d, expoNew: %d", bandingValue, frameIdx, expoBand,
             frame.expoTime);
    if (ae.mAirawMode != kAirawModeFov) {
        return;
    }
    // The sub frame is blended before the comparison, which needs both EVs up to date. Its short
    // frame is copied last, to pick up any change the re-alignment made.
    BlendBandingFrame(outParam.subFrames[frameIdx], outParam.subFrames[NORMAL_FRAME], ae.mAeShort.isoSub, bandingValue);
    ProcessBandingAirawFov(outParam, frameIdx);
    CopyExposure(outParam.subFrames[SHORT_FRAME], outParam.subFrames[frameIdx]);
}

void ProcessBandingAirawFov(AeOutputData& outParam, int32_t frameIdx)
{
    QelvoAe& ae = Ae();
    const int32_t master = outParam.mainFrames[frameIdx].evComp;
    const int32_t slave = outParam.subFrames[frameIdx].evComp;
    QAE_LOGD("Master ev(%d), slave ev(%d)", master, slave);
    // Both EVs are relative to their own camera's normal frame, which makes them comparable
    // despite different ISOs and times.
    const int64_t gap = static_cast<int64_t>(master) - slave;
    if (gap < kFovCloseEv && gap > -kFovCloseEv) {
        QAE_LOGD("Master and slave is close, no need recalc iso/expo.");
        return;
    }
    // The darker frame is raised to the brighter one's EV: with main at -1500 and sub at -1200,
    // the main frame is redone at -1200.
    if (master < slave) {
        RaiseFrameToEv(outParam.mainFrames[frameIdx], outParam.mainFrames[NORMAL_FRAME], slave, ae.mISP.expoMin);
    } else {
        RaiseFrameToEv(outParam.subFrames[frameIdx], outParam.subFrames[NORMAL_FRAME], master, ae.mISP.expoMinSub);
    }
}

void PresetISOExpoOut(AeOutputData& outParam, int32_t frameIdx)
{
    QelvoAe& ae = Ae();
    if (ae.isOpenExpoPreset == 0) {
        QAE_LOGD("FrameTpye%d: isOpenExpoPreset==0", frameIdx);
        return;
    }
    EVCompISOExpoTime& mainFrame = outParam.mainFrames[frameIdx];
    // evComp stays, since the compensating time keeps the brightness nearly equal. The result is
    // used for logging, and the sub frame is tested whether or not the main one moved.
    if (PresetAwayFromIsp(mainFrame, ae.mISP.iso, ae.mISP.expoTime, ae.mISP.expoMin)) {
        QAE_LOGD("FrameTypeMain%d: evComp=%d, iso=%d, expoTime=%d", frameIdx, mainFrame.evComp, mainFrame.iso,
                 mainFrame.expoTime);
    }
    if (ae.mAirawMode != kAirawModeFov) {
        return;
    }
    EVCompISOExpoTime& subFrame = outParam.subFrames[frameIdx];
    if (PresetAwayFromIsp(subFrame, ae.mISP.isoSub, ae.mISP.expoSub, ae.mISP.expoMinSub)) {
        QAE_LOGD("FrameTypeSub %d: evComp=%d, iso=%d, expoTime=%d", frameIdx, subFrame.evComp, subFrame.iso,
                 subFrame.expoTime);
    }
}

int32_t CheckFinalAE(AeOutputData& outParam)
{
    // The order matters: EVs are renewed first, then compared with ISO x time, and the ordering
    // check can then rely on them.
    ReSetEvToNormal(outParam.mainFrames);
    CheckEvArray(outParam.mainFrames);
    CheckAEParams(outParam.mainFrames);
    if (Ae().mAirawMode == kAirawModeFov) {
        ReSetEvToNormal(outParam.subFrames);
        CheckEvArray(outParam.subFrames);
        CheckAEParams(outParam.subFrames);
    }
    return RET_OK;
}

void ReSetEvToNormal(EVCompISOExpoTime* frames)
{
    // With zsl set, the EVs keep the reference they came with.
    if (Ae().mISP.zsl != 0) {
        return;
    }
    const int32_t isoRef = frames[NORMAL_FRAME].iso;
    const int32_t expoRef = frames[NORMAL_FRAME].expoTime;
    for (int32_t i = 0; i < kComputedFrames; ++i) {
        frames[i].evComp = CalcEvComp(frames[i].iso, frames[i].expoTime, isoRef, expoRef);
    }
}

void CheckEvArray(EVCompISOExpoTime* frames)
{
    const EVCompISOExpoTime& pre = frames[PREVIEW_FRAME];
    const float exposurePre = static_cast<float>(std::max<int64_t>(Product(pre.iso, pre.expoTime), 1));
    // The preview frame is the reference and is not checked itself.
    for (int32_t i = SUPER_SHORT_FRAME; i < kComputedFrames; ++i) {
        EVCompISOExpoTime& frame = frames[i];
        const float ratioLv = static_cast<float>(Product(frame.iso, frame.expoTime)) / exposurePre;
        const float evGap = static_cast<float>(static_cast<int64_t>(frame.evComp) - pre.evComp) / 1000.0f;
        const float ratioEv = powf(2.0f, evGap);
        // A frame with four times the preview's exposure and an EV gap of 2000 gives 4 / 4 = 1 and
        // passes. With a gap of 1500 it gives 4 / 2.83 = 1.41, so the EV is recomputed; ISO and
        // time are kept.
        const float ratio = ratioLv / ratioEv;
        if (ratio < kEvRatioLow || ratio > kEvRatioHigh) {
            frame.evComp = CalcEvComp(frame.iso, frame.expoTime, pre.iso, pre.expoTime);
            QAE_LOGW("Check frame %d error, new ev=%d; iso=%d expo=%d isoPre=%d expoPre=%d, ratiolv=%.2f ratioEv=%.2f",
                     i, frame.evComp, frame.iso, frame.expoTime, pre.iso, pre.expoTime, static_cast<double>(ratioLv),
                     static_cast<double>(ratioEv));
        }
    }
}

void CheckAEParams(EVCompISOExpoTime* frames)
{
    EVCompISOExpoTime& eShort = frames[SUPER_SHORT_FRAME];
    EVCompISOExpoTime& shortFrm = frames[SHORT_FRAME];
    const EVCompISOExpoTime& normal = frames[NORMAL_FRAME];
    EVCompISOExpoTime& longFrm = frames[LONG_FRAME];
    // The short frame is settled before the extra-short one is compared with it. With normal 0,
    // short 300 and extra-short 200, both end as copies of the normal frame. A stagger short frame
    // may stay brighter than the normal one.
    if (normal.evComp < shortFrm.evComp && !IsStaggerCapture()) {
        QAE_LOGE("Normal_ev=%d < Short_ev=%d, make short_frm the same with normal_frm", normal.evComp, shortFrm.evComp);
        CopyExposure(shortFrm, normal);
    }
    if (normal.evComp < eShort.evComp) {
        QAE_LOGE("Normal_ev=%d < EShort_ev=%d, make Eshort_frm the same with normal_frm", normal.evComp, eShort.evComp);
        CopyExposure(eShort, normal);
    }
    if (eShort.evComp > shortFrm.evComp) {
        QAE_LOGE("EShort_ev=%d > Short_ev=%d, make Eshort_frm the same with Short_frm", eShort.evComp, shortFrm.evComp);
        CopyExposure(eShort, shortFrm);
    }
    // Adjusts the EV number alone, by a thousandth above the normal frame's; ISO and time stay as
    // they are.
    if (longFrm.evComp <= normal.evComp) {
        longFrm.evComp = Saturate(static_cast<int64_t>(normal.evComp) + 1);
    }
}

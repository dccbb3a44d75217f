// SuperNight capture: the algorithm tag chooses how the five main frames are computed (the
// AIRAW way for tags 0..3, the Ellip way for 4 and 5); a frame-order row, chosen by the tag or
// by the device's temperature escape level, expands them into the frame list the host captures;
// manual and tripod requests then reshape that list, and a last check keeps every entry's EV
// consistent with its ISO and exposure.
#include "QelvoAeSuperNight.h"

#include <cmath>
#include <cstdint>

#include "Debug.h"
#include "InfoProcess.h"
#include "QelvoAe.h"
#include "QelvoAeAiraw.h"
#include "QelvoAeConstants.h"
#include "QelvoAeResult.h"
#include "QelvoAeEllip.h"
#include "QelvoAeStateInfo.h"
#include "TextLine.h"
#include "bounded.h"
#include "ohos_log.h"

using namespace bounded;

namespace {

// ---- algorithm tags (algoTag) ----
// Tags 0..3 compute the main frames the AIRAW way: bright (aeLV above HighLightLvThreshold) or
// dark scene, with or without HDR. Indexed [bright][hdr].
constexpr int32_t SNIGHT_AIRAW_TAGS[2][2] = {{3, 2}, {1, 0}};
// Tags from 4 on compute the main frames the Ellip way.
constexpr int32_t SNIGHT_TAG_ELLIP = 4;
// The Ellip tag of a scene without a single over-exposed pixel in 100000; it drops the HDR flag.
constexpr int32_t SNIGHT_TAG_ELLIP_NO_HIGHLIGHT = 5;
// overRatioEllip of a histogram with no pixel at or above the Ellip over-exposure bin.
constexpr int32_t OVER_RATIO_ELLIP_NONE = -10;

// mAirawMode and mEllipMode of a SuperNight capture (the statistics record tells them apart
// from the AIRAW and Ellip snapshots).
constexpr int32_t SNIGHT_AIRAW_MODE = AIRAW_SINGLE;
constexpr int32_t SNIGHT_ELLIP_MODE = 3;

// ---- temperature escape levels ----
constexpr int32_t ESCAPE_LEVEL_NONE = 0; // temperature <= TempEscapeLev1: the tag's own row
constexpr int32_t ESCAPE_LEVEL_WARM = 1; // up to TempEscapeLev2: a row counted back from AlgoTagNum
constexpr int32_t ESCAPE_LEVEL_HOT = 2;  // above TempEscapeLev2: the last usable row
// Rows counted back from AlgoTagNum: hot 1; warm 2 without HDR, 3 with HDR.
constexpr int32_t ESCAPE_ROW_BACK_HOT = 1;
constexpr int32_t ESCAPE_ROW_BACK_WARM = 2;
constexpr int32_t ESCAPE_ROW_BACK_WARM_HDR = 3;
// Representative temperatures (degrees) of the levels for the escape-level override: one
// inside each band of the default limits 32 and 48.
constexpr int32_t ESCAPE_TEMPERATURE_NONE = 5;
constexpr int32_t ESCAPE_TEMPERATURE_WARM = 40;
constexpr int32_t ESCAPE_TEMPERATURE_HOT = 60;

// ---- frame list ----
// Entries of the host's frame list (superNightFrames).
constexpr int32_t FRAME_LIST_LEN = QAE_SUPER_NIGHT_FRAMES;
// Rows the frame-order table holds; a row index outside them names no row.
constexpr int32_t FRAME_ORDER_ROWS =
    static_cast<int32_t>(sizeof(QelvoAe::FrameOrderTab) / sizeof(QelvoAe::FrameOrderTab[0]));
static_assert(sizeof(QelvoAe::FrameOrderTab[0]) / sizeof(QelvoAe::FrameOrderTab[0][0]) == FRAME_LIST_LEN,
              "a frame-order row describes the whole frame list");
// A frame-order entry names one of the main frames.
constexpr int32_t MAIN_FRAME_INDEX_MAX = QAE_FRAME_SLOTS - 1;
// Entries whose ISO x exposure and EV disagree by more than this (thousandths of an EV) are reset.
constexpr int64_t FRAME_EV_TOLERANCE = 10;

// ---- manual and tripod ----
// ISO a still device aims for.
constexpr int32_t TRIPOD_ISO = 100;
// Acceptance range (us) of the manual total exposure override.
constexpr int32_t DEBUG_TOTAL_EXPO_MIN = 250000;
constexpr int32_t DEBUG_TOTAL_EXPO_MAX = 32000000;

SuperNightFrameT* FrameList(FramePlan& out)
{
    return out.superNightFrames;
}

// The count a caller holds, bounded to the list, so that no operation reads past it.
int32_t ListCount(int32_t count)
{
    return Clamp<int32_t>(count, 0, FRAME_LIST_LEN);
}

// ISO x exposure of an entry, in float as the reshaping steps form it.
float ExpoProduct(const SuperNightFrameT& f)
{
    return static_cast<float>(f.iso) * static_cast<float>(f.expoTime);
}

// An exposure from a product: truncated, then held within [expoMin, two seconds].
int32_t FrameExpo(const QelvoAe& ae, float v)
{
    return TruncClamp(v, ae.mISP.expoMin, SNIGHT_FRAME_EXPO_MAX);
}

// Row of the frame-order table for the tag and the temperature escape level.
int32_t FrameOrderRow(const QelvoAe& ae, int32_t escapeLevel)
{
    if (escapeLevel == ESCAPE_LEVEL_HOT) {
        return ae.AlgoTagNum - ESCAPE_ROW_BACK_HOT;
    }
    if (escapeLevel == ESCAPE_LEVEL_WARM) {
        return ae.AlgoTagNum - (ae.mISP.isHdr != 0 ? ESCAPE_ROW_BACK_WARM_HDR : ESCAPE_ROW_BACK_WARM);
    }
    return ae.algoTag;
}

// Number of entries of a frame-order row before its first negative entry, or 0 when the row
// cannot be used: an index outside the table (a short AlgoTagNum with an escape level) or an
// entry naming no main frame. An unusable row gives an empty list rather than frames nobody chose.
int32_t UsableRowLength(const QelvoAe& ae, int32_t row)
{
    if (row < 0 || row >= FRAME_ORDER_ROWS) {
        QAE_LOGW("frame order row %d is outside the table, the frame list stays empty", row);
        return 0;
    }
    const int32_t* entries = ae.FrameOrderTab[row];
    int32_t n = 0;
    while (n < FRAME_LIST_LEN && entries[n] >= 0) {
        if (entries[n] > MAIN_FRAME_INDEX_MAX) {
            QAE_LOGW("frame order row %d names frame %d, the frame list stays empty", row, entries[n]);
            return 0;
        }
        ++n;
    }
    return n;
}

// One line of the frame-list trace: a heading of 21 characters and up to 16 values, each
// followed by a blank. Built by hand rather than with one formatted print per value: the trace
// is written twice a capture, and 96 formatted prints would cost more than the rest of the
// SuperNight decision.
constexpr size_t FRAME_LINE_HEADING_CHARS = 21;
using FrameListLine = TextLine<FRAME_LINE_HEADING_CHARS + FRAME_LIST_LEN*(TextLine<1>::DECIMAL_CHARS + 1) + 1>;

// ---- debug overrides ----

// An integer override that applies when the answer lies in [lo, hi].
struct RangedOverride {
    const char* property;
    int32_t& target;
    int32_t lo;
    int32_t hi;
};

void ApplyRangedOverride(const RangedOverride& o)
{
    int value = o.target;
    GetDebugInt(value, o.property);
    if (o.lo <= value && value <= o.hi) {
        o.target = value;
    }
}

// An integer override that applies whenever the property is set.
void ApplySetOverride(const char* property, int32_t& target)
{
    int value = target;
    GetDebugInt(value, property);
    if (value != DEBUG_INT_UNSET) {
        target = value;
    }
}

void ApplyAlgoTagOverrides(QelvoAe& ae)
{
    IspInfoT& isp = ae.mISP;
    int escapeLevel = ESCAPE_LEVEL_NONE;
    GetDebugInt(escapeLevel, "vendor.debug.qelvoae.superNight.escapeLevel");
    if (escapeLevel != DEBUG_INT_UNSET) {
        isp.temperature = EscapeLevel2Tempera(escapeLevel);
    }
    ApplySetOverride("vendor.debug.qelvoae.superNight.aelv", isp.aeLV);
    ApplySetOverride("vendor.debug.qelvoae.superNight.isHdr", isp.isHdr);
}

// ---- manual and tripod helpers ----

// 0 means automatic; a negative manual value is no request a sensor can follow, and would
// only turn into negative ISOs or exposures.
bool IsManualRequest(int32_t value, const char* what)
{
    if (value > 0) {
        return true;
    }
    QAE_LOGW("%s(%d) is not positive, frame list unchanged", what, value);
    return false;
}

// A manual exposure is spread in proportion to the list's exposures (their sum, or entry 0's
// product); an empty list, or one of zero exposures, has nothing to spread it over.
bool HasReference(float reference, const char* what)
{
    if (reference > 0.0f) {
        return true;
    }
    QAE_LOGW("%s(%.0f) is not positive, frame list unchanged", what, static_cast<double>(reference));
    return false;
}

int64_t ExpoSum(const SuperNightFrameT* list, int32_t count)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        sum += list[i].expoTime;
    }
    return sum;
}

int32_t LongestExpo(const SuperNightFrameT* list, int32_t count)
{
    int32_t longest = 0;
    for (int32_t i = 0; i < count; ++i) {
        longest = list[i].expoTime > longest ? list[i].expoTime : longest;
    }
    return longest;
}

// Equal exposures for every frame: the ratios between the frames cannot be kept within two seconds.
void SpreadTotalEvenly(const QelvoAe& ae, SuperNightFrameT* list, int32_t count, int32_t total)
{
    const int32_t frames = total / ZeroProtect(count) <= SNIGHT_FRAME_EXPO_MAX ? count : FRAME_LIST_LEN;
    const int32_t quotient = total / ZeroProtect(frames);
    const int32_t perFrame = quotient < SNIGHT_FRAME_EXPO_MAX ? quotient : SNIGHT_FRAME_EXPO_MAX;
    const float product0 = ExpoProduct(list[0]);
    for (int32_t j = 0; j < frames; ++j) {
        // Added entries (beyond count) keep EV 0 and take the reference product.
        const float product = j < count ? ExpoProduct(list[j]) : product0;
        list[j].expoTime = perFrame;
        list[j].iso = TruncClamp(product / static_cast<float>(ZeroProtect(perFrame)), ae.aeMinISO, ae.mISP.maxISO);
    }
}

void DispatchManualAndTripod(const QelvoAe& ae, FramePlan& out, int32_t& count)
{
    const int32_t isoManual = ae.mISP.isoManual;
    const int32_t expoManual = ae.mISP.expoManual;
    if (isoManual == 0 && expoManual == 0) {
        if (ae.tripod != 0) {
            ProcessTripod(ae, out, count);
        }
        QAE_LOGI("auto expo mode");
    } else if (expoManual == 0) {
        ProcessIsoManual(ae, out, count, isoManual);
    } else if (isoManual == 0) {
        ProcessExpoManual(ae, out, count, expoManual);
    } else {
        ProcessIsoExpoManual(ae, out, count, isoManual, expoManual);
    }
}

} // namespace

// ---------------------------------------------------------------- driver

int32_t SetSuperNightExpo(QelvoAe& ae, FramePlan& out)
{
    // Scene ratios, EV range, tag and base exposure for both computing ways.
    CalcCommonParams(ae, out);
    // The five main frames. A failing AIRAW computation has said so in the log; the list is
    // still built from the frames as they stand, since a SuperNight capture has no ISP plan to
    // fall back on.
    if (ae.algoTag < SNIGHT_TAG_ELLIP) {
        (void)CalcAirawExpo(ae, out);
    } else {
        (void)CalcEllipExpo(ae, out);
    }
    // Brightness order of the main frames, then the frame list they expand into.
    int32_t count = FRAME_LIST_LEN;
    CheckAEParams(ae, out.mainFrames);
    QAE_RETURN_IF_FAILED(GetFrmArray(ae, out, count));
    // The user's manual values or the tripod reshape the list.
    AdbCmdSuperNight(ae);
    QAE_LOGD("isoManual=%d, expoManual=%d, tripod=%d", ae.mISP.isoManual, ae.mISP.expoManual, ae.tripod);
    DispatchManualAndTripod(ae, out, count);
    // Finally every entry's EV must match its exposure.
    CheckFrmArray(out);
    QAE_LOGD("Final Frame exposure array:");
    PrintFrameInfo(out, count);
    SetExifWord(ae, EXIF_TRIPOD, ae.tripod);
    return RET_OK;
}

void CalcCommonParams(QelvoAe& ae, FramePlan& out)
{
    CalcOverUnderRatio(ae, ae.mHdrpStat[0].statistics.rawHist);
    CalcEvRangeSuperNight(ae);
    CalcAlgoTagSuperNight(ae, out);
    GetAeShort(ae);
    for (int32_t i = PREVIEW_FRAME; i <= LONG_FRAME; ++i) {
        out.mainFrames[i].frameType = i;
        out.mainFrames[i].evComp = 0;
    }
    out.isEllipSNight = ae.algoTag >= SNIGHT_TAG_ELLIP ? 1 : 0;
    QAE_LOGD("isEllipSNight=%d", out.isEllipSNight);
}

void CalcEvRangeSuperNight(QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    RecordEvRange(
        ae, CameraEvRange({isp.iso, isp.expoTime, isp.expoMin, ae.RHDRISOTable50HZ[0], isp.maxISO, BASE_EXPO_MAX}));
    QAE_LOGD("airawMinEV = %d, airawMaxEV = %d", ae.airawMinEV, ae.airawMaxEV);
}

void CalcAlgoTagSuperNight(QelvoAe& ae, FramePlan& out)
{
    IspInfoT& isp = ae.mISP;
    // The back cameras may use the Ellip tags; the front camera may not.
    const bool backCamera = ae.CameraID >= 0 && ae.CameraID <= BACK_CAMERA_ID_MAX;
    ApplyAlgoTagOverrides(ae);
    JudgeEllipState(ae, out);
    if (isp.aeLV <= ae.UltraISOEnterLV && backCamera && ae.ellipState == ELLIP_STATE_FULL) {
        ae.algoTag = SNIGHT_TAG_ELLIP;
        if (ae.overRatioEllip == OVER_RATIO_ELLIP_NONE) {
            ae.algoTag = SNIGHT_TAG_ELLIP_NO_HIGHLIGHT;
            isp.isHdr = 0;
        }
    } else {
        const bool bright = isp.aeLV > ae.HighLightLvThreshold;
        ae.algoTag = SNIGHT_AIRAW_TAGS[bright ? 1 : 0][isp.isHdr != 0 ? 1 : 0];
    }
    QAE_LOGD("HL_LvTh=%d, ellip_LvTh=%d, algoTag=%d", ae.HighLightLvThreshold, ae.UltraISOEnterLV, ae.algoTag);
}

int32_t EscapeLevel2Tempera(int32_t escapeLevel)
{
    if (escapeLevel == ESCAPE_LEVEL_NONE) {
        return ESCAPE_TEMPERATURE_NONE;
    }
    return escapeLevel == ESCAPE_LEVEL_WARM ? ESCAPE_TEMPERATURE_WARM : ESCAPE_TEMPERATURE_HOT;
}

int32_t Tempera2EscapeLevel(const QelvoAe& ae, int32_t temperature)
{
    if (temperature <= ae.TempEscapeLev1) {
        return ESCAPE_LEVEL_NONE;
    }
    return temperature <= ae.TempEscapeLev2 ? ESCAPE_LEVEL_WARM : ESCAPE_LEVEL_HOT;
}

int32_t CalcAirawExpo(QelvoAe& ae, FramePlan& out)
{
    int32_t longEv = ae.RHDRlongExpoEV1;
    int32_t exShortEv = ae.AirawShortExpoEV;
    QAE_RETURN_IF_FAILED(GetShortLongFrameEv(ae, longEv, exShortEv));
    // The short frame keeps EV 0: it repeats the normal frame.
    out.mainFrames[SUPER_SHORT_FRAME].evComp = exShortEv;
    out.mainFrames[LONG_FRAME].evComp = longEv;
    GetMEFExpoAndISO(ae, out, SplitLimitsOf(ae));
    ae.mAirawMode = SNIGHT_AIRAW_MODE;
    RecordAirawBanding(ae, ProcessBandingAndPresets(ae, out));
    return RET_OK;
}

int32_t CalcEllipExpo(QelvoAe& ae, FramePlan& out)
{
    ae.mEllipMode = SNIGHT_ELLIP_MODE;
    // The Ellip frames with the SuperNight caps (snapshot mode 12); no sync limits, no bokeh.
    SetFullEllipFrames(ae, out);
    CheckEllipMefExpo(ae, out);
    QAE_LOGD("mEllipMode=%d", ae.mEllipMode);
    return RET_OK;
}

// ---------------------------------------------------------------- frame list

int32_t GetFrmArray(const QelvoAe& ae, FramePlan& out, int32_t& count)
{
    if (!ClearFixed(out.superNightFrames)) {
        QAE_LOGE("memset_s fail");
        return RET_ERR;
    }
    const int32_t escapeLevel = Tempera2EscapeLevel(ae, ae.mISP.temperature);
    const int32_t row = FrameOrderRow(ae, escapeLevel);
    QAE_LOGD("escapeLevel=%d, temperature=%d degree, algoTag=%d", escapeLevel, ae.mISP.temperature, row);
    count = UsableRowLength(ae, row);
    SuperNightFrameT* list = FrameList(out);
    for (int32_t i = 0; i < count; ++i) {
        const EVCompISOExpoTime& main = out.mainFrames[ae.FrameOrderTab[row][i]];
        list[i] = {main.evComp, main.iso, main.expoTime};
    }
    PrintFrameInfo(out, count);
    return RET_OK;
}

void CheckFrmArray(FramePlan& out)
{
    SuperNightFrameT* list = FrameList(out);
    const SuperNightFrameT ref = list[0];
    for (int32_t i = 1; i < FRAME_LIST_LEN && list[i].iso > 0; ++i) {
        SuperNightFrameT& f = list[i];
        // A reference without ISO or time makes the ratio infinite (or 0 / 0): the entry is reset.
        const float ratio = QuotientF(
            QuotientF(static_cast<float>(f.iso) * static_cast<float>(f.expoTime), static_cast<float>(ref.iso)),
            static_cast<float>(ref.expoTime));
        const float evCur = log2f(ratio);
        const int64_t evClaimed = static_cast<int64_t>(f.evComp) - ref.evComp;
        const int64_t gap = TruncToInt(evCur * MILLI_EV_PER_EV) - evClaimed;
        if (gap > FRAME_EV_TOLERANCE || gap < -FRAME_EV_TOLERANCE) {
            QAE_LOGW("check failed(index=%d), reset to normal frame, ev=%.3f, evCur=%d", i, static_cast<double>(evCur),
                     SaturateToInt32(evClaimed));
            f = {0, ref.iso, ref.expoTime};
        }
    }
}

void PrintFrameInfo(const FramePlan& out, int32_t count)
{
    const int32_t n = ListCount(count);
    struct Column {
        const char* heading;
        int32_t SuperNightFrameT::*field;
    };
    static constexpr Column COLUMNS[] = {
        {"SuperNight evArray  :", &SuperNightFrameT::evComp},
        {"SuperNight isoArray :", &SuperNightFrameT::iso},
        {"SuperNight expoArray:", &SuperNightFrameT::expoTime},
    };
    for (const Column& col : COLUMNS) {
        FrameListLine line;
        line.Append(col.heading);
        for (int32_t i = 0; i < n; ++i) {
            line.AppendDecimal(out.superNightFrames[i].*col.field);
            line.Append(" ");
        }
        QAE_LOGD("%s", line.Text());
    }
}

// ---------------------------------------------------------------- manual and tripod

void AdbCmdSuperNight(QelvoAe& ae)
{
    IspInfoT& isp = ae.mISP;
    const RangedOverride overrides[] = {
        {"vendor.debug.qelvoae.superNight.iso", isp.isoManual, ae.aeMinISO, isp.maxISO},
        {"vendor.debug.qelvoae.superNight.expotime", isp.expoManual, DEBUG_TOTAL_EXPO_MIN, DEBUG_TOTAL_EXPO_MAX},
    };
    for (const RangedOverride& o : overrides) {
        ApplyRangedOverride(o);
    }
    ApplySetOverride("vendor.debug.qelvoae.superNight.tripod", ae.tripod);
}

void ProcessIsoManual(const QelvoAe& ae, FramePlan& out, int32_t& count, int32_t iso)
{
    SuperNightFrameT* list = FrameList(out);
    const int32_t n = ListCount(count);
    if (!IsManualRequest(iso, "manual iso")) {
        return;
    }
    const int32_t ev0 = list[0].evComp;
    for (int32_t i = 0; i < n; ++i) {
        SuperNightFrameT& f = list[i];
        const float product = ExpoProduct(f);
        f.iso = iso;
        f.expoTime = FrameExpo(ae, product / static_cast<float>(ZeroProtect(iso)));
        if (f.evComp < ev0) {
            // A darker frame keeps its darkness by a lower ISO, not by a shorter exposure.
            const float darkerIso = static_cast<float>(iso) * Pow2Ev(f.evComp);
            f.iso = TruncToInt(AtLeastMinIsoF(ae, darkerIso));
            f.expoTime = FrameExpo(ae, product / static_cast<float>(ZeroProtect(f.iso)));
        }
    }
}

void ProcessExpoManual(const QelvoAe& ae, FramePlan& out, int32_t& count, int32_t total)
{
    SuperNightFrameT* list = FrameList(out);
    const int32_t n = ListCount(count);
    const int64_t sum = ExpoSum(list, n);
    if (!IsManualRequest(total, "manual expo") || !HasReference(static_cast<float>(sum), "exposure sum")) {
        return;
    }
    const float ratio = static_cast<float>(total) / static_cast<float>(sum);
    // The ratios are kept only while the longest frame stays within two seconds; a list need not
    // end with its longest frame.
    if (ratio * static_cast<float>(LongestExpo(list, n)) <= static_cast<float>(SNIGHT_FRAME_EXPO_MAX)) {
        QAE_LOGI("keep SNL ratio no change, total expotime=%d, ratio=%.2f", SaturateToInt32(sum),
                 static_cast<double>(ratio));
        for (int32_t i = 0; i < n; ++i) {
            list[i].expoTime = TruncToInt(ratio * static_cast<float>(list[i].expoTime));
        }
        return;
    }
    // The held count stays: the added entries are found through their non-zero ISO.
    SpreadTotalEvenly(ae, list, n, total);
}

void ProcessIsoExpoManual(const QelvoAe& ae, FramePlan& out, int32_t& count, int32_t iso, int32_t total)
{
    SuperNightFrameT* list = FrameList(out);
    const float reference = ExpoProduct(list[0]);
    if (!IsManualRequest(iso, "manual iso") || !IsManualRequest(total, "manual expo") ||
        !HasReference(reference, "reference product")) {
        return;
    }
    int32_t perFrame = total / ZeroProtect(count);
    if (perFrame > SNIGHT_FRAME_EXPO_MAX) {
        // More than two seconds a frame: more frames of two seconds each.
        count = FRAME_LIST_LEN;
        perFrame = SNIGHT_FRAME_EXPO_MAX;
    }
    const int32_t n = ListCount(count);
    // The manual exposure of one frame relative to the reference entry's exposure.
    const float ratio = static_cast<float>(perFrame) * static_cast<float>(iso) / reference;
    QAE_LOGD("manual/origin ratio=%.2f", static_cast<double>(ratio));
    for (int32_t i = 0; i < n; ++i) {
        SuperNightFrameT& f = list[i];
        if (f.evComp == 0) {
            // Normal frames (and the added ones) take the manual pair directly.
            f.expoTime = perFrame;
            f.iso = iso;
        } else {
            // Frames with an EV keep their brightness relation to the reference.
            const float product = ratio * ExpoProduct(f);
            f.iso = iso;
            f.expoTime = FrameExpo(ae, product / static_cast<float>(ZeroProtect(iso)));
        }
    }
}

void ProcessTripod(const QelvoAe& ae, FramePlan& out, int32_t& count)
{
    SuperNightFrameT* list = FrameList(out);
    const int32_t n = ListCount(count);
    if (list[0].iso <= TRIPOD_ISO) {
        QAE_LOGD("current iso(%d) <= 100, need to do nothing.", list[0].iso);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        SuperNightFrameT& f = list[i];
        const float product = ExpoProduct(f);
        int32_t newIso = TRIPOD_ISO;
        if (product / static_cast<float>(TRIPOD_ISO) > static_cast<float>(SNIGHT_FRAME_EXPO_MAX)) {
            // The ISO that makes the exposure exactly two seconds.
            newIso = TruncToInt(product / static_cast<float>(SNIGHT_FRAME_EXPO_MAX));
        }
        if (i == n - 1) {
            // The last frame follows the reference entry as it now stands.
            newIso = list[0].iso;
        }
        f.iso = newIso;
        f.expoTime = FrameExpo(ae, product / static_cast<float>(ZeroProtect(newIso)));
    }
}

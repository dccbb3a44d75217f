// Ellip capture path: the ultra-high-ISO night capture of snapshot modes 2 and 15.
// The entry passes the ISP's plan through or computes its own: it corrects the
// scene luma, judges the Ellip state, derives the dual-sensor exposure limits and
// builds the frames by Ellip level (full Ellip) or as an AIRAW bracket around a
// brighter base (pre-Ellip). The state, level and frame functions are shared with
// SuperNight, which runs them in snapshot mode 12.
#include "QelvoAeEllip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "Debug.h"
#include "InfoProcess.h"
#include "QelvoAe.h"
#include "QelvoAeAiraw.h"
#include "QelvoAeConstants.h"
#include "QelvoAeResult.h"
#include "QelvoAeStateInfo.h"
#include "ohos_log.h"

namespace {

// ---- constants ----

// Luma correction: an ISP luma that strays from the average luma is replaced by it,
// but only in a dark scene (EllipShiftTh is the tolerance in hundredths).
constexpr float LUMA_SHIFT_SCALE = 100.0f;
constexpr float LUMA_SHIFT_DARK_MAX = 50.0f;
constexpr int32_t LUMA_FLOOR = 1; // a corrected luma below 2 counts as 1, never 0
constexpr int32_t LUMA_FLOOR_BELOW = 2;

// State threshold table: entries of PreEllipLumaTab and EllipAeLVTab.
constexpr int32_t STATE_TAB_LEN = 6;

// Level: 100 + n, n indexes the twelve-entry Ellip exposure tables.
constexpr int32_t ELLIP_LEVEL_BASE = 100;
constexpr int32_t ELLIP_LEVEL_STEPS = 11; // last table index; the level never passes 111
constexpr int32_t ELLIP_TAB_LEN = 12;     // EllipLvLumaRatio and the exposure tables
constexpr int32_t LUMA_RATIO_TAB_LEN = 6; // EllipAeLVTab and the ratio-factor tables
constexpr int32_t LUMA_RATIO_UNITY = 10;  // ratio factor in tenths: 10 keeps the AE target
constexpr float LUMA_RATIO_SCALE = 10.0f;

// Very dark scenes (luma below 20) aim above the AE target by a luma-dependent offset;
// brighter ones lower the target by two steps per luma step above 20, never below the luma.
constexpr int32_t DARK_LUMA_LIMIT = 20;
constexpr int32_t DARK_TARGET_OFFSET[] = {34, 34, 34, 30, 25, 20, 15, 10, 5, 0};
constexpr int32_t DARK_OFFSET_LAST = static_cast<int32_t>(sizeof(DARK_TARGET_OFFSET) / sizeof(int32_t)) - 1;
constexpr float TARGET_DROP_PER_LUMA = 2.0f;

// EXIF information words written by the level step.
constexpr float AVG_LUMA_EXIF_SCALE = 100.0f;

// Sync limit: line time x the largest line count, rounded down to 10 ms.
constexpr float SYNC_LINE_COUNT = 65535.0f;
constexpr int64_t SYNC_STEP_US = 10000;

// Tripod trade: the ISO never drops below this.
constexpr int32_t TRIPOD_ISO_FLOOR = 1600;

// Short frames.
constexpr int32_t SHORT_EV_BASE = -1000; // one EV below the normal frame before the histogram term
constexpr char DEBUG_MODE_SHORT_CAP = '1';
constexpr char DEBUG_MODE_SHORT_ZERO = '2';
constexpr int32_t DEBUG_SHORT_EV_CAP = -1000;
constexpr int32_t TELE_SHORT_ISO_MIN = 800;
constexpr char DEBUG_PUSHBACK = '1';

// Long frame.
constexpr int32_t LONG_TIME_MAX = 1000000;     // default long-frame limit
constexpr int32_t TELE_LONG_TIME_MAX = 500000; // the tele camera's own long cap
constexpr int32_t BOKEH_LEFT_MARGIN = 10000;   // a bokeh long exposure clears ellipLeft by this much
constexpr float LONG_GAIN_FACTOR = 1.5f;       // the long frame aims 1.5x above the level's luma ratio
constexpr int32_t LONG_EV_NOT_NORMAL = 1;      // a long frame equal to the normal one still reads as longer

// Total time of the capture above which the short frames become normal ones.
constexpr int64_t ELLIP_SAFE_TIME = 4500000;
constexpr int32_t SAFE_FRAMES_LESS = 1;          // every frame but the long one runs the normal time
constexpr int32_t SAFE_FRAMES_LESS_NO_SHORT = 3; // ... and without short frames two more drop out

void LogFrames(const char* prefix, const EVCompISOExpoTime* frames)
{
    for (int32_t i = 0; i < PLANNED_FRAMES; ++i) {
        QAE_LOGD("%s type:%2d, evComp:%5d, isoOut:%4d, expoOut:%6d", prefix, frames[i].frameType, frames[i].evComp,
                 frames[i].iso, frames[i].expoTime);
    }
}

// ---- entry ----

// A dark scene whose ISP luma strays from the average luma takes the average instead.
void CorrectEllipLuma(QelvoAe& ae)
{
    IspInfoT& isp = ae.mISP;
    const float shift = std::fabs(static_cast<float>(isp.curLuma) - isp.avgLuma);
    if (TruncToInt(shift * LUMA_SHIFT_SCALE) >= ae.EllipShiftTh && isp.avgLuma <= LUMA_SHIFT_DARK_MAX) {
        isp.curLuma = TruncToInt(isp.avgLuma);
        if (isp.curLuma < LUMA_FLOOR_BELOW) {
            isp.curLuma = LUMA_FLOOR;
        }
    }
}

// ---- state ----

// Light value below which the scene counts as full Ellip, by where the ISP's exposure
// product stands against the largest preview exposure product. Products beyond the
// 32-bit range saturate, which keeps every in-range result.
int32_t PreEllipLvThreshold(const QelvoAe& ae)
{
    const float previewMax = static_cast<float>(static_cast<int64_t>(ae.mISP.maxISO) * ae.PreviewExpoMax);
    int32_t lumaTh[STATE_TAB_LEN];
    for (int32_t i = 0; i < STATE_TAB_LEN; ++i) {
        lumaTh[i] = TruncToInt(previewMax * ae.PreEllipLumaTab[i]);
    }
    const int32_t product = SaturateToInt32(static_cast<int64_t>(ae.mISP.iso) * ae.mISP.expoTime);
    return LutInterp(product, lumaTh, ae.EllipAeLVTab, STATE_TAB_LEN);
}

uint8_t FinalEllipState(const QelvoAe& ae, bool darkEnough)
{
    const uint8_t judged = darkEnough ? ELLIP_STATE_FULL : ELLIP_STATE_PRE;
    if (ae.mISP.snapShotMode == SNAP_SUPER_NIGHT) {
        if (darkEnough) {
            return ELLIP_STATE_FULL;
        }
        return ae.mISP.aeLV > ae.UltraISOEnterLV ? ELLIP_STATE_NONE : ELLIP_STATE_PRE;
    }
    if (ae.IsPreEllipJudgeUseQelvoAe == 0) {
        // The host's byte, unchanged: values other than 0..2 build no frames.
        return static_cast<uint8_t>(ae.mISP.hostEllipState);
    }
    return judged;
}

// ---- level ----

// AE target adjusted for very dark and for brighter scenes.
float EllipTarget(QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    if (isp.curLuma < DARK_LUMA_LIMIT) {
        // Luma 1..10 index the offsets; luma 0 or below takes the first, 11..19 the last.
        const int32_t index = Clamp<int32_t>(isp.curLuma, 1, DARK_OFFSET_LAST + 1) - 1;
        return static_cast<float>(isp.aeTarget) + static_cast<float>(DARK_TARGET_OFFSET[index]);
    }
    const float target =
        static_cast<float>(isp.aeTarget) - TARGET_DROP_PER_LUMA * static_cast<float>(isp.curLuma - DARK_LUMA_LIMIT);
    return target <= static_cast<float>(isp.curLuma) ? static_cast<float>(isp.curLuma) : target;
}

// Luma-ratio factor in tenths by light value; many faces keep the target as it is.
int32_t EllipLumaRatioFactor(const QelvoAe& ae)
{
    const int32_t* table = ae.mFaceNum < 1 ? ae.EllipLumaRatioRatioTab : ae.EllipLumaRatioRatioFaceTab;
    int32_t ratio = LutInterp(ae.mISP.aeLV, ae.EllipAeLVTab, table, LUMA_RATIO_TAB_LEN);
    if (ae.mFaceNum >= ae.EllipTargetChangeFaceNumTh) {
        ratio = LUMA_RATIO_UNITY;
        QAE_LOGD("dxomark 1Lux, keep target the same, ratio=10, ellipTargetChangeFaceNumTh=%d",
                 ae.EllipTargetChangeFaceNumTh);
    }
    return ratio;
}

// Number of leading level breakpoints below the luma ratio, at most the last table index.
int32_t EllipLevelStep(const QelvoAe& ae, float lumaRatio)
{
    int32_t n = 0;
    while (n < ELLIP_TAB_LEN && static_cast<float>(ae.EllipLvLumaRatio[n]) < lumaRatio) {
        ++n;
    }
    return n < ELLIP_LEVEL_STEPS ? n : ELLIP_LEVEL_STEPS;
}

// ---- sync limit ----

// Line time of one sensor in microseconds per line.
float LineTime(int32_t fi, int32_t vts)
{
    return static_cast<float>(fi) / static_cast<float>(ZeroProtect(vts));
}

int32_t RoundDownToStep(int64_t v)
{
    return SaturateToInt32(v / SYNC_STEP_US * SYNC_STEP_US);
}

// ---- frames ----

const int32_t* EllipExpoTable(const QelvoAe& ae)
{
    const bool faces = ae.mFaceNum != 0;
    if (ae.mISP.isBokeh) {
        return faces ? ae.BokehEllipExpoTabFace : ae.BokehEllipExpoTab;
    }
    return faces ? ae.EllipExpoTabFace : ae.EllipExpoTab;
}

// ellipLeft + 10000: the shortest bokeh long exposure above the sync limit.
int32_t BokehLongFloor(const QelvoAe& ae)
{
    return SaturateToInt32(static_cast<int64_t>(ae.ellipLeft) + BOKEH_LEFT_MARGIN);
}

// Longest long exposure of this capture.
int32_t EllipLongTimeMax(QelvoAe& ae)
{
    const int32_t floor = BokehLongFloor(ae);
    // The bokeh cap may not fall into the window the sensors cannot run; it stays raised.
    if (ae.mSyncMaxExpo < ae.BokehEllipLongFrmMax && ae.BokehEllipLongFrmMax < floor) {
        ae.BokehEllipLongFrmMax = floor;
    }
    int32_t maxTime = ae.CameraID == TELE_CAMERA_ID ? TELE_LONG_TIME_MAX : LONG_TIME_MAX;
    if (ae.mISP.isBokeh) {
        const int32_t windowMax = ae.BokehEllipLongFrmMax < ae.ellipRight ? ae.BokehEllipLongFrmMax : ae.ellipRight;
        maxTime = ae.ellipLeft < ae.ellipRight ? windowMax : ae.mSyncMaxExpo;
    }
    if (ae.mISP.snapShotMode == SNAP_SUPER_NIGHT && ae.SNightEllipLongFrmExpo < maxTime) {
        maxTime = ae.SNightEllipLongFrmExpo;
    }
    return maxTime;
}

// Sensitivity ratio from the main to the sub sensor. A ratio that is not positive cannot
// describe two sensors: they are taken as equally sensitive.
float SubSensorGain(const QelvoAe& ae)
{
    const float syncRatio = ae.mISP.baseAe.aeSyncRatio;
    if (!(syncRatio > 0.0f) || std::isinf(syncRatio)) {
        QAE_LOGW("aeSyncRatio(%f) is not a positive ratio, sub frames take the main ISO",
                 static_cast<double>(syncRatio));
        return 1.0f;
    }
    return powf(2.0f, -log2f(syncRatio));
}

} // namespace

// ---------------------------------------------------------------- entry

int32_t SetEllipExpoQAE(QelvoAe& ae, FramePlan& out)
{
    // Frame types first: a state that builds no frames still hands out typed slots.
    out.ellipFlag = 1;
    for (int32_t slot = PREVIEW_FRAME; slot <= LONG_FRAME; ++slot) {
        out.mainFrames[slot].frameType = slot;
    }
    // The corrected luma is what the state, level and short frame read from here on.
    CorrectEllipLuma(ae);
    JudgeEllipState(ae, out);
    CalcSyncMaxExpo(ae);
    if (ae.ellipState == ELLIP_STATE_FULL) {
        SetFullEllipFrames(ae, out);
    } else if (ae.ellipState == ELLIP_STATE_PRE) {
        // EVs around the pre-Ellip base, then the split into ISO and time around it.
        SetPreEllipBaseExpoParams(ae, out);
        GetMEFExpoAndISO(ae, out, SplitLimitsOf(ae));
    }
    // Sub frames follow the main frames as they now stand; the safety check comes last.
    SetBokehSubFrameInfo(ae, out);
    CheckEllipMefExpo(ae, out);
    return RET_OK;
}

void SetFullEllipFrames(QelvoAe& ae, FramePlan& out)
{
    int32_t level = ELLIP_LEVEL_BASE;
    float lumaRatio = 0.0f;
    GetEllipLevel(ae, level, lumaRatio);
    SetEllipNormalFrame(ae, out, level);
    const int32_t shortEv = GetEllipShortEv(ae, out);
    SetEllipMainLongFrame(ae, out, lumaRatio);
    SetEllipMainShortFrame(ae, out, shortEv);
}

void JudgeEllipState(QelvoAe& ae, FramePlan& /*out*/)
{
    const int32_t mode = ae.mISP.snapShotMode;
    if ((mode == SNAP_ELLIP && ae.IsPreEllip == 0) || (mode == SNAP_SUPER_NIGHT && ae.IsPreEllipSuperNight == 0)) {
        ae.ellipState = ELLIP_STATE_FULL;
        return;
    }
    const int32_t threshold = PreEllipLvThreshold(ae);
    ae.ellipState = FinalEllipState(ae, ae.mISP.aeLV <= threshold);
    QAE_LOGD("preEllip aeLvTh is %d, ellipState=%d", threshold, ae.ellipState);
}

void CalcEllipLevel(QelvoAe& ae, int32_t& level, float& lumaRatio)
{
    const IspInfoT& isp = ae.mISP;
    const float target = EllipTarget(ae);
    const int32_t ratio = EllipLumaRatioFactor(ae);
    lumaRatio = static_cast<float>(ratio) * target / static_cast<float>(ZeroProtect(isp.curLuma));
    QAE_LOGD("aeTarget=%d, curLuma=%d, avgLuma=%.2f, ratio=%d, New_lumaRatio(x10)=%.2f", isp.aeTarget, isp.curLuma,
             static_cast<double>(isp.avgLuma), ratio, static_cast<double>(lumaRatio));
    level = ELLIP_LEVEL_BASE + EllipLevelStep(ae, lumaRatio);
    QAE_LOGD("level=%d", level);
}

void GetEllipLevel(QelvoAe& ae, int32_t& level, float& lumaRatio)
{
    CalcEllipLevel(ae, level, lumaRatio);
    SetExifWord(ae, EXIF_ELLIP_TRIPOD, ae.tripod);
    SetExifWord(ae, EXIF_ELLIP_LEVEL, level);
    SetExifWord(ae, EXIF_ELLIP_LUMA_RATIO, TruncToInt(lumaRatio));
    SetExifWord(ae, EXIF_ELLIP_AE_TARGET, ae.mISP.aeTarget);
    SetExifWord(ae, EXIF_ELLIP_CUR_LUMA, ae.mISP.curLuma);
    SetExifWord(ae, EXIF_ELLIP_AVG_LUMA_X100, TruncToInt(ae.mISP.avgLuma * AVG_LUMA_EXIF_SCALE));
}

// ---------------------------------------------------------------- frame exposures

void CalcSyncMaxExpo(QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    const float tMain = LineTime(isp.fiMain, isp.vtsMain);
    const float tSub = LineTime(isp.fiSub, isp.vtsSub);
    int32_t low = TruncToInt(std::min(tMain, tSub) * SYNC_LINE_COUNT);
    // A sensor without a line time (or with a negative one) gives no limit: fall back to the tuning.
    if (low <= 0) {
        low = ae.BokehEllipNormaMax;
        // A single-sensor capture has no sub line time by definition: that is noted, not an error.
        if (!isp.isBokeh && tSub == 0.0f && tMain > 0.0f) {
            QAE_LOGI("longFrmTimeMax==0, make it %dms!", low);
        } else {
            QAE_LOGE("longFrmTimeMax==0, make it %dms!", low);
        }
    }
    int32_t high = TruncToInt((tMain < tSub ? tSub : tMain) * SYNC_LINE_COUNT);
    if (high <= 0) {
        high = ae.BokehEllipExpoTab[ELLIP_TAB_LEN - 1];
        QAE_LOGE("ellipLeft==0, make it %dms!", high);
    }
    QAE_LOGD("main: fi=%d, vts=%d, tline=%f; sub: fi=%d, vts=%d, tline=%f", isp.fiMain, isp.vtsMain,
             static_cast<double>(tMain), isp.fiSub, isp.vtsSub, static_cast<double>(tSub));
    ae.mSyncMaxExpo = RoundDownToStep(low);
    ae.ellipLeft = SaturateToInt32((static_cast<int64_t>(high) / SYNC_STEP_US + 1) * SYNC_STEP_US);
    ae.ellipRight = RoundDownToStep(static_cast<int64_t>(low) * ae.BokehEllipShiftRatio);
    QAE_LOGD("mSyncMaxExpo=%d, ellipLeft=%d, ellipRight=%d", ae.mSyncMaxExpo, ae.ellipLeft, ae.ellipRight);
}

void GetEllipNormalExpo(const QelvoAe& ae, int32_t level, int32_t& expo, int32_t& maxExpo)
{
    // Levels come as 100..111; anything else still indexes inside the table.
    const int32_t n = Clamp<int32_t>(level % ELLIP_LEVEL_BASE, 0, ELLIP_LEVEL_STEPS);
    expo = EllipExpoTable(ae)[n];
    maxExpo = ae.mISP.isBokeh ? ae.mSyncMaxExpo : ae.EllipExpoTab[ELLIP_TAB_LEN - 1];
    if (ae.mISP.snapShotMode == SNAP_SUPER_NIGHT && ae.SNightEllipNorFrmExpo < maxExpo) {
        maxExpo = ae.SNightEllipNorFrmExpo;
    }
    if (maxExpo < expo) {
        expo = maxExpo;
    }
}

void ChangeExpoEllip(const QelvoAe& ae, int32_t& iso, int32_t& expo, int32_t maxExpo)
{
    if (ae.tripod == 0 || ae.mFaceNum < ae.ellipTripodExpoChangeFaceNumTh || ae.ellipExpoChangeOpen == 0) {
        QAE_LOGD("tripod==0 or faceNum<%d or isOpen==0, no need to change expotime.",
                 ae.ellipTripodExpoChangeFaceNumTh);
        return;
    }
    const float product = static_cast<float>(iso) * static_cast<float>(expo);
    int32_t newIso = TruncToInt(product / static_cast<float>(ZeroProtect(maxExpo)));
    if (newIso <= TRIPOD_ISO_FLOOR) {
        newIso = TRIPOD_ISO_FLOOR;
    }
    const int32_t newExpo = TruncToInt(product / static_cast<float>(newIso));
    QAE_LOGD("iso decrease, expo increase, old to new: (%d, %d ms)-->(%d, %d ms)", iso, expo, newIso, newExpo);
    iso = newIso;
    expo = newExpo;
}

void SetEllipNormalFrame(const QelvoAe& ae, FramePlan& out, int32_t level)
{
    const IspInfoT& isp = ae.mISP;
    int32_t expo = 0;
    int32_t maxExpo = 0;
    GetEllipNormalExpo(ae, level, expo, maxExpo);
    int dbgExpo = expo;
    GetDebugInt(dbgExpo, "vendor.debug.qelvoae.ellip.normalframe.expotime");
    if (ae.EllipExpoTab[0] <= dbgExpo && dbgExpo <= ae.EllipExpoTab[ELLIP_TAB_LEN - 1]) {
        expo = dbgExpo;
    }
    char pushBack = 0;
    GetDebugFlag(pushBack, "vendor.debug.qelvoae.ellip.pushback");
    if (pushBack == DEBUG_PUSHBACK) {
        expo = ae.EllipExpoTab[0];
    }
    int32_t iso = isp.iso;
    const float product = static_cast<float>(iso) * static_cast<float>(expo);
    if (iso < ae.UltraISOTh && ae.tripod == 0) {
        // Handheld at a low ISP ISO: raise the ISO to UltraISOTh and shorten the exposure,
        // never below the first table entry.
        const float isoFloor = static_cast<float>(ae.UltraISOTh);
        const float shortest = static_cast<float>(ae.EllipExpoTab[0]);
        const float shortened = product / isoFloor;
        expo = TruncToInt(shortened > shortest ? shortened : shortest);
        const float raised = product / static_cast<float>(ZeroProtect(expo));
        iso = TruncToInt(raised > isoFloor ? raised : isoFloor);
    }
    if (isp.maxISO < iso) {
        iso = isp.maxISO;
    }
    QAE_LOGD("ellipLevel: %d, iso=%d, time=%d, maxTime=%d", level, iso, expo, maxExpo);
    ChangeExpoEllip(ae, iso, expo, maxExpo);
    EVCompISOExpoTime& normal = out.mainFrames[NORMAL_FRAME];
    SetFrameExposure(normal, iso, expo);
    normal.evComp = 0;
    EVCompISOExpoTime& preview = out.mainFrames[PREVIEW_FRAME];
    SetFrameExposure(preview, isp.iso, isp.expoTime);
    preview.evComp = CalcEvComp(isp.iso, isp.expoTime, iso, expo);
}

int32_t GetEllipShortEv(QelvoAe& ae, FramePlan& out)
{
    const IspInfoT& isp = ae.mISP;
    CalcOverUnderRatio(ae, ae.mHdrpStat[0].statistics.rawHist);
    const bool faces = ae.mFaceNum > 0;
    const int32_t coeff = faces ? ae.EllipShortCoeffFace : ae.EllipShortCoeff;
    const int32_t red =
        GetEvOfRedOverExpo(ae.overExpoR, isp.curLuma, isp.aeTarget, isp.rowDepth, ae.ByPassFlkCheckDepthTh);
    // The red over-exposure EV is added here, where the AIRAW path takes it away from its
    // extra-short frame: the Ellip short frame already sits far below the normal frame.
    int32_t ev = SaturateToInt32(static_cast<int64_t>(coeff) * ae.overRatioEllip + SHORT_EV_BASE + red);
    const int32_t evMax = out.mainFrames[NORMAL_FRAME].expoTime < ae.EllipDarkExpo ? ae.EllipShortEvMax : 0;
    const bool brightFace = faces && isp.aeLV >= ae.EllipHighLightLvFace;
    const int32_t evMin = brightFace ? ae.EllipShortEvMinFace : ae.RHDRshortExpoEllip;
    ev = Clamp(ev, evMin, evMax);
    QAE_LOGD("Short ev [%d, %d]", evMin, evMax);
    if (isp.aeLV <= ae.EllipLowLightLv) {
        ev = 0;
        QAE_LOGD("aeLv(%d) <= ellipLowLightLv(%d), force short_ev to 0", isp.aeLV, ae.EllipLowLightLv);
    }
    char mode = 0;
    GetDebugFlag(mode, "vendor.debug.qelvoae.ellip.mode");
    if (mode == DEBUG_MODE_SHORT_CAP) {
        ev = ev < DEBUG_SHORT_EV_CAP ? ev : DEBUG_SHORT_EV_CAP;
    } else if (mode == DEBUG_MODE_SHORT_ZERO) {
        ev = 0;
    }
    QAE_LOGD("ellipShortEvMax=%d, shortEvEllip=%d, evShortRed=%d", evMax, ev, red);
    return ev;
}

int32_t ClearBokehWindow(const QelvoAe& ae, int32_t expo)
{
    const int32_t floor = BokehLongFloor(ae);
    return ae.mISP.isBokeh && ae.mSyncMaxExpo < expo && expo < floor ? floor : expo;
}

void SetEllipMainLongFrame(QelvoAe& ae, FramePlan& out, float lumaRatio)
{
    const IspInfoT& isp = ae.mISP;
    const EVCompISOExpoTime& normal = out.mainFrames[NORMAL_FRAME];
    const int32_t nIso = normal.iso;
    const int32_t nExpo = normal.expoTime;
    const int32_t maxTime = EllipLongTimeMax(ae);
    const float maxEv = log2f(static_cast<float>(isp.maxISO) * static_cast<float>(maxTime));
    const float minEv = log2f(static_cast<float>(nIso) * static_cast<float>(nExpo)) +
                        static_cast<float>(ae.EllipMEFLongEvMin) / MILLI_EV_PER_EV;
    const float gain = lumaRatio / LUMA_RATIO_SCALE * LONG_GAIN_FACTOR;
    const float lv = log2f(gain * static_cast<float>(isp.iso) * static_cast<float>(isp.expoTime));
    const float target = lv < minEv ? minEv : (lv > maxEv ? maxEv : lv);
    int32_t longExpo = RoundHalfAway(powf(2.0f, target) / static_cast<float>(ZeroProtect(nIso)));
    longExpo = ClearBokehWindow(ae, longExpo);
    int dbgLong = longExpo;
    GetDebugInt(dbgLong, "vendor.debug.qelvoae.ellip.longframe.expotime");
    if (ae.EllipExpoTab[0] <= dbgLong && dbgLong <= maxTime) {
        longExpo = dbgLong;
    }
    QAE_LOGD("ratio:%f, maxTime:%d, expoLong:%d, targetlv:%f, minEv:%f, maxEv:%f", static_cast<double>(gain), maxTime,
             longExpo, static_cast<double>(target), static_cast<double>(minEv), static_cast<double>(maxEv));
    // Capped, but never shorter than the normal frame: a cap below the normal exposure
    // (a SuperNight or tele limit under a long normal frame) yields the normal exposure.
    longExpo = longExpo < maxTime ? longExpo : maxTime;
    longExpo = longExpo < nExpo ? nExpo : longExpo;
    EVCompISOExpoTime& longFrame = out.mainFrames[LONG_FRAME];
    SetFrameExposure(longFrame, nIso, longExpo);
    longFrame.evComp = CalcEvComp(nIso, longExpo, nIso, nExpo);
    if (longFrame.evComp == normal.evComp) {
        longFrame.evComp = LONG_EV_NOT_NORMAL;
    }
    QAE_LOGD("iso=%d, expoTime=%d, evComp=%d", longFrame.iso, longFrame.expoTime, longFrame.evComp);
}

void SetEllipMainShortFrame(const QelvoAe& ae, FramePlan& out, int32_t shortEv)
{
    const IspInfoT& isp = ae.mISP;
    const int32_t nIso = out.mainFrames[NORMAL_FRAME].iso;
    const int32_t nExpo = out.mainFrames[NORMAL_FRAME].expoTime;
    const float k = Pow2Ev(shortEv);
    const float target = k * static_cast<float>(nIso) * static_cast<float>(nExpo);
    const float expoMin = static_cast<float>(isp.expoMin);
    int32_t iso = 0;
    int32_t expo = 0;
    if (ae.CameraID == TELE_CAMERA_ID) {
        // The tele camera splits the EV evenly between gain and time.
        const float k2 = powf(2.0f, static_cast<float>(shortEv) / 2.0f / MILLI_EV_PER_EV);
        iso = TruncClamp(static_cast<float>(nIso) * k2, TELE_SHORT_ISO_MIN, isp.maxISO);
        if (iso == TELE_SHORT_ISO_MIN) {
            expo = TruncClamp(target / static_cast<float>(TELE_SHORT_ISO_MIN), isp.expoMin, nExpo);
        } else {
            const float scaled = static_cast<float>(nExpo) * k2;
            expo = TruncToInt(scaled > expoMin ? scaled : expoMin);
        }
    } else {
        const float isoF = static_cast<float>(nIso) * k;
        iso = TruncToInt(AtLeastMinIsoF(ae, isoF));
        expo = TruncClamp(target / static_cast<float>(ZeroProtect(iso)), isp.expoMin, nExpo);
    }
    const int32_t evComp = CalcEvComp(iso, expo, nIso, nExpo);
    for (const int32_t slot : {SHORT_FRAME, SUPER_SHORT_FRAME}) {
        out.mainFrames[slot].evComp = evComp;
        SetFrameExposure(out.mainFrames[slot], iso, expo);
    }
    QAE_LOGD("lv=%.1f, evComp=%d, iso=%d, expotime=%d", static_cast<double>(target), evComp, iso, expo);
}

void CheckEllipMefExpo(const QelvoAe& ae, FramePlan& out)
{
    EVCompISOExpoTime* frames = out.mainFrames;
    const bool noShort = frames[SUPER_SHORT_FRAME].evComp == 0;
    const int64_t normalFrames =
        static_cast<int64_t>(ae.captureFrameNum) - (noShort ? SAFE_FRAMES_LESS_NO_SHORT : SAFE_FRAMES_LESS);
    const int64_t total = normalFrames * frames[NORMAL_FRAME].expoTime + frames[LONG_FRAME].expoTime;
    const int32_t shownTotal = SaturateToInt32(total);
    const int32_t safeTime = static_cast<int32_t>(ELLIP_SAFE_TIME);
    if (total > ELLIP_SAFE_TIME) {
        CopyExposure(frames[SHORT_FRAME], frames[NORMAL_FRAME]);
        CopyExposure(frames[SUPER_SHORT_FRAME], frames[SHORT_FRAME]);
        QAE_LOGD("total expo time(%d) > ELLIP_SAFE_TIME(%d), so make SUPER_SHORT_FRAME == NORMAL_FRAME", shownTotal,
                 safeTime);
    } else {
        QAE_LOGD("total expo time(%d) <= ELLIP_SAFE_TIME(%d)", shownTotal, safeTime);
    }
    LogFrames("Main frame", frames);
}

void SetBokehSubFrameInfo(const QelvoAe& ae, FramePlan& out)
{
    const IspInfoT& isp = ae.mISP;
    if (!isp.isBokeh) {
        return;
    }
    const float k = SubSensorGain(ae);
    const float maxIso = static_cast<float>(isp.maxISO);
    const EVCompISOExpoTime& normal = out.mainFrames[NORMAL_FRAME];
    const int32_t refIso = TruncToInt(std::min(maxIso, static_cast<float>(normal.iso) * k));
    const int32_t refExpo = normal.expoTime;
    for (int32_t i = 0; i < PLANNED_FRAMES; ++i) {
        const EVCompISOExpoTime& main = out.mainFrames[i];
        EVCompISOExpoTime& sub = out.subFrames[i];
        // The host routes frames by type: each sub frame is the partner of its main frame.
        sub.frameType = main.frameType;
        SetFrameExposure(sub, TruncToInt(std::min(maxIso, static_cast<float>(main.iso) * k)), main.expoTime);
        // A frame without exposure (state 1) has no EV: the logarithm saturates as everywhere.
        sub.evComp = CalcEvComp(sub.iso, sub.expoTime, refIso, refExpo);
        QAE_LOGD("Sub frame type:%2d, evComp:%5d, isoOut:%4d, expoOut:%6d", main.frameType, sub.evComp, sub.iso,
                 sub.expoTime);
    }
}

// ---------------------------------------------------------------- pre-Ellip

namespace {

constexpr int32_t PRE_ELLIP_TAB_LEN = 6;

struct PreEllipTables {
    const int32_t* lv;
    const float* gain;
};

// SuperNight brings its own light-value and gain tables; the exposure table is shared.
PreEllipTables SelectPreEllipTables(const QelvoAe& ae)
{
    const bool faces = ae.mFaceNum >= 1;
    if (ae.mISP.snapShotMode == SNAP_SUPER_NIGHT) {
        return {ae.SNightPreEllipLvTab, faces ? ae.SNightpreEllipFaceGainTab : ae.SNightPreEllipGainTab};
    }
    return {ae.PreEllipLvTab, faces ? ae.PreEllipFaceGainTab : ae.PreEllipGainTab};
}

} // namespace

void GetPreEllipNormlExpo(QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    if (ae.ellipState == ELLIP_STATE_NONE && isp.snapShotMode != SNAP_SUPER_NIGHT) {
        QAE_LOGD("when ellipState is %d, preEllip mode returns to sportscap mode", ae.ellipState);
        GetAeShort(ae);
        return;
    }
    const PreEllipTables tab = SelectPreEllipTables(ae);
    ae.mAeShort.isoMain = isp.iso;
    ae.mAeShort.expoMain = isp.expoTime;
    const int32_t maxExpo = (isp.fiSub == 0 || isp.vtsSub == 0) ? BASE_EXPO_MAX : ae.mSyncMaxExpo;
    const float gain = LutInterpFloat(isp.aeLV, tab.lv, tab.gain, PRE_ELLIP_TAB_LEN);
    const int32_t tableExpo = LookExpoTab(isp.aeLV, tab.lv, ae.PreEllipExpoTab, PRE_ELLIP_TAB_LEN);
    const bool useGain = isp.snapShotMode == SNAP_SUPER_NIGHT || ae.SetPreEllipExpo < 1;
    int32_t expo = useGain ? TruncToInt(static_cast<float>(isp.expoTime) * gain) : tableExpo;
    expo = expo < maxExpo ? expo : maxExpo;
    if (expo < 1) {
        // A zero gain or table entry cannot define a base: keep the preview exposure.
        QAE_LOGW("preEllip expo(%d) is not positive, keep preview expo(%d)", expo, isp.expoTime);
        return;
    }
    const float product = static_cast<float>(isp.iso) * static_cast<float>(isp.expoTime);
    int32_t iso = TruncToInt(product / static_cast<float>(expo));
    iso = AtLeastMinIso(ae, iso);
    // A zero ISO floor from the tuning must not divide by zero.
    expo = TruncToInt(product / static_cast<float>(ZeroProtect(iso)));
    expo = Clamp<int32_t>(expo, isp.expoMin, maxExpo);
    ae.mAeShort.isoMain = iso;
    ae.mAeShort.expoMain = expo;
    QAE_LOGD("preEllip AE (%d, %d) --> (%d, %d)", isp.iso, isp.expoTime, iso, expo);
}

void SetPreEllipBaseExpoParams(QelvoAe& ae, FramePlan& out)
{
    int32_t longEv = ae.RHDRlongExpoEV1;
    int32_t exShortEv = ae.AirawShortExpoEV;
    int32_t shortEv = ae.AirawShortExpoEV;
    GetPreEllipNormlExpo(ae);
    if (CalcAirawEvColor(ae, longEv, exShortEv, shortEv) != RET_OK) {
        // Already logged as "run func fail"; the capture goes on with the EVs the driver
        // cleared, so every frame gets the pre-Ellip base exposure.
        return;
    }
    const int32_t evs[PLANNED_FRAMES] = {0, exShortEv, shortEv, 0, longEv};
    for (int32_t slot = PREVIEW_FRAME; slot <= LONG_FRAME; ++slot) {
        out.mainFrames[slot].frameType = slot;
        out.mainFrames[slot].evComp = evs[slot];
    }
}

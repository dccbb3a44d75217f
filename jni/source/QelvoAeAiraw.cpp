// AIRAW capture path: gating, base exposure, frame EVs, EV-to-ISO/time split, banding correction,
// exposure presets and the final plausibility checks.
#include "QelvoAeAiraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Debug.h"
#include "InfoProcess.h"
#include "QelvoAe.h"
#include "QelvoAeConstants.h"
#include "QelvoAeEllip.h"
#include "QelvoAeResult.h"
#include "QelvoAeStateInfo.h"
#include "bounded.h"
#include "ohos_log.h"

using namespace bounded;

namespace {

// Scene codes of the ISP's scene recommendation (finalRecomendRes / finalRecomendPrivRes).
constexpr int32_t SCENE_FOOD = 7;
constexpr int32_t SCENE_SUNSET = 8;
// The ISP's whole frame array, copied at once on a pass-through.
constexpr size_t FRAME_SET_BYTES = sizeof(EVCompISOExpoTime) * QAE_FRAME_SLOTS;
// A stagger short frame is the sensor's own sub frame, at most four EVs below the main one.
constexpr int32_t STAGGER_SHORT_EV_MIN = -4000;
// A day-time moon capture keeps its extra-short frame at least three EVs dark.
constexpr int32_t OZ_MOON_DAY_SHORT_EV_MAX = -3000;
// Extra EV room below the short floor when the red-protected frame is rounded to the flicker period.
constexpr int32_t RED_ROUND_EXTRA_RANGE = 1000;

float ExpoProductF(int32_t iso, int32_t expoTime)
{
    return static_cast<float>(iso) * static_cast<float>(expoTime);
}

bool IsStaggerShot(const QelvoAe& ae)
{
    return ae.mISP.stagger != 0 || ae.staggerInPreview != 0;
}

bool IsSceneSelected(QelvoAe& ae, int32_t scene)
{
    const IspInfoT& isp = ae.mISP;
    return isp.finalRecomendRes == scene || isp.finalRecomendPrivRes == scene;
}

} // namespace

// ---- pass-through of the ISP's own plan ----

int32_t CopyIspFrames(EVCompISOExpoTime* dst, const EVCompISOExpoTime* src, const char* prefix)
{
    // Whole frame arrays of fixed size: fails only under the test build's fault injection.
    if (memcpy_s(dst, FRAME_SET_BYTES, src, FRAME_SET_BYTES) != 0) {
        QAE_LOGE("memcopy_s fail");
        return RET_ERR;
    }
    for (int32_t i = 0; i < PLANNED_FRAMES; ++i) {
        QAE_LOGD("%sframe type:%2d, evComp:%5d, isoOut:%4d, expoOut:%6d", prefix, dst[i].frameType, dst[i].evComp,
                 dst[i].iso, dst[i].expoTime);
    }
    return RET_OK;
}

void CopyExposure(EVCompISOExpoTime& dst, const EVCompISOExpoTime& src)
{
    dst.evComp = src.evComp;
    SetFrameExposure(dst, src.iso, src.expoTime);
}

namespace {

// ---- base exposure ----

// SuperNight lengthens a short normal frame to the floor N at constant brightness.
void StretchSuperNightNormalFrame(QelvoAe& ae, float product, int32_t floorExpo)
{
    AeShortT& base = ae.mAeShort;
    float isoF = product / static_cast<float>(floorExpo);
    if (!(isoF > static_cast<float>(ae.MinISOAutoSuperNight))) {
        isoF = static_cast<float>(ae.MinISOAutoSuperNight);
    }
    base.isoMain = TruncToInt(isoF);
    // A zero ISO floor lets the ISO truncate to 0: the time then saturates at its maximum.
    base.expoMain =
        TruncClamp(QuotientF(product, static_cast<float>(base.isoMain)), ae.mISP.expoMin, SNIGHT_FRAME_EXPO_MAX);
    QAE_LOGD("CD SNight AE (%d, %d) --> (%d, %d)", ae.mISP.iso, ae.mISP.expoTime, base.isoMain, base.expoMain);
}

void GetSuperNightAeShort(QelvoAe& ae, float product)
{
    const int32_t floorExpo = ae.mFaceNum != 0 ? ae.SNightNormalExpoFace : ae.SNightNormalExpoNoFace;
    if (ae.ellipState == ELLIP_STATE_PRE) {
        GetPreEllipNormlExpo(ae);
    } else if (ae.ellipState == ELLIP_STATE_NONE && ae.mAeShort.expoMain < floorExpo) {
        StretchSuperNightNormalFrame(ae, product, floorExpo);
    }
    QAE_LOGD("SNight AE (%d, %d) --> (%d, %d)", ae.mISP.iso, ae.mISP.expoTime, ae.mAeShort.isoMain,
             ae.mAeShort.expoMain);
}

// ---- frame EVs ----

// Extra-short EV recomputed from an exposure rounded down to the flicker period, so the
// red-protected frame is realisable without banding.
int32_t RoundRedOverExpoEv(const QelvoAe& ae, int32_t ev)
{
    const AeShortT& base = ae.mAeShort;
    const float k = Pow2Ev(ev);
    const int64_t product = static_cast<int64_t>(base.isoMain) * base.expoMain;
    const int64_t scaled = TruncToInt64(static_cast<float>(product) * k);
    const float isoF = static_cast<float>(base.isoMain) * k;
    const int32_t iso = TruncToInt(AtLeastMinIsoF(ae, isoF));
    // A zero ISO (zero base ISO with a zero aeMinISO) would divide by zero; divide by 1 instead.
    const int64_t expo = scaled / NoneProtect(iso);
    int32_t expoTime = SaturateToInt32(expo > ae.mISP.expoMin ? expo : ae.mISP.expoMin);
    expoTime = NormalizedExpoTime(ae.mISP.bandingStep, expoTime, ae.overExpoR);
    return CalcEvComp(iso, expoTime, base.isoMain, base.expoMain);
}

} // namespace

// ---------------------------------------------------------------- entry and gating

void GetAirawMode(QelvoAe& ae)
{
    ae.mAirawMode = AIRAW_SINGLE;
    if (ae.mISP.snapShotMode == SNAP_AIRAW_FOV) {
        ae.mAirawMode = AIRAW_DUAL;
        AirawDualExpoException(ae);
    }
    SetExifWord(ae, EXIF_ALGO_TYPE, ae.mAlgoType);
    SetExifWord(ae, EXIF_AIRAW_MODE, ae.mAirawMode);
    QAE_LOGD("mAirawMode=%d", ae.mAirawMode);
}

void AirawDualExpoException(QelvoAe& ae)
{
    if (ae.mISP.expoSub != 0 && ae.mISP.isoSub != 0) {
        return;
    }
    ae.mAirawMode = AIRAW_SINGLE;
    char text[RUN_MESSAGE_SIZE] = {0};
    const int n =
        sprintf_s(text, sizeof(text), "AIRAW_MCF, expoTimeSub(%d) or ISOSub(%d) == 0", ae.mISP.expoSub, ae.mISP.isoSub);
    if (n >= 0 && strlen(text) < sizeof(text)) {
        if (sprintf_s(ae.mStatInfo.runMessage, sizeof(ae.mStatInfo.runMessage), "%s", text) < 0) {
            QAE_LOGW("sprintf_s error");
        }
    }
    QAE_LOGW("%s", ae.mStatInfo.runMessage);
}

namespace {

// Outside stagger the short frame has the extra-short frame's EV, and it is taken as that frame's
// twin (the banding step repeats a corrected extra-short frame in it). Split on its own it came
// out off that EV: its flicker alignment has no gain to keep the brightness, and the sub camera's
// short frame is split by time where the extra-short frame is split by gain first. Below the
// extra-short frame, the final check logged an error for a plain capture and rewrote the
// extra-short frame; above it, it could reach the normal frame's EV.
void RepeatExtraShortFrame(const QelvoAe& ae, FramePlan& plan)
{
    if (IsStaggerShot(ae)) {
        return;
    }
    CopyExposure(plan.mainFrames[SHORT_FRAME], plan.mainFrames[SUPER_SHORT_FRAME]);
    if (ae.mAirawMode == AIRAW_DUAL) {
        CopyExposure(plan.subFrames[SHORT_FRAME], plan.subFrames[SUPER_SHORT_FRAME]);
    }
}

} // namespace

int32_t SetAIRAWExpoQAE(QelvoAe& ae, const CommonInParamT& /*inParamCommon*/, const FrameInParamT* /*inParamFrames*/,
                        FramePlan& outParam)
{
    int32_t longFrmEv = ae.RHDRlongExpoEV1;
    int32_t exShortFrmEv = ae.AirawShortExpoEV;
    int32_t shortFrmEv = ae.AirawShortExpoEV;
    // Base (normal-frame) exposure of both cameras: mAeShort, which every later step splits around.
    GetAeShort(ae);
    // Frame EVs from the histogram ratios, the reachable EV range (airawMinEV/MaxEV), faces and
    // red over-exposure; leaves redProtect and addEvFlag for the split and the EXIF words 0-3, 17-20.
    QAE_RETURN_IF_FAILED(CalcAirawEvColor(ae, longFrmEv, exShortFrmEv, shortFrmEv));
    const int32_t frameEv[PLANNED_FRAMES] = {0, exShortFrmEv, shortFrmEv, 0, longFrmEv};
    for (int32_t i = 0; i < PLANNED_FRAMES; ++i) {
        outParam.mainFrames[i].frameType = i;
        outParam.mainFrames[i].evComp = frameEv[i];
    }
    // Each EV becomes an ISO and an exposure time around mAeShort (and the sub camera's frames).
    if (ae.mAirawMode == AIRAW_DUAL) {
        // Ignored on purpose: its one failure, the main-to-sub frame copy, leaves the main frames
        // complete and the sub frames as the driver cleared them, and the capture goes on with those.
        (void)GetFovExpoAndISO(ae, outParam, SplitLimitsOf(ae));
    } else {
        GetMEFExpoAndISO(ae, outParam, SplitLimitsOf(ae));
    }
    RepeatExtraShortFrame(ae, outParam);
    const int32_t bandingValue = ProcessBandingAndPresets(ae, outParam);
    // The final checks make the EVs consistent.
    (void)CheckFinalAE(ae, outParam); // corrects the frames in place; it has no failure (always 0)
    // What the capture records keep of this decision.
    SetExifWord(ae, EXIF_TRIPOD, ae.tripod);
    RecordAirawBanding(ae, bandingValue);
    return RET_OK;
}

// ---------------------------------------------------------------- base exposure and range

void GetAeShort(QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    const float product = ExpoProductF(isp.iso, isp.expoTime);
    ae.mAeShort = {isp.iso, isp.expoTime, isp.isoSub, isp.expoSub};
    if (isp.snapShotMode == SNAP_SUPER_NIGHT) {
        GetSuperNightAeShort(ae, product);
    }
    ApplyNormalFrameOverrides(product, isp.iso, isp.expoTime, {ae.aeMinISO, isp.maxISO, isp.expoMin, BASE_EXPO_MAX},
                              ae.mAeShort.isoMain, ae.mAeShort.expoMain);
}

void ApplyNormalFrameOverrides(float product, int32_t presetIso, int32_t presetExpo, const NormalFrameRange& range,
                               int32_t& iso, int32_t& expo)
{
    int dbgIso = presetIso;
    GetDebugInt(dbgIso, "vendor.debug.qelvoae.normalframe.iso");
    const bool isoSet = range.isoMin <= dbgIso && dbgIso <= range.isoMax;
    if (isoSet) {
        iso = dbgIso;
    }
    int dbgExpo = presetExpo;
    GetDebugInt(dbgExpo, "vendor.debug.qelvoae.normalframe.expotime");
    const bool expoSet = range.expoMin <= dbgExpo && dbgExpo <= range.expoMax;
    if (expoSet) {
        expo = dbgExpo;
    }
    if (isoSet && !expoSet) {
        expo = TruncClamp(product / static_cast<float>(iso), range.expoMin, range.expoMax);
    } else if (expoSet && !isoSet) {
        iso = TruncClamp(product / static_cast<float>(expo), range.isoMin, range.isoMax);
    }
}

EvRange CameraEvRange(const CameraEvLimits& c)
{
    const float lv = log2f(ExpoProductF(c.iso, c.expoTime));
    return {TruncToInt(MILLI_EV_PER_EV * (log2f(ExpoProductF(c.minIso, c.expoMin)) - lv)),
            TruncToInt(MILLI_EV_PER_EV * (log2f(ExpoProductF(c.maxIso, c.maxExpo)) - lv))};
}

void RecordEvRange(QelvoAe& ae, const EvRange& range)
{
    ae.airawMinEV = range.min;
    ae.airawMaxEV = range.max;
    SetExifWord(ae, EXIF_MIN_EV, ae.airawMinEV);
    SetExifWord(ae, EXIF_MAX_EV, ae.airawMaxEV);
}

void CalcThValueAiraw(QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    const int32_t minIso = ae.RHDRISOTable50HZ[0];
    CameraEvLimits main = {isp.iso, isp.expoTime, isp.expoMin, minIso, isp.maxISO, BASE_EXPO_MAX};
    // Two cameras reach no further than the last entry of the New table of the mains frequency.
    if (ae.mAirawMode != AIRAW_SINGLE) {
        const bool is50Hz = isp.bandingStep == 0;
        const int32_t last = (is50Hz ? ae.mRHDRTabLen50HZNew : ae.mRHDRTabLen60HZNew) - 1;
        const int32_t tabIso = is50Hz ? ae.RHDRISOTable50HZNew[last] : ae.RHDRISOTable60HZNew[last];
        main.maxIso = tabIso < isp.maxISO ? tabIso : isp.maxISO;
        main.maxExpo = is50Hz ? ae.RHDRExpoTable50HZNew[last] : ae.RHDRExpoTable60HZNew[last];
    }
    EvRange range = CameraEvRange(main);
    if (ae.mAirawMode == AIRAW_DUAL) {
        // Only the sub camera's floor counts, and never above 0.
        const int32_t minEvMain = range.min;
        const CameraEvLimits sub = {isp.isoSub, isp.expoSub, isp.expoMinSub, minIso, isp.maxISOSub, BASE_EXPO_MAX};
        int32_t minEvSub = CameraEvRange(sub).min;
        if (minEvSub >= 0) {
            minEvSub = 0;
        }
        QAE_LOGD("MCF/FOV minEvMain=%d, minEvSub=%d", minEvMain, minEvSub);
        range.min = minEvMain > minEvSub ? minEvMain : minEvSub;
    }
    RecordEvRange(ae, range);
    QAE_LOGD("airawMinEV = %d, airawMaxEV = %d", ae.airawMinEV, ae.airawMaxEV);
}

int32_t CalcAirawEvColor(QelvoAe& ae, int32_t& longFrmEv, int32_t& exShortFrmEv, int32_t& shortFrmEv)
{
    const IspInfoT& isp = ae.mISP;
    CalcOverUnderRatio(ae, ae.mHdrpStat[0].statistics.rawHist);
    CalcThValueAiraw(ae);
    QAE_RETURN_IF_FAILED(GetShortLongFrameEv(ae, longFrmEv, exShortFrmEv));
    // Left for the split: ClampLongFrameEv (GetMEFExpoAndISO) caps the long frame at
    // LiteLongFrameEvMax while this is set.
    ae.redProtect = ae.overExpoR != 0 && isp.aeLV > ae.RedProtectLvTh &&
                    isp.dr > static_cast<uint32_t>(ae.RedProtectDrTh) && isp.isHdr == 0;
    const bool food = IsSceneSelected(ae, SCENE_FOOD) && ae.FoodUseQelvoAE != 0;
    if (IsStaggerShot(ae)) {
        // The short frame is the sensor's own stagger sub frame.
        shortFrmEv = static_cast<int32_t>(
            Clamp<int64_t>(CalcEvComp(isp.isoSub, isp.expoSub, isp.iso, isp.expoTime), STAGGER_SHORT_EV_MIN, 0));
        if (food) {
            const int32_t foodEv = ae.FoodStaggerMaxEv < shortFrmEv ? ae.FoodStaggerMaxEv : shortFrmEv;
            exShortFrmEv = exShortFrmEv > foodEv ? exShortFrmEv : foodEv;
        } else if (ae.redProtect) {
            exShortFrmEv = ae.StaggerLiteEFrameEvMin > shortFrmEv ? ae.StaggerLiteEFrameEvMin : shortFrmEv;
        }
    } else {
        if (food) {
            exShortFrmEv = exShortFrmEv > ae.FoodNormalMaxEv ? exShortFrmEv : ae.FoodNormalMaxEv;
        } else if (ae.redProtect) {
            exShortFrmEv = ae.NormalLiteEFrameEvMin;
        }
        shortFrmEv = exShortFrmEv;
    }
    QAE_LOGD("exShortFrmEv=%d, shortFrmEv=%d", exShortFrmEv, shortFrmEv);
    return RET_OK;
}

// ---------------------------------------------------------------- long and short frame EV

int32_t GetShortLongFrameEv(QelvoAe& ae, int32_t& longFrmEv, int32_t& exShortFrmEv)
{
    const IspInfoT& isp = ae.mISP;
    const int32_t underRatio = ae.underRatioRaw;
    const int32_t overRatio = ae.overRatioRaw;
    QAE_RETURN_IF_FAILED(GetLongExpoEv(ae, underRatio, overRatio, longFrmEv, ae.airawMaxEV));
    const float mainProduct = ZeroProtectF(ExpoProductF(isp.iso, isp.expoTime));
    // Without a sub exposure the logarithm is -inf; the value is discarded below in that case.
    int32_t staggerGapEv = TruncToInt(MILLI_EV_PER_EV * log2f(ExpoProductF(isp.isoSub, isp.expoSub) / mainProduct));
    const bool stagger = isp.stagger != 0;
    if (stagger) {
        QAE_LOGI("use SHDR evTab for ES frame, gap between S and L is %d", staggerGapEv);
    } else {
        staggerGapEv = 0;
        QAE_LOGI("use 4evTab for ES frame");
    }
    const ShortEvTable& table = stagger ? ae.AirawShdrshortEvTab : ae.RHDRshortExpoEvTab;
    QAE_RETURN_IF_FAILED(GetShortExpoEv(ae, underRatio, overRatio, exShortFrmEv, ae.airawMinEV, table));
    int32_t evMin = stagger ? ae.EvShortBroadValue : ae.EvShortNarrowValue;
    if (ae.addEvFlag) {
        evMin = ae.FaceAddEvMin;
    }
    RedOverExpoAdjust(ae, staggerGapEv, evMin, exShortFrmEv, longFrmEv);
    return RET_OK;
}

int32_t InterpEvTabRow(int32_t x, const int32_t* scale, const int32_t* table, int32_t n, int32_t* row)
{
    int32_t i = 0;
    while (i < n && x > scale[i]) {
        ++i;
    }
    if (i == 0 || i == n) {
        const int32_t r = i == 0 ? 0 : n - 1;
        const size_t bytes = sizeof(int32_t) * static_cast<size_t>(n);
        // One row of the caller's n x n table into its row buffer of n: fails only under the
        // test build's fault injection.
        if (memcpy_s(row, bytes, table + static_cast<ptrdiff_t>(r) * n, bytes) != 0) {
            QAE_LOGE("memcopy_s fail");
            return RET_ERR;
        }
        return RET_OK;
    }
    const int64_t w = TruncToInt(LinearInterF(static_cast<float>(x), static_cast<float>(scale[i - 1]),
                                              static_cast<float>(scale[i]), 0.0f, static_cast<float>(WEIGHT_FULL)));
    const int32_t* lower = table + static_cast<ptrdiff_t>(i - 1) * n;
    const int32_t* upper = table + static_cast<ptrdiff_t>(i) * n;
    for (int32_t j = 0; j < n; ++j) {
        row[j] = SaturateToInt32((lower[j] * (WEIGHT_FULL - w) + upper[j] * w) / WEIGHT_FULL);
    }
    return RET_OK;
}

int32_t GetTableLongExpoEv(QelvoAe& ae, const LongEvTable& table, int32_t evCap, int32_t underRatio, int32_t overRatio,
                           int32_t& ev, int32_t maxEv)
{
    // Rows by the dark share, columns by the clipped share.
    int32_t row[LONG_EV_TAB_SIZE] = {0};
    QAE_RETURN_IF_FAILED(InterpEvTabRow(underRatio, ae.RHDRUnderExpoScaleLong, &table[0][0], LONG_EV_TAB_SIZE, row));
    const int32_t evLongTab = LutInterp(overRatio, ae.RHDROverExpoScaleLong, row, LONG_EV_TAB_SIZE);
    const int32_t evLongLv = CalcEvLongLv(underRatio, ae.mISP.aeLV);
    ev = Clamp(Clamp(evLongTab, 0, evCap), 0, maxEv);
    RecordLongEvDecision(ae, evLongTab, evLongLv, ev);
    QAE_LOGD(" underRatio=%d, overRatio=%d, longExpoEV1=%d, evLongLv=%d, evLongTab=%d", underRatio, overRatio, ev,
             evLongLv, evLongTab);
    return RET_OK;
}

int32_t GetLongExpoEv(QelvoAe& ae, int32_t underRatio, int32_t overRatio, int32_t& ev, int32_t maxEv)
{
    return GetTableLongExpoEv(ae, ae.RHDRlongExpoEvTab, ae.RHDRlongExpoEV1, underRatio, overRatio, ev, maxEv);
}

void RecordShortExpoEv(QelvoAe& ae, int32_t underRatio, int32_t overRatio, int32_t evShortTab, int32_t evShortLv,
                       int32_t ev)
{
    RecordShortEvDecision(ae, evShortTab, evShortLv, ev);
    QAE_LOGD("underRatio=%d, overRatio=%d, shortExpoEV1=%d, evShortLv=%d, evShortTab=%d", underRatio, overRatio, ev,
             evShortLv, evShortTab);
}

int32_t GetShortExpoEv(QelvoAe& ae, int32_t underRatio, int32_t overRatio, int32_t& ev, int32_t minEv,
                       const ShortEvTable& table)
{
    const IspInfoT& isp = ae.mISP;
    int32_t row[SHORT_EV_TAB_SIZE] = {0};
    QAE_RETURN_IF_FAILED(InterpEvTabRow(overRatio, ae.RHDROverExpoScaleShort, &table[0][0], SHORT_EV_TAB_SIZE, row));
    const int32_t evShortTab = LutInterp(underRatio, ae.RHDRUnderExpoScaleShort, row, SHORT_EV_TAB_SIZE);
    const int32_t evShortLv = CalcEvShortLv(overRatio, isp.aeLV);
    int64_t magnitude = evShortLv > evShortTab ? evShortLv : evShortTab;
    int32_t redEv = GetEvOfRedOverExpo(ae.overExpoR, isp.curLuma, isp.aeTarget, isp.rowDepth, ae.ByPassFlkCheckDepthTh);
    if (ae.RedOverExpoAddFlag == 0) {
        redEv = 0;
    }
    const int32_t faceEv = SetEvOfHighHdrFace(ae);
    int64_t shortEv = 0;
    if (ae.mFaceNum > 0) {
        magnitude += isp.faceEvComp;
        const int32_t cap = ae.addEvFlag ? ae.FaceAddEvMin : ae.AirawShortExpoEVFace;
        shortEv = Clamp<int64_t>(-(magnitude + redEv + faceEv), cap, 0);
    } else {
        shortEv = Clamp<int64_t>(-(magnitude + redEv), ae.AirawShortExpoEV, 0);
    }
    const int32_t upper = isp.snapShotMode == SNAP_OZ_MOON_DAY ? OZ_MOON_DAY_SHORT_EV_MAX : 0;
    ev = static_cast<int32_t>(Clamp<int64_t>(shortEv, minEv, upper));
    RecordShortExpoEv(ae, underRatio, overRatio, evShortTab, evShortLv, ev);
    return RET_OK;
}

int32_t SetEvOfHighHdrFace(QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    if (NameContains(isp.frameInfoMode, "airawDiffffQuad") && ae.IsMainQuadNeedFaceEv != 0) {
        return 0;
    }
    if (isp.snapShotMode == SNAP_SUPER_NIGHT) {
        return 0;
    }
    // The lists are read in place: copying them first could only add a failure that a result
    // meaning "the face EV" has no room to report.
    const bool stagger = isp.stagger != 0;
    const int32_t* drList = stagger ? ae.DrListStagger : ae.DrList;
    const float* drWeights = stagger ? ae.DrWeightListStagger : ae.DrWeightList;
    const int32_t faceEv =
        GetEvOfHighHdrFace(isp.aeLV, static_cast<int32_t>(isp.dr), drList, drWeights, drList[0], ae.FaceAddEvLvTh);
    // Left for GetShortExpoEv and GetShortLongFrameEv of this capture and ClampLongFrameEv of the
    // split; the two early returns above keep the value of an earlier capture.
    ae.addEvFlag = faceEv > 0;
    QAE_LOGD("ShortFrameFaceAddEv = %d, addEvFlag=%d", faceEv, ae.addEvFlag ? 1 : 0);
    return faceEv;
}

void RedOverExpoAdjust(QelvoAe& ae, int32_t staggerGapEv, int32_t evMin, int32_t& exShortFrmEv, int32_t& longFrmEv)
{
    exShortFrmEv = static_cast<int32_t>(Clamp<int64_t>(static_cast<int64_t>(staggerGapEv) + exShortFrmEv, evMin, 0));
    int32_t ev = exShortFrmEv;
    const bool overExpoRState = ae.overExpoR > 0 && ae.RedOverExpoRoundFlag != 0;
    if (overExpoRState) {
        ev = RoundRedOverExpoEv(ae, ev);
    }
    const bool sunset = IsSceneSelected(ae, SCENE_SUNSET) && ae.SunSetUseQelvoAE != 0;
    if (ae.mISP.stagger != 0) {
        exShortFrmEv = sunset ? evMin : (ev > evMin ? ev : evMin);
        const int64_t spanLimit = static_cast<int64_t>(ae.EvShdrMax) + exShortFrmEv;
        if (longFrmEv >= spanLimit) {
            longFrmEv = SaturateToInt32(spanLimit < ae.EvLongShdrMax ? spanLimit : ae.EvLongShdrMax);
        }
    } else {
        if (sunset) {
            exShortFrmEv = evMin;
        } else {
            const int64_t low = overExpoRState ? static_cast<int64_t>(evMin) - RED_ROUND_EXTRA_RANGE : evMin;
            exShortFrmEv = SaturateToInt32(Clamp<int64_t>(ev, low, 0));
        }
        if (ae.addEvFlag) {
            const int64_t spanLimit = static_cast<int64_t>(ae.EvShdrMax) + exShortFrmEv;
            longFrmEv = SaturateToInt32(longFrmEv < spanLimit ? longFrmEv : spanLimit);
        }
    }
    QAE_LOGD("ShortEvCalcu, S-N=%d, shortFrmEv=%d, longFrmEv=%d, overExpoRState=%d", staggerGapEv, exShortFrmEv,
             longFrmEv, overExpoRState ? 1 : 0);
}

// ---- EV to ISO/time split, banding correction, exposure presets, final checks ----

namespace {

// Long-frame EV limits (thousandths): one EV with a face that already got extra darkening,
// else two to three EVs; a dual-camera capture keeps at least two.
constexpr int32_t LONG_EV_FACE_MAX = 1000;
constexpr int32_t LONG_EV_MIN = 2000;
constexpr int32_t LONG_EV_MAX = 3000;
constexpr int32_t LONG_EV_FOV_MIN = 2000;
// Range the normal-frame time limit MEFNorFrmTimeMain is held to (us).
constexpr int32_t NOR_FRM_TIME_LOW = 60000;
constexpr int32_t NOR_FRM_TIME_HIGH = 100000;
// A moon capture on a tripod may hold its long frame for a second (us).
constexpr int32_t MOON_TRIPOD_TIME_MAX = 1000000;
// Past this time (us, about one 30 fps frame) the long frame gains brightness by ISO instead.
constexpr int32_t LONG_GAIN_TIME_MIN = 33000;
// At or below this ISO the frames are not snapped to the flicker period: the noise gain is small.
constexpr int32_t LOW_ISO_NO_ALIGN = 75;
// Longest sub-camera frame time of a dual capture (us).
constexpr int32_t SUB_EXPO_MAX = 400000;
// Main and sub EVs closer than this (thousandths) need no re-alignment after banding.
constexpr int64_t FOV_CLOSE_EV = 100;
// A frame whose ISO x time disagrees with its EV by more than 20 % gets its EV recomputed.
constexpr float EV_RATIO_LOW = 0.8f;
constexpr float EV_RATIO_HIGH = 1.2f;

struct IsoExpo {
    int32_t iso;
    int32_t expoTime;
};

int64_t Product(int32_t a, int32_t b)
{
    return static_cast<int64_t>(a) * b;
}

// A frame darker than its base: the gain goes down first (not below the ISO floor), the time takes the rest.
IsoExpo DarkerSplit(int32_t isoFloor, int32_t isoBase, int32_t expoBase, float gain, int32_t expoMin)
{
    const int64_t target = TruncToInt64(static_cast<float>(Product(isoBase, expoBase)) * gain);
    const int32_t iso = TruncToInt(std::max(static_cast<float>(isoBase) * gain, static_cast<float>(isoFloor)));
    const int64_t expo = std::max<int64_t>(target / ZeroProtect64(iso), expoMin);
    return {iso, SaturateToInt32(expo)};
}

// Long-frame EV limits. Reads addEvFlag (SetEvOfHighHdrFace, possibly of an earlier capture)
// and redProtect (CalcAirawEvColor).
int32_t ClampLongFrameEv(QelvoAe& ae, int32_t ev)
{
    if (ae.mISP.stagger == 0) {
        ev = ae.addEvFlag ? std::min(ev, LONG_EV_FACE_MAX) : Clamp(ev, LONG_EV_MIN, LONG_EV_MAX);
        if (ae.mISP.snapShotMode == SNAP_AIRAW_FOV) {
            ev = std::max(ev, LONG_EV_FOV_MIN);
        }
    } else {
        ev = Clamp(ev, 0, ae.EvLongShdrMax);
    }
    // redProtect was left by the last CalcAirawEvColor (this capture's on the AIRAW and pre-Ellip
    // paths; an earlier capture's for Moon, SuperNight and the manual refresh).
    if (ae.redProtect) {
        ev = ae.LiteLongFrameEvMax;
    }
    return ev;
}

int32_t LongFrameIsoCap(QelvoAe& ae)
{
    if (ae.CameraID == TELE_CAMERA_ID || NameContains(ae.mISP.frameInfoMode, "MainR") ||
        NameContains(ae.mISP.frameInfoMode, "HighRes")) {
        return ae.AGain;
    }
    return SaturateToInt32(std::min<int64_t>(Product(ae.AGainRatio, ae.mAeShort.isoMain), ae.AirawLongMaxISO));
}

int32_t PreEllipLongExpo(QelvoAe& ae, int32_t longCap)
{
    const double scaled = static_cast<double>(ae.mAeShort.expoMain) * std::pow(2.0, ae.PreEllipLongFrameEv);
    int32_t expo = SaturateToInt32(
        TruncToInt64(Clamp(scaled, static_cast<double>(ae.mISP.expoMin), static_cast<double>(longCap))));
    return ClearBokehWindow(ae, expo);
}

// AIRAW long frame: time up to the cap, then gain (capped) once the time reaches 33 ms.
IsoExpo AirawLongExpo(QelvoAe& ae, const FramePlan& out, int32_t longCap, int32_t isoFloor, float gain, int32_t clipRef)
{
    const AeShortT& base = ae.mAeShort;
    const int32_t normalExpo = out.mainFrames[NORMAL_FRAME].expoTime;
    const int64_t target = TruncToInt64(static_cast<float>(Product(base.isoMain, base.expoMain)) * gain);
    const int32_t isoCap = LongFrameIsoCap(ae);
    IsoExpo v{base.isoMain, TruncToInt(Clamp(static_cast<float>(base.expoMain) * gain, static_cast<float>(normalExpo),
                                             static_cast<float>(longCap)))};
    if (base.isoMain < isoCap && v.expoTime >= LONG_GAIN_TIME_MIN) {
        v.expoTime = std::max(LONG_GAIN_TIME_MIN, normalExpo);
        v.iso = SaturateToInt32(Clamp<int64_t>(target / ZeroProtect64(v.expoTime), isoFloor, isoCap));
        v.expoTime = SaturateToInt32(Clamp<int64_t>(target / ZeroProtect64(v.iso), ae.mISP.expoMin, longCap));
    }
    if (ae.IslongExpoClip != 0 && IsStaggerShot(ae)) {
        v.expoTime = SaturateToInt32(std::min<int64_t>(v.expoTime, static_cast<int64_t>(ae.LongExpoClip) - clipRef));
        // No budget left beside the ISP frame: keep the time positive.
        v.expoTime = std::max(v.expoTime, 1);
    }
    return v;
}

IsoExpo MainFrameSplit(QelvoAe& ae, FramePlan& out, int32_t idx, int32_t norFrmTimeMax, const SplitLimits& limits)
{
    const AeShortT& base = ae.mAeShort;
    const EVCompISOExpoTime& frame = out.mainFrames[idx];
    const int32_t ev = frame.evComp;
    const float gain = Pow2Ev(ev);
    if (idx == PREVIEW_FRAME) {
        return {ae.mISP.iso, ae.mISP.expoTime};
    }
    if (ev == 0) {
        return {base.isoMain, base.expoMain};
    }
    if (ev < 0) {
        return DarkerSplit(limits.isoFloor, base.isoMain, base.expoMain, gain, ae.mISP.expoMin);
    }
    if (frame.frameType == LONG_FRAME) {
        GetLongFrameExpo(ae, out, limits, static_cast<float>(ev) / MILLI_EV_PER_EV, ae.mISP.expoTime);
        return {out.mainFrames[LONG_FRAME].iso, out.mainFrames[LONG_FRAME].expoTime};
    }
    return {base.isoMain,
            TruncToInt(std::min(static_cast<float>(base.expoMain) * gain, static_cast<float>(norFrmTimeMax)))};
}

// In a stagger capture the short frame is the sensor's own stagger sub frame.
void ApplyStaggerShort(QelvoAe& ae, int32_t frameType, IsoExpo& v)
{
    if (frameType != SHORT_FRAME || !IsStaggerShot(ae)) {
        return;
    }
    v = {ae.mAeShort.isoSub, ae.mAeShort.expoSub};
    if (NameContains(ae.mISP.frameInfo, "nozslshdr") && ae.mISP.torch == 0) {
        v.iso = std::min(v.iso, ae.MaxISOForQae / ZeroProtect(ae.StaggerShortDecreaseExpo));
    }
}

void AlignToFlicker(QelvoAe& ae, int32_t frameType, int32_t roundDown, int32_t isoFloor, IsoExpo& v)
{
    const int64_t target = Product(v.expoTime, v.iso);
    v.expoTime = NormalizedExpoTime(ae.mISP.bandingStep, v.expoTime, roundDown);
    if (frameType == SUPER_SHORT_FRAME) {
        v.iso = SaturateToInt32(Clamp<int64_t>(target / ZeroProtect64(v.expoTime), isoFloor, ae.mAeShort.isoMain));
    }
}

IsoExpo SubFrameSplit(QelvoAe& ae, int32_t idx, int32_t ev, int32_t isoFloor)
{
    const AeShortT& base = ae.mAeShort;
    const float gain = Pow2Ev(ev);
    if (idx == PREVIEW_FRAME) {
        return {ae.mISP.isoSub, ae.mISP.expoSub};
    }
    if (idx == SUPER_SHORT_FRAME) {
        return DarkerSplit(isoFloor, base.isoSub, base.expoSub, gain, ae.mISP.expoMinSub);
    }
    return {base.isoSub,
            TruncToInt(std::min(static_cast<float>(base.expoSub) * gain, static_cast<float>(SUB_EXPO_MAX)))};
}

// Blends the frame's time toward the banding-free one and keeps its brightness through the ISO.
// Returns the banding-free time used.
int32_t BlendBandingFrame(QelvoAe& ae, EVCompISOExpoTime& frame, const EVCompISOExpoTime& normal, int32_t isoCeil,
                          int32_t bandingValue)
{
    const int64_t target = Product(frame.iso, frame.expoTime);
    const int32_t expoBand = std::min(NormalizedExpoTimeBanding(ae.mISP.bandingStep, frame.expoTime), normal.expoTime);
    int64_t expoNew = (static_cast<int64_t>(frame.expoTime) * (WEIGHT_FULL - bandingValue) +
                       static_cast<int64_t>(expoBand) * bandingValue) /
                      WEIGHT_FULL;
    if (expoNew <= 0) {
        expoNew = 1;
    }
    frame.expoTime = SaturateToInt32(expoNew);
    frame.iso = SaturateToInt32(Clamp<int64_t>(target / frame.expoTime, ae.aeMinISO, isoCeil));
    frame.evComp = CalcEvComp(frame.iso, frame.expoTime, normal.iso, normal.expoTime);
    return expoBand;
}

// The darker camera's frame is raised to `ev` (relative to its normal frame) within that frame's time.
void RaiseFrameToEv(const QelvoAe& ae, EVCompISOExpoTime& frame, const EVCompISOExpoTime& normal, int32_t ev,
                    int32_t expoMin)
{
    const float gain = Pow2Ev(ev);
    const float target = gain * static_cast<float>(normal.iso) * static_cast<float>(normal.expoTime);
    const int32_t iso = TruncToInt(std::max(static_cast<float>(normal.iso) * gain, static_cast<float>(ae.aeMinISO)));
    SetFrameExposure(frame, iso,
                     TruncToInt(Clamp(target / static_cast<float>(ZeroProtect64(iso)), static_cast<float>(expoMin),
                                      static_cast<float>(normal.expoTime))));
}

// Moves a frame that repeats the ISP's current exposure by one ISO step with a compensating time.
bool PresetAwayFromIsp(const QelvoAe& ae, EVCompISOExpoTime& frame, int32_t ispIso, int32_t ispExpo, int32_t expoMin)
{
    if (frame.iso != ispIso || frame.expoTime != ispExpo) {
        return false;
    }
    const int32_t minIso = ae.aeMinISO;
    int32_t iso = ispIso == minIso ? SaturateToInt32(static_cast<int64_t>(minIso) + 1)
                                   : SaturateToInt32(static_cast<int64_t>(ispIso) - 1);
    if (iso <= 0) {
        // One step down would leave no ISO to divide by: step up instead.
        iso = std::max(ispIso, 0) + 1;
    }
    SetFrameExposure(frame, iso,
                     TruncToInt(std::max(static_cast<float>(Product(ispIso, ispExpo)) / static_cast<float>(iso),
                                         static_cast<float>(expoMin))));
    return true;
}

} // namespace

SplitLimits SplitLimitsOf(QelvoAe& ae)
{
    SplitLimits limits{GetMefLongFrmTimeMax(ae), LongFrameRule::AIRAW, ae.ellipState != ELLIP_STATE_PRE, ae.aeMinISO};
    if (ae.mISP.snapShotMode == SNAP_OZ_MOON) {
        limits.longRule = LongFrameRule::MOON;
    } else if (ae.mISP.snapShotMode == SNAP_SUPER_NIGHT) {
        limits.longRule = LongFrameRule::SUPER_NIGHT;
    } else if (ae.ellipState == ELLIP_STATE_PRE) {
        limits.longRule = LongFrameRule::PRE_ELLIP;
    }
    return limits;
}

void GetMEFExpoAndISO(QelvoAe& ae, FramePlan& outParam, const SplitLimits& limits)
{
    outParam.mainFrames[LONG_FRAME].evComp = ClampLongFrameEv(ae, outParam.mainFrames[LONG_FRAME].evComp);
    const int32_t norFrmTimeMax = Clamp(ae.MEFNorFrmTimeMain, NOR_FRM_TIME_LOW, NOR_FRM_TIME_HIGH);
    const int32_t roundDown = (ae.overExpoR > 0 && ae.RedOverExpoRoundFlag != 0) ? 1 : 0;
    for (int32_t i = 0; i < PLANNED_FRAMES; ++i) {
        EVCompISOExpoTime& frame = outParam.mainFrames[i];
        const int32_t ev = frame.evComp;
        IsoExpo v = MainFrameSplit(ae, outParam, i, norFrmTimeMax, limits);
        ApplyStaggerShort(ae, frame.frameType, v);
        if (ev != 0 && JudgeNeedNormalizedExpo(ae, limits, i)) {
            AlignToFlicker(ae, frame.frameType, roundDown, limits.isoFloor, v);
        }
        SetFrameExposure(frame, v.iso, v.expoTime);
        frame.evComp = CalcEvComp(v.iso, v.expoTime, ae.mAeShort.isoMain, ae.mAeShort.expoMain);
        QAE_LOGD("frame type:%2d, ev:%6.3f, evComp:%5d, isoOut:%4d, expoOut:%6d", frame.frameType,
                 static_cast<double>(static_cast<float>(ev) / MILLI_EV_PER_EV), frame.evComp, frame.iso,
                 frame.expoTime);
    }
}

void GetLongFrameExpo(QelvoAe& ae, FramePlan& outParam, const SplitLimits& limits, float ev, int32_t clipRef)
{
    const AeShortT& base = ae.mAeShort;
    const float gain = powf(2.0f, ev);
    const float scaled = static_cast<float>(base.expoMain) * gain;
    int32_t longFrmTimeMax = limits.longFrmTimeMax;
    if (limits.longRule == LongFrameRule::MOON && ae.tripod != 0) {
        longFrmTimeMax = MOON_TRIPOD_TIME_MAX;
    }
    // The long frame is never shorter than the normal frame: a limit below the normal exposure
    // (a sports, moon, night or pre-Ellip limit under a long normal frame) caps at the normal exposure.
    const int32_t longCap = std::max(longFrmTimeMax, outParam.mainFrames[NORMAL_FRAME].expoTime);
    IsoExpo v{base.isoMain, 0};
    switch (limits.longRule) {
    case LongFrameRule::MOON:
        v.expoTime = TruncToInt(std::min(scaled, static_cast<float>(longCap)));
        break;
    case LongFrameRule::SUPER_NIGHT:
        v.expoTime = TruncToInt(Clamp(scaled, static_cast<float>(ae.mISP.expoMin), static_cast<float>(longCap)));
        break;
    case LongFrameRule::PRE_ELLIP:
        v.expoTime = PreEllipLongExpo(ae, longCap);
        break;
    default:
        v = AirawLongExpo(ae, outParam, longCap, limits.isoFloor, gain, clipRef);
        break;
    }
    SetFrameExposure(outParam.mainFrames[LONG_FRAME], v.iso, v.expoTime);
}

int32_t GetMefLongFrmTimeMax(QelvoAe& ae)
{
    if (ae.mISP.snapShotMode == SNAP_OZ_MOON) {
        return ae.OzMoonLongFrmTimeMax;
    }
    if (ae.mISP.snapShotMode == SNAP_SUPER_NIGHT) {
        return ae.sNightLongFrmTimeMax;
    }
    if (ae.ellipState == ELLIP_STATE_PRE) {
        return ae.PreEllipLongFrmMax;
    }
    if (ae.mISP.isSportsCap) {
        return ae.mISP.aeLV > ae.HighLightLvThreshold ? ae.SportsCapLongFrmTimeHigh : ae.SportsCapLongFrmTimeMid;
    }
    return ae.MEFLongFrmTimeMax;
}

bool JudgeNeedNormalizedExpo(QelvoAe& ae, const SplitLimits& limits, int32_t frameIdx)
{
    if (ae.overExpoR > 0 && frameIdx == SUPER_SHORT_FRAME) {
        return false;
    }
    if (IsStaggerShot(ae) && frameIdx == SHORT_FRAME) {
        return false;
    }
    if (ae.mAeShort.isoMain <= LOW_ISO_NO_ALIGN && frameIdx != LONG_FRAME) {
        return false;
    }
    return limits.alignToFlicker;
}

int32_t GetFovExpoAndISO(QelvoAe& ae, FramePlan& outParam, const SplitLimits& limits)
{
    GetMEFExpoAndISO(ae, outParam, limits);
    if (!CopyFixed(outParam.subFrames, outParam.mainFrames)) {
        QAE_LOGE("memcopy_s fail");
        return RET_ERR;
    }
    const AeShortT& base = ae.mAeShort;
    const float lvRatio = static_cast<float>(Product(base.isoMain, base.expoMain)) /
                          static_cast<float>(ZeroProtect64(Product(base.isoSub, base.expoSub)));
    QAE_LOGD("lvRatio=%f", static_cast<double>(lvRatio));
    for (int32_t i = 0; i < PLANNED_FRAMES; ++i) {
        EVCompISOExpoTime& frame = outParam.subFrames[i];
        const IsoExpo v = SubFrameSplit(ae, i, frame.evComp, limits.isoFloor);
        SetFrameExposure(frame, v.iso, v.expoTime);
        frame.evComp = CalcEvComp(v.iso, v.expoTime, ae.mISP.isoSub, ae.mISP.expoSub);
        QAE_LOGD("Sub frame type:%2d, evComp:%5d, isoOut:%4d, expoOut:%6d", frame.frameType, frame.evComp, frame.iso,
                 frame.expoTime);
    }
    return RET_OK;
}

int32_t ProcessBandingAndPresets(QelvoAe& ae, FramePlan& plan)
{
    // Banding: the extra-short frame's weight 0..WEIGHT_FULL pulls its time toward the flicker period.
    const int32_t bandingValue = CheckBanding(ae, plan, SUPER_SHORT_FRAME);
    ProcessBandingAiraw(ae, plan, SUPER_SHORT_FRAME, bandingValue);
    // Presets move a frame off the ISP's own exposure.
    for (int32_t i = SUPER_SHORT_FRAME; i <= LONG_FRAME; ++i) {
        PresetISOExpoOut(ae, plan, i);
    }
    return bandingValue;
}

void RecordAirawBanding(QelvoAe& ae, int32_t bandingValue)
{
    RecordBandingValue(ae, bandingValue);
    QAE_LOGD("QAEV2_AIRAW, bandingValue:%d", bandingValue);
}

void ProcessBandingAiraw(QelvoAe& ae, FramePlan& outParam, int32_t frameIdx, int32_t bandingValue)
{
    if (bandingValue == 0) {
        return;
    }
    EVCompISOExpoTime& frame = outParam.mainFrames[frameIdx];
    if (outParam.mainFrames[NORMAL_FRAME].iso > LOW_ISO_NO_ALIGN &&
        frame.expoTime > FlickerPeriodUs(ae.mISP.bandingStep)) {
        QAE_LOGD("frm[%d].iso(%d) != %d, no need banding process", frameIdx, frame.iso, LOW_ISO_NO_ALIGN);
        return;
    }
    const int32_t expoBand =
        BlendBandingFrame(ae, frame, outParam.mainFrames[NORMAL_FRAME], ae.mAeShort.isoMain, bandingValue);
    if (!IsStaggerShot(ae)) {
        CopyExposure(outParam.mainFrames[SHORT_FRAME], frame);
    }
    QAE_LOGD("bandingValue: %d, frmType: %d, expoBand: %d, expoNew: %d", bandingValue, frameIdx, expoBand,
             frame.expoTime);
    if (ae.mAirawMode != AIRAW_DUAL) {
        return;
    }
    BlendBandingFrame(ae, outParam.subFrames[frameIdx], outParam.subFrames[NORMAL_FRAME], ae.mAeShort.isoSub,
                      bandingValue);
    ProcessBandingAirawFov(ae, outParam, frameIdx);
    CopyExposure(outParam.subFrames[SHORT_FRAME], outParam.subFrames[frameIdx]);
}

void ProcessBandingAirawFov(QelvoAe& ae, FramePlan& outParam, int32_t frameIdx)
{
    const int32_t master = outParam.mainFrames[frameIdx].evComp;
    const int32_t slave = outParam.subFrames[frameIdx].evComp;
    QAE_LOGD("Master ev(%d), slave ev(%d)", master, slave);
    const int64_t gap = static_cast<int64_t>(master) - slave;
    if (gap < FOV_CLOSE_EV && gap > -FOV_CLOSE_EV) {
        QAE_LOGD("Master and slave is close, no need recalc iso/expo.");
        return;
    }
    if (master < slave) {
        RaiseFrameToEv(ae, outParam.mainFrames[frameIdx], outParam.mainFrames[NORMAL_FRAME], slave, ae.mISP.expoMin);
    } else {
        RaiseFrameToEv(ae, outParam.subFrames[frameIdx], outParam.subFrames[NORMAL_FRAME], master, ae.mISP.expoMinSub);
    }
}

void PresetISOExpoOut(QelvoAe& ae, FramePlan& outParam, int32_t frameIdx)
{
    if (ae.isOpenExpoPreset == 0) {
        QAE_LOGD("FrameTpye%d: isOpenExpoPreset==0", frameIdx);
        return;
    }
    EVCompISOExpoTime& mainFrame = outParam.mainFrames[frameIdx];
    if (PresetAwayFromIsp(ae, mainFrame, ae.mISP.iso, ae.mISP.expoTime, ae.mISP.expoMin)) {
        QAE_LOGD("FrameTypeMain%d: evComp=%d, iso=%d, expoTime=%d", frameIdx, mainFrame.evComp, mainFrame.iso,
                 mainFrame.expoTime);
    }
    if (ae.mAirawMode != AIRAW_DUAL) {
        return;
    }
    EVCompISOExpoTime& subFrame = outParam.subFrames[frameIdx];
    if (PresetAwayFromIsp(ae, subFrame, ae.mISP.isoSub, ae.mISP.expoSub, ae.mISP.expoMinSub)) {
        QAE_LOGD("FrameTypeSub %d: evComp=%d, iso=%d, expoTime=%d", frameIdx, subFrame.evComp, subFrame.iso,
                 subFrame.expoTime);
    }
}

int32_t CheckFinalAE(const QelvoAe& ae, FramePlan& outParam)
{
    ReSetEvToNormal(ae, outParam.mainFrames);
    CheckEvArray(outParam.mainFrames);
    CheckAEParams(ae, outParam.mainFrames);
    if (ae.mAirawMode == AIRAW_DUAL) {
        ReSetEvToNormal(ae, outParam.subFrames);
        CheckEvArray(outParam.subFrames);
        CheckAEParams(ae, outParam.subFrames);
    }
    return RET_OK;
}

void ReSetEvToNormal(const QelvoAe& ae, EVCompISOExpoTime* frames)
{
    if (ae.mISP.zsl != 0) {
        return;
    }
    const int32_t isoRef = frames[NORMAL_FRAME].iso;
    const int32_t expoRef = frames[NORMAL_FRAME].expoTime;
    for (int32_t i = 0; i < PLANNED_FRAMES; ++i) {
        frames[i].evComp = CalcEvComp(frames[i].iso, frames[i].expoTime, isoRef, expoRef);
    }
}

void CheckEvArray(EVCompISOExpoTime* frames)
{
    const EVCompISOExpoTime& pre = frames[PREVIEW_FRAME];
    const float exposurePre = static_cast<float>(ZeroProtect64(Product(pre.iso, pre.expoTime)));
    for (int32_t i = SUPER_SHORT_FRAME; i < PLANNED_FRAMES; ++i) {
        EVCompISOExpoTime& frame = frames[i];
        const float ratioLv = static_cast<float>(Product(frame.iso, frame.expoTime)) / exposurePre;
        const float evGap = static_cast<float>(static_cast<int64_t>(frame.evComp) - pre.evComp) / MILLI_EV_PER_EV;
        // An EV gap below the float range makes ratioEv 0: any frame with light is then out of range.
        const float ratioEv = powf(2.0f, evGap);
        const float ratio = QuotientF(ratioLv, ratioEv);
        if (ratio < EV_RATIO_LOW || ratio > EV_RATIO_HIGH) {
            frame.evComp = CalcEvComp(frame.iso, frame.expoTime, pre.iso, pre.expoTime);
            QAE_LOGW("Check frame %d error, new ev=%d; iso=%d expo=%d isoPre=%d expoPre=%d, ratiolv=%.2f ratioEv=%.2f",
                     i, frame.evComp, frame.iso, frame.expoTime, pre.iso, pre.expoTime, static_cast<double>(ratioLv),
                     static_cast<double>(ratioEv));
        }
    }
}

void CheckAEParams(const QelvoAe& ae, EVCompISOExpoTime* frames)
{
    EVCompISOExpoTime& eShort = frames[SUPER_SHORT_FRAME];
    EVCompISOExpoTime& shortFrm = frames[SHORT_FRAME];
    const EVCompISOExpoTime& normal = frames[NORMAL_FRAME];
    EVCompISOExpoTime& longFrm = frames[LONG_FRAME];
    if (normal.evComp < shortFrm.evComp && !IsStaggerShot(ae)) {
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
    if (longFrm.evComp <= normal.evComp) {
        longFrm.evComp = SaturateToInt32(static_cast<int64_t>(normal.evComp) + 1);
    }
}

#include "QelvoAeAiraw.h"

#include "QelvoAeEllip.h"

#include <cmath>
#include <cstring>

#include "Debug.h"
#include "InfoProcess.h"
#include "QelvoAe.h"
#include "bounded.h"
#include "ohos_log.h"

using namespace bounded;

namespace {

constexpr int32_t AIRAW_SINGLE = 2;
constexpr int32_t AIRAW_DUAL = 5;
constexpr int32_t SNAP_AIRAW_FOV = 11;
constexpr int32_t SNAP_SUPER_NIGHT = 12;
constexpr int32_t SNAP_OZ_MOON_DAY = 13;
constexpr int32_t ELLIP_STATE_NONE = 1;
constexpr int32_t ELLIP_STATE_PRE = 2;
constexpr int32_t SCENE_FOOD = 7;
constexpr int32_t SCENE_SUNSET = 8;
constexpr int32_t AIRAW_FRAMES = 5;
constexpr size_t FRAME_SET_BYTES = sizeof(EVCompISOExpoTime) * QAE_FRAME_SLOTS;
constexpr int32_t BASE_EXPO_MAX = 500000;
constexpr int32_t SNIGHT_NORMAL_EXPO_MAX = 2000000;
constexpr int32_t STAGGER_SHORT_EV_MIN = -4000;
constexpr int32_t OZ_MOON_DAY_SHORT_EV_MAX = -3000;
constexpr int32_t RED_ROUND_EXTRA_RANGE = 1000;
constexpr int32_t LONG_TAB_SIZE = 6;
constexpr int32_t SHORT_TAB_SIZE = 7;
constexpr int32_t DR_LIST_SIZE = 8;
constexpr int32_t BLEND_UNIT = 256;
constexpr int32_t RUN_MESSAGE_SIZE = 256;

QelvoAe& Ctx()
{
    return *g_pQelvoAe;
}

// x clamped to [a, b], the lower bound tested first (also when a > b).
int64_t ClampLow(int64_t x, int64_t a, int64_t b)
{
    return x < a ? a : (x > b ? b : x);
}

int32_t SaturateInt32(int64_t v)
{
    return static_cast<int32_t>(ClampLow(v, INT32_MIN, INT32_MAX));
}

// Truncated, then clamped to [lo, hi]; an infinite quotient (zero divisor) saturates first.
int32_t TruncClamp(float v, int32_t lo, int32_t hi)
{
    return static_cast<int32_t>(ClampLow(TruncToInt(v), lo, hi));
}

// Truncation toward zero of a scaled exposure product, saturating at the 64-bit range.
int64_t TruncToInt64(float v)
{
    constexpr float limit = 9.2233720368547758e18f; // 2^63
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= limit) {
        return INT64_MAX;
    }
    if (v <= -limit) {
        return -INT64_MAX; // symmetric: a later division by -1 stays defined
    }
    return static_cast<int64_t>(v);
}

float Pow2Ev(int32_t ev)
{
    return powf(2.0f, static_cast<float>(ev) / 1000.0f);
}

float ExpoProductF(int32_t iso, int32_t expoTime)
{
    return static_cast<float>(iso) * static_cast<float>(expoTime);
}

bool IsStaggerShot()
{
    return Ctx().mISP.stagger != 0 || Ctx().staggerInPreview != 0;
}

bool IsSceneSelected(int32_t scene)
{
    const IspInfoT& isp = Ctx().mISP;
    return isp.finalRecomendRes == scene || isp.finalRecomendPrivRes == scene;
}

// ---- pass-through of the ISP's own plan ----

int32_t CopyIspFrames(EVCompISOExpoTime* dst, const EVCompISOExpoTime* src, const char* prefix)
{
    if (memcpy_s(dst, FRAME_SET_BYTES, src, FRAME_SET_BYTES) != 0) {
        QAE_LOGE("memcopy_s fail");
        return RET_ERR;
    }
    for (int32_t i = 0; i < AIRAW_FRAMES; ++i) {
        QAE_LOGD("%sframe type:%2d, evComp:%5d, isoOut:%4d, expoOut:%6d", prefix, dst[i].frameType, dst[i].evComp,
                 dst[i].iso, dst[i].expoTime);
    }
    return RET_OK;
}

int32_t PassThroughIspPlan(AeOutputData& outParam)
{
    const BaseAeResultT& baseAe = Ctx().mISP.baseAe;
    if (CopyIspFrames(outParam.mainFrames, baseAe.mainFrames, "") != RET_OK) {
        return RET_ERR;
    }
    if (Ctx().mAirawMode == AIRAW_DUAL && CopyIspFrames(outParam.subFrames, baseAe.subFrames, "Sub ") != RET_OK) {
        return RET_ERR;
    }
    return RET_OK;
}

// ---- gating rules for a configured pass-through ----

struct SensorModeRule {
    const char* name;
    const char* message;
};

// Single-camera sensor modes the ISP plan does not serve.
constexpr SensorModeRule OWN_PATH_SENSOR_MODES[] = {
    {"SportsCap", "if airawMode is airawSportsCap, use QelvoAE."},
    {"HighRes", "if airawMode is airawHighRes, use QelvoAE."},
};

// True when the capture needs the own path although pass-through is configured; the first
// rule that applies is logged and the rest are not examined.
bool NeedOwnPath()
{
    const QelvoAe& ae = Ctx();
    const IspInfoT& isp = ae.mISP;
    if (isp.baseAe.baseAeMode != isp.snapShotMode) {
        QAE_LOGW("baseAeMode(%d) != mIspMode(%d), use QelvoAE.", isp.baseAe.baseAeMode, isp.snapShotMode);
        return true;
    }
    if (ae.mAirawMode == AIRAW_DUAL) {
        const int32_t esMain = isp.baseAe.mainFrames[SUPER_SHORT_FRAME].evComp;
        const int32_t esSub = isp.baseAe.subFrames[SUPER_SHORT_FRAME].evComp;
        if (esMain != esSub) {
            QAE_LOGW("AIRAW_FOV, ES_main(%d ev) != ES_sub(%d ev), use QelvoAE.", esMain, esSub);
            return true;
        }
        return false;
    }
    for (const SensorModeRule& rule : OWN_PATH_SENSOR_MODES) {
        if (NameContains(isp.frameInfoMode, rule.name)) {
            QAE_LOGW("%s", rule.message);
            return true;
        }
    }
    if (ae.SunSetUseQelvoAE != 0) {
        QAE_LOGW("if masterAIType is sunSet, use QelvoAE.");
        return true;
    }
    return false;
}

// ---- base exposure ----

// SuperNight lengthens a short normal frame to the floor N at constant brightness.
void StretchSuperNightNormalFrame(float product, int32_t floorExpo)
{
    QelvoAe& ae = Ctx();
    AeShortT& base = ae.mAeShort;
    float isoF = product / static_cast<float>(floorExpo);
    if (!(isoF > static_cast<float>(ae.MinISOAutoSuperNight))) {
        isoF = static_cast<float>(ae.MinISOAutoSuperNight);
    }
    base.isoMain = TruncToInt(isoF);
    base.expoMain = TruncClamp(product / static_cast<float>(base.isoMain), ae.mISP.expoMin, SNIGHT_NORMAL_EXPO_MAX);
    QAE_LOGD("CD SNight AE (%d, %d) --> (%d, %d)", ae.mISP.iso, ae.mISP.expoTime, base.isoMain, base.expoMain);
}

void GetSuperNightAeShort(float product)
{
    QelvoAe& ae = Ctx();
    const int32_t floorExpo = ae.mFaceNum != 0 ? ae.SNightNormalExpoFace : ae.SNightNormalExpoNoFace;
    if (ae.ellipState == ELLIP_STATE_PRE) {
        GetPreEllipNormlExpo();
    } else if (ae.ellipState == ELLIP_STATE_NONE && ae.mAeShort.expoMain < floorExpo) {
        StretchSuperNightNormalFrame(product, floorExpo);
    }
    QAE_LOGD("SNight AE (%d, %d) --> (%d, %d)", ae.mISP.iso, ae.mISP.expoTime, ae.mAeShort.isoMain,
             ae.mAeShort.expoMain);
}

// Developer overrides of the normal frame; a single override keeps the brightness.
void ApplyNormalFrameOverrides(float product)
{
    QelvoAe& ae = Ctx();
    AeShortT& base = ae.mAeShort;
    int dbgIso = ae.mISP.iso;
    GetDebugInt(dbgIso, "vendor.debug.qelvoae.normalframe.iso");
    const bool isoSet = ae.aeMinISO <= dbgIso && dbgIso <= ae.mISP.maxISO;
    if (isoSet) {
        base.isoMain = dbgIso;
    }
    int dbgExpo = ae.mISP.expoTime;
    GetDebugInt(dbgExpo, "vendor.debug.qelvoae.normalframe.expotime");
    const bool expoSet = ae.mISP.expoMin <= dbgExpo && dbgExpo <= BASE_EXPO_MAX;
    if (expoSet) {
        base.expoMain = dbgExpo;
    }
    if (isoSet && !expoSet) {
        base.expoMain = TruncClamp(product / static_cast<float>(base.isoMain), ae.mISP.expoMin, BASE_EXPO_MAX);
    } else if (expoSet && !isoSet) {
        base.isoMain = TruncClamp(product / static_cast<float>(base.expoMain), ae.aeMinISO, ae.mISP.maxISO);
    }
}

// ---- frame EVs ----

// Extra-short EV recomputed from an exposure rounded down to the flicker period, so the
// red-protected frame is realisable without banding.
int32_t RoundRedOverExpoEv(int32_t ev)
{
    const QelvoAe& ae = Ctx();
    const AeShortT& base = ae.mAeShort;
    const float k = Pow2Ev(ev);
    const int64_t product = static_cast<int64_t>(base.isoMain) * base.expoMain;
    const int64_t scaled = TruncToInt64(static_cast<float>(product) * k);
    const float isoF = static_cast<float>(base.isoMain) * k;
    const float minIsoF = static_cast<float>(ae.aeMinISO);
    const int32_t iso = TruncToInt(isoF > minIsoF ? isoF : minIsoF);
    // A zero ISO (zero base ISO with a zero aeMinISO) would divide by zero; divide by 1 instead.
    const int64_t expo = scaled / (iso != 0 ? iso : 1);
    int32_t expoTime = SaturateInt32(expo > ae.mISP.expoMin ? expo : ae.mISP.expoMin);
    expoTime = NormalizedExpoTime(ae.mISP.bandingStep, expoTime, ae.overExpoR);
    return CalcEvComp(iso, expoTime, base.isoMain, base.expoMain);
}

} // namespace

// ---------------------------------------------------------------- entry and gating

int32_t SetAIRAWExpo(const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames, AeOutputData& outParam)
{
    QelvoAe& ae = Ctx();
    GetAirawMode();
    const bool stagger = ae.mISP.stagger != 0;
    int32_t& useQae = stagger ? ae.mUseQaeShdr : ae.mUseQaeAiraw;
    useQae = stagger ? ae.callQAEForShdr : ae.callQAEForAiraw;
    CheckUseQelvoAE(useQae);
    if (useQae != 0) {
        if (SetAIRAWExpoQAE(inParamCommon, inParamFrames, outParam) != RET_OK) {
            QAE_LOGE("run func fail");
            return RET_ERR;
        }
        return RET_OK;
    }
    return PassThroughIspPlan(outParam);
}

void GetAirawMode()
{
    QelvoAe& ae = Ctx();
    ae.mAirawMode = AIRAW_SINGLE;
    if (ae.mISP.snapShotMode == SNAP_AIRAW_FOV) {
        ae.mAirawMode = AIRAW_DUAL;
        AirawDualExpoException();
    }
    ae.exifInfo[15] = ae.mAlgoType;
    ae.exifInfo[16] = ae.mAirawMode;
    QAE_LOGD("mAirawMode=%d", ae.mAirawMode);
}

void AirawDualExpoException()
{
    QelvoAe& ae = Ctx();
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

void CheckUseQelvoAE(int32_t& useQae)
{
    int dbgUse = -1;
    GetDebugInt(dbgUse, "vendor.debug.qelvoae.useQelvoAEForAiraw");
    if (dbgUse == 0 || dbgUse == 1) {
        useQae = dbgUse;
    }
    QAE_LOGD("useQelvoAE=%d", useQae);
    if (useQae == 0 && NeedOwnPath()) {
        useQae = 1;
    }
    if (GetDebugBool("vendor.camera.rawback.read", false)) {
        useQae = 0;
    }
}

int32_t SetAIRAWExpoQAE(const CommonInParamT& /*inParamCommon*/, const FrameInParamT* /*inParamFrames*/,
                        AeOutputData& outParam)
{
    QelvoAe& ae = Ctx();
    int32_t longFrmEv = ae.RHDRlongExpoEV1;
    int32_t exShortFrmEv = ae.AirawShortExpoEV;
    int32_t shortFrmEv = ae.AirawShortExpoEV;
    GetAeShort();
    if (CalcAirawEvColor(longFrmEv, exShortFrmEv, shortFrmEv) != RET_OK) {
        QAE_LOGE("run func fail");
        return RET_ERR;
    }
    const int32_t frameEv[AIRAW_FRAMES] = {0, exShortFrmEv, shortFrmEv, 0, longFrmEv};
    for (int32_t i = 0; i < AIRAW_FRAMES; ++i) {
        outParam.mainFrames[i].frameType = i;
        outParam.mainFrames[i].evComp = frameEv[i];
    }
    if (ae.mAirawMode == AIRAW_DUAL) {
        (void)GetFovExpoAndISO(outParam);
    } else {
        GetMEFExpoAndISO(outParam);
    }
    const int32_t bandingValue = CheckBanding(outParam, SUPER_SHORT_FRAME);
    ProcessBandingAiraw(outParam, SUPER_SHORT_FRAME, bandingValue);
    for (int32_t i = SUPER_SHORT_FRAME; i <= LONG_FRAME; ++i) {
        PresetISOExpoOut(outParam, i);
    }
    (void)CheckFinalAE(outParam);
    ae.exifInfo[21] = ae.tripod;
    ae.exifInfo[14] = bandingValue;
    ae.mStatInfo.bandingValue = bandingValue;
    QAE_LOGD("QAEV2_AIRAW, bandingValue:%d", bandingValue);
    return RET_OK;
}

// ---------------------------------------------------------------- base exposure and range

void GetAeShort()
{
    QelvoAe& ae = Ctx();
    const IspInfoT& isp = ae.mISP;
    const float product = ExpoProductF(isp.iso, isp.expoTime);
    ae.mAeShort = {isp.iso, isp.expoTime, isp.isoSub, isp.expoSub};
    if (isp.snapShotMode == SNAP_SUPER_NIGHT) {
        GetSuperNightAeShort(product);
    }
    ApplyNormalFrameOverrides(product);
}

void CalcThValueAiraw()
{
    QelvoAe& ae = Ctx();
    const IspInfoT& isp = ae.mISP;
    const int32_t minIso = ae.RHDRISOTable50HZ[0];
    int32_t maxIso = isp.maxISO;
    int32_t maxExpo = BASE_EXPO_MAX;
    if (ae.mAirawMode != AIRAW_SINGLE) {
        const bool is50Hz = isp.bandingStep == 0;
        const int32_t last = (is50Hz ? ae.mRHDRTabLen50HZNew : ae.mRHDRTabLen60HZNew) - 1;
        const int32_t tabIso = is50Hz ? ae.RHDRISOTable50HZNew[last] : ae.RHDRISOTable60HZNew[last];
        maxIso = tabIso < isp.maxISO ? tabIso : isp.maxISO;
        maxExpo = is50Hz ? ae.RHDRExpoTable50HZNew[last] : ae.RHDRExpoTable60HZNew[last];
    }
    const float lvMain = log2f(ExpoProductF(isp.iso, isp.expoTime));
    const int32_t minEvMain = TruncToInt(1000.0f * (log2f(ExpoProductF(minIso, isp.expoMin)) - lvMain));
    ae.airawMaxEV = TruncToInt(1000.0f * (log2f(ExpoProductF(maxIso, maxExpo)) - lvMain));
    if (ae.mAirawMode == AIRAW_DUAL) {
        const float lvSub = log2f(ExpoProductF(isp.isoSub, isp.expoSub));
        int32_t minEvSub = TruncToInt(1000.0f * (log2f(ExpoProductF(minIso, isp.expoMinSub)) - lvSub));
        if (minEvSub >= 0) {
            minEvSub = 0;
        }
        QAE_LOGD("MCF/FOV minEvMain=%d, minEvSub=%d", minEvMain, minEvSub);
        ae.airawMinEV = minEvMain > minEvSub ? minEvMain : minEvSub;
    } else {
        ae.airawMinEV = minEvMain;
    }
    ae.exifInfo[0] = ae.airawMinEV;
    ae.exifInfo[1] = ae.airawMaxEV;
    QAE_LOGD("airawMinEV = %d, airawMaxEV = %d", ae.airawMinEV, ae.airawMaxEV);
}

int32_t CalcAirawEvColor(int32_t& longFrmEv, int32_t& exShortFrmEv, int32_t& shortFrmEv)
{
    QelvoAe& ae = Ctx();
    const IspInfoT& isp = ae.mISP;
    CalcOverUnderRatio(ae.mHdrpStat[0].statistics.rawHist);
    CalcThValueAiraw();
    if (GetShortLongFrameEv(longFrmEv, exShortFrmEv) != RET_OK) {
        QAE_LOGE("run func fail");
        return RET_ERR;
    }
    ae.redProtect = ae.overExpoR != 0 && isp.aeLV > ae.RedProtectLvTh &&
                    isp.dr > static_cast<uint32_t>(ae.RedProtectDrTh) && isp.isHdr == 0;
    const bool food = IsSceneSelected(SCENE_FOOD) && ae.FoodUseQelvoAE != 0;
    if (IsStaggerShot()) {
        // The short frame is the sensor's own stagger sub frame.
        shortFrmEv = static_cast<int32_t>(
            ClampLow(CalcEvComp(isp.isoSub, isp.expoSub, isp.iso, isp.expoTime), STAGGER_SHORT_EV_MIN, 0));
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

int32_t GetShortLongFrameEv(int32_t& longFrmEv, int32_t& exShortFrmEv)
{
    QelvoAe& ae = Ctx();
    const IspInfoT& isp = ae.mISP;
    const int32_t underRatio = ae.underRatioRaw;
    const int32_t overRatio = ae.overRatioRaw;
    if (GetLongExpoEv(underRatio, overRatio, longFrmEv, ae.airawMaxEV) != RET_OK) {
        QAE_LOGE("run func fail");
        return RET_ERR;
    }
    float mainProduct = ExpoProductF(isp.iso, isp.expoTime);
    if (mainProduct < 1.0f) {
        mainProduct = 1.0f;
    }
    // Without a sub exposure the logarithm is -inf; the value is discarded below in that case.
    int32_t staggerGapEv = TruncToInt(1000.0f * log2f(ExpoProductF(isp.isoSub, isp.expoSub) / mainProduct));
    const bool stagger = isp.stagger != 0;
    if (stagger) {
        QAE_LOGI("use SHDR evTab for ES frame, gap between S and L is %d", staggerGapEv);
    } else {
        staggerGapEv = 0;
        QAE_LOGI("use 4evTab for ES frame");
    }
    const int32_t(&table)[SHORT_TAB_SIZE][SHORT_TAB_SIZE] = stagger ? ae.AirawShdrshortEvTab : ae.RHDRshortExpoEvTab;
    if (GetShortExpoEv(underRatio, overRatio, exShortFrmEv, ae.airawMinEV, table) != RET_OK) {
        QAE_LOGE("run func fail");
        return RET_ERR;
    }
    int32_t evMin = stagger ? ae.EvShortBroadValue : ae.EvShortNarrowValue;
    if (ae.addEvFlag) {
        evMin = ae.FaceAddEvMin;
    }
    RedOverExpoAdjust(staggerGapEv, evMin, exShortFrmEv, longFrmEv);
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
        if (memcpy_s(row, bytes, table + static_cast<ptrdiff_t>(r) * n, bytes) != 0) {
            QAE_LOGE("memcopy_s fail");
            return RET_ERR;
        }
        return RET_OK;
    }
    const int64_t w = TruncToInt(LinearInterF(static_cast<float>(x), static_cast<float>(scale[i - 1]),
                                              static_cast<float>(scale[i]), 0.0f, static_cast<float>(BLEND_UNIT)));
    const int32_t* lower = table + static_cast<ptrdiff_t>(i - 1) * n;
    const int32_t* upper = table + static_cast<ptrdiff_t>(i) * n;
    for (int32_t j = 0; j < n; ++j) {
        row[j] = SaturateInt32((lower[j] * (BLEND_UNIT - w) + upper[j] * w) / BLEND_UNIT);
    }
    return RET_OK;
}

int32_t GetLongExpoEv(int32_t underRatio, int32_t overRatio, int32_t& ev, int32_t maxEv)
{
    QelvoAe& ae = Ctx();
    int32_t row[LONG_TAB_SIZE] = {0};
    if (InterpEvTabRow(underRatio, ae.RHDRUnderExpoScaleLong, &ae.RHDRlongExpoEvTab[0][0], LONG_TAB_SIZE, row) !=
        RET_OK) {
        return RET_ERR;
    }
    const int32_t evLongTab = LutInterp(overRatio, ae.RHDROverExpoScaleLong, row, LONG_TAB_SIZE);
    const int64_t lvLift = 300 - 20 * static_cast<int64_t>(ae.mISP.aeLV);
    const int32_t evLongLv =
        TruncToInt(static_cast<float>(underRatio) / 0.45f + static_cast<float>(lvLift > 0 ? lvLift : 0));
    ev = evLongTab < 0 ? 0 : (evLongTab < ae.RHDRlongExpoEV1 ? evLongTab : ae.RHDRlongExpoEV1);
    ev = ev < 0 ? 0 : (ev < maxEv ? ev : maxEv);
    ae.exifInfo[17] = evLongTab;
    ae.exifInfo[18] = evLongLv;
    ae.exifInfo[2] = ev;
    ae.mStatInfo.evLongTab = evLongTab;
    ae.mStatInfo.evLongLv = evLongLv;
    ae.mStatInfo.longExpoEV1 = ev;
    QAE_LOGD(" underRatio=%d, overRatio=%d, longExpoEV1=%d, evLongLv=%d, evLongTab=%d", underRatio, overRatio, ev,
             evLongLv, evLongTab);
    return RET_OK;
}

int32_t GetShortExpoEv(int32_t underRatio, int32_t overRatio, int32_t& ev, int32_t minEv, const int32_t (&table)[7][7])
{
    QelvoAe& ae = Ctx();
    const IspInfoT& isp = ae.mISP;
    int32_t row[SHORT_TAB_SIZE] = {0};
    if (InterpEvTabRow(overRatio, ae.RHDROverExpoScaleShort, &table[0][0], SHORT_TAB_SIZE, row) != RET_OK) {
        return RET_ERR;
    }
    const int32_t evShortTab = LutInterp(underRatio, ae.RHDRUnderExpoScaleShort, row, SHORT_TAB_SIZE);
    const int64_t lv = isp.aeLV;
    const int64_t lvTerm = 2550 - 20 * lv - (lv * lv) / 2;
    const int32_t evShortLv = static_cast<int32_t>(lvTerm > 0 ? lvTerm : 0) + 50 * (overRatio < 10 ? overRatio : 10);
    int64_t magnitude = evShortLv > evShortTab ? evShortLv : evShortTab;
    int32_t redEv = GetEvOfRedOverExpo(ae.overExpoR, isp.curLuma, isp.aeTarget, isp.rowDepth, ae.ByPassFlkCheckDepthTh);
    if (ae.RedOverExpoAddFlag == 0) {
        redEv = 0;
    }
    const int32_t faceEv = SetEvOfHighHdrFace();
    int64_t shortEv = 0;
    if (ae.mFaceNum > 0) {
        magnitude += isp.faceEvComp;
        const int32_t cap = ae.addEvFlag ? ae.FaceAddEvMin : ae.AirawShortExpoEVFace;
        shortEv = ClampLow(-(magnitude + redEv + faceEv), cap, 0);
    } else {
        shortEv = ClampLow(-(magnitude + redEv), ae.AirawShortExpoEV, 0);
    }
    const int32_t upper = isp.snapShotMode == SNAP_OZ_MOON_DAY ? OZ_MOON_DAY_SHORT_EV_MAX : 0;
    ev = static_cast<int32_t>(ClampLow(shortEv, minEv, upper));
    ae.exifInfo[19] = evShortTab;
    ae.exifInfo[20] = evShortLv;
    ae.exifInfo[3] = ev;
    ae.mStatInfo.evShortTab = evShortTab;
    ae.mStatInfo.evShortLv = evShortLv;
    ae.mStatInfo.shortExpoEV1 = ev;
    QAE_LOGD("underRatio=%d, overRatio=%d, shortExpoEV1=%d, evShortLv=%d, evShortTab=%d", underRatio, overRatio, ev,
             evShortLv, evShortTab);
    return RET_OK;
}

int32_t SetEvOfHighHdrFace()
{
    QelvoAe& ae = Ctx();
    const IspInfoT& isp = ae.mISP;
    if (NameContains(isp.frameInfoMode, "airawDiffffQuad") && ae.IsMainQuadNeedFaceEv != 0) {
        return 0;
    }
    if (isp.snapShotMode == SNAP_SUPER_NIGHT) {
        return 0;
    }
    const bool stagger = isp.stagger != 0;
    int32_t drList[DR_LIST_SIZE] = {0};
    float drWeights[DR_LIST_SIZE] = {0.0f};
    if (memcpy_s(drList, sizeof(drList), stagger ? ae.DrListStagger : ae.DrList, sizeof(drList)) != 0 ||
        memcpy_s(drWeights, sizeof(drWeights), stagger ? ae.DrWeightListStagger : ae.DrWeightList, sizeof(drWeights)) !=
            0) {
        QAE_LOGE("memcopy_s fail");
        return RET_ERR;
    }
    const int32_t faceEv =
        GetEvOfHighHdrFace(isp.aeLV, static_cast<int32_t>(isp.dr), drList, drWeights, drList[0], ae.FaceAddEvLvTh);
    ae.addEvFlag = faceEv > 0;
    QAE_LOGD("ShortFrameFaceAddEv = %d, addEvFlag=%d", faceEv, ae.addEvFlag ? 1 : 0);
    return faceEv;
}

void RedOverExpoAdjust(int32_t staggerGapEv, int32_t evMin, int32_t& exShortFrmEv, int32_t& longFrmEv)
{
    QelvoAe& ae = Ctx();
    exShortFrmEv = static_cast<int32_t>(ClampLow(static_cast<int64_t>(staggerGapEv) + exShortFrmEv, evMin, 0));
    int32_t ev = exShortFrmEv;
    const bool overExpoRState = ae.overExpoR > 0 && ae.RedOverExpoRoundFlag != 0;
    if (overExpoRState) {
        ev = RoundRedOverExpoEv(ev);
    }
    const bool sunset = IsSceneSelected(SCENE_SUNSET) && ae.SunSetUseQelvoAE != 0;
    if (ae.mISP.stagger != 0) {
        exShortFrmEv = sunset ? evMin : (ev > evMin ? ev : evMin);
        const int64_t spanLimit = static_cast<int64_t>(ae.EvShdrMax) + exShortFrmEv;
        if (longFrmEv >= spanLimit) {
            longFrmEv = SaturateInt32(spanLimit < ae.EvLongShdrMax ? spanLimit : ae.EvLongShdrMax);
        }
    } else {
        if (sunset) {
            exShortFrmEv = evMin;
        } else {
            const int64_t low = overExpoRState ? static_cast<int64_t>(evMin) - RED_ROUND_EXTRA_RANGE : evMin;
            exShortFrmEv = SaturateInt32(ClampLow(ev, low, 0));
        }
        if (ae.addEvFlag) {
            const int64_t spanLimit = static_cast<int64_t>(ae.EvShdrMax) + exShortFrmEv;
            longFrmEv = SaturateInt32(longFrmEv < spanLimit ? longFrmEv : spanLimit);
        }
    }
    QAE_LOGD("ShortEvCalcu, S-N=%d, shortFrmEv=%d, longFrmEv=%d, overExpoRState=%d", staggerGapEv, exShortFrmEv,
             longFrmEv, overExpoRState ? 1 : 0);
}

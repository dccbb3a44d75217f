// Moon capture (snapshot mode OZ_MOON). The sub camera meters the moon: its ISP exposure, scaled
// to the main camera by the ISP's sync ratio, picks the base exposure from the 50 Hz table, and
// the moon histogram picks the long and short EVs from two-dimensional tables. The split of each
// EV into ISO and time is the shared multi-frame split, which knows the moon's long-frame limit.
#include "QelvoAeOzMoonExpo.h"

#include <cmath>

#include "Debug.h"
#include "InfoProcess.h"
#include "QelvoAe.h"
#include "QelvoAeAiraw.h"
#include "QelvoAeConstants.h"
#include "QelvoAeResult.h"
#include "QelvoAeStateInfo.h"
#include "ohos_log.h"

namespace {

// ISO ceiling and exposure floor of the base-exposure look-up in the 50 Hz table; fixed for the
// moon (MaxISOForQae and the ISP's minimum exposure do not apply to it).
constexpr int32_t TABLE_ISO_MAX = 3200;
constexpr int32_t TABLE_EXPO_MIN = 100; // us
// Lowest ISO a developer override of the sub base exposure may set.
constexpr int32_t DEBUG_ISO_MIN = 50;

// The short frames end at most 3 EV below the base, whatever the table stage chose
// (OzMoonShortExpoEV bounds only that stage).
constexpr int32_t SHORT_EV_FLOOR = -3000;

// Tripod trade: above ISO 500 the exposure grows threefold, to at most 0.4 s, and the ISO falls by
// the same factor, never below 500; at ISO 500 and below the base stays.
constexpr int32_t TRIPOD_ISO_MIN = 500;
constexpr int32_t TRIPOD_EXPO_FACTOR = 3;
constexpr int32_t TRIPOD_EXPO_MAX = 400000; // us

float ProductF(int32_t a, int32_t b)
{
    return static_cast<float>(a) * static_cast<float>(b);
}

// Row of an n x n EV table (n <= SHORT_EV_TAB_SIZE) for rowRatio on rowScale, blending the two rows
// around it, then the value for colRatio along that row. 0, or -1 when a row copy fails.
int32_t LookUpEvTable(int32_t rowRatio, const int32_t* rowScale, const int32_t* table, int32_t colRatio,
                      const int32_t* colScale, int32_t n, int32_t& value)
{
    int32_t row[SHORT_EV_TAB_SIZE] = {0};
    QAE_RETURN_IF_FAILED(InterpEvTabRow(rowRatio, rowScale, table, n, row));
    value = LutInterp(colRatio, colScale, row, n);
    return RET_OK;
}

// EV range one camera reaches from its current exposure: down to the lowest table ISO at its
// shortest time (never above 0), up to its highest ISO at the longest base exposure.
EvRange MoonCameraEvRange(int32_t iso, int32_t expo, int32_t expoMin, int32_t maxIso, int32_t minIso)
{
    const EvRange r = CameraEvRange({iso, expo, expoMin, minIso, maxIso, BASE_EXPO_MAX});
    return {r.min < 0 ? r.min : 0, r.max};
}

struct MeteringCheck {
    bool failed;
    const char* condition;
};

// The moon is metered on both cameras' exposures and the sync ratio between them (0: none given).
// Without a positive exposure on either camera, or with a ratio that is no brightness ratio,
// there is no light value to look up, so the capture is refused instead of planned from noise.
int32_t CheckOzMoonMetering(QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    const float ratio = isp.baseAe.aeSyncRatio;
    const MeteringCheck checks[] = {
        {isp.iso <= 0 || isp.expoTime <= 0, "mISP.iso <= 0 || mISP.expoTime <= 0"},
        {isp.isoSub <= 0 || isp.expoSub <= 0, "mISP.isoSub <= 0 || mISP.expoSub <= 0"},
        {!(ratio == 0.0f || (ratio > 0.0f && std::isfinite(ratio))), "aeSyncRatio < 0 || !isfinite(aeSyncRatio)"},
    };
    for (const MeteringCheck& c : checks) {
        if (c.failed) {
            QAE_LOGE("%s is true, return %s!", c.condition, "ERROR");
            return RET_ERR;
        }
    }
    return RET_OK;
}

} // namespace

// ---------------------------------------------------------------- entry and gating

int32_t SetOzMoonExpoQAE(QelvoAe& ae, FramePlan& out)
{
    // Nothing is written for a capture that cannot be metered.
    QAE_RETURN_IF_FAILED(CheckOzMoonMetering(ae));
    // The configured EVs stand only if a table stage fails before choosing its own.
    int32_t longEv = ae.OzMoonLongExpoEV;
    int32_t shortEv = ae.OzMoonShortExpoEV;
    // Frame EVs from the moon histogram, within the range of both cameras.
    QAE_RETURN_IF_FAILED(CalcOzMoonEv(ae, longEv, shortEv, out));
    // Base exposure: the sub camera's, then the 50 Hz table exposure of the light it metered.
    GetOzMoonAeShort(ae);
    SetOzMoonExpoTab(ae, ae.mAeShort.isoMain, ae.mAeShort.expoMain);
    // Every frame's ISO and time around that base; the long frame within the moon's limit.
    GetMEFExpoAndISO(ae, out, SplitLimitsOf(ae));
    return RET_OK;
}

// ---------------------------------------------------------------- frame EVs

int32_t CalcOzMoonEv(QelvoAe& ae, int32_t& longEv, int32_t& shortEv, FramePlan& out)
{
    CalcOverUnderRatio(ae, ae.mHdrpStat[0].statistics.moonHist);
    CalcThValueOzMoon(ae);
    QAE_RETURN_IF_FAILED(GetOzMoonShortLongFrameEv(ae, longEv, shortEv));
    // The two short frames are equal; the preview and the normal frame sit at the base.
    const int32_t frameEv[PLANNED_FRAMES] = {0, shortEv, shortEv, 0, longEv};
    for (int32_t slot = PREVIEW_FRAME; slot <= LONG_FRAME; ++slot) {
        out.mainFrames[slot].frameType = slot;
        out.mainFrames[slot].evComp = frameEv[slot];
    }
    return RET_OK;
}

void CalcThValueOzMoon(QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    const int32_t minIso = ae.RHDRISOTable50HZ[0];
    const EvRange main = MoonCameraEvRange(isp.iso, isp.expoTime, isp.expoMin, isp.maxISO, minIso);
    const EvRange sub = MoonCameraEvRange(isp.isoSub, isp.expoSub, isp.expoMinSub, isp.maxISOSub, minIso);
    RecordEvRange(ae, {main.min > sub.min ? main.min : sub.min, main.max < sub.max ? main.max : sub.max});
    QAE_LOGD("ozMoonMinEV = %d, ozMoonMaxEV = %d", ae.airawMinEV, ae.airawMaxEV);
}

int32_t GetOzMoonShortLongFrameEv(QelvoAe& ae, int32_t& longEv, int32_t& shortEv)
{
    QAE_RETURN_IF_FAILED(GetOzMoonLongExpoEv(ae, ae.underRatioRaw, ae.overRatioRaw, longEv, ae.airawMaxEV));
    const int32_t result =
        GetOzShortExpoEv(ae, ae.underRatioRaw, ae.overRatioRaw, shortEv, ae.airawMinEV, ae.OzMoonShortExpoEvTab);
    // Also after a failed short stage: the configured short EV then stands, within the same floor.
    shortEv = Clamp<int32_t>(shortEv, SHORT_EV_FLOOR, 0);
    QAE_LOGD("longEv=%d, EshortEv=%d", longEv, shortEv);
    QAE_RETURN_IF_FAILED(result);
    return RET_OK;
}

int32_t GetOzMoonLongExpoEv(QelvoAe& ae, int32_t underRatio, int32_t overRatio, int32_t& longEv, int32_t maxEv)
{
    QAE_RETURN_IF_FAILED(
        GetTableLongExpoEv(ae, ae.OzMoonlongExpoEvTab, ae.OzMoonLongExpoEV, underRatio, overRatio, longEv, maxEv));
    return RET_OK;
}

int32_t GetOzShortExpoEv(QelvoAe& ae, int32_t underRatio, int32_t overRatio, int32_t& shortEv, int32_t minEv,
                         const ShortEvTable& table)
{
    const IspInfoT& isp = ae.mISP;
    // The reverse of the long table: rows by the clipped share, columns by the dark share.
    int32_t evShortTab = 0;
    QAE_RETURN_IF_FAILED(LookUpEvTable(overRatio, ae.OzMoonOverExpoScaleShort, &table[0][0], underRatio,
                                       ae.OzMoonUnderExpoScaleShort, SHORT_EV_TAB_SIZE, evShortTab));
    const int32_t evShortLv = CalcEvShortLv(overRatio, isp.aeLV);
    const int32_t redEv =
        GetEvOfRedOverExpo(ae.overExpoR, isp.curLuma, isp.aeTarget, isp.rowDepth, ae.ByPassFlkCheckDepthTh);
    // A darkening amount: positive is darker.
    const int64_t darkening = static_cast<int64_t>(evShortTab > evShortLv ? evShortTab : evShortLv) + redEv;
    int64_t ev = Clamp<int64_t>(-darkening, ae.OzMoonShortExpoEV, 0);
    ev = Clamp<int64_t>(ev, minEv, 0);
    shortEv = static_cast<int32_t>(ev);
    RecordShortExpoEv(ae, underRatio, overRatio, evShortTab, evShortLv, shortEv);
    return RET_OK;
}

// ---------------------------------------------------------------- base exposure

void GetOzMoonAeShort(QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    AeShortT& base = ae.mAeShort;
    const float product = ProductF(isp.isoSub, isp.expoSub);
    base.isoSub = isp.isoSub;
    base.expoSub = isp.expoSub;
    // Developer overrides of the sub camera's normal frame.
    ApplyNormalFrameOverrides(product, isp.isoSub, isp.expoSub,
                              {DEBUG_ISO_MIN, isp.maxISOSub, isp.expoMinSub, BASE_EXPO_MAX}, base.isoSub, base.expoSub);
    base.isoMain = base.isoSub;
    base.expoMain = base.expoSub;
    QAE_LOGD("isoMain(mAeShort) = %d, expoMain(mAeShort) = %d", base.isoMain, base.expoMain);
}

float GetLumaValue(QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    const float ratio = isp.baseAe.aeSyncRatio;
    float lumMaster = ProductF(isp.isoSub, isp.expoSub);
    // A ratio of 0 means the ISP gave none: the cameras count as equally sensitive.
    if (ratio != 0.0f) {
        lumMaster *= ratio;
    }
    QAE_LOGD("lumMaster = %.2f, otpRatio = %.2f", static_cast<double>(lumMaster), static_cast<double>(ratio));
    return lumMaster;
}

void SetOzMoonExpoTab(QelvoAe& ae, int32_t& iso, int32_t& expo)
{
    LookUpExpoTableT t{};
    t.iso = iso;
    t.expoTime = expo;
    t.maxISO = TABLE_ISO_MAX;
    t.expoMin = TABLE_EXPO_MIN;
    t.tableLen = ae.mRHDRTabLen50HZ;
    t.lv = log2f(GetLumaValue(ae));
    t.lvTable = ae.mRHDRLvTab50HZ;
    t.isoTable = ae.RHDRISOTable50HZ;
    t.expoTable = ae.RHDRExpoTable50HZ;
    LookUpExpoTable(t);
    iso = t.iso;
    expo = t.expoTime;
    if (ae.tripod != 0) {
        ProcessOzMoonTripod(iso, expo);
    }
    // The product may pass 2^31 (a table ISO above the ceiling stretches the time): it saturates.
    const int32_t lv = SaturateToInt32(static_cast<int64_t>(iso) * expo);
    QAE_LOGD("Old: iso=%d, expoTime=%d, new: iso=%d, expoTime=%d, isTripod=%d, lv=%d", iso, expo, t.iso, t.expoTime,
             ae.tripod, lv);
}

void ProcessOzMoonTripod(int32_t& iso, int32_t& expo)
{
    if (iso <= TRIPOD_ISO_MIN) {
        QAE_LOGD("current iso(%d) <= 500, need to do nothing.", iso);
        return;
    }
    const float product = ProductF(iso, expo);
    const int64_t longer = static_cast<int64_t>(TRIPOD_EXPO_FACTOR) * expo;
    // The table never gives a time below its floor; a time that is not positive must still not divide by 0.
    const int32_t target = ZeroProtect(SaturateToInt32(longer < TRIPOD_EXPO_MAX ? longer : TRIPOD_EXPO_MAX));
    const float isoF = product / static_cast<float>(target);
    iso = isoF >= static_cast<float>(TRIPOD_ISO_MIN) ? TruncToInt(isoF) : TRIPOD_ISO_MIN;
    const int32_t newExpo = TruncToInt(product / static_cast<float>(iso));
    expo = newExpo < TRIPOD_EXPO_MAX ? newExpo : TRIPOD_EXPO_MAX;
}

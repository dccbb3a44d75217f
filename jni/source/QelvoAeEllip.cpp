#include "QelvoAeEllip.h"

#include "InfoProcess.h"
#include "QelvoAeAiraw.h"
#include "ohos_log.h"

namespace {

constexpr int32_t PRE_ELLIP_TAB_LEN = 6;
constexpr int32_t SINGLE_SENSOR_EXPO_MAX = 500000;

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

// This build does not compute Ellip captures: refuse them rather than hand
// the host a frame plan nobody decided.
int32_t SetEllipExpo(AeOutputData& /*out*/)
{
    QAE_LOGE("Ellip capture is not supported by this build, snapShotMode=%d", g_pQelvoAe->mISP.snapShotMode);
    return RET_ERR;
}

void GetPreEllipNormlExpo()
{
    QelvoAe& ae = *g_pQelvoAe;
    const IspInfoT& isp = ae.mISP;
    if (ae.ellipState == ELLIP_STATE_NONE && isp.snapShotMode != SNAP_SUPER_NIGHT) {
        QAE_LOGD("when ellipState is %d, preEllip mode returns to sportscap mode", ae.ellipState);
        GetAeShort();
        return;
    }
    const PreEllipTables tab = SelectPreEllipTables(ae);
    ae.mAeShort.isoMain = isp.iso;
    ae.mAeShort.expoMain = isp.expoTime;
    const int32_t maxExpo = (isp.fiSub == 0 || isp.vtsSub == 0) ? SINGLE_SENSOR_EXPO_MAX : ae.mSyncMaxExpo;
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
    iso = iso > ae.aeMinISO ? iso : ae.aeMinISO;
    // A zero ISO floor from the tuning must not divide by zero.
    expo = TruncToInt(product / static_cast<float>(ZeroProtect(iso)));
    expo = Clamp<int32_t>(expo, isp.expoMin, maxExpo);
    ae.mAeShort.isoMain = iso;
    ae.mAeShort.expoMain = expo;
    QAE_LOGD("preEllip AE (%d, %d) --> (%d, %d)", isp.iso, isp.expoTime, iso, expo);
}

void SetPreEllipBaseExpoParams(AeOutputData& out)
{
    QelvoAe& ae = *g_pQelvoAe;
    int32_t longEv = ae.RHDRlongExpoEV1;
    int32_t exShortEv = ae.AirawShortExpoEV;
    int32_t shortEv = ae.AirawShortExpoEV;
    GetPreEllipNormlExpo();
    if (CalcAirawEvColor(longEv, exShortEv, shortEv) != RET_OK) {
        return;
    }
    const int32_t evs[] = {0, exShortEv, shortEv, 0, longEv};
    for (int32_t slot = PREVIEW_FRAME; slot <= LONG_FRAME; ++slot) {
        out.mainFrames[slot].frameType = slot;
        out.mainFrames[slot].evComp = evs[slot];
    }
}

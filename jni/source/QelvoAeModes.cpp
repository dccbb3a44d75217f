// The table of capture modes and the one entry, choice and pass-through they share.
#include "QelvoAeModes.h"

#include "Debug.h"
#include "QelvoAe.h"
#include "QelvoAeAiraw.h"
#include "QelvoAeEllip.h"
#include "QelvoAeOzMoonExpo.h"
#include "QelvoAeResult.h"
#include "QelvoAeSuperNight.h"
#include "ohos_log.h"

namespace {

// ---- own-path rules: the first that applies is logged and the rest are not examined ----

// A plan the ISP made for another mode is no plan for this one.
bool IspPlannedAnotherMode(const QelvoAe& ae)
{
    const IspInfoT& isp = ae.mISP;
    if (isp.baseAe.baseAeMode != isp.snapShotMode) {
        QAE_LOGW("baseAeMode(%d) != mIspMode(%d), use QelvoAE.", isp.baseAe.baseAeMode, isp.snapShotMode);
        return true;
    }
    return false;
}

struct SensorModeRule {
    const char* name;
    const char* message;
};

// Single-camera sensor modes the ISP plan does not serve.
constexpr SensorModeRule OWN_PATH_SENSOR_MODES[] = {
    {"SportsCap", "if airawMode is airawSportsCap, use QelvoAE."},
    {"HighRes", "if airawMode is airawHighRes, use QelvoAE."},
};

// AIRAW: a dual capture whose extra-short frames the ISP planned apart; a sensor mode or a sunset
// scene its plan does not serve.
bool AirawNeedsOwnPath(const QelvoAe& ae)
{
    if (IspPlannedAnotherMode(ae)) {
        return true;
    }
    const IspInfoT& isp = ae.mISP;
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

// The ISP plans no dual-exposure Ellip capture either.
bool EllipNeedsOwnPath(const QelvoAe& ae)
{
    if (IspPlannedAnotherMode(ae)) {
        return true;
    }
    if (ae.mISP.isBokeh) {
        QAE_LOGW("if ellip mode is dual expo, use QelvoAE.");
        return true;
    }
    return false;
}

// ---- the computations, in the table's one shape ----

int32_t ComputeAiraw(QelvoAe& ae, const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                     FramePlan& plan)
{
    return SetAIRAWExpoQAE(ae, inParamCommon, inParamFrames, plan);
}

int32_t ComputeEllip(QelvoAe& ae, const CommonInParamT& /*inParamCommon*/, const FrameInParamT* /*inParamFrames*/,
                     FramePlan& plan)
{
    return SetEllipExpoQAE(ae, plan);
}

int32_t ComputeOzMoon(QelvoAe& ae, const CommonInParamT& /*inParamCommon*/, const FrameInParamT* /*inParamFrames*/,
                      FramePlan& plan)
{
    return SetOzMoonExpoQAE(ae, plan);
}

int32_t ComputeSuperNight(QelvoAe& ae, const CommonInParamT& /*inParamCommon*/, const FrameInParamT* /*inParamFrames*/,
                          FramePlan& plan)
{
    return SetSuperNightExpo(ae, plan);
}

void RecordUseQaeOzMoon(QelvoAEStatInfoT& rec, int32_t use)
{
    rec.useQaeOzMoon = use;
}
void RecordUseQaeEllip(QelvoAEStatInfoT& rec, int32_t use)
{
    rec.useQaeEllip = use;
}
void RecordUseQaeShdr(QelvoAEStatInfoT& rec, int32_t use)
{
    rec.useQaeShdr = use;
}
void RecordUseQaeAiraw(QelvoAEStatInfoT& rec, int32_t use)
{
    rec.useQaeAiraw = use;
}

constexpr const char* AIRAW_OVERRIDE = "vendor.debug.qelvoae.useQelvoAEForAiraw";

// Searched in order; the two AIRAW rows come last and take every other snapshot mode.
const CaptureMode CAPTURE_MODES[] = {
    {"OzMoon",
     {SNAP_OZ_MOON, 0},
     1,
     false,
     nullptr,
     &QelvoAe::callQAEForOzMoon,
     true,
     &QelvoAe::mUseQaeOzMoon,
     "vendor.debug.qelvoae.useQelvoAEForOzMoon",
     IspPlannedAnotherMode,
     false,
     ComputeOzMoon,
     RecordUseQaeOzMoon,
     true},
    {"Ellip",
     {SNAP_ELLIP, SNAP_ELLIP_NO_NAME},
     2,
     false,
     nullptr,
     &QelvoAe::callQAEForEllip,
     true,
     &QelvoAe::mUseQaeEllip,
     "vendor.debug.qelvoae.useQelvoAEForEllip",
     EllipNeedsOwnPath,
     false,
     ComputeEllip,
     RecordUseQaeEllip,
     true},
    // SuperNight always computes.
    {"SuperNight",
     {SNAP_SUPER_NIGHT, 0},
     1,
     false,
     nullptr,
     nullptr,
     false,
     nullptr,
     nullptr,
     nullptr,
     false,
     ComputeSuperNight,
     nullptr,
     false},
    {"AIRAW stagger",
     {0, 0},
     0,
     true,
     GetAirawMode,
     &QelvoAe::callQAEForShdr,
     false,
     &QelvoAe::mUseQaeShdr,
     AIRAW_OVERRIDE,
     AirawNeedsOwnPath,
     true,
     ComputeAiraw,
     RecordUseQaeShdr,
     false},
    {"AIRAW",
     {0, 0},
     0,
     false,
     GetAirawMode,
     &QelvoAe::callQAEForAiraw,
     false,
     &QelvoAe::mUseQaeAiraw,
     AIRAW_OVERRIDE,
     AirawNeedsOwnPath,
     true,
     ComputeAiraw,
     RecordUseQaeAiraw,
     false},
};

bool Serves(const CaptureMode& mode, const IspInfoT& isp)
{
    if (mode.snapShotModeCount == 0) {
        return mode.stagger == (isp.stagger != 0);
    }
    for (int32_t i = 0; i < mode.snapShotModeCount; ++i) {
        if (mode.snapShotModes[i] == isp.snapShotMode) {
            return true;
        }
    }
    return false;
}

// The ISP's main frames, and for a mode that passes them, the sub camera's of a dual capture.
int32_t PassThroughIspPlan(const QelvoAe& ae, const CaptureMode& mode, FramePlan& plan)
{
    const BaseAeResultT& baseAe = ae.mISP.baseAe;
    QAE_RETURN_IF_FAILED(CopyIspFrames(plan.mainFrames, baseAe.mainFrames, ""));
    if (mode.passesSubFrames && ae.mAirawMode == AIRAW_DUAL) {
        QAE_RETURN_IF_FAILED(CopyIspFrames(plan.subFrames, baseAe.subFrames, "Sub "));
    }
    return RET_OK;
}

} // namespace

const CaptureMode& CaptureModeOf(const IspInfoT& isp)
{
    for (const CaptureMode& mode : CAPTURE_MODES) {
        if (Serves(mode, isp)) {
            return mode;
        }
    }
    // Unreachable: the two AIRAW rows between them serve every capture.
    return CAPTURE_MODES[sizeof(CAPTURE_MODES) / sizeof(CAPTURE_MODES[0]) - 1];
}

void RecordUseQae(const QelvoAe& ae, QelvoAEStatInfoT& rec)
{
    for (const CaptureMode& mode : CAPTURE_MODES) {
        if (mode.recordUse != nullptr) {
            mode.recordUse(rec, ae.*mode.useQae);
        }
    }
}

void GateUseQae(const QelvoAe& ae, const CaptureMode& mode, int32_t& use)
{
    int dbgUse = -1;
    GetDebugInt(dbgUse, mode.overrideProperty);
    if (dbgUse == 0 || dbgUse == 1) {
        use = dbgUse;
    }
    QAE_LOGD("useQelvoAE=%d", use);
    if (use == 0 && mode.needsOwnPath(ae)) {
        use = 1;
    }
    if (GetDebugBool("vendor.camera.rawback.read", false)) {
        use = 0;
    }
}

int32_t RunCaptureMode(QelvoAe& ae, const CaptureMode& mode, const CommonInParamT& inParamCommon,
                       const FrameInParamT* inParamFrames, FramePlan& plan)
{
    if (mode.useQae == nullptr) {
        return mode.compute(ae, inParamCommon, inParamFrames, plan);
    }
    if (mode.prepare != nullptr) {
        mode.prepare(ae);
    }
    int32_t& use = ae.*mode.useQae;
    const int32_t configured = ae.*mode.callQae;
    use = mode.keyIsSwitch ? (configured == 1 ? 1 : 0) : configured;
    GateUseQae(ae, mode, use);
    if (use != 0) {
        QAE_RETURN_IF_FAILED(mode.compute(ae, inParamCommon, inParamFrames, plan));
        return RET_OK;
    }
    return PassThroughIspPlan(ae, mode, plan);
}

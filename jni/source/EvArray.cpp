// The two calls outside a capture: the EV-array recomputation for preview / ZSL exposures (on the
// host record alone) and the manual AE refresh (on a context of its own, through the AIRAW split).
#include "EvArray.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>

#include "InfoProcess.h"
#include "QelvoAeAiraw.h"
#include "QelvoAeResult.h"
#include "TextLine.h"
#include "bounded.h"
#include "ohos_log.h"

using namespace bounded;

namespace {

// A line of values for the log: one that outgrows the log buffer would be dropped by the log
// facility anyway.
using LogLine = TextLine<QAE_LOG_BUFFER_SIZE>;

void PrintLine(const LogLine& line)
{
    if (line.Ok()) {
        QAE_LOGD("%s", line.Text());
    }
}

void LogEarlyReturn(const char* condition, int32_t result)
{
    QAE_LOGE("%s is true, return %s!", condition, result == RET_OK ? "RET_OK" : "ERROR");
}

struct EarlyExit {
    bool hit;
    const char* condition;
    int32_t result;
};

// Logs and answers the first exit that holds; false when none does.
bool TakeEarlyExit(const EarlyExit* exits, size_t count, int32_t& result)
{
    for (size_t i = 0; i < count; ++i) {
        if (exits[i].hit) {
            LogEarlyReturn(exits[i].condition, exits[i].result);
            result = exits[i].result;
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------------ EV array

// `frameType` has one entry per main frame, so it bounds the main count.
constexpr int32_t MAX_MAIN_EV_FRAMES = static_cast<int32_t>(sizeof(AeExpoParamT::frameType));
// The ZSL shift is defined for plans of at most four distinct EVs; more are refused.
constexpr uint32_t MAX_DISTINCT_EV = 4u;

bool EvCountInRange(int32_t count)
{
    return count >= 0 && count <= MAX_MAIN_EV_FRAMES;
}

// The sub count is bounded like the main one: the host's arrays are only ever read as far as
// counts the library accepts. Without a sub array the sub count is never used.
bool EvCountsValid(const AeExpoParamT& p)
{
    if (!EvCountInRange(p.frameNumMain)) {
        LogEarlyReturn("(aeParam->frameNumMain < 0) || (aeParam->frameNumMain > 19)", RET_ERR);
        return false;
    }
    if (p.evArraySub != nullptr && !EvCountInRange(p.frameNumSub)) {
        LogEarlyReturn("(aeParam->frameNumSub < 0) || (aeParam->frameNumSub > 19)", RET_ERR);
        return false;
    }
    return true;
}

void FixShortFrameEv(AeExpoParamT& p)
{
    if (p.fixShortFrameEv == 0) {
        return;
    }
    const int32_t ev = CalcEvComp(p.isoShortFrame, p.expoTimeShortFrame, p.isoZsl, p.expoTimeZsl);
    for (int32_t pos = 0; pos < p.frameNumMain; ++pos) {
        if (p.frameType[pos] == SHORT_FRAME) {
            p.evArrayMain[pos] = ev;
        }
    }
}

uint32_t CountDistinctEv(const int32_t* ev, int32_t count)
{
    uint32_t distinct = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t* seenEnd = ev + i;
        distinct += (std::find(ev, seenEnd, ev[i]) == seenEnd) ? 1u : 0u;
    }
    return distinct;
}

// Two's-complement sum: the 32-bit field keeps the bits a plain add gives, without overflow UB.
int32_t AddEv(int32_t ev, int32_t delta)
{
    return static_cast<int32_t>(static_cast<uint32_t>(ev) + static_cast<uint32_t>(delta));
}

// Every EV that differs from the first one gets delta; with frame types, short frames keep theirs.
void ShiftEvs(int32_t* ev, int32_t count, const uint8_t* frameType, int32_t delta)
{
    if (count <= 0) {
        return;
    }
    const int32_t base = ev[0];
    for (int32_t i = 0; i < count; ++i) {
        const bool isShort = frameType != nullptr && frameType[i] == SHORT_FRAME;
        if (ev[i] != base && !isShort) {
            ev[i] = AddEv(ev[i], delta);
        }
    }
}

void PrintEvLine(const char* prefix, const char* label, const int32_t* ev, int32_t count)
{
    LogLine line;
    line.AppendFormat("%s%s", prefix, label);
    for (int32_t i = 0; i < count && line.Ok(); ++i) {
        line.AppendFormat("%d ", ev[i]);
    }
    line.AppendFormat("]");
    PrintLine(line);
}

// ------------------------------------------------------------ manual refresh

// The host's EV array has 16 slots (0..15); at most 15 main frames are refreshed.
constexpr uint32_t MAX_MANUAL_FRAMES = 15u;
constexpr int64_t MAX_EV_SLOT = 15;

bool ManualArraysPresent(const ManualAEParamsIps2QaeT& p)
{
    return p.isoArray != nullptr && p.expoTimeArray != nullptr && p.frameTypeArray != nullptr && p.evArray != nullptr;
}

// First EV slot of the main frames: they fill the last aeCount[0] of the first frameCount slots.
int64_t FirstMainEvSlot(const ManualAEParamsIps2QaeT& p)
{
    return static_cast<int64_t>(p.frameCount) - static_cast<int64_t>(p.aeCount[0]);
}

int32_t RefreshExpoMin(const QelvoAe& ae, const ManualAEParamsIps2QaeT& p)
{
    if (ae.MinExpoMainBayer == -1) {
        return p.expoMin;
    }
    const int32_t cap = (p.stagger != 0) ? std::min(ae.mAeShort.expoMain, p.expoTimeStagger) : ae.mAeShort.expoMain;
    return std::max(p.expoMin, std::min(ae.MinExpoMainBayer, cap));
}

// The split gives a stagger short slot the sub base exposure, which a refresh never learns. A context
// without a usable one (a fresh context holds zeros) takes the record's stagger frame, or the new
// reference when that frame is unusable too, so the slot always gets a real exposure and EV.
void SetStaggerSubBase(QelvoAe& ae, const ManualAEParamsIps2QaeT& p)
{
    const bool staggerShort = ae.mISP.stagger != 0 || ae.staggerInPreview != 0;
    if (!staggerShort || (ae.mAeShort.isoSub > 0 && ae.mAeShort.expoSub > 0)) {
        return;
    }
    const bool frameUsable = p.isoStagger > 0 && p.expoTimeStagger > 0;
    ae.mAeShort.isoSub = frameUsable ? p.isoStagger : p.isoZslRef;
    ae.mAeShort.expoSub = frameUsable ? p.expoTimeStagger : p.expoTimeZslRef;
}

// Fills slot t of `frames` for every main frame of type t; `types` keeps the checked types.
int32_t LoadManualFrames(const ManualAEParamsIps2QaeT& p, FramePlan& frames, int32_t* types)
{
    for (uint32_t i = 0; i < p.aeCount[0]; ++i) {
        const int32_t t = p.frameTypeArray[i];
        if (t < PREVIEW_FRAME || t > LONG_FRAME) {
            QAE_LOGE("i=%d, frameType=%d is error, exit refresh manulae", static_cast<int32_t>(i), t);
            return RET_ERR;
        }
        types[i] = t;
        EVCompISOExpoTime& slot = frames.mainFrames[t];
        slot.frameType = t;
        slot.evComp =
            (t == PREVIEW_FRAME || t == NORMAL_FRAME)
                ? 0
                : CalcEvComp(p.isoArray[i], static_cast<int32_t>(p.expoTimeArray[i]), p.isoBase, p.expoTimeBase);
    }
    return RET_OK;
}

// The extra-short frame may not be brighter than the sensor's stagger frame.
void ApplyStaggerLimit(const ManualAEParamsIps2QaeT& p, FramePlan& frames)
{
    EVCompISOExpoTime& slot = frames.mainFrames[SUPER_SHORT_FRAME];
    const int64_t exposure = static_cast<int64_t>(slot.iso) * slot.expoTime;
    const int64_t staggerExposure = static_cast<int64_t>(p.isoStagger) * p.expoTimeStagger;
    if (p.stagger == 0 || exposure <= staggerExposure) {
        return;
    }
    SetFrameExposure(slot, p.isoStagger, p.expoTimeStagger);
    slot.evComp = CalcEvComp(p.isoStagger, p.expoTimeStagger, p.isoZslRef, p.expoTimeZslRef);
}

int32_t WriteMainFrames(ManualAEParamsIps2QaeT& p, const FramePlan& frames, const int32_t* types, int64_t firstSlot)
{
    for (uint32_t i = 0; i < p.aeCount[0]; ++i) {
        const EVCompISOExpoTime& slot = frames.mainFrames[types[i]];
        p.isoArray[i] = static_cast<uint16_t>(slot.iso);
        p.expoTimeArray[i] = static_cast<uint32_t>(slot.expoTime);
        const int64_t k = firstSlot + i;
        if (k > MAX_EV_SLOT) {
            LogEarlyReturn("k > 15", RET_ERR);
            return RET_ERR;
        }
        p.evArray[k] = slot.evComp;
    }
    return RET_OK;
}

int32_t ClampFrameType(int32_t t)
{
    return Clamp<int32_t>(t, PREVIEW_FRAME, LONG_FRAME);
}

} // namespace

int32_t GetFrameOrder(bool& changed, AeExpoParamT* param)
{
    if (param == nullptr || param->evArrayMain == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return RET_ERR;
    }
    AeExpoParamT& p = *param;
    if (!EvCountsValid(p)) {
        return RET_ERR;
    }
    FixShortFrameEv(p);

    const uint32_t numEV = CountDistinctEv(p.evArrayMain, p.frameNumMain);
    const EarlyExit exits[] = {
        {p.refreshManualAeFlag != 0, "aeParam->refreshManualAeFlag", RET_OK},
        {p.isoZsl == p.isoPreview && p.expoTimeZsl == p.expoTimePreview,
         "(aeParam->isoZsl == aeParam->isoPreview) && (aeParam->expoTimeZsl == aeParam->expoTimePreview)", RET_OK},
        {p.refFrameIndex != 0, "aeParam->refFrameIndex != 0", RET_OK},
        {numEV == 1u, "numEV == 1u", RET_OK},
        {numEV > MAX_DISTINCT_EV, "numEV > 4u", RET_ERR},
    };
    int32_t result = RET_OK;
    if (TakeEarlyExit(exits, sizeof(exits) / sizeof(exits[0]), result)) {
        return result;
    }
    // Only now are the two exposures known to differ.
    const int32_t evCompDelta = CalcEvComp(p.isoPreview, p.expoTimePreview, p.isoZsl, p.expoTimeZsl);
    const EarlyExit noDelta = {evCompDelta == 0, "evCompDelta == 0", RET_OK};
    if (TakeEarlyExit(&noDelta, 1, result)) {
        return result;
    }

    QAE_LOGD("refFrameIndex=%d, frameNumMain=%d, numEV=%u, frameNumSub=%d, preview[%d %d] - zsl[%d %d] = %d",
             p.refFrameIndex, p.frameNumMain, numEV, p.frameNumSub, p.expoTimePreview, p.isoPreview, p.expoTimeZsl,
             p.isoZsl, evCompDelta);
    ShiftEvs(p.evArrayMain, p.frameNumMain, p.frameType, evCompDelta);
    changed = true;

    if (p.evArraySub == nullptr) {
        LogEarlyReturn("aeParam->evArraySub == nullptr", RET_OK);
        return RET_OK;
    }
    if (p.frameNumSub == 0) {
        p.frameNumSub = p.frameNumMain;
    }
    ShiftEvs(p.evArraySub, p.frameNumSub, nullptr, evCompDelta);
    return RET_OK;
}

void PrintEvArray(bool isNew, const AeExpoParamT* param)
{
    if (param == nullptr || param->evArrayMain == nullptr) {
        return;
    }
    // A count the recomputation refuses is not read here either.
    if (!EvCountInRange(param->frameNumMain)) {
        return;
    }
    const char* prefix = isNew ? "New " : "Old ";
    PrintEvLine(prefix, "evArrayMain:[ ", param->evArrayMain, param->frameNumMain);
    if (param->evArraySub != nullptr && EvCountInRange(param->frameNumSub)) {
        PrintEvLine(prefix, "evArraySub: [ ", param->evArraySub, param->frameNumSub);
    }
}

int32_t InitRefreshManualAE(QelvoAe& ae, const ManualAEParamsIps2QaeT& param)
{
    if (!ManualArraysPresent(param)) {
        QAE_LOGE("ptr is nullptr");
        return RET_ERR;
    }
    if (param.frameCount < param.aeCount[0]) {
        LogEarlyReturn("manualAEInfo.aeCount[0] > manualAEInfo.frameCount", RET_ERR);
        return RET_ERR;
    }
    ae.mAeShort.isoMain = ae.mISP.iso = param.isoZslRef;
    ae.mAeShort.expoMain = ae.mISP.expoTime = param.expoTimeZslRef;
    ae.mISP.stagger = param.stagger;
    ae.mISP.expoMin = RefreshExpoMin(ae, param);
    ae.mISP.bandingStep = param.bandingStep;
    ae.mISP.aeLV = param.aeLV;
    // The split chooses its limits by the sensor mode's name: without it the refresh cannot go on.
    if (!CopyFixed(ae.mISP.frameInfoMode, param.frameInfoMode)) {
        QAE_LOGE("memcopy_s fail");
        return RET_ERR;
    }
    SetStaggerSubBase(ae, param);
    return RET_OK;
}

int32_t ProcessRefreshManualAE(QelvoAe& ae, ManualAEParamsIps2QaeT& param)
{
    if (!ManualArraysPresent(param)) {
        QAE_LOGE("ptr is nullptr");
        return RET_ERR;
    }
    FramePlan frames;
    if (!ClearFixed(frames)) {
        QAE_LOGE("memset_s fail");
        return RET_ERR;
    }
    QAE_LOGD("zsl_ref:(%d,%d), qelvoaeBase:(%d,%d)", param.isoZslRef, param.expoTimeZslRef, param.isoBase,
             param.expoTimeBase);
    if (param.aeCount[0] > MAX_MANUAL_FRAMES) {
        LogEarlyReturn("manualAEInfo.aeCount[0] > 15", RET_ERR);
        return RET_ERR;
    }
    int32_t types[MAX_MANUAL_FRAMES] = {};
    if (LoadManualFrames(param, frames, types) != RET_OK) {
        return RET_ERR; // LoadManualFrames has named the frame type it refused
    }
    PrintManualAeParams(param);
    GetMEFExpoAndISO(ae, frames, SplitLimitsOf(ae));
    ApplyStaggerLimit(param, frames);

    const int64_t firstSlot = FirstMainEvSlot(param);
    if (firstSlot < 0 || firstSlot > MAX_EV_SLOT) {
        LogEarlyReturn("(firstSlot < 0) || (firstSlot > 15)", RET_ERR);
        return RET_ERR;
    }
    if (WriteMainFrames(param, frames, types, firstSlot) != RET_OK) {
        return RET_ERR; // WriteMainFrames has named the slot it could not write
    }
    RefreshManualAeSubParams(param);
    return RET_OK;
}

void PrintManualAeParams(const ManualAEParamsIps2QaeT& param)
{
    const int64_t firstSlot = FirstMainEvSlot(param);
    if (!ManualArraysPresent(param) || param.aeCount[0] > MAX_MANUAL_FRAMES || firstSlot < 0 ||
        firstSlot > MAX_EV_SLOT) {
        return;
    }
    LogLine line;
    for (uint32_t i = 0; i < param.aeCount[0]; ++i) {
        const int64_t k = firstSlot + i;
        if (k > MAX_EV_SLOT) {
            return;
        }
        line.AppendFormat("(iso=%d, expo=%u, type=%d, ev=%d) ", static_cast<int32_t>(param.isoArray[i]),
                          param.expoTimeArray[i], param.frameTypeArray[i], param.evArray[k]);
    }
    PrintLine(line);
}

void RefreshManualAeSubParams(ManualAEParamsIps2QaeT& param)
{
    // Summed in 64 bits: a 32-bit sum of two host counts can wrap below the limit.
    const uint64_t mainCount = param.aeCount[0];
    const uint64_t total = mainCount + param.aeCount[1];
    if (!ManualArraysPresent(param) || mainCount > MAX_MANUAL_FRAMES || total > MAX_MANUAL_FRAMES) {
        return;
    }
    if (param.routerFrameNum == 0 || param.routerFrameNum == static_cast<uint8_t>(param.frameCount)) {
        QAE_LOGD("single router or fov, do not need to refresh subFrame expo!");
        PrintManualAeParams(param);
        return;
    }
    for (uint64_t i = 0; i < mainCount; ++i) {
        const int32_t t = ClampFrameType(param.frameTypeArray[i]);
        const uint64_t dst = mainCount + i;
        if ((t == SUPER_SHORT_FRAME || t == LONG_FRAME) && dst < total) {
            param.isoArray[dst] = param.isoArray[i];
            param.expoTimeArray[dst] = param.expoTimeArray[i];
        }
    }
    LogLine line;
    for (uint64_t i = 0; i < total; ++i) {
        line.AppendFormat("(iso=%d, expo=%u, type=%d) ", static_cast<int32_t>(param.isoArray[i]),
                          param.expoTimeArray[i], param.frameTypeArray[i]);
    }
    QAE_LOGD("Main-Aux expo params:%s", line.Text());
}

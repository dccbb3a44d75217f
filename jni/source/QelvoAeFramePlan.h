// The frame plan of one capture while the library decides it: the frames of both cameras, the
// SuperNight list and the flags the host reads. It starts as a copy of the host's record, so the
// parts no step writes keep the host's bytes; the steps write only the plan, and WritePlan writes
// it into the host's record once, at the end of the call.
#ifndef QELVO_QELVO_AE_FRAME_PLAN_H
#define QELVO_QELVO_AE_FRAME_PLAN_H

#include "QelvoAEV2.h"

struct FramePlan {
    EVCompISOExpoTime mainFrames[QAE_FRAME_SLOTS];
    EVCompISOExpoTime subFrames[QAE_FRAME_SLOTS];
    SuperNightFrameT superNightFrames[QAE_SUPER_NIGHT_FRAMES];
    int32_t ellipFlag;
    uint8_t aeTarget;
    uint8_t curLuma;
    uint8_t isEllipSNight;
    uint8_t redOverExpo;
};

// The fields the plan and the record share, listed once for both directions. Inline: every
// capture copies them twice, and a copy the compiler sees whole costs a few moves.
template <typename From, typename To> void CopyPlanFields(const From& from, To& to)
{
    for (int i = 0; i < QAE_FRAME_SLOTS; ++i) {
        to.mainFrames[i] = from.mainFrames[i];
        to.subFrames[i] = from.subFrames[i];
    }
    for (int i = 0; i < QAE_SUPER_NIGHT_FRAMES; ++i) {
        to.superNightFrames[i] = from.superNightFrames[i];
    }
    to.ellipFlag = from.ellipFlag;
    to.aeTarget = from.aeTarget;
    to.curLuma = from.curLuma;
    to.isEllipSNight = from.isEllipSNight;
    to.redOverExpo = from.redOverExpo;
}

// The plan as the host's record holds it.
inline FramePlan PlanOf(const AeOutputData& record)
{
    FramePlan plan;
    CopyPlanFields(record, plan);
    return plan;
}

// The one place that writes the plan's fields into the host's record; the EXIF area, the
// statistics pointer and the reserved bytes stay as they are.
inline void WritePlan(const FramePlan& plan, AeOutputData& record)
{
    CopyPlanFields(plan, record);
}

// One frame's exposure, written as a pair; its frame type and EV stay.
inline void SetFrameExposure(EVCompISOExpoTime& frame, int32_t iso, int32_t expoTime)
{
    frame.iso = iso;
    frame.expoTime = expoTime;
}

#endif

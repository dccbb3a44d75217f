// The frame plan's copies from and into the host's record.
#include "QelvoAeFramePlan.h"

#include <algorithm>
#include <iterator>

namespace {

// The fields the plan and the record share, listed once for both directions.
template <typename From, typename To> void CopyPlanFields(const From& from, To& to)
{
    std::copy(std::begin(from.mainFrames), std::end(from.mainFrames), std::begin(to.mainFrames));
    std::copy(std::begin(from.subFrames), std::end(from.subFrames), std::begin(to.subFrames));
    std::copy(std::begin(from.superNightFrames), std::end(from.superNightFrames), std::begin(to.superNightFrames));
    to.ellipFlag = from.ellipFlag;
    to.aeTarget = from.aeTarget;
    to.curLuma = from.curLuma;
    to.isEllipSNight = from.isEllipSNight;
    to.redOverExpo = from.redOverExpo;
}

} // namespace

FramePlan PlanOf(const AeOutputData& record)
{
    FramePlan plan;
    CopyPlanFields(record, plan);
    return plan;
}

void WritePlan(const FramePlan& plan, AeOutputData& record)
{
    CopyPlanFields(plan, record);
}

#include "QelvoAe.h"

#include "ohos_log.h"

// Placeholder until the capture intake lands.
int32_t SetFrameIsoExpo(const CommonInParamT& /*inParamCommon*/, const FrameInParamT* /*inParamFrames*/,
                        AeOutputData& /*outParam*/)
{
    QAE_LOGE("run func fail");
    return RET_ERR;
}

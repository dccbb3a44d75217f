#include "QelvoAeAiraw.h"

#include "ohos_log.h"

// Placeholder until the AIRAW path lands.
int32_t SetAIRAWExpo(const CommonInParamT& /*inParamCommon*/, const FrameInParamT* /*inParamFrames*/,
                     AeOutputData& /*outParam*/)
{
    QAE_LOGE("AIRAW capture is not available yet");
    return RET_ERR;
}

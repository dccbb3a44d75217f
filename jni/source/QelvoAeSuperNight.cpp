#include "QelvoAeSuperNight.h"

#include "ohos_log.h"

// This build does not compute SuperNight captures: refuse them rather than hand
// the host a frame plan nobody decided.
int32_t SetSuperNightExpo(AeOutputData& /*out*/)
{
    QAE_LOGE("SuperNight capture is not supported by this build, snapShotMode=%d", g_pQelvoAe->mISP.snapShotMode);
    return RET_ERR;
}

#include "QelvoAeOzMoonExpo.h"

#include "ohos_log.h"

// This build does not compute OzMoon captures: refuse them rather than hand
// the host a frame plan nobody decided.
int32_t SetOzMoonExpo(AeOutputData& /*out*/)
{
    QAE_LOGE("OzMoon capture is not supported by this build, snapShotMode=%d", g_pQelvoAe->mISP.snapShotMode);
    return RET_ERR;
}

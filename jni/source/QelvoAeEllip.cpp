#include "QelvoAeEllip.h"

#include "ohos_log.h"

// This build does not compute Ellip captures: refuse them rather than hand
// the host a frame plan nobody decided.
int32_t SetEllipExpo(AeOutputData& /*out*/)
{
    QAE_LOGE("Ellip capture is not supported by this build, snapShotMode=%d", g_pQelvoAe->mISP.snapShotMode);
    return RET_ERR;
}

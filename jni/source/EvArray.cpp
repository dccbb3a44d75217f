#include "EvArray.h"

#include "ohos_log.h"

// Placeholders until the EV-array area lands: they refuse the call.
int32_t GetFrameOrder(bool& /*changed*/, AeExpoParamT* /*param*/)
{
    QAE_LOGE("GetFrameOrder is not available");
    return RET_ERR;
}

void PrintEvArray(bool /*isNew*/, const AeExpoParamT* /*param*/) {}

int32_t InitRefreshManualAE(const ManualAEParamsIps2QaeT& /*param*/)
{
    QAE_LOGE("InitRefreshManualAE is not available");
    return RET_ERR;
}

int32_t ProcessRefreshManualAE(ManualAEParamsIps2QaeT& /*param*/)
{
    return RET_ERR;
}

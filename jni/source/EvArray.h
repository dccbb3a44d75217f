#ifndef QELVO_EV_ARRAY_H
#define QELVO_EV_ARRAY_H

#include "QelvoAeTypes.h"

// EV array recomputation for the preview / ZSL exposures.
int32_t GetFrameOrder(bool& changed, AeExpoParamT* param);
void PrintEvArray(bool isNew, const AeExpoParamT* param);

// Manual AE refresh around a new reference exposure.
int32_t InitRefreshManualAE(const ManualAEParamsIps2QaeT& param);
int32_t ProcessRefreshManualAE(ManualAEParamsIps2QaeT& param);

#endif

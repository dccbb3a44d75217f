// EV array and manual AE refresh, the two host calls outside a capture.
#ifndef QELVO_EV_ARRAY_H
#define QELVO_EV_ARRAY_H

#include "QelvoAeTypes.h"

// EV array recomputation for the preview / ZSL exposures. Works on the record alone.
// Shifts the non-reference EVs by the preview-to-ZSL EV difference; `changed` is set when it did.
int32_t GetFrameOrder(bool& changed, AeExpoParamT* param);
// Logs the main (and, when present, the sub) EV array, prefixed "New " or "Old ".
void PrintEvArray(bool isNew, const AeExpoParamT* param);

// Manual AE refresh around a new reference exposure, in the live context.
// Checks the record and loads the reference, stagger and sensor state into the context.
int32_t InitRefreshManualAE(QelvoAe& ae, const ManualAEParamsIps2QaeT& param);
// Re-splits every main frame around the new reference and writes ISO, time and EV back.
int32_t ProcessRefreshManualAE(QelvoAe& ae, ManualAEParamsIps2QaeT& param);
// Logs ISO, time, type and EV slot of every main frame.
void PrintManualAeParams(const ManualAEParamsIps2QaeT& param);
// Hands the main frames' extra-short and long exposures to the matching sub frames.
void RefreshManualAeSubParams(ManualAEParamsIps2QaeT& param);

#endif

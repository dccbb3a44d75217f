// Context initialisation shared by the entry points (the full load of InitQelvoAEAlgo and the
// reduced one of RefreshManualAE) and the capture below SetFrameExpo's boundary.
#ifndef QELVO_ALGO_INTERFACE_H
#define QELVO_ALGO_INTERFACE_H

#include "QelvoAeTypes.h"

// Full initialisation of a freshly created context: defaults, tuning file, exposure tables.
bool Init(QelvoAe& ae, const char* filePath);
// SetFrameExpo on a context that exists: the records' checks (CheckErro), then the frame driver.
// The entry calls it on the library's one context; a test or fuzzer may hand it one of its own.
int32_t RunFrameExpo(QelvoAe& ae, const CommonInParamT* inParamCommon, const FrameInParamT* inParamFrames,
                     AeOutputData* outParam);
// Creates the context with the reduced parameter load unless one exists already.
int32_t InitQelvoAeSimple(const char* filePath);

#endif

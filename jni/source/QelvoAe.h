#ifndef QELVO_QELVO_AE_H
#define QELVO_QELVO_AE_H

#include "QelvoAeTypes.h"

// Per-capture driver called by SetFrameExpo once the records are validated.
int32_t SetFrameIsoExpo(const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                        AeOutputData& outParam);

#endif

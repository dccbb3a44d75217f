#ifndef QELVO_QELVO_AE_AIRAW_H
#define QELVO_QELVO_AE_AIRAW_H

#include "QelvoAeTypes.h"

// AIRAW entry: every snapshot mode without a capture mode of its own.
int32_t SetAIRAWExpo(const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames, AeOutputData& outParam);

// BEGIN airaw-entry declarations (entry, gating, base exposure, frame EVs)
// END airaw-entry declarations

// BEGIN airaw-split declarations (EV to ISO/time split, banding, presets, final checks)
// END airaw-split declarations

#endif

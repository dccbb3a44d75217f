#ifndef QELVO_QELVO_AE_AIRAW_H
#define QELVO_QELVO_AE_AIRAW_H

#include "QelvoAeTypes.h"

// AIRAW entry: every snapshot mode without a capture mode of its own.
int32_t SetAIRAWExpo(const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames, AeOutputData& outParam);

// BEGIN airaw-entry declarations (entry, gating, base exposure, frame EVs)
// END airaw-entry declarations

// BEGIN airaw-split declarations (EV to ISO/time split, banding, presets, final checks)
// Splits every frame's EV into ISO and exposure time around mAeShort (main camera).
void GetMEFExpoAndISO(AeOutputData& outParam);
// Long-frame ISO and time (mainFrames[4]); ev in whole EVs, clipRef the ISP main exposure time.
void GetLongFrameExpo(AeOutputData& outParam, int32_t longFrmTimeMax, float ev, int32_t clipRef);
int32_t GetMefLongFrmTimeMax();
bool JudgeNeedNormalizedExpo(int32_t frameIdx);
// Dual camera: main split, then the sub camera's frames. 0 or -1.
int32_t GetFovExpoAndISO(AeOutputData& outParam);
void ProcessBandingAiraw(AeOutputData& outParam, int32_t frameIdx, int32_t bandingValue);
void ProcessBandingAirawFov(AeOutputData& outParam, int32_t frameIdx);
void PresetISOExpoOut(AeOutputData& outParam, int32_t frameIdx);
// Always 0.
int32_t CheckFinalAE(AeOutputData& outParam);
// Each works on five consecutive frame entries (mainFrames or subFrames).
void ReSetEvToNormal(EVCompISOExpoTime* frames);
void CheckEvArray(EVCompISOExpoTime* frames);
void CheckAEParams(EVCompISOExpoTime* frames);
// END airaw-split declarations

#endif

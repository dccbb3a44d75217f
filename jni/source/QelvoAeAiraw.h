#ifndef QELVO_QELVO_AE_AIRAW_H
#define QELVO_QELVO_AE_AIRAW_H

#include "QelvoAeTypes.h"

// AIRAW entry: every snapshot mode without a capture mode of its own.
int32_t SetAIRAWExpo(const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames, AeOutputData& outParam);

// BEGIN airaw-entry declarations (entry, gating, base exposure, frame EVs)
// mAirawMode: 2 single camera, 5 dual camera (FOV, only with a usable sub exposure).
void GetAirawMode();
// Falls back to the single-camera mode when the sub camera has no exposure.
void AirawDualExpoException();
// May turn a configured pass-through (useQae 0) into the own path, or force pass-through.
void CheckUseQelvoAE(int32_t& useQae);
// The library's own frame plan; the input records are not read.
int32_t SetAIRAWExpoQAE(const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                        AeOutputData& outParam);
// Base (normal-frame) exposure mAeShort of both cameras.
void GetAeShort();
// airawMinEV / airawMaxEV: the EV range reachable from the ISP's current exposure.
void CalcThValueAiraw();
// Final EVs of the long, extra-short and short frame; 0 or -1.
int32_t CalcAirawEvColor(int32_t& longFrmEv, int32_t& exShortFrmEv, int32_t& shortFrmEv);
int32_t GetShortLongFrameEv(int32_t& longFrmEv, int32_t& exShortFrmEv);
int32_t GetLongExpoEv(int32_t underRatio, int32_t overRatio, int32_t& ev, int32_t maxEv);
int32_t GetShortExpoEv(int32_t underRatio, int32_t overRatio, int32_t& ev, int32_t minEv, const int32_t (&table)[7][7]);
// Face add EV (>= 0) of a high-dynamic-range scene; sets addEvFlag when it evaluates one.
int32_t SetEvOfHighHdrFace();
void RedOverExpoAdjust(int32_t staggerGapEv, int32_t evMin, int32_t& exShortFrmEv, int32_t& longFrmEv);
// Row of an n x n EV table (row-major) for selector x on the ascending scale: the rows around x
// blended by a 0..256 weight. row must hold n entries; 0, or -1 when a row copy fails.
int32_t InterpEvTabRow(int32_t x, const int32_t* scale, const int32_t* table, int32_t n, int32_t* row);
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

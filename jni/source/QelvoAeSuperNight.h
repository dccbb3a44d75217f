// SuperNight: the long multi-frame night capture (snapshot mode 12). The five main frames are
// computed the AIRAW way or the Ellip way by algorithm tag, then expanded into the frame list
// of up to 16 entries that the host captures in order, and reshaped for manual and tripod use.
#ifndef QELVO_AE_SUPER_NIGHT_H
#define QELVO_AE_SUPER_NIGHT_H

#include "QelvoAeTypes.h"

// ---- driver and frame list ----
// Capture-mode entry; 0, or -1 when the frame list cannot be built.
int32_t SetSuperNightExpo(AeOutputData& out);
// Scene ratios, EV range, algorithm tag and base exposure; frame types of the five main frames.
void CalcCommonParams(AeOutputData& out);
// airawMinEV / airawMaxEV: the EV range reachable from the ISP exposure (the minimum not limited to 0).
void CalcEvRangeSuperNight();
// algoTag from light value, HDR flag, camera and Ellip state; out is passed on to JudgeEllipState.
void CalcAlgoTagSuperNight(AeOutputData& out);
// Representative temperature (degrees) of an escape level, for the escape-level override.
int32_t EscapeLevel2Tempera(int32_t escapeLevel);
// Temperature escape level 0..2 of a device temperature (degrees).
int32_t Tempera2EscapeLevel(int32_t temperature);
// Main frames of tags 0..3: AIRAW EVs, ISO/time split, banding correction; 0 or -1.
int32_t CalcAirawExpo(AeOutputData& out);
// Main frames of tags 4 and 5 by Ellip level with the SuperNight caps; always 0.
int32_t CalcEllipExpo(AeOutputData& out);
// Clears superNightFrames and fills it from the frame-order row; count is the number filled. 0 or -1.
int32_t GetFrmArray(AeOutputData& out, int32_t& count);
// Resets every entry whose ISO x exposure disagrees with its EV (against entry 0) to entry 0.
void CheckFrmArray(AeOutputData& out);
// Logs the EV, ISO and exposure of the first count entries of the frame list.
void PrintFrameInfo(const AeOutputData& out, int32_t count);

// ---- manual and tripod adjustments of the frame list (entry 0 is the reference) ----
// Developer overrides of the manual ISO, manual total exposure and tripod flag.
void AdbCmdSuperNight();
// Every entry takes the manual ISO at its own exposure product; darker entries lower the ISO by their EV.
void ProcessIsoManual(AeOutputData& out, int32_t& count, int32_t iso);
// Spreads a manual total exposure (us) over the entries, keeping their ratios where the last entry allows.
void ProcessExpoManual(AeOutputData& out, int32_t& count, int32_t total);
// Manual ISO and total exposure together; may raise count to 16.
void ProcessIsoExpoManual(AeOutputData& out, int32_t& count, int32_t iso, int32_t total);
// A still device trades ISO for exposure down to ISO 100, within two seconds per frame.
void ProcessTripod(AeOutputData& out, int32_t& count);

#endif

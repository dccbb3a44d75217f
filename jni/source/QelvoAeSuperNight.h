// SuperNight: the long multi-frame night capture (snapshot mode 12). The five main frames are
// computed the AIRAW way or the Ellip way by algorithm tag, then expanded into the frame list
// of up to 16 entries that the host captures in order, and reshaped for manual and tripod use.
// Each step below says what it reads and leaves for the next; members are in QelvoAeTypes.h.
#ifndef QELVO_AE_SUPER_NIGHT_H
#define QELVO_AE_SUPER_NIGHT_H

#include "QelvoAeTypes.h"

// ---- driver and frame list ----
// Capture-mode entry: main frames, frame list, manual or tripod reshaping, EV check, in this
// order. Writes out.mainFrames, out.superNightFrames, out.isEllipSNight and EXIF_TRIPOD.
// 0, or -1 when the frame list cannot be cleared.
int32_t SetSuperNightExpo(QelvoAe& ae, FramePlan& out);
// Histogram ratios (CalcOverUnderRatio on mHdrpStat[0]), EV range, algoTag and the base
// exposure mAeShort (GetAeShort); sets the frame types of out.mainFrames[0..4] with EV 0 and
// out.isEllipSNight.
void CalcCommonParams(QelvoAe& ae, FramePlan& out);
// The EV range from mISP (iso, expoTime, expoMin, maxISO) and RHDRISOTable50HZ[0]: writes
// airawMinEV (not limited to 0), airawMaxEV and EXIF_MIN_EV / EXIF_MAX_EV.
void CalcEvRangeSuperNight(QelvoAe& ae);
// algoTag from mISP.aeLV, mISP.isHdr, CameraID, ellipState (JudgeEllipState, which out is passed
// on to) and overRatioEllip; tag 5 clears mISP.isHdr. The escape-level, light-value and HDR
// overrides may rewrite mISP.temperature, aeLV and isHdr first.
void CalcAlgoTagSuperNight(QelvoAe& ae, FramePlan& out);
// Representative temperature (degrees) of an escape level, for the escape-level override.
int32_t EscapeLevel2Tempera(int32_t escapeLevel);
// Temperature escape level 0..2 of a device temperature (degrees) by TempEscapeLev1/2.
int32_t Tempera2EscapeLevel(const QelvoAe& ae, int32_t temperature);
// Main frames of tags 0..3 around mAeShort: long and extra-short EVs (GetShortLongFrameEv, which
// reads the ratios and the EV range above), ISO/time split, banding correction and presets.
// Writes out.mainFrames, mAirawMode and the banding value (EXIF word and statistics). 0 or -1.
int32_t CalcAirawExpo(QelvoAe& ae, FramePlan& out);
// Main frames of tags 4 and 5 by Ellip level, with the SuperNight normal and long caps; writes
// out.mainFrames, mEllipMode and the Ellip EXIF words (GetEllipLevel). Always 0.
int32_t CalcEllipExpo(QelvoAe& ae, FramePlan& out);
// Clears out.superNightFrames and fills it from out.mainFrames by the frame-order row of algoTag,
// or of the escape level of mISP.temperature (rows counted back from AlgoTagNum, by mISP.isHdr);
// count is the number filled (0 for a row outside the table or naming no main frame). 0 or -1.
int32_t GetFrmArray(const QelvoAe& ae, FramePlan& out, int32_t& count);
// Resets every entry of out.superNightFrames (up to the first without ISO) whose ISO x exposure
// disagrees with its EV against entry 0 by more than 10 thousandths to entry 0 at EV 0.
void CheckFrmArray(FramePlan& out);
// Logs the EV, ISO and exposure of the first count entries of out.superNightFrames.
void PrintFrameInfo(const FramePlan& out, int32_t count);

// ---- manual and tripod adjustments of the frame list ----
// They work on the first count entries of out.superNightFrames, entry 0 the reference, and keep
// a reshaped exposure within mISP.expoMin and two seconds.

// Developer overrides of mISP.isoManual (aeMinISO..mISP.maxISO), mISP.expoManual and tripod.
void AdbCmdSuperNight(QelvoAe& ae);
// Every entry takes the manual ISO at its own exposure product; entries darker than entry 0
// lower the ISO by their EV instead (not below aeMinISO).
void ProcessIsoManual(const QelvoAe& ae, FramePlan& out, int32_t& count, int32_t iso);
// Spreads a manual total exposure (us) over the entries, keeping their ratios while the longest
// entry fits two seconds, else in equal exposures (up to 16 entries, ISO within aeMinISO..
// mISP.maxISO); count is not changed.
void ProcessExpoManual(const QelvoAe& ae, FramePlan& out, int32_t& count, int32_t total);
// Manual ISO and total exposure together: EV-0 entries take the manual pair, the others keep
// their brightness relation to entry 0; may raise count to 16.
void ProcessIsoExpoManual(const QelvoAe& ae, FramePlan& out, int32_t& count, int32_t iso, int32_t total);
// A still device trades ISO for exposure down to ISO 100, within two seconds per frame; the
// last entry takes entry 0's new ISO.
void ProcessTripod(const QelvoAe& ae, FramePlan& out, int32_t& count);

#endif

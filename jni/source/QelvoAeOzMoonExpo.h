// Moon capture (snapshot mode OZ_MOON): a five-frame bracket metered on the sub camera.
#ifndef QELVO_AE_OZ_MOON_EXPO_H
#define QELVO_AE_OZ_MOON_EXPO_H

#include "QelvoAeTypes.h"

// Capture-mode entry: passes the ISP's plan through or computes the frames; 0 or -1.
int32_t SetOzMoonExpo(AeOutputData& out);
// May turn a configured pass-through (use 0) into the own path, or force pass-through.
void CheckUseQaeMoon(int32_t& use);
// The library's own moon plan: frame EVs, base exposure, then the ISO/time split; 0 or -1.
int32_t SetOzMoonExpoQAE(AeOutputData& out);
// Ratios of the moon histogram, the EV range and the long/short EVs written into the main frames.
int32_t CalcOzMoonEv(int32_t& longEv, int32_t& shortEv, AeOutputData& out);
// airawMinEV / airawMaxEV: the EV range both cameras reach from their current exposures.
void CalcThValueOzMoon();
// Long EV, then short EV (never below -3000); 0 or -1.
int32_t GetOzMoonShortLongFrameEv(int32_t& longEv, int32_t& shortEv);
// Table stages, each recording its EXIF words and statistics fields; 0, or -1 (nothing written)
// when a row copy fails. Long: rows by the under ratio, within OzMoonLongExpoEV and maxEv.
int32_t GetOzMoonLongExpoEv(int32_t underRatio, int32_t overRatio, int32_t& longEv, int32_t maxEv);
// Short: rows by the over ratio, a darkening within OzMoonShortExpoEV and minEv.
int32_t GetOzShortExpoEv(int32_t underRatio, int32_t overRatio, int32_t& shortEv, int32_t minEv,
                         const int32_t (&table)[7][7]);
// mAeShort of both cameras from the sub camera's ISP exposure.
void GetOzMoonAeShort();
// The sub camera's exposure product expressed for the main camera.
float GetLumaValue();
// Replaces iso/expo by the 50 Hz table exposure of the metered light, traded on a tripod.
void SetOzMoonExpoTab(int32_t& iso, int32_t& expo);
// On a tripod a high ISO is traded for up to three times the exposure (at most 0.4 s).
void ProcessOzMoonTripod(int32_t& iso, int32_t& expo);

#endif

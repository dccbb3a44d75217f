// Moon capture mode (snapshot mode 10, OZ_MOON): a five-frame bracket (preview, two equal short
// frames, normal, long) metered on the sub camera. The EVs come from the moon histogram, the base
// exposure from the 50 Hz table, the ISO/time split from AIRAW's GetMEFExpoAndISO.
// Each step below says what it reads and leaves for the next; members are in QelvoAeTypes.h.
#ifndef QELVO_AE_OZ_MOON_EXPO_H
#define QELVO_AE_OZ_MOON_EXPO_H

#include "QelvoAeConstants.h"
#include "QelvoAeTypes.h"

// The Moon row of the mode table (QelvoAeModes.h) decides mUseQaeOzMoon (callQAEForOzMoon; a
// configured pass-through computes anyway when mISP.baseAe.baseAeMode differs from
// mISP.snapShotMode), then passes the ISP's main frames through or calls SetOzMoonExpoQAE.
// The library's own moon plan: refuses a capture without a positive exposure on both cameras or
// with an unusable mISP.baseAe.aeSyncRatio (nothing written then); else frame EVs, base exposure
// (mAeShort), then the ISO/time split. Writes out.mainFrames 0..4, EXIF words 0-3 and 17-20 and
// the statistics fields evLongTab..shortExpoEV1. 0 or -1.
int32_t SetOzMoonExpoQAE(QelvoAe& ae, FramePlan& out);
// Measures the moon histogram (CalcOverUnderRatio on mHdrpStat[0].statistics.moonHist) and the EV
// range, chooses the long and short EVs and writes frame types and EVs of out.mainFrames 0..4
// (none when a table stage fails). 0 or -1.
int32_t CalcOzMoonEv(QelvoAe& ae, int32_t& longEv, int32_t& shortEv, FramePlan& out);
// The EV range both cameras reach from their current exposures: reads mISP (iso, expoTime,
// expoMin, maxISO and the sub's isoSub, expoSub, expoMinSub, maxISOSub) and RHDRISOTable50HZ[0];
// writes airawMinEV (never above 0), airawMaxEV and EXIF_MIN_EV / EXIF_MAX_EV.
void CalcThValueOzMoon(QelvoAe& ae);
// Long EV, then short EV from the tables (underRatioRaw, overRatioRaw, airawMaxEV, airawMinEV);
// the short EV ends within [-3000, 0], also after a failed short stage. 0 or -1.
int32_t GetOzMoonShortLongFrameEv(QelvoAe& ae, int32_t& longEv, int32_t& shortEv);
// The Moon long EV: GetTableLongExpoEv over OzMoonlongExpoEvTab, capped by OzMoonLongExpoEV.
int32_t GetOzMoonLongExpoEv(QelvoAe& ae, int32_t underRatio, int32_t overRatio, int32_t& longEv, int32_t maxEv);
// Short EV from `table`, rows by the over ratio, columns by the under ratio (the reverse of the
// long table): the darkest of the table and the light-value term, plus the red EV (overExpoR,
// mISP curLuma, aeTarget, rowDepth), within [OzMoonShortExpoEV, 0] and then [minEv, 0]; records
// the decision (RecordShortExpoEv). 0, or -1 (nothing written) when a row copy fails. Unlike the
// AIRAW short EV (GetShortExpoEv) it reads its own ratio scales, always adds the red EV and has no
// face terms and no Moon-day ceiling, so the two stay separate.
int32_t GetOzShortExpoEv(QelvoAe& ae, int32_t underRatio, int32_t overRatio, int32_t& shortEv, int32_t minEv,
                         const ShortEvTable& table);
// Base exposure of both cameras from the sub camera's ISP exposure (mISP.isoSub, expoSub, with
// the developer overrides within 50..maxISOSub and expoMinSub..0.5 s): writes mAeShort.
void GetOzMoonAeShort(QelvoAe& ae);
// The sub camera's exposure product (mISP.isoSub x expoSub) expressed for the main camera: times
// mISP.baseAe.aeSyncRatio unless that is 0.
float GetLumaValue(QelvoAe& ae);
// Replaces iso/expo by the 50 Hz table exposure (RHDRISOTable50HZ, RHDRExpoTable50HZ,
// mRHDRLvTab50HZ) of GetLumaValue's light, at most ISO 3200 and at least 100 us; traded on a
// tripod (tripod).
void SetOzMoonExpoTab(QelvoAe& ae, int32_t& iso, int32_t& expo);
// Above ISO 500 trades ISO for up to three times the exposure (at most 0.4 s, ISO not below 500).
void ProcessOzMoonTripod(int32_t& iso, int32_t& expo);

#endif

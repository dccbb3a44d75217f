// Frame driver and scene measurements: one capture's intake into the context, the normalised ISP
// snapshot mISP, the Qcom luma, the histogram ratios and the red over-exposure every capture mode
// reads, the dispatch to the mode, and the diagnostic dumps. Members are in QelvoAeTypes.h.
#ifndef QELVO_QELVO_AE_H
#define QELVO_QELVO_AE_H

#include "QelvoAeTypes.h"

// True when `part` occurs in the name; never reads past the 32 bytes even without a NUL.
bool NameContains(const char (&name)[QAE_NAME_LEN], const char* part);
// True when the product code selects the Qcom ISP path (3072-block grid, own luma).
bool IsQcomProduct(const QelvoAe& ae);

// ---- frame driver ----
// Per-capture driver called by SetFrameExpo once the records are validated: takes the plan from
// the host's record, clears its frames and the EXIF area, runs SetFrameExpoForXELIISP on it and
// writes the plan into the record, whether the capture succeeded or not. 0 or -1.
int32_t SetFrameIsoExpo(QelvoAe& ae, const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                        AeOutputData& outParam);
// Zeroes the plan's frame arrays and the EXIF area; everything else keeps the host's bytes.
int32_t InitOutPutData(FramePlan& plan, AeExifAreaT& exif);
// The capture pipeline: intake, Qcom luma, normalisation, red over-exposure, capture mode, then
// the records read from the plan (the EXIF area, the statistics buffer handed to the host).
int32_t SetFrameExpoForXELIISP(QelvoAe& ae, const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                               FramePlan& plan, AeExifAreaT& exif, uint8_t*& statInfo);
// mISP's metadata fields from AeMetaData; maxISO is MaxISOForQae, a zero expoMinSub AirawExpoMinSub.
void GetIspInfoFromMeta(QelvoAe& ae, const AeMetaData& meta);
// mISP's frame fields from the first FrameInParamT (the stagger sub exposure replaces the sub
// one when mISP.stagger). 0, or -1 when a name cannot be copied.
int32_t GetIspInfoFromInParam(QelvoAe& ae, const FrameInParamT* inParamFrame);
// captureFrameNum, tripod, mAlgoType, the statistics copy mHdrpStat[0], commonInfo, mFaceInfo,
// mFaceNum and mTouched. 0 or -1.
int32_t GetInformation(QelvoAe& ae, const FrameInParamT* inParamFrame, const CommonInParamT& inParamCommon);
bool IsNotTouched(const QelvoAe& ae);
// mTouched from mISP.touchRect.
void CheckTouch(QelvoAe& ae);
// mISP.seamless and mISP.expoRatioForSeamless (SeamlessRatio* keys, mISP.frameInfoMode), then
// mISP.iso scaled by that ratio.
void ExpoChangeSeamless(QelvoAe& ae);
// mISP.snapShotMode 12 for a night capture (OpenNewSuperNight) and 14 for a stagger one, on
// products newer than the old-product code.
void UpdateSnapShot(QelvoAe& ae);
// mISP.expoMin by sensor mode (MinExpoMain* keys), mISP.expoTime raised to it, main and sub
// swapped when the ISP delivered them in the other order (CameraID, mISP.*CamInfo).
void UpdateMinExpo(QelvoAe& ae);
// Stagger plausibility: clears mISP.stagger without a usable sub exposure, or when the sub frame
// is the preview's own (then staggerInPreview = 1).
void CheckInputParams(QelvoAe& ae);

// ---- scene measurement ----
// Qcom only: AE target from the LV curve and the current luma from the Bayer grid.
void GetTargetCurLumaQcom(QelvoAe& ae, const FrameInParamT* inParamFrame, FramePlan& outParam);
// Centre- and contrast-weighted luma (0..255) of the 64 x 48 grid of the frame's Bayer statistics.
int CalCurLuma(const QelvoAe& ae, const FrameInParamT* inParamFrame);
// 16 x 16 block means of a width x height grid of sums, each shifted down to 8 bits.
void MeanDownSampleU8(const uint32_t* src, uint8_t* dst, int width, int height);
// Sum of a rows x (width / 16) patch starting at src[start]; 0 for a null source.
uint32_t CalSumMatrix(const uint32_t* src, int width, int rows, int unused, int start);
// Writes overRatioRaw, underRatioRaw, overRatioEllip, histTotal and ratioBase from a 256-bin histogram.
void CalcOverUnderRatio(QelvoAe& ae, const uint32_t* hist);

// ---- red over-exposure ----
// Unless front camera or isOpenAwb 0: clears and recounts rHist, awbBlock and overExpoR from the
// grid (RedOverExpoXeli) and sets outParam.redOverExpo in a bright (RedProtectLvTh), high-DR
// (RedProtectDrTh) scene. 0 or -1.
int32_t CalAwbInfo(QelvoAe& ae, const AWBStatistics& awbStat, FramePlan& outParam);
// Counts the blocks past the ChOver* limits (Lite limits with mISP.isHdr, lowered for stagger)
// into overExpoR and raises redOverMaxR/G/B/Y.
void RedOverExpoXeli(QelvoAe& ae, const AWBStatistics& awbStat, uint32_t gainR, uint32_t gainDiv, uint32_t gainB);

// ---- ISO floor ----
// No frame is given an ISO below the tuning's aeMinISO. A floor taken in float stays in float
// (the caller truncates), so the comparison is the same one the integer form makes.
inline int32_t AtLeastMinIso(const QelvoAe& ae, int32_t iso)
{
    return iso > ae.aeMinISO ? iso : ae.aeMinISO;
}
inline float AtLeastMinIsoF(const QelvoAe& ae, float iso)
{
    const float floor = static_cast<float>(ae.aeMinISO);
    return iso > floor ? iso : floor;
}

// ---- dumps ----
void PrintInputParams(const QelvoAe& ae, const FrameInParamT* inParamFrame);
// File dumps behind the debug properties; the records are read in place, not copied to the stack.
void PrintRawHist(const AeStatistics& stat);
void PrintBayerGrid(const QelvoAe& ae, const AWBStatistics& awbStat);
void PrintFinalResult(const QelvoAe& ae, const FramePlan& outParam);

#endif

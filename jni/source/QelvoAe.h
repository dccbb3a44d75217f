#ifndef QELVO_QELVO_AE_H
#define QELVO_QELVO_AE_H

#include "QelvoAeTypes.h"

// True when `part` occurs in the name; never reads past the 32 bytes even without a NUL.
bool NameContains(const char (&name)[QAE_NAME_LEN], const char* part);
// True when the product code selects the Qcom ISP path (3072-block grid, own luma).
bool IsQcomProduct();

// ---- frame driver ----
// Per-capture driver called by SetFrameExpo once the records are validated.
int32_t SetFrameIsoExpo(const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                        AeOutputData& outParam);
// Zeroes the frame arrays and the EXIF area; everything else keeps the host's bytes.
int32_t InitOutPutData(AeOutputData& outParam);
int32_t SetFrameExpoForXELIISP(const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                               AeOutputData& outParam);
void GetIspInfoFromMeta(const AeMetaData& meta);
int32_t GetIspInfoFromInParam(const FrameInParamT* inParamFrame);
int32_t GetInformation(const FrameInParamT* inParamFrame, const CommonInParamT& inParamCommon);
bool IsNotTouched();
void CheckTouch();
void ExpoChangeSeamless();
void UpdateSnapShot();
void UpdateMinExpo();
void CheckInputParams();

// ---- scene measurement ----
// Qcom only: AE target from the LV curve and the current luma from the Bayer grid.
void GetTargetCurLumaQcom(const FrameInParamT* inParamFrame, AeOutputData& outParam);
// Centre- and contrast-weighted luma (0..255) of the 64 x 48 grid of the frame's Bayer statistics.
int CalCurLuma(const FrameInParamT* inParamFrame);
// 16 x 16 block means of a width x height grid of sums, each shifted down to 8 bits.
void MeanDownSampleU8(const uint32_t* src, uint8_t* dst, int width, int height);
// Sum of a rows x (width / 16) patch starting at src[start]; 0 for a null source.
uint32_t CalSumMatrix(const uint32_t* src, int width, int rows, int unused, int start);
// Writes overRatioRaw, underRatioRaw, overRatioEllip, histTotal and ratioBase from a 256-bin histogram.
void CalcOverUnderRatio(const uint32_t* hist);

// ---- red over-exposure ----
int32_t CalAwbInfo(const AWBStatistics& awbStat, AeOutputData& outParam);
void RedOverExpoXeli(const AWBStatistics& awbStat, uint32_t gainR, uint32_t gainDiv, uint32_t gainB);

// ---- dumps ----
void PrintInputParams(const FrameInParamT* inParamFrame);
// File dumps behind the debug properties; the records are read in place, not copied to the stack.
void PrintRawHist(const AeStatistics& stat);
void PrintBayerGrid(const AWBStatistics& awbStat);
void PrintFinalResult(const AeOutputData& outParam);

#endif

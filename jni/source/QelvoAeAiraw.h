// AIRAW capture mode, the default: a normal frame with a long, a short and an extra-short frame
// around it, for one camera or two (FOV). Its split of an EV into ISO and time, its banding
// correction and its final checks are borrowed by the other modes and the manual refresh.
// Each step below says what it reads and leaves for the next; members are in QelvoAeTypes.h.
#ifndef QELVO_QELVO_AE_AIRAW_H
#define QELVO_QELVO_AE_AIRAW_H

#include "QelvoAeConstants.h"
#include "QelvoAeTypes.h"

// The AIRAW rows of the mode table (QelvoAeModes.h) serve every snapshot mode without a capture
// mode of its own: GetAirawMode, the choice into mUseQaeAiraw / mUseQaeShdr, then the ISP plan
// (mISP.baseAe, sub frames too when dual) or SetAIRAWExpoQAE.

// Pass-through: copies the ISP's six frames of a plan and logs frames 0..4 ("<prefix>frame type:...").
int32_t CopyIspFrames(EVCompISOExpoTime* dst, const EVCompISOExpoTime* src, const char* prefix);
// Copies EV, ISO and exposure time of one frame; the frame type stays.
void CopyExposure(EVCompISOExpoTime& dst, const EVCompISOExpoTime& src);

// BEGIN airaw-entry declarations (entry, gating, base exposure, frame EVs)
// mAirawMode: AIRAW_SINGLE, or AIRAW_DUAL for snapshot mode 11 with a usable sub exposure.
// Reads mISP.snapShotMode, expoSub, isoSub, mAlgoType; writes mAirawMode, EXIF_ALGO_TYPE,
// EXIF_AIRAW_MODE (and, on the fallback, mStatInfo.runMessage).
void GetAirawMode(QelvoAe& ae);
// Falls back to the single-camera mode when the sub camera has no exposure; the reason goes to
// mStatInfo.runMessage, where it stays for the context's life.
void AirawDualExpoException(QelvoAe& ae);
// The library's own frame plan (the input records are not read; mISP is): base exposure, frame
// EVs, split, banding, presets, final checks, in this order. Writes outParam's frames, the EXIF
// words 0-3, 14, 17-21 and the statistics fields evLongTab..bandingValue. 0 or -1.
int32_t SetAIRAWExpoQAE(QelvoAe& ae, const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                        FramePlan& outParam);
// Base (normal-frame) exposure: writes mAeShort from mISP's main and sub exposure; SuperNight
// (mISP.snapShotMode 12) lengthens it by ellipState, mFaceNum and the SNight* keys; developer
// overrides keep its brightness within aeMinISO..mISP.maxISO and mISP.expoMin..0.5 s.
void GetAeShort(QelvoAe& ae);
// Range a developer override of a normal frame must lie in to take effect.
struct NormalFrameRange {
    int32_t isoMin;
    int32_t isoMax;
    int32_t expoMin; // us
    int32_t expoMax; // us
};
// Developer overrides of one camera's normal frame (iso, expo): each property is preset with the
// exposure in use (presetIso, presetExpo) and taken only within `range`; a single override keeps
// the brightness `product`, the other value recomputed within its range. Used by AIRAW and Moon.
void ApplyNormalFrameOverrides(float product, int32_t presetIso, int32_t presetExpo, const NormalFrameRange& range,
                               int32_t& iso, int32_t& expo);
// The EV range reachable from the ISP's exposure: reads mISP (iso, expoTime, isoSub, expoSub,
// expoMin, expoMinSub, maxISO, bandingStep), mAirawMode and the RHDR tables; writes airawMinEV,
// airawMaxEV and EXIF_MIN_EV / EXIF_MAX_EV.
void CalcThValueAiraw(QelvoAe& ae);
// One camera's exposure and the limits a mode gives it: down to minIso at expoMin, up to maxIso
// at maxExpo.
struct CameraEvLimits {
    int32_t iso;
    int32_t expoTime; // us
    int32_t expoMin;  // us
    int32_t minIso;
    int32_t maxIso;
    int32_t maxExpo; // us
};
// EVs (thousandths) below and above a camera's exposure.
struct EvRange {
    int32_t min;
    int32_t max;
};
// The EV range of one camera within its limits, each end truncated; every mode's range is built
// from it (CalcThValueAiraw, CalcThValueOzMoon, CalcEvRangeSuperNight).
EvRange CameraEvRange(const CameraEvLimits& limits);
// The capture's range: airawMinEV / airawMaxEV and EXIF_MIN_EV / EXIF_MAX_EV.
void RecordEvRange(QelvoAe& ae, const EvRange& range);
// Frame EVs: measures the histogram ratios (CalcOverUnderRatio on mHdrpStat[0]) and the EV
// range, then GetShortLongFrameEv; the stagger, food and red-protection rules set the short
// frames. Reads overExpoR, mISP (aeLV, dr, isHdr, stagger, isoSub, expoSub), staggerInPreview;
// writes redProtect (read by ClampLongFrameEv). 0 or -1.
int32_t CalcAirawEvColor(QelvoAe& ae, int32_t& longFrmEv, int32_t& exShortFrmEv, int32_t& shortFrmEv);
// Long and extra-short EV from the tables (underRatioRaw, overRatioRaw, airawMaxEV, airawMinEV),
// then the stagger gap and red rounding (RedOverExpoAdjust). Reads addEvFlag. 0 or -1.
int32_t GetShortLongFrameEv(QelvoAe& ae, int32_t& longFrmEv, int32_t& exShortFrmEv);
// Long EV from a long table read along the shared long scales (rows by the under ratio, columns
// by the over ratio), within [0, evCap] and then [0, maxEv]; records the decision
// (RecordLongEvDecision, with the light-value term from mISP.aeLV). 0, or -1 (nothing written)
// when a row copy fails. AIRAW and Moon differ only in the table and its cap.
int32_t GetTableLongExpoEv(QelvoAe& ae, const LongEvTable& table, int32_t evCap, int32_t underRatio, int32_t overRatio,
                           int32_t& ev, int32_t maxEv);
// The AIRAW long EV: GetTableLongExpoEv over RHDRlongExpoEvTab, capped by RHDRlongExpoEV1.
int32_t GetLongExpoEv(QelvoAe& ae, int32_t underRatio, int32_t overRatio, int32_t& ev, int32_t maxEv);
// Extra-short EV from `table` by the two ratios, the light value (mISP.aeLV), the red EV
// (overExpoR, mISP.curLuma, aeTarget, rowDepth) and the faces (mFaceNum, mISP.faceEvComp, the face
// add EV, which sets addEvFlag); records the decision (RecordShortExpoEv). 0 or -1.
int32_t GetShortExpoEv(QelvoAe& ae, int32_t underRatio, int32_t overRatio, int32_t& ev, int32_t minEv,
                       const ShortEvTable& table);
// The end of every short-EV choice: the decision record (RecordShortEvDecision) and its log line.
void RecordShortExpoEv(QelvoAe& ae, int32_t underRatio, int32_t overRatio, int32_t evShortTab, int32_t evShortLv,
                       int32_t ev);
// Face add EV (>= 0) of a high-dynamic-range scene from mISP.aeLV, mISP.dr and the DR lists
// (stagger or not); writes addEvFlag unless it returns early (quad sensor mode, SuperNight).
int32_t SetEvOfHighHdrFace(QelvoAe& ae);
// Adds the stagger gap to the extra-short EV and limits it (evMin, 0); with red over-exposure
// (overExpoR, RedOverExpoRoundFlag) rounds it to a flicker-free exposure around mAeShort; limits
// the long EV by the span EvShdrMax (stagger, or addEvFlag). Sunset scenes take evMin.
void RedOverExpoAdjust(QelvoAe& ae, int32_t staggerGapEv, int32_t evMin, int32_t& exShortFrmEv, int32_t& longFrmEv);
// Row of an n x n EV table (row-major) for selector x on the ascending scale: the rows around x
// blended by a 0..256 weight. row must hold n entries; 0, or -1 when a row copy fails.
int32_t InterpEvTabRow(int32_t x, const int32_t* scale, const int32_t* table, int32_t n, int32_t* row);
// END airaw-entry declarations

// BEGIN airaw-split declarations (EV to ISO/time split, banding, presets, final checks)
// How the split forms the long frame's time within its cap.
enum class LongFrameRule {
    MOON,        // the scaled time up to the cap (MOON_TRIPOD_TIME_MAX on a tripod)
    SUPER_NIGHT, // the scaled time within mISP.expoMin..cap
    PRE_ELLIP,   // PreEllipLongExpo: a fixed EV, clear of the banned bokeh window
    AIRAW,       // the time up to the cap, then a capped gain past 33 ms (AirawLongExpo)
};
// What the split is told by its caller instead of asking which mode it serves.
struct SplitLimits {
    int32_t longFrmTimeMax; // us, longest long frame (GetMefLongFrmTimeMax)
    LongFrameRule longRule;
    bool alignToFlicker; // frames with an EV may be snapped to the flicker period (not in pre-Ellip)
    int32_t isoFloor;    // lowest ISO a darker frame is given (aeMinISO)
};
// The limits of the capture the context holds, by mISP.snapShotMode (Moon, SuperNight) and
// ellipState (pre-Ellip, also kept from an earlier capture), else AIRAW's: the one place the
// split's mode rules are decided. Callers may change a limit before handing it on.
SplitLimits SplitLimitsOf(QelvoAe& ae);
// Splits the EV of mainFrames[0..4] into ISO and exposure time around mAeShort (the shared split
// of every mode and the manual refresh) within `limits`. Reads mISP (iso, expoTime, expoMin,
// bandingStep, snapShotMode, stagger, torch, frameInfo, isBokeh), staggerInPreview, overExpoR,
// addEvFlag and redProtect (long EV), tripod, mSyncMaxExpo, ellipLeft and the MEF* keys; writes
// the frames' ISO, time and EV (relative to mAeShort's main exposure).
void GetMEFExpoAndISO(QelvoAe& ae, FramePlan& outParam, const SplitLimits& limits);
// Long-frame ISO and time (mainFrames[4]) by the limits' rule and cap; ev in whole EVs, clipRef
// the ISP main exposure time. The cap never takes the long frame below the normal frame's time
// (mainFrames[3]).
void GetLongFrameExpo(QelvoAe& ae, FramePlan& outParam, const SplitLimits& limits, float ev, int32_t clipRef);
// Longest long-frame time (us) of this capture's mode, sports capture and light value.
int32_t GetMefLongFrmTimeMax(QelvoAe& ae);
// Whether a frame's time is snapped to the flicker period (red, stagger and low ISO skip it, and
// limits that do not align).
bool JudgeNeedNormalizedExpo(QelvoAe& ae, const SplitLimits& limits, int32_t frameIdx);
// Dual camera: the main split, the main frames copied to subFrames, then the sub camera's split
// around mAeShort's sub exposure (mISP.isoSub, expoSub, expoMinSub). 0, or -1 when the copy fails.
int32_t GetFovExpoAndISO(QelvoAe& ae, FramePlan& outParam, const SplitLimits& limits);
// The stage AIRAW and SuperNight's AIRAW path end with: the extra-short frame's banding weight
// (CheckBanding), its correction (ProcessBandingAiraw) and the presets of frames 1..4
// (PresetISOExpoOut). Answers the weight.
int32_t ProcessBandingAndPresets(QelvoAe& ae, FramePlan& plan);
// The weight into the records (RecordBandingValue) and the "QAEV2_AIRAW, bandingValue" record.
void RecordAirawBanding(QelvoAe& ae, int32_t bandingValue);
// Blends the frame's time toward the flicker-free one by bandingValue (0..WEIGHT_FULL), keeping
// its brightness through the ISO (aeMinISO..mAeShort.isoMain); the short frame follows unless
// staggered; dual captures do the same on the sub camera and re-align the two.
void ProcessBandingAiraw(QelvoAe& ae, FramePlan& outParam, int32_t frameIdx, int32_t bandingValue);
void ProcessBandingAirawFov(QelvoAe& ae, FramePlan& outParam, int32_t frameIdx);
// With isOpenExpoPreset, moves a frame that repeats the ISP's exposure (mISP iso/expoTime, and
// the sub's when dual) by one ISO step with a compensating time.
void PresetISOExpoOut(QelvoAe& ae, FramePlan& outParam, int32_t frameIdx);
// ReSetEvToNormal, CheckEvArray and CheckAEParams on the main frames (and the sub frames when
// dual). Always 0.
int32_t CheckFinalAE(const QelvoAe& ae, FramePlan& outParam);
// Each works on five consecutive frame entries (mainFrames or subFrames). EVs relative to the
// normal frame unless mISP.zsl; EVs that disagree with ISO x time by 20 % recomputed; frames out
// of order replaced by their neighbour, the long frame kept brighter than the normal one.
void ReSetEvToNormal(const QelvoAe& ae, EVCompISOExpoTime* frames);
void CheckEvArray(EVCompISOExpoTime* frames);
void CheckAEParams(const QelvoAe& ae, EVCompISOExpoTime* frames);
// END airaw-split declarations

#endif

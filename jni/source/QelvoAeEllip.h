// Ellip: the ultra-high-ISO night capture (snapshot modes 2 and 15). The frame
// functions are shared with SuperNight, which runs them in snapshot mode 12.
#ifndef QELVO_AE_ELLIP_H
#define QELVO_AE_ELLIP_H

#include "QelvoAeTypes.h"

// ---- entry, state and level ----
// The library's own Ellip frame plan (the Ellip row of the mode table chooses it); always 0.
int32_t SetEllipExpoQAE(QelvoAe& ae, FramePlan& out);
// Sets ellipState (full, none, pre) for the capture; out is neither read nor written.
void JudgeEllipState(QelvoAe& ae, FramePlan& out);
// Ellip level (100..111) and luma ratio (x10) of the scene.
void CalcEllipLevel(QelvoAe& ae, int32_t& level, float& lumaRatio);
// CalcEllipLevel plus the Ellip EXIF information words.
void GetEllipLevel(QelvoAe& ae, int32_t& level, float& lumaRatio);

// ---- frame exposures ----
// mSyncMaxExpo, ellipLeft and ellipRight from the two sensors' line times.
void CalcSyncMaxExpo(QelvoAe& ae);
// Normal exposure of a level and the cap it was held to.
void GetEllipNormalExpo(const QelvoAe& ae, int32_t level, int32_t& expo, int32_t& maxExpo);
// Tripod trade: lower ISO for a longer exposure (up to maxExpo), in place.
void ChangeExpoEllip(const QelvoAe& ae, int32_t& iso, int32_t& expo, int32_t maxExpo);
// Writes the normal frame (mainFrames[3]) and the preview frame (mainFrames[0]).
void SetEllipNormalFrame(const QelvoAe& ae, FramePlan& out, int32_t level);
// EV of the short frames relative to the normal frame (<= 0 normally).
int32_t GetEllipShortEv(QelvoAe& ae, FramePlan& out);
// A bokeh exposure above the sync limit but and less than 10 ms above ellipLeft falls into
// the window the two sensors cannot run together: it is raised to that floor. Any other is kept.
int32_t ClearBokehWindow(const QelvoAe& ae, int32_t expo);
// Writes the long frame (mainFrames[4]) from the luma ratio of the level step.
void SetEllipMainLongFrame(QelvoAe& ae, FramePlan& out, float lumaRatio);
// Writes the short and extra-short frames (mainFrames[2] and [1]).
void SetEllipMainShortFrame(const QelvoAe& ae, FramePlan& out, int32_t shortEv);
// Full Ellip: the level, the normal frame, then the short and long frames derived from it
// (the Ellip snapshot in state 0 and SuperNight's Ellip tags).
void SetFullEllipFrames(QelvoAe& ae, FramePlan& out);
// Total-time safety check: too long a capture turns the short frames into normal ones.
void CheckEllipMefExpo(const QelvoAe& ae, FramePlan& out);
// Bokeh captures: the sub sensor's frames (subFrames[0..4]) from the main frames.
void SetBokehSubFrameInfo(const QelvoAe& ae, FramePlan& out);

// ---- pre-Ellip ----
// Pre-Ellip base exposure: a brighter normal frame at the preview's exposure product.
void GetPreEllipNormlExpo(QelvoAe& ae);
// Pre-Ellip bracket: the base above plus the AIRAW long/short EVs written into the main frames.
void SetPreEllipBaseExpoParams(QelvoAe& ae, FramePlan& out);

#endif

// The capture modes in one table: which snapshot modes each serves, how it chooses between
// passing the ISP's own plan through and computing the frames, and the computation. The frame
// driver dispatches by it; each mode's own file holds only its computation.
#ifndef QELVO_QELVO_AE_MODES_H
#define QELVO_QELVO_AE_MODES_H

#include "QelvoAeTypes.h"

using ComputeFrames = int32_t (*)(QelvoAe& ae, const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                                  FramePlan& plan);

struct CaptureMode {
    const char* name;
    // Snapshot modes of the mode; a row with none takes every mode no other row takes, the one of
    // a stagger capture or of any other.
    int32_t snapShotModes[2];
    int32_t snapShotModeCount;
    bool stagger;
    void (*prepare)(QelvoAe& ae); // runs before the choice; may be null
    // The configured choice: the callQAEFor* key; null for a mode that always computes. With
    // keyIsSwitch only the value 1 chooses the own path, else the key's value is the choice.
    int32_t QelvoAe::*callQae;
    bool keyIsSwitch;
    int32_t QelvoAe::*useQae;     // the mUseQae* member: the final choice, kept and recorded
    const char* overrideProperty; // developer override of the choice (0 or 1)
    // True when a configured pass-through must compute anyway; logs the rule that applies.
    bool (*needsOwnPath)(const QelvoAe& ae);
    bool passesSubFrames; // the pass-through copies the sub camera's plan of a dual capture
    ComputeFrames compute;
    // Stores the mUseQae* member in its field of the statistics record (a packed record: by value).
    void (*recordUse)(QelvoAEStatInfoT& rec, int32_t use);
    // A mode that decides no sub-mode of its own: a capture it computed (mUseQae* 1) still
    // stores its information words with the picture.
    bool computedStoresInfo;
};

// The row of a capture's snapshot mode (mISP.snapShotMode, mISP.stagger).
const CaptureMode& CaptureModeOf(const IspInfoT& isp);
// The mode's entry: prepare, the choice into its mUseQae* member, then the own computation or
// the pass-through. 0 or -1.
int32_t RunCaptureMode(QelvoAe& ae, const CaptureMode& mode, const CommonInParamT& inParamCommon,
                       const FrameInParamT* inParamFrames, FramePlan& plan);
// Every mode's choice, as the last capture of that mode left it, into the statistics record.
void RecordUseQae(const QelvoAe& ae, QelvoAEStatInfoT& rec);
// The choice of a mode (use: in the configured one, out the final one): the developer override,
// the mode's own-path rule for a configured pass-through, then the raw read-back property, which
// forces the pass-through.
void GateUseQae(const QelvoAe& ae, const CaptureMode& mode, int32_t& use);

#endif

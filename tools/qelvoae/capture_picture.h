// The picture of one capture (run --svg): the scene's histogram with the clipped and dark bins
// marked, and every frame of the plan where its exposure moves the scene's mean.
#ifndef QELVOAE_TOOL_CAPTURE_PICTURE_H
#define QELVOAE_TOOL_CAPTURE_PICTURE_H

#include <string>
#include <vector>

#include "host_records.h"
#include "report.h"

namespace qelvoae {

struct Explanation;

// Where a frame puts the scene's mean luma: the mean scaled by the frame's exposure (ISO x time)
// against the exposure the histogram was metered at, or by 2^(evComp / 1000) when either is not
// positive. Not clamped; the picture pins what lies outside 0..255 to the edge.
double FrameMean(double mean, const EVCompISOExpoTime& frame, int32_t meteredIso, int32_t meteredExpo);

// The picture's luma axis: log2(luma + 1) from bin 0 to 256, so that a dark scene's few bins and
// the frames that move its mean spread over half the width instead of its first twentieth.
double LumaX(double luma);

// Where one frame of a panel is drawn: its line at `x` (frames that coincide stand side by side,
// kSideBySide apart) and its label, one row per slot below the metered mean's, so that no two
// labels share a row.
struct FrameMark {
    int slot;
    double mean; // the scene's mean under this frame, FrameMean
    double x;
    int row; // 0 is the metered mean's label
    std::string label;
};
constexpr double kSideBySide = 4;
std::vector<FrameMark> LayOutFrames(const EVCompISOExpoTime* frames, double meteredMean, int32_t meteredIso,
                                    int32_t meteredExpo);

// `title` and `notes` head the picture; `underBin` is the tuning's UnderExpoBinTh. One panel for the
// main camera and, when the plan has sub frames, one for the sub camera, on the histogram the
// library measures for it (moonHist in the moon mode, else rawHist). With `why`, each frame's
// label ends with its summary.
std::string DrawCapture(const std::string& title, const std::vector<std::string>& notes, const HostRecords& records,
                        const Plan& plan, int underBin, const Explanation* why = nullptr);

} // namespace qelvoae

#endif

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

// `title` and `notes` head the picture; `underBin` is the tuning's UnderExpoBinTh. One panel for the
// main camera and, when the plan has sub frames, one for the sub camera, on the histogram the
// library measures for it (moonHist in the moon mode, else rawHist). With `why`, each frame's
// label ends with its summary.
std::string DrawCapture(const std::string& title, const std::vector<std::string>& notes, const HostRecords& records,
                        const Plan& plan, int underBin, const Explanation* why = nullptr);

} // namespace qelvoae

#endif

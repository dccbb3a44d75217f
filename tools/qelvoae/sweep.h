// The sweep command: one capture per step while --vary moves scene fields, a CSV row per step and
// a chart of how the frame plan follows.
#ifndef QELVOAE_TOOL_SWEEP_H
#define QELVOAE_TOOL_SWEEP_H

#include <string>
#include <vector>

#include "cli.h"
#include "host_records.h"
#include "photo.h"
#include "status.h"
#include "vary.h"

namespace qelvoae {

// What the steps share: the scene as read and, for the histogram shapes, the tuning's
// under-exposure bin.
struct SweepScene {
    std::string path;
    std::string kind = "scene"; // what `path` is: a scene, or the image or raw dump it was made from
    std::string text;
    std::vector<Vary> varies;
    int underBin = 0;
};

// The records of step `i`: the scene with the step's values, the exposure fields set as run's
// options set them, the histograms reshaped for clip and dark.
Status BuildStepRecords(const SweepScene& scene, size_t i, HostRecords& records, CaptureInputs& inputs);

// `options.tuning` and `options.scene` must name the files to use.
int SweepCommand(const Options& options);

} // namespace qelvoae

#endif

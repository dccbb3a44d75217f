// The picture of a sweep: small multiples of EV, ISO and exposure time, one column per frame
// slot, against the first varied field.
#ifndef QELVOAE_TOOL_SWEEP_CHART_H
#define QELVOAE_TOOL_SWEEP_CHART_H

#include <string>
#include <vector>

#include "QelvoAEV2.h"

namespace qelvoae {

struct SweepPoint {
    double x = 0;
    bool ok = false; // false: the step has no plan (a gap in every line)
    EVCompISOExpoTime main[QAE_FRAME_SLOTS] = {};
    EVCompISOExpoTime sub[QAE_FRAME_SLOTS] = {};
};

struct SweepChart {
    std::string title;
    std::vector<std::string> notes; // lines under the title
    std::string xLabel;
    double xFrom = 0; // the x axis runs from the sweep's first value (left) to its last
    double xTo = 0;
    std::vector<SweepPoint> points;
};

// The chart as an SVG document.
std::string DrawSweepChart(const SweepChart& chart);

} // namespace qelvoae

#endif

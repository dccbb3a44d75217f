// compare: every input captured under two tunings and the plans set side by side; report: every
// input under one tuning, as an HTML page. Both run their inputs through the batch of run.
#ifndef QELVOAE_TOOL_COMPARE_H
#define QELVOAE_TOOL_COMPARE_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli.h"

namespace qelvoae {

// One frame of a plan as the comparison sees it. `camera` is "main", "sub" or "night" (the
// SuperNight list, `slot` its index).
struct PlanFrame {
    std::string camera;
    int slot = 0;
    std::string name;
    int32_t evComp = 0;
    int32_t iso = 0;
    int32_t expoTime = 0;
    std::string why; // the frame's one-line explanation, when known
};

// An input's capture under one tuning, read back from its JSON record.
struct CaptureSide {
    bool captured = false;
    int exitCode = 0;
    std::string error;
    std::string mode;
    int64_t curLuma = 0;
    int64_t overRatio = 0;         // 1/1000 of the pixels in the two top bins
    int64_t underRatio = 0;        // 1/1000 below the dark bin
    std::vector<PlanFrame> frames; // the frames that take part: ISO and time above 0
};

// A frame slot under both tunings; `inA`/`inB` say where it takes part.
struct SlotChange {
    std::string camera;
    int slot = 0;
    std::string name;
    bool inA = false;
    bool inB = false;
    PlanFrame a;
    PlanFrame b;
    int32_t dEvComp = 0;  // B - A, 1/1000 EV
    double ratio = 1;     // exposure product (ISO x time) of B over A
    bool changed = false; // beyond the threshold
};

struct InputComparison {
    std::vector<SlotChange> slots;
    std::vector<std::string> flags; // "refusal", "mode", "frames"
    bool changed = false;
    bool failed = false; // the input could not be captured under either tuning (not a refusal)
};

// The two sides of one input compared; a change counts when the EV or the exposure product moves
// by at least `threshold` stops (any field that differs, with threshold 0).
InputComparison CompareSides(const CaptureSide& a, const CaptureSide& b, double threshold);

// "main LONG_FRAME", "sub SHORT_FRAME", "night 3".
std::string SlotLabel(const SlotChange& s);
// The slot's row of the summary: its label, but one row for all the SuperNight frames.
std::string SlotGroup(const SlotChange& s);

// Min, quartiles and max by linear interpolation between the closest ranks; all 0 for no values.
struct Distribution {
    size_t n = 0;
    double min = 0, q1 = 0, median = 0, q3 = 0, max = 0;
};
Distribution Distribute(std::vector<double> values);

// What the page shows of an input besides its plans: the histogram the library measured for the
// main camera, the exposure it was metered at, and a photo's thumbnail.
struct InputView {
    std::vector<uint32_t> hist; // empty when the input could not be read
    int32_t iso = 0;
    int32_t expoTime = 0;
    std::string thumbnail; // data: URI, "" for no photo
};

struct CorpusEntry {
    std::string file;
    std::string kind;
    CaptureSide sides[2]; // under --tuning, under --against (compare only)
    InputComparison comparison;
    InputView view;
};

// The largest changes the summary names.
constexpr size_t kLargestNamed = 5;

struct SlotDistribution {
    std::string slot; // SlotGroup
    Distribution dEvComp;
};

struct LargestChange {
    size_t entry;
    SlotChange change;
};

struct CorpusSummary {
    size_t inputs = 0;
    size_t changed = 0;
    size_t flagged = 0; // mode, frame count or refusal changed
    size_t failed = 0;
    std::vector<SlotDistribution> slots; // slots in both plans of some input, in plan order
    std::vector<LargestChange> largest;  // by |dEvComp|, then by the exposure ratio's distance from 1
};

CorpusSummary Summarise(const std::vector<CorpusEntry>& entries);

int CompareCommand(const Options& options);
int ReportCommand(const Options& options);

} // namespace qelvoae

#endif

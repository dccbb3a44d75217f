// The --vary arguments of a sweep: FIELD=FROM:TO:STEP, the values each step gives the field, and how
// a step's values reach the capture's records.
#ifndef QELVOAE_TOOL_VARY_H
#define QELVOAE_TOOL_VARY_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "photo.h"
#include "status.h"

namespace qelvoae {

// The most steps one sweep runs.
constexpr size_t kMaxSweepSteps = 10000;

enum class VaryTarget {
    kScene,    // a number field of the scene, set in the scene document
    kExposure, // iso, expoTime, aeLV: set as run's --iso, --expo-us and --lv set them
    kClip,     // the share of pixels in the two top histogram bins
    kDark,     // the share of pixels below the tuning's UnderExpoBinTh
};

struct Vary {
    std::string arg;   // as given
    std::string field; // the part before '='
    VaryTarget target = VaryTarget::kScene;
    std::optional<int64_t> ExposureOverrides::*exposure = nullptr; // kExposure: the override it sets
    bool isFloat = false;
    double from = 0;
    double to = 0;
    double step = 0;
    size_t steps = 0;

    // The value of step i: FROM + i * STEP (not summed up, so float steps do not drift).
    double At(size_t i) const;
};

// One --vary argument; kUsage with one line that names it and what is wrong with it.
Status ParseVary(const std::string& arg, Vary& vary);

// Every --vary argument of a sweep. They move together, so all must have the same number of steps; no field
// may be given twice, and clip and dark must not add up to more than the whole histogram.
Status ParseVaries(const std::vector<std::string>& args, std::vector<Vary>& varies);

// A value as the CSV and the chart print it: integers in decimal, floats in at most 15 digits.
std::string FormatVaryValue(const Vary& vary, double value);

} // namespace qelvoae

#endif

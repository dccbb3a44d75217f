/*
 * Turns FIELD=FROM:TO:STEP arguments into checked sweeps whose values are computed on demand from
 * the step index. Parsing runs in a fixed order: the field name decides the target, number type
 * and range, the type decides how the three numbers are read, and the numbers give the step count.
 * Only then can the first and last values be held against the range. Sweeps given together are
 * afterwards compared with one another, and the first failure ends the parse with a usage error
 * quoting the argument.
 */
#include "vary.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli.h"
#include "scene.h"

namespace qelvoae {

namespace {

// The ISP's exposure: the sweep sets it as run's options do, so the ISP's bracket follows it.
struct ExposureField {
    const char* name;
    // A pointer to member, so one table row can name the override to set in whichever
    // ExposureOverrides a step fills.
    std::optional<int64_t> ExposureOverrides::*member;
};
const ExposureField kExposureFields[] = {
    {"iso", &ExposureOverrides::iso},
    {"expoTime", &ExposureOverrides::expoUs},
    {"aeLV", &ExposureOverrides::lv},
};

struct ShapeField {
    const char* name;
    VaryTarget target;
};
const ShapeField kShapeFields[] = {{"clip", VaryTarget::kClip}, {"dark", VaryTarget::kDark}};

const char* const kPartNames[3] = {"FROM", "TO", "STEP"};

Status Bad(const std::string& arg, const std::string& what)
{
    return UsageError("--vary '" + arg + "': " + what);
}

bool ReadInteger(const std::string& text, double& value)
{
    // strtoll reports overflow only through errno and never clears it, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    value = static_cast<double>(v);
    // Empty text also leaves end at the terminator, hence the separate test; "12x" stops at the x
    // and fails.
    return !text.empty() && *end == '\0' && errno == 0;
}

bool ReadFloat(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // isfinite turns away "inf", "nan" and overflowing text such as 1e999, all of which strtod
    // consumes to the end.
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

// The field's target and, for the scene's fields, its range.
Status Classify(const std::string& arg, Vary& vary, double& lo, double& hi)
{
    for (const ShapeField& s : kShapeFields) {
        if (vary.field == s.name) {
            vary.target = s.target;
            vary.isFloat = true;
            lo = 0;
            hi = 1;
            return Status::Ok();
        }
    }
    NumberField field;
    Status s = FindNumberField(vary.field, field);
    if (!s.ok()) {
        return Bad(arg, s.message + ": the sweep varies the number fields 'qelvoae fields' lists and the "
                                    "histogram shapes clip and dark");
    }
    vary.isFloat = field.isFloat;
    // A float field gets no range of its own here, only the limit that its values fit a float.
    lo = field.isFloat ? -FLT_MAX : static_cast<double>(field.lo);
    hi = field.isFloat ? FLT_MAX : static_cast<double>(field.hi);
    // A field not listed here keeps the default target kScene; a listed one still keeps the range
    // found above.
    for (const ExposureField& e : kExposureFields) {
        if (vary.field == e.name) {
            vary.target = VaryTarget::kExposure;
            vary.exposure = e.member;
        }
    }
    return Status::Ok();
}

// Needs vary.isFloat from Classify, which picks the reader for all three parts.
Status ReadParts(const std::string& arg, const std::string& range, Vary& vary)
{
    double* const parts[3] = {&vary.from, &vary.to, &vary.step};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t colon = range.find(':', start);
        // The first two parts must end at a colon and the third must not: "1:2" fails at i = 1,
        // "1:2:3:4" at i = 2.
        if ((i < 2) != (colon != std::string::npos)) {
            return Bad(arg, "give FIELD=FROM:TO:STEP, three numbers");
        }
        const std::string text = range.substr(start, i < 2 ? colon - start : std::string::npos);
        if (!(vary.isFloat ? ReadFloat(text, *parts[i]) : ReadInteger(text, *parts[i]))) {
            return Bad(arg, std::string(kPartNames[i]) + " '" + text + "' is not " +
                                (vary.isFloat ? "a number" : "an integer (" + vary.field + " is an integer field)"));
        }
        start = colon + 1;
    }
    return Status::Ok();
}

Status CountSteps(const std::string& arg, Vary& vary)
{
    if (vary.step == 0) {
        return Bad(arg, "STEP must not be 0");
    }
    const double steps = (vary.to - vary.from) / vary.step;
    // A negative quotient means STEP has the wrong sign; FROM equal to TO gives 0 and so a single
    // step.
    if (steps < 0) {
        return Bad(arg, "STEP " + FormatVaryValue(vary, vary.step) + " leads away from TO");
    }
    // A float step may land on TO a rounding error short of it.
    const double whole = vary.isFloat ? std::floor(steps + 1e-9) : std::floor(steps);
    // Compared as doubles before the cast, since a huge or infinite quotient does not fit size_t.
    // Integer 100:450:100 gives 3.5, floored to 3: four steps ending at 400, short of TO.
    if (whole + 1 > static_cast<double>(kMaxSweepSteps)) {
        return Bad(arg, "that is more than " + std::to_string(kMaxSweepSteps) + " steps");
    }
    vary.steps = static_cast<size_t>(whole) + 1;
    return Status::Ok();
}

} // namespace

Status ParseVary(const std::string& arg, Vary& vary)
{
    // Clears what an earlier parse left, so target and exposure start from their defaults.
    vary = Vary();
    vary.arg = arg;
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        return Bad(arg, "give FIELD=FROM:TO:STEP");
    }
    vary.field = arg.substr(0, eq);
    double lo = 0;
    double hi = 0;
    Status s = Classify(arg, vary, lo, hi);
    if (s.ok()) {
        s = ReadParts(arg, arg.substr(eq + 1), vary);
    }
    if (s.ok()) {
        s = CountSteps(arg, vary);
    }
    if (!s.ok()) {
        return s;
    }
    // CountSteps leaves at least one step, so the index cannot wrap. Values run in one direction,
    // so the two ends bound those between.
    const double last = vary.At(vary.steps - 1);
    for (double v : {vary.from, last}) {
        if (v < lo || v > hi) {
            const bool share = vary.target == VaryTarget::kClip || vary.target == VaryTarget::kDark;
            return Bad(arg, FormatVaryValue(vary, v) + " is outside " + vary.field + "'s range (" +
                                (share ? std::string("a share, 0..1")
                                       : FormatVaryValue(vary, lo) + ".." + FormatVaryValue(vary, hi)) +
                                ")");
        }
    }
    return Status::Ok();
}

// On failure varies holds the arguments accepted before the bad one.
Status ParseVaries(const std::vector<std::string>& args, std::vector<Vary>& varies)
{
    varies.clear();
    const Vary* clip = nullptr;
    const Vary* dark = nullptr;
    for (const std::string& arg : args) {
        Vary vary;
        Status s = ParseVary(arg, vary);
        if (!s.ok()) {
            return s;
        }
        for (const Vary& other : varies) {
            if (other.field == vary.field) {
                return Bad(arg, vary.field + " is varied twice");
            }
            if (other.steps != vary.steps) {
                return Bad(arg, std::to_string(vary.steps) + " steps, but '" + other.arg + "' has " +
                                    std::to_string(other.steps) + ": fields varied together need as many steps");
            }
        }
        varies.push_back(vary);
    }
    // Pointers are taken once the vector is complete, as push_back may move its elements.
    // Duplicate fields were refused, so there is at most one of each.
    for (const Vary& v : varies) {
        clip = v.target == VaryTarget::kClip ? &v : clip;
        dark = v.target == VaryTarget::kDark ? &v : dark;
    }
    // Both have the same step count by now, so one index serves both. With clip and dark each
    // 0:0.6:0.3, step 2 adds up to 1.2 and is refused.
    for (size_t i = 0; clip != nullptr && dark != nullptr && i < clip->steps; ++i) {
        if (clip->At(i) + dark->At(i) > 1) {
            return Bad(dark->arg, "at step " + std::to_string(i) + " clip and dark add up to " +
                                      FormatVaryValue(*dark, clip->At(i) + dark->At(i)) + ", more than every pixel");
        }
    }
    return Status::Ok();
}

double Vary::At(size_t i) const
{
    // For 0:0.3:0.1, step 3 computes to slightly above 0.3 and is snapped to TO; the tolerance is
    // the same billionth of a step that CountSteps allows.
    const double v = from + step * static_cast<double>(i);
    // The last float step lands on TO, not a rounding error beside it.
    return isFloat && std::fabs(v - to) < 1e-9 * std::fabs(step) ? to : v;
}

std::string FormatVaryValue(const Vary& vary, double value)
{
    char text[40];
    if (vary.isFloat) {
        // Fifteen digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3.
        std::snprintf(text, sizeof(text), "%.15g", value);
    } else {
        std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    }
    return text;
}

} // namespace qelvoae

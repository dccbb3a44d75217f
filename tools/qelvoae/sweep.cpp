/*
 * Runs one library capture per sweep step and turns the results into a CSV table and an SVG chart.
 * SweepCommand has PrepareScene check the inputs, lets RunSteps collect one StepResult per step,
 * and writes the files only after the last step. Each step starts again from the scene text, so no
 * varied value leaks into the next, while the library context is shared unless a fresh one is
 * asked for. A step that fails on its own keeps its CSV row and leaves a gap in the chart; a kInit
 * or kFile failure ends the sweep with no output files.
 */
#include "sweep.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "capture.h"
#include "explain.h"
#include "histogram.h"
#include "report.h"
#include "scene.h"
#include "sweep_chart.h"

namespace qelvoae {

namespace {

using json = nlohmann::json;

// The status says whether `plan` means anything: after a failure the readers below blank it or
// mark it as a gap. `why` is filled whenever the capture ran, even if it was rejected.
struct StepResult {
    Status status;
    CaptureInputs inputs;
    Plan plan;
    Explanation why; // each slot's summary goes to the CSV, so a jump in the chart shows its cause
};

// Sets a number at a dotted path of the scene document, making the objects on the way.
void SetPath(json& doc, const std::string& path, const json& value)
{
    json* at = &doc;
    // For "baseAe.aeSyncRatio" the loop handles the dot at 6, steps into "baseAe" and leaves start
    // at 7, so the last assignment writes "aeSyncRatio" there. A path without a dot skips the
    // loop.
    size_t start = 0;
    for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
        json& next = (*at)[path.substr(start, dot - start)];
        // A missing or non-object value on the way is replaced, because indexing a number, string
        // or array by name would make the JSON library throw.
        if (!next.is_object()) {
            next = json::object();
        }
        at = &next;
        start = dot + 1;
    }
    (*at)[path.substr(start)] = value;
}

std::string StepLabel(const SweepScene& scene, size_t i)
{
    std::string label = "step " + std::to_string(i) + " (";
    for (const Vary& v : scene.varies) {
        // The comma is left out by comparing addresses, so two varies with equal contents are
        // still separated.
        label += (&v == &scene.varies.front() ? "" : ", ") + v.field + "=" + FormatVaryValue(v, v.At(i));
    }
    return label + ")";
}

bool Varies(const SweepScene& scene, VaryTarget target)
{
    for (const Vary& v : scene.varies) {
        if (v.target == target) {
            return true;
        }
    }
    return false;
}

// The dark share needs a dark range apart from the two clipped bins.
Status CheckUnderBin(const SweepScene& scene, const std::string& tuning)
{
    // Only a dark sweep is refused here. A clip sweep goes on with whatever bin the tuning has,
    // and BuildStepRecords clamps it.
    if (Varies(scene, VaryTarget::kDark) && (scene.underBin < 1 || scene.underBin > kClipBin)) {
        return UsageError("--vary dark needs an UnderExpoBinTh within 1.." + std::to_string(kClipBin) + "; tuning '" +
                          tuning + "' has " + std::to_string(scene.underBin));
    }
    return Status::Ok();
}

// The varies are parsed first because the later checks ask which targets they hold. The
// under-exposure bin is read only for clip or dark; otherwise it stays 0 and is not used.
Status PrepareScene(const Options& options, SweepScene& scene)
{
    Status s = ParseVaries(options.varies, scene.varies);
    if (!s.ok()) {
        return s;
    }
    scene.path = options.scene;
    s = ReadFile(options.scene, "scene", scene.text);
    // These records are thrown away. The parse proves the text well-formed before BuildStepRecords
    // hands it to json::parse, which throws on bad input.
    HostRecords check;
    if (s.ok()) {
        s = ParseScene(scene.text, "scene '" + options.scene + "'", check); // its own errors before any step
    }
    if (s.ok() && (Varies(scene, VaryTarget::kClip) || Varies(scene, VaryTarget::kDark))) {
        s = TuningUnderExpoBin(options.tuning, scene.underBin);
        s = s.ok() ? CheckUnderBin(scene, options.tuning) : s;
    }
    return s;
}

// A null `shared` makes the capture start from the tuning path instead of an open context. When
// the records cannot be built the capture is skipped, and plan and explanation keep their initial
// values.
StepResult RunStep(const Options& options, const SweepScene& scene, size_t i, const LibraryContext* shared,
                   const TuningValues& tuning)
{
    StepResult r;
    HostRecords records;
    r.status = BuildStepRecords(scene, i, records, r.inputs);
    if (r.status.ok()) {
        std::vector<LoggedRecord> logged;
        r.status = shared != nullptr ? shared->Capture(records, r.plan, &logged)
                                     : RunCapture(options.tuning, records, r.plan, &logged);
        r.why = Explain(logged, tuning, r.status.ok() ? &r.plan : nullptr);
    }
    return r;
}

// ------------------------------------------------------------------ the CSV table

const char* const kNightFields[] = {"evComp", "iso", "expoTime"};

// CsvHeader and CsvRow results are followed by more columns here, so a line end inside them would
// split the row.
std::string WithoutNewline(std::string line)
{
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

// step, the varied fields, the columns of run --csv, then the SuperNight frame list.
std::string CsvHeaderLine(const SweepScene& scene)
{
    std::string line = "step";
    for (const Vary& v : scene.varies) {
        line += "," + v.field;
    }
    line += "," + WithoutNewline(CsvHeader(true)) + ",superNightCount";
    // The order is night0.evComp, night0.iso, night0.expoTime, night1.evComp and so on;
    // CsvStepLine must write its values in the same order.
    for (int i = 0; i < QAE_SUPER_NIGHT_FRAMES; ++i) {
        for (const char* f : kNightFields) {
            line += ",night" + std::to_string(i) + "." + f;
        }
    }
    return line + "\n";
}

// A failed step still gets every column, with the frame count and night cells empty, so that its
// row lines up with the header.
std::string CsvStepLine(const SweepScene& scene, size_t i, const StepResult& r)
{
    RecordHeader header;
    header.sourceKind = "scene";
    header.source = scene.path;
    header.inputs = r.inputs;
    std::string line = std::to_string(i);
    for (const Vary& v : scene.varies) {
        line += "," + FormatVaryValue(v, v.At(i));
    }
    const bool ok = r.status.ok();
    line += "," + WithoutNewline(CsvRow(header, ok ? &r.plan : nullptr, r.status, true, &r.why)) + ",";
    line += ok ? std::to_string(r.plan.superNightCount) : "";
    for (const SuperNightFrameT& f : r.plan.superNightFrames) {
        // This order has to match kNightFields.
        for (const int32_t* value : {&f.evComp, &f.iso, &f.expoTime}) {
            line += "," + (ok ? std::to_string(*value) : std::string());
        }
    }
    return line + "\n";
}

// ------------------------------------------------------------------ the chart

SweepChart Chart(const Options& options, const SweepScene& scene, const std::vector<StepResult>& results)
{
    // The first vary gives the x axis and the number of steps; the others appear only as notes.
    const Vary& first = scene.varies.front();
    SweepChart chart;
    chart.title = "qelvoae sweep: " + first.field + " from " + FormatVaryValue(first, first.from) + " to " +
                  FormatVaryValue(first, first.At(first.steps - 1)) + " by " + FormatVaryValue(first, first.step) +
                  ", " + std::to_string(first.steps) + " steps";
    for (size_t k = 1; k < scene.varies.size(); ++k) {
        const Vary& v = scene.varies[k];
        chart.notes.push_back("with " + v.field + " from " + FormatVaryValue(v, v.from) + " to " +
                              FormatVaryValue(v, v.At(v.steps - 1)) + " in the same steps");
    }
    chart.notes.push_back("scene " + scene.path + ", tuning " + options.tuning + ", " +
                          (options.fresh ? "a fresh library context per step" : "one library context for all steps"));
    size_t failed = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        SweepPoint p;
        p.x = first.At(i);
        p.ok = results[i].status.ok();
        failed += p.ok ? 0 : 1;
        // The frames are copied for failed steps too; `ok` is what tells the chart to leave them
        // out.
        std::copy(std::begin(results[i].plan.mainFrames), std::end(results[i].plan.mainFrames), p.main);
        std::copy(std::begin(results[i].plan.subFrames), std::end(results[i].plan.subFrames), p.sub);
        chart.points.push_back(p);
    }
    size_t night = 0;
    for (const StepResult& r : results) {
        // Groups as (ok and count above 0) ? 1 : 0, so a failed step is not counted.
        night += r.status.ok() && r.plan.superNightCount > 0 ? 1 : 0;
    }
    if (night > 0) {
        chart.notes.push_back("a SuperNight frame list in " + std::to_string(night) + " of " +
                              std::to_string(results.size()) + " steps (the night columns of the CSV)");
    }
    if (failed > 0) {
        chart.notes.push_back(std::to_string(failed) + " of " + std::to_string(results.size()) +
                              " steps without a plan (gaps in the lines; the CSV has their errors)");
    }
    chart.xLabel = first.field;
    chart.xFrom = first.from;
    chart.xTo = first.At(first.steps - 1);
    return chart;
}

int Fail(const Status& s)
{
    std::fprintf(stderr, "qelvoae: error: %s\n", s.message.c_str());
    return static_cast<int>(s.code);
}

// Runs every step; a tuning file the library refuses ends the sweep, as every step would fail.
Status RunSteps(const Options& options, const SweepScene& scene, std::vector<StepResult>& results)
{
    // Declared outside the loop so that the one context outlives all steps; it stays unopened when
    // each step takes a fresh one.
    LibraryContext shared;
    if (!options.fresh) {
        Status s = shared.Open(options.tuning);
        if (!s.ok()) {
            return s;
        }
    }
    const TuningValues tuning = ReadTuningValues(options.tuning);
    for (size_t i = 0; i < scene.varies.front().steps; ++i) {
        results.push_back(RunStep(options, scene, i, options.fresh ? nullptr : &shared, tuning));
        const Status& s = results.back().status;
        // The reference into `results` is good until the next push_back, and returning copies it.
        if (s.code == ExitCode::kInit || s.code == ExitCode::kFile) {
            return s;
        }
        if (!s.ok()) {
            std::fprintf(stderr, "qelvoae: error: %s: %s\n", StepLabel(scene, i).c_str(), s.message.c_str());
        }
    }
    return Status::Ok();
}

} // namespace

Status BuildStepRecords(const SweepScene& scene, size_t i, HostRecords& records, CaptureInputs& inputs)
{
    // Scene fields are changed in the JSON before ParseScene, exposure fields in the records after
    // it, and the histograms last.
    json doc = json::parse(scene.text);
    ExposureOverrides overrides;
    std::optional<double> clip;
    std::optional<double> dark;
    for (const Vary& v : scene.varies) {
        const double value = v.At(i);
        switch (v.target) {
        case VaryTarget::kScene:
            // An integer field goes in as a JSON integer: the double 40 would be dumped as "40.0"
            // and read back as a float.
            SetPath(doc, v.field, v.isFloat ? json(value) : json(static_cast<int64_t>(value)));
            break;
        case VaryTarget::kExposure:
            overrides.*(v.exposure) = static_cast<int64_t>(value);
            break;
        case VaryTarget::kClip:
            clip = value;
            break;
        case VaryTarget::kDark:
            dark = value;
            break;
        }
    }
    // Going through text again puts each step's values under the same type and range checks as the
    // scene file.
    Status s = ParseScene(doc.dump(), "scene '" + scene.path + "' at " + StepLabel(scene, i), records);
    if (!s.ok()) {
        return s;
    }
    inputs = ApplyExposure(nullptr, overrides, Origin::kScene, records);
    // Tests whether a value is present, not whether it is non-zero, so a clip or dark of 0 still
    // reshapes both histograms.
    if (clip || dark) {
        const int underBin = std::clamp(scene.underBin, 0, kClipBin);
        ReshapeHistogram(records.Frame().statistics.rawHist, underBin, clip, dark);
        ReshapeHistogram(records.Frame().statistics.moonHist, underBin, clip, dark);
    }
    return Status::Ok();
}

int SweepCommand(const Options& options)
{
    if (!options.log.empty()) {
        // Has to come before RunSteps, which makes the first use of the library context.
        setenv("QAE_LOG_LEVEL", options.log.c_str(), 1); // read once, at the library's first record
    }
    SweepScene scene;
    Status s = PrepareScene(options, scene);
    std::vector<StepResult> results;
    s = s.ok() ? RunSteps(options, scene, results) : s;
    if (!s.ok()) {
        return Fail(s);
    }
    std::string csv = CsvHeaderLine(scene);
    size_t plans = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        csv += CsvStepLine(scene, i, results[i]);
        plans += results[i].status.ok() ? 1 : 0;
    }
    s = WriteFile(options.out + ".csv", csv);
    // The chart is drawn only once the CSV is written; if the chart fails, the CSV stays on disk.
    s = s.ok() ? WriteFile(options.out + ".svg", DrawSweepChart(Chart(options, scene, results))) : s;
    if (!s.ok()) {
        return Fail(s);
    }
    std::printf("qelvoae: %zu steps, %zu with a plan: wrote %s.csv and %s.svg\n", results.size(), plans,
                options.out.c_str(), options.out.c_str());
    // printf may only have filled a buffer, so a full disk or closed pipe can first show at the
    // flush.
    if (std::fflush(stdout) != 0) {
        return Fail(Status::Error(ExitCode::kOutput, "cannot write to stdout"));
    }
    // Zero needs a plan for every step: 9 plans in 10 steps return kSomeFailed, though both files
    // were written.
    return plans == results.size() ? 0 : static_cast<int>(ExitCode::kSomeFailed);
}

} // namespace qelvoae

#include "compare.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "explain.h"
#include "hilog_ndk.h"
#include "html_report.h"
#include "image.h"
#include "report.h"
#include "run.h"
#include "thumbnail.h"

namespace qelvoae {

namespace {

using json = nlohmann::ordered_json;

constexpr int kThumbnailQuality = 70;
const char* const kCameras[] = {"main", "sub"};

// ------------------------------------------------------------------ one input, both tunings

InputView ReadView(const Options& options, const Input& input)
{
    InputView view;
    HostRecords records;
    CaptureInputs values;
    std::string notes;
    if (!BuildRecords(options, input, records, values, notes).ok()) {
        return view;
    }
    const uint32_t* hist = records.Frame().statistics.rawHist;
    view.hist.assign(hist, hist + QAE_HIST_BINS);
    view.iso = records.Frame().iso;
    view.expoTime = records.Frame().expoTime;
    RgbImage image;
    if (input.kind == InputKind::kImage && LoadImage(input.path, image).ok()) {
        view.thumbnail = JpegDataUri(Downscale(image, kThumbnailSide), kThumbnailQuality);
    }
    return view;
}

json ViewJson(const InputView& view)
{
    return {{"hist", view.hist}, {"iso", view.iso}, {"expoTime", view.expoTime}, {"thumbnail", view.thumbnail}};
}

// A line of the second tuning's messages says so, unless both tunings said the same.
std::string AgainstLines(const std::string& a, const std::string& b)
{
    if (a == b) {
        return a;
    }
    std::string out = a;
    size_t start = 0;
    while (start < b.size()) {
        size_t end = b.find('\n', start);
        end = end == std::string::npos ? b.size() : end + 1;
        std::string line = b.substr(start, end - start);
        // "qelvoae: error: ..." -> "qelvoae: error: under --against: ..."
        const size_t level = line.rfind("qelvoae: ", 0) == 0 ? line.find(": ", 9) : std::string::npos;
        out += level != std::string::npos ? line.insert(level + 2, "under --against: ") : line;
        start = end;
    }
    return out;
}

// The records of both captures (as `run --json --explain` prints them) and, for the page, the
// view, as one JSON line that travels from a worker like a run's record.
InputResult CaptureBoth(const Options& options, bool view, const Input& input, bool batch)
{
    Options one = options;
    one.json = true;
    one.explain = view;
    one.csv.clear();
    one.svg.clear();
    const InputResult a = RunInput(one, input, batch);
    json doc = {{"a", a.out}};
    InputResult r;
    r.err = a.err;
    r.code = a.code == ExitCode::kInit ? a.code : ExitCode::kOk;
    if (!options.against.empty()) {
        one.tuning = options.against;
        const InputResult b = RunInput(one, input, batch);
        doc["b"] = b.out;
        r.err = AgainstLines(a.err, b.err);
        r.code = b.code == ExitCode::kInit ? b.code : r.code;
    }
    if (view) {
        doc["view"] = ViewJson(ReadView(options, input));
    }
    r.out = doc.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    return r;
}

// ------------------------------------------------------------------ the records read back

bool TakesPart(const json& frame)
{
    return frame.value("iso", 0) > 0 && frame.value("expoTime", 0) > 0;
}

void ReadFrames(const json& list, const char* camera, std::vector<PlanFrame>& frames)
{
    int index = 0;
    for (const json& f : list) {
        PlanFrame p;
        p.camera = camera;
        p.slot = f.value("slot", index);
        p.name = f.value("name", std::string(camera) + " " + std::to_string(index));
        p.evComp = f.value("evComp", 0);
        p.iso = f.value("iso", 0);
        p.expoTime = f.value("expoTime", 0);
        if (f.contains("why")) {
            p.why = f["why"].value("summary", "");
        }
        ++index;
        if (TakesPart(f) && (std::strcmp(camera, "night") == 0 || p.slot < kExplainedSlots)) {
            frames.push_back(p);
        }
    }
}

// A record that does not parse (a worker that died) is a failed input with the worker's message,
// never a refusal: a crash under both tunings must not read as "refused alike, unchanged".
CaptureSide ReadSide(const json& record, const std::string& err)
{
    CaptureSide side;
    if (!record.is_object()) {
        side.exitCode = static_cast<int>(ExitCode::kSomeFailed);
        side.error = err.empty() ? "no record" : err.substr(0, err.find('\n'));
        return side;
    }
    if (record.contains("error")) {
        side.exitCode = record["error"].value("exitCode", 1);
        side.error = record["error"].value("message", "");
        return side;
    }
    side.captured = true;
    const json& m = record["measurements"];
    side.mode = m.value("snapShotModeName", "");
    side.curLuma = m.value("curLuma", 0);
    side.overRatio = m.value("overRatioRaw", 0);
    side.underRatio = m.value("underRatioRaw", 0);
    ReadFrames(record["mainFrames"], kCameras[0], side.frames);
    ReadFrames(record["subFrames"], kCameras[1], side.frames);
    ReadFrames(record["superNightFrames"], "night", side.frames);
    return side;
}

// Parses the line a record came as; null when it is not JSON.
json ParseRecord(const std::string& line)
{
    return json::parse(line, nullptr, false);
}

// Drops what `--explain` added, so the records read as `run --json` prints them.
json PlainRecord(json record)
{
    if (!record.is_object()) {
        return record;
    }
    record.erase("decision");
    for (const char* frames : {"mainFrames", "subFrames"}) {
        if (record.contains(frames)) {
            for (json& f : record[frames]) {
                f.erase("why");
            }
        }
    }
    return record;
}

// ------------------------------------------------------------------ the comparison

double Stops(double ratio)
{
    return ratio > 0 ? std::log2(ratio) : 0;
}

bool SameFrame(const PlanFrame& a, const PlanFrame& b)
{
    return a.evComp == b.evComp && a.iso == b.iso && a.expoTime == b.expoTime;
}

void CompareSlot(SlotChange& s, double threshold)
{
    if (!s.inA || !s.inB) {
        s.changed = true;
        return;
    }
    s.dEvComp = s.b.evComp - s.a.evComp;
    s.ratio = (static_cast<double>(s.b.iso) * s.b.expoTime) / (static_cast<double>(s.a.iso) * s.a.expoTime);
    const double moved = std::max(std::fabs(s.dEvComp / 1000.0), std::fabs(Stops(s.ratio)));
    s.changed = !SameFrame(s.a, s.b) && (threshold <= 0 || moved >= threshold);
}

SlotChange& SlotOf(std::vector<SlotChange>& slots, const PlanFrame& f)
{
    for (SlotChange& s : slots) {
        if (s.camera == f.camera && s.slot == f.slot) {
            return s;
        }
    }
    SlotChange s;
    s.camera = f.camera;
    s.slot = f.slot;
    s.name = f.name;
    slots.push_back(s);
    return slots.back();
}

int CameraOrder(const std::string& camera)
{
    return camera == kCameras[0] ? 0 : (camera == kCameras[1] ? 1 : 2);
}

} // namespace

InputComparison CompareSides(const CaptureSide& a, const CaptureSide& b, double threshold)
{
    InputComparison c;
    if (!a.captured || !b.captured) {
        const bool refusedA = a.exitCode == static_cast<int>(ExitCode::kRejected);
        const bool refusedB = b.exitCode == static_cast<int>(ExitCode::kRejected);
        c.failed = (!a.captured && !refusedA) || (!b.captured && !refusedB);
        if (!c.failed && a.captured != b.captured) {
            c.flags.push_back("refusal");
        }
        c.changed = !c.flags.empty();
        return c;
    }
    for (const PlanFrame& f : a.frames) {
        SlotChange& s = SlotOf(c.slots, f);
        s.inA = true;
        s.a = f;
    }
    for (const PlanFrame& f : b.frames) {
        SlotChange& s = SlotOf(c.slots, f);
        s.inB = true;
        s.b = f;
    }
    std::stable_sort(c.slots.begin(), c.slots.end(), [](const SlotChange& x, const SlotChange& y) {
        return CameraOrder(x.camera) != CameraOrder(y.camera) ? CameraOrder(x.camera) < CameraOrder(y.camera)
                                                              : x.slot < y.slot;
    });
    bool any = false;
    for (SlotChange& s : c.slots) {
        CompareSlot(s, threshold);
        any = any || s.changed;
    }
    if (a.mode != b.mode) {
        c.flags.push_back("mode");
    }
    if (a.frames.size() != b.frames.size()) {
        c.flags.push_back("frames");
    }
    c.changed = any || !c.flags.empty();
    return c;
}

Distribution Distribute(std::vector<double> values)
{
    Distribution d;
    d.n = values.size();
    if (values.empty()) {
        return d;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&values](double q) {
        const double rank = q * static_cast<double>(values.size() - 1);
        const size_t lo = static_cast<size_t>(rank);
        const size_t hi = lo + 1 < values.size() ? lo + 1 : lo;
        return values[lo] + (values[hi] - values[lo]) * (rank - static_cast<double>(lo));
    };
    d.min = values.front();
    d.q1 = at(0.25);
    d.median = at(0.5);
    d.q3 = at(0.75);
    d.max = values.back();
    return d;
}

std::string SlotLabel(const SlotChange& s)
{
    return s.camera + " " + (s.camera == "night" ? std::to_string(s.slot) : s.name);
}

std::string SlotGroup(const SlotChange& s)
{
    return s.camera == "night" ? "night frames" : SlotLabel(s);
}

namespace {

// How far a change moves the exposure, for ranking: the EV first, then the exposure product.
std::pair<double, double> Size(const SlotChange& s)
{
    return {std::fabs(static_cast<double>(s.dEvComp)), std::fabs(Stops(s.ratio))};
}

} // namespace

CorpusSummary Summarise(const std::vector<CorpusEntry>& entries)
{
    CorpusSummary sum;
    sum.inputs = entries.size();
    std::vector<std::pair<SlotChange, std::vector<double>>> perSlot; // in order of first appearance
    for (size_t i = 0; i < entries.size(); ++i) {
        const InputComparison& c = entries[i].comparison;
        sum.changed += c.changed ? 1 : 0;
        sum.flagged += c.flags.empty() ? 0 : 1;
        sum.failed += c.failed ? 1 : 0;
        for (const SlotChange& s : c.slots) {
            if (!s.inA || !s.inB) {
                continue;
            }
            auto it = std::find_if(perSlot.begin(), perSlot.end(),
                                   [&s](const auto& p) { return SlotGroup(p.first) == SlotGroup(s); });
            if (it == perSlot.end()) {
                perSlot.push_back({s, {}});
                it = perSlot.end() - 1;
            }
            it->second.push_back(s.dEvComp);
            if (s.changed) {
                sum.largest.push_back({i, s});
            }
        }
    }
    std::stable_sort(perSlot.begin(), perSlot.end(), [](const auto& x, const auto& y) {
        const SlotChange& a = x.first;
        const SlotChange& b = y.first;
        return CameraOrder(a.camera) != CameraOrder(b.camera) ? CameraOrder(a.camera) < CameraOrder(b.camera)
                                                              : a.slot < b.slot;
    });
    for (const auto& p : perSlot) {
        sum.slots.push_back({SlotGroup(p.first), Distribute(p.second)});
    }
    std::stable_sort(sum.largest.begin(), sum.largest.end(),
                     [](const LargestChange& x, const LargestChange& y) { return Size(x.change) > Size(y.change); });
    if (sum.largest.size() > kLargestNamed) {
        sum.largest.resize(kLargestNamed);
    }
    return sum;
}

namespace {

// ------------------------------------------------------------------ the printed forms

std::string Fixed(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, v);
    return text;
}

std::string StopsText(int32_t evComp)
{
    return FormatStops(evComp);
}

std::string SideText(const CaptureSide& s)
{
    return s.captured ? s.mode + ", " + std::to_string(s.frames.size()) + " frames"
                      : "refused (" + std::to_string(s.exitCode) + "): " + s.error;
}

std::string FrameText(const SlotChange& s, bool inB)
{
    if (!(inB ? s.inB : s.inA)) {
        return "-";
    }
    const PlanFrame& f = inB ? s.b : s.a;
    return StopsText(f.evComp) + " EV, ISO " + std::to_string(f.iso) + ", " + std::to_string(f.expoTime) + " us";
}

std::string ChangeText(const SlotChange& s)
{
    if (!s.inA || !s.inB) {
        return s.inA ? "gone" : "new";
    }
    return std::to_string(s.dEvComp) + " (" + StopsText(s.dEvComp) + " EV), exposure x" + Fixed(s.ratio, 3);
}

std::string EntryText(const CorpusEntry& e)
{
    const InputComparison& c = e.comparison;
    std::string out = "  " + e.kind + " '" + e.file + "'";
    for (const std::string& f : c.flags) {
        out += " [" + f + " changed]";
    }
    out += "\n    A: " + SideText(e.sides[0]) + "\n    B: " + SideText(e.sides[1]) + "\n";
    for (const SlotChange& s : c.slots) {
        if (s.changed) {
            out += "    " + SlotLabel(s) + ": " + FrameText(s, false) + "  ->  " + FrameText(s, true) + "  (" +
                   ChangeText(s) + ")\n";
        }
    }
    return out;
}

std::string SummaryText(const Options& options, const std::vector<CorpusEntry>& entries, const CorpusSummary& sum)
{
    std::string out = "qelvoae compare: A '" + options.tuning + "' against B '" + options.against + "'\n";
    out += std::to_string(sum.changed) + " of " + std::to_string(sum.inputs) + " inputs changed (" +
           std::to_string(sum.flagged) + " in mode, frame count or refusal), " + std::to_string(sum.failed) +
           " failed" + (options.threshold.empty() ? "" : "; changes below " + options.threshold + " EV ignored") + "\n";
    for (const bool flagged : {true, false}) {
        bool heading = false;
        for (const CorpusEntry& e : entries) {
            if (!e.comparison.changed || e.comparison.flags.empty() != !flagged) {
                continue;
            }
            if (!heading) {
                out += flagged ? "\nMode, frame count or refusal changed\n" : "\nPlan changed\n";
                heading = true;
            }
            out += EntryText(e);
        }
    }
    if (!sum.slots.empty()) {
        out += "\nEV change B - A per slot, in stops, over the inputs with the slot under both\n";
        char line[160];
        std::snprintf(line, sizeof(line), "  %-24s %5s %8s %8s %8s %8s %8s\n", "slot", "n", "min", "q1", "median", "q3",
                      "max");
        out += line;
        for (const SlotDistribution& d : sum.slots) {
            const Distribution& v = d.dEvComp;
            std::snprintf(line, sizeof(line), "  %-24s %5zu", d.slot.c_str(), v.n);
            out += line;
            for (double q : {v.min, v.q1, v.median, v.q3, v.max}) {
                std::snprintf(line, sizeof(line), " %8s", StopsText(static_cast<int32_t>(std::lround(q))).c_str());
                out += line;
            }
            out += "\n";
        }
    }
    if (!sum.largest.empty()) {
        out += "\nLargest changes\n";
        for (const LargestChange& l : sum.largest) {
            out += "  '" + entries[l.entry].file + "' " + SlotLabel(l.change) + ": " + ChangeText(l.change) + "\n";
        }
    }
    return out;
}

json FrameJson(const SlotChange& s, bool inB)
{
    if (!(inB ? s.inB : s.inA)) {
        return nullptr;
    }
    const PlanFrame& f = inB ? s.b : s.a;
    return {{"evComp", f.evComp}, {"iso", f.iso}, {"expoTime", f.expoTime}};
}

json SlotsJson(const InputComparison& c)
{
    json list = json::array();
    for (const SlotChange& s : c.slots) {
        json slot = {{"camera", s.camera},       {"slot", s.slot},          {"name", s.name},
                     {"a", FrameJson(s, false)}, {"b", FrameJson(s, true)}, {"changed", s.changed}};
        if (s.inA && s.inB) {
            slot["dEvComp"] = s.dEvComp;
            slot["dStops"] = s.dEvComp / 1000.0;
            slot["exposureRatio"] = s.ratio;
        }
        list.push_back(slot);
    }
    return list;
}

std::string Line(const json& doc)
{
    return doc.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string EntryJson(const CorpusEntry& e, const json& recordA, const json& recordB)
{
    const InputComparison& c = e.comparison;
    return Line({{"source", {{"kind", e.kind}, {"file", e.file}}},
                 {"changed", c.changed},
                 {"failed", c.failed},
                 {"flags", c.flags},
                 {"slots", SlotsJson(c)},
                 {"a", recordA},
                 {"b", recordB}});
}

json DistributionJson(const Distribution& d)
{
    return {{"n", d.n}, {"min", d.min}, {"q1", d.q1}, {"median", d.median}, {"q3", d.q3}, {"max", d.max}};
}

std::string SummaryJson(const Options& options, const std::vector<CorpusEntry>& entries, const CorpusSummary& sum)
{
    json slots = json::array();
    for (const SlotDistribution& d : sum.slots) {
        slots.push_back({{"slot", d.slot}, {"dEvComp", DistributionJson(d.dEvComp)}});
    }
    json largest = json::array();
    for (const LargestChange& l : sum.largest) {
        largest.push_back({{"file", entries[l.entry].file},
                           {"camera", l.change.camera},
                           {"slot", l.change.slot},
                           {"name", l.change.name},
                           {"dEvComp", l.change.dEvComp},
                           {"exposureRatio", l.change.ratio}});
    }
    return Line({{"summary",
                  {{"tuning", options.tuning},
                   {"against", options.against},
                   {"threshold", options.threshold.empty() ? 0.0 : std::strtod(options.threshold.c_str(), nullptr)},
                   {"inputs", sum.inputs},
                   {"changed", sum.changed},
                   {"flagged", sum.flagged},
                   {"failed", sum.failed},
                   {"slots", slots},
                   {"largest", largest}}}});
}

const char* const kCsvColumns[] = {"file",    "exitCodeA", "exitCodeB", "modeA",   "modeB",         "flags",
                                   "camera",  "slot",      "name",      "evCompA", "isoA",          "expoTimeA",
                                   "evCompB", "isoB",      "expoTimeB", "dEvComp", "exposureRatio", "changed"};

void FrameCells(const SlotChange& s, bool inB, std::vector<std::string>& cells)
{
    const bool in = inB ? s.inB : s.inA;
    const PlanFrame& f = inB ? s.b : s.a;
    for (int32_t v : {f.evComp, f.iso, f.expoTime}) {
        cells.push_back(in ? std::to_string(v) : "");
    }
}

// One row per slot that takes part under either tuning; an input without any, one row.
std::string EntryCsv(const CorpusEntry& e)
{
    std::string flags;
    for (const std::string& f : e.comparison.flags) {
        flags += (flags.empty() ? "" : " ") + f;
    }
    const std::vector<std::string> head = {e.file,
                                           std::to_string(e.sides[0].exitCode),
                                           std::to_string(e.sides[1].exitCode),
                                           e.sides[0].mode,
                                           e.sides[1].mode,
                                           flags};
    if (e.comparison.slots.empty()) {
        std::vector<std::string> cells = head;
        cells.resize(std::size(kCsvColumns) - 1, "");
        cells.push_back(e.comparison.changed ? "1" : "0");
        return CsvLine(cells);
    }
    std::string out;
    for (const SlotChange& s : e.comparison.slots) {
        std::vector<std::string> cells = head;
        cells.insert(cells.end(), {s.camera, std::to_string(s.slot), s.name});
        FrameCells(s, false, cells);
        FrameCells(s, true, cells);
        const bool both = s.inA && s.inB;
        cells.push_back(both ? std::to_string(s.dEvComp) : "");
        cells.push_back(both ? Fixed(s.ratio, 6) : "");
        cells.push_back(s.changed ? "1" : "0");
        out += CsvLine(cells);
    }
    return out;
}

// ------------------------------------------------------------------ the commands

Status ParseThreshold(const std::string& text, double& threshold)
{
    threshold = 0;
    if (text.empty()) {
        return Status::Ok();
    }
    errno = 0;
    char* end = nullptr;
    threshold = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno != 0 || !(threshold >= 0) || threshold > 64) {
        return UsageError("--threshold needs a number of stops from 0 to 64, not '" + text + "'");
    }
    return Status::Ok();
}

struct Batch {
    std::vector<CorpusEntry> entries;
    std::vector<json> records[2];
    std::vector<ExitCode> codes;
};

int Fail(const Status& s)
{
    std::fprintf(stderr, "qelvoae: error: %s\n", s.message.c_str());
    return static_cast<int>(s.code);
}

Status Prepare(const Options& options, std::vector<Input>& inputs, double& threshold)
{
    if (!options.log.empty()) {
        setenv("QAE_LOG_LEVEL", options.log.c_str(), 1); // read once, at the first record
    }
    // The log library reads its threshold at its first use: before any worker is forked, so that
    // a QAE_LOG_LEVEL naming no level is reported once.
    OH_LOG_IsLoggable(0, "qelvoae", LOG_DEBUG);
    Status s = ParseThreshold(options.threshold, threshold);
    std::string notes;
    if (s.ok()) {
        s = ExpandInputs(options, inputs, notes);
        std::fputs(notes.c_str(), stderr);
    }
    if (s.ok()) {
        s = CheckReadable(options.tuning, "tuning file");
    }
    if (s.ok() && !options.against.empty()) {
        s = CheckReadable(options.against, "tuning file");
    }
    return s;
}

// Every input captured (under both tunings when there are two), read back in input order.
Batch Capture(const Options& options, const std::vector<Input>& inputs, double threshold)
{
    Batch batch;
    const bool view = !options.html.empty();
    const bool two = !options.against.empty();
    RunEach(
        inputs, options.jobs ? static_cast<size_t>(*options.jobs) : 1,
        [&options, view](const Input& input, bool batch) { return CaptureBoth(options, view, input, batch); },
        [&](const InputResult& r, const Input& input) {
            std::fputs(r.err.c_str(), stderr);
            const json doc = ParseRecord(r.out);
            CorpusEntry e;
            e.file = input.path;
            e.kind = input.kind == InputKind::kImage ? "image" : (input.kind == InputKind::kRaw ? "raw" : "scene");
            for (int t = 0; t < (two ? 2 : 1); ++t) {
                const char* key = t == 0 ? "a" : "b";
                const json record =
                    doc.is_object() && doc.contains(key) ? ParseRecord(doc[key].get<std::string>()) : json();
                e.sides[t] = ReadSide(record, r.err);
                batch.records[t].push_back(PlainRecord(record));
            }
            if (view && doc.is_object() && doc.contains("view")) {
                const json& v = doc["view"];
                e.view.hist = v["hist"].get<std::vector<uint32_t>>();
                e.view.iso = v["iso"];
                e.view.expoTime = v["expoTime"];
                e.view.thumbnail = v["thumbnail"];
            }
            e.comparison = two ? CompareSides(e.sides[0], e.sides[1], threshold) : InputComparison();
            const CaptureSide& a = e.sides[0];
            batch.codes.push_back(r.code == ExitCode::kInit ? r.code : static_cast<ExitCode>(a.exitCode));
            batch.entries.push_back(std::move(e));
        });
    return batch;
}

// The inputs expanded and captured. kInit when the library refused a tuning file: the worker's
// line has said which, so the caller prints nothing more.
Status CaptureCorpus(const Options& options, Batch& batch)
{
    std::vector<Input> inputs;
    double threshold = 0;
    Status s = Prepare(options, inputs, threshold);
    if (!s.ok()) {
        return s;
    }
    batch = Capture(options, inputs, threshold);
    const bool refused = std::find(batch.codes.begin(), batch.codes.end(), ExitCode::kInit) != batch.codes.end();
    return refused ? Status::Error(ExitCode::kInit, "") : Status::Ok();
}

Status WriteText(const std::string& path, const std::string& text)
{
    if (path == "-") {
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? Status::Ok() : Status::Error(ExitCode::kOutput, "cannot write to stdout");
    }
    return WriteFile(path, text);
}

std::string CsvTable(const Batch& batch)
{
    std::vector<std::string> header(std::begin(kCsvColumns), std::end(kCsvColumns));
    std::string out = CsvLine(header);
    for (const CorpusEntry& e : batch.entries) {
        out += EntryCsv(e);
    }
    return out;
}

Status WriteOutputs(const Options& options, const Batch& batch, const CorpusSummary& sum)
{
    std::string out;
    if (options.json) {
        for (size_t i = 0; i < batch.entries.size(); ++i) {
            out += EntryJson(batch.entries[i], batch.records[0][i], batch.records[1][i]);
        }
        out += SummaryJson(options, batch.entries, sum);
    } else if (options.csv != "-") {
        out = SummaryText(options, batch.entries, sum);
    }
    Status s = WriteText("-", out);
    if (s.ok() && !options.csv.empty()) {
        s = WriteText(options.csv, CsvTable(batch));
    }
    if (s.ok() && !options.html.empty()) {
        s = WriteFile(options.html,
                      HtmlReport({options.tuning, options.against, options.threshold}, batch.entries, sum));
    }
    return s;
}

int CompareExitCode(const Batch& batch, const CorpusSummary& sum)
{
    if (sum.failed > 0) {
        return batch.entries.size() == 1 ? batch.entries.front().sides[0].exitCode
                                         : static_cast<int>(ExitCode::kSomeFailed);
    }
    return static_cast<int>(sum.changed > 0 ? ExitCode::kChanged : ExitCode::kOk);
}

} // namespace

int CompareCommand(const Options& options)
{
    Batch batch;
    Status s = CaptureCorpus(options, batch);
    if (!s.ok()) {
        return s.code == ExitCode::kInit ? static_cast<int>(s.code) : Fail(s);
    }
    const CorpusSummary sum = Summarise(batch.entries);
    s = WriteOutputs(options, batch, sum);
    return s.ok() ? CompareExitCode(batch, sum) : Fail(s);
}

int ReportCommand(const Options& options)
{
    Batch batch;
    Status s = CaptureCorpus(options, batch);
    if (!s.ok()) {
        return s.code == ExitCode::kInit ? static_cast<int>(s.code) : Fail(s);
    }
    s = WriteFile(options.html, HtmlReport({options.tuning, "", ""}, batch.entries, CorpusSummary()));
    if (!s.ok()) {
        return Fail(s);
    }
    size_t failed = 0;
    for (ExitCode c : batch.codes) {
        failed += c == ExitCode::kOk ? 0 : 1;
    }
    std::printf("%s: %zu inputs, %zu without a plan\n", options.html.c_str(), batch.entries.size(), failed);
    return RunExitCode(batch.codes);
}

} // namespace qelvoae

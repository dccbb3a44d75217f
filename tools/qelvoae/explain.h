// Why each frame of a capture got its EV, ISO and time, and why a refused capture was refused: read
// from the library's own records of that capture, so the explanation cannot disagree with the
// library. One table (explain.cpp) maps every record text the library logs to the facts it carries.
#ifndef QELVOAE_TOOL_EXPLAIN_H
#define QELVOAE_TOOL_EXPLAIN_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "report.h"
#include "tuning_check.h"

namespace qelvoae {

// One record as the log sink received it: the library's level (0 debug .. 4 fatal) and its text.
struct LoggedRecord {
    int level = 0;
    std::string text;
};

// Collects every record the library logs, at every level, while it lives; the stderr threshold is
// left as it was. One at a time: the platform log has one sink.
class RecordCapture {
public:
    RecordCapture();
    ~RecordCapture();
    RecordCapture(const RecordCapture&) = delete;
    RecordCapture& operator=(const RecordCapture&) = delete;

    const std::vector<LoggedRecord>& Records() const
    {
        return records_;
    }
    void Clear()
    {
        records_.clear();
    }

private:
    std::vector<LoggedRecord> records_;
};

// One step of a chain: a sentence, the record it came from, and the tuning key or input field that
// set the value it names (empty when none).
struct WhyStep {
    std::string kind; // "mode", "base", "source", "limit", "split", "flicker", "banding", "preset", "check", "record"
    std::string text;
    std::string record;
    std::string key;
    std::string value;
};

// The frame slots the library fills (0 preview .. 4 long); slot 5 carries nothing.
constexpr int kExplainedSlots = 5;

struct FrameWhy {
    std::vector<WhyStep> chain;
    std::string summary;
};

struct Explanation {
    std::vector<WhyStep> decision; // the capture's mode decision, then the records no frame owns
    FrameWhy main[kExplainedSlots];
    FrameWhy sub[kExplainedSlots];
    bool refused = false;
    std::string reason;              // refused: the first error record in words a user can act on
    std::vector<std::string> errors; // refused: every error record, in order
};

// What the tuning file holds, by member name, for locating a record's value in a table.
class TuningValues {
public:
    TuningValues() = default;
    explicit TuningValues(std::vector<EffectiveParam> params) : params_(std::move(params)) {}
    // Null when the tuning has no such member (or was not read).
    const EffectiveParam* Find(const std::string& member) const;

private:
    std::vector<EffectiveParam> params_;
};

// Reads the parameter set the library loads from the file; empty when it cannot be read.
TuningValues ReadTuningValues(const std::string& path);

// The chains of one capture from its records; `plan` is null for a refused capture.
Explanation Explain(const std::vector<LoggedRecord>& records, const TuningValues& tuning, const Plan* plan);

// The text of `run --explain`, after the plan.
std::string FormatExplanation(const Explanation& why, bool hasSub);

// ------------------------------------------------------------------ the record table

// A printf format of the library against a record text: the converted values as text, in order.
bool MatchFormat(const char* format, const std::string& text, std::vector<std::string>& values);

// The record formats the table knows, each once.
std::vector<std::string> KnownFormats();

// The library's log formats the table does not know, and table entries the library no longer
// has: a format among `formats`, or a text it logs through "%s" among its string `literals`.
struct FormatDrift {
    std::vector<std::string> unknown;
    std::vector<std::string> stale;
};
FormatDrift CompareFormats(const std::vector<std::string>& formats, const std::vector<std::string>& literals);

} // namespace qelvoae

#endif

// qelvoae check-tuning: every mistake in a tuning file, and the parameter set the library reads
// from it. The file is read by the library's own reader and loader, on a parameter set of the
// checker's own; the findings come from what the loader's visitor is told, so what is reported is
// what the library does, and every file the library refuses is an error in the library's words.
#ifndef QELVOAE_TOOL_TUNING_CHECK_H
#define QELVOAE_TOOL_TUNING_CHECK_H

#include <string>
#include <vector>

#include "status.h"

namespace qelvoae {

enum class Severity { kWarning, kError };

struct Finding {
    Severity severity;
    int line;         // 1-based; 0 when the finding has no place in the file
    int column;       // 1-based; 0 when unknown
    std::string kind; // finding class, e.g. "unknown-key" (docs/qelvoae-tool.md lists them)
    std::string key;  // element or key concerned, may be empty
    std::string message;
};

// One member of the parameter set, as the library holds it after a full load.
struct EffectiveParam {
    std::string path;   // key path; tables and indexed arrays end in "<n>"
    std::string member; // the context member
    bool isFloat = false;
    int rows = 1;               // tables: rows; everything else 1
    int cols = 1;               // values per row
    std::vector<double> values; // row after row
    std::vector<int> lines;     // per value: line of the element it came from, 0 when not from the file
};

struct TuningCheck {
    bool loads = false; // the library accepts the file: it parses and has a root element
    std::vector<Finding> findings;
    std::vector<EffectiveParam> params; // in load order; empty when the file does not load
    int errors = 0;
    int warnings = 0;
    int keysSet = 0;     // members with at least one value from the file
    int keysDefault = 0; // members left entirely at their defaults or built-in values
};

// A value as the reports print it: integers in decimal, floats as their shortest text that
// reads back as the same float.
std::string FormatValue(double value, bool isFloat);
// Values [from, to) of a parameter, separated by blanks.
std::string FormatValues(const EffectiveParam& p, size_t from, size_t to);

// kFile when nothing is at the path; every other problem, a refusal of the library among them, is
// a finding. The library's log records of the load go to a log sink of the checker's while it runs.
// The keys the checker (and the library's loader) knows, and the sections they lie in; a section
// read by two loaders counts twice.
size_t TuningKeyCount(size_t& sections);

Status CheckTuningFile(const std::string& path, TuningCheck& check);

// 0 clean (or only warnings without `strict`), 1 warnings with `strict`, 2 errors.
int CheckExitCode(const TuningCheck& check, bool strict);

// `named`: one of several files, so the summary line names the file and the JSON is one line.
std::string FormatFindings(const std::string& path, const TuningCheck& check, bool named = false);
std::string FindingsJson(const std::string& path, const TuningCheck& check, bool named = false);
std::string FormatEffective(const TuningCheck& check);
std::string EffectiveJson(const std::string& path, const TuningCheck& check);

} // namespace qelvoae

#endif

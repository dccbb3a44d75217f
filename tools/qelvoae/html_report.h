// The HTML page of report and compare --html: one self-contained file (inline CSS, SVG and
// script, a policy that forbids every request) that opens from disk in any browser.
#ifndef QELVOAE_TOOL_HTML_REPORT_H
#define QELVOAE_TOOL_HTML_REPORT_H

#include <string>
#include <vector>

#include "compare.h"

namespace qelvoae {

struct PageInfo {
    std::string tuning;
    std::string against;   // "" for a report of one tuning
    std::string threshold; // as given, "" for none
};

// Rows shown at once; the page offers the rest a page at a time.
constexpr int kRowsPerPage = 200;

// `sum` is only read for a comparison.
std::string HtmlReport(const PageInfo& info, const std::vector<CorpusEntry>& entries, const CorpusSummary& sum);

// The text as HTML character data or attribute value: &, <, >, " and ' as entities.
std::string HtmlEscape(const std::string& text);

// JSON text that can stand inside a <script> element: <, > and & as \u escapes, which JSON reads
// back as the same characters.
std::string ScriptSafeJson(const std::string& json);

} // namespace qelvoae

#endif

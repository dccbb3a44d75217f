// The printed forms of a tuning check: the findings with their summary, and the parameter set.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tuning_check.h"

namespace qelvoae {

namespace {

using json = nlohmann::ordered_json;

const char* SeverityName(Severity s)
{
    return s == Severity::kError ? "error" : "warning";
}

// Adds an "s" for every number but 1, so 0 gives "0 errors" and 1 gives "1 error".
std::string Count(int n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string Place(const std::string& path, const Finding& f)
{
    std::string place = path;
    if (f.line > 0) {
        place += ":" + std::to_string(f.line);
        if (f.column > 0) {
            place += ":" + std::to_string(f.column);
        }
    }
    return place;
}

// "file", "default" or "file+default" for the values [from, to).
const char* SourceOf(const EffectiveParam& p, size_t from, size_t to)
{
    size_t fromFile = 0;
    for (size_t i = from; i < to; ++i) {
        fromFile += p.lines[i] != 0 ? 1 : 0;
    }
    return fromFile == 0 ? "default" : (fromFile == to - from ? "file" : "file+default");
}

// Table rows print as one line each, under the row's own key.
std::string RowKey(const EffectiveParam& p, int row)
{
    // Only a path of several rows loses its suffix, and it must end in "<n>" since three
    // characters are cut without a look: "Tab<n>" with row 2 becomes "Tab2". A one-row array keeps
    // "<n>" in its printed key.
    const std::string suffix = "<n>";
    if (p.rows == 1) {
        return p.path;
    }
    return p.path.substr(0, p.path.size() - suffix.size()) + std::to_string(row);
}

json ValueJson(const EffectiveParam& p, size_t i)
{
    // Values are held as double whatever their type, so the integer cast is what keeps a decimal
    // point out of the JSON.
    return p.isFloat ? json(static_cast<float>(p.values[i])) : json(static_cast<long long>(p.values[i]));
}

// With `lines` set, each value is replaced by whether it came from the file, so both calls for a
// parameter yield the same shape: a bare value, a flat array, or an array of rows.
json ShapeJson(const EffectiveParam& p, bool lines)
{
    auto cell = [&](size_t i) { return lines ? json(p.lines[i] != 0) : ValueJson(p, i); };
    if (p.values.size() == 1) {
        return cell(0);
    }
    json all = json::array();
    for (int r = 0; r < p.rows; ++r) {
        json row = json::array();
        for (int c = 0; c < p.cols; ++c) {
            row.push_back(cell(static_cast<size_t>(r) * static_cast<size_t>(p.cols) + static_cast<size_t>(c)));
        }
        if (p.rows == 1) {
            return row;
        }
        all.push_back(row);
    }
    return all;
}

} // namespace

std::string FormatValue(double value, bool isFloat)
{
    char buf[32];
    if (isFloat) {
        // Nine significant digits are enough to tell any two floats apart, so the loop ends with a
        // text that reads back. The value 0.5 stops at precision 1, while 0.125 needs three
        // digits.
        for (int precision = 1; precision <= 9; ++precision) {
            std::snprintf(buf, sizeof(buf), "%.*g", precision, value);
            if (std::strtof(buf, nullptr) == static_cast<float>(value)) {
                break;
            }
        }
        return buf;
    }
    std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(value));
    return buf;
}

std::string FormatValues(const EffectiveParam& p, size_t from, size_t to)
{
    std::string text;
    // A `to` beyond the last value is cut to the size, and an empty range gives an empty text.
    for (size_t i = from; i < to && i < p.values.size(); ++i) {
        text += (i == from ? "" : " ") + FormatValue(p.values[i], p.isFloat);
    }
    return text;
}

std::string FormatFindings(const std::string& path, const TuningCheck& check, bool named)
{
    std::string out;
    for (const Finding& f : check.findings) {
        out += Place(path, f) + ": " + SeverityName(f.severity) + ": " + f.message + " [" + f.kind + "]\n";
    }
    const std::string counts = Count(check.errors, "error") + ", " + Count(check.warnings, "warning");
    const std::string summary = named ? "summary: " + path + ": " : "summary: ";
    // The key counts are left out here, as no parameter set exists for a file that was refused.
    if (!check.loads) {
        return out + summary + "the library does not load this file; " + counts + "\n";
    }
    return out + summary + Count(check.keysSet, "key") + " set, " + std::to_string(check.keysDefault) +
           " left at defaults, " + counts + "\n";
}

std::string FindingsJson(const std::string& path, const TuningCheck& check, bool named)
{
    json doc;
    doc["file"] = path;
    doc["loads"] = check.loads;
    json findings = json::array();
    for (const Finding& f : check.findings) {
        findings.push_back({{"line", f.line},
                            {"column", f.column},
                            {"severity", SeverityName(f.severity)},
                            {"class", f.kind},
                            {"key", f.key},
                            {"message", f.message}});
    }
    doc["findings"] = findings;
    doc["summary"] = {{"keysSet", check.keysSet},
                      {"keysDefault", check.keysDefault},
                      {"errors", check.errors},
                      {"warnings", check.warnings}};
    // An indent of -1 puts the document on one line. The replace handler swaps invalid UTF-8,
    // which a path or key may carry, for a replacement character; the default handler would throw.
    return doc.dump(named ? -1 : 2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string FormatEffective(const TuningCheck& check)
{
    std::string out;
    char line[128];
    std::snprintf(line, sizeof(line), "%-58s  %-12s  %s\n", "key", "source", "value");
    out += line;
    for (const EffectiveParam& p : check.params) {
        for (int r = 0; r < p.rows; ++r) {
            const size_t from = static_cast<size_t>(r) * static_cast<size_t>(p.cols);
            const size_t to = from + static_cast<size_t>(p.cols);
            const std::string values = FormatValues(p, from, to);
            // Only the key and source columns pass through the fixed buffer. The values are
            // appended as a string, so a long table row is not cut at its size.
            std::snprintf(line, sizeof(line), "%-58s  %-12s  ", RowKey(p, r).c_str(), SourceOf(p, from, to));
            out += line + values + "\n";
        }
    }
    return out;
}

std::string EffectiveJson(const std::string& path, const TuningCheck& check)
{
    json doc;
    doc["file"] = path;
    json params = json::array();
    for (const EffectiveParam& p : check.params) {
        // The source covers the whole parameter here, where FormatEffective works it out row by
        // row.
        const std::string source = SourceOf(p, 0, p.values.size());
        json entry = {{"key", p.path},
                      {"member", p.member},
                      {"type", p.isFloat ? "F" : "I"},
                      {"source", source},
                      {"value", ShapeJson(p, false)}};
        // Only a mixed parameter needs the map of flags, since for the other two sources it would
        // be all true or all false.
        if (source == "file+default") {
            entry["fromFile"] = ShapeJson(p, true);
        }
        params.push_back(entry);
    }
    doc["parameters"] = params;
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace qelvoae

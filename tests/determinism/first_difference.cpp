/*
 * Finds the first place where two outputs disagree and words it for a failure message. JSON texts
 * are parsed and their trees walked in step, and the first non-empty description travels back up
 * unchanged. Logs are split into lines and compared up to the index where they part; call
 * transcripts start the same way, then narrow a hex line to one byte. Where no field can be named,
 * the JSON and transcript comparisons fall back on quoting lines, so unequal texts do not yield an
 * empty string.
 */
#include "first_difference.h"

#include "text_lines.h"

#include <regex>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace determinism {

namespace {

using json = nlohmann::ordered_json;

struct Sides {
    const std::string& nameA;
    const std::string& nameB;
};

std::string Values(const std::string& path, const std::string& a, const std::string& b, const Sides& sides)
{
    return "field " + (path.empty() ? std::string("(whole document)") : path) + ": " + a + " on " + sides.nameA + ", " +
           b + " on " + sides.nameB;
}

std::string Child(const std::string& path, const std::string& key)
{
    return path.empty() ? key : path + "." + key;
}

std::string Walk(const json& a, const json& b, const std::string& path, const Sides& sides);

std::string WalkObject(const json& a, const json& b, const std::string& path, const Sides& sides)
{
    for (const auto& item : a.items()) {
        const std::string at = Child(path, item.key());
        if (!b.contains(item.key())) {
            return Values(at, item.value().dump(), "nothing", sides);
        }
        std::string d = Walk(item.value(), b.at(item.key()), at, sides);
        if (!d.empty()) {
            return d;
        }
    }
    // Keys found only in b come after the shared ones: {"a": 1} against {"a": 2, "c": 3} is
    // reported at a, not c.
    for (const auto& item : b.items()) {
        if (!a.contains(item.key())) {
            return Values(Child(path, item.key()), "nothing", item.value().dump(), sides);
        }
    }
    return "";
}

std::string WalkArray(const json& a, const json& b, const std::string& path, const Sides& sides)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        std::string d = Walk(a[i], b[i], path + "[" + std::to_string(i) + "]", sides);
        if (!d.empty()) {
            return d;
        }
    }
    // Lengths count only once the common elements agree, so [1, 2] against [3] is reported at [0]
    // rather than as a length.
    if (a.size() != b.size()) {
        return Values(path + ".length", std::to_string(a.size()), std::to_string(b.size()), sides);
    }
    return "";
}

std::string Walk(const json& a, const json& b, const std::string& path, const Sides& sides)
{
    if (a.type() == b.type() && a.is_object()) {
        return WalkObject(a, b, path, sides);
    }
    if (a.type() == b.type() && a.is_array()) {
        return WalkArray(a, b, path, sides);
    }
    // Numbers compare by value across JSON number types, so 1 and 1.0 agree here. An object
    // against an array is printed whole.
    return a == b ? "" : Values(path, a.dump(), b.dump(), sides);
}

size_t FirstDifferingLine(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    // Equals the shorter size when one list is a prefix of the other, so callers check it against
    // each size before indexing.
    return i;
}

std::string FirstWord(const std::string& line)
{
    return line.substr(0, line.find(' '));
}

// The transcript line that opens the call holding line `at`.
std::string CallOf(const std::vector<std::string>& lines, size_t at)
{
    static const char* const kOpeners[] = {"init", "capture", "evarray", "refresh"};
    // Tests before the decrement because size_t cannot go below zero. The start may lie one past
    // the last line when this side ended first, hence the size check inside.
    for (size_t i = at + 1; i-- > 0;) {
        for (const char* opener : kOpeners) {
            if (i < lines.size() && FirstWord(lines[i]) == opener) {
                return lines[i];
            }
        }
    }
    return "(before the first call)";
}

std::string Shortened(const std::string& line)
{
    constexpr size_t kShown = 120;
    return line.size() <= kShown ? "'" + line + "'" : "'" + line.substr(0, kShown) + "...'";
}

} // namespace

std::string FirstJsonDifference(const std::string& a, const std::string& b, const std::string& nameA,
                                const std::string& nameB)
{
    if (a == b) {
        return "";
    }
    const Sides sides{nameA, nameB};
    // With exceptions off, a failed parse gives a discarded value instead of throwing; empty text
    // ends up there too.
    const json docA = json::parse(a, nullptr, false);
    const json docB = json::parse(b, nullptr, false);
    if (docA.is_discarded() || docB.is_discarded()) {
        return "plan output: " + std::string(docA.is_discarded() ? "not JSON" : "JSON") + " on " + nameA + ", " +
               (docB.is_discarded() ? "not JSON" : "JSON") + " on " + nameB + "; " +
               FirstLogDifference(a, b, nameA, nameB);
    }
    const std::string d = Walk(docA, docB, "", sides);
    // An empty walk means the texts differ in form only, for instance in spacing or key order.
    return d.empty() ? "plan output: equal values, different text; " + FirstLogDifference(a, b, nameA, nameB) : d;
}

std::string FirstLogDifference(const std::string& a, const std::string& b, const std::string& nameA,
                               const std::string& nameB)
{
    if (a == b) {
        return "";
    }
    const std::vector<std::string> linesA = Lines(a);
    const std::vector<std::string> linesB = Lines(b);
    const size_t i = FirstDifferingLine(linesA, linesB);
    auto text = [](const std::vector<std::string>& lines, size_t n) {
        return n < lines.size() ? "'" + lines[n] + "'" : std::string("end of output");
    };
    // All lines match though the texts do not. Here i is the line count, already the 1-based
    // number of the last line, so it takes no + 1.
    if (i == linesA.size() && i == linesB.size()) {
        return "line " + std::to_string(i) + ": the outputs differ only in their final newline";
    }
    return "line " + std::to_string(i + 1) + ": " + text(linesA, i) + " on " + nameA + ", " + text(linesB, i) + " on " +
           nameB;
}

std::string FirstCallDifference(const std::string& a, const std::string& b, const std::string& nameA,
                                const std::string& nameB)
{
    if (a == b) {
        return "";
    }
    const std::vector<std::string> linesA = Lines(a);
    const std::vector<std::string> linesB = Lines(b);
    const size_t i = FirstDifferingLine(linesA, linesB);
    const std::string call = "call '" + CallOf(linesA, i) + "': ";
    // Byte positions compare only between lines of the same field and length. Past this test the
    // lines differ somewhere after the first word, so the scan below needs no bound.
    if (i >= linesA.size() || i >= linesB.size() || FirstWord(linesA[i]) != FirstWord(linesB[i]) ||
        linesA[i].size() != linesB[i].size()) {
        return call + FirstLogDifference(a, b, nameA, nameB);
    }
    const std::string field = FirstWord(linesA[i]);
    const bool hex = linesA[i].find_first_not_of("0123456789abcdef", field.size() + 1) == std::string::npos;
    // Log text could consist of hex digits by chance, so a first letter L forces quoting.
    if (field[0] == 'L' || !hex) {
        return call + "line " + std::to_string(i + 1) + ": " + Shortened(linesA[i]) + " on " + nameA + ", " +
               Shortened(linesB[i]) + " on " + nameB;
    }
    size_t at = field.size() + 1;
    while (linesA[i][at] == linesB[i][at]) {
        ++at;
    }
    // Two digits make a byte. For ev 0a0b0c against ev 0a0b0d the scan stops at 8, so byte is (8 -
    // 2 - 1) / 2 = 2 and from is 7, where 0c starts.
    const size_t byte = (at - field.size() - 1) / 2;
    const size_t from = field.size() + 1 + 2 * byte;
    return call + "field " + field + ", byte " + std::to_string(byte) + ": 0x" + linesA[i].substr(from, 2) + " on " +
           nameA + ", 0x" + linesB[i].substr(from, 2) + " on " + nameB;
}

std::string MaskRunTimes(const std::string& log)
{
    // Static, so the pattern is compiled on the first call only.
    static const std::regex kRunTime("runTime: [0-9.]+ms");
    return std::regex_replace(log, kRunTime, "runTime: <time>");
}

} // namespace determinism

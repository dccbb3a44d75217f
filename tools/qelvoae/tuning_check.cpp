/*
 * Replays the library's reading of a tuning file and records, for every key in the key table, the
 * resulting values, the lines they came from and what is wrong with the text. CheckTuningFile
 * first settles whether the file loads at all; only then does ReadAllKeys walk the table, building
 * each parameter from its built-in values, laying the file's text over them and diagnosing that
 * text. The scalars gathered on the way are shared through Checker, because they decide how many
 * rows a counted table has and feed the structure check. The structure and semantic checks
 * therefore come after the reading, and sorting and counting come last.
 */
#include "tuning_check.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

#include <tinyxml2.h>

#include "host_records.h"
#include "tuning_keys.h"
#include "tuning_check_internal.h"

namespace qelvoae {

// The element at a slash-separated path: first match at every level, never backtracking, the
// first segment matched against the root and its following siblings.
const tinyxml2::XMLElement* Search(const tinyxml2::XMLDocument& doc, const std::string& path)
{
    // A path of kPathSize characters or more finds nothing, just like a key that is absent, so the
    // caller falls back to the default.
    if (path.size() >= kPathSize || path.empty() || path[0] != '/') {
        return nullptr;
    }
    const tinyxml2::XMLElement* element = doc.RootElement();
    size_t begin = 1;
    while (element != nullptr) {
        // For "/a/b" the first round takes segment "a" among the root and its siblings, the second
        // takes "b" among the children of that match. If the first "a" holds no "b" the result is
        // null, even when a later "a" has one.
        const size_t slash = path.find('/', begin);
        const std::string segment = path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        while (element != nullptr && segment != element->Name()) {
            element = element->NextSiblingElement(nullptr);
        }
        if (slash == std::string::npos || element == nullptr) {
            break;
        }
        begin = slash + 1;
        element = element->FirstChildElement(nullptr);
    }
    return element;
}

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// ------------------------------------------------------------------ the loader's reading, mirrored

// The scalar reading: a leading decimal integer, saturated to 32 bits; no number keeps the default.
int32_t ReadInteger(const char* text, int32_t dflt)
{
    // "12abc" gives 12 and "3000000000" gives 2147483647. Text too long even for 64 bits needs no
    // errno test: strtoll then returns its own limit, which the clamp below brings to the 32-bit
    // one.
    char* end = nullptr;
    const long long wide = std::strtoll(text, &end, 10);
    if (end == text) {
        return dflt;
    }
    constexpr long long lo = std::numeric_limits<int32_t>::min();
    constexpr long long hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(wide < lo ? lo : (wide > hi ? hi : wide));
}

// The list reading: formatted stream extraction straight into the entries, so a failed extraction
// stores 0 and every later one leaves its entry alone. `fromFile` marks the entries written.
template <typename T> void ReadList(const char* text, T* values, int32_t count, std::vector<bool>& fromFile)
{
    std::istringstream stream{std::string(text)};
    const int32_t n = count >= kMaxListValues ? kMaxListValues : count;
    fromFile.assign(static_cast<size_t>(n), false);
    for (int32_t i = 0; i < n; ++i) {
        // Skipping the white space first changes nothing for the extraction: it skips it too.
        stream >> std::ws;
        // Has to be asked before the extraction, since reading the last value may itself reach the
        // end of the text. For "3 x 5" as integers, entry 0 becomes 3, entry 1 is marked and
        // becomes 0, and entry 2 is neither marked nor changed.
        fromFile[static_cast<size_t>(i)] = !stream.fail() && !stream.eof();
        stream >> values[i];
    }
}

std::vector<std::string> Tokens(const char* text)
{
    std::istringstream stream{std::string(text)};
    std::vector<std::string> tokens;
    std::string token;
    while (stream >> token) {
        tokens.push_back(token);
    }
    return tokens;
}

// ------------------------------------------------------------------ findings

struct Checker {
    // Only a reference: the document must outlive the checker.
    const XMLDocument& doc;
    TuningCheck& out;
    std::vector<const KeyDef*> defs; // parallel to out.params
    // Values after defaults and clamping, under the bare key name without its section; a name read
    // twice keeps the later value.
    std::map<std::string, int32_t> scalars;

    void Add(Severity severity, int line, const char* kind, const std::string& key, const std::string& message)
    {
        out.findings.push_back(Finding{severity, line, 0, kind, key, message});
    }
    void Error(int line, const char* kind, const std::string& key, const std::string& message)
    {
        Add(Severity::kError, line, kind, key, message);
    }
    void Warning(int line, const char* kind, const std::string& key, const std::string& message)
    {
        Add(Severity::kWarning, line, kind, key, message);
    }
};

std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

std::string Trim(const char* text)
{
    std::string s(text);
    const size_t b = s.find_first_not_of(" \t\r\n");
    const size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Diagnoses the text of a scalar key the way ReadInteger reads it.
void DiagnoseInteger(Checker& c, const XMLElement& e, const char* text, int32_t dflt)
{
    const std::string key = e.Name();
    const int line = e.GetLineNum();
    char* end = nullptr;
    // strtoll sets errno on failure but does not clear it on success, so a leftover ERANGE would
    // be taken for this key's.
    errno = 0;
    const long long wide = std::strtoll(text, &end, 10);
    if (end == text) {
        c.Error(line, "not-a-number", key,
                Quote(Trim(text)) + " is not an integer: the library keeps the default " + std::to_string(dflt));
        return;
    }
    if (errno == ERANGE || wide < INT32_MIN || wide > INT32_MAX) {
        // No return here: text after an oversized number still gets its own finding below.
        c.Error(line, "out-of-range", key,
                Quote(Trim(text)) + " is outside the 32-bit range: the library reads " +
                    std::to_string(ReadInteger(text, dflt)));
    }
    const char* rest = end;
    while (*rest != '\0' && std::isspace(static_cast<unsigned char>(*rest))) {
        ++rest;
    }
    if (*rest == '\0') {
        return;
    }
    char* floatEnd = nullptr;
    (void)std::strtod(text, &floatEnd);
    std::string afterFloat(floatEnd);
    // Tells a fractional number from a number with text behind it. "1.5" is consumed whole by
    // strtod, past where strtoll stopped, and is reported as read as 1; "12 ms" and "1.5 ms" leave
    // a rest and are reported as trailing text.
    if (floatEnd > end && Trim(afterFloat.c_str()).empty()) {
        c.Warning(line, "float-for-integer", key,
                  Quote(Trim(text)) + " is read as the integer " + std::to_string(ReadInteger(text, dflt)) +
                      ": the key is an integer and the fraction is dropped");
        return;
    }
    c.Warning(line, "trailing-text", key,
              Quote(Trim(text)) + ": the library reads " + std::to_string(ReadInteger(text, dflt)) + " and ignores " +
                  Quote(Trim(rest)));
}

// The token must be used up, not merely begin with a number: "3.5" read as an integer yields 3 but
// leaves ".5", so it fails.
template <typename T> bool TokenReads(const std::string& token)
{
    std::istringstream stream(token);
    T v{};
    stream >> v;
    return !stream.fail() && stream.peek() == std::char_traits<char>::eof();
}

// Separates the two ways an integer token can fail: all digits means it was too large, anything
// else means it was no integer. The token must not be empty, which Tokens ensures.
bool IsIntegerText(const std::string& token)
{
    size_t i = token[0] == '-' || token[0] == '+' ? 1 : 0;
    if (i >= token.size()) {
        return false;
    }
    for (; i < token.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(token[i]))) {
            return false;
        }
    }
    return true;
}

// A frame-order row ends at its first negative cell, so a short row that holds one is complete.
bool HasNegative(const std::vector<std::string>& tokens)
{
    for (const std::string& t : tokens) {
        // Text that is no number converts to 0 here and so does not end a row.
        if (std::strtoll(t.c_str(), nullptr, 10) < 0) {
            return true;
        }
    }
    return false;
}

// The row test for keys without an end marker: a short list is then judged by its length alone.
bool NeverEnds(const std::vector<std::string>&)
{
    return false;
}

// Diagnoses a list key's text: a bad token, or more or fewer values than the key reads. `p`
// holds the entries as the library leaves them (for the messages); a short list is worth a
// warning only where the missing entries keep built-in values that the file may not mean.
void DiagnoseList(Checker& c, const XMLElement& e, const char* text, int32_t count, bool hasBuiltin,
                  const EffectiveParam& p, size_t base, bool (*endsRow)(const std::vector<std::string>&))
{
    const bool isFloat = p.isFloat;
    const std::string key = e.Name();
    const int line = e.GetLineNum();
    const std::vector<std::string> tokens = Tokens(text);
    // Entries past kMaxListValues are not read, however many the key asks for, so the messages
    // count against the capped number.
    const size_t n = static_cast<size_t>(count < kMaxListValues ? count : kMaxListValues);
    for (size_t i = 0; i < tokens.size() && i < n; ++i) {
        const bool ok = isFloat ? TokenReads<float>(tokens[i]) : TokenReads<int32_t>(tokens[i]);
        if (!ok) {
            const std::string what = !isFloat && IsIntegerText(tokens[i]) ? "is outside the 32-bit range"
                                     : isFloat                            ? "is not a number"
                                                                          : "is not an integer";
            c.Error(line, "bad-list-value", key,
                    "value " + std::to_string(i + 1) + " " + Quote(tokens[i]) + " " + what +
                        ": the library reads the list as " + FormatValues(p, base, base + n));
            // Stops at the first bad token, because the stream reading fails there too and the
            // later tokens reach no entry. For "3.5 7" as integers the stream takes 3, fails on
            // ".5" and never gets to 7.
            return;
        }
    }
    // Three tokens for a key that reads five give "entries 3..4 keep their built-in values", with
    // the values taken from `p`.
    if (tokens.size() < n && hasBuiltin && !endsRow(tokens)) {
        c.Warning(line, "short-list", key,
                  std::to_string(tokens.size()) + " values for a key that reads " + std::to_string(n) + ": entries " +
                      std::to_string(tokens.size()) + ".." + std::to_string(n - 1) + " keep their built-in values (" +
                      FormatValues(p, base + tokens.size(), base + n) + ")");
    } else if (tokens.size() > n) {
        c.Warning(line, "long-list", key,
                  std::to_string(tokens.size()) + " values for a key that reads " + std::to_string(n) +
                      ": the library ignores the values from " + Quote(tokens[n]) + " on");
    }
}

// The element's value text, or null with a finding saying what the library does instead.
const char* ValueText(Checker& c, const XMLElement& e, const std::string& instead)
{
    const char* text = e.GetText();
    if (text != nullptr) {
        return text;
    }
    if (e.FirstChild() != nullptr) {
        c.Error(e.GetLineNum(), "no-text", e.Name(),
                "the value does not come first in the element (an element precedes it): the library "
                "reads no value and " +
                    instead);
    } else {
        c.Warning(e.GetLineNum(), "empty-value", e.Name(), "the element is empty: the library " + instead);
    }
    return nullptr;
}

// ------------------------------------------------------------------ reading every key

EffectiveParam NewParam(const SectionDef& s, const KeyDef& k)
{
    EffectiveParam p;
    p.member = k.name;
    p.path = std::string(s.path) + k.name + (IsNumberedKind(k.kind) ? "<n>" : "");
    p.isFloat = k.kind == KeyKind::kFloatList;
    p.rows = IsTableKind(k.kind) ? k.held : 1;
    // Lists and indexed arrays become one row of `held` entries, while the reading writes `count`
    // of them for a list; a key table entry with `count` above `held` would write past the end.
    p.cols = IsTableKind(k.kind) ? k.count : (k.kind == KeyKind::kScalar || k.kind == KeyKind::kClamped ? 1 : k.held);
    const size_t size = static_cast<size_t>(p.rows) * static_cast<size_t>(p.cols);
    p.values.assign(size, 0.0);
    p.lines.assign(size, 0);
    for (size_t i = 0; k.hasBuiltin && i < size; ++i) {
        // A list with start 100 and step 50 begins 100, 150, 200; a table holds the start value in
        // every cell. The cast through float or int32_t gives the value that type can hold, so 0.1
        // becomes the nearest float.
        const double v = IsTableKind(k.kind) ? k.start : k.start + k.step * static_cast<double>(i);
        p.values[i] = p.isFloat ? double(static_cast<float>(v)) : double(static_cast<int32_t>(v));
    }
    return p;
}

// One scalar key (or one entry of an indexed array) into `value`; `line` set when the file gave it.
void ReadScalarKey(Checker& c, const std::string& path, int32_t dflt, double& value, int& line)
{
    value = dflt;
    line = 0;
    const XMLElement* e = Search(c.doc, path);
    if (e == nullptr) {
        return;
    }
    const char* text = ValueText(c, *e, "keeps the default " + std::to_string(dflt));
    if (text == nullptr) {
        return;
    }
    DiagnoseInteger(c, *e, text, dflt);
    // Converted again only to learn whether there was a number. Text such as "abc" keeps the
    // default, and its line stays 0 so that the key counts as not set.
    char* end = nullptr;
    (void)std::strtoll(text, &end, 10);
    value = ReadInteger(text, dflt);
    line = end == text ? 0 : e->GetLineNum();
}

// The list reading on entries of type T, starting from the values the parameter holds.
template <typename T>
void ReadListInto(const char* text, EffectiveParam& p, size_t base, int32_t count, std::vector<bool>& fromFile)
{
    std::vector<T> v(static_cast<size_t>(count));
    for (size_t i = 0; i < v.size(); ++i) {
        // The present values go in first because ReadList leaves unread entries alone; starting
        // from zeros would wipe out the built-in values behind a short list. Both types pass
        // through double without loss.
        v[i] = static_cast<T>(p.values[base + i]);
    }
    ReadList(text, v.data(), count, fromFile);
    for (size_t i = 0; i < v.size(); ++i) {
        p.values[base + i] = v[i];
    }
}

// One list key into values[base .. base + count).
void ReadListKey(Checker& c, const std::string& path, const KeyDef& k, EffectiveParam& p, size_t base, int32_t count)
{
    const XMLElement* e = Search(c.doc, path);
    if (e == nullptr) {
        return;
    }
    const char* text = ValueText(c, *e, k.hasBuiltin ? "keeps the built-in values" : "leaves the entries at 0");
    if (text == nullptr) {
        return;
    }
    std::vector<bool> fromFile;
    if (p.isFloat) {
        ReadListInto<float>(text, p, base, count, fromFile);
    } else {
        ReadListInto<int32_t>(text, p, base, count, fromFile);
    }
    for (size_t i = 0; i < fromFile.size(); ++i) {
        p.lines[base + i] = fromFile[i] ? e->GetLineNum() : 0;
    }
    // Runs after the values are stored, since its messages quote them. Tables are checked for
    // short rows even without built-in values, and only frame-slot keys may end a row early with a
    // negative cell.
    DiagnoseList(c, *e, text, count, k.hasBuiltin || IsTableKind(k.kind), p, base,
                 k.check == ParamCheck::FRAME_SLOTS ? HasNegative : NeverEnds);
}

void ReadKey(Checker& c, const SectionDef& s, const KeyDef& k, EffectiveParam& p)
{
    const std::string base = std::string(s.path) + k.name;
    switch (k.kind) {
    case KeyKind::kScalar:
    case KeyKind::kClamped: {
        ReadScalarKey(c, base, k.dflt, p.values[0], p.lines[0]);
        if (k.kind == KeyKind::kClamped) {
            const int32_t read = static_cast<int32_t>(p.values[0]);
            // The default is clamped as well, but a finding is made only for a value from the
            // file, which the non-zero line shows.
            p.values[0] = ClampInt(read, k.lo, k.hi);
            if (p.values[0] != read && p.lines[0] != 0) {
                c.Error(p.lines[0], "clamped", k.name,
                        std::to_string(read) + " is outside " + std::to_string(k.lo) + ".." + std::to_string(k.hi) +
                            ": the library clamps it to " + std::to_string(static_cast<int32_t>(p.values[0])));
            }
        }
        // Stored after the clamp, so row counts and later checks work with the value in effect.
        c.scalars[k.name] = static_cast<int32_t>(p.values[0]);
        break;
    }
    case KeyKind::kIntList:
    case KeyKind::kFloatList:
        ReadListKey(c, base, k, p, 0, k.count);
        break;
    case KeyKind::kRows:
    case KeyKind::kCountedRows:
        for (int32_t r = 0; r < RowsRead(k, c.scalars); ++r) {
            // Row r is the element named with r appended and starts at r * count: with 4 values
            // per row, row 2 fills entries 8 to 11.
            ReadListKey(c, base + std::to_string(r), k, p, static_cast<size_t>(r) * static_cast<size_t>(k.count),
                        k.count);
        }
        break;
    case KeyKind::kIndexed:
        for (int32_t i = 0; i < k.held; ++i) {
            ReadScalarKey(c, base + std::to_string(i), k.dflt, p.values[static_cast<size_t>(i)],
                          p.lines[static_cast<size_t>(i)]);
        }
        break;
    }
}

void ReadAllKeys(Checker& c)
{
    size_t count = 0;
    const SectionDef* sections = TuningSections(count);
    for (size_t s = 0; s < count; ++s) {
        for (size_t n = 0; n < sections[s].keyCount; ++n) {
            const KeyDef& k = sections[s].keys[n];
            EffectiveParam p = NewParam(sections[s], k);
            ReadKey(c, sections[s], k, p);
            // Both vectors grow together, which keeps defs[i] the definition of params[i] for
            // CheckSemantics.
            c.out.params.push_back(std::move(p));
            c.defs.push_back(&k);
        }
    }
}

void Summarise(TuningCheck& check)
{
    check.errors = 0;
    check.warnings = 0;
    for (const Finding& f : check.findings) {
        (f.severity == Severity::kError ? check.errors : check.warnings) += 1;
    }
    // A key counts once however many of its values come from the file, so one cell is enough to
    // make a whole table "set".
    check.keysSet = 0;
    for (const EffectiveParam& p : check.params) {
        bool set = false;
        for (int line : p.lines) {
            set = set || line != 0;
        }
        check.keysSet += set ? 1 : 0;
    }
    size_t count = 0;
    const SectionDef* sections = TuningSections(count);
    int total = 0;
    for (size_t s = 0; s < count; ++s) {
        total += static_cast<int>(sections[s].keyCount);
    }
    // Taken from the key table rather than from `params`, which is empty when the file does not
    // load: every key then counts as default.
    check.keysDefault = total - check.keysSet;
}

// The library resolves the path first and refuses one that does not fit its reader.
bool ResolvedPathFits(const std::string& path, TuningCheck& check)
{
    // With a null buffer realpath allocates the result, which is freed here after its length is
    // taken. The length must stay below kPathSize, leaving room for the terminating zero.
    char* resolved = realpath(path.c_str(), nullptr);
    const bool fits = resolved != nullptr && std::strlen(resolved) < kPathSize;
    std::free(resolved);
    if (!fits) {
        check.findings.push_back(Finding{Severity::kError, 0, 0, "path-too-long", "",
                                         "the resolved path has " + std::to_string(kPathSize) +
                                             " or more characters: the library refuses to load it"});
    }
    return fits;
}

} // namespace

Status CheckTuningFile(const std::string& path, TuningCheck& check)
{
    check = TuningCheck();
    // The only failure returned as a status. From here on problems become findings and the result
    // is Ok, so callers must look at `loads` and the counts.
    Status readable = CheckReadable(path, "tuning file");
    if (!readable.ok()) {
        return readable;
    }
    XMLDocument doc;
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        check.findings.push_back(XmlErrorFinding(doc, path));
    } else if (doc.RootElement() == nullptr) {
        check.findings.push_back(Finding{Severity::kError, 0, 0, "no-root", "",
                                         "the document has no element: the library refuses to load it"});
    } else if (ResolvedPathFits(path, check)) {
        check.loads = true;
        Checker c{doc, check, {}, {}};
        ReadAllKeys(c);
        // Needs the scalars that ReadAllKeys collected, so it cannot move before it.
        CheckStructure(doc, c.scalars, check.findings);
        CheckSemantics(check.params, c.defs, check.findings);
    }
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    Summarise(check);
    return Status::Ok();
}

int CheckExitCode(const TuningCheck& check, bool strict)
{
    // Errors are tested first: two errors and three warnings give 2 with or without `strict`.
    if (check.errors > 0) {
        return 2;
    }
    return strict && check.warnings > 0 ? 1 : 0;
}

} // namespace qelvoae

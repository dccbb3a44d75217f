/*
 * Checks a tuning file by running the library's own loader on it and watching what it does.
 * CheckTuningFile lists every known key, then loads the file with a Checker as the user pointer of
 * all callbacks. OnKey only records each look-up; once the loader is through, OnOpened leads to
 * OnLoaded, which reads the resulting values and diagnoses the recorded texts against them, or to
 * OnRefused, which explains a parse failure. The findings are then sorted by line and counted.
 * Messages quote the values the library really ended up with, so diagnosis has to wait until
 * loading is over.
 */
#include "tuning_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include <tinyxml2.h>

#include "QelvoAeTypes.h"
#include "XmlConfig.h"
#include "hilog_ndk.h"
#include "host_records.h"
#include "tuning_check_internal.h"
#include "tuning_keys.h"

namespace qelvoae {

namespace {

using tinyxml2::XMLElement;

// Splits at white space as stream extraction does, so no token is empty and a blank text gives no
// tokens. `text` must not be null.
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

// One look-up of the loader, as its visitor was told of it.
struct Visited {
    const ParamKey* key;
    size_t param; // index into the parameter set
    // The look-up filled entries first to first + stored - 1: with first 6 and stored 3, OnLoaded
    // gives entries 6, 7 and 8 this line.
    int32_t first;
    int32_t index;
    // Null when there is no element to diagnose. It belongs to the XML document and is valid only
    // as long as that is.
    const XMLElement* element;
    int line;
    int32_t stored;
};

// `out` and `ctx` are references to the caller's objects, which have to outlive the load.
struct Checker {
    TuningCheck& out;
    QelvoAe& ctx;
    std::vector<const ParamKey*> defs; // parallel to out.params
    // Turns a key's address into its index in `defs` and out.params, so the key tables must not
    // move.
    std::map<const ParamKey*, size_t> paramOf;
    std::vector<Visited> visits;
    std::vector<std::string> refusals; // the error records of the library's log during the load
    std::string text;                  // the file, read only when it does not parse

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
    // For blank text both searches give npos, so `b` is tested before `e` is used.
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Diagnoses the text of a scalar key that the library read as `loaded`.
void DiagnoseInteger(Checker& c, const XMLElement& e, const char* text, int32_t dflt, int32_t loaded)
{
    const std::string key = e.Name();
    const int line = e.GetLineNum();
    char* end = nullptr;
    errno = 0;
    // Reads 64 bits so that a value just beyond 32 bits can be seen; ERANGE covers those beyond
    // 64. In base 10, "0x10" reads as 0 and leaves "x10".
    const long long wide = std::strtoll(text, &end, 10);
    if (end == text) {
        c.Error(line, "not-a-number", key,
                Quote(Trim(text)) + " is not an integer: the library keeps the default " + std::to_string(dflt));
        return;
    }
    // Does not return, so a number that is too large and has text behind it gets both findings.
    if (errno == ERANGE || wide < INT32_MIN || wide > INT32_MAX) {
        c.Error(line, "out-of-range", key,
                Quote(Trim(text)) + " is outside the 32-bit range: the library reads " + std::to_string(loaded));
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
    // Tells a fraction from stray text by whether strtod gets further and reaches the end: "12.5"
    // is a float for an integer key, "12 px" has trailing text.
    if (floatEnd > end && Trim(afterFloat.c_str()).empty()) {
        c.Warning(line, "float-for-integer", key,
                  Quote(Trim(text)) + " is read as the integer " + std::to_string(loaded) +
                      ": the key is an integer and the fraction is dropped");
        return;
    }
    c.Warning(line, "trailing-text", key,
              Quote(Trim(text)) + ": the library reads " + std::to_string(loaded) + " and ignores " +
                  Quote(Trim(rest)));
}

template <typename T> bool TokenReads(const std::string& token)
{
    std::istringstream stream(token);
    T v{};
    stream >> v;
    // The whole token must be used up: "12abc" as an integer stops at "a" and fails. fail() has to
    // be tested first, because peek() on a stream already at its end sets the fail bit itself.
    return !stream.fail() && stream.peek() == std::char_traits<char>::eof();
}

// Asked only after TokenReads has refused the token, to word the message: "99999999999" is all
// digits and so out of range, while "1.5" or a lone "-" is no integer.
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
        if (std::strtoll(t.c_str(), nullptr, 10) < 0) {
            return true;
        }
    }
    return false;
}

// Stands in for HasNegative on lists without an end marker, so a short one there is never taken as
// complete.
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
    // The number of values expected, capped at the most the library's list reader takes.
    const size_t n = static_cast<size_t>(count < XmlConfig::MAX_LIST_VALUES ? count : XmlConfig::MAX_LIST_VALUES);
    // The first bad token ends the diagnosis, so a length warning never adds to it. Tokens past
    // `n` are not checked.
    for (size_t i = 0; i < tokens.size() && i < n; ++i) {
        const bool ok = isFloat ? TokenReads<float>(tokens[i]) : TokenReads<int32_t>(tokens[i]);
        if (!ok) {
            const std::string what = !isFloat && IsIntegerText(tokens[i]) ? "is outside the 32-bit range"
                                     : isFloat                            ? "is not a number"
                                                                          : "is not an integer";
            c.Error(line, "bad-list-value", key,
                    "value " + std::to_string(i + 1) + " " + Quote(tokens[i]) + " " + what +
                        ": the library reads the list as " + FormatValues(p, base, base + n));
            return;
        }
    }
    // Three values for a key that reads five are reported as entries 3..4 keeping their built-in
    // values, with those values quoted.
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
    // The element has children but GetText found no leading text, which is an error; an element
    // with no children at all is only a warning.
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

// ------------------------------------------------------------------ the loader's visits

EffectiveParam NewParam(const ParamSection& s, const ParamKey& k)
{
    EffectiveParam p;
    p.member = k.name;
    p.path = std::string(s.path) + k.name + (IsNumberedKind(k.kind) ? "<n>" : "");
    p.isFloat = k.kind == ParamKind::FLOAT_LIST;
    // A table has `held` rows of `count` values, a scalar is 1x1, and any other list is one row of
    // `held` values.
    p.rows = IsTableKind(k.kind) ? k.held : 1;
    p.cols = IsTableKind(k.kind) ? k.count : (IsScalarKind(k.kind) ? 1 : k.held);
    const size_t size = static_cast<size_t>(ParamEntries(k));
    p.values.assign(size, 0.0);
    p.lines.assign(size, 0);
    return p;
}

void OnKey(void* user, const KeyVisit& v)
{
    Checker& c = *static_cast<Checker*>(user);
    // at() throws for a key that is not in the map, so every key has to be registered before the
    // load starts.
    c.visits.push_back(Visited{v.key, c.paramOf.at(v.key), v.first, v.index, v.element, v.line, v.stored});
}

// What the library does with the text of one look-up, where that is not plainly the value.
void Diagnose(Checker& c, const Visited& v)
{
    const ParamKey& k = *v.key;
    const XMLElement& e = *v.element;
    // An INDEXED key counts as a single number here: each of its elements sets one entry.
    const bool list = !IsScalarKind(k.kind) && k.kind != ParamKind::INDEXED;
    const bool builtin = k.hasBuiltin || IsTableKind(k.kind);
    // Worded to complete both sentences in ValueText, after "the library" and after "reads no
    // value and".
    const std::string instead = !list ? "keeps the default " + std::to_string(k.dflt)
                                      : (builtin ? "keeps the built-in values" : "leaves the entries at 0");
    const char* text = ValueText(c, e, instead);
    if (text == nullptr) {
        return;
    }
    const EffectiveParam& p = c.out.params[v.param];
    if (!list) {
        // Takes the final value of the entry, so if a later look-up wrote the same entry, the
        // message shows that later value.
        DiagnoseInteger(c, e, text, k.dflt, static_cast<int32_t>(p.values[static_cast<size_t>(v.first)]));
        return;
    }
    DiagnoseList(c, e, text, k.count, builtin, p, static_cast<size_t>(v.first),
                 k.check == ParamCheck::FRAME_SLOTS ? HasNegative : NeverEnds);
}

// A clamped scalar whose text lies outside its clamp.
void DiagnoseClamp(Checker& c, const Visited& v)
{
    const ParamKey& k = *v.key;
    const EffectiveParam& p = c.out.params[v.param];
    // The element must have text; OnLoaded checks this before the call.
    const long long read = std::strtoll(v.element->GetText(), nullptr, 10);
    // With no value stored the default stayed and nothing was clamped. For limits 1..8, the text
    // "12" is reported along with the value the library holds instead.
    if (v.stored > 0 && (read < k.lo || read > k.hi)) {
        c.Error(v.line, "clamped", k.name,
                Trim(v.element->GetText()) + " is outside " + std::to_string(k.lo) + ".." + std::to_string(k.hi) +
                    ": the library clamps it to " + FormatValue(p.values[0], false));
    }
}

// Once the loader has read every key: the values it left, their lines, and the findings.
void OnLoaded(void* user, XmlConfig& xml)
{
    Checker& c = *static_cast<Checker*>(user);
    c.out.loads = true;
    // All values are filled in before the first diagnosis, since the messages quote them.
    for (size_t i = 0; i < c.defs.size(); ++i) {
        EffectiveParam& p = c.out.params[i];
        for (size_t j = 0; j < p.values.size(); ++j) {
            p.values[j] = ParamValue(c.ctx, *c.defs[i], static_cast<int32_t>(j));
        }
    }
    for (const Visited& v : c.visits) {
        EffectiveParam& p = c.out.params[v.param];
        // When two look-ups store to the same entry, the later one's line stays.
        for (int32_t j = 0; j < v.stored; ++j) {
            p.lines[static_cast<size_t>(v.first + j)] = v.line;
        }
        if (v.element != nullptr) {
            Diagnose(c, v);
            if (v.key->kind == ParamKind::CLAMPED_SCALAR && v.element->GetText() != nullptr) {
                DiagnoseClamp(c, v);
            }
        }
    }
    // These two run last because CheckSemantics needs the finished values and lines.
    CheckStructure(xml, c.ctx, c.out.findings);
    CheckSemantics(c.out.params, c.defs, c.out.findings);
}

// The document of a file the loader refused to read keys from: its parse error, if it has one.
void OnRefused(void* user, XmlConfig& xml)
{
    Checker& c = *static_cast<Checker*>(user);
    const tinyxml2::XMLDocument& doc = xml.Document();
    // The first refusal is the one quoted, here and in RefusalMessage.
    const std::string words = c.refusals.empty() ? "" : c.refusals.front();
    // If neither case applies, no finding is added here and CheckTuningFile reports the refusal
    // itself.
    if (doc.Error()) {
        c.out.findings.push_back(XmlErrorFinding(doc, c.text, words));
    } else if (doc.FirstChild() != nullptr && doc.RootElement() == nullptr) {
        c.Error(0, "no-root", "", "the document has no element: the library refuses to load it (\"" + words + "\")");
    }
}

void OnOpened(void* user, XmlConfig& xml, bool loaded)
{
    (loaded ? OnLoaded : OnRefused)(user, xml);
}

// Every error record of the library's log while the checker runs its loader.
void KeepRefusal(void* user, LogType, LogLevel level, unsigned int, const char*, const char*, const char* text)
{
    if (level >= LOG_ERROR) {
        // Stores a copy of the text as a string, so nothing depends on the logger's buffer
        // afterwards.
        static_cast<Checker*>(user)->refusals.emplace_back(text);
    }
}

// The library's own words for a refusal; the one it refuses without a word of its own, a resolved
// path too long for its reader, is named.
std::string RefusalMessage(const std::string& path, const std::vector<std::string>& refusals)
{
    const std::string words = refusals.empty() ? "" : refusals.front();
    const std::string refused = "the library refuses the file and its initialisation fails";
    // With a null second argument realpath allocates the result, which is freed below. If it
    // fails, the length counts as 0 and the long-path message is ruled out.
    char* resolved = realpath(path.c_str(), nullptr);
    const size_t length = resolved == nullptr ? 0 : std::strlen(resolved);
    std::free(resolved);
    if (refusals.size() == 1 && length >= static_cast<size_t>(XmlConfig::PATH_SIZE)) {
        return "the resolved path has " + std::to_string(length) + " characters, the reader takes fewer than " +
               std::to_string(XmlConfig::PATH_SIZE) + ": " + refused + " (\"" + words + "\")";
    }
    return words + ": " + refused;
}

void Summarise(TuningCheck& check)
{
    check.errors = 0;
    check.warnings = 0;
    for (const Finding& f : check.findings) {
        (f.severity == Severity::kError ? check.errors : check.warnings) += 1;
    }
    check.keysSet = 0;
    for (const EffectiveParam& p : check.params) {
        // A key counts once however many of its entries have a line: a list with 5 entries set
        // adds 1.
        bool set = false;
        for (int line : p.lines) {
            set = set || line != 0;
        }
        check.keysSet += set ? 1 : 0;
    }
    size_t sections = 0;
    check.keysDefault = static_cast<int>(TuningKeyCount(sections)) - check.keysSet;
}

} // namespace

// A refused file still returns Ok, with `loads` false and the reason among the findings. An error
// status comes back only when CheckExists fails.
Status CheckTuningFile(const std::string& path, TuningCheck& check)
{
    check = TuningCheck();
    Status exists = CheckExists(path, "tuning file");
    if (!exists.ok()) {
        return exists;
    }
    struct stat info {};
    (void)stat(path.c_str(), &info);
    std::string text; // for the place of a parse error
    // Only a regular file within the library's size limit is read. The text serves just to place a
    // parse error, so a failed read is ignored and leaves it empty.
    if (S_ISREG(info.st_mode) && info.st_size <= XmlConfig::MAX_FILE_BYTES) {
        (void)ReadFile(path, "tuning file", text);
    }
    const std::unique_ptr<QelvoAe> ctx = std::make_unique<QelvoAe>();
    // Done before the load so that entries the file does not mention already hold their built-in
    // values when OnLoaded reads them.
    WriteParameterBuiltins(*ctx);
    Checker c{check, *ctx, {}, {}, {}, {}, text};
    size_t count = 0;
    const ParamSection* sections = TuningSections(count);
    for (size_t s = 0; s < count; ++s) {
        for (size_t n = 0; n < sections[s].keyCount; ++n) {
            // The index is taken before the push_back and `defs` grows in the same pass, which
            // keeps both lists and the map in step.
            c.paramOf[&sections[s].keys[n]] = check.params.size();
            check.params.push_back(NewParam(sections[s], sections[s].keys[n]));
            c.defs.push_back(&sections[s].keys[n]);
        }
    }
    // The sink points at the local `c`, so it must be removed again before this function returns.
    HiLogSetSink(KeepRefusal, &c);
    const int32_t result = LoadParameterFile(*ctx, path.c_str(), QAE_LOAD_FULL, LoadVisitor{OnKey, OnOpened, &c});
    HiLogSetSink(nullptr, nullptr);
    if (result != RET_OK) {
        check.loads = false;
        // A refused file has no effective values, so the list prepared above is dropped.
        check.params.clear();
        if (check.findings.empty()) {
            c.Error(0, "refused", "", RefusalMessage(path, c.refusals));
        }
    }
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    Summarise(check);
    return Status::Ok();
}

// Errors outrank `strict`: one error gives 2 in either mode, while three warnings alone give 1
// when strict and 0 otherwise.
int CheckExitCode(const TuningCheck& check, bool strict)
{
    if (check.errors > 0) {
        return 2;
    }
    return strict && check.warnings > 0 ? 1 : 0;
}

} // namespace qelvoae

// The rules of the tuning check: which elements the library never reads, and which values break
// what the reading code assumes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host_records.h"
#include "nearest.h"
#include "tuning_check_internal.h"

namespace qelvoae {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

void Warn(std::vector<Finding>& findings, int line, const char* kind, const std::string& key,
          const std::string& message)
{
    findings.push_back(Finding{Severity::kWarning, line, 0, kind, key, message});
}

void Fail(std::vector<Finding>& findings, int line, const char* kind, const std::string& key,
          const std::string& message)
{
    findings.push_back(Finding{Severity::kError, line, 0, kind, key, message});
}

std::string Tag(const std::string& name)
{
    return "<" + name + ">";
}

// ------------------------------------------------------------------ element names

struct Resolved {
    const SectionDef* section = nullptr;
    const KeyDef* key = nullptr;
    int index = -1; // numbered keys: the index in the element name
};

bool AllDigits(const std::string& text)
{
    if (text.empty() || text.size() > 6) {
        return false;
    }
    for (char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) {
            return false;
        }
    }
    return true;
}

// The key of section element `section` that element `name` stands for. A numbered name with
// leading zeros is no key (the library builds the index without them): `canonical` gets the name
// the library does read.
bool ResolveKey(const std::string& section, const std::string& name, Resolved& r, std::string& canonical)
{
    size_t count = 0;
    const SectionDef* sections = TuningSections(count);
    for (size_t s = 0; s < count; ++s) {
        if (SectionElement(sections[s]) != section) {
            continue;
        }
        for (size_t n = 0; n < sections[s].keyCount; ++n) {
            const KeyDef& k = sections[s].keys[n];
            const size_t len = std::strlen(k.name);
            if (!IsNumberedKind(k.kind)) {
                if (name == k.name) {
                    r = Resolved{&sections[s], &k, -1};
                    return true;
                }
                continue;
            }
            const std::string digits = name.size() > len ? name.substr(len) : "";
            if (name.compare(0, len, k.name) != 0 || !AllDigits(digits)) {
                continue;
            }
            const int index = std::atoi(digits.c_str());
            if (std::to_string(index) == digits) {
                r = Resolved{&sections[s], &k, index};
                return true;
            }
            canonical = k.name + std::to_string(index);
        }
    }
    return false;
}

std::vector<std::string> SectionElements()
{
    size_t count = 0;
    const SectionDef* sections = TuningSections(count);
    std::vector<std::string> names;
    for (size_t s = 0; s < count; ++s) {
        const std::string name = SectionElement(sections[s]);
        if (names.empty() || names.back() != name) {
            names.push_back(name);
        }
    }
    return names;
}

bool IsSectionElement(const std::string& name)
{
    for (const std::string& s : SectionElements()) {
        if (s == name) {
            return true;
        }
    }
    return false;
}

// The section element, other than `except`, that holds key `name`; empty when none does.
std::string HomeSection(const std::string& name, const std::string& except)
{
    for (const std::string& section : SectionElements()) {
        Resolved r;
        std::string canonical;
        if (section != except && ResolveKey(section, name, r, canonical)) {
            return section;
        }
    }
    return "";
}

// The known name nearest to `name` (case does not count), or empty when none is close.
std::string Nearest(const std::string& name, bool sections)
{
    // A numbered key is compared with the element's own index.
    size_t cut = name.size();
    while (cut > 0 && std::isdigit(static_cast<unsigned char>(name[cut - 1]))) {
        --cut;
    }
    const std::string digits = name.substr(cut);
    std::vector<std::string> candidates = sections ? SectionElements() : std::vector<std::string>{};
    size_t count = 0;
    const SectionDef* defs = TuningSections(count);
    for (size_t s = 0; s < count && !sections; ++s) {
        for (size_t n = 0; n < defs[s].keyCount; ++n) {
            const KeyDef& k = defs[s].keys[n];
            candidates.push_back(IsNumberedKind(k.kind) ? k.name + (digits.empty() ? "0" : digits) : k.name);
        }
    }
    return NearestName(name, candidates);
}

std::string Suggestion(const std::string& name, bool sections)
{
    const std::string near = Nearest(name, sections);
    return near.empty() ? "" : "; did you mean " + Tag(near) + "?";
}

// ------------------------------------------------------------------ the parse error

// 1-based column of the construct the parser stopped on: the tag of the element it names, else the
// first markup on the line. tinyxml2 reports only the line.
int ErrorColumn(const std::string& text, int lineNum, const std::string& element)
{
    size_t begin = 0;
    for (int l = 1; l < lineNum && begin != std::string::npos; ++l) {
        begin = text.find('\n', begin);
        begin = begin == std::string::npos ? begin : begin + 1;
    }
    if (lineNum < 1 || begin == std::string::npos) {
        return 0;
    }
    const std::string line = text.substr(begin, text.find('\n', begin) - begin);
    size_t at = std::string::npos;
    for (size_t p = line.find("<" + element); !element.empty() && p != std::string::npos;
         p = line.find("<" + element, p + 1)) {
        const size_t after = p + 1 + element.size();
        if (after >= line.size() || !(std::isalnum(static_cast<unsigned char>(line[after])) || line[after] == '_' ||
                                      line[after] == '-' || line[after] == '.' || line[after] == ':')) {
            at = p;
            break;
        }
    }
    if (at == std::string::npos) {
        at = line.find('<');
    }
    if (at == std::string::npos) {
        at = line.find_first_not_of(" \t\r");
    }
    return at == std::string::npos ? 1 : static_cast<int>(at) + 1;
}

// ------------------------------------------------------------------ the structure walk

void CheckNumberedRange(const Resolved& r, const XMLElement& e, const std::map<std::string, int32_t>& scalars,
                        std::vector<Finding>& findings, bool& inRange)
{
    const KeyDef& k = *r.key;
    const int32_t limit = RowsRead(k, scalars);
    inRange = r.index < limit;
    if (inRange) {
        return;
    }
    const std::string what = IsTableKind(k.kind) ? "rows" : "entries";
    std::string why = "the library reads " + what + " 0.." + std::to_string(k.held - 1) + " only";
    if (k.kind == KeyKind::kCountedRows && r.index < k.held) {
        why = "the library reads only the rows below " + std::string(k.rowCountKey) + " (" + std::to_string(limit) +
              (limit == 0 ? ", so none" : ": rows 0.." + std::to_string(limit - 1)) + ")";
    }
    Warn(findings, e.GetLineNum(), "row-not-read", e.Name(), Tag(e.Name()) + " is never read: " + why);
}

void CheckSectionKeys(const XMLDocument& doc, const XMLElement& section, const std::map<std::string, int32_t>& scalars,
                      std::vector<Finding>& findings)
{
    const std::string sectionName = section.Name();
    for (const XMLElement* e = section.FirstChildElement(nullptr); e != nullptr; e = e->NextSiblingElement(nullptr)) {
        const std::string name = e->Name();
        Resolved r;
        std::string canonical;
        if (ResolveKey(sectionName, name, r, canonical)) {
            bool inRange = true;
            if (r.index >= 0) {
                CheckNumberedRange(r, *e, scalars, findings, inRange);
            }
            const XMLElement* read = Search(doc, std::string(r.section->path) + name);
            if (inRange && read != e) {
                Warn(findings, e->GetLineNum(), "duplicate-key", name,
                     Tag(name) + " is given again: the library reads only the first, at line " +
                         std::to_string(read->GetLineNum()));
            }
            continue;
        }
        const std::string home = HomeSection(name, sectionName);
        if (!canonical.empty()) {
            Warn(findings, e->GetLineNum(), "unknown-key", name,
                 Tag(name) + " is never read: the library writes the index without leading zeros; did you mean " +
                     Tag(canonical) + "?");
        } else if (!home.empty()) {
            Warn(findings, e->GetLineNum(), "misplaced-key", name,
                 Tag(name) + " belongs in " + Tag(home) + ": in " + Tag(sectionName) + " the library ignores it");
        } else {
            Warn(findings, e->GetLineNum(), "unknown-key", name,
                 Tag(name) + " is not a key of " + Tag(sectionName) + ": the library ignores it" +
                     Suggestion(name, false));
        }
    }
}

void CheckTopLevel(const XMLDocument& doc, const XMLElement& config, std::vector<Finding>& findings)
{
    for (const XMLElement* e = doc.FirstChildElement(nullptr); e != nullptr; e = e->NextSiblingElement(nullptr)) {
        if (e == &config) {
            continue;
        }
        const std::string name = e->Name();
        const std::string firstLine = std::to_string(config.GetLineNum());
        if (name == "AEConfig") {
            Warn(findings, e->GetLineNum(), "duplicate-section", name,
                 "a second <AEConfig>: the library reads only the first, at line " + firstLine);
        } else {
            Warn(findings, e->GetLineNum(), "unknown-element", name,
                 "top-level " + Tag(name) + " is ignored: the library reads the <AEConfig> at line " + firstLine);
        }
    }
}

} // namespace

Finding XmlErrorFinding(const XMLDocument& doc, const std::string& path)
{
    // ErrorStr reads "Error=<name> ErrorID=.. Line number=N[: detail]".
    const std::string full = doc.ErrorStr() != nullptr ? doc.ErrorStr() : "";
    const size_t colon = full.find(": ", full.find("Line number="));
    const std::string detail = colon == std::string::npos ? "" : full.substr(colon + 2);
    const std::string nameWord = "XMLElement name=";
    const std::string element = detail.rfind(nameWord, 0) == 0 ? detail.substr(nameWord.size()) : "";
    std::string text;
    (void)ReadFile(path, "tuning file", text);
    const int line = doc.ErrorLineNum();
    std::string message = std::string("not well-formed XML (") + doc.ErrorName() +
                          (detail.empty() ? "" : ", " + detail) +
                          "): the library refuses the file (\"m_xmlDoc.LoadFile failed\") and its initialisation fails";
    return Finding{Severity::kError, line, ErrorColumn(text, line, element), "xml-parse", element, message};
}

void CheckStructure(const XMLDocument& doc, const std::map<std::string, int32_t>& scalars,
                    std::vector<Finding>& findings)
{
    const XMLElement* config = Search(doc, "/AEConfig");
    if (config == nullptr) {
        const XMLElement* root = doc.RootElement();
        Fail(findings, root->GetLineNum(), "root-not-aeconfig", root->Name(),
             "the root element is " + Tag(root->Name()) +
                 ", not <AEConfig>: the library finds no key and runs with every default");
        return;
    }
    CheckTopLevel(doc, *config, findings);
    for (const XMLElement* e = config->FirstChildElement(nullptr); e != nullptr; e = e->NextSiblingElement(nullptr)) {
        const std::string name = e->Name();
        if (IsSectionElement(name)) {
            const XMLElement* read = Search(doc, "/AEConfig/" + name);
            if (read == e) {
                CheckSectionKeys(doc, *e, scalars, findings);
            } else {
                Warn(findings, e->GetLineNum(), "duplicate-section", name,
                     "a second " + Tag(name) + ": the library reads only the first, at line " +
                         std::to_string(read->GetLineNum()) + "; nothing in this one is read");
            }
            continue;
        }
        const std::string home = HomeSection(name, "");
        if (!home.empty()) {
            Warn(findings, e->GetLineNum(), "misplaced-key", name,
                 Tag(name) + " belongs in " + Tag(home) + ": directly under <AEConfig> the library ignores it");
        } else {
            Warn(findings, e->GetLineNum(), "unknown-element", name,
                 Tag(name) + " is not a section: the library ignores it" + Suggestion(name, true));
        }
    }
}

// ------------------------------------------------------------------ semantic checks

namespace {

std::string Value(const EffectiveParam& p, size_t i)
{
    return FormatValue(p.values[i], p.isFloat);
}

// "FrameOrderTab3 cell 2" or "LvList entry 4" or "AGain".
std::string EntryName(const EffectiveParam& p, size_t i)
{
    if (p.rows > 1) {
        return p.member + std::to_string(i / static_cast<size_t>(p.cols)) + " cell " +
               std::to_string(i % static_cast<size_t>(p.cols));
    }
    return p.values.size() == 1 ? p.member : p.member + " entry " + std::to_string(i);
}

void CheckPositive(const EffectiveParam& p, std::vector<Finding>& findings)
{
    for (size_t i = 0; i < p.values.size(); ++i) {
        if (p.values[i] <= 0) {
            Fail(findings, p.lines[i], "not-positive", p.member,
                 EntryName(p, i) + " is " + Value(p, i) +
                     ": the value serves as a divisor or an exposure time and must be above 0");
            return;
        }
    }
}

void CheckOrder(const EffectiveParam& p, bool rising, std::vector<Finding>& findings)
{
    for (size_t i = 1; i < p.values.size(); ++i) {
        const bool wrong = rising ? p.values[i] < p.values[i - 1] : p.values[i] > p.values[i - 1];
        if (wrong) {
            const int line = p.lines[i] != 0 ? p.lines[i] : p.lines[i - 1];
            Fail(findings, line, "order", p.member,
                 p.member + " must " + (rising ? "rise" : "fall") + " (the keys of the " +
                     (rising ? "ascending" : "descending") + " look-up): entry " + std::to_string(i) + " (" +
                     Value(p, i) + ") is " + (rising ? "below" : "above") + " entry " + std::to_string(i - 1) + " (" +
                     Value(p, i - 1) + ")");
            return;
        }
    }
}

// Frame-order cells name main-frame slots; the first negative cell ends the row.
void CheckFrameSlots(const EffectiveParam& p, std::vector<Finding>& findings)
{
    constexpr double kLastSlot = 5;
    for (int r = 0; r < p.rows; ++r) {
        for (int col = 0; col < p.cols; ++col) {
            const size_t i = static_cast<size_t>(r) * static_cast<size_t>(p.cols) + static_cast<size_t>(col);
            if (p.values[i] < 0) {
                break;
            }
            if (p.values[i] > kLastSlot) {
                Fail(findings, p.lines[i], "frame-slot", p.member,
                     EntryName(p, i) + " is " + Value(p, i) +
                         ": a frame-order cell names a main-frame slot 0..5 (a negative cell ends the row)");
            }
        }
    }
}

const EffectiveParam* FindParam(const std::vector<EffectiveParam>& params, const std::string& member)
{
    for (const EffectiveParam& p : params) {
        if (p.member == member) {
            return &p;
        }
    }
    return nullptr;
}

int PairLine(const EffectiveParam& iso, const EffectiveParam& expo, size_t i)
{
    return iso.lines[i] != 0 ? iso.lines[i] : expo.lines[i];
}

float LightValue(double iso, double expo)
{
    return std::log2f(static_cast<float>(iso) * static_cast<float>(expo));
}

// An exposure table pair: the entries up to the first ISO or time not above 0 form the table;
// fewer than two make the library substitute its built-in pair; light values must not fall.
void CheckExposurePair(const EffectiveParam& iso, const EffectiveParam& expo, std::vector<Finding>& findings)
{
    const size_t size = iso.values.size() < expo.values.size() ? iso.values.size() : expo.values.size();
    size_t len = 0;
    while (len < size && iso.values[len] > 0 && expo.values[len] > 0) {
        ++len;
    }
    const std::string pair = iso.member + " / " + expo.member;
    bool fromFile = false;
    for (size_t i = 0; i < size; ++i) {
        fromFile = fromFile || PairLine(iso, expo, i) != 0;
    }
    // A pair the file leaves alone is the built-in case (the ExtraLong tables have no values of
    // their own), not a mistake.
    if (len < 2 && fromFile) {
        const int line = len < size ? PairLine(iso, expo, len) : 0;
        Warn(findings, line, "table-fallback", iso.member,
             pair + ": " + std::to_string(len) +
                 " usable entries (the table ends at the first ISO or time not above 0): the library replaces the "
                 "pair with its built-in table");
    }
    if (len < 2) {
        return;
    }
    for (size_t i = 1; i < len; ++i) {
        if (LightValue(iso.values[i], expo.values[i]) < LightValue(iso.values[i - 1], expo.values[i - 1])) {
            Fail(findings, PairLine(iso, expo, i), "table-order", iso.member,
                 pair + ": the light value falls at entry " + std::to_string(i) + " (ISO " + Value(iso, i) + " x " +
                     Value(expo, i) + " us after ISO " + Value(iso, i - 1) + " x " + Value(expo, i - 1) +
                     " us); the look-up expects rising light values");
            break;
        }
    }
    for (size_t i = len + 1; i < size; ++i) {
        if (iso.values[i] > 0 && expo.values[i] > 0) {
            Warn(findings, PairLine(iso, expo, len), "table-gap", iso.member,
                 pair + ": entry " + std::to_string(len) + " (ISO " + Value(iso, len) + ", " + Value(expo, len) +
                     " us) ends the table, so the library ignores the usable entries after it");
            break;
        }
    }
}

void CheckExposurePairs(const std::vector<EffectiveParam>& params, std::vector<Finding>& findings)
{
    const std::string isoWord = "ISOTable";
    for (const EffectiveParam& iso : params) {
        const size_t at = iso.member.find(isoWord);
        if (at == std::string::npos) {
            continue;
        }
        const std::string partner = iso.member.substr(0, at) + "ExpoTable" + iso.member.substr(at + isoWord.size());
        const EffectiveParam* expo = FindParam(params, partner);
        if (expo != nullptr) {
            CheckExposurePair(iso, *expo, findings);
        }
    }
}

// SuperNight counts its temperature escape rows back from the row count: AlgoTagNum - 1 to
// AlgoTagNum - 3 must be rows of the table.
void CheckEscapeRows(const std::vector<EffectiveParam>& params, const std::vector<const KeyDef*>& defs,
                     std::vector<Finding>& findings)
{
    constexpr double kEscapeRows = 3;
    for (size_t i = 0; i < params.size(); ++i) {
        if (defs[i]->kind != KeyKind::kCountedRows) {
            continue;
        }
        const EffectiveParam* count = FindParam(params, defs[i]->rowCountKey);
        if (count != nullptr && count->values[0] < kEscapeRows) {
            Warn(findings, count->lines[0], "escape-rows", count->member,
                 count->member + " is " + Value(*count, 0) + ": the temperature escape levels use rows " +
                     count->member + " - 1 to " + count->member + " - 3 of " + params[i].member +
                     ", which then lie outside the table");
        }
    }
}

} // namespace

void CheckSemantics(const std::vector<EffectiveParam>& params, const std::vector<const KeyDef*>& defs,
                    std::vector<Finding>& findings)
{
    for (size_t i = 0; i < params.size(); ++i) {
        switch (defs[i]->check) {
        case ParamCheck::NONE:
            break;
        case ParamCheck::POSITIVE:
            CheckPositive(params[i], findings);
            break;
        case ParamCheck::RISING:
        case ParamCheck::FALLING:
            CheckOrder(params[i], defs[i]->check == ParamCheck::RISING, findings);
            break;
        case ParamCheck::FRAME_SLOTS:
            CheckFrameSlots(params[i], findings);
            break;
        }
    }
    CheckExposurePairs(params, findings);
    CheckEscapeRows(params, defs, findings);
}

} // namespace qelvoae

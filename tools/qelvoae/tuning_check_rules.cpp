// The rules of the tuning check: which elements the library never reads, and which values break
// what the reading code assumes.
#include <algorithm>
#include <tuple>
#include <utility>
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

// The column stays 0 for findings made by Warn and Fail, so the report prints only path and line
// for them.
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
    // An index of -1 marks a key without a number, and CheckSectionKeys skips the range check on
    // that sign.
    const ParamSection* section = nullptr;
    const ParamKey* key = nullptr;
    int index = -1; // numbered keys: the index in the element name
};

// The limit of six digits keeps the later atoi within int. An empty text is refused too, so a
// numbered key written without its index does not resolve.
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
    // Several section entries can share one element name, so the search goes on through all of
    // them until a key matches. On failure `canonical` may still be filled, and callers must look
    // at it to tell a badly written index from an unknown name.
    size_t count = 0;
    const ParamSection* sections = TuningSections(count);
    for (size_t s = 0; s < count; ++s) {
        if (SectionElement(sections[s]) != section) {
            continue;
        }
        for (size_t n = 0; n < sections[s].keyCount; ++n) {
            const ParamKey& k = sections[s].keys[n];
            const size_t len = std::strlen(k.name);
            if (!IsNumberedKind(k.kind)) {
                if (name == k.name) {
                    r = Resolved{&sections[s], &k, -1};
                    return true;
                }
                continue;
            }
            // A name no longer than the key leaves `digits` empty, which AllDigits then turns
            // down. For a key "Tab", the name "Tab12" leaves "12" and "Table" leaves "le", which
            // is no index.
            const std::string digits = name.size() > len ? name.substr(len) : "";
            if (name.compare(0, len, k.name) != 0 || !AllDigits(digits)) {
                continue;
            }
            const int index = std::atoi(digits.c_str());
            // Printing the index back exposes leading zeros: "03" becomes 3 and then "3", which
            // differs, so the name is not accepted and `canonical` gets the key name followed by
            // 3.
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
    const ParamSection* sections = TuningSections(count);
    std::vector<std::string> names;
    for (size_t s = 0; s < count; ++s) {
        const std::string name = SectionElement(sections[s]);
        // Only neighbours are compared, so entries that share an element are folded into one name
        // when they stand next to each other in the section table.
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
    // An empty `except` leaves no section out, which is how CheckStructure asks about elements
    // lying directly under <AEConfig>. A name with leading zeros in its index finds no home,
    // because ResolveKey returns false for it.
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
    // Splits off the trailing digits, so "Tab12" gives "12" and a name without digits gives an
    // empty text.
    while (cut > 0 && std::isdigit(static_cast<unsigned char>(name[cut - 1]))) {
        --cut;
    }
    const std::string digits = name.substr(cut);
    std::vector<std::string> candidates = sections ? SectionElements() : std::vector<std::string>{};
    size_t count = 0;
    const ParamSection* defs = TuningSections(count);
    for (size_t s = 0; s < count && !sections; ++s) {
        for (size_t n = 0; n < defs[s].keyCount; ++n) {
            const ParamKey& k = defs[s].keys[n];
            // Giving the candidate the same index keeps the digits out of the comparison: a
            // misspelt "Tba12" is measured against "Tab12", not against the bare "Tab". A name
            // without digits is compared with index 0.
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

// Offset of the start of 1-based line `lineNum`, or npos.
size_t LineStart(const std::string& text, int lineNum)
{
    size_t begin = lineNum < 1 ? std::string::npos : 0;
    for (int l = 1; l < lineNum && begin != std::string::npos; ++l) {
        begin = text.find('\n', begin);
        begin = begin == std::string::npos ? begin : begin + 1;
    }
    return begin;
}

// 1-based line and column of offset `at`.
std::pair<int, int> PlaceOf(const std::string& text, size_t at)
{
    const size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
    const int line =
        1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    const size_t column = lineStart == std::string::npos || at == 0 ? at : at - lineStart - 1;
    return {line, static_cast<int>(column) + 1};
}

// 1-based column of the construct the parser stopped on: the tag of the element it names, else the
// first markup on the line. tinyxml2 reports only the line.
int ErrorColumn(const std::string& text, int lineNum, const std::string& element)
{
    const size_t begin = LineStart(text, lineNum);
    if (begin == std::string::npos) {
        return 0;
    }
    // On a last line without a newline the length becomes a huge number, which substr cuts to the
    // end of the text.
    const std::string line = text.substr(begin, text.find('\n', begin) - begin);
    size_t at = std::string::npos;
    // The element name alone is not enough, since "<Gain" also begins "<GainTab>". A hit counts
    // only if the next character cannot continue a name or the line ends there. Without an element
    // name the loop does not run and the fallbacks below decide.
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
    // The fallbacks run from the first "<" to the first character that is not blank, and an empty
    // line still gives column 1. Column 0 is left for a line that cannot be found.
    return at == std::string::npos ? 1 : static_cast<int>(at) + 1;
}

// tinyxml2 names an element whose end tag does not match on the line of its start tag. The end
// tag that closes it, counted from its start tag at offset `start` (comments, CDATA and
// declarations skipped): its offset, or npos.
size_t ClosingTag(const std::string& text, size_t start)
{
    // Names are not compared, only nesting is counted. In "<B><C></C></D>" the depth goes 1, 2, 1,
    // 0, so the offset of "</D>" is returned as the tag that closes B, although its name differs.
    // `start` must be the offset of the start tag itself, or the count begins at the wrong level.
    int depth = 0;
    for (size_t at = text.find('<', start); at != std::string::npos; at = text.find('<', at + 1)) {
        const char* skipTo = text.compare(at, 4, "<!--") == 0        ? "-->"
                             : text.compare(at, 9, "<![CDATA[") == 0 ? "]]>"
                                                                     : ">";
        // Comments and CDATA are searched for their own terminators, so tags inside them do not
        // change the depth. A construct that never ends gives npos, and the caller then keeps the
        // place tinyxml2 reported.
        const size_t end = text.find(skipTo, at);
        if (end == std::string::npos) {
            return std::string::npos;
        }
        const char kind = at + 1 < text.size() ? text[at + 1] : '\0';
        if (kind == '/' && --depth == 0) {
            return at;
        }
        // End tags, declarations, comments and elements closed in themselves, such as "<A/>",
        // leave the depth as it is; just a true start tag raises it.
        depth += kind != '/' && kind != '!' && kind != '?' && text[end - 1] != '/' ? 1 : 0;
        // The scan continues behind the terminator, which is what keeps markup inside a comment
        // from being seen.
        at = end;
    }
    return std::string::npos;
}

// ------------------------------------------------------------------ the structure walk

void CheckNumberedRange(const Resolved& r, const XMLElement& e, const QelvoAe& ctx, std::vector<Finding>& findings,
                        bool& inRange)
{
    const ParamKey& k = *r.key;
    // For counted rows the limit depends on the row count as loaded, so the context must already
    // hold the finished load when this runs.
    const int32_t limit = RowsRead(k, ctx);
    inRange = r.index < limit;
    if (inRange) {
        return;
    }
    const std::string what = IsTableKind(k.kind) ? "rows" : "entries";
    // The upper end is the last index held: a table of 8 rows is reported as 0..7.
    std::string why = "the library reads " + what + " 0.." + std::to_string(k.held - 1) + " only";
    // Tells apart the two reasons a row can go unread. With 8 rows held and a row count of 4, row
    // 5 is blamed on the count (rows 0..3), while row 9 lies outside the table whatever the count
    // says and keeps the general text.
    if (k.kind == ParamKind::COUNTED_ROWS && r.index < k.held) {
        why = "the library reads only the rows below " + std::string(k.rowCountName) + " (" + std::to_string(limit) +
              (limit == 0 ? ", so none" : ": rows 0.." + std::to_string(limit - 1)) + ")";
    }
    Warn(findings, e.GetLineNum(), "row-not-read", e.Name(), Tag(e.Name()) + " is never read: " + why);
}

void CheckSectionKeys(XmlConfig& xml, const XMLElement& section, const QelvoAe& ctx, std::vector<Finding>& findings)
{
    const std::string sectionName = section.Name();
    for (const XMLElement* e = section.FirstChildElement(nullptr); e != nullptr; e = e->NextSiblingElement(nullptr)) {
        const std::string name = e->Name();
        Resolved r;
        std::string canonical;
        if (ResolveKey(sectionName, name, r, canonical)) {
            bool inRange = true;
            if (r.index >= 0) {
                CheckNumberedRange(r, *e, ctx, findings, inRange);
            }
            // Looks the key up through the loader's own reader and compares addresses: if the
            // lookup lands on another element, this one is a repeat. The section path and the name
            // are joined as they are, so the path must bring its own trailing separator.
            const XMLElement* read = xml.SearchNode((std::string(r.section->path) + name).c_str());
            // An element out of range already has its finding, so it is not examined as a repeat
            // as well.
            if (inRange && read != e) {
                Warn(findings, e->GetLineNum(), "duplicate-key", name,
                     Tag(name) + " is given again: the library reads only the first, at line " +
                         std::to_string(read->GetLineNum()));
            }
            continue;
        }
        // The order of the cases below matters. A badly written index comes first, because
        // ResolveKey knew the key in this very section; then a key known to another section; only
        // what is left is treated as a spelling mistake.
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
        // tinyxml2 accepts more than one element at the top level, so the siblings of the chosen
        // <AEConfig> are walked too. They are told apart by address, since a second one has the
        // same name.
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

Finding XmlErrorFinding(const XMLDocument& doc, const std::string& text, const std::string& refusal)
{
    // ErrorStr reads "Error=<name> ErrorID=.. Line number=N[: detail]".
    const std::string full = doc.ErrorStr() != nullptr ? doc.ErrorStr() : "";
    // The search for ": " starts at the line number, so an earlier colon cannot be taken for the
    // start of the detail. If either text is absent, find yields npos and the detail stays empty.
    const size_t colon = full.find(": ", full.find("Line number="));
    const std::string detail = colon == std::string::npos ? "" : full.substr(colon + 2);
    const std::string nameWord = "XMLElement name=";
    // rfind with position 0 is a test for a prefix. Only a detail that begins with this word names
    // an element; any other leaves the name empty, and ErrorColumn falls back to the first markup
    // on the line.
    const std::string element = detail.rfind(nameWord, 0) == 0 ? detail.substr(nameWord.size()) : "";
    int line = doc.ErrorLineNum();
    int column = ErrorColumn(text, line, element);
    std::string what = doc.ErrorName() + (detail.empty() ? "" : ", " + detail);
    const size_t start = LineStart(text, line);
    // The column found above leads back to the offset of the start tag, where ClosingTag has to
    // begin counting. Other kinds of error keep the line and column they have.
    const size_t closing = doc.ErrorID() == tinyxml2::XML_ERROR_MISMATCHED_ELEMENT && start != std::string::npos
                               ? ClosingTag(text, start + static_cast<size_t>(column > 0 ? column - 1 : 0))
                               : std::string::npos;
    if (closing != std::string::npos) {
        // `closing` points at "<", so the name begins two characters later. For "</Gain>" at
        // offset 40 the name ends at 46, and 46 - 40 - 2 = 4 characters are taken.
        const size_t nameEnd = text.find_first_of("> \t\r\n", closing);
        const std::string endName = text.substr(closing + 2, nameEnd - closing - 2);
        // The text must be built before `line` is overwritten below, since it quotes the line of
        // the start tag while the finding itself moves to the end tag.
        what = "end tag </" + endName + "> does not match start tag <" + element + "> at line " + std::to_string(line) +
               ", " + doc.ErrorName();
        std::tie(line, column) = PlaceOf(text, closing);
    }
    const std::string message = "not well-formed XML (" + what + "): the library refuses the file (\"" + refusal +
                                "\") and its initialisation fails";
    return Finding{Severity::kError, line, column, "xml-parse", element, message};
}

void CheckStructure(XmlConfig& xml, const QelvoAe& ctx, std::vector<Finding>& findings)
{
    const XMLDocument& doc = xml.Document();
    // The reader must still hold its document: this lookup, the later ones and the line numbers
    // all use its elements.
    const XMLElement* config = xml.SearchNode("/AEConfig");
    if (config == nullptr) {
        // The root is used without a test for null, so this may be called only for a document that
        // has a root element. A wrong root is an error and ends the walk, as no section can be
        // found below it.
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
            // The same comparison by address as for keys: only the element the reader finds is
            // searched for keys. A repeated section gets a single finding for the whole of it, not
            // one for each child.
            const XMLElement* read = xml.SearchNode(("/AEConfig/" + name).c_str());
            if (read == e) {
                CheckSectionKeys(xml, *e, ctx, findings);
            } else {
                Warn(findings, e->GetLineNum(), "duplicate-section", name,
                     "a second " + Tag(name) + ": the library reads only the first, at line " +
                         std::to_string(read->GetLineNum()) + "; nothing in this one is read");
            }
            continue;
        }
        // A known key can stand here because its section tags were forgotten. It is named with its
        // section before the name is compared with the section names.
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
    // Values lie row after row, so with 6 columns index 20 is row 20 / 6 = 3 and cell 20 % 6 = 2.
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
    // Equal neighbours pass in both directions. The check stops at the first break, since one
    // misplaced entry often upsets its neighbours as well.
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
            // Leaves only this row and not the table. In a row 0, 3, -1, 9 the 9 is not reported,
            // because it stands behind the cell that ends the row.
            if (p.values[i] < 0) {
                break;
            }
            // Every bad cell gets its own finding here, where the order and positive checks stop
            // at the first.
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
    // Returns a pointer into `params`, from which CheckRanges derives the index, so the vector
    // must not change while the pointer is in use. A name that is not there gives null, and the
    // callers skip their rule.
    for (const EffectiveParam& p : params) {
        if (p.member == member) {
            return &p;
        }
    }
    return nullptr;
}

int PairLine(const EffectiveParam& iso, const EffectiveParam& expo, size_t i)
{
    // Gives 0 only when neither half of the entry came from the file, which CheckExposurePair uses
    // to recognise an untouched pair.
    return iso.lines[i] != 0 ? iso.lines[i] : expo.lines[i];
}

float LightValue(double iso, double expo)
{
    // ISO 100 at 10000 us and ISO 200 at 5000 us have the same product and so the same light
    // value. The work is done in float, so a difference too small for a float does not count as a
    // fall.
    return std::log2f(static_cast<float>(iso) * static_cast<float>(expo));
}

// An exposure table pair: the entries up to the first ISO or time not above 0 form the table;
// fewer than two make the library substitute its built-in pair; light values must not fall.
void CheckExposurePair(const EffectiveParam& iso, const EffectiveParam& expo, std::vector<Finding>& findings)
{
    // Only entries present in both lists can form a pair, so the shorter list sets the limit and
    // no index below runs past either.
    const size_t size = iso.values.size() < expo.values.size() ? iso.values.size() : expo.values.size();
    size_t len = 0;
    while (len < size && iso.values[len] > 0 && expo.values[len] > 0) {
        ++len;
    }
    const std::string pair = iso.member + " / " + expo.member;
    bool fromFile = false;
    // Looks at every entry, not just the usable ones: a single value from the file, even a 0,
    // makes the pair the file's concern.
    for (size_t i = 0; i < size; ++i) {
        fromFile = fromFile || PairLine(iso, expo, i) != 0;
    }
    // A pair the file leaves alone is the built-in case (the ExtraLong tables have no values of
    // their own), not a mistake.
    if (len < 2 && fromFile) {
        // Points to the entry that ended the table. If all entries are usable and there are still
        // fewer than two, no such entry exists and the finding has no line.
        const int line = len < size ? PairLine(iso, expo, len) : 0;
        Warn(findings, line, "table-fallback", iso.member,
             pair + ": " + std::to_string(len) +
                 " usable entries (the table ends at the first ISO or time not above 0): the library replaces the "
                 "pair with its built-in table");
    }
    // This also ends the check for an untouched pair, which got no warning above. The order and
    // gap rules concern a table of at least two entries.
    if (len < 2) {
        return;
    }
    // Stops below `len`, so entries behind the end of the table do not count as falling light
    // values.
    for (size_t i = 1; i < len; ++i) {
        if (LightValue(iso.values[i], expo.values[i]) < LightValue(iso.values[i - 1], expo.values[i - 1])) {
            Fail(findings, PairLine(iso, expo, i), "table-order", iso.member,
                 pair + ": the light value falls at entry " + std::to_string(i) + " (ISO " + Value(iso, i) + " x " +
                     Value(expo, i) + " us after ISO " + Value(iso, i - 1) + " x " + Value(expo, i - 1) +
                     " us); the look-up expects rising light values");
            break;
        }
    }
    // Begins one past the entry that ended the table. If entries 0 to 2 and 4 are usable and entry
    // 3 is not, `len` is 3 and the finding names entry 3, where the mistake sits, rather than the
    // ignored entry 4.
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
        // The partner is found by name alone, with the text before and after the word kept: a
        // member "PreISOTable2" would be paired with "PreExpoTable2". A list without such a
        // partner is not checked.
        const std::string partner = iso.member.substr(0, at) + "ExpoTable" + iso.member.substr(at + isoWord.size());
        const EffectiveParam* expo = FindParam(params, partner);
        if (expo != nullptr) {
            CheckExposurePair(iso, *expo, findings);
        }
    }
}

// SuperNight counts its temperature escape rows back from the row count: AlgoTagNum - 1 to
// AlgoTagNum - 3 must be rows of the table.
void CheckEscapeRows(const std::vector<EffectiveParam>& params, const std::vector<const ParamKey*>& defs,
                     std::vector<Finding>& findings)
{
    constexpr double kEscapeRows = 3;
    for (size_t i = 0; i < params.size(); ++i) {
        // `defs` is read at the index of `params`, so both must have the same length and order.
        if (defs[i]->kind != ParamKind::COUNTED_ROWS) {
            continue;
        }
        const EffectiveParam* count = FindParam(params, defs[i]->rowCountName);
        // The row count is a scalar, so its first value is the whole key. With a count of 3 the
        // rows are 2, 1 and 0, which all exist; with 2 the last would be -1.
        if (count != nullptr && count->values[0] < kEscapeRows) {
            Warn(findings, count->lines[0], "escape-rows", count->member,
                 count->member + " is " + Value(*count, 0) + ": the temperature escape levels use rows " +
                     count->member + " - 1 to " + count->member + " - 3 of " + params[i].member +
                     ", which then lie outside the table");
        }
    }
}

void Report(std::vector<Finding>& findings, Severity severity, int line, const char* kind, const std::string& key,
            const std::string& message)
{
    findings.push_back(Finding{severity, line, 0, kind, key, message});
}

std::string RangeText(double v)
{
    // A bound without a fraction prints as an integer, so 1.0 reads "1" and 0.5 stays "0.5",
    // whatever the type of the key it limits.
    return FormatValue(v, v != static_cast<double>(static_cast<long long>(v)));
}

// Values with a physical meaning: the first entry of a key outside its range.
void CheckRanges(const std::vector<EffectiveParam>& params, const std::vector<const ParamKey*>& defs,
                 std::vector<Finding>& findings)
{
    size_t count = 0;
    const ParamRange* ranges = GetParamRanges(count);
    for (size_t r = 0; r < count; ++r) {
        // The place of `p` in `params` gives its definition in `defs`, which works because
        // FindParam returns a pointer into that same vector.
        const EffectiveParam* p = FindParam(params, ranges[r].name);
        // A value not above 0 of a key that must be is an error of its own already.
        const bool positive =
            p != nullptr && defs[static_cast<size_t>(p - params.data())]->check == ParamCheck::POSITIVE;
        // The test for null sits in the loop condition, so a range whose key is not among the
        // parameters is passed over.
        for (size_t i = 0; p != nullptr && i < p->values.size(); ++i) {
            // A built-in value is not the file's mistake.
            const bool reported = positive && p->values[i] <= 0;
            // Both bounds belong to the range. A default outside it does not end the loop, so a
            // later value from the file is still examined.
            if (p->lines[i] != 0 && !reported && (p->values[i] < ranges[r].lo || p->values[i] > ranges[r].hi)) {
                const bool error = ranges[r].severity == RangeSeverity::ERROR;
                Report(findings, error ? Severity::kError : Severity::kWarning, p->lines[i], "range", p->member,
                       EntryName(*p, i) + " is " + Value(*p, i) + ", outside " + RangeText(ranges[r].lo) + ".." +
                           RangeText(ranges[r].hi) + ": " + ranges[r].meaning +
                           (error ? "; the code reading it misbehaves outside" : ""));
                break;
            }
        }
    }
}

// The value a rule compares with: a scalar's, a list's last entry.
size_t BoundIndex(const EffectiveParam& p)
{
    // Needs at least one value, as an empty list would wrap round to a huge index.
    return p.values.size() - 1;
}

int RuleLine(const EffectiveParam& key, size_t i, const EffectiveParam& other)
{
    // Falls back to the line of the other key, because a default can break a rule only through the
    // value the file gave its partner. The result is 0 when both come from the defaults.
    return key.lines[i] != 0 ? key.lines[i] : other.lines[BoundIndex(other)];
}

void CheckCrossRule(const ParamCrossRule& rule, const EffectiveParam& key, const EffectiveParam& other,
                    std::vector<Finding>& findings)
{
    // The bound is one value for the whole loop, so a list on the other side takes part only with
    // its last entry.
    const size_t b = BoundIndex(other);
    const std::string bound = EntryName(other, b) + " (" + Value(other, b) + ")";
    for (size_t i = 0; i < key.values.size(); ++i) {
        std::string broken;
        // The three rules look at different entries. NOT_FALLING compares each entry with the one
        // before and ignores the bound; AT_MOST holds every entry against the bound; AT_LEAST
        // tests only the last entry of the key. With a bound of 50, the list 10, 30, 60 breaks
        // AT_MOST at entry 2 and meets AT_LEAST.
        if (rule.rule == CrossRule::NOT_FALLING && i > 0 && key.values[i] < key.values[i - 1]) {
            broken = key.member + " falls at entry " + std::to_string(i) + " (" + Value(key, i) + " after " +
                     Value(key, i - 1) + ")";
        } else if (rule.rule == CrossRule::AT_MOST && key.values[i] > other.values[b]) {
            broken = EntryName(key, i) + " is " + Value(key, i) + ", above " + bound;
        } else if (rule.rule == CrossRule::AT_LEAST && i == BoundIndex(key) && key.values[i] < other.values[b]) {
            broken = EntryName(key, i) + " is " + Value(key, i) + ", below " + bound;
        }
        // Built-in values that break a rule are not the file's mistake.
        if (!broken.empty() && RuleLine(key, i, other) != 0) {
            // The return stands inside this test, so a break among defaults alone is passed over
            // and the loop goes on to later entries; the first one that can be reported ends it.
            Report(findings, Severity::kWarning, RuleLine(key, i, other), "cross-key", key.member,
                   broken + ": " + rule.meaning);
            return;
        }
    }
}

void CheckCrossRules(const std::vector<EffectiveParam>& params, std::vector<Finding>& findings)
{
    size_t count = 0;
    const ParamCrossRule* rules = GetParamCrossRules(count);
    for (size_t r = 0; r < count; ++r) {
        const EffectiveParam* key = FindParam(params, rules[r].key);
        const EffectiveParam* other = FindParam(params, rules[r].other);
        // Both names must be found, even for NOT_FALLING, which compares nothing with the other
        // key but still takes a fallback line from it.
        if (key != nullptr && other != nullptr) {
            CheckCrossRule(rules[r], *key, *other, findings);
        }
    }
}

} // namespace

void CheckSemantics(const std::vector<EffectiveParam>& params, const std::vector<const ParamKey*>& defs,
                    std::vector<Finding>& findings)
{
    // Every parameter first gets the one check its definition asks for; the rules that join
    // several parameters follow. They only read the values and append findings, so their order
    // decides the order of the findings and not which ones are made.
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
    // Needs `defs` as well, to leave out values that CheckPositive has already reported as errors.
    CheckRanges(params, defs, findings);
    CheckCrossRules(params, findings);
}

} // namespace qelvoae

// The key tables that QelvoAeParamTable.h describes once, with the two walks over them: the
// built-in values and the loader. Both work on a context they are given, so the tool's tuning check
// runs this very loader on a context of its own.
#include "QelvoAeParameters.h"

#include <climits>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "InfoProcess.h"
#include "QelvoAeResult.h"
#include "TextLine.h"
#include "XmlConfig.h"
#include "bounded.h"
#include "ohos_log.h"

using namespace bounded;

namespace {

// Longest resolved tuning-file path (PATH_MAX on Linux).
constexpr int32_t MAX_FILE_PATH = 4096;

constexpr ParamKey Scalar(const char* name, int32_t dflt, const char* unit, ParamCheck check, const char* desc,
                          IntAt at)
{
    return {name, ParamKind::SCALAR, 1,       1,      dflt, 0, 0, false, 0.0, 0.0, unit, check, desc,
            at,   nullptr,           nullptr, nullptr};
}

constexpr ParamKey Clamped(const char* name, int32_t dflt, int32_t lo, int32_t hi, int32_t builtin, const char* unit,
                           ParamCheck check, const char* desc, IntAt at)
{
    return {name,
            ParamKind::CLAMPED_SCALAR,
            1,
            1,
            dflt,
            lo,
            hi,
            true,
            double(builtin),
            0.0,
            unit,
            check,
            desc,
            at,
            nullptr,
            nullptr,
            nullptr};
}

constexpr ParamKey IntList(const char* name, int32_t held, int32_t count, bool hasBuiltin, double start, double step,
                           const char* unit, ParamCheck check, const char* desc, IntAt at)
{
    return {name,    ParamKind::INT_LIST,
            held,    count,
            0,       0,
            0,       hasBuiltin,
            start,   step,
            unit,    check,
            desc,    at,
            nullptr, nullptr,
            nullptr};
}

constexpr ParamKey FloatList(const char* name, int32_t held, int32_t count, double start, double step, const char* unit,
                             ParamCheck check, const char* desc, FloatAt at)
{
    return {
        name,   ParamKind::FLOAT_LIST, held, count, 0, 0, 0, true, start, step, unit, check, desc, nullptr, at, nullptr,
        nullptr};
}

constexpr ParamKey Rows(const char* name, int32_t rows, int32_t cols, int32_t cell, const char* unit, ParamCheck check,
                        const char* desc, IntAt at, RowCountOf rowCount, const char* rowCountName)
{
    return {name,
            rowCount == nullptr ? ParamKind::TABLE_ROWS : ParamKind::COUNTED_ROWS,
            rows,
            cols,
            0,
            0,
            0,
            true,
            double(cell),
            0.0,
            unit,
            check,
            desc,
            at,
            nullptr,
            rowCount,
            rowCountName};
}

constexpr ParamKey Indexed(const char* name, int32_t count, int32_t dflt, const char* unit, ParamCheck check,
                           const char* desc, IntAt at)
{
    return {name,   ParamKind::INDEXED, count, 1, dflt, 0, 0, false, 0.0, 0.0, unit, check, desc, at, nullptr, nullptr,
            nullptr};
}

#define QAE_KEY_S(name, dflt, unit, check, desc)                                                                       \
    Scalar(#name, dflt, unit, ParamCheck::check, desc, [](QelvoAe& c, int32_t) { return &c.name; }),
#define QAE_KEY_SC(name, dflt, lo, hi, builtin, unit, check, desc)                                                     \
    Clamped(#name, dflt, lo, hi, builtin, unit, ParamCheck::check, desc, [](QelvoAe& c, int32_t) { return &c.name; }),
#define QAE_KEY_LI(name, held, count, start, step, unit, check, desc)                                                  \
    IntList(#name, held, count, true, start, step, unit, ParamCheck::check, desc,                                      \
            [](QelvoAe& c, int32_t) -> int32_t* { return c.name; }),
#define QAE_KEY_LN(name, held, count, unit, check, desc)                                                               \
    IntList(#name, held, count, false, 0, 0, unit, ParamCheck::check, desc,                                            \
            [](QelvoAe& c, int32_t) -> int32_t* { return c.name; }),
#define QAE_KEY_LF(name, held, count, start, step, unit, check, desc)                                                  \
    FloatList(#name, held, count, start, step, unit, ParamCheck::check, desc,                                          \
              [](QelvoAe& c) -> float* { return c.name; }),
#define QAE_KEY_T(name, rows, cols, cell, unit, check, desc)                                                           \
    Rows(                                                                                                              \
        #name, rows, cols, cell, unit, ParamCheck::check, desc,                                                        \
        [](QelvoAe& c, int32_t r) -> int32_t* { return c.name[r]; }, nullptr, nullptr),
#define QAE_KEY_TN(name, rows, cols, rowCount, cell, unit, check, desc)                                                \
    Rows(                                                                                                              \
        #name, rows, cols, cell, unit, ParamCheck::check, desc,                                                        \
        [](QelvoAe& c, int32_t r) -> int32_t* { return c.name[r]; }, [](const QelvoAe& c) { return c.rowCount; },      \
        #rowCount),
#define QAE_KEY_IX(name, count, dflt, unit, check, desc)                                                               \
    Indexed(#name, count, dflt, unit, ParamCheck::check, desc, [](QelvoAe& c, int32_t i) { return &c.name[i]; }),
#define QAE_KEY(kind, ...) QAE_KEY_##kind(__VA_ARGS__)

#define QAE_SECTION_KEYS(id, path, loader, keys) constexpr ParamKey id##_KEYS[] = {keys(QAE_KEY)};
QAE_SECTIONS(QAE_SECTION_KEYS)

#define QAE_SECTION(id, path, loader, keys) {path, #loader, id##_KEYS, std::size(id##_KEYS)},
constexpr ParamSection SECTIONS[] = {QAE_SECTIONS(QAE_SECTION)};

// A list never reads past its member, and a counted table's clamp stays inside its rows.
constexpr bool KeysFit(const ParamSection& s)
{
    for (size_t i = 0; i < s.keyCount; ++i) {
        const ParamKey& k = s.keys[i];
        const bool isList = k.kind == ParamKind::INT_LIST || k.kind == ParamKind::FLOAT_LIST;
        // For example, held 4 with count 5 is rejected, as is a list longer than XmlConfig can
        // return in one call. The lower bound of 1 applies to every kind, not just lists.
        if ((isList && (k.count > k.held || k.count > XmlConfig::MAX_LIST_VALUES)) || k.held < 1 || k.count < 1) {
            return false;
        }
    }
    return true;
}
constexpr bool AllKeysFit()
{
    for (const ParamSection& s : SECTIONS) {
        if (!KeysFit(s)) {
            return false;
        }
    }
    return true;
}
static_assert(AllKeysFit(), "a key reads more values than its member holds");

// Scalars of the reduced load used by the manual-exposure refresh, in their reading order.
constexpr const char* SIMPLE_KEYS[] = {
    "CameraID",
    "aeMinISO",
    "MaxISOForQae",
    "AGainRatio",
    "AGain",
    "MinExpoMainBayer",
    "EvLongShdrMax",
    "AirawLongMaxISO",
    "MEFLongFrmTimeMax",
    "SportsCapLongFrmTimeHigh",
    "SportsCapLongFrmTimeMid",
};

constexpr bool SameName(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The first key with the name decides, in the same search order as FindParamKey, so the
// compile-time check and the runtime lookup agree even if a name occurs in two sections.
constexpr bool IsScalarKey(const char* name)
{
    for (const ParamSection& s : SECTIONS) {
        for (size_t n = 0; n < s.keyCount; ++n) {
            if (SameName(s.keys[n].name, name)) {
                return s.keys[n].kind == ParamKind::SCALAR;
            }
        }
    }
    return false;
}

constexpr bool SimpleKeysExist()
{
    for (const char* name : SIMPLE_KEYS) {
        if (!IsScalarKey(name)) {
            return false;
        }
    }
    return true;
}
static_assert(SimpleKeysExist(), "every key of the reduced load is a scalar of the key tables");

// A kind's four fields are one macro argument until the row macro spreads them.
#define QAE_RANGE_ROW(name, lo, hi, severity, meaning) {name, lo, hi, RangeSeverity::severity, meaning},
#define QAE_RANGE_SPREAD(name, ...) QAE_RANGE_ROW(name, __VA_ARGS__)
#define QAE_RANGE(name, kind) QAE_RANGE_SPREAD(#name, QAE_RANGE_##kind)
constexpr ParamRange RANGES[] = {QAE_KEY_RANGES(QAE_RANGE)};
#define QAE_CROSS(rule, key, other, meaning) {CrossRule::rule, #key, #other, meaning},
constexpr ParamCrossRule CROSS_RULES[] = {QAE_CROSS_RULES(QAE_CROSS)};

constexpr bool IsKey(const char* name)
{
    for (const ParamSection& s : SECTIONS) {
        for (size_t n = 0; n < s.keyCount; ++n) {
            if (SameName(s.keys[n].name, name)) {
                return true;
            }
        }
    }
    return false;
}

constexpr bool RulesNameKeys()
{
    for (const ParamRange& r : RANGES) {
        if (!IsKey(r.name) || r.lo > r.hi) {
            return false;
        }
    }
    for (const ParamCrossRule& r : CROSS_RULES) {
        if (!IsKey(r.key) || !IsKey(r.other)) {
            return false;
        }
    }
    return true;
}
static_assert(RulesNameKeys(), "every range and every rule across keys names keys of the key tables");

// ---- finding a section's keys: its children walked once against a hash table of the key
// names built at compile time, instead of one path built and searched per key ----

// Rows of a table and entries of an indexed array are keys of their own: the name, then the
// row or entry in decimal ("%d").
constexpr bool IsNumbered(const ParamKey& k)
{
    return k.kind == ParamKind::TABLE_ROWS || k.kind == ParamKind::COUNTED_ROWS || k.kind == ParamKind::INDEXED;
}

constexpr size_t SlotsOf(const ParamKey& k)
{
    return IsNumbered(k) ? static_cast<size_t>(k.held) : 1;
}

// A name's place in its section's hash: a few of its characters, mixed with the section's seed.
// No character depends on the one before, so a name and each of its beginnings (a table key
// without its row digits) hash in a few instructions each.
constexpr uint32_t NameHash(const char* name, size_t length, uint32_t seed)
{
    const auto at = [name](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(name[i])); };
    const size_t last = length - 1;
    uint32_t h = static_cast<uint32_t>(length) * 0x9E3779B1u;
    h ^= at(0) | at(last) << 8 | at(last > 0 ? last - 1 : 0) << 16 | at(last > 2 ? last - 3 : 0) << 24;
    h ^= (at(last / 2) | at(last > 1 ? last - 2 : 0) << 8) * 0x85EBCA6Bu;
    h *= seed;
    return h ^ (h >> 15);
}

constexpr size_t NameLength(const char* name)
{
    size_t n = 0;
    while (name[n] != '\0') {
        ++n;
    }
    return n;
}

constexpr size_t MostOfSections(bool slots)
{
    size_t most = 0;
    for (const ParamSection& s : SECTIONS) {
        size_t n = s.keyCount;
        if (slots) {
            n = 0;
            for (size_t k = 0; k < s.keyCount; ++k) {
                n += SlotsOf(s.keys[k]);
            }
        }
        most = n > most ? n : most;
    }
    return most;
}
constexpr size_t MAX_SECTION_SLOTS = MostOfSections(true);
// Open addressing at most half full: a look-up probes one or two places.
constexpr size_t HASH_PLACES = 128;
static_assert(2 * MostOfSections(false) <= HASH_PLACES, "the key hash of a section is at most half full");
static_assert(MAX_SECTION_SLOTS < UINT16_MAX, "slot numbers fit the index");
constexpr bool NamesFitTheirLengths()
{
    for (const ParamSection& s : SECTIONS) {
        for (size_t k = 0; k < s.keyCount; ++k) {
            if (NameLength(s.keys[k].name) > UINT8_MAX) {
                return false;
            }
        }
    }
    return true;
}
static_assert(NamesFitTheirLengths(), "name lengths fit the index");

// A section's key names hashed (each place holds a key number + 1, 0 when free) under the seed
// that keeps its longest probe shortest, and where each key's elements start among the slots.
struct SectionIndex {
    uint32_t seed;
    uint8_t place[HASH_PLACES];
    uint16_t firstSlot[HASH_PLACES / 2];
    // The length of each key's name: most probes of a name's beginnings end on it, before
    // a character is compared.
    uint8_t nameLength[HASH_PLACES / 2];
    // The name lengths of the section's keys of one element and of its numbered keys, a bit a
    // length: most names and beginnings of names the walk meets have a length no key of the
    // kind has, and need no hash.
    uint64_t plainLengths[4];
    uint64_t numberedLengths[4];
};

constexpr void MarkLength(uint64_t (&lengths)[4], size_t length)
{
    lengths[length >> 6] |= uint64_t{1} << (length & 63);
}

bool HasLength(const uint64_t (&lengths)[4], size_t length)
{
    return length <= UINT8_MAX && ((lengths[length >> 6] >> (length & 63)) & 1) != 0;
}

// The places of the keys under one seed, and the longest probe it takes to reach one.
constexpr size_t Place(const ParamSection& s, uint32_t seed, SectionIndex& index)
{
    index = SectionIndex{};
    index.seed = seed;
    size_t slot = 0;
    size_t longest = 0;
    for (size_t k = 0; k < s.keyCount; ++k) {
        index.firstSlot[k] = static_cast<uint16_t>(slot);
        index.nameLength[k] = static_cast<uint8_t>(NameLength(s.keys[k].name));
        MarkLength(IsNumbered(s.keys[k]) ? index.numberedLengths : index.plainLengths, index.nameLength[k]);
        slot += SlotsOf(s.keys[k]);
        size_t at = NameHash(s.keys[k].name, NameLength(s.keys[k].name), seed) % HASH_PLACES;
        size_t probe = 1;
        for (; index.place[at] != 0; ++probe) {
            at = (at + 1) % HASH_PLACES;
        }
        index.place[at] = static_cast<uint8_t>(k + 1);
        longest = probe > longest ? probe : longest;
    }
    return longest;
}

constexpr uint32_t SEEDS_TRIED = 16;

constexpr SectionIndex IndexOf(const ParamSection& s)
{
    SectionIndex best{};
    size_t bestLongest = Place(s, 1u, best);
    // A few seeds: the compilers bound the steps of a constant evaluation.
    for (uint32_t seed = 3; seed < 2 * SEEDS_TRIED && bestLongest > 1; seed += 2) {
        SectionIndex index{};
        const size_t longest = Place(s, seed, index);
        if (longest < bestLongest) {
            best = index;
            bestLongest = longest;
        }
    }
    return best;
}

// One constant a section, each evaluated on its own.
#define QAE_SECTION_INDEX(id, path, loader, keys) constexpr SectionIndex id##_INDEX = IndexOf(SECTIONS[id]);
QAE_SECTIONS(QAE_SECTION_INDEX)
#define QAE_SECTION_INDEX_OF(id, path, loader, keys) &id##_INDEX,
constexpr const SectionIndex* SECTION_INDEXES[] = {QAE_SECTIONS(QAE_SECTION_INDEX_OF)};

// The sections that share one element of the file follow each other in the table, at most
// this many: RHDRControl and AIRAWControl hold two sections each.
constexpr size_t MAX_SHARED_SECTIONS = 2;
constexpr size_t SharedRun(size_t first)
{
    size_t end = first + 1;
    while (end < std::size(SECTIONS) && SameName(SECTIONS[end].path, SECTIONS[first].path)) {
        ++end;
    }
    return end;
}
constexpr bool SharedSectionsFollowEachOther()
{
    for (size_t first = 0; first < std::size(SECTIONS); first = SharedRun(first)) {
        if (SharedRun(first) - first > MAX_SHARED_SECTIONS) {
            return false;
        }
        for (size_t later = SharedRun(first); later < std::size(SECTIONS); ++later) {
            if (SameName(SECTIONS[later].path, SECTIONS[first].path)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(SharedSectionsFollowEachOther(), "sections of one element follow each other, a few at most");

// The first element of every key of one section, in document order, as a path lookup finds it.
class SectionElements {
public:
    explicit SectionElements(SectionId id) : section_(&SECTIONS[id]), index_(SECTION_INDEXES[id]) {}
    SectionElements(XmlConfig& xmlCfg, SectionId id) : SectionElements(id)
    {
        SectionElements* self = this;
        Walk(xmlCfg, &self, 1);
    }

    // One walk over the children of the element the sections share (the path of the first)
    // finds the elements of each.
    static void Walk(XmlConfig& xmlCfg, SectionElements* const* sections, size_t count)
    {
        const tinyxml2::XMLElement* parent = xmlCfg.SearchSection(sections[0]->section_->path);
        for (const tinyxml2::XMLElement* e = parent == nullptr ? nullptr : parent->FirstChildElement(nullptr);
             e != nullptr; e = e->NextSiblingElement(nullptr)) {
            const char* name = e->Name();
            const size_t length = std::strlen(name);
            for (size_t n = 0; n < count; ++n) {
                sections[n]->Take(e, name, length);
            }
        }
    }

    // Entry or row `entry` of key `key` (0 for a key of one element); null when the file lacks it.
    const tinyxml2::XMLElement* Of(size_t key, int32_t entry) const
    {
        return found_[index_->firstSlot[key] + static_cast<size_t>(entry)];
    }

private:
    static constexpr size_t MAX_DIGITS = 5; // no table has 10^5 entries

    // The key of exactly that name among the keys of `lengths`, or none.
    const ParamKey* Named(const char* name, size_t length, const uint64_t (&lengths)[4], size_t& key) const
    {
        if (!HasLength(lengths, length)) {
            return nullptr;
        }
        for (size_t at = NameHash(name, length, index_->seed) % HASH_PLACES; index_->place[at] != 0;
             at = (at + 1) % HASH_PLACES) {
            const size_t k = index_->place[at] - 1u;
            if (index_->nameLength[k] == length && std::memcmp(name, section_->keys[k].name, length) == 0) {
                key = k;
                return &section_->keys[k];
            }
        }
        return nullptr;
    }

    void Keep(size_t key, size_t entry, const tinyxml2::XMLElement* e)
    {
        const tinyxml2::XMLElement*& slot = found_[index_->firstSlot[key] + entry];
        slot = slot == nullptr ? e : slot; // the first of a name wins
    }

    // An element is the key of its name, and the entry of every numbered key whose name it
    // begins with, followed by the entry's decimal digits (no leading zero).
    void Take(const tinyxml2::XMLElement* e, const char* name, size_t length)
    {
        size_t key = 0;
        const ParamKey* k = Named(name, length, index_->plainLengths, key);
        if (k != nullptr && !IsNumbered(*k)) {
            Keep(key, 0, e);
        }
        int64_t entry = 0;
        int64_t scale = 1;
        for (size_t digits = 1; digits <= MAX_DIGITS && digits < length && IsDecimalDigit(name[length - digits]);
             ++digits) {
            const char lead = name[length - digits];
            entry += (lead - '0') * scale;
            scale *= 10;
            k = lead != '0' || digits == 1 ? Named(name, length - digits, index_->numberedLengths, key) : nullptr;
            if (k != nullptr && IsNumbered(*k) && entry < k->held) {
                Keep(key, static_cast<size_t>(entry), e);
            }
        }
    }

    static bool IsDecimalDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    const ParamSection* section_;
    const SectionIndex* index_;
    const tinyxml2::XMLElement* found_[MAX_SECTION_SLOTS] = {};
};

// "<path><name>" and "<path><name><index>", the key as a path look-up has it, for the visitor
// (the load itself finds its elements by walking the sections).
using KeyText = TextLine<XmlConfig::PATH_SIZE>;

// One load: the context it writes, the reader it reads and the visitor told of every look-up.
struct Load {
    QelvoAe& ctx;
    XmlConfig& xml;
    const LoadVisitor& visitor;
};

// `first` is the member entry the look-up writes first, `index` the row or entry of a numbered key.
void Visit(const Load& load, const ParamSection& s, const ParamKey& k, int32_t first, int32_t index,
           const XmlConfig::ReadInfo& info)
{
    if (load.visitor.visit == nullptr) {
        return;
    }
    KeyText text;
    const bool fits = text.Append(s.path) && text.Append(k.name) && (index < 0 || text.AppendDecimal(index));
    // A key that does not fit the buffer comes out empty.
    const char* key = fits ? text.Text() : "";
    const int32_t line = info.element == nullptr ? 0 : info.element->GetLineNum();
    load.visitor.visit(load.visitor.user,
                       KeyVisit{&s, &k, key, first, index, info.element, line, info.stored > 0, info.stored});
}

// One look-up of key `key` of the section: its element, or its row or entry `index`.
struct LookUp {
    const SectionElements& elements;
    const ParamSection& s;
    size_t key;

    const ParamKey& Key() const
    {
        return s.keys[key];
    }
    const tinyxml2::XMLElement* Element(int32_t index) const
    {
        return elements.Of(key, index < 0 ? 0 : index);
    }
};

int32_t ReadScalar(const Load& load, const LookUp& at, int32_t first, int32_t index)
{
    const ParamKey& k = at.Key();
    XmlConfig::ReadInfo info;
    const int32_t value = load.xml.IntegerOf(at.Element(index), k.dflt, &info);
    Visit(load, at.s, k, first, index, info);
    return value;
}

bool ReadIntList(const Load& load, const LookUp& at, int32_t first, int32_t index)
{
    const ParamKey& k = at.Key();
    XmlConfig::ReadInfo info;
    const bool found = load.xml.IntsOf(at.Element(index), k.ints(load.ctx, index < 0 ? 0 : index), k.count, &info);
    Visit(load, at.s, k, first, index, info);
    return found;
}

// Table rows are optional: a missing row keeps its built-in cells without a warning.
void LoadRows(const Load& load, const LookUp& at)
{
    const ParamKey& k = at.Key();
    const int32_t rows = k.kind == ParamKind::COUNTED_ROWS ? Clamp<int32_t>(k.rowCount(load.ctx), 0, k.held) : k.held;
    for (int32_t r = 0; r < rows; ++r) {
        (void)ReadIntList(load, at, r * k.count, r);
    }
}

void LoadKey(const Load& load, const LookUp& at)
{
    const ParamKey& k = at.Key();
    bool found = true;
    switch (k.kind) {
    case ParamKind::SCALAR:
        *k.ints(load.ctx, 0) = ReadScalar(load, at, 0, -1);
        break;
    case ParamKind::CLAMPED_SCALAR:
        *k.ints(load.ctx, 0) = Clamp<int32_t>(ReadScalar(load, at, 0, -1), k.lo, k.hi);
        break;
    case ParamKind::INT_LIST:
        found = ReadIntList(load, at, 0, -1);
        break;
    case ParamKind::FLOAT_LIST: {
        XmlConfig::ReadInfo info;
        found = load.xml.FloatsOf(at.Element(-1), k.floats(load.ctx), k.count, &info);
        Visit(load, at.s, k, 0, -1, info);
        break;
    }
    case ParamKind::TABLE_ROWS:
    case ParamKind::COUNTED_ROWS:
        LoadRows(load, at);
        break;
    case ParamKind::INDEXED:
        for (int32_t i = 0; i < k.held; ++i) {
            *k.ints(load.ctx, i) = ReadScalar(load, at, i, i);
        }
        break;
    }
    if (!found) {
        QAE_LOGW("bool value is false");
    }
}

// Consecutive indexed arrays are read index by index: entry i of every array, then entry i + 1.
size_t LoadIndexedRun(const Load& load, const SectionElements& elements, const ParamSection& s, size_t first)
{
    size_t end = first;
    int32_t entries = 0;
    while (end < s.keyCount && s.keys[end].kind == ParamKind::INDEXED) {
        entries = s.keys[end].held > entries ? s.keys[end].held : entries;
        ++end;
    }
    for (int32_t i = 0; i < entries; ++i) {
        for (size_t n = first; n < end; ++n) {
            const ParamKey& k = s.keys[n];
            if (i < k.held) {
                *k.ints(load.ctx, i) = ReadScalar(load, LookUp{elements, s, n}, i, i);
            }
        }
    }
    return end;
}

void LoadSectionKeys(const Load& load, SectionId id, const SectionElements& elements)
{
    const ParamSection& s = SECTIONS[id];
    for (size_t n = 0; n < s.keyCount;) {
        if (s.keys[n].kind == ParamKind::INDEXED) {
            n = LoadIndexedRun(load, elements, s, n);
        } else {
            LoadKey(load, LookUp{elements, s, n});
            ++n;
        }
    }
}

void LoadSection(const Load& load, SectionId id)
{
    LoadSectionKeys(load, id, SectionElements(load.xml, id));
}

// The sections of one element from one walk over it, each loaded in the table's order.
void WalkAndLoad(const Load& load, size_t first, SectionElements* const* sections, size_t count)
{
    SectionElements::Walk(load.xml, sections, count);
    for (size_t n = 0; n < count; ++n) {
        LoadSectionKeys(load, static_cast<SectionId>(first + n), *sections[n]);
    }
}

void LoadSharedSections(const Load& load, size_t first, size_t end)
{
    SectionElements one(static_cast<SectionId>(first));
    if (end - first == 1) {
        SectionElements* const sections[] = {&one};
        WalkAndLoad(load, first, sections, 1);
        return;
    }
    SectionElements two(static_cast<SectionId>(first + 1));
    SectionElements* const sections[] = {&one, &two};
    WalkAndLoad(load, first, sections, 2);
}
static_assert(MAX_SHARED_SECTIONS == 2, "LoadSharedSections holds two sections at most");

void WriteBuiltin(QelvoAe& ctx, const ParamKey& k)
{
    switch (k.kind) {
    case ParamKind::CLAMPED_SCALAR:
        *k.ints(ctx, 0) = static_cast<int32_t>(k.start);
        break;
    case ParamKind::INT_LIST:
        for (int32_t i = 0; i < k.held; ++i) {
            k.ints(ctx, 0)[i] = static_cast<int32_t>(k.start + k.step * i);
        }
        break;
    case ParamKind::FLOAT_LIST:
        for (int32_t i = 0; i < k.held; ++i) {
            k.floats(ctx)[i] = static_cast<float>(k.start + k.step * i);
        }
        break;
    case ParamKind::TABLE_ROWS:
    case ParamKind::COUNTED_ROWS:
        for (int32_t r = 0; r < k.held; ++r) {
            int32_t* row = k.ints(ctx, r);
            for (int32_t col = 0; col < k.count; ++col) {
                row[col] = static_cast<int32_t>(k.start);
            }
        }
        break;
    case ParamKind::SCALAR:
    case ParamKind::INDEXED:
        break;
    }
}

void LoadSimpleSet(const Load& load)
{
    for (const char* name : SIMPLE_KEYS) {
        const ParamSection* section = nullptr;
        const ParamKey* k = FindParamKey(name, &section);
        if (k != nullptr) {
            const SectionElements elements(load.xml, static_cast<SectionId>(section - SECTIONS));
            LoadKey(load, LookUp{elements, *section, static_cast<size_t>(k - section->keys)});
        }
    }
}

} // namespace

const ParamRange* GetParamRanges(size_t& count)
{
    count = std::size(RANGES);
    return RANGES;
}

const ParamCrossRule* GetParamCrossRules(size_t& count)
{
    count = std::size(CROSS_RULES);
    return CROSS_RULES;
}

// Hands out the static table itself: the caller must not free it, and `count` receives the number
// of sections.
const ParamSection* GetParamSections(size_t& count)
{
    count = std::size(SECTIONS);
    return SECTIONS;
}

// `section` may be null when the caller doesn't need it. If no key matches, the result is null and
// *section is left untouched, so check the result before using it. `name` must not be null.
const ParamKey* FindParamKey(const char* name, const ParamSection** section)
{
    for (const ParamSection& s : SECTIONS) {
        for (size_t n = 0; n < s.keyCount; ++n) {
            if (std::strcmp(s.keys[n].name, name) == 0) {
                if (section != nullptr) {
                    *section = &s;
                }
                return &s.keys[n];
            }
        }
    }
    return nullptr;
}

void WriteSectionBuiltins(QelvoAe& ctx, SectionId id)
{
    const ParamSection& s = SECTIONS[id];
    for (size_t n = 0; n < s.keyCount; ++n) {
        if (s.keys[n].hasBuiltin) {
            WriteBuiltin(ctx, s.keys[n]);
        }
    }
}

void WriteParameterBuiltins(QelvoAe& ctx)
{
    for (SectionId id : {AIRAW_EV, ELLIP, BASE_AE, SUPER_NIGHT}) {
        WriteSectionBuiltins(ctx, id);
    }
}

void LoadParameterSection(QelvoAe& ctx, XmlConfig& xmlCfg, SectionId id, const LoadVisitor& visitor)
{
    LoadSection(Load{ctx, xmlCfg, visitor}, id);
}

void LoadParameterSet(QelvoAe& ctx, XmlConfig& xmlCfg, int32_t mode, const LoadVisitor& visitor)
{
    const Load load{ctx, xmlCfg, visitor};
    if (mode == QAE_LOAD_FULL) {
        for (size_t first = 0; first < std::size(SECTIONS); first = SharedRun(first)) {
            LoadSharedSections(load, first, SharedRun(first));
        }
        ctx.mParamLoadMode = QAE_LOAD_FULL;
    } else {
        LoadSimpleSet(load);
        ctx.mParamLoadMode = QAE_LOAD_SIMPLE;
    }
}

int32_t LoadParameterFile(QelvoAe& ctx, const char* filePath, int32_t mode, const LoadVisitor& visitor)
{
    char path[MAX_FILE_PATH + 1];
    if (!ClearFixed(path)) {
        QAE_LOGE("memset_s fail");
        return RET_ERR;
    }
    const size_t length = std::strlen(filePath);
    const bool tooLong = length > static_cast<size_t>(MAX_FILE_PATH);
    if (tooLong || realpath(filePath, path) == nullptr) {
        if (!tooLong) {
            QAE_LOGE("cannot resolve the tuning file's path: %s", std::strerror(errno));
        }
        QAE_LOGE("strlen(filePath)=%zu > %d, or realpath is nullptr", length, MAX_FILE_PATH);
        return RET_ERR;
    }
    XmlConfig xmlCfg;
    const bool loaded = xmlCfg.LoadConfig(path);
    if (!loaded) {
        QAE_LOGE("%s is true, return %s!", "xmlCfg.LoadConfig(path) == false", "ERROR");
    } else {
        LoadParameterSet(ctx, xmlCfg, mode, visitor);
    }
    if (visitor.opened != nullptr) {
        visitor.opened(visitor.user, xmlCfg, loaded);
    }
    return loaded ? RET_OK : RET_ERR;
}

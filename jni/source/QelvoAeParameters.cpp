// The key tables that QelvoAeParamTable.h describes once, with the two walks over them: the
// built-in values and the loader. Both work on a context they are given, so the tool's tuning check
// runs this very loader on a context of its own.
#include "QelvoAeParameters.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "InfoProcess.h"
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

#define QAE_RANGE(name, lo, hi, severity, meaning) {#name, lo, hi, RangeSeverity::severity, meaning},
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

using KeyBuffer = char[XmlConfig::PATH_SIZE];

// Appends `text` at `at` when it fits with a terminator after it.
bool AppendText(KeyBuffer& key, size_t& at, const char* text)
{
    for (; *text != '\0'; ++text) {
        if (at + 1 >= sizeof(key)) {
            return false;
        }
        key[at++] = *text;
    }
    return true;
}

// Appends the decimal digits of `value`, as "%d" prints it.
bool AppendDecimal(KeyBuffer& key, size_t& at, int32_t value)
{
    char digits[12];
    size_t n = 0;
    int64_t v = value;
    const bool negative = v < 0;
    v = negative ? -v : v;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) {
        digits[n++] = '-';
    }
    while (n > 0) {
        if (at + 1 >= sizeof(key)) {
            return false;
        }
        key[at++] = digits[--n];
    }
    return true;
}

// "<path><name>" and "<path><name><index>". A key that does not fit the buffer comes out empty,
// which no lookup finds.
void BuildKey(KeyBuffer& key, const char* path, const char* name)
{
    size_t at = 0;
    const bool fits = AppendText(key, at, path) && AppendText(key, at, name);
    key[fits ? at : 0] = '\0';
}

void BuildKey(KeyBuffer& key, const char* path, const char* name, int32_t index)
{
    size_t at = 0;
    const bool fits = AppendText(key, at, path) && AppendText(key, at, name) && AppendDecimal(key, at, index);
    key[fits ? at : 0] = '\0';
}

// One load: the context it writes, the reader it reads and the visitor told of every look-up.
struct Load {
    QelvoAe& ctx;
    XmlConfig& xml;
    const LoadVisitor& visitor;
};

// `first` is the member entry the look-up writes first, `index` the row or entry of a numbered key.
void Visit(const Load& load, const ParamSection& s, const ParamKey& k, const char* key, int32_t first, int32_t index,
           const XmlConfig::ReadInfo& info)
{
    if (load.visitor.visit == nullptr) {
        return;
    }
    const int32_t line = info.element == nullptr ? 0 : info.element->GetLineNum();
    load.visitor.visit(load.visitor.user,
                       KeyVisit{&s, &k, key, first, index, info.element, line, info.stored > 0, info.stored});
}

int32_t ReadScalar(const Load& load, const ParamSection& s, const ParamKey& k, const char* key, int32_t first,
                   int32_t index)
{
    XmlConfig::ReadInfo info;
    const int32_t value = load.xml.GetInteger(key, k.dflt, &info);
    Visit(load, s, k, key, first, index, info);
    return value;
}

bool ReadIntList(const Load& load, const ParamSection& s, const ParamKey& k, const char* key, int32_t first,
                 int32_t index)
{
    XmlConfig::ReadInfo info;
    const bool found = load.xml.GetVectorInt(key, k.ints(load.ctx, index < 0 ? 0 : index), k.count, &info);
    Visit(load, s, k, key, first, index, info);
    return found;
}

// Table rows are optional: a missing row keeps its built-in cells without a warning.
void LoadRows(const Load& load, const ParamSection& s, const ParamKey& k)
{
    const int32_t rows = k.kind == ParamKind::COUNTED_ROWS ? Clamp<int32_t>(k.rowCount(load.ctx), 0, k.held) : k.held;
    KeyBuffer key;
    for (int32_t r = 0; r < rows; ++r) {
        BuildKey(key, s.path, k.name, r);
        (void)ReadIntList(load, s, k, key, r * k.count, r);
    }
}

void LoadKey(const Load& load, const ParamSection& s, const ParamKey& k)
{
    KeyBuffer key;
    BuildKey(key, s.path, k.name);
    bool found = true;
    switch (k.kind) {
    case ParamKind::SCALAR:
        *k.ints(load.ctx, 0) = ReadScalar(load, s, k, key, 0, -1);
        break;
    case ParamKind::CLAMPED_SCALAR:
        *k.ints(load.ctx, 0) = Clamp<int32_t>(ReadScalar(load, s, k, key, 0, -1), k.lo, k.hi);
        break;
    case ParamKind::INT_LIST:
        found = ReadIntList(load, s, k, key, 0, -1);
        break;
    case ParamKind::FLOAT_LIST: {
        XmlConfig::ReadInfo info;
        found = load.xml.GetVectorFloat(key, k.floats(load.ctx), k.count, &info);
        Visit(load, s, k, key, 0, -1, info);
        break;
    }
    case ParamKind::TABLE_ROWS:
    case ParamKind::COUNTED_ROWS:
        LoadRows(load, s, k);
        break;
    case ParamKind::INDEXED:
        for (int32_t i = 0; i < k.held; ++i) {
            BuildKey(key, s.path, k.name, i);
            *k.ints(load.ctx, i) = ReadScalar(load, s, k, key, i, i);
        }
        break;
    }
    if (!found) {
        QAE_LOGW("bool value is false");
    }
}

// Consecutive indexed arrays are read index by index: entry i of every array, then entry i + 1.
size_t LoadIndexedRun(const Load& load, const ParamSection& s, size_t first)
{
    size_t end = first;
    int32_t entries = 0;
    while (end < s.keyCount && s.keys[end].kind == ParamKind::INDEXED) {
        entries = s.keys[end].held > entries ? s.keys[end].held : entries;
        ++end;
    }
    KeyBuffer key;
    for (int32_t i = 0; i < entries; ++i) {
        for (size_t n = first; n < end; ++n) {
            const ParamKey& k = s.keys[n];
            if (i < k.held) {
                BuildKey(key, s.path, k.name, i);
                *k.ints(load.ctx, i) = ReadScalar(load, s, k, key, i, i);
            }
        }
    }
    return end;
}

void LoadSection(const Load& load, SectionId id)
{
    const ParamSection& s = SECTIONS[id];
    for (size_t n = 0; n < s.keyCount;) {
        if (s.keys[n].kind == ParamKind::INDEXED) {
            n = LoadIndexedRun(load, s, n);
        } else {
            LoadKey(load, s, s.keys[n]);
            ++n;
        }
    }
}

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
            LoadKey(load, *section, *k);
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

const ParamSection* GetParamSections(size_t& count)
{
    count = std::size(SECTIONS);
    return SECTIONS;
}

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
        for (const ParamSection& s : SECTIONS) {
            LoadSection(load, static_cast<SectionId>(&s - SECTIONS));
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
    if (memset_s(path, sizeof(path), 0, sizeof(path)) != EOK) {
        QAE_LOGE("memset_s fail");
        return RET_ERR;
    }
    const size_t length = std::strlen(filePath);
    if (length > static_cast<size_t>(MAX_FILE_PATH) || realpath(filePath, path) == nullptr) {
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

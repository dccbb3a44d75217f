// Parameter set: built-in defaults and the section loaders, both walking the key tables that
// QelvoAeParamTable.h describes once.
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
    return {name, ParamKind::SCALAR, 1, 1, dflt, 0, 0, false, 0.0, 0.0, unit, check, desc, at, nullptr, nullptr};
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
            nullptr};
}

constexpr ParamKey IntList(const char* name, int32_t held, int32_t count, bool hasBuiltin, double start, double step,
                           const char* unit, ParamCheck check, const char* desc, IntAt at)
{
    return {name,   ParamKind::INT_LIST, held, count, 0, 0, 0, hasBuiltin, start, step, unit, check, desc, at, nullptr,
            nullptr};
}

constexpr ParamKey FloatList(const char* name, int32_t held, int32_t count, double start, double step, const char* unit,
                             ParamCheck check, const char* desc, FloatAt at)
{
    return {name,   ParamKind::FLOAT_LIST, held, count, 0, 0, 0, true, start, step, unit, check, desc, nullptr, at,
            nullptr};
}

constexpr ParamKey Rows(const char* name, int32_t rows, int32_t cols, int32_t cell, const char* unit, ParamCheck check,
                        const char* desc, IntAt at, RowCountOf rowCount)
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
            rowCount};
}

constexpr ParamKey Indexed(const char* name, int32_t count, int32_t dflt, const char* unit, ParamCheck check,
                           const char* desc, IntAt at)
{
    return {name, ParamKind::INDEXED, count, 1, dflt, 0, 0, false, 0.0, 0.0, unit, check, desc, at, nullptr, nullptr};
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
        [](QelvoAe& c, int32_t r) -> int32_t* { return c.name[r]; }, nullptr),
#define QAE_KEY_TN(name, rows, cols, rowCount, cell, unit, check, desc)                                                \
    Rows(                                                                                                              \
        #name, rows, cols, cell, unit, ParamCheck::check, desc,                                                        \
        [](QelvoAe& c, int32_t r) -> int32_t* { return c.name[r]; }, [](const QelvoAe& c) { return c.rowCount; }),
#define QAE_KEY_IX(name, count, dflt, unit, check, desc)                                                               \
    Indexed(#name, count, dflt, unit, ParamCheck::check, desc, [](QelvoAe& c, int32_t i) { return &c.name[i]; }),
#define QAE_KEY(kind, ...) QAE_KEY_##kind(__VA_ARGS__)

#define QAE_SECTION_KEYS(id, path, loader, keys) constexpr ParamKey id##_KEYS[] = {keys(QAE_KEY)};
QAE_SECTIONS(QAE_SECTION_KEYS)

#define QAE_SECTION_ID(id, path, loader, keys) id,
enum SectionId { QAE_SECTIONS(QAE_SECTION_ID) };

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

// Table rows are optional: a missing row keeps its built-in cells without a warning.
void LoadRows(XmlConfig& xmlCfg, const char* path, const ParamKey& k)
{
    QelvoAe& ctx = Ctx();
    const int32_t rows = k.kind == ParamKind::COUNTED_ROWS ? Clamp<int32_t>(k.rowCount(ctx), 0, k.held) : k.held;
    KeyBuffer key;
    for (int32_t r = 0; r < rows; ++r) {
        BuildKey(key, path, k.name, r);
        (void)xmlCfg.GetVectorInt(key, k.ints(ctx, r), k.count);
    }
}

void LoadKey(XmlConfig& xmlCfg, const char* path, const ParamKey& k)
{
    QelvoAe& ctx = Ctx();
    KeyBuffer key;
    BuildKey(key, path, k.name);
    bool found = true;
    switch (k.kind) {
    case ParamKind::SCALAR:
        *k.ints(ctx, 0) = xmlCfg.GetInteger(key, k.dflt);
        break;
    case ParamKind::CLAMPED_SCALAR:
        *k.ints(ctx, 0) = Clamp<int32_t>(xmlCfg.GetInteger(key, k.dflt), k.lo, k.hi);
        break;
    case ParamKind::INT_LIST:
        found = xmlCfg.GetVectorInt(key, k.ints(ctx, 0), k.count);
        break;
    case ParamKind::FLOAT_LIST:
        found = xmlCfg.GetVectorFloat(key, k.floats(ctx), k.count);
        break;
    case ParamKind::TABLE_ROWS:
    case ParamKind::COUNTED_ROWS:
        LoadRows(xmlCfg, path, k);
        break;
    case ParamKind::INDEXED:
        for (int32_t i = 0; i < k.held; ++i) {
            BuildKey(key, path, k.name, i);
            *k.ints(ctx, i) = xmlCfg.GetInteger(key, k.dflt);
        }
        break;
    }
    if (!found) {
        QAE_LOGW("bool value is false");
    }
}

// Consecutive indexed arrays are read index by index: entry i of every array, then entry i + 1.
size_t LoadIndexedRun(XmlConfig& xmlCfg, const ParamSection& s, size_t first)
{
    QelvoAe& ctx = Ctx();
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
                *k.ints(ctx, i) = xmlCfg.GetInteger(key, k.dflt);
            }
        }
    }
    return end;
}

void LoadSection(XmlConfig& xmlCfg, SectionId id)
{
    const ParamSection& s = SECTIONS[id];
    for (size_t n = 0; n < s.keyCount;) {
        if (s.keys[n].kind == ParamKind::INDEXED) {
            n = LoadIndexedRun(xmlCfg, s, n);
        } else {
            LoadKey(xmlCfg, s.path, s.keys[n]);
            ++n;
        }
    }
}

void WriteBuiltin(const ParamKey& k)
{
    QelvoAe& ctx = Ctx();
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

void WriteSectionBuiltins(SectionId id)
{
    const ParamSection& s = SECTIONS[id];
    for (size_t n = 0; n < s.keyCount; ++n) {
        if (s.keys[n].hasBuiltin) {
            WriteBuiltin(s.keys[n]);
        }
    }
}

} // namespace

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

void SetDefaultEvTab()
{
    WriteSectionBuiltins(AIRAW_EV);
}

void SetDefaultEllipPara()
{
    WriteSectionBuiltins(ELLIP);
}

void SetDefaultBaseAePara()
{
    WriteSectionBuiltins(BASE_AE);
}

void SetDefaultSuberNightPara()
{
    WriteSectionBuiltins(SUPER_NIGHT);
}

void SetDefaultAEParamers()
{
    if (g_pQelvoAe == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return;
    }
    SetDefaultEvTab();
    SetDefaultEllipPara();
    SetDefaultBaseAePara();
    SetDefaultSuberNightPara();
}

void LoadGlobalParameters(XmlConfig& xmlCfg)
{
    LoadSection(xmlCfg, GLOBAL);
}

void LoadRHdrParameters(XmlConfig& xmlCfg)
{
    LoadSection(xmlCfg, RHDR);
}

void LoadExpoTableParameters(XmlConfig& xmlCfg)
{
    LoadSection(xmlCfg, EXPO_TABLE);
}

void LoadAirawParameters(XmlConfig& xmlCfg)
{
    LoadSection(xmlCfg, AIRAW);
}

void LoadEVAndExLongExpoTable(XmlConfig& xmlCfg)
{
    LoadSection(xmlCfg, AIRAW_EV);
}

void LoadEllipParameters(XmlConfig& xmlCfg)
{
    LoadSection(xmlCfg, ELLIP);
}

void LoadBaseAeParameters(XmlConfig& xmlCfg)
{
    LoadSection(xmlCfg, BASE_AE);
}

void LoadSuperNightParameters(XmlConfig& xmlCfg)
{
    LoadSection(xmlCfg, SUPER_NIGHT);
}

void LoadSimpleParameters(XmlConfig& xmlCfg)
{
    for (const char* name : SIMPLE_KEYS) {
        const ParamSection* section = nullptr;
        const ParamKey* k = FindParamKey(name, &section);
        if (k != nullptr) {
            LoadKey(xmlCfg, section->path, *k);
        }
    }
}

int32_t LoadParameters(const char* filePath, int32_t mode)
{
    if (g_pQelvoAe == nullptr || filePath == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return RET_ERR;
    }
    char path[MAX_FILE_PATH + 1];
    if (memset_s(path, sizeof(path), 0, sizeof(path)) != EOK) {
        QAE_LOGE("memset_s fail");
        return RET_ERR;
    }
    const size_t length = std::strlen(filePath);
    const bool tooLong = length > static_cast<size_t>(MAX_FILE_PATH);
    if (tooLong || realpath(filePath, path) == nullptr) {
        if (!tooLong) {
            LogSystemReason("realpath");
        }
        QAE_LOGE("strlen(filePath)=%zu > %d, or realpath is nullptr", length, MAX_FILE_PATH);
        return RET_ERR;
    }
    XmlConfig xmlCfg;
    if (!xmlCfg.LoadConfig(path)) {
        QAE_LOGE("%s is true, return %s!", "xmlCfg.LoadConfig(path) == false", "ERROR");
        return RET_ERR;
    }
    if (mode == QAE_LOAD_FULL) {
        LoadGlobalParameters(xmlCfg);
        LoadRHdrParameters(xmlCfg);
        LoadExpoTableParameters(xmlCfg);
        LoadAirawParameters(xmlCfg);
        LoadEVAndExLongExpoTable(xmlCfg);
        LoadEllipParameters(xmlCfg);
        LoadBaseAeParameters(xmlCfg);
        LoadSuperNightParameters(xmlCfg);
        Ctx().mParamLoadMode = QAE_LOAD_FULL;
    } else {
        LoadSimpleParameters(xmlCfg);
        Ctx().mParamLoadMode = QAE_LOAD_SIMPLE;
    }
    return RET_OK;
}

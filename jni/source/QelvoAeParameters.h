// Parameter set: the built-in defaults, the loaders of the tuning file's sections and the key
// tables (one entry per key) that drive both and the generated tuning reference.
#ifndef QELVO_QELVO_AE_PARAMETERS_H
#define QELVO_QELVO_AE_PARAMETERS_H

#include <cstddef>

#include "QelvoAeParamTable.h"
#include "QelvoAeTypes.h"

class XmlConfig;
namespace tinyxml2 {
class XMLElement;
}

// Built-in values of every parameter, before the tuning file is read.
void SetDefaultAEParamers(QelvoAe& ae);
void SetDefaultEvTab(QelvoAe& ae);
void SetDefaultEllipPara(QelvoAe& ae);
void SetDefaultBaseAePara(QelvoAe& ae);
void SetDefaultSuberNightPara(QelvoAe& ae);

// Reads the tuning file; mode QAE_LOAD_FULL reads every section, anything else the reduced set.
int32_t LoadParameters(QelvoAe& ae, const char* filePath, int32_t mode);

void LoadGlobalParameters(QelvoAe& ae, XmlConfig& xmlCfg);
void LoadRHdrParameters(QelvoAe& ae, XmlConfig& xmlCfg);
void LoadExpoTableParameters(QelvoAe& ae, XmlConfig& xmlCfg);
void LoadAirawParameters(QelvoAe& ae, XmlConfig& xmlCfg);
void LoadEVAndExLongExpoTable(QelvoAe& ae, XmlConfig& xmlCfg);
void LoadEllipParameters(QelvoAe& ae, XmlConfig& xmlCfg);
void LoadBaseAeParameters(QelvoAe& ae, XmlConfig& xmlCfg);
void LoadSuperNightParameters(QelvoAe& ae, XmlConfig& xmlCfg);
void LoadSimpleParameters(QelvoAe& ae, XmlConfig& xmlCfg);

// ---- the key tables (QelvoAeParamTable.h) as data ----

enum class ParamKind {
    SCALAR,         // GetInteger with the loader default
    CLAMPED_SCALAR, // as SCALAR, then clamped to [lo, hi]
    INT_LIST,       // one GetVectorInt key
    FLOAT_LIST,     // one GetVectorFloat key
    TABLE_ROWS,     // one GetVectorInt key per row: name + row index
    COUNTED_ROWS,   // as TABLE_ROWS, only the rows below another member's value
    INDEXED,        // one GetInteger key per entry: name + index
};

using IntAt = int32_t* (*)(QelvoAe&, int32_t index); // entry (INDEXED) or row (tables); lists and scalars ignore it
using FloatAt = float* (*)(QelvoAe&);
using RowCountOf = int32_t (*)(const QelvoAe&);

struct ParamKey {
    const char* name; // the key's last element and the member's name
    ParamKind kind;
    int32_t held;  // entries of a list or indexed array, rows of a table; 1 for scalars
    int32_t count; // values read per list key or row; 1 for scalars
    int32_t dflt;  // loader default (scalars, indexed entries)
    int32_t lo;    // clamp of CLAMPED_SCALAR
    int32_t hi;
    bool hasBuiltin; // written by SetDefaultAEParamers
    double start;    // built-in entry i is start + step * i (tables: every cell is start)
    double step;
    const char* unit;
    ParamCheck check; // what the reading code assumes of the values
    const char* desc; // one line for the tuning reference: role, switch values, table axes
    IntAt ints;
    FloatAt floats;
    RowCountOf rowCount;      // COUNTED_ROWS only
    const char* rowCountName; // COUNTED_ROWS: the key whose value bounds the rows read
};

struct ParamSection {
    const char* path;   // "/AEConfig/<section>/"
    const char* loader; // the function that reads it
    const ParamKey* keys;
    size_t keyCount;
};

// A key's range with a physical meaning, and a rule between two keys (QelvoAeParamTable.h).
struct ParamRange {
    const char* name;
    double lo;
    double hi;
    RangeSeverity severity;
    const char* meaning;
};
struct ParamCrossRule {
    CrossRule rule;
    const char* key;
    const char* other;
    const char* meaning;
};
const ParamRange* GetParamRanges(size_t& count);
const ParamCrossRule* GetParamCrossRules(size_t& count);

#define QAE_SECTION_ID(id, path, loader, keys) id,
enum SectionId { QAE_SECTIONS(QAE_SECTION_ID) };
#undef QAE_SECTION_ID

// What the loader tells a visitor of each look-up: a scalar, a list, a table row or an entry of an
// indexed array.
struct KeyVisit {
    const ParamSection* section;
    const ParamKey* key;
    const char* path;                    // the key as looked up
    int32_t first;                       // the member entry the look-up writes first (row x count, index)
    int32_t index;                       // row of a table, entry of an indexed array; -1 for other keys
    const tinyxml2::XMLElement* element; // the element the reader found; null when there is none
    int32_t line;                        // its line; 0 when there is none
    bool found;                          // the file gave a value: the look-up stored at least one
    int32_t stored;                      // values stored from the file, from `first` on
};

// The library's own load passes a visitor without functions: it only reads.
struct LoadVisitor {
    void (*visit)(void* user, const KeyVisit& visit);
    // Once the reader has the file: with `loaded` false when it refused it (nothing is read), else
    // after the last key. The document lives until the call returns.
    void (*opened)(void* user, XmlConfig& xmlCfg, bool loaded);
    void* user;
};
constexpr LoadVisitor QUIET_LOAD = {nullptr, nullptr, nullptr};

// LoadParameters on a context given to it: resolve and open the file (every refusal is logged at
// error level and answered RET_ERR), then read it.
int32_t LoadParameterFile(QelvoAe& ctx, const char* filePath, int32_t mode, const LoadVisitor& visitor);
void LoadParameterSet(QelvoAe& ctx, XmlConfig& xmlCfg, int32_t mode, const LoadVisitor& visitor);
void LoadParameterSection(QelvoAe& ctx, XmlConfig& xmlCfg, SectionId id, const LoadVisitor& visitor);
// Built-in values of every key that has them, or of one section's.
void WriteParameterBuiltins(QelvoAe& ctx);
void WriteSectionBuiltins(QelvoAe& ctx, SectionId id);

// Entries of a key's member, and entry i of them (tables row after row).
inline int32_t ParamEntries(const ParamKey& k)
{
    return k.kind == ParamKind::SCALAR || k.kind == ParamKind::CLAMPED_SCALAR     ? 1
           : k.kind == ParamKind::TABLE_ROWS || k.kind == ParamKind::COUNTED_ROWS ? k.held * k.count
                                                                                  : k.held;
}
inline double ParamValue(QelvoAe& ctx, const ParamKey& k, int32_t i)
{
    switch (k.kind) {
    case ParamKind::FLOAT_LIST:
        return k.floats(ctx)[i];
    case ParamKind::TABLE_ROWS:
    case ParamKind::COUNTED_ROWS: {
        // Entry i of a table lies in row i / count, column i % count.
        const int32_t row = i / k.count;
        return k.ints(ctx, row)[i % k.count];
    }
    case ParamKind::INDEXED:
        return *k.ints(ctx, i);
    default:
        return k.ints(ctx, 0)[i];
    }
}

// Every section in the order of a full load.
const ParamSection* GetParamSections(size_t& count);
// The key of that name in the sections, or null.
const ParamKey* FindParamKey(const char* name, const ParamSection** section);

#endif

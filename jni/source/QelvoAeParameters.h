// Parameter set: the built-in defaults, the loaders of the tuning file's sections and the key
// tables (one entry per key) that drive both and the generated tuning reference.
#ifndef QELVO_QELVO_AE_PARAMETERS_H
#define QELVO_QELVO_AE_PARAMETERS_H

#include <cstddef>

#include "QelvoAeParamTable.h"
#include "QelvoAeTypes.h"

class XmlConfig;

// Built-in values of every parameter, before the tuning file is read.
void SetDefaultAEParamers();
void SetDefaultEvTab();
void SetDefaultEllipPara();
void SetDefaultBaseAePara();
void SetDefaultSuberNightPara();

// Reads the tuning file; mode QAE_LOAD_FULL reads every section, anything else the reduced set.
int32_t LoadParameters(const char* filePath, int32_t mode);

void LoadGlobalParameters(XmlConfig& xmlCfg);
void LoadRHdrParameters(XmlConfig& xmlCfg);
void LoadExpoTableParameters(XmlConfig& xmlCfg);
void LoadAirawParameters(XmlConfig& xmlCfg);
void LoadEVAndExLongExpoTable(XmlConfig& xmlCfg);
void LoadEllipParameters(XmlConfig& xmlCfg);
void LoadBaseAeParameters(XmlConfig& xmlCfg);
void LoadSuperNightParameters(XmlConfig& xmlCfg);
void LoadSimpleParameters(XmlConfig& xmlCfg);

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
    RowCountOf rowCount; // COUNTED_ROWS only
};

struct ParamSection {
    const char* path;   // "/AEConfig/<section>/"
    const char* loader; // the function that reads it
    const ParamKey* keys;
    size_t keyCount;
};

// Every section in the order of a full load.
const ParamSection* GetParamSections(size_t& count);
// The key of that name in the sections, or null.
const ParamKey* FindParamKey(const char* name, const ParamSection** section);

#endif

// The library's tuning keys as the checker walks them, expanded from the library's own key table
// (jni/source/QelvoAeParamTable.h), so there is no second list of keys to keep in step.
#ifndef QELVOAE_TOOL_TUNING_KEYS_H
#define QELVOAE_TOOL_TUNING_KEYS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "QelvoAeParamTable.h"

namespace qelvoae {

enum class KeyKind {
    kScalar,      // one integer key
    kClamped,     // one integer key, clamped to [lo, hi] after reading
    kIntList,     // one key holding a list of integers
    kFloatList,   // one key holding a list of floats
    kRows,        // one integer list key per table row: name + row
    kCountedRows, // as kRows, only the rows below another key's value are read
    kIndexed,     // one integer key per entry: name + index
};

struct KeyDef {
    const char* name; // the key's last element and the member's name
    KeyKind kind;
    int32_t held;  // entries of a list or an indexed array, rows of a table; 1 for scalars
    int32_t count; // values read per list key or row; 1 for scalars
    int32_t dflt;  // default of a missing scalar or indexed entry
    int32_t lo;    // clamp of kClamped
    int32_t hi;
    bool hasBuiltin; // lists and tables: built-in value i is start + step * i (tables: start)
    double start;
    double step;
    ParamCheck check;
    const char* rowCountKey; // kCountedRows: the scalar bounding the rows read
};

struct SectionDef {
    const char* path; // "/AEConfig/<section>/"
    const KeyDef* keys;
    size_t keyCount;
};

// Every section in the order of a full load; several may share one section element.
const SectionDef* TuningSections(size_t& count);

// "Global" of "/AEConfig/Global/".
std::string SectionElement(const SectionDef& section);

inline bool IsTableKind(KeyKind kind)
{
    return kind == KeyKind::kRows || kind == KeyKind::kCountedRows;
}

// Keys whose element name carries a decimal index after the key name.
inline bool IsNumberedKind(KeyKind kind)
{
    return IsTableKind(kind) || kind == KeyKind::kIndexed;
}

} // namespace qelvoae

#endif

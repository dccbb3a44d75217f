// The library's tuning keys as the checker walks them: the library's own key tables
// (jni/source/QelvoAeParamTable.h), the very records its loader reads by.
#ifndef QELVOAE_TOOL_TUNING_KEYS_H
#define QELVOAE_TOOL_TUNING_KEYS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "QelvoAeParameters.h"

namespace qelvoae {

// Every section in the order of a full load; several may share one section element.
const ParamSection* TuningSections(size_t& count);

// "Global" of "/AEConfig/Global/".
std::string SectionElement(const ParamSection& section);

inline bool IsTableKind(ParamKind kind)
{
    return kind == ParamKind::TABLE_ROWS || kind == ParamKind::COUNTED_ROWS;
}

// Keys whose element name carries a decimal index after the key name.
inline bool IsNumberedKind(ParamKind kind)
{
    return IsTableKind(kind) || kind == ParamKind::INDEXED;
}

inline bool IsScalarKind(ParamKind kind)
{
    return kind == ParamKind::SCALAR || kind == ParamKind::CLAMPED_SCALAR;
}

} // namespace qelvoae

#endif

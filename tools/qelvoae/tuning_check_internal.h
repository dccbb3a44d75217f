// Parts of the tuning check shared between its reading (tuning_check.cpp) and its rules
// (tuning_check_rules.cpp).
#ifndef QELVOAE_TOOL_TUNING_CHECK_INTERNAL_H
#define QELVOAE_TOOL_TUNING_CHECK_INTERNAL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "tuning_check.h"
#include "tuning_keys.h"

namespace qelvoae {

// Limits of the library's reader: lookup and file paths are shorter than kPathSize, a list getter
// reads at most kMaxListValues values.
constexpr size_t kPathSize = 256;
constexpr int32_t kMaxListValues = 255;

inline int32_t ClampInt(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Rows of a table that the loader reads: all of them, or for counted rows those below the value
// of the row-count key as read (`scalars`), clamped to the table.
inline int32_t RowsRead(const KeyDef& k, const std::map<std::string, int32_t>& scalars)
{
    if (k.kind != KeyKind::kCountedRows) {
        return k.held;
    }
    const auto it = scalars.find(k.rowCountKey);
    return ClampInt(it == scalars.end() ? 0 : it->second, 0, k.held);
}

// The element the library's reader finds at a slash-separated path: the first match at every
// level, never backtracking; the first segment is matched against the root and its siblings.
const tinyxml2::XMLElement* Search(const tinyxml2::XMLDocument& doc, const std::string& path);

// The parse error of a document that did not load, with its line and column.
Finding XmlErrorFinding(const tinyxml2::XMLDocument& doc, const std::string& path);

// Elements the library never reads: unknown, misplaced or repeated ones, rows past those read.
// `scalars` holds the scalar values as read (the row counts of counted tables).
void CheckStructure(const tinyxml2::XMLDocument& doc, const std::map<std::string, int32_t>& scalars,
                    std::vector<Finding>& findings);

// What the reading code assumes of the values read: orders, positive values, frame slots,
// usable exposure tables. `defs` is parallel to `params`.
void CheckSemantics(const std::vector<EffectiveParam>& params, const std::vector<const KeyDef*>& defs,
                    std::vector<Finding>& findings);

} // namespace qelvoae

#endif

// Parts of the tuning check shared between its reading (tuning_check.cpp) and its rules
// (tuning_check_rules.cpp).
#ifndef QELVOAE_TOOL_TUNING_CHECK_INTERNAL_H
#define QELVOAE_TOOL_TUNING_CHECK_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "QelvoAeTypes.h"
#include "XmlConfig.h"
#include "tuning_check.h"
#include "tuning_keys.h"

namespace qelvoae {

// Rows of a table that the loader reads: all of them, or for counted rows those below the value
// of the row-count key as loaded, clamped to the table.
inline int32_t RowsRead(const ParamKey& k, const QelvoAe& ctx)
{
    if (k.kind != ParamKind::COUNTED_ROWS) {
        return k.held;
    }
    const int32_t n = k.rowCount(ctx);
    return n < 0 ? 0 : (n > k.held ? k.held : n);
}

// The parse error of a document that did not load, with its line and column; `text` is the file.
Finding XmlErrorFinding(const tinyxml2::XMLDocument& doc, const std::string& text, const std::string& refusal);

// Elements the library never reads: unknown, misplaced or repeated ones, rows past those read.
// `xml` is the loader's reader, still holding the document.
void CheckStructure(XmlConfig& xml, const QelvoAe& ctx, std::vector<Finding>& findings);

// What the reading code assumes of the values read: orders, positive values, frame slots,
// usable exposure tables, ranges and the rules across keys. `defs` is parallel to `params`.
void CheckSemantics(const std::vector<EffectiveParam>& params, const std::vector<const ParamKey*>& defs,
                    std::vector<Finding>& findings);

} // namespace qelvoae

#endif

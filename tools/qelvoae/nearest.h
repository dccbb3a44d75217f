// The name a mistyped one was probably meant to be: for tuning keys, options and commands alike.
#ifndef QELVOAE_TOOL_NEAREST_H
#define QELVOAE_TOOL_NEAREST_H

#include <cstddef>
#include <string>
#include <vector>

namespace qelvoae {

// Levenshtein distance; case does not count.
size_t EditDistance(const std::string& a, const std::string& b);

// The candidate nearest to `name`, or empty when none is close enough to be a typo (two edits, or
// a third of the name for long names).
std::string NearestName(const std::string& name, const std::vector<std::string>& candidates);

} // namespace qelvoae

#endif

// The tool's bundled example tuning and scenes.
#ifndef QELVOAE_TOOL_BUNDLED_DATA_H
#define QELVOAE_TOOL_BUNDLED_DATA_H

#include <string>

namespace qelvoae {

// Path of a bundled file ("tuning/default.xml", "scenes/default.json"). The data folder sits at
// a fixed place relative to the executable, as the libraries do: share/qelvoae beside bin/ when
// installed, <build>/share/qelvoae beside <build>/tools in a build tree. A moved, installed or
// unpacked tool therefore finds its data without a path compiled in.
std::string BundledFile(const std::string& name);

} // namespace qelvoae

#endif

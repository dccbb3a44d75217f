// Raw dumps: the host records byte for byte as the pipeline passes them to SetFrameExpo.
//
// Layout: one CommonInParamT (788 bytes) followed by one or more FrameInParamT (218,040 bytes
// each), little-endian, no header. A dump with several frame records is replayed with all of them.
#ifndef QELVOAE_TOOL_RAW_DUMP_H
#define QELVOAE_TOOL_RAW_DUMP_H

#include <string>

#include "host_records.h"
#include "status.h"

namespace qelvoae {

std::string SerializeRawDump(const HostRecords& records);
// kRaw when the bytes are not one common record followed by whole frame records.
Status ParseRawDump(const std::string& bytes, const std::string& label, HostRecords& records);

// `replace` false: an existing file is refused rather than overwritten.
Status WriteRawDump(const std::string& path, const HostRecords& records, bool replace = true);
Status LoadRawDump(const std::string& path, HostRecords& records);

} // namespace qelvoae

#endif

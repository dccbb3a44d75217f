/*
 * Converts the host records to and from a flat byte string and moves that string through files.
 * The writer and the parser must agree on one order, the common record and then the frame records,
 * as nothing in the bytes marks where a record starts.
 */
#include "raw_dump.h"

#include <cstring>

namespace qelvoae {

std::string SerializeRawDump(const HostRecords& records)
{
    std::string bytes(reinterpret_cast<const char*>(records.common.get()), sizeof(CommonInParamT));
    bytes.append(reinterpret_cast<const char*>(records.frames.data()), records.frames.size() * sizeof(FrameInParamT));
    return bytes;
}

Status ParseRawDump(const std::string& bytes, const std::string& label, HostRecords& records)
{
    // Tested before subtracting, as the unsigned difference would wrap for a short input. With the
    // documented sizes, 436,868 bytes leave 436,080 for frames, exactly two records.
    const size_t frameBytes = bytes.size() < sizeof(CommonInParamT) ? 0 : bytes.size() - sizeof(CommonInParamT);
    if (bytes.size() < sizeof(CommonInParamT) + sizeof(FrameInParamT) || frameBytes % sizeof(FrameInParamT) != 0) {
        return Status::Error(ExitCode::kRaw,
                             label + " holds " + std::to_string(bytes.size()) + " bytes, not a CommonInParamT (" +
                                 std::to_string(sizeof(CommonInParamT)) + ") followed by whole " +
                                 "FrameInParamT records (" + std::to_string(sizeof(FrameInParamT)) + " bytes each)");
    }
    // Reset only after the size check, so refused bytes leave the caller's records untouched.
    records = HostRecords();
    records.frames.resize(frameBytes / sizeof(FrameInParamT));
    std::memcpy(records.common.get(), bytes.data(), sizeof(CommonInParamT));
    std::memcpy(static_cast<void*>(records.frames.data()), bytes.data() + sizeof(CommonInParamT), frameBytes);
    return Status::Ok();
}

Status WriteRawDump(const std::string& path, const HostRecords& records, bool replace)
{
    return WriteFile(path, SerializeRawDump(records), replace);
}

Status LoadRawDump(const std::string& path, HostRecords& records)
{
    return ReadAndParse(path, "raw dump", ParseRawDump, records);
}

} // namespace qelvoae

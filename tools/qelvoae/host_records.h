// The input records of one capture as the tool hands them to SetFrameExpo, and file helpers.
#ifndef QELVOAE_TOOL_HOST_RECORDS_H
#define QELVOAE_TOOL_HOST_RECORDS_H

#include <memory>
#include <string>
#include <vector>

#include "QelvoAEV2.h"
#include "status.h"

namespace qelvoae {

// The frame records are 213 KiB each, so they live on the heap. Value-initialised: all zero.
struct HostRecords {
    std::unique_ptr<CommonInParamT> common{new CommonInParamT()};
    std::vector<FrameInParamT> frames = std::vector<FrameInParamT>(1);

    FrameInParamT& Frame()
    {
        return frames.front();
    }
    const FrameInParamT& Frame() const
    {
        return frames.front();
    }
};

// Whole-file read and write; failures name the file and the system's reason.
Status ReadFile(const std::string& path, const char* what, std::string& contents);
// Reads the file and hands its bytes to `parse` with the label "<what> '<path>'" that every
// message about the file starts with.
template <typename Out>
Status ReadAndParse(const std::string& path, const char* what,
                    Status (*parse)(const std::string&, const std::string&, Out&), Out& out)
{
    std::string bytes;
    Status s = ReadFile(path, what, bytes);
    if (!s.ok()) {
        return s;
    }
    return parse(bytes, std::string(what) + " '" + path + "'", out);
}
// With `replace` false an existing file is refused (kOutput) and left as it is.
Status WriteFile(const std::string& path, const std::string& contents, bool replace = true);
// Fails with kFile unless the path names a regular file the process can read.
Status CheckReadable(const std::string& path, const char* what);
// kFile when nothing is at the path: whether what is there can be read is left to the reader.
Status CheckExists(const std::string& path, const char* what);

// Why `path` is no file to read ("a dangling symbolic link", "a FIFO, not a regular file", "a
// folder", the system's reason), or "" for a regular file.
std::string NotAFile(const std::string& path);
bool IsFolder(const std::string& path);

} // namespace qelvoae

#endif

// One capture through the shipped library, the way a camera pipeline drives it.
#ifndef QELVOAE_TOOL_CAPTURE_H
#define QELVOAE_TOOL_CAPTURE_H

#include <string>
#include <vector>

#include "explain.h"
#include "host_records.h"
#include "report.h"
#include "status.h"

namespace qelvoae {

// The library's one global context, open from Open to Close (or destruction). Captures in one
// context see what the captures before them left in it, as on the phone.
class LibraryContext {
public:
    LibraryContext() = default;
    ~LibraryContext();
    LibraryContext(const LibraryContext&) = delete;
    LibraryContext& operator=(const LibraryContext&) = delete;

    // InitQelvoAEAlgo with the tuning file: kFile when it cannot be read, kInit when the library
    // refuses it.
    Status Open(const std::string& tuningPath);
    // SetFrameExpo with the records, the plan copied out while the statistics buffer is valid;
    // kRejected when the library rejects the capture (the plan is then left empty), its message the
    // cause the library logged. `log`, when given, receives every record of the capture.
    Status Capture(const HostRecords& records, Plan& plan, std::vector<LoggedRecord>* log = nullptr) const;
    void Close();

private:
    bool open_ = false;
};

// One capture in a context of its own: Open, Capture, Close.
Status RunCapture(const std::string& tuningPath, const HostRecords& records, Plan& plan,
                  std::vector<LoggedRecord>* log = nullptr);

} // namespace qelvoae

#endif

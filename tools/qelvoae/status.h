// Result of a tool step: an exit code and, on failure, the one-line message the user sees.
#ifndef QELVOAE_TOOL_STATUS_H
#define QELVOAE_TOOL_STATUS_H

#include <string>
#include <utility>

namespace qelvoae {

// Process exit codes, one per class of bad input, so scripts can tell them apart.
enum class ExitCode : int {
    kOk = 0,
    kChanged = 1,     // compare: some input's plan differs between the two tunings
    kUsage = 2,       // unknown command or option, missing or conflicting arguments
    kFile = 3,        // a named file is missing or unreadable
    kJson = 4,        // the scene is not well-formed JSON
    kField = 5,       // a scene field is unknown, of the wrong type or out of its record's range
    kImage = 6,       // the image cannot be decoded
    kRaw = 7,         // the raw dump does not hold whole host records
    kInit = 8,        // the library did not accept the tuning file
    kRejected = 9,    // the library rejected the capture
    kOutput = 10,     // an output file could not be written
    kSomeFailed = 11, // a run over several inputs: at least one of them failed
};

struct Status {
    ExitCode code = ExitCode::kOk;
    std::string message;

    bool ok() const
    {
        return code == ExitCode::kOk;
    }
    static Status Ok()
    {
        return Status{};
    }
    static Status Error(ExitCode code, std::string message)
    {
        return Status{code, std::move(message)};
    }
};

} // namespace qelvoae

#endif

/*
 * Runs captures in the library's global context: Open initialises it from a tuning file, Capture
 * submits the records and collects the plan, and Close ends it, with open_ pairing each successful
 * init with one deinit.
 */
#include "capture.h"

#include <memory>

namespace qelvoae {

LibraryContext::~LibraryContext()
{
    Close();
}

Status LibraryContext::Open(const std::string& tuningPath)
{
    // Closing first lets a second Open replace the tuning; if a step below then fails, the object
    // stays closed.
    Close();
    Status readable = CheckReadable(tuningPath, "tuning file");
    if (!readable.ok()) {
        return readable;
    }
    if (InitQelvoAEAlgo(tuningPath.c_str()) != 0) {
        return Status::Error(ExitCode::kInit, "the library did not accept tuning file '" + tuningPath +
                                                  "' (InitQelvoAEAlgo returned -1)");
    }
    open_ = true;
    return Status::Ok();
}

Status LibraryContext::Capture(const HostRecords& records, Plan& plan) const
{
    std::unique_ptr<AeOutputData> out(new AeOutputData());
    const int32_t result = SetFrameExpo(records.common.get(), records.frames.data(), out.get());
    return result == 0 ? CollectPlan(*out, plan)
                       : Status::Error(ExitCode::kRejected, "the library rejected the capture (SetFrameExpo returned " +
                                                                std::to_string(result) + "); no frame plan");
}

void LibraryContext::Close()
{
    if (open_) {
        DeinitQelvoAEAlgo();
        open_ = false;
    }
}

Status RunCapture(const std::string& tuningPath, const HostRecords& records, Plan& plan)
{
    // The destructor closes the context on both returns, also when Capture fails.
    LibraryContext context;
    Status s = context.Open(tuningPath);
    return s.ok() ? context.Capture(records, plan) : s;
}

} // namespace qelvoae

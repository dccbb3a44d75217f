/*
 * Drives the library through init, capture and deinit, and turns its return codes into a Status.
 * Open must succeed before Capture, which does not check `open_`. The log records gathered during
 * a rejected capture supply the reason in its error.
 */
#include "capture.h"

#include <memory>
#include <utility>

namespace qelvoae {

LibraryContext::~LibraryContext()
{
    Close();
}

Status LibraryContext::Open(const std::string& tuningPath)
{
    // An unreadable or refused file therefore leaves no context open, not the previous one.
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

Status LibraryContext::Capture(const HostRecords& records, Plan& plan, std::vector<LoggedRecord>* log) const
{
    std::unique_ptr<AeOutputData> out(new AeOutputData());
    int32_t result = 0;
    std::vector<LoggedRecord> logged;
    {
        // Lives only for this block, so its records are taken before it ends.
        const RecordCapture capture;
        result = SetFrameExpo(records.common.get(), records.frames.data(), out.get());
        logged = capture.Records();
    }
    const Status s = result == 0
                         ? CollectPlan(*out, plan)
                         : Status::Error(ExitCode::kRejected, "the library rejected the capture: " +
                                                                  Explain(logged, TuningValues(), nullptr).reason +
                                                                  "; no frame plan");
    // Moved only now, because the rejection message above still reads `logged`.
    if (log != nullptr) {
        *log = std::move(logged);
    }
    return s;
}

void LibraryContext::Close()
{
    // Keeps the destructor from a second deinit after an explicit Close.
    if (open_) {
        DeinitQelvoAEAlgo();
        open_ = false;
    }
}

Status RunCapture(const std::string& tuningPath, const HostRecords& records, Plan& plan, std::vector<LoggedRecord>* log)
{
    LibraryContext context;
    Status s = context.Open(tuningPath);
    // When Open fails, `plan` and `log` stay untouched.
    return s.ok() ? context.Capture(records, plan, log) : s;
}

} // namespace qelvoae

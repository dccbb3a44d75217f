#include "capture.h"

#include <memory>

namespace qelvoae {

Status RunCapture(const std::string& tuningPath, const HostRecords& records, Plan& plan)
{
    Status readable = CheckReadable(tuningPath, "tuning file");
    if (!readable.ok()) {
        return readable;
    }
    if (InitQelvoAEAlgo(tuningPath.c_str()) != 0) {
        return Status::Error(ExitCode::kInit, "the library did not accept tuning file '" + tuningPath +
                                                  "' (InitQelvoAEAlgo returned -1)");
    }
    std::unique_ptr<AeOutputData> out(new AeOutputData());
    const int32_t result = SetFrameExpo(records.common.get(), records.frames.data(), out.get());
    Status status =
        result == 0 ? CollectPlan(*out, plan)
                    : Status::Error(ExitCode::kRejected, "the library rejected the capture (SetFrameExpo returned " +
                                                             std::to_string(result) + "); no frame plan");
    DeinitQelvoAEAlgo();
    return status;
}

} // namespace qelvoae

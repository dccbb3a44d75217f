// One capture through the shipped library, the way a camera pipeline drives it.
#ifndef QELVOAE_TOOL_CAPTURE_H
#define QELVOAE_TOOL_CAPTURE_H

#include <string>

#include "host_records.h"
#include "report.h"
#include "status.h"

namespace qelvoae {

// InitQelvoAEAlgo with the tuning file, SetFrameExpo with the records, the plan copied out while
// the statistics buffer is valid, DeinitQelvoAEAlgo. kInit when the library refuses the tuning
// file, kRejected when it rejects the capture (the plan is then left empty).
Status RunCapture(const std::string& tuningPath, const HostRecords& records, Plan& plan);

} // namespace qelvoae

#endif

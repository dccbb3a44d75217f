// The frame plan of one capture, read from the output record, and its two printed forms.
#ifndef QELVOAE_TOOL_REPORT_H
#define QELVOAE_TOOL_REPORT_H

#include <cstdint>
#include <string>

#include "QelvoAEV2.h"
#include "status.h"

namespace qelvoae {

struct Plan {
    EVCompISOExpoTime mainFrames[QAE_FRAME_SLOTS];
    EVCompISOExpoTime subFrames[QAE_FRAME_SLOTS];
    SuperNightFrameT superNightFrames[QAE_SUPER_NIGHT_FRAMES];
    int superNightCount; // entries up to the first one whose ISO is not positive
    uint8_t redOverExpo;
    uint8_t isEllipSNight;
    int32_t ellipFlag;
    QelvoAEStatInfoT stat;
};

// Copies the plan out of a successful capture's output record; kRejected when the record carries
// no statistics buffer.
Status CollectPlan(const AeOutputData& out, Plan& plan);

std::string FormatTable(const Plan& plan);
std::string FormatJson(const Plan& plan);

} // namespace qelvoae

#endif

// Where a capture input's bytes go in the host records, shared by the fuzz targets that read such
// inputs and the seed writer that makes them from the tool's bundled scenes.
#ifndef QAE_FUZZ_CAPTURE_LAYOUT_H
#define QAE_FUZZ_CAPTURE_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "QelvoAEV2.h"

namespace fuzz {

struct Region {
    bool common; // else the frame record
    size_t offset;
    size_t size;
};

// The order in which input bytes overwrite the baseline: what the library reads most first.
const Region CAPTURE_REGIONS[] = {
    {true, 0, offsetof(CommonInParamT, reserved1)},
    {false, offsetof(FrameInParamT, aeTarget),
     offsetof(FrameInParamT, awbStatistics) - offsetof(FrameInParamT, aeTarget)},
    {false, offsetof(FrameInParamT, expoSub), offsetof(FrameInParamT, reserved3) - offsetof(FrameInParamT, expoSub)},
    {true, offsetof(CommonInParamT, faceNum), sizeof(CommonInParamT) - offsetof(CommonInParamT, faceNum)},
    {false, offsetof(FrameInParamT, awbStatistics) + offsetof(AWBStatistics, gainR), 3 * sizeof(uint32_t)},
    {false, offsetof(FrameInParamT, statistics) + offsetof(AeStatistics, rawHist), sizeof(AeStatistics::rawHist)},
    {false, offsetof(FrameInParamT, statistics) + offsetof(AeStatistics, moonHist), sizeof(AeStatistics::moonHist)},
    {false, offsetof(FrameInParamT, awbStatistics), sizeof(AWBStatistics::blocks)},
};

// Mode bytes from 240 up keep the snapshot mode the record bytes gave, whatever value it is.
constexpr uint8_t MODE_FROM_RECORD = 240;
constexpr uint8_t SNAPSHOT_MODES = 16;

} // namespace fuzz

#endif

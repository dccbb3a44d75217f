// The tool's side of the camera raw reader on any bytes: LibRaw runs in a child process, and what
// comes back from it (a torn write, a child that went wrong) is read here, checked and turned into
// statistics. Aborts when a refusal takes more than one line or is not kImage, and when an accepted
// result's histogram and grid disagree on the number of quads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "raw_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto frame = std::make_unique<FrameInParamT>();
    frame->awbStatistics.gainR = 480;
    frame->awbStatistics.gainG = 256;
    frame->awbStatistics.gainB = 400;
    qelvoae::RawMosaic mosaic;
    bool opened = false;
    std::vector<std::string> assumed;
    qelvoae::Status s = qelvoae::DecodeRawResult(bytes, "image 'fuzz'", mosaic, opened);
    s = s.ok() ? qelvoae::DeriveCameraRaw(mosaic, "image 'fuzz'", *frame, assumed) : s;
    if (!s.ok()) {
        if (s.message.find('\n') != std::string::npos || s.code != qelvoae::ExitCode::kImage) {
            std::abort();
        }
        return 0;
    }
    uint64_t histogram = 0;
    uint64_t grid = 0;
    for (uint32_t count : frame->statistics.rawHist) {
        histogram += count;
    }
    for (const AwbBlockT& block : frame->awbStatistics.blocks) {
        grid += block.pixelCount;
    }
    if (!opened || histogram == 0 || histogram != grid || frame->awbStatistics.gainG == 0) {
        std::abort();
    }
    return 0;
}

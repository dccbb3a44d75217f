// Camera raw files (DNG and the makers' formats) read through LibRaw: the statistics an ISP takes
// on the undemosaiced colour filter array, before any white balance or tone curve.
#ifndef QELVOAE_TOOL_RAW_IMAGE_H
#define QELVOAE_TOOL_RAW_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "QelvoAEV2.h"
#include "exif.h"
#include "status.h"

namespace qelvoae {

// The sensor values of a Bayer mosaic as LibRaw hands them over, with what it takes to turn one into
// a 12-bit linear level. Coordinates are those of the whole readout; the active area excludes the
// masked (optical black) borders.
struct CfaView {
    const uint16_t* values = nullptr;
    size_t pitch = 0;                                  // values from one row to the next
    uint32_t left = 0, top = 0, width = 0, height = 0; // the active area
    uint8_t colour[2][2] = {};                         // 0 red, 1 green, 2 blue at (active row & 1, active column & 1)
    uint32_t black[2][2] = {};                         // black level at those positions
    uint32_t white = 0;                                // the sensor's white level, above every black level
};

// The white balance the camera recorded, as multipliers of the red, green and blue values.
struct AsShotBalance {
    bool found = false;
    double red = 1, green = 1, blue = 1;
};

// What a camera raw file gives besides its mosaic.
struct CameraRaw {
    PhotoExif exif;        // ISO, time, f-number and brightness as the metadata records them
    AsShotBalance balance; // the as-shot white balance
    std::string camera;    // make and model, for the notes
};

// A decoded mosaic as it leaves the decoder: `view` points at `values`, the active area packed
// row by row (pitch = width, no margins).
struct RawMosaic {
    CfaView view;
    std::vector<uint16_t> values;
    CameraRaw raw;
};

// Reads the mosaic, pattern, levels and metadata of a camera raw file through LibRaw, in this
// process. `opened` tells whether LibRaw took the bytes for a raw file at all: when it is false the
// bytes are some other kind of file and the status says only that. kImage for every failure, one
// line.
Status ReadCameraRaw(const std::string& bytes, const std::string& label, RawMosaic& mosaic, bool& opened);
using RawReader = Status (*)(const std::string& bytes, const std::string& label, RawMosaic& mosaic, bool& opened);

// The decoder process's result and its reading back; the reading refuses (kImage, "incomplete
// result") anything torn, oversized or inconsistent.
std::string EncodeRawResult(const Status& status, bool opened, const RawMosaic& mosaic);
Status DecodeRawResult(const std::string& message, const std::string& label, RawMosaic& mosaic, bool& opened);

// LibRaw fed a hostile file can crash or loop: `reader` runs in a child process, and a child that
// dies, fails or outlives `timeoutMs` is a kImage refusal naming how it ended.
constexpr int kRawDecoderTimeoutMs = 60000;
Status ReadCameraRawIsolated(const std::string& bytes, const std::string& label, RawMosaic& mosaic, bool& opened,
                             RawReader reader = ReadCameraRaw, int timeoutMs = kRawDecoderTimeoutMs);

// Replaces rawHist, moonHist, the Bayer blocks and (from the as-shot white balance) the gains of
// `frame` with the mosaic's; a missing white balance is listed in `assumed`.
Status DeriveCameraRaw(const RawMosaic& mosaic, const std::string& label, FrameInParamT& frame,
                       std::vector<std::string>& assumed);

// Recognises and decodes a camera raw file held in memory: ReadCameraRawIsolated, then
// DeriveCameraRaw. `opened` as for ReadCameraRaw.
Status DecodeCameraRaw(const std::string& bytes, const std::string& label, FrameInParamT& frame, CameraRaw& raw,
                       bool& opened, std::vector<std::string>& assumed);

// The statistics of a mosaic: 2 x 2 quads, each one red, the mean of its two greens and one blue
// at 12 bits; the luma of every quad after the frame's gains into the histograms, the unbalanced
// colour sums into the 64 x 48 grid. kImage when a block's sums would not fit 32 bits.
Status DeriveCfaStatistics(const CfaView& view, FrameInParamT& frame);

// The record's gain words for a white balance: green 256, red and blue relative to it.
void SetGains(const AsShotBalance& balance, FrameInParamT& frame);

} // namespace qelvoae

#endif

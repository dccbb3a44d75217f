// Small DNG files written with libtiff, as a camera would write its raw capture: a Bayer mosaic
// (or a monochrome or linear image) with its levels, white balance and exposure tags.
#ifndef QELVOAE_TOOL_TEST_DNG_WRITER_H
#define QELVOAE_TOOL_TEST_DNG_WRITER_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image.h"

struct DngFile {
    uint32_t width = 0; // the whole readout, masked borders included
    uint32_t height = 0;
    uint16_t samples = 1;                              // 1: a mosaic (or monochrome), 3: linear RGB
    std::vector<uint16_t> values;                      // width x height x samples, row by row
    bool mosaic = true;                                // false: LinearRaw (monochrome or linear RGB)
    std::string pattern = "RGGB";                      // the 2 x 2 colour filter, row by row
    std::optional<std::array<uint32_t, 4>> activeArea; // top, left, bottom, right
    uint32_t black = 0;
    uint32_t white = 4095;
    std::optional<std::array<double, 3>> neutral; // AsShotNeutral
    std::optional<uint16_t> iso;
    std::optional<double> exposureSeconds;
    std::optional<double> fNumber;
    std::optional<double> brightness; // APEX Bv
};

// Writes the file; false (with the reason on stderr) when libtiff refuses.
bool WriteDng(const DngFile& dng, const std::string& path);

// How a camera saw a scene that a photo shows after its processing.
struct SensorModel {
    std::array<double, 3> balance = {2.0, 1.0, 1.5}; // as-shot multipliers: raw = linear / multiplier
    double exposure = 1.0;                           // linear scale of the capture (2.0: one stop more light)
    double knee = 1.0;    // the photo's highlights above this linear level were compressed...
    double stretch = 1.0; // ...by this factor, which the sensor did not do
    uint32_t black = 256;
    uint32_t white = 16383;
    uint32_t border = 0; // masked columns left of the active area, and rows above it
};

// The Bayer mosaic (RGGB) of the scene a photo shows: its sRGB curve undone, its highlights
// stretched back above the photo's clip, the white balance taken out, exposed and clipped at the
// sensor's white level; the as-shot neutral is the balance's inverse. Masked borders read black.
DngFile MosaicFromPhoto(const qelvoae::RgbImage& photo, const SensorModel& model);

#endif

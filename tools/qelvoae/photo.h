// The ISP's exposure of a capture: from the scene, a photo's EXIF and pixels, or the command line.
#ifndef QELVOAE_TOOL_PHOTO_H
#define QELVOAE_TOOL_PHOTO_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exif.h"
#include "host_records.h"
#include "status.h"

namespace qelvoae {

// Where a value the library reads came from.
enum class Origin { kScene, kRaw, kExif, kPixels, kOption };
const char* OriginName(Origin origin);

// The f-number assumed for a photo whose EXIF has a time and an ISO but no aperture: a phone's main
// camera lens.
constexpr double kAssumedFNumber = 1.8;

struct InputValue {
    const char* key; // the scene field it lands in
    int64_t value;
    Origin origin;
};

struct CaptureInputs {
    std::vector<InputValue> values; // iso, expoTime, aeLV, curLuma, in that order
    // What the input did not say and the tool assumed, as "ISO 50 (scene)" or kAlphaComposited;
    // every kind of input adds its own (the CSV's assumed column, the JSON's input.assumed).
    std::vector<std::string> assumed;
    bool photo = false;
    bool exif = false; // the photo carries an EXIF block
};

struct ExposureOverrides {
    std::optional<int64_t> iso;
    std::optional<int64_t> expoUs;
    std::optional<int64_t> lv;
};

// The assumption of a photo with transparency, as CaptureInputs::assumed lists it.
constexpr const char* kAlphaComposited = "alpha composited onto black";

// Reads and decodes a photo, replaces the frame's histograms and grid with the photo's and returns
// its EXIF; `assumed` receives what the pixels alone do not say (kAlphaComposited). kFile, kImage
// as LoadImage and DeriveStatistics.
Status LoadPhoto(const std::string& path, HostRecords& records, PhotoExif& exif, std::vector<std::string>& assumed);

// Sets iso, expoTime, aeLV and curLuma (and avgLuma) of the records: the photo's where `exif` is
// given (the statistics must already be the photo's), then the overrides. When ISO or time change,
// the ISP's bracket is made again around the new exposure.
CaptureInputs ApplyExposure(const PhotoExif* exif, const ExposureOverrides& overrides, Origin base,
                            HostRecords& records);

// The 8-bit scene luma of a histogram whose bins are 8-bit lumas: the rounded mean bin.
int32_t MeanLuma(const uint32_t (&hist)[QAE_HIST_BINS]);

// The light value (aeLV, tenths of an LV at ISO 100) of a photo's EXIF: from the brightness value
// where present (LV = Bv + 5), else from time, ISO and f-number (assumed kAssumedFNumber when missing).
std::optional<int32_t> ExifLightValue(const PhotoExif& exif, bool& assumedAperture);

} // namespace qelvoae

#endif

// The exposure a photo records about itself, read with libexif.
#ifndef QELVOAE_TOOL_EXIF_H
#define QELVOAE_TOOL_EXIF_H

#include <optional>
#include <string>

namespace qelvoae {

// Each value only when the photo records it (and it is usable: a positive time, ISO and f-number).
struct PhotoExif {
    bool found = false;                    // the file carries an EXIF block at all
    std::optional<double> exposureSeconds; // ExposureTime, else from ShutterSpeedValue
    std::optional<double> iso;             // ISOSpeedRatings (PhotographicSensitivity)
    std::optional<double> fNumber;         // FNumber, else from ApertureValue
    std::optional<double> brightness;      // BrightnessValue, APEX Bv
};

// The EXIF of a JPEG (APP1) or a PNG (eXIf chunk) held in memory; an empty result for other bytes.
PhotoExif ReadPhotoExif(const std::string& bytes);

} // namespace qelvoae

#endif

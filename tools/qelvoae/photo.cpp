/*
 * Works out the exposure and luma a capture is run with, and where each value came from. LoadPhoto
 * decodes a photo, puts its statistics into the records and returns its EXIF. ApplyExposure comes
 * after it, since it takes the luma from the histogram LoadPhoto stored; it starts from the
 * records' own values, lets the EXIF replace them and the overrides replace both. What neither
 * source supplied for a photo is listed as assumed.
 */
#include "photo.h"

#include <cmath>

#include "image.h"
#include "scene.h"

namespace qelvoae {

namespace {

// Saturates at the int32_t limits, since casting a double outside them is undefined.
int32_t Rounded(double v)
{
    const double r = std::round(v);
    return r >= INT32_MAX ? INT32_MAX : (r <= INT32_MIN ? INT32_MIN : static_cast<int32_t>(r));
}

// What a photo says about each input, keyed like the scene fields.
struct PhotoValues {
    std::optional<int32_t> iso;
    std::optional<int32_t> expoTime;
    std::optional<int32_t> aeLV;
    bool assumedAperture = false;
};

PhotoValues FromExif(const PhotoExif& exif)
{
    PhotoValues v;
    if (exif.iso) {
        v.iso = Rounded(*exif.iso);
    }
    if (exif.exposureSeconds) {
        const int32_t us = Rounded(*exif.exposureSeconds * 1e6);
        // Times under half a microsecond round to 0 and are raised to 1; 1/100 s gives 10000.
        v.expoTime = us < 1 ? 1 : us;
    }
    v.aeLV = ExifLightValue(exif, v.assumedAperture);
    return v;
}

// Called while `v` still holds its base value, so the text names that value and its origin, as in
// "exposure 10000 us (scene)".
void Describe(const InputValue& v, std::vector<std::string>& assumed)
{
    static const struct {
        const char* key;
        const char* prefix;
        const char* suffix;
    } kShown[] = {{"iso", "ISO ", ""}, {"expoTime", "exposure ", " us"}, {"aeLV", "aeLV ", ""}};
    for (const auto& shown : kShown) {
        if (std::string(shown.key) == v.key) {
            assumed.push_back(shown.prefix + std::to_string(v.value) + shown.suffix + " (" + OriginName(v.origin) +
                              ")");
        }
    }
}

// One input: the photo's value when it has one, then the command line's.
void Choose(InputValue& v, const std::optional<int32_t>& fromPhoto, const std::optional<int64_t>& option, bool photo,
            std::vector<std::string>& assumed)
{
    if (fromPhoto) {
        v.value = *fromPhoto;
        v.origin = Origin::kExif;
    }
    // The option comes last and so wins over the EXIF; a value given this way is not listed as
    // assumed.
    if (option) {
        v.value = *option;
        v.origin = Origin::kOption;
    } else if (photo && !fromPhoto) {
        Describe(v, assumed);
    }
}

} // namespace

const char* OriginName(Origin origin)
{
    switch (origin) {
    case Origin::kScene:
        return "scene";
    case Origin::kRaw:
        return "raw dump";
    case Origin::kExif:
        return "exif";
    case Origin::kPixels:
        return "pixels";
    case Origin::kOption:
        return "option";
    }
    return "scene";
}

int32_t MeanLuma(const uint32_t (&hist)[QAE_HIST_BINS])
{
    uint64_t weighted = 0;
    uint64_t total = 0;
    for (int bin = 0; bin < QAE_HIST_BINS; ++bin) {
        weighted += static_cast<uint64_t>(bin) * hist[bin];
        total += hist[bin];
    }
    // Adding half the total rounds to nearest: one pixel in bin 11 and one in bin 12 give (23 + 1)
    // / 2 = 12. An empty histogram gives 0.
    return total == 0 ? 0 : static_cast<int32_t>((weighted + total / 2) / total);
}

std::optional<int32_t> ExifLightValue(const PhotoExif& exif, bool& assumedAperture)
{
    assumedAperture = false;
    if (exif.brightness) {
        // APEX: Ev = Bv + Sv, and the ISO 100 speed value is 5.
        return Rounded(10 * (*exif.brightness + 5));
    }
    if (!exif.exposureSeconds || !exif.iso) {
        return std::nullopt;
    }
    assumedAperture = !exif.fNumber;
    const double n = exif.fNumber ? *exif.fNumber : kAssumedFNumber;
    // f/1.8, 1/100 s and ISO 100 give log2(324) = 8.34, so 83; ISO 400 takes off two stops and
    // gives 63.
    return Rounded(10 * (std::log2(n * n / *exif.exposureSeconds) + std::log2(100 / *exif.iso)));
}

Status LoadPhoto(const std::string& path, HostRecords& records, PhotoExif& exif, std::vector<std::string>& assumed)
{
    std::string bytes;
    Status s = ReadFile(path, "image", bytes);
    if (!s.ok()) {
        return s;
    }
    RgbImage image;
    s = DecodeImage(bytes, "image '" + path + "'", image);
    if (!s.ok()) {
        return s;
    }
    s = DeriveStatistics(image, records.Frame());
    if (!s.ok()) {
        return Status::Error(s.code, "image '" + path + "': " + s.message);
    }
    // Read from the same bytes, and only once the pixels were accepted: on an error `exif` and
    // `assumed` stay as they were.
    exif = ReadPhotoExif(bytes);
    if (image.alphaComposited) {
        assumed.push_back(kAlphaComposited);
    }
    return Status::Ok();
}

CaptureInputs ApplyExposure(const PhotoExif* exif, const ExposureOverrides& overrides, Origin base,
                            HostRecords& records)
{
    FrameInParamT& frame = records.Frame();
    AeMetaData& meta = records.common->metaData;
    CaptureInputs inputs;
    inputs.photo = exif != nullptr;
    inputs.exif = exif != nullptr && exif->found;
    const PhotoValues photo = exif != nullptr ? FromExif(*exif) : PhotoValues();
    InputValue iso{"iso", frame.iso, base};
    InputValue expo{"expoTime", frame.expoTime, base};
    InputValue lv{"aeLV", meta.aeLV, base};
    InputValue luma{"curLuma", meta.curLuma, base};
    Choose(iso, photo.iso, overrides.iso, inputs.photo, inputs.assumed);
    Choose(expo, photo.expoTime, overrides.expoUs, inputs.photo, inputs.assumed);
    Choose(lv, photo.aeLV, overrides.lv, inputs.photo, inputs.assumed);
    // An aperture was assumed, but that matters only if the light value built on it was not
    // overridden.
    if (photo.assumedAperture && lv.origin == Origin::kExif) {
        inputs.assumed.push_back("f/1.8 for the light value (no aperture in the EXIF)");
    }
    // The luma has no override: for a photo it is the mean of its own histogram, otherwise the
    // records' value stays.
    if (inputs.photo) {
        luma.value = MeanLuma(frame.statistics.rawHist);
        luma.origin = Origin::kPixels;
        meta.curLuma = static_cast<int32_t>(luma.value);
        frame.avgLuma = static_cast<float>(luma.value);
    }
    // Compared before the frame is overwritten below; afterwards the two sides would be equal.
    const bool exposureChanged = iso.value != frame.iso || expo.value != frame.expoTime;
    frame.iso = static_cast<int32_t>(iso.value);
    frame.expoTime = static_cast<int32_t>(expo.value);
    meta.aeLV = static_cast<int32_t>(lv.value);
    // With the exposure unchanged, the bracket already in the records is kept as it is.
    if (exposureChanged) {
        FillIspBracket(frame.baseAe.mainFrames, frame.iso, frame.expoTime);
    }
    inputs.values = {iso, expo, lv, luma};
    return inputs;
}

} // namespace qelvoae

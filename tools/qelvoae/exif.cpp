/*
 * Turns the bytes of a photo into a PhotoExif through libexif. ReadPhotoExif tells a PNG by its
 * signature and has PngExifBlock cut the EXIF out of it; other bytes go to libexif whole.
 * ReadExposure then takes the tags through Number and filters them, so a missing or unusable tag
 * ends as an empty optional and not as an error.
 */
#include "exif.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <libexif/exif-data.h>

namespace qelvoae {

namespace {

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
const char kExifHeader[] = "Exif\0\0";
// Given as a number because the header ends in two zero bytes, where a plain C-string conversion
// would stop.
constexpr size_t kExifHeaderSize = 6;

uint32_t BigEndian32(const unsigned char* p)
{
    // Widened before shifting: a byte of 0x80 or more would overflow a signed int at << 24.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A PNG keeps its EXIF as the bare TIFF structure of an eXIf chunk; libexif reads it behind the
// APP1 header, which is therefore put in front. Empty when the PNG has no such chunk.
std::string PngExifBlock(const std::string& bytes)
{
    size_t at = sizeof(kPngSignature) - 1;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC, so 12 is the smallest. The
    // CRC is not checked.
    while (at + 12 <= bytes.size()) {
        // 64 bits wide, so that a huge length cannot wrap the bounds check below.
        const uint64_t length = BigEndian32(data + at);
        if (at + 12 + length > bytes.size()) {
            break;
        }
        if (std::memcmp(data + at + 4, "eXIf", 4) == 0) {
            return std::string(kExifHeader, kExifHeaderSize) + bytes.substr(at + 8, static_cast<size_t>(length));
        }
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) {
            break;
        }
        at += 12 + static_cast<size_t>(length);
    }
    return std::string();
}

// The first component of a numeric entry as a double; nothing for other formats or a zero denominator.
std::optional<double> Number(ExifData* data, ExifTag tag)
{
    ExifEntry* entry = exif_data_get_entry(data, tag);
    if (entry == nullptr || entry->components < 1 || entry->data == nullptr) {
        return std::nullopt;
    }
    // libexif leaves entry data in the byte order of the file, so the getters need it.
    const ExifByteOrder order = exif_data_get_byte_order(data);
    switch (entry->format) {
    case EXIF_FORMAT_SHORT:
        return exif_get_short(entry->data, order);
    case EXIF_FORMAT_LONG:
        return exif_get_long(entry->data, order);
    case EXIF_FORMAT_RATIONAL: {
        const ExifRational r = exif_get_rational(entry->data, order);
        return r.denominator == 0 ? std::nullopt : std::optional<double>(double(r.numerator) / r.denominator);
    }
    case EXIF_FORMAT_SRATIONAL: {
        const ExifSRational r = exif_get_srational(entry->data, order);
        return r.denominator == 0 ? std::nullopt : std::optional<double>(double(r.numerator) / r.denominator);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> Positive(std::optional<double> value)
{
    // Also drops the infinity that exp2 gives for an extreme APEX value.
    return value && std::isfinite(*value) && *value > 0 ? value : std::nullopt;
}

void ReadExposure(ExifData* data, PhotoExif& exif)
{
    exif.exposureSeconds = Positive(Number(data, EXIF_TAG_EXPOSURE_TIME));
    if (!exif.exposureSeconds) {
        // APEX time value: t = 2^-Tv.
        const std::optional<double> tv = Number(data, EXIF_TAG_SHUTTER_SPEED_VALUE);
        // Tv = 7 gives 2^-7 = 1/128 s.
        exif.exposureSeconds = tv ? Positive(std::exp2(-*tv)) : std::nullopt;
    }
    exif.iso = Positive(Number(data, EXIF_TAG_ISO_SPEED_RATINGS));
    exif.fNumber = Positive(Number(data, EXIF_TAG_FNUMBER));
    if (!exif.fNumber) {
        // APEX aperture value: N = 2^(Av / 2).
        const std::optional<double> av = Number(data, EXIF_TAG_APERTURE_VALUE);
        // Av = 4 gives 2^2 = f/4.
        exif.fNumber = av ? Positive(std::exp2(*av / 2)) : std::nullopt;
    }
    const std::optional<double> bv = Number(data, EXIF_TAG_BRIGHTNESS_VALUE);
    // Bv is logarithmic, so zero and negative values are valid and only finiteness is asked for.
    exif.brightness = bv && std::isfinite(*bv) ? bv : std::nullopt;
}

} // namespace

PhotoExif ReadPhotoExif(const std::string& bytes)
{
    PhotoExif exif;
    const bool png = bytes.compare(0, sizeof(kPngSignature) - 1, kPngSignature) == 0;
    const std::string block = png ? PngExifBlock(bytes) : bytes;
    // libexif takes the size as an unsigned int; a larger block would be cut by the cast.
    if (block.empty() || block.size() > UINT32_MAX) {
        return exif;
    }
    ExifData* data = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(block.data()),
                                             static_cast<unsigned>(block.size()));
    if (data == nullptr) {
        return exif;
    }
    // libexif can return an object for bytes without EXIF, so entries in an IFD decide, not the
    // pointer.
    for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
        exif.found = exif.found || (data->ifd[ifd] != nullptr && data->ifd[ifd]->count > 0);
    }
    if (exif.found) {
        ReadExposure(data, exif);
    }
    exif_data_unref(data);
    return exif;
}

} // namespace qelvoae

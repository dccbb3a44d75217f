// The small copy of a photo the HTML report embeds: downscaled, JPEG, as a data: URI.
#ifndef QELVOAE_TOOL_THUMBNAIL_H
#define QELVOAE_TOOL_THUMBNAIL_H

#include <cstdint>
#include <string>

#include "image.h"

namespace qelvoae {

// The largest side of a thumbnail, in pixels; a report of a thousand photos stays a few MB.
constexpr uint32_t kThumbnailSide = 96;

// The image scaled down (box filter, aspect kept) so that neither side exceeds `side`; an image
// already that small is kept as it is.
RgbImage Downscale(const RgbImage& image, uint32_t side);

// A "data:image/jpeg;base64,..." URI of the image; "" when it cannot be encoded.
std::string JpegDataUri(const RgbImage& image, int quality);

// RFC 4648 base64 with padding.
std::string Base64(const std::string& bytes);

} // namespace qelvoae

#endif

/*
 * Turns an in-memory description into a DNG through libtiff, and simulates a sensor's Bayer
 * capture of a finished photo. WriteDng opens the file and has WriteExif write the optional
 * exposure tags first, because the main directory that WriteImage fills stores their offset; zero
 * means there are none. MosaicFromPhoto makes the description only, so a caller passes its result
 * to WriteDng. Both halves share CfaColour, which keeps the mosaic's samples in step with the
 * pattern tag.
 */
#include "dng_writer.h"

#include <tiffio.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr uint16_t kLinearRaw = 34892; // PhotometricInterpretation of a demosaiced DNG

// Any letter but R and G counts as blue, so "RGGB" becomes 0, 1, 1, 2.
uint8_t CfaColour(char c)
{
    return c == 'R' ? 0 : (c == 'G' ? 1 : 2);
}

void SetMosaicTags(TIFF* tif, const DngFile& dng)
{
    const uint16_t repeat[2] = {2, 2};
    uint8_t pattern[4];
    for (int i = 0; i < 4; ++i) {
        pattern[i] = CfaColour(dng.pattern[static_cast<size_t>(i)]);
    }
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    TIFFSetField(tif, TIFFTAG_CFALAYOUT, 1);
}

void SetLevelTags(TIFF* tif, const DngFile& dng)
{
    // libtiff reads these values through pointers to the tag's own type, so black and the neutrals
    // are narrowed to float before the call.
    float black = static_cast<float>(dng.black);
    uint32_t white = dng.white;
    TIFFSetField(tif, TIFFTAG_BLACKLEVEL, 1, &black);
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
    if (dng.activeArea) {
        uint32_t area[4];
        std::copy(dng.activeArea->begin(), dng.activeArea->end(), area);
        TIFFSetField(tif, TIFFTAG_ACTIVEAREA, area);
    }
    if (dng.neutral) {
        float neutral[3] = {static_cast<float>((*dng.neutral)[0]), static_cast<float>((*dng.neutral)[1]),
                            static_cast<float>((*dng.neutral)[2])};
        TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    }
}

// The EXIF directory goes first: its offset is known before the main directory that points to it.
bool WriteExif(TIFF* tif, const DngFile& dng, uint64_t& offset)
{
    if (!dng.iso && !dng.exposureSeconds && !dng.fNumber && !dng.brightness) {
        offset = 0;
        return true;
    }
    // Success is zero for the two create calls but nonzero for TIFFWriteCustomDirectory, hence the
    // opposite tests.
    if (TIFFCreateEXIFDirectory(tif) != 0) {
        return false;
    }
    if (dng.iso) {
        uint16_t iso = *dng.iso;
        TIFFSetField(tif, EXIFTAG_ISOSPEEDRATINGS, 1, &iso);
    }
    if (dng.exposureSeconds) {
        TIFFSetField(tif, EXIFTAG_EXPOSURETIME, *dng.exposureSeconds);
    }
    if (dng.fNumber) {
        TIFFSetField(tif, EXIFTAG_FNUMBER, *dng.fNumber);
    }
    if (dng.brightness) {
        TIFFSetField(tif, EXIFTAG_BRIGHTNESSVALUE, *dng.brightness);
    }
    if (TIFFWriteCustomDirectory(tif, &offset) == 0) {
        return false;
    }
    // Creating the next directory does not release the custom one's values.
    TIFFFreeDirectory(tif);
    return TIFFCreateDirectory(tif) == 0;
}

bool WriteImage(TIFF* tif, const DngFile& dng, uint64_t exifOffset)
{
    const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, dng.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, dng.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, dng.samples);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, dng.mosaic ? PHOTOMETRIC_CFA : kLinearRaw);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, dng.height);
    TIFFSetField(tif, TIFFTAG_MAKE, "Qelvo");
    TIFFSetField(tif, TIFFTAG_MODEL, "Test Sensor");
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Qelvo Test Sensor");
    // An image with one sample and no mosaic is monochrome and gets no colour matrix.
    if (dng.samples == 3 || dng.mosaic) {
        float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, identity);
    }
    if (dng.mosaic) {
        SetMosaicTags(tif, dng);
    }
    SetLevelTags(tif, dng);
    if (exifOffset != 0) {
        TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
    }
    const tmsize_t bytes = static_cast<tmsize_t>(dng.values.size() * sizeof(uint16_t));
    // The single strip holds all rows, so values must have width x height x samples entries; the
    // copy is there because libtiff takes a non-const buffer.
    std::vector<uint16_t> strip = dng.values;
    return TIFFWriteEncodedStrip(tif, 0, strip.data(), bytes) == bytes && TIFFWriteDirectory(tif) != 0;
}

double LinearOf(uint8_t srgb)
{
    const double c = srgb / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

bool WriteDng(const DngFile& dng, const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) {
        return false;
    }
    uint64_t exif = 0;
    const bool ok = WriteExif(tif, dng, exif) && WriteImage(tif, dng, exif);
    // Closed on both outcomes, since the handle is owned here.
    TIFFClose(tif);
    return ok;
}

DngFile MosaicFromPhoto(const qelvoae::RgbImage& photo, const SensorModel& model)
{
    DngFile dng;
    dng.width = photo.width + model.border;
    dng.height = photo.height + model.border;
    dng.black = model.black;
    dng.white = model.white;
    // Everything starts at black; the loops below overwrite the active area and leave the masked
    // border.
    dng.values.assign(static_cast<size_t>(dng.width) * dng.height, static_cast<uint16_t>(model.black));
    if (model.border > 0) {
        dng.activeArea = std::array<uint32_t, 4>{model.border, model.border, dng.height, dng.width};
    }
    dng.neutral = std::array<double, 3>{1 / model.balance[0], 1 / model.balance[1], 1 / model.balance[2]};
    const double range = model.white - model.black;
    for (uint32_t y = 0; y < photo.height; ++y) {
        for (uint32_t x = 0; x < photo.width; ++x) {
            // The filter's phase starts at the active area's corner, not the readout's, so an odd
            // border does not shift the colours.
            const int channel = CfaColour(dng.pattern[(y & 1) * 2 + (x & 1)]);
            double linear = LinearOf(photo.rgb[(static_cast<size_t>(y) * photo.width + x) * 3 + channel]);
            // With knee 0.8 and stretch 2, a linear 1.0 becomes 1.2; the default knee of 1.0 is
            // never exceeded.
            if (linear > model.knee) {
                linear = model.knee + (linear - model.knee) * model.stretch;
            }
            // With the default model, a white pixel gives 256 + 16127 / 2 = 8319.5 at a red site,
            // stored as 8320, and 16383 at a green one; exposure 2 would lift green to 32510,
            // which clips to 16383.
            const double value = model.black + range * linear * model.exposure / model.balance[channel];
            const double clipped = value > model.white ? model.white : value;
            dng.values[static_cast<size_t>(y + model.border) * dng.width + x + model.border] =
                static_cast<uint16_t>(std::lround(clipped));
        }
    }
    return dng;
}

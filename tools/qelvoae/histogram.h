// The two histogram shares the library measures (clipped and dark pixels) and a reshaping that
// sets them while keeping the rest of a histogram's shape, for sweeps over the scene's contrast.
#ifndef QELVOAE_TOOL_HISTOGRAM_H
#define QELVOAE_TOOL_HISTOGRAM_H

#include <cstdint>
#include <optional>
#include <string>

#include "QelvoAEV2.h"
#include "status.h"

namespace qelvoae {

// The bins the library counts as clipped: the two top ones.
constexpr int kClipBin = QAE_HIST_BINS - 2;

using Histogram = uint32_t[QAE_HIST_BINS];

struct HistogramShares {
    double clip = 0; // of the pixels, in the two top bins
    double dark = 0; // of the pixels, in the bins below the under-exposure bin
    double mean = 0; // mean bin, the scene's luma
    uint64_t total = 0;
};

// `underBin` as the tuning's UnderExpoBinTh, clamped to 0..256 as the library reads it.
HistogramShares MeasureShares(const Histogram& hist, int underBin);

// Sets the clipped and (or) the dark share to the given values, 0..1, keeping the histogram's
// total and, within each of the three ranges (dark, middle, clipped), the shape of its counts; a
// range that is empty gets its pixels spread evenly. The ranges whose share is not given keep
// their proportion to each other. The caller keeps `underBin` within 1..kClipBin and the shares'
// sum within 1.
void ReshapeHistogram(Histogram& hist, int underBin, std::optional<double> clip, std::optional<double> dark);

// The under-exposure bin (UnderExpoBinTh) of a tuning file, as the library reads it: kFile when the
// file cannot be read, kInit when it does not load.
Status TuningUnderExpoBin(const std::string& tuningPath, int& bin);

} // namespace qelvoae

#endif

#include "histogram.h"

#include <algorithm>
#include <cmath>

#include "tuning_check.h"

namespace qelvoae {

namespace {

struct Range {
    int begin;
    int end; // one past the last bin
};

uint64_t Sum(const Histogram& hist, Range r)
{
    uint64_t sum = 0;
    for (int bin = r.begin; bin < r.end; ++bin) {
        sum += hist[bin];
    }
    return sum;
}

// Spreads `target` pixels over the range in proportion to its counts (evenly when it has none).
// Cumulative rounding keeps the sum exact: every bin gets the step of the rounded running share.
void Fill(Histogram& hist, Range r, uint64_t target)
{
    const uint64_t old = Sum(hist, r);
    const uint64_t bins = static_cast<uint64_t>(r.end - r.begin);
    const uint64_t whole = old > 0 ? old : bins;
    uint64_t running = 0;
    uint64_t given = 0;
    for (int bin = r.begin; bin < r.end; ++bin) {
        running += old > 0 ? hist[bin] : 1;
        // 128-bit: a target and a running count of up to 2^40 pixels each.
        const uint64_t upTo = static_cast<uint64_t>(static_cast<unsigned __int128>(target) * running / whole);
        hist[bin] = static_cast<uint32_t>(upTo - given);
        given = upTo;
    }
}

uint64_t Pixels(double share, uint64_t total)
{
    return static_cast<uint64_t>(std::llround(share * static_cast<double>(total)));
}

} // namespace

HistogramShares MeasureShares(const Histogram& hist, int underBin)
{
    HistogramShares shares;
    const int under = std::clamp(underBin, 0, QAE_HIST_BINS);
    double weighted = 0;
    for (int bin = 0; bin < QAE_HIST_BINS; ++bin) {
        shares.total += hist[bin];
        weighted += static_cast<double>(bin) * hist[bin];
    }
    if (shares.total == 0) {
        return shares;
    }
    const double total = static_cast<double>(shares.total);
    shares.clip = static_cast<double>(Sum(hist, {kClipBin, QAE_HIST_BINS})) / total;
    shares.dark = static_cast<double>(Sum(hist, {0, under})) / total;
    shares.mean = weighted / total;
    return shares;
}

void ReshapeHistogram(Histogram& hist, int underBin, std::optional<double> clip, std::optional<double> dark)
{
    const Range ranges[3] = {{0, underBin}, {underBin, kClipBin}, {kClipBin, QAE_HIST_BINS}};
    const std::optional<double> given[3] = {dark, std::nullopt, clip};
    // Capped so that no bin can overflow; an empty histogram gets a million pixels, as the scene's
    // derived one has.
    uint64_t total = std::min<uint64_t>(Sum(hist, {0, QAE_HIST_BINS}), UINT32_MAX);
    total = total > 0 ? total : 1000000;
    uint64_t target[3] = {0, 0, 0};
    uint64_t fixed = 0;
    uint64_t freeOld = 0;
    uint64_t freeBins = 0;
    for (int i = 0; i < 3; ++i) {
        if (given[i]) {
            target[i] = std::min(Pixels(*given[i], total), total - fixed);
            fixed += target[i];
        } else {
            freeOld += Sum(hist, ranges[i]);
            freeBins += static_cast<uint64_t>(ranges[i].end - ranges[i].begin);
        }
    }
    // The ranges without a given share divide the rest as their counts did (as their widths when
    // they held nothing); the last of them takes the rounding remainder.
    uint64_t rest = total - fixed;
    int lastFree = -1;
    for (int i = 0; i < 3; ++i) {
        if (!given[i]) {
            const uint64_t weight = freeOld > 0 ? Sum(hist, ranges[i]) : ranges[i].end - ranges[i].begin;
            const uint64_t whole = freeOld > 0 ? freeOld : freeBins;
            target[i] = static_cast<uint64_t>(static_cast<unsigned __int128>(total - fixed) * weight / whole);
            rest -= target[i];
            lastFree = i;
        }
    }
    if (lastFree >= 0) {
        target[lastFree] += rest;
    }
    for (int i = 0; i < 3; ++i) {
        Fill(hist, ranges[i], target[i]);
    }
}

Status TuningUnderExpoBin(const std::string& tuningPath, int& bin)
{
    TuningCheck check;
    Status s = CheckTuningFile(tuningPath, check);
    if (!s.ok()) {
        return s;
    }
    for (const EffectiveParam& p : check.params) {
        if (p.member == "UnderExpoBinTh" && !p.values.empty()) {
            bin = static_cast<int>(p.values.front());
            return Status::Ok();
        }
    }
    return Status::Error(ExitCode::kInit,
                         "tuning file '" + tuningPath + "' does not load, so it has no UnderExpoBinTh");
}

} // namespace qelvoae

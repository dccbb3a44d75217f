#include "capture_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "explain.h"
#include "histogram.h"
#include "svg.h"

namespace qelvoae {

namespace {

constexpr int kMoonMode = 10;

constexpr double kWidth = 980;
constexpr double kLeft = 80;
constexpr double kRight = 940;
constexpr double kLabelRow = 15;
constexpr double kPlotHeight = 210;

const char* const kSlotColours[QAE_FRAME_SLOTS] = {"#9467bd", "#17becf", "#2ca02c", "#000000", "#ff7f0e", "#8c564b"};

const Stroke kFrame{"#888888", 1, ""};
const Stroke kGrid{"#e8e8e8", 1, ""};

struct CameraView {
    const char* name;
    const uint32_t* hist;
    int32_t iso; // the exposure the histogram was metered at
    int32_t expo;
    const EVCompISOExpoTime* frames;
    const FrameWhy* why; // null: labels without summaries
};

std::string Percent(double share)
{
    return FormatNumber(share * 100, 3) + " %";
}

std::string FrameLabel(int slot, const EVCompISOExpoTime& f, double mean)
{
    std::string label = std::string(SlotName(slot)) + "  EV " + (f.evComp > 0 ? "+" : "") +
                        FormatNumber(f.evComp / 1000.0, 4) + "  ISO " + std::to_string(f.iso) + "  " +
                        FormatMicroseconds(f.expoTime);
    if (mean > QAE_HIST_BINS - 1) {
        label += "  (mean beyond 255)";
    }
    return label;
}

// A summary without its head (slot, EV, ISO and time): the label says those already.
std::string SummaryReason(const std::string& summary)
{
    const size_t colon = summary.find(": ");
    return colon == std::string::npos ? summary : summary.substr(colon + 2);
}

// The bars stand on count + 1, so that a single pixel shows: the axis's 1 is an empty bin.
std::string CountLabel(double t)
{
    if (t < 1.5) {
        return "0";
    }
    return t >= 1e6 ? FormatNumber(t / 1e6, 3) + "M" : (t >= 1e3 ? FormatNumber(t / 1e3, 3) + "k" : FormatNumber(t, 3));
}

double PanelHeight()
{
    return 24 + QAE_FRAME_SLOTS * kLabelRow + kPlotHeight + 44;
}

void DrawBins(Svg& svg, const Axis& x, const Axis& y, const uint32_t* hist, int underBin)
{
    for (int bin = 0; bin < QAE_HIST_BINS; ++bin) {
        if (hist[bin] == 0) {
            continue;
        }
        const char* colour = bin >= kClipBin ? "#d62728" : (bin < underBin ? "#1f5fa8" : "#a0a0a0");
        const double top = y.Map(static_cast<double>(hist[bin]) + 1);
        svg.Rect(x.Map(bin), top, x.Map(bin + 1) - x.Map(bin), y.p0 - top, colour);
    }
}

void DrawAxes(Svg& svg, const Axis& x, const Axis& y)
{
    TextStyle small;
    small.size = 10;
    small.anchor = Anchor::kEnd;
    for (double t : LogTicks(1, y.hi, 8)) {
        svg.Line({x.p0, y.Map(t)}, {x.p1, y.Map(t)}, kGrid);
        svg.Text({x.p0 - 5, y.Map(t) + 3.5}, CountLabel(t), small);
    }
    small.anchor = Anchor::kMiddle;
    for (int t = 0; t <= QAE_HIST_BINS; t += 32) {
        svg.Line({x.Map(t), y.p0}, {x.Map(t), y.p0 + 4}, kFrame);
        svg.Text({x.Map(t), y.p0 + 15}, std::to_string(t), small);
    }
    TextStyle label;
    label.anchor = Anchor::kMiddle;
    svg.Text({(x.p0 + x.p1) / 2, y.p0 + 32}, "luma bin (0..255)", label);
    label.rotate = -90;
    svg.Text({x.p0 - 52, (y.p0 + y.p1) / 2}, "pixels, log scale", label);
}

void DrawRanges(Svg& svg, const Axis& x, const Axis& y, int underBin)
{
    svg.Rect(x.Map(0), y.p1, x.Map(underBin) - x.Map(0), y.p0 - y.p1, "#e3eefa");
    svg.Rect(x.Map(kClipBin), y.p1, x.Map(QAE_HIST_BINS) - x.Map(kClipBin), y.p0 - y.p1, "#fbe3e3");
}

// The camera, its histogram's total and mean, and the two shares the library measures.
void DrawPanelHeading(Svg& svg, const CameraView& view, const HistogramShares& shares, int underBin, double top)
{
    TextStyle heading;
    heading.size = 13;
    heading.bold = true;
    svg.Text({kLeft, top + 14}, view.name, heading);
    TextStyle note;
    note.size = 11;
    const std::string text = std::to_string(shares.total) + " pixels, mean luma " + FormatNumber(shares.mean, 4) +
                             " metered at ISO " + std::to_string(view.iso) + ", " + FormatMicroseconds(view.expo) +
                             "; dark " + Percent(shares.dark) + " (bins below " + std::to_string(underBin) +
                             "), clip " + Percent(shares.clip) + " (bins 254, 255)";
    svg.Text({kLeft + 110, top + 14}, text, note);
}

void DrawFrames(Svg& svg, const Axis& x, const Axis& y, const CameraView& view, double mean, double labelsTop)
{
    const Stroke meanStroke{"#555555", 1.2, "4,3"};
    svg.Line({x.Map(mean), y.p1}, {x.Map(mean), y.p0}, meanStroke);
    TextStyle note;
    note.size = 10;
    note.color = "#555555";
    note.halo = true;
    svg.Text({x.Map(mean) + 3, y.p0 - 4}, "mean as metered", note);
    for (int slot = 0; slot < QAE_FRAME_SLOTS; ++slot) {
        const EVCompISOExpoTime& f = view.frames[slot];
        if (f.iso <= 0 || f.expoTime <= 0) {
            continue;
        }
        const double moved = FrameMean(mean, f, view.iso, view.expo);
        const double at = x.Map(std::clamp(moved, 0.0, static_cast<double>(QAE_HIST_BINS)));
        const double labelY = labelsTop + (slot + 1) * kLabelRow;
        svg.Line({at, labelY + 3}, {at, y.p0}, {kSlotColours[slot], 1.8, ""});
        TextStyle style;
        style.size = 10.5;
        style.color = kSlotColours[slot];
        style.halo = true;
        style.anchor = at < (x.p0 + x.p1) / 2 ? Anchor::kStart : Anchor::kEnd;
        std::string label = FrameLabel(slot, f, moved);
        if (view.why != nullptr && slot < kExplainedSlots) {
            label += "  - " + SummaryReason(view.why[slot].summary);
        }
        svg.Text({at + (style.anchor == Anchor::kStart ? 4 : -4), labelY}, label, style);
    }
}

void DrawPanel(Svg& svg, const CameraView& view, int underBin, double top)
{
    Histogram hist;
    std::memcpy(hist, view.hist, sizeof(hist));
    const HistogramShares shares = MeasureShares(hist, underBin);
    DrawPanelHeading(svg, view, shares, underBin, top);
    const double labelsTop = top + 20;
    const double plotTop = labelsTop + QAE_FRAME_SLOTS * kLabelRow + 4;
    const Axis x{0, QAE_HIST_BINS, false, kLeft, kRight};
    uint32_t most = 1;
    for (uint32_t c : hist) {
        most = std::max(most, c);
    }
    const Axis y{1, (most + 1.0) * 1.5, true, plotTop + kPlotHeight, plotTop};
    const int under = std::clamp(underBin, 0, QAE_HIST_BINS);
    DrawRanges(svg, x, y, under);
    DrawAxes(svg, x, y);
    DrawBins(svg, x, y, hist, under);
    svg.Rect(kLeft, plotTop, kRight - kLeft, kPlotHeight, "none", &kFrame);
    DrawFrames(svg, x, y, view, shares.mean, labelsTop);
}

} // namespace

double FrameMean(double mean, const EVCompISOExpoTime& frame, int32_t meteredIso, int32_t meteredExpo)
{
    const double metered = static_cast<double>(meteredIso) * meteredExpo;
    const double exposure = static_cast<double>(frame.iso) * frame.expoTime;
    const double factor = metered > 0 && exposure > 0 ? exposure / metered : std::exp2(frame.evComp / 1000.0);
    return mean * factor;
}

std::string DrawCapture(const std::string& title, const std::vector<std::string>& notes, const HostRecords& records,
                        const Plan& plan, int underBin, const Explanation* why)
{
    const FrameInParamT& frame = records.Frame();
    const bool moon = records.common->metaData.snapShotMode == kMoonMode;
    std::vector<CameraView> views = {{"main camera", frame.statistics.rawHist, frame.iso, frame.expoTime,
                                      plan.mainFrames, why != nullptr ? why->main : nullptr}};
    if (AnyFrameSet(plan.subFrames)) {
        views.push_back({moon ? "sub camera (moonHist)" : "sub camera",
                         moon ? frame.statistics.moonHist : frame.statistics.rawHist, frame.isoSub, frame.expoSub,
                         plan.subFrames, why != nullptr ? why->sub : nullptr});
    }
    std::vector<std::string> lines = notes;
    lines.push_back("Each frame stands where its exposure (ISO x time), against the metered one, moves the scene's "
                    "mean luma; its EV is the plan's, relative to the normal frame.");
    const double headingHeight = 34 + 15 * static_cast<double>(lines.size());
    Svg svg(kWidth, headingHeight + views.size() * PanelHeight());
    TextStyle heading;
    heading.size = 15;
    heading.bold = true;
    svg.Text({kLeft, 24}, title, heading);
    TextStyle note;
    note.size = 11;
    for (size_t i = 0; i < lines.size(); ++i) {
        svg.Text({kLeft, 42 + 15 * static_cast<double>(i)}, lines[i], note);
    }
    for (size_t i = 0; i < views.size(); ++i) {
        DrawPanel(svg, views[i], underBin, headingHeight + i * PanelHeight());
    }
    return svg.Document();
}

} // namespace qelvoae

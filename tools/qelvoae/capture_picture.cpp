#include "capture_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "explain.h"
#include "histogram.h"
#include "svg.h"

namespace qelvoae {

namespace {

// The snapShotMode that switches the sub camera's panel from rawHist to moonHist.
constexpr int kMoonMode = 10;

constexpr double kWidth = 980;
constexpr double kLeft = 80;
constexpr double kRight = 940;
constexpr double kLabelRow = 15;
constexpr double kPlotHeight = 210;

// Indexed by frame slot. A larger QAE_FRAME_SLOTS would still compile but leave null pointers at
// the end, so a new slot needs its colour here.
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
    std::string label = std::string(SlotName(slot)) + "  EV " + FormatStops(f.evComp) + "  ISO " +
                        std::to_string(f.iso) + "  " + FormatMicroseconds(f.expoTime);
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

// The metered mean's label and one row per slot.
constexpr int kLabelRows = QAE_FRAME_SLOTS + 1;

double PanelHeight()
{
    return 24 + kLabelRows * kLabelRow + kPlotHeight + 44;
}

// The log axis leaves the two clipped bins a pixel between them; they are what a bright scene is
// judged by, so each keeps kClipBinWidth at the right end, drawn over their neighbours.
constexpr double kClipBinWidth = 3;

double BinLeft(int bin)
{
    return bin < kClipBin ? LumaX(bin) : LumaX(QAE_HIST_BINS) - (QAE_HIST_BINS - bin) * kClipBinWidth;
}

void DrawBins(Svg& svg, const Axis& y, const uint32_t* hist, int underBin)
{
    // In bin order: the clipped ones, last, are drawn over their neighbours.
    for (int bin = 0; bin < QAE_HIST_BINS; ++bin) {
        if (hist[bin] == 0) {
            continue;
        }
        const char* colour = bin >= kClipBin ? "#d62728" : (bin < underBin ? "#1f5fa8" : "#a0a0a0");
        const double top = y.Map(static_cast<double>(hist[bin]) + 1);
        svg.Rect(BinLeft(bin), top, BinLeft(bin + 1) - BinLeft(bin), y.p0 - top, colour);
    }
}

void DrawAxes(Svg& svg, const Axis& y)
{
    TextStyle small;
    small.size = 10;
    small.anchor = Anchor::kEnd;
    for (double t : LogTicks(1, y.hi, 8)) {
        svg.Line({kLeft, y.Map(t)}, {kRight, y.Map(t)}, kGrid);
        svg.Text({kLeft - 5, y.Map(t) + 3.5}, CountLabel(t), small);
    }
    small.anchor = Anchor::kMiddle;
    // Powers of two: evenly spaced on the axis, one stop of exposure apart.
    for (int t : {0, 1, 3, 7, 15, 31, 63, 127, 255}) {
        svg.Line({LumaX(t), y.p0}, {LumaX(t), y.p0 + 4}, kFrame);
        svg.Text({LumaX(t), y.p0 + 15}, std::to_string(t), small);
    }
    TextStyle label;
    label.anchor = Anchor::kMiddle;
    svg.Text({(kLeft + kRight) / 2, y.p0 + 32}, "luma bin (0..255), log scale: one stop per tick", label);
    label.rotate = -90;
    svg.Text({kLeft - 52, (y.p0 + y.p1) / 2}, "pixels, log scale", label);
}

void DrawRanges(Svg& svg, const Axis& y, int underBin)
{
    svg.Rect(LumaX(0), y.p1, LumaX(underBin) - LumaX(0), y.p0 - y.p1, "#e3eefa");
    svg.Rect(BinLeft(kClipBin), y.p1, BinLeft(QAE_HIST_BINS) - BinLeft(kClipBin), y.p0 - y.p1, "#fbe3e3");
}

// A label beside its line at `x`, on the side it fits, inside the page: a label too long for
// either side ends at the page's edge, and one too long for the page is set smaller. Widths are
// estimated from the character count, on the wide side of a sans-serif face.
struct PlacedLabel {
    Point at;
    TextStyle style;
};
constexpr double kPageMargin = 6;
constexpr double kCharWidth = 0.6; // of the font size

PlacedLabel PlaceLabel(double x, double y, const std::string& text, const char* colour, double size)
{
    PlacedLabel p{{x + 4, y}, TextStyle()};
    p.style.color = colour;
    p.style.halo = true;
    const double room = kWidth - 2 * kPageMargin;
    const double chars = static_cast<double>(text.size());
    p.style.size = chars * kCharWidth * size > room ? room / (chars * kCharWidth) : size;
    const double width = chars * kCharWidth * p.style.size;
    if (x + 4 + width <= kWidth - kPageMargin) {
        return p;
    }
    if (x - 4 - width >= kPageMargin) {
        p.style.anchor = Anchor::kEnd;
        p.at.x = x - 4;
    } else if (x > kWidth / 2) {
        p.style.anchor = Anchor::kEnd;
        p.at.x = kWidth - kPageMargin;
    } else {
        p.at.x = kPageMargin;
    }
    return p;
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

void DrawFrames(Svg& svg, const Axis& y, const CameraView& view, double mean, double labelsTop)
{
    const double meanX = LumaX(std::clamp(mean, 0.0, static_cast<double>(QAE_HIST_BINS)));
    const double meanY = labelsTop + kLabelRow;
    svg.Line({meanX, meanY + 3}, {meanX, y.p0}, {"#555555", 1.2, "4,3"});
    const std::string meanText = "mean as metered (" + FormatNumber(mean, 4) + ")";
    const PlacedLabel meanLabel = PlaceLabel(meanX, meanY, meanText, "#555555", 10);
    svg.Text(meanLabel.at, meanText, meanLabel.style);
    for (const FrameMark& m : LayOutFrames(view.frames, mean, view.iso, view.expo)) {
        const double labelY = labelsTop + (m.row + 1) * kLabelRow;
        svg.Line({m.x, labelY + 3}, {m.x, y.p0}, {kSlotColours[m.slot], 1.8, ""});
        std::string label = m.label;
        if (view.why != nullptr && m.slot < kExplainedSlots) {
            label += "  - " + SummaryReason(view.why[m.slot].summary);
        }
        const PlacedLabel placed = PlaceLabel(m.x, labelY, label, kSlotColours[m.slot], 10.5);
        svg.Text(placed.at, label, placed.style);
    }
}

void DrawPanel(Svg& svg, const CameraView& view, int underBin, double top)
{
    Histogram hist;
    std::memcpy(hist, view.hist, sizeof(hist));
    const HistogramShares shares = MeasureShares(hist, underBin);
    DrawPanelHeading(svg, view, shares, underBin, top);
    const double labelsTop = top + 20;
    const double plotTop = labelsTop + kLabelRows * kLabelRow + 4;
    uint32_t most = 1;
    for (uint32_t c : hist) {
        most = std::max(most, c);
    }
    const Axis y{1, (most + 1.0) * 1.5, true, plotTop + kPlotHeight, plotTop};
    const int under = std::clamp(underBin, 0, QAE_HIST_BINS);
    DrawRanges(svg, y, under);
    DrawAxes(svg, y);
    DrawBins(svg, y, hist, under);
    svg.Rect(kLeft, plotTop, kRight - kLeft, kPlotHeight, "none", &kFrame);
    DrawFrames(svg, y, view, shares.mean, labelsTop);
}

} // namespace

double LumaX(double luma)
{
    const Axis x{1, QAE_HIST_BINS + 1, true, kLeft, kRight};
    return x.Map(luma + 1);
}

std::vector<FrameMark> LayOutFrames(const EVCompISOExpoTime* frames, double meteredMean, int32_t meteredIso,
                                    int32_t meteredExpo)
{
    std::vector<FrameMark> marks;
    for (int slot = 0; slot < QAE_FRAME_SLOTS; ++slot) {
        const EVCompISOExpoTime& f = frames[slot];
        if (f.iso <= 0 || f.expoTime <= 0) {
            continue;
        }
        const double moved = FrameMean(meteredMean, f, meteredIso, meteredExpo);
        const double x = LumaX(std::clamp(moved, 0.0, static_cast<double>(QAE_HIST_BINS)));
        marks.push_back({slot, moved, x, slot + 1, FrameLabel(slot, f, moved)});
    }
    // Frames closer than kSideBySide (the same exposure, as the two short frames often are) are
    // spread around their centre so that each line shows.
    std::vector<FrameMark*> byX;
    for (FrameMark& m : marks) {
        byX.push_back(&m);
    }
    std::stable_sort(byX.begin(), byX.end(), [](const FrameMark* a, const FrameMark* b) { return a->x < b->x; });
    // A spread group may come near the next line: then the two groups are spread as one, again.
    for (size_t pass = 0; pass < byX.size(); ++pass) {
        bool spread = false;
        for (size_t start = 0; start < byX.size();) {
            size_t end = start + 1;
            while (end < byX.size() && byX[end]->x - byX[end - 1]->x < kSideBySide - 1e-9) {
                ++end;
            }
            // Centred on the group, within the plot.
            const double half = static_cast<double>(end - start - 1) / 2 * kSideBySide;
            const double centre = std::clamp((byX[start]->x + byX[end - 1]->x) / 2, kLeft + half, kRight - half);
            for (size_t i = start; i < end && end - start > 1; ++i) {
                byX[i]->x = centre + (static_cast<double>(i - start) - (end - start - 1) / 2.0) * kSideBySide;
                spread = true;
            }
            start = end;
        }
        if (!spread) {
            break;
        }
    }
    return marks;
}

double FrameMean(double mean, const EVCompISOExpoTime& frame, int32_t meteredIso, int32_t meteredExpo)
{
    // Widened before multiplying: ISO 6400 at 1000000 us is 6.4e9, too large for int32_t.
    const double metered = static_cast<double>(meteredIso) * meteredExpo;
    const double exposure = static_cast<double>(frame.iso) * frame.expoTime;
    // A mean of 40 metered at ISO 100 and 10000 us moves to 160 for a frame at ISO 200 and 20000
    // us, a factor of 4. In the fallback, an evComp of -1000 halves the mean.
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

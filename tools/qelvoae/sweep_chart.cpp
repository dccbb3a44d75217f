/*
 * Lays out a sweep as a grid of SVG panels, one row per quantity and one column per frame slot,
 * with the same x axis in every panel. DrawSweepChart first picks the cameras that have frames to
 * show, draws the heading, then computes one value range per row and hands it to that row's
 * panels. Each panel draws its grid, frame and axis before the series, so the data lies on top. No
 * state is kept between calls: the tables are constant and the Svg object collects the strokes
 * until its document is returned.
 */
#include "sweep_chart.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "report.h"
#include "svg.h"

namespace qelvoae {

namespace {

// The slots a capture fills; slot 5 has no frame.
constexpr int kSlots = LONG_FRAME + 1;

// In SVG units. The column pitch is 222 and the row pitch 194, so the panel at row 1, slot 2 has
// its top left corner at x = 90 + 444 = 534, y = 110 + 194 = 304.
constexpr double kLeft = 90;
constexpr double kTop = 110;
constexpr double kPanelWidth = 200;
constexpr double kPanelHeight = 150;
constexpr double kGapX = 22;
constexpr double kGapY = 44;
// Beyond this many steps the points are not marked, only joined.
constexpr size_t kMarkedSteps = 60;

struct Quantity {
    const char* name;
    const char* unit;
    bool log;
    double (*value)(const EVCompISOExpoTime&);
    std::string (*tick)(double);
};
// The order here is the order of the rows from top to bottom, and the length sets the height of
// the picture. An `evComp` of -1500 is plotted as -1.5.
const Quantity kQuantities[] = {
    {"EV", "EV, relative to the normal frame", false, [](const EVCompISOExpoTime& f) { return f.evComp / 1000.0; },
     [](double v) { return FormatNumber(v, 4); }},
    {"ISO", "ISO, log scale", true, [](const EVCompISOExpoTime& f) { return static_cast<double>(f.iso); },
     [](double v) { return FormatNumber(v, 6); }},
    {"exposure time", "exposure time, log scale", true,
     [](const EVCompISOExpoTime& f) { return static_cast<double>(f.expoTime); }, FormatMicroseconds},
};

struct Camera {
    const char* name;
    // A pointer to member, so that the same drawing code reads either array of a point as
    // `p.*(camera.frames)`.
    const EVCompISOExpoTime (SweepPoint::*frames)[QAE_FRAME_SLOTS];
    Stroke stroke;
};
const Camera kCameras[] = {
    {"main camera", &SweepPoint::main, {"#1f77b4", 1.8, ""}},
    {"sub camera", &SweepPoint::sub, {"#d62728", 1.8, "5,3"}},
};

const Stroke kGrid{"#e4e4e4", 1, ""};
const Stroke kFrame{"#888888", 1, ""};

// A camera that fails this test is left out of the ranges and the panels but stays in the legend,
// marked ": none".
bool CameraTakesPart(const SweepChart& chart, const Camera& camera)
{
    for (const SweepPoint& p : chart.points) {
        if (p.ok && AnyFrameSet(p.*(camera.frames))) {
            return true;
        }
    }
    return false;
}

// The value of a frame on the quantity's axis; none for an entry without an exposure (a slot the
// plan leaves empty, whose EV means nothing either).
std::optional<double> Value(const Quantity& q, const EVCompISOExpoTime& f)
{
    // Both fields are tested whichever quantity is plotted; the test also keeps zero off the log
    // axes.
    return f.iso > 0 && f.expoTime > 0 ? std::optional<double>(q.value(f)) : std::nullopt;
}

// One value range per row, shared by its panels so that the slots compare at a glance.
void RowRange(const SweepChart& chart, const Quantity& q, const std::vector<const Camera*>& cameras, double& lo,
              double& hi)
{
    // With the ends inverted, the first value found sets both; if there is none, lo stays above
    // hi, which the check after the loops relies on.
    lo = HUGE_VAL;
    hi = -HUGE_VAL;
    for (const SweepPoint& p : chart.points) {
        for (const Camera* c : cameras) {
            for (int slot = 0; p.ok && slot < kSlots; ++slot) {
                if (const std::optional<double> v = Value(q, (p.*(c->frames))[slot])) {
                    lo = std::min(lo, *v);
                    hi = std::max(hi, *v);
                }
            }
        }
    }
    if (lo > hi) {
        // A log axis has no place for 0, so an empty row is centred on 1 there.
        lo = hi = q.log ? 1 : 0;
    }
    WidenRange(lo, hi, q.log);
    if (q.log) {
        // Equal distances on a log axis are equal ratios, so the margin is a factor: 100..1000
        // becomes about 87..1150.
        lo /= 1.15;
        hi *= 1.15;
    } else {
        const double pad = (hi - lo) * 0.06;
        lo -= pad;
        hi += pad;
    }
}

void DrawXAxis(Svg& svg, const Axis& x, double bottom, bool labels, const std::string& label)
{
    // A sweep may run downwards, which leaves x.lo above x.hi. The ticks are computed on the
    // ordered range, while Map still puts the first value at the left.
    const double lo = std::min(x.lo, x.hi);
    const double hi = std::max(x.lo, x.hi);
    for (double t : LinearTicks(lo, hi, 5)) {
        svg.Line({x.Map(t), bottom}, {x.Map(t), bottom + 4}, kFrame);
        if (labels) {
            TextStyle style;
            style.size = 10;
            style.anchor = Anchor::kMiddle;
            svg.Text({x.Map(t), bottom + 15}, FormatNumber(t, 6), style);
        }
    }
    if (labels) {
        TextStyle style;
        style.anchor = Anchor::kMiddle;
        style.bold = true;
        svg.Text({(x.p0 + x.p1) / 2, bottom + 31}, label, style);
    }
}

void DrawYAxis(Svg& svg, const Axis& y, const Quantity& q, double left, double right, bool labels)
{
    const std::vector<double> ticks = q.log ? LogTicks(y.lo, y.hi, 6) : LinearTicks(y.lo, y.hi, 6);
    for (double t : ticks) {
        svg.Line({left, y.Map(t)}, {right, y.Map(t)}, kGrid);
        if (labels) {
            TextStyle style;
            style.size = 10;
            style.anchor = Anchor::kEnd;
            svg.Text({left - 5, y.Map(t) + 3.5}, q.tick(t), style);
        }
    }
}

// The line of one camera's slot through the steps; a step without a plan or without a value on
// the axis breaks it.
void DrawSeries(Svg& svg, const SweepChart& chart, const Camera& c, int slot, const Quantity& q, const Axis& x,
                const Axis& y)
{
    std::vector<Point> run;
    const bool marked = chart.points.size() <= kMarkedSteps;
    for (const SweepPoint& p : chart.points) {
        const std::optional<double> v = p.ok ? Value(q, (p.*(c.frames))[slot]) : std::nullopt;
        if (!v) {
            // A gap ends the current run, so the line never bridges a missing step. Gaps in a row,
            // or one at the start, pass an empty run here.
            svg.Polyline(run, c.stroke);
            run.clear();
            continue;
        }
        run.push_back({x.Map(p.x), y.Map(*v)});
        if (marked) {
            svg.Circle(run.back(), 2.4, c.stroke.color);
        }
    }
    svg.Polyline(run, c.stroke);
}

void DrawPanel(Svg& svg, const SweepChart& chart, const std::vector<const Camera*>& cameras, int row, int slot,
               double lo, double hi)
{
    const Quantity& q = kQuantities[row];
    const double left = kLeft + slot * (kPanelWidth + kGapX);
    const double top = kTop + row * (kPanelHeight + kGapY);
    const Axis x{chart.xFrom, chart.xTo, false, left, left + kPanelWidth};
    // The pixel ends are swapped because SVG's y grows downwards: lo belongs at the bottom edge of
    // the panel.
    Axis y{lo, hi, q.log, top + kPanelHeight, top};
    DrawYAxis(svg, y, q, left, left + kPanelWidth, slot == 0);
    svg.Rect(left, top, kPanelWidth, kPanelHeight, "none", &kFrame);
    // Tick numbers and the axis label go under the last row only; the panels above get bare tick
    // marks.
    DrawXAxis(svg, x, top + kPanelHeight, row == static_cast<int>(std::size(kQuantities)) - 1, chart.xLabel);
    for (const Camera* c : cameras) {
        DrawSeries(svg, chart, *c, slot, q, x, y);
    }
    if (row == 0) {
        TextStyle style;
        style.anchor = Anchor::kMiddle;
        style.bold = true;
        svg.Text({left + kPanelWidth / 2, top - 8}, "slot " + std::to_string(slot) + " " + SlotName(slot), style);
    }
    if (slot == 0) {
        TextStyle style;
        style.anchor = Anchor::kMiddle;
        style.rotate = -90;
        svg.Text({kLeft - 62, top + kPanelHeight / 2}, q.unit, style);
    }
}

void DrawHeading(Svg& svg, const SweepChart& chart, const std::vector<const Camera*>& cameras, double width)
{
    TextStyle title;
    title.size = 15;
    title.bold = true;
    svg.Text({kLeft, 24}, chart.title, title);
    TextStyle note;
    note.size = 11;
    // Notes sit at y 42, 57, 72 and 87; a fifth would land at 102, the baseline of the slot
    // titles.
    double y = 42;
    for (const std::string& line : chart.notes) {
        svg.Text({kLeft, y}, line, note);
        y += 15;
    }
    double x = width - 190;
    y = 22;
    for (const Camera& c : kCameras) {
        // `cameras` holds addresses of kCameras entries, so this loop must go by reference: a copy
        // would never be found.
        const bool drawn = std::find(cameras.begin(), cameras.end(), &c) != cameras.end();
        svg.Line({x, y - 4}, {x + 30, y - 4}, drawn ? c.stroke : kGrid);
        svg.Text({x + 38, y}, std::string(c.name) + (drawn ? "" : ": none"), note);
        y += 16;
    }
}

} // namespace

std::string DrawSweepChart(const SweepChart& chart)
{
    std::vector<const Camera*> cameras;
    for (const Camera& c : kCameras) {
        if (CameraTakesPart(chart, c)) {
            cameras.push_back(&c);
        }
    }
    const int rows = static_cast<int>(std::size(kQuantities));
    const double width = kLeft + kSlots * kPanelWidth + (kSlots - 1) * kGapX + 24;
    // The last 50 units hold the tick numbers, 15 below the bottom panels, and the axis label, 31
    // below.
    const double height = kTop + rows * kPanelHeight + (rows - 1) * kGapY + 50;
    Svg svg(width, height);
    DrawHeading(svg, chart, cameras, width);
    for (int row = 0; row < rows; ++row) {
        double lo = 0;
        double hi = 0;
        RowRange(chart, kQuantities[row], cameras, lo, hi);
        for (int slot = 0; slot < kSlots; ++slot) {
            DrawPanel(svg, chart, cameras, row, slot, lo, hi);
        }
    }
    return svg.Document();
}

} // namespace qelvoae

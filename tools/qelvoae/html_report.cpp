/*
 * Builds one self-contained HTML page from the captures of a corpus under one tuning or two.
 * HtmlReport turns the entries into JSON rows, writes the summary, an empty table skeleton and the
 * charts, and then embeds the rows and a script that fills the table, the pager and the detail
 * panel in the browser. The script reads the JSON by the keys and array positions the helpers here
 * write, so both must change together. An empty info.against means one tuning, which decides the
 * columns, the summary and whether comparison keys exist. The functions keep no state between
 * calls.
 */
#include "html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "capture_picture.h"
#include "cli.h"
#include "report.h"
#include "svg.h"

namespace qelvoae {

namespace {

using json = nlohmann::ordered_json;

// The colours of the two tunings in every chart and in the detail panel's frame marks.
const char* const kSideColours[2] = {"#1f5fa8", "#e36c0a"};
// Indexed by side, as kSideColours is. The script writes the same letters from its own 'AB'
// string, so a change here needs one there.
const char* const kSideNames[2] = {"A", "B"};
// The histogram the page draws: log counts in this many steps.
constexpr int kHistSteps = 99;

// ------------------------------------------------------------------ page data

// The slot's short name in the plan column: PREVIEW_FRAME -> P, SUPER_SHORT_FRAME -> SS ...
std::string ShortName(const PlanFrame& f)
{
    // Night frames are told apart by number, not by initials: slot 3 becomes "n3".
    if (f.camera == "night") {
        return "n" + std::to_string(f.slot);
    }
    // A letter is taken at the start of the name and after an underscore, so SUPER_SHORT_FRAME
    // gives "SSF" and LONG_FRAME gives "LF".
    std::string initials;
    bool start = true;
    for (char c : f.name) {
        if (start && c != '_') {
            initials += c;
        }
        start = c == '_';
    }
    // The last initial stands for the trailing FRAME and is dropped: "SSF" becomes "SS". A name
    // with a single initial keeps it, so that the label does not end up empty.
    initials = initials.size() > 1 ? initials.substr(0, initials.size() - 1) : initials; // "..._FRAME"
    return f.camera == "sub" ? "sub\u00a0" + initials : initials;
}

std::string Stops(int32_t evComp)
{
    char text[32];
    // evComp counts thousandths of a stop, so -1500 prints as "-1.50". The plus flag keeps the
    // sign on raised frames too, and zero prints as "+0.00".
    std::snprintf(text, sizeof(text), "%+.2f", evComp / 1000.0);
    return text;
}

// The plan in one cell: each frame's short name and EV in stops; SuperNight frames counted.
std::string PlanText(const CaptureSide& side)
{
    // A refused capture shows its error in the plan column, so the row stays in the table and
    // still says why it has no frames.
    if (!side.captured) {
        return "no plan: " + side.error;
    }
    std::string text;
    int night = 0;
    for (const PlanFrame& f : side.frames) {
        if (f.camera == "night") {
            ++night;
            continue;
        }
        // No-break spaces within a frame: a narrow cell wraps between frames only.
        text += (text.empty() ? "" : " ") + ShortName(f) + "\u00a0" + Stops(f.evComp);
    }
    // The night frames skipped in the loop come back as one count at the end: six of them add "+6
    // night", joined by a no-break space.
    return night > 0 ? text + " +" + std::to_string(night) + "\u00a0night" : text;
}

// Each bin's count on a log scale, 0 (empty) .. kHistSteps (the fullest bin).
json QuantisedHistogram(const std::vector<uint32_t>& hist)
{
    // max_element on an empty vector returns the end iterator, which must not be dereferenced,
    // hence the test. An empty histogram yields an empty array, and the script then leaves the
    // histogram out of the detail panel.
    const uint32_t most = hist.empty() ? 0 : *std::max_element(hist.begin(), hist.end());
    json steps = json::array();
    for (uint32_t c : hist) {
        // log1p maps a count of 0 to 0, where a plain logarithm has no value. With a fullest bin
        // of 999, a count of 9 gives 99 * ln 10 / ln 1000 = 33. When the fullest bin is 0 the
        // division would be 0 by 0, so the steps are set to 0 directly.
        steps.push_back(most == 0 ? 0 : static_cast<int>(std::lround(kHistSteps * std::log1p(c) / std::log1p(most))));
    }
    return steps;
}

double HistogramMean(const std::vector<uint32_t>& hist)
{
    // Weights each bin number by its count: counts 1, 0, 3 in bins 0, 1, 2 give 6 / 4 = 1.5. The
    // sums are doubles so that large pixel counts cannot wrap, and a histogram without pixels
    // gives 0 instead of a division by zero.
    double sum = 0;
    double n = 0;
    for (size_t bin = 0; bin < hist.size(); ++bin) {
        sum += static_cast<double>(bin) * hist[bin];
        n += hist[bin];
    }
    return n > 0 ? sum / n : 0;
}

// [camera, slot, name, EV, ISO, time, why, histogram position or null]
json FrameRow(const PlanFrame& f, const InputView& view)
{
    // Frames of the sub and night cameras keep a null position, as do main frames of an input
    // without a histogram. The script skips null positions when it draws frame marks over the
    // histogram, yet still lists those frames in the plan table.
    json at = nullptr;
    if (f.camera == "main" && !view.hist.empty()) {
        EVCompISOExpoTime frame{};
        frame.evComp = f.evComp;
        frame.iso = f.iso;
        frame.expoTime = f.expoTime;
        // Scaling by ten around the rounding keeps one decimal, so 131.27 is stored as 131.3,
        // which keeps the page data short.
        at = std::round(FrameMean(HistogramMean(view.hist), frame, view.iso, view.expoTime) * 10) / 10;
    }
    // The script reads these by position: 1 picks the mark's colour, 2 is the label, 3 to 5 fill
    // the plan table, 6 is the reason and 7 the place on the histogram. A new item belongs at the
    // end, or the script's indices must move with it.
    return {f.camera, f.slot, ShortName(f), f.evComp, f.iso, f.expoTime, f.why, at};
}

json SideJson(const CaptureSide& side, const InputView& view)
{
    json frames = json::array();
    for (const PlanFrame& f : side.frames) {
        frames.push_back(FrameRow(f, view));
    }
    // Pairs that start with a string make the JSON library build an object here, where FrameRow's
    // mixed list becomes an array. The short keys are repeated for every side of every row, so
    // they keep the page small; the script looks them up by these names.
    return {{"ok", side.captured}, {"e", side.error}, {"m", side.mode}, {"p", PlanText(side)}, {"fr", frames}};
}

json Triple(const PlanFrame& f, bool in)
{
    // A default-constructed json is null, which the script's frameCells shows as dashes. This
    // marks a slot that one side did not fill, as opposed to a frame whose values are zero.
    return in ? json{f.evComp, f.iso, f.expoTime} : json();
}

// [label, A [EV, ISO, time] or null, B ..., dEvComp or null, exposure ratio or null, changed]
json SlotRows(const InputComparison& c)
{
    json rows = json::array();
    for (const SlotChange& s : c.slots) {
        // A difference and a ratio need a frame on both sides. When one side lacks the slot both
        // stay null and the label is taken from the side that has it, so an added or dropped frame
        // still gets a row.
        const bool both = s.inA && s.inB;
        rows.push_back({ShortName(s.inA ? s.a : s.b), Triple(s.a, s.inA), Triple(s.b, s.inB),
                        both ? json(s.dEvComp) : json(), both ? json(s.ratio) : json(), s.changed});
    }
    return rows;
}

// The largest EV change of the input's changed slots, in stops; null when none moved.
json LargestStops(const InputComparison& c)
{
    json most = nullptr;
    for (const SlotChange& s : c.slots) {
        // The running value is kept in stops while dEvComp is in thousandths, so it is scaled back
        // before comparing. Sizes are compared but the sign is kept: changes of -250 and then
        // +1500 first give -0.25 and then 1.5. A slot filled on one side alone has no difference
        // to rank and is passed over.
        if (s.changed && s.inA && s.inB &&
            (most.is_null() || std::abs(s.dEvComp) > std::abs(most.get<double>()) * 1000)) {
            most = s.dEvComp / 1000.0;
        }
    }
    return most;
}

// The side whose measurements stand for the scene: the first that captured.
const CaptureSide* Measured(const CorpusEntry& e, int sides)
{
    // A comes before B, so B's measurements are used just when A has no capture. With neither
    // captured the result is null and RowJson writes null for luma and both shares.
    for (int t = 0; t < sides; ++t) {
        if (e.sides[t].captured) {
            return &e.sides[t];
        }
    }
    return nullptr;
}

json RowJson(const CorpusEntry& e, size_t index, int sides)
{
    // The index is the row's place in the entry list, not its place in the sorted table. The
    // detail panel looks an open row up as D.rows[i], so rows must be written in entry order and
    // none may be left out.
    json row = {{"i", index}, {"f", e.file}, {"k", e.kind}};
    json list = json::array();
    for (int t = 0; t < sides; ++t) {
        list.push_back(SideJson(e.sides[t], e.view));
    }
    row["s"] = list;
    const CaptureSide* m = Measured(e, sides);
    row["l"] = m != nullptr ? json(m->curLuma) : json();
    // Dividing by ten turns the stored ratio into the per cent the column heading promises: 125
    // becomes 12.5. The underRatio below is treated the same way.
    row["c"] = m != nullptr ? json(m->overRatio / 10.0) : json();
    row["d"] = m != nullptr ? json(m->underRatio / 10.0) : json();
    row["h"] = QuantisedHistogram(e.view.hist);
    row["t"] = e.view.thumbnail;
    // These keys exist just in a comparison. With one tuning the script finds ch undefined, which
    // counts as unchanged, and it does not build the columns that read the others.
    if (sides > 1) {
        row["ch"] = e.comparison.changed;
        row["fl"] = e.comparison.flags;
        row["x"] = LargestStops(e.comparison);
        row["sl"] = SlotRows(e.comparison);
    }
    return row;
}

// ------------------------------------------------------------------ charts

struct Series {
    const char* colour;
    std::string label;
    std::vector<Point> points;
};

std::string Inline(const Svg& svg)
{
    // Drops whatever the document holds before its svg element, since the chart is placed inside
    // an HTML body. A document without that element would make substr throw, as find would return
    // npos.
    const std::string doc = svg.Document();
    return doc.substr(doc.find("<svg"));
}

// Pixel edges of the plot area. SVG's y grows downwards, so bottom is the larger number. In a
// chart 290 high, the 40 below the plot hold the tick labels and the axis title, which
// DrawAxesFrame puts 15 and 32 under the frame.
struct Plot {
    double left = 56, right = 410, top = 64, bottom = 250;
};

// Expects y.p0 to be the lower edge and y.p1 the upper one in pixels, as the callers set them. The
// tick labels, the axis title and the height of the frame are computed from that order.
void DrawAxesFrame(Svg& svg, const Axis& x, const Axis& y, const std::string& xLabel, const std::string& yLabel)
{
    const Stroke grid{"#e4e4e4", 1, ""};
    TextStyle small;
    small.size = 10;
    small.anchor = Anchor::kEnd;
    for (double t : LinearTicks(y.lo, y.hi, 6)) {
        svg.Line({x.p0, y.Map(t)}, {x.p1, y.Map(t)}, grid);
        svg.Text({x.p0 - 4, y.Map(t) + 3.5}, FormatNumber(t, 3), small);
    }
    small.anchor = Anchor::kMiddle;
    // An x axis with equal ends has no scale. ChangeChart passes one on purpose and writes slot
    // names where the tick labels would go.
    for (double t : x.lo == x.hi ? std::vector<double>{} : LinearTicks(x.lo, x.hi, 6)) {
        svg.Line({x.Map(t), y.p0}, {x.Map(t), y.p0 + 4}, {"#888888", 1, ""});
        svg.Text({x.Map(t), y.p0 + 15}, FormatNumber(t, 3), small);
    }
    const Stroke frame{"#888888", 1, ""};
    // A rectangle starts at its top left corner, so it begins at y.p1 and its height is p0 - p1,
    // which is positive because p0 lies lower on the page.
    svg.Rect(x.p0, y.p1, x.p1 - x.p0, y.p0 - y.p1, "none", &frame);
    TextStyle label;
    label.anchor = Anchor::kMiddle;
    label.size = 11;
    svg.Text({(x.p0 + x.p1) / 2, y.p0 + 32}, xLabel, label);
    label.rotate = -90;
    svg.Text({x.p0 - 40, (y.p0 + y.p1) / 2}, yLabel, label);
}

void DrawLegend(Svg& svg, const std::vector<Series>& series, double right, double y)
{
    TextStyle style;
    style.size = 10.5;
    // Labels end beside their dot and grow to the left, so a longer one cannot run past the right
    // edge of the plot.
    style.anchor = Anchor::kEnd;
    for (const Series& s : series) {
        svg.Circle({right, y - 3.5}, 4, s.colour);
        svg.Text({right - 8, y}, s.label, style);
        y += 14;
    }
}

// A margin of a twentieth of the range on each side, so that no mark sits on the frame.
void Pad(double& lo, double& hi)
{
    // The margin is worked out before either end moves, so both get the same: 0..10 becomes
    // -0.5..10.5. A range of zero width would get no margin, which is why the callers run
    // WidenRange first.
    const double margin = (hi - lo) / 20;
    lo -= margin;
    hi += margin;
}

std::string Scatter(const std::string& title, const std::string& xLabel, const std::string& yLabel,
                    const std::vector<Series>& series)
{
    // The first point seeds all four limits and later ones stretch them. Starting from zeros
    // without the flag would force zero into the EV range and squeeze the dots together. With no
    // points the limits stay 0..0 and go to WidenRange like that.
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    bool any = false;
    for (const Series& s : series) {
        for (const Point& p : s.points) {
            xlo = any ? std::min(xlo, p.x) : p.x;
            xhi = any ? std::max(xhi, p.x) : p.x;
            ylo = any ? std::min(ylo, p.y) : p.y;
            yhi = any ? std::max(yhi, p.y) : p.y;
            any = true;
        }
    }
    // The share axis reaches down to zero even when the smallest share is larger, so charts of
    // different corpora begin at the same place. The EV axis follows the data instead.
    xlo = std::min(xlo, 0.0);
    WidenRange(xlo, xhi, false);
    WidenRange(ylo, yhi, false);
    Pad(xlo, xhi);
    Pad(ylo, yhi);
    const Plot plot;
    Svg svg(440, 290);
    TextStyle heading;
    heading.size = 13;
    heading.bold = true;
    svg.Text({plot.left, 20}, title, heading);
    const Axis x{xlo, xhi, false, plot.left, plot.right};
    // Bottom is passed before top, so that larger EV values map to smaller pixel numbers and
    // appear higher up.
    const Axis y{ylo, yhi, false, plot.bottom, plot.top};
    DrawAxesFrame(svg, x, y, xLabel, yLabel);
    for (const Series& s : series) {
        for (const Point& p : s.points) {
            svg.Circle({x.Map(p.x), y.Map(p.y)}, 2.6, s.colour);
        }
    }
    // Entries are 14 apart, so two of them stand at 34 and 48, clear of the title at 20 and of the
    // plot's top edge at 64.
    DrawLegend(svg, series, plot.right - 6, 34); // between the title and the plot
    return Inline(svg);
}

// A frame slot's EV, in stops, per input and side: the y of a scatter against a share.
std::vector<Series> EvAgainstShare(const std::vector<CorpusEntry>& entries, int sides, const char* slotName,
                                   int64_t CaptureSide::*share)
{
    // The pointer to member lets one function serve both charts: the caller passes underRatio or
    // overRatio and it is read from each side's own record. So one input can sit at different x
    // positions under A and B. A side without matching frames still gives a series, which keeps
    // its legend entry.
    std::vector<Series> series;
    for (int t = 0; t < sides; ++t) {
        Series s{kSideColours[t], sides > 1 ? std::string("tuning ") + kSideNames[t] : "inputs", {}};
        for (const CorpusEntry& e : entries) {
            const CaptureSide& side = e.sides[t];
            for (const PlanFrame& f : side.frames) {
                if (side.captured && f.camera == "main" && f.name == slotName) {
                    // Both values are scaled to the units on the axes: a ratio of 37 becomes 3.7
                    // per cent and an evComp of 500 becomes half a stop.
                    s.points.push_back({side.*share / 10.0, f.evComp / 1000.0});
                }
            }
        }
        series.push_back(s);
    }
    return series;
}

// Per slot, every input's EV change as a dot (spread sideways by input) over the quartile box.
std::string ChangeChart(const std::vector<CorpusEntry>& entries, const CorpusSummary& sum)
{
    // Starting both limits at zero keeps the no-change level inside the chart even when all slots
    // moved the same way. The distributions hold thousandths of a stop, hence the division by
    // 1000.
    double lo = 0, hi = 0;
    for (const SlotDistribution& d : sum.slots) {
        lo = std::min(lo, d.dEvComp.min / 1000);
        hi = std::max(hi, d.dEvComp.max / 1000);
    }
    WidenRange(lo, hi, false);
    Pad(lo, hi);
    // A slot gets about 52 units of width once the chart outgrows its minimum: six slots need 422
    // and stay at 440, seven widen it to 474.
    const double width = std::max(440.0, 110.0 + 52.0 * static_cast<double>(sum.slots.size()));
    Svg svg(width, 290);
    const Plot plot;
    TextStyle heading;
    heading.size = 13;
    heading.bold = true;
    svg.Text({plot.left, 20}, "EV change B - A per frame slot (stops)", heading);
    // Equal ends switch off the x ticks in DrawAxesFrame. Just the pixel ends p0 and p1 are used
    // below, to divide the width into one column per slot.
    const Axis x{0, 0, false, plot.left, width - 30};
    const Axis y{lo, hi, false, plot.bottom, plot.top};
    DrawAxesFrame(svg, x, y, "frame slot", "EV change (stops)");
    const double step = (x.p1 - x.p0) / std::max<double>(1, static_cast<double>(sum.slots.size()));
    TextStyle label;
    label.size = 10;
    label.anchor = Anchor::kMiddle;
    for (size_t i = 0; i < sum.slots.size(); ++i) {
        const SlotDistribution& d = sum.slots[i];
        // Adding a half puts the mark in the middle of its column: with a step of 60, slot 0 is
        // centred 30 from the left edge and slot 1 at 90.
        const double cx = x.p0 + step * (static_cast<double>(i) + 0.5);
        const Distribution& v = d.dEvComp;
        // The upper quartile has the smaller y, so the box starts there and its height is the
        // lower quartile's y minus the upper one's. Box and median line are drawn before the dots,
        // which would otherwise be covered.
        svg.Rect(cx - step * 0.3, y.Map(v.q3 / 1000), step * 0.6, y.Map(v.q1 / 1000) - y.Map(v.q3 / 1000), "#f3e1cf",
                 nullptr);
        svg.Line({cx - step * 0.3, y.Map(v.median / 1000)}, {cx + step * 0.3, y.Map(v.median / 1000)},
                 {"#7a3a00", 2, ""});
        size_t n = 0;
        std::string name;
        for (const CorpusEntry& e : entries) {
            for (const SlotChange& s : e.comparison.slots) {
                if (s.inA && s.inB && SlotGroup(s) == d.slot) {
                    // Spreads the dots over 13 positions so that equal changes do not hide each
                    // other. The counter runs 0 to 12 and repeats: dot 0 lies a quarter of a step
                    // left of the centre, dot 6 on it and dot 12 a quarter right. That stays
                    // within the box, which reaches 0.3 of a step each way.
                    const double jitter = (static_cast<double>(n++ % 13) / 12.0 - 0.5) * step * 0.5;
                    svg.Circle({cx + jitter, y.Map(s.dEvComp / 1000.0)}, 2.2, s.changed ? kSideColours[1] : "#999999");
                    // The column label comes from a frame found in the group, since d.slot serves
                    // as the key for matching and not as display text. Night frames share one word
                    // because their short names carry slot numbers.
                    name = s.camera == "night" ? "night" : ShortName(s.a);
                }
            }
        }
        svg.Text({cx, y.p0 + 15}, name, label);
    }
    return Inline(svg);
}

std::string Charts(const std::vector<CorpusEntry>& entries, const CorpusSummary& sum, int sides)
{
    std::string out = "<section id=\"charts\"><h2>Corpus</h2><div class=\"charts\">";
    out += Scatter("Long frame EV against the dark share", "dark share (% below the dark bin)", "LONG_FRAME EV (stops)",
                   EvAgainstShare(entries, sides, "LONG_FRAME", &CaptureSide::underRatio));
    out += Scatter("Short frame EV against the clipped share", "clipped share (% in bins 254, 255)",
                   "SHORT_FRAME EV (stops)", EvAgainstShare(entries, sides, "SHORT_FRAME", &CaptureSide::overRatio));
    // The change chart needs two sides and at least one slot distribution; without them there is
    // nothing to place on its axes.
    if (sides > 1 && !sum.slots.empty()) {
        out += ChangeChart(entries, sum);
    }
    return out + "</div></section>\n";
}

// ------------------------------------------------------------------ summary

std::string Cell(const std::string& text, bool number = false)
{
    // The text is escaped here, so callers pass plain text. Passing markup, or text that was
    // escaped before, would show the escape codes on the page.
    return std::string(number ? "<td class=\"num\">" : "<td>") + HtmlEscape(text) + "</td>";
}

std::string SlotChangeText(const SlotChange& s)
{
    char text[96];
    // A change of -333 with a ratio of 0.794 reads "-0.333 EV (-333/1000), exposure x0.794". The
    // raw thousandths are repeated so that the number can be matched with evComp values elsewhere.
    // snprintf cuts a text that is too long for the buffer instead of overrunning it.
    std::snprintf(text, sizeof(text), "%+.3f EV (%+d/1000), exposure x%.3f", s.dEvComp / 1000.0, s.dEvComp, s.ratio);
    return text;
}

std::string CompareSummary(const std::vector<CorpusEntry>& entries, const CorpusSummary& sum, const PageInfo& info)
{
    // The counts are taken ready-made from the summary, so it must have been computed from these
    // same entries. The threshold clause appears just when the page info carries a threshold text.
    std::string out = "<section id=\"summary\"><h2>Summary</h2><p class=\"headline\">" + std::to_string(sum.changed) +
                      " of " + std::to_string(sum.inputs) + " inputs changed; " + std::to_string(sum.flagged) +
                      " in mode, frame count or refusal; " + std::to_string(sum.failed) + " failed" +
                      (info.threshold.empty() ? "" : HtmlEscape("; changes below " + info.threshold + " EV ignored")) +
                      ".</p>\n";
    if (!sum.slots.empty()) {
        out += "<div class=\"tables\"><table class=\"small\" id=\"distribution\"><caption>EV change B - A per slot, "
               "stops</caption><tr><th>"
               "slot</th><th>inputs</th><th>min</th><th>q1</th><th>median</th><th>q3</th><th>max</th></tr>";
        for (const SlotDistribution& d : sum.slots) {
            const Distribution& v = d.dEvComp;
            out += "<tr>" + Cell(d.slot) + Cell(std::to_string(v.n), true);
            for (double q : {v.min, v.q1, v.median, v.q3, v.max}) {
                // A quartile can fall between two whole thousandths, so it is rounded before
                // FormatStops writes it: 332.5 becomes 333.
                out += Cell(FormatStops(std::lround(q)), true);
            }
            out += "</tr>";
        }
        out += "</table>\n";
    }
    if (!sum.largest.empty()) {
        out += "<table class=\"small\" id=\"largest\"><caption>Largest changes</caption><tr><th>input</th><th>slot"
               "</th><th>change</th></tr>";
        for (const LargestChange& l : sum.largest) {
            // l.entry is an index into this entry list, so the list must be the one the summary
            // was made from, in the same order. Sorting or filtering it in between would put the
            // wrong file names beside the changes.
            out += "<tr>" + Cell(entries[l.entry].file) + Cell(l.change.camera + " " + l.change.name) +
                   Cell(SlotChangeText(l.change)) + "</tr>";
        }
        out += "</table>\n";
    }
    // The enclosing div was opened under the same condition above. The two tests must stay alike,
    // or the page gets a stray closing tag or an unclosed block.
    return out + (sum.slots.empty() ? "" : "</div>") + "</section>\n";
}

std::string ReportSummary(const std::vector<CorpusEntry>& entries)
{
    // An ordered map lists the modes by name, so the same corpus gives the same sentence whatever
    // the order of its files.
    std::map<std::string, size_t> modes;
    size_t failed = 0;
    for (const CorpusEntry& e : entries) {
        // A failed input is counted under "no plan" as well as in failed. Two inputs in mode M and
        // one refused give "3 inputs, 1 without a plan; M 2, no plan 1".
        ++modes[e.sides[0].captured ? e.sides[0].mode : "no plan"];
        failed += e.sides[0].captured ? 0 : 1;
    }
    std::string text = std::to_string(entries.size()) + " inputs, " + std::to_string(failed) + " without a plan;";
    for (const auto& m : modes) {
        text += " " + m.first + " " + std::to_string(m.second) + ",";
    }
    // Removes the comma after the last mode. With no entries the loop adds nothing and the
    // semicolon goes instead, so the sentence ends cleanly before the full stop either way.
    text.pop_back();
    return "<section id=\"summary\"><h2>Summary</h2><p class=\"headline\">" + HtmlEscape(text) + ".</p></section>\n";
}

// ------------------------------------------------------------------ the page

const char* const kStyle = R"CSS(
body{font:13px/1.4 "DejaVu Sans",Arial,sans-serif;color:#222;margin:0 18px 24px}
h1{font-size:19px;margin:14px 0 4px}h2{font-size:15px;margin:14px 0 6px}
.tunings{color:#444;margin:0}.tunings b{color:#222}.headline{font-size:14px;font-weight:bold}
.charts{display:flex;flex-wrap:wrap;gap:10px}.charts svg{border:1px solid #ddd}
table{border-collapse:collapse}th,td{padding:2px 7px;border-bottom:1px solid #e6e6e6;text-align:left;vertical-align:top}
td.num,th.num{text-align:right;font-variant-numeric:tabular-nums}caption{text-align:left;font-weight:bold;padding:4px 0}
table.small{margin:4px 24px 8px 0;display:inline-table}
#main{display:flex;gap:18px;align-items:flex-start}#list{flex:1 1 auto;min-width:0;overflow-x:auto}
#inputs th{cursor:pointer;background:#f2f2f2;position:sticky;top:0;white-space:nowrap}
#inputs th[aria-sort=ascending]::after{content:" \25B2"}#inputs th[aria-sort=descending]::after{content:" \25BC"}
#inputs tbody tr{cursor:pointer}#inputs tbody tr:hover{background:#f4f8fd}
#inputs tr.changed td:first-child{border-left:4px solid #e36c0a}#inputs tr.changed{background:#fff6ee}
#inputs tr.open{outline:2px solid #1f5fa8}#inputs td{white-space:nowrap}#inputs td.wrap{white-space:normal;min-width:9em}
.tables{display:flex;flex-wrap:wrap;gap:0 24px;align-items:flex-start}
.controls{margin:6px 0;display:flex;gap:12px;align-items:center;flex-wrap:wrap}
#detail{flex:0 0 380px;position:sticky;top:8px;border:1px solid #ccc;padding:8px 12px;background:#fcfcfc}
#detail h2{overflow-wrap:anywhere}#detail img{display:block;margin:4px 0;border:1px solid #ccc}
#detail ul{padding-left:18px;margin:4px 0}.error{color:#b00020}.muted{color:#666}
)CSS";

// Builds the table, the pager and the detail panel from the data element; the URL fragment holds
// the view (#sort=KEY or -KEY, mode=, changed=, q=, page=, open=), so a view can be bookmarked and
// a test can script one: the fragment's sort clicks the column's header as a user would.
const char* const kScript = R"JS(
(function () {
'use strict';
var blocked = 0;
document.addEventListener('securitypolicyviolation', function () { document.body.setAttribute('data-blocked', ++blocked); });
var D = JSON.parse(document.getElementById('qae-data').textContent);
var two = D.tunings.length > 1, PER = D.perPage;
var SLOT = ['#9467bd', '#17becf', '#2ca02c', '#000000', '#ff7f0e'];
var st = {sort: '', desc: false, mode: '', changed: '', q: '', page: 0, open: -1};
function el(tag, text, cls) { var e = document.createElement(tag); if (text !== undefined) e.textContent = text; if (cls) e.className = cls; return e; }
function svgEl(tag, attrs) { var e = document.createElementNS('http://www.w3.org/2000/svg', tag); for (var k in attrs) e.setAttribute(k, attrs[k]); return e; }
function side(r, t) { return r.s[t]; }
function num(v, d, sign) { if (v === null || v === undefined) return '\u2013'; var s = v.toFixed(d); return sign && v > 0 ? '+' + s : s; }
var C = [{k: 'idx', t: '#', n: 1, v: function (r) { return r.i + 1; }},
         {k: 'input', t: 'input', v: function (r) { return r.f; }, f: function (v) { return v.slice(v.lastIndexOf('/') + 1); }},
         {k: 'kind', t: 'kind', v: function (r) { return r.k; }}];
[0, 1].slice(0, D.tunings.length).forEach(function (t) {
  C.push({k: two ? 'mode' + 'AB'[t] : 'mode', t: two ? 'mode ' + 'AB'[t] : 'mode', v: function (r) { return side(r, t).m; }});
});
C.push({k: 'luma', t: 'luma', n: 1, v: function (r) { return r.l; }, f: function (v) { return num(v, 0); }},
       {k: 'clip', t: 'clipped %', n: 1, v: function (r) { return r.c; }, f: function (v) { return num(v, 1); }},
       {k: 'dark', t: 'dark %', n: 1, v: function (r) { return r.d; }, f: function (v) { return num(v, 1); }});
if (!two) C.push({k: 'frames', t: 'frames', n: 1, v: function (r) { return side(r, 0).fr.length; }});
[0, 1].slice(0, D.tunings.length).forEach(function (t) {
  C.push({k: two ? 'plan' + 'AB'[t] : 'plan', t: two ? 'plan ' + 'AB'[t] : 'plan (EV in stops)', w: 1, v: function (r) { return side(r, t).p; }});
});
// The largest change sorts by its size, whichever way it went.
if (two) C.push({k: 'change', t: 'largest change (EV)', n: 1, v: function (r) { return r.x; }, s: function (r) { return r.x === null ? null : Math.abs(r.x); }, f: function (v) { return num(v, 3, true); }},
                {k: 'changed', t: 'changed', v: function (r) { return r.ch ? (r.fl.length ? r.fl.join(', ') : 'plan') : ''; }});
function col(k) { for (var i = 0; i < C.length; ++i) if (C[i].k === k) return C[i]; return null; }
function order(c, a, b) {
  var key = c.s || c.v, x = key(a), y = key(b), nx = x === null || x === undefined, ny = y === null || y === undefined;
  if (nx || ny) return nx === ny ? a.i - b.i : (nx ? 1 : -1);
  var o = c.n ? x - y : String(x).localeCompare(String(y));
  return (st.desc ? -o : o) || a.i - b.i;
}
function visible() {
  var q = st.q.toLowerCase();
  var list = D.rows.filter(function (r) {
    return (!st.mode || r.s.some(function (s) { return s.m === st.mode; })) &&
           (!st.changed || (st.changed === 'changed') === !!r.ch) && (!q || r.f.toLowerCase().indexOf(q) >= 0);
  });
  var c = col(st.sort);
  if (c) list.sort(function (a, b) { return order(c, a, b); });
  return list;
}
function writeHash() {
  var p = [];
  if (st.sort) p.push('sort=' + (st.desc ? '-' : '') + st.sort);
  ['mode', 'changed', 'q'].forEach(function (k) { if (st[k]) p.push(k + '=' + encodeURIComponent(st[k])); });
  if (st.page) p.push('page=' + (st.page + 1));
  if (st.open >= 0) p.push('open=' + st.open);
  try { history.replaceState(null, '', '#' + p.join('&')); } catch (e) { /* a browser that refuses it on file: */ }
}
function render() {
  var list = visible(), pages = Math.max(1, Math.ceil(list.length / PER));
  st.page = Math.min(Math.max(st.page, 0), pages - 1);
  var body = document.getElementById('rows');
  body.textContent = '';
  list.slice(st.page * PER, (st.page + 1) * PER).forEach(function (r) {
    var tr = el('tr');
    tr.setAttribute('data-index', r.i);
    if (r.ch) tr.classList.add('changed');
    if (r.i === st.open) tr.classList.add('open');
    C.forEach(function (c) {
      var v = c.v(r), td = el('td', c.f ? c.f(v) : (v === null ? '\u2013' : String(v)), c.n ? 'num' : (c.w ? 'wrap' : ''));
      if (c.k === 'input') td.title = r.f;
      tr.appendChild(td);
    });
    tr.addEventListener('click', function () { st.open = r.i; update(); });
    body.appendChild(tr);
  });
  document.querySelectorAll('#inputs th').forEach(function (th) {
    if (th.getAttribute('data-key') === st.sort) th.setAttribute('aria-sort', st.desc ? 'descending' : 'ascending');
    else th.removeAttribute('aria-sort');
  });
  var from = list.length ? st.page * PER + 1 : 0, to = Math.min(list.length, (st.page + 1) * PER);
  document.getElementById('count').textContent = 'rows ' + from + '\u2013' + to + ' of ' + list.length + ' shown (' + D.rows.length + ' inputs), page ' + (st.page + 1) + ' of ' + pages;
  document.getElementById('prev').disabled = st.page === 0;
  document.getElementById('next').disabled = st.page >= pages - 1;
  detail(st.open);
}
function update() { writeHash(); render(); }
function histogram(r) {
  var W = 400, H = 170, L = 34, R = 392, T = 22, B = 140, bw = (R - L) / 256;
  var s = svgEl('svg', {width: W, height: H, viewBox: '0 0 ' + W + ' ' + H, 'class': 'hist'});
  s.appendChild(svgEl('rect', {x: L, y: T, width: R - L, height: B - T, fill: 'none', stroke: '#999'}));
  var d = '', clip = '';
  r.h.forEach(function (q, bin) { if (q) { var seg = 'M' + (L + (bin + 0.5) * bw).toFixed(1) + ' ' + B + 'V' + (B - q * (B - T) / 100).toFixed(1); if (bin >= 254) clip += seg; else d += seg; } });
  s.appendChild(svgEl('path', {d: d || 'M0 0', stroke: '#8a8a8a', 'stroke-width': bw.toFixed(2)}));
  s.appendChild(svgEl('path', {d: clip || 'M0 0', stroke: '#d62728', 'stroke-width': bw.toFixed(2)}));
  r.s.forEach(function (sd, t) {
    sd.fr.forEach(function (f) {
      if (f[7] === null) return;
      var x = L + Math.min(Math.max(f[7], 0), 256) * bw, c = SLOT[f[1]] || '#444';
      s.appendChild(svgEl('line', {x1: x, x2: x, y1: T - 2, y2: B, stroke: c, 'stroke-width': 1.8, 'stroke-dasharray': t ? '4,3' : ''}));
      var tx = svgEl('text', {x: x + 2, y: T - 6 + t * 0, 'font-size': 9, fill: c, transform: t ? 'translate(0,' + (B - T + 26) + ')' : ''});
      tx.textContent = (two ? 'AB'[t] + ' ' : '') + f[2];
      s.appendChild(tx);
    });
  });
  [0, 64, 128, 192, 255].forEach(function (v) { var t = svgEl('text', {x: L + v * bw, y: B + 12, 'font-size': 9, 'text-anchor': 'middle', fill: '#555'}); t.textContent = v; s.appendChild(t); });
  return s;
}
function frameCells(tr, f) { [f ? num(f[0] / 1000, 3, true) : '\u2013', f ? f[1] : '\u2013', f ? f[2] : '\u2013'].forEach(function (v) { tr.appendChild(el('td', String(v), 'num')); }); }
function planTable(r) {
  var t = el('table', undefined, 'small plan'), head = el('tr');
  (two ? ['frame', 'EV A', 'ISO A', 'time A (\u00b5s)', 'EV B', 'ISO B', 'time B (\u00b5s)', '\u0394EV', 'B/A'] : ['frame', 'EV', 'ISO', 'time (\u00b5s)']).forEach(function (h) { head.appendChild(el('th', h)); });
  t.appendChild(head);
  if (two) r.sl.forEach(function (s) {
    var tr = el('tr', undefined, s[5] ? 'changed' : ''); tr.appendChild(el('td', s[0]));
    frameCells(tr, s[1]); frameCells(tr, s[2]);
    tr.appendChild(el('td', s[3] === null ? '\u2013' : num(s[3] / 1000, 3, true), 'num'));
    tr.appendChild(el('td', s[4] === null ? '\u2013' : s[4].toFixed(3), 'num'));
    t.appendChild(tr);
  });
  else side(r, 0).fr.forEach(function (f) { var tr = el('tr'); tr.appendChild(el('td', f[2])); frameCells(tr, [f[3], f[4], f[5]]); t.appendChild(tr); });
  return t;
}
function detail(i) {
  var box = document.getElementById('detail');
  box.textContent = '';
  box.hidden = !(i >= 0 && i < D.rows.length);
  if (box.hidden) return;
  var r = D.rows[i];
  box.appendChild(el('h2', r.f));
  box.appendChild(el('p', r.k + ', luma ' + num(r.l, 0) + ', clipped ' + num(r.c, 1) + ' %, dark ' + num(r.d, 1) + ' %', 'muted'));
  if (r.t) { var img = el('img'); img.src = r.t; img.alt = 'thumbnail'; box.appendChild(img); }
  if (r.h.length) { box.appendChild(histogram(r)); box.appendChild(el('p', 'Each frame stands where its exposure moves the scene\u2019s mean luma' + (two ? ' (A solid, B dashed).' : '.'), 'muted')); }
  r.s.forEach(function (s, t) { if (!s.ok) box.appendChild(el('p', (two ? 'AB'[t] + ': ' : '') + 'no plan: ' + s.e, 'error')); });
  box.appendChild(planTable(r));
  r.s.forEach(function (s, t) {
    var whys = s.fr.filter(function (f) { return f[6]; });
    if (!whys.length) return;
    box.appendChild(el('h3', two ? 'Why, under ' + 'AB'[t] : 'Why'));
    var ul = el('ul');
    whys.forEach(function (f) { ul.appendChild(el('li', f[6])); });
    box.appendChild(ul);
  });
}
function build() {
  var head = document.getElementById('head');
  C.forEach(function (c) {
    var th = el('th', c.t, c.n ? 'num' : '');
    th.setAttribute('data-key', c.k);
    th.addEventListener('click', function () { if (st.sort === c.k) st.desc = !st.desc; else { st.sort = c.k; st.desc = false; } st.page = 0; update(); });
    head.appendChild(th);
  });
  var modes = {};
  D.rows.forEach(function (r) { r.s.forEach(function (s) { if (s.m) modes[s.m] = 1; }); });
  var sel = document.getElementById('mode');
  Object.keys(modes).sort().forEach(function (m) { var o = el('option', m); o.value = m; sel.appendChild(o); });
  document.getElementById('changedFilter').hidden = !two;
  [['mode', 'change'], ['changed', 'change'], ['q', 'input']].forEach(function (p) {
    document.getElementById(p[0]).addEventListener(p[1], function (e) { st[p[0]] = e.target.value; st.page = 0; update(); });
  });
  document.getElementById('prev').addEventListener('click', function () { st.page--; update(); });
  document.getElementById('next').addEventListener('click', function () { st.page++; update(); });
}
function readHash() {
  var h = {};
  location.hash.slice(1).split('&').forEach(function (p) { var i = p.indexOf('='); if (i > 0) h[p.slice(0, i)] = decodeURIComponent(p.slice(i + 1)); });
  ['mode', 'changed', 'q'].forEach(function (k) { if (h[k]) { st[k] = h[k]; document.getElementById(k).value = h[k]; } });
  if (h.sort) {
    var th = col(h.sort.replace(/^-/, '')) && document.querySelector('#inputs th[data-key="' + h.sort.replace(/^-/, '') + '"]');
    if (th) { th.click(); if (h.sort.charAt(0) === '-') th.click(); }
  }
  if (h.page) st.page = parseInt(h.page, 10) - 1 || 0;
  if (h.open !== undefined) st.open = parseInt(h.open, 10);
}
build();
readHash();
update();
document.body.setAttribute('data-resources', performance.getEntriesByType('resource').length);
document.body.setAttribute('data-blocked', blocked);
document.body.setAttribute('data-ready', '1');
})();
)JS";

std::string Header(const PageInfo& info, size_t inputs)
{
    // The same test as in HtmlReport, so heading and body agree on whether the page is a report or
    // a comparison.
    const bool two = !info.against.empty();
    std::string out = "<header><h1>" + std::string(two ? "qelvoae compare" : "qelvoae report") + ": " +
                      std::to_string(inputs) + " inputs</h1><p class=\"tunings\">";
    // The tuning texts come from the caller and may hold characters with a meaning in HTML, so
    // they are escaped before being put between the bold tags.
    out += two ? "A <b>" + HtmlEscape(info.tuning) + "</b> against B <b>" + HtmlEscape(info.against) + "</b>"
               : "tuning <b>" + HtmlEscape(info.tuning) + "</b>";
    return out + " &middot; qelvoae " + kToolVersion + ", libQelvoAEV2 " + std::to_string(QAE_LIBRARY_VERSION) +
           "</p></header>\n";
}

// The empty frame that the script fills. The script finds these elements by id, and it also uses
// the ids mode, changed and q as the names of its state fields and of the keys in the URL
// fragment. Renaming one here without the script would break the filter and its bookmarks.
const char* const kTable = R"HTML(<section id="main"><div id="list"><h2>Inputs</h2>
<div class="controls"><label>mode <select id="mode"><option value="">all</option></select></label>
<label id="changedFilter">show <select id="changed"><option value="">all</option><option value="changed">changed</option><option value="unchanged">unchanged</option></select></label>
<label>name <input id="q" type="search" size="24"></label>
<button id="prev" type="button">&larr; previous</button><button id="next" type="button">next &rarr;</button><span id="count"></span></div>
<table id="inputs"><thead><tr id="head"></tr></thead><tbody id="rows"></tbody></table>
<noscript><p>The table and the detail panel need JavaScript.</p></noscript></div>
<aside id="detail" hidden></aside></section>
)HTML";

} // namespace

std::string HtmlEscape(const std::string& text)
{
    // The XML escaping already used for the charts serves for HTML text too, so both kinds of
    // output follow one rule.
    return XmlEscape(text);
}

std::string ScriptSafeJson(const std::string& text)
{
    // A file name holding a closing script tag would end the data element early, because the HTML
    // parser looks for that tag before any JSON is read. In JSON text these three characters can
    // occur just inside strings, where a unicode escape is legal, and JSON.parse turns it back
    // into the same character. The other bytes are copied as they are, so UTF-8 text survives.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c == '<' ? "\\u003c" : (c == '>' ? "\\u003e" : (c == '&' ? "\\u0026" : std::string(1, c)));
    }
    return out;
}

std::string HtmlReport(const PageInfo& info, const std::vector<CorpusEntry>& entries, const CorpusSummary& sum)
{
    const int sides = info.against.empty() ? 1 : 2;
    json rows = json::array();
    // One row per entry, in order and with its own index, because the script opens a detail by its
    // position in this array.
    for (size_t i = 0; i < entries.size(); ++i) {
        rows.push_back(RowJson(entries[i], i, sides));
    }
    // json::array makes this an array even with a single tuning, which the script relies on: it
    // takes the array's length to choose between report and comparison.
    json tunings = json::array({info.tuning});
    if (sides > 1) {
        tunings.push_back(info.against);
    }
    const json data = {{"tunings", tunings}, {"perPage", kRowsPerPage}, {"rows", rows}};
    // The policy lets the page use inline styles, inline scripts and data: images and nothing from
    // outside, so it works as a single file. A thumbnail must therefore be a data: URL to show up,
    // and a font or script added by link would be refused. The script counts such refusals in the
    // body's data-blocked attribute.
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
                       "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" +
                       std::string(sides > 1 ? "qelvoae compare" : "qelvoae report") + "</title>\n<style>" + kStyle +
                       "</style></head>\n<body>\n";
    page += Header(info, entries.size());
    page += sides > 1 ? CompareSummary(entries, sum, info) : ReportSummary(entries);
    page += kTable;
    // The charts are drawn here as finished SVG, so unlike the table they can be seen without
    // JavaScript.
    page += Charts(entries, sum, sides);
    // The JSON type keeps the browser from running this element as code; the script reads its
    // text. With the replace handler, bytes that are not valid UTF-8, as a file name may contain,
    // become replacement characters, where the default handler would throw and no page would be
    // written.
    page += "<script type=\"application/json\" id=\"qae-data\">" +
            ScriptSafeJson(data.dump(-1, ' ', false, json::error_handler_t::replace)) + "</script>\n";
    // The script comes last because it runs as soon as it is parsed and looks up the data element
    // and the table skeleton at once. Placed before them it would find nothing.
    page += std::string("<script>") + kScript + "</script>\n</body></html>\n";
    return page;
}

} // namespace qelvoae

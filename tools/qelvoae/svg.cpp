/*
 * Builds an SVG document as one growing string and works out the ranges, ticks and labels of chart
 * axes. Drawing calls append finished elements to the body, so later shapes cover earlier ones,
 * and Document wraps that body in the page header and closing tag. WidenRange belongs before the
 * tick and mapping calls, because the logarithmic ones need a range above 0.
 */
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qelvoae {

namespace {

// Rounds to two decimals, then strips trailing zeros and a bare point: 12.50 becomes "12.5" and
// 100.00 becomes "100", since the point stops the stripping before the integer's own zeros.
std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", v);
    std::string s = text;
    while (!s.empty() && s.back() == '0') {
        s.pop_back();
    }
    if (!s.empty() && s.back() == '.') {
        s.pop_back();
    }
    // A small negative such as -0.001 prints as "-0.00" and is stripped to "-0".
    return s == "-0" ? "0" : s;
}

std::string StrokeAttributes(const Stroke& stroke)
{
    std::string a = " stroke=\"" + XmlEscape(stroke.color) + "\" stroke-width=\"" + Num(stroke.width) + "\"";
    return stroke.dash.empty() ? a : a + " stroke-dasharray=\"" + XmlEscape(stroke.dash) + "\"";
}

const char* AnchorName(Anchor a)
{
    return a == Anchor::kStart ? "start" : (a == Anchor::kMiddle ? "middle" : "end");
}

// The step between ticks: 1, 2 or 5 times a power of ten, the smallest that needs at most `most`.
double NiceStep(double lo, double hi, int most)
{
    // For 0..100 and at most 6 ticks the raw step is 16.67, so the power starts at 10; step 10
    // gives 11 ticks, step 20 gives 6 and is returned.
    const double raw = (hi - lo) / std::max(1, most);
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (;; power *= 10) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double step = m * power;
            // The tolerance keeps an end tick whose division lands a hair off a whole number.
            const double count = std::floor(hi / step + 1e-9) - std::ceil(lo / step - 1e-9) + 1;
            if (count <= most) {
                return step;
            }
        }
    }
}

} // namespace

Svg::Svg(double width, double height) : width_(width), height_(height)
{
    Rect(0, 0, width, height, "#ffffff");
}

void Svg::Rect(double x, double y, double w, double h, const std::string& fill, const Stroke* outline)
{
    // SVG does not allow a negative width or height, so both are cut off at 0.
    body_ += "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(std::max(0.0, w)) + "\" height=\"" +
             Num(std::max(0.0, h)) + "\" fill=\"" + XmlEscape(fill) + "\"" +
             (outline != nullptr ? StrokeAttributes(*outline) : std::string()) + "/>\n";
}

void Svg::Line(Point a, Point b, const Stroke& stroke)
{
    body_ += "<line x1=\"" + Num(a.x) + "\" y1=\"" + Num(a.y) + "\" x2=\"" + Num(b.x) + "\" y2=\"" + Num(b.y) + "\"" +
             StrokeAttributes(stroke) + "/>\n";
}

void Svg::Polyline(const std::vector<Point>& points, const Stroke& stroke)
{
    if (points.size() < 2) {
        return;
    }
    std::string list;
    for (const Point& p : points) {
        list += (list.empty() ? "" : " ") + Num(p.x) + "," + Num(p.y);
    }
    body_ += "<polyline points=\"" + list + "\" fill=\"none\"" + StrokeAttributes(stroke) + "/>\n";
}

void Svg::Circle(Point centre, double r, const std::string& fill)
{
    body_ += "<circle cx=\"" + Num(centre.x) + "\" cy=\"" + Num(centre.y) + "\" r=\"" + Num(r) + "\" fill=\"" +
             XmlEscape(fill) + "\"/>\n";
}

void Svg::Text(Point at, const std::string& text, const TextStyle& style)
{
    std::string attributes = " x=\"" + Num(at.x) + "\" y=\"" + Num(at.y) + "\" font-size=\"" + Num(style.size) +
                             "\" text-anchor=\"" + AnchorName(style.anchor) + "\" fill=\"" + XmlEscape(style.color) +
                             "\"";
    if (style.bold) {
        attributes += " font-weight=\"bold\"";
    }
    if (style.halo) {
        // The paint order puts the white stroke under the fill; otherwise it would eat into the
        // letters.
        attributes += " stroke=\"#ffffff\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\"";
    }
    if (style.rotate != 0) {
        attributes += " transform=\"rotate(" + Num(style.rotate) + " " + Num(at.x) + " " + Num(at.y) + ")\"";
    }
    body_ += "<text" + attributes + ">" + XmlEscape(text) + "</text>\n";
}

std::string Svg::Document() const
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           Num(width_) + "\" height=\"" + Num(height_) + "\" viewBox=\"0 0 " + Num(width_) + " " + Num(height_) +
           "\" font-family=\"DejaVu Sans, Liberation Sans, Arial, sans-serif\">\n" + body_ + "</svg>\n";
}

std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // The unsigned cast keeps UTF-8 bytes from 0x80 up out of the control range where char
            // is signed.
            const bool control = static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
            out.push_back(control ? '?' : c);
        }
    }
    return out;
}

// Interpolates between the end pixels, on the logarithms for a log axis: with 1..100 on pixels
// 0..200, 10 lands on 100. p0 may exceed p1, which turns the axis round. Values outside the range
// map outside the pixels, and an empty range maps to the middle.
double Axis::Map(double v) const
{
    const double a = log ? std::log10(lo) : lo;
    const double b = log ? std::log10(hi) : hi;
    const double x = log ? std::log10(v) : v;
    return b == a ? (p0 + p1) / 2 : p0 + (x - a) / (b - a) * (p1 - p0);
}

void WidenRange(double& lo, double& hi, bool log)
{
    // The log repair comes first, since halving and doubling only work above 0: 0..0 becomes 1..1
    // and then 0.5..2.
    if (log) {
        lo = lo > 0 ? lo : 1;
        hi = hi >= lo ? hi : lo;
    }
    if (hi > lo) {
        return;
    }
    if (log) {
        lo /= 2;
        hi *= 2;
    } else {
        lo -= 1;
        hi += 1;
    }
}

std::vector<double> LinearTicks(double lo, double hi, int most)
{
    if (!(hi > lo)) {
        return {lo};
    }
    const double step = NiceStep(lo, hi, std::max(2, most));
    std::vector<double> ticks;
    for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step) {
        // Repeated adding can miss zero by a rounding error, which would show up in the label.
        ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
    }
    return ticks;
}

std::vector<double> LogTicks(double lo, double hi, int most)
{
    std::vector<double> ticks;
    // Tries the dense set first: 100..10000 gives 7 ticks at 1, 2 and 5, so a limit of 6 leaves
    // 100, 1000 and 10000.
    for (const std::vector<double>& multiples : {std::vector<double>{1, 2, 5}, std::vector<double>{1}}) {
        ticks.clear();
        // Starts at the power of ten at or below lo, so that for lo = 30 the tick 50 is still
        // found.
        for (double power = std::pow(10.0, std::floor(std::log10(lo))); power <= hi; power *= 10) {
            for (double m : multiples) {
                const double t = m * power;
                if (t >= lo * (1 - 1e-9) && t <= hi * (1 + 1e-9)) {
                    ticks.push_back(t);
                }
            }
        }
        if (static_cast<int>(ticks.size()) <= most) {
            break;
        }
    }
    // Within less than a step of 1, 2, 5: round numbers of the linear kind label the axis.
    return ticks.size() < 2 ? LinearTicks(lo, hi, most) : ticks;
}

std::string FormatNumber(double v, int digits)
{
    char text[40];
    // Large values switch to an exponent: 1234567 at 6 digits gives "1.23457e+06".
    std::snprintf(text, sizeof(text), "%.*g", digits, v);
    return text;
}

// The unit is chosen before rounding, so 999.99 stays in microseconds and reads "1000 µs".
std::string FormatMicroseconds(double us)
{
    if (us >= 1e6) {
        return FormatNumber(us / 1e6, 4) + " s";
    }
    if (us >= 1e3) {
        return FormatNumber(us / 1e3, 4) + " ms";
    }
    return FormatNumber(us, 4) + " \u00b5s";
}

} // namespace qelvoae

// A small SVG writer and the axis arithmetic of the tool's charts: enough for lines, bars, marks
// and labels, with every text escaped so that file names and field names cannot break the XML.
#ifndef QELVOAE_TOOL_SVG_H
#define QELVOAE_TOOL_SVG_H

#include <string>
#include <vector>

namespace qelvoae {

struct Point {
    double x;
    double y;
};

struct Stroke {
    std::string color = "#000000";
    double width = 1;
    std::string dash; // SVG stroke-dasharray, "" for a solid line
};

enum class Anchor { kStart, kMiddle, kEnd };

struct TextStyle {
    double size = 11;
    Anchor anchor = Anchor::kStart;
    std::string color = "#222222";
    bool bold = false;
    double rotate = 0; // degrees, about the text's anchor point
    bool halo = false; // a white outline, so that the text reads over lines and bars
};

class Svg {
public:
    // A white page of this size, in pixels.
    Svg(double width, double height);

    void Rect(double x, double y, double w, double h, const std::string& fill, const Stroke* outline = nullptr);
    void Line(Point a, Point b, const Stroke& stroke);
    // Nothing for fewer than two points.
    void Polyline(const std::vector<Point>& points, const Stroke& stroke);
    void Circle(Point centre, double r, const std::string& fill);
    void Text(Point at, const std::string& text, const TextStyle& style = TextStyle());
    // The whole document, with the XML declaration.
    std::string Document() const;

private:
    double width_;
    double height_;
    std::string body_;
};

// &, <, >, " and ' as entities; bytes below 0x20 other than tab and line breaks, which XML does not
// allow, as '?'.
std::string XmlEscape(const std::string& text);

// A value axis drawn from pixel `p0` (at `lo`) to `p1` (at `hi`), linear or logarithmic.
struct Axis {
    double lo;
    double hi;
    bool log;
    double p0;
    double p1;

    double Map(double v) const;
};

// `lo` and `hi` widened so that an axis can be drawn: an empty range around its value (by 1 on a
// linear axis, a factor 2 on a log one), a log range kept above 0.
void WidenRange(double& lo, double& hi, bool log);

// Round tick values (1, 2 or 5 times a power of ten apart) covering [lo, hi], at most `most` of them.
std::vector<double> LinearTicks(double lo, double hi, int most);
// Ticks at 1, 2 and 5 times the powers of ten within [lo, hi] (lo > 0); only the powers of ten
// when those alone would be too many; linear ticks when fewer than two such values fall within.
std::vector<double> LogTicks(double lo, double hi, int most);

// A number in at most `digits` significant digits, without trailing zeros.
std::string FormatNumber(double v, int digits = 6);
// A duration in microseconds as "250 µs", "12.5 ms" or "2 s".
std::string FormatMicroseconds(double us);

} // namespace qelvoae

#endif

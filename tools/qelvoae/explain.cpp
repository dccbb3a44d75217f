/*
 * Turns the log lines of one capture into an account of why each frame of the exposure plan came
 * out as it did, or why the capture was refused. RecordCapture collects the lines through the
 * HiLog sink. Explain takes them in logged order: FindRecord picks the table entry whose printf
 * format fits a text, and that entry's handler reads the values captured from it. The handlers
 * share one Builder, where early records leave state such as the mode, the stagger flag and the
 * base exposure for later ones, so the order of the records matters. Their steps gather in a
 * decision list and in one chain per frame slot, from which Summarise picks a closing sentence.
 * The tuning serves to name the key behind a logged number, and CompareFormats tells where the
 * table and the library's own formats have drifted apart.
 */
#include "explain.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "hilog_ndk.h"

namespace qelvoae {

// ------------------------------------------------------------------ the log sink

namespace {

// The sink compares this with the tag of a record exactly, so lines that other code logs in the
// same process stay out of the explanation.
constexpr const char* kLibraryTag = "QelvoAEV2";

// Runs as the HiLog callback. `user` is the vector that the RecordCapture constructor registered,
// so the cast below holds only as long as both sides agree on std::vector<LoggedRecord>. The raw
// format is ignored: the explanation works from the finished text and finds the format again
// through its own table.
void SinkRecord(void* user, LogType /*type*/, LogLevel level, unsigned int /*domain*/, const char* tag,
                const char* /*fmt*/, const char* text)
{
    if (tag == nullptr || std::strcmp(tag, kLibraryTag) != 0 || text == nullptr) {
        return;
    }
    auto* records = static_cast<std::vector<LoggedRecord>*>(user);
    // Levels are stored relative to LOG_DEBUG, so debug is 0, info 1, warning 2 and error 3.
    // Explain relies on this scale when it treats level 3 and above as an error. The text is kept
    // as a string of its own because the callback's pointer need not outlive the call.
    records->push_back({static_cast<int>(level) - static_cast<int>(LOG_DEBUG), text});
}

} // namespace

RecordCapture::RecordCapture()
{
    // The sink keeps the address of records_, so the object has to stay where it is while it
    // captures; a copy or a move would leave the callback writing to the old place.
    HiLogSetSink(&SinkRecord, &records_);
}

RecordCapture::~RecordCapture()
{
    // Detaches the sink before records_ goes away. It clears the sink and does not bring back an
    // earlier one, so captures must follow each other and not nest.
    HiLogSetSink(nullptr, nullptr);
}

// ------------------------------------------------------------------ matching a format

namespace {

// One conversion of a printf format: its letters and how far it reaches into the format.
struct Conversion {
    // MatchFrom and LiteralLength continue from here. When the format ends in the middle of a
    // conversion it is the index of the terminator, so their loops stop.
    size_t end;  // index after the conversion
    char letter; // d, u, f, s, ...
    bool star;   // "%.*s": the precision is an argument of its own
};

// Parses in printf's own order: flags, width, precision, length modifiers, letter. `at` must be
// the index of the '%'. For "%6.3f" at 0 the width ends at 2 and the precision at 4, so the letter
// is 'f' and end is 5; for "%lld" the letter is 'd' and end is 4.
Conversion ReadConversion(const char* f, size_t at)
{
    size_t i = at + 1;
    // The test for the terminator is needed because strchr also finds the '\0' that closes its own
    // string; without it the loop would run past the end of the format. The length modifiers below
    // need it for the same reason.
    while (f[i] != '\0' && std::strchr("-+ #0", f[i]) != nullptr) {
        ++i;
    }
    while (std::isdigit(static_cast<unsigned char>(f[i]))) {
        ++i;
    }
    bool star = false;
    if (f[i] == '.') {
        ++i;
        star = f[i] == '*';
        i += star ? 1 : 0;
        while (std::isdigit(static_cast<unsigned char>(f[i]))) {
            ++i;
        }
    }
    while (f[i] != '\0' && std::strchr("hlzjt", f[i]) != nullptr) {
        ++i;
    }
    // Stepping past the letter only when there is one keeps `end` inside the string for a format
    // cut off after its '%'.
    return {f[i] == '\0' ? i : i + 1, f[i], star};
}

// How many characters of `text` from `at` a number of this conversion takes (0: none there).
size_t NumberLength(const std::string& text, size_t at, char letter)
{
    size_t i = at;
    while (i < text.size() && text[i] == ' ') {
        ++i; // width padding
    }
    // The padding of a field width is skipped but still counts in the result, since the caller has
    // to move past it as well. For "  42," with letter 'd' the result is 4, two blanks and two
    // digits.
    const size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    const bool real = letter == 'f';
    // printf writes a float that is not finite as a word, with or without a sign before it. Only
    // 'f' conversions accept this; for an integer conversion the same text is no number.
    if (real && (text.compare(i, 3, "inf") == 0 || text.compare(i, 3, "nan") == 0)) {
        return i + 3 - at;
    }
    const size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    // Only a real takes the decimal point and what follows. An integer conversion stops in front
    // of it, so "%d" against "12.5" captures 12 and leaves ".5" for the rest of the format to
    // match.
    if (real && i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
    }
    // A sign with no digit after it is not a number. Zero is the failure value, which no real
    // number can have as its length.
    return i == digits || i == start ? 0 : i - at;
}

// A number without the blanks of its field width.
std::string WithoutPadding(const std::string& s)
{
    const size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
}

// Walks the format and the text side by side from positions fi and ti. Literals must agree
// character by character and a number takes as many digits as it can, without trying fewer later.
// Only %s backtracks, through recursion. After a false result `values` may still hold captures
// from the part that did match, so callers must use it only on true.
bool MatchFrom(const char* f, size_t fi, const std::string& text, size_t ti, std::vector<std::string>& values)
{
    while (f[fi] != '\0') {
        if (f[fi] != '%') {
            if (ti >= text.size() || text[ti] != f[fi]) {
                return false;
            }
            ++fi;
            ++ti;
            continue;
        }
        if (f[fi + 1] == '%') {
            if (ti >= text.size() || text[ti] != '%') {
                return false;
            }
            fi += 2;
            ++ti;
            continue;
        }
        const Conversion c = ReadConversion(f, fi);
        // The precision argument of "%.*s" is not in the text as a value of its own, so such a
        // conversion yields one capture, the string. Handlers therefore count their indexes by
        // what was printed and not by the arguments of the log call. The string may be empty,
        // because the first length tried is 0.
        if (c.letter == 's') {
            // A text of any length: the shortest that lets the rest match.
            for (size_t end = ti; end <= text.size(); ++end) {
                // Each attempt works on a copy, so the captures of a failed length do not pile up
                // in `values`; the copy replaces it only when the rest of the format matched.
                std::vector<std::string> rest = values;
                rest.push_back(text.substr(ti, end - ti));
                if (MatchFrom(f, c.end, text, end, rest)) {
                    values = rest;
                    return true;
                }
            }
            return false;
        }
        const size_t n = NumberLength(text, ti, c.letter);
        if (n == 0) {
            return false;
        }
        values.push_back(WithoutPadding(text.substr(ti, n)));
        fi = c.end;
        ti += n;
    }
    // The whole text has to be used up. A format that is only a prefix of the logged line is no
    // match.
    return ti == text.size();
}

size_t LiteralLength(const char* f)
{
    // Counts the characters of a format that stand for themselves, with "%%" as one. "level=%d"
    // gives 6 and a bare "%s" gives 0. FindRecord uses the number as a measure of how specific a
    // format is.
    size_t n = 0;
    for (size_t i = 0; f[i] != '\0';) {
        if (f[i] == '%' && f[i + 1] != '%') {
            i = ReadConversion(f, i).end;
        } else {
            i += f[i] == '%' ? 2 : 1;
            ++n;
        }
    }
    return n;
}

} // namespace

bool MatchFormat(const char* format, const std::string& text, std::vector<std::string>& values)
{
    values.clear();
    return MatchFrom(format, 0, text, 0, values);
}

// ------------------------------------------------------------------ the tuning's values

const EffectiveParam* TuningValues::Find(const std::string& member) const
{
    // The first parameter of that name wins. The pointer leads into params_, so it is good only
    // while this TuningValues exists and is unchanged; null means the tuning has no such member.
    for (const EffectiveParam& p : params_) {
        if (p.member == member) {
            return &p;
        }
    }
    return nullptr;
}

TuningValues ReadTuningValues(const std::string& path)
{
    TuningCheck check;
    // A tuning that fails its check yields default values and no error here. The explanation can
    // still be built from the records, but it then loses the key names it would confirm through
    // Find.
    if (!CheckTuningFile(path, check).ok()) {
        return TuningValues();
    }
    return TuningValues(std::move(check.params));
}

// ------------------------------------------------------------------ building the chains

namespace {

// The values are the frame type numbers as the library logs them. Handlers cast a logged number
// straight to a slot, and the same numbers index the frames of the plan, the chains and
// kSlotWords, so the order here cannot change alone.
enum Slot { kPreview = 0, kExShort = 1, kShort = 2, kNormal = 3, kLong = 4 };
constexpr int kFrames = kExplainedSlots;
const char* const kSlotWords[kFrames] = {"preview", "extra-short", "short", "normal", "long"};

// Snapshot modes with a path of their own.
constexpr int kModeEllip = 2;
constexpr int kModeMoon = 10;
constexpr int kModeSuperNight = 12;
// Ellip() and ModePath treat this mode exactly as kModeEllip.
constexpr int kModeEllipAlt = 15;

// EVs travel through this code as whole thousandths and are shown as stops with a forced sign:
// 1500 becomes "+1.500", -250 becomes "-0.250" and 0 becomes "+0.000".
std::string Stops(long ev)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%+.3f", static_cast<double>(ev) / 1000.0);
    return text;
}

std::string Num(long v)
{
    return std::to_string(v);
}

// One record as a handler sees it: the logged text and the values its format captured, by
// position. Both members are references, so a Rec must not outlive the strings it was made from.
// An index past the end gives 0 or an empty string, which lets formats with different numbers of
// values share a handler.
struct Rec {
    const std::string& text;
    const std::vector<std::string>& v;
    long I(size_t i) const
    {
        // strtol stops at the first character that is no digit, so a capture such as "12.5" reads
        // as 12. Use F for the values the library prints with a fraction.
        return i < v.size() ? std::strtol(v[i].c_str(), nullptr, 10) : 0;
    }
    double F(size_t i) const
    {
        return i < v.size() ? std::strtod(v[i].c_str(), nullptr) : 0.0;
    }
    const std::string& S(size_t i) const
    {
        // A static, because S returns a reference and a local string would be gone by the time the
        // caller reads it.
        static const std::string kNone;
        return i < v.size() ? v[i] : kNone;
    }
};

// Collects what the records say about one capture and appends the steps to an Explanation. The
// public fields are the memory between handlers: they start at neutral values, are overwritten as
// records arrive and are read by handlers of later records. One Builder serves one capture, since
// nothing resets them.
class Builder {
public:
    Builder(const TuningValues& tuning, Explanation& why) : tuning_(tuning), why_(why) {}

    // ---- what earlier records of the capture said
    int mode = -1;
    // Decides much of the story: whether the short frame is the sensor's own or a repeat of the
    // extra-short one, which gate key is named and which floor key applies. OnInputsA sets it.
    bool stagger = false;
    long aeLV = 0;
    long isHdr = 0;
    long tripod = 0;
    long faces = 0;
    // The metered exposure and its limits from the ISP record. isoIsp and expoIsp stay as metered,
    // while baseIso and baseExpo start equal to them and may be replaced by a later base record.
    long isoIsp = 0, expoIsp = 0, expoMin = 0, maxIso = 0;
    long isoSub = 0, expoSub = 0;
    // Kept as text because it is only quoted back in a refusal; an empty string means no record
    // gave it.
    std::string aeSyncRatio;
    long baseIso = 0, baseExpo = 0; // the normal frame's base exposure
    // An EV of 0 is a valid bound, so minEv and maxEv cannot say by themselves whether a range was
    // logged. Without this flag a frame at +0.000 would be reported as held at a range limit
    // nobody recorded.
    bool haveRange = false;
    long minEv = 0, maxEv = 0;
    long ellipEvMin = 0, ellipEvMax = 0; // the Ellip short EV's bounds
    long longEv = 0;                     // the long EV the table stage chose
    bool haveLongEv = false;
    // Set by the record that names the table and read by OnShortTable, which follows it. It picks
    // the tuning table in which the logged cell is looked for.
    bool shdrTable = false;
    // The alignment record comes before the split record of the frame it belongs to and names no
    // slot. It is parked here together with flickerFrom until OnSplit ties it to a frame and
    // clears the flag.
    bool flickerPending = false;
    long flickerFrom = 0;
    bool computed = false;
    int airawMode = -1; // the AIRAW sub-mode this capture logged (-1: none)
    // 4 and above means SuperNight through Ellip, below that through AIRAW. A tag not logged yet
    // is -1 and so counts as AIRAW in Darker.
    long algoTag = -1;  // SuperNight
    // 0 is full Ellip, 1 not Ellip, 2 pre-Ellip, and -1 when no record gave it. State 2 changes
    // which limit is named for the long frame's time.
    long ellipState = -1;

    bool Moon() const
    {
        return mode == kModeMoon;
    }
    bool SuperNight() const
    {
        return mode == kModeSuperNight;
    }
    bool Ellip() const
    {
        return mode == kModeEllip || mode == kModeEllipAlt;
    }

    // ---- the tuning
    const EffectiveParam* Param(const char* member) const
    {
        return tuning_.Find(member);
    }
    // Reads one value of a tuning member. On false, for an unknown member or an index past its
    // values, `value` is left as it was, so callers set it beforehand when they go on to print it.
    bool Key(const char* member, long& value, size_t index = 0) const
    {
        const EffectiveParam* p = Param(member);
        if (p == nullptr || index >= p->values.size()) {
            return false;
        }
        value = static_cast<long>(p->values[index]);
        return true;
    }
    // A missing key never equals anything. Handlers use this to name a key as the cause only when
    // the tuning really holds the logged number; with no tuning they fall back to a more general
    // wording.
    bool KeyIs(const char* member, long v, size_t index = 0) const
    {
        long k = 0;
        return Key(member, k, index) && k == v;
    }
    std::string KeyText(const char* member, size_t index = 0) const
    {
        long k = 0;
        return Key(member, k, index) ? Num(k) : std::string("(not in the tuning)");
    }

    // ---- adding steps
    WhyStep Step(const char* kind, const std::string& text, const Rec& r, const std::string& key = "",
                 const std::string& value = "") const
    {
        // The kind is more than a label: Summarise looks for "check", "preset", "limit",
        // "banding", "base" and "source" by these exact words. A new kind is shown in the chain,
        // but it is not preferred for the summary.
        return WhyStep{kind, text, r.text, key, value};
    }
    void Decide(const WhyStep& s)
    {
        why_.decision.push_back(s);
    }
    void Main(int slot, const WhyStep& s)
    {
        // The slot often comes from a number parsed out of a log line, so a step for a slot
        // outside the five frames is dropped and does not index past the array.
        if (slot >= 0 && slot < kFrames) {
            why_.main[slot].chain.push_back(s);
        }
    }
    void Sub(int slot, const WhyStep& s)
    {
        if (slot >= 0 && slot < kFrames) {
            why_.sub[slot].chain.push_back(s);
        }
    }
    // The extra-short frame and, outside stagger captures, the short frame that repeats it.
    // SuperNight through AIRAW leaves the short frame at the normal frame's EV.
    void Darker(const WhyStep& s)
    {
        Main(kExShort, s);
        if (!stagger && !(SuperNight() && algoTag < 4)) {
            Main(kShort, s);
        }
    }

    // A table cell located from the tuning's breakpoints; false when the tuning cannot say.
    bool LocateCell(const char* rowScale, const char* colScale, const char* table, long rowX, long colX, long& value,
                    std::string& where) const;

private:
    const TuningValues& tuning_;
    Explanation& why_;
};

// The weight of a table row as the library's interpolation computes it (single precision), so a
// located cell is the library's own or is not shown.
float LinearInterF(float x, float x0, float x1, float y0, float y1)
{
    // Clamps x to the two breakpoints first, so the result stays between y0 and y1. For the weight
    // of a row at 15 between breakpoints 10 and 20, with y from 0 to 256, this gives 256 x 5 / 10
    // = 128.
    x = x < x0 ? x0 : (x > x1 ? x1 : x);
    // Two breakpoints that coincide would divide by zero, so the midpoint of the two values is
    // used.
    if (std::fabs(x1 - x0) < 1e-6f) {
        return (y1 + y0) / 2.0f;
    }
    return y0 + ((y1 - y0) * (x - x0)) / (x1 - x0);
}

// Piecewise linear lookup in whole numbers, held at the first and last value outside the keys.
// `keys` must not be empty, must ascend, and `values` must be at least as long. With keys {0, 10},
// values {100, 200} and x = 3 the result is 100 + 3 x 100 / 10 = 130. The product is formed before
// the division, so only the final quotient is cut to a whole number.
long LutInterp(long x, const std::vector<long>& keys, const std::vector<long>& values)
{
    const size_t n = keys.size();
    if (x <= keys[0]) {
        return values[0];
    }
    if (x >= keys[n - 1]) {
        return values[n - 1];
    }
    for (size_t i = 1; i < n; ++i) {
        if (x < keys[i]) {
            const long d = keys[i] - keys[i - 1];
            return values[i - 1] + ((x - keys[i - 1]) * (values[i] - values[i - 1])) / (d > 0 ? d : 1);
        }
    }
    // Ascending keys do not get here: x is below the last key at this point, so the loop finds an
    // interval.
    return 0;
}

// Copies up to `count` values starting at `from`. It returns fewer when the parameter is shorter
// and does not pad, so callers check the lengths before they index the result.
std::vector<long> Longs(const EffectiveParam& p, size_t from, size_t count)
{
    std::vector<long> out;
    for (size_t i = from; i < from + count && i < p.values.size(); ++i) {
        out.push_back(static_cast<long>(p.values[i]));
    }
    return out;
}

bool Builder::LocateCell(const char* rowScale, const char* colScale, const char* table, long rowX, long colX,
                         long& value, std::string& where) const
{
    // Recomputes a table EV from the two ratios and describes in `where` which rows and columns it
    // came from. The callers print that description only if the recomputed value equals the logged
    // one, so a tuning that differs from the one the library ran with leads to less detail and not
    // to a wrong cell.
    const EffectiveParam* rs = Param(rowScale);
    const EffectiveParam* cs = Param(colScale);
    const EffectiveParam* t = Param(table);
    if (rs == nullptr || cs == nullptr || t == nullptr || t->rows < 1 || t->cols < 1) {
        return false;
    }
    const size_t n = static_cast<size_t>(t->rows);
    const size_t cols = static_cast<size_t>(t->cols);
    const std::vector<long> rows = Longs(*rs, 0, rs->values.size());
    const std::vector<long> colKeys = Longs(*cs, 0, cs->values.size());
    // The scales may hold more breakpoints than the table has rows or columns, and the extra ones
    // are ignored below. Fewer breakpoints, or a table shorter than rows x columns, would let the
    // indexing run past the end.
    if (rows.size() < n || colKeys.size() < cols || t->values.size() < n * cols) {
        return false;
    }
    size_t i = 0;
    // Finds the first row breakpoint at or above rowX. An i of 0 means at or before the first one
    // and an i of n means beyond the last; in both cases one row is used as it stands.
    while (i < n && rowX > rows[i]) {
        ++i;
    }
    std::vector<long> row;
    if (i == 0 || i == n) {
        const size_t r = i == 0 ? 0 : n - 1;
        row = Longs(*t, r * cols, cols);
        where = "row " + Num(static_cast<long>(r)) + " (" + rowScale + " " + (i == 0 ? "first" : "last") +
                " breakpoint " + Num(rows[r]) + (i == 0 ? " at or above " : " at or below ") + Num(rowX) + ")";
    } else {
        // The weight is cut to a whole number of 256ths before it is applied, and the blended cell
        // is cut again. Breakpoints 10 and 20 with rowX 15 give w = 128, so cells of 1000 and 2000
        // blend to (1000 x 128 + 2000 x 128) / 256 = 1500. At rowX = 20 the weight is 256 and the
        // upper row counts alone.
        const long w = static_cast<long>(LinearInterF(static_cast<float>(rowX), static_cast<float>(rows[i - 1]),
                                                      static_cast<float>(rows[i]), 0.0f, 256.0f));
        const std::vector<long> a = Longs(*t, (i - 1) * cols, cols);
        const std::vector<long> b = Longs(*t, i * cols, cols);
        for (size_t j = 0; j < cols; ++j) {
            row.push_back((a[j] * (256 - w) + b[j] * w) / 256);
        }
        where = "rows " + Num(static_cast<long>(i - 1)) + " and " + Num(static_cast<long>(i)) + " weighted " +
                Num(256 - w) + ":" + Num(w) + " of 256 (" + rowScale + " " + Num(rows[i - 1]) + " < " + Num(rowX) +
                " <= " + Num(rows[i]) + ")";
    }
    // Cut to the number of columns because LutInterp takes its last key from the size of the
    // vector; a leftover breakpoint would make it read past the end of `row`.
    const std::vector<long> colKeysUsed(colKeys.begin(), colKeys.begin() + static_cast<long>(cols));
    value = LutInterp(colX, colKeysUsed, row);
    // The value is known by now; this search only words the position. With keys {0, 50, 100}, a
    // colX of 50 is named as column 1 and a colX of 70 as between columns 1 and 2, which agrees
    // with how LutInterp treated them.
    size_t c = 0;
    while (c < cols && colX > colKeysUsed[c]) {
        ++c;
    }
    if (c == 0 || c == cols) {
        const size_t k = c == 0 ? 0 : cols - 1;
        where += ", column " + Num(static_cast<long>(k)) + " (" + colScale + " " + (c == 0 ? "first" : "last") +
                 " breakpoint " + Num(colKeysUsed[k]) + ")";
    } else if (colX == colKeysUsed[c]) {
        where += ", column " + Num(static_cast<long>(c)) + " (" + colScale + " " + Num(colKeysUsed[c]) + ")";
    } else {
        where += ", between columns " + Num(static_cast<long>(c - 1)) + " and " + Num(static_cast<long>(c)) + " (" +
                 colScale + " " + Num(colKeysUsed[c - 1]) + " < " + Num(colX) + " < " + Num(colKeysUsed[c]) + ")";
    }
    return true;
}

// ------------------------------------------------------------------ what each record says

// The intake replaces the host's maxISO by MaxISOForQae; the record shows which it is.
std::string MaxIsoText(const Builder& b)
{
    // The origin is inferred from the value: if the logged maxISO equals the tuning's
    // MaxISOForQae, that key is named, otherwise the ISP.
    return b.KeyIs("MaxISOForQae", b.maxIso) ? "MaxISOForQae " + Num(b.maxIso) : "the ISP's maxISO " + Num(b.maxIso);
}

using Apply = void (*)(Builder&, const Rec&);
using Reason = std::string (*)(const Builder&, const Rec&);

// One record text of the library and what the explanation takes from it.
struct RecordDef {
    // Has to be the library's format character for character. A differing blank or width letter
    // can make the text miss its handler, and CompareFormats compares the strings for equality.
    const char* format;
    Apply apply;    // null: known, carries nothing the chains show (input echoes, run times)
    Reason reason;  // a refusal's cause in a user's words; null for a record that starts none
    bool viaString; // a text the library logs through "%s" (a literal elsewhere in its sources)
};

void Verbatim(Builder& b, const Rec& r)
{
    b.Decide(b.Step("record", r.text, r));
}

// -- intake and mode

void OnInputsA(Builder& b, const Rec& r)
{
    // Indexes count the captures of the long intake format from 0: aeLV is the second, stagger the
    // tenth and isHdr the twelfth. If a value is added to that format, these positions have to
    // move with it.
    b.aeLV = r.I(1);
    b.stagger = r.I(9) != 0;
    b.isHdr = r.I(11);
}

void OnInputsB(Builder& b, const Rec& r)
{
    b.tripod = r.I(1);
    // Index 6 and not 8, since the two "%.*s" of frameInfo yield one capture each: type, tripod,
    // camera, two texts, baseAeMode, then the ratio.
    b.aeSyncRatio = r.S(6);
}

void OnIspMain(Builder& b, const Rec& r)
{
    b.isoIsp = r.I(0);
    b.expoIsp = r.I(1);
    b.expoMin = r.I(2);
    b.maxIso = r.I(3);
    // The metered exposure is the base until a SuperNight, pre-Ellip, Moon or Ellip record names
    // another one. On a plain capture OnSplit and the gain rule compare against exactly these two
    // values.
    b.baseIso = b.isoIsp;
    b.baseExpo = b.expoIsp;
}

void OnIspSub(Builder& b, const Rec& r)
{
    b.isoSub = r.I(0);
    b.expoSub = r.I(1);
}

void OnFaces(Builder& b, const Rec& r)
{
    b.faces = r.I(0);
}

const char* ModePath(int mode)
{
    // Modes without a path of their own share the default, and so does -1, the value before any
    // mode record was seen.
    switch (mode) {
    case kModeMoon:
        return "the Moon path";
    case kModeEllip:
    case kModeEllipAlt:
        return "the Ellip path";
    case kModeSuperNight:
        return "the SuperNight path, which always computes";
    default:
        return "the AIRAW path";
    }
}

void OnSnapshot(Builder& b, const Rec& r)
{
    b.mode = static_cast<int>(r.I(1));
    b.Decide(b.Step("mode",
                    "snapshot mode " + Num(r.I(1)) + " from the host (snapShotMode), product " + Num(r.I(0)) +
                        " (ProductName): " + ModePath(b.mode),
                    r, "snapShotMode", Num(r.I(1))));
}

void OnNewSnapshot(Builder& b, const Rec& r)
{
    // Replaces the mode from the host, so records after this one are explained for the path of the
    // rewritten mode. The record that carries the first mode is already in the decision list and
    // stays there.
    b.mode = static_cast<int>(r.I(0));
    b.Decide(b.Step("mode", "snapshot mode rewritten to " + Num(r.I(0)) + ": " + ModePath(b.mode), r, "snapShotMode",
                    Num(r.I(0))));
}

void OnOldProduct(Builder& b, const Rec& r)
{
    b.Decide(b.Step("mode", "ProductName is 220000 or less (an old product): the snapshot mode stays as reported", r,
                    "ProductName", b.KeyText("ProductName")));
}

void OnAirawMode(Builder& b, const Rec& r)
{
    // RangeTop reads this later: sub-mode 2 has its range top set by the ISO limit, as in
    // SuperNight.
    b.airawMode = static_cast<int>(r.I(0));
    b.Decide(b.Step("mode",
                    "AIRAW sub-mode " + Num(r.I(0)) +
                        (r.I(0) == 5 ? " (dual camera: sub frames computed too)" : " (single camera)"),
                    r));
}

void OnDualToSingle(Builder& b, const Rec& r)
{
    b.Decide(b.Step("mode",
                    "dual-camera mode dropped: expoSub " + Num(r.I(0)) + " or isoSub " + Num(r.I(1)) +
                        " is 0, so the capture is computed for the main camera alone",
                    r, "isoSub", Num(r.I(1))));
}

// The key that seeds the pass-through gate of the capture's mode.
const char* GateKey(const Builder& b)
{
    // The order of the tests matters. Moon and Ellip captures have their own key even when the
    // stagger flag is set; stagger only chooses between the two remaining keys, which also serve
    // SuperNight.
    if (b.Moon()) {
        return "callQAEForOzMoon";
    }
    if (b.Ellip()) {
        return "callQAEForEllip";
    }
    return b.stagger ? "callQAEForShdr" : "callQAEForAiraw";
}

void OnUseQae(Builder& b, const Rec& r)
{
    const char* key = GateKey(b);
    // This is the first word of the gate and it follows from the configuration. A pass-through
    // logged here can still be turned into a computed plan by one of the rule records that end in
    // OnGateRule.
    b.computed = r.I(0) != 0;
    b.Decide(b.Step("mode",
                    b.computed
                        ? std::string("computed by the library: ") + key + " = " + b.KeyText(key)
                        : std::string("configured to pass the ISP's own plan through: ") + key + " = " + b.KeyText(key),
                    r, key, b.KeyText(key)));
}

// Shared ending of the gate handlers: a rule that applies switches the capture to a computed plan
// whatever the key said, and the step names the rule with the input that triggered it.
void OnGateRule(Builder& b, const Rec& r, const std::string& why, const std::string& key, const std::string& value)
{
    b.computed = true;
    b.Decide(b.Step("mode", "computed after all: " + why, r, key, value));
}

void OnGateMode(Builder& b, const Rec& r)
{
    OnGateRule(b, r,
               "the ISP plan's mode baseAe.baseAeMode " + Num(r.I(0)) + " is not the snapshot mode " + Num(r.I(1)),
               "baseAe.baseAeMode", Num(r.I(0)));
}

void OnGateBokeh(Builder& b, const Rec& r)
{
    OnGateRule(b, r, "a bokeh (dual-exposure) capture", "isBokeh", "1");
}

void OnGateFov(Builder& b, const Rec& r)
{
    OnGateRule(
        b, r, "the ISP plan's extra-short EVs differ between the cameras (" + Num(r.I(0)) + " and " + Num(r.I(1)) + ")",
        "baseAe.subFrames", Num(r.I(1)));
}

void OnGateSports(Builder& b, const Rec& r)
{
    OnGateRule(b, r, "the sensor mode frameInfoMode names SportsCap", "frameInfoMode", "SportsCap");
}

void OnGateHighRes(Builder& b, const Rec& r)
{
    OnGateRule(b, r, "the sensor mode frameInfoMode names HighRes", "frameInfoMode", "HighRes");
}

void OnGateSunset(Builder& b, const Rec& r)
{
    OnGateRule(b, r, "SunSetUseQelvoAE is set", "SunSetUseQelvoAE", b.KeyText("SunSetUseQelvoAE"));
}

void OnPassThrough(Builder& b, const Rec& r, bool sub)
{
    // Slot, EV, ISO and time are the last four captures, so they are counted from the end whatever
    // stands before them. The record must have at least four; the format that leads here gives
    // five, the text prefix first.
    const int slot = static_cast<int>(r.I(r.v.size() - 4));
    const WhyStep s =
        b.Step("source",
               std::string("passed through from the ISP's own plan (baseAe.") + (sub ? "subFrames" : "mainFrames") +
                   "[" + Num(slot) + "]): " + Stops(r.I(r.v.size() - 3)) + " EV, ISO " + Num(r.I(r.v.size() - 2)) +
                   " x " + Num(r.I(r.v.size() - 1)) + " us",
               r, std::string("baseAe.") + (sub ? "subFrames" : "mainFrames"));
    sub ? b.Sub(slot, s) : b.Main(slot, s);
}

void OnEllipFrameList(Builder& b, const Rec& r);

// The AIRAW pass-through names the sub camera "Sub "; the Ellip path lists its result as "Main frame".
void OnPassThroughAny(Builder& b, const Rec& r)
{
    // A line beginning "Main frame type:" fits this format and also "%s type:...". This one has
    // five more literal characters, "frame" against none, so FindRecord sends the line here and it
    // is passed on. Both formats capture the prefix first and the numbers at the same positions,
    // so the record can be handed over unchanged.
    if (r.S(0) == "Main ") {
        OnEllipFrameList(b, r);
        return;
    }
    OnPassThrough(b, r, r.S(0).find("Sub") == 0);
}

// -- Ellip and SuperNight decisions

void OnEllipState(Builder& b, const Rec& r)
{
    const long state = r.I(1);
    // Kept for LongTimeKey and OnSplit, which explain the long frame differently in the pre-Ellip
    // state.
    b.ellipState = state;
    const char* names[] = {"full Ellip", "not Ellip", "pre-Ellip"};
    // The range test guards the array of names, as the state is a number read from the log.
    std::string text = "Ellip state " + Num(state) + " (" + (state >= 0 && state <= 2 ? names[state] : "other") + ")";
    std::string key;
    std::string value;
    // In SuperNight this key is not consulted, so the threshold wording is used there even if the
    // key is 0.
    if (!b.SuperNight() && b.KeyIs("IsPreEllipJudgeUseQelvoAe", 0)) {
        text += ": the host's Ellip state, taken unchanged (IsPreEllipJudgeUseQelvoAe = 0)";
        key = "IsPreEllipJudgeUseQelvoAe";
        value = "0";
    } else {
        text += ": aeLV " + Num(b.aeLV) + (b.aeLV <= r.I(0) ? " at or below" : " above") + " the threshold " +
                Num(r.I(0)) + " (EllipAeLVTab over PreEllipLumaTab of maxISO x PreviewExpoMax)";
        if (b.SuperNight() && b.aeLV > r.I(0)) {
            text += std::string(", and ") + (state == 1 ? "above" : "not above") + " UltraISOEnterLV " +
                    b.KeyText("UltraISOEnterLV");
            key = "UltraISOEnterLV";
            value = b.KeyText("UltraISOEnterLV");
        } else {
            key = "EllipAeLVTab";
            value = Num(r.I(0));
        }
    }
    b.Decide(b.Step("mode", text, r, key, value));
}

void OnEllipRatio(Builder& b, const Rec& r)
{
    // The factor table depends on whether OnFaces reported a face, so the face record has to come
    // before this one for the right key to be named.
    b.Decide(b.Step("mode",
                    "luma ratio " + r.S(4) + " (x10): factor " + Num(r.I(3)) + " (" +
                        (b.faces > 0 ? "EllipLumaRatioRatioFaceTab" : "EllipLumaRatioRatioTab") + " at aeLV " +
                        Num(b.aeLV) + ") x adjusted target for aeTarget " + Num(r.I(0)) + " / curLuma " + Num(r.I(1)),
                    r, b.faces > 0 ? "EllipLumaRatioRatioFaceTab" : "EllipLumaRatioRatioTab", Num(r.I(3))));
}

// Levels are counted from 100. Level 103 means that 3 entries of EllipLvLumaRatio lie below the
// ratio and that entry 3 of the exposure tables is used; OnEllipNormal takes the same 100 off.
void OnEllipLevel(Builder& b, const Rec& r)
{
    b.Decide(b.Step("mode",
                    "Ellip level " + Num(r.I(0)) + ": " + Num(r.I(0) - 100) +
                        " entries of EllipLvLumaRatio lie below the luma ratio; the level picks entry " +
                        Num(r.I(0) - 100) + " of the Ellip exposure tables",
                    r, "EllipLvLumaRatio"));
}

void OnAlgoTag(Builder& b, const Rec& r)
{
    const long tag = r.I(2);
    // Stored before any step for the darker frames is added, because Darker leaves the short frame
    // out when a SuperNight tag is below 4.
    b.algoTag = tag;
    std::string text = "SuperNight algorithm tag " + Num(tag) + " (" + (tag >= 4 ? "Ellip" : "AIRAW") + " path): ";
    if (tag >= 4) {
        text += "aeLV " + Num(b.aeLV) + " at or below UltraISOEnterLV " + Num(r.I(1)) + " in full Ellip state";
    } else {
        text += std::string("aeLV ") + Num(b.aeLV) + (b.aeLV > r.I(0) ? " above" : " at or below") +
                " HighLightLvThreshold " + Num(r.I(0)) + (b.isHdr != 0 ? ", HDR scene" : ", no HDR");
    }
    b.Decide(b.Step("mode", text, r, tag >= 4 ? "UltraISOEnterLV" : "HighLightLvThreshold",
                    Num(tag >= 4 ? r.I(1) : r.I(0))));
}

void OnFrameOrderRow(Builder& b, const Rec& r)
{
    b.Decide(b.Step("mode",
                    "SuperNight frame list from FrameOrderTab" + Num(r.I(2)) + " (escape level " + Num(r.I(0)) +
                        " at " + Num(r.I(1)) + " degrees; the algorithm tag unless the temperature escapes)",
                    r, "FrameOrderTab" + Num(r.I(2)), b.Param("FrameOrderTab") != nullptr ? "row " + Num(r.I(2)) : ""));
}

void OnEllipSNight(Builder& b, const Rec& r)
{
    b.Decide(b.Step("mode",
                    std::string("SuperNight through ") + (r.I(0) != 0 ? "Ellip" : "AIRAW") + " (isEllipSNight " +
                        Num(r.I(0)) + ")",
                    r));
}

// -- base exposure (the normal frame)

void OnSuperNightBase(Builder& b, const Rec& r)
{
    b.baseIso = r.I(2);
    b.baseExpo = r.I(3);
    // Equal pairs before and after mean that the metered exposure was kept, so no tuning key is
    // named as the cause of a change that did not happen.
    if (r.I(0) == r.I(2) && r.I(1) == r.I(3)) {
        b.Main(kNormal, b.Step("base",
                               "base exposure: the metered ISO " + Num(r.I(0)) + " x " + Num(r.I(1)) +
                                   " us, long enough for SuperNight",
                               r));
        return;
    }
    const char* key = b.faces > 0 ? "SNightNormalExpoFace" : "SNightNormalExpoNoFace";
    b.Main(kNormal, b.Step("base",
                           "base exposure: the metered ISO " + Num(r.I(0)) + " x " + Num(r.I(1)) +
                               " us lengthened to " + Num(r.I(3)) + " us at the same brightness, ISO " + Num(r.I(2)) +
                               " (" + key + " " + b.KeyText(key) + ")",
                           r, key, b.KeyText(key)));
}

void OnLengthenedBase(Builder& b, const Rec& r)
{
    // The new base has been reported already by the record before; this one adds a step only if
    // the resulting ISO sits exactly on the floor.
    if (b.KeyIs("MinISOAutoSuperNight", r.I(2))) {
        b.Main(kNormal, b.Step("limit", "ISO held at the floor MinISOAutoSuperNight " + Num(r.I(2)), r,
                               "MinISOAutoSuperNight", Num(r.I(2))));
    }
}

void OnPreEllipBase(Builder& b, const Rec& r)
{
    b.baseIso = r.I(2);
    b.baseExpo = r.I(3);
    std::string text = "pre-Ellip base exposure: the metered ISO " + Num(r.I(0)) + " x " + Num(r.I(1)) +
                       " us re-split to ISO " + Num(r.I(2)) + " x " + Num(r.I(3)) +
                       " us (PreEllipExpoTab or the gain table by aeLV " + Num(b.aeLV) + ")";
    if (b.KeyIs("aeMinISO", r.I(2))) {
        text += "; ISO at the floor aeMinISO " + Num(r.I(2));
    }
    b.Main(kNormal, b.Step("base", text, r, "PreEllipExpoTab"));
}

void OnMoonBase(Builder& b, const Rec& r)
{
    // From here on the splits of a Moon capture are described around the sub camera's exposure,
    // which replaces the main camera's metered values as the base.
    b.baseIso = r.I(0);
    b.baseExpo = r.I(1);
    b.Main(kNormal,
           b.Step("base", "metered on the sub camera: isoSub " + Num(r.I(0)) + " x expoSub " + Num(r.I(1)) + " us", r,
                  "isoSub", Num(r.I(0))));
}

void OnMoonLuma(Builder& b, const Rec& r)
{
    b.Main(kNormal,
           b.Step("base", "light of the moon: the sub exposure x baseAe.aeSyncRatio " + r.S(1) + " = " + r.S(0), r,
                  "baseAe.aeSyncRatio", r.S(1)));
}

void OnMoonTable(Builder& b, const Rec& r)
{
    const long index = r.I(2);
    std::string text = "light value " + r.S(4) + " looked up in the 50 Hz exposure table: ISO " + Num(r.I(0)) + " x " +
                       Num(r.I(1)) + " us at index " + Num(index) + " (" + Num(r.I(3)) + " us there";
    std::string key;
    // The 50 Hz table is named only if its entry at the logged index equals the logged time. A
    // negative index turns into a huge size_t, which Key rejects as out of range.
    if (b.KeyIs("RHDRExpoTable50HZ", r.I(3), static_cast<size_t>(index))) {
        text += ": RHDRExpoTable50HZ[" + Num(index) + "] with RHDRISOTable50HZ[" + Num(index) +
                "] = " + b.KeyText("RHDRISOTable50HZ", static_cast<size_t>(index));
        key = "RHDRExpoTable50HZ";
    }
    b.Main(kNormal, b.Step("source", text + ")", r, key, key.empty() ? "" : Num(r.I(3))));
}

void OnMoonTableResult(Builder& b, const Rec& r)
{
    b.baseIso = r.I(0);
    b.baseExpo = r.I(1);
    std::string text = "base exposure ISO " + Num(r.I(0)) + " x " + Num(r.I(1)) + " us from the exposure table";
    if (r.I(4) != 0 && (r.I(0) != r.I(2) || r.I(1) != r.I(3))) {
        text += ", reshaped for the tripod from the table's ISO " + Num(r.I(2)) + " x " + Num(r.I(3)) + " us";
    }
    b.Main(kNormal, b.Step("base", text, r));
}

void OnEllipNormal(Builder& b, const Rec& r)
{
    // The exposure tables are read at the level minus 100, held at entry 11: level 107 reads entry
    // 7 and level 115 reads entry 11. A level below 100 gives a negative index, which becomes too
    // large as a size_t and simply finds no table.
    const long n = r.I(0) - 100 > 11 ? 11 : r.I(0) - 100;
    const char* tables[] = {"EllipExpoTab", "EllipExpoTabFace", "BokehEllipExpoTab", "BokehEllipExpoTabFace"};
    std::string located;
    for (const char* t : tables) {
        // The record does not say which table was used, so the four candidates are tried in this
        // order and the first whose entry equals the logged time is named. If none fits, the text
        // says that the entry was capped.
        if (located.empty() && b.KeyIs(t, r.I(2), static_cast<size_t>(n))) {
            located = t;
        }
    }
    b.baseIso = r.I(1);
    b.baseExpo = r.I(2);
    b.Main(kPreview, b.Step("split",
                            "the ISP's current exposure ISO " + Num(b.isoIsp) + " x " + Num(b.expoIsp) +
                                " us, the reference (its EV against the normal frame)",
                            r));
    std::string text = "normal frame of Ellip level " + Num(r.I(0)) + ": " + Num(r.I(2)) + " us";
    text += located.empty() ? " (the level's table entry capped at " + Num(r.I(3)) + " us)"
                            : " from " + located + "[" + Num(n) + "]";
    b.Main(kNormal, b.Step("source", text, r, located, located.empty() ? "" : Num(r.I(2))));
    // Independent of the table found above: a table entry may itself equal the limit, and then
    // both the source and the limit are shown.
    if (r.I(2) == r.I(3)) {
        b.Main(kNormal, b.Step("limit",
                               "time at the Ellip limit " + Num(r.I(3)) +
                                   " us (EllipExpoTab[11], mSyncMaxExpo on a bokeh capture, "
                                   "SNightEllipNorFrmExpo in SuperNight)",
                               r, "EllipExpoTab", Num(r.I(3))));
    }
    std::string iso = "ISO " + Num(r.I(1));
    // The value alone is not enough here. The metered ISO must also be lower, or a scene metered
    // at exactly UltraISOTh would be described as raised.
    if (b.KeyIs("UltraISOTh", r.I(1)) && b.isoIsp < r.I(1)) {
        iso += ": raised to UltraISOTh (handheld below it)";
    } else if (r.I(1) == b.maxIso) {
        iso += ": at " + MaxIsoText(b);
    } else {
        iso += " (the metered ISO " + Num(b.isoIsp) + ")";
    }
    b.Main(kNormal, b.Step("split", iso, r, b.KeyIs("UltraISOTh", r.I(1)) ? "UltraISOTh" : "",
                           b.KeyIs("UltraISOTh", r.I(1)) ? Num(r.I(1)) : ""));
}

void OnEllipTripodCut(Builder& b, const Rec& r)
{
    b.baseIso = r.I(2);
    b.baseExpo = r.I(3);
    b.Main(kNormal, b.Step("split",
                           "on the tripod with faces: ISO " + Num(r.I(0)) + " x " + Num(r.I(1)) +
                               " us re-split to ISO " + Num(r.I(2)) + " x " + Num(r.I(3)) + " us (ellipExpoChangeOpen)",
                           r, "ellipExpoChangeOpen", b.KeyText("ellipExpoChangeOpen")));
}

void OnEllipSyncLimits(Builder& b, const Rec& r)
{
    b.Decide(b.Step("mode",
                    "dual-sensor limits: mSyncMaxExpo " + Num(r.I(0)) + " us, ellipLeft " + Num(r.I(1)) +
                        " us, ellipRight " + Num(r.I(2)) +
                        " us (from fiMain/vtsMain, fiSub/vtsSub, BokehEllipShiftRatio)",
                    r));
}

// -- EV range and the EV tables

// What sets the top of the reachable range: maxISO x 500 ms for one camera and in SuperNight, the
// last entry of the New exposure table otherwise (also before any AIRAW capture set a sub-mode).
std::string RangeTop(const Builder& b)
{
    // Must agree with the choice in OnLongTable, which repeats this condition to decide whether
    // the ISO limit or the exposure table is named as the key.
    if (b.SuperNight() || b.airawMode == 2) {
        return MaxIsoText(b) + " x 500000 us";
    }
    return "the last entry of the New exposure table of the mains frequency";
}

void OnRange(Builder& b, const Rec& r)
{
    // The bounds are kept so that OnLongTable and OnShortTable can recognise an EV that equals one
    // of them as a limit. The record has to come before theirs for that.
    b.haveRange = true;
    b.minEv = r.I(0);
    b.maxEv = r.I(1);
    b.Decide(b.Step("limit",
                    "reachable EV range " + Stops(r.I(0)) + " .. " + Stops(r.I(1)) +
                        " from the metered exposure: RHDRISOTable50HZ[0] x expoMin at the bottom, " + RangeTop(b) +
                        " at the top",
                    r));
}

void OnDualMinEv(Builder& b, const Rec& r)
{
    b.Decide(b.Step("limit",
                    "two cameras: the lowest EV is the higher of the main camera's " + Stops(r.I(0)) +
                        " and the sub camera's " + Stops(r.I(1)) + " (RHDRISOTable50HZ[0] x expoMinSub)",
                    r, "expoMinSub"));
}

void OnMoonRange(Builder& b, const Rec& r)
{
    b.haveRange = true;
    b.minEv = r.I(0);
    b.maxEv = r.I(1);
    b.Decide(b.Step("limit",
                    "EV range both cameras reach " + Stops(r.I(0)) + " .. " + Stops(r.I(1)) +
                        " (maxISO and maxISOSub x 500000 us at the top)",
                    r));
}

void OnLongTable(Builder& b, const Rec& r)
{
    // The record gives the table's EV and the EV finally chosen, but not the rule that led from
    // one to the other. The source step describes the table cell, and the chain of tests below
    // looks for a rule that explains any difference.
    const long under = r.I(0), over = r.I(1), chosen = r.I(2), lv = r.I(3), tab = r.I(4);
    const char* table = b.Moon() ? "OzMoonlongExpoEvTab" : "RHDRlongExpoEvTab";
    const char* cap = b.Moon() ? "OzMoonLongExpoEV" : "RHDRlongExpoEV1";
    long located = 0;
    std::string where;
    std::string text =
        "EV from " + std::string(table) + ": " + Stops(tab) + " (underRatio " + Num(under) + ", overRatio " + Num(over);
    // The rows follow the underexposed share and the columns the overexposed one. OnShortTable
    // uses the two the other way round.
    if (b.LocateCell("RHDRUnderExpoScaleLong", "RHDROverExpoScaleLong", table, under, over, located, where) &&
        located == tab) {
        text += ": " + where;
    }
    text += ")";
    b.Main(kLong, b.Step("source", text, r, table, Num(tab)));
    // The tests go from the most specific to the most general, and the first that fits is named.
    // With a table EV of 3000 and a cap key of 2500, a chosen 2500 is reported as capped at that
    // key even if the reachable maximum is also 2500. If nothing fits, the step says so openly and
    // guesses no cause.
    if (chosen != tab) {
        long k = 0;
        if (chosen == 0 && tab < 0) {
            b.Main(kLong, b.Step("limit", "a negative table EV counts as +0.000", r));
        } else if (b.Key(cap, k) && chosen == k) {
            b.Main(kLong, b.Step("limit", std::string("capped at ") + cap + " " + Stops(k), r, cap, Num(k)));
        } else if (b.haveRange && chosen == b.maxEv) {
            const bool byIso = b.SuperNight() || b.airawMode == 2;
            std::string text = "capped at the reachable maximum " + Stops(b.maxEv) + " (" + RangeTop(b) + ")";
            // Computed in double because the products can exceed a 32-bit long: ISO 6400 x 500000
            // us is 3,200,000,000. When the metered exposure already fills the limit, the text
            // says that there was no room to begin with.
            if (byIso && static_cast<double>(b.isoIsp) * b.expoIsp >= static_cast<double>(b.maxIso) * 500000.0) {
                text = "capped at the reachable maximum " + Stops(b.maxEv) + ": the metered ISO " + Num(b.isoIsp) +
                       " x " + Num(b.expoIsp) + " us is already at " + MaxIsoText(b) + " x 500000 us";
            }
            const std::string key =
                !byIso ? "RHDRExpoTable50HZNew" : (b.KeyIs("MaxISOForQae", b.maxIso) ? "MaxISOForQae" : "maxISO");
            b.Main(kLong, b.Step("limit", text, r, key, byIso ? Num(b.maxIso) : ""));
        } else {
            b.Main(kLong, b.Step("limit", "limited to " + Stops(chosen) + " (the rule is not recorded)", r));
        }
    }
    b.Main(kLong,
           b.Step("record", "light-value EV " + Stops(lv) + " is recorded only; it does not steer the frame", r));
    // Remembered as the EV asked for so far. OnShortAdjust and ExplainLongLimits compare with it
    // to notice a later reduction.
    b.longEv = chosen;
    b.haveLongEv = true;
}

void OnShortTableKind(Builder& b, const Rec& r)
{
    // Two record texts share this handler and are told apart by their captures: the stagger text
    // carries the gap as its one value, the other text has none. It must run before OnShortTable,
    // which picks its table by the flag set here.
    b.shdrTable = r.v.size() == 1;
    b.Main(kExShort, b.Step("record",
                            b.shdrTable ? "stagger capture: AirawShdrshortEvTab, gap between short and long " +
                                              Num(r.I(0)) + " thousandths"
                                        : "table RHDRshortExpoEvTab (no stagger)",
                            r, b.shdrTable ? "AirawShdrshortEvTab" : "RHDRshortExpoEvTab"));
}

void OnShortTable(Builder& b, const Rec& r)
{
    // Table entry and light-value term are amounts of darkening, positive for darker, while the
    // chosen EV is signed. With 1500 from the table and 1200 from the light value, the larger one
    // wins and the EV to expect is -1500.
    const long under = r.I(0), over = r.I(1), chosen = r.I(2), lv = r.I(3), tab = r.I(4);
    const char* table =
        b.Moon() ? "OzMoonShortExpoEvTab" : (b.shdrTable ? "AirawShdrshortEvTab" : "RHDRshortExpoEvTab");
    const char* rowScale = b.Moon() ? "OzMoonOverExpoScaleShort" : "RHDROverExpoScaleShort";
    const char* colScale = b.Moon() ? "OzMoonUnderExpoScaleShort" : "RHDRUnderExpoScaleShort";
    long located = 0;
    std::string where;
    std::string text = "darkening " + Stops(-(tab > lv ? tab : lv)) + ": the larger of " + table + " " + Num(tab) +
                       " and the light-value term " + Num(lv) + " (overRatio " + Num(over) + ", underRatio " +
                       Num(under);
    // The rows are searched with the overexposed share and the columns with the underexposed one,
    // so `over` is passed first here.
    if (b.LocateCell(rowScale, colScale, table, over, under, located, where) && located == tab) {
        text += ": " + where;
    }
    text += "; the light-value term from aeLV " + Num(b.aeLV) + " plus 50 x min(overRatio, 10))";
    b.Darker(b.Step("source", text, r, tab >= lv ? table : "aeLV", Num(tab >= lv ? tab : lv)));
    const long magnitude = tab > lv ? tab : lv;
    // The larger amount was used unchanged, so there is no limit to explain.
    if (chosen == -magnitude) {
        return;
    }
    // Tried in order, and the first key whose value equals the chosen EV is named. The keys are
    // compared with the signed EV, not with the amount of darkening.
    const char* caps[] = {b.Moon() ? "OzMoonShortExpoEV" : "AirawShortExpoEV", "AirawShortExpoEVFace", "FaceAddEvMin"};
    for (const char* cap : caps) {
        if (b.KeyIs(cap, chosen)) {
            b.Darker(b.Step("limit", std::string("held at ") + cap + " " + Stops(chosen), r, cap, Num(chosen)));
            return;
        }
    }
    // Reached only when no cap key fits, so a cap that coincides with the reachable minimum is
    // reported under the name of its key. The remaining branches go from known fixed values to the
    // open wording for sums that the record does not split.
    if (b.haveRange && chosen == b.minEv) {
        b.Darker(b.Step("limit", "held at the reachable minimum " + Stops(chosen) + " (RHDRISOTable50HZ[0] x expoMin)",
                        r, "expoMin", Num(b.expoMin)));
    } else if (chosen == 0) {
        b.Darker(b.Step("limit", "held at +0.000: a short frame never brighter than the normal frame", r));
    } else if (b.mode == 13 && chosen == -3000) {
        b.Darker(b.Step("limit", "held at -3.000 in OZ_MOON_DAY", r, "snapShotMode", "13"));
    } else {
        b.Darker(b.Step("limit", "set to " + Stops(chosen) + " with the red and face EVs (not recorded apart)", r));
    }
}

void OnFaceAdd(Builder& b, const Rec& r)
{
    // A face EV of zero changes nothing, so it leaves no step in the chain.
    if (r.I(0) > 0) {
        b.Darker(b.Step(
            "source", "face add EV " + Num(r.I(0)) + " from DrList/DrWeightList at dr (aeLV at or above FaceAddEvLvTh)",
            r, "DrWeightList"));
    }
}

void OnRedEv(Builder& b, const Rec& r)
{
    b.Darker(b.Step("source",
                    "red over-exposure: " + Num(r.I(0)) + " red blocks add " + Num(r.I(1)) + " to the darkening", r,
                    "RedOverExpoAddFlag", b.KeyText("RedOverExpoAddFlag")));
}

void OnShortAdjust(Builder& b, const Rec& r)
{
    const long gap = r.I(0), es = r.I(1), lng = r.I(2);
    const char* floorKey = b.stagger ? "EvShortBroadValue" : "EvShortNarrowValue";
    std::string text =
        "after the stagger gap " + Num(gap) + " and the floor " + std::string(floorKey) + ": " + Stops(es);
    if (r.I(3) != 0) {
        text += " (rounded through a flicker-safe exposure: red over-exposure, RedOverExpoRoundFlag)";
    }
    // Either key can be the floor the EV ended on. The step then becomes a "limit", which
    // Summarise prefers over a "source", so the floor shows up in the frame's summary.
    const bool atFloor = b.KeyIs(floorKey, es) || b.KeyIs("FaceAddEvMin", es);
    b.Darker(b.Step(atFloor ? "limit" : "source", text, r,
                    atFloor ? (b.KeyIs(floorKey, es) ? floorKey : "FaceAddEvMin") : "", atFloor ? Num(es) : ""));
    // The long EV in this record differs from the one the table stage chose only if the span
    // between the frames was limited. Without a table record there is nothing to compare with,
    // hence the flag.
    if (b.haveLongEv && lng != b.longEv) {
        const bool shdrCap = b.KeyIs("EvLongShdrMax", lng);
        b.Main(kLong, b.Step("limit",
                             "span to the extra-short frame limited: long EV " + Stops(b.longEv) + " -> " + Stops(lng) +
                                 (shdrCap ? " (EvLongShdrMax)"
                                          : " (EvShdrMax " + b.KeyText("EvShdrMax") + " above the extra-short EV)"),
                             r, shdrCap ? "EvLongShdrMax" : "EvShdrMax", shdrCap ? Num(lng) : b.KeyText("EvShdrMax")));
        // Updating the remembered EV keeps ExplainLongLimits from reporting the same reduction a
        // second time as a clamp of the split.
        b.longEv = lng;
    }
}

void OnShortFinal(Builder& b, const Rec& r)
{
    const long es = r.I(0), s = r.I(1);
    b.Main(kExShort, b.Step("source", "EV before the split " + Stops(es), r));
    b.Main(kShort,
           b.Step("source",
                  b.stagger ? "the sensor's stagger sub frame: " + Stops(s) + " (isoSub x expoSub against the main)"
                            : "repeats the extra-short frame: " + Stops(s),
                  r, b.stagger ? "isoSub" : "", b.stagger ? Num(b.isoSub) : ""));
}

void OnMoonEvs(Builder& b, const Rec& r)
{
    // The Moon path states its long EV here, after its own limits, so it replaces what the table
    // stage left and becomes the value the split is compared with.
    b.longEv = r.I(0);
    b.haveLongEv = true;
    b.Darker(b.Step("source", "EV before the split " + Stops(r.I(1)) + " (held within -3.000 .. +0.000)", r));
}

// -- the ISO/time split

// The long frame's time limit, as the split picks it (sports captures are not told apart).
const char* LongTimeKey(const Builder& b)
{
    // The first test that holds decides: Moon, then SuperNight, then the pre-Ellip state. A Moon
    // capture on a tripod has no key for the limit, so no step about the time limit follows from
    // it.
    if (b.Moon()) {
        return b.tripod != 0 ? "" : "OzMoonLongFrmTimeMax";
    }
    if (b.SuperNight()) {
        return "sNightLongFrmTimeMax";
    }
    return b.ellipState == 2 ? "PreEllipLongFrmMax" : "MEFLongFrmTimeMax";
}

// The long frame's limits inside the split, in the order the split meets them.
void ExplainLongLimits(Builder& b, const Rec& r, long asked, long iso, long time)
{
    const char* timeKey = LongTimeKey(b);
    long timeMax = 0;
    // The split logged another EV than the last one remembered, so a clamp inside the split took
    // effect. The record does not say which of them, so the text lists the possible ones.
    if (b.haveLongEv && asked != b.longEv) {
        b.Main(kLong, b.Step("limit",
                             "the split's long-EV clamp took " + Stops(b.longEv) + " as " + Stops(asked) +
                                 " ([+2.000, +3.000] without stagger, at most +1.000 with a face add EV, [0, "
                                 "EvLongShdrMax] in stagger, LiteLongFrameEvMax under red protection)",
                             r));
    }
    // The split lengthens the time before it adds gain, so an ISO above the base tells that the
    // gain rule was at work. The cap is named only when the resulting ISO equals one of the two
    // cap keys.
    if (iso > b.baseIso) {
        long cap = 0;
        std::string capKey =
            b.KeyIs("AGain", iso) ? "AGain" : (b.KeyIs("AirawLongMaxISO", iso) ? "AirawLongMaxISO" : "");
        std::string text = "33 ms gain rule: the time reached 33000 us, so the ISO rose to " + Num(iso) +
                           " for a time of " + Num(time) + " us";
        if (!capKey.empty() && b.Key(capKey.c_str(), cap)) {
            text += " (ISO at its cap " + capKey + " " + Num(cap) + ")";
        }
        b.Main(kLong, b.Step("limit", text, r, capKey, capKey.empty() ? "" : Num(cap)));
    }
    if (b.Key(timeKey, timeMax) && time == timeMax) {
        b.Main(kLong, b.Step("limit", std::string("time at ") + timeKey + " " + Num(timeMax) + " us", r, timeKey,
                             Num(timeMax)));
    }
}

// Why the long frame came out darker than asked; `flickerFrom` is the time before the flicker
// alignment, 0 when none moved it.
void ExplainLongShortfall(Builder& b, const Rec& r, long asked, long evOut, long iso, long time, long flickerFrom)
{
    // Both EVs are whole thousandths and ISO and time are whole numbers, so a few thousandths are
    // lost in rounding. With 2000 asked, a result of 1995 still passes in silence and 1994 gets an
    // explanation.
    if (evOut + 5 >= asked) {
        return;
    }
    const char* timeKey = LongTimeKey(b);
    long timeMax = 0;
    const bool atTimeMax = b.Key(timeKey, timeMax) && time == timeMax;
    // The default text admits that the cause is unknown; the branches below replace it only when
    // the numbers point to one. The flicker alignment is tested first because it acts last and can
    // shorten a time that had reached the EV.
    std::string why = "reaches only " + Stops(evOut) + " of the " + Stops(asked) + " asked (the rule is not recorded)";
    std::string key;
    std::string value;
    if (flickerFrom > time) {
        why = "left at " + Stops(evOut) + " of the " + Stops(asked) + " asked by the flicker alignment (" +
              Num(flickerFrom) + " -> " + Num(time) + " us)";
    } else if (atTimeMax && iso <= b.baseIso) {
        long ratio = 0, maxLong = 0;
        b.Key("AGainRatio", ratio);
        b.Key("AirawLongMaxISO", maxLong);
        why = "the metered exposure is already at ISO " + Num(iso) + " x " + timeKey + " " + Num(timeMax) +
              " us: the time cannot grow and the gain rule raises the ISO only below min(AGainRatio " + Num(ratio) +
              " x ISO, AirawLongMaxISO " + Num(maxLong) + ")";
        if (b.KeyIs("MaxISOForQae", iso)) {
            why = "the metered exposure is already at MaxISOForQae " + Num(iso) + " x " + timeKey + " " + Num(timeMax) +
                  " us";
        }
        key = timeKey;
        value = Num(timeMax);
    }
    b.Main(kLong, b.Step("limit", why, r, key, value));
}

void ExplainDarkerSplit(Builder& b, const Rec& r, int slot, long iso, long time)
{
    // Both steps can apply to one frame: the ISO goes down to its floor first, and the time then
    // takes the rest down to expoMin.
    if (b.KeyIs("aeMinISO", iso)) {
        b.Main(slot,
               b.Step("limit", "ISO at the floor aeMinISO " + Num(iso) + "; the rest of the darkening went to the time",
                      r, "aeMinISO", Num(iso)));
    }
    if (time == b.expoMin) {
        b.Main(slot,
               b.Step("limit", "time at the ISP's minimum expoMin " + Num(time) + " us", r, "expoMin", Num(time)));
    }
}

// Outside stagger the AIRAW path gives the short frame the extra-short frame's ISO and time right
// after the split, whatever the short frame's own split line says.
bool ShortRepeatsExShort(const Builder& b, int slot)
{
    // Narrower than the rule in Darker. Moon, SuperNight and Ellip captures are left out here
    // because the copy after the split belongs to the AIRAW path.
    return slot == kShort && !b.stagger && !b.Moon() && !b.SuperNight() && !b.Ellip();
}

const char* const kShortRepeats =
    "then repeats the extra-short frame's ISO and time: outside stagger the two are one frame";

void OnSplit(Builder& b, const Rec& r)
{
    const int slot = static_cast<int>(r.I(0));
    // The EV is printed as a decimal number of stops, so it is rounded and not cut: a value such
    // as 1.001 x 1000 may land just below 1001 in floating point, and a cast would then miss the
    // comparison with the remembered EV.
    const long asked = std::lround(r.F(1) * 1000.0), evOut = r.I(2), iso = r.I(3), time = r.I(4);
    if (slot == kPreview) {
        b.Main(slot, b.Step("split",
                            "the ISP's current exposure ISO " + Num(iso) + " x " + Num(time) + " us, the reference (" +
                                Stops(evOut) + " against the normal frame)",
                            r));
        return;
    }
    std::string text = Stops(asked) + " EV around the base ISO " + Num(b.baseIso) + " x " + Num(b.baseExpo) +
                       " us -> ISO " + Num(iso) + " x " + Num(time) + " us (" + Stops(evOut) + ")";
    // Three cases with different wording: no shift restates the base, a darker frame lowers the
    // ISO before the time, and a brighter long frame grows the time up to its limit before the
    // ISO.
    if (asked == 0) {
        text = "the base exposure ISO " + Num(iso) + " x " + Num(time) + " us";
    } else if (asked < 0) {
        text += ": darker by the ISO first, then the time";
    } else if (slot == kLong) {
        text += ": longer up to " + std::string(LongTimeKey(b)) + ", then gain";
    }
    b.Main(slot, b.Step("split", text, r));
    if (slot == kShort && asked == 0 && b.SuperNight()) {
        b.Main(slot, b.Step("source", "SuperNight keeps the short frame at the normal frame's EV", r));
    }
    const bool longer = slot == kLong && asked > 0;
    if (longer) {
        ExplainLongLimits(b, r, asked, iso, time);
    }
    if (slot == kLong && b.ellipState == 2 && !b.SuperNight()) {
        b.Main(slot, b.Step("limit",
                            "pre-Ellip: the long time is the base time x 2^PreEllipLongFrameEv " +
                                b.KeyText("PreEllipLongFrameEv") + " within [expoMin, PreEllipLongFrmMax " +
                                b.KeyText("PreEllipLongFrmMax") + " us], whatever the EV",
                            r, "PreEllipLongFrameEv", b.KeyText("PreEllipLongFrameEv")));
    }
    // The alignment record holds the time before the move and this split record the time after it.
    // They differ only if the alignment changed something; otherwise no step is added.
    const bool aligned = b.flickerPending && b.flickerFrom != time;
    if (aligned) {
        b.Main(slot, b.Step("flicker",
                            "flicker alignment: " + Num(b.flickerFrom) + " us -> " + Num(time) +
                                " us, whole periods of the mains (bandingStep)",
                            r));
    }
    // Used up whether or not the time moved, so that the next frame's split is not compared with
    // this frame's alignment. flickerFrom keeps its value for the call just below.
    b.flickerPending = false;
    if (longer) {
        ExplainLongShortfall(b, r, asked, evOut, iso, time, aligned ? b.flickerFrom : 0);
    } else if (asked < 0) {
        ExplainDarkerSplit(b, r, slot, iso, time);
    }
    if (ShortRepeatsExShort(b, slot)) {
        b.Main(slot, b.Step("source", kShortRepeats, r));
    }
}

void OnFlicker(Builder& b, const Rec& r)
{
    b.flickerPending = true;
    b.flickerFrom = r.I(0);
}

void OnSubSplit(Builder& b, const Rec& r)
{
    const int slot = static_cast<int>(r.I(0));
    b.Sub(slot, b.Step("split",
                       "sub camera: " + Stops(r.I(1)) + " EV, ISO " + Num(r.I(2)) + " x " + Num(r.I(3)) +
                           " us (from the main frame's EV around isoSub x expoSub)",
                       r, "isoSub", Num(b.isoSub)));
    // The sub camera's short frame follows the same rule as the main camera's, so the closing
    // remark is the same.
    if (ShortRepeatsExShort(b, slot)) {
        b.Sub(slot, b.Step("source", kShortRepeats, r));
    }
}

void OnEllipFrameList(Builder& b, const Rec& r)
{
    const bool sub = r.S(0).find("Sub") == 0;
    const int slot = static_cast<int>(r.I(1));
    const WhyStep s = b.Step("record",
                             std::string(sub ? "sub" : "main") + " frame as the Ellip path left it: " + Stops(r.I(2)) +
                                 " EV, ISO " + Num(r.I(3)) + " x " + Num(r.I(4)) + " us",
                             r);
    sub ? b.Sub(slot, s) : b.Main(slot, s);
}

// -- Ellip frames

void OnEllipShortBounds(Builder& b, const Rec& r)
{
    // The bounds add no step of their own. They wait here for OnEllipShort, which quotes them and
    // checks whether the EV ended on one.
    b.ellipEvMin = r.I(0);
    b.ellipEvMax = r.I(1);
}

void OnEllipLowLight(Builder& b, const Rec& r)
{
    b.Darker(b.Step("limit",
                    "aeLV " + Num(r.I(0)) + " at or below EllipLowLightLv " + Num(r.I(1)) + ": EV forced to +0.000", r,
                    "EllipLowLightLv", Num(r.I(1))));
}

void OnEllipShort(Builder& b, const Rec& r)
{
    const char* coeff = b.faces > 0 ? "EllipShortCoeffFace" : "EllipShortCoeff";
    b.Darker(b.Step("source",
                    "EV " + Stops(r.I(1)) + " from " + coeff + " " + b.KeyText(coeff) +
                        " x overRatioEllip - 1000 plus red EV " + Num(r.I(2)) + ", within " + Stops(b.ellipEvMin) +
                        " .. " + Stops(b.ellipEvMax),
                    r, coeff, b.KeyText(coeff)));
    const long ev = r.I(1);
    // The record does not say whether the EV was clamped, so equality with a bound is taken as the
    // sign of it. An upper bound of 0 is not reported, because a short frame at +0.000 is then
    // simply no darker than the normal one.
    if (ev == b.ellipEvMin) {
        const char* key =
            b.KeyIs("EllipShortEvMinFace", ev) && b.faces > 0 ? "EllipShortEvMinFace" : "RHDRshortExpoEllip";
        b.Darker(b.Step("limit", std::string("held at the lower bound ") + key + " " + Stops(ev), r, key, Num(ev)));
    } else if (ev == b.ellipEvMax && ev != 0) {
        b.Darker(b.Step("limit", "held at EllipShortEvMax " + Stops(ev) + " (a normal frame below EllipDarkExpo)", r,
                        "EllipShortEvMax", Num(ev)));
    }
}

void OnEllipShortSplit(Builder& b, const Rec& r)
{
    b.Darker(b.Step("split",
                    "ISO " + Num(r.I(2)) + " x " + Num(r.I(3)) + " us (" + Stops(r.I(1)) +
                        ") from the normal frame: ISO first, the time within [expoMin, normal time]",
                    r));
}

void OnEllipLong(Builder& b, const Rec& r)
{
    const double target = r.F(3), minEv = r.F(4), maxEv = r.F(5);
    std::string text = "target light value " + r.S(3) + " from the gain " + r.S(0) + " x the metered exposure";
    std::string key;
    // Comparing doubles for equality works here because the numbers were parsed from the same
    // printed precision: a target set to a bound is printed with the same digits as the bound.
    if (target == minEv) {
        text += ", raised to the minimum " + r.S(4) + " (the normal frame plus EllipMEFLongEvMin " +
                b.KeyText("EllipMEFLongEvMin") + ")";
        key = "EllipMEFLongEvMin";
    } else if (target == maxEv) {
        text += ", capped at the maximum " + r.S(5) + " (maxISO x maxTime " + Num(r.I(1)) + " us)";
        key = "maxISO";
    }
    b.Main(kLong, b.Step(key.empty() ? "source" : "limit", text + "; time " + Num(r.I(2)) + " us", r, key,
                         key == "maxISO" ? Num(b.maxIso) : b.KeyText("EllipMEFLongEvMin")));
}

void OnEllipLongSplit(Builder& b, const Rec& r)
{
    b.Main(kLong, b.Step("split", "ISO " + Num(r.I(0)) + " x " + Num(r.I(1)) + " us (" + Stops(r.I(2)) + ")", r));
}

void OnEllipSafeTime(Builder& b, const Rec& r)
{
    if (r.v.size() == 2 && r.text.find(" > ") != std::string::npos) {
        b.Darker(b.Step("check",
                        "total exposure " + Num(r.I(0)) + " us above the safe " + Num(r.I(1)) +
                            " us: the short frames repeat the normal frame",
                        r));
    }
}

// -- banding, presets, checks

void NoBandingCheck(Builder& b, const Rec& r, const std::string& why, const std::string& key, const std::string& value)
{
    // These handlers use the kind "record", so a skipped check shows up in the chain but never
    // outranks a limit, a source or a base in the summary.
    b.Darker(b.Step("record", "no banding check: " + why, r, key, value));
}

void OnNoBandingIso(Builder& b, const Rec& r)
{
    NoBandingCheck(b, r, "ISO " + Num(r.I(0)) + " above " + Num(r.I(1)), "", "");
}

void OnNoBandingFrequency(Builder& b, const Rec& r)
{
    NoBandingCheck(b, r, "the flicker frequency " + Num(r.I(0)) + " is neither 100 nor 120", "frequency", Num(r.I(0)));
}

void OnNoBandingTag(Builder& b, const Rec& r)
{
    NoBandingCheck(b, r, "BandingCheckTag = " + Num(r.I(0)), "BandingCheckTag", Num(r.I(0)));
}

void OnNoBandingRed(Builder& b, const Rec& r)
{
    NoBandingCheck(b, r, Num(r.I(0)) + " red over-exposed blocks", "", "");
}

void OnNoBandingDepth(Builder& b, const Rec& r)
{
    NoBandingCheck(b, r, "rowDepth " + Num(r.I(0)) + " above " + Num(r.I(1)), "rowDepth", Num(r.I(0)));
}

void OnNoBandingOff(Builder& b, const Rec& r)
{
    NoBandingCheck(b, r, "isOpenBandingCheck = 0", "isOpenBandingCheck", "0");
}

void OnBandingWeight(Builder& b, const Rec& r)
{
    b.Darker(b.Step(
        "record",
        "banding weight " + Num(r.I(4)) + " of 256 (curLuma " + Num(r.I(0)) + ", rowDepth " + Num(r.I(3)) + ")", r));
}

void OnBandingMove(Builder& b, const Rec& r)
{
    const int slot = static_cast<int>(r.I(1));
    const WhyStep s =
        b.Step("banding",
               "banding correction by weight " + Num(r.I(0)) + " of 256: time moved toward the flicker-free " +
                   Num(r.I(2)) + " us, to " + Num(r.I(3)) + " us, the ISO keeping the brightness",
               r);
    b.Main(slot, s);
    // The record names only the extra-short slot. Outside stagger the short frame repeats it, so
    // the correction is noted in both chains.
    if (slot == kExShort && !b.stagger) {
        b.Main(kShort, s);
    }
}

void OnBandingSkip(Builder& b, const Rec& r)
{
    b.Main(
        static_cast<int>(r.I(0)),
        b.Step("record", "no banding correction: the normal ISO is above 75 and the frame longer than one period", r));
}

void OnMasterSlave(Builder& b, const Rec& r)
{
    b.Sub(kExShort, b.Step("banding",
                           "the two cameras' extra-short EVs " + Num(r.I(0)) + " and " + Num(r.I(1)) +
                               ": the darker one raised to the brighter when 100 or more apart",
                           r));
}

void OnPreset(Builder& b, const Rec& r, bool sub)
{
    // The captures are slot, EV, ISO and time, in that order, for both cameras; only the chain
    // that receives the step differs.
    const int slot = static_cast<int>(r.I(0));
    const WhyStep s = b.Step("preset",
                             "the split repeated the ISP's exposure exactly, so one ISO step moved it to ISO " +
                                 Num(r.I(2)) + " x " + Num(r.I(3)) + " us (isOpenExpoPreset " +
                                 b.KeyText("isOpenExpoPreset") + ", aeMinISO " + b.KeyText("aeMinISO") + ")",
                             r, "isOpenExpoPreset", b.KeyText("isOpenExpoPreset"));
    sub ? b.Sub(slot, s) : b.Main(slot, s);
}

void OnPresetMain(Builder& b, const Rec& r)
{
    OnPreset(b, r, false);
}

void OnPresetSub(Builder& b, const Rec& r)
{
    OnPreset(b, r, true);
}

void OnPresetOff(Builder& b, const Rec& r)
{
    b.Main(static_cast<int>(r.I(0)), b.Step("preset", "no preset: isOpenExpoPreset = 0", r, "isOpenExpoPreset", "0"));
}

void OnEvCheck(Builder& b, const Rec& r)
{
    b.Main(static_cast<int>(r.I(0)),
           b.Step("check",
                  "EV " + Stops(r.I(1)) +
                      " restated against the preview frame: ISO x time and EV disagreed by more "
                      "than 20 % (ratio " +
                      r.S(6) + " by exposure, " + r.S(7) + " by EV)",
                  r));
}

void OnOrderShort(Builder& b, const Rec& r)
{
    b.Main(kShort, b.Step("check",
                          "EV " + Stops(r.I(1)) + " above the normal frame's " + Stops(r.I(0)) +
                              ": the short frame becomes a copy of the normal frame",
                          r));
}

void OnOrderExShort(Builder& b, const Rec& r)
{
    b.Main(kExShort, b.Step("check",
                            "EV " + Stops(r.I(1)) + " above the normal frame's " + Stops(r.I(0)) +
                                ": the extra-short frame becomes a copy of the normal frame",
                            r));
}

void OnOrderExShortShort(Builder& b, const Rec& r)
{
    // This record puts the extra-short frame's EV first, while the two checks against the normal
    // frame put the normal EV first, so the indexes are the other way round here.
    b.Main(kExShort, b.Step("check",
                            "EV " + Stops(r.I(0)) + " above the short frame's " + Stops(r.I(1)) +
                                ": the extra-short frame becomes a copy of the short frame",
                            r));
}

void OnSuperNightCheck(Builder& b, const Rec& r)
{
    b.Decide(b.Step("check",
                    "SuperNight list entry " + Num(r.I(0)) + " failed its check and was reset to the normal frame", r));
}

void OnFinal(Builder& b, const Rec& r)
{
    // One text and three groups of five numbers make 16 captures: the times at 1 to 5, the ISOs at
    // 6 to 10 and the EVs at 11 to 15. For slot 3, the normal frame, these are captures 4, 9 and
    // 14.
    if (r.v.size() < 16) {
        return;
    }
    const bool sub = r.S(0).find("Sub") != std::string::npos;
    for (int slot = 0; slot < kFrames; ++slot) {
        const WhyStep s = b.Step("record",
                                 "final: " + Stops(r.I(11 + static_cast<size_t>(slot))) + " EV, ISO " +
                                     Num(r.I(6 + static_cast<size_t>(slot))) + " x " +
                                     Num(r.I(1 + static_cast<size_t>(slot))) + " us",
                                 r);
        sub ? b.Sub(slot, s) : b.Main(slot, s);
    }
}

// -- refusals

std::string ReasonMeta(const Builder& /*b*/, const Rec& /*r*/)
{
    return "the first frame record's exposure is not positive: set iso and expoTime above 0";
}

std::string ReasonNoFrames(const Builder& /*b*/, const Rec& /*r*/)
{
    return "no frame records were given";
}

std::string ReasonGuard(const Builder& b, const Rec& r)
{
    // The library logs the failed condition as source text, and the known ones are recognised by
    // exact comparison. A condition that is reworded in the library falls through to the general
    // sentence below, which quotes it.
    const std::string& cond = r.S(0);
    if (cond == "mISP.isoSub <= 0 || mISP.expoSub <= 0") {
        return "a Moon capture is metered on the sub camera too, but isoSub is " + Num(b.isoSub) + " and expoSub " +
               Num(b.expoSub) + ": set both above 0";
    }
    if (cond == "mISP.iso <= 0 || mISP.expoTime <= 0") {
        return "a Moon capture needs the main camera's exposure, but iso is " + Num(b.isoIsp) + " and expoTime " +
               Num(b.expoIsp) + ": set both above 0";
    }
    if (cond == "aeSyncRatio < 0 || !isfinite(aeSyncRatio)") {
        return "baseAe.aeSyncRatio is " + (b.aeSyncRatio.empty() ? std::string("not recorded") : b.aeSyncRatio) +
               ": set it to 0 (none) or a positive ratio between the cameras";
    }
    return "the library's check '" + cond + "' failed (return " + r.S(1) + ")";
}

std::string ReasonInternal(const Builder& /*b*/, const Rec& r)
{
    return "the library failed inside (" + r.text + "); the inputs are not the cause";
}

// The record texts of the library and what each carries. A format of several parts is written as
// the library writes it, literals joined.
const RecordDef kRecords[] = {
    // intake
    {"faceEvComp=%d, aeLV=%d, sceneSpeedLv=%d, zsl=%d, seamless=%d, bandingStep=%d, NightMode=%d, dr=%u, torch=%u, "
     "stagger=%u, va=%.2f, isHdr=%d",
     OnInputsA, nullptr, false},
    {"mAlgoType=%d, tripod=%d,  cameraID=%d, frameInfo=%.*s/%.*s, baseAeMode=%d, aeSyncRatio=%f, finalRecomendRes=%d, "
     "finalRecomendPrivRes=%d",
     OnInputsB, nullptr, false},
    {"mISP main: iso=%4d, expo=%6d, expoMin=%3d, maxISO=%d, prevcameraID=%d, phyCameraID=%d, aeState=%d, faceLuma=%.2f",
     OnIspMain, nullptr, false},
    {"mISP sub : iso=%4d, expo=%6d, expoMin=%3d, maxISOSub=%d, prevcameraID=%d, phyCameraID=%d", OnIspSub, nullptr,
     false},
    {"fiMain=%d, vtsMain=%d, fiSub=%d, vtsSub=%d, capInterval=%dms", nullptr, nullptr, false},
    {"mFaceNum=%d, mTouched=%d", OnFaces, nullptr, false},
    {"expoRatioForSeamless==0, make it 100!", Verbatim, nullptr, false},
    {"Qcom-no-seamless, set defalut value", nullptr, nullptr, false},
    {"Qcom-seamless, get value from xml", Verbatim, nullptr, false},
    {"Qcom-seamless, get value from ISP", Verbatim, nullptr, false},
    {"expoRatioForSeamless=%d, oldISO=%d, newISO=%d", nullptr, nullptr, false},
    {"productName=%d, snapShotMode=%d", OnSnapshot, nullptr, false},
    {"product is old, use origin mode!", OnOldProduct, nullptr, false},
    {"new snapShot=%d", OnNewSnapshot, nullptr, false},
    {"mainQuad xml is set -1, use default minExpo from AEC", nullptr, nullptr, false},
    {"mainBayer xml is set -1, use default minExpo from AEC", nullptr, nullptr, false},
    {"expo_min %dus --> %dus", Verbatim, nullptr, false},
    {"This capture is not MainQuad or MainBayer, use default minExpo from AEC", nullptr, nullptr, false},
    {"phyCamID(%d)!=CfgCamID(%d), exchange main & sub", Verbatim, nullptr, false},
    {"product is old, use default minExpo from AEC", nullptr, nullptr, false},
    {"cameraID(%d) is front, use default minExpo from AEC", nullptr, nullptr, false},
    {"mISP.expoTime(%d) < mISP.expoMin(%d), increase to expoMin", Verbatim, nullptr, false},
    {"stagger=1, but isoSub(%d) or expoSub(%d) is 0, change to non SHDR!", Verbatim, nullptr, false},
    {"Stagger frame is shown in preview(offsetEv=%d), change to non SHDR!", Verbatim, nullptr, false},
    {"Qcom, get aeTarget=%d, curLuma=%d", nullptr, nullptr, false},
    {"avgLumaF=%f, curLumaF=%f", nullptr, nullptr, false},
    {"overRatioRaw=%d, overRatioEllip=%d, underRatioRaw=%d, underExpoTh=%d", nullptr, nullptr, false},
    {"awbBlock=%d, overExpoR=%d, rHist[255]=%d", nullptr, nullptr, false},
    {"%s is not exist.", nullptr, nullptr, false},
    {"%s", Verbatim, nullptr, false},
    {"%s, expo:[%6d %6d %6d %6d %6d], iso:[%4d %4d %4d %4d %4d], ev:[%d %d %d %d %d]", OnFinal, nullptr, false},
    {"QelvoAE-V2 run success, no exceptions.", nullptr, nullptr, true},
    {"Leave, runTime: %.4fms", nullptr, nullptr, false},
    {"sizeof(QelvoAEStatInfoT)=%lu", nullptr, nullptr, false},
    {"Exit QelvoAE-V2.", nullptr, nullptr, false},
    {"[QelvoAE_version:%d]", nullptr, nullptr, false},
    {"initializing Member Data..., Filepath = %s", nullptr, nullptr, false},
    // AIRAW gate and mode
    {"mAirawMode=%d", OnAirawMode, nullptr, false},
    {"AIRAW_MCF, expoTimeSub(%d) or ISOSub(%d) == 0", OnDualToSingle, nullptr, true},
    {"useQelvoAE=%d", OnUseQae, nullptr, false},
    {"baseAeMode(%d) != mIspMode(%d), use QelvoAE.", OnGateMode, nullptr, false},
    {"if ellip mode is dual expo, use QelvoAE.", OnGateBokeh, nullptr, false},
    {"AIRAW_FOV, ES_main(%d ev) != ES_sub(%d ev), use QelvoAE.", OnGateFov, nullptr, false},
    {"if airawMode is airawSportsCap, use QelvoAE.", OnGateSports, nullptr, true},
    {"if airawMode is airawHighRes, use QelvoAE.", OnGateHighRes, nullptr, true},
    {"if masterAIType is sunSet, use QelvoAE.", OnGateSunset, nullptr, false},
    {"%sframe type:%2d, evComp:%5d, isoOut:%4d, expoOut:%6d", OnPassThroughAny, nullptr, false},
    {"Sub frame type:%2d, evComp:%5d, isoOut:%4d, expoOut:%6d", OnSubSplit, nullptr, false},
    {"sprintf_s error", Verbatim, nullptr, false},
    {"sprintf_s fail", Verbatim, nullptr, false},
    // base exposure, EV range, EV tables
    {"SNight AE (%d, %d) --> (%d, %d)", OnSuperNightBase, nullptr, false},
    {"CD SNight AE (%d, %d) --> (%d, %d)", OnLengthenedBase, nullptr, false},
    {"MCF/FOV minEvMain=%d, minEvSub=%d", OnDualMinEv, nullptr, false},
    {"airawMinEV = %d, airawMaxEV = %d", OnRange, nullptr, false},
    {"ozMoonMinEV = %d, ozMoonMaxEV = %d", OnMoonRange, nullptr, false},
    {" underRatio=%d, overRatio=%d, longExpoEV1=%d, evLongLv=%d, evLongTab=%d", OnLongTable, nullptr, false},
    {"use SHDR evTab for ES frame, gap between S and L is %d", OnShortTableKind, nullptr, false},
    {"use 4evTab for ES frame", OnShortTableKind, nullptr, false},
    {"underRatio=%d, overRatio=%d, shortExpoEV1=%d, evShortLv=%d, evShortTab=%d", OnShortTable, nullptr, false},
    {"ShortFrameFaceAddEv = %d, addEvFlag=%d", OnFaceAdd, nullptr, false},
    {"ShortEvCalcu, S-N=%d, shortFrmEv=%d, longFrmEv=%d, overExpoRState=%d", OnShortAdjust, nullptr, false},
    {"exShortFrmEv=%d, shortFrmEv=%d", OnShortFinal, nullptr, false},
    {"detected red over exposure, redBlock=%d, extra eV is %d", OnRedEv, nullptr, false},
    {"brightAvg = %d, ev = %d", Verbatim, nullptr, false},
    {"iso=%d, expoTime=%d, index=%d, expoTable[index]=%d, lv=%.2f", OnMoonTable, nullptr, false},
    // split, banding, presets, checks
    {"frame type:%2d, ev:%6.3f, evComp:%5d, isoOut:%4d, expoOut:%6d", OnSplit, nullptr, false},
    {"NormalizeInfo, expoTime=%d, divBand=%d, roundValue=%d", OnFlicker, nullptr, false},
    {"lvRatio=%f", Verbatim, nullptr, false},
    {"iso(%d) > %d, no need banding check!", OnNoBandingIso, nullptr, false},
    {"frequency(%d) is not 100 or 120, no need banding check!", OnNoBandingFrequency, nullptr, false},
    {"bandingCheckTag==%d, no need banding check!", OnNoBandingTag, nullptr, false},
    {"overExpoR(%d)>0, no need banding check!", OnNoBandingRed, nullptr, false},
    {"rowdept(%d)>th(%d), no need banding check)!", OnNoBandingDepth, nullptr, false},
    {"openBandingCheck=0, no need banding check!", OnNoBandingOff, nullptr, false},
    {"curLuma: %u frmType: %d frequency: %d rowDepth: %d weight: %d", OnBandingWeight, nullptr, false},
    {"frm[%d].iso(%d) != %d, no need banding process", OnBandingSkip, nullptr, false},
    {"bandingValue: %d, frmType: %d, expoBand: %d, expoNew: %d", OnBandingMove, nullptr, false},
    {"Master ev(%d), slave ev(%d)", OnMasterSlave, nullptr, false},
    {"Master and slave is close, no need recalc iso/expo.", nullptr, nullptr, false},
    {"FrameTpye%d: isOpenExpoPreset==0", OnPresetOff, nullptr, false},
    {"FrameTypeMain%d: evComp=%d, iso=%d, expoTime=%d", OnPresetMain, nullptr, false},
    {"FrameTypeSub %d: evComp=%d, iso=%d, expoTime=%d", OnPresetSub, nullptr, false},
    {"QAEV2_AIRAW, bandingValue:%d", nullptr, nullptr, false},
    {"Check frame %d error, new ev=%d; iso=%d expo=%d isoPre=%d expoPre=%d, ratiolv=%.2f ratioEv=%.2f", OnEvCheck,
     nullptr, false},
    {"Normal_ev=%d < Short_ev=%d, make short_frm the same with normal_frm", OnOrderShort, nullptr, false},
    {"Normal_ev=%d < EShort_ev=%d, make Eshort_frm the same with normal_frm", OnOrderExShort, nullptr, false},
    {"EShort_ev=%d > Short_ev=%d, make Eshort_frm the same with Short_frm", OnOrderExShortShort, nullptr, false},
    // Ellip
    {"%s type:%2d, evComp:%5d, isoOut:%4d, expoOut:%6d", OnEllipFrameList, nullptr, false},
    {"dxomark 1Lux, keep target the same, ratio=10, ellipTargetChangeFaceNumTh=%d", Verbatim, nullptr, false},
    {"aeSyncRatio(%f) is not a positive ratio, sub frames take the main ISO", Verbatim, nullptr, false},
    {"preEllip aeLvTh is %d, ellipState=%d", OnEllipState, nullptr, false},
    {"aeTarget=%d, curLuma=%d, avgLuma=%.2f, ratio=%d, New_lumaRatio(x10)=%.2f", OnEllipRatio, nullptr, false},
    {"level=%d", OnEllipLevel, nullptr, false},
    {"longFrmTimeMax==0, make it %dms!", Verbatim, nullptr, false},
    {"ellipLeft==0, make it %dms!", Verbatim, nullptr, false},
    {"main: fi=%d, vts=%d, tline=%f; sub: fi=%d, vts=%d, tline=%f", nullptr, nullptr, false},
    {"mSyncMaxExpo=%d, ellipLeft=%d, ellipRight=%d", OnEllipSyncLimits, nullptr, false},
    {"tripod==0 or faceNum<%d or isOpen==0, no need to change expotime.", nullptr, nullptr, false},
    {"iso decrease, expo increase, old to new: (%d, %d ms)-->(%d, %d ms)", OnEllipTripodCut, nullptr, false},
    {"ellipLevel: %d, iso=%d, time=%d, maxTime=%d", OnEllipNormal, nullptr, false},
    {"Short ev [%d, %d]", OnEllipShortBounds, nullptr, false},
    {"aeLv(%d) <= ellipLowLightLv(%d), force short_ev to 0", OnEllipLowLight, nullptr, false},
    {"ellipShortEvMax=%d, shortEvEllip=%d, evShortRed=%d", OnEllipShort, nullptr, false},
    {"ratio:%f, maxTime:%d, expoLong:%d, targetlv:%f, minEv:%f, maxEv:%f", OnEllipLong, nullptr, false},
    {"iso=%d, expoTime=%d, evComp=%d", OnEllipLongSplit, nullptr, false},
    {"lv=%.1f, evComp=%d, iso=%d, expotime=%d", OnEllipShortSplit, nullptr, false},
    {"total expo time(%d) > ELLIP_SAFE_TIME(%d), so make SUPER_SHORT_FRAME == NORMAL_FRAME", OnEllipSafeTime, nullptr,
     false},
    {"total expo time(%d) <= ELLIP_SAFE_TIME(%d)", nullptr, nullptr, false},
    {"when ellipState is %d, preEllip mode returns to sportscap mode", Verbatim, nullptr, false},
    {"preEllip expo(%d) is not positive, keep preview expo(%d)", Verbatim, nullptr, false},
    {"preEllip AE (%d, %d) --> (%d, %d)", OnPreEllipBase, nullptr, false},
    // Moon
    {"isoMain(mAeShort) = %d, expoMain(mAeShort) = %d", OnMoonBase, nullptr, false},
    {"lumMaster = %.2f, otpRatio = %.2f", OnMoonLuma, nullptr, false},
    {"Old: iso=%d, expoTime=%d, new: iso=%d, expoTime=%d, isTripod=%d, lv=%d", OnMoonTableResult, nullptr, false},
    {"current iso(%d) <= 500, need to do nothing.", Verbatim, nullptr, false},
    {"longEv=%d, EshortEv=%d", OnMoonEvs, nullptr, false},
    // SuperNight
    {"frame order row %d is outside the table, the frame list stays empty", Verbatim, nullptr, false},
    {"frame order row %d names frame %d, the frame list stays empty", Verbatim, nullptr, false},
    {"%s(%d) is not positive, frame list unchanged", Verbatim, nullptr, false},
    {"%s(%.0f) is not positive, frame list unchanged", Verbatim, nullptr, false},
    {"auto expo mode", Verbatim, nullptr, false},
    {"isoManual=%d, expoManual=%d, tripod=%d", Verbatim, nullptr, false},
    {"Final Frame exposure array:", nullptr, nullptr, false},
    {"isEllipSNight=%d", OnEllipSNight, nullptr, false},
    {"HL_LvTh=%d, ellip_LvTh=%d, algoTag=%d", OnAlgoTag, nullptr, false},
    {"mEllipMode=%d", nullptr, nullptr, false},
    {"escapeLevel=%d, temperature=%d degree, algoTag=%d", OnFrameOrderRow, nullptr, false},
    {"check failed(index=%d), reset to normal frame, ev=%.3f, evCur=%d", OnSuperNightCheck, nullptr, false},
    {"keep SNL ratio no change, total expotime=%d, ratio=%.2f", Verbatim, nullptr, false},
    {"manual/origin ratio=%.2f", Verbatim, nullptr, false},
    {"current iso(%d) <= 100, need to do nothing.", Verbatim, nullptr, false},
    // failures and guards
    {"run func fail", nullptr, nullptr, false},
    {"ptr is nullptr", nullptr, ReasonInternal, false},
    {"memset_s fail", nullptr, ReasonInternal, false},
    {"memcopy_s fail", nullptr, ReasonInternal, false},
    {"%s is true, return %s!", nullptr, ReasonGuard, false},
    {"%s is true, return!", nullptr, ReasonGuard, false},
    {"concurrent call refused", nullptr, ReasonInternal, false},
    {"%s stopped by an exception: %s", nullptr, ReasonInternal, false},
    {"%s stopped by an exception", nullptr, ReasonInternal, false},
    {"QelvoAe init failed", nullptr, ReasonInternal, false},
    {"Parameters error %d!", nullptr, nullptr, false},
    {"INPARAMFRAME_ERROR: inParamFrames == null", nullptr, ReasonNoFrames, false},
    {"INPARAMFRAMECNT_ERROR, frameCnt <= 0", Verbatim, nullptr, false},
    {"META_ERROR", nullptr, ReasonMeta, false},
    // outside a capture: the tuning load, the EV array and the manual refresh
    {"bool value is false", nullptr, nullptr, false},
    {"strlen(filePath)=%zu > %d, or realpath is nullptr", nullptr, nullptr, false},
    {"cannot open the tuning file: %s", nullptr, nullptr, false},
    {"the tuning file is not a regular file", nullptr, nullptr, false},
    {"tuning file is %lld bytes, above the limit of %lld", nullptr, nullptr, false},
    {"m_xmlDoc.LoadFile failed", nullptr, nullptr, false},
    {"cannot read the tuning file: %s", nullptr, nullptr, false},
    {"cannot resolve the tuning file's path: %s", nullptr, nullptr, false},
    {"tuning file not parsed: %s", nullptr, nullptr, false},
    {"tuning file grew above the limit of %lld bytes while it was read", nullptr, nullptr, false},
    {"m_cMainNode == nullptr", nullptr, nullptr, false},
    {"strcpy_s err", nullptr, nullptr, false},
    {"i=%d, frameType=%d is error, exit refresh manulae", nullptr, nullptr, false},
    {"refFrameIndex=%d, frameNumMain=%d, numEV=%u, frameNumSub=%d, preview[%d %d] - zsl[%d %d] = %d", nullptr, nullptr,
     false},
    {"zsl_ref:(%d,%d), qelvoaeBase:(%d,%d)", nullptr, nullptr, false},
    {"single router or fov, do not need to refresh subFrame expo!", nullptr, nullptr, false},
    {"Main-Aux expo params:%s", nullptr, nullptr, false},
};

// The entry whose format matches the text with the most literal characters: a bare "%s" matches
// every text, so the most specific entry wins.
const RecordDef* FindRecord(const std::string& text, std::vector<std::string>& values)
{
    // Every entry is considered, and the one with the most literal characters wins. "level=103"
    // fits both "level=%d" with 6 literals and "%s" with 0, so the level handler gets it. Of two
    // entries with equal counts the earlier one stays, so the order of the table matters only in a
    // tie.
    const RecordDef* best = nullptr;
    size_t bestLength = 0;
    std::vector<std::string> v;
    for (const RecordDef& d : kRecords) {
        const size_t length = LiteralLength(d.format);
        // The length is compared first because it is cheap and spares a match that could not win.
        // The null test is needed for "%s", whose length of 0 is not above the starting value.
        if ((best == nullptr || length > bestLength) && MatchFormat(d.format, text, v)) {
            best = &d;
            bestLength = length;
            // `v` is scratch space that each attempt overwrites, even a failed one; the caller's
            // values change only together with `best`.
            values = v;
        }
    }
    return best;
}

bool IsBareString(const RecordDef* d)
{
    return d != nullptr && std::strcmp(d->format, "%s") == 0;
}

// A step's sentence without its closing details in parentheses.
std::string Brief(const std::string& text)
{
    // Cuts at the first blank followed by a parenthesis: "time at the ISP's minimum expoMin (x)"
    // would keep everything before " (x)". What a summary must say therefore has to stand before
    // the first parenthesis of a step's text.
    const size_t open = text.find(" (");
    return open == std::string::npos ? text : text.substr(0, open);
}

// The sentence that sums a frame up: the last limit that bound it, else where its EV came from.
std::string Summarise(int slot, const FrameWhy& f, const EVCompISOExpoTime* frame)
{
    std::string head = std::string(kSlotWords[slot]);
    if (frame != nullptr) {
        head += " " + Stops(frame->evComp) + " EV (ISO " + Num(frame->iso) + " x " + Num(frame->expoTime) + " us)";
    }
    // The classes are searched from weakest to strongest, and a later class that has a step
    // replaces the pick. Within a class the last step counts. A chain with a limit followed by a
    // check is thus summed up by the limit, although the check came afterwards.
    const WhyStep* pick = nullptr;
    // Later classes win: a limit or a banding correction over a preset over a final check.
    const std::vector<std::vector<std::string>> classes = {{"check"}, {"preset"}, {"limit", "banding"}};
    for (const std::vector<std::string>& kinds : classes) {
        const WhyStep* last = nullptr;
        for (const WhyStep& s : f.chain) {
            last = std::find(kinds.begin(), kinds.end(), s.kind) != kinds.end() ? &s : last;
        }
        pick = last != nullptr ? last : pick;
    }
    const WhyStep* base = nullptr;   // the last base exposure the frame got
    const WhyStep* source = nullptr; // the first word on where its EV came from
    for (const WhyStep& s : f.chain) {
        base = s.kind == "base" ? &s : base;
        source = source == nullptr && s.kind == "source" ? &s : source;
    }
    // With no check, preset, limit or banding step, the last base step speaks for the frame, since
    // it replaced earlier ones. Failing that, the first source step does, because later source
    // steps refine where the EV came from.
    if (pick == nullptr) {
        pick = base != nullptr ? base : source;
    }
    // A chain that holds only other kinds, such as a split or a record, is summed up by its first
    // step.
    if (pick == nullptr && !f.chain.empty()) {
        pick = &f.chain.front();
    }
    return head + ": " + (pick != nullptr ? Brief(pick->text) : "nothing recorded about this frame");
}

// The final check lifts a long frame that came out no brighter than the normal one by 1/1000 EV;
// the library records no line for it, but the plan shows it against the split's record.
void NoteLongLift(Explanation& why, const Plan& plan)
{
    const EVCompISOExpoTime& lng = plan.mainFrames[kLong];
    const EVCompISOExpoTime& normal = plan.mainFrames[kNormal];
    // A plan with the normal frame at EV 0 and the long frame at EV 1, with the same ISO and time,
    // meets this condition. A long frame that is truly brighter differs in ISO or time and gets no
    // step.
    if (lng.evComp == normal.evComp + 1 && lng.iso == normal.iso && lng.expoTime == normal.expoTime) {
        why.main[kLong].chain.push_back(
            {"check", "the same exposure as the normal frame, so the final check set its EV to the normal EV + 0.001",
             "", "", ""});
    }
}

} // namespace

Explanation Explain(const std::vector<LoggedRecord>& records, const TuningValues& tuning, const Plan* plan)
{
    Explanation why;
    // The Builder writes into `why` by reference, so the steps are in place as soon as a handler
    // returns.
    Builder b(tuning, why);
    const RecordDef* firstCause = nullptr;
    std::vector<std::string> causeValues;
    std::string causeText;
    for (const LoggedRecord& lr : records) {
        std::vector<std::string> values;
        const RecordDef* d = FindRecord(lr.text, values);
        // `r` refers to the text and the values of this round only, so a handler has to copy what
        // it wants to keep, as the Builder fields do.
        const Rec r{lr.text, values};
        if (lr.level >= 3) {
            why.errors.push_back(lr.text);
            // Only the first error record with a reason is kept, since later errors tend to follow
            // from it. Its text and values are copied because the reason is worded after the loop,
            // when the Builder holds what the whole log said.
            if (firstCause == nullptr && d != nullptr && d->reason != nullptr) {
                firstCause = d;
                causeValues = values;
                causeText = lr.text;
            }
        }
        // A text that only the bare "%s" fits is one the table does not know. At error level it is
        // marked as unrecognised; below that it goes on to the entry's handler and is shown as it
        // was logged. A null handler means the record is known and deliberately adds nothing.
        if (d == nullptr || (IsBareString(d) && lr.level >= 3)) {
            b.Decide({"record", "unrecognised record, kept as logged: " + lr.text, lr.text, "", ""});
        } else if (d->apply != nullptr) {
            d->apply(b, r);
        }
    }
    // No plan means the library refused the capture. The decision steps gathered so far remain,
    // but the frames get no summaries, as there are no final exposures to state.
    why.refused = plan == nullptr;
    if (why.refused) {
        if (firstCause != nullptr) {
            why.reason = firstCause->reason(b, Rec{causeText, causeValues});
        } else {
            why.reason =
                why.errors.empty() ? "the library logged no error record" : "the library logged: " + why.errors.front();
        }
        return why;
    }
    // Has to run before the summaries, so that the step it may add can be picked for the long
    // frame.
    NoteLongLift(why, *plan);
    for (int slot = 0; slot < kFrames; ++slot) {
        why.main[slot].summary = Summarise(slot, why.main[slot], &plan->mainFrames[slot]);
        // The sub summaries stay empty unless at least one sub frame of the plan is set, so a
        // capture with a single camera does not claim five unexplained sub frames.
        if (AnyFrameSet(plan->subFrames)) {
            why.sub[slot].summary = "sub " + Summarise(slot, why.sub[slot], &plan->subFrames[slot]);
        }
    }
    return why;
}

std::string FormatExplanation(const Explanation& why, bool hasSub)
{
    std::string out = "\nWhy\n";
    // A refusal prints its reason and the error records and stops there, since the frame sections
    // would have no summaries to show.
    if (why.refused) {
        out += "  refused: " + why.reason + "\n";
        for (const std::string& e : why.errors) {
            out += "    error record: " + e + "\n";
        }
        return out;
    }
    out += "  capture\n";
    for (const WhyStep& s : why.decision) {
        out += "    - " + s.text + "\n";
    }
    // The list is taken as a reference to an array of fixed size, so passing one of another length
    // does not compile and the loop over the slots stays within it.
    auto frames = [&out](const char* title, const FrameWhy(&list)[kExplainedSlots]) {
        for (int slot = 0; slot < kFrames; ++slot) {
            out += std::string("  ") + title + SlotName(slot) + ": " + list[slot].summary + "\n";
            for (const WhyStep& s : list[slot].chain) {
                out += "    - " + s.text + "\n";
            }
        }
    };
    frames("main ", why.main);
    if (hasSub) {
        frames("sub ", why.sub);
    }
    return out;
}

std::vector<std::string> KnownFormats()
{
    std::vector<std::string> out;
    for (const RecordDef& d : kRecords) {
        out.push_back(d.format);
    }
    return out;
}

FormatDrift CompareFormats(const std::vector<std::string>& formats, const std::vector<std::string>& literals)
{
    // Compares in both directions: `stale` lists entries of the table that the library no longer
    // has, in table order, and `unknown` lists library formats without an entry, sorted and
    // without repeats because they come from a set.
    FormatDrift drift;
    const std::set<std::string> library(formats.begin(), formats.end());
    const std::set<std::string> texts(literals.begin(), literals.end());
    std::set<std::string> known;
    for (const RecordDef& d : kRecords) {
        known.insert(d.format);
        // Entries marked viaString are logged through a plain "%s", so their text does not occur
        // among the formats. They are looked up among the string literals instead; otherwise they
        // would be reported as stale on each run.
        if ((d.viaString ? texts : library).count(d.format) == 0) {
            drift.stale.push_back(d.format);
        }
    }
    for (const std::string& f : library) {
        if (known.count(f) == 0) {
            drift.unknown.push_back(f);
        }
    }
    return drift;
}

} // namespace qelvoae

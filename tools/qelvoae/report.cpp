/*
 * Copies what the library returned into a Plan and renders it as a text table, a JSON document or
 * a CSV line, with a JSON document and a CSV row for failures too. CollectPlan comes first; the
 * formatters then read just the Plan, the record header, the status and the optional explanation,
 * and keep no state between calls. The table of measures drives the measurement part of all three
 * outputs, so a row added there shows up in text and JSON, and in the CSV if marked for it.
 * CsvHeader and CsvRow are separate walks over the same columns and must change together.
 */
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "explain.h"

namespace qelvoae {

namespace {

using json = nlohmann::ordered_json;

// Indexed directly by slot number, so the order is that of the frame arrays. Each slot needs an
// entry: one left out would be a null pointer where the JSON and the text table expect a string.
const char* const kSlotNames[QAE_FRAME_SLOTS] = {"PREVIEW_FRAME", "SUPER_SHORT_FRAME", "SHORT_FRAME",
                                                 "NORMAL_FRAME",  "LONG_FRAME",        "-"};

std::string Text(const char* chars, size_t size)
{
    // The length is bounded by the array's size, so a name that fills its field without a
    // terminating zero is still read correctly.
    return std::string(chars, strnlen(chars, size));
}

// One line of the measurement section: read from the statistics record unless noted.
// kCsv: one of the key measurements the --csv table carries as a column.
enum Column { kPlanOnly, kCsv };
// How the text table shows a number the records hold in an encoding of their own; the JSON and
// the CSV keep the records' value.
enum Encoding {
    kAsIs,
    kMilliEv,       // 1/1000 EV: stops, signed, three decimals
    kEllipPermyriad // 1/10000, and -10..-1 for a share below its resolution
};
// Exactly one of `number` and `text` is set, and a null `number` is how the formatters recognise a
// text measure. `key` is at once the row label, the JSON member and the CSV column name, so
// renaming one changes what readers of the output must look up.
struct Measure {
    const char* key;
    Column column;
    const char* meaning;
    int64_t (*number)(const Plan&);
    std::string (*text)(const Plan&);
    Encoding encoding;
};

// The lambda captures nothing, which is what lets it convert to the plain function pointer in
// Measure. `expr` is written in terms of `p`, the plan, and the encoding travels in the variable
// arguments.
#define QAE_NUMBER(key, column, meaning, expr, ...)                                                                    \
    {                                                                                                                  \
        key, column, meaning, [](const Plan& p) -> int64_t { return (expr); }, nullptr, __VA_ARGS__                    \
    }
// `field` must be a char array of the statistics record, not a pointer, since sizeof supplies the
// bound for Text.
#define QAE_TEXT(key, column, meaning, field)                                                                          \
    {                                                                                                                  \
        key, column, meaning, nullptr, [](const Plan& p) { return Text(p.stat.field, sizeof(p.stat.field)); }, kAsIs   \
    }

// The order here is the order of the table rows, the JSON members and the CSV columns. Moving a
// row therefore moves a CSV column for anyone who reads by position.
const Measure kMeasures[] = {
    QAE_TEXT("snapShotModeName", kCsv, "capture mode after the overrides", snapShotModeName),
    QAE_TEXT("baseAeModeName", kPlanOnly, "mode of the ISP's own plan", baseAeModeName),
    QAE_TEXT("cameraName", kPlanOnly, "configured camera", cameraName),
    QAE_NUMBER("airawMode", kPlanOnly, "AIRAW sub-mode: 2 single, 5 dual camera, -1 none yet", p.stat.airawMode, kAsIs),
    QAE_NUMBER("ellipMode", kPlanOnly, "Ellip sub-mode, -1 none yet", p.stat.ellipMode, kAsIs),
    QAE_NUMBER("ellipState", kPlanOnly, "0 Ellip, 1 not Ellip, 2 pre-Ellip", p.stat.ellipState, kAsIs),
    QAE_NUMBER("useQaeAiraw", kPlanOnly, "AIRAW: 1 computed, 0 ISP plan passed through, -1 not decided yet",
               p.stat.useQaeAiraw, kAsIs),
    QAE_NUMBER("useQaeShdr", kPlanOnly, "stagger AIRAW: 1 computed, 0 passed through, -1 not decided yet",
               p.stat.useQaeShdr, kAsIs),
    QAE_NUMBER("useQaeEllip", kPlanOnly, "Ellip: 1 computed, 0 passed through, -1 not decided yet", p.stat.useQaeEllip,
               kAsIs),
    QAE_NUMBER("useQaeOzMoon", kPlanOnly, "moon: 1 computed, 0 passed through, -1 not decided yet", p.stat.useQaeOzMoon,
               kAsIs),
    QAE_NUMBER("aeTarget", kCsv, "AE target luma (0..255), the ISP's unless the product selects the Qcom path",
               p.stat.aeTarget, kAsIs),
    QAE_NUMBER("curLuma", kCsv, "scene luma as metered (0..255)", p.stat.curLuma, kAsIs),
    QAE_NUMBER("overRatioRaw", kCsv, "1/1000 of pixels in the two top bins (254, 255)", p.stat.ratioWords[0], kAsIs),
    QAE_NUMBER("underRatioRaw", kCsv, "1/1000 of pixels below the tuning's UnderExpoBinTh", p.stat.ratioWords[4],
               kAsIs),
    QAE_NUMBER("overRatioEllip", kPlanOnly, "1/10000 of pixels at or above the Ellip bin; -10..-1: below 1/10000",
               p.stat.ratioWords[6], kEllipPermyriad),
    QAE_NUMBER("histTotal", kCsv, "pixels in the histogram", p.stat.ratioWords[5], kAsIs),
    QAE_NUMBER("overExpoR", kCsv, "red over-exposed Bayer blocks", p.stat.overExpoR, kAsIs),
    QAE_NUMBER("redOverExpo", kPlanOnly, "output flag: red clipping in a bright HDR scene", p.redOverExpo, kAsIs),
    QAE_NUMBER("redOverMaxR", kPlanOnly, "largest red level of a red block so far", p.stat.redOverMax[0], kAsIs),
    QAE_NUMBER("redOverMaxG", kPlanOnly, "largest green level of a red block so far", p.stat.redOverMax[1], kAsIs),
    QAE_NUMBER("redOverMaxB", kPlanOnly, "largest blue level of a red block so far", p.stat.redOverMax[2], kAsIs),
    QAE_NUMBER("redOverMaxY", kPlanOnly, "largest luma of a red block so far", p.stat.redOverMax[3], kAsIs),
    QAE_NUMBER("airawMinEV", kCsv, "lowest reachable EV", p.stat.evRangeWords[2], kMilliEv),
    QAE_NUMBER("airawMaxEV", kCsv, "highest reachable EV", p.stat.evRangeWords[3], kMilliEv),
    QAE_NUMBER("evLongTab", kCsv, "long-frame EV from the table", p.stat.evLongTab, kMilliEv),
    QAE_NUMBER("evLongLv", kCsv, "long-frame EV by light value", p.stat.evLongLv, kMilliEv),
    QAE_NUMBER("longExpoEV1", kCsv, "long-frame EV chosen", p.stat.longExpoEV1, kMilliEv),
    QAE_NUMBER("evShortTab", kCsv, "short-frame EV from the table", p.stat.evShortTab, kMilliEv),
    QAE_NUMBER("evShortLv", kCsv, "short-frame EV by light value", p.stat.evShortLv, kMilliEv),
    QAE_NUMBER("shortExpoEV1", kCsv, "short-frame EV chosen", p.stat.shortExpoEV1, kMilliEv),
    QAE_NUMBER("bandingValue", kPlanOnly, "banding weight of the extra-short frame, 0..256", p.stat.bandingValue,
               kAsIs),
    QAE_NUMBER("isEllipSNight", kPlanOnly, "output flag: SuperNight through Ellip", p.isEllipSNight, kAsIs),
    QAE_TEXT("runMessage", kPlanOnly, "library's run message", runMessage),
};

#undef QAE_NUMBER
#undef QAE_TEXT

// Declared apart from its body because GCC does not take the attribute in this place on a
// definition. It makes the compiler check the arguments of each call against the format string.
std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* fmt, ...)
{
    // A line must fit in 511 characters plus the terminator; vsnprintf cuts a longer one, and the
    // newline at its end would be lost with the rest. File names and assumptions, which have no
    // fixed length, are appended by InputsTable without going through here.
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    return line;
}

// Taking the array by reference keeps its length in the type, so an array with another number of
// slots does not compile. The widths in the heading's format and the row's format have to agree.
void FramesTable(const char* title, const EVCompISOExpoTime (&frames)[QAE_FRAME_SLOTS], std::string& out)
{
    out += std::string(title) + "\n";
    out += Printf("  %4s  %-17s  %9s  %7s  %7s  %12s\n", "slot", "frame", "frameType", "EV", "ISO", "expoTime(us)");
    for (int slot = 0; slot < QAE_FRAME_SLOTS; ++slot) {
        const EVCompISOExpoTime& f = frames[slot];
        // The string from FormatStops is a temporary that lives until the whole statement ends, so
        // its c_str() is still valid while Printf runs.
        out += Printf("  %4d  %-17s  %9d  %7s  %7d  %12d\n", slot, kSlotNames[slot], f.frameType,
                      FormatStops(f.evComp).c_str(), f.iso, f.expoTime);
    }
}

json StepsJson(const std::vector<WhyStep>& steps)
{
    // Starting from an explicit array makes an empty list come out as [] rather than null.
    json list = json::array();
    for (const WhyStep& s : steps) {
        json step = {{"kind", s.kind}, {"text", s.text}, {"record", s.record}};
        // A step without a key gets neither member, so a reader can tell a value of 0 from no
        // value at all.
        if (!s.key.empty()) {
            step["key"] = s.key;
            step["value"] = s.value;
        }
        list.push_back(step);
    }
    return list;
}

// `why`: one per slot of the five the library fills; null for none.
json FramesJson(const EVCompISOExpoTime (&frames)[QAE_FRAME_SLOTS], const FrameWhy* why = nullptr)
{
    json list = json::array();
    for (int slot = 0; slot < QAE_FRAME_SLOTS; ++slot) {
        const EVCompISOExpoTime& f = frames[slot];
        json frame = {{"slot", slot}, {"name", kSlotNames[slot]}, {"frameType", f.frameType}, {"evComp", f.evComp},
                      {"iso", f.iso}, {"expoTime", f.expoTime}};
        // `why` is indexed just below kExplainedSlots, the length of the explanation's lists;
        // slots from there on have no "why" member even when explanations were asked for.
        if (why != nullptr && slot < kExplainedSlots) {
            frame["why"] = {{"summary", why[slot].summary}, {"chain", StepsJson(why[slot].chain)}};
        }
        list.push_back(frame);
    }
    return list;
}

// The value exactly as the records hold it, without sign or unit. The CSV uses this form, so -500
// stays -500 there while the text table shows -0.500 EV.
std::string MeasureText(const Measure& m, const Plan& plan)
{
    return m.number != nullptr ? std::to_string(m.number(plan)) : m.text(plan);
}

// The text table's cell: the records' value, or what its encoding stands for.
std::string MeasureShown(const Measure& m, const Plan& plan)
{
    // Text measures have to leave here, because the code below calls `number`, which is null for
    // them.
    if (m.number == nullptr || m.encoding == kAsIs) {
        return MeasureText(m, plan);
    }
    const int64_t v = m.number(plan);
    if (m.encoding == kMilliEv) {
        return FormatStops(v) + " EV";
    }
    // Below one ten-thousandth the library counts hundred-thousandths from -10.
    if (v >= 0) {
        return std::to_string(v);
    }
    // From -9 to -1 the share is v + 10 hundred-thousandths: -3 is shown as "-3 (below 1/10000:
    // 7/100000)". At -10 that would be zero, so -10 and lower read as below 1/100000 instead.
    return std::to_string(v) +
           (v <= -10 ? " (below 1/100000)" : " (below 1/10000: " + std::to_string(v + 10) + "/100000)");
}

// The exposure values the library read, in the order of CaptureInputs.
const char* const kInputKeys[] = {"iso", "expoTime", "aeLV", "curLuma"};
// The order must match the field names CsvHeader writes for each slot, or the values land under
// the wrong headings.
int32_t EVCompISOExpoTime::*const kFrameFields[] = {&EVCompISOExpoTime::frameType, &EVCompISOExpoTime::evComp,
                                                    &EVCompISOExpoTime::iso, &EVCompISOExpoTime::expoTime};

// Returns the first entry with that key, compared by text rather than by address, or null when the
// input has none. The pointer refers into `inputs` and is good just as long as that is.
const InputValue* FindInput(const CaptureInputs& inputs, const char* key)
{
    for (const InputValue& v : inputs.values) {
        if (std::strcmp(v.key, key) == 0) {
            return &v;
        }
    }
    return nullptr;
}

void InputsTable(const RecordHeader& header, std::string& out)
{
    out += "Input: " + header.sourceKind + " '" + header.source + "', tuning '" + header.tuning + "'\n";
    for (const InputValue& v : header.inputs.values) {
        // The cast gives the argument the type %lld demands, whatever integer type the value is
        // stored in.
        out += Printf("  %-17s  %-24lld  from the %s\n", v.key, static_cast<long long>(v.value), OriginName(v.origin));
    }
    for (const std::string& a : header.inputs.assumed) {
        out += "  assumed: " + a + "\n";
    }
    out += "\n";
}

// The common start of the success and the error document. FormatJson goes on with "result" and
// FormatErrorJson with "error", which is how a reader tells them apart.
json HeaderJson(const RecordHeader& header)
{
    json doc;
    doc["schemaVersion"] = kOutputSchemaVersion;
    doc["tool"] = {{"name", "qelvoae"}, {"version", kToolVersion}, {"library", QAE_LIBRARY_VERSION}};
    doc["tuning"] = header.tuning;
    doc["source"] = {{"kind", header.sourceKind}, {"file", header.source}, {"scene", header.scene}};
    json values = json::object();
    for (const InputValue& v : header.inputs.values) {
        values[v.key] = {{"value", v.value}, {"from", OriginName(v.origin)}};
    }
    doc["input"] = {{"values", values}, {"exif", header.inputs.exif}, {"assumed", header.inputs.assumed}};
    return doc;
}

std::string Dumped(const json& doc)
{
    // An indent of -1 puts the document on one line, and the newline ends it. Bytes that are not
    // valid UTF-8, as a file name may contain, become the replacement character; the default
    // handler would throw instead.
    return doc.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// RFC 4180: a cell with a comma, a quote or a line break is quoted, its quotes doubled.
std::string CsvCell(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        // Doubling keeps an inner quote from ending the cell: 5" lens is written as "5"" lens".
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace

std::string CsvLine(const std::vector<std::string>& cells)
{
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        line += (i == 0 ? "" : ",") + CsvCell(cells[i]);
    }
    return line + "\n";
}

std::string FormatStops(int64_t milliEv)
{
    // The sign is taken off in unsigned arithmetic, because negating the lowest int64_t would
    // overflow.
    const uint64_t magnitude = milliEv < 0 ? 0 - static_cast<uint64_t>(milliEv) : static_cast<uint64_t>(milliEv);
    // The sign is printed on its own because the whole part may be zero: -50 gives 0 and 50, shown
    // as -0.050, and 1500 gives +1.500. Zero carries no sign.
    return Printf("%s%llu.%03llu", milliEv < 0 ? "-" : (milliEv > 0 ? "+" : ""),
                  static_cast<unsigned long long>(magnitude / 1000), static_cast<unsigned long long>(magnitude % 1000));
}

// Accepts any number; one outside the slots gives "-", the same text as the last slot's name.
const char* SlotName(int slot)
{
    return slot >= 0 && slot < QAE_FRAME_SLOTS ? kSlotNames[slot] : "-";
}

// A frame counts as set when any of its four fields is nonzero, negative values included. The text
// table uses this to print "none" for the sub camera, and the JSON to leave out its explanations.
bool AnyFrameSet(const EVCompISOExpoTime (&frames)[QAE_FRAME_SLOTS])
{
    for (const EVCompISOExpoTime& f : frames) {
        if (f.frameType != 0 || f.evComp != 0 || f.iso != 0 || f.expoTime != 0) {
            return true;
        }
    }
    return false;
}

Status CollectPlan(const AeOutputData& out, Plan& plan)
{
    // Clearing the bytes requires Plan to stay a plain struct without strings or vectors. It also
    // starts superNightCount at zero for the loop below, and leaves an all-zero plan when the call
    // fails.
    std::memset(&plan, 0, sizeof(plan));
    // Tested before anything is copied, so a failure never leaves a half-filled plan.
    if (out.statInfo == nullptr) {
        return Status::Error(ExitCode::kRejected, "the library returned no statistics record");
    }
    std::memcpy(plan.mainFrames, out.mainFrames, sizeof(plan.mainFrames));
    std::memcpy(plan.subFrames, out.subFrames, sizeof(plan.subFrames));
    std::memcpy(plan.superNightFrames, out.superNightFrames, sizeof(plan.superNightFrames));
    // The count is the run of leading entries with a positive ISO, so 100, 200, 0, 400 gives 2.
    // The bound is tested first, which keeps a full array from being read past its end.
    while (plan.superNightCount < QAE_SUPER_NIGHT_FRAMES && plan.superNightFrames[plan.superNightCount].iso > 0) {
        ++plan.superNightCount;
    }
    plan.redOverExpo = out.redOverExpo;
    plan.isEllipSNight = out.isEllipSNight;
    plan.ellipFlag = out.ellipFlag;
    // The record is copied out instead of read through a cast pointer, so its place in the buffer
    // need not be aligned. The buffer must reach a whole record past the offset.
    std::memcpy(&plan.stat, out.statInfo + QAE_STAT_RECORD_OFFSET, sizeof(plan.stat));
    return Status::Ok();
}

// A null `header` leaves out the input block and starts the text with the main frames.
std::string FormatTable(const Plan& plan, const RecordHeader* header)
{
    std::string out;
    if (header != nullptr) {
        InputsTable(*header, out);
    }
    FramesTable("Main frames", plan.mainFrames, out);
    if (AnyFrameSet(plan.subFrames)) {
        out += "\n";
        FramesTable("Sub frames", plan.subFrames, out);
    } else {
        out += "\nSub frames: none\n";
    }
    if (plan.superNightCount > 0) {
        out += "\nSuperNight frames\n";
        out += Printf("  %4s  %7s  %7s  %12s\n", "#", "EV", "ISO", "expoTime(us)");
        for (int i = 0; i < plan.superNightCount; ++i) {
            const SuperNightFrameT& f = plan.superNightFrames[i];
            out += Printf("  %4d  %7s  %7d  %12d\n", i, FormatStops(f.evComp).c_str(), f.iso, f.expoTime);
        }
    }
    out += "\nMeasurements\n";
    for (const Measure& m : kMeasures) {
        // The width of 24 is a minimum: a longer value is printed whole and pushes the meaning to
        // the right.
        out += Printf("  %-17s  %-24s  %s\n", m.key, MeasureShown(m, plan).c_str(), m.meaning);
    }
    return out;
}

std::string FormatJson(const Plan& plan, const RecordHeader& header, const Explanation* why)
{
    json doc = HeaderJson(header);
    doc["result"] = 0;
    const bool sub = AnyFrameSet(plan.subFrames);
    doc["mainFrames"] = FramesJson(plan.mainFrames, why != nullptr ? why->main : nullptr);
    // An unused sub camera still gets its full list of slots, all zeros, so the document keeps its
    // shape; just the explanations are withheld.
    doc["subFrames"] = FramesJson(plan.subFrames, why != nullptr && sub ? why->sub : nullptr);
    if (why != nullptr) {
        doc["decision"] = StepsJson(why->decision);
    }
    json night = json::array();
    for (int i = 0; i < plan.superNightCount; ++i) {
        const SuperNightFrameT& f = plan.superNightFrames[i];
        night.push_back({{"evComp", f.evComp}, {"iso", f.iso}, {"expoTime", f.expoTime}});
    }
    doc["superNightFrames"] = night;
    json measures = json::object();
    for (const Measure& m : kMeasures) {
        if (m.number != nullptr) {
            // Numbers go in as JSON numbers, which is why this does not use MeasureText.
            measures[m.key] = m.number(plan);
        } else {
            measures[m.key] = m.text(plan);
        }
    }
    doc["measurements"] = measures;
    return Dumped(doc);
}

std::string FormatErrorJson(const RecordHeader& header, const Status& status, const Explanation* why)
{
    json doc = HeaderJson(header);
    doc["error"] = {{"exitCode", static_cast<int>(status.code)}, {"message", status.message}};
    // The reason and records are added just when the explanation itself is of a refusal; otherwise
    // the error holds the exit code and the message alone.
    if (why != nullptr && why->refused) {
        doc["error"]["reason"] = why->reason;
        doc["error"]["records"] = why->errors;
    }
    return Dumped(doc);
}

// The columns run: file and status, inputs, assumptions, measures, main slots, sub slots, then the
// explanations. CsvRow pushes its cells in this same sequence, and both must be given the same
// `explain`.
std::string CsvHeader(bool explain)
{
    std::vector<std::string> cells = {"file", "exitCode", "error"};
    for (const char* key : kInputKeys) {
        cells.push_back(std::string("input.") + key);
    }
    cells.push_back("assumed");
    for (const Measure& m : kMeasures) {
        if (m.column == kCsv) {
            cells.push_back(m.key);
        }
    }
    for (const char* camera : {"main", "sub"}) {
        for (int slot = 0; slot < QAE_FRAME_SLOTS; ++slot) {
            for (const char* field : {"frameType", "evComp", "iso", "expoTime"}) {
                cells.push_back(std::string(camera) + std::to_string(slot) + "." + field);
            }
        }
    }
    // With `explain` false the loop ends before its first turn, so the columns are absent rather
    // than empty.
    for (int slot = 0; explain && slot < kExplainedSlots; ++slot) {
        cells.push_back("main" + std::to_string(slot) + ".why");
    }
    for (int slot = 0; explain && slot < kExplainedSlots; ++slot) {
        cells.push_back("sub" + std::to_string(slot) + ".why");
    }
    return CsvLine(cells);
}

// `plan` and `why` may be null. Their cells are then pushed empty rather than skipped, so a failed
// file's row has as many cells as the header and its neighbours.
std::string CsvRow(const RecordHeader& header, const Plan* plan, const Status& status, bool explain,
                   const Explanation* why)
{
    std::vector<std::string> cells = {header.source, std::to_string(static_cast<int>(status.code)), status.message};
    for (const char* key : kInputKeys) {
        const InputValue* v = FindInput(header.inputs, key);
        cells.push_back(v != nullptr ? std::to_string(v->value) : "");
    }
    std::string assumed;
    for (const std::string& a : header.inputs.assumed) {
        // Assumptions share one cell, parted by "; ", so two of them read as "a; b".
        assumed += (assumed.empty() ? "" : "; ") + a;
    }
    cells.push_back(assumed);
    for (const Measure& m : kMeasures) {
        if (m.column == kCsv) {
            cells.push_back(plan != nullptr ? MeasureText(m, *plan) : "");
        }
    }
    // Without a plan both pointers are null, yet the list still has two entries, so the loops
    // below run in full and push a blank for each field.
    for (const EVCompISOExpoTime* frames :
         {plan != nullptr ? plan->mainFrames : nullptr, plan != nullptr ? plan->subFrames : nullptr}) {
        for (int slot = 0; slot < QAE_FRAME_SLOTS; ++slot) {
            for (int32_t EVCompISOExpoTime::*field : kFrameFields) {
                cells.push_back(frames != nullptr ? std::to_string(frames[slot].*field) : "");
            }
        }
    }
    // The frame summaries of a refused explanation are not used; its cells stay empty, as if there
    // were none.
    const bool known = why != nullptr && !why->refused;
    for (const FrameWhy* list : {known ? why->main : nullptr, known ? why->sub : nullptr}) {
        for (int slot = 0; explain && slot < kExplainedSlots; ++slot) {
            cells.push_back(list != nullptr ? list[slot].summary : "");
        }
    }
    return CsvLine(cells);
}

} // namespace qelvoae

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

const char* const kSlotNames[QAE_FRAME_SLOTS] = {"PREVIEW_FRAME", "SUPER_SHORT_FRAME", "SHORT_FRAME",
                                                 "NORMAL_FRAME",  "LONG_FRAME",        "-"};

std::string Text(const char* chars, size_t size)
{
    return std::string(chars, strnlen(chars, size));
}

// One line of the measurement section: read from the statistics record unless noted.
// kCsv: one of the key measurements the --csv table carries as a column.
enum Column { kPlanOnly, kCsv };
struct Measure {
    const char* key;
    Column column;
    const char* meaning;
    int64_t (*number)(const Plan&);
    std::string (*text)(const Plan&);
};

#define QAE_NUMBER(key, column, meaning, expr)                                                                         \
    {                                                                                                                  \
        key, column, meaning, [](const Plan& p) -> int64_t { return (expr); }, nullptr                                 \
    }
#define QAE_TEXT(key, column, meaning, field)                                                                          \
    {                                                                                                                  \
        key, column, meaning, nullptr, [](const Plan& p) { return Text(p.stat.field, sizeof(p.stat.field)); }          \
    }

const Measure kMeasures[] = {
    QAE_TEXT("snapShotModeName", kCsv, "capture mode after the overrides", snapShotModeName),
    QAE_TEXT("baseAeModeName", kPlanOnly, "mode of the ISP's own plan", baseAeModeName),
    QAE_TEXT("cameraName", kPlanOnly, "configured camera", cameraName),
    QAE_NUMBER("airawMode", kPlanOnly, "AIRAW sub-mode: 2 single, 5 dual camera, -1 none yet", p.stat.airawMode),
    QAE_NUMBER("ellipMode", kPlanOnly, "Ellip sub-mode, -1 none yet", p.stat.ellipMode),
    QAE_NUMBER("ellipState", kPlanOnly, "0 Ellip, 1 not Ellip, 2 pre-Ellip", p.stat.ellipState),
    QAE_NUMBER("useQaeAiraw", kPlanOnly, "AIRAW: 1 computed, 0 ISP plan passed through", p.stat.useQaeAiraw),
    QAE_NUMBER("useQaeShdr", kPlanOnly, "stagger AIRAW: 1 computed, 0 passed through", p.stat.useQaeShdr),
    QAE_NUMBER("useQaeEllip", kPlanOnly, "Ellip: 1 computed, 0 passed through", p.stat.useQaeEllip),
    QAE_NUMBER("useQaeOzMoon", kPlanOnly, "moon: 1 computed, 0 passed through", p.stat.useQaeOzMoon),
    QAE_NUMBER("aeTarget", kCsv, "AE target luma", p.stat.aeTarget),
    QAE_NUMBER("curLuma", kCsv, "current luma", p.stat.curLuma),
    QAE_NUMBER("overRatioRaw", kCsv, "1/1000 of pixels in the two top bins", p.stat.ratioWords[0]),
    QAE_NUMBER("underRatioRaw", kCsv, "1/1000 of pixels below the dark bin", p.stat.ratioWords[4]),
    QAE_NUMBER("overRatioEllip", kPlanOnly, "1/10000 of pixels at or above the Ellip bin", p.stat.ratioWords[6]),
    QAE_NUMBER("histTotal", kCsv, "pixels in the histogram", p.stat.ratioWords[5]),
    QAE_NUMBER("overExpoR", kCsv, "red over-exposed Bayer blocks", p.stat.overExpoR),
    QAE_NUMBER("redOverExpo", kPlanOnly, "output flag: red clipping in a bright HDR scene", p.redOverExpo),
    QAE_NUMBER("redOverMaxR", kPlanOnly, "largest red level of a red block so far", p.stat.redOverMax[0]),
    QAE_NUMBER("redOverMaxG", kPlanOnly, "largest green level of a red block so far", p.stat.redOverMax[1]),
    QAE_NUMBER("redOverMaxB", kPlanOnly, "largest blue level of a red block so far", p.stat.redOverMax[2]),
    QAE_NUMBER("redOverMaxY", kPlanOnly, "largest luma of a red block so far", p.stat.redOverMax[3]),
    QAE_NUMBER("airawMinEV", kCsv, "lowest reachable EV, 1/1000 EV", p.stat.evRangeWords[2]),
    QAE_NUMBER("airawMaxEV", kCsv, "highest reachable EV, 1/1000 EV", p.stat.evRangeWords[3]),
    QAE_NUMBER("evLongTab", kCsv, "long-frame EV from the table", p.stat.evLongTab),
    QAE_NUMBER("evLongLv", kCsv, "long-frame EV by light value", p.stat.evLongLv),
    QAE_NUMBER("longExpoEV1", kCsv, "long-frame EV chosen", p.stat.longExpoEV1),
    QAE_NUMBER("evShortTab", kCsv, "short-frame EV from the table", p.stat.evShortTab),
    QAE_NUMBER("evShortLv", kCsv, "short-frame EV by light value", p.stat.evShortLv),
    QAE_NUMBER("shortExpoEV1", kCsv, "short-frame EV chosen", p.stat.shortExpoEV1),
    QAE_NUMBER("bandingValue", kPlanOnly, "banding weight of the extra-short frame, 0..256", p.stat.bandingValue),
    QAE_NUMBER("isEllipSNight", kPlanOnly, "output flag: SuperNight through Ellip", p.isEllipSNight),
    QAE_TEXT("runMessage", kPlanOnly, "library's run message", runMessage),
};

#undef QAE_NUMBER
#undef QAE_TEXT

std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* fmt, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    return line;
}

void FramesTable(const char* title, const EVCompISOExpoTime (&frames)[QAE_FRAME_SLOTS], std::string& out)
{
    out += std::string(title) + "\n";
    out += Printf("  %4s  %-17s  %9s  %7s  %7s  %12s\n", "slot", "frame", "frameType", "EV", "ISO", "expoTime(us)");
    for (int slot = 0; slot < QAE_FRAME_SLOTS; ++slot) {
        const EVCompISOExpoTime& f = frames[slot];
        out += Printf("  %4d  %-17s  %9d  %7d  %7d  %12d\n", slot, kSlotNames[slot], f.frameType, f.evComp, f.iso,
                      f.expoTime);
    }
}

json StepsJson(const std::vector<WhyStep>& steps)
{
    json list = json::array();
    for (const WhyStep& s : steps) {
        json step = {{"kind", s.kind}, {"text", s.text}, {"record", s.record}};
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
        if (why != nullptr && slot < kExplainedSlots) {
            frame["why"] = {{"summary", why[slot].summary}, {"chain", StepsJson(why[slot].chain)}};
        }
        list.push_back(frame);
    }
    return list;
}

std::string MeasureText(const Measure& m, const Plan& plan)
{
    return m.number != nullptr ? std::to_string(m.number(plan)) : m.text(plan);
}

// The exposure values the library read, in the order of CaptureInputs.
const char* const kInputKeys[] = {"iso", "expoTime", "aeLV", "curLuma"};
int32_t EVCompISOExpoTime::*const kFrameFields[] = {&EVCompISOExpoTime::frameType, &EVCompISOExpoTime::evComp,
                                                    &EVCompISOExpoTime::iso, &EVCompISOExpoTime::expoTime};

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
        out += Printf("  %-17s  %-24lld  from the %s\n", v.key, static_cast<long long>(v.value), OriginName(v.origin));
    }
    for (const std::string& a : header.inputs.assumed) {
        out += "  assumed: " + a + "\n";
    }
    out += "\n";
}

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

const char* SlotName(int slot)
{
    return slot >= 0 && slot < QAE_FRAME_SLOTS ? kSlotNames[slot] : "-";
}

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
    std::memset(&plan, 0, sizeof(plan));
    if (out.statInfo == nullptr) {
        return Status::Error(ExitCode::kRejected, "the library returned no statistics record");
    }
    std::memcpy(plan.mainFrames, out.mainFrames, sizeof(plan.mainFrames));
    std::memcpy(plan.subFrames, out.subFrames, sizeof(plan.subFrames));
    std::memcpy(plan.superNightFrames, out.superNightFrames, sizeof(plan.superNightFrames));
    while (plan.superNightCount < QAE_SUPER_NIGHT_FRAMES && plan.superNightFrames[plan.superNightCount].iso > 0) {
        ++plan.superNightCount;
    }
    plan.redOverExpo = out.redOverExpo;
    plan.isEllipSNight = out.isEllipSNight;
    plan.ellipFlag = out.ellipFlag;
    std::memcpy(&plan.stat, out.statInfo + QAE_STAT_RECORD_OFFSET, sizeof(plan.stat));
    return Status::Ok();
}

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
            out += Printf("  %4d  %7d  %7d  %12d\n", i, f.evComp, f.iso, f.expoTime);
        }
    }
    out += "\nMeasurements\n";
    for (const Measure& m : kMeasures) {
        out += Printf("  %-17s  %-24s  %s\n", m.key, MeasureText(m, plan).c_str(), m.meaning);
    }
    return out;
}

std::string FormatJson(const Plan& plan, const RecordHeader& header, const Explanation* why)
{
    json doc = HeaderJson(header);
    doc["result"] = 0;
    const bool sub = AnyFrameSet(plan.subFrames);
    doc["mainFrames"] = FramesJson(plan.mainFrames, why != nullptr ? why->main : nullptr);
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
    if (why != nullptr && why->refused) {
        doc["error"]["reason"] = why->reason;
        doc["error"]["records"] = why->errors;
    }
    return Dumped(doc);
}

std::string CsvHeader(bool explain)
{
    std::vector<std::string> cells = {"file", "exitCode", "error"};
    for (const char* key : kInputKeys) {
        cells.push_back(std::string("input.") + key);
    }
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
    for (int slot = 0; explain && slot < kExplainedSlots; ++slot) {
        cells.push_back("main" + std::to_string(slot) + ".why");
    }
    for (int slot = 0; explain && slot < kExplainedSlots; ++slot) {
        cells.push_back("sub" + std::to_string(slot) + ".why");
    }
    return CsvLine(cells);
}

std::string CsvRow(const RecordHeader& header, const Plan* plan, const Status& status, bool explain,
                   const Explanation* why)
{
    std::vector<std::string> cells = {header.source, std::to_string(static_cast<int>(status.code)), status.message};
    for (const char* key : kInputKeys) {
        const InputValue* v = FindInput(header.inputs, key);
        cells.push_back(v != nullptr ? std::to_string(v->value) : "");
    }
    for (const Measure& m : kMeasures) {
        if (m.column == kCsv) {
            cells.push_back(plan != nullptr ? MeasureText(m, *plan) : "");
        }
    }
    for (const EVCompISOExpoTime* frames :
         {plan != nullptr ? plan->mainFrames : nullptr, plan != nullptr ? plan->subFrames : nullptr}) {
        for (int slot = 0; slot < QAE_FRAME_SLOTS; ++slot) {
            for (int32_t EVCompISOExpoTime::*field : kFrameFields) {
                cells.push_back(frames != nullptr ? std::to_string(frames[slot].*field) : "");
            }
        }
    }
    const bool known = why != nullptr && !why->refused;
    for (const FrameWhy* list : {known ? why->main : nullptr, known ? why->sub : nullptr}) {
        for (int slot = 0; explain && slot < kExplainedSlots; ++slot) {
            cells.push_back(list != nullptr ? list[slot].summary : "");
        }
    }
    return CsvLine(cells);
}

} // namespace qelvoae

#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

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
struct Measure {
    const char* key;
    const char* meaning;
    int64_t (*number)(const Plan&);
    std::string (*text)(const Plan&);
};

#define QAE_NUMBER(key, meaning, expr)                                                                                 \
    {                                                                                                                  \
        key, meaning, [](const Plan& p) -> int64_t { return (expr); }, nullptr                                         \
    }
#define QAE_TEXT(key, meaning, field)                                                                                  \
    {                                                                                                                  \
        key, meaning, nullptr, [](const Plan& p) { return Text(p.stat.field, sizeof(p.stat.field)); }                  \
    }

const Measure kMeasures[] = {
    QAE_TEXT("snapShotModeName", "capture mode after the overrides", snapShotModeName),
    QAE_TEXT("baseAeModeName", "mode of the ISP's own plan", baseAeModeName),
    QAE_TEXT("cameraName", "configured camera", cameraName),
    QAE_NUMBER("airawMode", "AIRAW sub-mode: 2 single, 5 dual camera, -1 none yet", p.stat.airawMode),
    QAE_NUMBER("ellipMode", "Ellip sub-mode, -1 none yet", p.stat.ellipMode),
    QAE_NUMBER("ellipState", "0 Ellip, 1 not Ellip, 2 pre-Ellip", p.stat.ellipState),
    QAE_NUMBER("useQaeAiraw", "AIRAW: 1 computed, 0 ISP plan passed through", p.stat.useQaeAiraw),
    QAE_NUMBER("useQaeShdr", "stagger AIRAW: 1 computed, 0 passed through", p.stat.useQaeShdr),
    QAE_NUMBER("useQaeEllip", "Ellip: 1 computed, 0 passed through", p.stat.useQaeEllip),
    QAE_NUMBER("useQaeOzMoon", "moon: 1 computed, 0 passed through", p.stat.useQaeOzMoon),
    QAE_NUMBER("aeTarget", "AE target luma", p.stat.aeTarget),
    QAE_NUMBER("curLuma", "current luma", p.stat.curLuma),
    QAE_NUMBER("overRatioRaw", "1/1000 of pixels in the two top bins", p.stat.ratioWords[0]),
    QAE_NUMBER("underRatioRaw", "1/1000 of pixels below the dark bin", p.stat.ratioWords[4]),
    QAE_NUMBER("overRatioEllip", "1/10000 of pixels at or above the Ellip bin", p.stat.ratioWords[6]),
    QAE_NUMBER("histTotal", "pixels in the histogram", p.stat.ratioWords[5]),
    QAE_NUMBER("overExpoR", "red over-exposed Bayer blocks", p.stat.overExpoR),
    QAE_NUMBER("redOverExpo", "output flag: red clipping in a bright HDR scene", p.redOverExpo),
    QAE_NUMBER("redOverMaxR", "largest red level of a red block so far", p.stat.redOverMax[0]),
    QAE_NUMBER("redOverMaxG", "largest green level of a red block so far", p.stat.redOverMax[1]),
    QAE_NUMBER("redOverMaxB", "largest blue level of a red block so far", p.stat.redOverMax[2]),
    QAE_NUMBER("redOverMaxY", "largest luma of a red block so far", p.stat.redOverMax[3]),
    QAE_NUMBER("airawMinEV", "lowest reachable EV, 1/1000 EV", p.stat.evRangeWords[2]),
    QAE_NUMBER("airawMaxEV", "highest reachable EV, 1/1000 EV", p.stat.evRangeWords[3]),
    QAE_NUMBER("evLongTab", "long-frame EV from the table", p.stat.evLongTab),
    QAE_NUMBER("evLongLv", "long-frame EV by light value", p.stat.evLongLv),
    QAE_NUMBER("longExpoEV1", "long-frame EV chosen", p.stat.longExpoEV1),
    QAE_NUMBER("evShortTab", "short-frame EV from the table", p.stat.evShortTab),
    QAE_NUMBER("evShortLv", "short-frame EV by light value", p.stat.evShortLv),
    QAE_NUMBER("shortExpoEV1", "short-frame EV chosen", p.stat.shortExpoEV1),
    QAE_NUMBER("bandingValue", "banding weight of the extra-short frame, 0..256", p.stat.bandingValue),
    QAE_NUMBER("isEllipSNight", "output flag: SuperNight through Ellip", p.isEllipSNight),
    QAE_TEXT("runMessage", "library's run message", runMessage),
};

#undef QAE_NUMBER
#undef QAE_TEXT

bool AnySet(const EVCompISOExpoTime (&frames)[QAE_FRAME_SLOTS])
{
    for (const EVCompISOExpoTime& f : frames) {
        if (f.frameType != 0 || f.evComp != 0 || f.iso != 0 || f.expoTime != 0) {
            return true;
        }
    }
    return false;
}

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

json FramesJson(const EVCompISOExpoTime (&frames)[QAE_FRAME_SLOTS])
{
    json list = json::array();
    for (int slot = 0; slot < QAE_FRAME_SLOTS; ++slot) {
        const EVCompISOExpoTime& f = frames[slot];
        list.push_back({{"slot", slot},
                        {"name", kSlotNames[slot]},
                        {"frameType", f.frameType},
                        {"evComp", f.evComp},
                        {"iso", f.iso},
                        {"expoTime", f.expoTime}});
    }
    return list;
}

} // namespace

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

std::string FormatTable(const Plan& plan)
{
    std::string out;
    FramesTable("Main frames", plan.mainFrames, out);
    if (AnySet(plan.subFrames)) {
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
        const std::string value = m.number != nullptr ? std::to_string(m.number(plan)) : m.text(plan);
        out += Printf("  %-17s  %-24s  %s\n", m.key, value.c_str(), m.meaning);
    }
    return out;
}

std::string FormatJson(const Plan& plan)
{
    json doc;
    doc["result"] = 0;
    doc["mainFrames"] = FramesJson(plan.mainFrames);
    doc["subFrames"] = FramesJson(plan.subFrames);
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
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace qelvoae

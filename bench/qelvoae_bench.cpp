// Cost of the host entry points, each beside a baseline measured in the same run:
//   SetFrameExpo per capture shape    vs  one memcpy of a FrameInParamT (the least a host pays
//                                          to hand over a capture);
//   InitQelvoAEAlgo + DeinitQelvoAEAlgo with the example tuning  vs  tinyxml2 loading that file.
// The ratios are printed after the usual table.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "QelvoAEV2.h"
#include "host_records.h"
#include "image.h"
#include "scene.h"

namespace {

const std::string kSourceDir = QAE_SOURCE_DIR;
const std::string kTuning = kSourceDir + "/examples/tuning/default.xml";

const char* const kMemcpy = "Baseline/memcpy_FrameInParamT";
const char* const kXmlLoad = "Baseline/tinyxml2_LoadFile";
const char* const kInit = "InitQelvoAEAlgo/example_tuning";

const char* const kDualScene = R"({
  "snapShotMode": 11, "iso": 100, "expoTime": 10000, "isoSub": 200, "expoSub": 10000,
  "aeLV": 90, "dr": 250, "subCamInfo": {"phyCameraID": 1}
})";
const char* const kStaggerScene = R"({
  "stagger": 1, "iso": 100, "expoTime": 10000, "isoSubStagger": 100, "expoSubStagger": 2500,
  "aeLV": 90, "isHdr": 1
})";

// A handheld night shot in the Ellip snapshot on two sensors, full Ellip by the host's state.
const char* const kEllipScene = R"({
  "snapShotMode": 2, "iso": 3200, "expoTime": 50000, "isoSub": 1600, "expoSub": 50000,
  "aeTarget": 40, "curLuma": 14, "avgLuma": 13.2, "aeLV": -32, "captureFrameNum": 6,
  "fiMain": 33333, "vtsMain": 3200, "fiSub": 33333, "vtsSub": 2800, "isBokeh": 1, "hostEllipState": 0,
  "subCamInfo": {"phyCameraID": 1}, "baseAe": {"aeSyncRatio": 2.0}
})";

// A handheld night street (LV 20, ISO 1600 at 1/20 s): above UltraISOEnterLV, so the SuperNight
// main frames are computed the AIRAW way, then expanded into 16 frames.
const char* const kSuperNightAirawScene = R"({
  "snapShotMode": 12, "NightMode": 1, "captureFrameNum": 16, "iso": 1600, "expoTime": 50000,
  "aeLV": 20, "aeTarget": 40, "curLuma": 32, "avgLuma": 31.5, "dr": 600, "temperature": 30
})";
// A room lit by nothing but the night outside (LV -30, ISO 3200 at 1/15 s, no light source in
// view): the Ellip state, so the main frames are computed the Ellip way.
const char* const kSuperNightEllipScene = R"({
  "snapShotMode": 12, "NightMode": 1, "captureFrameNum": 16, "iso": 3200, "expoTime": 66000,
  "aeLV": -30, "aeTarget": 40, "curLuma": 12, "avgLuma": 12.0, "dr": 200, "temperature": 30
})";

bool IsSuperNight(const QelvoAEStatInfoT& stat)
{
    return std::strcmp(stat.snapShotModeName, "SUPER_NIGHT") == 0;
}

struct Shape {
    const char* name;
    const char* scene; // inline JSON, or null for a bundled scene (below)
    bool redDetection; // tuning with isOpenAwb on and a photo grid a quarter of which clips red
    // Whether the statistics record shows the capture took the intended path.
    bool (*took)(const QelvoAEStatInfoT& stat);
    const char* sceneFile = "/examples/scenes/default.json"; // bundled scene, relative to the source tree
};
const Shape kShapes[] = {
    {"SetFrameExpo/airaw_single", nullptr, false, [](const QelvoAEStatInfoT& s) { return s.airawMode == 2; }},
    {"SetFrameExpo/airaw_dual", kDualScene, false, [](const QelvoAEStatInfoT& s) { return s.airawMode == 5; }},
    {"SetFrameExpo/airaw_stagger", kStaggerScene, false,
     [](const QelvoAEStatInfoT& s) { return s.useQaeShdr == 1 && s.stagger != 0; }},
    {"SetFrameExpo/airaw_red_detection", nullptr, true, [](const QelvoAEStatInfoT& s) { return s.overExpoR > 0; }},
    {"SetFrameExpo/ellip", kEllipScene, false,
     [](const QelvoAEStatInfoT& s) { return s.useQaeEllip == 1 && s.ellipState == 0 && s.isBokeh == 1; }},
    // The bundled moon shot: the night sky on the main camera, the moon metered on the sub camera.
    {"SetFrameExpo/moon", nullptr, false, [](const QelvoAEStatInfoT& s) { return s.useQaeOzMoon == 1; },
     "/examples/scenes/moon.json"},
    {"SetFrameExpo/supernight_airaw_tag", kSuperNightAirawScene, false,
     [](const QelvoAEStatInfoT& s) { return IsSuperNight(s) && s.airawMode == 2 && s.ellipMode < 0; }},
    {"SetFrameExpo/supernight_ellip_tag", kSuperNightEllipScene, false,
     [](const QelvoAEStatInfoT& s) { return IsSuperNight(s) && s.ellipMode == 3; }},
};

std::string Slurp(const std::string& path)
{
    std::string text;
    qelvoae::ReadFile(path, "file", text);
    return text;
}

// The example tuning with red over-exposure detection switched on, in a temporary file.
std::string RedTuningPath()
{
    static std::string path;
    if (!path.empty()) {
        return path;
    }
    std::string xml = Slurp(kTuning);
    const std::string off = "<isOpenAwb>0</isOpenAwb>";
    const size_t at = xml.find(off);
    if (at == std::string::npos) {
        return "";
    }
    xml.replace(at, off.size(), "<isOpenAwb>1</isOpenAwb>");
    char name[] = "/tmp/qelvoae_bench_red_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        return "";
    }
    close(fd);
    if (!qelvoae::WriteFile(name, xml).ok()) {
        return "";
    }
    path = name;
    return path;
}

bool RedGrid(FrameInParamT& frame)
{
    qelvoae::RgbImage photo;
    photo.width = 640;
    photo.height = 480;
    photo.rgb.assign(static_cast<size_t>(photo.width) * photo.height * 3, 120);
    for (uint32_t y = 0; y < photo.height / 2; ++y) {
        for (uint32_t x = 0; x < photo.width / 2; ++x) {
            uint8_t* px = &photo.rgb[(static_cast<size_t>(y) * photo.width + x) * 3];
            px[0] = 255;
            px[1] = 232;
            px[2] = 200;
        }
    }
    return qelvoae::DeriveStatistics(photo, frame).ok();
}

void SetFrameExpoBench(benchmark::State& state, const Shape& shape)
{
    qelvoae::HostRecords records;
    const qelvoae::Status parsed = shape.scene != nullptr ? qelvoae::ParseScene(shape.scene, "scene", records)
                                                          : qelvoae::LoadScene(kSourceDir + shape.sceneFile, records);
    if (!parsed.ok() || (shape.redDetection && !RedGrid(records.Frame()))) {
        state.SkipWithError(parsed.ok() ? "cannot derive the red grid" : parsed.message.c_str());
        return;
    }
    const std::string tuning = shape.redDetection ? RedTuningPath() : kTuning;
    if (tuning.empty() || InitQelvoAEAlgo(tuning.c_str()) != 0) {
        state.SkipWithError("InitQelvoAEAlgo failed");
        return;
    }
    std::unique_ptr<AeOutputData> out(new AeOutputData());
    QelvoAEStatInfoT stat{};
    const bool ran = SetFrameExpo(records.common.get(), records.frames.data(), out.get()) == 0;
    if (ran) {
        std::memcpy(&stat, out->statInfo + QAE_STAT_RECORD_OFFSET, sizeof(stat));
    }
    if (!ran || !shape.took(stat)) {
        DeinitQelvoAEAlgo();
        state.SkipWithError(ran ? "the capture did not take the intended path" : "SetFrameExpo rejected the capture");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(SetFrameExpo(records.common.get(), records.frames.data(), out.get()));
        benchmark::ClobberMemory();
    }
    DeinitQelvoAEAlgo();
}

void MemcpyBench(benchmark::State& state)
{
    std::unique_ptr<FrameInParamT> src(new FrameInParamT());
    std::unique_ptr<FrameInParamT> dst(new FrameInParamT());
    std::memset(static_cast<void*>(src.get()), 0x5a, sizeof(FrameInParamT));
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(dst.get()), src.get(), sizeof(FrameInParamT));
        benchmark::DoNotOptimize(dst.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sizeof(FrameInParamT)));
}

void InitBench(benchmark::State& state)
{
    for (auto _ : state) {
        if (InitQelvoAEAlgo(kTuning.c_str()) != 0) {
            state.SkipWithError("InitQelvoAEAlgo failed");
            break;
        }
        DeinitQelvoAEAlgo();
    }
}

void XmlLoadBench(benchmark::State& state)
{
    for (auto _ : state) {
        tinyxml2::XMLDocument doc;
        if (doc.LoadFile(kTuning.c_str()) != tinyxml2::XML_SUCCESS) {
            state.SkipWithError("tinyxml2 cannot load the example tuning");
            break;
        }
        benchmark::DoNotOptimize(doc.RootElement());
    }
}

// The console table as usual, then each measured entry point over its baseline.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool usable =
                !run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median");
            if (usable) {
                seconds_[BaseName(run.benchmark_name())] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nRatio to the baseline of the same run (real time):\n";
        for (const Shape& shape : kShapes) {
            PrintRatio(out, shape.name, kMemcpy);
        }
        PrintRatio(out, kInit, kXmlLoad);
    }

private:
    // Repetitions report "name_median" and the like; the ratio takes the median when there is one.
    static std::string BaseName(const std::string& name)
    {
        const size_t cut = name.rfind('_');
        return cut != std::string::npos && name.compare(cut, std::string::npos, "_median") == 0 ? name.substr(0, cut)
                                                                                                : name;
    }

    void PrintRatio(std::ostream& out, const char* measured, const char* baseline) const
    {
        const auto m = seconds_.find(measured);
        const auto b = seconds_.find(baseline);
        if (m == seconds_.end() || b == seconds_.end() || b->second <= 0.0) {
            return;
        }
        char line[256];
        std::snprintf(line, sizeof(line), "  %-36s %10.2f us  / %-30s %10.2f us  = %8.1f x\n", measured,
                      m->second * 1e6, baseline, b->second * 1e6, m->second / b->second);
        out << line;
    }

    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char** argv)
{
    // Keep the library's warnings out of the table unless asked for.
    setenv("QAE_LOG_LEVEL", "ERROR", 0);
    benchmark::RegisterBenchmark(kMemcpy, MemcpyBench)->Unit(benchmark::kMicrosecond);
    for (const Shape& shape : kShapes) {
        benchmark::RegisterBenchmark(shape.name, SetFrameExpoBench, shape)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark(kXmlLoad, XmlLoadBench)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kInit, InitBench)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

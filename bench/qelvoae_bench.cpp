// Cost of the host entry points, each beside a baseline measured in the same run:
//   SetFrameExpo per capture shape    vs  one memcpy of a FrameInParamT (the least a host pays
//                                          to hand over a capture), both cache-hot (the same
//                                          records every iteration) and cache-cold (a fresh
//                                          record per iteration from a ring larger than the
//                                          last-level cache);
//   InitQelvoAEAlgo + DeinitQelvoAEAlgo with the example tuning  vs  tinyxml2 loading that file;
//   and, for reading the capture figures on another machine, the two clock() readings of every
//   capture against the same copy.
// Every capture runs as a host runs it: the platform log at its default threshold (warning),
// histograms and the Bayer grid filled with seeded random statistics. Each SetFrameExpo case
// also reports the heap allocations per capture ("allocs", counted by replacing malloc in this
// executable). The ratios and the allocations are printed after the usual table.
// With --count-instructions=N it runs each case N times for callgrind instead (see below).
#include <benchmark/benchmark.h>
#include <tinyxml2.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "QelvoAEV2.h"
#include "alloc_counter.h"
#include "host_records.h"
#include "scene.h"

namespace {

const std::string SOURCE_DIR = QAE_SOURCE_DIR;
const std::string TUNING = SOURCE_DIR + "/examples/tuning/default.xml";

const char* const MEMCPY = "Baseline/memcpy_FrameInParamT";
const char* const XML_LOAD = "Baseline/tinyxml2_LoadFile";
const char* const INIT = "InitQelvoAEAlgo/example_tuning";
const char* const CLOCK_PAIR = "Baseline/clock_pair";
const char* const ALLOCS = "allocs";

const char* const DUAL_SCENE = R"({
  "snapShotMode": 11, "iso": 100, "expoTime": 10000, "isoSub": 200, "expoSub": 10000,
  "aeLV": 90, "dr": 250, "subCamInfo": {"phyCameraID": 1}
})";
const char* const STAGGER_SCENE = R"({
  "stagger": 1, "iso": 100, "expoTime": 10000, "isoSubStagger": 100, "expoSubStagger": 2500,
  "aeLV": 90, "isHdr": 1, "frameInfoMode": "MainQ"
})";

// A handheld night shot in the Ellip snapshot on two sensors, full Ellip by the host's state.
const char* const ELLIP_SCENE = R"({
  "snapShotMode": 2, "iso": 3200, "expoTime": 50000, "isoSub": 1600, "expoSub": 50000,
  "aeTarget": 40, "curLuma": 14, "avgLuma": 13.2, "aeLV": -32, "captureFrameNum": 6,
  "fiMain": 33333, "vtsMain": 3200, "fiSub": 33333, "vtsSub": 2800, "isBokeh": 1, "hostEllipState": 0,
  "subCamInfo": {"phyCameraID": 1}, "baseAe": {"aeSyncRatio": 2.0}
})";

// A handheld night street (LV 20, ISO 1600 at 1/20 s): above UltraISOEnterLV, so the SuperNight
// main frames are computed the AIRAW way, then expanded into 16 frames.
const char* const SUPER_NIGHT_AIRAW_SCENE = R"({
  "snapShotMode": 12, "NightMode": 1, "captureFrameNum": 16, "iso": 1600, "expoTime": 50000,
  "aeLV": 20, "aeTarget": 40, "curLuma": 32, "avgLuma": 31.5, "dr": 600, "temperature": 30
})";
// A room lit by nothing but the night outside (LV -30, ISO 3200 at 1/15 s, no light source in
// view): the Ellip state, so the main frames are computed the Ellip way.
const char* const SUPER_NIGHT_ELLIP_SCENE = R"({
  "snapShotMode": 12, "NightMode": 1, "captureFrameNum": 16, "iso": 3200, "expoTime": 66000,
  "aeLV": -30, "aeTarget": 40, "curLuma": 12, "avgLuma": 12.0, "dr": 200, "temperature": 30
})";

bool IsSuperNight(const QelvoAEStatInfoT& stat)
{
    return std::strcmp(stat.snapShotModeName, "SUPER_NIGHT") == 0;
}

// The example tuning with some keys changed.
struct Tuning {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
};
const Tuning EXAMPLE_TUNING = {"example", {}};
const Tuning RED_TUNING = {"red", {{"<isOpenAwb>0</isOpenAwb>", "<isOpenAwb>1</isOpenAwb>"}}};
// A Qcom product measures the current luma itself from the 64 x 48 grid.
const Tuning QCOM_TUNING = {"qcom", {{"<ProductName>230003</ProductName>", "<ProductName>220100</ProductName>"}}};

struct Shape {
    const char* name;
    const char* scene; // inline JSON, or null for the bundled example scene
    const Tuning* tuning;
    // Whether the output shows the capture took the intended path.
    bool (*took)(const QelvoAEStatInfoT& stat, const AeOutputData& out);
    const char* sceneFile = "/examples/scenes/default.json"; // bundled scene, relative to the source tree
};
const Shape SHAPES[] = {
    {"SetFrameExpo/airaw_single", nullptr, &EXAMPLE_TUNING,
     [](const QelvoAEStatInfoT& s, const AeOutputData&) { return s.airawMode == 2; }},
    {"SetFrameExpo/airaw_dual", DUAL_SCENE, &EXAMPLE_TUNING,
     [](const QelvoAEStatInfoT& s, const AeOutputData&) { return s.airawMode == 5; }},
    {"SetFrameExpo/airaw_stagger", STAGGER_SCENE, &EXAMPLE_TUNING,
     [](const QelvoAEStatInfoT& s, const AeOutputData&) { return s.useQaeShdr == 1 && s.stagger != 0; }},
    {"SetFrameExpo/airaw_qcom_luma", nullptr, &QCOM_TUNING,
     [](const QelvoAEStatInfoT& s, const AeOutputData& out) { return s.airawMode == 2 && out.curLuma != 0; }},
    {"SetFrameExpo/airaw_red_detection", nullptr, &RED_TUNING,
     [](const QelvoAEStatInfoT& s, const AeOutputData&) { return s.overExpoR > 0; }},
    {"SetFrameExpo/ellip", ELLIP_SCENE, &EXAMPLE_TUNING,
     [](const QelvoAEStatInfoT& s, const AeOutputData&) {
         return s.useQaeEllip == 1 && s.ellipState == 0 && s.isBokeh == 1;
     }},
    // The bundled moon shot: the night sky on the main camera, the moon metered on the sub camera.
    {"SetFrameExpo/moon", nullptr, &EXAMPLE_TUNING,
     [](const QelvoAEStatInfoT& s, const AeOutputData&) { return s.useQaeOzMoon == 1; }, "/examples/scenes/moon.json"},
    {"SetFrameExpo/supernight_airaw_tag", SUPER_NIGHT_AIRAW_SCENE, &EXAMPLE_TUNING,
     [](const QelvoAEStatInfoT& s, const AeOutputData&) {
         return IsSuperNight(s) && s.airawMode == 2 && s.ellipMode < 0;
     }},
    {"SetFrameExpo/supernight_ellip_tag", SUPER_NIGHT_ELLIP_SCENE, &EXAMPLE_TUNING,
     [](const QelvoAEStatInfoT& s, const AeOutputData&) { return IsSuperNight(s) && s.ellipMode == 3; }},
};

enum class Cache { HOT, COLD };
const char* CacheName(Cache c)
{
    return c == Cache::HOT ? "hot" : "cold";
}

std::string Slurp(const std::string& path)
{
    std::string text;
    qelvoae::ReadFile(path, "file", text);
    return text;
}

// The tuning variant in a temporary file, written once per process.
std::string TuningPath(const Tuning& t)
{
    static std::map<std::string, std::string> paths;
    if (t.edits.empty()) {
        return TUNING;
    }
    auto found = paths.find(t.name);
    if (found != paths.end()) {
        return found->second;
    }
    std::string xml = Slurp(TUNING);
    for (const auto& edit : t.edits) {
        const size_t at = xml.find(edit.first);
        if (at == std::string::npos) {
            return "";
        }
        xml.replace(at, edit.first.size(), edit.second);
    }
    char name[] = "/tmp/qelvoae_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        return "";
    }
    close(fd);
    if (!qelvoae::WriteFile(name, xml).ok()) {
        return "";
    }
    paths[t.name] = name;
    return name;
}

// Statistics as a sensor delivers them, seeded: a histogram of a million pixels spread over
// every bin, and a Bayer grid of varied blocks, a fifth of them clipped red, some empty.
void FillStatistics(FrameInParamT& frame, uint32_t seed)
{
    std::mt19937 gen(seed);
    const auto below = [&gen](uint32_t n) { return static_cast<uint32_t>(gen()) % n; };
    for (int bin = 0; bin < QAE_HIST_BINS; ++bin) {
        frame.statistics.rawHist[bin] = 1000 + below(6000);
        frame.statistics.moonHist[bin] = 1000 + below(6000);
    }
    for (AwbBlockT& blk : frame.awbStatistics.blocks) {
        if (below(16) == 0) {
            blk.pixelCount = 0;
            continue;
        }
        const uint32_t n = 8 + below(120);
        const bool red = below(5) == 0;
        blk.pixelCount = n;
        blk.rSum = (red ? 4080 + below(16) : below(4096)) * n;
        blk.gSum = (red ? below(3000) : below(4096)) * n;
        blk.bSum = (red ? below(3000) : below(4096)) * n;
        blk.ySum = below(4096) * 12;
    }
    frame.awbStatistics.gainR = 256 + below(256);
    frame.awbStatistics.gainG = 256;
    frame.awbStatistics.gainB = 256 + below(256);
}

// Records of `count` captures, all alike; a ring of them larger than the last-level cache makes
// every iteration read its record from memory.
struct RecordRing {
    std::vector<CommonInParamT> commons;
    std::vector<FrameInParamT> frames;
    size_t next = 0;

    static size_t ColdCount()
    {
        const long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
        const size_t cache = llc > 0 ? static_cast<size_t>(llc) : size_t{32} << 20;
        const size_t bytes = 2 * cache > (size_t{64} << 20) ? 2 * cache : size_t{64} << 20;
        return bytes / sizeof(FrameInParamT) + 1;
    }
    RecordRing(const qelvoae::HostRecords& r, Cache cache)
        : commons(cache == Cache::HOT ? 1 : ColdCount(), *r.common),
          frames(cache == Cache::HOT ? 1 : ColdCount(), r.Frame())
    {
    }
    // The records of the next capture.
    size_t Advance()
    {
        const size_t i = next;
        next = next + 1 == frames.size() ? 0 : next + 1;
        return i;
    }
};

// A capture shape ready to run: its records, and the library initialised with its tuning and
// shown to take the intended path. Empty when ready, else why not (the library is then closed).
std::string PrepareCapture(const Shape& shape, qelvoae::HostRecords& records, AeOutputData& out)
{
    const qelvoae::Status parsed = shape.scene != nullptr ? qelvoae::ParseScene(shape.scene, "scene", records)
                                                          : qelvoae::LoadScene(SOURCE_DIR + shape.sceneFile, records);
    if (!parsed.ok()) {
        return parsed.message;
    }
    FillStatistics(records.Frame(), 2026u);
    const std::string tuning = TuningPath(*shape.tuning);
    if (tuning.empty() || InitQelvoAEAlgo(tuning.c_str()) != 0) {
        return "InitQelvoAEAlgo failed";
    }
    QelvoAEStatInfoT stat{};
    const bool ran = SetFrameExpo(records.common.get(), records.frames.data(), &out) == 0;
    if (ran) {
        std::memcpy(&stat, out.statInfo + QAE_STAT_RECORD_OFFSET, sizeof(stat));
    }
    if (!ran || !shape.took(stat, out)) {
        DeinitQelvoAEAlgo();
        return ran ? "the capture did not take the intended path" : "SetFrameExpo rejected the capture";
    }
    return "";
}

void SetFrameExpoBench(benchmark::State& state, const Shape& shape, Cache cache)
{
    qelvoae::HostRecords records;
    std::unique_ptr<AeOutputData> out(new AeOutputData());
    const std::string error = PrepareCapture(shape, records, *out);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    RecordRing ring(records, cache);
    const uint64_t allocationsBefore = alloc_counter::Allocations();
    for (auto _ : state) {
        const size_t i = ring.Advance();
        benchmark::DoNotOptimize(SetFrameExpo(&ring.commons[i], &ring.frames[i], out.get()));
        benchmark::ClobberMemory();
    }
    state.counters[ALLOCS] = benchmark::Counter(static_cast<double>(alloc_counter::Allocations() - allocationsBefore),
                                                benchmark::Counter::kAvgIterations);
    DeinitQelvoAEAlgo();
}

void MemcpyBench(benchmark::State& state, Cache cache)
{
    qelvoae::HostRecords records;
    std::memset(static_cast<void*>(&records.Frame()), 0x5a, sizeof(FrameInParamT));
    RecordRing ring(records, cache);
    std::unique_ptr<FrameInParamT> dst(new FrameInParamT());
    for (auto _ : state) {
        const size_t i = ring.Advance();
        std::memcpy(static_cast<void*>(dst.get()), &ring.frames[i], sizeof(FrameInParamT));
        benchmark::DoNotOptimize(dst.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sizeof(FrameInParamT)));
}

// The two processor-time readings every capture takes for the run time of its statistics record:
// system calls, whose cost is the machine's and its kernel's, not the library's.
void ClockPairBench(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(clock());
        benchmark::DoNotOptimize(clock());
    }
}

void InitBench(benchmark::State& state)
{
    for (auto _ : state) {
        if (InitQelvoAEAlgo(TUNING.c_str()) != 0) {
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
        if (doc.LoadFile(TUNING.c_str()) != tinyxml2::XML_SUCCESS) {
            state.SkipWithError("tinyxml2 cannot load the example tuning");
            break;
        }
        benchmark::DoNotOptimize(doc.RootElement());
    }
}

std::string CaseName(const char* base, Cache cache)
{
    return std::string(base) + "/" + CacheName(cache);
}

// The console table as usual, then each measured entry point over its baseline, with the
// allocations per capture.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool usable =
                !run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median");
            if (!usable) {
                continue;
            }
            const std::string name = BaseName(run.benchmark_name());
            seconds_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto allocs = run.counters.find(ALLOCS);
            if (allocs != run.counters.end()) {
                allocs_[name] = allocs->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nRatio to the baseline of the same run (real time), heap allocations per capture:\n";
        for (const Cache cache : {Cache::HOT, Cache::COLD}) {
            for (const Shape& shape : SHAPES) {
                PrintRatio(out, CaseName(shape.name, cache), CaseName(MEMCPY, cache));
            }
        }
        PrintRatio(out, INIT, XML_LOAD);
        PrintRatio(out, CLOCK_PAIR, CaseName(MEMCPY, Cache::HOT));
    }

private:
    // Repetitions report "name_median" and the like; the ratio takes the median when there is one.
    static std::string BaseName(const std::string& name)
    {
        const size_t cut = name.rfind('_');
        return cut != std::string::npos && name.compare(cut, std::string::npos, "_median") == 0 ? name.substr(0, cut)
                                                                                                : name;
    }

    void PrintRatio(std::ostream& out, const std::string& measured, const std::string& baseline) const
    {
        const auto m = seconds_.find(measured);
        const auto b = seconds_.find(baseline);
        if (m == seconds_.end() || b == seconds_.end() || b->second <= 0.0) {
            return;
        }
        char line[320];
        int n = std::snprintf(line, sizeof(line), "  %-40s %10.2f us  / %-34s %10.2f us  = %6.2f x", measured.c_str(),
                              m->second * 1e6, baseline.c_str(), b->second * 1e6, m->second / b->second);
        const auto a = allocs_.find(measured);
        if (a != allocs_.end() && n > 0 && static_cast<size_t>(n) < sizeof(line)) {
            std::snprintf(line + n, sizeof(line) - static_cast<size_t>(n), "   allocs %.3g", a->second);
        }
        out << line << "\n";
    }

    std::map<std::string, double> seconds_;
    std::map<std::string, double> allocs_;
};

// ---- instructions per call, counted under callgrind (scripts/instruction_gate.sh) ----
// Each measured entry point runs once before counting (first-call costs such as symbol binding
// stay out), then `calls` times with callgrind collecting; the dump named after the case holds
// the count. The records are the cache-hot case's: the cold case runs the same instructions.
// Outside valgrind the client requests do nothing.
const char* const COUNT_FLAG = "--count-instructions=";

// `calls` calls of one case with callgrind collecting, dumped under the case's name, which is
// printed (one a line, for the gate to check that every case has its dump).
template <typename Call> void CountCalls(const char* name, int calls, Call call)
{
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < calls; ++i) {
        call();
    }
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name);
    std::printf("%s\n", name);
}

int CountInstructions(int calls)
{
    for (const Shape& shape : SHAPES) {
        qelvoae::HostRecords records;
        std::unique_ptr<AeOutputData> out(new AeOutputData());
        const std::string error = PrepareCapture(shape, records, *out);
        if (!error.empty()) {
            std::fprintf(stderr, "%s: %s\n", shape.name, error.c_str());
            return 1;
        }
        CountCalls(shape.name, calls, [&] { SetFrameExpo(records.common.get(), records.frames.data(), out.get()); });
        DeinitQelvoAEAlgo();
    }
    if (InitQelvoAEAlgo(TUNING.c_str()) != 0) {
        std::fprintf(stderr, "%s: InitQelvoAEAlgo failed\n", INIT);
        return 1;
    }
    DeinitQelvoAEAlgo();
    CountCalls(INIT, calls, [] {
        InitQelvoAEAlgo(TUNING.c_str());
        DeinitQelvoAEAlgo();
    });
    // The baselines too: a ratio of counts beside the ratio of times.
    CountCalls(XML_LOAD, calls, [] {
        tinyxml2::XMLDocument doc;
        doc.LoadFile(TUNING.c_str());
    });
    qelvoae::HostRecords records;
    std::unique_ptr<FrameInParamT> dst(new FrameInParamT());
    CountCalls(MEMCPY, calls, [&] {
        std::memcpy(static_cast<void*>(dst.get()), &records.Frame(), sizeof(FrameInParamT));
        benchmark::DoNotOptimize(dst.get());
    });
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform log as a host has it: warnings and errors are written, debug and info dropped.
    setenv("QAE_LOG_LEVEL", "WARN", 1);
    if (argc == 2 && std::strncmp(argv[1], COUNT_FLAG, std::strlen(COUNT_FLAG)) == 0) {
        const int calls = std::atoi(argv[1] + std::strlen(COUNT_FLAG));
        return calls > 0 ? CountInstructions(calls) : 2;
    }
    for (const Cache cache : {Cache::HOT, Cache::COLD}) {
        benchmark::RegisterBenchmark(CaseName(MEMCPY, cache).c_str(), MemcpyBench, cache)
            ->Unit(benchmark::kMicrosecond);
        for (const Shape& shape : SHAPES) {
            benchmark::RegisterBenchmark(CaseName(shape.name, cache).c_str(), SetFrameExpoBench, shape, cache)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark(CLOCK_PAIR, ClockPairBench)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(XML_LOAD, XmlLoadBench)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(INIT, InitBench)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

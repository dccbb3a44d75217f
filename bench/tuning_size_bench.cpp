// Cost of loading a large tuning file beside the cost of parsing it: generated files of 256 KiB
// to 8 MiB whose padding elements come before the sections (the walk every key lookup takes).
// A load whose time is proportional to its parse keeps one ratio at every size; a ratio that
// grows with the size is a walk that is not.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "QelvoAEV2.h"

namespace {

const size_t kSizesKiB[] = {256, 1024, 4096, 8192};

// A tuning file of about `kib` KiB: padding siblings first, then a real key.
std::string WriteTuning(size_t kib)
{
    std::string xml = "<AEConfig>";
    const std::string pad = "<Pad>0</Pad>\n";
    while (xml.size() < kib * 1024) {
        xml += pad;
    }
    xml += "<Global><ProductName>230003</ProductName></Global></AEConfig>";
    char name[] = "/tmp/qae_tuning_size_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, xml.data(), xml.size()) != static_cast<ssize_t>(xml.size())) {
        std::abort();
    }
    close(fd);
    return name;
}

std::map<size_t, std::string>& Files()
{
    static std::map<size_t, std::string> files;
    return files;
}

void InitBench(benchmark::State& state, size_t kib)
{
    const std::string& path = Files()[kib];
    for (auto _ : state) {
        if (InitQelvoAEAlgo(path.c_str()) != 0) {
            state.SkipWithError("InitQelvoAEAlgo failed");
            break;
        }
        DeinitQelvoAEAlgo();
    }
}

void ParseBench(benchmark::State& state, size_t kib)
{
    const std::string& path = Files()[kib];
    for (auto _ : state) {
        tinyxml2::XMLDocument doc;
        if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
            state.SkipWithError("tinyxml2 cannot load the file");
            break;
        }
        benchmark::DoNotOptimize(doc.RootElement());
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        GetOutputStream() << "\nInitQelvoAEAlgo over the tinyxml2 parse of the same file (real time):\n";
        for (size_t kib : kSizesKiB) {
            const auto init = seconds_.find(Name("Init", kib));
            const auto parse = seconds_.find(Name("Parse", kib));
            if (init == seconds_.end() || parse == seconds_.end() || parse->second <= 0.0) {
                continue;
            }
            char line[128];
            std::snprintf(line, sizeof(line), "  %6zu KiB: %10.2f ms / %8.2f ms = %8.1f x\n", kib, init->second,
                          parse->second, init->second / parse->second);
            GetOutputStream() << line;
        }
    }
    static std::string Name(const char* what, size_t kib)
    {
        return std::string("TuningSize/") + what + "/" + std::to_string(kib) + "KiB";
    }

private:
    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QAE_LOG_LEVEL", "ERROR", 0);
    for (size_t kib : kSizesKiB) {
        Files()[kib] = WriteTuning(kib);
        benchmark::RegisterBenchmark(RatioReporter::Name("Parse", kib).c_str(), ParseBench, kib)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(RatioReporter::Name("Init", kib).c_str(), InitBench, kib)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& file : Files()) {
        std::remove(file.second.c_str());
    }
    return 0;
}

// qelvoae: runs the library's capture decision on a tuning file and a scene, outside the phone.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bundled_data.h"
#include "capture.h"
#include "cli.h"
#include "host_records.h"
#include "image.h"
#include "raw_dump.h"
#include "report.h"
#include "scene.h"
#include "tuning_check.h"

namespace {

using namespace qelvoae;

int Fail(const Status& status)
{
    std::fprintf(stderr, "qelvoae: error: %s\n", status.message.c_str());
    return static_cast<int>(status.code);
}

// The records of the capture: a raw dump as it stands, or a scene with the photo's statistics.
Status BuildRecords(const Options& options, HostRecords& records)
{
    if (!options.raw.empty()) {
        return LoadRawDump(options.raw, records);
    }
    Status s = LoadScene(options.scene.empty() ? BundledFile("scenes/default.json") : options.scene, records);
    if (!s.ok() || options.image.empty()) {
        return s;
    }
    RgbImage image;
    s = LoadImage(options.image, image);
    if (!s.ok()) {
        return s;
    }
    s = DeriveStatistics(image, records.Frame());
    return s.ok() ? s : Status::Error(s.code, "image '" + options.image + "': " + s.message);
}

int Run(const Options& options)
{
    if (!options.log.empty()) {
        // The log stand-in reads its threshold once, at the first record.
        setenv("QAE_LOG_LEVEL", options.log.c_str(), 1);
    }
    HostRecords records;
    Status s = BuildRecords(options, records);
    if (!s.ok()) {
        return Fail(s);
    }
    Plan plan;
    s = RunCapture(options.tuning.empty() ? BundledFile("tuning/default.xml") : options.tuning, records, plan);
    if (!s.ok()) {
        return Fail(s);
    }
    const std::string text = options.json ? FormatJson(plan) : FormatTable(plan);
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : Fail(Status::Error(ExitCode::kOutput, "cannot write the plan to stdout"));
}

int DumpRaw(const Options& options)
{
    HostRecords records;
    Status s = BuildRecords(options, records);
    if (s.ok()) {
        s = WriteRawDump(options.out, records);
    }
    return s.ok() ? 0 : Fail(s);
}

// Findings (or the parameter set) on stdout; the exit code says whether the file is fit to ship.
int CheckTuning(const Options& options)
{
    TuningCheck check;
    const Status s = CheckTuningFile(options.tuning, check);
    if (!s.ok()) {
        return Fail(s);
    }
    std::string text;
    if (!options.effective) {
        text = options.json ? FindingsJson(options.tuning, check) : FormatFindings(options.tuning, check);
    } else if (check.loads) {
        text = options.json ? EffectiveJson(options.tuning, check) : FormatEffective(check);
    } else {
        // No parameter set: say why on stderr, as the findings would.
        std::fputs(FormatFindings(options.tuning, check).c_str(), stderr);
    }
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0) {
        return Fail(Status::Error(ExitCode::kOutput, "cannot write to stdout"));
    }
    return CheckExitCode(check, options.strict);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    Status s = ParseArgs(argc, argv, options);
    if (!s.ok()) {
        return Fail(s);
    }
    switch (options.command) {
    case Command::kRun:
        return Run(options);
    case Command::kDumpRaw:
        return DumpRaw(options);
    case Command::kCheckTuning:
        return CheckTuning(options);
    case Command::kFields:
        std::fputs(DescribeSceneFields().c_str(), stdout);
        return 0;
    case Command::kHelp:
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    return 0;
}

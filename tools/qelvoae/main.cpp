// qelvoae: runs the library's capture decision on a tuning file and a scene, outside the phone.
#include <cstdio>
#include <string>

#include "bundled_data.h"
#include "cli.h"
#include "compare.h"
#include "raw_dump.h"
#include "report.h"
#include "run.h"
#include "scene.h"
#include "sweep.h"
#include "tuning_check.h"

namespace {

using namespace qelvoae;

int Fail(const Status& status)
{
    std::fprintf(stderr, "qelvoae: error: %s\n", status.message.c_str());
    return static_cast<int>(status.code);
}

int DumpRaw(const Options& options)
{
    const Input input = options.images.empty() ? Input{InputKind::kScene, options.scene}
                                               : Input{InputKind::kImage, options.images.front()};
    HostRecords records;
    CaptureInputs inputs;
    std::string notes;
    Status s = BuildRecords(options, input, records, inputs, notes);
    std::fputs(notes.c_str(), stderr);
    if (s.ok()) {
        s = WriteRawDump(options.out, records, options.force);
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

std::string VersionText()
{
    size_t sections = 0;
    const size_t keys = TuningKeyCount(sections);
    return std::string("qelvoae ") + kToolVersion + "\nlibQelvoAEV2 " + std::to_string(QAE_LIBRARY_VERSION) +
           "\ntuning keys: the key table of libQelvoAEV2 " + std::to_string(QAE_LIBRARY_VERSION) + " (" +
           std::to_string(keys) + " keys in " + std::to_string(sections) + " sections under <AEConfig>)" +
           "\noutput schema: " + std::to_string(kOutputSchemaVersion) + " (docs/qelvoae-output.schema.json)\n";
}

int Print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : Fail(Status::Error(ExitCode::kOutput, "cannot write to stdout"));
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    Status s = ParseArgs(argc, argv, options);
    if (!s.ok()) {
        return Fail(s);
    }
    if (options.help) {
        return Print(CommandHelp(options.command));
    }
    // The bundled data beside the executable, so a moved or installed tool reads its own copy.
    const bool captures = options.command == Command::kRun || options.command == Command::kSweep ||
                          options.command == Command::kCompare || options.command == Command::kReport;
    if (options.tuning.empty() && captures) {
        options.tuning = BundledFile("tuning/typical.xml");
    }
    if (options.scene.empty()) {
        options.scene = BundledFile("scenes/default.json");
    }
    switch (options.command) {
    case Command::kRun:
        return RunCommand(options);
    case Command::kSweep:
        return SweepCommand(options);
    case Command::kCompare:
        return CompareCommand(options);
    case Command::kReport:
        return ReportCommand(options);
    case Command::kDumpRaw:
        return DumpRaw(options);
    case Command::kCheckTuning:
        return CheckTuning(options);
    case Command::kFields:
        return Print(DescribeSceneFields());
    case Command::kHelp:
        return Print(UsageText());
    case Command::kVersion:
        return Print(VersionText());
    }
    return 0;
}

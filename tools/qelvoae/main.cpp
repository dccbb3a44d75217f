// qelvoae: runs the library's capture decision on a tuning file and a scene, outside the phone.
#include <cstdio>
#include <cstdlib>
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

// Sends the message to stderr, which leaves stdout to results that another program may be reading,
// and turns the status code into the process exit code. Callers return its value directly.
int Fail(const Status& status)
{
    std::fprintf(stderr, "qelvoae: error: %s\n", status.message.c_str());
    return static_cast<int>(status.code);
}

int DumpRaw(const Options& options)
{
    // One dump from one capture: a folder holds many.
    if (IsFolder(options.image)) {
        return Fail(UsageError("dump-raw writes one capture from one photo, and '" + options.image +
                               "' is a folder: give one of its files"));
    }
    const Input input =
        options.image.empty() ? Input{InputKind::kScene, options.scene} : Input{InputKind::kImage, options.image};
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

// One file's findings (or its parameter set) on stdout; answers its exit code.
int CheckOneTuning(const Options& options, const std::string& path, bool several)
{
    TuningCheck check;
    const Status s = CheckTuningFile(path, check);
    if (!s.ok()) {
        std::fprintf(stderr, "qelvoae: error: %s\n", s.message.c_str());
        return static_cast<int>(s.code);
    }
    std::string text;
    if (!options.effective) {
        text = options.json ? FindingsJson(path, check, several) : FormatFindings(path, check, several);
    } else if (check.loads) {
        text = options.json ? EffectiveJson(path, check) : FormatEffective(check);
    } else {
        // No parameter set: say why on stderr, as the findings would.
        std::fputs(FormatFindings(path, check, false).c_str(), stderr);
    }
    std::fputs(text.c_str(), stdout);
    return CheckExitCode(check, options.strict);
}

// Every file in turn; the exit code is the worst of theirs.
int CheckTuning(const Options& options)
{
    // The checker runs the library's loader: what its log would say of the file is in the findings,
    // so the log stand-in keeps quiet on stderr (it reads its threshold once, at the first record).
    setenv("QAE_LOG_LEVEL", "FATAL", 1);
    int worst = 0;
    for (const std::string& path : options.tuningFiles) {
        const int code = CheckOneTuning(options, path, options.tuningFiles.size() > 1);
        worst = code > worst ? code : worst;
    }
    if (std::fflush(stdout) != 0) {
        return Fail(Status::Error(ExitCode::kOutput, "cannot write to stdout"));
    }
    return worst;
}

std::string VersionText()
{
    size_t sections = 0;
    const size_t keys = TuningKeyCount(sections);
    const std::string library = DottedVersion(QAE_LIBRARY_VERSION);
    return std::string("qelvoae ") + kToolVersion + "\nlibQelvoAEV2 " + library + " (QAE_LIBRARY_VERSION " +
           std::to_string(QAE_LIBRARY_VERSION) + ")\ntuning keys: the key table of libQelvoAEV2 " + library + " (" +
           std::to_string(keys) + " keys in " + std::to_string(sections) + " sections under <AEConfig>)" +
           "\noutput schema: " + std::to_string(kOutputSchemaVersion) + " (qelvoae-output.schema.json in " +
           kDocFolder + ")\n";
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
        return Print(CommandHelp(options.command == Command::kHelp ? options.helpTopic : options.command));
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

// The run and dump-raw commands: inputs expanded from files and folders, one capture per input,
// serially or spread over worker processes.
#ifndef QELVOAE_TOOL_RUN_H
#define QELVOAE_TOOL_RUN_H

#include <functional>
#include <string>
#include <vector>

#include "cli.h"
#include "host_records.h"
#include "photo.h"
#include "status.h"

namespace qelvoae {

enum class InputKind { kScene, kImage, kRaw };

struct Input {
    InputKind kind;
    std::string path;
};

// The inputs of a run in order: the INPUTS arguments (kind by extension: .json scene, .raw dump,
// else photo), then --image and --raw; files as named, a folder as its files of the kind's
// extensions (case-insensitive; every kind for an INPUTS folder), sorted by name. Without any, the
// scene itself. kFile for a
// folder that cannot be listed or holds no such file. `notes` receives a line for every folder
// entry skipped, with the reason (a dangling link, a FIFO, another kind of file).
Status ExpandInputs(const Options& options, std::vector<Input>& inputs, std::string& notes);

// The records of one input: a raw dump as it stands, or the scene with the photo's statistics and
// exposure and the command line's overrides. `notes` receives the values a photo did not give.
Status BuildRecords(const Options& options, const Input& input, HostRecords& records, CaptureInputs& inputs,
                    std::string& notes);

// What one input prints; computed in the process that runs the capture, printed by the parent.
struct InputResult {
    ExitCode code = ExitCode::kOk;
    std::string out; // the plan (table or JSON record)
    std::string err; // notes and the error line
    std::string csv; // the --csv row
};

// `batch`: one of several inputs, whose library log lines are caught and prefixed with the input.
InputResult RunInput(const Options& options, const Input& input, bool batch);

// One input's work (`batch` as for RunInput) and what becomes of its result. Several inputs run
// in worker processes when jobs > 1, so a job answers what it found rather than printing it; the
// sink gets the results in input order. A kInit result ends the batch: every later input would be
// refused alike.
using InputJob = std::function<InputResult(const Input&, bool batch)>;
using InputSink = std::function<void(const InputResult&, const Input&)>;
std::vector<ExitCode> RunEach(const std::vector<Input>& inputs, size_t jobs, const InputJob& job,
                              const InputSink& sink);

// The exit code of a run over `codes`, the inputs' own: an input's own for a single input, 11 when
// any of several failed; a refused tuning file wins.
int RunExitCode(const std::vector<ExitCode>& codes);

// The run command; `options.tuning` and `options.scene` must name the files to use.
int RunCommand(const Options& options);

} // namespace qelvoae

#endif

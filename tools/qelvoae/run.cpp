#include "run.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "capture.h"
#include "hilog_ndk.h"
#include "capture_picture.h"
#include "explain.h"
#include "histogram.h"
#include "isolate.h"
#include "raw_dump.h"
#include "report.h"
#include "scene.h"

namespace qelvoae {

namespace {

// A progress line appears only for more inputs than this, and only on a terminal.
constexpr size_t kHandful = 5;

struct KindDef {
    InputKind kind;
    const char* name; // as in the records' source.kind
    std::vector<std::string> Options::*files;
    std::vector<std::string> extensions; // a folder's files of this kind
};
// Photos and the camera raw formats LibRaw reads; ".raw" is the dumps' (a camera's .raw files are
// taken one by one).
const KindDef kKinds[] = {
    {InputKind::kImage, "image", &Options::images, {".png", ".jpg", ".jpeg", ".dng", ".cr2", ".cr3", ".crw",
                                                    ".nef", ".nrw", ".arw",  ".srf", ".sr2", ".raf", ".orf",
                                                    ".rw2", ".rwl", ".pef",  ".srw", ".3fr", ".fff", ".iiq",
                                                    ".erf", ".mef", ".mos",  ".mrw", ".dcr", ".kdc"}},
    {InputKind::kRaw, "raw", &Options::raws, {".raw"}},
};
// INPUTS arguments (compare, report) name their kind by extension; a scene is a .json file.
const KindDef kSceneKind = {InputKind::kScene, "scene", nullptr, {".json"}};
const std::vector<const KindDef*> kAnyKind = {&kKinds[0], &kKinds[1], &kSceneKind};

// An --image input that LibRaw opened: its statistics are the sensor's.
const char* const kCameraRawKind = "camera-raw";

const char* KindName(InputKind kind)
{
    for (const KindDef& k : kKinds) {
        if (k.kind == kind) {
            return k.name;
        }
    }
    // The scene kind has no row in the table, because it takes no file list, so it falls through
    // to here.
    return "scene";
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        // tolower is undefined for a negative value other than EOF, which a plain char above 127
        // can be, hence the cast through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool HasExtension(const std::filesystem::path& file, const KindDef& kind)
{
    const std::string ext = Lower(file.extension().string());
    return std::find(kind.extensions.begin(), kind.extensions.end(), ext) != kind.extensions.end();
}

// The kind among `kinds` a file's extension names, null for none.
const KindDef* KindOf(const std::filesystem::path& file, const std::vector<const KindDef*>& kinds)
{
    for (const KindDef* kind : kinds) {
        if (HasExtension(file, *kind)) {
            return kind;
        }
    }
    return nullptr;
}

std::string Extensions(const std::vector<const KindDef*>& kinds)
{
    std::string list;
    for (const KindDef* kind : kinds) {
        for (const std::string& e : kind->extensions) {
            list += (list.empty() ? "" : ", ") + e;
        }
    }
    return list;
}

// "image", "image, raw or scene".
std::string KindNames(const std::vector<const KindDef*>& kinds)
{
    std::string names;
    for (size_t i = 0; i < kinds.size(); ++i) {
        names += (i == 0 ? "" : (i + 1 == kinds.size() ? " or " : ", ")) + std::string(kinds[i]->name);
    }
    return names;
}

// Every entry a folder does not run is named with the reason: one warning for each that looks
// like an input but cannot be read, one note for the names of other kinds.
Status ExpandFolder(const std::string& folder, const std::vector<const KindDef*>& kinds, std::vector<Input>& inputs,
                    std::string& notes)
{
    std::error_code ec;
    std::vector<std::pair<std::string, InputKind>> files;
    std::vector<std::string> others;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        const KindDef* kind = KindOf(it->path(), kinds);
        if (kind == nullptr) {
            others.push_back(it->path().filename().string());
            continue;
        }
        const std::string why = NotAFile(path);
        if (why.empty()) {
            files.emplace_back(path, kind->kind);
        } else {
            notes += "qelvoae: warning: skipped '" + path + "': " + why + "\n";
        }
    }
    if (ec) {
        return Status::Error(ExitCode::kFile, "cannot read folder '" + folder + "': " + ec.message());
    }
    std::sort(others.begin(), others.end());
    for (size_t i = 0; i < others.size(); ++i) {
        notes += (i == 0 ? "qelvoae: note: skipped in '" + folder + "', not named " + Extensions(kinds) + ": "
                         : std::string(", ")) +
                 "'" + others[i] + "'" + (i + 1 == others.size() ? "\n" : "");
    }
    if (files.empty()) {
        return Status::Error(ExitCode::kFile, "folder '" + folder + "' holds no " + KindNames(kinds) + " file");
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        inputs.push_back({f.second, f.first});
    }
    return Status::Ok();
}

// INPUTS: a folder stands for its files of every kind; a file of no known extension is a photo,
// as a file named to --image is.
Status ExpandAnyKind(const std::string& arg, std::vector<Input>& inputs, std::string& notes)
{
    if (IsFolder(arg)) {
        return ExpandFolder(arg, kAnyKind, inputs, notes);
    }
    const KindDef* kind = KindOf(arg, kAnyKind);
    inputs.push_back({kind != nullptr ? kind->kind : InputKind::kImage, arg});
    return Status::Ok();
}

// A warning for transparency, which changes what the scene looks like; a note for the exposure
// values a photo did not give.
std::string Note(const Input& input, const CaptureInputs& values)
{
    std::string warning;
    std::string text;
    for (const std::string& a : values.assumed) {
        if (a == kAlphaComposited) {
            warning = "qelvoae: warning: image '" + input.path +
                      "' has transparency: composited onto black, its transparent areas read as dark\n";
        } else {
            text += (text.empty() ? "" : ", ") + a;
        }
    }
    return warning + (text.empty() ? ""
                                   : "qelvoae: note: image '" + input.path + "'" +
                                         (values.exif ? "" : " has no EXIF;") + " assumed " + text + "\n");
}

// ------------------------------------------------------------------ the library's log

// The platform log library writes the library's records straight to file descriptor 2. In a run
// over several inputs they are caught per input, so that each line names its input and the lines
// come out with the input's record, in input order, never into the progress line.
class LogCapture {
public:
    explicit LogCapture(bool on)
    {
        if (!on) {
            return;
        }
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = file_ != nullptr ? dup(STDERR_FILENO) : -1;
        if (saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
            Restore(); // the log then goes to stderr as it stands
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture()
    {
        Restore();
    }

    // The lines written since the start, each after "`input`: ".
    std::string Finish(const std::string& input)
    {
        std::string text;
        if (saved_ >= 0) {
            std::fflush(stderr);
            std::rewind(file_);
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof(buf), file_)) > 0;) {
                text.append(buf, n);
            }
        }
        Restore();
        std::string lines;
        for (size_t at = 0; at < text.size();) {
            const size_t nl = text.find('\n', at);
            const size_t end = nl == std::string::npos ? text.size() : nl;
            lines += input + ": " + text.substr(at, end - at) + "\n";
            at = end + 1;
        }
        return lines;
    }

private:
    void Restore()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// ------------------------------------------------------------------ worker processes

// An input's result travels from its worker as four length-prefixed strings.
std::string Serialize(const InputResult& r)
{
    // The code goes first as a bare number, then each string as its length, a newline and its
    // bytes. Code 0 with out "ab", an empty err and csv "x" gives "0\n2\nab0\n1\nx". Since lengths
    // are sent, the strings may hold newlines themselves. Deserialize must read the strings in
    // this same order.
    std::string bytes = std::to_string(static_cast<int>(r.code)) + "\n";
    for (const std::string* s : {&r.out, &r.err, &r.csv}) {
        bytes += std::to_string(s->size()) + "\n" + *s;
    }
    return bytes;
}

// Reads decimal digits up to the next newline and moves `at` past it; on failure `at` stays where
// it was.
bool ReadNumber(const std::string& bytes, size_t& at, size_t& value)
{
    const size_t nl = bytes.find('\n', at);
    // An empty number is refused, and 18 digits at most keep the value below 10^18, so the sum
    // cannot overflow a 64-bit size_t.
    if (nl == std::string::npos || nl == at || nl - at > 18) {
        return false;
    }
    value = 0;
    for (size_t i = at; i < nl; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(bytes[i]))) {
            return false;
        }
        value = value * 10 + static_cast<size_t>(bytes[i] - '0');
    }
    at = nl + 1;
    return true;
}

bool Deserialize(const std::string& bytes, InputResult& r)
{
    size_t at = 0;
    size_t code = 0;
    if (!ReadNumber(bytes, at, code)) {
        return false;
    }
    r.code = static_cast<ExitCode>(code);
    for (std::string* s : {&r.out, &r.err, &r.csv}) {
        size_t size = 0;
        // Compares with what is left instead of adding `at` and size, which could wrap. ReadNumber
        // leaves `at` no further than the end, so the subtraction cannot wrap.
        if (!ReadNumber(bytes, at, size) || bytes.size() - at < size) {
            return false;
        }
        *s = bytes.substr(at, size);
        at += size;
    }
    // Left-over bytes mean that the message is not the one Serialize wrote, so it is refused as a
    // whole.
    return at == bytes.size();
}

// A running child: the read end of its pipe, the place of its input in the run, and the bytes
// received so far. Finish closes the descriptor and reaps the process.
struct Worker {
    pid_t pid;
    int fd;
    size_t index;
    std::string bytes;
};

// The library keeps one global context, so two captures never share a process: each input runs in
// a child of its own, which starts with no context and ends with the capture.
bool StartWorker(const InputJob& job, const Input& input, size_t index, std::vector<Worker>& workers)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        const bool sent = WriteAll(fds[1], Serialize(job(input, true)));
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    workers.push_back({pid, fds[0], index, std::string()});
    return true;
}

// Called once the worker's pipe has reached its end, so the child is no longer blocked on writing
// and the wait is short. The result counts only if the child exited with 0 and its message parses;
// otherwise an error result takes its place and the run goes on.
InputResult Finish(Worker& worker, const Input& input)
{
    close(worker.fd);
    int status = 0;
    while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    InputResult r;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && Deserialize(worker.bytes, r)) {
        return r;
    }
    r.code = ExitCode::kRejected;
    r.err = "qelvoae: error: the worker for '" + input.path + "' ended without a record" +
            (WIFSIGNALED(status) ? " (signal " + std::to_string(WTERMSIG(status)) + ")" : std::string()) + "\n";
    return r;
}

// Reads what the workers have written; answers the index of a worker that has finished, or -1.
long ReadWorkers(std::vector<Worker>& workers)
{
    std::vector<pollfd> fds;
    for (const Worker& w : workers) {
        // Entry i here belongs to worker i; the loop below relies on both lists keeping the same
        // order.
        fds.push_back({w.fd, POLLIN, 0});
    }
    // Waits without a time limit, so the caller asks only while at least one worker is running.
    if (poll(fds.data(), fds.size(), -1) < 0) {
        return -1;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        // A closed pipe may report only a hang-up without readable data; it must still be read,
        // since the read of 0 bytes is what marks the worker as finished.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        char buf[65536];
        const ssize_t n = read(workers[i].fd, buf, sizeof(buf));
        if (n > 0) {
            // Taking partial data from each ready worker matters because a child with a large
            // result blocks once its pipe is full.
            workers[i].bytes.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // The index holds only until the list changes. Workers after this one are not read
            // now; their data waits in the pipes for the next call.
            return static_cast<long>(i);
        }
    }
    return -1;
}

// ------------------------------------------------------------------ printing

class Printer {
public:
    Printer(const Options& options, size_t total) : options_(options), total_(total)
    {
        progress_ = total > kHandful && isatty(STDERR_FILENO) == 1;
    }

    Status OpenCsv()
    {
        if (options_.csv.empty()) {
            return Status::Ok();
        }
        csv_ = options_.csv == "-" ? stdout : std::fopen(options_.csv.c_str(), "w");
        if (csv_ == nullptr) {
            return Status::Error(ExitCode::kOutput, "cannot write '" + options_.csv + "': " + std::strerror(errno));
        }
        std::fputs(CsvHeader(options_.explain).c_str(), csv_);
        return Status::Ok();
    }

    void Print(const InputResult& r, const Input& input)
    {
        ++printed_;
        if (progress_) {
            // Erases the progress line, which was written without a newline, so that the result
            // starts in column one.
            std::fputs("\r\033[K", stderr);
        }
        std::fputs(r.out.c_str(), stdout);
        // A blank line separates tables but does not follow the last; JSON records get none.
        if (!r.out.empty() && !options_.json && printed_ < total_) {
            std::fputs("\n", stdout);
        }
        // stdout is pushed out before stderr is written, so that a result and its own error line
        // appear in order on a shared terminal.
        std::fflush(stdout);
        std::fputs(r.err.c_str(), stderr);
        if (csv_ != nullptr) {
            std::fputs(r.csv.c_str(), csv_);
        }
        if (progress_ && printed_ < total_) {
            std::fprintf(stderr, "qelvoae: %zu/%zu done, last '%s'", printed_, total_, input.path.c_str());
        }
    }

    Status Close()
    {
        bool ok = std::fflush(stdout) == 0;
        if (csv_ != nullptr && csv_ != stdout) {
            // fclose stands first in the condition so that the file is closed even when the flush
            // above failed. stdout is only flushed, as it is not this class's to close.
            ok = std::fclose(csv_) == 0 && ok;
        }
        csv_ = nullptr;
        return ok ? Status::Ok() : Status::Error(ExitCode::kOutput, "cannot write the output");
    }

private:
    const Options& options_;
    size_t total_;
    size_t printed_ = 0;
    bool progress_ = false;
    std::FILE* csv_ = nullptr;
};

std::vector<ExitCode> RunSerial(const std::vector<Input>& inputs, const InputJob& job, const InputSink& sink)
{
    std::vector<ExitCode> codes;
    for (const Input& input : inputs) {
        const InputResult r = job(input, inputs.size() > 1);
        sink(r, input);
        codes.push_back(r.code);
        if (r.code == ExitCode::kInit) {
            break; // every other input would be refused alike
        }
    }
    return codes;
}

std::vector<ExitCode> RunParallel(const std::vector<Input>& inputs, size_t jobs, const InputJob& job,
                                  const InputSink& sink)
{
    std::vector<InputResult> results(inputs.size());
    std::vector<bool> done(inputs.size(), false);
    std::vector<Worker> workers;
    std::vector<ExitCode> codes;
    size_t next = 0;
    bool refused = false;
    while (codes.size() < next || next < inputs.size()) {
        while (!refused && workers.size() < jobs && next < inputs.size()) {
            if (!StartWorker(job, inputs[next], next, workers)) {
                results[next] = job(inputs[next], true); // no process to spare: run it here
                done[next] = true;
            }
            ++next;
        }
        if (!workers.empty()) {
            const long finished = ReadWorkers(workers);
            if (finished >= 0) {
                Worker w = workers[static_cast<size_t>(finished)];
                workers.erase(workers.begin() + finished);
                results[w.index] = Finish(w, inputs[w.index]);
                done[w.index] = true;
            }
        }
        while (codes.size() < next && done[codes.size()]) {
            const size_t i = codes.size();
            sink(results[i], inputs[i]);
            codes.push_back(results[i].code);
            refused = refused || results[i].code == ExitCode::kInit;
        }
        if (refused && workers.empty() && codes.size() == next) {
            break;
        }
    }
    return codes;
}

// run --svg: the picture of the one input's capture, each frame labelled with its summary.
Status WritePicture(const Options& options, const RecordHeader& header, const HostRecords& records, const Plan& plan,
                    const Explanation& why)
{
    int underBin = 0;
    Status s = TuningUnderExpoBin(options.tuning, underBin);
    const std::string mode(plan.stat.snapShotModeName, strnlen(plan.stat.snapShotModeName, QAE_NAME_LEN));
    const std::vector<std::string> notes = {header.sourceKind + " " + header.source, "tuning " + header.tuning};
    return s.ok() ? WriteFile(options.svg, DrawCapture("qelvoae run: " + mode, notes, records, plan, underBin, &why))
                  : s;
}

} // namespace

// The exit code of the whole run: an input's own for a single input; a refused tuning file wins.
int RunExitCode(const std::vector<ExitCode>& codes)
{
    bool failed = false;
    for (ExitCode c : codes) {
        if (c == ExitCode::kInit) {
            return static_cast<int>(c);
        }
        failed = failed || c != ExitCode::kOk;
    }
    // With one input its own code is returned; several inputs share one code. A lone kFile stays
    // kFile, while kOk and kFile together give kSomeFailed.
    if (codes.size() == 1) {
        return static_cast<int>(codes.front());
    }
    return failed ? static_cast<int>(ExitCode::kSomeFailed) : 0;
}

std::vector<ExitCode> RunEach(const std::vector<Input>& inputs, size_t jobs, const InputJob& job, const InputSink& sink)
{
    return jobs > 1 && inputs.size() > 1 ? RunParallel(inputs, jobs, job, sink) : RunSerial(inputs, job, sink);
}

namespace {

// The kinds whose option names `folder`.
std::vector<const KindDef*> KindsGiven(const Options& options, const std::string& folder)
{
    std::vector<const KindDef*> kinds;
    for (const KindDef& kind : kKinds) {
        const std::vector<std::string>& given = options.*(kind.files);
        if (std::find(given.begin(), given.end(), folder) != given.end()) {
            kinds.push_back(&kind);
        }
    }
    return kinds;
}

} // namespace

Status ExpandInputs(const Options& options, std::vector<Input>& inputs, std::string& notes)
{
    inputs.clear();
    for (const std::string& arg : options.inputs) {
        Status s = ExpandAnyKind(arg, inputs, notes);
        if (!s.ok()) {
            return s;
        }
    }
    for (const KindDef& kind : kKinds) {
        for (const std::string& arg : options.*(kind.files)) {
            if (IsFolder(arg)) {
                // A folder given to --image and --raw runs once, its photos, raw files and dumps by name.
                const std::vector<const KindDef*> kinds = KindsGiven(options, arg);
                if (kinds.front() != &kind) {
                    continue;
                }
                Status s = ExpandFolder(arg, kinds, inputs, notes);
                if (!s.ok()) {
                    return s;
                }
            } else {
                inputs.push_back({kind.kind, arg}); // a missing file gets its own error record
            }
        }
    }
    if (inputs.empty()) {
        inputs.push_back({InputKind::kScene, options.scene});
    }
    return Status::Ok();
}

Input StartingInput(const Options& options)
{
    if (!options.image.empty()) {
        return {InputKind::kImage, options.image};
    }
    if (!options.raw.empty()) {
        return {InputKind::kRaw, options.raw};
    }
    return {InputKind::kScene, options.scene};
}

Status BuildRecords(const Options& options, const Input& input, HostRecords& records, CaptureInputs& inputs,
                    std::string& notes)
{
    const ExposureOverrides overrides{options.iso, options.expoUs, options.lv};
    if (input.kind == InputKind::kRaw) {
        Status s = LoadRawDump(input.path, records);
        inputs = s.ok() ? ApplyExposure(nullptr, overrides, Origin::kRaw, records) : CaptureInputs();
        return s;
    }
    Status s = LoadScene(input.kind == InputKind::kScene ? input.path : options.scene, records);
    if (!s.ok()) {
        return s;
    }
    PhotoExif exif;
    PhotoSource source;
    if (input.kind == InputKind::kImage) {
        s = LoadPhoto(input.path, records, exif, source);
        inputs.cameraRaw = source.cameraRaw;
        if (!s.ok()) {
            return s;
        }
    }
    inputs = ApplyExposure(input.kind == InputKind::kImage ? &exif : nullptr, overrides, Origin::kScene, records);
    inputs.cameraRaw = source.cameraRaw;
    inputs.assumed.insert(inputs.assumed.begin(), source.assumed.begin(), source.assumed.end());
    notes = Note(input, inputs);
    return Status::Ok();
}

InputResult RunInput(const Options& options, const Input& input, bool batch)
{
    RecordHeader header;
    header.sourceKind = KindName(input.kind);
    header.source = input.path;
    header.scene = input.kind == InputKind::kRaw ? "" : (input.kind == InputKind::kScene ? input.path : options.scene);
    header.tuning = options.tuning;
    InputResult r;
    HostRecords records;
    Status s = BuildRecords(options, input, records, header.inputs, r.err);
    if (header.inputs.cameraRaw) {
        header.sourceKind = kCameraRawKind;
    }
    Plan plan;
    std::vector<LoggedRecord> logged;
    const bool captured = s.ok();
    if (captured) {
        LogCapture log(batch);
        s = RunCapture(options.tuning, records, plan, &logged);
        r.err += log.Finish(input.path);
    }
    // The tuning's values only locate table cells and limits: a file the library read is readable.
    const bool explained = captured && (options.explain || !options.svg.empty() || s.code == ExitCode::kRejected);
    const Explanation why =
        explained ? Explain(logged,
                            options.explain || !options.svg.empty() ? ReadTuningValues(options.tuning) : TuningValues(),
                            s.ok() ? &plan : nullptr)
                  : Explanation();
    const Status picture = s.ok() && !options.svg.empty() ? WritePicture(options, header, records, plan, why) : s;
    r.code = s.code;
    const bool csvOnly = options.csv == "-";
    const Explanation* shown = options.explain ? &why : nullptr;
    if (s.ok()) {
        const bool hasSub = AnyFrameSet(plan.subFrames);
        r.out = options.json
                    ? FormatJson(plan, header, shown)
                    : (csvOnly ? "" : FormatTable(plan, &header) + (shown ? FormatExplanation(why, hasSub) : ""));
    } else {
        r.out = options.json ? FormatErrorJson(header, s, explained ? &why : nullptr) : "";
        r.err += "qelvoae: error: " + s.message + "\n";
        if (shown != nullptr && why.refused && !options.json) {
            r.err += FormatExplanation(why, false);
        }
    }
    r.csv = CsvRow(header, s.ok() ? &plan : nullptr, s, options.explain, shown);
    if (!picture.ok() && s.ok()) {
        r.code = picture.code; // the plan stands; only its picture is missing
        r.err += "qelvoae: error: " + picture.message + "\n";
    }
    return r;
}

int RunCommand(const Options& options)
{
    if (!options.log.empty()) {
        // The log stand-in reads its threshold once, at the first record.
        setenv("QAE_LOG_LEVEL", options.log.c_str(), 1);
    }
    // The log library reads its threshold at its first use: here, before any worker is forked, so
    // that a QAE_LOG_LEVEL naming no level is reported once for the run, not once per worker.
    OH_LOG_IsLoggable(0, "qelvoae", LOG_DEBUG);
    std::vector<Input> inputs;
    std::string notes;
    Status s = ExpandInputs(options, inputs, notes);
    std::fputs(notes.c_str(), stderr);
    if (s.ok() && !options.svg.empty() && inputs.size() != 1) {
        s = UsageError("--svg draws one capture, not the " + std::to_string(inputs.size()) + " the inputs give");
    }
    if (s.ok()) {
        s = CheckReadable(options.tuning, "tuning file"); // before any input: every one would fail
    }
    Printer printer(options, inputs.size());
    if (s.ok()) {
        s = printer.OpenCsv();
    }
    if (!s.ok()) {
        std::fprintf(stderr, "qelvoae: error: %s\n", s.message.c_str());
        return static_cast<int>(s.code);
    }
    const std::vector<ExitCode> codes = RunEach(
        inputs, options.jobs ? static_cast<size_t>(*options.jobs) : 1,
        [&options](const Input& input, bool batch) { return RunInput(options, input, batch); },
        [&printer](const InputResult& r, const Input& input) { printer.Print(r, input); });
    s = printer.Close();
    if (!s.ok()) {
        std::fprintf(stderr, "qelvoae: error: %s\n", s.message.c_str());
        return static_cast<int>(s.code);
    }
    return RunExitCode(codes);
}

} // namespace qelvoae

#include "cli.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "nearest.h"

namespace qelvoae {

namespace {

struct CommandDef {
    const char* name;
    Command command;
    const char* operands; // after the options in the synopsis; "" for none
    const char* summary;
};
const CommandDef kCommands[] = {
    {"run", Command::kRun, "",
     "Runs one capture per input through libQelvoAEV2 and prints each frame plan. Without inputs it runs the "
     "bundled realistic tuning on the bundled scene. --image takes PNG or JPEG photos (and folders of them): the "
     "histograms, the Bayer grid and the scene luma come from the pixels, ISO, exposure time and light value from "
     "the photo's EXIF. --raw replays dumps of the host records. Several inputs give one record each; a file that "
     "fails gets an error record and the run goes on."},
    {"sweep", Command::kSweep, "",
     "Runs one capture per step while --vary moves scene fields (several --vary move together, step by step), "
     "and writes PREFIX.csv (one row per step) and PREFIX.svg (EV, ISO and exposure time of every frame slot "
     "against the first varied field). Fields: every number field of 'qelvoae fields', and the histogram shapes "
     "clip (share of pixels in the two top bins) and dark (share below the tuning's UnderExpoBinTh). One library "
     "context serves every step unless --fresh is given."},
    {"dump-raw", Command::kDumpRaw, "",
     "Writes the host records of one capture as a raw dump: the scene's, with one photo's statistics and EXIF "
     "when --image is given."},
    {"fields", Command::kFields, "", "Lists the scene fields with their record types and defaults."},
    {"check-tuning", Command::kCheckTuning, "FILE...",
     "Reports every mistake in each tuning file with its line (file:line:col: error: ...), and a summary line per "
     "file; --effective prints the parameter set the library reads from one file instead. Values outside their "
     "physical range and rules across keys are checked too. Exit: the worst of the files, 0 clean (warnings "
     "allowed), 1 warnings with --strict, 2 errors (among them every file the library refuses), 3 missing file."},
    {"compare", Command::kCompare, "INPUTS...",
     "Captures every input under two tunings, each capture in a fresh library context, and prints per input and "
     "frame slot the EV, ISO and exposure time under each and the difference; inputs whose mode, frame count or "
     "refusal changed come first, then a summary of the EV changes per slot and the largest ones. INPUTS are "
     "scenes (.json), photos (.png, .jpg, .jpeg), raw dumps (.raw) and folders of them, besides --image and --raw. "
     "Exit 0 when no plan changed, 1 when one did; the error codes otherwise."},
    {"report", Command::kReport, "INPUTS...",
     "Captures every input under one tuning and writes one self-contained HTML page (--html, required): a "
     "sortable, filterable table of the inputs, a detail panel per input (thumbnail, histogram with every frame, "
     "plan, why each frame got its exposure) and charts of the corpus. INPUTS as for compare."},
    {"help", Command::kHelp, "[COMMAND]", "Prints the usage of every command, or one command's options."},
    {"--version", Command::kVersion, "",
     "Prints the tool's version, the library's version, the tuning keys it knows and the output schema."},
};

// Words that name a command without being listed as one.
struct Alias {
    const char* name;
    Command command;
};
const Alias kAliases[] = {{"--help", Command::kHelp}, {"-h", Command::kHelp}, {"version", Command::kVersion}};

constexpr unsigned Bit(Command c)
{
    return 1u << static_cast<unsigned>(c);
}
constexpr unsigned kForRun = Bit(Command::kRun);
constexpr unsigned kForDump = Bit(Command::kDumpRaw);
constexpr unsigned kForCheck = Bit(Command::kCheckTuning);
constexpr unsigned kForSweep = Bit(Command::kSweep);
constexpr unsigned kForCompare = Bit(Command::kCompare);
constexpr unsigned kForBatch = Bit(Command::kCompare) | Bit(Command::kReport); // many inputs, one page
constexpr unsigned kForAll = ~0u;

enum class Kind {
    kValue,   // one string, given once
    kList,    // one or more strings: the arguments up to the next option; may be repeated
    kFlag,    // no value, given once
    kInteger, // one integer within [lo, hi], given once
};

struct OptionDef {
    const char* name;
    unsigned commands;
    Kind kind;
    std::string Options::*value;
    std::vector<std::string> Options::*list;
    bool Options::*flag;
    std::optional<int64_t> Options::*integer;
    int64_t lo;
    int64_t hi;
    const char* valueName; // for the synopsis; "" for flags
    const char* help;
};

constexpr OptionDef Value(const char* name, unsigned commands, std::string Options::*member, const char* valueName,
                          const char* help)
{
    return {name, commands, Kind::kValue, member, nullptr, nullptr, nullptr, 0, 0, valueName, help};
}
constexpr OptionDef List(const char* name, unsigned commands, std::vector<std::string> Options::*member,
                         const char* valueName, const char* help)
{
    return {name, commands, Kind::kList, nullptr, member, nullptr, nullptr, 0, 0, valueName, help};
}
constexpr OptionDef Flag(const char* name, unsigned commands, bool Options::*member, const char* help)
{
    return {name, commands, Kind::kFlag, nullptr, nullptr, member, nullptr, 0, 0, "", help};
}
constexpr OptionDef Integer(const char* name, unsigned commands, std::optional<int64_t> Options::*member, int64_t lo,
                            int64_t hi, const char* valueName, const char* help)
{
    return {name, commands, Kind::kInteger, nullptr, nullptr, nullptr, member, lo, hi, valueName, help};
}

const OptionDef kOptions[] = {
    Value("--tuning", kForRun | kForSweep | kForBatch, &Options::tuning, "FILE",
          "tuning file (default: the bundled realistic tuning, tuning/typical.xml of the data folder)"),
    Value("--against", kForCompare, &Options::against, "FILE", "the tuning file to compare with --tuning (required)"),
    Value("--scene", kForRun | kForDump | kForBatch, &Options::scene, "FILE.json",
          "scene of host record fields (default: the bundled daylight scene); a photo replaces its statistics"),
    Value("--scene", kForSweep, &Options::scene, "FILE.json",
          "scene of host record fields the steps start from (default: the bundled daylight scene)"),
    List("--image", kForRun | kForBatch, &Options::images, "FILE|DIR...",
         "PNG or JPEG photos; a folder stands for its .png, .jpg and .jpeg files, by name"),
    Value("--image", kForDump, &Options::image, "FILE", "one PNG or JPEG photo, whose statistics replace the scene's"),
    List("--raw", kForRun | kForBatch, &Options::raws, "FILE|DIR...",
         "raw dumps replayed as they stand; a folder stands for its .raw files, by name"),
    Integer("--iso", kForRun | kForDump | kForBatch, &Options::iso, 1, INT32_MAX, "N",
            "the ISP's ISO instead of the photo's EXIF"),
    Integer("--expo-us", kForRun | kForDump | kForBatch, &Options::expoUs, 1, INT32_MAX, "N",
            "the ISP's exposure time in microseconds instead of the photo's EXIF"),
    Integer("--lv", kForRun | kForDump | kForBatch, &Options::lv, INT32_MIN, INT32_MAX, "N",
            "the ISP's light value (aeLV, tenths of an LV) instead of the one derived from the EXIF"),
    Flag("--json", kForRun, &Options::json, "JSON output: one record per input, one per line (JSON Lines)"),
    Flag("--json", kForCheck, &Options::json,
         "JSON output: the findings (with --effective the parameter set); one record per file, one per line"),
    Flag("--json", kForCompare, &Options::json,
         "JSON output: one record per input, one per line (JSON Lines), then the summary's record"),
    Value("--csv", kForRun, &Options::csv, "FILE",
          "also write one table row per input to FILE ('-': stdout, instead of the plans)"),
    Value("--csv", kForCompare, &Options::csv, "FILE",
          "also write one table row per input and frame slot to FILE ('-': stdout, instead of the text)"),
    Value("--html", kForBatch, &Options::html, "FILE",
          "write the self-contained HTML page to FILE (required for report)"),
    Value("--threshold", kForCompare, &Options::threshold, "EV",
          "EV and exposure changes smaller than EV stops (e.g. 0.05) do not count as changes (default 0: every "
          "change counts)"),
    Integer("--jobs", kForRun | kForBatch, &Options::jobs, 1, 256, "N",
            "spread the inputs over N worker processes; the records come out in input order"),
    Value("--log", kForRun | kForSweep | kForBatch, &Options::log, "LEVEL",
          "threshold of the library's log on stderr: debug, info, warn, error or fatal"),
    Flag("--explain", kForRun, &Options::explain,
         "also print why each frame got its EV, ISO and time, from the library's records of the capture (--json: a "
         "why object per frame; --csv: a why column per frame)"),
    Value("--svg", kForRun, &Options::svg, "FILE",
          "also draw the capture: the scene's histogram with each frame where its exposure moves the scene's mean "
          "(one input only)"),
    List("--vary", kForSweep, &Options::varies, "FIELD=FROM:TO:STEP...",
         "a scene field, clip or dark from FROM to TO by STEP (required; repeat to move several fields together)"),
    Flag("--fresh", kForSweep, &Options::fresh, "a fresh library context for every step"),
    Value("--out", kForSweep, &Options::out, "PREFIX", "writes PREFIX.csv and PREFIX.svg (required)"),
    Value("--out", kForDump, &Options::out, "FILE", "the dump to write (required)"),
    Flag("--force", kForDump, &Options::force, "replace FILE when it exists"),
    Flag("--strict", kForCheck, &Options::strict, "warnings fail too (exit 1)"),
    Flag("--effective", kForCheck, &Options::effective, "print the parameter set the library reads"),
    Flag("--help", kForAll, &Options::help, "this command's options (also -h)"),
};

const char* const kLevels[] = {"DEBUG", "INFO", "WARN", "ERROR", "FATAL"};

Status Usage(const std::string& message)
{
    return Status::Error(ExitCode::kUsage, message + " (qelvoae help shows the usage)");
}

bool ParseCommand(const char* word, Command& command)
{
    for (const CommandDef& c : kCommands) {
        if (std::strcmp(word, c.name) == 0) {
            command = c.command;
            return true;
        }
    }
    for (const Alias& a : kAliases) {
        if (std::strcmp(word, a.name) == 0) {
            command = a.command;
            return true;
        }
    }
    return false;
}

const CommandDef& Find(Command command)
{
    for (const CommandDef& c : kCommands) {
        if (c.command == command) {
            return c;
        }
    }
    return kCommands[0];
}

// An option name may have one entry per command (--out is a dump for dump-raw, a prefix for sweep).
const OptionDef* FindOption(const std::string& name, Command command)
{
    for (const OptionDef& option : kOptions) {
        if (name == option.name && (option.commands & Bit(command)) != 0) {
            return &option;
        }
    }
    return nullptr;
}

bool Applies(const OptionDef& option, Command command)
{
    return (option.commands & Bit(command)) != 0;
}

// "-" alone is a value (stdout for --csv), as it is for the common tools.
bool IsOption(const std::string& arg)
{
    return arg.size() > 1 && arg[0] == '-';
}

// The one short option: -h, for the --help every command takes.
constexpr const char* kShortHelp = "-h";

// What to say about an option the command does not take: the command's option it is nearest to,
// or the commands it belongs to.
std::string OptionHint(const std::string& name, Command command)
{
    std::vector<std::string> own;
    std::string others;
    for (const OptionDef& o : kOptions) {
        if (Applies(o, command)) {
            own.push_back(o.name);
        }
    }
    for (const CommandDef& c : kCommands) {
        if (c.command != command && FindOption(name, c.command) != nullptr) {
            others += (others.empty() ? "" : ", ") + std::string(c.name);
        }
    }
    if (!others.empty()) {
        return "; it is an option of " + others;
    }
    const std::string near = NearestName(name, own);
    return near.empty() ? "" : "; did you mean " + near + "?";
}

std::string CommandHint(const std::string& word)
{
    std::vector<std::string> names;
    for (const CommandDef& c : kCommands) {
        names.push_back(c.name);
    }
    const std::string near = NearestName(word, names);
    return near.empty() ? "" : "; did you mean " + near + "?";
}

Status NormaliseLevel(std::string& level)
{
    std::string upper;
    for (char c : level) {
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    for (const char* known : kLevels) {
        if (upper == known) {
            level = upper;
            return Status::Ok();
        }
    }
    return Usage("unknown log level '" + level + "': use debug, info, warn, error or fatal");
}

// A word that is no option and no option's value: check-tuning's FILEs, help's COMMAND.
Status ParseOperand(const std::string& arg, Options& options)
{
    const char* name = Find(options.command).name;
    if (options.command == Command::kCheckTuning) {
        if (options.tuning.empty()) {
            options.tuning = arg;
        }
        options.tuningFiles.push_back(arg);
        return Status::Ok();
    }
    if (options.command == Command::kCompare || options.command == Command::kReport) {
        options.inputs.push_back(arg);
        return arg.empty() ? Usage("an empty INPUTS argument names no file") : Status::Ok();
    }
    if (options.command == Command::kHelp && !options.help) {
        if (!ParseCommand(arg.c_str(), options.helpTopic)) {
            return Usage("help: unknown command '" + arg + "'" + CommandHint(arg));
        }
        options.help = true;
        return Status::Ok();
    }
    const std::string operands = Find(options.command).operands;
    return Usage("unexpected argument '" + arg + "': " + name + " takes " +
                 (operands.empty() ? std::string("no arguments besides its options' values") : "one " + operands));
}

Status StoreInteger(const OptionDef& option, const std::string& value, Options& options)
{
    std::optional<int64_t>& member = options.*(option.integer);
    if (member.has_value()) {
        return Usage(std::string("option ") + option.name + " given twice");
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0 || v < option.lo || v > option.hi) {
        return Usage(std::string("option ") + option.name + " needs an integer from " + std::to_string(option.lo) +
                     " to " + std::to_string(option.hi) + ", not '" + value + "'");
    }
    member = v;
    return Status::Ok();
}

Status StoreValue(const OptionDef& option, const std::string& value, Options& options)
{
    if (value.empty()) {
        return Usage(std::string("option ") + option.name + " needs a non-empty value");
    }
    if (option.kind == Kind::kInteger) {
        return StoreInteger(option, value, options);
    }
    if (option.kind == Kind::kList) {
        (options.*(option.list)).push_back(value);
        return Status::Ok();
    }
    std::string& member = options.*(option.value);
    if (!member.empty()) {
        return Usage(std::string("option ") + option.name + " given twice");
    }
    member = value;
    return Status::Ok();
}

// A list option takes every following argument up to the next option.
Status ParseListTail(const OptionDef& option, const char* const* argv, int argc, int& i, Options& options)
{
    while (i + 1 < argc && !IsOption(argv[i + 1])) {
        Status s = StoreValue(option, argv[++i], options);
        if (!s.ok()) {
            return s;
        }
    }
    return Status::Ok();
}

Status ParseOption(const char* const* argv, int argc, int& i, Options& options)
{
    std::string arg = argv[i];
    if (!IsOption(arg)) {
        return ParseOperand(arg, options);
    }
    if (arg == kShortHelp) {
        arg = "--help";
    }
    std::string value;
    bool inlineValue = false;
    const size_t eq = arg.find('=');
    if (IsOption(arg) && eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        inlineValue = true;
    }
    const OptionDef* option = FindOption(arg, options.command);
    if (option == nullptr) {
        return Usage("unknown option '" + arg + "' for " + Find(options.command).name +
                     OptionHint(arg, options.command));
    }
    if (option->kind == Kind::kFlag) {
        bool& flag = options.*(option->flag);
        if (inlineValue || flag) {
            return Usage(inlineValue ? "option " + arg + " takes no value" : "option " + arg + " given twice");
        }
        flag = true;
        return Status::Ok();
    }
    if (!inlineValue) {
        // A list's first value is no option either: "--image --json" names no image.
        if (i + 1 >= argc || (option->kind == Kind::kList && IsOption(argv[i + 1]))) {
            return Usage("option " + arg + " needs a value");
        }
        value = argv[++i];
    }
    Status s = StoreValue(*option, value, options);
    return s.ok() && option->kind == Kind::kList ? ParseListTail(*option, argv, argc, i, options) : s;
}

// What only the whole command line can tell; the log level is normalised here.
Status CheckCombination(Options& options)
{
    const bool overrides = options.iso || options.expoUs || options.lv;
    if (!options.raws.empty() && (!options.scene.empty() || !options.images.empty() || overrides)) {
        return Usage("--raw replays complete records and takes neither --scene, --image nor --iso, --expo-us, --lv");
    }
    if (options.command == Command::kDumpRaw && options.out.empty()) {
        return Usage("dump-raw needs --out FILE");
    }
    if (options.command == Command::kSweep && (options.out.empty() || options.varies.empty())) {
        return Usage(options.out.empty() ? "sweep needs --out PREFIX" : "sweep needs --vary FIELD=FROM:TO:STEP");
    }
    if (options.command == Command::kCheckTuning && options.tuning.empty()) {
        return Usage("check-tuning needs a FILE");
    }
    if (options.effective && options.tuningFiles.size() > 1) {
        return Usage("--effective prints the parameter set of one FILE, not of " +
                     std::to_string(options.tuningFiles.size()));
    }
    if (options.command == Command::kCompare && options.against.empty()) {
        return Usage("compare needs --against FILE, the tuning to compare with");
    }
    if (options.command == Command::kReport && options.html.empty()) {
        return Usage("report needs --html FILE");
    }
    if (options.csv == "-" && options.json) {
        return Usage("--csv - writes the table to stdout, where --json would write the records");
    }
    return options.log.empty() ? Status::Ok() : NormaliseLevel(options.log);
}

std::string Synopsis(const CommandDef& c)
{
    std::string line = std::string("qelvoae ") + c.name;
    if (c.operands[0] != '\0') {
        line += std::string(" ") + c.operands;
    }
    for (const OptionDef& o : kOptions) {
        if (Applies(o, c.command) && o.commands != kForAll) {
            const bool required = ((c.command == Command::kDumpRaw || c.command == Command::kSweep) &&
                                   (std::strcmp(o.name, "--out") == 0 || std::strcmp(o.name, "--vary") == 0)) ||
                                  (c.command == Command::kCompare && std::strcmp(o.name, "--against") == 0) ||
                                  (c.command == Command::kReport && std::strcmp(o.name, "--html") == 0);
            const std::string text = o.kind == Kind::kFlag ? o.name : std::string(o.name) + " " + o.valueName;
            line += required ? " " + text : " [" + text + "]";
        }
    }
    return line;
}

// Wraps `text` at 100 columns, every line indented by `indent`.
std::string Wrapped(const std::string& text, const std::string& indent)
{
    constexpr size_t kWidth = 100;
    std::string out;
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > kWidth) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return line.empty() ? out : out + indent + line + "\n";
}

bool Listed(const CommandDef& c)
{
    return c.command != Command::kHelp && c.command != Command::kVersion;
}

// roff treats a leading dot or quote as a request and a backslash as an escape.
std::string Roff(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        if (ch == '\\') {
            out += "\\e";
        } else if (ch == '-') {
            out += "\\-";
        } else {
            out.push_back(ch);
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out = "\\&" + out;
    }
    return out;
}

} // namespace

std::string DottedVersion(long number)
{
    return std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
           std::to_string(number % 100);
}

Status UsageError(const std::string& message)
{
    return Usage(message);
}

Status ParseArgs(int argc, const char* const* argv, Options& options)
{
    options = Options();
    if (argc < 2) {
        return Usage("no command given");
    }
    if (!ParseCommand(argv[1], options.command)) {
        return Usage(std::string("unknown command '") + argv[1] + "'" + CommandHint(argv[1]));
    }
    int i = 2;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        Status s = ParseOption(argv, argc, i, options);
        if (!s.ok()) {
            return s;
        }
    }
    // After "--" every word is an argument, even one that starts with a dash.
    for (++i; i < argc; ++i) {
        Status s = ParseOperand(argv[i], options);
        if (!s.ok()) {
            return s;
        }
    }
    return options.help ? Status::Ok() : CheckCombination(options);
}

std::string CommandHelp(Command command)
{
    const CommandDef& c = Find(command);
    std::string out = "usage: " + Synopsis(c) + "\n" + Wrapped(c.summary, "  ");
    bool header = false;
    for (const OptionDef& o : kOptions) {
        if (!Applies(o, command) || o.commands == kForAll) {
            continue;
        }
        if (!header) {
            out += "options:\n";
            header = true;
        }
        const std::string name = o.kind == Kind::kFlag ? o.name : std::string(o.name) + " " + o.valueName;
        out += "  " + name + "\n" + Wrapped(o.help, "      ");
    }
    return out + (header ? "" : "options:\n") + "  " + kShortHelp + ", --help\n      this help\n";
}

std::string UsageText()
{
    std::string out = "usage:\n";
    for (const CommandDef& c : kCommands) {
        if (Listed(c)) {
            out += "  " + Synopsis(c) + "\n" + Wrapped(c.summary, "      ");
        }
    }
    out += "  qelvoae COMMAND --help    one command's options (also COMMAND -h, or qelvoae help COMMAND)\n"
           "  qelvoae --version         the version of the tool and the library, tuning keys, output schema\n"
           "exit codes: 0 ok, 2 usage, 3 unreadable file, 4 malformed JSON, 5 bad scene field,\n"
           "  6 undecodable image, 7 bad raw dump, 8 tuning file refused, 9 capture rejected, 10 write failed,\n"
           "  11 some inputs of a run over several files failed; compare: 1 some plan changed\n";
    return out;
}

std::string ManPage()
{
    std::string out = ".\\\" Generated from the option table of tools/qelvoae/cli.cpp; do not edit.\n"
                      ".TH QELVOAE 1 \"\" \"qelvoae " +
                      std::string(kToolVersion) +
                      "\" \"User Commands\"\n"
                      ".SH NAME\nqelvoae \\- run the libQelvoAEV2 capture decision on a workstation\n"
                      ".SH SYNOPSIS\n";
    for (const CommandDef& c : kCommands) {
        if (Listed(c)) {
            out += ".B " + Roff(Synopsis(c)) + "\n.br\n";
        }
    }
    out += ".B qelvoae help [COMMAND]\n.br\n.B qelvoae \\-\\-version\n.SH DESCRIPTION\n"
           "The tool is a host like the camera pipeline: it calls InitQelvoAEAlgo, SetFrameExpo and "
           "DeinitQelvoAEAlgo of the shipped library and prints the frame plan it decides.\n"
           ".PP\nEvery command takes \\-h or \\-\\-help, and qelvoae help COMMAND prints the same; \\-\\- ends "
           "the options, so that every word after it is an argument even when it starts with a dash. An option's "
           "value follows it or an = sign (\\-\\-scene=s.json). Every usage error exits 2 and says what was "
           "wrong: an unknown option with the option it is nearest to or the commands it belongs to, an argument "
           "the command does not take as such.\n"
           ".SH COMMANDS\n";
    for (const CommandDef& c : kCommands) {
        if (Listed(c)) {
            out += ".TP\n.B " + Roff(c.name) + (c.operands[0] != '\0' ? " " + Roff(c.operands) : "") + "\n" +
                   Roff(c.summary) + "\n";
        }
    }
    out += ".SH OPTIONS\n";
    for (const OptionDef& o : kOptions) {
        std::string commands;
        for (const CommandDef& c : kCommands) {
            if (Listed(c) && Applies(o, c.command)) {
                commands += (commands.empty() ? "" : ", ") + std::string(c.name);
            }
        }
        const std::string name = std::string(o.name) == "--help" ? std::string(kShortHelp) + ", " + o.name : o.name;
        out += ".TP\n.B " + Roff(name) + (o.kind == Kind::kFlag ? "" : " \\fI" + Roff(o.valueName) + "\\fR") + "\n" +
               Roff(o.help) + " (" + Roff(o.commands == kForAll ? "every command" : commands) + ")\n";
    }
    out += ".SH EXIT STATUS\n"
           "0 success, 2 usage, 3 unreadable file, 4 malformed JSON, 5 bad scene field, 6 undecodable image, "
           "7 bad raw dump, 8 tuning file refused, 9 capture rejected, 10 write failed, 11 some inputs of a run "
           "over several files failed; compare exits 1 when some plan changed; check\\-tuning has its own (above).\n"
           ".SH ENVIRONMENT\n"
           ".TP\n.B QAE_LOG_LEVEL\n"
           "Log threshold when \\-\\-log is not given: DEBUG, INFO, WARN (default), ERROR or FATAL.\n"
           ".SH FILES\n"
           ".TP\n.I ../share/qelvoae/tuning/typical.xml\n.TQ\n.I ../share/qelvoae/scenes/default.json\n"
           "The data folder: the bundled tuning files and scenes, looked up relative to the directory of the "
           "executable (/usr/share/qelvoae/ for /usr/bin/qelvoae; <build>/share/qelvoae/ in a build tree).\n"
           ".SH SEE ALSO\n" +
           Roff(std::string(kDocFolder) + "/qelvoae-tool.md") + " (the scene fields, the photo model, the output), " +
           Roff(std::string(kDocFolder) + "/tuning-keys.md") + " (every tuning key), " +
           Roff(std::string(kDocFolder) + "/qelvoae-output.schema.json") + " (the JSON records), " +
           Roff(std::string(kDocFolder) + "/qelvoae-compare.schema.json") +
           " (compare's records); a prefix install keeps them in <prefix>/share/doc/qelvoae.\n";
    return out;
}

} // namespace qelvoae

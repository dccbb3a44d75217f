#include "cli.h"

#include <cctype>
#include <cstring>
#include <iterator>

namespace qelvoae {

namespace {

struct CommandName {
    const char* name;
    Command command;
};
const CommandName kCommands[] = {
    {"run", Command::kRun},       {"dump-raw", Command::kDumpRaw},
    {"fields", Command::kFields}, {"check-tuning", Command::kCheckTuning},
    {"help", Command::kHelp},     {"--help", Command::kHelp},
    {"-h", Command::kHelp},
};

constexpr unsigned kForRun = 1u << static_cast<unsigned>(Command::kRun);
constexpr unsigned kForDump = 1u << static_cast<unsigned>(Command::kDumpRaw);
constexpr unsigned kForCheck = 1u << static_cast<unsigned>(Command::kCheckTuning);

// Options with a value name one string member; flags name one bool member instead.
struct OptionDef {
    const char* name;
    unsigned commands;
    std::string Options::*value;
    bool Options::*flag;
};
const OptionDef kOptions[] = {
    {"--tuning", kForRun, &Options::tuning, nullptr},
    {"--scene", kForRun | kForDump, &Options::scene, nullptr},
    {"--image", kForRun | kForDump, &Options::image, nullptr},
    {"--raw", kForRun, &Options::raw, nullptr},
    {"--out", kForDump, &Options::out, nullptr},
    {"--log", kForRun, &Options::log, nullptr},
    {"--json", kForRun | kForCheck, nullptr, &Options::json},
    {"--strict", kForCheck, nullptr, &Options::strict},
    {"--effective", kForCheck, nullptr, &Options::effective},
};

const char* const kLevels[] = {"DEBUG", "INFO", "WARN", "ERROR", "FATAL"};

Status Usage(const std::string& message)
{
    return Status::Error(ExitCode::kUsage, message + " (qelvoae help shows the usage)");
}

bool ParseCommand(const char* word, Command& command)
{
    for (const CommandName& c : kCommands) {
        if (std::strcmp(word, c.name) == 0) {
            command = c.command;
            return true;
        }
    }
    return false;
}

const OptionDef* FindOption(const std::string& name)
{
    for (const OptionDef& option : kOptions) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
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

// check-tuning takes its file as the one argument that is not an option.
Status ParseFileArgument(const std::string& arg, Options& options)
{
    if (!options.tuning.empty()) {
        return Usage("check-tuning takes one FILE, not '" + options.tuning + "' and '" + arg + "'");
    }
    options.tuning = arg;
    return Status::Ok();
}

Status ParseOption(const char* const* argv, int argc, int& i, Options& options)
{
    std::string arg = argv[i];
    if (options.command == Command::kCheckTuning && arg.rfind("--", 0) != 0 && !arg.empty()) {
        return ParseFileArgument(arg, options);
    }
    std::string value;
    bool inlineValue = false;
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        inlineValue = true;
    }
    const OptionDef* option = FindOption(arg);
    const unsigned mask = 1u << static_cast<unsigned>(options.command);
    if (option == nullptr || (option->commands & mask) == 0) {
        return Usage("unknown option '" + arg + "' for this command");
    }
    if (option->flag != nullptr) {
        bool& flag = options.*(option->flag);
        if (inlineValue || flag) {
            return Usage(inlineValue ? "option " + arg + " takes no value" : "option " + arg + " given twice");
        }
        flag = true;
        return Status::Ok();
    }
    if (!inlineValue) {
        if (i + 1 >= argc) {
            return Usage("option " + arg + " needs a value");
        }
        value = argv[++i];
    }
    std::string& member = options.*(option->value);
    if (!member.empty()) {
        return Usage("option " + arg + " given twice");
    }
    if (value.empty()) {
        return Usage("option " + arg + " needs a non-empty value");
    }
    member = value;
    return Status::Ok();
}

} // namespace

Status ParseArgs(int argc, const char* const* argv, Options& options)
{
    options = Options();
    if (argc < 2) {
        return Usage("no command given");
    }
    if (!ParseCommand(argv[1], options.command)) {
        return Usage(std::string("unknown command '") + argv[1] + "'");
    }
    for (int i = 2; i < argc; ++i) {
        Status s = ParseOption(argv, argc, i, options);
        if (!s.ok()) {
            return s;
        }
    }
    if (!options.raw.empty() && (!options.scene.empty() || !options.image.empty())) {
        return Usage("--raw replays complete records and takes neither --scene nor --image");
    }
    if (options.command == Command::kDumpRaw && options.out.empty()) {
        return Usage("dump-raw needs --out FILE");
    }
    if (options.command == Command::kCheckTuning && options.tuning.empty()) {
        return Usage("check-tuning needs a FILE");
    }
    return options.log.empty() ? Status::Ok() : NormaliseLevel(options.log);
}

std::string UsageText()
{
    return "usage:\n"
           "  qelvoae run [--tuning FILE] [--scene FILE.json] [--image FILE] [--raw FILE] [--json] [--log LEVEL]\n"
           "      Runs one capture through libQelvoAEV2 and prints the frame plan. Without options it runs the\n"
           "      bundled example tuning and scene. --image derives the histograms and the Bayer grid from a\n"
           "      PNG or JPEG photo; --raw replays a dump of the host records. LEVEL: debug, info, warn, error,\n"
           "      fatal (the library's log goes to stderr).\n"
           "  qelvoae dump-raw [--scene FILE.json] [--image FILE] --out FILE\n"
           "      Writes the host records of a scene as a raw dump (CommonInParamT then FrameInParamT).\n"
           "  qelvoae fields\n"
           "      Lists the scene fields with their record types and defaults.\n"
           "  qelvoae check-tuning FILE [--json] [--strict] [--effective]\n"
           "      Reports every mistake in a tuning file with its line, and a summary; --effective prints\n"
           "      the parameter set the library reads from it instead. Exit 0 clean (warnings allowed),\n"
           "      1 warnings with --strict, 2 errors, 3 unreadable file.\n"
           "exit codes: 0 ok, 2 usage, 3 unreadable file, 4 malformed JSON, 5 bad scene field,\n"
           "  6 undecodable image, 7 bad raw dump, 8 tuning file refused, 9 capture rejected, 10 write failed\n";
}

} // namespace qelvoae

// Command line of the qelvoae tool: one table of commands and one of options, from which the
// parser, `COMMAND --help`, the usage text and the man page are all made.
#ifndef QELVOAE_TOOL_CLI_H
#define QELVOAE_TOOL_CLI_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "status.h"

namespace qelvoae {

enum class Command { kRun, kDumpRaw, kFields, kCheckTuning, kHelp, kVersion, kSweep, kCompare, kReport };

// The version of the packages, which the tool shares with the library it ships with (the build
// takes both from the library's header); the JSON records carry it beside the library's number.
constexpr const char* kToolVersion = QAE_PACKAGE_VERSION;

// Where the packages put the tool's documents (a prefix install: <prefix>/share/doc/qelvoae).
constexpr const char* kDocFolder = "/usr/share/doc/qelvoae";

// A library version number (QAE_LIBRARY_VERSION, 30047) in the packages' form ("3.0.47").
std::string DottedVersion(long number);

struct Options {
    Command command = Command::kHelp;
    std::string tuning;                   // run: --tuning; check-tuning: the first FILE argument
    std::vector<std::string> tuningFiles; // check-tuning: every FILE argument, in order
    std::string against;                  // compare: the second tuning
    std::string scene;
    std::vector<std::string> images; // run: files and folders, in the order given
    std::string image;               // dump-raw: the one photo
    std::vector<std::string> raws;
    std::vector<std::string> inputs; // compare, report: the INPUTS arguments, of any kind by extension
    std::string out;
    std::string csv;
    std::string log; // upper-case level name, empty: leave the environment's choice
    std::optional<int64_t> iso;
    std::optional<int64_t> expoUs;
    std::optional<int64_t> lv;
    std::optional<int64_t> jobs;
    std::vector<std::string> varies; // sweep: FIELD=FROM:TO:STEP, in the order given
    std::string svg;                 // run: the picture of the capture
    std::string html;                // compare, report: the page
    std::string threshold;           // compare: in stops, read by the command
    bool json = false;
    bool force = false;                 // dump-raw: replace an existing file
    bool strict = false;                // check-tuning: warnings fail too
    bool effective = false;             // check-tuning: print the parameter set instead of the findings
    bool help = false;                  // COMMAND --help, or help COMMAND
    Command helpTopic = Command::kHelp; // help COMMAND: the command whose options to print
    bool fresh = false;                 // sweep: a new library context for every step
    bool explain = false;               // run: why each frame got its exposure
};

// kUsage for an unknown command or option, a missing or bad value, a repeated or conflicting option.
Status ParseArgs(int argc, const char* const* argv, Options& options);

// A kUsage status whose message ends with the pointer to the usage, as every command-line error's does.
Status UsageError(const std::string& message);

// Every command with its options (`qelvoae help`).
std::string UsageText();
// One command's synopsis, what it does and each of its options (`qelvoae COMMAND --help`).
std::string CommandHelp(Command command);
// The manual page in roff, from the same tables (docs/qelvoae.1).
std::string ManPage();

} // namespace qelvoae

#endif

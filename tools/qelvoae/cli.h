// Command line of the qelvoae tool.
#ifndef QELVOAE_TOOL_CLI_H
#define QELVOAE_TOOL_CLI_H

#include <string>

#include "status.h"

namespace qelvoae {

enum class Command { kRun, kDumpRaw, kFields, kCheckTuning, kHelp };

struct Options {
    Command command = Command::kHelp;
    std::string tuning; // run: --tuning; check-tuning: the FILE argument
    std::string scene;
    std::string image;
    std::string raw;
    std::string out;
    std::string log; // upper-case level name, empty: leave the environment's choice
    bool json = false;
    bool strict = false;    // check-tuning: warnings fail too
    bool effective = false; // check-tuning: print the parameter set instead of the findings
};

// kUsage for an unknown command or option, a missing value, a repeated or conflicting option.
Status ParseArgs(int argc, const char* const* argv, Options& options);

std::string UsageText();

} // namespace qelvoae

#endif

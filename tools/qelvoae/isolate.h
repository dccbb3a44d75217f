// Runs a piece of work in a child process and hands back the bytes it produced, so that a crash, a
// hang or a runaway allocation in a third-party decoder fed a hostile file ends that child only and
// becomes a refusal instead of taking the tool (and every other input of a batch) down with it.
#ifndef QELVOAE_TOOL_ISOLATE_H
#define QELVOAE_TOOL_ISOLATE_H

#include <cstddef>
#include <functional>
#include <string>

namespace qelvoae {

struct IsolatedRun {
    enum class End {
        kFinished,  // the work returned and the child exited 0: `output` is complete
        kFailed,    // the child exited with another status (`detail`), e.g. a sanitizer's report
        kKilled,    // the child died of signal `detail`
        kTimedOut,  // no end within the time allowed: the child was killed
        kTooLarge,  // the output passed the bound given: the child was killed
        kNoProcess, // no child could be started (`detail` is the errno)
    };
    End end = End::kNoProcess;
    int detail = 0;
    std::string output;
};

// Forks, runs `work` in the child and collects what it returns through a pipe. The child leaves
// with _exit: nothing of the parent's (atexit handlers, stdio buffers) runs twice. `work` should
// not rely on locks another thread of the parent may hold: the child has only the forking thread.
IsolatedRun RunIsolated(const std::function<std::string()>& work, int timeoutMs, size_t maxOutput);

// How a run that did not finish ended, in words: "was killed by signal 11 (Segmentation fault)".
std::string DescribeEnd(const IsolatedRun& run, int timeoutMs);

} // namespace qelvoae

#endif

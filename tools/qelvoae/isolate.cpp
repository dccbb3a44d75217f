/*
 * Forks a child for one piece of work and carries the string it returns back over a pipe.
 * RunIsolated starts the child, whose side is RunChild and WriteAll. The parent's side is Collect,
 * which reads up to a deadline and a size bound, and then Reap, whose exit status decides whether
 * the bytes count. Output is kept only for a run that finished, and DescribeEnd puts the other
 * ends into words.
 */
#include "isolate.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qelvoae {

namespace {

// A pipe may take fewer bytes than offered, so the loop goes on from `done`. A failed write ends
// the child with status 1.
void WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            _exit(1);
        }
        done += static_cast<size_t>(n);
    }
}

[[noreturn]] void RunChild(const std::function<std::string()>& work, int fd)
{
    // A parent gone away must end the child, not leave it blocked on a full pipe.
    signal(SIGPIPE, SIG_DFL);
    WriteAll(fd, work());
    close(fd);
    _exit(0);
}

// Reads until end of file, the deadline or the bound; the end it reached, kFinished for EOF.
IsolatedRun::End Collect(int fd, int timeoutMs, size_t maxOutput, std::string& output)
{
    // One fixed deadline for the whole read: a child that trickles bytes does not gain time with
    // each of them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[1 << 16];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return IsolatedRun::End::kTimedOut;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return IsolatedRun::End::kTimedOut;
        }
        const ssize_t n = ready < 0 ? -1 : read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return IsolatedRun::End::kFinished; // EOF, or a broken pipe the exit status explains
        }
        // Tested before the append, so `output` never grows past the bound; exactly maxOutput
        // bytes are still accepted.
        if (output.size() + static_cast<size_t>(n) > maxOutput) {
            return IsolatedRun::End::kTooLarge;
        }
        output.append(buffer, static_cast<size_t>(n));
    }
}

int Reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

// `work` must not call RunIsolated itself: the child inherits `forking` locked and never leaves
// the block that holds it.
IsolatedRun RunIsolated(const std::function<std::string()>& work, int timeoutMs, size_t maxOutput)
{
    IsolatedRun run;
    int fds[2];
    pid_t pid;
    int forkError;
    {
        // One fork at a time: a child forked by another thread while this pipe's write end is open
        // would hold it open too, and this run would see its end of file only when that one ends.
        static std::mutex forking;
        const std::lock_guard<std::mutex> lock(forking);
        if (pipe2(fds, O_CLOEXEC) != 0) {
            run.detail = errno;
            return run;
        }
        pid = fork();
        // Saved at once, because the close below may overwrite errno.
        forkError = errno;
        if (pid == 0) {
            close(fds[0]);
            RunChild(work, fds[1]);
        }
        // The parent's own copy of the write end would keep the pipe open, and Collect would never
        // see its end of file.
        close(fds[1]);
    }
    if (pid < 0) {
        run.detail = forkError;
        close(fds[0]);
        return run;
    }
    run.end = Collect(fds[0], timeoutMs, maxOutput, run.output);
    close(fds[0]);
    if (run.end != IsolatedRun::End::kFinished) {
        // The child may still be running here, so it is killed first; otherwise Reap could wait
        // for it without limit.
        kill(pid, SIGKILL);
        Reap(pid);
        run.output.clear();
        return run;
    }
    // End of file alone proves nothing, since a crash closes the pipe too; the exit status tells
    // them apart.
    const int status = Reap(pid);
    if (WIFSIGNALED(status)) {
        run.end = IsolatedRun::End::kKilled;
        run.detail = WTERMSIG(status);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.end = IsolatedRun::End::kFailed;
        run.detail = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (run.end != IsolatedRun::End::kFinished) {
        run.output.clear();
    }
    return run;
}

std::string DescribeEnd(const IsolatedRun& run, int timeoutMs)
{
    switch (run.end) {
    case IsolatedRun::End::kFinished:
        return "finished";
    case IsolatedRun::End::kFailed:
        return "exited with status " + std::to_string(run.detail);
    case IsolatedRun::End::kKilled: {
        const char* name = sigdescr_np(run.detail);
        return "was killed by signal " + std::to_string(run.detail) + " (" + (name != nullptr ? name : "unknown") + ")";
    }
    case IsolatedRun::End::kTimedOut:
        // Whole seconds read as such: 30000 gives "30 s", 1500 gives "1500 ms".
        return "did not finish within " +
               (timeoutMs % 1000 == 0 ? std::to_string(timeoutMs / 1000) + " s" : std::to_string(timeoutMs) + " ms");
    case IsolatedRun::End::kTooLarge:
        return "produced more than the tool accepts";
    case IsolatedRun::End::kNoProcess:
        break;
    }
    return std::string("could not be started (") + std::strerror(run.detail) + ")";
}

} // namespace qelvoae

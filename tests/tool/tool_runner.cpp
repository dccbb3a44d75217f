/*
 * Starts a child process with its output and error streams sent to files in a temporary directory,
 * waits for it, and hands back both texts with the exit status. RunTool puts the tool's own
 * command in front of the arguments and leaves the spawning to RunProgram. Since files rather than
 * pipes take the output, a child that writes a lot to both streams cannot block while the parent
 * waits. The texts are read before RunProgram returns, because its TempDir removes the files then.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

#ifndef QAE_TOOL_EMULATOR
#define QAE_TOOL_EMULATOR ""
#endif

namespace {

// The tool's command line up to its own arguments: a cross-built tool starts through the
// build's emulator (space-separated words), since the kernel cannot run a foreign binary.
std::vector<std::string> ToolCommand()
{
    std::vector<std::string> words;
    std::istringstream emulator(QAE_TOOL_EMULATOR);
    for (std::string word; emulator >> word;) {
        words.push_back(word);
    }
    words.emplace_back(QAE_TOOL_BIN);
    return words;
}

} // namespace

TempDir::TempDir()
{
    char pattern[] = "/tmp/qelvoae_tool_XXXXXX";
    const char* made = mkdtemp(pattern);
    dir_ = made != nullptr ? made : "/tmp";
}

TempDir::~TempDir()
{
    // After a failed mkdtemp dir_ is the shared /tmp itself, which must not be deleted.
    if (dir_ != "/tmp") {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string TempDir::Path(const std::string& name) const
{
    return dir_ + "/" + name;
}

std::string TempDir::Write(const std::string& name, const std::string& contents) const
{
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    std::vector<std::string> command = ToolCommand();
    command.insert(command.end(), args.begin(), args.end());
    return RunProgram(command, env);
}

ToolRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& env)
{
    TempDir dir;
    const std::string outPath = dir.Path("stdout");
    const std::string errPath = dir.Path("stderr");

    // posix_spawnp wants writable char pointers, so the words are copied. argv points into
    // argStore, which must stay unchanged until the spawn.
    std::vector<std::string> argStore = command;
    std::vector<char*> argv;
    for (std::string& a : argStore) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
        // The tests choose the tool's log level themselves.
        if (std::string(*e).rfind("QAE_LOG_LEVEL=", 0) != 0) {
            envStore.emplace_back(*e);
        }
    }
    envStore.insert(envStore.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envStore) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input gets end of file at once instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ToolRun run;
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number. A failed start keeps exitCode at -1 with crashed
    // false, so only err tells it apart.
    if (spawned != 0) {
        run.err = "spawn failed";
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else {
        run.crashed = true;
    }
    run.out = ReadBytes(outPath);
    run.err = ReadBytes(errPath);
    return run;
}

// Runs the built qelvoae binary with arguments and collects its exit code and both streams.
#ifndef QELVOAE_TOOL_TEST_RUNNER_H
#define QELVOAE_TOOL_TEST_RUNNER_H

#include <string>
#include <vector>

struct ToolRun {
    int exitCode = -1; // -1 also when the process did not exit normally (a crash)
    bool crashed = false;
    std::string out;
    std::string err;
};

// `env` entries ("NAME=value") are added to the tool's environment.
ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
// Any program, found on PATH when the first word has no slash, run the same way.
ToolRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& env = {});

// A private directory for one test's files, removed with its contents afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(const std::string& name) const;
    // Writes `contents` to `name` in the directory and answers the full path.
    std::string Write(const std::string& name, const std::string& contents) const;

private:
    std::string dir_;
};

std::string ReadBytes(const std::string& path);

#endif

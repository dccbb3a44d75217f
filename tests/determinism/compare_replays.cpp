// Compares two replays of the corpus, capture by capture in manifest order: the exit code, the
// --json plan and the debug log. Stops at the first difference, naming the capture and the
// field or log line, and fails; fails as well when a replay is missing or when some snapshot
// mode got no plan on the reference side, since that mode would then be compared untested.
//
//   compare_replays MANIFEST DIR_A DIR_B      (each DIR holds NAME.rc, NAME.json, NAME.log;
//                                              the directory names label the two sides)
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "first_difference.h"

namespace {

struct Replay {
    bool found = false;
    std::string rc;
    std::string plan;
    std::string log;
};

bool Read(const std::string& path, std::string& contents)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    contents = s.str();
    return static_cast<bool>(in);
}

Replay Load(const std::string& dir, const std::string& name)
{
    Replay r;
    const std::string base = dir + "/" + name;
    r.found = Read(base + ".rc", r.rc) && Read(base + ".json", r.plan) && Read(base + ".log", r.log);
    r.log = determinism::MaskRunTimes(r.log);
    return r;
}

std::string Label(const std::string& dir)
{
    const std::string trimmed = dir.substr(0, dir.find_last_not_of('/') + 1);
    return trimmed.substr(trimmed.find_last_of('/') + 1);
}

// The first difference between the two replays of one capture, empty when they agree.
std::string Compare(const Replay& a, const Replay& b, const std::string& labelA, const std::string& labelB)
{
    if (!a.found || !b.found) {
        return std::string("no replay on ") + (a.found ? labelB : labelA);
    }
    if (a.rc != b.rc) {
        return determinism::FirstLogDifference(a.rc, b.rc, labelA, labelB) + " (exit code)";
    }
    std::string d = determinism::FirstJsonDifference(a.plan, b.plan, labelA, labelB);
    if (d.empty()) {
        d = determinism::FirstLogDifference(a.log, b.log, labelA, labelB);
        d = d.empty() ? d : "debug log " + d;
    }
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: compare_replays MANIFEST DIR_A DIR_B\n");
        return 2;
    }
    std::ifstream manifest(argv[1]);
    const std::string dirA = argv[2];
    const std::string dirB = argv[3];
    const std::string labelA = Label(dirA);
    const std::string labelB = Label(dirB);
    std::map<int, int> plannedByMode;
    int captures = 0;
    int planned = 0;
    std::string name;
    std::string tuning;
    int mode = 0;
    while (manifest >> name >> mode >> tuning) {
        const Replay a = Load(dirA, name);
        const std::string d = Compare(a, Load(dirB, name), labelA, labelB);
        if (!d.empty()) {
            std::printf("DIFFERENT: capture %s (snapshot mode %d, tuning %s): %s\n", name.c_str(), mode, tuning.c_str(),
                        d.c_str());
            return 1;
        }
        ++captures;
        const bool ok = a.rc == "0\n";
        planned += ok ? 1 : 0;
        plannedByMode[mode] += ok ? 1 : 0;
    }
    for (int m = 0; m < 16; ++m) {
        if (plannedByMode[m] == 0) {
            std::printf("UNTESTED: no capture of snapshot mode %d got a plan on %s\n", m, labelA.c_str());
            return 1;
        }
    }
    std::printf("%d captures (%d planned, %d rejected) replayed on %s and %s: identical exit codes, plans and "
                "debug logs\n",
                captures, planned, captures - planned, labelA.c_str(), labelB.c_str());
    return captures > 0 ? 0 : 1;
}

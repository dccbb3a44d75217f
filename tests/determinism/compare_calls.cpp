// Compares two transcripts of capture_compare (scripts/compare: captures, EV arrays and manual
// refreshes called directly, every output byte and log record) and names the call and the field
// of the first difference. Fails as well on an empty transcript, which would compare nothing.
//
//   compare_calls FILE_A FILE_B      (the files' parent directory names label the two sides)
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "first_difference.h"

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Label(const std::string& path)
{
    const std::string dir = path.substr(0, path.find_last_of('/'));
    return dir.substr(dir.find_last_of('/') + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: compare_calls FILE_A FILE_B\n");
        return 2;
    }
    const std::string a = Read(argv[1]);
    const std::string b = Read(argv[2]);
    const std::string d = determinism::FirstCallDifference(a, b, Label(argv[1]), Label(argv[2]));
    if (!d.empty()) {
        std::printf("DIFFERENT: %s: %s\n", argv[1], d.c_str());
        return 1;
    }
    if (a.empty()) {
        std::printf("UNTESTED: %s is empty\n", argv[1]);
        return 1;
    }
    std::printf("%s: identical on %s and %s\n", argv[1], Label(argv[1]).c_str(), Label(argv[2]).c_str());
    return 0;
}

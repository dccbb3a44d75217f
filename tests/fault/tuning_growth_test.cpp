// A tuning file that grows between the size check and the read: the read stops at the limit
// plus one byte and refuses the file, whatever the file has grown to. The growth is made by an
// fstat of the test's own that enlarges the file right after the library has checked it.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "QelvoAEV2.h"
#include "XmlConfig.h"
#include "alloc_fault.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

// The file to enlarge at the next fstat of it, and to what size.
const char* g_growPath = nullptr;
ino_t g_growInode = 0;
off_t g_growTo = 0;

} // namespace

extern "C" int fstat(int fd, struct stat* info)
{
    using Fstat = int (*)(int, struct stat*);
    static const auto real = reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, "fstat"));
    const int result = real(fd, info);
    if (result == 0 && g_growPath != nullptr && info->st_ino == g_growInode) {
        const char* path = g_growPath;
        g_growPath = nullptr;
        EXPECT_EQ(truncate(path, g_growTo), 0) << path;
    }
    return result;
}

namespace {

constexpr int64_t kLimit = XmlConfig::MAX_FILE_BYTES;

struct GrowthCase {
    const char* name;
    int64_t grownTo;
    int32_t result;
};

TEST(TuningGrowth, ReadStopsAtTheLimitWhateverTheFileGrowsTo)
{
    const std::string grew =
        "tuning file grew above the limit of " + std::to_string(kLimit) + " bytes while it was read";
    const GrowthCase cases[] = {
        {"to 1 MiB", int64_t{1} << 20, 0},           {"to the limit", kLimit, 0},
        {"one byte past the limit", kLimit + 1, -1}, {"to 1 GiB", int64_t{1} << 30, -1},
        {"to 64 GiB", int64_t{64} << 30, -1},
    };
    const bool counted = alloc_fault::Active();
    for (const GrowthCase& c : cases) {
        // The bytes the file grows by are zeros: the parser stops at the first, after the document.
        TempTuningFile file("<AEConfig><Global><ProductName>230101</ProductName></Global></AEConfig>");
        struct stat info = {};
        ASSERT_EQ(stat(file.Path(), &info), 0);
        DeinitQelvoAEAlgo();
        LogCapture cap;
        g_growPath = file.Path();
        g_growInode = info.st_ino;
        g_growTo = static_cast<off_t>(c.grownTo);
        alloc_fault::Arm(0);
        const int32_t result = InitQelvoAEAlgo(file.Path());
        alloc_fault::Disarm();
        EXPECT_EQ(g_growPath, nullptr) << c.name << ": the file was not grown";
        g_growPath = nullptr;
        EXPECT_EQ(result, c.result) << c.name;
        // The library's buffer and the parser's copy of it: neither above the limit and a byte
        // (where the allocations are seen).
        EXPECT_TRUE(!counted || alloc_fault::Largest() <= static_cast<size_t>(kLimit) + 2) << c.name;
        EXPECT_EQ(cap.Count(grew, LOG_ERROR), c.result == 0 ? 0 : 1) << c.name;
        if (c.result != 0) {
            EXPECT_EQ(cap.Count("m_xmlDoc.LoadFile failed", LOG_ERROR), 1) << c.name;
            EXPECT_EQ(g_pQelvoAe, nullptr) << c.name;
        }
        DeinitQelvoAEAlgo();
    }
}

} // namespace

// A capture in steady state takes nothing from the heap: after the first capture of a context,
// SetFrameExpo allocates nothing in any snapshot mode and on any path, log records included.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "QelvoAEV2.h"
#include "alloc_counter.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "fresh_process.h"
#include "hilog_ndk.h"
#include "ohos_log.h"

namespace {

// A Bayer grid of plausible blocks, a few of them clipped red and a few empty, seeded.
void FillGrid(CaptureBuilder& cb, uint32_t seed)
{
    std::mt19937 gen(seed);
    for (int i = 0; i < QAE_AWB_BLOCKS; ++i) {
        const uint32_t pick = static_cast<uint32_t>(gen());
        if (pick % 11 == 0) {
            cb.Block(i, 0, 0, 0, 0);
            continue;
        }
        const bool red = pick % 7 == 0;
        cb.Block(i, red ? 300 : pick % 256, (pick >> 8) % 200, (pick >> 16) % 200, 1 + (pick >> 24) % 32,
                 static_cast<uint32_t>(gen()) % 60000);
    }
    cb.Gains(384, 256, 320);
    for (int bin = 0; bin < QAE_HIST_BINS; ++bin) {
        cb.Frame().statistics.rawHist[bin] = static_cast<uint32_t>(gen()) % 9000;
        cb.Frame().statistics.moonHist[bin] = static_cast<uint32_t>(gen()) % 9000;
    }
}

struct Path {
    const char* name;
    const char* tuning;
    std::function<void(CaptureBuilder&)> tweak;
};

const char* const RED = "<AEConfig><Global><isOpenAwb>1</isOpenAwb></Global></AEConfig>";
const char* const QCOM = "<AEConfig><Global><ProductName>220100</ProductName><isOpenAwb>1</isOpenAwb></Global>"
                         "</AEConfig>";

const Path PATHS[] = {
    {"single camera", "<AEConfig/>", [](CaptureBuilder&) {}},
    {"dual camera", "<AEConfig/>",
     [](CaptureBuilder& cb) {
         cb.Mode(11).Sub(200, 10000);
         cb.Frame().subCamInfo.phyCameraID = 1;
     }},
    {"stagger", "<AEConfig/>", [](CaptureBuilder& cb) { cb.Stagger(100, 2500); }},
    {"faces and touch", "<AEConfig/>",
     [](CaptureBuilder& cb) {
         cb.Faces(12);
         cb.Meta().touchRect[2] = 40;
     }},
    {"red detection", RED, [](CaptureBuilder& cb) { cb.Lv(140).Dr(1200); }},
    {"Qcom luma", QCOM, [](CaptureBuilder&) {}},
    {"old product", "<AEConfig><Global><ProductName>220000</ProductName></Global></AEConfig>", [](CaptureBuilder&) {}},
    {"front camera", "<AEConfig><Global><CameraID>100</CameraID></Global></AEConfig>", [](CaptureBuilder&) {}},
    {"ISP plan passed through", "<AEConfig><Global><callQAEForAiraw>0</callQAEForAiraw></Global></AEConfig>",
     [](CaptureBuilder&) {}},
    {"corrected inputs (warnings)", "<AEConfig/>",
     [](CaptureBuilder& cb) {
         cb.Frame().expoRatioForSeamless = 0;
         cb.Main(400, 5).FrameInfoMode("MainQ");
     }},
};

// Allocations of `runs` captures after a first one, with every snapshot mode.
void ExpectNoAllocation(const Path& path, int32_t mode)
{
    SCOPED_TRACE(std::string(path.name) + ", snapshot mode " + std::to_string(mode));
    ScopedContext ctx(path.tuning);
    ASSERT_TRUE(ctx.Ok());
    CaptureBuilder cb;
    FillGrid(cb, 1234u + static_cast<uint32_t>(mode));
    cb.Mode(mode);
    path.tweak(cb);
    const int32_t first = cb.Run();
    const uint64_t before = alloc_counter::Allocations();
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(cb.Run(), first);
    }
    EXPECT_EQ(alloc_counter::Allocations() - before, 0u);
}

TEST(ZeroAllocTest, SteadyStateCapturesAllocateNothing)
{
    // The counter must see an allocation, or a zero below would prove nothing.
    const uint64_t probe = alloc_counter::Allocations();
    std::string grown(4096, 'x');
    ASSERT_GT(alloc_counter::Allocations(), probe) << grown.size();

    for (const Path& path : PATHS) {
        for (int32_t mode = 0; mode <= 15; ++mode) {
            ExpectNoAllocation(path, mode);
        }
    }
}

// Everything printed, nothing dropped: formatting and printing a record costs no allocation
// either. Run in a child process, whose stderr the test swallows, with the threshold at DEBUG.
TEST(ZeroAllocTest, PrintedRecordsAllocateNothing)
{
    UseFreshProcessDeathTests();
    setenv(HILOG_LEVEL_ENV, "DEBUG", 1);
    EXPECT_EXIT(
        {
            const std::string tooLong(2000, 'm');
            ScopedContext ctx(RED);
            CaptureBuilder cb;
            FillGrid(cb, 99u);
            cb.Run();
            const uint64_t before = alloc_counter::Allocations();
            cb.Run();
            OhosLogPrint(QAE_LOG_DEBUG, QAE_LOG_TAG, "%s", tooLong.c_str());
            OhosLogPrint(7, QAE_LOG_TAG, "invalid level");
            OH_LOG_Print(LOG_APP, LOG_INFO, QAE_LOG_DOMAIN, QAE_LOG_TAG, "%{public}s=%{private}d", "k", 3);
            const uint64_t made = alloc_counter::Allocations() - before;
            std::fprintf(stderr, "allocations=%llu\n", static_cast<unsigned long long>(made));
            std::exit(made == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "allocations=0");
    unsetenv(HILOG_LEVEL_ENV);
}

} // namespace

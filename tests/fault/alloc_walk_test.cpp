// A host's whole sequence with one allocation failing, for every allocation it makes in turn
// (the library's and the XML parser's): init, four captures, deinit, a refresh that creates its
// own context, init, a refresh in the host's context, deinit. No exception may reach the host,
// every call must answer 0 or -1 with its failure record, no call may leave a context behind,
// and a clean initialisation afterwards must behave as a first one.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QelvoAEV2.h"
#include "alloc_fault.h"
#include "capture_builder.h"
#include "hilog_ndk.h"
#include "refresh_host.h"

namespace {

const char* const kTuning = QAE_SOURCE_DIR "/examples/tuning/typical.xml";
const char* const kStopped = "stopped by an exception";

enum class Entry { kInit, kCapture, kDeinit, kRefresh };

struct Step {
    Entry entry;
    int32_t mode;           // the capture's snapshot mode
    const char* failRecord; // the last error record of a call that fails
};

const Step kSequence[] = {
    {Entry::kInit, 0, "QelvoAe init failed"}, {Entry::kCapture, 1, "run func fail"},
    {Entry::kCapture, 2, "run func fail"},    {Entry::kCapture, 10, "run func fail"},
    {Entry::kCapture, 12, "run func fail"},   {Entry::kDeinit, 0, nullptr},
    {Entry::kRefresh, 0, "run func fail"},    {Entry::kInit, 0, "QelvoAe init failed"},
    {Entry::kRefresh, 0, "run func fail"},    {Entry::kDeinit, 0, nullptr},
};
constexpr size_t kSteps = sizeof(kSequence) / sizeof(kSequence[0]);
constexpr size_t kSecondInit = 7;
static_assert(kSecondInit < kSteps, "the sequence initialises twice");

// What a capture hands the host, copied before the next call (the statistics buffer is freed by
// the deinit and the refresh). The run times differ from run to run.
struct CaptureCopy {
    AeOutputData out{};
    QelvoAEStatInfoT stat{};
    bool haveStat = false;

    void Take(const AeOutputData& from)
    {
        std::memcpy(static_cast<void*>(&out), &from, sizeof(out));
        out.statInfo = nullptr;
        haveStat = from.statInfo != nullptr;
        if (haveStat) {
            std::memcpy(&stat, from.statInfo + QAE_STAT_RECORD_OFFSET, sizeof(stat));
            stat.initRunTime = 0.0f;
            stat.frameRunTime = 0.0f;
        }
    }
    bool operator==(const CaptureCopy& o) const
    {
        return std::memcmp(&out, &o.out, sizeof(out)) == 0 && haveStat == o.haveStat &&
               std::memcmp(&stat, &o.stat, sizeof(stat)) == 0;
    }
};

struct StepOutcome {
    int32_t result = 0;
    bool threw = false;
    bool fired = false;   // the failing allocation was one of this call's
    bool context = false; // a context exists after the call
    std::vector<std::string> errors;
    CaptureCopy capture;
};

void ErrorSink(void* user, LogType, LogLevel level, unsigned int, const char*, const char*, const char* text)
{
    const alloc_fault::Pause pause;
    if (level == LOG_ERROR) {
        static_cast<std::vector<std::string>*>(user)->push_back(text);
    }
}

// A moon capture meters on the sub camera.
void Prepare(CaptureBuilder& b, const Step& step)
{
    b.Mode(step.mode);
    if (step.mode == 10) {
        b.Sub(100, 4000);
    }
}

int32_t Call(const Step& step, CaptureBuilder& capture, RefreshHost& refresh)
{
    switch (step.entry) {
    case Entry::kInit:
        return InitQelvoAEAlgo(kTuning);
    case Entry::kCapture:
        return capture.Run();
    case Entry::kDeinit:
        DeinitQelvoAEAlgo();
        return 0;
    case Entry::kRefresh:
        return RefreshManualAE(&refresh.rec);
    }
    return -2;
}

// The sequence with allocation `failAt` failing (none for 0); `calls` receives how many it counted.
std::vector<StepOutcome> RunSequence(uint64_t failAt, uint64_t& calls)
{
    // Every record the test needs exists before the counting starts.
    std::vector<StepOutcome> outcomes(kSteps);
    std::vector<CaptureBuilder> captures(kSteps);
    std::vector<std::unique_ptr<RefreshHost>> refreshes;
    for (size_t i = 0; i < kSteps; ++i) {
        Prepare(captures[i], kSequence[i]);
        refreshes.push_back(std::make_unique<RefreshHost>(kTuning));
        outcomes[i].errors.reserve(64);
    }
    DeinitQelvoAEAlgo();
    alloc_fault::Arm(failAt);
    for (size_t i = 0; i < kSteps; ++i) {
        StepOutcome& o = outcomes[i];
        const bool firedBefore = alloc_fault::Fired();
        HiLogSetSink(&ErrorSink, &o.errors);
        try {
            o.result = Call(kSequence[i], captures[i], *refreshes[i]);
        } catch (...) {
            o.threw = true;
        }
        HiLogSetSink(nullptr, nullptr);
        const alloc_fault::Pause pause;
        o.fired = alloc_fault::Fired() && !firedBefore;
        o.context = g_pQelvoAe != nullptr;
        if (kSequence[i].entry == Entry::kCapture && o.result == 0) {
            o.capture.Take(captures[i].Out());
        }
    }
    alloc_fault::Disarm();
    calls = alloc_fault::Calls();
    return outcomes;
}

// A clean initialisation and the sequence's captures: what a first one gives.
std::vector<CaptureCopy> CleanCaptures()
{
    std::vector<CaptureCopy> copies;
    DeinitQelvoAEAlgo();
    EXPECT_EQ(InitQelvoAEAlgo(kTuning), 0);
    for (const Step& step : kSequence) {
        if (step.entry == Entry::kCapture) {
            CaptureBuilder b;
            Prepare(b, step);
            EXPECT_EQ(b.Run(), 0) << "mode " << step.mode;
            copies.emplace_back();
            copies.back().Take(b.Out());
        }
    }
    DeinitQelvoAEAlgo();
    return copies;
}

bool Contains(const std::vector<std::string>& records, const std::string& part)
{
    for (const std::string& r : records) {
        if (r.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(AllocationWalk, EveryAllocationOfAHostSequenceFailsCleanly)
{
    if (!alloc_fault::Active()) {
        GTEST_SKIP() << "another allocator replaces operator new here";
    }
    const std::vector<CaptureCopy> first = CleanCaptures();
    uint64_t total = 0;
    const std::vector<StepOutcome> reference = RunSequence(0, total);
    ASSERT_GT(total, 0u);
    for (size_t i = 0; i < kSteps; ++i) {
        ASSERT_FALSE(reference[i].threw) << "step " << i;
        ASSERT_EQ(reference[i].result, 0) << "step " << i;
    }
    uint64_t caught = 0;
    uint64_t failedCalls = 0;
    for (uint64_t n = 1; n <= total; ++n) {
        uint64_t calls = 0;
        const std::vector<StepOutcome> run = RunSequence(n, calls);
        const std::string where = "allocation " + std::to_string(n) + " of " + std::to_string(total);
        size_t firedAt = kSteps;
        for (size_t i = 0; i < kSteps; ++i) {
            const StepOutcome& o = run[i];
            const std::string at = where + ", step " + std::to_string(i);
            EXPECT_FALSE(o.threw) << at;
            EXPECT_TRUE(o.result == 0 || o.result == -1) << at << " result " << o.result;
            // Every call cleans up after itself, so no initialisation finds a context left over.
            EXPECT_FALSE(Contains(o.errors, "g_pQelvoAe != nullptr")) << at;
            if (o.fired) {
                firedAt = i;
            }
            if (o.fired && o.result == -1) {
                // Its own failure record last; a context that could not be allocated at all is
                // only "ptr is nullptr".
                ASSERT_FALSE(o.errors.empty()) << at;
                EXPECT_TRUE(o.errors.back() == kSequence[i].failRecord ||
                            (kSequence[i].entry == Entry::kInit && o.errors.back() == "ptr is nullptr"))
                    << at << ": " << o.errors.back();
            } else if (o.result != reference[i].result) {
                // After the failing call, only the context it did not create can change an answer.
                EXPECT_TRUE(firedAt < i && Contains(o.errors, "g_pQelvoAe == nullptr")) << at;
            }
            // A failed initialisation or any refresh leaves no context.
            if ((kSequence[i].entry == Entry::kInit && o.result != 0) || kSequence[i].entry == Entry::kRefresh ||
                kSequence[i].entry == Entry::kDeinit) {
                EXPECT_FALSE(o.context) << at;
            }
        }
        ASSERT_LT(firedAt, kSteps) << where << ": the failing allocation was not reached";
        const StepOutcome& hit = run[firedAt];
        failedCalls += hit.result != 0 ? 1 : 0;
        caught += Contains(hit.errors, kStopped) ? 1 : 0;
        // The calls after the failing one see a library in the state a failure leaves, never a
        // half-built one: the second initialisation loads its file like the first.
        if (firedAt < kSecondInit) {
            EXPECT_EQ(run[kSecondInit].result, 0) << where;
        }
        EXPECT_EQ(CleanCaptures(), first) << where;
    }
    uint64_t calls = 0;
    const std::vector<StepOutcome> beyond = RunSequence(total + 1, calls);
    EXPECT_EQ(calls, total) << "the sequence allocates the same each time";
    std::printf("[ walk     ] %llu allocations, %llu failed their call, %llu of them ended by an exception caught "
                "at the entry point\n",
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(failedCalls),
                static_cast<unsigned long long>(caught));
}

// out.statInfo is valid until the host's next call that frees the buffer: which calls do.
enum class After { kRejectedCapture, kSecondInit, kRefusedRefresh, kRefreshThatRuns, kDeinit };

struct LifetimeCase {
    const char* name;
    After after;
    bool freed;
};

TEST(StatisticsBuffer, FreedByDeinitAndByARefreshThatRuns)
{
    if (!alloc_fault::Active()) {
        GTEST_SKIP() << "another allocator replaces operator delete here";
    }
    const LifetimeCase cases[] = {
        {"a rejected capture", After::kRejectedCapture, false},
        {"an initialisation over the context", After::kSecondInit, false},
        {"a refresh refused by its record", After::kRefusedRefresh, false},
        {"a refresh that runs", After::kRefreshThatRuns, true},
        {"DeinitQelvoAEAlgo", After::kDeinit, true},
    };
    for (const LifetimeCase& c : cases) {
        DeinitQelvoAEAlgo();
        ASSERT_EQ(InitQelvoAEAlgo(kTuning), 0);
        CaptureBuilder capture;
        ASSERT_EQ(capture.Run(), 0);
        ASSERT_NE(capture.Out().statInfo, nullptr);
        alloc_fault::Watch(capture.Out().statInfo);
        RefreshHost refresh(kTuning);
        CaptureBuilder rejected;
        rejected.Main(0, 20000);
        switch (c.after) {
        case After::kRejectedCapture:
            EXPECT_EQ(rejected.Run(), -1) << c.name;
            break;
        case After::kSecondInit:
            EXPECT_EQ(InitQelvoAEAlgo(kTuning), 0) << c.name;
            break;
        case After::kRefusedRefresh:
            refresh.rec.frameCount = 1; // fewer than its three main frames
            EXPECT_EQ(RefreshManualAE(&refresh.rec), -1) << c.name;
            break;
        case After::kRefreshThatRuns:
            EXPECT_EQ(RefreshManualAE(&refresh.rec), 0) << c.name;
            break;
        case After::kDeinit:
            DeinitQelvoAEAlgo();
            break;
        }
        EXPECT_EQ(alloc_fault::WatchedFreed(), c.freed) << c.name;
        // What the host copied at the capture is all it still has.
        const int32_t version = capture.Stat().version; // a packed field: read, not bound
        EXPECT_EQ(version, 30047) << c.name;
        alloc_fault::Watch(nullptr);
        DeinitQelvoAEAlgo();
    }
}

} // namespace

// The single-threaded contract, and how a breach of it is met: a call that overlaps another entry
// point is refused at once ("concurrent call refused", -1) instead of racing on the context.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "QelvoAEV2.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "hilog_ndk.h"
#include "refresh_host.h"

namespace {

const char* const kRefused = "concurrent call refused";

// Counts refusals per thread: the log sink runs on the thread that logs.
thread_local int t_refusals = 0;
std::atomic<int> g_refusals{0};

void CountingSink(void*, LogType, LogLevel level, unsigned int, const char*, const char*, const char* text)
{
    if (level == LOG_ERROR && text != nullptr && std::strcmp(text, kRefused) == 0) {
        ++t_refusals;
        g_refusals.fetch_add(1, std::memory_order_relaxed);
    }
}

class SinkScope {
public:
    explicit SinkScope(HiLogSink sink, void* user = nullptr)
    {
        HiLogSetSink(sink, user);
    }
    ~SinkScope()
    {
        HiLogSetSink(nullptr, nullptr);
    }
};

// Entry points called again from inside a running one (from its log sink, on the same thread):
// each must be refused without touching anything.
struct Reentry {
    const char* tuning;
    std::vector<int32_t> results;
    bool inside = false;
};

void ReenteringSink(void* user, LogType, LogLevel level, unsigned int, const char*, const char*, const char* text)
{
    auto* r = static_cast<Reentry*>(user);
    if (r->inside || level != LOG_DEBUG || text == nullptr ||
        std::strstr(text, "initializing Member Data") == nullptr) {
        return;
    }
    r->inside = true;
    CaptureBuilder capture;
    RefreshHost refresh(r->tuning);
    r->results.push_back(InitQelvoAEAlgo(r->tuning));
    r->results.push_back(capture.Run());
    r->results.push_back(RefreshManualAE(&refresh.rec));
    DeinitQelvoAEAlgo();
    r->results.push_back(CheckErro(&capture.Common(), capture.Frames()));
    r->inside = false;
}

TEST(Concurrency, OverlappingCallIsRefusedAtOnce)
{
    TempTuningFile tuning("<AEConfig/>");
    DeinitQelvoAEAlgo();
    Reentry reentry{tuning.Path(), {}, false};
    {
        SinkScope sink(&ReenteringSink, &reentry);
        ASSERT_EQ(InitQelvoAEAlgo(tuning.Path()), 0);
    }
    // Init, capture and refresh refused; CheckErro uses no context and answers as always.
    EXPECT_EQ(reentry.results, (std::vector<int32_t>{-1, -1, -1, 22}));
    // The refused Deinit left the context the outer call created; it still captures.
    ASSERT_NE(g_pQelvoAe, nullptr);
    CaptureBuilder capture;
    EXPECT_EQ(capture.Run(), 0);
    DeinitQelvoAEAlgo();
}

TEST(Concurrency, RefusalIsLoggedOncePerRefusedCall)
{
    TempTuningFile tuning("<AEConfig/>");
    DeinitQelvoAEAlgo();
    Reentry reentry{tuning.Path(), {}, false};
    g_refusals = 0;
    HiLogSink both = [](void* user, LogType t, LogLevel l, unsigned int d, const char* tag, const char* f,
                        const char* text) {
        CountingSink(user, t, l, d, tag, f, text);
        ReenteringSink(user, t, l, d, tag, f, text);
    };
    {
        SinkScope sink(both, &reentry);
        ASSERT_EQ(InitQelvoAEAlgo(tuning.Path()), 0);
    }
    EXPECT_EQ(g_refusals.load(), 4); // init, capture, refresh, deinit
    DeinitQelvoAEAlgo();
}

// Four threads call every entry point with their own records. Under ThreadSanitizer
// (scripts/test.sh --tsan) no data race may be reported; in every build each call either runs
// (its own result, no refusal logged) or is refused (-1 and exactly one refusal logged).
TEST(Concurrency, FourThreadsEitherCompleteOrAreRefused)
{
    TempTuningFile tuning("<AEConfig/>");
    DeinitQelvoAEAlgo();
    g_refusals = 0;
    SinkScope sink(&CountingSink);
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<int> badCalls{0};
    std::atomic<int> calls{0};
    auto worker = [&](int id) {
        CaptureBuilder capture;
        RefreshHost refresh(tuning.Path());
        int32_t evs[3] = {0, -2000, 2000};
        AeExpoParamT ev{};
        ev.evArrayMain = evs;
        ev.frameNumMain = 3;
        ev.isoZsl = ev.isoPreview = 100;
        ev.expoTimeZsl = 10000;
        ev.expoTimePreview = 20000;
        for (int round = 0; round < kRounds; ++round) {
            for (int step = 0; step < 5; ++step) {
                t_refusals = 0;
                int32_t result = 0;
                const int entry = (step + id) % 5;
                switch (entry) {
                case 0:
                    result = InitQelvoAEAlgo(tuning.Path());
                    break;
                case 1:
                    result = capture.RunUncopied();
                    break;
                case 2:
                    result = RefreshManualAE(&refresh.rec);
                    break;
                case 3:
                    DeinitQelvoAEAlgo();
                    break;
                default:
                    result = ReCalcEvArray(&ev);
                    break;
                }
                // DeinitQelvoAEAlgo has no result; a refusal is all it can show.
                const bool hasResult = entry != 3;
                calls.fetch_add(1, std::memory_order_relaxed);
                const bool refused = t_refusals > 0;
                if (t_refusals > 1 || (refused && hasResult && result != -1) || (result != 0 && result != -1)) {
                    badCalls.fetch_add(1, std::memory_order_relaxed);
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back(worker, i);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(calls.load(), kThreads * kRounds * 5);
    EXPECT_EQ(badCalls.load(), 0);
    DeinitQelvoAEAlgo();
    EXPECT_EQ(g_pQelvoAe, nullptr);
}

// The table helpers read the context's exposure tables: against a thread that initialises and
// releases the library, each call must run on a whole context, find none, or be refused, never
// read a table being built or freed (ThreadSanitizer reports the race; a freed table crashes).
thread_local int t_noContext = 0;

void HelperSink(void* user, LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt,
                const char* text)
{
    CountingSink(user, type, level, domain, tag, fmt, text);
    if (level == LOG_ERROR && text != nullptr && std::strcmp(text, "ptr is nullptr") == 0) {
        ++t_noContext;
    }
}

TEST(Concurrency, TableHelpersAgainstInitAndDeinit)
{
    TempTuningFile tuning("<AEConfig/>");
    DeinitQelvoAEAlgo();
    SinkScope sink(&HelperSink);
    constexpr int kCycles = 300;
    std::atomic<bool> done{false};
    std::atomic<int> badCalls{0};
    std::atomic<int> ran{0};
    std::thread lifecycle([&]() {
        CaptureBuilder capture;
        for (int i = 0; i < kCycles; ++i) {
            (void)InitQelvoAEAlgo(tuning.Path());
            (void)capture.Run();
            // A whole context until a helper has run on it (10 ms at most, on a busy machine).
            const int before = ran.load();
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
            while (ran.load() == before && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            DeinitQelvoAEAlgo();
        }
        done = true;
    });
    auto helper = [&](void (*fill)(AeOutputData*)) {
        AeOutputData out{};
        while (!done.load()) {
            t_refusals = 0;
            t_noContext = 0;
            fill(&out);
            // Refused once, or no context once, or run: never two of them.
            if (t_refusals + t_noContext > 1) {
                badCalls.fetch_add(1, std::memory_order_relaxed);
            }
            ran.fetch_add(t_refusals + t_noContext == 0 ? 1 : 0, std::memory_order_relaxed);
            // A spinning helper must not starve the lifecycle thread where threads take turns
            // (valgrind runs one at a time): the race needs the calls to overlap, not to hog.
            std::this_thread::yield();
        }
    };
    std::thread hz50(helper, &Get50HZExpoAndISO);
    std::thread hz60(helper, &Get60HZExpoAndISO);
    lifecycle.join();
    hz50.join();
    hz60.join();
    EXPECT_EQ(badCalls.load(), 0);
    EXPECT_GT(ran.load(), 0) << "the helpers never met a context";
    DeinitQelvoAEAlgo();
    EXPECT_EQ(g_pQelvoAe, nullptr);
}

} // namespace

// EV array recomputation through ReCalcEvArray, on host-owned arrays fenced by guard words.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QelvoAEV2.h"
#include "context_fixture.h"
#include "fenced_block.h"
#include "log_capture.h"

namespace {

constexpr int kError = LOG_ERROR;
constexpr int kDebug = LOG_DEBUG;
constexpr int32_t kGuardWord = 0x5A5A5A5A;
constexpr size_t kGuardLen = 4;

// A host array with guard words on both sides, so a write past either end shows.
class GuardedEvs {
public:
    explicit GuardedEvs(const std::vector<int32_t>& values)
        : store_(values.size() + 2 * kGuardLen, kGuardWord), size_(values.size())
    {
        std::copy(values.begin(), values.end(), store_.begin() + kGuardLen);
    }
    int32_t* Data()
    {
        return store_.data() + kGuardLen;
    }
    std::vector<int32_t> Values() const
    {
        return {store_.begin() + kGuardLen, store_.begin() + static_cast<std::ptrdiff_t>(kGuardLen + size_)};
    }
    bool GuardsIntact() const
    {
        const auto intact = [](auto first, auto last) {
            return std::all_of(first, last, [](int32_t v) { return v == kGuardWord; });
        };
        return intact(store_.begin(), store_.begin() + kGuardLen) && intact(store_.end() - kGuardLen, store_.end());
    }

private:
    std::vector<int32_t> store_;
    size_t size_;
};

using Tweak = void (*)(AeExpoParamT&);

struct EvCase {
    const char* name;
    std::vector<int32_t> main;
    std::vector<uint8_t> types; // missing entries are frame type 0
    bool withSub;
    std::vector<int32_t> sub;
    int32_t frameNumSub;
    Tweak tweak; // applied after the record is filled; may be null
    int32_t result;
    std::vector<int32_t> expectMain;
    std::vector<int32_t> expectSub;
    int32_t expectFrameNumSub;
    const char* exitText; // the one "... is true, return ...!" message expected, or null for none
    bool shifted;         // the "New" lines follow
    int oldLines = -1;    // "Old" lines logged; -1 for one per array (a refused count prints nothing)
};

// Preview 100 x 20000 us against ZSL 100 x 10000 us: the preview is one EV brighter.
struct EvHost {
    GuardedEvs main;
    GuardedEvs sub;
    AeExpoParamT rec{};

    explicit EvHost(const EvCase& c) : main(c.main), sub(c.sub)
    {
        rec.evArrayMain = main.Data();
        rec.frameNumMain = static_cast<int32_t>(c.main.size());
        rec.isoZsl = 100;
        rec.expoTimeZsl = 10000;
        rec.isoPreview = 100;
        rec.expoTimePreview = 20000;
        rec.evArraySub = c.withSub ? sub.Data() : nullptr;
        rec.frameNumSub = c.frameNumSub;
        std::copy(c.types.begin(), c.types.end(), rec.frameType);
        // A short frame of 100 x 2500 us is two EVs below the ZSL exposure.
        rec.isoShortFrame = 100;
        rec.expoTimeShortFrame = 2500;
        if (c.tweak != nullptr) {
            c.tweak(rec);
        }
    }
};

void FixShort(AeExpoParamT& p)
{
    p.fixShortFrameEv = 1;
}

const char* const kNoSub = "aeParam->evArraySub == nullptr is true, return RET_OK!";
const char* const kSameExposure = "(aeParam->isoZsl == aeParam->isoPreview) && (aeParam->expoTimeZsl == "
                                  "aeParam->expoTimePreview) is true, return RET_OK!";
const char* const kManualFlag = "aeParam->refreshManualAeFlag is true, return RET_OK!";
const char* const kRefIndex = "aeParam->refFrameIndex != 0 is true, return RET_OK!";
const char* const kOneEv = "numEV == 1u is true, return RET_OK!";
const char* const kTooManyEv = "numEV > 4u is true, return ERROR!";
const char* const kNoDelta = "evCompDelta == 0 is true, return RET_OK!";
const char* const kMainCount = "(aeParam->frameNumMain < 0) || (aeParam->frameNumMain > 19) is true, return ERROR!";
const char* const kSubCount = "(aeParam->frameNumSub < 0) || (aeParam->frameNumSub > 19) is true, return ERROR!";

std::vector<int32_t> Alternating(size_t n, int32_t even, int32_t odd)
{
    std::vector<int32_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = (i % 2 == 0) ? even : odd;
    }
    return v;
}

std::vector<uint8_t> ShortAt(size_t n, size_t pos)
{
    std::vector<uint8_t> t(n, 0);
    t[pos] = SHORT_FRAME;
    return t;
}

std::vector<int32_t> WithValueAt(std::vector<int32_t> v, size_t pos, int32_t value)
{
    v[pos] = value;
    return v;
}

const EvCase kCases[] = {
    {"shift spares the reference EV",
     {0, -2000, 0, 2000},
     {},
     false,
     {},
     0,
     nullptr,
     0,
     {0, -1000, 0, 3000},
     {},
     0,
     kNoSub,
     true},
    {"zero sub array takes the main count",
     {0, -2000, 2000},
     {},
     true,
     {0, 0, 0},
     0,
     nullptr,
     0,
     {0, -1000, 3000},
     {0, 0, 0},
     3,
     nullptr,
     true},
    {"sub array shifted apart from its first EV whatever the frame type",
     {0, 2000, 1000},
     {0, 0, 2},
     true,
     {500, 500, -1000, 3000},
     4,
     nullptr,
     0,
     {0, 3000, 1000},
     {500, 500, 0, 4000},
     4,
     nullptr,
     true},
    {"frames equal to the first element stay",
     {-1000, 0, -1000, 2000},
     {},
     false,
     {},
     0,
     nullptr,
     0,
     {-1000, 1000, -1000, 3000},
     {},
     0,
     kNoSub,
     true},
    {"four distinct EVs are processed",
     {0, -2000, -1000, 2000},
     {},
     false,
     {},
     0,
     nullptr,
     0,
     {0, -1000, 0, 3000},
     {},
     0,
     kNoSub,
     true},
    {"five distinct EVs are refused",
     {0, -2000, -1000, 1000, 2000},
     {},
     true,
     {0, 1},
     2,
     nullptr,
     -1,
     {0, -2000, -1000, 1000, 2000},
     {0, 1},
     2,
     kTooManyEv,
     false},
    {"short frames are fixed and not shifted",
     {0, 999, 2000},
     {0, 2, 4},
     false,
     {},
     0,
     FixShort,
     0,
     {0, -2000, 3000},
     {},
     0,
     kNoSub,
     true},
    {"short frames are fixed before the manual-refresh exit",
     {0, 999, 2000},
     {0, 2, 4},
     false,
     {},
     0,
     [](AeExpoParamT& p) {
         p.fixShortFrameEv = 1;
         p.refreshManualAeFlag = 1;
     },
     0,
     {0, -2000, 2000},
     {},
     0,
     kManualFlag,
     false},
    {"distinct EVs are counted after the short fix",
     {0, 0, -1000, 1000, 2000},
     {0, 2},
     false,
     {},
     0,
     FixShort,
     -1,
     {0, -2000, -1000, 1000, 2000},
     {},
     0,
     kTooManyEv,
     false},
    {"short frames unchanged without the fix flag",
     {0, 999, 2000},
     {0, 2, 4},
     false,
     {},
     0,
     nullptr,
     0,
     {0, 999, 3000},
     {},
     0,
     kNoSub,
     true},
    {"identical exposures shift nothing",
     {0, -2000, 2000},
     {},
     true,
     {0, 1},
     2,
     [](AeExpoParamT& p) { p.expoTimePreview = p.expoTimeZsl; },
     0,
     {0, -2000, 2000},
     {0, 1},
     2,
     kSameExposure,
     false},
    {"only reference index 0 is handled",
     {0, -2000, 2000},
     {},
     false,
     {},
     0,
     [](AeExpoParamT& p) { p.refFrameIndex = 2; },
     0,
     {0, -2000, 2000},
     {},
     0,
     kRefIndex,
     false},
    {"one distinct EV shifts nothing",
     {500, 500, 500},
     {},
     false,
     {},
     0,
     nullptr,
     0,
     {500, 500, 500},
     {},
     0,
     kOneEv,
     false},
    {"equal products give no EV difference",
     {0, -2000, 2000},
     {},
     false,
     {},
     0,
     [](AeExpoParamT& p) {
         p.isoPreview = 200;
         p.expoTimePreview = 10000;
         p.expoTimeZsl = 20000;
     },
     0,
     {0, -2000, 2000},
     {},
     0,
     kNoDelta,
     false},
    // Several exits hold at once: the first in the documented order decides.
    {"order: manual flag before identical exposures",
     {0, -2000, 2000},
     {},
     false,
     {},
     0,
     [](AeExpoParamT& p) {
         p.refreshManualAeFlag = 1;
         p.expoTimePreview = p.expoTimeZsl;
     },
     0,
     {0, -2000, 2000},
     {},
     0,
     kManualFlag,
     false},
    {"order: identical exposures before reference index",
     {0, -2000, 2000},
     {},
     false,
     {},
     0,
     [](AeExpoParamT& p) {
         p.expoTimePreview = p.expoTimeZsl;
         p.refFrameIndex = 1;
     },
     0,
     {0, -2000, 2000},
     {},
     0,
     kSameExposure,
     false},
    {"order: reference index before one EV",
     {7, 7},
     {},
     false,
     {},
     0,
     [](AeExpoParamT& p) { p.refFrameIndex = 1; },
     0,
     {7, 7},
     {},
     0,
     kRefIndex,
     false},
    {"order: reference index before too many EVs",
     {0, 1, 2, 3, 4},
     {},
     false,
     {},
     0,
     [](AeExpoParamT& p) { p.refFrameIndex = 1; },
     0,
     {0, 1, 2, 3, 4},
     {},
     0,
     kRefIndex,
     false},
    {"order: one EV before no EV difference",
     {7, 7},
     {},
     false,
     {},
     0,
     [](AeExpoParamT& p) { p.isoPreview = 50; },
     0,
     {7, 7},
     {},
     0,
     kOneEv,
     false},
    {"order: too many EVs before no EV difference",
     {0, 1, 2, 3, 4},
     {},
     false,
     {},
     0,
     [](AeExpoParamT& p) { p.isoPreview = 50; },
     -1,
     {0, 1, 2, 3, 4},
     {},
     0,
     kTooManyEv,
     false},
    {"no main frames: nothing read or shifted", {}, {}, true, {7, 8}, 0, nullptr, 0, {}, {7, 8}, 0, nullptr, true},
    {"nineteen main frames use every frame type",
     Alternating(19, 0, 2000),
     ShortAt(19, 18),
     false,
     {},
     0,
     FixShort,
     0,
     WithValueAt(Alternating(19, 0, 3000), 18, -2000),
     {},
     0,
     kNoSub,
     true},
    {"more main frames than frame types are refused",
     Alternating(20, 0, 2000),
     ShortAt(19, 1),
     false,
     {},
     0,
     FixShort,
     -1,
     Alternating(20, 0, 2000),
     {},
     0,
     kMainCount,
     false,
     0},
    {"negative main count is refused",
     {0, 2000},
     {},
     false,
     {},
     0,
     [](AeExpoParamT& p) { p.frameNumMain = -1; },
     -1,
     {0, 2000},
     {},
     0,
     kMainCount,
     false,
     0},
    // The sub count is bounded like the main count; the refusal comes before any EV is written.
    {"negative sub count is refused",
     {0, 2000},
     {},
     true,
     {0, 2000},
     -1,
     nullptr,
     -1,
     {0, 2000},
     {0, 2000},
     -1,
     kSubCount,
     false,
     1},
    {"negative sub count is refused before the short frames are fixed",
     {0, 999, 2000},
     {0, 2, 4},
     true,
     {0, 2000},
     -3,
     FixShort,
     -1,
     {0, 999, 2000},
     {0, 2000},
     -3,
     kSubCount,
     false,
     1},
    {"more sub frames than frame types are refused",
     {0, 2000},
     {},
     true,
     Alternating(20, 0, 2000),
     20,
     nullptr,
     -1,
     {0, 2000},
     Alternating(20, 0, 2000),
     20,
     kSubCount,
     false,
     1},
    {"a sub count is not checked without a sub array",
     {0, 2000},
     {},
     false,
     {},
     -5,
     nullptr,
     0,
     {0, 3000},
     {},
     -5,
     kNoSub,
     true},
};

void PrintTo(const EvCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReCalcEvArrayTest : public ::testing::TestWithParam<EvCase> {};

TEST_P(ReCalcEvArrayTest, RewritesOnlyTheHostArrays)
{
    const EvCase& c = GetParam();
    EvHost host(c);
    LogCapture cap;
    EXPECT_EQ(ReCalcEvArray(&host.rec), c.result);
    EXPECT_EQ(host.main.Values(), c.expectMain);
    EXPECT_EQ(host.sub.Values(), c.expectSub);
    EXPECT_EQ(host.rec.frameNumSub, c.expectFrameNumSub);
    EXPECT_TRUE(host.main.GuardsIntact());
    EXPECT_TRUE(host.sub.GuardsIntact());

    EXPECT_EQ(cap.CountContaining(" is true, return "), c.exitText != nullptr ? 1 : 0);
    if (c.exitText != nullptr) {
        EXPECT_EQ(cap.Count(c.exitText, kError), 1);
    }
    EXPECT_EQ(cap.Count("run func fail", kError), c.result == 0 ? 0 : 1);
    const int lines = c.withSub ? 2 : 1;
    EXPECT_EQ(cap.CountContaining("Old evArray", kDebug), c.oldLines < 0 ? lines : c.oldLines);
    EXPECT_EQ(cap.CountContaining("New evArray", kDebug), c.shifted ? lines : 0);
    EXPECT_EQ(cap.CountContaining("refFrameIndex=", kDebug), c.shifted ? 1 : 0);
}

std::string CaseName(const ::testing::TestParamInfo<EvCase>& info)
{
    std::string n = info.param.name;
    for (char& ch : n) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReCalcEvArrayTest, ::testing::ValuesIn(kCases), CaseName);

TEST(ReCalcEvArrayLog, OldAndNewLinesListTheArraysAsTheyStand)
{
    EvHost host(kCases[1]); // main 0, -2000, 2000; sub of three zeros with frameNumSub 0
    LogCapture cap;
    ASSERT_EQ(ReCalcEvArray(&host.rec), 0);
    EXPECT_EQ(cap.Count("Old evArrayMain:[ 0 -2000 2000 ]", kDebug), 1);
    EXPECT_EQ(cap.Count("Old evArraySub: [ ]", kDebug), 1);
    EXPECT_EQ(cap.Count("New evArrayMain:[ 0 -1000 3000 ]", kDebug), 1);
    EXPECT_EQ(cap.Count("New evArraySub: [ 0 0 0 ]", kDebug), 1);
    EXPECT_EQ(cap.Count("refFrameIndex=0, frameNumMain=3, numEV=3, frameNumSub=0, preview[20000 100] - "
                        "zsl[10000 100] = 1000",
                        kDebug),
              1);
}

TEST(ReCalcEvArrayNull, MissingRecordOrMainArrayIsRefused)
{
    LogCapture cap;
    EXPECT_EQ(ReCalcEvArray(nullptr), -1);
    EvHost host(kCases[1]);
    host.rec.evArrayMain = nullptr;
    EXPECT_EQ(ReCalcEvArray(&host.rec), -1);
    EXPECT_EQ(host.sub.Values(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(host.rec.frameNumSub, 0);
    EXPECT_EQ(cap.Count("ptr is nullptr", kError), 2);
    EXPECT_EQ(cap.CountContaining("evArray"), 0);
}

TEST(ReCalcEvArrayContext, GivesTheSameResultWithALiveContextAndLeavesIt)
{
    EvHost without(kCases[0]);
    ASSERT_EQ(g_pQelvoAe, nullptr);
    ASSERT_EQ(ReCalcEvArray(&without.rec), 0);
    EXPECT_EQ(g_pQelvoAe, nullptr);

    ScopedContext ctx;
    ASSERT_TRUE(ctx.Ok());
    QelvoAe* const before = g_pQelvoAe;
    const AeShortT base = ctx.Ctx().mAeShort;
    EvHost with(kCases[0]);
    ASSERT_EQ(ReCalcEvArray(&with.rec), 0);
    EXPECT_EQ(with.main.Values(), without.main.Values());
    EXPECT_EQ(g_pQelvoAe, before);
    EXPECT_EQ(ctx.Ctx().mAeShort.isoMain, base.isoMain);
    EXPECT_EQ(ctx.Ctx().mAeShort.expoMain, base.expoMain);
}

// The "Old" print used to read as many EVs as the record claimed before the count was refused.
// Arrays of three EVs end at an inaccessible page, so reading one entry more faults.
struct RefusedCountCase {
    const char* name;
    int32_t frameNumMain;
    int32_t frameNumSub;
    const char* exitText;
    int oldLines;
};

TEST(ReCalcEvArrayCounts, RefusedCountsAreNeverRead)
{
    const RefusedCountCase cases[] = {
        {"main count 20", 20, 3, kMainCount, 0},
        {"main count INT32_MAX", INT32_MAX, 3, kMainCount, 0},
        {"main count INT32_MIN", INT32_MIN, 3, kMainCount, 0},
        {"sub count 20", 3, 20, kSubCount, 1},
        {"sub count INT32_MAX", 3, INT32_MAX, kSubCount, 1},
        {"sub count -1", 3, -1, kSubCount, 1},
    };
    for (const RefusedCountCase& c : cases) {
        FencedBlock main(3 * sizeof(int32_t));
        FencedBlock sub(3 * sizeof(int32_t));
        ASSERT_TRUE(main.Ok() && sub.Ok());
        const int32_t evs[3] = {0, -2000, 2000};
        std::memcpy(main.Data(), evs, sizeof(evs));
        std::memcpy(sub.Data(), evs, sizeof(evs));
        AeExpoParamT rec{};
        rec.evArrayMain = main.As<int32_t>();
        rec.frameNumMain = c.frameNumMain;
        rec.evArraySub = sub.As<int32_t>();
        rec.frameNumSub = c.frameNumSub;
        rec.isoZsl = rec.isoPreview = 100;
        rec.expoTimeZsl = 10000;
        rec.expoTimePreview = 20000;
        LogCapture cap;
        EXPECT_EQ(ReCalcEvArray(&rec), -1) << c.name;
        EXPECT_EQ(cap.Count(c.exitText, kError), 1) << c.name;
        EXPECT_EQ(cap.CountContaining("Old evArray", kDebug), c.oldLines) << c.name;
        EXPECT_EQ(std::memcmp(main.Data(), evs, sizeof(evs)), 0) << c.name;
        EXPECT_EQ(std::memcmp(sub.Data(), evs, sizeof(evs)), 0) << c.name;
    }
}

} // namespace

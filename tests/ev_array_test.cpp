// EV array recomputation through ReCalcEvArray, on host-owned arrays fenced by guard words.
#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_table.h"
#include "guarded_array.h"
#include "QelvoAEV2.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

using qae_test::CaseName;
using qae_test::Guarded;
using qae_test::operator<<;

constexpr int kError = LOG_ERROR;
constexpr int kDebug = LOG_DEBUG;

using TweakFn = void (*)(AeExpoParamT&);

// One case, written with named fields: Row("name").Main({...}).ExpectMain({...})..., every field
// not named keeps the default below.
struct EvCase {
    const char* name = "";
    std::vector<int32_t> main;
    std::vector<uint8_t> types; // missing entries are frame type 0
    bool withSub = false;
    std::vector<int32_t> sub;
    // Zero together with a sub array makes the call take over the main count. A negative count is
    // expected to stay as given, with no sub EV touched.
    int32_t frameNumSub = 0;
    TweakFn tweak = nullptr; // applied after the record is filled
    int32_t result = 0;
    // Compared with the whole main array after the call, so a row that expects a refusal or an
    // early exit must list its input again.
    std::vector<int32_t> expectMain;
    std::vector<int32_t> expectSub;
    int32_t expectFrameNumSub = 0;
    const char* exitText = nullptr; // the one "... is true, return ...!" message expected, or none
    bool shifted = false;           // the "New" lines follow

    // Each setter returns a reference to the temporary made by Row, and the finished chain is
    // copied into kCases before that temporary dies. Binding a chain to a reference instead of
    // copying it would leave the reference dangling.
    EvCase& Main(std::vector<int32_t> v)
    {
        main = std::move(v);
        return *this;
    }
    EvCase& Types(std::vector<uint8_t> v)
    {
        types = std::move(v);
        return *this;
    }
    // A sub array and the record's sub count.
    EvCase& Sub(std::vector<int32_t> v, int32_t count)
    {
        // Kept apart from the contents of sub, since this flag alone decides whether the record
        // gets an array pointer or nullptr, and how many "Old" and "New" lines are expected.
        withSub = true;
        sub = std::move(v);
        frameNumSub = count;
        return *this;
    }
    // The record's sub count without a sub array.
    EvCase& SubCount(int32_t count)
    {
        frameNumSub = count;
        return *this;
    }
    EvCase& Tweak(TweakFn t)
    {
        tweak = t;
        return *this;
    }
    EvCase& Result(int32_t r)
    {
        result = r;
        return *this;
    }
    EvCase& ExpectMain(std::vector<int32_t> v)
    {
        expectMain = std::move(v);
        return *this;
    }
    EvCase& ExpectSub(std::vector<int32_t> v, int32_t count)
    {
        // A row with a sub array needs this even when nothing changes, because the empty default
        // is compared with the array's contents too.
        expectSub = std::move(v);
        expectFrameNumSub = count;
        return *this;
    }
    EvCase& Exit(const char* text)
    {
        exitText = text;
        return *this;
    }
    EvCase& Shifted()
    {
        // This governs the log lines expected, not the values: the row without main frames sets it
        // although no EV changes.
        shifted = true;
        return *this;
    }
};

EvCase Row(const char* name)
{
    EvCase c;
    c.name = name;
    return c;
}

// Preview 100 x 20000 us against ZSL 100 x 10000 us: the preview is one EV brighter.
struct EvHost {
    Guarded<int32_t> main;
    Guarded<int32_t> sub;
    // Holds raw pointers into main and sub. The rec of a copied EvHost would still point at the
    // arrays of the source, so build a new host for each run.
    AeExpoParamT rec{};

    explicit EvHost(const EvCase& c) : main(c.main), sub(c.sub)
    {
        // The ZSL product is 1,000,000 and the preview product 2,000,000. Their ratio of 2 is one
        // EV, which is why shifted entries rise by 1000: EVs are counted in thousandths.
        rec.evArrayMain = main.Data();
        rec.frameNumMain = static_cast<int32_t>(c.main.size());
        rec.isoZsl = 100;
        rec.expoTimeZsl = 10000;
        rec.isoPreview = 100;
        rec.expoTimePreview = 20000;
        rec.evArraySub = c.withSub ? sub.Data() : nullptr;
        rec.frameNumSub = c.frameNumSub;
        // The copy has no bounds check, so a row must not list more types than rec.frameType
        // holds. Even the row with 20 main frames gives only 19.
        std::copy(c.types.begin(), c.types.end(), rec.frameType);
        // A short frame of 100 x 2500 us is two EVs below the ZSL exposure.
        rec.isoShortFrame = 100;
        // The product 250,000 is a quarter of the ZSL product 1,000,000, and log2(1/4) = -2 gives
        // the -2000 that fixed short frames are expected to hold.
        rec.expoTimeShortFrame = 2500;
        // Runs last, so a tweak can override anything set above, such as the main count or the
        // exposures. TweakFn is a plain function pointer, so a lambda used here can't capture.
        if (c.tweak != nullptr) {
            c.tweak(rec);
        }
    }
};

void FixShort(AeExpoParamT& p)
{
    p.fixShortFrameEv = 1;
}

// The exit texts are matched as written and at error level, even those that return RET_OK. This
// one appears only in rows that also expect a shift: a missing sub array is reported after the
// main array has been rewritten.
const char* const kNoSub = "aeParam->evArraySub == nullptr is true, return RET_OK!";
const char* const kSameExposure = "(aeParam->isoZsl == aeParam->isoPreview) && (aeParam->expoTimeZsl == "
                                  "aeParam->expoTimePreview) is true, return RET_OK!";
const char* const kManualFlag = "aeParam->refreshManualAeFlag is true, return RET_OK!";
const char* const kRefIndex = "aeParam->refFrameIndex != 0 is true, return RET_OK!";
const char* const kOneEv = "numEV == 1u is true, return RET_OK!";
const char* const kTooManyEv = "numEV > 4u is true, return ERROR!";
const char* const kNoDelta = "evCompDelta == 0 is true, return RET_OK!";
// Accepts 0 to 19 main frames. The rows with 20 and with -1 expect the refusal and an untouched
// main array.
const char* const kMainCount = "(aeParam->frameNumMain < 0) || (aeParam->frameNumMain > 19) is true, return ERROR!";

// Index 0 gets the even value, which makes it the reference EV that is not shifted.
// Alternating(19, 0, 2000) starts and ends with 0, and its two distinct EVs are enough to avoid
// the one-EV exit.
std::vector<int32_t> Alternating(size_t n, int32_t even, int32_t odd)
{
    std::vector<int32_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = (i % 2 == 0) ? even : odd;
    }
    return v;
}

// pos must be below n, as the index is not checked. The other entries are type 0.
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

// The expected values follow one scheme: entries equal to the array's first EV stay, the others
// gain 1000. In the main array frames of type 2 are left out of the shift, and with
// fixShortFrameEv set they become -2000 first. Thus {0, 999, 2000} with types {0, 2, 4} gives {0,
// -2000, 3000}. Tests below pick kCases[0] and kCases[1] by position, so add new rows after those
// two.
const EvCase kCases[] = {
    Row("shift spares the reference EV")
        .Main({0, -2000, 0, 2000})
        .ExpectMain({0, -1000, 0, 3000})
        .Exit(kNoSub)
        .Shifted(),
    Row("zero sub array takes the main count")
        .Main({0, -2000, 2000})
        .Sub({0, 0, 0}, 0)
        .ExpectMain({0, -1000, 3000})
        .ExpectSub({0, 0, 0}, 3)
        .Shifted(),
    Row("sub array shifted apart from its first EV whatever the frame type")
        .Main({0, 2000, 1000})
        .Types({0, 0, 2})
        .Sub({500, 500, -1000, 3000}, 4)
        .ExpectMain({0, 3000, 1000})
        .ExpectSub({500, 500, 0, 4000}, 4)
        .Shifted(),
    Row("frames equal to the first element stay")
        .Main({-1000, 0, -1000, 2000})
        .ExpectMain({-1000, 1000, -1000, 3000})
        .Exit(kNoSub)
        .Shifted(),
    Row("four distinct EVs are processed")
        .Main({0, -2000, -1000, 2000})
        .ExpectMain({0, -1000, 0, 3000})
        .Exit(kNoSub)
        .Shifted(),
    Row("five distinct EVs are refused")
        .Main({0, -2000, -1000, 1000, 2000})
        .Sub({0, 1}, 2)
        .Result(-1)
        .ExpectMain({0, -2000, -1000, 1000, 2000})
        .ExpectSub({0, 1}, 2)
        .Exit(kTooManyEv),
    Row("short frames are fixed and not shifted")
        .Main({0, 999, 2000})
        .Types({0, 2, 4})
        .Tweak(FixShort)
        .ExpectMain({0, -2000, 3000})
        .Exit(kNoSub)
        .Shifted(),
    Row("short frames are fixed before the manual-refresh exit")
        .Main({0, 999, 2000})
        .Types({0, 2, 4})
        .Tweak([](AeExpoParamT& p) {
            // With both flags set, 999 still becomes -2000 while 2000 stays 2000: the short fix
            // comes before this exit, the shift after it.
            p.fixShortFrameEv = 1;
            p.refreshManualAeFlag = 1;
        })
        .ExpectMain({0, -2000, 2000})
        .Exit(kManualFlag),
    Row("distinct EVs are counted after the short fix")
        .Main({0, 0, -1000, 1000, 2000})
        .Types({0, 2})
        .Tweak(FixShort)
        .Result(-1)
        .ExpectMain({0, -2000, -1000, 1000, 2000})
        .Exit(kTooManyEv),
    Row("short frames unchanged without the fix flag")
        .Main({0, 999, 2000})
        .Types({0, 2, 4})
        .ExpectMain({0, 999, 3000})
        .Exit(kNoSub)
        .Shifted(),
    Row("identical exposures shift nothing")
        .Main({0, -2000, 2000})
        .Sub({0, 1}, 2)
        .Tweak([](AeExpoParamT& p) { p.expoTimePreview = p.expoTimeZsl; })
        .ExpectMain({0, -2000, 2000})
        .ExpectSub({0, 1}, 2)
        .Exit(kSameExposure),
    Row("only reference index 0 is handled")
        .Main({0, -2000, 2000})
        .Tweak([](AeExpoParamT& p) { p.refFrameIndex = 2; })
        .ExpectMain({0, -2000, 2000})
        .Exit(kRefIndex),
    Row("one distinct EV shifts nothing").Main({500, 500, 500}).ExpectMain({500, 500, 500}).Exit(kOneEv),
    Row("equal products give no EV difference")
        .Main({0, -2000, 2000})
        .Tweak([](AeExpoParamT& p) {
            // 200 x 10000 equals 100 x 20000, so the EV difference is zero although ISO and time
            // both differ. That gets past the identical-exposure exit and reaches the later check
            // on the difference itself.
            p.isoPreview = 200;
            p.expoTimePreview = 10000;
            p.expoTimeZsl = 20000;
        })
        .ExpectMain({0, -2000, 2000})
        .Exit(kNoDelta),
    // Several exits hold at once: the first in the documented order decides.
    Row("order: manual flag before identical exposures")
        .Main({0, -2000, 2000})
        .Tweak([](AeExpoParamT& p) {
            // Both conditions hold, and the test accepts one exit message only, so the text named
            // in Exit shows which check came first. The other "order" rows work the same way.
            p.refreshManualAeFlag = 1;
            p.expoTimePreview = p.expoTimeZsl;
        })
        .ExpectMain({0, -2000, 2000})
        .Exit(kManualFlag),
    Row("order: identical exposures before reference index")
        .Main({0, -2000, 2000})
        .Tweak([](AeExpoParamT& p) {
            p.expoTimePreview = p.expoTimeZsl;
            p.refFrameIndex = 1;
        })
        .ExpectMain({0, -2000, 2000})
        .Exit(kSameExposure),
    Row("order: reference index before one EV")
        .Main({7, 7})
        .Tweak([](AeExpoParamT& p) { p.refFrameIndex = 1; })
        .ExpectMain({7, 7})
        .Exit(kRefIndex),
    Row("order: reference index before too many EVs")
        .Main({0, 1, 2, 3, 4})
        .Tweak([](AeExpoParamT& p) { p.refFrameIndex = 1; })
        .ExpectMain({0, 1, 2, 3, 4})
        .Exit(kRefIndex),
    Row("order: one EV before no EV difference")
        .Main({7, 7})
        .Tweak([](AeExpoParamT& p) { p.isoPreview = 50; })
        .ExpectMain({7, 7})
        .Exit(kOneEv),
    Row("order: too many EVs before no EV difference")
        .Main({0, 1, 2, 3, 4})
        .Tweak([](AeExpoParamT& p) { p.isoPreview = 50; })
        .Result(-1)
        .ExpectMain({0, 1, 2, 3, 4})
        .Exit(kTooManyEv),
    Row("no main frames: nothing read or shifted")
        .Main({})
        .Sub({7, 8}, 0)
        .ExpectMain({})
        .ExpectSub({7, 8}, 0)
        .Shifted(),
    Row("nineteen main frames use every frame type")
        .Main(Alternating(19, 0, 2000))
        .Types(ShortAt(19, 18))
        .Tweak(FixShort)
        .ExpectMain(WithValueAt(Alternating(19, 0, 3000), 18, -2000))
        .Exit(kNoSub)
        .Shifted(),
    Row("more main frames than frame types are refused")
        .Main(Alternating(20, 0, 2000))
        .Types(ShortAt(19, 1))
        .Tweak(FixShort)
        .Result(-1)
        .ExpectMain(Alternating(20, 0, 2000))
        .Exit(kMainCount),
    Row("negative main count is refused")
        .Main({0, 2000})
        .Tweak([](AeExpoParamT& p) { p.frameNumMain = -1; })
        .Result(-1)
        .ExpectMain({0, 2000})
        .Exit(kMainCount),
    // A negative sub count is no zero: it is kept and no sub EV is read or shifted.
    Row("negative sub count shifts no sub EV")
        .Main({0, 2000})
        .Sub({0, 2000}, -1)
        .ExpectMain({0, 3000})
        .ExpectSub({0, 2000}, -1)
        .Shifted(),
    Row("negative sub count still fixes the short frames")
        .Main({0, 999, 2000})
        .Types({0, 2, 4})
        .Sub({0, 2000}, -3)
        .Tweak(FixShort)
        .ExpectMain({0, -2000, 3000})
        .ExpectSub({0, 2000}, -3)
        .Shifted(),
};

class ReCalcEvArrayTest : public ::testing::TestWithParam<EvCase> {};

TEST_P(ReCalcEvArrayTest, RewritesOnlyTheHostArrays)
{
    const EvCase& c = GetParam();
    // The arrays in the host are copies of the row's vectors, so the call can't alter the row that
    // the expectations come from.
    EvHost host(c);
    LogCapture cap;
    EXPECT_EQ(ReCalcEvArray(&host.rec), c.result);
    EXPECT_EQ(host.main.Values(), c.expectMain);
    EXPECT_EQ(host.sub.Values(), c.expectSub);
    EXPECT_EQ(host.rec.frameNumSub, c.expectFrameNumSub);
    // Equal values alone would not reveal a write just outside an array. The guard words around
    // each one do.
    EXPECT_TRUE(host.main.GuardsIntact());
    EXPECT_TRUE(host.sub.GuardsIntact());

    // Counts exit messages with whatever condition, so a second exit logged beside the expected
    // one fails the case, as does an exit in a row that names none.
    EXPECT_EQ(cap.CountContaining(" is true, return "), c.exitText != nullptr ? 1 : 0);
    if (c.exitText != nullptr) {
        EXPECT_EQ(cap.Count(c.exitText, kError), 1);
    }
    // A refused row expects this message in addition to its exit text. The exits that return
    // RET_OK must not log it.
    EXPECT_EQ(cap.Count("run func fail", kError), c.result == 0 ? 0 : 1);
    const int lines = c.withSub ? 2 : 1;
    // Expected in every row, also those refused for their main count, so the old arrays are logged
    // before that check.
    EXPECT_EQ(cap.CountContaining("Old evArray", kDebug), lines);
    EXPECT_EQ(cap.CountContaining("New evArray", kDebug), c.shifted ? lines : 0);
    // The summary line comes only with a shift. The reference-index exit text has "refFrameIndex
    // !=" with a space, so it doesn't match this pattern.
    EXPECT_EQ(cap.CountContaining("refFrameIndex=", kDebug), c.shifted ? 1 : 0);
}

// CaseName builds the test names from the rows, and gtest requires them to be unique within the
// suite, so no two rows may end up with the same name.
INSTANTIATE_TEST_SUITE_P(Cases, ReCalcEvArrayTest, ::testing::ValuesIn(kCases), CaseName<EvCase>);

TEST(ReCalcEvArrayLog, OldAndNewLinesListTheArraysAsTheyStand)
{
    EvHost host(kCases[1]); // main 0, -2000, 2000; sub of three zeros with frameNumSub 0
    LogCapture cap;
    ASSERT_EQ(ReCalcEvArray(&host.rec), 0);
    EXPECT_EQ(cap.Count("Old evArrayMain:[ 0 -2000 2000 ]", kDebug), 1);
    // The count is still 0 when the old line is written, hence the empty list. The new line shows
    // three zeros because the main count has been taken over by then.
    EXPECT_EQ(cap.Count("Old evArraySub: [ ]", kDebug), 1);
    EXPECT_EQ(cap.Count("New evArrayMain:[ 0 -1000 3000 ]", kDebug), 1);
    EXPECT_EQ(cap.Count("New evArraySub: [ 0 0 0 ]", kDebug), 1);
    // Each bracket holds time before ISO. frameNumSub=0 shows that this line is written before the
    // sub count is replaced by 3, and the final 1000 is the shift applied.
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
    // The sub array and its count are intact here, yet the count stays 0 instead of taking the
    // main count: the refusal comes before any change to the record.
    EXPECT_EQ(host.sub.Values(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(host.rec.frameNumSub, 0);
    EXPECT_EQ(cap.Count("ptr is nullptr", kError), 2);
    // The null check also comes before the "Old" lines, which would otherwise have to read the
    // missing array.
    EXPECT_EQ(cap.CountContaining("evArray"), 0);
}

TEST(ReCalcEvArrayContext, GivesTheSameResultWithALiveContextAndLeavesIt)
{
    EvHost without(kCases[0]);
    // This part needs a process without a live context, so a context left over from an earlier
    // test stops it here.
    ASSERT_EQ(g_pQelvoAe, nullptr);
    ASSERT_EQ(ReCalcEvArray(&without.rec), 0);
    EXPECT_EQ(g_pQelvoAe, nullptr);

    ScopedContext ctx;
    ASSERT_TRUE(ctx.Ok());
    QelvoAe* const before = g_pQelvoAe;
    // A copy by value, so a change made by the call would show against it. A reference would only
    // compare the fields with themselves.
    const AeShortT base = ctx.Ctx().mAeShort;
    EvHost with(kCases[0]);
    ASSERT_EQ(ReCalcEvArray(&with.rec), 0);
    EXPECT_EQ(with.main.Values(), without.main.Values());
    EXPECT_EQ(g_pQelvoAe, before);
    EXPECT_EQ(ctx.Ctx().mAeShort.isoMain, base.isoMain);
    EXPECT_EQ(ctx.Ctx().mAeShort.expoMain, base.expoMain);
}

} // namespace

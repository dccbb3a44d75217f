// Manual AE refresh through RefreshManualAE: slot writing, bounds, sub frames, stagger and the
// context lifecycle, on host-owned arrays fenced by guard values.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_table.h"
#include "EvArray.h"
#include "guarded_array.h"
#include "QelvoAEV2.h"
#include "QelvoAeTypes.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

using qae_test::CaseName;
using qae_test::Guarded;
using qae_test::operator<<;

constexpr int kError = LOG_ERROR;
constexpr int kDebug = LOG_DEBUG;
// Valid slot indices are 0 to 15.
constexpr size_t kEvSlots = 16;
constexpr int32_t kUnsetEv = 0x11111111; // EV slot the refresh did not write

// One entry across the host's three parallel arrays. The field types equal the array element
// types, which lets Column deduce a single type from the member pointer and the result.
struct Frame {
    uint16_t iso;
    uint32_t expo;
    int32_t type;
};

bool operator==(const Frame& a, const Frame& b)
{
    return a.iso == b.iso && a.expo == b.expo && a.type == b.type;
}

std::ostream& operator<<(std::ostream& os, const Frame& f)
{
    return os << "{" << f.iso << ", " << f.expo << ", " << f.type << "}";
}

// Against the base 100 x 20000 us: EV -2000 and -1000.
constexpr Frame kExtraShort{50, 10000, SUPER_SHORT_FRAME};
// 100 x 10000 is half the base product of 2000000, hence -1000; kExtraShort is a quarter, hence
// -2000. EVs are thousandths of a power of two.
constexpr Frame kExtraShortMild{100, 10000, SUPER_SHORT_FRAME};
// These values and the preview's appear in no expected output, so a frame the refresh failed to
// write is noticed.
constexpr Frame kNormal{999, 1234, NORMAL_FRAME};
constexpr Frame kPreview{7, 77, PREVIEW_FRAME};
// 200 x 40000 is four times the base product, which is EV +2000.
constexpr Frame kLong{200, 40000, LONG_FRAME};
constexpr Frame kShort{50, 10000, SHORT_FRAME};

// The refreshed exposures for the reference 200 x 20000 us.
constexpr Frame kReference{200, 20000, 0};
// EV -2000 asks for a quarter of the reference product: 4000000 / 4 = 1000000, which is ISO 50 at
// 20000 us.
constexpr Frame kExtraShortOut{50, 20000, SUPER_SHORT_FRAME};

// The host's side of one refresh: its record, the three per-frame arrays and the 16 EV slots.
struct ManualHost {
    TempTuningFile tuning;
    Guarded<uint16_t> iso;
    Guarded<uint32_t> expo;
    Guarded<int32_t> types;
    Guarded<int32_t> ev;
    // Holds raw pointers into the arrays above, so it is usable only while this object lives and
    // stays where it is.
    ManualAEParamsIps2QaeT rec{};

    // Main and sub frames share the same arrays, main first. frameCount is passed separately
    // because it may differ from the number of main frames, and that difference decides which EV
    // slots are used.
    ManualHost(const std::vector<Frame>& main, const std::vector<Frame>& sub, uint32_t frameCount,
               const std::string& xml = "<AEConfig/>")
        : tuning(xml), iso(Column(main, sub, &Frame::iso)), expo(Column(main, sub, &Frame::expo)),
          types(Column(main, sub, &Frame::type)), ev(std::vector<int32_t>(kEvSlots, kUnsetEv))
    {
        // The input exposures are measured against the base to get their EVs; the refreshed ones
        // are then built from the reference, which has twice the base product.
        rec.isoZslRef = 200;
        rec.expoTimeZslRef = 20000;
        rec.isoBase = 100;
        rec.expoTimeBase = 20000;
        rec.isoArray = iso.Data();
        rec.expoTimeArray = expo.Data();
        rec.frameTypeArray = types.Data();
        rec.aeCount[0] = static_cast<uint32_t>(main.size());
        rec.aeCount[1] = static_cast<uint32_t>(sub.size());
        rec.expoMin = 100;
        rec.aeLV = 50;
        // rec starts zeroed, so copying at most size - 1 characters keeps the path terminated.
        std::strncpy(rec.configPath, tuning.Path(), sizeof(rec.configPath) - 1);
        rec.frameCount = frameCount;
        rec.evArray = ev.Data();
    }

    // Reads the host arrays back in their stored order: main frame i is entry i, and sub frame i
    // is entry main.size() + i.
    std::vector<Frame> Frames() const
    {
        const std::vector<uint16_t> i = iso.Values();
        const std::vector<uint32_t> e = expo.Values();
        const std::vector<int32_t> t = types.Values();
        std::vector<Frame> out;
        for (size_t k = 0; k < i.size(); ++k) {
            out.push_back({i[k], e[k], t[k]});
        }
        return out;
    }
    bool GuardsIntact() const
    {
        return iso.GuardsIntact() && expo.GuardsIntact() && types.GuardsIntact() && ev.GuardsIntact();
    }

private:
    // Pulls one field out of both lists. It is static because the constructor calls it while the
    // members are still being initialised.
    template <typename T>
    static std::vector<T> Column(const std::vector<Frame>& main, const std::vector<Frame>& sub, T Frame::*field)
    {
        std::vector<T> v;
        for (const Frame& f : main) {
            v.push_back(f.*field);
        }
        for (const Frame& f : sub) {
            v.push_back(f.*field);
        }
        return v;
    }
};

// `frame` with its type replaced: the refreshed arrays keep the host's frame types.
Frame Typed(Frame frame, int32_t type)
{
    frame.type = type;
    return frame;
}

// Builds the full expected EV array. Slots that are not listed must still hold kUnsetEv, so
// Slots({}) states that nothing was written. Indices are not checked and must stay below 16.
std::vector<int32_t> Slots(std::initializer_list<std::pair<size_t, int32_t>> written)
{
    std::vector<int32_t> v(kEvSlots, kUnsetEv);
    for (const auto& w : written) {
        v[w.first] = w.second;
    }
    return v;
}

// The context is global, and a refused refresh leaves it behind. Dropping it before and after each
// test keeps one case from lending its state to the next, since a refresh uses an existing context
// as it finds it.
class RefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeinitQelvoAEAlgo();
    }
    void TearDown() override
    {
        DeinitQelvoAEAlgo();
    }
};

// ------------------------------------------------------ successful refreshes

struct SlotCase {
    const char* name;
    std::vector<Frame> main;
    // The main frames take the slots that end at frameCount - 1, so the first slot is frameCount
    // minus the number of main frames: 5 - 3 = 2 gives slots 2, 3 and 4.
    uint32_t frameCount;
    std::vector<Frame> expectMain;
    std::vector<int32_t> expectEv;
};

// In the shared type case the first frame alone would come out at EV -1000. The later frame of the
// same type replaces that result, so both end at 50 x 20000 and -2000.
const SlotCase kSlotCases[] = {
    {"extra short frame takes the last slot of frameCount", {kExtraShort}, 4, {kExtraShortOut}, Slots({{3, -2000}})},
    {"preview and normal frames return the reference",
     {kPreview, kNormal},
     2,
     {Typed(kReference, PREVIEW_FRAME), Typed(kReference, NORMAL_FRAME)},
     Slots({{0, 0}, {1, 0}})},
    {"frameCount equal to the frame count fills slots from 0",
     {kNormal, kExtraShort, kNormal},
     3,
     {Typed(kReference, NORMAL_FRAME), kExtraShortOut, Typed(kReference, NORMAL_FRAME)},
     Slots({{0, 0}, {1, -2000}, {2, 0}})},
    {"frames fill the slots just below frameCount",
     {kNormal, kExtraShort, kNormal},
     5,
     {Typed(kReference, NORMAL_FRAME), kExtraShortOut, Typed(kReference, NORMAL_FRAME)},
     Slots({{2, 0}, {3, -2000}, {4, 0}})},
    {"the last EV slot is reachable",
     {kNormal, kExtraShort, kNormal},
     16,
     {Typed(kReference, NORMAL_FRAME), kExtraShortOut, Typed(kReference, NORMAL_FRAME)},
     Slots({{13, 0}, {14, -2000}, {15, 0}})},
    {"frames of one type share the last frame's result",
     {kExtraShortMild, kExtraShort},
     2,
     {kExtraShortOut, kExtraShortOut},
     Slots({{0, -2000}, {1, -2000}})},
    {"no main frames write nothing", {}, 5, {}, Slots({})},
};

// Test listings name the case instead of dumping its bytes.

class RefreshSlotTest : public RefreshTest, public ::testing::WithParamInterface<SlotCase> {};

// There are no sub frames here, so the arrays hold just the main frames and their guards. The
// final check shows that a successful refresh leaves no context.
TEST_P(RefreshSlotTest, WritesEachMainFrameAndItsSlot)
{
    const SlotCase& c = GetParam();
    ManualHost host(c.main, {}, c.frameCount);
    EXPECT_EQ(RefreshManualAE(&host.rec), 0);
    EXPECT_EQ(host.Frames(), c.expectMain);
    EXPECT_EQ(host.ev.Values(), c.expectEv);
    EXPECT_TRUE(host.GuardsIntact());
    EXPECT_EQ(g_pQelvoAe, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefreshSlotTest, ::testing::ValuesIn(kSlotCases), CaseName<SlotCase>);

// The EV in the logged frame is still kUnsetEv, which proves that the line is written before the
// refresh changes the slot.
TEST_F(RefreshTest, LogsTheRequestAndTheInputFrames)
{
    ManualHost host({kExtraShort}, {}, 1);
    LogCapture cap;
    ASSERT_EQ(RefreshManualAE(&host.rec), 0);
    EXPECT_EQ(cap.Count("zsl_ref:(200,20000), qelvoaeBase:(100,20000)", kDebug), 1);
    // The input state, before the slot is written.
    EXPECT_EQ(cap.Count("(iso=50, expo=10000, type=1, ev=" + std::to_string(kUnsetEv) + ") ", kDebug), 1);
}

// ---------------------------------------------------------------- failures

struct FailCase {
    const char* name;
    std::vector<Frame> main;
    uint32_t frameCount;
    // Applied to the record after it has been linked to the arrays, so a case can clear one
    // pointer.
    void (*tweak)(ManualAEParamsIps2QaeT&); // may be null
    const char* message;                    // error expected, or null for a silent failure
    // An early refusal logs "run func fail" and leaves the context alive; a failure inside the
    // refresh does neither.
    bool contextKept;                       // the failure comes before the refresh runs
};

// Sixteen of these with frameCount 16 would start at slot 0 and fit the EV array, so only the
// limit of 15 main frames can refuse them.
const Frame kFiller{100, 20000, NORMAL_FRAME};

// Both bad frame types stand second, behind a valid frame. As the arrays must stay unchanged, the
// types have to be checked before the first write. In the last case 17 - 1 gives slot 16, one past
// the end.
const FailCase kFailCases[] = {
    {"null ISO array", {kNormal}, 1, [](ManualAEParamsIps2QaeT& p) { p.isoArray = nullptr; }, "ptr is nullptr", true},
    {"null time array",
     {kNormal},
     1,
     [](ManualAEParamsIps2QaeT& p) { p.expoTimeArray = nullptr; },
     "ptr is nullptr",
     true},
    {"null type array",
     {kNormal},
     1,
     [](ManualAEParamsIps2QaeT& p) { p.frameTypeArray = nullptr; },
     "ptr is nullptr",
     true},
    {"null EV array", {kNormal}, 1, [](ManualAEParamsIps2QaeT& p) { p.evArray = nullptr; }, "ptr is nullptr", true},
    {"frameCount below the main count",
     {kNormal, kNormal},
     1,
     nullptr,
     "manualAEInfo.aeCount[0] > manualAEInfo.frameCount is true, return ERROR!",
     true},
    {"negative frame type",
     {kNormal, Typed(kNormal, -1)},
     2,
     nullptr,
     "i=1, frameType=-1 is error, exit refresh manulae",
     false},
    {"frame type above the long frame",
     {kExtraShort, Typed(kNormal, 5)},
     2,
     nullptr,
     "i=1, frameType=5 is error, exit refresh manulae",
     false},
    {"more than 15 main frames", std::vector<Frame>(16, kFiller), 16, nullptr,
     "manualAEInfo.aeCount[0] > 15 is true, return ERROR!", false},
    {"first slot beyond the 16 EV slots",
     {kNormal},
     17,
     nullptr,
     "(firstSlot < 0) || (firstSlot > 15) is true, return ERROR!",
     false},
};

class RefreshFailTest : public RefreshTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(RefreshFailTest, RefusesWithoutTouchingTheHostArrays)
{
    const FailCase& c = GetParam();
    ManualHost host(c.main, {}, c.frameCount);
    if (c.tweak != nullptr) {
        c.tweak(host.rec);
    }
    // Taken from the host's own arrays, not through the record, so the comparison still works when
    // a tweak has cleared a record pointer.
    const std::vector<Frame> before = host.Frames();
    LogCapture cap;
    EXPECT_EQ(RefreshManualAE(&host.rec), -1);
    EXPECT_EQ(host.Frames(), before);
    EXPECT_EQ(host.ev.Values(), Slots({}));
    EXPECT_TRUE(host.GuardsIntact());
    if (c.message != nullptr) {
        EXPECT_EQ(cap.Count(c.message, kError), 1);
    }
    EXPECT_EQ(cap.Count("run func fail", kError), c.contextKept ? 1 : 0);
    EXPECT_EQ(g_pQelvoAe != nullptr, c.contextKept);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefreshFailTest, ::testing::ValuesIn(kFailCases), CaseName<FailCase>);

TEST_F(RefreshTest, SlotPastTheLastStopsTheWriteThere)
{
    // frameCount 18 with three frames: slots 15, 16, 17; only slot 15 exists.
    ManualHost host({kNormal, kExtraShort, kNormal}, {}, 18);
    LogCapture cap;
    EXPECT_EQ(RefreshManualAE(&host.rec), -1);
    EXPECT_EQ(cap.Count("k > 15 is true, return ERROR!", kError), 1);
    // The slot limit is met after the exposure write and before the EV write. Frame 1 therefore
    // has its new exposure but no EV, and frame 2 keeps its input. This failure leaves a partial
    // result, unlike those in kFailCases.
    const std::vector<Frame> expect = {Typed(kReference, NORMAL_FRAME), kExtraShortOut, kNormal};
    EXPECT_EQ(host.Frames(), expect);
    EXPECT_EQ(host.ev.Values(), Slots({{15, 0}}));
    EXPECT_TRUE(host.GuardsIntact());
    EXPECT_EQ(g_pQelvoAe, nullptr);
}

// -------------------------------------------------------------- sub frames

struct SubCase {
    const char* name;
    std::vector<Frame> main;
    std::vector<Frame> sub;
    uint32_t frameCount;
    // A count of 0, or one equal to frameCount, means there is nothing to copy to the sub frames.
    uint8_t routerFrameNum;
    std::vector<bool> takesMain; // per sub frame: now equal to its main frame's exposure
    bool singleRouter;           // the "single router or fov" line is logged
};

// Its exposure differs from every main frame result, so a copied sub frame can be told from an
// untouched one.
const Frame kSubFrame{321, 4321, NORMAL_FRAME};

// Only extra short and long main frames hand on their exposure; the sub frame beside a normal one
// stays as it was. In the last case 1 + 15 = 16 frames exceed the limit of 15, so the copy is
// skipped, yet the refresh still succeeds.
const SubCase kSubCases[] = {
    {"router count 0 leaves the sub frames", {kExtraShort, kLong}, {kSubFrame, kSubFrame}, 2, 0, {false, false}, true},
    {"router count equal to frameCount leaves the sub frames",
     {kExtraShort, kLong},
     {kSubFrame, kSubFrame},
     3,
     3,
     {false, false},
     true},
    {"extra short and long exposures go to the sub frames",
     {kExtraShort, kNormal, kLong},
     {kSubFrame, kSubFrame, kSubFrame},
     3,
     9,
     {true, false, true},
     false},
    {"destinations past the sub frames are not written",
     {kExtraShort, kNormal, kLong},
     {kSubFrame},
     3,
     9,
     {true},
     false},
    {"more than 15 frames in all leaves the sub frames",
     {kExtraShort},
     std::vector<Frame>(15, kSubFrame),
     1,
     9,
     std::vector<bool>(15, false),
     false},
};

class RefreshSubTest : public RefreshTest, public ::testing::WithParamInterface<SubCase> {};

TEST_P(RefreshSubTest, CopiesOnlyWhereTheCaptureHasSubFrames)
{
    const SubCase& c = GetParam();
    ManualHost host(c.main, c.sub, c.frameCount);
    host.rec.routerFrameNum = c.routerFrameNum;
    LogCapture cap;
    EXPECT_EQ(RefreshManualAE(&host.rec), 0);
    const std::vector<Frame> frames = host.Frames();
    const size_t n = c.main.size();
    for (size_t i = 0; i < c.sub.size(); ++i) {
        // A copied sub frame takes the refreshed exposure of the main frame at the same index, not
        // that frame's input, and keeps its own type.
        const Frame expect = c.takesMain[i] ? Typed(frames[i], kSubFrame.type) : kSubFrame;
        EXPECT_EQ(frames[n + i], expect) << "sub frame " << i;
    }
    EXPECT_TRUE(host.GuardsIntact());
    EXPECT_EQ(cap.Count("single router or fov, do not need to refresh subFrame expo!", kDebug), c.singleRouter ? 1 : 0);
    // The summary line needs both a real sub capture and a total within the limit, so the
    // over-limit case logs neither this line nor the single router one.
    const bool inRange = n + c.sub.size() <= 15;
    EXPECT_EQ(cap.CountContaining("Main-Aux expo params:", kDebug), (!c.singleRouter && inRange) ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefreshSubTest, ::testing::ValuesIn(kSubCases), CaseName<SubCase>);

// The third entry is the first sub frame: it has the extra short exposure but still type 3. The
// fourth keeps 321 x 4321 because its main frame is normal.
TEST_F(RefreshTest, MainAuxLineListsEveryFrame)
{
    ManualHost host({kExtraShort, kNormal}, {kSubFrame, kSubFrame}, 2);
    host.rec.routerFrameNum = 9;
    LogCapture cap;
    ASSERT_EQ(RefreshManualAE(&host.rec), 0);
    EXPECT_EQ(cap.Count("Main-Aux expo params:(iso=50, expo=20000, type=1) (iso=200, expo=20000, type=3) "
                        "(iso=50, expo=20000, type=3) (iso=321, expo=4321, type=3) ",
                        kDebug),
              1);
}

TEST_F(RefreshTest, RouterCountIsComparedWithTheLowByteOfFrameCount)
{
    // Called on its own: through the entry a frameCount of 257 fails before the sub frames.
    ManualHost host({kExtraShort}, {kSubFrame}, 257);
    // 257 is 0x101, whose low byte is 1, so a router count of 1 reads as equal and stops the copy.
    // A count of 2 differs and lets it run.
    host.rec.routerFrameNum = 1;
    LogCapture cap;
    RefreshManualAeSubParams(host.rec);
    EXPECT_EQ(host.Frames()[1], kSubFrame);
    EXPECT_EQ(cap.Count("single router or fov, do not need to refresh subFrame expo!", kDebug), 1);
    host.rec.routerFrameNum = 2;
    RefreshManualAeSubParams(host.rec);
    // No refresh ran before this call, so the sub frame receives the raw input of 50 x 10000
    // rather than the refreshed 50 x 20000.
    EXPECT_EQ(host.Frames()[1], Typed(kExtraShort, kSubFrame.type));
    EXPECT_TRUE(host.GuardsIntact());
}

TEST_F(RefreshTest, SubCountsSummingPastTheLimitDoNotWrap)
{
    // 2 + 0xFFFFFFFF wraps to 1 in 32 bits; the sub frame array holds two entries only.
    ManualHost host({kExtraShort, kLong}, {kSubFrame, kSubFrame}, 2);
    host.rec.routerFrameNum = 9;
    // A wrapped sum of 1 would pass the limit of 15 and let the code trust a sub count far beyond
    // the array.
    host.rec.aeCount[1] = 0xFFFFFFFFu;
    LogCapture cap;
    EXPECT_EQ(RefreshManualAE(&host.rec), 0);
    const std::vector<Frame> frames = host.Frames();
    EXPECT_EQ(frames[2], kSubFrame);
    EXPECT_EQ(frames[3], kSubFrame);
    EXPECT_TRUE(host.GuardsIntact());
    EXPECT_EQ(cap.CountContaining("Main-Aux expo params:"), 0);
}

// ----------------------------------------------------------------- stagger

struct StaggerCase {
    const char* name;
    int32_t stagger;
    int32_t isoStagger;
    int32_t expoTimeStagger;
    Frame expect;
    int32_t expectEv;
};

// The extra short target is 50 x 20000 = 1000000. A stagger frame of 100 x 5000 = 500000 is lower
// and replaces it, at an eighth of the reference, so EV -3000. A product of 1000000 or more
// changes nothing.
const StaggerCase kStaggerCases[] = {
    {"brighter extra short frame becomes the stagger frame", 1, 100, 5000, {100, 5000, SUPER_SHORT_FRAME}, -3000},
    {"darker stagger frame is no limit", 1, 100, 20000, kExtraShortOut, -2000},
    {"equal exposure is no limit", 1, 100, 10000, kExtraShortOut, -2000},
    {"no limit without a stagger capture", 0, 100, 5000, kExtraShortOut, -2000},
};

class RefreshStaggerTest : public RefreshTest, public ::testing::WithParamInterface<StaggerCase> {};

TEST_P(RefreshStaggerTest, ExtraShortFrameIsLimitedByTheStaggerFrame)
{
    const StaggerCase& c = GetParam();
    ManualHost host({kExtraShort}, {}, 1);
    host.rec.stagger = c.stagger;
    host.rec.isoStagger = c.isoStagger;
    host.rec.expoTimeStagger = c.expoTimeStagger;
    EXPECT_EQ(RefreshManualAE(&host.rec), 0);
    EXPECT_EQ(host.Frames(), std::vector<Frame>{c.expect});
    EXPECT_EQ(host.ev.Values(), Slots({{0, c.expectEv}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefreshStaggerTest, ::testing::ValuesIn(kStaggerCases), CaseName<StaggerCase>);

struct StaggerShortCase {
    const char* name;
    // The sub base is 400 x 2500 = 1000000, a quarter of the reference, hence EV -2000.
    bool olderContext; // an earlier capture left the sub base 400 x 2500 us
    int32_t isoStagger;
    int32_t expoTimeStagger;
    Frame expect;
    int32_t expectEv;
};

// A sub base already in the context wins over the stagger frame. Without one the stagger frame is
// used, and if its values are zero the short frame gets the reference at EV 0, so its exposure is
// always defined.
const StaggerShortCase kStaggerShortCases[] = {
    {"fresh context takes the stagger frame", false, 100, 5000, {100, 5000, SHORT_FRAME}, -3000},
    {"unusable stagger frame falls back to the reference", false, 0, 0, Typed(kReference, SHORT_FRAME), 0},
    {"older context keeps its sub base", true, 100, 5000, {400, 2500, SHORT_FRAME}, -2000},
};

class RefreshStaggerShortTest : public RefreshTest, public ::testing::WithParamInterface<StaggerShortCase> {};

TEST_P(RefreshStaggerShortTest, ShortFrameGetsADefinedExposure)
{
    const StaggerShortCase& c = GetParam();
    ManualHost host({kShort}, {}, 1);
    host.rec.stagger = 1;
    host.rec.isoStagger = c.isoStagger;
    host.rec.expoTimeStagger = c.expoTimeStagger;
    if (c.olderContext) {
        // The context has to exist before the refresh, which then uses it as it stands; a context
        // made by the refresh itself would not carry these values.
        ASSERT_EQ(InitQelvoAEAlgo(host.tuning.Path()), 0);
        g_pQelvoAe->mAeShort.isoSub = 400;
        g_pQelvoAe->mAeShort.expoSub = 2500;
    }
    EXPECT_EQ(RefreshManualAE(&host.rec), 0);
    EXPECT_EQ(host.Frames(), std::vector<Frame>{c.expect});
    EXPECT_EQ(host.ev.Values(), Slots({{0, c.expectEv}}));
    EXPECT_EQ(g_pQelvoAe, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefreshStaggerShortTest, ::testing::ValuesIn(kStaggerShortCases),
                         CaseName<StaggerShortCase>);

// ------------------------------------------------------ minimum exposure

struct ExpoMinCase {
    const char* name;
    const char* minExpoMainBayer; // tuning value, or null for the default -1
    // The larger of this and the tuned minimum applies, after the tuned one has been capped by the
    // reference time and, in a stagger capture, by the stagger time. For tuned 5000 and stagger
    // 300 that gives 300.
    int32_t expoMin;
    int32_t stagger;
    int32_t expoTimeStagger;
    uint32_t expectTime;
    // The ISO stays at 50, so raising the time brightens the frame: 50 x 800 = 40000 against the
    // reference 100000 is a ratio of 0.4, or EV -1322.
    int32_t expectEv;
};

// Reference 100 x 1000 us; an extra-short frame three EVs down needs 250 us at ISO 50.
const ExpoMinCase kExpoMinCases[] = {
    {"host minimum without a tuned one", nullptr, 100, 0, 0, 250, -3000},
    {"tuned minimum above the host's", "500", 100, 0, 0, 500, -2000},
    {"host minimum above the tuned one", "500", 800, 0, 0, 800, -1322},
    {"tuned minimum capped by the reference time", "5000", 100, 0, 0, 1000, -1000},
    {"stagger frame caps the tuned minimum", "5000", 100, 1, 300, 300, -2737},
};

class RefreshExpoMinTest : public RefreshTest, public ::testing::WithParamInterface<ExpoMinCase> {};

TEST_P(RefreshExpoMinTest, DarkFramesRespectTheRefreshMinimum)
{
    const ExpoMinCase& c = GetParam();
    const std::string xml = c.minExpoMainBayer == nullptr
                                ? std::string("<AEConfig/>")
                                : std::string("<AEConfig><AIRAWControl><MinExpoMainBayer>") + c.minExpoMainBayer +
                                      "</MinExpoMainBayer></AIRAWControl></AEConfig>";
    // 100 x 125 is an eighth of the base 100 x 1000, which puts the frame three EVs down.
    ManualHost host({{100, 125, SUPER_SHORT_FRAME}}, {}, 1, xml);
    host.rec.isoZslRef = 100;
    host.rec.expoTimeZslRef = 1000;
    host.rec.isoBase = 100;
    host.rec.expoTimeBase = 1000;
    host.rec.expoMin = c.expoMin;
    host.rec.stagger = c.stagger;
    // 1000 x 300 = 300000 is well above the frame's own product, so the stagger time acts only
    // through the minimum.
    host.rec.isoStagger = 1000; // far brighter: no stagger limit
    host.rec.expoTimeStagger = c.expoTimeStagger;
    EXPECT_EQ(RefreshManualAE(&host.rec), 0);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(host.Frames(), (std::vector<Frame>{{50, c.expectTime, SUPER_SHORT_FRAME}}));
    EXPECT_EQ(host.ev.Values(), Slots({{0, c.expectEv}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefreshExpoMinTest, ::testing::ValuesIn(kExpoMinCases), CaseName<ExpoMinCase>);

// ------------------------------------------- record state seen by the split

struct SplitStateCase {
    const char* name;
    Frame input;
    int32_t bandingStep;
    const char* frameInfoMode;
    Frame expect;
    // Computed from the split values, so rounding shows. For a long frame 16000000 / 33000 gives
    // ISO 484, then the time drops to 30000, three 100 Hz periods, without raising the ISO again:
    // 484 x 30000 is 3.63 times the reference, or 1860 instead of 2000.
    int32_t expectEv;
};

// Reference 200 x 20000 us, base 100 x 20000 us.
const SplitStateCase kSplitStateCases[] = {
    // P = 1000000 at ISO 50 is 20000 us, snapped to 16666 us at 120 Hz; the ISO keeps the product.
    {"banding step 1 snaps to the 120 Hz period", kExtraShort, 1, "", {60, 16666, SUPER_SHORT_FRAME}, -2000},
    {"banding step 0 keeps two 100 Hz periods", kExtraShort, 0, "", kExtraShortOut, -2000},
    // One EV up is raised to the two-EV minimum of a long frame: P = 16000000 over 33000 us.
    {"long frame EV raised to two EVs", {100, 40000, LONG_FRAME}, 0, "", {484, 30000, LONG_FRAME}, 1860},
    // Four EVs are capped at three: P = 32000000; the long ISO cap is 6 x 200 = 1200.
    {"long frame EV capped at three EVs", {100, 320000, LONG_FRAME}, 0, "", {969, 30000, LONG_FRAME}, 2861},
    // A "MainR" sensor mode caps the long ISO at AGain 800.
    {"sensor mode name selects the long ISO cap",
     {100, 320000, LONG_FRAME},
     0,
     "Sensor_MainR_4x",
     {800, 40000, LONG_FRAME},
     3000},
};

class RefreshSplitStateTest : public RefreshTest, public ::testing::WithParamInterface<SplitStateCase> {};

TEST_P(RefreshSplitStateTest, SplitSeesTheRecordsSensorState)
{
    const SplitStateCase& c = GetParam();
    ManualHost host({c.input}, {}, 1);
    host.rec.bandingStep = c.bandingStep;
    // An empty mode leaves the array zeroed, as the record starts out, so the default long ISO cap
    // applies.
    std::strncpy(host.rec.frameInfoMode, c.frameInfoMode, sizeof(host.rec.frameInfoMode) - 1);
    EXPECT_EQ(RefreshManualAE(&host.rec), 0);
    EXPECT_EQ(host.Frames(), std::vector<Frame>{c.expect});
    EXPECT_EQ(host.ev.Values(), Slots({{0, c.expectEv}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefreshSplitStateTest, ::testing::ValuesIn(kSplitStateCases), CaseName<SplitStateCase>);

// --------------------------------------------------------------- lifecycle

TEST_F(RefreshTest, ContextCreatedForTheRefreshIsGoneAfterIt)
{
    ManualHost host({kExtraShort}, {}, 1);
    ASSERT_EQ(RefreshManualAE(&host.rec), 0);
    EXPECT_EQ(g_pQelvoAe, nullptr);
    // Captures need a new initialisation.
    CommonInParamT common{};
    std::unique_ptr<FrameInParamT> frame(new FrameInParamT());
    frame->iso = 100;
    frame->expoTime = 10000;
    AeOutputData out{};
    EXPECT_EQ(SetFrameExpo(&common, frame.get(), &out), -1);
}

TEST_F(RefreshTest, ExistingContextIsUsedWithoutReloadAndDestroyed)
{
    ManualHost host({kExtraShort}, {}, 1);
    ASSERT_EQ(InitQelvoAEAlgo(host.tuning.Path()), 0);
    // This path cannot be loaded, so the refresh can succeed only by using the context that is
    // already there.
    std::strncpy(host.rec.configPath, "/nonexistent/tuning.xml", sizeof(host.rec.configPath) - 1);
    EXPECT_EQ(RefreshManualAE(&host.rec), 0);
    EXPECT_EQ(host.Frames(), std::vector<Frame>{kExtraShortOut});
    EXPECT_EQ(g_pQelvoAe, nullptr);
}

TEST_F(RefreshTest, UnloadableTuningFileFailsBeforeAnyWrite)
{
    ManualHost host({kExtraShort}, {}, 1);
    std::strncpy(host.rec.configPath, "/nonexistent/tuning.xml", sizeof(host.rec.configPath) - 1);
    LogCapture cap;
    EXPECT_EQ(RefreshManualAE(&host.rec), -1);
    EXPECT_EQ(cap.Count("run func fail", kError), 1);
    // The context is set up before the arrays are touched, so a failed load leaves the host's
    // input intact.
    EXPECT_EQ(host.Frames(), std::vector<Frame>{kExtraShort});
    EXPECT_EQ(g_pQelvoAe, nullptr);

    // A path filling the whole array without a terminator is not read past its end.
    std::memset(host.rec.configPath, 'a', sizeof(host.rec.configPath));
    // A failed load also leaves no context behind, so this second call has to try its own path
    // instead of reusing anything from the first.
    EXPECT_EQ(RefreshManualAE(&host.rec), -1);
    EXPECT_EQ(g_pQelvoAe, nullptr);
}

// The tuning loads before the null pointer is refused, so the context survives the failure. It
// holds only the reduced parameter set, and a later refresh would use it without reloading;
// TearDown removes it here.
TEST_F(RefreshTest, RefusedRecordKeepsTheReducedContext)
{
    ManualHost host({kExtraShort}, {}, 1);
    host.rec.evArray = nullptr;
    ASSERT_EQ(RefreshManualAE(&host.rec), -1);
    ASSERT_NE(g_pQelvoAe, nullptr);
    EXPECT_EQ(g_pQelvoAe->mParamLoadMode, 0);
    EXPECT_EQ(g_pQelvoAe->ProductName, 0); // not part of the reduced load
    EXPECT_EQ(g_pQelvoAe->aeMinISO, 50);
}

} // namespace

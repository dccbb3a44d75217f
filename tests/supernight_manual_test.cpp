// SuperNight manual ISO, manual total exposure, both, and tripod reshaping of the frame list.
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "QelvoAeSuperNight.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

struct Entry {
    int32_t evComp;
    int32_t iso;
    int32_t expoTime;
};

bool operator==(const Entry& a, const Entry& b)
{
    return a.evComp == b.evComp && a.iso == b.iso && a.expoTime == b.expoTime;
}

std::ostream& operator<<(std::ostream& os, const Entry& e)
{
    return os << "{ev " << e.evComp << ", iso " << e.iso << ", expo " << e.expoTime << "}";
}

// A context with aeMinISO 50, maxISO 3200 and expoMin 10 us, and a frame list set by hand.
class ManualTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ctx.Ok());
        std::memset(&out, 0, sizeof(out));
        ae().aeMinISO = 50;
        ae().mISP.maxISO = 3200;
        ae().mISP.expoMin = 10;
    }
    QelvoAe& ae()
    {
        return ctx.Ctx();
    }
    void SetList(std::initializer_list<Entry> entries)
    {
        std::memset(out.superNightFrames, 0, sizeof(out.superNightFrames));
        count = 0;
        for (const Entry& e : entries) {
            out.superNightFrames[count++] = {e.evComp, e.iso, e.expoTime};
        }
    }
    std::vector<Entry> List(int n) const
    {
        std::vector<Entry> v;
        for (int i = 0; i < n; ++i) {
            const SuperNightFrameT& f = out.superNightFrames[i];
            v.push_back({f.evComp, f.iso, f.expoTime});
        }
        return v;
    }

    LocalContext ctx;
    FramePlan out;
    int32_t count = 0;
};

// ---------------------------------------------------------------- manual ISO

TEST_F(ManualTest, ManualIsoKeepsEachProductAndDarkerFramesLowerTheIso)
{
    SetList({{0, 3200, 100000}, {-2000, 3200, 100000}, {0, 1600, 1500000}, {-3000, 100, 1000}, {1000, 800, 50000}});
    ProcessIsoManual(ctx.Ctx(), out, count, 800);
    EXPECT_EQ(count, 5);
    const std::vector<Entry> want = {
        {0, 800, 400000},      // the worked example
        {-2000, 200, 1600000}, // darker: ISO 800 / 4, the product kept by the exposure
        {0, 800, 2000000},     // would need 3 s: held at two seconds
        {-3000, 100, 1000},    // 800 / 8 = 100
        {1000, 800, 50000},    // brighter frames take the manual ISO as they are
    };
    EXPECT_EQ(List(5), want);
}

TEST_F(ManualTest, ManualIsoLimits)
{
    // Darker by 6 EV: ISO 12.5 is raised to aeMinISO; a tiny product is held at expoMin.
    SetList({{0, 100, 20000}, {-6000, 100, 20000}, {0, 1, 1}});
    ProcessIsoManual(ctx.Ctx(), out, count, 800);
    const std::vector<Entry> want = {{0, 800, 2500}, {-6000, 50, 40000}, {0, 800, 10}};
    EXPECT_EQ(List(3), want);
    // A manual ISO above the sensor's maximum is the user's choice and is kept.
    SetList({{0, 3200, 100000}});
    ProcessIsoManual(ctx.Ctx(), out, count, 12800);
    EXPECT_EQ(List(1), (std::vector<Entry>{{0, 12800, 25000}}));
    // A negative ISO is no request: the list stays.
    SetList({{0, 3200, 100000}});
    LogCapture cap;
    ProcessIsoManual(ctx.Ctx(), out, count, -400);
    EXPECT_EQ(List(1), (std::vector<Entry>{{0, 3200, 100000}}));
    EXPECT_EQ(cap.Count("manual iso(-400) is not positive, frame list unchanged", LOG_WARN), 1);
}

// ---------------------------------------------------------------- manual total exposure

TEST_F(ManualTest, ManualExposureKeepsTheRatiosWhileTheLongestFrameFits)
{
    SetList({{0, 800, 100000}, {0, 800, 100000}, {1000, 800, 200000}, {2000, 800, 400000}});
    LogCapture cap;
    ProcessExpoManual(ctx.Ctx(), out, count, 4000000);
    const std::vector<Entry> want = {{0, 800, 500000}, {0, 800, 500000}, {1000, 800, 1000000}, {2000, 800, 2000000}};
    EXPECT_EQ(List(4), want);
    EXPECT_EQ(cap.Count("keep SNL ratio no change, total expotime=800000, ratio=5.00", LOG_INFO), 1);
}

TEST_F(ManualTest, ManualExposureBeyondTheLastFrameSpreadsEvenly)
{
    // Four frames: 4100000 / 4 fits two seconds, so the four frames share it equally.
    SetList({{0, 800, 100000}, {0, 800, 100000}, {1000, 800, 200000}, {2000, 800, 400000}});
    ProcessExpoManual(ctx.Ctx(), out, count, 4100000);
    EXPECT_EQ(count, 4);
    const std::vector<Entry> fourEqual = {
        {0, 78, 1025000}, {0, 78, 1025000}, {1000, 156, 1025000}, {2000, 312, 1025000}, {0, 0, 0}};
    EXPECT_EQ(List(5), fourEqual);

    // 40000000 / 4 exceeds two seconds: sixteen frames of 2000000 us; the first four keep
    // their own products in the ISO, the twelve added ones use entry 0's.
    SetList({{0, 800, 100000}, {0, 800, 100000}, {1000, 800, 200000}, {2000, 800, 400000}});
    ProcessExpoManual(ctx.Ctx(), out, count, 40000000);
    EXPECT_EQ(count, 4) << "the held count is not changed";
    std::vector<Entry> sixteen = {{0, 50, 2000000}, {0, 50, 2000000}, {1000, 80, 2000000}, {2000, 160, 2000000}};
    sixteen.resize(16, Entry{0, 50, 2000000});
    EXPECT_EQ(List(16), sixteen);
}

TEST_F(ManualTest, ManualExposureAtAndPastTheTwoSecondLimits)
{
    // The longest frame is held to two seconds wherever it stands in the list. Ratio 20000000 /
    // 1000010 would give entry 0 19999800 us (the short last entry used to be the only one
    // tested, and let it through); 20000000 / 2 is more than two seconds a frame, so sixteen
    // frames of 20000000 / 16 = 1250000 us share the total, each at the ISO of its own product
    // (entry 1's 1000 gives ISO 0, raised to aeMinISO), the added ones at entry 0's.
    SetList({{0, 3200, 1000000}, {0, 100, 10}});
    ProcessExpoManual(ctx.Ctx(), out, count, 20000000);
    EXPECT_EQ(count, 2);
    std::vector<Entry> sixteen = {{0, 2560, 1250000}, {0, 50, 1250000}};
    sixteen.resize(16, Entry{0, 2560, 1250000});
    EXPECT_EQ(List(16), sixteen);
    // A list that does not end with its longest frame: ratio 5000000 / 700000 would give entry 0
    // 2857142 us, so the four frames share 5000000 equally (1250000 us fits two seconds).
    SetList({{2000, 800, 400000}, {0, 800, 100000}, {0, 800, 100000}, {-1000, 800, 100000}});
    ProcessExpoManual(ctx.Ctx(), out, count, 5000000);
    EXPECT_EQ(List(5), (std::vector<Entry>{
                           {2000, 256, 1250000}, {0, 64, 1250000}, {0, 64, 1250000}, {-1000, 64, 1250000}, {0, 0, 0}}));
    // Within two seconds the ratios stay, whichever frame is the longest.
    SetList({{2000, 800, 400000}, {0, 800, 100000}});
    ProcessExpoManual(ctx.Ctx(), out, count, 1000000);
    EXPECT_EQ(List(2), (std::vector<Entry>{{2000, 800, 800000}, {0, 800, 200000}}));
    // 4000000 over two frames is exactly two seconds each: the count stays.
    SetList({{0, 3200, 1000000}, {1000, 3200, 2000000}});
    ProcessExpoManual(ctx.Ctx(), out, count, 4000000);
    EXPECT_EQ(List(3), (std::vector<Entry>{{0, 1600, 2000000}, {1000, 3200, 2000000}, {0, 0, 0}}));
    // 4400000 over two frames is more: sixteen frames of 4400000 / 16, their ISO capped at maxISO.
    SetList({{0, 3200, 1000000}, {1000, 3200, 3000000}});
    ProcessExpoManual(ctx.Ctx(), out, count, 4400000);
    std::vector<Entry> want = {{0, 3200, 275000}, {1000, 3200, 275000}};
    want.resize(16, Entry{0, 3200, 275000});
    EXPECT_EQ(List(16), want);
}

TEST_F(ManualTest, ManualExposureOverNothingChangesNothing)
{
    LogCapture cap;
    ProcessExpoManual(ctx.Ctx(), out, count, 4000000); // an empty list: sum 0
    for (const SuperNightFrameT& f : out.superNightFrames) {
        EXPECT_EQ(f.iso, 0);
        EXPECT_EQ(f.expoTime, 0);
    }
    EXPECT_EQ(cap.Count("exposure sum(0) is not positive, frame list unchanged", LOG_WARN), 1);
    SetList({{0, 800, 100000}});
    ProcessExpoManual(ctx.Ctx(), out, count, -4000000);
    EXPECT_EQ(List(1), (std::vector<Entry>{{0, 800, 100000}}));
}

// ---------------------------------------------------------------- manual ISO and exposure

TEST_F(ManualTest, ManualIsoAndExposureTogether)
{
    // 40000000 over four frames is more than two seconds each: sixteen frames of two seconds.
    SetList({{0, 800, 100000}, {-1000, 800, 50000}, {0, 800, 100000}, {1000, 800, 200000}});
    LogCapture cap;
    ProcessIsoExpoManual(ctx.Ctx(), out, count, 400, 40000000);
    EXPECT_EQ(count, 16);
    // ratio = 2000000 x 400 / (800 x 100000) = 10; frames with an EV keep it: 10 x P / 400.
    std::vector<Entry> want = {{0, 400, 2000000}, {-1000, 400, 1000000}, {0, 400, 2000000}, {1000, 400, 2000000}};
    want.resize(16, Entry{0, 400, 2000000});
    EXPECT_EQ(List(16), want);
    EXPECT_EQ(cap.Count("manual/origin ratio=10.00", LOG_DEBUG), 1);

    // Within two seconds a frame: the count stays.
    SetList({{0, 800, 100000}, {-1000, 800, 50000}, {0, 800, 100000}});
    ProcessIsoExpoManual(ctx.Ctx(), out, count, 1600, 600000);
    EXPECT_EQ(count, 3);
    // ratio = 200000 x 1600 / 80000000 = 4: the EV frame gets 4 x 40000000 / 1600 = 100000.
    EXPECT_EQ(List(4), (std::vector<Entry>{{0, 1600, 200000}, {-1000, 1600, 100000}, {0, 1600, 200000}, {0, 0, 0}}));
}

TEST_F(ManualTest, ManualIsoAndExposureWithoutReferenceChangesNothing)
{
    LogCapture cap;
    ProcessIsoExpoManual(ctx.Ctx(), out, count, 400, 40000000);
    EXPECT_EQ(count, 0);
    for (const SuperNightFrameT& f : out.superNightFrames) {
        EXPECT_EQ(f.iso, 0);
        EXPECT_EQ(f.expoTime, 0);
    }
    EXPECT_EQ(cap.Count("reference product(0) is not positive, frame list unchanged", LOG_WARN), 1);
    SetList({{0, 800, 100000}});
    ProcessIsoExpoManual(ctx.Ctx(), out, count, 400, 0);
    ProcessIsoExpoManual(ctx.Ctx(), out, count, -1, 1000000);
    EXPECT_EQ(List(1), (std::vector<Entry>{{0, 800, 100000}}));
}

// ---------------------------------------------------------------- tripod

TEST_F(ManualTest, TripodTradesIsoForExposure)
{
    SetList({{0, 1600, 500000}, {0, 800, 100000}, {0, 3200, 10000}});
    ProcessTripod(ctx.Ctx(), out, count);
    const std::vector<Entry> want = {
        {0, 400, 2000000}, // ISO 100 would need 8 s: ISO 400 for exactly two seconds
        {0, 100, 800000},  // within two seconds at ISO 100
        {0, 400, 80000},   // the last frame takes entry 0's new ISO
    };
    EXPECT_EQ(List(3), want);
}

TEST_F(ManualTest, TripodAtLowIsoOrWithOneFrame)
{
    SetList({{0, 100, 500000}, {0, 800, 100000}});
    LogCapture cap;
    ProcessTripod(ctx.Ctx(), out, count);
    EXPECT_EQ(List(2), (std::vector<Entry>{{0, 100, 500000}, {0, 800, 100000}}));
    EXPECT_EQ(cap.Count("current iso(100) <= 100, need to do nothing.", LOG_DEBUG), 1);
    // A single frame is also the last: it keeps its own ISO.
    SetList({{0, 1600, 500000}});
    ProcessTripod(ctx.Ctx(), out, count);
    EXPECT_EQ(List(1), (std::vector<Entry>{{0, 1600, 500000}}));
    // An empty list has reference ISO 0.
    SetList({});
    ProcessTripod(ctx.Ctx(), out, count);
    EXPECT_EQ(out.superNightFrames[0].iso, 0);
}

} // namespace

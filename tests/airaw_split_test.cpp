// EV-to-ISO/time split, banding correction, presets and final checks of the AIRAW path.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame_record.h"
#include "QelvoAeAiraw.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "log_capture.h"
#include "split_context.h"

namespace {

using qae_test::Expo;
using qae_test::Of;
using qae_test::Put;

// A long frame computed by GetLongFrameExpo from a base exposure, a normal-frame time, the
// slot's EV (whole EVs), a time limit and the clip reference.
struct LongCase {
    const char* name;
    int32_t baseIso;
    int32_t baseExpo;
    // Time of the already computed normal frame, a lower bound for the AIRAW long frame. With 20
    // ms at 0.5 EV the target is 28 284 us; a normal frame of 40 ms pushes the time up and the ISO
    // down, and 70 x 40 406 keeps the product of 100 x 28 284.
    int32_t normalExpo;
    // In whole EV, unlike evComp, which counts thousandths.
    float ev;
    int32_t timeMax;
    // Main exposure time subtracted from LongExpoClip to find the time left for the long frame. It
    // is read only when the clip is on and the capture is staggered.
    int32_t clipRef;
    std::function<void(QelvoAe&)> setup;
    int32_t iso;
    int32_t expo;
};

// A context with a capture's ISP snapshot and base exposure set by hand.
class SplitTest : public ::testing::Test {
protected:
    // Every test starts from the state Fresh builds. Tests that loop over a table call Fresh again
    // per case, so a flag set by one case's setup cannot reach the next.
    void SetUp() override
    {
        Fresh();
    }

    // A new context and a cleared output record: table-driven tests start every case here.
    void Fresh()
    {
        ctx_.reset();
        ctx_ = std::make_unique<LocalContext>();
        ASSERT_TRUE(ctx_->Ok());
        ae = &ctx_->Ctx();
        std::memset(&out, 0, sizeof(out));
        qae_test::PrepareSingleAirawSplit(*ae);
        SetBase(100, 20000);
    }

    // ISP exposure and base exposure of the main camera.
    void SetBase(int32_t iso, int32_t expo)
    {
        ae->mISP.iso = iso;
        ae->mISP.expoTime = expo;
        ae->mAeShort.isoMain = iso;
        ae->mAeShort.expoMain = expo;
    }
    void SetSub(int32_t iso, int32_t expo)
    {
        ae->mISP.isoSub = iso;
        ae->mISP.expoSub = expo;
        ae->mAeShort.isoSub = iso;
        ae->mAeShort.expoSub = expo;
    }
    void SetEvs(const int32_t (&evs)[5])
    {
        for (int32_t i = 0; i < 5; ++i) {
            out.mainFrames[i].frameType = i;
            out.mainFrames[i].evComp = evs[i];
        }
    }
    void ExpectLongFrames(const std::vector<LongCase>& cases)
    {
        for (const LongCase& c : cases) {
            SCOPED_TRACE(c.name);
            Fresh();
            SetBase(c.baseIso, c.baseExpo);
            c.setup(*ae);
            out.mainFrames[NORMAL_FRAME].expoTime = c.normalExpo;
            SplitLimits limits = SplitLimitsOf(*ae);
            limits.longFrmTimeMax = c.timeMax;
            GetLongFrameExpo(*ae, out, limits, c.ev, c.clipRef);
            EXPECT_EQ(out.mainFrames[LONG_FRAME].iso, c.iso);
            EXPECT_EQ(out.mainFrames[LONG_FRAME].expoTime, c.expo);
        }
    }

    std::unique_ptr<LocalContext> ctx_;
    QelvoAe* ae = nullptr;
    FramePlan out;
};

// ---------------------------------------------------------------- GetMEFExpoAndISO

struct SplitCase {
    const char* name;
    int32_t baseIso;
    int32_t baseExpo;
    // Index of the one frame under test, also its expected frame type. The other four slots are
    // requested at 0 EV.
    int32_t slot;
    // Requested EV in thousandths; the EV in expected is the one recomputed after clamping and
    // alignment and often differs from it.
    int32_t ev;
    // Runs after Fresh and SetBase, so a case may override the base or sub exposure as well as set
    // flags.
    std::function<void(QelvoAe&)> setup;
    Expo expected;
};

TEST_F(SplitTest, SplitsEachFrameEvIntoIsoAndTime)
{
    auto none = [](QelvoAe&) {};
    const std::vector<SplitCase> cases = {
        // gain down to aeMinISO, time takes the rest; below one period, so not aligned
        {"extra-short -3 EV", 100, 10000, 1, -3000, none, {50, 2500, -3000}},
        // time 160 ms >= 33 ms -> 33 ms at ISO 484, then 33 057 us aligned to 30 ms
        {"long 3 EV", 100, 20000, 4, 3000, none, {484, 30000, 2860}},
        {"long 4.5 EV clamped to 3 EV", 100, 20000, 4, 4500, none, {484, 30000, 2860}},
        {"long with face add EV at most 1 EV",
         100,
         20000,
         4,
         4500,
         [](QelvoAe& a) { a.addEvFlag = true; },
         {121, 30000, 860}},
        {"dual-camera snapshot keeps at least 2 EV",
         100,
         20000,
         4,
         4500,
         [](QelvoAe& a) {
             a.addEvFlag = true;
             a.mISP.snapShotMode = SNAP_AIRAW_FOV;
         },
         {242, 30000, 1860}},
        {"red protection: Lite long EV",
         100,
         20000,
         4,
         3000,
         [](QelvoAe& a) { a.redProtect = true; },
         {100, 30000, 585}},
        // base ISO 75 or less: only the long frame is aligned
        {"low base ISO, extra-short not aligned", 70, 15000, 1, -500, none, {50, 14849, -500}},
        {"low base ISO, long aligned", 70, 15000, 4, 2000, none, {127, 30000, 1859}},
        // long-frame ISO cap
        {"default cap 6 x base ISO", 200, 20000, 4, 3000, none, {969, 30000, 2861}},
        {"CameraID 2 caps at AGain", 200, 20000, 4, 3000, [](QelvoAe& a) { a.CameraID = 2; }, {800, 40000, 3000}},
        {"MainR caps at AGain",
         200,
         20000,
         4,
         3000,
         [](QelvoAe& a) { std::strcpy(a.mISP.frameInfoMode, "airawMainR"); },
         {800, 40000, 3000}},
        {"HighRes caps at AGain",
         200,
         20000,
         4,
         3000,
         [](QelvoAe& a) { std::strcpy(a.mISP.frameInfoMode, "airawHighRes"); },
         {800, 40000, 3000}},
        // brighter frame of another type: time only, up to MEFNorFrmTimeMain
        {"brighter short frame limited to 60 ms", 100, 20000, 2, 2000, none, {100, 60000, 1585}},
        {"normal-frame limit clamped up to 60 ms",
         100,
         20000,
         2,
         2000,
         [](QelvoAe& a) { a.MEFNorFrmTimeMain = 30000; },
         {100, 60000, 1585}},
        {"normal-frame limit clamped down to 100 ms",
         100,
         20000,
         2,
         3000,
         [](QelvoAe& a) { a.MEFNorFrmTimeMain = 150000; },
         {100, 100000, 2322}},
        // flicker alignment: nearest period, or rounded down on red over-exposure
        {"36 ms aligned to nearest 40 ms", 100, 18000, 2, 1000, none, {100, 40000, 1152}},
        {"36 ms rounded down with red over-exposure",
         100,
         18000,
         2,
         1000,
         [](QelvoAe& a) { a.overExpoR = 2; },
         {100, 30000, 737}},
        {"rounding flag off: nearest",
         100,
         18000,
         2,
         1000,
         [](QelvoAe& a) {
             a.overExpoR = 2;
             a.RedOverExpoRoundFlag = 0;
         },
         {100, 40000, 1152}},
        // 30 ms -> 33 333 us at 120 Hz; the extra-short frame keeps its brightness by gain
        {"extra-short at 60 Hz mains",
         400,
         30000,
         1,
         -1000,
         [](QelvoAe& a) { a.mISP.bandingStep = 1; },
         {180, 33333, -1000}},
        {"extra-short at 50 Hz already aligned", 400, 30000, 1, -1000, none, {200, 30000, -1000}},
        {"red over-exposure: extra-short not aligned",
         400,
         30000,
         1,
         -1000,
         [](QelvoAe& a) {
             a.mISP.bandingStep = 1;
             a.overExpoR = 1;
         },
         {200, 30000, -1000}},
        // stagger: the short frame is the sensor's sub frame, never aligned
        {"stagger short frame",
         100,
         20000,
         2,
         -2000,
         [](QelvoAe& a) {
             a.mISP.stagger = 1;
             a.mAeShort.isoSub = 200;
             a.mAeShort.expoSub = 15000;
         },
         {200, 15000, 585}},
        {"stagger in preview short frame",
         100,
         20000,
         2,
         -2000,
         [](QelvoAe& a) {
             a.staggerInPreview = 1;
             a.mAeShort.isoSub = 200;
             a.mAeShort.expoSub = 15000;
         },
         {200, 15000, 585}},
        {"nozslshdr caps the stagger short ISO",
         100,
         20000,
         2,
         -2000,
         [](QelvoAe& a) {
             a.mISP.stagger = 1;
             a.mAeShort.isoSub = 1000;
             a.mAeShort.expoSub = 15000;
             a.StaggerShortDecreaseExpo = 4;
             std::strcpy(a.mISP.frameInfo, "nozslshdr");
         },
         {800, 15000, 2585}},
        {"nozslshdr with torch: no cap",
         100,
         20000,
         2,
         -2000,
         [](QelvoAe& a) {
             a.mISP.stagger = 1;
             a.mISP.torch = 1;
             a.mAeShort.isoSub = 1000;
             a.mAeShort.expoSub = 15000;
             a.StaggerShortDecreaseExpo = 4;
             std::strcpy(a.mISP.frameInfo, "nozslshdr");
         },
         {1000, 15000, 2907}},
        {"stagger long EV clamped up to 0",
         100,
         20000,
         4,
         -500,
         [](QelvoAe& a) { a.mISP.stagger = 1; },
         {100, 20000, 0}},
        {"stagger long EV clamped to EvLongShdrMax",
         100,
         20000,
         4,
         4500,
         [](QelvoAe& a) {
             a.mISP.stagger = 1;
             a.EvLongShdrMax = 1000;
         },
         {121, 30000, 860}},
        // pre-Ellip: no alignment at all
        {"pre-Ellip: extra-short not aligned",
         400,
         30000,
         1,
         -1000,
         [](QelvoAe& a) {
             a.ellipState = ELLIP_STATE_PRE;
             a.mISP.bandingStep = 1;
         },
         {200, 30000, -1000}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SetBase(c.baseIso, c.baseExpo);
        c.setup(*ae);
        int32_t evs[5] = {0, 0, 0, 0, 0};
        evs[c.slot] = c.ev;
        SetEvs(evs);
        GetMEFExpoAndISO(*ae, out, SplitLimitsOf(*ae));
        EXPECT_EQ(Of(out.mainFrames[c.slot]), c.expected);
        EXPECT_EQ(out.mainFrames[c.slot].frameType, c.slot);
    }
}

TEST_F(SplitTest, PreviewAndNormalFramesTakeTheirReferenceExposures)
{
    // A base exposure other than the ISP's (as after the night lengthening): the preview keeps the ISP's.
    ae->mISP.iso = 120;
    ae->mISP.expoTime = 25000;
    SetEvs({0, -3000, -3000, 0, 3000});
    GetMEFExpoAndISO(*ae, out, SplitLimitsOf(*ae));
    EXPECT_EQ(Of(out.mainFrames[0]), (Expo{120, 25000, 585}));
    EXPECT_EQ(Of(out.mainFrames[3]), (Expo{100, 20000, 0}));
    // the long frame is computed after the normal frame and reads its time
    EXPECT_EQ(Of(out.mainFrames[4]), (Expo{484, 30000, 2860}));
    EXPECT_EQ(out.mainFrames[5].frameType, 0);
    EXPECT_EQ(out.mainFrames[5].iso, 0);
}

TEST_F(SplitTest, SplitLogsEveryFrame)
{
    LogCapture cap;
    SetEvs({0, -3000, -3000, 0, 3000});
    GetMEFExpoAndISO(*ae, out, SplitLimitsOf(*ae));
    EXPECT_EQ(cap.Count("frame type: 1, ev:-3.000, evComp:-3000, isoOut:  50, expoOut:  5000", 3), 1);
    EXPECT_EQ(cap.Count("frame type: 4, ev: 3.000, evComp: 2860, isoOut: 484, expoOut: 30000", 3), 1);
    EXPECT_EQ(cap.CountContaining("frame type:"), 5);
}

// ---------------------------------------------------------------- long frame

TEST_F(SplitTest, LongFrameTimeLimitByMode)
{
    ae->OzMoonLongFrmTimeMax = 111111;
    ae->sNightLongFrmTimeMax = 222222;
    ae->PreEllipLongFrmMax = 333333;
    ae->SportsCapLongFrmTimeHigh = 44444;
    ae->SportsCapLongFrmTimeMid = 55555;
    ae->MEFLongFrmTimeMax = 666666;
    ae->HighLightLvThreshold = 80;
    struct Case {
        int32_t snap;
        uint8_t ellipState;
        bool sports;
        int32_t lv;
        int32_t expected;
    };
    const Case cases[] = {
        {SNAP_OZ_MOON, ELLIP_STATE_PRE, true, 100, 111111},     // OZ_MOON wins over everything
        {SNAP_SUPER_NIGHT, ELLIP_STATE_PRE, true, 100, 222222}, // SUPER_NIGHT next
        {SNAP_AIRAW, ELLIP_STATE_PRE, true, 100, 333333},       // pre-Ellip before sports
        {SNAP_AIRAW, ELLIP_STATE_NONE, true, 81, 44444},
        {SNAP_AIRAW, ELLIP_STATE_NONE, true, 80, 55555},
        {SNAP_AIRAW, ELLIP_STATE_FULL, false, 100, 666666},
        {SNAP_OZ_MOON_DAY, ELLIP_STATE_NONE, false, 100, 666666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "snap " << c.snap << " ellip " << int(c.ellipState) << " lv " << c.lv);
        ae->mISP.snapShotMode = c.snap;
        ae->ellipState = c.ellipState;
        ae->mISP.isSportsCap = c.sports;
        ae->mISP.aeLV = c.lv;
        EXPECT_EQ(GetMefLongFrmTimeMax(*ae), c.expected);
    }
}

TEST_F(SplitTest, LongFrameModeBranchesAndGainRule)
{
    auto none = [](QelvoAe&) {};
    const std::vector<LongCase> cases = {
        {"moon limited", 100, 100000, 100000, 3.0f, 250000, 100000,
         [](QelvoAe& a) { a.mISP.snapShotMode = SNAP_OZ_MOON; }, 100, 250000},
        {"moon on a tripod: up to 1 s", 100, 100000, 100000, 3.0f, 250000, 100000,
         [](QelvoAe& a) {
             a.mISP.snapShotMode = SNAP_OZ_MOON;
             a.tripod = 1;
         },
         100, 800000},
        {"moon on a tripod, 4 EV: 1 s", 100, 100000, 100000, 4.0f, 250000, 100000,
         [](QelvoAe& a) {
             a.mISP.snapShotMode = SNAP_OZ_MOON;
             a.tripod = 1;
         },
         100, 1000000},
        {"super night upper bound", 100, 100000, 100000, 3.0f, 500000, 100000,
         [](QelvoAe& a) { a.mISP.snapShotMode = SNAP_SUPER_NIGHT; }, 100, 500000},
        {"super night lower bound", 100, 100000, 100000, -4.0f, 500000, 100000,
         [](QelvoAe& a) {
             a.mISP.snapShotMode = SNAP_SUPER_NIGHT;
             a.mISP.expoMin = 10000;
         },
         100, 10000},
        // pre-Ellip ignores the slot EV: base x 2^PreEllipLongFrameEv
        {"pre-Ellip", 100, 50000, 50000, 3.0f, 300000, 50000, [](QelvoAe& a) { a.ellipState = ELLIP_STATE_PRE; }, 100,
         200000},
        {"pre-Ellip limited", 100, 100000, 100000, 0.5f, 300000, 100000,
         [](QelvoAe& a) { a.ellipState = ELLIP_STATE_PRE; }, 100, 300000},
        {"pre-Ellip bokeh beyond the sync limit", 100, 50000, 50000, 3.0f, 300000, 50000,
         [](QelvoAe& a) {
             a.ellipState = ELLIP_STATE_PRE;
             a.mISP.isBokeh = true;
             a.mSyncMaxExpo = 150000;
             a.ellipLeft = 575000;
         },
         100, 585000},
        {"pre-Ellip bokeh within the sync limit", 100, 50000, 50000, 3.0f, 300000, 50000,
         [](QelvoAe& a) {
             a.ellipState = ELLIP_STATE_PRE;
             a.mISP.isBokeh = true;
             a.mSyncMaxExpo = 200000;
             a.ellipLeft = 575000;
         },
         100, 200000},
        // AIRAW: never shorter than the normal frame, then the gain rule from 33 ms on
        {"never shorter than the normal frame", 100, 20000, 40000, 0.5f, 250000, 20000, none, 70, 40406},
        {"below 33 ms: time only", 100, 20000, 20000, 0.5f, 250000, 20000, none, 100, 28284},
        {"base ISO at the cap: time only", 800, 20000, 20000, 3.0f, 250000, 20000, [](QelvoAe& a) { a.CameraID = 2; },
         800, 160000},
        {"gain rule", 100, 20000, 20000, 3.0f, 250000, 20000, none, 484, 33057},
        {"time limit below 33 ms: no gain", 100, 20000, 20000, 3.0f, 30000, 20000, none, 100, 30000},
        // a time of exactly 33 ms takes the gain: ISO 16e6 / 33000 = 484, 16e6 / 484 held at the limit
        {"time limit exactly 33 ms: gain", 100, 20000, 20000, 3.0f, 33000, 20000, none, 484, 33000},
        // stagger clip against the ISP main time
        {"stagger clip", 100, 20000, 20000, 3.0f, 250000, 180000,
         [](QelvoAe& a) {
             a.IslongExpoClip = 1;
             a.mISP.stagger = 1;
         },
         484, 20000},
        {"stagger clip with room left", 100, 20000, 20000, 3.0f, 250000, 150000,
         [](QelvoAe& a) {
             a.IslongExpoClip = 1;
             a.staggerInPreview = 1;
         },
         484, 33057},
        {"clip only in stagger captures", 100, 20000, 20000, 3.0f, 250000, 180000,
         [](QelvoAe& a) { a.IslongExpoClip = 1; }, 484, 33057},
        {"clip with no room left stays positive", 100, 20000, 20000, 3.0f, 250000, 250000,
         [](QelvoAe& a) {
             a.IslongExpoClip = 1;
             a.mISP.stagger = 1;
         },
         484, 1},
    };
    ExpectLongFrames(cases);
}

// A long-frame limit below the normal exposure caps the long frame at the normal exposure in
// every branch; before, the limit won and the long frame came out darker than the normal one.
TEST_F(SplitTest, LongFrameLimitBelowTheNormalFrameCapsAtTheNormalFrame)
{
    auto none = [](QelvoAe&) {};
    auto moonOnTripod = [](QelvoAe& a) {
        a.mISP.snapShotMode = SNAP_OZ_MOON;
        a.tripod = 1;
    };
    const std::vector<LongCase> cases = {
        // sports limit 30 ms under a 33 333 us normal frame: the cap is 33 333, which reaches
        // 33 ms, so the gain rule applies: ISO min(6 x 800, 1600), 8 x P / 1600 capped at 33 333
        {"AIRAW sports", 800, 33333, 33333, 3.0f, 30000, 33333, none, 1600, 33333},
        // base ISO at the ISO cap (tele, AGain 800): time only, the normal frame's 40 ms
        {"AIRAW at the ISO cap", 800, 40000, 40000, 3.0f, 30000, 40000, [](QelvoAe& a) { a.CameraID = 2; }, 800, 40000},
        {"moon", 1888, 400000, 400000, 3.0f, 250000, 400000, [](QelvoAe& a) { a.mISP.snapShotMode = SNAP_OZ_MOON; },
         1888, 400000},
        // a tripod lifts the moon limit to 1 s, still below a 1.2 s normal frame
        {"moon on a tripod", 100, 1200000, 1200000, 3.0f, 250000, 1200000, moonOnTripod, 100, 1200000},
        {"super night", 799, 600750, 600750, 3.0f, 500000, 600750,
         [](QelvoAe& a) { a.mISP.snapShotMode = SNAP_SUPER_NIGHT; }, 799, 600750},
        {"pre-Ellip", 100, 400000, 400000, 2.0f, 300000, 400000, [](QelvoAe& a) { a.ellipState = ELLIP_STATE_PRE; },
         100, 400000},
    };
    ExpectLongFrames(cases);
}

TEST_F(SplitTest, MoonCaptureSplitUsesItsTimeLimit)
{
    // Through the whole split: mode 10 reads OzMoonLongFrmTimeMax, a tripod lifts it to 1 s.
    ae->mISP.snapShotMode = SNAP_OZ_MOON;
    ae->OzMoonLongFrmTimeMax = 250000;
    SetBase(100, 100000);
    SetEvs({0, 0, 0, 0, 3000});
    GetMEFExpoAndISO(*ae, out, SplitLimitsOf(*ae));
    EXPECT_EQ(out.mainFrames[4].iso, 100);
    EXPECT_EQ(out.mainFrames[4].expoTime, 250000);
    ae->tripod = 1;
    SetEvs({0, 0, 0, 0, 3000});
    GetMEFExpoAndISO(*ae, out, SplitLimitsOf(*ae));
    EXPECT_EQ(out.mainFrames[4].expoTime, 800000);
}

TEST_F(SplitTest, WhichFramesAreAlignedToTheFlickerPeriod)
{
    struct Case {
        int32_t overExpoR;
        int32_t stagger;
        int32_t inPreview;
        int32_t isoMain;
        uint8_t ellipState;
        int32_t idx;
        bool expected;
    };
    const Case cases[] = {
        {0, 0, 0, 100, 1, 1, true},  {1, 0, 0, 100, 1, 1, false}, {1, 0, 0, 100, 1, 2, true},
        {0, 1, 0, 100, 1, 2, false}, {0, 0, 1, 100, 1, 2, false}, {0, 1, 0, 100, 1, 1, true},
        {0, 0, 0, 75, 1, 1, false},  {0, 0, 0, 75, 1, 3, false},  {0, 0, 0, 75, 1, 4, true},
        {0, 0, 0, 76, 1, 1, true},   {0, 0, 0, 100, 2, 4, false}, {0, 0, 0, 100, 0, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "overExpoR " << c.overExpoR << " stagger " << c.stagger << "/" << c.inPreview
                                        << " iso " << c.isoMain << " ellip " << int(c.ellipState) << " idx " << c.idx);
        ae->overExpoR = c.overExpoR;
        ae->mISP.stagger = c.stagger;
        ae->staggerInPreview = c.inPreview;
        ae->mAeShort.isoMain = c.isoMain;
        ae->ellipState = c.ellipState;
        EXPECT_EQ(JudgeNeedNormalizedExpo(*ae, SplitLimitsOf(*ae), c.idx), c.expected);
    }
}

// ---------------------------------------------------------------- dual camera

TEST_F(SplitTest, DualCameraSubFramesFollowTheMainEvs)
{
    ae->mAirawMode = AIRAW_DUAL;
    ae->mISP.snapShotMode = SNAP_AIRAW_FOV;
    SetSub(100, 60000);
    SetEvs({0, -3000, -3000, 0, 3000});
    ASSERT_EQ(GetFovExpoAndISO(*ae, out, SplitLimitsOf(*ae)), 0);
    EXPECT_EQ(Of(out.mainFrames[4]), (Expo{484, 30000, 2860}));
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(out.subFrames[i].frameType, i);
    }
    EXPECT_EQ(Of(out.subFrames[0]), (Expo{100, 60000, 0}));
    // ES: gain first down to aeMinISO, the time takes the rest
    EXPECT_EQ(Of(out.subFrames[1]), (Expo{50, 15000, -3000}));
    // the others: base ISO, time scaled by the main frame's recomputed EV, at most 400 ms
    EXPECT_EQ(Of(out.subFrames[2]), (Expo{100, 7500, -3000}));
    EXPECT_EQ(Of(out.subFrames[3]), (Expo{100, 60000, 0}));
    EXPECT_EQ(Of(out.subFrames[4]), (Expo{100, 400000, 2737}));
}

TEST_F(SplitTest, DualCameraSubEvIsRelativeToTheIspSubExposure)
{
    ae->mAirawMode = AIRAW_DUAL;
    ae->mISP.snapShotMode = SNAP_AIRAW_FOV;
    SetSub(200, 20000);
    ae->mAeShort.isoSub = 100; // a base differing from the ISP sub exposure
    SetEvs({0, 0, 0, 0, 3000});
    LogCapture cap;
    ASSERT_EQ(GetFovExpoAndISO(*ae, out, SplitLimitsOf(*ae)), 0);
    EXPECT_EQ(Of(out.subFrames[0]), (Expo{200, 20000, 0}));
    EXPECT_EQ(Of(out.subFrames[3]), (Expo{100, 20000, -1000}));
    EXPECT_TRUE(cap.Has("lvRatio=1.000000"));
    EXPECT_EQ(cap.CountContaining("Sub frame type:"), 5);
}

// ---------------------------------------------------------------- banding correction

struct BandingCase {
    const char* name;
    // Weight of the banding time in 1/256: 0 leaves the frame alone, 256 replaces its time fully,
    // and values between blend the two.
    int32_t bandingValue;
    int32_t step;
    int32_t normalIso;
    int32_t normalExpo;
    Expo es;
    Expo expected;
};

TEST_F(SplitTest, BandingBlendMovesTheExtraShortTimeTowardThePeriod)
{
    const BandingCase cases[] = {
        // full weight: 2.5 ms -> 10 ms, ISO floor limits the compensation
        {"full weight", 256, 0, 100, 20000, {100, 2500, -3000}, {50, 10000, -2000}},
        // (2 500 x 128 + 10 000 x 128) / 256 = 6 250, ISO 40 -> 50
        {"half weight", 128, 0, 100, 20000, {100, 2500, -3000}, {50, 6250, -2678}},
        {"60 Hz period", 256, 1, 100, 20000, {100, 2500, -3000}, {50, 8333, -2263}},
        {"banding time capped by the normal frame", 256, 0, 100, 6000, {100, 2500, -3000}, {50, 6000, -1000}},
        {"normal ISO 75 is not skipped", 256, 0, 75, 20000, {75, 12000, -737}, {75, 10000, -1000}},
        // (3 000 x 192 + 10 000 x 64) / 256 = 4 750; ISO 126 capped at the base ISO
        {"ISO ceiling is the base ISO", 64, 0, 100, 20000, {200, 3000, -1737}, {100, 4750, -2074}},
    };
    for (const BandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ae->mAeShort.isoMain = c.normalIso;
        ae->mISP.bandingStep = c.step;
        Put(out.mainFrames[3], 3, 0, c.normalIso, c.normalExpo);
        Put(out.mainFrames[1], 1, c.es.evComp, c.es.iso, c.es.expoTime);
        Put(out.mainFrames[2], 2, -1, 1, 1);
        ProcessBandingAiraw(*ae, out, 1, c.bandingValue);
        EXPECT_EQ(Of(out.mainFrames[1]), c.expected);
        // without stagger the short frame repeats the corrected extra-short frame
        EXPECT_EQ(Of(out.mainFrames[2]), c.expected);
        EXPECT_EQ(out.mainFrames[2].frameType, 2);
    }
}

TEST_F(SplitTest, BandingLeavesFramesAloneWhenNotNeeded)
{
    Put(out.mainFrames[3], 3, 0, 100, 20000);
    Put(out.mainFrames[1], 1, -3000, 100, 2500);
    Put(out.mainFrames[2], 2, -3000, 100, 2500);
    const FramePlan before = out;
    {
        LogCapture cap;
        ProcessBandingAiraw(*ae, out, 1, 0);
        EXPECT_TRUE(cap.Records().empty());
        EXPECT_EQ(std::memcmp(&before, &out, sizeof(out)), 0);
    }
    // a frame longer than one period at a normal ISO above 75
    Put(out.mainFrames[3], 3, 0, 80, 20000);
    Put(out.mainFrames[1], 1, -737, 80, 12000);
    const FramePlan skipped = out;
    LogCapture cap;
    ProcessBandingAiraw(*ae, out, 1, 256);
    EXPECT_EQ(cap.Count("frm[1].iso(80) != 75, no need banding process", 3), 1);
    EXPECT_EQ(std::memcmp(&skipped, &out, sizeof(out)), 0);
}

TEST_F(SplitTest, BandingKeepsTheStaggerShortFrame)
{
    ae->mISP.stagger = 1;
    Put(out.mainFrames[3], 3, 0, 100, 20000);
    Put(out.mainFrames[1], 1, -3000, 100, 2500);
    Put(out.mainFrames[2], 2, -1500, 300, 2357);
    LogCapture cap;
    ProcessBandingAiraw(*ae, out, 1, 256);
    EXPECT_EQ(Of(out.mainFrames[1]), (Expo{50, 10000, -2000}));
    EXPECT_EQ(Of(out.mainFrames[2]), (Expo{300, 2357, -1500}));
    EXPECT_EQ(cap.Count("bandingValue: 256, frmType: 1, expoBand: 10000, expoNew: 10000", 3), 1);
}

TEST_F(SplitTest, DualCameraBandingAlignsTheTwoCameras)
{
    ae->mAirawMode = AIRAW_DUAL;
    ae->mISP.stagger = 1; // the sub short frame is rewritten also in stagger captures
    SetSub(200, 20000);
    Put(out.mainFrames[3], 3, 0, 100, 20000);
    Put(out.mainFrames[1], 1, -3000, 100, 2500);
    Put(out.subFrames[3], 3, 0, 200, 20000);
    Put(out.subFrames[1], 1, -3000, 50, 10000);
    Put(out.subFrames[2], 2, -1, 1, 1);
    LogCapture cap;
    ProcessBandingAiraw(*ae, out, 1, 256);
    EXPECT_EQ(Of(out.mainFrames[1]), (Expo{50, 10000, -2000}));
    // sub blend leaves 50 x 10 000 (-3 EV); 1 EV below the master, so it is raised to -2 EV
    // within its normal frame's time; its EV is not updated here
    EXPECT_EQ(Of(out.subFrames[1]), (Expo{50, 20000, -3000}));
    EXPECT_EQ(Of(out.subFrames[2]), (Expo{50, 20000, -3000}));
    EXPECT_EQ(out.subFrames[2].frameType, 2);
    EXPECT_TRUE(cap.Has("Master ev(-2000), slave ev(-3000)"));
}

// The master is the main camera, the slave the sub camera. Their EVs go into evComp and must come
// back unchanged, since this step rewrites ISO and time only.
struct FovCase {
    const char* name;
    int32_t masterEv;
    int32_t slaveEv;
    Expo main;
    Expo sub;
};

TEST_F(SplitTest, MasterSlaveAlignmentRaisesTheDarkerCamera)
{
    const Expo mainStart{50, 5000, 0};
    const Expo subStart{60, 6000, 0};
    const FovCase cases[] = {
        {"99 apart: untouched", -1099, -1000, mainStart, subStart},
        {"99 apart the other way", -1000, -1099, mainStart, subStart},
        // sub normal 200 x 10 000 at -1 EV: ISO 100, 10 000 us
        {"slave darker by 100", -1000, -1100, mainStart, {100, 10000, 0}},
        // main normal 100 x 20 000 at -1 EV: ISO 50, 20 000 us
        {"master darker", -3000, -1000, {50, 20000, 0}, subStart},
        // +0.5 EV: ISO 141, time 20 059 limited to the normal frame's 20 000
        {"time bounded by the normal frame", -500, 500, {141, 20000, 0}, subStart},
        // -6 EV: ISO floor 50, time 625 raised to expoMin
        {"time bounded by expoMin", -8000, -6000, {50, 1000, 0}, subStart},
    };
    for (const FovCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ae->mISP.expoMin = 1000;
        Put(out.mainFrames[3], 3, 0, 100, 20000);
        Put(out.subFrames[3], 3, 0, 200, 10000);
        Put(out.mainFrames[1], 1, c.masterEv, mainStart.iso, mainStart.expoTime);
        Put(out.subFrames[1], 1, c.slaveEv, subStart.iso, subStart.expoTime);
        LogCapture cap;
        ProcessBandingAirawFov(*ae, out, 1);
        EXPECT_EQ(Of(out.mainFrames[1]), (Expo{c.main.iso, c.main.expoTime, c.masterEv}));
        EXPECT_EQ(Of(out.subFrames[1]), (Expo{c.sub.iso, c.sub.expoTime, c.slaveEv}));
        const bool close = c.masterEv - c.slaveEv < 100 && c.slaveEv - c.masterEv < 100;
        EXPECT_EQ(cap.Has("Master and slave is close, no need recalc iso/expo."), close);
    }
}

// ---------------------------------------------------------------- presets

struct PresetCase {
    const char* name;
    int32_t ispIso;
    int32_t ispExpo;
    int32_t expoMin;
    Expo frame;
    Expo expected;
};

TEST_F(SplitTest, PresetMovesFramesOffTheIspExposure)
{
    const PresetCase cases[] = {
        {"one ISO down", 100, 20000, 100, {100, 20000, -7}, {99, 20202, -7}},
        {"at aeMinISO: one ISO up", 50, 20000, 100, {50, 20000, 0}, {51, 19607, 0}},
        {"time not below expoMin", 50, 20000, 19700, {50, 20000, 0}, {51, 19700, 0}},
        {"other time: untouched", 100, 20000, 100, {100, 20001, 0}, {100, 20001, 0}},
        {"other ISO: untouched", 100, 20000, 100, {101, 20000, 0}, {101, 20000, 0}},
        // one step down would be ISO 0: one step up instead
        {"ISO 1", 1, 20000, 100, {1, 20000, 0}, {2, 10000, 0}},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ae->mISP.iso = c.ispIso;
        ae->mISP.expoTime = c.ispExpo;
        ae->mISP.expoMin = c.expoMin;
        Put(out.mainFrames[2], 2, c.frame.evComp, c.frame.iso, c.frame.expoTime);
        PresetISOExpoOut(*ae, out, 2);
        EXPECT_EQ(Of(out.mainFrames[2]), c.expected);
    }
}

TEST_F(SplitTest, PresetTreatsTheSubCameraOnlyInDualMode)
{
    ae->mISP.iso = 100;
    ae->mISP.expoTime = 20000;
    SetSub(300, 10000);
    ae->mISP.expoMinSub = 200;
    Put(out.subFrames[3], 3, 5, 300, 10000);
    PresetISOExpoOut(*ae, out, 3);
    EXPECT_EQ(Of(out.subFrames[3]), (Expo{300, 10000, 5}));

    ae->mAirawMode = AIRAW_DUAL;
    LogCapture cap;
    PresetISOExpoOut(*ae, out, 3);
    EXPECT_EQ(Of(out.subFrames[3]), (Expo{299, 10033, 5}));
    EXPECT_EQ(cap.Count("FrameTypeSub 3: evComp=5, iso=299, expoTime=10033", 3), 1);
}

TEST_F(SplitTest, PresetSwitchedOff)
{
    ae->isOpenExpoPreset = 0;
    Put(out.mainFrames[1], 1, 0, 100, 20000);
    LogCapture cap;
    for (int32_t i = 1; i <= 4; ++i) {
        PresetISOExpoOut(*ae, out, i);
    }
    EXPECT_EQ(Of(out.mainFrames[1]), (Expo{100, 20000, 0}));
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(cap.Count("FrameTpye" + std::to_string(i) + ": isOpenExpoPreset==0", 3), 1);
    }
}

// ---------------------------------------------------------------- final checks

TEST_F(SplitTest, FinalCheckRestatesEvsAgainstTheNormalFrame)
{
    Put(out.mainFrames[0], 0, 77, 100, 20000);
    Put(out.mainFrames[1], 1, 0, 50, 2500);
    Put(out.mainFrames[2], 2, 0, 50, 2500);
    Put(out.mainFrames[3], 3, 9, 200, 20000);
    Put(out.mainFrames[4], 4, 0, 200, 20000); // same as the normal frame
    LogCapture cap;
    EXPECT_EQ(CheckFinalAE(*ae, out), 0);
    EXPECT_EQ(out.mainFrames[0].evComp, -1000);
    EXPECT_EQ(out.mainFrames[1].evComp, -5000);
    EXPECT_EQ(out.mainFrames[2].evComp, -5000);
    EXPECT_EQ(out.mainFrames[3].evComp, 0);
    EXPECT_EQ(out.mainFrames[4].evComp, 1); // 0 after the restatement, then above the normal frame
    EXPECT_EQ(cap.CountContaining("Check frame"), 0);
}

TEST_F(SplitTest, ZslKeepsEvsAndTheConsistencyCheckUsesThePreview)
{
    ae->mISP.zsl = 1;
    Put(out.mainFrames[0], 0, 0, 100, 10000);
    Put(out.mainFrames[1], 1, 0, 120, 10000); // ratio exactly 1.2: passes
    Put(out.mainFrames[2], 2, 0, 121, 10000); // 1.21: restated against the preview
    Put(out.mainFrames[3], 3, 0, 80, 10000);  // exactly 0.8: passes
    Put(out.mainFrames[4], 4, 0, 79, 10000);  // 0.79: restated
    LogCapture cap;
    CheckEvArray(out.mainFrames);
    EXPECT_EQ(out.mainFrames[1].evComp, 0);
    EXPECT_EQ(out.mainFrames[2].evComp, 275);
    EXPECT_EQ(out.mainFrames[3].evComp, 0);
    EXPECT_EQ(out.mainFrames[4].evComp, -340);
    EXPECT_EQ(cap.Count("Check frame 2 error, new ev=275; iso=121 expo=10000 isoPre=100 expoPre=10000, ratiolv=1.21 "
                        "ratioEv=1.00",
                        5),
              1);
    EXPECT_EQ(cap.CountContaining("Check frame", 5), 2);

    // ReSetEvToNormal does nothing in a zero-shutter-lag capture
    Put(out.mainFrames[1], 1, -123, 50, 2500);
    ReSetEvToNormal(*ae, out.mainFrames);
    EXPECT_EQ(out.mainFrames[1].evComp, -123);
    EXPECT_EQ(out.mainFrames[3].evComp, 0);
}

// An EV gap far below the float range made 2^gap 0 and the ratio a division by zero. A frame
// with light is then as far off as an infinite ratio is; a frame without light stays as it was.
TEST_F(SplitTest, ConsistencyCheckWithAnEvGapBelowTheFloatRange)
{
    ae->mISP.zsl = 1;
    Put(out.mainFrames[0], 0, 0, 100, 10000);
    Put(out.mainFrames[1], 1, -200000, 100, 10000); // 2^-200 is 0 in float
    Put(out.mainFrames[2], 2, -200000, 0, 10000);   // no light: 0 / 0 decided nothing
    Put(out.mainFrames[3], 3, 150000, 100, 10000);  // 2^150 is infinite: ratio 0, restated
    Put(out.mainFrames[4], 4, 0, 100, 10000);
    LogCapture cap;
    CheckEvArray(out.mainFrames);
    EXPECT_EQ(out.mainFrames[1].evComp, 0);
    EXPECT_EQ(out.mainFrames[2].evComp, -200000);
    EXPECT_EQ(out.mainFrames[3].evComp, 0);
    EXPECT_EQ(out.mainFrames[4].evComp, 0);
    EXPECT_EQ(cap.Count("Check frame 1 error, new ev=0; iso=100 expo=10000 isoPre=100 expoPre=10000, ratiolv=1.00 "
                        "ratioEv=0.00",
                        5),
              1);
    EXPECT_EQ(cap.CountContaining("Check frame", 5), 2);
}

TEST_F(SplitTest, ZslFrameChangedWithoutEvUpdateIsCorrectedAgainstThePreview)
{
    // EVs relative to mAeShort as the split left them; the banding step moved frame 1 without an EV update.
    ae->mISP.zsl = 1;
    Put(out.mainFrames[0], 0, 0, 100, 20000);
    Put(out.mainFrames[1], 1, -3000, 50, 10000);
    Put(out.mainFrames[2], 2, -3000, 50, 10000);
    Put(out.mainFrames[3], 3, 0, 100, 20000);
    Put(out.mainFrames[4], 4, 2860, 484, 30000);
    CheckFinalAE(*ae, out);
    EXPECT_EQ(out.mainFrames[1].evComp, -2000);
    EXPECT_EQ(out.mainFrames[2].evComp, -2000);
    EXPECT_EQ(out.mainFrames[4].evComp, 2860);
}

// Frames before and after CheckAEParams. The normal frame has no output field because it is the
// reference for the others and must never change.
struct OrderCase {
    const char* name;
    bool stagger;
    Expo es, shortFrm, normal, longFrm;
    Expo esOut, shortOut, longOut;
};

TEST_F(SplitTest, OrderRepairEnforcesExtraShortShortNormalLong)
{
    const Expo es{50, 2500, -3000};
    const Expo sh{60, 5000, -1000};
    const Expo nor{100, 20000, 0};
    const Expo lg{400, 20000, 2000};
    const OrderCase cases[] = {
        {"in order: untouched", false, es, sh, nor, lg, es, sh, lg},
        {"extra-short above short", false, {70, 5000, -500}, sh, nor, lg, sh, sh, lg},
        {"short above normal", false, es, {90, 25000, 100}, {100, 20000, -10}, lg, es, {100, 20000, -10}, lg},
        {"short above normal, stagger keeps it",
         true,
         es,
         {90, 25000, 100},
         {100, 20000, -10},
         lg,
         es,
         {90, 25000, 100},
         lg},
        // extra-short first becomes the normal frame, then the (darker) short frame
        {"extra-short above normal", false, {120, 20000, 100}, sh, nor, lg, sh, sh, lg},
        {"long at the normal EV", false, es, sh, nor, {100, 20000, 0}, es, sh, {100, 20000, 1}},
        {"long below the normal EV", false, es, sh, {100, 20000, 5}, {90, 20000, -150}, es, sh, {90, 20000, 6}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ae->mISP.stagger = c.stagger ? 1 : 0;
        Put(out.mainFrames[1], 1, c.es.evComp, c.es.iso, c.es.expoTime);
        Put(out.mainFrames[2], 2, c.shortFrm.evComp, c.shortFrm.iso, c.shortFrm.expoTime);
        Put(out.mainFrames[3], 3, c.normal.evComp, c.normal.iso, c.normal.expoTime);
        Put(out.mainFrames[4], 4, c.longFrm.evComp, c.longFrm.iso, c.longFrm.expoTime);
        CheckAEParams(*ae, out.mainFrames);
        EXPECT_EQ(Of(out.mainFrames[1]), c.esOut);
        EXPECT_EQ(Of(out.mainFrames[2]), c.shortOut);
        EXPECT_EQ(Of(out.mainFrames[3]), c.normal);
        EXPECT_EQ(Of(out.mainFrames[4]), c.longOut);
        for (int32_t i = 1; i < 5; ++i) {
            EXPECT_EQ(out.mainFrames[i].frameType, i);
        }
    }
}

TEST_F(SplitTest, OrderRepairLogsEachFix)
{
    Put(out.mainFrames[1], 1, 100, 120, 20000);
    Put(out.mainFrames[2], 2, 50, 110, 20000);
    Put(out.mainFrames[3], 3, -10, 100, 20000);
    Put(out.mainFrames[4], 4, -10, 100, 20000);
    LogCapture cap;
    CheckAEParams(*ae, out.mainFrames);
    EXPECT_EQ(cap.Count("Normal_ev=-10 < Short_ev=50, make short_frm the same with normal_frm", 6), 1);
    EXPECT_EQ(cap.Count("Normal_ev=-10 < EShort_ev=100, make Eshort_frm the same with normal_frm", 6), 1);
    EXPECT_EQ(cap.CountContaining("make Eshort_frm the same with Short_frm", 6), 0); // both equal the normal frame
    EXPECT_EQ(out.mainFrames[4].evComp, -9);
}

TEST_F(SplitTest, FinalCheckCoversTheSubCameraInDualMode)
{
    for (EVCompISOExpoTime* frames : {out.mainFrames, out.subFrames}) {
        Put(frames[0], 0, 0, 100, 20000);
        Put(frames[1], 1, 0, 50, 10000);
        Put(frames[2], 2, 0, 100, 40000);
        Put(frames[3], 3, 0, 100, 20000);
        Put(frames[4], 4, 0, 100, 20000);
    }
    const FramePlan single = [this] {
        FramePlan copy = out;
        CheckFinalAE(*ae, copy);
        return copy;
    }();
    // single camera: sub frames untouched
    EXPECT_EQ(std::memcmp(single.subFrames, out.subFrames, sizeof(out.subFrames)), 0);
    EXPECT_EQ(Of(single.mainFrames[2]), (Expo{100, 20000, 0}));

    ae->mAirawMode = AIRAW_DUAL;
    ae->mISP.stagger = 1; // the capture's stagger flag also guards the sub short frame
    CheckFinalAE(*ae, out);
    EXPECT_EQ(Of(out.subFrames[1]), (Expo{50, 10000, -2000}));
    EXPECT_EQ(Of(out.subFrames[2]), (Expo{100, 40000, 1000}));
    EXPECT_EQ(Of(out.subFrames[4]), (Expo{100, 20000, 1}));
}

// ---------------------------------------------------------------- whole capture

TEST(SplitCaptureTest, DualCameraBandingCapture)
{
    // A plain TEST with its own context, because the banding switch is read from the configuration
    // given at construction, which the fixture does not pass.
    ScopedContext ctx("<AEConfig><RHDRControl><BandingCheckTag>1</BandingCheckTag></RHDRControl></AEConfig>");
    ASSERT_TRUE(ctx.Ok());
    CaptureBuilder b;
    b.Mode(SNAP_AIRAW_FOV).Main(50, 40000).Sub(400, 5000);
    b.Meta().rowDepth = 20; // weight 128
    LogCapture cap;
    ASSERT_EQ(b.Run(), 0);
    // EVs {0, -3000, -3000, 0, 2000}: the New tables' last entry puts airawMaxEV at -1000, the dual-camera
    // split raises the long EV to 2000. Main ES 50 x 5 000 us blended to 7 500 us (-2415); long 4x: ISO 200
    // at the normal frame's 40 ms. The normal frame repeats the ISP exposure at aeMinISO: ISO 51, 39 215 us.
    const Expo mainPlan[5] = {{50, 40000, 0}, {50, 7500, -2415}, {50, 7500, -2415}, {51, 39215, 0}, {200, 40000, 2000}};
    // Sub ES 50 x 5 000 us: the banding time is capped by its 5 ms normal frame, so it stays at -3000 and is
    // raised to the master's -2415: ISO 75, time held at the normal frame's 5 000 us. The short frame repeats
    // it; the normal frame is moved off the ISP's 400 x 5 000 us; the long frame is 4x by time.
    const Expo subPlan[5] = {{400, 5000, 0}, {75, 5000, -2415}, {75, 5000, -2415}, {399, 5012, 0}, {400, 20000, 2000}};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_EQ(b.Out().mainFrames[i].frameType, i);
        // The normal frame still reports 0 EV although the preset has moved its ISO and time,
        // since that step does not touch the EV.
        EXPECT_EQ(Of(b.Out().mainFrames[i]), mainPlan[i]);
        EXPECT_EQ(b.Out().subFrames[i].frameType, i);
        EXPECT_EQ(Of(b.Out().subFrames[i]), subPlan[i]);
    }
    // Logged before the slave is raised, so it shows the sub frame's -3000 and not the -2415 of
    // the final plan.
    EXPECT_EQ(cap.Count("Master ev(-2415), slave ev(-3000)", 3), 1);
    // One match, from the main camera: (5 000 x 128 + 10 000 x 128) / 256 = 7 500. The sub
    // camera's banding time is its 5 ms normal frame, so its blend yields another number.
    EXPECT_EQ(cap.Count("bandingValue: 128, frmType: 1, expoBand: 10000, expoNew: 7500", 3), 1);
}

} // namespace

// Ellip capture mode: luma correction, state, level, sync limits, the frames, bokeh sub
// frames, the total-time check, and whole Ellip captures through SetFrameExpo.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "QelvoAeEllip.h"
#include "QelvoAeStateInfo.h"
#include "capture_builder.h"
#include "case_table.h"
#include "context_fixture.h"
#include "frame_record.h"
#include "log_capture.h"

namespace {

using qae_test::CaseName;
using qae_test::Expo;
using qae_test::Field;
using qae_test::Of;
using qae_test::operator<<;

// A default-tuned context in the Ellip snapshot and an output record cleared as the frame
// driver leaves it.
class EllipTest : public ContextTest {
protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        Isp().snapShotMode = SNAP_ELLIP;
        Isp().maxISO = 6400;
        Isp().expoMin = 10;
    }
    FramePlan& Out()
    {
        return *out;
    }
    void SetNormal(int32_t iso, int32_t expo)
    {
        qae_test::Put(Out().mainFrames[NORMAL_FRAME], NORMAL_FRAME, 0, iso, expo);
    }

    std::unique_ptr<FramePlan> out{new FramePlan()};
};

// ---------------------------------------------------------------- luma correction

struct LumaCase {
    // The figures in the case table equal the gap between the two lumas times 100, held against
    // 100. Luma 10 against 30.0 gives 2000 and is corrected; 30 against 30.5 gives 50 and is kept.
    int32_t curLuma;
    float avgLuma;
    // Expected Isp().curLuma after the call, since the correction overwrites the input field
    // itself. The average is truncated and then held at 1 or more: 30.5 becomes 30, while 0.5
    // would become 0 and ends as 1.
    int32_t corrected;
};

// The fixture already descends from testing::Test through ContextTest, so the parameter comes in
// through WithParamInterface. TestWithParam would add a second testing::Test base and make the
// class ambiguous.
class EllipLumaTest : public EllipTest, public ::testing::WithParamInterface<LumaCase> {};

TEST_P(EllipLumaTest, DarkSceneTakesTheAverageLuma)
{
    const LumaCase& c = GetParam();
    Isp().curLuma = c.curLuma;
    Isp().avgLuma = c.avgLuma;
    Isp().hostEllipState = ELLIP_STATE_NONE; // builds no frames: only the correction acts
    Isp().iso = 1600;
    Isp().expoTime = 30000;
    ASSERT_EQ(SetEllipExpoQAE(Ae(), Out()), RET_OK);
    EXPECT_EQ(Isp().curLuma, c.corrected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EllipLumaTest,
                         ::testing::Values(LumaCase{10, 30.0f, 30}, // 2000 >= 100, dark: corrected
                                           LumaCase{40, 30.5f, 30}, // either direction, truncated
                                           LumaCase{10, 60.0f, 10}, // not dark (avgLuma above 50)
                                           LumaCase{10, 50.0f, 50}, // avgLuma exactly 50 still counts as dark
                                           LumaCase{30, 30.5f, 30}, // 50 < 100: kept
                                           LumaCase{9, 0.5f, 1},    // never 0
                                           LumaCase{-5, -3.0f, 1},  // a negative average luma too
                                           LumaCase{0, 0.0f, 0}));  // no shift, the level guards it

// ---------------------------------------------------------------- level and luma ratio

struct LevelCase {
    int32_t curLuma;
    float lumaRatio;
    // The level is 100 plus the number of breakpoints strictly below the ratio, at most 111. With
    // breakpoints 20, 40, ... 240, ratio 50 passes two of them and gives 102. Ratio 200 passes
    // nine, as 200 is not below itself, and gives 109. Ratio 280 passes twelve and is held at 111.
    int32_t level;
};

class EllipLevelTest : public EllipTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(EllipLevelTest, TargetOffsetRatioAndLevel)
{
    const LevelCase& c = GetParam();
    for (int i = 0; i < 12; ++i) {
        Ae().EllipLvLumaRatio[i] = 20 * (i + 1); // 20 .. 240
    }
    Isp().aeTarget = 50;
    Isp().aeLV = -40;
    Isp().curLuma = c.curLuma;
    int32_t level = 0;
    float ratio = 0.0f;
    CalcEllipLevel(Ae(), level, ratio);
    EXPECT_FLOAT_EQ(ratio, c.lumaRatio);
    EXPECT_EQ(level, c.level);
}

INSTANTIATE_TEST_SUITE_P(Cases, EllipLevelTest,
                         ::testing::Values(LevelCase{3, 280.0f,
                                                     111}, // offset 34: 10 x 84 / 3; every breakpoint below: 111
                                           LevelCase{4, 200.0f, 109},          // offset 30
                                           LevelCase{10, 50.0f, 102},          // offset 0
                                           LevelCase{15, 500.0f / 15.0f, 101}, // 11..19 take the last offset, 0
                                           LevelCase{0, 840.0f, 111},   // luma 0: first offset, divisor 1, never 112
                                           LevelCase{-7, 840.0f, 111},  // negative luma likewise
                                           LevelCase{30, 10.0f, 100},   // 50 - 2 x 10 = 30, not below the luma
                                           LevelCase{40, 10.0f, 100})); // 50 - 40 = 10 below the luma: the luma

TEST_F(EllipTest, LumaRatioFactorByLightValueAndFaces)
{
    for (int i = 0; i < 6; ++i) {
        Ae().EllipLumaRatioRatioTab[i] = 10 * (i + 1);
        Ae().EllipLumaRatioRatioFaceTab[i] = 30;
    }
    Isp().aeTarget = 50;
    Isp().curLuma = 10;
    int32_t level = 0;
    float ratio = 0.0f;
    struct {
        int32_t aeLV;
        int32_t faces;
        float lumaRatio;
    } const cases[] = {
        {-37, 0, 80.0f},  // 10 + 3 x 10 / 5 = 16 (truncated), x 50 / 10
        {-37, 1, 150.0f}, // the face table
        {-37, 3, 50.0f},  // from EllipTargetChangeFaceNumTh faces the target stays (10)
    };
    for (const auto& c : cases) {
        Isp().aeLV = c.aeLV;
        Ae().mFaceNum = c.faces;
        LogCapture cap;
        CalcEllipLevel(Ae(), level, ratio);
        EXPECT_FLOAT_EQ(ratio, c.lumaRatio) << c.faces << " faces";
        EXPECT_EQ(cap.CountContaining("dxomark 1Lux, keep target the same, ratio=10, ellipTargetChangeFaceNumTh=3"),
                  c.faces >= 3 ? 1 : 0);
    }
}

TEST_F(EllipTest, LevelWritesTheEllipExifWords)
{
    Ae().tripod = 1;
    Isp().aeTarget = 50;
    Isp().curLuma = 15;
    Isp().avgLuma = 14.567f;
    Isp().aeLV = -40;
    int32_t level = 0;
    float ratio = 0.0f;
    GetEllipLevel(Ae(), level, ratio);
    EXPECT_EQ(level, 100); // default breakpoints 100: none below 33.3
    EXPECT_EQ(Ae().exifInfo[EXIF_ELLIP_TRIPOD], 1);
    EXPECT_EQ(Ae().exifInfo[EXIF_ELLIP_LEVEL], 100);
    EXPECT_EQ(Ae().exifInfo[EXIF_ELLIP_LUMA_RATIO], 33);
    EXPECT_EQ(Ae().exifInfo[EXIF_ELLIP_AE_TARGET], 50);
    EXPECT_EQ(Ae().exifInfo[EXIF_ELLIP_CUR_LUMA], 15);
    EXPECT_EQ(Ae().exifInfo[EXIF_ELLIP_AVG_LUMA_X100], 1456);
}

// ---------------------------------------------------------------- state

struct StateCase {
    const char* name;
    int32_t mode;
    // Each mode has its own switch. The two cases with a switch off leave the other one on, so
    // they fail if the wrong switch is consulted. With its switch off a mode gets the full state
    // at once, even at light value 100.
    int32_t isPreEllip;
    int32_t isPreEllipSuperNight;
    int32_t judgeUseQae;
    // Counts only when the Ellip modes leave the judgement to the host (judgeUseQae 0). It is then
    // taken over as it stands, even the out-of-range 200. In SuperNight, and with judgeUseQae 1,
    // the light value decides.
    int32_t hostState;
    int32_t maxISO;
    int32_t iso;
    int32_t expoTime;
    int32_t aeLV;
    int32_t state;
    int32_t threshold; // INT32_MIN: decided before any threshold, nothing logged
};

class EllipStateTest : public EllipTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(EllipStateTest, JudgedByModeLightValueOrHost)
{
    const StateCase& c = GetParam();
    Ae().IsPreEllip = c.isPreEllip;
    Ae().IsPreEllipSuperNight = c.isPreEllipSuperNight;
    Ae().IsPreEllipJudgeUseQelvoAe = c.judgeUseQae;
    Isp().snapShotMode = c.mode;
    Isp().hostEllipState = c.hostState;
    Isp().maxISO = c.maxISO;
    Isp().iso = c.iso;
    Isp().expoTime = c.expoTime;
    Isp().aeLV = c.aeLV;
    Ae().ellipState = 77;
    LogCapture cap;
    JudgeEllipState(Ae(), Out());
    EXPECT_EQ(Ae().ellipState, c.state);
    if (c.threshold == INT32_MIN) {
        EXPECT_EQ(cap.CountContaining("preEllip aeLvTh"), 0);
    } else {
        EXPECT_EQ(
            cap.Count("preEllip aeLvTh is " + std::to_string(c.threshold) + ", ellipState=" + std::to_string(c.state)),
            1);
    }
}

// maxISO 6400 x 60000 x 0.8 puts every key at 307200000: products at or below give the first
// light value (-40), above it the last (-15).
INSTANTIATE_TEST_SUITE_P(
    Cases, EllipStateTest,
    ::testing::Values(
        StateCase{"ellip_pre_ellip_off", SNAP_ELLIP, 0, 1, 1, 2, 6400, 3200, 60000, 100, ELLIP_STATE_FULL, INT32_MIN},
        StateCase{"supernight_pre_ellip_off", SNAP_SUPER_NIGHT, 1, 0, 0, 2, 6400, 3200, 60000, 100, ELLIP_STATE_FULL,
                  INT32_MIN},
        StateCase{"supernight_dark", SNAP_SUPER_NIGHT, 1, 1, 0, 2, 6400, 3200, 60000, -40, ELLIP_STATE_FULL, -40},
        StateCase{"supernight_pre", SNAP_SUPER_NIGHT, 1, 1, 0, 1, 6400, 3200, 60000, -20, ELLIP_STATE_PRE, -40},
        StateCase{"supernight_bright_not_ellip", SNAP_SUPER_NIGHT, 1, 1, 0, 0, 6400, 3200, 60000, -5, ELLIP_STATE_NONE,
                  -40},
        StateCase{"host_state_whatever_the_light", SNAP_ELLIP, 1, 1, 0, 2, 6400, 3200, 60000, -100, ELLIP_STATE_PRE,
                  -40},
        StateCase{"host_state_mode_15", SNAP_ELLIP_NO_NAME, 1, 1, 0, 0, 6400, 3200, 60000, 50, ELLIP_STATE_FULL, -40},
        StateCase{"host_state_out_of_range", SNAP_ELLIP, 1, 1, 0, 200, 6400, 3200, 60000, 50, 200, -40},
        StateCase{"library_judges_dark", SNAP_ELLIP, 1, 1, 1, 2, 6400, 3200, 60000, -41, ELLIP_STATE_FULL, -40},
        StateCase{"library_judges_pre_not_none", SNAP_ELLIP, 1, 1, 1, 0, 6400, 3200, 60000, -5, ELLIP_STATE_PRE, -40},
        // ISO x time past 2^31 lies beyond every key, as a 64-bit product would.
        StateCase{"product_past_int32_dark", SNAP_SUPER_NIGHT, 1, 1, 0, 1, 6400, 6400, 400000, -15, ELLIP_STATE_FULL,
                  -15},
        StateCase{"product_past_int32_pre", SNAP_SUPER_NIGHT, 1, 1, 0, 1, 6400, 6400, 400000, -14, ELLIP_STATE_PRE,
                  -15},
        // maxISO x PreviewExpoMax past 2^31: the keys saturate, a preview product lies below them.
        StateCase{"preview_max_past_int32", SNAP_SUPER_NIGHT, 1, 1, 0, 1, 102400, 3200, 60000, -39, ELLIP_STATE_PRE,
                  -40}),
    CaseName<StateCase>);

TEST_F(EllipTest, StateThresholdInterpolatesBetweenLumaKeys)
{
    const float fractions[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    std::memcpy(Ae().PreEllipLumaTab, fractions, sizeof(fractions));
    Ae().IsPreEllipJudgeUseQelvoAe = 1;
    Isp().maxISO = 1000; // keys 6e6, 1.2e7, ... 3.6e7
    Isp().iso = 1000;
    Isp().expoTime = 15000; // 1.5e7: -35 + 3e6 x 5 / 6e6 = -33 (truncated)
    for (const int32_t lv : {-33, -32}) {
        Isp().aeLV = lv;
        LogCapture cap;
        JudgeEllipState(Ae(), Out());
        EXPECT_EQ(Ae().ellipState, lv == -33 ? ELLIP_STATE_FULL : ELLIP_STATE_PRE);
        EXPECT_EQ(cap.CountContaining("preEllip aeLvTh is -33,"), 1);
    }
}

// ---------------------------------------------------------------- sync limits

struct SyncCase {
    const char* name;
    int32_t fiMain;
    int32_t vtsMain;
    int32_t fiSub;
    int32_t vtsSub;
    bool bokeh;
    int32_t syncMax;
    int32_t left;
    int32_t right;
    int errors;
    int infos;
};

class EllipSyncTest : public EllipTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(EllipSyncTest, LimitsFromTheLineTimes)
{
    const SyncCase& c = GetParam();
    Isp().fiMain = c.fiMain;
    Isp().vtsMain = c.vtsMain;
    Isp().fiSub = c.fiSub;
    Isp().vtsSub = c.vtsSub;
    Isp().isBokeh = c.bokeh;
    LogCapture cap;
    CalcSyncMaxExpo(Ae());
    EXPECT_EQ(Ae().mSyncMaxExpo, c.syncMax);
    EXPECT_EQ(Ae().ellipLeft, c.left);
    EXPECT_EQ(Ae().ellipRight, c.right);
    int errors = 0;
    for (const LogRecord& r : cap.Records()) {
        errors += r.level == LOG_ERROR ? 1 : 0;
    }
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(cap.Count("longFrmTimeMax==0, make it 220000ms!", LOG_INFO), c.infos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EllipSyncTest,
    ::testing::Values(
        // 10 us and 12 us per line: 655350 and 786420.
        SyncCase{"two_sensors", 30000, 3000, 36000, 3000, true, 650000, 790000, 1310000, 0, 0},
        // Zero line counts count as 1.
        SyncCase{"zero_line_counts", 10, 0, 12, 0, true, 650000, 790000, 1310000, 0, 0},
        // No line times at all: BokehEllipNormaMax (220000) and BokehEllipExpoTab[11] (100000).
        SyncCase{"zero_line_times", 0, 0, 0, 0, false, 220000, 110000, 440000, 2, 0},
        // A single-sensor capture has no sub line time by definition: the
        // fallback is noted at info level, not reported as an error.
        SyncCase{"single_sensor", 30000, 3000, 0, 0, false, 220000, 660000, 440000, 0, 1},
        // A bokeh capture needs both sensors: a missing sub line time is an error.
        SyncCase{"bokeh_without_sub_sensor", 30000, 3000, 0, 0, true, 220000, 660000, 440000, 1, 0},
        // A negative line time gives no limit either.
        SyncCase{"negative_line_time", -30000, 3000, 36000, 3000, false, 220000, 790000, 440000, 1, 0},
        SyncCase{"negative_main_line_time_single_sensor", -30000, 3000, 0, 0, false, 220000, 110000, 440000, 2, 0},
        // Line times beyond every exposure saturate instead of overflowing.
        SyncCase{"huge_line_times", INT32_MAX, 1, INT32_MAX, 1, true, 2147480000, INT32_MAX, INT32_MAX, 0, 0}),
    CaseName<SyncCase>);

// ---------------------------------------------------------------- normal frame

struct NormalExpoCase {
    const char* name;
    // Levels start at 100, so level - 100 is the table index: 105 reads entry 5, the sixth. Level
    // -5 would index outside the table and is held at entry 0, which gives 10000.
    int32_t level;
    int32_t faces;
    bool bokeh;
    int32_t mode;
    int32_t expo;
    int32_t maxExpo;
};

class EllipNormalExpoTest : public EllipTest, public ::testing::WithParamInterface<NormalExpoCase> {};

TEST_P(EllipNormalExpoTest, TableEntryOfTheLevelWithinItsCap)
{
    const NormalExpoCase& c = GetParam();
    for (int i = 0; i < 12; ++i) {
        Ae().EllipExpoTab[i] = 10000 * (i + 1); // cap [11] = 120000
        Ae().EllipExpoTabFace[i] = 20000 * (i + 1);
        Ae().BokehEllipExpoTab[i] = 50000 * (i + 1);
        Ae().BokehEllipExpoTabFace[i] = 70000 * (i + 1);
    }
    Ae().mSyncMaxExpo = 250000;
    Ae().SNightEllipNorFrmExpo = 50000;
    Ae().mFaceNum = c.faces;
    Isp().isBokeh = c.bokeh;
    Isp().snapShotMode = c.mode;
    int32_t expo = 0;
    int32_t maxExpo = 0;
    GetEllipNormalExpo(Ae(), c.level, expo, maxExpo);
    EXPECT_EQ(expo, c.expo);
    EXPECT_EQ(maxExpo, c.maxExpo);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EllipNormalExpoTest,
    ::testing::Values(NormalExpoCase{"level_105", 105, 0, false, SNAP_ELLIP, 60000, 120000},
                      NormalExpoCase{"level_105_faces", 105, 1, false, SNAP_ELLIP, 120000, 120000},
                      NormalExpoCase{"faces_capped_by_the_plain_table", 107, 1, false, SNAP_ELLIP, 120000, 120000},
                      NormalExpoCase{"level_111", 111, 0, false, SNAP_ELLIP, 120000, 120000},
                      NormalExpoCase{"bokeh_below_sync_limit", 103, 0, true, SNAP_ELLIP, 200000, 250000},
                      NormalExpoCase{"bokeh_capped_by_sync_limit", 105, 0, true, SNAP_ELLIP, 250000, 250000},
                      NormalExpoCase{"bokeh_faces", 102, 1, true, SNAP_ELLIP, 210000, 250000},
                      NormalExpoCase{"supernight_cap", 105, 0, false, SNAP_SUPER_NIGHT, 50000, 50000},
                      NormalExpoCase{"level_out_of_range_stays_in_table", -5, 0, false, SNAP_ELLIP, 10000, 120000}),
    CaseName<NormalExpoCase>);

TEST_F(EllipTest, TripodTradeLowersTheIsoForALongerExposure)
{
    Ae().ellipExpoChangeOpen = 1;
    Ae().ellipTripodExpoChangeFaceNumTh = 2;
    Ae().mFaceNum = 2;
    struct {
        int32_t tripod;
        int32_t iso;
        int32_t expo;
        int32_t maxExpo;
        int32_t isoOut;
        int32_t expoOut;
    } const cases[] = {
        {1, 3200, 100000, 400000, 1600, 200000}, // 800 is raised to the floor 1600
        {1, 6400, 400000, 800000, 3200, 800000}, // a product past 2^31 stays exact enough
        {0, 3200, 100000, 400000, 3200, 100000}, // handheld: unchanged
    };
    for (const auto& c : cases) {
        Ae().tripod = c.tripod;
        int32_t iso = c.iso;
        int32_t expo = c.expo;
        LogCapture cap;
        ChangeExpoEllip(Ae(), iso, expo, c.maxExpo);
        EXPECT_EQ(iso, c.isoOut);
        EXPECT_EQ(expo, c.expoOut);
        EXPECT_EQ(cap.CountContaining("no need to change expotime"), c.tripod == 0 ? 1 : 0);
    }
}

TEST_F(EllipTest, NormalFrameRaisesTheIsoOfAHandheldCapture)
{
    Ae().EllipExpoTab[0] = 20000;
    for (int i = 1; i < 12; ++i) {
        Ae().EllipExpoTab[i] = 20000 * i; // level 105: 100000
    }
    struct {
        int32_t tripod;
        int32_t iso;
        int32_t maxISO;
        int32_t isoOut;
        int32_t expoOut;
        int32_t previewEv; // the ISP's 30 ms relative to the normal frame
    } const cases[] = {
        {0, 800, 6400, 1600, 50000, -1737},   // 800 x 100000 at ISO 1600
        {1, 800, 6400, 800, 100000, -1737},   // on a tripod the table exposure stays
        {0, 200, 6400, 1600, 20000, -2415},   // never below EllipExpoTab[0]: the ISO floor still holds
        {0, 3200, 2000, 2000, 100000, -1059}, // capped at the maximum ISO
    };
    for (const auto& c : cases) {
        Ae().tripod = c.tripod;
        Isp().iso = c.iso;
        Isp().expoTime = 30000;
        Isp().maxISO = c.maxISO;
        SetEllipNormalFrame(Ae(), Out(), 105);
        const EVCompISOExpoTime& n = Out().mainFrames[NORMAL_FRAME];
        EXPECT_EQ(n.iso, c.isoOut) << "ISP ISO " << c.iso;
        EXPECT_EQ(n.expoTime, c.expoOut) << "ISP ISO " << c.iso;
        EXPECT_EQ(n.evComp, 0);
        const EVCompISOExpoTime& p = Out().mainFrames[PREVIEW_FRAME];
        EXPECT_EQ(p.iso, c.iso);
        EXPECT_EQ(p.expoTime, 30000);
        EXPECT_EQ(p.evComp, c.previewEv);
    }
}

// ---------------------------------------------------------------- short frames

struct ShortEvCase {
    const char* name;
    int32_t faces;
    int32_t brightBin;
    // The share is counted in hundredths of a percent: 500 of 1000000 is 0.05 %, a share of 5, so
    // the EV is -100 x 5 - 1000 = -1500. 10000 pixels would give -11000 and meet the floor of
    // -3000.
    uint32_t brightPixels; // of 1,000,000
    int32_t normalExpo;
    int32_t overExpoR;
    // At the low-light limit -30 the short EV is forced to 0 whatever the histogram says. With
    // faces, 500 pixels ask for -200 x 5 - 1000 = -2000; light value -15 still applies the face
    // floor -1500, and -16 no longer does.
    int32_t aeLV;
    int32_t ev;
};

class EllipShortEvTest : public EllipTest, public ::testing::WithParamInterface<ShortEvCase> {};

TEST_P(EllipShortEvTest, FromTheOverExposedShare)
{
    const ShortEvCase& c = GetParam();
    Ae().EllipShortEvMax = -500;
    Ae().EllipLowLightLv = -30;
    Ae().EllipShortEvMinFace = -1500;
    Ae().mFaceNum = c.faces;
    Ae().overExpoR = c.overExpoR;
    Isp().curLuma = 50;
    Isp().aeTarget = 100;
    Isp().aeLV = c.aeLV;
    uint32_t* hist = Ae().mHdrpStat[0].statistics.rawHist;
    std::memset(hist, 0, sizeof(Ae().mHdrpStat[0].statistics.rawHist));
    hist[100] = 1000000 - c.brightPixels;
    hist[c.brightBin] += c.brightPixels;
    SetNormal(3200, c.normalExpo);
    EXPECT_EQ(GetEllipShortEv(Ae(), Out()), c.ev);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EllipShortEvTest,
    ::testing::Values(ShortEvCase{"share_5", 0, 255, 500, 100000, 0, 0, -1500},       // -100 x 5 - 1000
                      ShortEvCase{"share_floor", 0, 255, 10000, 100000, 0, 0, -3000}, // RHDRshortExpoEllip
                      ShortEvCase{"nothing_clipped", 0, 255, 0, 100000, 0, 0, 0},     // -100 x -10 - 1000
                      // The red over-exposure EV (2 x 150 x 100 / 50) is added, as written.
                      ShortEvCase{"red_over_exposure_adds", 0, 255, 500, 100000, 2, 0, -900},
                      // A dark normal frame (below EllipDarkExpo) is bounded by EllipShortEvMax.
                      ShortEvCase{"dark_normal_bound", 0, 255, 0, 50000, 0, 0, -500},
                      ShortEvCase{"low_light_forces_zero", 0, 255, 500, 100000, 0, -30, 0},
                      // Faces: bin 180 and up, -200 per share, and the face floor at bright light.
                      ShortEvCase{"faces_bright", 1, 200, 500, 100000, 0, -15, -1500},
                      ShortEvCase{"faces_dark", 1, 200, 500, 100000, 0, -16, -2000}),
    CaseName<ShortEvCase>);

TEST_F(EllipTest, ShortFramesSplitTheEvByCamera)
{
    struct {
        int32_t cameraID;
        int32_t nIso;
        int32_t nExpo;
        int32_t shortEv;
        int32_t iso;
        int32_t expo;
        int32_t evComp;
    } const cases[] = {
        {0, 6400, 200000, -2000, 1600, 200000, -2000}, // all in the gain
        {2, 6400, 200000, -2000, 3200, 100000, -2000}, // tele: half gain, half time
        {2, 1200, 200000, -2000, 800, 75000, -2000},   // tele ISO floor 800: the time takes the rest
        {0, 6400, 200000, 0, 6400, 200000, 0},         // short EV 0: the normal frame
        {0, 400, 10000, -5000, 50, 3000, -4737},       // aeMinISO, then expoMin bound
    };
    Isp().expoMin = 3000;
    for (const auto& c : cases) {
        Ae().CameraID = c.cameraID;
        SetNormal(c.nIso, c.nExpo);
        SetEllipMainShortFrame(Ae(), Out(), c.shortEv);
        for (const int slot : {SUPER_SHORT_FRAME, SHORT_FRAME}) {
            EXPECT_EQ(Of(Out().mainFrames[slot]), (Expo{c.iso, c.expo, c.evComp}))
                << "camera " << c.cameraID << " slot " << slot;
        }
    }
}

// ---------------------------------------------------------------- long frame

struct LongCase {
    const char* name;
    int32_t mode;
    int32_t cameraID;
    bool bokeh;
    float lumaRatio;
    int32_t evMin;
    int32_t snightLongMax;
    int32_t longExpo;
    // 1000 x log2 of the time ratio, as the ISO is equal: 1000000 / 131072 = 7.63 gives 2932 and
    // 500000 gives 1932. A long frame equal to the normal one reports 1, because 0 is the normal
    // frame's own EV.
    int32_t evComp;
};

class EllipLongTest : public EllipTest, public ::testing::WithParamInterface<LongCase> {};

// Normal frame 1024 x 2^17 and a preview of the same product: powers of two keep the logarithms exact.
TEST_P(EllipLongTest, BetweenOneEvAboveNormalAndTheTimeCap)
{
    const LongCase& c = GetParam();
    Isp().snapShotMode = c.mode;
    Isp().isBokeh = c.bokeh;
    Isp().iso = 1024;
    Isp().expoTime = 131072;
    Ae().CameraID = c.cameraID;
    Ae().EllipMEFLongEvMin = c.evMin;
    Ae().SNightEllipLongFrmExpo = c.snightLongMax;
    Ae().mSyncMaxExpo = 650000;
    Ae().ellipLeft = 790000;
    Ae().ellipRight = 1310000;
    Ae().BokehEllipLongFrmMax = 1000000;
    SetNormal(1024, 131072);
    SetEllipMainLongFrame(Ae(), Out(), c.lumaRatio);
    const EVCompISOExpoTime& f = Out().mainFrames[LONG_FRAME];
    EXPECT_EQ(f.iso, 1024);
    EXPECT_EQ(f.expoTime, c.longExpo);
    EXPECT_EQ(f.evComp, c.evComp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EllipLongTest,
    ::testing::Values(
        // Gain 1.5 stays below one EV above the normal frame: the minimum, 2^28 / 1024.
        LongCase{"one_ev_above_normal", SNAP_ELLIP, 0, false, 10.0f, 1000, 1000000, 262144, 1000},
        // A huge ratio is capped at the camera's limit.
        LongCase{"main_camera_cap", SNAP_ELLIP, 0, false, 100000.0f, 1000, 1000000, 1000000, 2932},
        LongCase{"tele_cap", SNAP_ELLIP, 2, false, 100000.0f, 1000, 1000000, 500000, 1932},
        LongCase{"supernight_cap", SNAP_SUPER_NIGHT, 0, false, 100000.0f, 1000, 200000, 200000, 610},
        // Computed equal to the normal frame: EV 1, never read as normal.
        LongCase{"equal_to_normal", SNAP_ELLIP, 0, false, 0.0f, 0, 1000000, 131072, 1},
        // A SuperNight cap below the normal exposure: the long frame stays the normal one.
        LongCase{"cap_below_normal", SNAP_SUPER_NIGHT, 0, false, 100000.0f, 1000, 100000, 131072, 1},
        // Bokeh: min(ellipRight, BokehEllipLongFrmMax) when the window is open.
        LongCase{"bokeh_window_cap", SNAP_ELLIP, 0, true, 100000.0f, 1000, 1000000, 1000000, 2932}),
    CaseName<LongCase>);

TEST_F(EllipTest, BokehLongFrameLeavesTheUnsyncedWindow)
{
    Isp().isBokeh = true;
    Isp().iso = 1024;
    Isp().expoTime = 131072;
    Ae().mSyncMaxExpo = 650000;
    Ae().ellipLeft = 790000;
    Ae().ellipRight = 1310000;
    Ae().BokehEllipLongFrmMax = 700000; // inside (650000, 800000): raised to 800000 and kept
    SetNormal(1024, 131072);
    // Aims near 700000 us, inside the window the two sensors cannot run: lifted to 800000.
    SetEllipMainLongFrame(Ae(), Out(), 35.6f);
    EXPECT_EQ(Ae().BokehEllipLongFrmMax, 800000);
    EXPECT_EQ(Out().mainFrames[LONG_FRAME].expoTime, 800000);
    // Once raised the cap no longer lies in the window and stays.
    SetEllipMainLongFrame(Ae(), Out(), 35.6f);
    EXPECT_EQ(Ae().BokehEllipLongFrmMax, 800000);
}

// ---------------------------------------------------------------- safety check

TEST_F(EllipTest, TotalTimeAboveTheSafeTimeMakesTheShortFramesNormal)
{
    struct {
        int32_t frameNum;
        int32_t normalExpo;
        int32_t shortEv;
        bool copied;
        const char* log;
    } const cases[] = {
        {8, 500000, -1000, false, "total expo time(4500000) <= ELLIP_SAFE_TIME(4500000)"},
        {8, 600000, -1000, true,
         "total expo time(5200000) > ELLIP_SAFE_TIME(4500000), so make SUPER_SHORT_FRAME == NORMAL_FRAME"},
        // Without short frames two fewer frames run the normal time.
        {8, 600000, 0, false, "total expo time(4000000) <= ELLIP_SAFE_TIME(4500000)"},
        // Sums past 2^31 are compared exactly and logged saturated.
        {INT32_MAX, 600000, -1000, true,
         "total expo time(2147483647) > ELLIP_SAFE_TIME(4500000), so make SUPER_SHORT_FRAME == NORMAL_FRAME"},
    };
    for (const auto& c : cases) {
        Ae().captureFrameNum = c.frameNum;
        SetNormal(1600, c.normalExpo);
        Out().mainFrames[LONG_FRAME] = {LONG_FRAME, 1000, 1600, 1000000};
        for (const int slot : {SUPER_SHORT_FRAME, SHORT_FRAME}) {
            Out().mainFrames[slot] = {slot, c.shortEv, 800, c.normalExpo / 2};
        }
        LogCapture cap;
        CheckEllipMefExpo(Ae(), Out());
        EXPECT_EQ(cap.Count(c.log), 1) << c.log;
        EXPECT_EQ(cap.CountContaining("Main frame type:"), 5);
        for (const int slot : {SUPER_SHORT_FRAME, SHORT_FRAME}) {
            const EVCompISOExpoTime& f = Out().mainFrames[slot];
            EXPECT_EQ(f.frameType, slot);
            EXPECT_EQ(Of(f), c.copied ? (Expo{1600, c.normalExpo, 0}) : (Expo{800, c.normalExpo / 2, c.shortEv}));
        }
    }
}

// ---------------------------------------------------------------- bokeh sub frames

TEST_F(EllipTest, BokehSubFramesScaleTheIsoBySensitivity)
{
    Isp().isBokeh = true;
    Isp().maxISO = 3200;
    const int32_t iso[5] = {1600, 400, 400, 1600, 8000};
    const int32_t expo[5] = {30000, 50000, 50000, 100000, 200000};
    for (int i = 0; i < 5; ++i) {
        Out().mainFrames[i] = {i, 0, iso[i], expo[i]};
    }
    struct {
        float syncRatio;
        int32_t subIso[5];
        int32_t evComp[5];
    } const cases[] = {
        // Half the main ISO; the last one capped at maxISO; EVs against the sub normal frame.
        {2.0f, {800, 200, 200, 800, 3200}, {-1737, -3000, -3000, 0, 3000}},
        // Not a ratio: the sensors are taken as equally sensitive.
        {0.0f, {1600, 400, 400, 1600, 3200}, {-1737, -3000, -3000, 0, 2000}},
        {-1.0f, {1600, 400, 400, 1600, 3200}, {-1737, -3000, -3000, 0, 2000}},
        {std::numeric_limits<float>::quiet_NaN(), {1600, 400, 400, 1600, 3200}, {-1737, -3000, -3000, 0, 2000}},
    };
    for (const auto& c : cases) {
        Isp().baseAe.aeSyncRatio = c.syncRatio;
        LogCapture cap;
        SetBokehSubFrameInfo(Ae(), Out());
        EXPECT_EQ(cap.CountContaining("aeSyncRatio("), c.syncRatio > 0.0f ? 0 : 1);
        for (int i = 0; i < 5; ++i) {
            const EVCompISOExpoTime& s = Out().subFrames[i];
            EXPECT_EQ(s.iso, c.subIso[i]) << "ratio " << c.syncRatio << " frame " << i;
            EXPECT_EQ(s.expoTime, expo[i]);
            EXPECT_EQ(s.evComp, c.evComp[i]) << "ratio " << c.syncRatio << " frame " << i;
            // Each sub frame carries its main frame's type (slot i holds type i); it used to stay
            // 0, which a host that routes frames by type took for five preview frames.
            EXPECT_EQ(s.frameType, i);
        }
    }
}

TEST_F(EllipTest, SubFramesOfZeroMainFramesSaturateTheirEv)
{
    Isp().isBokeh = true;
    Isp().baseAe.aeSyncRatio = 2.0f;
    for (int i = 0; i < 5; ++i) {
        Out().mainFrames[i] = {i, 0, 0, 0};
    }
    SetBokehSubFrameInfo(Ae(), Out());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Of(Out().subFrames[i]), (Expo{0, 0, INT32_MIN})) << "frame " << i;
    }
}

TEST_F(EllipTest, NoSubFramesWithoutBokeh)
{
    Isp().isBokeh = false;
    std::memset(Out().subFrames, 0x5A, sizeof(Out().subFrames));
    SetNormal(1600, 100000);
    SetBokehSubFrameInfo(Ae(), Out());
    const auto* bytes = reinterpret_cast<const uint8_t*>(Out().subFrames);
    for (size_t i = 0; i < sizeof(Out().subFrames); ++i) {
        ASSERT_EQ(bytes[i], 0x5A);
    }
}

// ---------------------------------------------------------------- whole captures

class EllipCapture : public ContextTest {
protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        // A dark handheld night scene in the Ellip snapshot: ISO 3200 at 40 ms, luma 12.
        cb.Mode(SNAP_ELLIP).Main(3200, 40000).Lv(-30);
        cb.Meta().curLuma = 12;
        cb.Frame().avgLuma = 12.0f;
        cb.Frame().aeTarget = 40;
        cb.Frame().statistics.rawHist[255] = 2000; // about 0.2 % clipped
    }
    const EVCompISOExpoTime& Main(int slot)
    {
        return cb.Out().mainFrames[slot];
    }
    QelvoAEStatInfoT Stat()
    {
        EXPECT_TRUE(cb.HasStat());
        return cb.Stat();
    }
};

TEST_F(EllipCapture, FullEllipBuildsTheLevelFrames)
{
    cb.Frame().hostEllipState = ELLIP_STATE_FULL;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(cb.Out().ellipFlag, 1);
    for (int slot = 0; slot <= LONG_FRAME; ++slot) {
        EXPECT_EQ(Main(slot).frameType, slot);
    }
    // Level 100 of the default tables (10 ms) at the ISP's ISO, which is above UltraISOTh.
    EXPECT_EQ(Main(NORMAL_FRAME).iso, 3200);
    EXPECT_EQ(Main(NORMAL_FRAME).expoTime, 10000);
    EXPECT_EQ(Main(PREVIEW_FRAME).expoTime, 40000);
    EXPECT_EQ(Main(PREVIEW_FRAME).evComp, 2000);
    // Luma ratio 10 x 40 / 12, gain 5: five times the preview product at the normal ISO.
    EXPECT_EQ(Main(LONG_FRAME).iso, 3200);
    EXPECT_NEAR(Main(LONG_FRAME).expoTime, 200000, 2);
    EXPECT_NEAR(Main(LONG_FRAME).evComp, 4322, 1);
    // 0.2 % clipped: share 19, -100 x 19 - 1000.
    EXPECT_NEAR(Main(SHORT_FRAME).evComp, -2900, 5);
    EXPECT_EQ(Of(Main(SHORT_FRAME)), Of(Main(SUPER_SHORT_FRAME)));
    EXPECT_LE(Main(SHORT_FRAME).expoTime, 10000);
    EXPECT_EQ(Ae().ellipState, ELLIP_STATE_FULL);
    EXPECT_EQ(Ae().exifInfo[EXIF_ELLIP_LEVEL], 100);
    EXPECT_EQ(Ae().exifInfo[EXIF_ELLIP_CUR_LUMA], 12);
    // The Ellip snapshot decides no sub-mode, yet the picture of its own capture carries the
    // words, also as the first capture of the context.
    ASSERT_EQ(Ae().mEllipMode, ELLIP_MODE_UNSET);
    ASSERT_EQ(Ae().mAirawMode, AIRAW_MODE_UNSET);
    EXPECT_EQ(Field(cb.Out().exif.exifInfo[EXIF_ELLIP_LEVEL]), 100);
    EXPECT_EQ(Field(cb.Out().exif.exifInfo[EXIF_ELLIP_CUR_LUMA]), 12);
    EXPECT_EQ(Field(cb.Out().exif.exifInfo[EXIF_AE_LV]), -30);
    const QelvoAEStatInfoT s = Stat();
    EXPECT_EQ(Field(s.useQaeEllip), 1);
    EXPECT_EQ(Field(s.ellipState), ELLIP_STATE_FULL);
}

TEST_F(EllipCapture, PreEllipBracketsAroundTheBrighterBase)
{
    Ae().PreEllipGainTab[0] = 2.0f; // aeLV -30 lies at the first key
    cb.Mode(SNAP_ELLIP_NO_NAME);
    cb.Frame().hostEllipState = ELLIP_STATE_PRE;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(Ae().ellipState, ELLIP_STATE_PRE);
    // Base: twice the time at half the ISO (single sensor: limit 500000).
    EXPECT_EQ(Ae().mAeShort.isoMain, 1600);
    EXPECT_EQ(Ae().mAeShort.expoMain, 80000);
    EXPECT_EQ(Main(NORMAL_FRAME).iso, 1600);
    EXPECT_EQ(Main(NORMAL_FRAME).expoTime, 80000);
    // The long frame sits PreEllipLongFrameEv (2) EVs above the base, within PreEllipLongFrmMax.
    EXPECT_EQ(Main(LONG_FRAME).iso, 1600);
    // Two EVs above 80000 would be 4 x 80000 = 320000, so it is the time cap that sets this value.
    EXPECT_EQ(Main(LONG_FRAME).expoTime, 300000);
    EXPECT_LT(Main(SUPER_SHORT_FRAME).evComp, 0);
    EXPECT_EQ(cb.Out().ellipFlag, 1);
}

TEST_F(EllipCapture, NotEllipLeavesTypedZeroFramesAndSaturatedSubEvs)
{
    cb.Frame().hostEllipState = ELLIP_STATE_NONE;
    cb.Frame().isBokeh = 1;
    cb.Frame().baseAe.aeSyncRatio = 2.0f;
    cb.Frame().fiSub = 36000;
    cb.Frame().vtsSub = 3000;
    ASSERT_EQ(cb.Run(), RET_OK);
    for (int slot = 0; slot <= LONG_FRAME; ++slot) {
        EXPECT_EQ(Main(slot).frameType, slot);
        EXPECT_EQ(Of(Main(slot)), (Expo{0, 0, 0}));
        EXPECT_EQ(cb.Out().subFrames[slot].frameType, slot);
        EXPECT_EQ(Of(cb.Out().subFrames[slot]), (Expo{0, 0, INT32_MIN}));
    }
    EXPECT_EQ(cb.Out().ellipFlag, 1);
}

TEST_F(EllipCapture, PassThroughCopiesTheIspPlan)
{
    Ae().callQAEForEllip = 0;
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(Ae().mUseQaeEllip, 0);
    // Nothing decided in this fresh context: the picture carries no information words.
    EXPECT_EQ(Field(cb.Out().exif.exifInfo[EXIF_AE_LV]), 0);
    EXPECT_EQ(std::memcmp(cb.Out().mainFrames, cb.Frame().baseAe.mainFrames, sizeof(cb.Out().mainFrames)), 0);
    EXPECT_EQ(cap.CountContaining("frame type:"), 5);
    EXPECT_EQ(cb.Out().ellipFlag, 0) << "only the own computation sets ellipFlag";
}

TEST_F(EllipCapture, PassThroughGivesWayToTheOwnComputation)
{
    Ae().callQAEForEllip = 0;
    struct {
        const char* log;
        // Each case breaks one condition of the pass-through: the first has a plan for another ISP
        // mode without bokeh, the second a matching mode with bokeh. Either one alone must lead to
        // the own computation.
        int32_t baseAeMode;
        uint8_t bokeh;
    } const cases[] = {
        {"baseAeMode(1) != mIspMode(2), use QelvoAE.", 1, 0},
        {"if ellip mode is dual expo, use QelvoAE.", 2, 1},
    };
    for (const auto& c : cases) {
        cb.Frame().baseAe.baseAeMode = c.baseAeMode;
        cb.Frame().isBokeh = c.bokeh;
        LogCapture cap;
        ASSERT_EQ(cb.Run(), RET_OK);
        EXPECT_EQ(cap.Count(c.log, LOG_WARN), 1);
        EXPECT_EQ(Ae().mUseQaeEllip, 1);
        EXPECT_EQ(cb.Out().ellipFlag, 1);
    }
}

TEST_F(EllipCapture, LimitsPersistAcrossCaptures)
{
    cb.Frame().isBokeh = 1;
    cb.Frame().fiMain = 30000; // 10 us and 12 us per line
    cb.Frame().vtsMain = 3000;
    cb.Frame().fiSub = 36000;
    cb.Frame().vtsSub = 3000;
    // Lies inside the window that the line times above produce, above 650000 and below 800000, so
    // the first capture has to raise it.
    Ae().BokehEllipLongFrmMax = 700000;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(Ae().mSyncMaxExpo, 650000);
    EXPECT_EQ(Ae().ellipLeft, 790000);
    EXPECT_EQ(Ae().ellipRight, 1310000);
    EXPECT_EQ(Ae().BokehEllipLongFrmMax, 800000);
    // An AIRAW capture leaves them as they are; the host's state byte stays in ellipState.
    cb.Mode(SNAP_AIRAW);
    // The builder still carries the bokeh flag and the line times, so unchanged limits show what
    // the AIRAW mode does and not a lack of input.
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(Ae().mSyncMaxExpo, 650000);
    EXPECT_EQ(Ae().ellipLeft, 790000);
    EXPECT_EQ(Ae().ellipRight, 1310000);
    EXPECT_EQ(Ae().BokehEllipLongFrmMax, 800000);
    EXPECT_EQ(Ae().ellipState, ELLIP_STATE_FULL);
}

// Host values outside the design: each capture still ends with a result and a typed plan.
TEST_F(EllipCapture, BadInputGivesADefinedPlan)
{
    struct {
        const char* name;
        // The lambdas below capture nothing and therefore convert to a plain function pointer.
        void (*tweak)(CaptureBuilder&);
    } const cases[] = {
        {"zero_line_times",
         [](CaptureBuilder& b) {
             b.Frame().fiMain = 0;
             b.Frame().vtsMain = 0;
         }},
        {"bokeh_zero_sync_ratio",
         [](CaptureBuilder& b) {
             b.Frame().isBokeh = 1;
             b.Frame().baseAe.aeSyncRatio = 0.0f;
         }},
        {"bokeh_negative_sync_ratio",
         [](CaptureBuilder& b) {
             b.Frame().isBokeh = 1;
             b.Frame().baseAe.aeSyncRatio = -2.0f;
         }},
        {"zero_luma",
         [](CaptureBuilder& b) {
             // Luma is a divisor in the ratio, so zero has to be replaced before the division.
             // Here this is checked through a whole capture, not only in the level function.
             b.Meta().curLuma = 0;
             b.Frame().avgLuma = 0.0f;
         }},
        {"negative_luma",
         [](CaptureBuilder& b) {
             b.Meta().curLuma = -40;
             b.Frame().avgLuma = -3.5f;
         }},
        {"huge_exposure_product", [](CaptureBuilder& b) { b.Main(INT32_MAX, INT32_MAX); }},
        {"huge_line_times",
         [](CaptureBuilder& b) {
             b.Frame().isBokeh = 1;
             b.Frame().fiMain = INT32_MAX;
             b.Frame().vtsMain = 1;
             b.Frame().fiSub = INT32_MAX;
             b.Frame().vtsSub = 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new builder for each case, so one tweak cannot leak into the next. The fixture's cb
        // and the luma and histogram set on it are not used.
        CaptureBuilder b;
        b.Mode(SNAP_ELLIP).Main(3200, 40000).Lv(-30);
        c.tweak(b);
        ASSERT_EQ(b.Run(), RET_OK);
        for (int slot = 0; slot <= LONG_FRAME; ++slot) {
            EXPECT_EQ(b.Out().mainFrames[slot].frameType, slot);
        }
        EXPECT_GT(b.Out().mainFrames[NORMAL_FRAME].iso, 0);
        EXPECT_GT(b.Out().mainFrames[NORMAL_FRAME].expoTime, 0);
        // These are general rules instead of exact numbers, since the inputs are far outside the
        // tables: the normal frame must be a real exposure, and the long frame never runs shorter
        // than it.
        EXPECT_GE(b.Out().mainFrames[LONG_FRAME].expoTime, b.Out().mainFrames[NORMAL_FRAME].expoTime);
    }
}

} // namespace

// AIRAW frame EVs where one step depends on a flag or mode set by an earlier one: the face
// add EV feeding the extra-short floor and the long span, the strict red-protection
// thresholds, and the EV range outside the single-camera mode.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "QelvoAeAiraw.h"
#include "QelvoAeTypes.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

class AirawFlagsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ctx_.Ok());
        IspInfoT& isp = Ae().mISP;
        isp.iso = 100;
        isp.expoTime = 10000;
        isp.isoSub = 100;
        isp.expoSub = 10000; // no stagger gap
        isp.expoMin = 100;
        isp.expoMinSub = 100;
        isp.maxISO = 3200;
        isp.snapShotMode = 1;
        isp.curLuma = 50;
        isp.aeTarget = 50;
    }
    QelvoAe& Ae()
    {
        return ctx_.Ctx();
    }
    void FillShortTables(int32_t value)
    {
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 7; ++c) {
                Ae().RHDRshortExpoEvTab[r][c] = value;
                Ae().AirawShdrshortEvTab[r][c] = value;
            }
        }
    }

    ScopedContext ctx_;
    LogCapture cap_;
};

// ---------------------------------------------------------------- floor of the extra-short frame

struct FloorCase {
    const char* name;
    int32_t snapShotMode;
    int32_t stagger;
    uint32_t dr;
    bool flagBefore; // addEvFlag left by an earlier capture
    int32_t tableValue;
    bool flagAfter;
    int32_t exShort;
    int32_t longEv;
};

void PrintTo(const FloorCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExtraShortFloorTest : public AirawFlagsTest, public ::testing::WithParamInterface<FloorCase> {};

// One face, LV 999 (at FaceAddEvLvTh, no light-value term), default long table: long EV 3000.
TEST_P(ExtraShortFloorTest, FloorFollowsTheFaceAddEvOfThisEvaluation)
{
    const FloorCase& c = GetParam();
    QelvoAe& ae = Ae();
    ae.mISP.snapShotMode = c.snapShotMode;
    ae.mISP.stagger = c.stagger;
    ae.mISP.aeLV = 999;
    ae.mISP.dr = c.dr;
    ae.mFaceNum = 1;
    ae.AirawShortExpoEVFace = -6000;
    ae.addEvFlag = c.flagBefore;
    ae.underRatioRaw = 100;
    ae.overRatioRaw = 0;
    ae.airawMaxEV = 5000;
    ae.airawMinEV = -9000;
    FillShortTables(c.tableValue);
    int32_t longEv = ae.RHDRlongExpoEV1;
    int32_t exShort = ae.AirawShortExpoEV;
    ASSERT_EQ(GetShortLongFrameEv(longEv, exShort), 0);
    EXPECT_EQ(ae.addEvFlag, c.flagAfter);
    EXPECT_EQ(exShort, c.exShort);
    EXPECT_EQ(longEv, c.longEv);
}

const FloorCase kFloorCases[] = {
    // dr 4000: face add EV 0.8 x 4000 = 3200, so -6200; the floor is FaceAddEvMin -7000 and
    // the long frame stays within EvShdrMax: 8000 - 6200 = 1800.
    {"FaceAddEvWidensTheFloorAndLimitsTheSpan", 1, 0, 4000, false, 3000, true, -6200, 1800},
    // A flag left by an earlier capture is cleared first: EvShortNarrowValue -4500 applies.
    {"StaleFlagIsClearedBeforeTheFloorIsChosen", 1, 0, 0, true, 6000, false, -4500, 3000},
    // SuperNight does not evaluate the face add EV, so the earlier flag still selects the floor.
    {"SuperNightKeepsTheEarlierFlag", 12, 0, 0, true, 6000, true, -6000, 2000},
    // Stagger: EvShortBroadValue -6000; 3000 >= 8000 - 6000 gives min(2000, EvLongShdrMax).
    {"StaggerUsesTheBroadFloor", 1, 1, 0, false, 6000, false, -6000, 2000},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExtraShortFloorTest, ::testing::ValuesIn(kFloorCases),
                         [](const testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- red protection thresholds

TEST_F(AirawFlagsTest, RedProtectionNeedsBothThresholdsExceeded)
{
    struct Case {
        int32_t aeLV;
        uint32_t dr;
        bool redProtect;
        int32_t exShort;
    };
    const Case cases[] = {
        {501, 501, true, -3000}, // NormalLiteEFrameEvMin
        {500, 501, false, -4000},
        {501, 500, false, -4000},
    };
    QelvoAe& ae = Ae();
    uint32_t* hist = ae.mHdrpStat[0].statistics.rawHist;
    for (int i = 0; i < QAE_HIST_BINS; ++i) {
        hist[i] = i == 128 ? 10000 : 0;
    }
    ae.mAirawMode = 2;
    ae.overExpoR = 1;
    ae.RedOverExpoRoundFlag = 0;
    ae.mISP.rowDepth = 100; // no red EV on the extra-short frame
    ae.RedProtectLvTh = 500;
    ae.RedProtectDrTh = 500;
    FillShortTables(4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LV " << c.aeLV << " dr " << c.dr);
        ae.mISP.aeLV = c.aeLV;
        ae.mISP.dr = c.dr;
        int32_t longEv = ae.RHDRlongExpoEV1;
        int32_t exShort = ae.AirawShortExpoEV;
        int32_t shortEv = ae.AirawShortExpoEV;
        ASSERT_EQ(CalcAirawEvColor(longEv, exShort, shortEv), 0);
        EXPECT_EQ(ae.redProtect, c.redProtect);
        EXPECT_EQ(exShort, c.exShort);
        EXPECT_EQ(shortEv, c.exShort);
    }
}

// ---------------------------------------------------------------- EV range without an AIRAW mode

// Only the single-camera mode takes maxISO x 500 ms; any other mode value (here the initial -1,
// as when a SuperNight or pre-Ellip path gets here first) reads the New table, without the sub.
TEST_F(AirawFlagsTest, RangeOutsideTheSingleCameraModeUsesTheNewTable)
{
    QelvoAe& ae = Ae();
    ASSERT_EQ(ae.mAirawMode, -1);
    ae.mISP.bandingStep = 0;
    ae.mISP.expoMin = 1000;    // log2(100 x 1000 / 1e6) = -3.322
    ae.mISP.expoMinSub = 5000; // the sub's -1000 would win if it were read
    ae.mRHDRTabLen50HZNew = 3;
    ae.RHDRISOTable50HZNew[2] = 1600;
    ae.RHDRExpoTable50HZNew[2] = 250000; // log2(400) = 8.644
    CalcThValueAiraw();
    EXPECT_EQ(ae.airawMinEV, -3321);
    EXPECT_EQ(ae.airawMaxEV, 8643);
    EXPECT_EQ(cap_.CountContaining("MCF/FOV"), 0);
}

} // namespace

// Pre-Ellip base exposure: the normal frame brightened at the preview's exposure product.
#include <gtest/gtest.h>

#include "case_table.h"
#include "QelvoAeEllip.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

// Cases print as their names: their padding bytes are never initialised.
using qae_test::operator<<;

struct PreEllipCase {
    const char* name;
    int32_t snapShotMode;
    int32_t faceNum;
    int32_t fiSub; // 0: single sensor
    int32_t setPreEllipExpo;
    int32_t aeMinISO;
    int32_t iso;
    int32_t expoTime;
    int32_t expoMin;
    int32_t aeLV;
    int32_t isoOut;
    int32_t expoOut;
};

class PreEllipTest : public ::testing::TestWithParam<PreEllipCase> {};

TEST_P(PreEllipTest, BaseExposure)
{
    const PreEllipCase& c = GetParam();
    LocalContext ctx;
    ASSERT_TRUE(ctx.Ok());
    QelvoAe& ae = ctx.Ctx();
    // Distinct gain tables show which one the light value was looked up in.
    for (int i = 0; i < 6; ++i) {
        ae.PreEllipGainTab[i] = 2.0f;
        ae.PreEllipFaceGainTab[i] = 3.0f;
        ae.SNightpreEllipFaceGainTab[i] = 4.0f;
        ae.PreEllipExpoTab[i] = 90000 + 10000 * i;
    }
    ae.ellipState = ELLIP_STATE_PRE;
    ae.mSyncMaxExpo = 650000;
    ae.SetPreEllipExpo = c.setPreEllipExpo;
    ae.aeMinISO = c.aeMinISO;
    ae.mFaceNum = c.faceNum;
    ae.mISP.snapShotMode = c.snapShotMode;
    ae.mISP.fiSub = c.fiSub;
    ae.mISP.vtsSub = 3000;
    ae.mISP.iso = c.iso;
    ae.mISP.expoTime = c.expoTime;
    ae.mISP.expoMin = c.expoMin;
    ae.mISP.aeLV = c.aeLV;
    GetPreEllipNormlExpo(ctx.Ctx());
    EXPECT_EQ(ae.mAeShort.isoMain, c.isoOut) << c.name;
    EXPECT_EQ(ae.mAeShort.expoMain, c.expoOut) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreEllipTest,
    ::testing::Values(
        // SuperNight default gain 1.75: 40000 -> 70000, ISO truncates to 1828, time re-derived 70021.
        PreEllipCase{"supernight_gain", SNAP_SUPER_NIGHT, 0, 1000, 0, 50, 3200, 40000, 100, 0, 1828, 70021},
        // Faces in SuperNight select its face gain table (4.0).
        PreEllipCase{"supernight_faces", SNAP_SUPER_NIGHT, 2, 1000, 0, 50, 3200, 40000, 100, 0, 800, 160000},
        // Single sensor: the limit is 500000 whatever the sync limit says.
        PreEllipCase{"single_sensor_limit", SNAP_SUPER_NIGHT, 0, 0, 0, 50, 3200, 400000, 100, 0, 2560, 500000},
        // Outside SuperNight the pre-Ellip gain tables apply (2.0, with faces 3.0).
        PreEllipCase{"ellip_gain", SNAP_ELLIP, 0, 1000, 0, 50, 3200, 40000, 100, 0, 1600, 80000},
        PreEllipCase{"ellip_faces", SNAP_ELLIP, 1, 1000, 0, 50, 3200, 40000, 100, 0, 1066, 120075},
        // SetPreEllipExpo selects the exposure table: a step at the first breakpoint at or above
        // the light value (-25 -> breakpoint -20, entry 100000), not an interpolation.
        PreEllipCase{"exposure_table_step", SNAP_ELLIP, 0, 1000, 1, 50, 3200, 40000, 100, -25, 1280, 100000},
        // ISO floor: 100 x 40000 over 80000 would be ISO 50; the floor 80 shortens the time.
        PreEllipCase{"iso_floor", SNAP_ELLIP, 0, 1000, 0, 80, 100, 40000, 100, 0, 80, 50000},
        // ... but never below the sensor's minimum exposure.
        PreEllipCase{"expo_min_bound", SNAP_ELLIP, 0, 1000, 0, 80, 100, 40000, 60000, 0, 80, 60000}),
    [](const ::testing::TestParamInfo<PreEllipCase>& info) { return std::string(info.param.name); });

TEST(PreEllipGuardTest, NotPreEllipOutsideSuperNightUsesTheAirawBase)
{
    LocalContext ctx;
    ASSERT_TRUE(ctx.Ok());
    QelvoAe& ae = ctx.Ctx();
    ae.ellipState = ELLIP_STATE_NONE;
    ae.mISP.snapShotMode = SNAP_ELLIP;
    ae.mISP.iso = 400;
    ae.mISP.expoTime = 20000;
    ae.mISP.expoMin = 100;
    ae.mISP.maxISO = 6400;
    ae.mAeShort = {};
    GetPreEllipNormlExpo(ctx.Ctx());
    // The AIRAW base starts from the ISP exposure; no pre-Ellip gain is applied.
    EXPECT_EQ(ae.mAeShort.isoMain, 400);
    EXPECT_EQ(ae.mAeShort.expoMain, 20000);
}

// A gain, table entry or limit that gives no positive exposure defines no base: the
// preview exposure stays, with a warning.
TEST(PreEllipGuardTest, NonPositiveExposureKeepsThePreviewExposure)
{
    struct {
        const char* name;
        float gain;
        int32_t setPreEllipExpo;
        int32_t tableExpo;
        int32_t syncMaxExpo;
    } const cases[] = {
        {"zero_gain", 0.0f, 0, 80000, 650000},    {"negative_gain", -1.5f, 0, 80000, 650000},
        {"zero_table_entry", 1.0f, 1, 0, 650000}, {"negative_table_entry", 1.0f, 1, -20000, 650000},
        {"zero_sync_limit", 1.0f, 0, 80000, 0},
    };
    for (const auto& c : cases) {
        LocalContext ctx;
        ASSERT_TRUE(ctx.Ok());
        QelvoAe& ae = ctx.Ctx();
        for (int i = 0; i < 6; ++i) {
            ae.PreEllipGainTab[i] = c.gain;
            ae.PreEllipExpoTab[i] = c.tableExpo;
        }
        ae.SetPreEllipExpo = c.setPreEllipExpo;
        ae.mSyncMaxExpo = c.syncMaxExpo;
        ae.ellipState = ELLIP_STATE_PRE;
        ae.mISP.snapShotMode = SNAP_ELLIP;
        ae.mISP.fiSub = 1000;
        ae.mISP.vtsSub = 3000;
        ae.mISP.iso = 800;
        ae.mISP.expoTime = 30000;
        LogCapture cap;
        GetPreEllipNormlExpo(ctx.Ctx());
        EXPECT_EQ(ae.mAeShort.isoMain, 800) << c.name;
        EXPECT_EQ(ae.mAeShort.expoMain, 30000) << c.name;
        EXPECT_EQ(cap.CountContaining("is not positive, keep preview expo(30000)", LOG_WARN), 1) << c.name;
    }
}

} // namespace

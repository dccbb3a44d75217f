// Which reference each step of the split and the banding correction reads, where the ISP's current
// exposure and the base exposure (or a normal frame and its base ISO) differ.
#include <cstring>

#include <gtest/gtest.h>

#include "frame_record.h"
#include "split_context.h"
#include "QelvoAeAiraw.h"
#include "context_fixture.h"

namespace {

using qae_test::Put;

class SplitReferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ctx.Ok());
        ae = &ctx.Ctx();
        std::memset(&out, 0, sizeof(out));
        qae_test::PrepareSingleAirawSplit(*ae);
    }
    void SetEvs(const int32_t (&evs)[5])
    {
        for (int32_t i = 0; i < 5; ++i) {
            Put(out.mainFrames[i], i, evs[i], 0, 0);
        }
    }

    LocalContext ctx;
    QelvoAe* ae = nullptr;
    FramePlan out;
};

TEST_F(SplitReferenceTest, StaggerLongClipIsMeasuredAgainstTheIspMainTime)
{
    ae->mISP.iso = 100;
    ae->mISP.expoTime = 180000;
    ae->mAeShort = {100, 20000, 100, 10000};
    ae->mISP.stagger = 1;
    ae->IslongExpoClip = 1; // LongExpoClip 200 000: 20 000 us left beside the ISP's 180 ms
    SetEvs({0, 0, 0, 0, 3000});
    GetMEFExpoAndISO(ctx.Ctx(), out, SplitLimitsOf(ctx.Ctx()));
    // gain rule: 484 x 33 057 us, clipped to 20 000 us (already whole periods), EV against the base
    EXPECT_EQ(out.mainFrames[4].iso, 484);
    EXPECT_EQ(out.mainFrames[4].expoTime, 20000);
    EXPECT_EQ(out.mainFrames[4].evComp, 2275);
    // the preview frame keeps the ISP exposure, its EV is relative to the base
    EXPECT_EQ(out.mainFrames[0].expoTime, 180000);
    EXPECT_EQ(out.mainFrames[0].evComp, 3170);
}

TEST_F(SplitReferenceTest, PreEllipLongFrameIsNotAlignedToTheFlickerPeriod)
{
    ae->ellipState = ELLIP_STATE_PRE;
    ae->mISP.iso = 100;
    ae->mISP.expoTime = 45500;
    ae->mAeShort = {100, 45500, 0, 0};
    SetEvs({0, 0, 0, 0, 2000});
    GetMEFExpoAndISO(ctx.Ctx(), out, SplitLimitsOf(ctx.Ctx()));
    // 45 500 x 2^PreEllipLongFrameEv (2) = 182 000 us, within PreEllipLongFrmMax; 50 Hz would make it 180 000
    EXPECT_EQ(out.mainFrames[4].iso, 100);
    EXPECT_EQ(out.mainFrames[4].expoTime, 182000);
    EXPECT_EQ(out.mainFrames[4].evComp, 2000);
}

TEST_F(SplitReferenceTest, BandingIsoCeilingIsTheBaseIsoOfEachCamera)
{
    ae->mAirawMode = AIRAW_DUAL;
    ae->mAeShort = {60, 20000, 120, 20000};
    Put(out.mainFrames[3], 3, 0, 100, 20000);
    Put(out.mainFrames[1], 1, -1322, 100, 8000);
    Put(out.subFrames[3], 3, 0, 200, 20000);
    Put(out.subFrames[1], 1, -2322, 200, 8000);
    ProcessBandingAiraw(ctx.Ctx(), out, 1, 256);
    // 8 000 us -> one period; the ISO that would keep the brightness (80 and 160) is capped at the base ISO
    EXPECT_EQ(out.mainFrames[1].iso, 60);
    EXPECT_EQ(out.mainFrames[1].expoTime, 10000);
    EXPECT_EQ(out.mainFrames[1].evComp, -1737);
    EXPECT_EQ(out.mainFrames[2].iso, 60);
    EXPECT_EQ(out.subFrames[1].iso, 120);
    EXPECT_EQ(out.subFrames[1].expoTime, 10000);
    EXPECT_EQ(out.subFrames[1].evComp, -1737);
    // both cameras at the same EV: the master/slave step leaves them; the sub short frame repeats it
    EXPECT_EQ(out.subFrames[2].iso, 120);
    EXPECT_EQ(out.subFrames[2].expoTime, 10000);
    EXPECT_EQ(out.subFrames[2].evComp, -1737);
}

} // namespace

// Whole SuperNight captures through SetFrameExpo, checked against frame plans worked out by hand.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QelvoAEV2.h"
#include "QelvoAeStateInfo.h"
#include "QelvoAeTypes.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "frame_record.h"
#include "log_capture.h"

namespace {

using qae_test::Field;

struct ListEntry {
    int32_t evComp;
    int32_t iso;
    int32_t expoTime;
};

void ExpectList(const AeOutputData& out, const std::vector<ListEntry>& want)
{
    int i = 0;
    for (const ListEntry& w : want) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        EXPECT_EQ(out.superNightFrames[i].evComp, w.evComp);
        EXPECT_EQ(out.superNightFrames[i].iso, w.iso);
        EXPECT_EQ(out.superNightFrames[i].expoTime, w.expoTime);
        ++i;
    }
    for (; i < QAE_SUPER_NIGHT_FRAMES; ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i << " after the list");
        EXPECT_EQ(out.superNightFrames[i].evComp, 0);
        EXPECT_EQ(out.superNightFrames[i].iso, 0);
        EXPECT_EQ(out.superNightFrames[i].expoTime, 0);
    }
}

// Row 3 (the dark scene without HDR) takes the preview, the extra-short, two normal frames and
// the long frame; row 14 (the hot escape row) a normal and a long frame.
const char* const kRowTuning = "<AEConfig><SuperNight>"
                               "<FrameOrderTab3>0 1 3 3 4 -1</FrameOrderTab3>"
                               "<FrameOrderTab14>3 4 -1</FrameOrderTab14>"
                               "</SuperNight></AEConfig>";

// A dark handheld scene: ISP ISO 1600 at 50 ms, LV 60 (below HighLightLvThreshold 80 and above
// UltraISOEnterLV -12, so not Ellip: tag 3), the builder's mid-tone histogram, no HDR, 30 degrees.
class SuperNightCapture : public ::testing::Test {
protected:
    explicit SuperNightCapture(const char* tuning = kRowTuning) : ctx(tuning) {}
    void SetUp() override
    {
        ASSERT_TRUE(ctx.Ok());
        cb.Mode(SNAP_SUPER_NIGHT).Main(1600, 50000);
        cb.Frame().temperature = 30;
    }
    QelvoAe& Ae()
    {
        return ctx.Ctx();
    }

    ScopedContext ctx;
    CaptureBuilder cb;
};

// The main frames of that scene, worked out by hand:
// - base: the ISP exposure is shorter than SNightNormalExpoNoFace 60000, so it is lengthened at
//   constant brightness: ISO trunc(80000000 / 60000) = 1333, time trunc(80000000 / 1333) = 60015;
// - long EV 3000: 60015 x 8 = 480120 (within sNightLongFrmTimeMax), aligned to 480000 at 50 Hz;
// - extra-short EV -3000: P = 9999999, ISO trunc(1333 / 8) = 166, time 60240 aligned to 60000,
//   ISO kept at 166; its EV against the base is -3006;
// - the short frame repeats the normal frame; the preview is the ISP's own exposure.
void ExpectAirawTagMainFrames(const AeOutputData& out)
{
    const EVCompISOExpoTime want[5] = {
        {0, 0, 1600, 50000}, {1, -3006, 166, 60000}, {2, 0, 1333, 60015}, {3, 0, 1333, 60015}, {4, 3000, 1333, 480000},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::Message() << "main frame " << i);
        EXPECT_EQ(out.mainFrames[i].frameType, want[i].frameType);
        EXPECT_EQ(out.mainFrames[i].evComp, want[i].evComp);
        EXPECT_EQ(out.mainFrames[i].iso, want[i].iso);
        EXPECT_EQ(out.mainFrames[i].expoTime, want[i].expoTime);
    }
}

TEST_F(SuperNightCapture, AirawTagExpandsTheMainFramesByItsRow)
{
    std::memset(cb.Out().superNightFrames, 0x5A, sizeof(cb.Out().superNightFrames));
    cb.Out().isEllipSNight = 7;
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(Ae().algoTag, 3);
    ExpectAirawTagMainFrames(cb.Out());
    ExpectList(cb.Out(),
               {{0, 1600, 50000}, {-3006, 166, 60000}, {0, 1333, 60015}, {0, 1333, 60015}, {3000, 1333, 480000}});
    EXPECT_EQ(cb.Out().isEllipSNight, 0);

    // EXIF words: the EV range from ISO 100 x 10 us up to ISO 3200 x 500000 us around
    // 1600 x 50000, the banding weight (checking is off by default) and the tripod flag.
    const AeExifAreaT& exif = cb.Out().exif;
    EXPECT_EQ(Field(exif.exifInfo[EXIF_MIN_EV]), -16287);
    EXPECT_EQ(Field(exif.exifInfo[EXIF_MAX_EV]), 4321);
    EXPECT_EQ(Field(exif.exifInfo[EXIF_BANDING_VALUE]), 0);
    EXPECT_EQ(Field(exif.exifInfo[EXIF_TRIPOD]), 0);
    EXPECT_EQ(Field(exif.exifSnapShotMode), 12);
    const QelvoAEStatInfoT stat = cb.Stat();
    EXPECT_EQ(Field(stat.airawMode), 2);
    EXPECT_EQ(Field(stat.ellipMode), -1);
    EXPECT_EQ(Field(stat.evRangeWords[2]), -16287);
    EXPECT_EQ(std::string(stat.snapShotModeName), "SUPER_NIGHT");

    EXPECT_EQ(cap.Count("isEllipSNight=0", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("airawMinEV = -16287, airawMaxEV = 4321", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("escapeLevel=0, temperature=30 degree, algoTag=3", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("isoManual=0, expoManual=0, tripod=0", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("auto expo mode", LOG_INFO), 1);
    EXPECT_EQ(cap.Count("Final Frame exposure array:", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("SuperNight evArray  :0 -3006 0 0 3000 ", LOG_DEBUG), 2) << "after the row and at the end";
    EXPECT_EQ(cap.CountContaining("check failed", LOG_WARN), 0);
    EXPECT_EQ(cap.Count("run func fail"), 0);
}

TEST_F(SuperNightCapture, NightModeWithTheNewSuperNightReachesIt)
{
    Ae().OpenNewSuperNight = 1;
    cb.Mode(SNAP_NIGHT_RAWHDR);
    cb.Frame().NightMode = 1;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(Field(cb.Out().exif.exifSnapShotMode), 12);
    ExpectAirawTagMainFrames(cb.Out());
    EXPECT_EQ(cb.Out().superNightFrames[4].expoTime, 480000);
}

TEST_F(SuperNightCapture, HotDeviceUsesTheEscapeRow)
{
    cb.Frame().temperature = 49;
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    ExpectList(cb.Out(), {{0, 1333, 60015}, {3000, 1333, 480000}});
    EXPECT_EQ(cap.Count("escapeLevel=2, temperature=49 degree, algoTag=14", LOG_DEBUG), 1);
}

TEST_F(SuperNightCapture, ManualIsoAndTheEvCheckAfterIt)
{
    cb.Frame().isoManual = 100;
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    // Each entry takes ISO 100 at its own product; the extra-short frame, 3 EV darker than
    // entry 0, lowers its ISO to aeMinISO instead. The long frame would need 6.4 s: held at two
    // seconds it no longer matches its EV, so the check resets it to entry 0.
    ExpectList(cb.Out(), {{0, 100, 800000}, {-3006, 50, 199200}, {0, 100, 799999}, {0, 100, 799999}, {0, 100, 800000}});
    EXPECT_EQ(cap.Count("isoManual=100, expoManual=0, tripod=0", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("check failed(index=4), reset to normal frame, ev=1.322, evCur=3000", LOG_WARN), 1);
    EXPECT_EQ(cap.Count("auto expo mode"), 0);
}

TEST_F(SuperNightCapture, ManualTotalExposure)
{
    cb.Frame().expoManual = 4000000;
    ASSERT_EQ(cb.Run(), RET_OK);
    // Sum 710030 us, ratio 5.63: the long frame would need 2.7 s, so the five frames share the
    // total equally (800000 us each, within two seconds) at the ISO of their own product. The
    // extra-short frame's ISO 12 is raised to aeMinISO and the normal frames' product gives ISO
    // 99: their EVs no longer hold (by 2 EV and by 14 thousandths), so the check resets them to
    // entry 0; the long frame's ISO 799 still matches its 3 EV.
    ExpectList(cb.Out(), {{0, 100, 800000}, {0, 100, 800000}, {0, 100, 800000}, {0, 100, 800000}, {3000, 799, 800000}});
}

TEST_F(SuperNightCapture, ManualIsoAndTotalExposureTogether)
{
    cb.Frame().isoManual = 400;
    cb.Frame().expoManual = 40000000;
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    // 40000000 over five entries is 8 s a frame: sixteen frames of two seconds. Ratio 2000000 x 400
    // / (1600 x 50000) = 10. The EV-0 entries (and the eleven added ones) take 400 x 2000000; the
    // extra-short frame 10 x 166 x 60000 / 400 = 249000 us, still -3006; the long frame would
    // need 16 s, held at two seconds it matches EV 0, not 3000, so the check resets it.
    std::vector<ListEntry> want(QAE_SUPER_NIGHT_FRAMES, ListEntry{0, 400, 2000000});
    want[1] = {-3006, 400, 249000};
    ExpectList(cb.Out(), want);
    EXPECT_EQ(cap.Count("isoManual=400, expoManual=40000000, tripod=0", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("manual/origin ratio=10.00", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("check failed(index=4), reset to normal frame, ev=0.000, evCur=3000", LOG_WARN), 1);
    EXPECT_EQ(cap.Count("SuperNight evArray  :0 -3006 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ", LOG_DEBUG), 1)
        << "the final list is printed with its sixteen entries";
    EXPECT_EQ(cap.Count("auto expo mode"), 0);
}

TEST_F(SuperNightCapture, TripodLowersTheIso)
{
    cb.Common().tripod = 1;
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    ExpectList(cb.Out(), {{0, 100, 800000}, {-3006, 100, 99600}, {0, 100, 799999}, {0, 100, 799999}, {0, 100, 800000}});
    EXPECT_EQ(Field(cb.Out().exif.exifInfo[EXIF_TRIPOD]), 1);
    EXPECT_EQ(cap.Count("auto expo mode", LOG_INFO), 1);
}

// ---------------------------------------------------------------- Ellip tags

// Ellip normal exposures of 300 ms at every level; row 4 (the Ellip tag) takes the preview, two
// normal frames, the short and the long frame; the warm escape rows 12 (with HDR) and 13
// (without) one and two normal frames.
const char* const kEllipTuning = "<AEConfig><UltraISO_RHDR><EllipExpoTab>"
                                 "300000 300000 300000 300000 300000 300000 300000 300000 300000 300000 300000 300000"
                                 "</EllipExpoTab></UltraISO_RHDR><SuperNight>"
                                 "<FrameOrderTab4>0 3 3 2 4 -1</FrameOrderTab4>"
                                 "<FrameOrderTab12>3 -1</FrameOrderTab12><FrameOrderTab13>3 3 -1</FrameOrderTab13>"
                                 "</SuperNight></AEConfig>";

// A dark room: ISP ISO 3200 at 66 ms, LV -30, target 40, luma 12, and 1000 clipped pixels of a
// lamp in the builder's mid-tone histogram. The preview product 211200000 lies above every
// pre-Ellip luma threshold (3200 x 60000 x 0.8), so the state threshold is the last
// EllipAeLVTab entry -15: LV -30 is full Ellip, at or below UltraISOEnterLV -12, main camera: tag 4.
class SuperNightEllipCapture : public SuperNightCapture {
protected:
    explicit SuperNightEllipCapture(const char* tuning = kEllipTuning) : SuperNightCapture(tuning) {}
    void SetUp() override
    {
        SuperNightCapture::SetUp();
        cb.Main(3200, 66000).Lv(-30);
        cb.Frame().aeTarget = 40;
        cb.Frame().avgLuma = 12.0f;
        cb.Meta().curLuma = 12;
        cb.Frame().statistics.rawHist[255] = 1000;
    }
};

// Worked by hand:
// - level: luma 12 is below 20 with offset 0, so the target stays 40; ratio 10 x 40 / 12 = 33.3,
//   below every EllipLvLumaRatio entry: level 100, normal exposure 300000 at the ISP ISO 3200;
// - short EV: overRatioEllip trunc(10000 x 1000 / 1001000) = 9, so -100 x 9 - 1000 = -1900,
//   within [RHDRshortExpoEllip -3000, 0]: ISO trunc(3200 x 2^-1.9) = 857, exposure held at the
//   normal 300000, EV -1901;
// - long: the wanted light log2(1.5 x 3.33 x 3200 x 66000) is below the normal frame plus
//   EllipMEFLongEvMin, so the long frame is 1 EV above the normal one: 600000 us, within
//   SNightEllipLongFrmExpo;
// - the preview 3200 x 66000 against the normal frame: EV -2184.
TEST_F(SuperNightEllipCapture, EllipTagBuildsTheFramesByEllipLevel)
{
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(Ae().algoTag, 4);
    const EVCompISOExpoTime want[5] = {
        {0, -2184, 3200, 66000}, {1, -1901, 857, 300000}, {2, -1901, 857, 300000},
        {3, 0, 3200, 300000},    {4, 1000, 3200, 600000},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::Message() << "main frame " << i);
        EXPECT_EQ(cb.Out().mainFrames[i].frameType, want[i].frameType);
        EXPECT_EQ(cb.Out().mainFrames[i].evComp, want[i].evComp);
        EXPECT_EQ(cb.Out().mainFrames[i].iso, want[i].iso);
        EXPECT_EQ(cb.Out().mainFrames[i].expoTime, want[i].expoTime);
    }
    ExpectList(
        cb.Out(),
        {{-2184, 3200, 66000}, {0, 3200, 300000}, {0, 3200, 300000}, {-1901, 857, 300000}, {1000, 3200, 600000}});
    EXPECT_EQ(cb.Out().isEllipSNight, 1);

    // The Ellip path gives words 0, 2 and 3 their Ellip meaning (tripod, level, luma ratio).
    const AeExifAreaT& exif = cb.Out().exif;
    EXPECT_EQ(Field(exif.exifInfo[EXIF_ELLIP_TRIPOD]), 0);
    EXPECT_EQ(Field(exif.exifInfo[EXIF_MAX_EV]), 2921);
    EXPECT_EQ(Field(exif.exifInfo[EXIF_ELLIP_LEVEL]), 100);
    EXPECT_EQ(Field(exif.exifInfo[EXIF_ELLIP_LUMA_RATIO]), 33);
    const QelvoAEStatInfoT stat = cb.Stat();
    EXPECT_EQ(Field(stat.ellipMode), 3);
    EXPECT_EQ(Field(stat.airawMode), -1) << "the AIRAW way did not run";
    EXPECT_EQ(Field(stat.ellipState), 0);

    EXPECT_EQ(cap.Count("isEllipSNight=1", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("mEllipMode=3", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("HL_LvTh=80, ellip_LvTh=-12, algoTag=4", LOG_DEBUG), 1);
    EXPECT_EQ(cap.CountContaining("check failed", LOG_WARN), 0);
    EXPECT_EQ(cap.Count("run func fail"), 0);
}

// Without a clipped pixel the tag is 5: the HDR flag is dropped (so the warm escape row is
// AlgoTagNum - 2) and the short EV is 0, so the short frames repeat the normal frame.
TEST_F(SuperNightEllipCapture, SceneWithoutHighlightsTakesTagFive)
{
    cb.Frame().statistics.rawHist[255] = 0;
    cb.Frame().isHdr = 1;
    cb.Frame().temperature = 40;
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(Ae().algoTag, 5);
    EXPECT_EQ(Ae().mISP.isHdr, 0);
    EXPECT_EQ(cb.Out().mainFrames[SUPER_SHORT_FRAME].evComp, 0);
    EXPECT_EQ(cb.Out().mainFrames[SHORT_FRAME].iso, 3200);
    EXPECT_EQ(cb.Out().mainFrames[SHORT_FRAME].expoTime, 300000);
    ExpectList(cb.Out(), {{0, 3200, 300000}, {0, 3200, 300000}});
    EXPECT_EQ(cb.Out().isEllipSNight, 1);
}

// Ellip normal exposures of 900 ms and a long-frame cap of 700 ms: in SuperNight the normal
// frame is held to SNightEllipNorFrmExpo and the long one to SNightEllipLongFrmExpo.
class SuperNightEllipCaps : public SuperNightEllipCapture {
protected:
    SuperNightEllipCaps()
        : SuperNightEllipCapture(
              "<AEConfig><UltraISO_RHDR><EllipExpoTab>"
              "900000 900000 900000 900000 900000 900000 900000 900000 900000 900000 900000 900000"
              "</EllipExpoTab></UltraISO_RHDR><SuperNight><SNightEllipLongFrmExpo>700000</SNightEllipLongFrmExpo>"
              "<FrameOrderTab4>0 1 3 4 -1</FrameOrderTab4></SuperNight></AEConfig>")
    {
    }
};

// Normal 480000 (SNightEllipNorFrmExpo) at ISO 3200; the long frame would be 1 EV above it,
// 960000, and is held to 700000 (EV 544); the short frames keep -1900 by the ISO (857) within
// the normal exposure; the preview is 2.86 EV below the normal frame.
TEST_F(SuperNightEllipCaps, SuperNightCapsHoldTheEllipFrames)
{
    ASSERT_EQ(cb.Run(), RET_OK);
    EXPECT_EQ(Ae().algoTag, 4);
    ExpectList(cb.Out(), {{-2862, 3200, 66000}, {-1901, 857, 480000}, {0, 3200, 480000}, {544, 3200, 700000}});
}

// A tuning with two usable rows cannot serve the warm escape level of an HDR scene: the list
// stays empty, also when the manual operation that may add entries runs.
class SuperNightShortTable : public SuperNightCapture {
protected:
    SuperNightShortTable()
        : SuperNightCapture("<AEConfig><SuperNight><AlgoTagNum>2</AlgoTagNum></SuperNight></AEConfig>")
    {
    }
};

TEST_F(SuperNightShortTable, EscapeRowOutsideTheTableLeavesTheListEmpty)
{
    cb.Frame().temperature = 40;
    cb.Frame().isHdr = 1;
    cb.Frame().isoManual = 400;
    cb.Frame().expoManual = 40000000;
    std::memset(cb.Out().superNightFrames, 0x5A, sizeof(cb.Out().superNightFrames));
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    ExpectList(cb.Out(), {});
    ExpectAirawTagMainFrames(cb.Out());
    EXPECT_EQ(cap.Count("frame order row -1 is outside the table, the frame list stays empty", LOG_WARN), 1);
    EXPECT_EQ(cap.Count("reference product(0) is not positive, frame list unchanged", LOG_WARN), 1);
}

} // namespace

// Whole SuperNight captures through SetFrameExpo, checked against frame plans worked out by hand.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "QelvoAEV2.h"
#include "QelvoAeStateInfo.h"
#include "QelvoAeTypes.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

// The statistics record is byte-packed: its fields are read by value, never bound to references.
int32_t Field(int32_t v)
{
    return v;
}

QelvoAEStatInfoT StatOf(const AeOutputData& out)
{
    QelvoAEStatInfoT stat;
    std::memcpy(&stat, out.statInfo + QAE_STAT_RECORD_OFFSET, sizeof(stat));
    return stat;
}

struct ListEntry {
    int32_t evComp;
    int32_t iso;
    int32_t expoTime;
};

void ExpectList(const AeOutputData& out, std::initializer_list<ListEntry> want)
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
        cb.Mode(12).Main(1600, 50000);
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
    const QelvoAEStatInfoT stat = StatOf(cb.Out());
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
    cb.Mode(3);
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

TEST_F(SuperNightCapture, TripodLowersTheIso)
{
    cb.Common().tripod = 1;
    LogCapture cap;
    ASSERT_EQ(cb.Run(), RET_OK);
    ExpectList(cb.Out(), {{0, 100, 800000}, {-3006, 100, 99600}, {0, 100, 799999}, {0, 100, 799999}, {0, 100, 800000}});
    EXPECT_EQ(Field(cb.Out().exif.exifInfo[EXIF_TRIPOD]), 1);
    EXPECT_EQ(cap.Count("auto expo mode", LOG_INFO), 1);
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

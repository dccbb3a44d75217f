// SuperNight algorithm tag, temperature escape levels, frame list and its EV check.
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "QelvoAeStateInfo.h"
#include "QelvoAeSuperNight.h"
#include "case_table.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

using qae_test::CaseName;
using qae_test::operator<<;

// A fresh context in snapshot mode 12 with a cleared output record.
class SuperNightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // context that could not be created.
        ASSERT_TRUE(ctx.Ok());
        std::memset(&out, 0, sizeof(out));
        ae().mISP.snapShotMode = SNAP_SUPER_NIGHT;
        // ISO 800 x 20000 us = 16000000 is the small preview product that the tag cases rely on
        // for their -40 threshold. maxISO and expoMin below feed the EV range test, which replaces
        // only this ISO and exposure.
        ae().mISP.iso = 800;
        ae().mISP.expoTime = 20000;
        ae().mISP.maxISO = 3200;
        ae().mISP.expoMin = 10;
    }
    QelvoAe& ae()
    {
        return ctx.Ctx();
    }
    // Main frame i with a recognisable exposure.
    void PutMain(int i, int32_t ev, int32_t iso, int32_t expo)
    {
        out.mainFrames[i] = {i, ev, iso, expo};
    }
    // Writes only the entries given, and the rest of the row keeps its old contents. A list
    // shorter than sixteen therefore needs its own -1, or the old entries behind it still count as
    // frames.
    void SetRow(int row, std::initializer_list<int32_t> entries)
    {
        int i = 0;
        for (int32_t e : entries) {
            ae().FrameOrderTab[row][i++] = e;
        }
    }

    LocalContext ctx;
    // Holds both ends of the frame list step: tests fill mainFrames, and GetFrmArray copies the
    // chosen ones into superNightFrames.
    FramePlan out;
};

// ---------------------------------------------------------------- algorithm tag

struct TagCase {
    const char* name;
    int32_t aeLV;
    int32_t isHdr;
    int32_t cameraId;
    int32_t preEllipSuperNight; // 0 forces the full Ellip state
    // The edge lies between -9 and -10: in the full Ellip state -9 still gives tag 4, while -10
    // gives tag 5. Outside that state the value does not decide the tag, as FrontCameraHdr shows
    // with -10 and tag 2.
    int32_t overRatioEllip;
    int32_t tag;
    // isHdr is input and output of the calculation: tag 5 clears it, the other tags leave it as it
    // was.
    int32_t isHdrAfter;
};

class AlgoTagTest : public SuperNightTest, public ::testing::WithParamInterface<TagCase> {};

// With the default tuning (HighLightLvThreshold 80, UltraISOEnterLV -12) and a small preview
// product, the Ellip state threshold is -40: above -12 the state is 1 (not Ellip), from -40 to
// -12 it is 2 (pre-Ellip); IsPreEllipSuperNight 0 forces state 0 (full Ellip).
TEST_P(AlgoTagTest, TagFollowsLightHdrCameraAndEllipState)
{
    const TagCase& c = GetParam();
    ae().mISP.aeLV = c.aeLV;
    ae().mISP.isHdr = c.isHdr;
    ae().CameraID = c.cameraId;
    ae().IsPreEllipSuperNight = c.preEllipSuperNight;
    ae().overRatioEllip = c.overRatioEllip;
    LogCapture cap;
    CalcAlgoTagSuperNight(ctx.Ctx(), out);
    EXPECT_EQ(ae().algoTag, c.tag);
    EXPECT_EQ(ae().mISP.isHdr, c.isHdrAfter);
    EXPECT_EQ(cap.Count("HL_LvTh=80, ellip_LvTh=-12, algoTag=" + std::to_string(c.tag), LOG_DEBUG), 1);
}

// Both light limits are tested one step apart. aeLV 81 is above 80 and gives tag 0 with HDR or 1
// without, while 80 itself already falls to 2 or 3. At the lower end -12 still enters Ellip and
// -11 does not. The last case keeps IsPreEllipSuperNight at 1 and reaches the full Ellip state
// through -41 alone, one below the -40 threshold. Cameras 3 and 100 stay on tags 2 and 3 even in
// that state.
INSTANTIATE_TEST_SUITE_P(Tags, AlgoTagTest,
                         ::testing::Values(TagCase{"BrightHdr", 81, 1, 0, 1, 5, 0, 1},
                                           TagCase{"Bright", 81, 0, 0, 1, 5, 1, 0},
                                           TagCase{"AtHighLightThresholdHdr", 80, 1, 0, 1, 5, 2, 1},
                                           TagCase{"AtHighLightThreshold", 80, 0, 0, 1, 5, 3, 0},
                                           TagCase{"PreEllipStaysAiraw", -20, 0, 0, 1, 5, 3, 0},
                                           TagCase{"EllipAtEnterLv", -12, 1, 0, 0, 5, 4, 1},
                                           TagCase{"EllipWideCamera", -12, 0, 1, 0, 0, 4, 0},
                                           TagCase{"EllipTeleCamera", -30, 0, 2, 0, -9, 4, 0},
                                           TagCase{"FrontCameraNeverEllip", -12, 0, 3, 0, 5, 3, 0},
                                           TagCase{"FrontCameraHdr", -12, 1, 100, 0, -10, 2, 1},
                                           TagCase{"AboveEnterLvNotEllip", -11, 1, 0, 0, 5, 2, 1},
                                           TagCase{"NoHighlightClearsHdr", -12, 1, 0, 0, -10, 5, 0},
                                           TagCase{"FullEllipStateByLightValue", -41, 0, 0, 1, -10, 5, 0}),
                         CaseName<TagCase>);

// ---------------------------------------------------------------- EV range

TEST_F(SuperNightTest, EvRangeIsNotLimitedToTheCurrentExposure)
{
    // ISP 50 x 10 us below the shortest reachable 100 x 10 us: the minimum stays positive.
    ae().mISP.iso = 50;
    ae().mISP.expoTime = 10;
    LogCapture cap;
    CalcEvRangeSuperNight(ctx.Ctx());
    // EVs are thousandths of a stop relative to the current product, 50 x 10 = 500. The shortest
    // reachable product is 100 x 10 = 1000, twice that, so log2(2) = 1 is stored as 1000.
    EXPECT_EQ(ae().airawMinEV, 1000);
    EXPECT_EQ(ae().airawMaxEV, 21609) << "log2(3200 x 500000 / 500), truncated";
    EXPECT_EQ(ae().exifInfo[EXIF_MIN_EV], 1000);
    EXPECT_EQ(ae().exifInfo[EXIF_MAX_EV], 21609);
    EXPECT_EQ(cap.Count("airawMinEV = 1000, airawMaxEV = 21609", LOG_DEBUG), 1);
}

// ---------------------------------------------------------------- escape levels

TEST_F(SuperNightTest, EscapeLevelsAtTheTemperatureLimits)
{
    const struct {
        int32_t temperature;
        int32_t level;
    } cases[] = {{-5, 0}, {32, 0}, {33, 1}, {48, 1}, {49, 2}, {255, 2}};
    // Both limits belong to the lower level: 32 is still level 0 and 48 still level 1, and one
    // degree more moves up.
    for (const auto& c : cases) {
        EXPECT_EQ(Tempera2EscapeLevel(ctx.Ctx(), c.temperature), c.level) << c.temperature << " degrees";
    }
    // The limits are read from the context on each call, so the changed values apply at once,
    // again with the limit itself in the lower level.
    ae().TempEscapeLev1 = 10;
    ae().TempEscapeLev2 = 20;
    EXPECT_EQ(Tempera2EscapeLevel(ctx.Ctx(), 10), 0);
    EXPECT_EQ(Tempera2EscapeLevel(ctx.Ctx(), 20), 1);
    EXPECT_EQ(Tempera2EscapeLevel(ctx.Ctx(), 21), 2);
}

TEST_F(SuperNightTest, EscapeLevelOverrideTemperatures)
{
    EXPECT_EQ(EscapeLevel2Tempera(0), 5);
    EXPECT_EQ(EscapeLevel2Tempera(1), 40);
    EXPECT_EQ(EscapeLevel2Tempera(2), 60);
    // A level outside 0 to 2, negative ones included, is treated like the hottest level.
    EXPECT_EQ(EscapeLevel2Tempera(7), 60);
    EXPECT_EQ(EscapeLevel2Tempera(-3), 60);
    // With the default limits each representative temperature lies in its own level.
    for (int32_t level = 0; level <= 2; ++level) {
        EXPECT_EQ(Tempera2EscapeLevel(ctx.Ctx(), EscapeLevel2Tempera(level)), level);
    }
}

// ---------------------------------------------------------------- frame list

TEST_F(SuperNightTest, DefaultTableGivesSixteenNormalFrames)
{
    for (int i = 0; i <= 4; ++i) {
        // The values differ per frame, so a copied entry reveals its source: frame 3 has EV 300,
        // ISO 103 and 4000 us.
        PutMain(i, i * 100, 100 + i, 1000 * (i + 1));
    }
    // 20 degrees is escape level 0, where the tag itself is the row number. Row 3 of the default
    // table names frame 3 sixteen times and has no negative entry to end it early.
    ae().mISP.temperature = 20;
    ae().algoTag = 3;
    int32_t count = -1;
    LogCapture cap;
    ASSERT_EQ(GetFrmArray(ctx.Ctx(), out, count), RET_OK);
    EXPECT_EQ(count, 16);
    for (const SuperNightFrameT& f : out.superNightFrames) {
        EXPECT_EQ(f.evComp, 300);
        EXPECT_EQ(f.iso, 103);
        EXPECT_EQ(f.expoTime, 4000);
    }
    EXPECT_EQ(cap.Count("escapeLevel=0, temperature=20 degree, algoTag=3", LOG_DEBUG), 1);
    EXPECT_EQ(
        cap.Count("SuperNight isoArray :103 103 103 103 103 103 103 103 103 103 103 103 103 103 103 103 ", LOG_DEBUG),
        1);
}

TEST_F(SuperNightTest, RowEndsAtItsFirstNegativeEntryAndTheRestIsCleared)
{
    PutMain(0, -1500, 800, 20000);
    PutMain(3, 0, 266, 60150);
    PutMain(4, 3000, 266, 481200);
    // The two 4s behind the -1 would lengthen the list if reading went on past the end mark.
    SetRow(2, {0, 3, 4, -1, 4, 4});
    ae().algoTag = 2;
    ae().mISP.temperature = 30;
    // The fill pattern stands for leftovers of an earlier list, so the zeros expected from index 3
    // on must have been written by GetFrmArray.
    std::memset(out.superNightFrames, 0x5A, sizeof(out.superNightFrames));
    int32_t count = 0;
    LogCapture cap;
    ASSERT_EQ(GetFrmArray(ctx.Ctx(), out, count), RET_OK);
    ASSERT_EQ(count, 3);
    // The frames arrive unaltered although entries 0 and 1 have nearly the same product, about
    // 16000000, and EVs 1500 apart. Resetting such a mismatch is the work of CheckFrmArray, a
    // separate call.
    const SuperNightFrameT want[3] = {{-1500, 800, 20000}, {0, 266, 60150}, {3000, 266, 481200}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out.superNightFrames[i].evComp, want[i].evComp) << i;
        EXPECT_EQ(out.superNightFrames[i].iso, want[i].iso) << i;
        EXPECT_EQ(out.superNightFrames[i].expoTime, want[i].expoTime) << i;
    }
    for (int i = 3; i < 16; ++i) {
        EXPECT_EQ(out.superNightFrames[i].iso, 0) << i;
        EXPECT_EQ(out.superNightFrames[i].expoTime, 0) << i;
        EXPECT_EQ(out.superNightFrames[i].evComp, 0) << i;
    }
    EXPECT_EQ(cap.Count("SuperNight evArray  :-1500 0 3000 ", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("SuperNight isoArray :800 266 266 ", LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count("SuperNight expoArray:20000 60150 481200 ", LOG_DEBUG), 1);
}

struct RowCase {
    const char* name;
    int32_t algoTag;
    int32_t temperature;
    int32_t isHdr;
    // The escape rows are counted back from this number: minus 1 when hot, minus 2 when warm
    // without HDR, minus 3 when warm with HDR.
    int32_t algoTagNum;
    int32_t row; // -1: no usable row, the list stays empty
};

class FrameOrderRowTest : public SuperNightTest, public ::testing::WithParamInterface<RowCase> {};

// Row r of the table holds r + 1 entries, so the count tells which row was used.
TEST_P(FrameOrderRowTest, RowFromTagOrEscapeLevel)
{
    const RowCase& c = GetParam();
    PutMain(3, 0, 400, 50000);
    // Row 15 gets sixteen entries and no -1, so it also covers a row that ends only at the table's
    // width.
    for (int r = 0; r < 16; ++r) {
        for (int i = 0; i < 16; ++i) {
            ae().FrameOrderTab[r][i] = i <= r ? 3 : -1;
        }
    }
    ae().algoTag = c.algoTag;
    ae().mISP.temperature = c.temperature;
    ae().mISP.isHdr = c.isHdr;
    ae().AlgoTagNum = c.algoTagNum;
    std::memset(out.superNightFrames, 0x5A, sizeof(out.superNightFrames));
    int32_t count = -1;
    LogCapture cap;
    ASSERT_EQ(GetFrmArray(ctx.Ctx(), out, count), RET_OK);
    EXPECT_EQ(count, c.row < 0 ? 0 : c.row + 1);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out.superNightFrames[i].iso, i < count ? 400 : 0) << i;
    }
    EXPECT_EQ(cap.CountContaining("is outside the table, the frame list stays empty", LOG_WARN), c.row < 0 ? 1 : 0);
}

// With 15 rows, warm gives 13 without HDR and 12 with it, and hot gives 14. Three rows with HDR
// give 3 - 3 = 0, the lowest valid row; two give -1, which is outside. The last case is cool, so
// tag 5 selects row 5 directly, although only three rows are configured.
INSTANTIATE_TEST_SUITE_P(Rows, FrameOrderRowTest,
                         ::testing::Values(RowCase{"CoolUsesTheTag", 2, 32, 1, 15, 2},
                                           RowCase{"WarmWithoutHdr", 2, 33, 0, 15, 13},
                                           RowCase{"WarmWithHdr", 2, 48, 1, 15, 12}, RowCase{"Hot", 5, 49, 0, 15, 14},
                                           RowCase{"HotWithAllSixteenRows", 1, 60, 1, 16, 15},
                                           RowCase{"WarmWithHdrAndThreeRows", 0, 40, 1, 3, 0},
                                           RowCase{"WarmWithHdrAndTwoRowsIsOutside", 0, 40, 1, 2, -1},
                                           RowCase{"HotWithoutRowsIsOutside", 0, 60, 0, 0, -1},
                                           RowCase{"TagBeyondTheConfiguredRowsReadsItsBuiltInRow", 5, 20, 0, 3, 5}),
                         CaseName<RowCase>);

TEST_F(SuperNightTest, TagFiveAtEscapeLevelOneUsesTheRowWithoutHdr)
{
    ae().mISP.aeLV = -12;
    ae().mISP.isHdr = 1;
    ae().IsPreEllipSuperNight = 0;
    ae().overRatioEllip = -10;
    // This must run before GetFrmArray: it clears isHdr along with choosing tag 5, and the row
    // choice at level 1 depends on that flag. Were it still 1, row 12 would be used and the count
    // would be 1.
    CalcAlgoTagSuperNight(ctx.Ctx(), out);
    ASSERT_EQ(ae().algoTag, 5);
    SetRow(13, {3, 3, -1});
    SetRow(12, {3, -1});
    PutMain(3, 0, 1600, 100000);
    ae().mISP.temperature = 40;
    int32_t count = 0;
    ASSERT_EQ(GetFrmArray(ctx.Ctx(), out, count), RET_OK);
    EXPECT_EQ(count, 2) << "row AlgoTagNum - 2 = 13";
}

TEST_F(SuperNightTest, EntryNamingNoMainFrameLeavesTheListEmpty)
{
    PutMain(3, 0, 400, 50000);
    // Entry 5 is the highest that names a main frame, so 6 is refused. The two valid entries
    // before it are dropped as well, because a bad row empties the whole list while the call still
    // returns RET_OK.
    SetRow(1, {3, 3, 6, 3, -1});
    ae().algoTag = 1;
    ae().mISP.temperature = 20;
    std::memset(out.superNightFrames, 0x5A, sizeof(out.superNightFrames));
    int32_t count = -1;
    LogCapture cap;
    ASSERT_EQ(GetFrmArray(ctx.Ctx(), out, count), RET_OK);
    EXPECT_EQ(count, 0);
    for (const SuperNightFrameT& f : out.superNightFrames) {
        EXPECT_EQ(f.iso, 0);
        EXPECT_EQ(f.expoTime, 0);
    }
    EXPECT_EQ(cap.Count("frame order row 1 names frame 6, the frame list stays empty", LOG_WARN), 1);
    // An entry after the end of the row is never looked at.
    SetRow(1, {3, 3, -1, 99});
    ASSERT_EQ(GetFrmArray(ctx.Ctx(), out, count), RET_OK);
    EXPECT_EQ(count, 2);
}

TEST_F(SuperNightTest, EntryFiveCopiesTheSixthMainFrame)
{
    PutMain(3, 0, 400, 50000);
    // A cleared frame is still a valid entry, so it counts towards the 3 and leaves a gap with ISO
    // 0 in the middle of the list.
    out.mainFrames[5] = {5, 0, 0, 0};
    SetRow(3, {3, 5, 3, -1});
    ae().algoTag = 3;
    ae().mISP.temperature = 20;
    int32_t count = 0;
    ASSERT_EQ(GetFrmArray(ctx.Ctx(), out, count), RET_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(out.superNightFrames[1].iso, 0) << "a reader stops at the cleared sixth frame";
    EXPECT_EQ(out.superNightFrames[2].iso, 400);
}

TEST_F(SuperNightTest, TraceShowsTheFirstCountEntriesWhateverTheirValues)
{
    for (SuperNightFrameT& f : out.superNightFrames) {
        // Extreme values check that the trace prints the full int32 range, and the zero exposure
        // that it does not stop at an entry that looks empty.
        f = {INT32_MIN, INT32_MAX, 0};
    }
    out.superNightFrames[1] = {-7, 10, 1000000};
    std::string ev = "SuperNight evArray  :";
    std::string iso = "SuperNight isoArray :";
    std::string expo = "SuperNight expoArray:";
    for (int i = 0; i < 16; ++i) {
        ev += i == 1 ? "-7 " : "-2147483648 ";
        iso += i == 1 ? "10 " : "2147483647 ";
        expo += i == 1 ? "1000000 " : "0 ";
    }
    LogCapture cap;
    PrintFrameInfo(out, 40); // a count beyond the list shows the list
    EXPECT_EQ(cap.Count(ev, LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count(iso, LOG_DEBUG), 1);
    EXPECT_EQ(cap.Count(expo, LOG_DEBUG), 1);
    cap.Clear();
    PrintFrameInfo(out, 2);
    EXPECT_EQ(cap.Count("SuperNight evArray  :-2147483648 -7 ", LOG_DEBUG), 1);
    cap.Clear();
    // A negative count is taken as zero: the label is still logged, with no numbers behind it.
    PrintFrameInfo(out, -1);
    EXPECT_EQ(cap.Count("SuperNight expoArray:", LOG_DEBUG), 1);
}

// ---------------------------------------------------------------- EV consistency check

TEST_F(SuperNightTest, CheckResetsEntriesOffByMoreThanTenThousandths)
{
    SuperNightFrameT* f = out.superNightFrames;
    // Entry 0 is the reference: EV -500 and product 1000000. For another entry the claim is its
    // evComp plus 500, compared with 1000 x log2(product / 1000000). Entry 3 claims 1011 against
    // 1000, which is 11 off and one past the tolerance.
    f[0] = {-500, 100, 10000};
    f[1] = {500, 200, 10000};  // +1 EV from its product, as claimed
    f[2] = {490, 200, 10000};  // claims 10 thousandths less: tolerated
    f[3] = {511, 200, 10000};  // 11 more: reset
    f[4] = {-1500, 400, 5000}; // claims -1 EV, the product says +1 EV: reset
    f[5] = {9999, 100, 10000}; // claims a lot, the product says 0: reset
    // ISO 0 alone ends the list, even with an exposure present.
    f[6] = {0, 0, 10000};      // the list ends here
    f[7] = {9999, 100, 10000}; // never checked
    LogCapture cap;
    CheckFrmArray(out);
    // A reset entry takes the reference's ISO and exposure but evComp 0, not the reference's own
    // -500.
    const SuperNightFrameT want[8] = {{-500, 100, 10000}, {500, 200, 10000}, {490, 200, 10000}, {0, 100, 10000},
                                      {0, 100, 10000},    {0, 100, 10000},   {0, 0, 10000},     {9999, 100, 10000}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f[i].evComp, want[i].evComp) << i;
        EXPECT_EQ(f[i].iso, want[i].iso) << i;
        EXPECT_EQ(f[i].expoTime, want[i].expoTime) << i;
    }
    EXPECT_EQ(cap.Count("check failed(index=3), reset to normal frame, ev=1.000, evCur=1011", LOG_WARN), 1);
    EXPECT_EQ(cap.CountContaining("check failed(", LOG_WARN), 3);
}

TEST_F(SuperNightTest, CheckOfAnEmptyOrUnusualListStaysDefined)
{
    // Empty list: nothing to check.
    CheckFrmArray(out);
    for (const SuperNightFrameT& f : out.superNightFrames) {
        EXPECT_EQ(f.iso, 0);
    }
    // A reference without ISO (a list the host reads as empty) and an entry without exposure.
    out.superNightFrames[1] = {0, 100, 10000};
    out.superNightFrames[2] = {0, 100, 0};
    CheckFrmArray(out);
    EXPECT_EQ(out.superNightFrames[1].iso, 0) << "reset to the reference entry";
    out.superNightFrames[0] = {0, 100, 10000};
    // Product 0 has no logarithm to compare with the claim, so the entry is replaced by the
    // reference's 100 x 10000, even though its EV matches.
    out.superNightFrames[1] = {0, 100, 0};
    CheckFrmArray(out);
    EXPECT_EQ(out.superNightFrames[1].expoTime, 10000) << "an entry without exposure is reset";
}

} // namespace

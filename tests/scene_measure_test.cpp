// Scene luma on the Qcom path and the histogram ratios.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_table.h"
#include "QelvoAe.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

using qae_test::operator<<;

// Largest count one bin can hold. Four bins of it total 17179869180, well past 32 bits, so a
// 32-bit accumulator would wrap.
constexpr uint32_t kMax = 0xFFFFFFFFu;

// Fills the 64 x 48 Qcom grid so that downsampled cell (r, c) reads level(r, c).
void FillGrid(FrameInParamT& frame, const std::function<int(int, int)>& level)
{
    // Each cell covers 3 grid rows and 4 columns. Level 77 stores 77 * 64 = 4928 in its 12 blocks,
    // the patch sums to 59136, (59136 + 6) / 12 is 4928 again, and dropping six bits returns 77.
    // Without the factor 64 the level would be lost in that shift.
    for (int br = 0; br < 48; ++br) {
        for (int bc = 0; bc < 64; ++bc) {
            frame.awbStatistics.blocks[br * 64 + bc].ySum = static_cast<uint32_t>(level(br / 3, bc / 4)) * 64u;
        }
    }
}

// Central 4 x 4 cells, 16 of 256. At 200 over a background of 100 they give the plain average (240
// * 100 + 16 * 200) / 256 = 106.25 that the bright-centre traces expect.
bool InCentre(int r, int c)
{
    return r >= 6 && r <= 9 && c >= 6 && c <= 9;
}

bool IsCorner(int r, int c)
{
    return (r == 0 || r == 15) && (c == 0 || c == 15);
}

// ---------------------------------------------------------------- histogram ratios

struct RatioCase {
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // hold nothing but letters, digits and underscores.
    const char* name;
    std::vector<std::pair<int, uint32_t>> bins; // bin, count
    int32_t faceNum;
    int32_t underTh;     // UnderExpoBinTh
    int32_t ellipTh;     // EllipOverExpoTh
    int32_t ellipThFace; // EllipOverExpoThFace
    // Recorded total: 1 for an empty histogram and INT32_MAX when the true sum does not fit.
    int32_t histTotal;
    // Share of bins 254 and 255 together, in thousandths: 50 of 1000 counts reads 50.
    int32_t over;
    // Share of the bins strictly below underTh, in thousandths. With a threshold of 25, bin 24
    // counts and bin 25 does not.
    int32_t under;
    // Share of the bins from the chosen threshold upwards, in ten-thousandths. When that truncates
    // to 0, the share in hundred-thousandths minus 10 stands in, so tiny shares stay apart as
    // negatives: 50 of 1000000 gives 5 - 10 = -5, and no counts at all give -10.
    int32_t overEllip;
};

class RatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(RatioTest, MeasuresSharesOfTheHistogram)
{
    const RatioCase& tc = GetParam();
    LocalContext ctx;
    // A failed ASSERT leaves the test body at once, so the context is not touched if it did not
    // come up.
    ASSERT_TRUE(ctx.Ok());
    QelvoAe& ae = ctx.Ctx();
    ae.UnderExpoBinTh = tc.underTh;
    ae.EllipOverExpoTh = tc.ellipTh;
    ae.EllipOverExpoThFace = tc.ellipThFace;
    ae.mFaceNum = tc.faceNum;
    uint32_t hist[QAE_HIST_BINS] = {};
    for (const auto& b : tc.bins) {
        // Adds rather than assigns, so a bin listed twice in a case would accumulate. The bin
        // number is not checked here and must lie below QAE_HIST_BINS.
        hist[b.first] += b.second;
    }
    // Lives across both rounds, which is why the line is expected twice below.
    LogCapture cap;
    // Measuring twice must give the same answer: every sum starts afresh.
    for (int round = 0; round < 2; ++round) {
        CalcOverUnderRatio(ctx.Ctx(), hist);
        EXPECT_EQ(ae.ratioBase, 100);
        EXPECT_EQ(ae.histTotal, tc.histTotal);
        EXPECT_EQ(ae.overRatioRaw, tc.over);
        EXPECT_EQ(ae.underRatioRaw, tc.under);
        EXPECT_EQ(ae.overRatioEllip, tc.overEllip);
    }
    EXPECT_EQ(ae.ratioReserved, 0);
    // The threshold is logged as configured, not as clamped: the case with 300 expects
    // underExpoTh=300 although every bin counts as under.
    const std::string line =
        "overRatioRaw=" + std::to_string(tc.over) + ", overRatioEllip=" + std::to_string(tc.overEllip) +
        ", underRatioRaw=" + std::to_string(tc.under) + ", underExpoTh=" + std::to_string(tc.underTh);
    EXPECT_EQ(cap.Count(line, LOG_DEBUG), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Histograms, RatioTest,
    ::testing::Values(
        RatioCase{"AllClipped", {{255, 1000}}, 0, 25, 255, 180, 1000, 1000, 0, 10000},
        RatioCase{"Empty", {}, 0, 25, 255, 180, 1, 0, 0, -10},
        // 5 of a million at the top: 0.5 ten-thousandths truncates to 0, then trunc(0.5) - 10.
        RatioCase{"FineScaleFloor", {{128, 999995}, {255, 5}}, 0, 25, 255, 180, 1000000, 0, 0, -10},
        RatioCase{"FineScaleStep", {{128, 999950}, {255, 50}}, 0, 25, 255, 180, 1000000, 0, 0, -5},
        RatioCase{"FineScaleTop", {{128, 999901}, {255, 99}}, 0, 25, 255, 180, 1000000, 0, 0, -1},
        RatioCase{"OneTenThousandth", {{128, 9999}, {255, 1}}, 0, 25, 255, 180, 10000, 0, 0, 1},
        RatioCase{"TopTwoBins", {{254, 30}, {255, 20}, {100, 950}}, 0, 25, 255, 180, 1000, 50, 0, 200},
        RatioCase{"UnderBelowThreshold", {{24, 300}, {25, 700}}, 0, 25, 255, 180, 1000, 0, 300, -10},
        RatioCase{"FaceUsesFaceThreshold", {{200, 100}, {100, 900}}, 2, 25, 255, 180, 1000, 0, 0, 1000},
        RatioCase{"NoFaceUsesPlainThreshold", {{200, 100}, {100, 900}}, 0, 25, 255, 180, 1000, 0, 0, -10},
        RatioCase{"NegativeFaceCountCountsAsFaces", {{200, 100}, {100, 900}}, -1, 25, 255, 180, 1000, 0, 0, 1000},
        // Tuning outside the histogram is clamped to its bins.
        RatioCase{"ThresholdsOutsideHistogram", {{10, 400}, {250, 600}}, 0, 300, -5, 180, 1000, 0, 1000, 10000},
        // Counts adding up past 32 bits: shares stay true, the recorded total saturates.
        RatioCase{"CountsPast32Bits",
                  {{0, kMax}, {1, kMax}, {254, kMax}, {255, kMax}},
                  0,
                  25,
                  255,
                  180,
                  INT32_MAX,
                  500,
                  500,
                  2500}),
    [](const ::testing::TestParamInfo<RatioCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- downsampling

TEST(SumMatrixTest, SumsAPatchAndRefusesANullSource)
{
    LocalContext ctx;
    ASSERT_TRUE(ctx.Ok());
    std::vector<uint32_t> grid(64 * 48);
    for (size_t i = 0; i < grid.size(); ++i) {
        // Each value equals its own index, so a wrong stride or start shows up directly in the
        // sum.
        grid[i] = static_cast<uint32_t>(i);
    }
    // 3 rows of 64 / 16 = 4 values from index 70: rows 70..73, 134..137, 198..201.
    const uint32_t expected = (70 + 71 + 72 + 73) + (134 + 135 + 136 + 137) + (198 + 199 + 200 + 201);
    // The patch width comes from the row width, 64 / 16 = 4, and the next row starts 64 values on.
    // The 12345 passed as fourth argument has no part in the expected 1626.
    EXPECT_EQ(CalSumMatrix(grid.data(), 64, 3, 12345, 70), expected);

    LogCapture cap;
    EXPECT_EQ(CalSumMatrix(nullptr, 64, 3, 0, 0), 0u);
    EXPECT_EQ(cap.Count("pSrc == nullptr is true, return 0!", LOG_ERROR), 1);
}

TEST(MeanDownSampleTest, RoundsBeforeDividingThenDropsSixBitsIntoAByte)
{
    LocalContext ctx;
    ASSERT_TRUE(ctx.Ok());
    // Each cell averages 12 blocks (4 wide, 3 high); the patch sum is placed in its first block.
    struct Cell {
        // Row-major cell number in the 16 x 16 result: 17 is row 1, column 1.
        int index;
        uint32_t patchSum;
        uint8_t expected;
    };
    const Cell cells[] = {
        {0, 12 * 128 - 6, 2},    // (s + 6) / 12 = 128 -> 2
        {1, 12 * 128 - 7, 1},    // 127 -> 1
        {2, 12 * 64 * 255, 255}, // full scale
        {17, 12 * 64 * 256, 0},  // 256 does not fit the byte: low byte 0
        {255, 12 * 64 * 7, 7},   // last cell
    };
    std::vector<uint32_t> grid(64 * 48, 0);
    for (const Cell& c : cells) {
        const int r = c.index / 16;
        const int col = c.index % 16;
        // A cell's first block sits at row r * 3, column col * 4, so cell 17 maps to 196 and cell
        // 255 to 2940. One block may carry the whole patch sum because the cell depends on nothing
        // but the total of its 12 blocks.
        grid[static_cast<size_t>(r * 3 * 64 + col * 4)] = c.patchSum;
    }
    uint8_t dst[256];
    // A non-zero fill makes an unwritten cell visible: dst[3] can read 0 below only if the
    // downsampling stored it.
    std::memset(dst, 0xAA, sizeof(dst));
    MeanDownSampleU8(grid.data(), dst, 64, 48);
    for (const Cell& c : cells) {
        EXPECT_EQ(dst[c.index], c.expected) << "cell " << c.index;
    }
    EXPECT_EQ(dst[3], 0);
    // Blocks outside a cell's 4 x 3 patch never reach it.
    grid.assign(grid.size(), 0);
    // Index 196. The patch sum 6912 gives (6912 + 6) / 12 = 576, and 576 / 64 = 9.
    grid[3 * 64 + 4] = 12 * 64 * 9; // first block of cell (1, 1)
    MeanDownSampleU8(grid.data(), dst, 64, 48);
    EXPECT_EQ(dst[17], 9);
    // Cells 0 and 1 held 2 and 1 after the first pass, so these zeros also show that old results
    // are overwritten.
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[16], 0);
}

// ---------------------------------------------------------------- Qcom luma

struct LumaCase {
    const char* name;
    std::function<int(int, int)> level;
    int32_t aeLV;
    // The weighted luma truncated, not rounded: 99.999924 becomes 99 and 113.665627 becomes 113.
    int expected;
    // Must match the formatted floats digit for digit, which pins the arithmetic far more tightly
    // than the integer result.
    const char* trace; // the measurement's own log line
};

class CurLumaTest : public ::testing::TestWithParam<LumaCase> {};

// Expected values come from an independent single-precision evaluation of the weighting.
TEST_P(CurLumaTest, WeighsCellsByContrastBandAndPosition)
{
    const LumaCase& tc = GetParam();
    LocalContext ctx;
    ASSERT_TRUE(ctx.Ok());
    ctx.Ctx().mISP.aeLV = tc.aeLV;
    CaptureBuilder cb;
    FillGrid(cb.Frame(), tc.level);
    LogCapture cap;
    EXPECT_EQ(CalCurLuma(ctx.Ctx(), &cb.Frame()), tc.expected);
    EXPECT_EQ(cap.Count(tc.trace, LOG_DEBUG), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, CurLumaTest,
    ::testing::Values(LumaCase{"Uniform", [](int, int) { return 77; }, 60, 77,
                               "avgLumaF=77.000000, curLumaF=77.000000"},
                      LumaCase{"Black", [](int, int) { return 0; }, 60, 0, "avgLumaF=0.000000, curLumaF=0.000000"},
                      // A bright centre weighs more the darker the LV band; LV outside 21..140 uses the end bands.
                      LumaCase{"BrightCentreLv10", [](int r, int c) { return InCentre(r, c) ? 200 : 100; }, 10, 115,
                               "avgLumaF=106.250000, curLumaF=115.244987"},
                      LumaCase{"BrightCentreLv30", [](int r, int c) { return InCentre(r, c) ? 200 : 100; }, 30, 115,
                               "avgLumaF=106.250000, curLumaF=115.244987"},
                      LumaCase{"BrightCentreLv90", [](int r, int c) { return InCentre(r, c) ? 200 : 100; }, 90, 113,
                               "avgLumaF=106.250000, curLumaF=113.665627"},
                      LumaCase{"BrightCentreLv130", [](int r, int c) { return InCentre(r, c) ? 200 : 100; }, 130, 112,
                               "avgLumaF=106.250000, curLumaF=112.579529"},
                      LumaCase{"BrightCentreLv200", [](int r, int c) { return InCentre(r, c) ? 200 : 100; }, 200, 112,
                               "avgLumaF=106.250000, curLumaF=112.579529"},
                      // Bright corners raise the average but weigh nothing; the fused accumulation shows in the trace.
                      LumaCase{"CornersIgnored", [](int r, int c) { return IsCorner(r, c) ? 255 : 100; }, 60, 99,
                               "avgLumaF=102.421875, curLumaF=99.999924"},
                      LumaCase{"DarkTopHalfLv10", [](int r, int) { return r < 8 ? 20 : 180; }, 10, 110,
                               "avgLumaF=100.000000, curLumaF=110.343140"},
                      LumaCase{"DarkTopHalfLv130", [](int r, int) { return r < 8 ? 20 : 180; }, 130, 102,
                               "avgLumaF=100.000000, curLumaF=102.124023"}),
    [](const ::testing::TestParamInfo<LumaCase>& info) { return std::string(info.param.name); });

// The measurement adds each cell's patch straight from the grid; its cells must be the ones the
// downsampling gives for the gathered luma words, patch sums wrapping at 2^32 included. The
// average of the cells, in the measurement's trace, shows them.
TEST(CurLumaTest, CellsAreTheDownsampledLumaWordsOfTheGrid)
{
    LocalContext ctx;
    ASSERT_TRUE(ctx.Ok());
    std::mt19937 gen(2033u);
    // The first range keeps a 12-block sum below 2^32; the two larger ones let it wrap. The fixed
    // seed makes every run see the same words.
    for (const uint32_t range : {4096u * 12u, 0x40000000u, 0xFFFFFFFFu}) {
        CaptureBuilder cb;
        std::vector<uint32_t> words(64 * 48);
        for (size_t i = 0; i < words.size(); ++i) {
            words[i] = static_cast<uint32_t>(gen()) % range;
            cb.Frame().awbStatistics.blocks[i].ySum = words[i];
        }
        uint8_t cells[256];
        MeanDownSampleU8(words.data(), cells, 64, 48);
        float total = 0.0f;
        for (const uint8_t c : cells) {
            // At most 256 * 255 = 65280, which a float holds exactly, as it does the division by
            // 256. The order of summing therefore cannot change the average.
            total += static_cast<float>(c);
        }
        char avg[64];
        std::snprintf(avg, sizeof(avg), "avgLumaF=%f, ", static_cast<double>(total / 256.0f));
        LogCapture cap;
        (void)CalCurLuma(ctx.Ctx(), &cb.Frame());
        EXPECT_EQ(cap.CountContaining(avg), 1) << "values below " << range;
    }
}

// The weighting one cell at a time, as written down: the contrast curve of the cell's side of the
// average, the position weight, then the fused sum cell after cell.
float ReferenceCurLuma(const uint8_t (&cells)[256], int32_t aeLV)
{
    // LV 10 is treated as 21 and LV 200 as 140, so the end bands extend outwards.
    const int32_t lv = aeLV < 21 ? 21 : (aeLV > 140 ? 140 : aeLV);
    // The integer division makes steps of 20 LV: 21 gives 119 / 20 = 5 and an end weight of 180,
    // 90 gives 150, and 130 gives 130. LV 10 and 30 share a step, hence their equal results in the
    // table above.
    const float brightEnd = 130.0f + 10.0f * static_cast<float>((140 - lv) / 20);
    // Linear between two points, with x held inside them first, so extreme contrast cannot push a
    // weight beyond its end value. It divides by x1 - x0, so the two must differ.
    const auto interp = [](float x, float x0, float x1, float y0, float y1) {
        x = x < x0 ? x0 : (x > x1 ? x1 : x);
        return y0 + ((y1 - y0) * (x - x0)) / (x1 - x0);
    };
    float total = 0.0f;
    for (const uint8_t c : cells) {
        total += static_cast<float>(c);
    }
    const float avg = total / 256.0f;
    float sum = 0.0f;
    float wsum = 0.0f;
    for (int k = 0; k < 256; ++k) {
        const int r = k / 16;
        const int c = k % 16;
        const float v = static_cast<float>(cells[k]);
        // Contrast is a percentage of the average for brighter cells and its inverse for the rest;
        // a cell equal to the average gets 100. The floors at 1 avoid dividing by zero on black
        // input. For average 100 at LV 10, a cell of 180 weighs 100 + 80 * 80 / 150 = 142.67,
        // while a cell of 20 reaches 500, is held at 200 and weighs 110.
        float w = v > avg ? interp(v * 100.0f / (avg >= 1.0f ? avg : 1.0f), 100.0f, 250.0f, 100.0f, brightEnd)
                          : interp(avg * 100.0f / (v >= 1.0f ? v : 1.0f), 100.0f, 200.0f, 100.0f, 110.0f);
        // This 8 x 8 block contains the centre, so the centre must be tested before it in the next
        // line or its 120 would become 90.
        const bool middle = r >= 4 && r <= 11 && c >= 4 && c <= 11;
        const float spatial = IsCorner(r, c) ? 0.0f : (InCentre(r, c) ? 120.0f : (middle ? 90.0f : 60.0f));
        w = spatial * w / 100.0f;
        // The fused form rounds once per cell. A separate multiply and add, or another cell order,
        // can change the last bits and break the comparison of traces.
        sum = std::fmaf(v, w, sum);
        wsum += w;
    }
    return sum / (wsum >= 1.0f ? wsum : 1.0f);
}

// Random cells over the whole byte range and every LV band: the measurement's luma, to the last
// bit of its trace, is the one-cell-at-a-time weighting's.
TEST(CurLumaTest, WeightsAreTheOneCellAtATimeWeighting)
{
    LocalContext ctx;
    ASSERT_TRUE(ctx.Ok());
    std::mt19937 gen(4096u);
    for (int round = 0; round < 60; ++round) {
        // Yields -10 to 169, reaching past both LV clamps. The cast comes before the subtraction,
        // as an unsigned result could not go negative.
        const int32_t aeLV = static_cast<int32_t>(gen() % 180) - 10;
        const uint32_t spread = 1u + gen() % 256u;
        // Keeps base + spread - 1 at 255 or less, so the cells do not wrap; a spread of 256 forces
        // base to 0. A spread of 1 gives a uniform grid.
        const uint32_t base = gen() % (257u - spread);
        uint8_t cells[256];
        for (uint8_t& c : cells) {
            c = static_cast<uint8_t>(base + gen() % spread);
        }
        CaptureBuilder cb;
        FillGrid(cb.Frame(), [&cells](int r, int c) { return cells[r * 16 + c]; });
        ctx.Ctx().mISP.aeLV = aeLV;
        const float expected = ReferenceCurLuma(cells, aeLV);
        char trace[96];
        std::snprintf(trace, sizeof(trace), ", curLumaF=%f", static_cast<double>(expected));
        LogCapture cap;
        EXPECT_EQ(CalCurLuma(ctx.Ctx(), &cb.Frame()), static_cast<int>(expected))
            << "round " << round << ", LV " << aeLV;
        EXPECT_EQ(cap.CountContaining(trace), 1) << "round " << round << ", LV " << aeLV << ": " << trace;
    }
}

class QcomTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body.
        ASSERT_TRUE(ctx.Ok());
        QelvoAe& ae = ctx.Ctx();
        ae.ProductName = 220100;
        for (int i = 0; i < 15; ++i) {
            // The LV points fall from 100 to -40 while the targets rise from 30 to 100, or from 60
            // to 88 with faces. Darker scenes thus get higher targets, and the two curves share no
            // value at the LVs tested.
            ae.LvList[i] = 100 - 10 * i;
            ae.TargetList[i] = 30 + 5 * i;
            ae.TargetFaceList[i] = 60 + 2 * i;
        }
        FillGrid(cb.Frame(), [](int, int) { return 90; });
        // Marker bytes differ from every expected result, so an output left unwritten is noticed.
        cb.Out().aeTarget = 0xAB;
        cb.Out().curLuma = 0xCD;
    }
    LocalContext ctx;
    CaptureBuilder cb;
};

TEST_F(QcomTargetTest, TargetFollowsTheLvCurveAndLumaComesFromTheGrid)
{
    struct Case {
        int32_t aeLV;
        int32_t faceNum;
        int32_t target;
    };
    const Case cases[] = {
        {200, 0, 30},                // above the first LV: first target
        {100, 0, 30},                // on the first LV
        {95, 0, 32},                 // 30 + (-5 * 5) / (-10), truncated
        {-40, 0, 100},               // last LV
        {-100, 0, 100}, {95, 1, 61}, // faces use their own curve: 60 + (-5 * 2) / (-10)
        {-100, 3, 88},
    };
    QelvoAe& ae = ctx.Ctx();
    for (const Case& c : cases) {
        ae.mISP.aeLV = c.aeLV;
        ae.mFaceNum = c.faceNum;
        LogCapture cap;
        // The RecordPlan temporary lives until this full expression ends, long enough for the
        // call, but nothing may hold on to it afterwards.
        GetTargetCurLumaQcom(ctx.Ctx(), &cb.Frame(), RecordPlan(cb.Out()).Plan());
        EXPECT_EQ(ae.mISP.aeTarget, c.target) << "aeLV " << c.aeLV;
        EXPECT_EQ(cb.Out().aeTarget, c.target);
        EXPECT_EQ(ae.mISP.curLuma, 90);
        EXPECT_EQ(cb.Out().curLuma, 90);
        EXPECT_EQ(cap.Count("Qcom, get aeTarget=" + std::to_string(c.target) + ", curLuma=90", LOG_DEBUG), 1);
    }
}

TEST_F(QcomTargetTest, OutputTargetIsClampedToAByteAndADarkGridReadsOne)
{
    QelvoAe& ae = ctx.Ctx();
    // LV 200 lies above the first point, so TargetList[0] is taken without interpolation and can
    // be driven out of byte range directly.
    ae.mISP.aeLV = 200;
    ae.TargetList[0] = 300;
    FillGrid(cb.Frame(), [](int, int) { return 0; });
    GetTargetCurLumaQcom(ctx.Ctx(), &cb.Frame(), RecordPlan(cb.Out()).Plan());
    // The context keeps the unclamped 300; just the output byte is limited.
    EXPECT_EQ(ae.mISP.aeTarget, 300);
    EXPECT_EQ(cb.Out().aeTarget, 255);
    EXPECT_EQ(ae.mISP.curLuma, 1); // a zero measurement is guarded to 1
    EXPECT_EQ(cb.Out().curLuma, 1);

    ae.TargetList[0] = -7;
    GetTargetCurLumaQcom(ctx.Ctx(), &cb.Frame(), RecordPlan(cb.Out()).Plan());
    EXPECT_EQ(ae.mISP.aeTarget, -7);
    EXPECT_EQ(cb.Out().aeTarget, 0);
}

TEST_F(QcomTargetTest, OnlyTheQcomProductCodeMeasures)
{
    struct Case {
        int32_t product;
        bool qcom;
    };
    // The accepted codes have 1 as their hundreds digit, whatever the digits around it. A 0 or 2
    // there is refused, and so is a negative code.
    const Case cases[] = {{220100, true},  {230199, true},  {100100, true},  {230003, false},
                          {220000, false}, {220200, false}, {-220100, false}};
    QelvoAe& ae = ctx.Ctx();
    for (const Case& c : cases) {
        ae.ProductName = c.product;
        ae.mISP.aeLV = 200;
        // Reset for every case, because an accepted product overwrites these fields and would hide
        // whether the next one left them alone.
        ae.mISP.aeTarget = 41;
        ae.mISP.curLuma = 42;
        cb.Out().aeTarget = 0xAB;
        cb.Out().curLuma = 0xCD;
        GetTargetCurLumaQcom(ctx.Ctx(), &cb.Frame(), RecordPlan(cb.Out()).Plan());
        EXPECT_EQ(IsQcomProduct(ctx.Ctx()), c.qcom) << c.product;
        EXPECT_EQ(cb.Out().aeTarget, c.qcom ? 30 : 0xAB) << c.product;
        EXPECT_EQ(cb.Out().curLuma, c.qcom ? 90 : 0xCD) << c.product;
        EXPECT_EQ(ae.mISP.curLuma, c.qcom ? 90 : 42) << c.product;
        EXPECT_EQ(ae.mISP.aeTarget, c.qcom ? 30 : 41) << c.product;
    }
}

// Through the entry point: the default product keeps the ISP's values and the host's bytes.
TEST(QcomCaptureTest, CaptureOnlyRewritesTargetAndLumaOnQcom)
{
    for (const int32_t product : {230003, 220100}) {
        ScopedContext ctx;
        ASSERT_TRUE(ctx.Ok());
        // Must be set before Run, since the product code decides whether the measurement replaces
        // the values.
        ctx.Ctx().ProductName = product;
        CaptureBuilder cb;
        FillGrid(cb.Frame(), [](int, int) { return 90; });
        // Inputs for the capture, chosen to differ from the measured 90 and the curve's 50, so
        // each expected value reveals its source.
        cb.Frame().aeTarget = 47;
        cb.Meta().curLuma = 33;
        cb.Meta().aeLV = 200;
        cb.Out().aeTarget = 0xAB;
        cb.Out().curLuma = 0xCD;
        cb.Run();
        const bool qcom = product == 220100;
        // The 50 comes from the target curve the context already holds, as this test sets none; a
        // change to that default tuning changes this number.
        EXPECT_EQ(ctx.Ctx().mISP.aeTarget, qcom ? 50 : 47);
        EXPECT_EQ(ctx.Ctx().mISP.curLuma, qcom ? 90 : 33);
        EXPECT_EQ(cb.Out().aeTarget, qcom ? 50 : 0xAB);
        EXPECT_EQ(cb.Out().curLuma, qcom ? 90 : 0xCD);
    }
}

} // namespace

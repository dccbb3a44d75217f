// Tests of qelvoae sweep and run --svg: the --vary arguments, the histogram shapes, the CSV table, the
// direction the plan takes over a sweep, and the SVG pictures as XML and as rendered pixels.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <png.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture_picture.h"
#include "cli.h"
#include "histogram.h"
#include "report.h"
#include "scene.h"
#include "svg.h"
#include "sweep.h"
#include "tool_runner.h"
#include "vary.h"
#include "csv_cells.h"
#include "text_lines.h"

namespace {

using namespace qelvoae;

// Runs the sweep and run commands in temporary directories and compares their exit codes,
// messages, CSV rows and SVG pictures with expected ones. Sweep starts the tool, ReadCsv turns its
// table into rows keyed by column name, and Column and Monotone judge how a value moves from step
// to step. Pictures are checked twice: ParseSvg collects their texts and element counts, and
// Render turns them into pixels for the colour and margin checks. Other tests call the parsing,
// histogram, layout and tick functions directly. Fixtures and bundled scenes are found through two
// paths set at build time.
const std::string kFixtures = QAE_TOOL_FIXTURES;
const std::string kSourceDir = QAE_SOURCE_DIR;
const std::string kTypicalTuning = kSourceDir + "/examples/tuning/typical.xml";
const std::string kEllipScene = kSourceDir + "/examples/scenes/ellip.json";

// A CSV file as rows of named cells.
struct Table {
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;

    // Reads the column as integers in row order. An unknown column name throws from at, and an
    // empty cell throws from stoll, so a column that is blank for a failed step cannot be read
    // this way. A fractional cell would be cut at its point without notice, so such columns need a
    // text comparison instead.
    std::vector<long long> Column(const std::string& name) const
    {
        std::vector<long long> values;
        for (const auto& row : rows) {
            values.push_back(std::stoll(row.at(name)));
        }
        return values;
    }
};

Table ReadCsv(const std::string& path)
{
    Table table;
    const std::vector<std::string> lines = Lines(ReadBytes(path));
    // Without this return the header access below would read past the end of an empty vector.
    // Callers notice through their checks on the number of rows.
    if (lines.empty()) {
        return table;
    }
    table.header = CsvCells(lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = CsvCells(lines[i]);
        EXPECT_EQ(cells.size(), table.header.size()) << "row " << i << ": " << lines[i];
        std::map<std::string, std::string> row;
        // Stops at the shorter of row and header. A short row therefore lacks its last keys, and a
        // later at for one of them throws; the width check above has already recorded the
        // mismatch.
        for (size_t c = 0; c < cells.size() && c < table.header.size(); ++c) {
            row[table.header[c]] = cells[c];
        }
        table.rows.push_back(row);
    }
    return table;
}

ToolRun Sweep(const TempDir& dir, std::vector<std::string> args, const std::string& prefix = "out")
{
    // The prefix is a path without extension: the tool adds .csv and .svg to it. Tests that sweep
    // twice into one directory either pass different prefixes or read the first result before the
    // second run overwrites it.
    std::vector<std::string> all = {"sweep", "--out", dir.Path(prefix)};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(all);
}

// Each value at or below (falling) or at or above (rising) the one before.
bool Monotone(const std::vector<long long>& values, bool rising)
{
    for (size_t i = 1; i < values.size(); ++i) {
        // Equal neighbours pass in both directions, as do lists of no or one value. Tests that
        // need real movement therefore also compare the first value with the last.
        if (rising ? values[i] < values[i - 1] : values[i] > values[i - 1]) {
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------------ --vary arguments

TEST(VaryTest, StepsRunFromFromTowardsTo)
{
    // The steps need not land on TO: from 0 to 10 by 3 the last one is 9, which makes four. A
    // negative STEP runs downwards, and equal ends give a single step.
    struct Case {
        const char* arg;
        VaryTarget target;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"aeLV=0:10:3", VaryTarget::kExposure, {0, 3, 6, 9}},
        {"aeLV=10:0:-5", VaryTarget::kExposure, {10, 5, 0}},
        {"temperature=40:40:1", VaryTarget::kScene, {40}},
        {"baseAe.aeSyncRatio=0.1:0.3:0.1", VaryTarget::kScene, {0.1, 0.2, 0.3}},
        {"clip=0:0.01:0.0025", VaryTarget::kClip, {0, 0.0025, 0.005, 0.0075, 0.01}},
        {"dark=0.7:0:-0.35", VaryTarget::kDark, {0.7, 0.35, 0}},
    };
    for (const Case& c : cases) {
        Vary vary;
        ASSERT_TRUE(ParseVary(c.arg, vary).ok()) << c.arg;
        EXPECT_EQ(vary.target, c.target) << c.arg;
        // Stops here on a wrong count, because the loop below would otherwise ask for steps that
        // do not exist.
        ASSERT_EQ(vary.steps, c.values.size()) << c.arg;
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_NEAR(vary.At(i), c.values[i], 1e-12) << c.arg << " step " << i;
        }
    }
    Vary ratio;
    ASSERT_TRUE(ParseVary("baseAe.aeSyncRatio=0.1:0.3:0.1", ratio).ok());
    // In doubles 0.1 + 2 * 0.1 is 0.30000000000000004. The comparison is exact on purpose, as the
    // tolerance used in the loop above would accept that sum.
    EXPECT_EQ(ratio.At(2), 0.3) << "the last float step is TO itself, not a rounding error beside it";
    EXPECT_EQ(FormatVaryValue(ratio, ratio.At(1)), "0.2");
}

TEST(VaryTest, BadSpecsGiveOneLineAndTheUsageCode)
{
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The cases go from the form of the argument to its numbers, the field's name and kind, its
    // range, and then the rules between several varied fields. In the clip and dark case both
    // shares are valid alone, but step 2 asks for 0.5 + 0.7 = 1.2 of the pixels.
    const Case cases[] = {
        {{"--vary", "aeLV"}, "--vary 'aeLV': give FIELD=FROM:TO:STEP"},
        {{"--vary", "=1:2:1"}, "give FIELD=FROM:TO:STEP"},
        {{"--vary", "aeLV=1:2"}, "three numbers"},
        {{"--vary", "aeLV=1:2:3:4"}, "three numbers"},
        {{"--vary", "aeLV=1:x:1"}, "TO 'x' is not an integer (aeLV is an integer field)"},
        {{"--vary", "aeLV=1.5:3:1"}, "FROM '1.5' is not an integer"},
        {{"--vary", "avgLuma=1:2:1e999"}, "STEP '1e999' is not a number"},
        {{"--vary", "aeLV=0:10:0"}, "STEP must not be 0"},
        {{"--vary", "aeLV=0:10:-1"}, "STEP -1 leads away from TO"},
        {{"--vary", "bogus=0:1:1"}, "field 'bogus' is no scene field"},
        {{"--vary", "aeLV.x=0:1:1"}, "field 'aeLV.x' is no scene field"},
        {{"--vary", "rawHist=0:1:1"}, "field 'rawHist' is an array, not a number"},
        {{"--vary", "baseAe.mainFrames=0:1:1"}, "is an array, not a number"},
        {{"--vary", "frameInfoMode=0:1:1"}, "field 'frameInfoMode' is a name, not a number"},
        {{"--vary", "baseAe=0:1:1"}, "field 'baseAe' is an object, not a number"},
        {{"--vary", "temperature=0:300:10"}, "300 is outside temperature's range (0..255)"},
        {{"--vary", "temperature=-1:30:1"}, "-1 is outside temperature's range (0..255)"},
        {{"--vary", "clip=0:1.5:0.5"}, "1.5 is outside clip's range (a share, 0..1)"},
        {{"--vary", "aeLV=0:100000:1"}, "more than 10000 steps"},
        {{"--vary", "aeLV=0:10:5", "iso=100:400:100"}, "fields varied together need as many steps"},
        {{"--vary", "aeLV=0:10:5", "--vary", "aeLV=1:3:1"}, "aeLV is varied twice"},
        {{"--vary", "clip=0:0.5:0.25", "dark=0.5:0.7:0.1"}, "at step 2 clip and dark add up to 1.2"},
        {{}, "sweep needs --vary FIELD=FROM:TO:STEP"},
        {{"--vary"}, "option --vary needs a value"},
        {{"--vary", "aeLV=0:1:1", "--iso", "100"},
         "unknown option '--iso' for sweep; it is an option of run, dump-raw, scene"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that the check for an unwritten table cannot meet a
        // file left by another case.
        TempDir dir;
        const ToolRun run = Sweep(dir, c.args);
        // Used only to label failures. The empty list needs its own text because back on an empty
        // vector is undefined.
        const std::string shown = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(run.exitCode, 2) << shown << ": " << run.err;
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 1u) << shown << ": " << run.err;
        // Searching backwards from position 0 can match only at the start of the line, so this
        // tests for a prefix.
        EXPECT_EQ(lines[0].rfind("qelvoae: error: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << shown << ": " << lines[0];
        EXPECT_NE(lines[0].find("(qelvoae help shows the usage)"), std::string::npos) << lines[0];
        EXPECT_EQ(ReadBytes(dir.Path("out.csv")), "") << shown << ": nothing written";
    }
    // Calls the tool directly, since Sweep would add the --out that this case must lack.
    EXPECT_EQ(RunTool({"sweep", "--vary", "aeLV=0:1:1"}).exitCode, 2) << "no --out";
}

TEST(VaryTest, StepValuesLandInTheRecords)
{
    // The scene is put together by hand, so this test reaches BuildStepRecords without the command
    // line or the library's planning.
    SweepScene scene;
    scene.path = "scene.json";
    // The bundled scene writes its ISP bracket out for ISO 50 at 1 ms, and has no subCamInfo.
    scene.text = ReadBytes(kSourceDir + "/examples/scenes/default.json");
    // Four specs of three steps each; fields varied together advance in step and so must agree in
    // their number of steps.
    ASSERT_TRUE(ParseVaries({"iso=100:300:100", "subCamInfo.phyCameraID=1:3:1", "baseAe.aeSyncRatio=0.5:1.5:0.5",
                             "curLuma=10:30:10"},
                            scene.varies)
                    .ok());
    HostRecords records;
    CaptureInputs inputs;
    // Step 2 is the third and last one, FROM plus twice STEP: ISO 100 + 2 * 100 = 300, camera 1 +
    // 2 = 3, ratio 0.5 + 2 * 0.5 = 1.5 and luma 10 + 2 * 10 = 30.
    ASSERT_TRUE(BuildStepRecords(scene, 2, records, inputs).ok());
    const FrameInParamT& frame = records.Frame();
    EXPECT_EQ(frame.iso, 300);
    EXPECT_EQ(frame.baseAe.mainFrames[NORMAL_FRAME].iso, 300) << "the ISP's bracket follows the ISO, as with --iso";
    EXPECT_EQ(frame.baseAe.mainFrames[NORMAL_FRAME].expoTime, 1000);
    EXPECT_EQ(frame.subCamInfo.phyCameraID, 3) << "the object is made where the scene has none";
    // 1.5 has an exact float form, so the narrowing from double to float leaves nothing to
    // tolerate here.
    EXPECT_EQ(frame.baseAe.aeSyncRatio, 1.5f);
    EXPECT_EQ(records.common->metaData.curLuma, 30);
    EXPECT_EQ(frame.expoTime, 1000) << "what is not varied stays the scene's";
    // The step's input values are kept in the order of the specs, so the first one is the ISO.
    EXPECT_EQ(inputs.values.at(0).value, 300);

    // Out of the f32 range is refused before any step, not at the step.
    Vary vary;
    // 1e39 is an ordinary double but lies above the largest float, about 3.4e38. Parsing must
    // therefore check against the field's type and not just against what a double can hold.
    EXPECT_EQ(ParseVary("avgLuma=0:1e39:1e38", vary).code, ExitCode::kUsage);
}

// ------------------------------------------------------------------ histogram shapes

TEST(HistogramTest, ReshapingSetsTheSharesTheLibraryMeasures)
{
    HostRecords records;
    ASSERT_TRUE(LoadScene(kSourceDir + "/examples/scenes/default.json", records).ok());
    // Points into the records, which must outlive the loop. It is only read: each case copies it
    // first, so that no case starts from a histogram reshaped by another.
    const uint32_t* scene = records.Frame().statistics.rawHist;
    struct Case {
        std::optional<double> clip;
        std::optional<double> dark;
    };
    // A missing share means that it is not asked for, which differs from asking for 0. The last
    // two pairs add up to 1 and so leave nothing for the bins between.
    const Case cases[] = {{0.1, std::nullopt}, {std::nullopt, 0.4}, {0.05, 0.3}, {0, 0}, {0.5, 0.5}, {0.2, 0.8}};
    constexpr int kUnder = 25;
    for (const Case& c : cases) {
        Histogram hist;
        std::memcpy(hist, scene, sizeof(hist));
        const HistogramShares before = MeasureShares(hist, kUnder);
        ReshapeHistogram(hist, kUnder, c.clip, c.dark);
        const HistogramShares after = MeasureShares(hist, kUnder);
        EXPECT_EQ(after.total, before.total) << "the histogram keeps its pixels";
        // A share that was not asked for shrinks or grows with the rest of the histogram. If clip
        // was 0.02 and dark goes from 0.2 to 0.4, the rest goes from 0.8 to 0.6 of the pixels and
        // clip becomes 0.02 * 0.6 / 0.8 = 0.015.
        EXPECT_NEAR(after.clip, c.clip.value_or(before.clip * (1 - after.dark) / (1 - before.dark)), 1e-6);
        EXPECT_NEAR(after.dark, c.dark.value_or(before.dark * (1 - after.clip) / (1 - before.clip)), 1e-6);
        // The middle keeps its shape: two of its bins in the proportion they had.
        if (after.clip + after.dark < 1) {
            // Both bins lie between the dark and the clipped range. Counts are whole numbers, so
            // their ratio is kept only approximately; with no middle left the division would be 0
            // by 0, which the condition above avoids.
            EXPECT_NEAR(static_cast<double>(hist[100]) / hist[50], static_cast<double>(scene[100]) / scene[50], 1e-3);
        }
    }
}

TEST(HistogramTest, AnEmptyRangeGetsItsPixelsEvenly)
{
    Histogram hist = {};
    hist[128] = 1000000; // a uniform grey: no dark and no clipped pixel
    // Of the million pixels 2 % go to the two clipped bins, 10000 each, and 25 % to the 25 dark
    // bins, also 10000 each. The remaining 730000 stay at bin 128. There is no earlier shape to
    // scale in the two ranges, hence the even spread.
    ReshapeHistogram(hist, 25, 0.02, 0.25);
    EXPECT_EQ(hist[254], 10000u);
    EXPECT_EQ(hist[255], 10000u);
    for (int bin = 0; bin < 25; ++bin) {
        EXPECT_NEAR(hist[bin], 250000 / 25, 1) << bin;
    }
    EXPECT_EQ(hist[128], 730000u) << "the rest stays in its one bin";
    EXPECT_EQ(hist[127], 0u);

    Histogram empty = {};
    // Shares of zero pixels would be undefined, so the reshaping has to supply a total before it
    // can set the clipped half.
    ReshapeHistogram(empty, 25, 0.5, std::nullopt);
    const HistogramShares shares = MeasureShares(empty, 25);
    EXPECT_EQ(shares.total, 1000000u) << "an empty histogram gets a million pixels";
    EXPECT_NEAR(shares.clip, 0.5, 1e-9);
}

TEST(HistogramTest, TheTuningGivesTheUnderExposureBin)
{
    TempDir dir;
    int bin = 0;
    ASSERT_TRUE(TuningUnderExpoBin(kTypicalTuning, bin).ok());
    EXPECT_EQ(bin, 25);
    const std::string own = dir.Write("t.xml", "<AEConfig><RHDRControl><UnderExpoBinTh>40</UnderExpoBinTh>"
                                               "</RHDRControl></AEConfig>");
    // The same variable is reused, so the 40 must come from this file and cannot be left from the
    // 25 read before.
    ASSERT_TRUE(TuningUnderExpoBin(own, bin).ok());
    EXPECT_EQ(bin, 40);
    // A tuning that cannot be read and one that is not well-formed give different codes, so a
    // caller can tell a wrong path from wrong content.
    EXPECT_EQ(TuningUnderExpoBin(dir.Path("missing.xml"), bin).code, ExitCode::kFile);
    EXPECT_EQ(TuningUnderExpoBin(dir.Write("bad.xml", "<AEConfig><a></AEConfig>"), bin).code, ExitCode::kInit);

    // A dark share beside the clipped bins needs a dark range of its own.
    const std::string zero = dir.Write("zero.xml", "<AEConfig><RHDRControl><UnderExpoBinTh>0</UnderExpoBinTh>"
                                                   "</RHDRControl></AEConfig>");
    // With a threshold of 0 no bin lies below it, so dark pixels would have no place to go. The
    // clipped bins do not depend on the threshold, which is why the same tuning is accepted for
    // clip.
    const ToolRun run = Sweep(dir, {"--tuning", zero, "--vary", "dark=0:0.5:0.1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--vary dark needs an UnderExpoBinTh within 1..254"), std::string::npos) << run.err;
    EXPECT_EQ(Sweep(dir, {"--tuning", zero, "--vary", "clip=0:0.5:0.1"}).exitCode, 0) << "clip needs no dark range";
}

// ------------------------------------------------------------------ the CSV table

std::vector<std::string> ExpectedHeader(const std::vector<std::string>& fields)
{
    // Builds the expected column order: the step, the varied fields in the order given, the
    // columns of run, and the night list. The middle part comes from CsvHeader itself, so a column
    // added to run is expected in the sweep without a change here.
    std::vector<std::string> header = {"step"};
    header.insert(header.end(), fields.begin(), fields.end());
    const std::string runColumns = CsvHeader(true); // the why column of each slot among them
    // Cuts off the header's last character before splitting, so that it does not end up in the
    // name of the last column.
    for (const std::string& cell : CsvCells(runColumns.substr(0, runColumns.size() - 1))) {
        header.push_back(cell);
    }
    header.push_back("superNightCount");
    // The night columns have a fixed number whatever the plan holds, which keeps the table
    // rectangular; unused ones are filled with 0.
    for (int i = 0; i < QAE_SUPER_NIGHT_FRAMES; ++i) {
        for (const char* f : {"evComp", "iso", "expoTime"}) {
            header.push_back("night" + std::to_string(i) + "." + f);
        }
    }
    return header;
}

TEST(SweepToolTest, CsvHasOneRowPerStepAndRunsColumns)
{
    TempDir dir;
    // Two varied fields advance together and do not form a grid: four steps of each give four
    // rows, from 120 with 30 to 0 with 45.
    const ToolRun run = Sweep(dir, {"--vary", "aeLV=120:0:-40", "--vary", "temperature=30:45:5", "--fresh"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "qelvoae: 4 steps, 4 with a plan: wrote " + dir.Path("out") + ".csv and " + dir.Path("out") + ".svg\n");
    const Table table = ReadCsv(dir.Path("out.csv"));
    EXPECT_EQ(table.header, ExpectedHeader({"aeLV", "temperature"}));
    ASSERT_EQ(table.rows.size(), 4u);
    EXPECT_EQ(table.Column("step"), (std::vector<long long>{0, 1, 2, 3}));
    EXPECT_EQ(table.Column("aeLV"), (std::vector<long long>{120, 80, 40, 0}));
    EXPECT_EQ(table.Column("input.aeLV"), table.Column("aeLV")) << "the value reached the library's input";
    EXPECT_EQ(table.Column("temperature"), (std::vector<long long>{30, 35, 40, 45}));
    EXPECT_EQ(table.Column("exitCode"), (std::vector<long long>{0, 0, 0, 0}));
    EXPECT_EQ(table.Column("superNightCount"), (std::vector<long long>{0, 0, 0, 0}));

    // With a fresh context per step every row is what run prints for the same capture.
    for (size_t i = 0; i < table.rows.size(); ++i) {
        // The bundled scene with the step's temperature, run with the step's light value.
        std::string text = ReadBytes(kSourceDir + "/examples/scenes/default.json");
        // The scene text must contain this temperature exactly as spelled here. If it did not,
        // find would return npos and replace would throw, so an edit to the bundled scene shows up
        // at once.
        text.replace(text.find("\"temperature\": 31"), std::strlen("\"temperature\": 31"),
                     "\"temperature\": " + table.rows[i].at("temperature"));
        const std::string stepScene = dir.Write("step.json", text);
        // The light value goes in as an option while the temperature is written into the scene, so
        // the row is compared with a capture set up in another way than the sweep does it.
        const ToolRun single = RunTool({"run", "--scene", stepScene, "--lv", table.rows[i].at("aeLV"), "--csv", "-"});
        ASSERT_EQ(single.exitCode, 0) << single.err;
        const std::vector<std::string> runCells = CsvCells(Lines(single.out).at(1));
        const std::vector<std::string> runHeader = CsvCells(Lines(single.out).at(0));
        for (size_t c = 1; c < runHeader.size(); ++c) { // all but the file
            // Columns are matched by name because the sweep's own columns shift their positions.
            // The cells are compared as text, so a difference in number format would fail too.
            EXPECT_EQ(table.rows[i].at(runHeader[c]), runCells[c]) << "step " << i << " " << runHeader[c];
        }
    }
}

TEST(SweepToolTest, SuperNightListFillsTheNightColumns)
{
    TempDir dir;
    const std::string scene = kSourceDir + "/examples/scenes/supernight.json";
    // Equal ends make a sweep of one step, whose row can be set against a single run of the same
    // scene.
    ASSERT_EQ(Sweep(dir, {"--scene", scene, "--vary", "temperature=30:30:1", "--fresh"}).exitCode, 0);
    const Table table = ReadCsv(dir.Path("out.csv"));
    ASSERT_EQ(table.rows.size(), 1u);
    const ToolRun run = RunTool({"run", "--scene", scene, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json night = nlohmann::json::parse(run.out)["superNightFrames"];
    // An empty list would let the loop below pass by comparing nothing but zeros.
    ASSERT_GT(night.size(), 0u);
    EXPECT_EQ(table.rows[0].at("superNightCount"), std::to_string(night.size()));
    for (size_t i = 0; i < QAE_SUPER_NIGHT_FRAMES; ++i) {
        for (const char* f : {"evComp", "iso", "expoTime"}) {
            // dump gives the number as JSON text, which is compared with the CSV cell as it
            // stands. Slots past the end of the list must hold 0, not an empty cell.
            const std::string expected = i < night.size() ? night[i][f].dump() : "0";
            EXPECT_EQ(table.rows[0].at("night" + std::to_string(i) + "." + f), expected) << i << " " << f;
        }
    }
    EXPECT_NE(ReadBytes(dir.Path("out.svg")).find("a SuperNight frame list in 1 of 1 steps"), std::string::npos);
}

TEST(SweepToolTest, StepsWithoutAPlanKeepTheirRowAndTheSweepGoesOn)
{
    TempDir dir;
    // ISO 0 is rejected by the library, while 50 and 100 are planned. The row carries the step's
    // own code, 9, and the tool ends with 11, which tells a sweep with failed steps from one that
    // could not run.
    const ToolRun run = Sweep(dir, {"--vary", "iso=0:100:50"});
    EXPECT_EQ(run.exitCode, 11) << run.err;
    EXPECT_NE(run.err.find("qelvoae: error: step 0 (iso=0): the library rejected the capture"), std::string::npos)
        << run.err;
    const Table table = ReadCsv(dir.Path("out.csv"));
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.Column("exitCode"), (std::vector<long long>{9, 0, 0}));
    EXPECT_EQ(table.rows[0].at("main4.evComp"), "") << "no plan, no frames";
    EXPECT_NE(table.rows[0].at("error"), "");
    // The input columns are filled even for the rejected step, so the table shows which value
    // caused it.
    EXPECT_EQ(table.Column("input.iso"), (std::vector<long long>{0, 50, 100}));
    EXPECT_NE(ReadBytes(dir.Path("out.svg")).find("1 of 3 steps without a plan"), std::string::npos);

    // These failures concern the whole sweep, and each keeps its own code: 3 for a scene that
    // cannot be opened, 8 for a broken tuning and 10 for a table that cannot be written.
    EXPECT_EQ(Sweep(dir, {"--vary", "aeLV=0:1:1", "--scene", dir.Path("none.json")}).exitCode, 3);
    EXPECT_EQ(Sweep(dir, {"--vary", "aeLV=0:1:1", "--tuning", dir.Write("bad.xml", "<a>")}).exitCode, 8);
    const ToolRun unwritable = RunTool({"sweep", "--vary", "aeLV=0:1:1", "--out", dir.Path("no/such/dir/x")});
    EXPECT_EQ(unwritable.exitCode, 10) << unwritable.err;
}

// The host's Ellip state 1 passes the capture through without measuring its histogram, so the
// statistics record keeps what the capture before it left: in one context that is step 0's.
TEST(SweepToolTest, OneContextCarriesWhatTheLibraryKeepsAndFreshDoesNot)
{
    TempDir dir;
    const std::vector<std::string> args = {"--scene", kEllipScene, "--vary", "hostEllipState=0:2:1"};
    ASSERT_EQ(Sweep(dir, args, "shared").exitCode, 0);
    std::vector<std::string> fresh = args;
    fresh.push_back("--fresh");
    ASSERT_EQ(Sweep(dir, fresh, "fresh").exitCode, 0);
    const Table shared = ReadCsv(dir.Path("shared.csv"));
    const Table own = ReadCsv(dir.Path("fresh.csv"));
    ASSERT_EQ(shared.rows.size(), 3u);
    ASSERT_EQ(own.rows.size(), 3u);
    // Whole rows are compared as maps, so a difference in any column fails. Steps 0 and 2 must
    // agree in both runs; only step 1, with state 1, may show what an earlier capture left.
    EXPECT_EQ(shared.rows[0], own.rows[0]) << "the first step starts from a new context either way";
    EXPECT_EQ(shared.rows[2], own.rows[2]);
    for (const char* key : {"overRatioRaw", "underRatioRaw", "histTotal"}) {
        EXPECT_EQ(shared.rows[1].at(key), shared.rows[0].at(key)) << key << ": step 0's measurement";
        EXPECT_EQ(own.rows[1].at(key), "0") << key << ": nothing measured yet";
    }
}

// ------------------------------------------------------------------ what the sweeps show

// The bundled Ellip night street with a tuning whose luma-ratio factor falls as the light value
// rises (the shipped one is flat): the long frame must lengthen as the scene darkens.
TEST(SweepToolTest, LongEvFollowsAMonotoneTableOverTheLightValue)
{
    TempDir dir;
    std::string tuning = ReadBytes(kTypicalTuning);
    const std::string flat = "<EllipLumaRatioRatioTab>10 10 10 10 10 10</EllipLumaRatioRatioTab>";
    // Checked before the replacement, because replace at npos throws. The table has to appear in
    // the typical tuning with this exact spacing.
    ASSERT_NE(tuning.find(flat), std::string::npos);
    tuning.replace(tuning.find(flat), flat.size(),
                   "<EllipLumaRatioRatioTab>40 32 25 18 14 10</EllipLumaRatioRatioTab>");
    // One Ellip level throughout, so that only the long frame's gain follows the factor.
    const std::string levels = "<EllipLvLumaRatio>10 12 14 17 20 24 28 33 39 46 54 64</EllipLvLumaRatio>";
    ASSERT_NE(tuning.find(levels), std::string::npos);
    tuning.replace(tuning.find(levels), levels.size(),
                   "<EllipLvLumaRatio>999 999 999 999 999 999 999 999 999 999 999 999</EllipLvLumaRatio>");
    const std::string falling = dir.Write("falling.xml", tuning);
    // Runs the sweep once with a context per step and once with a shared one, as the direction
    // must hold either way. The empty string stands for no option and is left out below, since the
    // tool would otherwise receive it as an argument.
    for (const char* context : {"--fresh", ""}) {
        std::vector<std::string> args = {"--scene", kEllipScene, "--tuning", falling, "--vary", "aeLV=-60:0:5"};
        if (*context != '\0') {
            args.push_back(context);
        }
        const ToolRun run = Sweep(dir, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Table table = ReadCsv(dir.Path("out.csv"));
        // From -60 to 0 by 5 there are 60 / 5 + 1 = 13 steps.
        ASSERT_EQ(table.rows.size(), 13u);
        for (const auto& row : table.rows) {
            EXPECT_EQ(row.at("snapShotModeName"), "ELLIP_SNAPSHOT") << "aeLV " << row.at("aeLV");
        }
        const std::vector<long long> longEv = table.Column("main4.evComp");
        const std::vector<long long> longTime = table.Column("main4.expoTime");
        // The rows go from dark to bright, so a long frame that lengthens in the dark appears here
        // as a column that falls or stays level.
        EXPECT_TRUE(Monotone(longEv, false)) << ReadBytes(dir.Path("out.csv"));
        EXPECT_TRUE(Monotone(longTime, false));
        EXPECT_GT(longEv.front(), longEv.back()) << "the table moves the long frame";
    }
    // The shipped flat table: the same sweep gives one long frame throughout.
    ASSERT_EQ(Sweep(dir, {"--scene", kEllipScene, "--vary", "aeLV=-60:0:5"}).exitCode, 0);
    const std::vector<long long> flatEv = ReadCsv(dir.Path("out.csv")).Column("main4.evComp");
    // Equal smallest and largest values mean one constant column. Both iterators are dereferenced,
    // so the sweep must have produced at least one row.
    EXPECT_EQ(*std::min_element(flatEv.begin(), flatEv.end()), *std::max_element(flatEv.begin(), flatEv.end()));
}

// The bundled tuning (run's default) on each bundled scene, the light value stepping from bright to
// dark: the normal and the long frame never get less light. Where the extra-short frame is the
// tables' own (a short frame that repeats the normal one, SuperNight's AIRAW tags; a stagger short
// frame, once the tables darken it) it lies strictly below the short frame.
enum class ExShort { kAsCoded, kBelowARepeatedNormal, kBelowWhereTheTablesDarken };

// ISO times exposure time, a measure of the light a frame gathers that does not depend on how the
// exposure is split between the two: ISO 100 at 10000 and ISO 200 at 5000 both give 1000000. The
// row must have a plan, as empty cells throw from stoll.
long long Product(const std::map<std::string, std::string>& row, int slot)
{
    const std::string frame = "main" + std::to_string(slot);
    return std::stoll(row.at(frame + ".iso")) * std::stoll(row.at(frame + ".expoTime"));
}

TEST(SweepToolTest, BundledTuningPlansMoveTheRightWayAsTheSceneDarkens)
{
    // The mode is checked on every step of a sweep, so a change of light that switched a scene to
    // another mode would fail here and not pass as a change of exposure.
    const struct {
        std::string scene;
        const char* mode;
        ExShort exShort;
    } cases[] = {
        {kSourceDir + "/examples/scenes/default.json", "AIRAW_SNAPSHOT", ExShort::kAsCoded},
        {kSourceDir + "/examples/scenes/ellip.json", "ELLIP_SNAPSHOT", ExShort::kAsCoded},
        {kSourceDir + "/examples/scenes/moon.json", "OZ_MOON", ExShort::kAsCoded},
        {kSourceDir + "/examples/scenes/supernight.json", "SUPER_NIGHT", ExShort::kBelowARepeatedNormal},
        {kFixtures + "/stagger.json", "STAGGER_HDR", ExShort::kBelowWhereTheTablesDarken},
        {kFixtures + "/dual.json", "AIRAW_FOV_SNAPSHOT", ExShort::kAsCoded},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        // From 140 down to -140 by 10 there are 280 / 10 + 1 = 29 steps, and a later row is a
        // darker scene.
        const ToolRun run = Sweep(dir, {"--scene", c.scene, "--vary", "aeLV=140:-140:-10"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Table table = ReadCsv(dir.Path("out.csv"));
        ASSERT_EQ(table.rows.size(), 29u);
        // Counts the steps on which the strict comparison ran, so that a sweep which never reaches
        // such a step fails instead of passing without a check.
        size_t exShortChecked = 0;
        for (size_t i = 0; i < table.rows.size(); ++i) {
            const auto& row = table.rows[i];
            SCOPED_TRACE("aeLV " + row.at("aeLV"));
            ASSERT_EQ(row.at("exitCode"), "0");
            EXPECT_EQ(row.at("snapShotModeName"), c.mode);
            // The split into an integer ISO and time rounds: a product may fall by a thousandth.
            for (int slot : {3, 4}) {
                // Scaling both sides keeps the comparison in integers: after a product of 1000000
                // the next may be as low as 999000. The first row is compared with itself and so
                // passes.
                EXPECT_GE(Product(row, slot) * 1000, Product(table.rows[i > 0 ? i - 1 : 0], slot) * 999)
                    << (slot == 3 ? "normal" : "long") << " frame gets less light as the scene darkens";
            }
            // Scenes marked kAsCoded match neither condition and get no strict comparison. For the
            // repeated normal frame slot 2 must equal slot 3 in light; for the stagger scene the
            // chosen short EV must be below 0.
            const bool tablesOwn =
                (c.exShort == ExShort::kBelowARepeatedNormal && Product(row, 2) == Product(row, 3)) ||
                (c.exShort == ExShort::kBelowWhereTheTablesDarken && std::stoll(row.at("shortExpoEV1")) < 0);
            if (tablesOwn) {
                EXPECT_LT(Product(row, 1), Product(row, 2)) << "extra-short below short";
                ++exShortChecked;
            }
        }
        if (c.exShort != ExShort::kAsCoded) {
            EXPECT_GT(exShortChecked, 0u) << "the sweep reaches steps whose extra-short frame the tables set";
        }
        // The night modes move on the way from bright to dark; the flat ones keep one plan.
        if (std::string(c.mode) == "SUPER_NIGHT") {
            EXPECT_GT(Product(table.rows.back(), 3), Product(table.rows.front(), 3));
        }
    }
}

// The realistic tuning grades the long frame over the dark share and the extra-short frame over
// the clipped share; the shapes must reach the library as those shares.
TEST(SweepToolTest, HistogramShapesReachTheLibraryAndMoveTheirFrames)
{
    TempDir dir;
    // Both specs have eight steps. At the last one 0.7 dark and 0.14 clipped add up to 0.84, so
    // the two shares fit into one histogram throughout.
    ASSERT_EQ(Sweep(dir, {"--vary", "dark=0:0.7:0.1", "--vary", "clip=0:0.14:0.02"}).exitCode, 0);
    const Table table = ReadCsv(dir.Path("out.csv"));
    ASSERT_EQ(table.rows.size(), 8u);
    for (size_t i = 0; i < table.rows.size(); ++i) {
        // The library reports per mille: at step 3 the dark share 0.3 must arrive as 300 and the
        // clipped share 0.06 as 60. The comparison is exact, so the reshaped counts must not drift
        // by a whole unit.
        EXPECT_EQ(table.Column("underRatioRaw")[i], static_cast<long long>(100 * i)) << "per mille below bin 25";
        EXPECT_EQ(table.Column("overRatioRaw")[i], static_cast<long long>(20 * i)) << "per mille in bins 254, 255";
    }
    const std::vector<long long> longTab = table.Column("evLongTab");
    const std::vector<long long> shortEv = table.Column("shortExpoEV1");
    EXPECT_TRUE(Monotone(longTab, true)) << ReadBytes(dir.Path("out.csv"));
    // The strict comparison of the ends is needed because Monotone would also accept a table that
    // does not react at all.
    EXPECT_GT(longTab.back(), longTab.front());
    EXPECT_TRUE(Monotone(shortEv, false));
    EXPECT_LT(shortEv.back(), shortEv.front());
    // The extra-short frame takes the chosen EV, up to the rounding of its ISO and time.
    const std::vector<long long> frameEv = table.Column("main1.evComp");
    EXPECT_TRUE(Monotone(frameEv, false));
    for (size_t i = 0; i < frameEv.size(); ++i) {
        // An evComp of 1000 is one EV, so the tolerance of 10 is a hundredth of an EV.
        EXPECT_NEAR(frameEv[i], shortEv[i], 10) << "step " << i;
    }
}

// ------------------------------------------------------------------ the pictures

struct Rendered {
    // Stays false until the whole PNG has been read. The pixels follow row by row without padding,
    // four bytes each, which the index arithmetic of the pixel checks relies on.
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Renders with Debian's rsvg-convert (librsvg2-bin, installed by scripts/setup.sh).
Rendered Render(const TempDir& dir, const std::string& svg)
{
    Rendered r;
    const std::string png = dir.Path("rendered.png");
    // The quotes keep paths with spaces in one piece; the paths themselves must not contain a
    // single quote. Each call overwrites the same PNG, which does no harm because the pixels are
    // read into memory before returning.
    const std::string command = "rsvg-convert -o '" + png + "' '" + svg + "' 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "rsvg-convert failed (scripts/setup.sh installs librsvg2-bin): " << command;
        return r;
    }
    png_image image;
    // The simplified libpng interface requires a zeroed structure with the version set before
    // reading begins.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, png.c_str()) == 0) {
        ADD_FAILURE() << "unreadable PNG " << png;
        return r;
    }
    // The format has to be chosen after the header is read and before the buffer is sized, since
    // PNG_IMAGE_SIZE depends on it. RGBA makes libpng convert whatever the renderer wrote to four
    // bytes per pixel.
    image.format = PNG_FORMAT_RGBA;
    r.rgba.resize(PNG_IMAGE_SIZE(image));
    // The stride 0 asks for rows without gaps, matching the buffer's size. No background colour is
    // needed because the alpha channel is kept.
    r.ok = png_image_finish_read(&image, nullptr, r.rgba.data(), 0, nullptr) != 0;
    r.width = image.width;
    r.height = image.height;
    return r;
}

// Share of the pixels that are not the white page, and whether a colour (within a small
// tolerance for anti-aliasing) is among them.
double InkShare(const Rendered& r)
{
    size_t ink = 0;
    for (size_t i = 0; i + 3 < r.rgba.size(); i += 4) {
        // One channel below 240 is enough, so a pure yellow counts as ink although its red and
        // green are full. Very light greys count as page, and alpha is not looked at.
        ink += r.rgba[i] < 240 || r.rgba[i + 1] < 240 || r.rgba[i + 2] < 240 ? 1 : 0;
    }
    // An image without pixels gives 0, which avoids a division by zero and fails the lower bounds
    // of the callers.
    return r.rgba.empty() ? 0 : static_cast<double>(ink) / (r.rgba.size() / 4);
}

bool HasColour(const Rendered& r, uint8_t red, uint8_t green, uint8_t blue)
{
    for (size_t i = 0; i + 3 < r.rgba.size(); i += 4) {
        // Each channel may differ by up to 7. The bytes are widened to int before the subtraction,
        // so a difference below 0 does not wrap round.
        if (std::abs(r.rgba[i] - red) < 8 && std::abs(r.rgba[i + 1] - green) < 8 &&
            std::abs(r.rgba[i + 2] - blue) < 8) {
            return true;
        }
    }
    return false;
}

// Every text of the document, and the count of each element name.
struct SvgView {
    std::vector<std::string> texts;
    std::map<std::string, int> elements;
    double width = 0;

    // Looks for a part of a text, so a short search also matches longer texts: asking for the sub
    // camera matches a note that there is none as well.
    bool HasText(const std::string& part) const
    {
        for (const std::string& t : texts) {
            if (t.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

void Collect(const tinyxml2::XMLElement* e, SvgView& view)
{
    // Walks the siblings in a loop and the children by recursion, so the depth of the calls is the
    // nesting of the document and not its length. GetText gives null where an element does not
    // begin with text, and such an element is counted but adds no text.
    for (; e != nullptr; e = e->NextSiblingElement()) {
        ++view.elements[e->Name()];
        if (std::strcmp(e->Name(), "text") == 0 && e->GetText() != nullptr) {
            view.texts.push_back(e->GetText());
        }
        Collect(e->FirstChildElement(), view);
    }
}

SvgView ParseSvg(const std::string& path)
{
    SvgView view;
    tinyxml2::XMLDocument doc;
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(doc.Parse(bytes.data(), bytes.size()), tinyxml2::XML_SUCCESS) << path << ": " << doc.ErrorStr();
    const tinyxml2::XMLElement* root = doc.RootElement();
    // A file that is missing or not well-formed ends here with an empty view, since the checks
    // below would use a null root.
    if (root == nullptr) {
        ADD_FAILURE() << path << " has no root element";
        return view;
    }
    EXPECT_STREQ(root->Name(), "svg");
    EXPECT_STREQ(root->Attribute("xmlns"), "http://www.w3.org/2000/svg");
    view.width = root->DoubleAttribute("width");
    // Starts at the root's first child, so the svg element itself is not among the counts.
    Collect(root->FirstChildElement(), view);
    return view;
}

TEST(SweepPictureTest, SmallMultiplesAreWellFormedAndRender)
{
    TempDir dir;
    // A dual-camera scene whose file name needs escaping in the XML.
    const std::string scene = dir.Write("a&b<'c'>.json", ReadBytes(kFixtures + "/dual.json"));
    const ToolRun run = Sweep(dir, {"--scene", scene, "--vary", "aeLV=0:120:20"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SvgView view = ParseSvg(dir.Path("out.svg"));
    EXPECT_TRUE(view.HasText(scene)) << "the scene's name, escaped and read back";
    for (const char* text : {"qelvoae sweep: aeLV from 0 to 120 by 20, 7 steps", "slot 0 PREVIEW_FRAME",
                             "slot 4 LONG_FRAME", "EV, relative to the normal frame", "ISO, log scale",
                             "exposure time, log scale", "main camera", "sub camera", "aeLV", "ms"}) {
        EXPECT_TRUE(view.HasText(text)) << text;
    }
    // Needed beside the check for the sub camera above, which this note would satisfy too.
    EXPECT_FALSE(view.HasText("sub camera: none"));
    // 3 quantities x 5 slots x 2 cameras, one unbroken line each.
    EXPECT_EQ(view.elements.at("polyline"), 30);
    const Rendered png = Render(dir, dir.Path("out.svg"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, static_cast<uint32_t>(view.width));
    // The two bounds catch a page that came out blank and one covered by a fill.
    EXPECT_GT(InkShare(png), 0.01);
    EXPECT_LT(InkShare(png), 0.5);
    EXPECT_TRUE(HasColour(png, 0x1f, 0x77, 0xb4)) << "the main camera's lines";
    EXPECT_TRUE(HasColour(png, 0xd6, 0x27, 0x28)) << "the sub camera's lines";
}

TEST(CapturePictureTest, RunSvgDrawsTheHistogramAndEveryFrameOfBothCameras)
{
    TempDir dir;
    const ToolRun run =
        RunTool({"run", "--scene", kFixtures + "/dual.json", "--svg", dir.Path("one.svg"), "--csv", "-"});
    // The plan goes to the standard output as CSV while the picture goes to its file; both outputs
    // are asked for in one run.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SvgView view = ParseSvg(dir.Path("one.svg"));
    for (const char* text :
         {"qelvoae run: AIRAW_FOV_SNAPSHOT", "main camera", "sub camera", "dark 7.14 %", "clip 0 %", "LONG_FRAME  EV +",
          "NORMAL_FRAME  EV 0", "luma bin (0..255)", "pixels, log scale", "10k"}) {
        EXPECT_TRUE(view.HasText(text)) << text;
    }
    const Rendered png = Render(dir, dir.Path("one.svg"));
    ASSERT_TRUE(png.ok);
    EXPECT_GT(InkShare(png), 0.05);
    EXPECT_LT(InkShare(png), 0.8);
    EXPECT_TRUE(HasColour(png, 0x1f, 0x5f, 0xa8)) << "the dark bins";
    EXPECT_TRUE(HasColour(png, 0xff, 0x7f, 0x0e)) << "the long frame's mark";

    // The bundled daylight scene on one camera: its clipped bins are drawn, there is no sub panel.
    ASSERT_EQ(RunTool({"run", "--svg", dir.Path("day.svg")}).exitCode, 0);
    const SvgView day = ParseSvg(dir.Path("day.svg"));
    EXPECT_FALSE(day.HasText("sub camera"));
    EXPECT_TRUE(day.HasText("clip 0.633 % (bins 254, 255)"));
    EXPECT_TRUE(HasColour(Render(dir, dir.Path("day.svg")), 0xd6, 0x27, 0x28)) << "the clipped bins";

    // No images with these names are made here, so the refusal has to come from their number and
    // not from reading them.
    const ToolRun two = RunTool({"run", "--svg", dir.Path("x.svg"), "--image", "a.png", "b.png"});
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_NE(two.err.find("--svg draws one capture"), std::string::npos) << two.err;
    // The picture is a by-product: when it cannot be written the exit code reports it, but the
    // plan must already be on the standard output.
    const ToolRun unwritable = RunTool({"run", "--svg", dir.Path("no/such/x.svg")});
    EXPECT_EQ(unwritable.exitCode, 10) << unwritable.err;
    EXPECT_NE(unwritable.out.find("Main frames"), std::string::npos) << "the plan stands without its picture";
}

// Whether any pixel of the columns [x0, x1) is not white.
bool InkInColumns(const Rendered& r, uint32_t x0, uint32_t x1)
{
    // The range excludes x1 and is cut at the image's width, so a range past the right edge reads
    // nothing outside the buffer.
    for (uint32_t y = 0; y < r.height; ++y) {
        for (uint32_t x = x0; x < x1 && x < r.width; ++x) {
            const uint8_t* p = &r.rgba[(static_cast<size_t>(y) * r.width + x) * 4];
            if (p[0] < 240 || p[1] < 240 || p[2] < 240) {
                return true;
            }
        }
    }
    return false;
}

TEST(CapturePictureTest, LabelsStayOnThePage)
{
    TempDir dir;
    // A night photo: every frame within a few bins, with the longest labels (the summaries).
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = 160;
    png.height = 120;
    png.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(png.width * png.height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The remainder keeps the greys within 0..59, which makes the photo dark, and the row term
        // shifts the pattern so that it is not the same in each row. Pixel 161, in row 1, gets
        // (1127 + 3) % 60 = 50.
        pixels[i] = static_cast<uint8_t>((i * 7 + i / png.width * 3) % 60);
    }
    const std::string night = dir.Path("night.png");
    ASSERT_NE(png_image_write_to_file(&png, night.c_str(), 0, pixels.data(), 0, nullptr), 0);
    // The empty list runs the bundled scene; the others add the photo, the two-camera scene and
    // the moon scene.
    const std::vector<std::vector<std::string>> runs = {{"--image", night},
                                                        {},
                                                        {"--scene", kFixtures + "/dual.json"},
                                                        {"--scene", kSourceDir + "/examples/scenes/moon.json"}};
    for (const std::vector<std::string>& inputs : runs) {
        std::vector<std::string> args = {"run", "--svg", dir.Path("c.svg")};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const ToolRun run = RunTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Rendered r = Render(dir, dir.Path("c.svg"));
        ASSERT_TRUE(r.ok);
        const std::string shown = inputs.empty() ? "the bundled scene" : inputs.back();
        // The outermost three columns on either side serve as a margin that must stay white, so a
        // label cut off by the page edge leaves ink there.
        EXPECT_FALSE(InkInColumns(r, 0, 3)) << shown << ": a label runs off the left edge";
        EXPECT_FALSE(InkInColumns(r, r.width - 3, r.width)) << shown << ": a label runs off the right edge";
    }
}

TEST(CapturePictureTest, DarkScenesSpreadAndFramesNeverShareALineOrALabelRow)
{
    // A night scene: the metered mean at bin 4, the short frames equal, the long one 3 EV up.
    EVCompISOExpoTime frames[QAE_FRAME_SLOTS] = {};
    // The exposures agree with their EVs: -1000 is one stop down and halves 10000 to 5000, 3000 is
    // three stops up and makes it 80000. The last slot stays zeroed and must give no mark.
    frames[SUPER_SHORT_FRAME] = {SUPER_SHORT_FRAME, -1000, 100, 5000};
    frames[SHORT_FRAME] = {SHORT_FRAME, -1000, 100, 5000};
    frames[NORMAL_FRAME] = {NORMAL_FRAME, 0, 100, 10000};
    frames[LONG_FRAME] = {LONG_FRAME, 3000, 100, 80000};
    frames[PREVIEW_FRAME] = {PREVIEW_FRAME, 0, 100, 10000};
    // The metered capture has its mean at bin 4 with ISO 100 and a time of 10000, so the two short
    // frames fall on bin 2 together and have to be moved apart.
    const std::vector<FrameMark> marks = LayOutFrames(frames, 4, 100, 10000);
    ASSERT_EQ(marks.size(), 5u) << "slot 5 is empty";
    std::map<int, const FrameMark*> bySlot;
    std::set<int> rows;
    for (const FrameMark& m : marks) {
        // Keeps pointers into marks, which stays unchanged and alive to the end of the test.
        bySlot[m.slot] = &m;
        EXPECT_TRUE(rows.insert(m.row).second) << "slot " << m.slot << " shares label row " << m.row;
        EXPECT_GT(m.row, 0) << "row 0 is the metered mean's";
        EXPECT_GE(m.x, LumaX(0));
        EXPECT_LE(m.x, LumaX(QAE_HIST_BINS));
    }
    for (const FrameMark& a : marks) {
        for (const FrameMark& b : marks) {
            // Visits each pair once and skips a mark's comparison with itself. The small allowance
            // covers rounding when positions are spread by exactly the minimum distance.
            if (a.slot < b.slot) {
                EXPECT_GE(std::abs(a.x - b.x), kSideBySide - 1e-9) << a.slot << " and " << b.slot << " coincide";
            }
        }
    }
    // 80000 is eight times the metered time at the same ISO, so the mean moves from 4 to 32.
    EXPECT_DOUBLE_EQ(bySlot[LONG_FRAME]->mean, 32);
    // From bin 2 to bin 32 is four stops: more than a third of the axis (a linear one gives an eighth).
    EXPECT_GT(bySlot[LONG_FRAME]->x - bySlot[SHORT_FRAME]->x, (LumaX(QAE_HIST_BINS) - LumaX(0)) / 3);
    EXPECT_NE(bySlot[LONG_FRAME]->label.find("EV +3.000"), std::string::npos) << bySlot[LONG_FRAME]->label;
    // Each stop is as wide as the next.
    EXPECT_NEAR(LumaX(3) - LumaX(1), LumaX(7) - LumaX(3), 1e-9);

    // A group that would spread past the axis's end stays on it.
    EVCompISOExpoTime dark[QAE_FRAME_SLOTS] = {};
    // Five equal frames on a mean of 0 all belong at the axis's left end, so spreading them evenly
    // about that point would push some off it.
    for (int slot = 0; slot < QAE_FRAME_SLOTS - 1; ++slot) {
        dark[slot] = {slot, 0, 100, 10000};
    }
    for (const FrameMark& m : LayOutFrames(dark, 0, 100, 10000)) {
        EXPECT_GE(m.x, LumaX(0)) << m.slot;
    }
}

TEST(CapturePictureTest, FramesMoveTheMeanByTheirExposure)
{
    EVCompISOExpoTime f{LONG_FRAME, 2000, 200, 20000};
    // ISO 200 for 20000 against the metered 100 for 10000 is 4000000 to 1000000, hence 40 * 4 =
    // 160. With ISO 50 the two products are equal and the mean stays at 40.
    EXPECT_DOUBLE_EQ(FrameMean(40, f, 100, 10000), 160) << "4 times the metered exposure";
    f.iso = 50;
    EXPECT_DOUBLE_EQ(FrameMean(40, f, 100, 10000), 40);
    // A metered ISO of 0 gives no ratio to scale by, so the EV takes over: 2000 is two stops,
    // again a factor of 4, although the frame's ISO is still 50.
    EXPECT_DOUBLE_EQ(FrameMean(40, f, 0, 10000), 160) << "without a metered exposure: its EV";
}

TEST(SvgTest, AxesGetRoundTicksAndEscapedText)
{
    // The last argument limits how many ticks are wanted. Steps of 20 give six from 0 to 100, and
    // for -3.2 to 2.4 the ticks stay inside the range instead of being rounded outwards.
    EXPECT_EQ(LinearTicks(0, 100, 6), (std::vector<double>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(LinearTicks(-3.2, 2.4, 6), (std::vector<double>{-3, -2, -1, 0, 1, 2}));
    EXPECT_EQ(LogTicks(50, 3200, 8), (std::vector<double>{50, 100, 200, 500, 1000, 2000}));
    // With 1, 2 and 5 in each decade there would be 19 values against the 7 wanted; the powers of
    // ten alone are exactly 7.
    EXPECT_EQ(LogTicks(1, 1e6, 7), (std::vector<double>{1, 10, 100, 1000, 10000, 100000, 1000000}))
        << "too many for 1, 2, 5: the powers of ten";
    EXPECT_EQ(LogTicks(43, 58, 6), LinearTicks(43, 58, 6)) << "no 1-2-5 value within: linear ones";
    double lo = 50;
    double hi = 50;
    // A range of no width could not be scaled onto an axis. On a log scale it is widened by a
    // factor of two each way, so the single value 50 sits in the middle of 25 to 100.
    WidenRange(lo, hi, true);
    EXPECT_EQ(lo, 25);
    EXPECT_EQ(hi, 100);
    EXPECT_EQ(FormatMicroseconds(980), "980 \u00b5s");
    EXPECT_EQ(FormatMicroseconds(4813), "4.813 ms");
    EXPECT_EQ(FormatMicroseconds(2000000), "2 s");
    // The control character 1 is not allowed in XML 1.0 even when escaped, so it is replaced by a
    // question mark while the five special characters become entities.
    EXPECT_EQ(XmlEscape("a&b<c>\"d'\x01"), "a&amp;b&lt;c&gt;&quot;d&apos;?");
}

TEST(SweepConventionsTest, HelpAndManPageCarryTheNewOptions)
{
    const ToolRun sweep = RunTool({"sweep", "--help"});
    EXPECT_EQ(sweep.exitCode, 0);
    for (const char* text : {"usage: qelvoae sweep", "--vary FIELD=FROM:TO:STEP", "--out PREFIX", "--fresh", "--scene",
                             "--tuning", "--log", "--image", "--raw"}) {
        EXPECT_NE(sweep.out.find(text), std::string::npos) << text;
    }
    // The option belongs to run and not to sweep, so the help must not offer what the command
    // refuses.
    EXPECT_EQ(sweep.out.find("--iso"), std::string::npos);
    EXPECT_NE(RunTool({"run", "--help"}).out.find("--svg FILE"), std::string::npos);
    EXPECT_NE(RunTool({"dump-raw", "--help"}).out.find("--out FILE"), std::string::npos) << "dump-raw keeps its --out";
    EXPECT_NE(UsageText().find("qelvoae sweep"), std::string::npos);
    // In the man page's source a hyphen is written with a backslash before it, so the option is
    // searched for in that form.
    EXPECT_NE(ManPage().find("\\-\\-vary"), std::string::npos);
}

} // namespace

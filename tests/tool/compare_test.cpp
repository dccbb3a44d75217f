// qelvoae compare and report: what counts as a change, the summary's arithmetic, and the built
// tool over the bundled scenes (one per mode) and photos, against separate runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compare.h"
#include "corpus_fixture.h"
#include "tool_runner.h"

namespace {

using nlohmann::json;
using namespace qelvoae;

// ------------------------------------------------------------------ the comparison in-process

PlanFrame Frame(const char* camera, int slot, int32_t ev, int32_t iso, int32_t time)
{
    // EV compensation is in thousandths of an EV, so -1000 is one stop down. The name is built
    // from the slot number because the summary labels a slot by camera and name, as in "main
    // SLOT2". Fields not set here keep the defaults of PlanFrame.
    PlanFrame f;
    f.camera = camera;
    f.slot = slot;
    f.name = "SLOT" + std::to_string(slot);
    f.evComp = ev;
    f.iso = iso;
    f.expoTime = time;
    return f;
}

// One side of a comparison that produced a plan. The frames are taken by value and moved in, so
// callers can pass a braced list or a copy of another side's frames.
CaptureSide Captured(const std::string& mode, std::vector<PlanFrame> frames)
{
    CaptureSide s;
    s.captured = true;
    s.mode = mode;
    s.frames = std::move(frames);
    return s;
}

// One side that produced no plan. The exit code matters to the comparison: an unreadable image and
// a refusal are treated differently, while the error text is a mere filler.
CaptureSide Failed(ExitCode code)
{
    CaptureSide s;
    s.exitCode = static_cast<int>(code);
    s.error = "failed";
    return s;
}

// Side A of most comparisons below. Its numbers agree with each other: ISO x time is 500000 in
// slot 2 and 4000000 in slot 4, a factor of 8 or 3 EV, which is the distance from -1000 to 2000.
const CaptureSide kBase =
    Captured("AIRAW_SNAPSHOT", {Frame("main", 2, -1000, 100, 5000), Frame("main", 4, 2000, 100, 40000)});

// The threshold is in EV, and a slot counts as changed when either its EV compensation or its ISO
// x time product moves that far. Differences in mode, in the set of frames or in refusal count
// whatever the threshold, and are named in the flags.
TEST(CompareSides, CountsWhatMovesByAtLeastTheThreshold)
{
    struct Case {
        const char* what;
        CaptureSide b;
        double threshold;
        bool changed;
        std::vector<std::string> flags;
        std::vector<bool> slotsChanged; // main 2, main 4 (and a third slot where B has one)
    };
    // The time 5140 is 5000 x 2^0.04 cut to whole microseconds, so its product moves by just
    // 0.0398 EV. At the 0.04 threshold it is therefore the compensation, 40 thousandths, that
    // reaches the limit. In the ISO for time cases 200 x 2500 equals 100 x 5000, so both measures
    // are zero and just a zero threshold reports them. The doubled exposure is 1 EV, above 0.5,
    // though its compensation stays the same.
    const std::vector<Case> cases = {
        {"same plan", kBase, 0, false, {}, {false, false}},
        {"EV +0.040 with no threshold",
         Captured("AIRAW_SNAPSHOT", {Frame("main", 2, -960, 100, 5140), Frame("main", 4, 2000, 100, 40000)}),
         0,
         true,
         {},
         {true, false}},
        {"EV +0.040 below a 0.05 threshold",
         Captured("AIRAW_SNAPSHOT", {Frame("main", 2, -960, 100, 5140), Frame("main", 4, 2000, 100, 40000)}),
         0.05,
         false,
         {},
         {false, false}},
        {"EV +0.040 at a 0.04 threshold counts",
         Captured("AIRAW_SNAPSHOT", {Frame("main", 2, -960, 100, 5140), Frame("main", 4, 2000, 100, 40000)}),
         0.04,
         true,
         {},
         {true, false}},
        {"ISO for time at the same exposure: a change only without threshold",
         Captured("AIRAW_SNAPSHOT", {Frame("main", 2, -1000, 200, 2500), Frame("main", 4, 2000, 100, 40000)}),
         0,
         true,
         {},
         {true, false}},
        {"ISO for time at the same exposure under a threshold",
         Captured("AIRAW_SNAPSHOT", {Frame("main", 2, -1000, 200, 2500), Frame("main", 4, 2000, 100, 40000)}),
         0.01,
         false,
         {},
         {false, false}},
        {"same EV, exposure doubled: the product counts",
         Captured("AIRAW_SNAPSHOT", {Frame("main", 2, -1000, 100, 10000), Frame("main", 4, 2000, 100, 40000)}),
         0.5,
         true,
         {},
         {true, false}},
        {"another mode", Captured("SUPER_NIGHT", kBase.frames), 1, true, {"mode"}, {false, false}},
        {"a frame more",
         Captured("AIRAW_SNAPSHOT", {Frame("main", 2, -1000, 100, 5000), Frame("main", 4, 2000, 100, 40000),
                                     Frame("sub", 2, 0, 50, 100)}),
         1,
         true,
         {"frames"},
         {false, false, true}},
        {"refused under B", Failed(ExitCode::kRejected), 0, true, {"refusal"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InputComparison r = CompareSides(kBase, c.b, c.threshold);
        EXPECT_EQ(r.changed, c.changed);
        EXPECT_EQ(r.flags, c.flags);
        // A refusal under B alone is a change, not a failure, because A still has a plan.
        EXPECT_FALSE(r.failed);
        // The sizes must agree before the loop indexes both lists. A side without a plan gives no
        // slots, so the refused case expects an empty list; a frame that exists under B alone
        // still gets a slot.
        ASSERT_EQ(r.slots.size(), c.slotsChanged.size());
        for (size_t i = 0; i < r.slots.size(); ++i) {
            EXPECT_EQ(r.slots[i].changed, c.slotsChanged[i]) << SlotLabel(r.slots[i]);
        }
    }
}

// The two measures are independent. Slot 2 drops by 500 thousandths, and 5000 x 2^-0.5 is 3536 us,
// so compensation and ratio tell the same story. Slot 4 keeps its compensation while 400 x 20000
// is twice 100 x 40000, so the ratio alone shows the move.
TEST(CompareSides, SlotDifferencesAreBMinusA)
{
    const CaptureSide b =
        Captured("AIRAW_SNAPSHOT", {Frame("main", 2, -1500, 100, 3536), Frame("main", 4, 2000, 400, 20000)});
    const InputComparison r = CompareSides(kBase, b, 0);
    ASSERT_EQ(r.slots.size(), 2u);
    EXPECT_EQ(r.slots[0].dEvComp, -500);
    EXPECT_NEAR(r.slots[0].ratio, 3536.0 / 5000.0, 1e-12);
    EXPECT_EQ(r.slots[1].dEvComp, 0);
    EXPECT_NEAR(r.slots[1].ratio, 2.0, 1e-12);
}

// A refusal is a result that can be compared, so the same refusal on both sides means no change.
// An image that cannot be read gives nothing to compare and is reported as failed, with changed
// left false so that it does not count among the changes.
TEST(CompareSides, AnInputNeitherTuningCouldReadFailsRatherThanChanges)
{
    const InputComparison unreadable = CompareSides(Failed(ExitCode::kImage), Failed(ExitCode::kImage), 0);
    EXPECT_TRUE(unreadable.failed);
    EXPECT_FALSE(unreadable.changed);
    const InputComparison refusedTwice = CompareSides(Failed(ExitCode::kRejected), Failed(ExitCode::kRejected), 0);
    EXPECT_FALSE(refusedTwice.failed);
    EXPECT_FALSE(refusedTwice.changed);
}

// A quantile p lies at rank p x (n - 1) of the sorted values. For 1, 2, 3, 4 the first quartile is
// at rank 0.75, which gives 1 + 0.75 = 1.75, and the third at rank 2.25, which gives 3.25. The
// input is unsorted on purpose of the check, a single value is its own quartile, and an empty list
// must be accepted with n = 0.
TEST(Distribute, QuartilesInterpolateBetweenRanks)
{
    const Distribution d = Distribute({4, 1, 3, 2});
    EXPECT_EQ(d.n, 4u);
    EXPECT_DOUBLE_EQ(d.min, 1);
    EXPECT_DOUBLE_EQ(d.q1, 1.75);
    EXPECT_DOUBLE_EQ(d.median, 2.5);
    EXPECT_DOUBLE_EQ(d.q3, 3.25);
    EXPECT_DOUBLE_EQ(d.max, 4);
    const Distribution one = Distribute({-7});
    EXPECT_DOUBLE_EQ(one.q1, -7);
    EXPECT_DOUBLE_EQ(one.max, -7);
    EXPECT_EQ(Distribute({}).n, 0u);
}

// Three inputs: one moves main slot 2 by -200, one moves main slot 4 by +900, and one night
// capture is compared with itself. The times follow the compensation: 5000 x 2^-0.2 is 4353 and
// 40000 x 2^0.9 is 74643.
TEST(Summarise, NamesTheLargestChangesAndGroupsTheNightFrames)
{
    std::vector<CorpusEntry> entries(3);
    const CaptureSide night =
        Captured("SUPER_NIGHT", {Frame("night", 0, 0, 1000, 60000), Frame("night", 1, 0, 1000, 60000)});
    entries[0].comparison = CompareSides(
        kBase, Captured("AIRAW_SNAPSHOT", {Frame("main", 2, -1200, 100, 4353), Frame("main", 4, 2000, 100, 40000)}), 0);
    entries[1].comparison = CompareSides(
        kBase, Captured("AIRAW_SNAPSHOT", {Frame("main", 2, -1000, 100, 5000), Frame("main", 4, 2900, 100, 74643)}), 0);
    entries[2].comparison = CompareSides(night, night, 0);
    const CorpusSummary sum = Summarise(entries);
    EXPECT_EQ(sum.inputs, 3u);
    EXPECT_EQ(sum.changed, 2u);
    ASSERT_EQ(sum.slots.size(), 3u);
    EXPECT_EQ(sum.slots[0].slot, "main SLOT2");
    EXPECT_EQ(sum.slots[2].slot, "night frames");
    // Both night frames fall into one group, and they count in its distribution although neither
    // moved.
    EXPECT_EQ(sum.slots[2].dEvComp.n, 2u);
    // Six slot pairs were compared, but those that did not move are left out of the list.
    ASSERT_EQ(sum.largest.size(), 2u);
    EXPECT_EQ(sum.largest[0].entry, 1u); // +900 before -200
    EXPECT_EQ(sum.largest[0].change.dEvComp, 900);
    EXPECT_EQ(sum.largest[1].change.dEvComp, -200);
}

// ------------------------------------------------------------------ the built tool

std::vector<json> JsonLines(const std::string& text)
{
    // Each line has to be a complete JSON value: json::parse throws on anything else, a blank line
    // included, and the exception fails the calling test.
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

// The compare records by input file, and the summary (the last line).
struct CompareOutput {
    // The key is the path as the tool reports it. Two records for the same file would collapse
    // into one, which the tests notice through the expected number of records.
    std::map<std::string, json> records;
    json summary;
};

// Summary and input records are told apart by the "summary" key, not by position. If the tool
// printed no summary, the member stays a null value.
CompareOutput ParseCompare(const ToolRun& run)
{
    CompareOutput out;
    for (const json& line : JsonLines(run.out)) {
        if (line.contains("summary")) {
            out.summary = line["summary"];
        } else {
            out.records[line["source"]["file"].get<std::string>()] = line;
        }
    }
    return out;
}

// The result serves both as an argument for the tool and as a key into the records, so it must be
// spelled exactly as the tool spells a file it finds in kScenesDir.
std::string Scene(const char* name)
{
    return kScenesDir + "/" + name + ".json";
}

// Runs the built tool on the bundled scenes and on four small photos from dark to bright.
// GoogleTest builds a new fixture object for each test, so the photos are written anew and files
// made by one test are not shared through dir_ with the next.
class CompareTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        photos_ = dir_.Path("photos");
        std::filesystem::create_directory(photos_);
        const int levels[] = {30, 90, 160, 230};
        for (int i = 0; i < 4; ++i) {
            WritePhoto(photos_ + "/p" + std::to_string(i) + ".png", 64, 48, levels[i], static_cast<uint32_t>(i));
        }
    }

    TempDir dir_;
    std::string photos_;
};

// Exit code 0 means that nothing changed and 1 that something did. The eight records are the four
// scenes and the four photos.
TEST_F(CompareTool, IdenticalTuningsChangeNothing)
{
    const ToolRun run = RunTool(
        {"compare", "--tuning", kTypicalTuning, "--against", kTypicalTuning, kScenesDir, "--image", photos_, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const CompareOutput out = ParseCompare(run);
    EXPECT_EQ(out.records.size(), 8u);
    for (const auto& r : out.records) {
        EXPECT_FALSE(r.second["changed"].get<bool>()) << r.first;
        // Comparing the whole records is stricter than the changed flag: a difference in a field
        // the comparison does not look at would show up here.
        EXPECT_EQ(r.second["a"], r.second["b"]) << r.first;
        for (const json& slot : r.second["slots"]) {
            EXPECT_EQ(slot["dEvComp"], 0);
        }
    }
    EXPECT_EQ(out.summary["changed"], 0);
    EXPECT_EQ(out.summary["largest"].size(), 0u);
    // This run leaves out --tuning, so side A is the tool's own default, which must plan the four
    // scenes just as the typical tuning does.
    const ToolRun text = RunTool({"compare", "--against", kTypicalTuning, kScenesDir});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("0 of 4 inputs changed"), std::string::npos) << text.out;
}

// Values checked by hand from the plan under the typical tuning (run --explain gives the chain):
// each key is read by one mode only, so exactly one scene changes, in the slots listed.
TEST_F(CompareTool, OneKeyMovesTheSlotsOfItsModeOnly)
{
    // The values expected on side B; side A is read from the tool's record.
    struct Slot {
        const char* camera;
        const char* name;
        int32_t ev, iso, time; // under the changed tuning
    };
    struct Case {
        const char* key;
        const char* from;
        const char* to;
        const char* scene;
        std::vector<Slot> slots;
    };
    // The slots listed for a case must be complete, since the test compares them as a set with
    // those that moved.
    const std::vector<Case> cases = {
        // The long frame's 4813 us is held at 2000 us: ISO 50 x 2000 against the normal ISO 51 x 980,
        // 1000 log2(100000 / 49980) = +1001.
        {"MEFLongFrmTimeMax", "250000", "2000", "default", {{"main", "LONG_FRAME", 1001, 50, 2000}}},
        // EV = EllipShortCoeff x overRatioEllip (9) - 1000 = -2800 from the normal ISO 3200 x 330000
        // us: ISO 3200 / 2^2.8 = 459 (log2(459/3200) = -2.802); the sub camera follows from ISO 1600: 229.
        {"EllipShortCoeff",
         "-100",
         "-200",
         "ellip",
         {{"main", "SUPER_SHORT_FRAME", -2802, 459, 330000},
          {"main", "SHORT_FRAME", -2802, 459, 330000},
          {"sub", "SUPER_SHORT_FRAME", -2805, 229, 330000},
          {"sub", "SHORT_FRAME", -2805, 229, 330000}}},
        // The long frame's +4.000 from the table is capped at +2.000: 2950 us x 4 = 11800 us, whole
        // mains periods: 10000 us, log2(10000 / 2950) = +1.761.
        {"OzMoonLongExpoEV", "3000", "2000", "moon", {{"main", "LONG_FRAME", 1761, 100, 10000}}},
        // The long frame's 480000 us is held at 240000: log2(240000 / 60015) = +2.000.
        {"sNightLongFrmTimeMax", "1000000", "240000", "supernight", {{"main", "LONG_FRAME", 2000, 1333, 240000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The changed tuning is a file of its own named after the key, so the cases do not
        // overwrite one another in the shared directory.
        const std::string b = TuningWithKey(dir_, std::string(c.key) + ".xml", c.key, c.from, c.to);
        const ToolRun run = RunTool({"compare", "--tuning", kTypicalTuning, "--against", b, kScenesDir, "--json"});
        ASSERT_EQ(run.exitCode, 1) << run.err;
        const CompareOutput out = ParseCompare(run);
        ASSERT_EQ(out.records.size(), 4u);
        EXPECT_EQ(out.summary["changed"], 1);
        for (const auto& r : out.records) {
            const bool expected = r.first == Scene(c.scene);
            EXPECT_EQ(r.second["changed"].get<bool>(), expected) << r.first;
            EXPECT_EQ(r.second["flags"].size(), 0u) << r.first;
            std::set<std::string> moved;
            for (const json& slot : r.second["slots"]) {
                if (slot["changed"].get<bool>()) {
                    moved.insert(slot["camera"].get<std::string>() + " " + slot["name"].get<std::string>());
                }
            }
            std::set<std::string> want;
            // For the scenes this key must not touch, the wanted set is empty, so a slot moving in
            // another mode fails the comparison just as a missing one does.
            for (const Slot& s : expected ? c.slots : std::vector<Slot>{}) {
                want.insert(std::string(s.camera) + " " + s.name);
            }
            EXPECT_EQ(moved, want) << r.first;
            for (const json& slot : r.second["slots"]) {
                for (const Slot& s : expected ? c.slots : std::vector<Slot>{}) {
                    // Camera and name are both needed: the ellip case has SHORT_FRAME under main
                    // and under sub, with different ISO values.
                    if (slot["camera"] == s.camera && slot["name"] == s.name) {
                        // The whole object is compared, so side B must hold these three fields and
                        // no others.
                        EXPECT_EQ(slot["b"], json({{"evComp", s.ev}, {"iso", s.iso}, {"expoTime", s.time}})) << s.name;
                        // The difference is worked out again from side A's own compensation. For
                        // the default scene's long frame, 1001 - 2268 gives -1267.
                        EXPECT_EQ(slot["dEvComp"], s.ev - slot["a"]["evComp"].get<int>());
                    }
                }
            }
        }
    }
}

// The two thresholds enclose the size of the move: 1.267 is below 1.3, so the run reports no
// change and exits with 0, and above 1.2, so it exits with 1. The entry in the largest list keeps
// its sign.
TEST_F(CompareTool, ThresholdIgnoresSmallerChanges)
{
    // The long frame of the default scene moves by -1.267 EV under this key.
    const std::string b = TuningWithKey(dir_, "mef.xml", "MEFLongFrmTimeMax", "250000", "2000");
    const ToolRun above = RunTool({"compare", "--against", b, Scene("default"), "--threshold", "1.3", "--json"});
    EXPECT_EQ(above.exitCode, 0) << above.err;
    EXPECT_EQ(ParseCompare(above).summary["changed"], 0);
    const ToolRun below = RunTool({"compare", "--against", b, Scene("default"), "--threshold", "1.2", "--json"});
    EXPECT_EQ(below.exitCode, 1) << below.err;
    EXPECT_EQ(ParseCompare(below).summary["largest"][0]["dEvComp"], -1267);
}

// A minimal RFC 4180 reader: enough for the tool's tables.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text)
{
    // Starting with one row that holds one empty field keeps rows.back().back() valid from the
    // first character on.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote character, so "a""b"
            // reads as a"b. This has to be tested before the closing quote, and the extra step of
            // i skips the second quote of the pair.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Commas and line breaks land here too while the field is quoted, so they stay
                // part of its text.
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            // The new row gets one empty field, ready for the next character.
            rows.emplace_back(1);
        } else {
            rows.back().back() += c;
        }
    }
    // The last line break opened a row that holds no data. The text must therefore end with a line
    // break, or this would drop a real row. For an empty text it removes the starting row and
    // returns no rows.
    rows.pop_back(); // after the last line break
    return rows;
}

// Rows keyed by the header's column names.
std::vector<std::map<std::string, std::string>> CsvRecords(const std::string& text)
{
    const auto rows = ReadCsv(text);
    std::vector<std::map<std::string, std::string>> records;
    // Row 0 is the header. With no rows at all the loop does not run, so rows[0] is not touched.
    for (size_t r = 1; r < rows.size(); ++r) {
        std::map<std::string, std::string> record;
        // A row shorter than the header leaves its missing columns out of the record, and a later
        // at() on such a column throws instead of reading an empty text.
        for (size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) {
            record[rows[0][c]] = rows[r][c];
        }
        records.push_back(record);
    }
    return records;
}

// The compare output has to match what plain runs give for the same input, both in the JSON
// records and in the CSV table. The two tunings must differ in effect, hence exit code 1.
TEST_F(CompareTool, RecordsAndTableAgreeWithTwoSeparateRuns)
{
    const std::string b = kSourceDir + "/examples/tuning/default.xml";
    const std::string csv = dir_.Path("compare.csv");
    const ToolRun cmp = RunTool({"compare", "--tuning", kTypicalTuning, "--against", b, kScenesDir, "--image", photos_,
                                 "--json", "--csv", csv});
    ASSERT_EQ(cmp.exitCode, 1) << cmp.err;
    const CompareOutput out = ParseCompare(cmp);
    const auto table = CsvRecords(ReadBytes(csv));
    size_t checkedRows = 0;
    for (const std::string& tuning : {kTypicalTuning, b}) {
        // The table marks the sides with an upper case suffix, as in isoA and isoB, while the JSON
        // record uses the keys a and b.
        const char* side = tuning == b ? "B" : "A";
        // The photos go through one run that prints a record for each of them; the scenes are run
        // one at a time.
        std::vector<ToolRun> runs = {RunTool({"run", "--tuning", tuning, "--image", photos_, "--json"})};
        for (const char* scene : {"default", "ellip", "moon", "supernight"}) {
            runs.push_back(RunTool({"run", "--tuning", tuning, "--scene", Scene(scene), "--json"}));
        }
        for (const ToolRun& run : runs) {
            ASSERT_EQ(run.exitCode, 0) << run.err;
            for (const json& record : JsonLines(run.out)) {
                const std::string file = record["source"]["file"];
                // This stops the test with the file name before at() could throw on a missing
                // record.
                ASSERT_EQ(out.records.count(file), 1u) << file;
                EXPECT_EQ(out.records.at(file)[tuning == b ? "b" : "a"], record) << file;
                // Every table row of the input carries the run's frame in its slot.
                for (const auto& row : table) {
                    if (row.at("file") != file || row.at("camera") == "night") {
                        continue;
                    }
                    // A row with camera main and slot 2 leads to mainFrames[2]. The JSON is const
                    // here, so operator[] cannot add a missing key: the array and the index must
                    // exist.
                    const json& f = record[row.at("camera") + "Frames"][std::stoi(row.at("slot"))];
                    EXPECT_EQ(row.at(std::string("evComp") + side), std::to_string(f["evComp"].get<int>()));
                    EXPECT_EQ(row.at(std::string("iso") + side), std::to_string(f["iso"].get<int>()));
                    EXPECT_EQ(row.at(std::string("expoTime") + side), std::to_string(f["expoTime"].get<int>()));
                    // Counted because a table whose file names matched nothing would otherwise
                    // pass without a single comparison.
                    ++checkedRows;
                }
            }
        }
    }
    EXPECT_GT(checkedRows, 8u * 5 * 2); // five main slots of every input under both tunings, at least
}

// Results must come out in the same order however many jobs share the work. The files are named
// differently for the two runs, so neither the page nor the table may contain its own file name or
// the number of jobs.
TEST_F(CompareTool, JobsGiveTheSameOutput)
{
    const std::string b = kSourceDir + "/examples/tuning/default.xml";
    std::vector<std::string> outputs;
    for (const char* jobs : {"1", "3"}) {
        const std::string html = dir_.Path(std::string("c") + jobs + ".html");
        const std::string csv = dir_.Path(std::string("c") + jobs + ".csv");
        const ToolRun run = RunTool({"compare", "--against", b, kScenesDir, "--image", photos_, "--json", "--jobs",
                                     jobs, "--csv", csv, "--html", html});
        ASSERT_EQ(run.exitCode, 1) << run.err;
        // Standard output, table and page are joined, so one comparison covers them together;
        // standard error is left out.
        outputs.push_back(run.out + ReadBytes(csv) + ReadBytes(html));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

// Covers usage errors (2), paths that give no input (3) and failures of tuning, image and output
// file. The message must appear on standard error next to the code.
TEST_F(CompareTool, ErrorsHaveTheirCodes)
{
    const std::string broken = dir_.Write("broken.png", "not a picture");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // The same undecodable picture gives 6 when it is the sole input, but 11 when other inputs
    // could still be processed.
    const std::vector<Case> cases = {
        {{"compare", kScenesDir}, 2, "compare needs --against FILE"},
        {{"compare", "--against", dir_.Path("missing.xml"), kScenesDir}, 3, "missing.xml"},
        {{"compare", "--against", kTypicalTuning, "--threshold", "a bit"}, 2, "--threshold needs a number"},
        {{"compare", "--against", kTypicalTuning, "--threshold=-1"}, 2, "--threshold needs a number"},
        {{"compare", "--against", QAE_TOOL_FIXTURES "/tuning/not_wellformed.xml", kScenesDir}, 8, "did not accept"},
        {{"compare", "--against", kTypicalTuning, broken}, 6, "cannot decode image"},
        {{"compare", "--against", kTypicalTuning, broken, kScenesDir}, 11, "cannot decode image"},
        {{"compare", "--against", kTypicalTuning, dir_.Path("empty")}, 3, "empty"},
        {{"report", kScenesDir}, 2, "report needs --html FILE"},
        {{"report", broken, kScenesDir, "--html", dir_.Path("r.html")}, 11, "cannot decode image"},
        {{"report", kScenesDir, "--html", dir_.Path("no/such/dir/r.html")}, 10, "r.html"},
    };
    // The cases hold just the path, so the directory can be made here, but it must exist before
    // the first run and stay without files.
    std::filesystem::create_directory(dir_.Path("empty"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(CompareTool, RefusedInputsStillGetTheirRow)
{
    // One input that cannot be decoded among several: its row says why, the page is written.
    const std::string broken = dir_.Write("broken.png", "not a picture");
    const std::string page = dir_.Path("r.html");
    const ToolRun run = RunTool({"report", broken, kScenesDir, "--html", page});
    EXPECT_EQ(run.exitCode, 11);
    // The five inputs are the broken picture and the four scenes.
    EXPECT_NE(run.out.find("5 inputs, 1 without a plan"), std::string::npos) << run.out;
    EXPECT_NE(ReadBytes(page).find("no plan: cannot decode image"), std::string::npos);
}

// The size the docs promise for a thousand photos (docs/qelvoae-tool.md): thumbnails of noisy
// photos are the worst case for their JPEG.
TEST_F(CompareTool, AThousandInputReportStaysUnderItsBound)
{
    const std::string many = dir_.Path("many");
    std::filesystem::create_directory(many);
    for (int i = 0; i < 1000; ++i) {
        // Numbers from 1000 to 1999 have the same width, so the names sort in numeric order. The
        // level runs from 20 to 239; 37 and 220 share no factor, so 220 photos pass before a level
        // repeats. Photo 6, for example, gets 20 + 222 % 220 = 22.
        WritePhoto(many + "/photo" + std::to_string(1000 + i) + ".png", 160, 120, 20 + (i * 37) % 220,
                   static_cast<uint32_t>(i));
    }
    const std::string page = dir_.Path("many.html");
    const ToolRun run = RunTool({"compare", "--against", kSourceDir + "/examples/tuning/default.xml", many, "--jobs",
                                 "4", "--html", page, "--json"});
    // Whether the two tunings differ on these photos does not matter here, so both normal exit
    // codes are accepted; any other means the run itself went wrong.
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.err;
    const uintmax_t size = std::filesystem::file_size(page);
    // The bound is 6 x 1048576 = 6291456 bytes, or about 6.3 kB for each input.
    EXPECT_LT(size, uintmax_t{6} << 20);
    // Without this check the page could be small simply because photos were left out.
    EXPECT_EQ(ParseCompare(run).summary["inputs"], 1000);
}

} // namespace

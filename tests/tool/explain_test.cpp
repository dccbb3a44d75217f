// run --explain: the chains of whole captures against the plan and the tuning of the same run, the
// record table against the library's own log formats, and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture.h"
#include "explain.h"
#include "scene.h"
#include "tool_runner.h"

namespace {

using nlohmann::json;
using namespace qelvoae;

const std::string kSourceDir = QAE_SOURCE_DIR;
const std::string kTypical = kSourceDir + "/examples/tuning/typical.xml";

// A file that cannot be opened gives an empty string rather than an error; for a scene, the JSON
// parser then throws.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ------------------------------------------------------------------ the library's formats

// The text of the C string literal at `at` (its opening quote); `at` moves past it.
std::string ReadLiteral(const std::string& src, size_t& at)
{
    std::string out;
    for (++at; at < src.size() && src[at] != '"'; ++at) {
        if (src[at] == '\\' && at + 1 < src.size()) {
            ++at;
            out += src[at] == 'n' ? '\n' : (src[at] == 't' ? '\t' : src[at]);
        } else {
            out += src[at];
        }
    }
    // Steps over the closing quote. For an unterminated literal this leaves `at` one past the end
    // of the text, so callers must compare it with the size before indexing.
    ++at;
    return out;
}

// Adjacent literals join, as the compiler joins them.
std::string ReadJoinedLiterals(const std::string& src, size_t& at)
{
    std::string out;
    while (at < src.size()) {
        while (at < src.size() && std::isspace(static_cast<unsigned char>(src[at]))) {
            ++at;
        }
        // Anything but white space or a quote ends the run, so `"a=%d, " "b=%d", x` gives "a=%d,
        // b=%d" and stops at the comma. Text that does not begin with a literal gives an empty
        // string.
        if (at >= src.size() || src[at] != '"') {
            break;
        }
        out += ReadLiteral(src, at);
    }
    return out;
}

struct LibraryTexts {
    std::vector<std::string> formats;  // the first argument of every QAE_LOG call
    std::vector<std::string> literals; // every string literal
};

// Scans the library's sources as plain text, without parsing them, in two passes per file: one
// collects the quoted strings, the other the formats of the log calls. Comments and includes are
// read like code, so the quoted name of an include lands in `literals` too. Subdirectories are not
// entered.
LibraryTexts WalkLibrary()
{
    LibraryTexts texts;
    for (const auto& entry : std::filesystem::directory_iterator(kSourceDir + "/jni/source")) {
        // Headers too: the macro that passes a failure up logs its record there.
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") {
            continue;
        }
        const std::string src = ReadText(entry.path().string());
        for (size_t at = src.find('"'); at != std::string::npos; at = src.find('"', at)) {
            // A quote written as a character literal opens no string. Taking it for one would pair
            // it with the next real quote and turn the rest of the file inside out, with the code
            // between strings read as strings.
            const bool charLiteral = at > 0 && src[at - 1] == '\'';
            if (charLiteral) {
                ++at;
                continue;
            }
            texts.literals.push_back(ReadJoinedLiterals(src, at));
        }
        for (size_t at = src.find("QAE_LOG"); at != std::string::npos; at = src.find("QAE_LOG", at + 1)) {
            const size_t open = src.find('(', at);
            // QAE_LOG has seven letters, so a parenthesis exactly eight places on leaves room for
            // one level letter: QAE_LOGx( passes, while a longer name or a mere mention does not.
            if (open == std::string::npos || open - at != 8) {
                continue; // not a QAE_LOGx( call
            }
            size_t p = open + 1;
            const std::string format = ReadJoinedLiterals(src, p);
            // Empty when the first argument is no literal, as in a macro's own definition with a
            // named parameter; such a match has no text to compare.
            if (!format.empty()) {
                texts.formats.push_back(format);
            }
        }
    }
    return texts;
}

TEST(ExplainRecordTable, KnowsEveryRecordTheLibraryLogs)
{
    const LibraryTexts texts = WalkLibrary();
    // Guards the checks below: with an empty list of formats nothing could be unknown, and a scan
    // that had stopped recognising the calls would look like agreement.
    ASSERT_GT(texts.formats.size(), 100u) << "the walk found the library's log calls";
    const FormatDrift drift = CompareFormats(texts.formats, texts.literals);
    std::string unknown, stale;
    for (const std::string& f : drift.unknown) {
        unknown += "\n  \"" + f + "\"";
    }
    for (const std::string& f : drift.stale) {
        stale += "\n  \"" + f + "\"";
    }
    EXPECT_TRUE(drift.unknown.empty()) << "record texts the explanation's table does not know:" << unknown;
    EXPECT_TRUE(drift.stale.empty()) << "table entries the library no longer logs (a changed text?):" << stale;
}

TEST(ExplainRecordTable, AChangedRecordTextIsReported)
{
    LibraryTexts texts = WalkLibrary();
    const std::string original = "airawMinEV = %d, airawMaxEV = %d";
    const std::string changed = "airawMinEV=%d, airawMaxEV=%d";
    bool found = false;
    // There is no break, so each occurrence is changed; one left over would still count as logged
    // and the original would not turn stale. The literals stay as walked, so the comparison has to
    // notice the change from the log calls alone.
    for (std::string& f : texts.formats) {
        if (f == original) {
            f = changed;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    const FormatDrift drift = CompareFormats(texts.formats, texts.literals);
    EXPECT_EQ(drift.unknown, std::vector<std::string>{changed});
    EXPECT_EQ(drift.stale, std::vector<std::string>{original});

    // At run time the changed text is kept as logged, never dropped.
    const Explanation why = Explain({{0, "airawMinEV=-5643, airawMaxEV=14965"}}, TuningValues(), nullptr);
    // One record goes in and exactly one step must come out. With empty tuning values and no plan
    // there is nothing to explain it by, so it comes back under the fallback kind "record" with
    // its wording intact.
    ASSERT_EQ(why.decision.size(), 1u);
    EXPECT_EQ(why.decision[0].kind, "record");
    EXPECT_EQ(why.decision[0].record, "airawMinEV=-5643, airawMaxEV=14965");
    EXPECT_NE(why.decision[0].text.find("airawMinEV=-5643, airawMaxEV=14965"), std::string::npos);
}

// Checks MatchFormat as the reverse of printf: given a format and a finished line, it must decide
// whether the one could have produced the other, and return the text of each conversion in order.
TEST(ExplainRecordTable, MatchesFormatsAsPrintfWritesThem)
{
    struct Case {
        const char* format;
        std::string text;
        bool matches;
        std::vector<std::string> values;
    };
    // Padding from a field width is not part of a value: %2d prints 4 as " 4" and the match
    // returns "4". A string conversion may be empty or hold spaces, and %f may read -inf. A number
    // needs at least one digit, and the format must account for the whole line, so "level=" and
    // "level=101 " with its trailing space both fail.
    const Case cases[] = {
        {"frame type:%2d, ev:%6.3f, evComp:%5d",
         "frame type: 4, ev: 2.267, evComp: 2267",
         true,
         {"4", "2.267", "2267"}},
        {"frame type:%2d, ev:%6.3f, evComp:%5d",
         "frame type: 1, ev:-0.865, evComp: -865",
         true,
         {"1", "-0.865", "-865"}},
        {"%sframe type:%2d", "Sub frame type: 3", true, {"Sub ", "3"}},
        {"%sframe type:%2d", "frame type: 3", true, {"", "3"}},
        {"%s is true, return %s!", "a || b is true, return ERROR!", true, {"a || b", "ERROR"}},
        {"frameInfo=%.*s/%.*s, n=%d", "frameInfo=/MainQ, n=1", true, {"", "MainQ", "1"}},
        {"aeSyncRatio=%f", "aeSyncRatio=-inf", true, {"-inf"}},
        {"level=%d", "level=", false, {}},
        {"level=%d", "level=101 ", false, {}},
        {"useQelvoAE=%d", "useQelvoAE=x", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> values;
        EXPECT_EQ(MatchFormat(c.format, c.text, values), c.matches) << c.format << " / " << c.text;
        // The values are compared only after a match; what a failed match leaves in the vector is
        // not part of the contract.
        if (c.matches) {
            EXPECT_EQ(values, c.values) << c.format << " / " << c.text;
        }
    }
}

// ------------------------------------------------------------------ whole captures

struct Captured {
    // The outcome of parsing the scene or, once that succeeds, of the capture. The plan is
    // meaningful only when this is ok.
    Status status;
    Plan plan{};
    Explanation why;
};

// Runs one capture in-process, the way the tests below need it: scene file, changed fields, host
// records, capture with its log, then the explanation of that log. The tuning path goes both to
// the capture and to ReadTuningValues, so the explanation is judged against the values the run
// used.
Captured CaptureScene(const std::string& scenePath, const json& changes, const std::string& tuning = kTypical)
{
    json scene = json::parse(ReadText(scenePath));
    // The merge is shallow: a top-level key in `changes` replaces the scene's whole value. A
    // change of {"baseAe": {"baseAeMode": 3}} therefore drops every other field the scene had
    // under baseAe, while an empty object changes nothing.
    scene.update(changes);
    HostRecords records;
    Captured c;
    c.status = ParseScene(scene.dump(), "scene", records);
    if (!c.status.ok()) {
        return c;
    }
    std::vector<LoggedRecord> log;
    c.status = RunCapture(tuning, records, c.plan, &log);
    // Explained even when the capture failed, since the refusal tests read the cause from here.
    // The plan is then withheld as null, because its contents do not describe a result.
    c.why = Explain(log, ReadTuningValues(tuning), c.status.ok() ? &c.plan : nullptr);
    return c;
}

// Thousandths of a stop as signed text: 2267 gives "+2.267", -865 gives "-0.865" and 0 gives
// "+0.000". The sign and the three decimals must agree with the summaries, which are searched for
// this exact text.
std::string Stops(int ev)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%+.3f", ev / 1000.0);
    return text;
}

// Every numeric value a step gives for a scalar tuning key is the key's value in the tuning; a
// table key's value is the statistics record's table value.
void ExpectKeysAsTuned(const std::vector<WhyStep>& chain, const TuningValues& tuning, const Plan& plan,
                       const std::string& where)
{
    // The statistics record is packed: its fields are read by value.
    const long evLongTab = plan.stat.evLongTab;
    const long evShortTab = plan.stat.evShortTab;
    for (const WhyStep& s : chain) {
        // Steps without a key or value, with a key the tuning does not hold, or with a value that
        // is not a plain integer, such as "2.5", have nothing to compare and are passed over.
        const EffectiveParam* p = s.key.empty() || s.value.empty() ? nullptr : tuning.Find(s.key);
        if (p == nullptr || s.value.find_first_not_of("-0123456789") != std::string::npos) {
            continue;
        }
        const long value = std::strtol(s.value.c_str(), nullptr, 10);
        // These keys name whole tables, of which the capture used one looked-up value, so the step
        // is held against the plan's statistics and not against the tuning's entries. Several keys
        // share one field because each mode has its own table but reports through the same record.
        if (s.key == "RHDRlongExpoEvTab" || s.key == "OzMoonlongExpoEvTab") {
            EXPECT_EQ(value, evLongTab) << where << ": " << s.text;
        } else if (s.key == "RHDRshortExpoEvTab" || s.key == "AirawShdrshortEvTab" || s.key == "OzMoonShortExpoEvTab") {
            // The tuning is compared directly only for limits: a step of another kind may name a
            // scalar key and still carry a number that was worked out from it.
            EXPECT_EQ(value, evShortTab) << where << ": " << s.text;
        } else if (p->values.size() == 1 && s.kind == "limit") {
            EXPECT_EQ(value, static_cast<long>(p->values[0])) << where << ": " << s.key << " in " << s.text;
        }
    }
}

// The chain's last record of the frame is the library's final line, which must be the plan's frame.
void ExpectFinalIsThePlan(const FrameWhy& f, const EVCompISOExpoTime& frame, const std::string& where)
{
    const std::string expected = "ISO " + std::to_string(frame.iso) + " x " + std::to_string(frame.expoTime) + " us";
    bool final = false;
    for (const WhyStep& s : f.chain) {
        // With position 0, rfind tests for a prefix, so "final" later in a sentence does not
        // count. Each such step must agree with the plan, not just the last.
        if (s.text.rfind("final", 0) == 0) {
            final = true;
            EXPECT_NE(s.text.find(expected), std::string::npos) << where << ": " << s.text;
        }
    }
    EXPECT_TRUE(final) << where << ": the final record belongs to every frame";
    // For ISO 400, 20000 us and evComp 2267 the summary must contain "+2.267 EV (ISO 400 x 20000
    // us)".
    EXPECT_NE(f.summary.find(Stops(frame.evComp) + " EV (" + expected + ")"), std::string::npos)
        << where << ": " << f.summary;
}

// A fact the case's explanation must state: in the decision (slot -1) or a main frame's chain.
struct Fact {
    int slot;
    const char* words;
};

struct ModeCase {
    const char* name;
    std::string scene;
    json changes;
    std::vector<Fact> facts;
};

// The words must lie within the text of one step; a phrase split over two steps is not found.
bool States(const std::vector<WhyStep>& chain, const char* words)
{
    for (const WhyStep& s : chain) {
        if (s.text.find(words) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Captures each mode once and holds its explanation against three things: the facts listed for the
// case, the plan's own frames, and the tuning's values. A new mode needs a row here, with facts
// that only its own path through the library would state.
TEST(ExplainCapture, EveryFrameOfEveryModeHasAChainTheTuningBacks)
{
    const std::string scenes = kSourceDir + "/examples/scenes/";
    const std::string fixtures = kSourceDir + "/tests/tool/";
    // Several rows reach their mode by changing fields of a shared scene: ellip.json gives Ellip
    // bokeh as it stands, Ellip with isBokeh 0, and pre-Ellip when hostEllipState is 2 as well.
    // Changing one of those scene files can therefore move more than one row to another mode.
    const ModeCase cases[] = {
        {"AIRAW single",
         scenes + "default.json",
         json::object(),
         {{-1, "AIRAW sub-mode 2"}, {4, "RHDRlongExpoEvTab"}, {2, "repeats the extra-short frame's ISO and time"}}},
        {"AIRAW dual", fixtures + "dual.json", json::object(), {{-1, "AIRAW sub-mode 5"}, {-1, "two cameras"}}},
        {"AIRAW stagger",
         fixtures + "stagger.json",
         json::object(),
         {{-1, "callQAEForShdr"}, {1, "AirawShdrshortEvTab"}, {2, "stagger sub frame"}}},
        {"AIRAW darkest",
         scenes + "default.json",
         {{"iso", 3200}, {"expoTime", 250000}, {"aeLV", -20}},
         {{4, "already at MaxISOForQae"}}},
        {"Ellip bokeh", scenes + "ellip.json", json::object(), {{-1, "Ellip state 0"}, {3, "BokehEllipExpoTab"}}},
        {"Ellip", scenes + "ellip.json", {{"isBokeh", 0}}, {{-1, "Ellip level"}, {3, "EllipExpoTab["}}},
        {"pre-Ellip",
         scenes + "ellip.json",
         {{"isBokeh", 0}, {"hostEllipState", 2}},
         {{-1, "Ellip state 2"}, {3, "pre-Ellip base exposure"}, {4, "PreEllipLongFrameEv"}}},
        {"Moon",
         scenes + "moon.json",
         json::object(),
         {{-1, "callQAEForOzMoon"}, {3, "metered on the sub camera"}, {4, "OzMoonlongExpoEvTab"}}},
        {"Moon tripod", scenes + "moon.json", {{"tripod", 1}}, {{3, "exposure table"}}},
        {"SuperNight AIRAW",
         scenes + "supernight.json",
         json::object(),
         {{-1, "SuperNight algorithm tag 3"}, {-1, "FrameOrderTab3"}, {2, "SuperNight keeps the short frame"}}},
        {"SuperNight Ellip",
         scenes + "supernight.json",
         {{"aeLV", -40}, {"curLuma", 8}},
         // Luma 8 against the target 40 (+10 below luma 20): the luma ratio 62.5 (x10) passes all but
         // the last of the bundled tuning's Ellip level breakpoints.
         {{-1, "SuperNight algorithm tag 4"}, {-1, "Ellip level"}, {3, "Ellip level 111"}}},
        {"SuperNight manual",
         scenes + "supernight.json",
         {{"isoManual", 800}, {"expoManual", 1000000}},
         {{-1, "isoManual=800"}}},
        {"SuperNight tripod", scenes + "supernight.json", {{"tripod", 1}}, {{-1, "tripod=1"}}},
    };
    // Read once for all rows, as each of them captures with CaptureScene's default tuning.
    const TuningValues tuning = ReadTuningValues(kTypical);
    for (const ModeCase& c : cases) {
        const Captured r = CaptureScene(c.scene, c.changes);
        // Fatal, so the first scene that fails to capture ends the test and the rows after it are
        // not tried.
        ASSERT_TRUE(r.status.ok()) << c.name << ": " << r.status.message;
        EXPECT_FALSE(r.why.refused) << c.name;
        EXPECT_FALSE(r.why.decision.empty()) << c.name;
        bool modeStep = false;
        for (const WhyStep& s : r.why.decision) {
            modeStep = modeStep || s.kind == "mode";
            EXPECT_EQ(s.text.find("unrecognised record"), std::string::npos) << c.name << ": " << s.text;
        }
        EXPECT_TRUE(modeStep) << c.name << ": the mode decision is explained";
        for (const Fact& f : c.facts) {
            EXPECT_TRUE(States(f.slot < 0 ? r.why.decision : r.why.main[f.slot].chain, f.words))
                << c.name << ": slot " << f.slot << " should state '" << f.words << "'";
        }
        for (int slot = 0; slot < kExplainedSlots; ++slot) {
            const std::string where = std::string(c.name) + " main " + std::to_string(slot);
            ExpectFinalIsThePlan(r.why.main[slot], r.plan.mainFrames[slot], where);
            ExpectKeysAsTuned(r.why.main[slot].chain, tuning, r.plan, where);
            // Sub frames are optional, but not one by one: as soon as the plan sets any of them,
            // each explained slot must have a chain and a summary, including a slot the mode left
            // unset.
            if (AnyFrameSet(r.plan.subFrames)) {
                EXPECT_FALSE(r.why.sub[slot].chain.empty()) << c.name << " sub " << slot;
                EXPECT_FALSE(r.why.sub[slot].summary.empty()) << c.name << " sub " << slot;
            }
        }
    }
}

// Gives the first step of that kind and key, or null. The pointer leads into the frame's own
// chain, so the Captured it came from must outlive it, and callers assert on it before reading.
const WhyStep* FindStep(const FrameWhy& f, const std::string& kind, const std::string& key)
{
    for (const WhyStep& s : f.chain) {
        if (s.kind == kind && s.key == key) {
            return &s;
        }
    }
    return nullptr;
}

TEST(ExplainCapture, TheLongFrameNamesItsTableCellAndTheLimitsThatHoldIt)
{
    const Captured r = CaptureScene(kSourceDir + "/examples/scenes/default.json", json::object());
    ASSERT_TRUE(r.status.ok()) << r.status.message;
    const WhyStep* cell = FindStep(r.why.main[4], "source", "RHDRlongExpoEvTab");
    ASSERT_NE(cell, nullptr);
    const int32_t evLongTab = r.plan.stat.evLongTab;
    EXPECT_EQ(cell->value, std::to_string(evLongTab));
    // The bundled scene lies inside the table: the located cell is shown with its weights.
    EXPECT_NE(cell->text.find("weighted"), std::string::npos) << cell->text;

    // A metered exposure at both ceilings: the long frame cannot get brighter, and says why.
    const TuningValues tuning = ReadTuningValues(kTypical);
    // Taken from the tuning and not written out here, so the test still sits exactly on both
    // ceilings after a retuning. The bundled file must hold both keys, as the result of Find is
    // used at once.
    const double maxIso = tuning.Find("MaxISOForQae")->values[0];
    const double maxTime = tuning.Find("MEFLongFrmTimeMax")->values[0];
    // The casts make the JSON numbers integers; the same casts build the expected texts below, so
    // no decimals can creep into either side.
    const Captured dark =
        CaptureScene(kSourceDir + "/examples/scenes/default.json",
                     {{"iso", static_cast<int>(maxIso)}, {"expoTime", static_cast<int>(maxTime)}, {"aeLV", -20}});
    ASSERT_TRUE(dark.status.ok()) << dark.status.message;
    const std::string& summary = dark.why.main[4].summary;
    EXPECT_NE(summary.find("MaxISOForQae " + std::to_string(static_cast<int>(maxIso))), std::string::npos) << summary;
    EXPECT_NE(summary.find("MEFLongFrmTimeMax " + std::to_string(static_cast<int>(maxTime))), std::string::npos)
        << summary;
    const WhyStep* time = FindStep(dark.why.main[4], "limit", "MEFLongFrmTimeMax");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->value, std::to_string(static_cast<int>(maxTime)));

    // The normal frame the preset moved off the ISP's exposure says so.
    const WhyStep* preset = FindStep(r.why.main[3], "preset", "isOpenExpoPreset");
    // Checked only if the preset changed the ISO of slot 3 against slot 0. Without such a change
    // the step may be absent, which is why the null check sits inside the branch and not beside
    // the lookup.
    if (r.plan.mainFrames[3].iso != r.plan.mainFrames[0].iso) {
        ASSERT_NE(preset, nullptr);
        EXPECT_NE(preset->text.find("ISO " + std::to_string(r.plan.mainFrames[3].iso) + " x " +
                                    std::to_string(r.plan.mainFrames[3].expoTime)),
                  std::string::npos)
            << preset->text;
    }
}

TEST(ExplainCapture, ThePassThroughGateNamesItsKeyAndTheRuleThatOverrodeIt)
{
    TempDir dir;
    std::string xml = ReadText(kTypical);
    const std::string on = "<callQAEForAiraw>1</callQAEForAiraw>";
    // Needed before the replacement: with the element absent, find gives npos and replace would
    // throw instead of reporting a plain failure.
    ASSERT_NE(xml.find(on), std::string::npos);
    xml.replace(xml.find(on), on.size(), "<callQAEForAiraw>0</callQAEForAiraw>");
    const std::string tuning = dir.Write("pass.xml", xml);
    struct Gate {
        const char* name;
        json changes;
        const char* decision; // words of the gate's step
        bool passed;          // the ISP's plan went through
    };
    // All three rows run with the gate's key set to 0. The first lets the ISP's plan through; the
    // other two change the scene so that a rule overrides the key and the frames are computed
    // after all.
    const Gate cases[] = {
        {"configured", json::object(), "pass the ISP's own plan through: callQAEForAiraw = 0", true},
        {"mode differs", {{"baseAe", {{"baseAeMode", 3}}}}, "computed after all: the ISP plan's mode", false},
        {"sports sensor mode", {{"frameInfoMode", "airawSportsCap"}}, "names SportsCap", false},
    };
    const std::string scene = kSourceDir + "/examples/scenes/default.json";
    for (const Gate& g : cases) {
        const Captured r = CaptureScene(scene, g.changes, tuning);
        ASSERT_TRUE(r.status.ok()) << g.name << ": " << r.status.message;
        EXPECT_TRUE(States(r.why.decision, g.decision)) << g.name;
        for (int slot = 0; slot < kExplainedSlots; ++slot) {
            // Compares presence with expectation, so it works both ways: the step must be in every
            // explained slot of a passed plan and in none of a computed one.
            EXPECT_EQ(States(r.why.main[slot].chain, "passed through from the ISP's own plan"), g.passed)
                << g.name << " slot " << slot;
        }
    }
}

TEST(ExplainCapture, SuperNightNamesItsTagAndFrameOrderRow)
{
    const Captured r = CaptureScene(kSourceDir + "/examples/scenes/supernight.json", json::object());
    ASSERT_TRUE(r.status.ok()) << r.status.message;
    bool tag = false, row = false;
    for (const WhyStep& s : r.why.decision) {
        tag = tag || s.text.rfind("SuperNight algorithm tag", 0) == 0;
        // Only the prefix is asked for, so any numbered table will do; the mode test above pins
        // FrameOrderTab3 for the same scene.
        row = row || s.key.rfind("FrameOrderTab", 0) == 0;
    }
    EXPECT_TRUE(tag);
    EXPECT_TRUE(row);
}

// The refusals must come out of RunCapture. A scene that ParseScene turned down would return from
// CaptureScene before Explain and leave the explanation at its defaults.
TEST(ExplainCapture, ARefusedCaptureNamesTheFieldToChange)
{
    struct Refusal {
        const char* name;
        std::string scene;
        json changes;
        std::string reason; // words the cause must contain
    };
    const std::string scenes = kSourceDir + "/examples/scenes/";
    // The Moon reasons quote both sub-camera fields, so they also depend on moon.json itself:
    // setting isoSub to 0 shows its expoSub of 2500, and setting expoSub to 0 shows its isoSub of
    // 100.
    const Refusal cases[] = {
        {"no exposure", scenes + "default.json", {{"iso", 0}}, "iso and expoTime above 0"},
        {"Moon without sub ISO", scenes + "moon.json", {{"isoSub", 0}}, "isoSub is 0 and expoSub 2500"},
        {"Moon without sub time", scenes + "moon.json", {{"expoSub", 0}}, "isoSub is 100 and expoSub 0"},
        {"Moon with a negative ratio", scenes + "moon.json", {{"baseAe", {{"aeSyncRatio", -2.0}}}}, "aeSyncRatio"},
    };
    for (const Refusal& c : cases) {
        const Captured r = CaptureScene(c.scene, c.changes);
        ASSERT_EQ(r.status.code, ExitCode::kRejected) << c.name;
        EXPECT_TRUE(r.why.refused) << c.name;
        EXPECT_NE(r.why.reason.find(c.reason), std::string::npos) << c.name << ": " << r.why.reason;
        // The message a user sees and the explanation must name the same cause.
        EXPECT_NE(r.status.message.find(r.why.reason), std::string::npos) << c.name << ": " << r.status.message;
        ASSERT_FALSE(r.why.errors.empty()) << c.name;
        // The library logs again as a failure travels up, and "run func fail" is such a follow-up.
        // In first place it would hide the condition that actually refused the capture.
        EXPECT_NE(r.why.errors.front(), "run func fail") << c.name << ": the first record is the cause";
    }
}

// ------------------------------------------------------------------ the command line

json JsonLine(const std::string& line)
{
    return json::parse(line);
}

// A final newline adds no empty last line, so "a\nb\n" gives two lines and the result's size is
// the number of records. A line break inside a CSV cell would be counted as a row of its own.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Follows one batch of three dumps, two that succeed and one that is refused, through JSON,
// parallel JSON and CSV, and expects the same explanation each time.
TEST(ExplainTool, BatchRecordsCarryTheirWhyInEveryForm)
{
    TempDir dir;
    const std::string scenes = kSourceDir + "/examples/scenes/";
    std::vector<std::string> dumps;
    const std::pair<std::string, std::string> inputs[] = {
        {"a.raw", scenes + "default.json"}, {"b.raw", scenes + "moon.json"}, {"c.raw", dir.Path("nosub.json")}};
    json nosub = json::parse(ReadText(scenes + "moon.json"));
    // Zero here makes the capture refuse, yet writing the dump must still succeed: dump-raw only
    // stores the inputs, and the refusal is expected from the run that reads them.
    nosub["isoSub"] = 0;
    dir.Write("nosub.json", nosub.dump());
    for (const auto& [name, scene] : inputs) {
        const ToolRun dump = RunTool({"dump-raw", "--scene", scene, "--out", dir.Path(name)});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        dumps.push_back(dir.Path(name));
    }
    std::vector<std::string> args = {"run", "--explain", "--json", "--raw"};
    args.insert(args.end(), dumps.begin(), dumps.end());
    const ToolRun serial = RunTool(args);
    // Appended after the list of dumps, so this run differs from the serial one in nothing but the
    // number of workers.
    args.insert(args.end(), {"--jobs", "3"});
    const ToolRun parallel = RunTool(args);
    // The one refused input decides the exit code, although the other two give full records. The
    // refused one still gets a line, which keeps the output at one record per input in input
    // order.
    EXPECT_EQ(serial.exitCode, 11) << serial.err;
    EXPECT_EQ(parallel.out, serial.out) << "workers give the serial records";

    const std::vector<std::string> records = Lines(serial.out);
    ASSERT_EQ(records.size(), 3u);
    std::vector<std::vector<std::string>> summaries;
    for (size_t i = 0; i < 2; ++i) {
        const json r = JsonLine(records[i]);
        EXPECT_FALSE(r["decision"].empty());
        std::vector<std::string> shown;
        for (size_t slot = 0; slot < 5; ++slot) {
            const json& why = r["mainFrames"][slot]["why"];
            EXPECT_FALSE(why["chain"].empty()) << i << " slot " << slot;
            shown.push_back(why["summary"]);
        }
        // A plan holds more slots than are explained: 0 to 4 carry a "why", and the next one must
        // not even have the key.
        EXPECT_FALSE(r["mainFrames"][5].contains("why")) << "slot 5 carries nothing";
        summaries.push_back(shown);
    }
    const json refused = JsonLine(records[2]);
    EXPECT_NE(refused["error"]["reason"].get<std::string>().find("isoSub is 0"), std::string::npos);
    // The library's record word for word, an instance of the "%s is true, return %s!" format that
    // the matching test covers.
    EXPECT_EQ(refused["error"]["records"][0], "mISP.isoSub <= 0 || mISP.expoSub <= 0 is true, return ERROR!");

    // --csv: the same summaries, one column per slot; none for the refused input.
    std::vector<std::string> csvArgs = {"run", "--explain", "--csv", "-", "--raw"};
    csvArgs.insert(csvArgs.end(), dumps.begin(), dumps.end());
    const ToolRun csv = RunTool(csvArgs);
    const std::vector<std::string> rows = Lines(csv.out);
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        for (const std::string& summary : summaries[i]) {
            // Row 0 is the header, so input i is found in row i + 1.
            EXPECT_NE(rows[i + 1].find(summary), std::string::npos) << summary;
        }
    }
    EXPECT_NE(rows[0].find("main0.why"), std::string::npos);
    EXPECT_NE(rows[0].find("sub4.why"), std::string::npos);
    // Each main-frame summary contains "EV (", as ExpectFinalIsThePlan demands, so its absence
    // shows that no summary was written.
    EXPECT_EQ(rows[3].find("EV ("), std::string::npos) << "a refused input has no summaries";
}

TEST(ExplainTool, TextExplanationFollowsThePlan)
{
    const ToolRun run = RunTool({"run", "--explain"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const size_t plan = run.out.find("Main frames");
    const size_t why = run.out.find("\nWhy\n");
    ASSERT_NE(plan, std::string::npos);
    ASSERT_NE(why, std::string::npos);
    EXPECT_LT(plan, why);
    for (const char* slot : {"PREVIEW_FRAME", "SUPER_SHORT_FRAME", "SHORT_FRAME", "NORMAL_FRAME", "LONG_FRAME"}) {
        // The search starts at the Why heading; otherwise a slot name in the plan's table above
        // could satisfy it.
        EXPECT_NE(run.out.find(std::string("  main ") + slot + ": ", why), std::string::npos) << slot;
    }
    const ToolRun plain = RunTool({"run"});
    EXPECT_EQ(plain.out.find("\nWhy\n"), std::string::npos) << "only --explain explains";
    // `why` is the position of the newline before the heading, so what comes ahead of it must
    // equal the plain run byte for byte.
    EXPECT_EQ(run.out.substr(0, why), plain.out) << "the plan itself is unchanged";
}

} // namespace

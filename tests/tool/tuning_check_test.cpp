// qelvoae check-tuning: every class of mistake found on its line, and what the checker says the
// library reads checked against the library's own loader, key by key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QelvoAeParameters.h"
#include "context_fixture.h"
#include "param_values.h"
#include "tool_runner.h"
#include "tuning_check.h"

namespace {

using nlohmann::json;
using namespace qelvoae;

const std::string kSourceDir = QAE_SOURCE_DIR;
const std::string kFixtures = QAE_TUNING_FIXTURES;

// ------------------------------------------------------------------ the library's own load

struct LibraryLoad {
    // Starts as a failure, so only an answer from LoadParameters can turn it into RET_OK.
    int32_t result = RET_ERR;
    // names[i] is the member whose numbers are in values[i]. Both follow the order of the
    // library's section table, and the checker's parameter list is compared with them index by
    // index.
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;
};

// Built-in values, then the full load, as initialisation does before it builds the tables.
LibraryLoad LoadWithLibrary(const std::string& path)
{
    LibraryLoad load;
    const std::unique_ptr<QelvoAe> ae(new QelvoAe());
    SetDefaultAEParamers(*ae);
    load.result = LoadParameters(*ae, path.c_str(), QAE_LOAD_FULL);
    size_t count = 0;
    const ParamSection* sections = GetParamSections(count);
    for (size_t s = 0; s < count; ++s) {
        // The members are read out whatever the load answered, so a caller has to look at result
        // before it trusts the values as coming from the file.
        for (size_t n = 0; n < sections[s].keyCount; ++n) {
            load.names.push_back(sections[s].keys[n].name);
            load.values.push_back(MemberValues(*ae, sections[s].keys[n]));
        }
    }
    return load;
}

// The baseline for values a file does not give. It goes through the full load as well, not just
// SetDefaultAEParamers, so anything the load itself does to untouched members is part of it. The
// static is filled on the first call and shared by the later ones, which makes the returned
// reference valid for the whole run.
const LibraryLoad& EmptyLoad()
{
    static const LibraryLoad empty = [] {
        TempTuningFile file("<AEConfig/>");
        return LoadWithLibrary(file.Path());
    }();
    return empty;
}

// Appends the numbers depth first, so a table comes out row after row: [[1, 2], [3]] gives 1, 2,
// 3. This lines up with the flat list from MemberValues. A leaf that is not a number makes get
// throw, which fails the test.
void Flatten(const json& value, std::vector<double>& out)
{
    if (value.is_array()) {
        for (const json& v : value) {
            Flatten(v, out);
        }
    } else {
        out.push_back(value.get<double>());
    }
}

// The checker's parameter set, in-process and as `--effective --json` prints it, against the
// library's: same members in the same order, the same values; and every value the checker says
// the file does not give is the value an empty file leaves.
void ExpectCheckerReadsAsLibrary(const std::string& path)
{
    SCOPED_TRACE(path);
    TuningCheck check;
    // A failed ASSERT leaves only this helper, not the test that called it, so a loop over many
    // files goes on with the next one.
    ASSERT_TRUE(CheckTuningFile(path, check).ok());
    const LibraryLoad lib = LoadWithLibrary(path);
    ASSERT_EQ(check.loads, lib.result == RET_OK) << "the checker and the loader disagree on loading the file";
    // Both sides refused the file here, so there are no values to compare; the checker must then
    // offer none either.
    if (!check.loads) {
        EXPECT_TRUE(check.params.empty());
        return;
    }
    // The loops below index both lists with the same i, so a difference in length has to stop the
    // comparison here.
    ASSERT_EQ(check.params.size(), lib.names.size());
    const LibraryLoad& empty = EmptyLoad();
    for (size_t i = 0; i < lib.names.size(); ++i) {
        const EffectiveParam& p = check.params[i];
        ASSERT_EQ(p.member, lib.names[i]);
        EXPECT_EQ(p.values, lib.values[i]) << p.member;
        // The EXPECT above does not stop on lists of different length, so the loop is bounded by
        // both. A line number of 0 marks an entry the file did not give, for example the tail of a
        // list that is too short; such an entry must equal the baseline.
        for (size_t j = 0; j < p.values.size() && j < lib.values[i].size(); ++j) {
            if (p.lines[j] == 0) {
                EXPECT_EQ(lib.values[i][j], empty.values[i][j])
                    << p.member << " entry " << j << " is not from the file";
            }
        }
    }
    // The exit code is not checked: a file with error findings exits with 2 and still has its
    // parameter set printed, as long as the library loads it.
    const ToolRun run = RunTool({"check-tuning", path, "--effective", "--json"});
    ASSERT_FALSE(run.crashed);
    const json doc = json::parse(run.out);
    ASSERT_EQ(doc["parameters"].size(), lib.names.size());
    for (size_t i = 0; i < lib.names.size(); ++i) {
        const json& p = doc["parameters"][i];
        EXPECT_EQ(p["member"], lib.names[i]);
        std::vector<double> printed;
        Flatten(p["value"], printed);
        ASSERT_EQ(printed.size(), lib.values[i].size()) << lib.names[i];
        // Both sides are narrowed to float first. A member holding 0.1f widens to about
        // 0.10000000149, while the printed 0.1 parses to the nearest double, and the two are equal
        // only as floats. Integers above 2^24 can lose their low digits this way, but the exact
        // comparison of p.values above already covers them.
        for (size_t j = 0; j < printed.size(); ++j) {
            // Floats print as their shortest round-trip text.
            EXPECT_EQ(static_cast<float>(printed[j]), static_cast<float>(lib.values[i][j])) << lib.names[i] << " " << j;
        }
    }
}

// ------------------------------------------------------------------ finding classes

// A file whose line 1 is <AEConfig>, line 2 the section's start tag and line 3 on the body lines.
std::string InSection(const std::string& section, const std::vector<std::string>& body)
{
    std::string xml = "<AEConfig>\n<" + section + ">\n";
    for (const std::string& line : body) {
        xml += line + "\n";
    }
    return xml + "</" + section + ">\n</AEConfig>\n";
}

using Expected = std::vector<std::pair<int, std::string>>; // line, finding class

struct FindingCase {
    const char* name;
    std::string xml;
    Expected expected;
    std::string inMessage; // a part of the first finding's message, or empty
};

std::vector<FindingCase> FindingCases()
{
    return {
        {"clean", InSection("Global", {"<CameraID> 7 </CameraID>", "<ProductName>230001</ProductName>"}), {}, ""},
        {"scalar texts",
         InSection("Global", {"<CameraID>abc</CameraID>", "<ProductName>2000abc</ProductName>",
                              "<isOpenAwb>99999999999</isOpenAwb>", "<isOpenExpoPreset>1600.5</isOpenExpoPreset>",
                              "<callQAEForEllip></callQAEForEllip>", "<callQAEForAiraw><off/>0</callQAEForAiraw>"}),
         {{3, "not-a-number"},
          {4, "trailing-text"},
          {5, "out-of-range"},
          {6, "float-for-integer"},
          {7, "empty-value"},
          {8, "no-text"}},
         "keeps the default 0"},
        {"typo with suggestion",
         InSection("AIRAWControl", {"<RHDRlongExpoEv1>2000</RHDRlongExpoEv1>"}),
         {{3, "unknown-key"}},
         "did you mean <RHDRlongExpoEV1>?"},
        {"key in the wrong section",
         InSection("Global", {"<aeMinISO>100</aeMinISO>"}),
         {{3, "misplaced-key"}},
         "belongs in <BaseAE>"},
        {"key directly under the root",
         "<AEConfig>\n<CameraID>1</CameraID>\n</AEConfig>\n",
         {{2, "misplaced-key"}},
         "belongs in <Global>"},
        {"unknown section",
         "<AEConfig>\n<Globl><CameraID>1</CameraID></Globl>\n</AEConfig>\n",
         {{2, "unknown-element"}},
         "did you mean <Global>?"},
        {"duplicate key",
         InSection("Global", {"<CameraID>1</CameraID>", "<CameraID>2</CameraID>"}),
         {{4, "duplicate-key"}},
         "reads only the first, at line 3"},
        {"duplicate section",
         "<AEConfig>\n<Global><CameraID>1</CameraID></Global>\n<Global><CameraID>2</CameraID></Global>\n</AEConfig>\n",
         {{3, "duplicate-section"}},
         "at line 2"},
        {"second top-level element", "<AEConfig/>\n<Extra/>\n", {{2, "unknown-element"}}, "at line 1"},
        {"root is not AEConfig",
         "<Config>\n<Global/>\n</Config>\n",
         {{1, "root-not-aeconfig"}},
         "runs with every default"},
        {"index with a leading zero",
         InSection("RHDRControl", {"<RHDRISOTable50HZ07>200</RHDRISOTable50HZ07>"}),
         {{3, "unknown-key"}},
         "did you mean <RHDRISOTable50HZ7>?"},
        {"list texts",
         InSection("AIRAWControl", {"<DrWeightList>0.8 y 0.8</DrWeightList>",
                                    "<RHDRUnderExpoScaleLong>0 80 160 240 320 400 480</RHDRUnderExpoScaleLong>"}),
         {{3, "bad-list-value"}, {4, "long-list"}},
         "value 2 'y' is not a number"},
        {"integer list texts",
         InSection("BaseAE", {"<TargetList>50 99999999999</TargetList>", "<TargetFaceList>50 50.5 50</TargetFaceList>",
                              "<LvList>100 90</LvList>"}),
         {{3, "bad-list-value"}, {3, "range"}, {4, "bad-list-value"}, {4, "range"}, {5, "short-list"}},
         "outside the 32-bit range"},
        {"table rows",
         InSection("AIRAWControl", {"<RHDRlongExpoEvTab6>1 2 3 4 5 6</RHDRlongExpoEvTab6>",
                                    "<RHDRshortExpoEvTab2>1 2 3 4 5</RHDRshortExpoEvTab2>"}),
         {{3, "row-not-read"}, {4, "short-list"}},
         "rows 0..5 only"},
        {"ExtraLong lists end the table where they stop",
         InSection("AIRAWControl",
                   {"<RHDRISOTable50HZExtraLong>100 200 400 800</RHDRISOTable50HZExtraLong>",
                    "<RHDRExpoTable50HZExtraLong>10000 20000 40000 80000</RHDRExpoTable50HZExtraLong>"}),
         {},
         ""},
        {"frame order",
         InSection("SuperNight", {"<AlgoTagNum>4</AlgoTagNum>", "<FrameOrderTab0>0 3 7 -1 9</FrameOrderTab0>",
                                  "<FrameOrderTab1>3 4</FrameOrderTab1>", "<FrameOrderTab4>3</FrameOrderTab4>",
                                  "<FrameOrderTab16>3</FrameOrderTab16>"}),
         {{4, "frame-slot"}, {5, "short-list"}, {6, "row-not-read"}, {7, "row-not-read"}},
         "cell 2 is 7"},
        {"row count above its range",
         InSection("SuperNight", {"<AlgoTagNum>16</AlgoTagNum>"}),
         {{3, "clamped"}},
         "clamps it to 15"},
        {"row count below its range",
         InSection("SuperNight", {"<AlgoTagNum>-2</AlgoTagNum>"}),
         {{3, "clamped"}, {3, "escape-rows"}},
         "clamps it to 0"},
        {"look-up orders",
         InSection("BaseAE", {"<LvList>10 20 30 40 50 60 70 80 90 100 110 120 130 140 150</LvList>"}),
         {{3, "order"}},
         "LvList must fall"},
        {"ascending keys",
         InSection("AIRAWControl", {"<RHDROverExpoScaleShort>0 60 120 100 240 300 360</RHDROverExpoScaleShort>"}),
         {{3, "order"}},
         "entry 3 (100) is below entry 2 (120)"},
        {"divisors and exposure times",
         "<AEConfig>\n<BaseAE><aeMinISO>0</aeMinISO></BaseAE>\n"
         "<UltraISO_RHDR><EllipExpoTab>10000 10000 -5</EllipExpoTab></UltraISO_RHDR>\n</AEConfig>\n",
         {{2, "not-positive"}, {3, "not-positive"}, {3, "short-list"}, {3, "cross-key"}},
         "aeMinISO is 0"},
        {"values outside their physical range",
         "<AEConfig>\n<RHDRControl><UnderExpoBinTh>300</UnderExpoBinTh></RHDRControl>\n"
         "<BaseAE><TargetList>56 55 560 53 52 50 48 46 44 42 40 37 34 32 30</TargetList></BaseAE>\n"
         "<AIRAWControl><RHDRlongExpoEV1>30000</RHDRlongExpoEV1></AIRAWControl>\n</AEConfig>\n",
         {{2, "range"}, {3, "range"}, {4, "range"}},
         "UnderExpoBinTh is 300, outside 1..254: a histogram bin"},
        {"rules across keys",
         "<AEConfig>\n<AIRAWControl>\n<RHDRlongExpoEV1>2000</RHDRlongExpoEV1>\n"
         "<RHDRlongExpoEvTab0>1000 900 700 500 300 0</RHDRlongExpoEvTab0>\n"
         "<RHDRlongExpoEvTab1>1600 2400 1200 900 600 300</RHDRlongExpoEvTab1>\n</AIRAWControl>\n"
         "<UltraISO_RHDR><BokehEllipExpoTab>100000 120000 90000</BokehEllipExpoTab></UltraISO_RHDR>\n"
         "<SuperNight><sNightLongFrmTimeMax>200000</sNightLongFrmTimeMax></SuperNight>\n</AEConfig>\n",
         {{5, "cross-key"}, {7, "cross-key"}, {7, "short-list"}, {8, "cross-key"}},
         "RHDRlongExpoEvTab1 cell 1 is 2400, above RHDRlongExpoEV1 (2000)"},
        {"exposure tables",
         InSection("RHDRControl",
                   {"<RHDRISOTable50HZ3>0</RHDRISOTable50HZ3>", "<RHDRExpoTable60HZ2>100</RHDRExpoTable60HZ2>",
                    "<RHDRISOTable50HZNew0>0</RHDRISOTable50HZNew0>"}),
         {{3, "table-gap"}, {4, "table-order"}, {5, "table-fallback"}},
         "entry 3 (ISO 0, 10000 us) ends the table"},
        {"no element", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", {{0, "no-root"}}, "(\"m_cMainNode == nullptr\")"},
        {"not well-formed",
         "<AEConfig>\n  <Global>\n    <CameraID>1</CameraId>\n  </Global>\n</AEConfig>\n",
         {{3, "xml-parse"}},
         "XML_ERROR_MISMATCHED_ELEMENT"},
    };
}

// Reduces the findings to sorted pairs of line and class, so a test does not depend on the order
// in which the checker's rules run. For example (5, order), (3, range), (3, bad-list-value)
// becomes (3, bad-list-value), (3, range), (5, order). Repeats are kept, so the same class
// reported twice on one line does not match a single expected entry.
Expected Found(const TuningCheck& check)
{
    Expected found;
    for (const Finding& f : check.findings) {
        found.emplace_back(f.line, f.kind);
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(TuningCheckTest, EveryClassIsFoundOnItsLine)
{
    for (const FindingCase& c : FindingCases()) {
        SCOPED_TRACE(c.name);
        TempTuningFile file(c.xml);
        TuningCheck check;
        ASSERT_TRUE(CheckTuningFile(file.Path(), check).ok());
        // The case is const, so a copy is sorted, into the same order that Found gives.
        Expected expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Found(check), expected);
        // The text may stand in the message of any finding, as all of them are joined before the
        // search. A case without such a text checks lines and classes only.
        if (!c.inMessage.empty() && !check.findings.empty()) {
            std::string all;
            for (const Finding& f : check.findings) {
                all += f.message + "\n";
            }
            EXPECT_NE(all.find(c.inMessage), std::string::npos) << all;
        }
        // The faulty files go through the comparison with the loader too: naming a bad text is not
        // enough, the checker must also predict the value the library ends up with for it.
        ExpectCheckerReadsAsLibrary(file.Path());
    }
}

// tinyxml2 reports a mismatched end tag on the line of the start tag; the finding names the end
// tag's place and both names.
TEST(TuningCheckTest, ParseErrorCarriesLineAndColumn)
{
    const struct {
        const char* name;
        std::string xml;
        int line;
        int column;
        std::string inMessage;
    } cases[] = {
        {"fixture", ReadBytes(kFixtures + "/not_wellformed.xml"), 4, 20,
         "end tag </CameraId> does not match start tag <CameraID> at line 4"},
        {"section end tag lines below its start",
         "<AEConfig>\n  <!-- </x> -->\n  <Global>\n    <CameraID>1</CameraID>\n  </Globl>\n</AEConfig>\n", 5, 3,
         "end tag </Globl> does not match start tag <Global> at line 3"},
        {"nested elements counted", "<AEConfig>\n<Global><a><b/></a>\n<c>1</c></Global2>\n</AEConfig>\n", 3, 9,
         "end tag </Global2> does not match start tag <Global> at line 2"},
        {"unclosed element", "<AEConfig>\n<Global>\n", 0, 0, "XML_ERROR_"},
        {"empty file", "", 0, 0, "XML_ERROR_EMPTY_DOCUMENT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTuningFile file(c.xml);
        TuningCheck check;
        ASSERT_TRUE(CheckTuningFile(file.Path(), check).ok());
        // Parsing stops at the first error, so one finding is expected, and the lines below may
        // index findings[0] only because this ASSERT holds.
        ASSERT_EQ(check.findings.size(), 1u);
        EXPECT_FALSE(check.loads);
        EXPECT_EQ(check.findings[0].kind, "xml-parse");
        // A line of 0 in the table means the case checks neither line nor column, only the
        // message.
        if (c.line > 0) {
            EXPECT_EQ(check.findings[0].line, c.line);
            EXPECT_EQ(check.findings[0].column, c.column);
        }
        EXPECT_NE(check.findings[0].message.find(c.inMessage), std::string::npos) << check.findings[0].message;
        EXPECT_NE(check.findings[0].message.find("\"m_xmlDoc.LoadFile failed\""), std::string::npos)
            << "the library's own words";
    }
}

// Every file the library's load refuses is an error with the words of the library's log, and the
// checker gives no parameter set for it.
TEST(TuningCheckTest, EveryRefusalOfTheLoaderIsAnError)
{
    TempDir dir;
    // Opening a FIFO for reading normally blocks until a writer appears, so this case would hang
    // if the checker or the loader opened the path before looking at its type.
    const std::string fifo = dir.Path("tuning.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The padding is 17825792 spaces and the whole file 17825853 bytes, above the limit of
    // 16777216. The XML itself is well-formed, which leaves the size as the only ground for
    // refusal.
    const std::string bigText =
        "<AEConfig><Global><CameraID>1</CameraID></Global>" + std::string(17 * 1024 * 1024, ' ') + "</AEConfig>\n";
    const std::string big = dir.Write("big.xml", bigText);
    // Two names of 130 characters are used because file systems commonly limit a single name to
    // 255 bytes. Together with the slash they already make 261 characters, before the temporary
    // directory and the file name are added. The outer directory alone serves as the second case,
    // a path that is not a regular file.
    const std::string deep = std::string(130, 'd') + "/" + std::string(130, 'e');
    std::filesystem::create_directories(dir.Path(deep));
    const std::string longPath =
        dir.Write(deep + "/t.xml", "<AEConfig><Global><CameraID>1</CameraID></Global></AEConfig>");
    const struct {
        std::string path;
        std::string words;
    } cases[] = {
        {fifo, "the tuning file is not a regular file"},
        {dir.Path(deep.substr(0, 130)), "the tuning file is not a regular file"},
        {big, "tuning file is " + std::to_string(bigText.size()) + " bytes, above the limit of 16777216"},
        {longPath, "the resolved path has "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TuningCheck check;
        ASSERT_TRUE(CheckTuningFile(c.path, check).ok());
        EXPECT_FALSE(check.loads);
        EXPECT_TRUE(check.params.empty());
        ASSERT_EQ(Found(check), (Expected{{0, "refused"}}));
        // rfind with position 0 tests that the message starts with these words. The last case
        // stops before the number, since the length depends on where the temporary directory
        // resolves to.
        EXPECT_EQ(check.findings[0].message.rfind(c.words, 0), 0u) << check.findings[0].message;
        EXPECT_EQ(CheckExitCode(check, false), 2);
        // Runs the real loader on the same path, so a file that only the checker refuses fails
        // here.
        ExpectCheckerReadsAsLibrary(c.path);
    }
    // A file that does not exist gives no finding; the call itself fails with the file error
    // instead.
    TuningCheck missing;
    EXPECT_EQ(CheckTuningFile(dir.Path("missing.xml"), missing).code, ExitCode::kFile);
}

TEST(TuningCheckTest, ExamplesAndFixturesReadAsTheLibraryReadsThem)
{
    std::vector<std::string> files;
    for (const std::string& dir : {kSourceDir + "/examples/tuning", kFixtures}) {
        // Only files directly in the two directories are taken, as the iterator does not descend.
        // A new .xml file placed there is picked up without a change here.
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() == ".xml") {
                files.push_back(entry.path().string());
            }
        }
    }
    // Without a minimum the test would pass with nothing compared if the directories held no
    // tuning files.
    ASSERT_GE(files.size(), 3u);
    for (const std::string& f : files) {
        ExpectCheckerReadsAsLibrary(f);
    }
}

// The example with values, repeats, removals and misspellings of the kind tuning engineers make,
// from a fixed seed: the checker must still read every variant as the library does.
std::string MutatedExample(const std::vector<std::string>& lines, std::mt19937& rng)
{
    // The texts are ones on which two number readers easily differ: signs, exponents, a
    // hexadecimal prefix, values beyond 32 bits, blanks only, a number followed by letters, and
    // lists that are given to scalar keys as well.
    const char* const texts[] = {"abc",   "7abc",   "1600.5",       "99999999999", "",        " 5 ",   "-0",
                                 "1e3",   "0x10",   "+7",           "600 600 x",   "1 2 3 4", "-5 -6", "0",
                                 "2.5 1", "3 -1 9", "-99999999999", "0.8 0.8 y",   "  ",      "16 17"};
    std::vector<std::string> out = lines;
    for (int op = 0; op < 3; ++op) {
        // The upper bound wraps around on an empty list. Three edits remove at most three lines,
        // so the caller has to pass more than that. Later edits see the earlier ones and may hit
        // the same line again.
        const size_t at = std::uniform_int_distribution<size_t>(0, out.size() - 1)(rng);
        const size_t open = out[at].find('<');
        // A search that starts at npos finds nothing, so a missing '<' carries through to end and
        // one test below is enough. In "  <CameraID>7</CameraID>" open is 2, close is 11 and end
        // is 13, which gives the 8 characters of CameraID as the name.
        const size_t close = out[at].find('>', open);
        const size_t end = out[at].find("</", close);
        if (open == std::string::npos || close == std::string::npos || end == std::string::npos) {
            // The edit is used up, not tried again, so a variant may differ from the example in
            // fewer than three places.
            continue; // not a key line
        }
        const std::string name = out[at].substr(open + 1, close - open - 1);
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:
            out[at] = out[at].substr(0, close + 1) + texts[rng() % std::size(texts)] + out[at].substr(end);
            break;
        case 1:
            // The repeat goes below the original, which is the one the library must keep reading,
            // since it takes the first of two equal keys.
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(at) + 1, "<" + name + ">1</" + name + ">");
            break;
        case 2:
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        default: {
            std::string typo = name;
            // Flips the case of the middle character: CameraID has 8 characters, so index 4 turns
            // it into CameRaID. When that character is a digit or an underscore the name stays as
            // it was and the key is still valid.
            char& c = typo[typo.size() / 2];
            c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                            : static_cast<char>(std::toupper(c));
            // The same name goes into both tags, so the file stays well-formed and only the key is
            // unknown. Text before the start tag and after the end tag is dropped from the line.
            out[at] = "<" + typo + ">" + out[at].substr(close + 1, end - close - 1) + "</" + typo + ">";
            break;
        }
        }
    }
    std::string xml;
    for (const std::string& line : out) {
        xml += line + "\n";
    }
    return xml;
}

TEST(TuningCheckTest, MutatedExamplesReadAsTheLibraryReadsThem)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadBytes(kSourceDir + "/examples/tuning/default.xml"));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // ReadBytes gives an empty text for a file it cannot open, and MutatedExample cannot work on
    // an empty list, so that has to fail here.
    ASSERT_GT(lines.size(), 100u);
    // The generator is passed by reference and moves on, so the variants differ from each other.
    // The seed repeats them on the same standard library, but uniform_int_distribution may draw
    // differently on another.
    std::mt19937 rng(20261223);
    std::set<std::string> kinds;
    for (int i = 0; i < 60; ++i) {
        // Each variant starts again from the unchanged lines, so edits do not pile up over the 60
        // rounds.
        TempTuningFile file(MutatedExample(lines, rng));
        ExpectCheckerReadsAsLibrary(file.Path());
        TuningCheck check;
        ASSERT_TRUE(CheckTuningFile(file.Path(), check).ok());
        for (const Finding& f : check.findings) {
            kinds.insert(f.kind);
        }
    }
    EXPECT_GE(kinds.size(), 8u) << "the variants exercise the checker's classes";
}

// The generated example spells out the built-in values, whose long-EV tables hold entries above the
// caps that clamp them; the bundled tuning is clean.
TEST(TuningCheckTest, ExampleFilesAreClean)
{
    TuningCheck check;
    ASSERT_TRUE(CheckTuningFile(kSourceDir + "/examples/tuning/default.xml", check).ok());
    // These are line numbers in the generated example. If it is generated again with lines added
    // or removed above them, the numbers move and have to be updated here.
    EXPECT_EQ(Found(check), (Expected{{255, "cross-key"}, {275, "cross-key"}}));
    EXPECT_EQ(check.keysDefault, 0) << "the example sets every key";
    // The same TuningCheck is used again, so the empty list expected below also shows that the
    // call drops the findings of the previous file.
    ASSERT_TRUE(CheckTuningFile(kSourceDir + "/examples/tuning/typical.xml", check).ok());
    EXPECT_EQ(Found(check), Expected{});
    EXPECT_EQ(CheckExitCode(check, true), 0);
}

// ------------------------------------------------------------------ the command

// A clean file, one with a warning and one with an error.
std::tuple<std::string, std::string, std::string> CleanWarnedFailed(const TempDir& dir)
{
    // CameraId in the second file is an unknown key and only a warning; the x in the third is not
    // a number and an error. The files live as long as the caller's directory.
    return {dir.Write("clean.xml", "<AEConfig><Global><CameraID>1</CameraID></Global></AEConfig>"),
            dir.Write("warned.xml", "<AEConfig><Global><CameraId>1</CameraId></Global></AEConfig>"),
            dir.Write("failed.xml", "<AEConfig><Global><CameraID>x</CameraID></Global></AEConfig>")};
}

TEST(TuningCheckToolTest, ExitCodeFollowsTheWorstFinding)
{
    TempDir dir;
    const auto [clean, warned, failed] = CleanWarnedFailed(dir);
    // The first summary counts the library's keys, 1 set and 160 at defaults, so adding a key to
    // the library changes it. The warned file is run both ways because --strict moves only
    // warnings, from exit code 0 to 1; errors give 2. The flag may stand before or after the file.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string summary;
    } cases[] = {
        {{"check-tuning", clean}, 0, "summary: 1 key set, 160 left at defaults, 0 errors, 0 warnings"},
        {{"check-tuning", clean, "--strict"}, 0, "0 warnings"},
        {{"check-tuning", warned}, 0, "0 errors, 1 warning"},
        {{"check-tuning", "--strict", warned}, 1, "0 errors, 1 warning"},
        {{"check-tuning", failed, "--strict"}, 2, "1 error, 0 warnings"},
        {{"check-tuning", kFixtures + "/not_wellformed.xml"}, 2, "summary: the library does not load this file"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        SCOPED_TRACE(c.args[1]);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
    }
    const ToolRun warnedRun = RunTool({"check-tuning", warned});
    EXPECT_NE(warnedRun.out.find(warned + ":1: warning: <CameraId> is not a key of <Global>"), std::string::npos)
        << warnedRun.out;
}

// Several files: each file's findings and summary line in turn, the worst exit code of them all.
TEST(TuningCheckToolTest, SeveralFilesGiveOneSummaryEachAndTheWorstExitCode)
{
    TempDir dir;
    const auto [clean, warned, failed] = CleanWarnedFailed(dir);
    // The last case puts the missing file in the middle: its code 3 wins over the others, and the
    // file after it must still be checked and get its summary.
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"check-tuning", clean, warned}, 0},
        {{"check-tuning", clean, warned, "--strict"}, 1},
        {{"check-tuning", failed, warned, "--strict"}, 2},
        {{"check-tuning", clean, dir.Path("missing.xml"), warned}, 3},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        SCOPED_TRACE(run.out + run.err);
        EXPECT_EQ(run.exitCode, c.exitCode);
        std::vector<std::string> summaries;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("summary: ", 0) == 0) {
                // With several files the path follows the 9 characters of "summary: " and ends at
                // the next colon and space, so "summary: /tmp/d/clean.xml: ..." gives
                // /tmp/d/clean.xml.
                summaries.push_back(line.substr(9, line.find(": ", 9) - 9));
            }
        }
        std::vector<std::string> named;
        // Starts at 1 to pass over the command word. Options and the missing file get no summary
        // line; the rest must appear in the order of the command line.
        for (size_t i = 1; i < c.args.size(); ++i) {
            if (c.args[i].rfind("--", 0) != 0 && c.args[i].find("missing") == std::string::npos) {
                named.push_back(c.args[i]);
            }
        }
        EXPECT_EQ(summaries, named);
    }
    const ToolRun js = RunTool({"check-tuning", clean, failed, "--json"});
    std::istringstream lines(js.out);
    std::vector<std::string> files;
    for (std::string line; std::getline(lines, line);) {
        // parse takes the line as a whole document and throws if one were spread over several
        // lines.
        files.push_back(json::parse(line)["file"]);
    }
    EXPECT_EQ(files, (std::vector<std::string>{clean, failed})) << "one JSON document per line";
}

TEST(TuningCheckToolTest, BadCommandLinesAreUsageErrors)
{
    TempDir dir;
    const std::string file = dir.Write("t.xml", "<AEConfig/>");
    // Usage errors share exit code 2 with error findings, so the message on the error stream is
    // what tells them apart. A file that cannot be read has its own code, 3.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"check-tuning"}, 2, "check-tuning needs a FILE"},
        {{"check-tuning", file, file, "--effective"}, 2, "--effective prints the parameter set of one FILE, not of 2"},
        {{"check-tuning", file, "--strict", "--strict"}, 2, "option --strict given twice"},
        {{"check-tuning", file, "--scene", "s.json"}, 2, "unknown option '--scene'"},
        {{"run", "--strict"}, 2, "unknown option '--strict'"},
        {{"check-tuning", dir.Path("missing.xml")}, 3, "cannot read tuning file"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Nothing may reach standard output, where a script would take it for findings.
        EXPECT_EQ(run.out, "");
    }
}

TEST(TuningCheckToolTest, JsonFindingsMatchTheText)
{
    const std::string file = kFixtures + "/mistakes.xml";
    const ToolRun text = RunTool({"check-tuning", file});
    const ToolRun js = RunTool({"check-tuning", file, "--json"});
    ASSERT_EQ(text.exitCode, 2);
    ASSERT_EQ(js.exitCode, 2);
    const json doc = json::parse(js.out);
    std::vector<std::string> lines;
    for (const json& f : doc["findings"]) {
        const int line = f["line"].get<int>();
        lines.push_back(file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + f["severity"].get<std::string>() +
                        ": " + f["message"].get<std::string>() + " [" + f["class"].get<std::string>() + "]");
    }
    std::vector<std::string> printed;
    std::istringstream in(text.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("summary:", 0) != 0) {
            printed.push_back(line);
        }
    }
    EXPECT_EQ(printed, lines);
    // The two counts must add up to the number of findings, so none may have a severity the
    // summary leaves out.
    EXPECT_EQ(doc["summary"]["errors"].get<int>() + doc["summary"]["warnings"].get<int>(),
              static_cast<int>(lines.size()));
}

// The table form of --effective lists what the JSON form lists: one line per member, tables one
// line per row, with the same values and sources.
TEST(TuningCheckToolTest, EffectiveTableMatchesJson)
{
    const std::string file = kFixtures + "/mistakes.xml";
    const ToolRun table = RunTool({"check-tuning", file, "--effective"});
    const ToolRun js = RunTool({"check-tuning", file, "--effective", "--json"});
    const json doc = json::parse(js.out);
    std::vector<std::string> expected;
    for (const json& p : doc["parameters"]) {
        // A table is an array whose first element is an array too; a plain list or a scalar takes
        // one line. Within this loop the name hides the ToolRun declared above.
        const bool table = p["value"].is_array() && !p["value"].empty() && p["value"][0].is_array();
        const size_t rows = table ? p["value"].size() : 1;
        for (size_t r = 0; r < rows; ++r) {
            std::string key = p["key"].get<std::string>();
            if (table) {
                // The last three characters of a table's key stand for the row, and the row number
                // takes their place.
                key = key.substr(0, key.size() - 3) + std::to_string(r);
            }
            std::vector<double> values;
            Flatten(table ? p["value"][r] : p["value"], values);
            std::string source = p["source"];
            if (table && p.contains("fromFile")) {
                const json& from = p["fromFile"][r];
                const size_t n = static_cast<size_t>(std::count(from.begin(), from.end(), true));
                // Counts the cells of the row that came from the file: 0 of 6 gives default, 6 of
                // 6 gives file, and 4 of 6 gives file+default. Members that are not tables keep
                // the source the JSON states.
                source = n == 0 ? "default" : (n == from.size() ? "file" : "file+default");
            }
            // Both sides are written through a stream with its default six significant digits, so
            // 0.80 and 0.8 compare equal and differences beyond that precision are not seen.
            std::ostringstream line;
            line << key << " " << source;
            for (double v : values) {
                line << " " << v;
            }
            expected.push_back(line.str());
        }
    }
    std::vector<std::string> printed;
    std::istringstream in(table.out);
    std::string header;
    // The first line holds the column titles and is left out of the comparison.
    std::getline(in, header);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        std::string source;
        fields >> key >> source;
        std::ostringstream normal;
        normal << key << " " << source;
        // Reading by fields ignores the column widths. It ends at the first word that is not a
        // number, so text after the values would go unnoticed.
        for (double v; fields >> v;) {
            normal << " " << v;
        }
        printed.push_back(normal.str());
    }
    EXPECT_EQ(printed, expected);
    // The plain command prints a summary for this same file on standard output; with --effective
    // the reason goes to the error stream instead.
    const ToolRun broken = RunTool({"check-tuning", kFixtures + "/not_wellformed.xml", "--effective"});
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_EQ(broken.out, "") << "no parameter set for a file the library refuses";
    EXPECT_NE(broken.err.find("not well-formed XML"), std::string::npos);
}

} // namespace

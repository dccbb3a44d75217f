// The parameter set: built-in values, the full and the simple load, list and row precedence,
// load failures, and the generated tuning reference.
#include <unistd.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AlgoInterface.h"
#include "InfoProcess.h"
#include "QelvoAeParameters.h"
#include "XmlConfig.h"
#include "context_fixture.h"
#include "log_capture.h"
#include "param_values.h"
#include "../tools/tuning/tuning_reference.h"

namespace {

// Level numbers as LogCapture records them. They are passed to Count and compared with rec.level,
// so they must stay equal to the levels the library logs with.
constexpr int LOG_WARN_LEVEL = 5;
constexpr int LOG_ERROR_LEVEL = 6;
// The loader's warning for a list that has no value in the file. Only the tests that expect 33 and
// 31 of these pin the wording. The checks for a count of 0 would still pass if the library changed
// the text.
const char* const kListMissing = "bool value is false";
// The closing error record of a load whose document was refused. In the failure table it stands
// after the records that give the cause, because the order is compared too.
const char* const kLoadConfigFailed = "xmlCfg.LoadConfig(path) == false is true, return ERROR!";

// A fresh context with the built-in values and, unless `load` is false, one LoadParameters call;
// the exposure tables are not built, so the loaded tables are seen as the loader left them.
class LoadedParams {
public:
    // The temporary file is written by the initializer list, so it exists when the body loads it.
    // With `load` false the text plays no part in the values and Result() is RET_OK.
    explicit LoadedParams(const std::string& xml, int32_t mode = QAE_LOAD_FULL, bool load = true)
        : file_(xml), ctx_(new QelvoAe())
    {
        // The built-in values must go in before the load: the loader leaves a missing list and the
        // unread tail of a short one as they were, so these cells would otherwise show the zeros
        // of the new object.
        SetDefaultAEParamers(*ctx_);
        result_ = load ? LoadParameters(*ctx_, file_.Path(), mode) : RET_OK;
    }
    LoadedParams(const LoadedParams&) = delete;
    LoadedParams& operator=(const LoadedParams&) = delete;

    int32_t Result() const
    {
        return result_;
    }
    // Hands out a mutable reference from a const method, since constness does not pass through the
    // unique_ptr. The helpers such as TakeSnapshot take a non-const QelvoAe&.
    QelvoAe& Ctx() const
    {
        return *ctx_;
    }

private:
    // Declared before ctx_ and so built first and destroyed last: the file is there for the whole
    // life of the context.
    TempTuningFile file_;
    std::unique_ptr<QelvoAe> ctx_;
    // Counts as failed until the constructor body has stored the real outcome.
    int32_t result_ = RET_ERR;
};

using Snapshot = std::map<std::string, std::vector<double>>;

// Reads every member in the key table into a map by key name. Rows of a table are flattened, so a
// 7 by 7 table becomes 49 values. Two keys with one name would overwrite each other here;
// KeyListCoversEveryKey checks that names are unique.
Snapshot TakeSnapshot(QelvoAe& ctx)
{
    Snapshot s;
    size_t n = 0;
    const ParamSection* sections = GetParamSections(n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < sections[i].keyCount; ++j) {
            s[sections[i].keys[j].name] = MemberValues(ctx, sections[i].keys[j]);
        }
    }
    return s;
}

// Returns an empty string when the file cannot be opened, without any error of its own. Callers
// notice it by an emptiness check or by the comparison that follows.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- reference values, written down from the parameter tables ----

std::vector<double> Fill(int n, double v)
{
    // The parentheses select the constructor taking a count and a value. Braces would select the
    // one taking a list of elements.
    return std::vector<double>(n, v);
}

// Gives n values starting at `start`: Steps(6, 0, 80) is 0 80 160 240 320 400, and Steps(15, 100,
// -10) runs from 100 down to -40.
std::vector<double> Steps(int n, double start, double step)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        v.push_back(start + step * i);
    }
    return v;
}

// One expected key. Two value lists are kept because the built-in step and the full load do not
// leave the same state for every kind of key: scalars and numbered single values get their
// defaults only from the load.
struct Reference {
    const char* section; // element under AEConfig
    const char* name;
    // 'F' stands for ParamKind::FLOAT_LIST alone; every other kind is compared as 'I'.
    char type;                   // 'I' or 'F'
    std::vector<double> loaded;  // after a full load of an empty <AEConfig/>
    std::vector<double> builtin; // after SetDefaultAEParamers alone
};

// A single value stays 0 after the built-in step, and the full load writes the default v when the
// key is absent. AlgoTagNum does not fit this pattern, so the table spells it out with 15 and 16.
Reference Scalar(const char* section, const char* name, double v)
{
    return {section, name, 'I', {v}, {0}};
}

// A list has the same values in both states, because the built-in step sets them and a load that
// finds no element leaves them alone.
Reference List(const char* section, const char* name, char type, const std::vector<double>& v)
{
    return {section, name, type, v, v};
}

// Twenty separate keys, numbered 0 to 19, each holding one value. They behave like scalars: 0
// before the load, and the default v for each number the file does not give.
Reference Indexed(const char* name, double v)
{
    return {"RHDRControl", name, 'I', Fill(20, v), Fill(20, 0)};
}

// The order is part of the test: entries are matched with the library's key table by position. A
// new key must be added at the same place here as there, under the same section.
std::vector<Reference> ReferenceTable()
{
    const char* g = "Global";
    const char* r = "RHDRControl";
    const char* a = "AIRAWControl";
    const char* e = "UltraISO_RHDR";
    const char* b = "BaseAE";
    const char* s = "SuperNight";
    // 0 80 160 240 320 400, shared by the two lists of six.
    const std::vector<double> scale80 = Steps(6, 0, 80);
    // 0 60 120 180 240 300 360, shared by the four lists of seven.
    const std::vector<double> scale60 = Steps(7, 0, 60);
    const std::vector<double> lvTab = {-30, -20, -10, 0, 10, 20};
    // Tables are given as one flat run of cells: 36 is 6 rows of 6, 49 is 7 rows of 7 and 256 is
    // 16 rows of 16. Fractions such as 0.8f are written as floats because the members are floats
    // and are compared exactly after widening; the double 0.8 is a different number.
    return {
        Scalar(g, "ProductName", 230003),
        Scalar(g, "CameraID", 0),
        Scalar(g, "isOpenAwb", 0),
        Scalar(g, "isOpenExpoPreset", 1),
        Scalar(g, "isOpenBandingCheck", 1),
        Scalar(g, "isFixedSeamlessRatio", 0),
        Scalar(g, "callQAEForEllip", 1),
        Scalar(g, "callQAEForAiraw", 1),
        Scalar(g, "callQAEForShdr", 1),
        Scalar(g, "callQAEForOzMoon", 1),

        Scalar(r, "RHDRyuvOverRatioWeight", 0),
        Scalar(r, "RHDRYuvRawOverTh1", 10),
        Scalar(r, "RHDRYuvRawOverTh2", 100),
        Scalar(r, "BandingCheckTag", 0),
        Scalar(r, "BandingLuma1", 20),
        Scalar(r, "BandingLuma2", 30),
        Scalar(r, "BandingRowDepth1", 10),
        Scalar(r, "BandingRowDepth2", 30),
        Scalar(r, "BandingRowDepthTh", 80),
        Scalar(r, "ByPassFlkCheckDepthTh", 45),
        Scalar(r, "UnderExpoBinTh", 25),

        Indexed("RHDRISOTable50HZ", 100),
        Indexed("RHDRExpoTable50HZ", 10000),
        Indexed("RHDRISOTable60HZ", 100),
        Indexed("RHDRExpoTable60HZ", 10000),
        Indexed("RHDRISOTable50HZNew", 100),
        Indexed("RHDRExpoTable50HZNew", 10000),
        Indexed("RHDRISOTable60HZNew", 100),
        Indexed("RHDRExpoTable60HZNew", 10000),

        Scalar(a, "AirawShortExpoEV", -4000),
        Scalar(a, "AirawShortExpoEVFace", -4000),
        Scalar(a, "RHDRlongExpoEV1", 3000),
        Scalar(a, "RHDRshortExpoEllip", -3000),
        Scalar(a, "EvShortBroadValue", -6000),
        Scalar(a, "EvShortNarrowValue", -4500),
        Scalar(a, "EvLongShdrMax", 3000),
        Scalar(a, "EvShdrMax", 8000),
        Scalar(a, "OzMoonLongExpoEV", 3000),
        Scalar(a, "OzMoonShortExpoEV", -4000),
        Scalar(a, "AGainRatio", 6),
        Scalar(a, "AGain", 800),
        Scalar(a, "AirawLongMaxISO", 1600),
        Scalar(a, "FaceAddEvLvTh", 999),
        Scalar(a, "IsMainQuadNeedFaceEv", 1),
        Scalar(a, "FaceAddEvMin", -7000),
        Scalar(a, "AirawExpoMinSub", 100),
        Scalar(a, "SeamlessRatioMainR", 100),
        Scalar(a, "SeamlessRatioHighRes", 68),
        Scalar(a, "MinExpoMainQuad", 77),
        Scalar(a, "MinExpoMainBayer", -1),
        Scalar(a, "MEFLongFrmTimeMax", 250000),
        Scalar(a, "IslongExpoClip", 0),
        Scalar(a, "LongExpoClip", 200000),
        Scalar(a, "OzMoonLongFrmTimeMax", 250000),
        Scalar(a, "MEFNorFrmTimeMain", 60000),
        Scalar(a, "SportsCapLongFrmTimeHigh", 100000),
        Scalar(a, "SportsCapLongFrmTimeMid", 30000),
        Scalar(a, "SunSetUseQelvoAE", 0),
        Scalar(a, "ChOverTh", 254),
        Scalar(a, "ChOverGTh", 220),
        Scalar(a, "ChOverBTh", 220),
        Scalar(a, "ChOverMinTh", 210),
        Scalar(a, "ChOverMinStaggerTh", 10),
        Scalar(a, "ChOverLiteTh", 254),
        Scalar(a, "ChOverGLiteTh", 220),
        Scalar(a, "ChOverBLiteTh", 220),
        Scalar(a, "ChOverMinLiteTh", 210),
        Scalar(a, "ChOverMinStaggerLiteTh", 10),
        Scalar(a, "RedProtectLvTh", 999),
        Scalar(a, "RedProtectDrTh", 999),
        Scalar(a, "StaggerLiteEFrameEvMin", -3000),
        Scalar(a, "NormalLiteEFrameEvMin", -3000),
        Scalar(a, "LiteLongFrameEvMax", 500),
        Scalar(a, "RedOverExpoAddFlag", 1),
        Scalar(a, "RedOverExpoRoundFlag", 1),
        Scalar(a, "StaggerShortDecreaseExpo", 1),
        Scalar(a, "FoodUseQelvoAE", 0),
        Scalar(a, "FoodStaggerMaxEv", -2500),
        Scalar(a, "FoodNormalMaxEv", -2500),

        List(a, "RHDRISOTable50HZExtraLong", 'I', Fill(20, 0)),
        List(a, "RHDRExpoTable50HZExtraLong", 'I', Fill(20, 0)),
        List(a, "RHDRISOTable60HZExtraLong", 'I', Fill(20, 0)),
        List(a, "RHDRExpoTable60HZExtraLong", 'I', Fill(20, 0)),
        List(a, "RHDROverExpoScaleLong", 'I', scale80),
        List(a, "RHDRUnderExpoScaleLong", 'I', scale80),
        List(a, "RHDROverExpoScaleShort", 'I', scale60),
        List(a, "RHDRUnderExpoScaleShort", 'I', scale60),
        List(a, "OzMoonOverExpoScaleShort", 'I', scale60),
        List(a, "OzMoonUnderExpoScaleShort", 'I', scale60),
        List(a, "DrList", 'I', Fill(8, 600)),
        List(a, "DrWeightList", 'F', Fill(8, 0.8f)),
        List(a, "DrListStagger", 'I', Fill(8, 600)),
        List(a, "DrWeightListStagger", 'F', Fill(8, 0.8f)),
        List(a, "RHDRlongExpoEvTab", 'I', Fill(36, 4000)),
        List(a, "RHDRshortExpoEvTab", 'I', Fill(49, 3000)),
        List(a, "AirawShdrshortEvTab", 'I', Fill(49, 3000)),
        List(a, "OzMoonlongExpoEvTab", 'I', Fill(36, 4000)),
        List(a, "OzMoonShortExpoEvTab", 'I', Fill(49, 3000)),

        Scalar(e, "UltraISOEnterISO", 6400),
        Scalar(e, "EllipEnterISOFace", 4800),
        Scalar(e, "UltraISOEnterLV", -12),
        Scalar(e, "EllipEnterLvFace", -2),
        Scalar(e, "EllipShiftTh", 100),
        Scalar(e, "UltraISOTh", 1600),
        Scalar(e, "ellipTripodExpoChangeFaceNumTh", 999),
        Scalar(e, "ellipExpoChangeOpen", 0),
        Scalar(e, "EllipOverExpoTh", 255),
        Scalar(e, "EllipOverExpoThFace", 180),
        Scalar(e, "EllipShortCoeff", -100),
        Scalar(e, "EllipShortCoeffFace", -200),
        Scalar(e, "EllipShortEvMax", 0),
        Scalar(e, "EllipDarkExpo", 80000),
        Scalar(e, "EllipMEFLongEvMin", 1000),
        Scalar(e, "EllipTargetChangeFaceNumTh", 3),
        Scalar(e, "EllipHighLightLvFace", -15),
        Scalar(e, "EllipLowLightLv", -999),
        Scalar(e, "EllipShortEvMinFace", -3000),
        List(e, "EllipLvLumaRatio", 'I', Fill(12, 100)),
        List(e, "EllipExpoTab", 'I', Fill(12, 10000)),
        List(e, "EllipExpoTabFace", 'I', Fill(12, 10000)),
        List(e, "BokehEllipExpoTab", 'I', Fill(12, 100000)),
        List(e, "BokehEllipExpoTabFace", 'I', Fill(12, 100000)),
        Scalar(e, "BokehEllipNormaMax", 220000),
        Scalar(e, "BokehEllipLongFrmMax", 600000),
        Scalar(e, "BokehEllipShiftRatio", 2),
        List(e, "EllipAeLVTab", 'I', {-40, -35, -30, -25, -20, -15}),
        List(e, "EllipLumaRatioRatioTab", 'I', Fill(6, 10)),
        List(e, "EllipLumaRatioRatioFaceTab", 'I', Fill(6, 10)),
        Scalar(e, "PreEllipLongFrameEv", 2),
        Scalar(e, "SetPreEllipExpo", 0),
        Scalar(e, "IsPreEllipJudgeUseQelvoAe", 0),
        List(e, "PreEllipLumaTab", 'F', Fill(6, 0.8f)),
        List(e, "PreEllipLvTab", 'I', lvTab),
        List(e, "PreEllipGainTab", 'F', Fill(6, 1.0f)),
        List(e, "PreEllipFaceGainTab", 'F', Fill(6, 1.0f)),
        List(e, "PreEllipExpoTab", 'I', Fill(6, 80000)),
        Scalar(e, "PreEllipLongFrmMax", 300000),
        Scalar(e, "PreviewExpoMax", 60000),
        Scalar(e, "IsPreEllip", 1),
        Scalar(e, "IsPreEllipSuperNight", 1),

        Scalar(b, "aeMinISO", 50),
        Scalar(b, "MinISOAutoSuperNight", 50),
        Scalar(b, "MaxISOForQae", 3200),
        List(b, "LvList", 'I', Steps(15, 100, -10)),
        List(b, "TargetList", 'I', Fill(15, 50)),
        List(b, "TargetFaceList", 'I', Fill(15, 50)),

        Scalar(s, "OpenNewSuperNight", 0),
        Scalar(s, "HighLightLvThreshold", 80),
        Scalar(s, "TempEscapeLev1", 32),
        Scalar(s, "TempEscapeLev2", 48),
        Scalar(s, "SNightNormalExpoFace", -1),
        Scalar(s, "SNightNormalExpoNoFace", 60000),
        Reference{s, "AlgoTagNum", 'I', {15}, {16}},
        List(s, "FrameOrderTab", 'I', Fill(256, 3)),
        Scalar(s, "SNightEllipLongFrmExpo", 1000000),
        Scalar(s, "SNightEllipNorFrmExpo", 480000),
        Scalar(s, "sNightLongFrmTimeMax", 500000),
        Scalar(s, "SetSNightPreEllipExpo", 100000),
        List(s, "SNightPreEllipLvTab", 'I', lvTab),
        List(s, "SNightPreEllipGainTab", 'F', Fill(6, 1.75f)),
        List(s, "SNightpreEllipFaceGainTab", 'F', Fill(6, 1.75f)),
    };
}

// Walks the library's key table against the reference: same keys in the same order and sections,
// the same member types and shapes, and every member at its value after the built-in step and
// after a full load of an empty <AEConfig/>.
TEST(ParametersTest, EveryKeyHasItsReferenceDefault)
{
    const std::vector<Reference> reference = ReferenceTable();
    // Holds copies of the values, so it can be read after the context it was taken from is gone.
    Snapshot before;
    {
        // The last argument suppresses the load, so the snapshot shows the built-in step alone.
        LoadedParams builtin("<AEConfig/>", QAE_LOAD_FULL, false);
        before = TakeSnapshot(builtin.Ctx());
    }
    LoadedParams loaded("<AEConfig/>");
    ASSERT_EQ(loaded.Result(), RET_OK);

    size_t sectionCount = 0;
    const ParamSection* sections = GetParamSections(sectionCount);
    // Runs on across the sections and is not reset per section, because the reference is one flat
    // list.
    size_t next = 0;
    for (size_t i = 0; i < sectionCount; ++i) {
        for (size_t j = 0; j < sections[i].keyCount; ++j, ++next) {
            const ParamKey& k = sections[i].keys[j];
            // Must end the test, since the next line indexes the reference with `next`.
            ASSERT_LT(next, reference.size()) << "key not in the reference: " << k.name;
            const Reference& ref = reference[next];
            // Fatal as well: one missing or extra key shifts everything behind it, and going on
            // would report each later key as wrong.
            ASSERT_STREQ(k.name, ref.name) << "key order differs at position " << next;
            // Also pins the form of a section path: it starts with /AEConfig/ and ends with a
            // slash, so a key name can be appended directly.
            EXPECT_EQ(std::string(sections[i].path), std::string("/AEConfig/") + ref.section + "/") << k.name;
            EXPECT_EQ(k.kind == ParamKind::FLOAT_LIST ? 'F' : 'I', ref.type) << k.name;
            EXPECT_EQ(MemberValues(loaded.Ctx(), k), ref.loaded) << k.name;
            // The snapshot was filled from this same key table, so at() finds each name.
            EXPECT_EQ(before.at(k.name), ref.builtin) << k.name;
        }
    }
    // The checks in the loop catch a key the reference lacks; this one catches a reference entry
    // the library no longer has.
    EXPECT_EQ(next, reference.size()) << "reference keys missing from the table";
}

// The members are reachable by the key names the other areas use.
TEST(ParametersTest, MembersCarryTheKeyNames)
{
    // AlgoTagNum is absent and so becomes 15, which makes row 14 the last FrameOrderTab row read
    // from the file. Without that, the row given here would be ignored.
    LoadedParams p("<AEConfig><AIRAWControl><RHDRlongExpoEvTab5>1 2 3 4 5 6</RHDRlongExpoEvTab5>"
                   "<ChOverTh>250</ChOverTh></AIRAWControl><SuperNight><FrameOrderTab14>"
                   "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 -1</FrameOrderTab14></SuperNight></AEConfig>");
    ASSERT_EQ(p.Result(), RET_OK);
    QelvoAe& c = p.Ctx();
    EXPECT_EQ(c.ChOverTh, 250);
    EXPECT_EQ(c.RHDRlongExpoEvTab[5][5], 6);
    // The row before the one in the file keeps its built-in value, so only row 5 was written.
    EXPECT_EQ(c.RHDRlongExpoEvTab[4][5], 4000);
    EXPECT_EQ(c.FrameOrderTab[14][15], -1);
    // Row 15 lies beyond the 15 rows that are read and keeps the built-in 3.
    EXPECT_EQ(c.FrameOrderTab[15][15], 3);
    // The sizes pin both the dimensions and the width of the elements, which checks on single
    // cells would not show.
    EXPECT_EQ(sizeof(c.FrameOrderTab), 16u * 16u * sizeof(int32_t));
    EXPECT_EQ(sizeof(c.RHDRISOTable50HZExtraLong), 20u * sizeof(int32_t));
    EXPECT_EQ(sizeof(c.DrWeightList), 8u * sizeof(float));
    EXPECT_FLOAT_EQ(c.DrWeightList[7], 0.8f);
}

TEST(ParametersTest, EmptyConfigWarnsOncePerList)
{
    // The capture has to exist before LoadedParams, whose constructor does the logging.
    LogCapture cap;
    LoadedParams p("<AEConfig/>");
    ASSERT_EQ(p.Result(), RET_OK);
    // Lists held in one element warn: 14 in AIRAWControl, 13 in UltraISO_RHDR, 3 in BaseAE and 3
    // in SuperNight make 33. Tables read row by row, such as RHDRlongExpoEvTab and FrameOrderTab,
    // add nothing. A new single-element list raises this number.
    EXPECT_EQ(cap.Count(kListMissing, LOG_WARN_LEVEL), 33);
    // The empty text is contained in every record, so this counts all errors.
    EXPECT_EQ(cap.CountContaining("", LOG_ERROR_LEVEL), 0);
    EXPECT_EQ(p.Ctx().mParamLoadMode, 1);
}

// An empty element counts as missing; a present list, however short, does not warn.
TEST(ParametersTest, ListWarningsFollowPresence)
{
    LogCapture cap;
    LoadedParams p("<AEConfig><BaseAE><LvList>1</LvList><TargetList></TargetList></BaseAE>"
                   "<SuperNight><SNightPreEllipGainTab>2</SNightPreEllipGainTab>"
                   "<FrameOrderTab0></FrameOrderTab0></SuperNight></AEConfig>");
    ASSERT_EQ(p.Result(), RET_OK);
    // From the 33 of an empty config, LvList and SNightPreEllipGainTab are present and drop out.
    // The empty TargetList still warns, and the empty FrameOrderTab0 adds no warning because row
    // tables have none.
    EXPECT_EQ(cap.Count(kListMissing, LOG_WARN_LEVEL), 31);
}

TEST(ParametersTest, PartialListsAndRowsKeepBuiltins)
{
    // Each element covers one edge: too few values, too many values, text that is no number, or a
    // row number outside the table.
    LoadedParams p(
        "<AEConfig>"
        "<RHDRControl><RHDRISOTable50HZ0>50</RHDRISOTable50HZ0><RHDRExpoTable60HZNew19>7</RHDRExpoTable60HZNew19>"
        "<RHDRISOTable60HZ3>abc</RHDRISOTable60HZ3><RHDRISOTable50HZ20>1</RHDRISOTable50HZ20></RHDRControl>"
        "<AIRAWControl>"
        "<RHDRISOTable50HZExtraLong>1 2 3 4</RHDRISOTable50HZExtraLong>"
        "<RHDRExpoTable60HZExtraLong>1 2 3 4 5 6 7 8 9 10 11 12</RHDRExpoTable60HZExtraLong>"
        "<RHDROverExpoScaleLong>1 2 3 4 5 6 7 8 9</RHDROverExpoScaleLong>"
        "<DrWeightList>0.5</DrWeightList>"
        "<RHDRshortExpoEvTab3>1 2 3 4 5 6 7</RHDRshortExpoEvTab3>"
        "<AirawShdrshortEvTab2>1 2 3 4 5</AirawShdrshortEvTab2>"
        "<RHDRlongExpoEvTab6>9 9 9 9 9 9</RHDRlongExpoEvTab6>"
        "</AIRAWControl>"
        "<UltraISO_RHDR><EllipExpoTab>1 2 3</EllipExpoTab><PreEllipGainTab>1.5 2.0</PreEllipGainTab>"
        "</UltraISO_RHDR>"
        "<BaseAE><LvList>5 4 3 2 1</LvList></BaseAE>"
        "</AEConfig>");
    ASSERT_EQ(p.Result(), RET_OK);
    QelvoAe& c = p.Ctx();
    // Key 0 comes from the file and the other nineteen take the default 100. The element numbered
    // 20 is one past the last key, 19, and must leave no trace.
    std::vector<double> iso50 = Fill(20, 100);
    iso50[0] = 50;
    // The result of FindParamKey is dereferenced unchecked here and below, so the name must be one
    // from the key table.
    EXPECT_EQ(MemberValues(c, *FindParamKey("RHDRISOTable50HZ", nullptr)), iso50);
    EXPECT_EQ(c.RHDRExpoTable60HZNew[19], 7);
    // The neighbour of the key that was given still takes its own default, since numbered keys are
    // looked up one by one.
    EXPECT_EQ(c.RHDRExpoTable60HZNew[18], 10000);
    EXPECT_EQ(c.RHDRISOTable60HZ[3], 100); // unreadable text takes the default

    // Four values overwrite cells 0 to 3; the other sixteen keep the built-in 0.
    std::vector<double> extra50 = Fill(20, 0);
    for (int i = 0; i < 4; ++i) {
        extra50[i] = i + 1;
    }
    EXPECT_EQ(MemberValues(c, *FindParamKey("RHDRISOTable50HZExtraLong", nullptr)), extra50);
    std::vector<double> extra60 = Fill(20, 0);
    // The file gives twelve values, so 10, 11 and 12 are dropped and cells 9 to 19 stay 0.
    for (int i = 0; i < 9; ++i) { // at most 9 values are read
        extra60[i] = i + 1;
    }
    EXPECT_EQ(MemberValues(c, *FindParamKey("RHDRExpoTable60HZExtraLong", nullptr)), extra60);

    // Nine values are given for a list of six: the first six are stored and the last three are
    // dropped.
    EXPECT_EQ(MemberValues(c, *FindParamKey("RHDROverExpoScaleLong", nullptr)),
              (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // This list is absent from the file. It must still hold its built-in steps, so the surplus of
    // the list above has not reached it.
    EXPECT_EQ(MemberValues(c, *FindParamKey("RHDRUnderExpoScaleLong", nullptr)), Steps(6, 0, 80));
    // 0.5 has an exact float value, so it can be compared as a plain double; the untouched cells
    // need the float 0.8f.
    EXPECT_EQ(MemberValues(c, *FindParamKey("DrWeightList", nullptr)),
              (std::vector<double>{0.5, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f}));

    for (int r = 0; r < 7; ++r) {
        for (int col = 0; col < 7; ++col) {
            // Row 3 is given as 1 to 7, which equals column + 1. All other rows keep 3000.
            EXPECT_EQ(c.RHDRshortExpoEvTab[r][col], r == 3 ? col + 1 : 3000) << r << "," << col;
            // Row 2 has only five values, so columns 5 and 6 keep 3000: a short row is filled from
            // the left, as a short list is.
            EXPECT_EQ(c.AirawShdrshortEvTab[r][col], r == 2 && col < 5 ? col + 1 : 3000) << r << "," << col;
        }
    }
    // The file names row 6, but the table has rows 0 to 5, so the nines are never looked up.
    EXPECT_EQ(MemberValues(c, *FindParamKey("RHDRlongExpoEvTab", nullptr)), Fill(36, 4000));

    std::vector<double> ellipExpo = Fill(12, 10000);
    ellipExpo[0] = 1;
    ellipExpo[1] = 2;
    ellipExpo[2] = 3;
    EXPECT_EQ(MemberValues(c, *FindParamKey("EllipExpoTab", nullptr)), ellipExpo);
    EXPECT_EQ(MemberValues(c, *FindParamKey("PreEllipGainTab", nullptr)), (std::vector<double>{1.5, 2, 1, 1, 1, 1}));
    // The first five cells come from the file. The rest continue the built-in steps at their own
    // positions: cell 5 is 100 - 5 * 10 = 50.
    EXPECT_EQ(MemberValues(c, *FindParamKey("LvList", nullptr)),
              (std::vector<double>{5, 4, 3, 2, 1, 50, 40, 30, 20, 10, 0, -10, -20, -30, -40}));
}

// A text for AlgoTagNum and the value the member must hold after clamping, which is also the
// number of rows read.
struct TagCase {
    const char* text; // null: key absent
    int32_t tag;
};

// Rows below the clamped AlgoTagNum come from the file (row r holds r + 100), the others keep 3.
TEST(ParametersTest, AlgoTagNumIsClampedAndLimitsTheRows)
{
    // All sixteen rows are put in the file, so only the tag decides which of them reach the
    // member.
    std::string rows;
    for (int r = 0; r < 16; ++r) {
        std::string cells;
        for (int col = 0; col < 16; ++col) {
            cells += std::to_string(r + 100) + " ";
        }
        rows += "<FrameOrderTab" + std::to_string(r) + ">" + cells + "</FrameOrderTab" + std::to_string(r) + ">";
    }
    // Covers both clamps and both ways to the default: -2 becomes 0, while 16 and 60000 become 15.
    // An absent key and the unreadable "x" fall back to the default, which ends at 15 as well.
    for (const TagCase& tc : {TagCase{nullptr, 15}, TagCase{"4", 4}, TagCase{"-2", 0}, TagCase{"0", 0},
                              TagCase{"15", 15}, TagCase{"16", 15}, TagCase{"60000", 15}, TagCase{"x", 15}}) {
        const std::string tag = tc.text == nullptr ? "" : std::string("<AlgoTagNum>") + tc.text + "</AlgoTagNum>";
        LoadedParams p("<AEConfig><SuperNight>" + tag + rows + "</SuperNight></AEConfig>");
        ASSERT_EQ(p.Result(), RET_OK);
        // A null pointer must not be streamed into a test message, so the absent case gets a word
        // of its own.
        const char* what = tc.text == nullptr ? "absent" : tc.text;
        EXPECT_EQ(p.Ctx().AlgoTagNum, tc.tag) << what;
        for (int r = 0; r < 16; ++r) {
            // With tag 4, rows 0 to 3 hold 100 to 103 and rows 4 to 15 hold 3. Since the tag is at
            // most 15, row 15 is expected to be 3 in every case.
            const int32_t expected = r < tc.tag ? r + 100 : 3;
            EXPECT_EQ(p.Ctx().FrameOrderTab[r][0], expected) << what << " row " << r;
            // Checking the last column beside the first shows that whole rows are taken or left.
            EXPECT_EQ(p.Ctx().FrameOrderTab[r][15], expected) << what << " row " << r;
        }
    }
}

// The keys of the reduced load, with their values for kSimpleFile below.
const std::map<std::string, double> kSimpleValues = {
    {"CameraID", 2},
    {"aeMinISO", 60},
    {"MaxISOForQae", 3200},
    {"AGainRatio", 6},
    {"AGain", 900},
    {"MinExpoMainBayer", -1},
    {"EvLongShdrMax", 2500},
    {"AirawLongMaxISO", 1600},
    {"MEFLongFrmTimeMax", 250000},
    {"SportsCapLongFrmTimeHigh", 100000},
    {"SportsCapLongFrmTimeMid", 20000},
};
// Mixes keys of the reduced set with keys outside it. ProductName, AirawShortExpoEV, LvList and
// AlgoTagNum carry values unlike their built-in ones, so a simple load that read them would be
// seen.
const char* const kSimpleFile =
    "<AEConfig><Global><ProductName>1</ProductName><CameraID>2</CameraID></Global>"
    "<AIRAWControl><AGain>900</AGain><EvLongShdrMax>2500</EvLongShdrMax><AirawShortExpoEV>-1000</AirawShortExpoEV>"
    "<SportsCapLongFrmTimeMid>20000</SportsCapLongFrmTimeMid></AIRAWControl>"
    "<BaseAE><aeMinISO>60</aeMinISO><LvList>1 2 3</LvList></BaseAE>"
    "<SuperNight><AlgoTagNum>3</AlgoTagNum></SuperNight></AEConfig>";

// Any mode but the full one reads only the reduced set; everything else keeps its built-in state.
TEST(ParametersTest, SimpleLoadReadsOnlyItsKeys)
{
    Snapshot builtin;
    {
        // Same text but no load, which gives the state that unread keys must keep.
        LoadedParams none(kSimpleFile, QAE_LOAD_FULL, false);
        builtin = TakeSnapshot(none.Ctx());
    }
    // 2 and -1 are not named modes; they must behave like QAE_LOAD_SIMPLE and be reported as mode
    // 0.
    for (const int32_t mode : {QAE_LOAD_SIMPLE, 2, -1}) {
        LogCapture cap;
        LoadedParams p(kSimpleFile, mode);
        ASSERT_EQ(p.Result(), RET_OK) << mode;
        EXPECT_EQ(p.Ctx().mParamLoadMode, 0) << mode;
        // Most lists are missing from this file, so a full load would warn. None of them is looked
        // up in the reduced load, and so no warning appears.
        EXPECT_EQ(cap.Count(kListMissing), 0) << mode;
        // Goes through every key, not just the reduced set, so a key added to the simple load by
        // mistake shows up under its name.
        for (const auto& [name, values] : TakeSnapshot(p.Ctx())) {
            const auto simple = kSimpleValues.find(name);
            const std::vector<double> expected =
                simple == kSimpleValues.end() ? builtin.at(name) : std::vector<double>{simple->second};
            EXPECT_EQ(values, expected) << name << " in mode " << mode;
        }
        EXPECT_EQ(p.Ctx().ProductName, 0) << mode;
        // The built-in 16 stays as it is: neither the 3 of the file nor the clamp to 15 is applied
        // without the full load.
        EXPECT_EQ(p.Ctx().AlgoTagNum, 16) << mode;
    }

    // The same file loaded in full shows that the ignored values are readable, so it is the mode
    // that kept them out above.
    LoadedParams full(kSimpleFile, QAE_LOAD_FULL);
    ASSERT_EQ(full.Result(), RET_OK);
    EXPECT_EQ(full.Ctx().mParamLoadMode, 1);
    EXPECT_EQ(full.Ctx().ProductName, 1);
    EXPECT_EQ(full.Ctx().AirawShortExpoEV, -1000);
    EXPECT_EQ(full.Ctx().AlgoTagNum, 3);
    EXPECT_EQ(full.Ctx().LvList[2], 3);
    // The reduced keys get the same values in both modes, whether they come from the file or from
    // a default, as AGainRatio does with 6.
    for (const auto& [name, value] : kSimpleValues) {
        EXPECT_EQ(MemberValues(full.Ctx(), *FindParamKey(name.c_str(), nullptr)), std::vector<double>{value}) << name;
    }
}

TEST(ParametersTest, InitEntriesRunTheRealLoad)
{
    {
        // The inner scope ends this context before the global one is set up again by the simple
        // entry below.
        ScopedContext ctx(kSimpleFile);
        ASSERT_TRUE(ctx.Ok());
        EXPECT_EQ(ctx.Ctx().mParamLoadMode, 1);
        EXPECT_EQ(ctx.Ctx().ProductName, 1);
        EXPECT_EQ(ctx.Ctx().AlgoTagNum, 3);
    }
    TempTuningFile file(kSimpleFile);
    // g_pQelvoAe is shared by all tests in the process, so the simple entry is made to start
    // without a context.
    DeinitQelvoAEAlgo();
    ASSERT_EQ(InitQelvoAeSimple(file.Path()), RET_OK);
    // Fatal because the lines below read through the pointer.
    ASSERT_NE(g_pQelvoAe, nullptr);
    EXPECT_EQ(g_pQelvoAe->mParamLoadMode, 0);
    EXPECT_EQ(g_pQelvoAe->CameraID, 2);
    // The file says 1; the 0 shows that this entry really used the reduced load.
    EXPECT_EQ(g_pQelvoAe->ProductName, 0);
    // Leaves no global context behind for the tests that run after this one.
    DeinitQelvoAEAlgo();
}

// A directory tree whose file path is longer than the reader accepts.
class LongPathFile {
public:
    // The length comes from two parts, 200 and 60 characters plus the suffix, because a single
    // name is limited to 255 characters on common file systems. The whole path is 20 + 1 + 200 + 1
    // + 64 = 286 characters.
    LongPathFile()
    {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place.
        char dir[] = "/tmp/qae_long_XXXXXX";
        if (mkdtemp(dir) != nullptr) {
            root_ = dir;
            sub_ = root_ + "/" + std::string(200, 'd');
            mkdir(sub_.c_str(), 0700);
            path_ = sub_ + "/" + std::string(60, 'f') + ".xml";
            // The stream is a temporary: it is closed at the end of this statement, so the text is
            // on disk before anyone reads the path.
            std::ofstream(path_) << "<AEConfig/>";
        }
    }
    ~LongPathFile()
    {
        // From the inside out, because rmdir removes only empty directories. If the constructor
        // got no directory the paths are empty and the calls simply fail.
        std::remove(path_.c_str());
        rmdir(sub_.c_str());
        rmdir(root_.c_str());
    }
    const std::string& Path() const
    {
        return path_;
    }

private:
    std::string root_, sub_, path_;
};

// A node in a fresh temporary directory that is no regular file: a FIFO without a writer
// (opening it blocks a reader for ever) or a directory.
class SpecialNode {
public:
    // True makes a FIFO, false a directory. If no temporary directory could be made, the path
    // stays empty.
    explicit SpecialNode(bool fifo)
    {
        char dir[] = "/tmp/qae_node_XXXXXX";
        if (mkdtemp(dir) != nullptr) {
            root_ = dir;
            path_ = root_ + (fifo ? "/tuning.fifo" : "/tuning.dir");
            const int made = fifo ? mkfifo(path_.c_str(), 0600) : mkdir(path_.c_str(), 0700);
            // A non-fatal check, since the ASSERT macros return from the function and cannot be
            // used in a constructor.
            EXPECT_EQ(made, 0) << path_;
        }
    }
    ~SpecialNode()
    {
        // std::remove takes either kind: it unlinks the FIFO and removes the empty directory. The
        // parent can go only after that.
        std::remove(path_.c_str());
        rmdir(root_.c_str());
    }
    const std::string& Path() const
    {
        return path_;
    }

private:
    std::string root_, path_;
};

// A well-formed tuning text padded with blanks to exactly `bytes` bytes.
std::string PaddedTuning(size_t bytes)
{
    // `bytes` must be at least the length of this text; below that the unsigned subtraction would
    // wrap to a huge count. Blanks after the root element keep the document well formed.
    const std::string xml = "<AEConfig><Global><ProductName>230101</ProductName></Global></AEConfig>";
    return xml + std::string(bytes - xml.size(), ' ');
}

// One way for a load to fail, with the exact error records it must leave.
struct FailCase {
    const char* what;
    std::string path;
    // Holds bare pointers, so strings built at run time, such as tooLarge and the loop's Record(),
    // must outlive the table.
    std::vector<const char*> errors; // in order of logging; a text ending in " *" is a prefix
};

// Compares position by position, so the order counts as well as the texts.
bool RecordsMatch(const std::vector<std::string>& records, const std::vector<const char*>& expected)
{
    // An extra or a missing record is a failure, even if all the others match. It also keeps the
    // index valid for both lists.
    if (records.size() != expected.size()) {
        return false;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string e = expected[i];
        // Used where the rest of the record is the parser's own wording and only its start is
        // fixed.
        const bool prefix = e.size() >= 2 && e.compare(e.size() - 2, 2, " *") == 0;
        // Only the star is cut off and the blank before it is kept. The error name must therefore
        // end there, and a longer name with the same beginning does not match.
        if (prefix ? records[i].compare(0, e.size() - 1, e, 0, e.size() - 1) != 0 : records[i] != e) {
            return false;
        }
    }
    return true;
}

// A symbolic link that points at itself, in a fresh temporary directory.
class SymlinkLoop {
public:
    // Resolving the link leads back to the link, so the system gives up with "Too many levels of
    // symbolic links".
    SymlinkLoop()
    {
        char dir[] = "/tmp/qae_loop_XXXXXX";
        if (mkdtemp(dir) != nullptr) {
            root_ = dir;
            path_ = root_ + "/tuning.xml";
            EXPECT_EQ(symlink(path_.c_str(), path_.c_str()), 0) << path_;
        }
        // The directory name is made at run time, so the text is built from the real length, 31
        // for this pattern. The loader uses one text for a path that is too long and one that
        // cannot be resolved, hence "> 4096" beside a small number.
        record_ = "strlen(filePath)=" + std::to_string(path_.size()) + " > 4096, or realpath is nullptr";
    }
    ~SymlinkLoop()
    {
        // Removes the link itself and does not follow it.
        std::remove(path_.c_str());
        rmdir(root_.c_str());
    }
    const std::string& Path() const
    {
        return path_;
    }
    // Returns a reference to the member, because the failure table keeps a pointer into this
    // string.
    const std::string& Record() const
    {
        return record_;
    }

private:
    std::string root_, path_, record_;
};

TEST(ParametersTest, LoadFailuresKeepBuiltinsAndFailInit)
{
    const char* const kNotRegular = "the tuning file is not a regular file";
    TempTuningFile notXml("this is not xml");
    TempTuningFile unclosed("<AEConfig><Global>");
    TempTuningFile rootless("<?xml version=\"1.0\"?>");
    LongPathFile longPath;
    // Guards the case itself: if the directory could not be made, the path would be empty and the
    // load would fail for another reason.
    ASSERT_GE(longPath.Path().size(), 256u);
    // 4097 characters, one above the limit, so the length check alone refuses it and no system
    // reason is logged.
    const std::string overlong = "/" + std::string(4096, 'a');
    // 4096 characters pass the length check. The path then fails in resolution, because its single
    // name is far too long for the system.
    const std::string longest = "/" + std::string(4095, 'a');
    SpecialNode fifo(true);
    SpecialNode dir(false);
    // One byte above the limit; FileAtTheSizeLimitLoads covers the limit itself, so the two
    // together fix where it lies.
    TempTuningFile oversized(PaddedTuning(XmlConfig::MAX_FILE_BYTES + 1));
    // Kept in a variable of the test because the table stores only a pointer to its text.
    const std::string tooLarge = "tuning file is " + std::to_string(XmlConfig::MAX_FILE_BYTES + 1) +
                                 " bytes, above the limit of " + std::to_string(XmlConfig::MAX_FILE_BYTES);

    SymlinkLoop loop;
    // Beside each fixed record, the reason: the system's or the parser's.
    const std::vector<FailCase> cases = {
        {"missing file",
         "/nonexistent/qae/tuning.xml",
         {"cannot resolve the tuning file's path: No such file or directory",
          "strlen(filePath)=27 > 4096, or realpath is nullptr"}},
        {"symbolic link loop",
         loop.Path(),
         {"cannot resolve the tuning file's path: Too many levels of symbolic links", loop.Record().c_str()}},
        {"path of 4097 characters", overlong, {"strlen(filePath)=4097 > 4096, or realpath is nullptr"}},
        {"path of 4096 characters, not resolvable",
         longest,
         {"cannot resolve the tuning file's path: File name too long",
          "strlen(filePath)=4096 > 4096, or realpath is nullptr"}},
        {"not XML",
         notXml.Path(),
         {"m_xmlDoc.LoadFile failed", "tuning file not parsed: Error=XML_ERROR_PARSING_TEXT *", kLoadConfigFailed}},
        {"not well-formed",
         unclosed.Path(),
         {"m_xmlDoc.LoadFile failed", "tuning file not parsed: Error=XML_ERROR_MISMATCHED_ELEMENT *",
          kLoadConfigFailed}},
        {"no root element", rootless.Path(), {"m_cMainNode == nullptr", kLoadConfigFailed}},
        {"resolved path of 256 characters or more", longPath.Path(), {kLoadConfigFailed}},
        // Reading a FIFO without a writer used to block the load for ever.
        {"FIFO", fifo.Path(), {kNotRegular, "m_xmlDoc.LoadFile failed", kLoadConfigFailed}},
        {"directory", dir.Path(), {kNotRegular, "m_xmlDoc.LoadFile failed", kLoadConfigFailed}},
        {"character device", "/dev/zero", {kNotRegular, "m_xmlDoc.LoadFile failed", kLoadConfigFailed}},
        // A regular file by its kind, of size 0, whose first byte cannot be read.
        {"process memory",
         "/proc/self/mem",
         {"cannot read the tuning file: Input/output error", "m_xmlDoc.LoadFile failed", kLoadConfigFailed}},
        {"one byte above the size limit",
         oversized.Path(),
         {tooLarge.c_str(), "m_xmlDoc.LoadFile failed", kLoadConfigFailed}},
    };
    for (const FailCase& fc : cases) {
        {
            // A new context with built-in values for each case and no load yet, so nothing from an
            // earlier failure can hide a change.
            LoadedParams p("", QAE_LOAD_FULL, false);
            // Starts after the context is built, so only the records of the call under test are
            // collected.
            LogCapture cap;
            EXPECT_EQ(LoadParameters(p.Ctx(), fc.path.c_str(), QAE_LOAD_FULL), RET_ERR) << fc.what;
            std::vector<std::string> errors;
            for (const auto& rec : cap.Records()) {
                // Warnings and lower levels are left out, since the table lists errors only.
                if (rec.level == LOG_ERROR_LEVEL) {
                    errors.push_back(rec.text);
                }
            }
            EXPECT_TRUE(RecordsMatch(errors, fc.errors)) << fc.what << ": " << ::testing::PrintToString(errors);
            // One scalar, one list cell and AlgoTagNum stand for the whole set. 16 is the built-in
            // value, so the clamp to 15 was not reached either.
            EXPECT_EQ(p.Ctx().ProductName, 0) << fc.what;
            EXPECT_EQ(p.Ctx().LvList[14], -40) << fc.what;
            EXPECT_EQ(p.Ctx().AlgoTagNum, 16) << fc.what;
        }
        // A second capture, after the first has gone out of scope, so the counts below belong to
        // the init call alone.
        LogCapture cap;
        EXPECT_EQ(InitQelvoAEAlgo(fc.path.c_str()), RET_ERR) << fc.what;
        // A failed init must leave no half-built global context; the simple entry below is then
        // tried from the same empty state.
        EXPECT_EQ(g_pQelvoAe, nullptr) << fc.what;
        EXPECT_EQ(cap.Count("run func fail", LOG_ERROR_LEVEL), 1) << fc.what;
        EXPECT_EQ(cap.Count("QelvoAe init failed", LOG_ERROR_LEVEL), 1) << fc.what;
        EXPECT_EQ(InitQelvoAeSimple(fc.path.c_str()), RET_ERR) << fc.what;
        EXPECT_EQ(g_pQelvoAe, nullptr) << fc.what;
    }
}

TEST(ParametersTest, FileAtTheSizeLimitLoads)
{
    // Exactly MAX_FILE_BYTES must be accepted, so the limit is inclusive.
    TempTuningFile atLimit(PaddedTuning(XmlConfig::MAX_FILE_BYTES));
    LoadedParams p("", QAE_LOAD_FULL, false);
    EXPECT_EQ(LoadParameters(p.Ctx(), atLimit.Path(), QAE_LOAD_FULL), RET_OK);
    EXPECT_EQ(p.Ctx().ProductName, 230101);
}

TEST(ParametersTest, NonCanonicalPathIsResolved)
{
    TempTuningFile file("<AEConfig><Global><CameraID>5</CameraID></Global></AEConfig>");
    // Keeps only the file name after the last slash and puts a roundabout form of /tmp in front.
    // This relies on TempTuningFile placing its file directly in /tmp.
    const std::string indirect = std::string("/tmp/../tmp/./") + (std::strrchr(file.Path(), '/') + 1);
    LoadedParams p("", QAE_LOAD_FULL, false);
    ASSERT_EQ(LoadParameters(p.Ctx(), indirect.c_str(), QAE_LOAD_FULL), RET_OK);
    EXPECT_EQ(p.Ctx().CameraID, 5);
}

// ---- the loader's visitor ----

struct Visit {
    // The record holds copies, and the element only as present or absent, so it can be read after
    // the load has returned.
    std::string path;
    // The flat position in the member where the values of this look-up begin: row 2 of a table
    // with 7 columns starts at 14.
    int32_t first;
    int32_t index;
    bool element;
    // Line of the element in the XML text, 0 if there is no element.
    int32_t line;
    // True only if at least one value was stored. An element with unreadable text is present but
    // not found.
    bool found;
    int32_t stored;
};

// Everything one load reported: the look-ups in order, the number of calls about the document, and
// the outcome of the last such call.
struct Visits {
    std::vector<Visit> all;
    int opened = 0;
    bool loaded = false;

    // Returns the first match, or null if the path was never looked up. The pointer leads into
    // `all` and is invalid once another visit is added.
    const Visit* Find(const std::string& path) const
    {
        for (const Visit& v : all) {
            if (v.path == path) {
                return &v;
            }
        }
        return nullptr;
    }
};

LoadVisitor Recorder(Visits& visits)
{
    // The lambdas capture nothing and reach the record through the user pointer. The Visits object
    // must therefore live until the load has ended.
    return {[](void* user, const KeyVisit& v) {
                static_cast<Visits*>(user)->all.push_back(
                    {v.path, v.first, v.index, v.element != nullptr, v.line, v.found, v.stored});
            },
            [](void* user, XmlConfig&, bool loaded) {
                static_cast<Visits*>(user)->opened += 1;
                static_cast<Visits*>(user)->loaded = loaded;
            },
            &visits};
}

// The visitor is told of every look-up of a full load, with the element, its line and the values
// stored; the parameter set is the one a quiet load leaves.
TEST(ParametersTest, LoaderTellsItsVisitorOfEveryLookUp)
{
    const std::string xml = "<AEConfig>\n<Global>\n<CameraID>7</CameraID>\n<ProductName>abc</ProductName>\n"
                            "</Global>\n<AIRAWControl>\n<RHDROverExpoScaleShort>0 60 120</RHDROverExpoScaleShort>\n"
                            "<RHDRshortExpoEvTab2>1 2 x 4</RHDRshortExpoEvTab2>\n</AIRAWControl>\n"
                            "<SuperNight><AlgoTagNum>4</AlgoTagNum></SuperNight>\n</AEConfig>\n";
    TempTuningFile file(xml);
    const auto context = std::make_unique<QelvoAe>();
    QelvoAe& visited = *context;
    // LoadParameterFile is called directly here, so the test puts the built-in values in first, as
    // the quiet load gets them too.
    WriteParameterBuiltins(visited);
    Visits visits;
    ASSERT_EQ(LoadParameterFile(visited, file.Path(), QAE_LOAD_FULL, Recorder(visits)), RET_OK);
    EXPECT_EQ(visits.opened, 1);
    EXPECT_TRUE(visits.loaded);

    size_t lookUps = 0;
    size_t n = 0;
    const ParamSection* sections = GetParamSections(n);
    for (size_t s = 0; s < n; ++s) {
        for (size_t k = 0; k < sections[s].keyCount; ++k) {
            const ParamKey& key = sections[s].keys[k];
            const bool numbered = key.kind == ParamKind::TABLE_ROWS || key.kind == ParamKind::INDEXED;
            // Numbered keys cause one look-up per number, other keys one each. The counted table
            // is looked up only as often as AlgoTagNum says, so the 4 is tied to the value in the
            // XML above.
            lookUps += key.kind == ParamKind::COUNTED_ROWS ? 4 : (numbered ? key.held : 1);
        }
    }
    // An exact total, so a look-up that is skipped or reported twice is noticed even if its path
    // is not among the cases below.
    EXPECT_EQ(visits.all.size(), lookUps) << "AlgoTagNum 4: four FrameOrderTab rows are looked up";

    const struct {
        const char* path;
        int32_t line; // 0: no element
        int32_t stored;
        int32_t first;
    } cases[] = {
        {"/AEConfig/Global/CameraID", 3, 1, 0},
        {"/AEConfig/Global/ProductName", 4, 0, 0}, // no number: the default stays
        {"/AEConfig/Global/isOpenAwb", 0, 0, 0},
        {"/AEConfig/AIRAWControl/RHDROverExpoScaleShort", 7, 3, 0},
        {"/AEConfig/AIRAWControl/RHDRshortExpoEvTab2", 8, 3, 14}, // 'x' stores a 0 and ends the row
        {"/AEConfig/AIRAWControl/RHDRshortExpoEvTab3", 0, 0, 21},
        {"/AEConfig/RHDRControl/RHDRISOTable50HZ19", 0, 0, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Visit* v = visits.Find(c.path);
        // Fatal because v is dereferenced in the checks that follow.
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->element, c.line != 0);
        EXPECT_EQ(v->line, c.line);
        EXPECT_EQ(v->stored, c.stored);
        EXPECT_EQ(v->found, c.stored > 0);
        // Row 2 of seven columns starts at 14 and row 3 at 21; for a numbered single value the
        // position is the number itself, 19.
        EXPECT_EQ(v->first, c.first);
    }

    // Loads the same text without this recorder; comparing all members shows that being observed
    // does not change the result.
    LoadedParams quiet(xml);
    ASSERT_EQ(quiet.Result(), RET_OK);
    for (size_t s = 0; s < n; ++s) {
        for (size_t k = 0; k < sections[s].keyCount; ++k) {
            EXPECT_EQ(MemberValues(visited, sections[s].keys[k]), MemberValues(quiet.Ctx(), sections[s].keys[k]))
                << sections[s].keys[k].name;
        }
    }

    // A new record, so the counts of the first load do not mix in. The context can be reused
    // because its values are no longer compared.
    Visits refused;
    TempTuningFile broken("<AEConfig><Global></AEConfig>");
    EXPECT_EQ(LoadParameterFile(visited, broken.Path(), QAE_LOAD_FULL, Recorder(refused)), RET_ERR);
    EXPECT_EQ(refused.opened, 1) << "told of the refused document too";
    EXPECT_FALSE(refused.loaded);
    // A refused document is reported once and no key is looked up after that.
    EXPECT_TRUE(refused.all.empty());
}

// ---- the checked-in tuning reference ----

const std::string kDocsPath = std::string(QAE_SOURCE_DIR) + "/docs/tuning-keys.md";
// QAE_SOURCE_DIR is supplied by the build, so the tests read the source tree whatever directory
// they run in.
const std::string kExamplePath = std::string(QAE_SOURCE_DIR) + "/examples/tuning/default.xml";
const std::string kSchemaPath = std::string(QAE_SOURCE_DIR) + "/docs/qelvoae-tuning.xsd";
// Added to a failed comparison to tell the reader how to bring the checked-in files up to date.
const char* const kRegenerate = "regenerate with: cmake --build <dir> --target tuning_docs";

TEST(ParametersTest, ExampleTuningFileEqualsAnEmptyConfig)
{
    Snapshot empty;
    {
        LocalContext ctx;
        ASSERT_TRUE(ctx.Ok());
        empty = TakeSnapshot(ctx.Ctx());
    }
    const std::string example = ReadFile(kExamplePath);
    // ReadFile gives an empty string for a missing file. Stopping here names the path, where a
    // later failure would only show differing values.
    ASSERT_FALSE(example.empty()) << kExamplePath;
    // Starts after the first context, whose empty config warns about each list, so only the
    // example's load is counted.
    LogCapture cap;
    LocalContext ctx(example);
    ASSERT_TRUE(ctx.Ok());
    // No warning means the example gives a value for every list held in one element.
    EXPECT_EQ(cap.Count(kListMissing), 0);
    EXPECT_EQ(TakeSnapshot(ctx.Ctx()), empty);
}

TEST(ParametersTest, CheckedInReferenceIsCurrent)
{
    // The whole text is compared, so even a changed description or blank makes the checked-in file
    // count as out of date.
    EXPECT_EQ(ReadFile(kDocsPath), tuning_reference::TuningKeysMarkdown()) << kRegenerate;
    LoadedParams p("<AEConfig/>");
    ASSERT_EQ(p.Result(), RET_OK);
    // LoadedParams does not build the exposure tables, but the generated example is written from a
    // context that has them. Without this call the comparison below would use different values.
    ASSERT_EQ(SetRHDRExpoTable(p.Ctx()), RET_OK);
    EXPECT_EQ(ReadFile(kExamplePath), tuning_reference::TuningFileXml(p.Ctx())) << kRegenerate;
    EXPECT_EQ(ReadFile(kSchemaPath), tuning_reference::TuningSchemaXsd()) << kRegenerate;
}

// The reference lists every key once, with its count and default.
TEST(ParametersTest, KeyListCoversEveryKey)
{
    const std::string md = tuning_reference::TuningKeysMarkdown();
    // Collects the names over all sections, so the same name in two sections counts as a
    // duplicate. TakeSnapshot depends on this.
    std::set<std::string> seen;
    size_t n = 0;
    const ParamSection* sections = GetParamSections(n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < sections[i].keyCount; ++j) {
            const std::string name = sections[i].keys[j].name;
            EXPECT_TRUE(seen.insert(name).second) << "duplicate key " << name;
            EXPECT_GT(std::strlen(sections[i].keys[j].desc), 0u) << name << " has no description";
            EXPECT_NE(md.find("`" + std::string(sections[i].path) + name), std::string::npos) << name;
        }
    }
    // Whole rows are searched for, which fixes the column order: path, type, count, default
    // values.
    EXPECT_NE(md.find("| `/AEConfig/BaseAE/LvList` | I | 15 | 100 90 80 70 60 50 40 30 20 10 0 -10 -20 -30 -40 |"),
              std::string::npos);
    // The count column shows the 9 values that are read, with the 20 the member holds beside it.
    EXPECT_NE(md.find("| `/AEConfig/AIRAWControl/RHDRISOTable50HZExtraLong` | I | 9 (member holds 20) | none (0) |"),
              std::string::npos);
    EXPECT_NE(md.find("| `/AEConfig/SuperNight/SNightPreEllipGainTab` | F | 6 | 1.75 1.75 1.75 1.75 1.75 1.75 |"),
              std::string::npos);
    // A file without AlgoTagNum gets the loader's 60000 clamped to 15, which the example file holds.
    EXPECT_NE(md.find("| `/AEConfig/SuperNight/AlgoTagNum` | I | 1 | 15 (missing key:"), std::string::npos);
}

} // namespace

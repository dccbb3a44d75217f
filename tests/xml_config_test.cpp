// The tuning-file reader: path lookup, the scalar and list getters, loading failures.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "XmlConfig.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

// Passed to LogCapture::Count as the level, so the load-failure tests count records of this level
// rather than matching on the text alone.
constexpr int LOG_ERROR_LEVEL = 6;

// A reader loaded from `xml` through a temporary file.
class LoadedReader {
public:
    // The outcome is stored instead of asserted because a gtest ASSERT cannot be used in a
    // constructor. Each test therefore checks Loaded() before trusting what the getters return.
    explicit LoadedReader(const std::string& xml) : file_(xml)
    {
        loaded_ = reader_.LoadConfig(file_.Path());
    }
    bool Loaded() const
    {
        return loaded_;
    }
    XmlConfig& Get()
    {
        return reader_;
    }

private:
    // Declared before the reader so that the file exists when the constructor body loads it.
    // Members are destroyed in reverse order, so the file also outlives the reader.
    TempTuningFile file_;
    XmlConfig reader_;
    bool loaded_ = false;
};

// The body is pasted in unescaped, so markup in it becomes child elements of Global and malformed
// markup would make the load fail.
std::string InGlobal(const std::string& body)
{
    return "<AEConfig><Global>" + body + "</Global></AEConfig>";
}

struct IntCase {
    const char* what;
    std::string xml;
    const char* path;
    // No case has -5 as its element text, so a result of -5 can only be the fallback.
    int32_t expected; // default is -5
};

TEST(XmlConfigTest, GetIntegerFollowsPathAndText)
{
    // The cases fall into two groups: how the text is scanned and how the path is walked. The scan
    // skips leading spaces and stops at the first character that cannot continue an integer, so
    // "12.5" gives 12, while text without any digits gives the default. The walk commits to the
    // first element matching each path step: when the first Global has no CameraID, the value 3 in
    // the second Global is not reached and the default comes back.
    const std::vector<IntCase> cases = {
        {"plain value", InGlobal("<CameraID>3</CameraID>"), "/AEConfig/Global/CameraID", 3},
        {"spaces around", InGlobal("<CameraID>  7  </CameraID>"), "/AEConfig/Global/CameraID", 7},
        {"trailing junk ignored", InGlobal("<CameraID>7abc</CameraID>"), "/AEConfig/Global/CameraID", 7},
        {"fraction truncated by the scan", InGlobal("<CameraID>12.5</CameraID>"), "/AEConfig/Global/CameraID", 12},
        {"negative", InGlobal("<CameraID>-42</CameraID>"), "/AEConfig/Global/CameraID", -42},
        {"not a number", InGlobal("<CameraID>abc</CameraID>"), "/AEConfig/Global/CameraID", -5},
        {"sign only", InGlobal("<CameraID>-</CameraID>"), "/AEConfig/Global/CameraID", -5},
        {"empty element", InGlobal("<CameraID></CameraID>"), "/AEConfig/Global/CameraID", -5},
        {"self-closed element", InGlobal("<CameraID/>"), "/AEConfig/Global/CameraID", -5},
        {"white space only", InGlobal("<CameraID>   </CameraID>"), "/AEConfig/Global/CameraID", -5},
        {"above int32 saturates", InGlobal("<CameraID>99999999999</CameraID>"), "/AEConfig/Global/CameraID", INT32_MAX},
        {"below int32 saturates", InGlobal("<CameraID>-99999999999</CameraID>"), "/AEConfig/Global/CameraID",
         INT32_MIN},
        {"root named differently", "<Config><Global><CameraID>3</CameraID></Global></Config>",
         "/AEConfig/Global/CameraID", -5},
        {"later top-level sibling of the root matches",
         "<Other/><AEConfig><Global><CameraID>4</CameraID></Global></AEConfig>", "/AEConfig/Global/CameraID", 4},
        {"first Global lacks the key: no backtracking",
         "<AEConfig><Global><ProductName>1</ProductName></Global><Global><CameraID>3</CameraID></Global></AEConfig>",
         "/AEConfig/Global/CameraID", -5},
        {"first of two namesakes wins", InGlobal("<CameraID>1</CameraID><CameraID>2</CameraID>"),
         "/AEConfig/Global/CameraID", 1},
        {"names compare case-sensitively", InGlobal("<CameraID>3</CameraID>"), "/AEConfig/Global/cameraid", -5},
        {"comments and attributes do not matter",
         "<AEConfig><!-- c --><Global mode='x'><!-- d --><CameraID unit='id'>9</CameraID></Global></AEConfig>",
         "/AEConfig/Global/CameraID", 9},
        {"path without leading slash", InGlobal("<CameraID>3</CameraID>"), "AEConfig/Global/CameraID", -5},
        {"double slash", InGlobal("<CameraID>3</CameraID>"), "/AEConfig//Global/CameraID", -5},
        {"trailing slash", InGlobal("<CameraID>3</CameraID>"), "/AEConfig/Global/CameraID/", -5},
        {"slash alone", "<AEConfig>3</AEConfig>", "/", -5},
        {"root itself", "<AEConfig>3</AEConfig>", "/AEConfig", 3},
        {"deeper than the document", InGlobal("<CameraID>3</CameraID>"), "/AEConfig/Global/CameraID/Sub", -5},
        {"section missing", "<AEConfig/>", "/AEConfig/Global/CameraID", -5},
    };
    // A fresh reader per case keeps documents from influencing each other. A failed load ends the
    // whole test, while a wrong value is reported and the loop goes on.
    for (const auto& c : cases) {
        LoadedReader r(c.xml);
        ASSERT_TRUE(r.Loaded()) << c.what;
        EXPECT_EQ(r.Get().GetInteger(c.path, -5), c.expected) << c.what;
    }
}

TEST(XmlConfigTest, LookupPathLengthLimit)
{
    // "/AEConfig/" is 10 characters; the element name makes up the rest of the path.
    for (const size_t pathLength : {255u, 256u, 257u}) {
        // For a path of 255 characters the name is 245 letters long. The element is present in
        // every document, so only the length of the path can make a lookup fail.
        const std::string name(pathLength - 10, 'k');
        LoadedReader r("<AEConfig><" + name + ">8</" + name + "></AEConfig>");
        ASSERT_TRUE(r.Loaded());
        const std::string path = "/AEConfig/" + name;
        ASSERT_EQ(path.size(), pathLength);
        // 255 characters is the longest path that is looked up. From 256 on, SearchNode answers
        // null and GetInteger falls back to its default, although the element exists.
        EXPECT_EQ(r.Get().SearchNode(path.c_str()) != nullptr, pathLength == 255) << pathLength;
        EXPECT_EQ(r.Get().GetInteger(path.c_str(), -1), pathLength == 255 ? 8 : -1) << pathLength;
    }
}

TEST(XmlConfigTest, GetFloatAndGetString)
{
    // B carries a leading space and a trailing letter on purpose: GetFloat skips the one and stops
    // at the other, while GetString hands back the text untouched.
    LoadedReader r(InGlobal("<A>1.5</A><B> 2.25x</B><C>abc</C><D></D><E>-1e2</E>"));
    ASSERT_TRUE(r.Loaded());
    XmlConfig& x = r.Get();
    EXPECT_FLOAT_EQ(x.GetFloat("/AEConfig/Global/A", 9.0f), 1.5f);
    EXPECT_FLOAT_EQ(x.GetFloat("/AEConfig/Global/B", 9.0f), 2.25f);
    EXPECT_FLOAT_EQ(x.GetFloat("/AEConfig/Global/C", 9.0f), 9.0f);
    EXPECT_FLOAT_EQ(x.GetFloat("/AEConfig/Global/D", 9.0f), 9.0f);
    EXPECT_FLOAT_EQ(x.GetFloat("/AEConfig/Global/E", 9.0f), -100.0f);
    EXPECT_FLOAT_EQ(x.GetFloat("/AEConfig/Global/Missing", 9.0f), 9.0f);

    EXPECT_STREQ(x.GetString("/AEConfig/Global/B", "dflt"), " 2.25x");
    EXPECT_STREQ(x.GetString("/AEConfig/Global/Missing", "dflt"), "dflt");
    // An element that is present but empty yields null, not the default; only a missing element
    // yields the default. Callers have to allow for null even when they pass a default.
    EXPECT_EQ(x.GetString("/AEConfig/Global/D", "dflt"), nullptr);
}

struct IntListCase {
    const char* what;
    const char* text; // null: element absent
    int32_t count;
    // Tells whether the element had text to read, not whether count values were stored: "1 x 3"
    // still gives true.
    bool result;
    // Its size also sets the size of the destination, so it must be no smaller than a positive
    // count.
    std::vector<int32_t> expected; // destination preset to 7 in every entry
};

TEST(XmlConfigTest, GetVectorIntUsesStreamExtraction)
{
    // The values follow the rules of operator>> for int. A token that cannot be parsed stores 0
    // and puts the stream in a failed state, so in "1 x 3" the 3 is never read. In "1.5 2" the
    // first read takes 1 and the second fails on ".5", giving 1, 0. An out-of-range number stores
    // the nearest limit and also stops the reading. Simply running out of text leaves the
    // remaining entries alone.
    const std::vector<IntListCase> cases = {
        {"short list keeps the rest", "1 2 3", 9, true, {1, 2, 3, 7, 7, 7, 7, 7, 7}},
        {"bad token stores 0 and stops", "1 x 3", 6, true, {1, 0, 7, 7, 7, 7}},
        {"tabs and line breaks separate", "1\t2\n 3", 4, true, {1, 2, 3, 7}},
        {"longer text than count", "1 2 3 4", 2, true, {1, 2, 7, 7}},
        {"fraction stops the reading", "1.5 2", 3, true, {1, 0, 7}},
        {"too large stores the maximum and stops", "5 99999999999 6", 4, true, {5, INT32_MAX, 7, 7}},
        {"too small stores the minimum", "-99999999999 6", 2, true, {INT32_MIN, 7}},
        {"count 0 stores nothing", "1 2", 0, true, {7, 7}},
        {"negative count stores nothing", "1 2", -3, true, {7, 7}},
        {"missing element", nullptr, 3, false, {7, 7, 7}},
        {"empty element", "", 3, false, {7, 7, 7}},
    };
    for (const auto& c : cases) {
        // A null text leaves the element out altogether, while an empty text produces an L element
        // with nothing in it, so the two failures are tested separately.
        const std::string body = c.text == nullptr ? "" : std::string("<L>") + c.text + "</L>";
        LoadedReader r(InGlobal(body));
        ASSERT_TRUE(r.Loaded()) << c.what;
        // Entries beyond count keep the preset 7, which exposes any write past the requested
        // number.
        std::vector<int32_t> values(c.expected.size(), 7);
        EXPECT_EQ(r.Get().GetVectorInt("/AEConfig/Global/L", values.data(), c.count), c.result) << c.what;
        EXPECT_EQ(values, c.expected) << c.what;
    }
}

TEST(XmlConfigTest, GetVectorIntReadsAtMost255Values)
{
    std::string text;
    // The text holds more numbers than the reader takes, so the cap and not the end of the text
    // ends the reading.
    for (int i = 1; i <= 300; ++i) {
        text += std::to_string(i) + " ";
    }
    LoadedReader r(InGlobal("<L>" + text + "</L>"));
    ASSERT_TRUE(r.Loaded());
    std::vector<int32_t> values(300, -1);
    EXPECT_TRUE(r.Get().GetVectorInt("/AEConfig/Global/L", values.data(), 300));
    for (int i = 0; i < 300; ++i) {
        // Index 254 holds 255, the last value read; index 255 onward keeps the preset -1. The call
        // still returns true, so a caller gets no sign that the list was cut.
        EXPECT_EQ(values[i], i < 255 ? i + 1 : -1) << i;
    }
}

TEST(XmlConfigTest, GetVectorFloatUsesStreamExtraction)
{
    // In H the token "abc" stores 0 and ends the reading, so the 2 after it never arrives and the
    // last two entries keep their preset.
    LoadedReader r(InGlobal("<G>1.5 2.0</G><H>0.5 abc 2</H><E></E>"));
    ASSERT_TRUE(r.Loaded());
    std::vector<float> g(6, 1.0f);
    EXPECT_TRUE(r.Get().GetVectorFloat("/AEConfig/Global/G", g.data(), 6));
    EXPECT_EQ(g, (std::vector<float>{1.5f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f}));

    std::vector<float> h(4, 1.0f);
    EXPECT_TRUE(r.Get().GetVectorFloat("/AEConfig/Global/H", h.data(), 4));
    EXPECT_EQ(h, (std::vector<float>{0.5f, 0.0f, 1.0f, 1.0f}));

    std::vector<float> e(2, 1.0f);
    EXPECT_FALSE(r.Get().GetVectorFloat("/AEConfig/Global/E", e.data(), 2));
    EXPECT_FALSE(r.Get().GetVectorFloat("/AEConfig/Global/Missing", e.data(), 2));
    EXPECT_EQ(e, (std::vector<float>{1.0f, 1.0f}));
}

TEST(XmlConfigTest, GetVectorLengthCountsTokens)
{
    // A run of white space counts as one separator, and tokens need not be numbers: "a b" has
    // length 2. A length is therefore no promise that GetVectorInt can read that many values.
    LoadedReader r(InGlobal("<A>1  2\n3</A><B>a b</B><E></E>"));
    ASSERT_TRUE(r.Loaded());
    struct Case {
        const char* path;
        bool result;
        int32_t length;
    };
    for (const Case& c : {Case{"/AEConfig/Global/A", true, 3}, Case{"/AEConfig/Global/B", true, 2},
                          Case{"/AEConfig/Global/E", false, 0}, Case{"/AEConfig/Global/Missing", false, 0}}) {
        // Preset to a value no case expects, which proves that the length is set to 0 on failure
        // too, not left as it was.
        int32_t length = 99;
        EXPECT_EQ(r.Get().GetVectorLength(c.path, length), c.result) << c.path;
        EXPECT_EQ(length, c.length) << c.path;
    }
}

struct LoadFailure {
    const char* what;
    std::string content;
    const char* message; // error logged, or null for none
};

TEST(XmlConfigTest, LoadFailuresAnswerNothing)
{
    const std::vector<LoadFailure> cases = {
        {"not well-formed", "<AEConfig><Global>", "m_xmlDoc.LoadFile failed"},
        {"not XML at all", "CameraID = 3", "m_xmlDoc.LoadFile failed"},
        {"empty file", "", "m_xmlDoc.LoadFile failed"},
        {"declaration without a root element", "<?xml version=\"1.0\"?><!-- nothing -->", "m_cMainNode == nullptr"},
    };
    for (const auto& c : cases) {
        LogCapture cap;
        TempTuningFile file(c.content);
        XmlConfig x;
        EXPECT_FALSE(x.LoadConfig(file.Path())) << c.what;
        EXPECT_EQ(cap.Count(c.message, LOG_ERROR_LEVEL), 1) << c.what;
        EXPECT_EQ(x.SearchNode("/AEConfig"), nullptr) << c.what;
    }

    LogCapture cap;
    XmlConfig missing;
    EXPECT_FALSE(missing.LoadConfig("/nonexistent/dir/tuning.xml"));
    EXPECT_EQ(cap.Count("cannot open the tuning file: No such file or directory", LOG_ERROR_LEVEL), 1);
    EXPECT_EQ(cap.Count("m_xmlDoc.LoadFile failed", LOG_ERROR_LEVEL), 1);
    // The system's reason comes first, and nothing else is said.
    ASSERT_EQ(cap.Records().size(), 2u);
    EXPECT_EQ(cap.Records()[0].text, "cannot open the tuning file: No such file or directory");
    EXPECT_EQ(missing.GetInteger("/AEConfig", 11), 11);

    // A path of 256 characters is refused before any file access, silently.
    cap.Clear();
    const std::string longPath = "/tmp/" + std::string(251, 'p');
    ASSERT_EQ(longPath.size(), 256u);
    XmlConfig tooLong;
    EXPECT_FALSE(tooLong.LoadConfig(longPath.c_str()));
    EXPECT_TRUE(cap.Records().empty());
}

// The reader reads a file of up to 32 KiB into room of its own that its index takes over once the
// document is parsed, and a larger one into the heap. Either way the document keeps nothing of
// that room: the values at both ends of the file read back after the index has been built over it.
TEST(XmlConfigTest, FilesAroundTheReadersOwnRoomLoadAlike)
{
    constexpr size_t kRoom = 32 * 1024;
    const std::string head = "<AEConfig><Global><CameraID>3</CameraID><List>1 2 3</List><!-- ";
    const std::string tail = " --><ProductName>230101</ProductName></Global></AEConfig>";
    for (const size_t size : {kRoom - 2, kRoom - 1, kRoom, kRoom + 1, 3 * kRoom}) {
        TempTuningFile file(head + std::string(size - head.size() - tail.size(), 'x') + tail);
        XmlConfig x;
        ASSERT_TRUE(x.LoadConfig(file.Path())) << size;
        EXPECT_EQ(x.GetInteger("/AEConfig/Global/CameraID", 0), 3) << size;
        EXPECT_EQ(x.GetInteger("/AEConfig/Global/ProductName", 0), 230101) << size;
        int32_t values[3] = {};
        ASSERT_TRUE(x.GetVectorInt("/AEConfig/Global/List", values, 3)) << size;
        EXPECT_EQ(values[2], 3) << size;
    }
}

TEST(XmlConfigTest, FailedReloadForgetsTheEarlierDocument)
{
    TempTuningFile good(InGlobal("<CameraID>3</CameraID>"));
    TempTuningFile bad("<AEConfig>");
    XmlConfig x;
    ASSERT_TRUE(x.LoadConfig(good.Path()));
    // Shows that the first load took effect; without it, the default read after the second load
    // would prove nothing.
    ASSERT_EQ(x.GetInteger("/AEConfig/Global/CameraID", 0), 3);
    EXPECT_FALSE(x.LoadConfig(bad.Path()));
    EXPECT_EQ(x.GetInteger("/AEConfig/Global/CameraID", 0), 0);
    // The list getter must lose the old document as well, and must leave the destination untouched
    // when it returns false.
    int32_t values[1] = {5};
    EXPECT_FALSE(x.GetVectorInt("/AEConfig/Global/CameraID", values, 1));
    EXPECT_EQ(values[0], 5);
}

TEST(XmlConfigTest, UnloadedReaderFindsNothing)
{
    XmlConfig x;
    EXPECT_EQ(x.SearchNode("/AEConfig"), nullptr);
    // A null path is accepted on a reader without a document.
    EXPECT_EQ(x.SearchNode(nullptr), nullptr);
    EXPECT_EQ(x.GetInteger("/AEConfig/Global/CameraID", 4), 4);
    EXPECT_STREQ(x.GetString("/AEConfig", "d"), "d");
    int32_t length = 3;
    EXPECT_FALSE(x.GetVectorLength("/AEConfig", length));
    // The length is reset to 0 even though nothing was ever loaded.
    EXPECT_EQ(length, 0);
}

} // namespace

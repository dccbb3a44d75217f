// The tuning reader and the parameter load against the reader they replaced: a path walk from
// the root for every key, keys built with sprintf_s, lists read through string streams. That
// reader is kept here, and only here, as the reference: for every file of a table of tricky
// tuning files, and for seeded random ones, both loads must leave every parameter and every log
// record the same.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "QelvoAeParameters.h"
#include "QelvoAeParamTable.h"
#include "XmlConfig.h"
#include "bounded.h"
#include "context_fixture.h"
#include "log_capture.h"
#include "ohos_log.h"

namespace {

using namespace bounded;

// ------------------------------------------------------------------ the reference reader

class ReferenceXmlConfig {
public:
    // Bounds file paths and key paths alike, terminator included, so 255 characters is the longest
    // path that fits.
    static constexpr int32_t PATH_SIZE = 256;
    // Upper limit on the values taken from one list, however many the caller asks for: a count of
    // 300 fills at most 255 entries.
    static constexpr int32_t MAX_LIST_VALUES = 255;

    ReferenceXmlConfig()
    {
        (void)memset_s(m_filePath, sizeof(m_filePath), 0, sizeof(m_filePath));
    }

    // Parses the file and keeps its root as the starting point for every lookup. Once parsing has
    // been tried, a failure leaves the root null, so later lookups find nothing and the getters
    // answer with their defaults.
    bool LoadConfig(const char* filePath)
    {
        if (filePath == nullptr || std::strlen(filePath) >= static_cast<size_t>(PATH_SIZE)) {
            return false;
        }
        // The root belongs to the document, and loading a new file frees the old nodes. Dropping
        // the pointer first keeps a failed load from leaving it dangling.
        m_cMainNode = nullptr;
        if (m_xmlDoc.LoadFile(filePath) != tinyxml2::XML_SUCCESS) {
            QAE_LOGE("m_xmlDoc.LoadFile failed");
            return false;
        }
        m_cMainNode = m_xmlDoc.RootElement();
        if (m_cMainNode == nullptr) {
            (void)memset_s(m_filePath, sizeof(m_filePath), 0, sizeof(m_filePath));
            QAE_LOGE("m_cMainNode == nullptr");
            return false;
        }
        if (strcpy_s(m_filePath, sizeof(m_filePath), filePath) != EOK) {
            m_cMainNode = nullptr;
            QAE_LOGE("strcpy_s err");
            return false;
        }
        return true;
    }

    // Walks the path one name at a time: "/AEConfig/Global/CameraID" is matched against the root,
    // then its children, then theirs. At each level the first element with the right name is taken
    // and the walk does not come back, so a key that sits only in a second Global element is not
    // found.
    tinyxml2::XMLElement* SearchNode(const char* path)
    {
        if (path == nullptr || std::strlen(path) > static_cast<size_t>(PATH_SIZE) || path[0] != '/') {
            return nullptr;
        }
        // A private copy, because the walk cuts the path into names by writing terminators over
        // its slashes.
        char buffer[PATH_SIZE];
        if (strncpy_s(buffer, sizeof(buffer), path, sizeof(buffer)) != EOK) {
            return nullptr;
        }
        char* segment = buffer + 1;
        // The root itself is the first candidate for the first name, and its later siblings come
        // after it, so a top-level AEConfig that follows another element can still match.
        tinyxml2::XMLElement* element = m_cMainNode;
        while (element != nullptr) {
            char* slash = std::strchr(segment, '/');
            if (slash != nullptr) {
                *slash = '\0';
            }
            // Names are compared with case. An empty name, as in "/", "//S" or a trailing slash,
            // equals no element name, so such paths run off the siblings and end in null.
            while (element != nullptr && std::strcmp(segment, element->Name()) != 0) {
                element = element->NextSiblingElement(nullptr);
            }
            // Either this was the last name, and element is the answer, or nothing matched at this
            // level and element is null.
            if (slash == nullptr || element == nullptr) {
                break;
            }
            segment = slash + 1;
            // An element without child elements gives null here, which ends the loop and reports
            // the longer path as missing.
            element = element->FirstChildElement(nullptr);
        }
        return element;
    }

    // Reads a leading decimal integer and ignores what follows it: "12.5" gives 12, "1e3" gives 1
    // and "0x10" gives 0. A missing element, one without text, or a text with no leading number
    // gives the default.
    int32_t GetInteger(const char* path, int32_t defaultValue)
    {
        const char* text = FindText(path);
        if (text == nullptr) {
            return defaultValue;
        }
        char* end = nullptr;
        // Parsing goes through the wider type so that an overflow saturates instead of wrapping:
        // "99999999999" fits here and is then limited to 2147483647, while longer numbers already
        // stop at the limits of long long.
        const long long wide = std::strtoll(text, &end, 10);
        if (end == text) {
            return defaultValue;
        }
        constexpr long long lo = std::numeric_limits<int32_t>::min();
        constexpr long long hi = std::numeric_limits<int32_t>::max();
        return static_cast<int32_t>(wide < lo ? lo : (wide > hi ? hi : wide));
    }

    // Unlike GetInteger, this takes the whole float syntax of the scanf family, so "1e3" gives
    // 1000.
    float GetFloat(const char* path, float defaultValue)
    {
        const char* text = FindText(path);
        if (text == nullptr) {
            return defaultValue;
        }
        // Seeded with the default because a text such as "abc" converts nothing and returns 0, not
        // a negative number, which leaves this value as it is. Only a text that ends before any
        // conversion takes the branch below.
        float value = defaultValue;
        if (sscanf_s(text, "%f", &value) < 0) {
            return defaultValue;
        }
        return value;
    }

    // The default stands for a missing element only. An element that exists but has no text gives
    // null, so callers must handle both. A text that is found belongs to the document and lives no
    // longer than it.
    const char* GetString(const char* path, const char* defaultValue)
    {
        const tinyxml2::XMLElement* element = SearchNode(path);
        return element == nullptr ? defaultValue : element->GetText();
    }

    // Fills values from a blank-separated list with the rules of stream extraction. A list that is
    // too short leaves the remaining entries as they were. A bad token stores 0 and stops the
    // reading: "1 x 3" gives 1, 0 and an untouched third entry. An overflow stores the nearest
    // limit and stops as well. The result says only that there was a text, not that every value
    // was read.
    template <typename T> bool GetVector(const char* path, T* values, int32_t count)
    {
        const char* text = FindText(path);
        if (text == nullptr) {
            return false;
        }
        std::istringstream stream{std::string(text)};
        // A count of zero or less runs no iteration, and the call still returns true if the text
        // exists.
        const int32_t n = count >= MAX_LIST_VALUES ? MAX_LIST_VALUES : count;
        for (int32_t i = 0; i < n; ++i) {
            // Once the stream has failed, further extractions do nothing, so the loop can run on
            // without a check and leave the later entries alone.
            stream >> values[i];
        }
        return true;
    }

    // Counts blank-separated tokens without asking whether they are numbers: "1 x 3" has length 3,
    // although GetVector stops at its second token.
    bool GetVectorLength(const char* path, int32_t& length)
    {
        // Cleared before the lookup, so a caller that gets false also sees a length of 0.
        length = 0;
        const char* text = FindText(path);
        if (text == nullptr) {
            return false;
        }
        std::istringstream stream{std::string(text)};
        std::string token;
        while (length < std::numeric_limits<int32_t>::max() && stream >> token) {
            ++length;
        }
        return true;
    }

private:
    // Folds a missing element and an element without text into one null, which is why the numeric
    // getters treat both as absent.
    const char* FindText(const char* path)
    {
        const tinyxml2::XMLElement* element = SearchNode(path);
        return element == nullptr ? nullptr : element->GetText();
    }

    tinyxml2::XMLDocument m_xmlDoc;
    // Points into m_xmlDoc, which owns the node. It is null until a load succeeds.
    tinyxml2::XMLElement* m_cMainNode = nullptr;
    char m_filePath[PATH_SIZE];
};

// ------------------------------------------------------------------ the reference load

void ReferenceBuildKey(char (&key)[ReferenceXmlConfig::PATH_SIZE], const char* path, const char* name)
{
    (void)sprintf_s(key, sizeof(key), "%s%s", path, name);
}

// The index is written without padding, so entry 7 of RHDRISOTable50HZ is looked up as
// RHDRISOTable50HZ7 and an element ending in 07 is never asked for.
void ReferenceBuildKey(char (&key)[ReferenceXmlConfig::PATH_SIZE], const char* path, const char* name, int32_t index)
{
    (void)sprintf_s(key, sizeof(key), "%s%s%d", path, name, index);
}

int32_t ReferenceClamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Loads one table entry into the context by its kind. Scalars and indexed entries are always
// written, with the default when the key is missing. Lists and rows keep what the context already
// held when their element is missing.
void ReferenceLoadKey(ReferenceXmlConfig& xml, QelvoAe& ctx, const char* path, const ParamKey& k)
{
    char key[ReferenceXmlConfig::PATH_SIZE];
    ReferenceBuildKey(key, path, k.name);
    bool found = true;
    switch (k.kind) {
    case ParamKind::SCALAR:
        *k.ints(ctx, 0) = xml.GetInteger(key, k.dflt);
        break;
    case ParamKind::CLAMPED_SCALAR:
        *k.ints(ctx, 0) = ReferenceClamp(xml.GetInteger(key, k.dflt), k.lo, k.hi);
        break;
    case ParamKind::INT_LIST:
        // Only the two list kinds report a missing element through found, and so only they can
        // cause the warning at the end.
        found = xml.GetVector(key, k.ints(ctx, 0), k.count);
        break;
    case ParamKind::FLOAT_LIST:
        found = xml.GetVector(key, k.floats(ctx), k.count);
        break;
    case ParamKind::TABLE_ROWS:
    case ParamKind::COUNTED_ROWS: {
        // The number of counted rows comes from the context, so the key that sets it has to be
        // loaded before this one. It is limited to 0..held: with 16 rows held, a count of 99 reads
        // 16 rows and a negative count reads none.
        const int32_t rows = k.kind == ParamKind::COUNTED_ROWS ? ReferenceClamp(k.rowCount(ctx), 0, k.held) : k.held;
        for (int32_t r = 0; r < rows; ++r) {
            // The same buffer is rebuilt for each row. A missing row is skipped without a log
            // record and does not stop the rows after it.
            ReferenceBuildKey(key, path, k.name, r);
            (void)xml.GetVector(key, k.ints(ctx, r), k.count);
        }
        break;
    }
    // Reached when a key is loaded by itself. A section load handles runs of indexed keys on its
    // own and does not come here for them.
    case ParamKind::INDEXED:
        for (int32_t i = 0; i < k.held; ++i) {
            ReferenceBuildKey(key, path, k.name, i);
            *k.ints(ctx, i) = xml.GetInteger(key, k.dflt);
        }
        break;
    }
    if (!found) {
        QAE_LOGW("bool value is false");
    }
}

// Loads the keys in table order, except that neighbouring indexed keys are read entry by entry
// across the whole run. Two such keys holding 3 and 2 entries are read as a0 b0 a1 b1 a2, so the
// order of the writes differs from loading one key after the other.
void ReferenceLoadSection(ReferenceXmlConfig& xml, QelvoAe& ctx, const ParamSection& s)
{
    // There is no step in the loop header because one pass may consume a single key or a whole run
    // of indexed ones.
    for (size_t n = 0; n < s.keyCount;) {
        if (s.keys[n].kind != ParamKind::INDEXED) {
            ReferenceLoadKey(xml, ctx, s.path, s.keys[n]);
            ++n;
            continue;
        }
        size_t end = n;
        int32_t entries = 0;
        // Finds the end of the run, one past its last key, and the largest entry count in it,
        // which sets how many rounds follow.
        while (end < s.keyCount && s.keys[end].kind == ParamKind::INDEXED) {
            entries = s.keys[end].held > entries ? s.keys[end].held : entries;
            ++end;
        }
        char key[ReferenceXmlConfig::PATH_SIZE];
        for (int32_t i = 0; i < entries; ++i) {
            for (size_t m = n; m < end; ++m) {
                const ParamKey& k = s.keys[m];
                // Keys with fewer entries drop out of the later rounds, which keeps the index
                // within what each one holds.
                if (i < k.held) {
                    ReferenceBuildKey(key, s.path, k.name, i);
                    *k.ints(ctx, i) = xml.GetInteger(key, k.dflt);
                }
            }
        }
        n = end;
    }
}

// The keys read by a simple load, in the order they are loaded. Each is looked up by name, so they
// may lie in different sections.
const char* const REFERENCE_SIMPLE_KEYS[] = {
    "CameraID",
    "aeMinISO",
    "MaxISOForQae",
    "AGainRatio",
    "AGain",
    "MinExpoMainBayer",
    "EvLongShdrMax",
    "AirawLongMaxISO",
    "MEFLongFrmTimeMax",
    "SportsCapLongFrmTimeHigh",
    "SportsCapLongFrmTimeMid",
};

// Resolves the path, parses the file and fills the context. Both error returns come before the
// first write, so a failed load leaves the parameters and mParamLoadMode alone. The wording of the
// log calls is part of the reference, since the comparison checks the text of every record.
int32_t ReferenceLoadParameters(QelvoAe& ctx, const char* filePath, int32_t mode)
{
    constexpr int32_t maxFilePath = 4096;
    char path[maxFilePath + 1] = {0};
    const size_t length = std::strlen(filePath);
    // The length test comes first and short-circuits, so an overlong path is not resolved at all.
    // The buffer has one byte beyond the limit for the terminator.
    if (length > static_cast<size_t>(maxFilePath) || realpath(filePath, path) == nullptr) {
        QAE_LOGE("strlen(filePath)=%zu > %d, or realpath is nullptr", length, maxFilePath);
        return RET_ERR;
    }
    ReferenceXmlConfig xml;
    // The resolved path must also fit the much smaller PATH_SIZE: one of 256 characters or more
    // passes the check above and fails here.
    if (!xml.LoadConfig(path)) {
        QAE_LOGE("%s is true, return %s!", "xmlCfg.LoadConfig(path) == false", "ERROR");
        return RET_ERR;
    }
    // Any mode other than QAE_LOAD_FULL is treated as a simple load.
    if (mode == QAE_LOAD_FULL) {
        size_t count = 0;
        const ParamSection* sections = GetParamSections(count);
        for (size_t i = 0; i < count; ++i) {
            ReferenceLoadSection(xml, ctx, sections[i]);
        }
        ctx.mParamLoadMode = QAE_LOAD_FULL;
    } else {
        for (const char* name : REFERENCE_SIMPLE_KEYS) {
            const ParamSection* section = nullptr;
            const ParamKey* k = FindParamKey(name, &section);
            // A name the parameter table does not know is passed over without a log record.
            if (k != nullptr) {
                ReferenceLoadKey(xml, ctx, section->path, *k);
            }
        }
        ctx.mParamLoadMode = QAE_LOAD_SIMPLE;
    }
    return RET_OK;
}

// ------------------------------------------------------------------ comparing two loads

struct LoadResult {
    std::unique_ptr<QelvoAe> ctx{new (std::nothrow) QelvoAe()};
    int32_t rc = 0;
    std::vector<LogRecord> log;
};

// Runs one of the two loaders on a fresh context that starts from the defaults, so parameters the
// file does not set can be compared too.
LoadResult Load(const char* path, int32_t mode, bool reference)
{
    LoadResult r;
    SetDefaultAEParamers(*r.ctx);
    {
        // Opened after the defaults are set and closed before returning, so the records taken are
        // those of the load alone. They must be fetched while the capture is still in scope.
        LogCapture cap;
        r.rc = reference ? ReferenceLoadParameters(*r.ctx, path, mode) : LoadParameters(*r.ctx, path, mode);
        r.log = cap.Records();
    }
    return r;
}

// Names the parameters that differ; empty when every one is the same, bit for bit.
std::string DifferentMembers(const QelvoAe& a, const QelvoAe& b)
{
    std::string names;
// Expanded once per entry of QAE_ALL_KEYS. Comparing bytes rather than values tells -0 from 0 and
// lets a NaN equal an identical NaN, which == would not do.
#define QAE_COMPARE_MEMBER(kind, name, ...)                                                                            \
    if (std::memcmp(&a.name, &b.name, sizeof(a.name)) != 0) {                                                          \
        names += std::string(" ") + #name;                                                                             \
    }
    QAE_ALL_KEYS(QAE_COMPARE_MEMBER)
#undef QAE_COMPARE_MEMBER
    if (a.mParamLoadMode != b.mParamLoadMode) {
        names += " mParamLoadMode";
    }
    return names;
}

// Loads the same file with both readers in both modes and compares return codes, parameters, the
// raw context and the log. The member comparison comes before the raw one because it can name what
// differs.
void ExpectSameLoad(const std::string& what, const std::string& xml)
{
    TempTuningFile file(xml);
    for (const int32_t mode : {QAE_LOAD_FULL, QAE_LOAD_SIMPLE}) {
        SCOPED_TRACE(what + (mode == QAE_LOAD_FULL ? " (full load)" : " (simple load)"));
        const LoadResult now = Load(file.Path(), mode, false);
        const LoadResult ref = Load(file.Path(), mode, true);
        ASSERT_NE(now.ctx, nullptr);
        ASSERT_NE(ref.ctx, nullptr);
        EXPECT_EQ(now.rc, ref.rc);
        EXPECT_EQ(DifferentMembers(*now.ctx, *ref.ctx), "");
        // Nothing else of the context may differ either, down to the last byte.
        EXPECT_EQ(std::memcmp(static_cast<const void*>(now.ctx.get()), static_cast<const void*>(ref.ctx.get()),
                              sizeof(QelvoAe)),
                  0);
        // Fatal, because the loop below indexes both logs with one counter and needs them to be
        // equally long.
        ASSERT_EQ(now.log.size(), ref.log.size());
        for (size_t i = 0; i < now.log.size(); ++i) {
            EXPECT_EQ(now.log[i].level, ref.log[i].level) << "record " << i;
            EXPECT_EQ(now.log[i].text, ref.log[i].text) << "record " << i;
        }
    }
}

// ------------------------------------------------------------------ tricky tuning files

// Texts whose reading differs between the ways of reading a number.
const char* const TRICKY_TEXTS[] = {
    "7",
    "  7  ",
    "7abc",
    "1e3",
    "0x10",
    "+5",
    "-0",
    "+",
    "-",
    "--5",
    "+-5",
    "12.5",
    "abc",
    "",
    " ",
    "\t\n9\r",
    "0007",
    "-0x",
    ".5",
    "5.",
    ".",
    "-.5",
    "1.5.3",
    "1-2",
    "1+2",
    "1e",
    "1e+",
    "1e+3",
    "1E-2",
    "1e3e4",
    ".e5",
    "e5",
    "inf",
    "-inf",
    "nan",
    "NAN(1)",
    "infinity",
    "0x1p3",
    "0X1P-2",
    "00x1",
    "1e50",
    "-1e50",
    "1e-50",
    "3.4028235e38",
    "3.4028236e38",
    "1.17549435e-38",
    "1e-45",
    "1e-46",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "99999999999",
    "-99999999999",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775809",
    "123456789012345678901234567890",
    "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
    "1 2 3",
    "1\t2\n3",
    "1 x 3",
    "1,2,3",
    "1.5 2.5",
    "1e3 5",
    "0x10 7",
    "+5 -6",
    "99999999999 5",
    "1e50 2",
    "1e-50 3",
    "inf 1",
    ".5 5.",
    "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
    "&#x31; 2",
    "<![CDATA[4 5 6]]>",
    "1 <!-- c --> 2",
    "<b/>8 9",
    "9<b/>8",
    "&lt;1",
};

// The text goes in unescaped on purpose of the table above: entries such as a CDATA section, a
// comment or a nested element have to reach the parser as markup.
std::string Element(const std::string& name, const std::string& text)
{
    return "<" + name + ">" + text + "</" + name + ">";
}

// Every key of every section with the same text (table keys with their row or entry suffix).
std::string EveryKeyWith(const std::string& text)
{
    size_t count = 0;
    const ParamSection* sections = GetParamSections(count);
    std::string xml = "<AEConfig>";
    for (size_t s = 0; s < count; ++s) {
        // Section paths begin with "/AEConfig/" and end in a slash. Cutting the prefix and the
        // last character turns "/AEConfig/Global/" into the element name "Global".
        std::string section = sections[s].path;
        section = section.substr(std::strlen("/AEConfig/"));
        section.pop_back();
        xml += "<" + section + ">";
        for (size_t n = 0; n < sections[s].keyCount; ++n) {
            const ParamKey& k = sections[s].keys[n];
            const bool suffixed =
                k.kind == ParamKind::INDEXED || k.kind == ParamKind::TABLE_ROWS || k.kind == ParamKind::COUNTED_ROWS;
            if (!suffixed) {
                xml += Element(k.name, text);
                continue;
            }
            // Writes all the entries held, even for counted rows, so whatever row count the load
            // arrives at, the elements it asks for are there.
            for (int32_t i = 0; i < k.held; ++i) {
                xml += Element(k.name + std::to_string(i), text);
            }
        }
        xml += "</" + section + ">";
    }
    return xml + "</AEConfig>";
}

std::string ReadExampleTuning()
{
    std::ifstream in(std::string(QAE_SOURCE_DIR) + "/examples/tuning/default.xml");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TuningReaderReferenceTest, TrickyFilesLoadAsBefore)
{
    struct Case {
        std::string what;
        std::string xml;
    };
    // Each entry is named after the lookup or reading rule it exercises. In "first section lacks
    // the key", for instance, the walk enters the first Global, finds no CameraID there and does
    // not try the second, so the 3 must not be picked up by either reader.
    std::vector<Case> cases = {
        {"example tuning", ReadExampleTuning()},
        {"empty root", "<AEConfig/>"},
        {"root named differently", "<Config><Global><CameraID>3</CameraID></Global></Config>"},
        {"the root's later sibling", "<Other/><AEConfig><Global><CameraID>4</CameraID></Global></AEConfig>"},
        {"first section lacks the key",
         "<AEConfig><Global><ProductName>1</ProductName></Global><Global><CameraID>3</CameraID></Global>"
         "</AEConfig>"},
        {"namesakes, first wins",
         "<AEConfig><Global><CameraID>1</CameraID><CameraID>2</CameraID></Global><BaseAE><LvList>1 2</LvList>"
         "<LvList>3 4 5</LvList></BaseAE></AEConfig>"},
        {"keys nested one level too deep",
         "<AEConfig><Global><Global><CameraID>5</CameraID></Global></Global></AEConfig>"},
        {"key of another section", "<AEConfig><Global><aeMinISO>77</aeMinISO></Global></AEConfig>"},
        {"case matters", "<AEConfig><global><CameraID>5</CameraID></global><Global><cameraid>6</cameraid>"
                         "</Global></AEConfig>"},
        {"AlgoTagNum limits the rows",
         "<AEConfig><SuperNight><AlgoTagNum>2</AlgoTagNum><FrameOrderTab0>1 2 3</FrameOrderTab0>"
         "<FrameOrderTab1>4</FrameOrderTab1><FrameOrderTab2>5 6</FrameOrderTab2></SuperNight></AEConfig>"},
        {"AlgoTagNum out of range", "<AEConfig><SuperNight><AlgoTagNum>99</AlgoTagNum>"
                                    "<FrameOrderTab15>9 9 9</FrameOrderTab15></SuperNight></AEConfig>"},
        {"table entries with leading zeros",
         "<AEConfig><RHDRControl><RHDRISOTable50HZ07>5</RHDRISOTable50HZ07><RHDRISOTable50HZ7>6"
         "</RHDRISOTable50HZ7></RHDRControl></AEConfig>"},
        {"names a key's name begins, or that begin with one",
         "<AEConfig><Global><CameraID1>5</CameraID1><CameraI>6</CameraI><CameraID>7</CameraID></Global>"
         "<RHDRControl><RHDRISOTable50HZ>1</RHDRISOTable50HZ><RHDRISOTable50HZ20>2</RHDRISOTable50HZ20>"
         "<RHDRISOTable50HZ19>3</RHDRISOTable50HZ19><RHDRISOTable50HZNew3>4</RHDRISOTable50HZNew3>"
         "<RHDRISOTable50HZ0000001>5</RHDRISOTable50HZ0000001><RHDRISOTable50HZ-1>6</RHDRISOTable50HZ-1>"
         "<RHDRYuvRawOverTh10>7</RHDRYuvRawOverTh10><RHDRYuvRawOverTh1>8</RHDRYuvRawOverTh1>"
         "<RHDRlongExpoEvTab05>1 2</RHDRlongExpoEvTab05><RHDRlongExpoEvTab5>3 4</RHDRlongExpoEvTab5>"
         "<RHDRlongExpoEvTab6>5 6</RHDRlongExpoEvTab6></RHDRControl></AEConfig>"},
        {"a key in the section sharing its element",
         "<AEConfig><RHDRControl><BandingLuma1>9</BandingLuma1><RHDRExpoTable60HZ3>7</RHDRExpoTable60HZ3>"
         "</RHDRControl></AEConfig>"},
        {"attributes and comments",
         "<AEConfig a='1'><!-- x --><Global b='2'><CameraID c='3'>8<!-- y --></CameraID></Global></AEConfig>"},
        {"more than 255 values",
         [] {
             std::string values;
             // 300 values are more than MAX_LIST_VALUES, so the list text runs past the point
             // where the reference stops reading.
             for (int i = 0; i < 300; ++i) {
                 values += std::to_string(i) + " ";
             }
             return "<AEConfig><BaseAE><LvList>" + values + "</LvList></BaseAE></AEConfig>";
         }()},
    };
    // One document per text, with that text in every key, so each kind of parameter meets each way
    // of writing a number.
    for (const char* text : TRICKY_TEXTS) {
        cases.push_back({std::string("every key '") + text + "'", EveryKeyWith(text)});
    }
    for (const Case& c : cases) {
        ExpectSameLoad(c.what, c.xml);
    }
}

// Random documents: each key present or not, once or twice, with one of the tricky texts or a
// random string of number characters, in sections that may repeat.
TEST(TuningReaderReferenceTest, RandomFilesLoadAsBefore)
{
    static const char ALPHABET[] = "0123456789+-.eExX ,\tainf";
    // A fixed seed gives the same documents on every run, so a failing document number can be
    // reproduced.
    std::mt19937 gen(20261223u);
    // Takes the generator's output modulo n instead of using a standard distribution, whose
    // results may differ between libraries. The bound must not be 0.
    const auto below = [&gen](uint32_t n) { return static_cast<uint32_t>(gen()) % n; };
    const auto text = [&]() -> std::string {
        if (below(2) == 0) {
            return TRICKY_TEXTS[below(sizeof(TRICKY_TEXTS) / sizeof(TRICKY_TEXTS[0]))];
        }
        std::string t;
        const uint32_t n = below(24);
        for (uint32_t i = 0; i < n; ++i) {
            // The size of the array counts its terminator, so one is subtracted to keep a null
            // character out of the text. The alphabet has no '<' or '&', so these strings cannot
            // break the markup.
            t += ALPHABET[below(sizeof(ALPHABET) - 1)];
        }
        return t;
    };
    size_t count = 0;
    const ParamSection* sections = GetParamSections(count);
    for (int doc = 0; doc < 40; ++doc) {
        std::string xml = "<AEConfig>";
        for (size_t s = 0; s < count; ++s) {
            std::string section = std::string(sections[s].path).substr(std::strlen("/AEConfig/"));
            section.pop_back();
            // About one section in four is written twice, which exercises the rule that the first
            // element of a name wins.
            for (uint32_t copies = below(4) == 0 ? 2 : 1; copies > 0; --copies) {
                xml += "<" + section + ">";
                for (size_t n = 0; n < sections[s].keyCount; ++n) {
                    const ParamKey& k = sections[s].keys[n];
                    const bool suffixed = k.kind == ParamKind::INDEXED || k.kind == ParamKind::TABLE_ROWS ||
                                          k.kind == ParamKind::COUNTED_ROWS;
                    for (int32_t i = 0; i < (suffixed ? k.held : 1); ++i) {
                        const std::string name = suffixed ? k.name + std::to_string(i) : std::string(k.name);
                        // The upper bound does part of the choosing: a draw of 1 or 2 writes the
                        // element that many times, while 0 and 3 to 5 write nothing. So a key is
                        // absent in about four of six cases and doubled in one.
                        for (uint32_t times = below(6); times > 0 && times < 3; --times) {
                            xml += Element(name, text());
                        }
                    }
                }
                xml += "</" + section + ">";
            }
        }
        ExpectSameLoad("random document " + std::to_string(doc), xml + "</AEConfig>");
    }
}

// The getters themselves, on texts and paths the loaders never produce.
TEST(TuningReaderReferenceTest, GettersAnswerAsBefore)
{
    std::string body;
    std::vector<std::string> names;
    for (size_t i = 0; i < sizeof(TRICKY_TEXTS) / sizeof(TRICKY_TEXTS[0]); ++i) {
        names.push_back("K" + std::to_string(i));
        body += Element(names.back(), TRICKY_TEXTS[i]);
    }
    const std::string longName(245, 'n'); // "/AEConfig/" + name: 255 characters
    // The added letter brings "/AEConfig/" plus the name to 256 characters, one more than fits a
    // buffer of PATH_SIZE with its terminator.
    body += Element(longName, "5") + Element(longName + "m", "6");
    // Late sits only in the second S. A walk that settles on the first S does not find it.
    TempTuningFile file("<AEConfig><S>" + body + "</S><S><Late>1</Late></S></AEConfig>");
    XmlConfig now;
    ReferenceXmlConfig ref;
    ASSERT_TRUE(now.LoadConfig(file.Path()));
    ASSERT_TRUE(ref.LoadConfig(file.Path()));

    // Mostly paths that are malformed, wrong in case, too deep or near the length limit. The paths
    // of the ordinary keys are added below.
    std::vector<std::string> paths = {"/",
                                      "//",
                                      "/AEConfig",
                                      "/AEConfig/",
                                      "/AEConfig//S",
                                      "/AEConfig/S/",
                                      "AEConfig/S/K0",
                                      "/AEConfig/S/Late",
                                      "/AEConfig/S/K0/x",
                                      "/aeconfig/S/K0",
                                      "/AEConfig/" + longName,
                                      "/AEConfig/S/" + longName,
                                      "/AEConfig/" + longName + "m"};
    for (const std::string& name : names) {
        paths.push_back("/AEConfig/S/" + name);
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const char* p = path.c_str();
        const tinyxml2::XMLElement* a = now.SearchNode(p);
        const tinyxml2::XMLElement* b = ref.SearchNode(p);
        // Fatal, so that the block below never dereferences one result when only the other is set.
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a != nullptr) {
            // The two readers parse separate documents, so their nodes cannot be compared by
            // address. Name and line number stand in for identity.
            EXPECT_STREQ(a->Name(), b->Name());
            EXPECT_EQ(a->GetLineNum(), b->GetLineNum());
        }
        // The default is a value that no tricky text spells, so a fallback to it cannot be
        // mistaken for a value that was read.
        EXPECT_EQ(now.GetInteger(p, -77), ref.GetInteger(p, -77));
        const float fa = now.GetFloat(p, -7.5f);
        const float fb = ref.GetFloat(p, -7.5f);
        EXPECT_EQ(std::memcmp(&fa, &fb, sizeof(fa)), 0);
        const char* sa = now.GetString(p, "dflt");
        const char* sb = ref.GetString(p, "dflt");
        // A std::string must not be built from null, and null is a legitimate answer for an
        // element without text. The marker also keeps it apart from the default.
        EXPECT_EQ(std::string(sa != nullptr ? sa : "<null>"), std::string(sb != nullptr ? sb : "<null>"));
        // Both start at a value other than 0, so a reader that forgets to reset the length when
        // the path is missing would show up.
        int32_t la = 99;
        int32_t lb = 99;
        EXPECT_EQ(now.GetVectorLength(p, la), ref.GetVectorLength(p, lb));
        EXPECT_EQ(la, lb);
        // Covers counts that read nothing, counts shorter and longer than the lists, and one above
        // the 255-value limit.
        for (const int32_t count : {-1, 0, 1, 2, 3, 5, 17, 300}) {
            // The buffers are as long as the largest count and filled with a pattern, so comparing
            // them whole also shows which entries were left untouched and whether anything was
            // written past the count.
            std::vector<int32_t> ia(300, 0x5A5A5A5A);
            std::vector<int32_t> ib(ia);
            EXPECT_EQ(now.GetVectorInt(p, ia.data(), count), ref.GetVector(p, ib.data(), count));
            EXPECT_EQ(ia, ib) << "count " << count;
            std::vector<float> fva(300, -3.25f);
            std::vector<float> fvb(fva);
            EXPECT_EQ(now.GetVectorFloat(p, fva.data(), count), ref.GetVector(p, fvb.data(), count));
            EXPECT_EQ(std::memcmp(fva.data(), fvb.data(), fva.size() * sizeof(float)), 0) << "count " << count;
        }
    }
}

// List texts drawn at random from the characters numbers are made of: the reading of every value
// (and where it stops) must be the stream's.
TEST(TuningReaderReferenceTest, RandomListTextsReadAsBefore)
{
    static const char ALPHABET[] = "0123456789+-.eE x\t";
    std::mt19937 gen(7u);
    std::string body;
    constexpr int texts = 3000;
    for (int i = 0; i < texts; ++i) {
        std::string t;
        // From 1 to 30 characters, so the texts range from a single sign or digit to several
        // tokens, many of them malformed.
        const uint32_t n = 1 + static_cast<uint32_t>(gen()) % 30;
        for (uint32_t c = 0; c < n; ++c) {
            t += ALPHABET[static_cast<uint32_t>(gen()) % (sizeof(ALPHABET) - 1)];
        }
        body += Element("T" + std::to_string(i), t);
    }
    TempTuningFile file("<AEConfig>" + body + "</AEConfig>");
    XmlConfig now;
    ReferenceXmlConfig ref;
    ASSERT_TRUE(now.LoadConfig(file.Path()));
    ASSERT_TRUE(ref.LoadConfig(file.Path()));
    for (int i = 0; i < texts; ++i) {
        const std::string path = "/AEConfig/T" + std::to_string(i);
        int32_t ia[8];
        int32_t ib[8];
        float fa[8];
        float fb[8];
        for (int v = 0; v < 8; ++v) {
            // Both arrays start from the same unlikely values. Where reading stops early, the
            // entries after that point must still hold them in both.
            ia[v] = ib[v] = -123456;
            fa[v] = fb[v] = -1.25f;
        }
        EXPECT_EQ(now.GetVectorInt(path.c_str(), ia, 8), ref.GetVector(path.c_str(), ib, 8));
        EXPECT_EQ(now.GetVectorFloat(path.c_str(), fa, 8), ref.GetVector(path.c_str(), fb, 8));
        ASSERT_EQ(std::memcmp(ia, ib, sizeof(ia)), 0) << now.GetString(path.c_str(), "");
        ASSERT_EQ(std::memcmp(fa, fb, sizeof(fa)), 0) << now.GetString(path.c_str(), "");
    }
}

// Decimal fractions of up to 12 digits, about the ones short enough to need no conversion by the C
// library (an integer of the digits up to 2^24, up to 10 of them after the point) and the ones
// just past that: every value must be the stream's to the bit.
TEST(TuningReaderReferenceTest, DecimalFractionsReadAsBefore)
{
    std::mt19937 gen(11u);
    std::string body;
    // Values on either side of the limits: 16777216 is 2^24 and 16777217 the first integer a float
    // cannot hold, while the two small fractions have 10 and 11 digits after the point. The last
    // entry has many digits but a small value because of its leading zeros.
    const std::vector<std::string> edges = {
        "16777216", "16777217",  "16777215", "1677721.7", "167772.17", "0.0000000001", "0.00000000001",   "-0", "+0.5",
        "0.1",      "3.4028235", "9999999.", ".9999999",  "-16777217", "1.6777217",    "0000000016777217"};
    std::vector<std::string> texts(edges);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t digits = 1 + static_cast<uint32_t>(gen()) % 12;
        std::string t = gen() % 3 == 0 ? "-" : "";
        // The position runs from 0 to digits. 0 puts the point in front of the first digit, and a
        // position equal to digits is never reached in the loop, so the text stays an integer.
        const uint32_t point = static_cast<uint32_t>(gen()) % (digits + 1);
        for (uint32_t d = 0; d < digits; ++d) {
            // With 3 digits and the point at 1, the text grows as "4", "4.0", "4.07".
            t += d == point ? "." : "";
            t += static_cast<char>('0' + gen() % 10);
        }
        texts.push_back(t);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        // Pairs each text with its mirror from the other end of the list, so every text is read
        // once as the first value and once after a blank, where the reader has to resume in the
        // middle of the string.
        body += Element("T" + std::to_string(i), texts[i] + " " + texts[texts.size() - 1 - i]);
    }
    TempTuningFile file("<AEConfig>" + body + "</AEConfig>");
    XmlConfig now;
    ReferenceXmlConfig ref;
    ASSERT_TRUE(now.LoadConfig(file.Path()));
    ASSERT_TRUE(ref.LoadConfig(file.Path()));
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string path = "/AEConfig/T" + std::to_string(i);
        float fa[2] = {-1.25f, -1.25f};
        float fb[2] = {-1.25f, -1.25f};
        EXPECT_EQ(now.GetVectorFloat(path.c_str(), fa, 2), ref.GetVector(path.c_str(), fb, 2));
        ASSERT_EQ(std::memcmp(fa, fb, sizeof(fa)), 0) << texts[i];
    }
}

} // namespace

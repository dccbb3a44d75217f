// Call sites in the log: a QAE_LOG_CALL_SITE build ends each of the library's own records with
// " (File.cpp:line)" of the statement that wrote it; the default build leaves the text alone.
// This file is built twice: against the default log facility (QAE_EXPECT_CALL_SITE 0) and
// against the call-site one (1), so both settings are checked whatever the build chose.
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "QelvoAEV2.h"
#include "log_capture.h"
#include "ohos_log.h"

#ifndef QAE_EXPECT_CALL_SITE
#define QAE_EXPECT_CALL_SITE 0
#endif

namespace {

constexpr bool EXPECT_SITE = QAE_EXPECT_CALL_SITE != 0;

// Line (1-based) of the first line of a library source that contains `part`, or 0.
int LineOf(const std::string& file, const std::string& part)
{
    std::ifstream in(std::string(QAE_SOURCE_DIR) + "/jni/source/" + file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.find(part) != std::string::npos) {
            return n;
        }
    }
    return 0;
}

TEST(LogCallSiteTest, TheBuildSettingIsTheOneUnderTest)
{
    EXPECT_EQ(LogCallSiteEnabled(), EXPECT_SITE);
}

TEST(LogCallSiteTest, ALibraryRecordLeadsToItsLine)
{
    const std::string text = "INPARAMFRAME_ERROR: inParamFrames == null";
    const int line = LineOf("AlgoInterface.cpp", "\"" + text + "\"");
    ASSERT_GT(line, 0);
    LogCapture cap;
    EXPECT_EQ(CheckErro(nullptr, nullptr), 12);
    ASSERT_EQ(cap.Records().size(), 1u);
    const std::string want = EXPECT_SITE ? text + " (AlgoInterface.cpp:" + std::to_string(line) + ")" : text;
    EXPECT_EQ(cap.Records()[0].text, want);
}

TEST(LogCallSiteTest, TheSuffixNamesTheFileWithoutItsFolders)
{
    LogCapture cap;
    QAE_LOGW("w %d", 7);
    const int line = __LINE__ - 1;
    ASSERT_EQ(cap.Records().size(), 1u);
    const std::string want = EXPECT_SITE ? "w 7 (log_call_site_test.cpp:" + std::to_string(line) + ")" : "w 7";
    EXPECT_EQ(cap.Records()[0].text, want);
}

// The host's own calls carry no call site of the library's.
TEST(LogCallSiteTest, TheExportedEntryNeverAppendsOne)
{
    LogCapture cap;
    OhosLogPrint(QAE_LOG_INFO, QAE_LOG_TAG, "host %s", "text");
    ASSERT_EQ(cap.Records().size(), 1u);
    EXPECT_EQ(cap.Records()[0].text, "host text");
}

// A record that fills the buffer is kept as it is rather than dropped for its suffix.
TEST(LogCallSiteTest, ASuffixThatDoesNotFitIsLeftOut)
{
    for (const size_t length : {size_t{900}, size_t{1020}}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'm');
        LogCapture cap;
        QAE_LOGE("%s", text.c_str());
        ASSERT_EQ(cap.Records().size(), 1u);
        const std::string& got = cap.Records()[0].text;
        if (EXPECT_SITE && length == 900) {
            EXPECT_TRUE(std::regex_match(got, std::regex("m{900} \\(log_call_site_test\\.cpp:[0-9]+\\)"))) << got;
        } else {
            EXPECT_EQ(got, text);
        }
    }
}

} // namespace

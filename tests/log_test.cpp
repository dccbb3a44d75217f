// The log facility, the platform log stand-in and the debug accessors.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_table.h"
#include "Debug.h"
#include "fresh_process.h"
#include "QelvoAEV2.h"
#include "hilog_ndk.h"
#include "log_capture.h"
#include "ohos_log.h"

namespace {

// Cases print as their names: their padding bytes are never initialised.
using qae_test::operator<<;

using ::testing::AllOfArray;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::Not;

// Compares one captured record field by field. The checks are EXPECT, so a mismatch in one field
// still reports the others. Type and domain are fixed here, so the helper suits only records
// written through the library's facility, not the direct OH_LOG_Print calls below that pass their
// own domain.
void ExpectPlatformRecord(const LogRecord& r, LogLevel level, const std::string& tag, const std::string& fmt,
                          const std::string& text)
{
    EXPECT_EQ(r.type, LOG_APP);
    EXPECT_EQ(r.level, level);
    EXPECT_EQ(r.domain, 0x2BA4u);
    EXPECT_EQ(r.tag, tag);
    EXPECT_EQ(r.fmt, fmt);
    EXPECT_EQ(r.text, text);
}

// The library counts levels from 0 and the platform from 3, so each level moves up by three: 2
// becomes LOG_WARN, which is 5.
TEST(OhosLogTest, LevelsMapToPlatformLevels)
{
    const struct {
        int level;
        LogLevel platform;
    } cases[] = {{0, LOG_DEBUG}, {1, LOG_INFO}, {2, LOG_WARN}, {3, LOG_ERROR}, {4, LOG_FATAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        LogCapture cap;
        // One format mixes signed, unsigned, floating, string, size_t and unsigned long arguments,
        // so an argument read with the wrong width would spoil the values after it.
        OhosLogPrint(c.level, "SomeTag", "v=%d u=%u f=%.2f s=%s z=%zu l=%lu", -4, 7u, 1.5f, "txt", size_t{9}, 10ul);
        ASSERT_EQ(cap.Records().size(), 1u);
        // The platform receives the finished text as the argument of a single public string
        // conversion, never the caller's own format.
        ExpectPlatformRecord(cap.Records()[0], c.platform, "SomeTag", "%{public}s", "v=-4 u=7 f=1.50 s=txt z=9 l=10");
    }
}

TEST(OhosLogTest, InvalidLevelLogsOneErrorAndDropsTheMessage)
{
    const struct {
        int level;
        // The level is reported through an unsigned conversion, so negative values appear modulo
        // 2^32: -1 as 4294967295 and INT_MIN as 2147483648.
        const char* shown;
    } cases[] = {{-1, "4294967295"}, {5, "5"}, {INT_MIN, "2147483648"}, {INT_MAX, "2147483647"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        LogCapture cap;
        OhosLogPrint(c.level, "SomeTag", "message %d", 1);
        ASSERT_EQ(cap.Records().size(), 1u);
        // The record keeps the caller's tag and is raised to error level. Its format still carries
        // the privacy flag, while the text has it removed.
        ExpectPlatformRecord(cap.Records()[0], LOG_ERROR, "SomeTag", "OhosLogPrint fail, level %{public}u invalid",
                             std::string("OhosLogPrint fail, level ") + c.shown + " invalid");
    }
}

TEST(OhosLogTest, MessagesUpTo1023CharactersOnly)
{
    // 1023 characters and their terminator make 1024 bytes, the largest message kept. At 1024
    // characters the record is dropped whole, not cut to length.
    for (const size_t length : {size_t{1}, size_t{1023}, size_t{1024}, size_t{4096}}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'm');
        LogCapture cap;
        OhosLogPrint(QAE_LOG_WARN, QAE_LOG_TAG, "%s", text.c_str());
        if (length <= 1023) {
            ASSERT_EQ(cap.Records().size(), 1u);
            EXPECT_EQ(cap.Records()[0].text, text);
        } else {
            EXPECT_TRUE(cap.Records().empty());
        }
    }
}

// An empty result and a null format both end without a record, even at error level, so neither an
// empty line nor a complaint reaches the log.
TEST(OhosLogTest, NothingToFormatLogsNothing)
{
    LogCapture cap;
    const char* noFormat = nullptr;
    OhosLogPrint(QAE_LOG_ERROR, QAE_LOG_TAG, "%s", "");
    OhosLogPrint(QAE_LOG_ERROR, QAE_LOG_TAG, noFormat, 1);
    EXPECT_TRUE(cap.Records().empty());
}

TEST(OhosLogTest, MacrosUseTheLibraryTagAndTheirLevel)
{
    LogCapture cap;
    QAE_LOGD("d %d", 0);
    QAE_LOGI("i %d", 1);
    // A format without arguments must compile and log as well.
    QAE_LOGW("w");
    QAE_LOGE("e %s", "x");
    ASSERT_EQ(cap.Records().size(), 4u);
    ExpectPlatformRecord(cap.Records()[0], LOG_DEBUG, "QelvoAEV2", "%{public}s", "d 0");
    ExpectPlatformRecord(cap.Records()[1], LOG_INFO, "QelvoAEV2", "%{public}s", "i 1");
    ExpectPlatformRecord(cap.Records()[2], LOG_WARN, "QelvoAEV2", "%{public}s", "w");
    ExpectPlatformRecord(cap.Records()[3], LOG_ERROR, "QelvoAEV2", "%{public}s", "e x");
}

// The message is already formatted: conversion characters inside it stay text.
TEST(OhosLogTest, FormattedMessageIsNotFormattedAgain)
{
    LogCapture cap;
    OhosLogPrint(QAE_LOG_INFO, QAE_LOG_TAG, "%s", "100%d %{public}s");
    ASSERT_EQ(cap.Records().size(), 1u);
    EXPECT_EQ(cap.Records()[0].text, "100%d %{public}s");
}

TEST(HiLogTest, PrivacyFlagsAreStrippedBeforeFormatting)
{
    LogCapture cap;
    // Only flags that follow a live percent sign are stripped. In "%%{public}s" the percent is
    // escaped, so the braces survive as text, while "%{public}.1f" becomes "%.1f" and prints 2.5.
    // The private value is printed too, not masked.
    const char* fmt = "%{public}s=%{private}d, %%{public}s %{public}.1f%%";
    OH_LOG_Print(LOG_APP, LOG_INFO, 7u, "T", fmt, "key", 5, 2.5);
    ASSERT_EQ(cap.Records().size(), 1u);
    const LogRecord& r = cap.Records()[0];
    EXPECT_EQ(r.domain, 7u);
    // The record keeps the format as passed, with its flags; only the text is built from the
    // stripped copy.
    EXPECT_EQ(r.fmt, fmt);
    EXPECT_EQ(r.text, "key=5, %{public}s 2.5%");
}

// Tests see every record: with a sink installed nothing is skipped, whatever the threshold.
TEST(HiLogTest, EveryLevelIsLoggableWhileASinkIsInstalled)
{
    UseFreshProcessDeathTests();
    // FATAL is the strictest threshold, so the lower levels can pass only because of the sink.
    // ERROR being refused after removal shows that the threshold was in force all along.
    setenv(HILOG_LEVEL_ENV, "FATAL", 1);
    EXPECT_EXIT(
        {
            bool withSink = true;
            {
                LogCapture cap;
                for (const LogLevel level : {LOG_DEBUG, LOG_INFO, LOG_WARN, LOG_ERROR, LOG_FATAL}) {
                    // Results are gathered into a flag and returned as the exit code, because a
                    // failed gtest expectation inside the child process would not reach the
                    // parent.
                    withSink = withSink && OH_LOG_IsLoggable(QAE_LOG_DOMAIN, QAE_LOG_TAG, level);
                }
                OhosLogPrint(QAE_LOG_DEBUG, QAE_LOG_TAG, "debug %d", 1);
                withSink = withSink && cap.Count("debug 1", LOG_DEBUG) == 1;
            }
            const bool afterRemoval = OH_LOG_IsLoggable(QAE_LOG_DOMAIN, QAE_LOG_TAG, LOG_ERROR);
            std::exit(withSink && !afterRemoval ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The variable was set in the parent process as well, so it is removed before later tests run.
    unsetenv(HILOG_LEVEL_ENV);
}

TEST(HiLogTest, SinkCanBeRemoved)
{
    std::vector<LogRecord> before;
    {
        LogCapture cap;
        OH_LOG_Print(LOG_APP, LOG_ERROR, 1u, "T", "%s", "kept");
        // The records are copied out because the capture is destroyed at the end of this scope.
        before = cap.Records();
    }
    OH_LOG_Print(LOG_APP, LOG_ERROR, 1u, "T", "%s", "after removal"); // must not reach the destroyed capture
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].text, "kept");
}

// The threshold is read from the environment at first use, so each case runs
// in a freshly started process.

struct ThresholdCase {
    // Also becomes the test name suffix, so it may hold only letters, digits and underscores.
    const char* name;
    const char* env;   // nullptr: unset
    // Digits in env are platform levels while this is a library level: "4" means INFO, which is 1
    // here.
    int lowestPrinted; // library level
};

class HiLogThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

// The child logs every level and then prints what OH_LOG_IsLoggable says of each; the parent
// matches both against its stderr. With "4", the DEBUG line must be missing, the other four
// present, and "loggable 3=0" followed by ones.
TEST_P(HiLogThresholdTest, WritesRecordsAtOrAboveTheThresholdToStderr)
{
    const ThresholdCase& c = GetParam();
    UseFreshProcessDeathTests();
    if (c.env != nullptr) {
        setenv(HILOG_LEVEL_ENV, c.env, 1);
    } else {
        unsetenv(HILOG_LEVEL_ENV);
    }
    // Indexed by library level.
    static const char* const kLines[] = {"DEBUG QelvoAEV2: at 0\n", "INFO QelvoAEV2: at 1\n", "WARN QelvoAEV2: at 2\n",
                                         "ERROR QelvoAEV2: at 3\n", "FATAL QelvoAEV2: at 4\n"};
    std::vector<Matcher<const std::string&>> expected;
    for (int level = 0; level <= QAE_LOG_FATAL; ++level) {
        // Levels below the threshold are checked for absence, so a threshold that is too low fails
        // as well.
        expected.push_back(level >= c.lowestPrinted ? Matcher<const std::string&>(HasSubstr(kLines[level]))
                                                    : Matcher<const std::string&>(Not(HasSubstr(kLines[level]))));
    }
    // A caller that skips formatting must skip exactly the records the platform would not write.
    static const char* const kLoggable[] = {"loggable 3=", "loggable 4=", "loggable 5=", "loggable 6=", "loggable 7="};
    for (int level = 0; level <= QAE_LOG_FATAL; ++level) {
        expected.push_back(HasSubstr(std::string(kLoggable[level]) + (level >= c.lowestPrinted ? "1" : "0")));
    }
    EXPECT_EXIT(
        {
            for (int level = 0; level <= QAE_LOG_FATAL; ++level) {
                // No LogCapture may be installed in this child: a sink makes every level loggable
                // and would hide the threshold.
                OhosLogPrint(level, QAE_LOG_TAG, "at %d", level);
            }
            for (const LogLevel level : {LOG_DEBUG, LOG_INFO, LOG_WARN, LOG_ERROR, LOG_FATAL}) {
                // Written straight to stderr, so these answers appear whatever the threshold is.
                std::fprintf(stderr, "loggable %d=%d\n", static_cast<int>(level),
                             OH_LOG_IsLoggable(QAE_LOG_DOMAIN, QAE_LOG_TAG, level) ? 1 : 0);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), AllOfArray(expected));
    unsetenv(HILOG_LEVEL_ENV);
}

// Names match in upper or lower case, and digits from 3 to 7 match as a whole value. Everything
// else, such as "8", "3x" or an empty string, falls back to WARN just like an unset variable.
INSTANTIATE_TEST_SUITE_P(
    Env, HiLogThresholdTest,
    ::testing::Values(ThresholdCase{"unset", nullptr, QAE_LOG_WARN}, ThresholdCase{"DEBUG", "DEBUG", QAE_LOG_DEBUG},
                      ThresholdCase{"lower_case", "debug", QAE_LOG_DEBUG}, ThresholdCase{"digit_3", "3", QAE_LOG_DEBUG},
                      ThresholdCase{"INFO", "INFO", QAE_LOG_INFO}, ThresholdCase{"digit_4", "4", QAE_LOG_INFO},
                      ThresholdCase{"WARN", "WARN", QAE_LOG_WARN}, ThresholdCase{"ERROR", "ERROR", QAE_LOG_ERROR},
                      ThresholdCase{"digit_6", "6", QAE_LOG_ERROR}, ThresholdCase{"FATAL", "FATAL", QAE_LOG_FATAL},
                      ThresholdCase{"digit_7", "7", QAE_LOG_FATAL},
                      ThresholdCase{"unknown_name", "VERBOSE", QAE_LOG_WARN},
                      ThresholdCase{"digit_out_of_range", "8", QAE_LOG_WARN},
                      ThresholdCase{"digit_with_suffix", "3x", QAE_LOG_WARN}, ThresholdCase{"empty", "", QAE_LOG_WARN}),
    [](const ::testing::TestParamInfo<ThresholdCase>& info) { return info.param.name; });

// Whatever the variable held before, the integer accessor overwrites it with -1 and the flag
// accessor with 0. The boolean accessor hands back the caller's default, so both defaults are
// tried.
TEST(DebugTest, AccessorsAnswerNotSet)
{
    for (const int preset : {0, 1, 480000, -1, INT_MIN, INT_MAX}) {
        int value = preset;
        GetDebugInt(value, "vendor.debug.qelvoae.normalframe.iso");
        EXPECT_EQ(value, -1) << "preset " << preset;
    }
    for (const char preset : {'\0', '\1', 'y', static_cast<char>(-1)}) {
        char flag = preset;
        GetDebugFlag(flag, "vendor.debug.qelvoae.ellip.pushback");
        EXPECT_EQ(flag, 0) << "preset " << static_cast<int>(preset);
    }
    EXPECT_FALSE(GetDebugBool("vendor.camera.rawback.read", false));
    EXPECT_TRUE(GetDebugBool("vendor.camera.rawback.read", true));
}

} // namespace

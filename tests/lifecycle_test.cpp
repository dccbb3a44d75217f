// Context lifecycle and record validation through the exported entries.
#include <pthread.h>

#include <cctype>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "case_table.h"
#include "AlgoInterface.h"
#include "QelvoAeStateInfo.h"
#include "QelvoAEV2.h"
#include "QelvoAeTypes.h"
#include "context_fixture.h"
#include "log_capture.h"

namespace {

// Cases print as their names: their padding bytes are never initialised.
using qae_test::operator<<;

constexpr int kError = LOG_ERROR;
constexpr int kWarn = LOG_WARN;

// Zeroed inputs and output for one capture or check, so a test sets just the fields it cares
// about. The trailing () of the new expression value-initialises both frame records; without it
// their iso and expoTime could hold garbage. The records own the array, and the entries under test
// get a raw pointer to it.
struct Records {
    CommonInParamT common{};
    std::unique_ptr<FrameInParamT[]> frames{new FrameInParamT[2]()};
    AeOutputData out{};
};

// The context is one process-wide instance behind g_pQelvoAe, so tests would otherwise see each
// other's state. Dropping it on both sides lets each test start with none, even if an earlier one
// stopped at a failed ASSERT. With no instance the call just logs and returns.
class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeinitQelvoAEAlgo();
    }
    void TearDown() override
    {
        DeinitQelvoAEAlgo();
    }
};

TEST_F(LifecycleTest, ConstructorStartsFromZeroExceptTheDocumentedMembers)
{
    TempTuningFile file("<AEConfig/>");
    ASSERT_EQ(InitQelvoAEAlgo(file.Path()), 0);
    ASSERT_NE(g_pQelvoAe, nullptr);
    // A reference into the global instance: it dangles once TearDown drops the context, so it must
    // not outlive the test body.
    const QelvoAe& ctx = *g_pQelvoAe;
    EXPECT_EQ(ctx.mISP.maxISOSub, 6400);
    EXPECT_EQ(ctx.mAirawMode, -1);
    EXPECT_EQ(ctx.mEllipMode, -1);
    EXPECT_EQ(ctx.statPresetA, -1);
    EXPECT_EQ(ctx.statPresetB, -1);
    EXPECT_EQ(ctx.mUseQaeAiraw, -1);
    EXPECT_EQ(ctx.mUseQaeEllip, -1);
    EXPECT_EQ(ctx.mUseQaeShdr, -1);
    EXPECT_EQ(ctx.mUseQaeOzMoon, -1);
    EXPECT_EQ(ctx.mSyncMaxExpo, 480000);
    EXPECT_EQ(ctx.ellipLeft, 575000);
    EXPECT_EQ(ctx.ellipRight, 970000);
    EXPECT_EQ(ctx.mParamLoadMode, 1);
    EXPECT_EQ(ctx.ellipState, 1);
    // A sample of the members that start at zero.
    EXPECT_EQ(ctx.mISP.iso, 0);
    EXPECT_EQ(ctx.mFaceNum, 0);
    EXPECT_EQ(ctx.statInfoBuf, nullptr);
    EXPECT_EQ(ctx.exifInfo[EXIF_MIN_EV], 0);
    EXPECT_EQ(ctx.mHdrpStat[1].statisticsSecond.rawHist[255], 0u);
    // The run time differs from run to run, so only its lower bound can be checked.
    EXPECT_GE(ctx.initRunTime, 0.0f);
}

TEST_F(LifecycleTest, SecondInitKeepsTheFirstInstanceAndIgnoresItsPath)
{
    TempTuningFile file("<AEConfig/>");
    ASSERT_EQ(InitQelvoAEAlgo(file.Path()), 0);
    QelvoAe* first = g_pQelvoAe;
    // Capturing starts after the first initialisation, so the single record counted below belongs
    // to the second call.
    LogCapture cap;
    // No file exists at this path, so a result of 0 shows that the call returned before trying to
    // load it.
    EXPECT_EQ(InitQelvoAEAlgo("/nonexistent/tuning.xml"), 0);
    EXPECT_EQ(g_pQelvoAe, first);
    EXPECT_EQ(cap.Count("g_pQelvoAe != nullptr is true, return RET_OK!", kError), 1);
}

TEST_F(LifecycleTest, InitLogsVersionPathAndRunTime)
{
    constexpr int kDebug = LOG_DEBUG;
    TempTuningFile file("<AEConfig/>");
    const std::string pathLine = std::string("initializing Member Data..., Filepath = ") + file.Path();
    LogCapture cap;
    ASSERT_EQ(InitQelvoAEAlgo(file.Path()), 0);
    EXPECT_EQ(cap.Count("[QelvoAE_version:30047]", kDebug), 1);
    EXPECT_EQ(cap.Count(pathLine, kDebug), 1);
    // Matched by its prefix because the measured time that follows varies.
    EXPECT_EQ(cap.CountContaining("Leave, runTime: ", kDebug), 1);
    // The simple initialisation logs its path even when it finds the instance and loads nothing.
    cap.Clear();
    EXPECT_EQ(InitQelvoAeSimple("/nonexistent/tuning.xml"), 0);
    EXPECT_EQ(cap.Count("initializing Member Data..., Filepath = /nonexistent/tuning.xml", kDebug), 1);
    EXPECT_EQ(cap.CountContaining("[QelvoAE_version:"), 0);
    // Still the value the first initialisation left: finding an instance does not change its load
    // mode.
    EXPECT_EQ(g_pQelvoAe->mParamLoadMode, 1);
}

// SetUp matters here: with an instance alive the call would return 0 without looking at the path.
// Two records are expected, the guard's own message and then the closing message of the entry.
TEST_F(LifecycleTest, NullPathFailsAndLeavesNoInstance)
{
    LogCapture cap;
    EXPECT_EQ(InitQelvoAEAlgo(nullptr), -1);
    EXPECT_EQ(g_pQelvoAe, nullptr);
    EXPECT_EQ(cap.Count("ptr is nullptr", kError), 1);
    EXPECT_EQ(cap.Count("QelvoAe init failed", kError), 1);
}

TEST_F(LifecycleTest, DeinitTwiceOnlyLogsTheSecondTime)
{
    TempTuningFile file("<AEConfig/>");
    ASSERT_EQ(InitQelvoAEAlgo(file.Path()), 0);
    LogCapture cap;
    DeinitQelvoAEAlgo();
    EXPECT_EQ(g_pQelvoAe, nullptr);
    EXPECT_EQ(cap.Count("Exit QelvoAE-V2."), 1);
    DeinitQelvoAEAlgo();
    EXPECT_EQ(cap.Count("g_pQelvoAe == nullptr is true, return!", kError), 1);
    // The count is cumulative over both calls, so a value still at 1 means the second call
    // returned before its exit message.
    EXPECT_EQ(cap.Count("Exit QelvoAE-V2."), 1);
}

TEST_F(LifecycleTest, CaptureWithoutInstanceIsRefusedAndTouchesNoOutput)
{
    Records r;
    r.frames[0].iso = 100;
    r.frames[0].expoTime = 10000;
    // A marker value: if the refused capture cleared or filled the output first, 1234 would be
    // gone. The frame above is valid, so the missing instance is the only reason to refuse.
    r.out.mainFrames[0].iso = 1234;
    LogCapture cap;
    EXPECT_EQ(SetFrameExpo(&r.common, r.frames.get(), &r.out), -1);
    EXPECT_EQ(r.out.mainFrames[0].iso, 1234);
    EXPECT_EQ(cap.Count("g_pQelvoAe == nullptr is true, return ERROR!", kError), 1);
}

// One input for CheckErro and the code it must give: 22 accepts the records, 12 reports null
// frames, 15 a first frame whose iso or exposure is not positive. A null message means the log is
// not checked for that row.
struct CheckCase {
    const char* name;
    bool nullFrames;
    uint8_t frameCnt;
    int32_t iso;
    int32_t expoTime;
    int32_t code;
    const char* message;
};

// LifecycleTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CheckErroTest : public LifecycleTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckErroTest, CodesAndMessages)
{
    const CheckCase& c = GetParam();
    Records r;
    r.common.frameCnt = c.frameCnt;
    r.frames[0].iso = c.iso;
    r.frames[0].expoTime = c.expoTime;
    // Only the first frame record counts: the second is always invalid.
    r.frames[1].iso = -1;
    LogCapture cap;
    EXPECT_EQ(CheckErro(&r.common, c.nullFrames ? nullptr : r.frames.get()), c.code);
    if (c.message != nullptr) {
        EXPECT_TRUE(cap.Has(c.message)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckErroTest,
                         ::testing::Values(CheckCase{"valid", false, 1, 100, 10000, 22, nullptr},
                                           CheckCase{"null frames", true, 1, 100, 10000, 12,
                                                     "INPARAMFRAME_ERROR: inParamFrames == null"},
                                           CheckCase{"zero iso", false, 1, 0, 10000, 15, "META_ERROR"},
                                           CheckCase{"negative iso", false, 1, -5, 10000, 15, "META_ERROR"},
                                           CheckCase{"zero exposure", false, 1, 100, 0, 15, "META_ERROR"},
                                           CheckCase{"negative exposure", false, 1, 100, -1, 15, "META_ERROR"},
                                           CheckCase{"frame count zero only warns", false, 0, 100, 10000, 22,
                                                     "INPARAMFRAMECNT_ERROR, frameCnt <= 0"}),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "zero iso" becomes "zero_iso". Two rows must not end up
                             // with the same name after the replacement.
                             std::string n = info.param.name;
                             for (char& ch : n) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // char value.
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return n;
                         });

TEST_F(LifecycleTest, FrameCountZeroWarnsOnce)
{
    Records r;
    r.frames[0].iso = 100;
    r.frames[0].expoTime = 10000;
    LogCapture cap;
    EXPECT_EQ(CheckErro(&r.common, r.frames.get()), 22);
    // Stricter than the table row, which accepts the message at any level and any number of times.
    EXPECT_EQ(cap.Count("INPARAMFRAMECNT_ERROR, frameCnt <= 0", kWarn), 1);
}

TEST_F(LifecycleTest, InvalidRecordsFailTheCaptureWithTheirCode)
{
    TempTuningFile file("<AEConfig/>");
    ASSERT_EQ(InitQelvoAEAlgo(file.Path()), 0);
    Records r;
    r.common.frameCnt = 1;
    LogCapture cap;
    EXPECT_EQ(SetFrameExpo(&r.common, nullptr, &r.out), -1);
    EXPECT_EQ(cap.Count("Parameters error 12!", kError), 1);
    // The exposure is now valid while iso is still 0, so iso alone leads to code 15. The caller
    // sees -1 for both codes; only the log tells 12 from 15.
    r.frames[0].expoTime = 10000;
    EXPECT_EQ(SetFrameExpo(&r.common, r.frames.get(), &r.out), -1);
    EXPECT_EQ(cap.Count("Parameters error 15!", kError), 1);
    // The instance stays usable after a refused capture.
    EXPECT_NE(g_pQelvoAe, nullptr);
}

TEST_F(LifecycleTest, NullCommonOrOutputIsRefused)
{
    TempTuningFile file("<AEConfig/>");
    ASSERT_EQ(InitQelvoAEAlgo(file.Path()), 0);
    Records r;
    r.frames[0].iso = 100;
    r.frames[0].expoTime = 10000;
    EXPECT_EQ(SetFrameExpo(nullptr, r.frames.get(), &r.out), -1);
    EXPECT_EQ(SetFrameExpo(&r.common, r.frames.get(), nullptr), -1);
    // The check itself accepts a null common record with 22, so its code alone cannot account for
    // the first refusal above.
    EXPECT_EQ(CheckErro(nullptr, r.frames.get()), 22);
}

TEST_F(LifecycleTest, RefreshWithNullRecordIsRefused)
{
    LogCapture cap;
    EXPECT_EQ(RefreshManualAE(nullptr), -1);
    EXPECT_EQ(ReCalcEvArray(nullptr), -1);
    // One record from each of the two entries.
    EXPECT_EQ(cap.Count("ptr is nullptr", kError), 2);
    EXPECT_EQ(g_pQelvoAe, nullptr);
}

// A host may call from a thread with the smallest default stack of the C libraries it may run
// on (musl gives 128 KiB): the initialisation reads a small tuning file on the caller's stack,
// so a change that puts more there must still leave room. The sanitizer builds' frames are
// several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmallStack = 512 * 1024;
#else
constexpr size_t kSmallStack = 128 * 1024;
#endif

// Thread entry; the argument points to the int that receives the result. The context is also torn
// down here, so both halves run on the small stack.
void* InitAndDeinit(void* result)
{
    const std::string path = std::string(QAE_SOURCE_DIR) + "/examples/tuning/typical.xml";
    *static_cast<int*>(result) = InitQelvoAEAlgo(path.c_str());
    DeinitQelvoAEAlgo();
    return nullptr;
}

TEST_F(LifecycleTest, InitRunsOnTheSmallestDefaultThreadStack)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
    // Neither 0 nor -1, so a thread that never stored its result cannot pass for a success.
    int result = -2;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, InitAndDeinit, &result), 0);
    // The join must come before result is read, and it keeps that local alive while the thread
    // writes to it.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(result, 0);
}

} // namespace

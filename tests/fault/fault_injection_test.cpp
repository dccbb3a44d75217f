// Allocation and bounded-routine failures, walked call by call: for every entry point and every
// fault point, the nth call fails for each n the entry reaches. Each failure must give a result
// code of 0 or -1, a -1 must carry its failure message and the "run func fail" chain above it,
// nothing may leak, and the context must stay usable where it survives.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QelvoAEV2.h"
#include "QelvoAeTypes.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "fault_injection.h"
#include "log_capture.h"
#include "refresh_host.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QAE_TEST_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QAE_TEST_LSAN 1
#endif
#ifdef QAE_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int kError = LOG_ERROR;

struct SiteInfo {
    FaultSite site;
    const char* name;
};

const SiteInfo kSites[] = {
    {FAULT_CONTEXT_ALLOC, "context allocation"},
    {FAULT_STAT_BUFFER_ALLOC, "statistics buffer"},
    {FAULT_MEMSET_S, "memset_s"},
    {FAULT_MEMCPY_S, "memcpy_s"},
    {FAULT_STRCPY_S, "strcpy_s"},
    {FAULT_STRNCPY_S, "strncpy_s"},
    {FAULT_SPRINTF_S, "sprintf_s"},
    {FAULT_VSNPRINTF_S, "vsnprintf_s"},
    {FAULT_SSCANF_S, "sscanf_s"},
};

// The messages a failed guard logs first; every level above it adds "run func fail".
const char* const kFailureMessages[] = {"ptr is nullptr",          "memset_s fail", "memcopy_s fail",
                                        "sprintf_s fail",          "strcpy_s err",  "m_cMainNode == nullptr",
                                        "m_xmlDoc.LoadFile failed"};

bool IsFailureMessage(const std::string& text)
{
    for (const char* m : kFailureMessages) {
        if (text == m) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> Errors(const LogCapture& cap)
{
    std::vector<std::string> errors;
    for (const LogRecord& r : cap.Records()) {
        if (r.level == kError) {
            errors.push_back(r.text);
        }
    }
    return errors;
}

std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& t : v) {
        s += "[" + t + "] ";
    }
    return s;
}

std::string ExampleTuning()
{
    return QAE_SOURCE_DIR "/examples/tuning/default.xml";
}

// The example tuning made a Qcom product, so the capture also measures the Bayer grid.
class QcomTuning {
public:
    QcomTuning() : file_("<AEConfig><Global><ProductName>230103</ProductName></Global></AEConfig>") {}
    const char* Path() const
    {
        return file_.Path();
    }

private:
    TempTuningFile file_;
};

// One entry point driven with one fault armed; Check* tell what must hold afterwards.
class Scenario {
public:
    virtual ~Scenario() = default;
    virtual const char* Name() const = 0;
    // Puts the process in the scenario's starting state (no fault armed).
    virtual void Prepare() = 0;
    virtual int32_t Run() = 0;
    // After a failure or success with the fault: the state the entry must leave, and that the
    // library works again once no fault is armed.
    virtual void CheckAfter(int32_t result, const std::string& where) = 0;
};

class InitScenario : public Scenario {
public:
    const char* Name() const override
    {
        return "InitQelvoAEAlgo";
    }
    void Prepare() override
    {
        DeinitQelvoAEAlgo();
    }
    int32_t Run() override
    {
        return InitQelvoAEAlgo(ExampleTuning().c_str());
    }
    void CheckAfter(int32_t result, const std::string& where) override
    {
        // A failed initialisation leaves no half context; a later one starts afresh.
        EXPECT_EQ(g_pQelvoAe == nullptr, result != 0) << where;
        DeinitQelvoAEAlgo();
        EXPECT_EQ(InitQelvoAEAlgo(ExampleTuning().c_str()), 0) << where;
        DeinitQelvoAEAlgo();
    }
};

// A capture in a live context; the context must survive any failure and then capture as before.
class CaptureScenario : public Scenario {
public:
    explicit CaptureScenario(int32_t mode) : mode_(mode)
    {
        name_ = "SetFrameExpo mode " + std::to_string(mode);
        DeinitQelvoAEAlgo();
        if (InitQelvoAEAlgo(tuning_.Path()) == 0) {
            CaptureBuilder b;
            b.Mode(mode_);
            referenceResult_ = b.Run();
            reference_ = b.Out();
        }
        DeinitQelvoAEAlgo();
    }
    const char* Name() const override
    {
        return name_.c_str();
    }
    void Prepare() override
    {
        DeinitQelvoAEAlgo();
        ASSERT_EQ(InitQelvoAEAlgo(tuning_.Path()), 0);
        context_ = g_pQelvoAe;
    }
    int32_t Run() override
    {
        builder_ = CaptureBuilder();
        builder_.Mode(mode_);
        return builder_.Run();
    }
    void CheckAfter(int32_t, const std::string& where) override
    {
        ASSERT_EQ(g_pQelvoAe, context_) << where;
        // The next capture starts from fresh inputs: the plan of a fresh context.
        DeinitQelvoAEAlgo();
        ASSERT_EQ(InitQelvoAEAlgo(tuning_.Path()), 0) << where;
        CaptureBuilder again;
        again.Mode(mode_);
        EXPECT_EQ(again.Run(), referenceResult_) << where;
        EXPECT_EQ(std::memcmp(again.Out().mainFrames, reference_.mainFrames, sizeof(reference_.mainFrames)), 0)
            << where;
        DeinitQelvoAEAlgo();
    }

private:
    int32_t mode_;
    std::string name_;
    QcomTuning tuning_;
    CaptureBuilder builder_;
    AeOutputData reference_{};
    int32_t referenceResult_ = -2;
    QelvoAe* context_ = nullptr;
};

class RefreshScenario : public Scenario {
public:
    RefreshScenario() : tuning_("<AEConfig/>") {}
    const char* Name() const override
    {
        return "RefreshManualAE";
    }
    void Prepare() override
    {
        DeinitQelvoAEAlgo();
        host_ = std::make_unique<RefreshHost>(tuning_.Path());
    }
    int32_t Run() override
    {
        return RefreshManualAE(&host_->rec);
    }
    void CheckAfter(int32_t, const std::string& where) override
    {
        // The refresh created the context, so nothing is left whatever failed.
        EXPECT_EQ(g_pQelvoAe, nullptr) << where;
        Prepare();
        EXPECT_EQ(RefreshManualAE(&host_->rec), 0) << where;
    }

private:
    TempTuningFile tuning_;
    std::unique_ptr<RefreshHost> host_;
};

class EvArrayScenario : public Scenario {
public:
    const char* Name() const override
    {
        return "ReCalcEvArray";
    }
    void Prepare() override
    {
        const int32_t evs[] = {0, -2000, 0, 2000};
        std::memcpy(ev_, evs, sizeof(evs));
        std::memset(&rec_, 0, sizeof(rec_));
        rec_.evArrayMain = ev_;
        rec_.frameNumMain = 4;
        rec_.isoZsl = rec_.isoPreview = 100;
        rec_.expoTimeZsl = 10000;
        rec_.expoTimePreview = 20000;
    }
    int32_t Run() override
    {
        return ReCalcEvArray(&rec_);
    }
    void CheckAfter(int32_t result, const std::string& where) override
    {
        // Only the log can fail here; the EVs are shifted all the same.
        EXPECT_EQ(result, 0) << where;
        const int32_t expect[] = {0, -1000, 0, 3000};
        EXPECT_EQ(std::memcmp(ev_, expect, sizeof(expect)), 0) << where;
    }

private:
    AeExpoParamT rec_{};
    int32_t ev_[4] = {};
};

// A -1 must name its failure, and every level above the failing guard adds "run func fail";
// the entry's own closing message may follow.
void CheckFailureChain(const std::vector<std::string>& errors, const std::string& where)
{
    size_t i = 0;
    while (i < errors.size() && !IsFailureMessage(errors[i])) {
        ++i;
    }
    ASSERT_LT(i, errors.size()) << where << " errors: " << Join(errors);
    ++i;
    while (i < errors.size() && (errors[i] == "run func fail" || IsFailureMessage(errors[i]))) {
        ++i;
    }
    const bool closedByInit = i < errors.size() && (errors[i] == "QelvoAe init failed" ||
                                                    errors[i].find("xmlCfg.LoadConfig(path) == false") == 0);
    if (closedByInit) {
        ++i;
        while (i < errors.size() && (errors[i] == "run func fail" || errors[i] == "QelvoAe init failed")) {
            ++i;
        }
    }
    EXPECT_EQ(i, errors.size()) << where << " errors: " << Join(errors);
}

void LeakCheck(const std::string& where)
{
#ifdef QAE_TEST_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << where;
#else
    (void)where;
#endif
}

// Walks every call of every fault point the scenario reaches.
void WalkScenario(Scenario& s)
{
    uint32_t walked = 0;
    for (const SiteInfo& site : kSites) {
        s.Prepare();
        FaultDisarm(); // counts from here
        const int32_t unfaulted = s.Run();
        const uint32_t calls = FaultCalls(site.site);
        walked += calls;
        FaultDisarm();
        for (uint32_t n = 1; n <= calls; ++n) {
            const std::string where = std::string(s.Name()) + ", " + site.name + " call " + std::to_string(n);
            s.Prepare();
            int32_t result = 0;
            std::vector<std::string> errors;
            {
                LogCapture cap;
                FaultArm(site.site, n);
                result = s.Run();
                EXPECT_TRUE(FaultFired()) << where;
                FaultDisarm();
                errors = Errors(cap);
            }
            EXPECT_TRUE(result == 0 || result == -1) << where << " result " << result;
            if (site.site == FAULT_VSNPRINTF_S) {
                // Only messages are formatted with it: one record is lost, the result is not changed.
                EXPECT_EQ(result, unfaulted) << where;
            } else if (result != 0 && unfaulted == 0) {
                CheckFailureChain(errors, where);
            }
            s.CheckAfter(result, where);
        }
        LeakCheck(std::string(s.Name()) + ", " + site.name);
    }
    EXPECT_GT(walked, 0u) << s.Name();
    DeinitQelvoAEAlgo();
}

TEST(FaultWalk, InitSurvivesEveryFailure)
{
    InitScenario s;
    WalkScenario(s);
}

TEST(FaultWalk, CaptureSurvivesEveryFailureInEveryModeBuilt)
{
    const int32_t modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int32_t mode : modes) {
        CaptureScenario s(mode);
        WalkScenario(s);
    }
}

TEST(FaultWalk, RefreshSurvivesEveryFailure)
{
    RefreshScenario s;
    WalkScenario(s);
}

TEST(FaultWalk, EvArraySurvivesEveryFailure)
{
    EvArrayScenario s;
    WalkScenario(s);
}

// The failures whose whole error record is fixed, first call of each point.
struct ExactCase {
    const char* name;
    FaultSite site;
    uint32_t nth;
    int entry; // 0 init, 1 capture, 2 refresh
    int32_t result;
    std::vector<std::string> errors;
};

TEST(FaultExact, ErrorRecordsAndResults)
{
    const std::vector<ExactCase> cases = {
        {"context allocation in InitQelvoAEAlgo", FAULT_CONTEXT_ALLOC, 1, 0, -1, {"ptr is nullptr"}},
        {"context allocation in RefreshManualAE", FAULT_CONTEXT_ALLOC, 1, 2, -1, {"ptr is nullptr", "run func fail"}},
        // memset_s calls of an initialisation: 1 the load's path buffer, 2 the reader's own (its
        // result does not matter), 3 the first exposure table.
        {"path buffer of the load",
         FAULT_MEMSET_S,
         1,
         0,
         -1,
         {"memset_s fail", "run func fail", "QelvoAe init failed"}},
        {"first exposure table",
         FAULT_MEMSET_S,
         3,
         0,
         -1,
         {"memset_s fail", "run func fail", "run func fail", "QelvoAe init failed"}},
        {"path buffer of the refresh's load",
         FAULT_MEMSET_S,
         1,
         2,
         -1,
         {"memset_s fail", "QelvoAe init failed", "run func fail"}},
        {"statistics buffer", FAULT_STAT_BUFFER_ALLOC, 1, 1, -1, {"ptr is nullptr", "run func fail", "run func fail"}},
        {"output frame arrays", FAULT_MEMSET_S, 1, 1, -1, {"memset_s fail", "run func fail"}},
        {"ISP frame names of the capture",
         FAULT_MEMCPY_S,
         1,
         1,
         -1,
         {"memcopy_s fail", "run func fail", "run func fail"}},
        {"statistics version tag",
         FAULT_SPRINTF_S,
         1,
         1,
         -1,
         {"sprintf_s fail", "run func fail", "run func fail", "run func fail"}},

        // The refresh's own load has two memset_s calls; the third clears its work record.
        {"refresh work record", FAULT_MEMSET_S, 3, 2, -1, {"memset_s fail"}},
    };
    QcomTuning tuning;
    for (const ExactCase& c : cases) {
        DeinitQelvoAEAlgo();
        RefreshScenario refresh;
        refresh.Prepare();
        CaptureBuilder b;
        if (c.entry == 1) {
            ASSERT_EQ(InitQelvoAEAlgo(tuning.Path()), 0) << c.name;
        }
        LogCapture cap;
        FaultArm(c.site, c.nth);
        const int32_t result = c.entry == 0   ? InitQelvoAEAlgo(ExampleTuning().c_str())
                               : c.entry == 1 ? b.Run()
                                              : refresh.Run();
        FaultDisarm();
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(Errors(cap), c.errors) << c.name;
        if (c.entry == 1) {
            // The host keeps no pointer to a buffer that does not exist.
            EXPECT_NE(g_pQelvoAe, nullptr) << c.name;
        }
    }
    DeinitQelvoAEAlgo();
}

// The deepest copy of an AIRAW capture sits seven levels below SetFrameExpo: its failure must
// climb all of them, each adding "run func fail". Found by walking the copies, whatever their order.
TEST(FaultExact, DeepestCopyFailureClimbsEveryLevel)
{
    QcomTuning tuning;
    DeinitQelvoAEAlgo();
    ASSERT_EQ(InitQelvoAEAlgo(tuning.Path()), 0);
    CaptureBuilder probe;
    FaultDisarm();
    ASSERT_EQ(probe.Run(), 0);
    const uint32_t copies = FaultCalls(FAULT_MEMCPY_S);
    std::vector<std::string> deepest;
    for (uint32_t n = 1; n <= copies; ++n) {
        CaptureBuilder b;
        LogCapture cap;
        FaultArm(FAULT_MEMCPY_S, n);
        const int32_t result = b.Run();
        FaultDisarm();
        const std::vector<std::string> errors = Errors(cap);
        if (result != 0 && errors.size() > deepest.size()) {
            deepest = errors;
        }
    }
    std::vector<std::string> expect(8, "run func fail");
    expect[0] = "memcopy_s fail";
    EXPECT_EQ(deepest, expect);
    DeinitQelvoAEAlgo();
}

} // namespace

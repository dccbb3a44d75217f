// Exported entry points and the context's lifecycle: creation, initialisation from the tuning
// file, per-capture validation and hand-off to the frame driver, EV-array and manual-refresh
// calls, and release.
#include "AlgoInterface.h"

#include <atomic>
#include <exception>
#include <new>

#include "EvArray.h"
#include "InfoProcess.h"
#include "QelvoAe.h"
#include "QelvoAeParameters.h"
#include "QelvoAeResult.h"
#include "fault_injection.h"
#include "ohos_log.h"

// Serves the host's calls around one heap-allocated context held in this global, where null means
// "not initialised". InitQelvoAEAlgo creates and fills the context, SetFrameExpo checks the
// records of a capture and passes them to SetFrameIsoExpo, and DeinitQelvoAEAlgo frees it.
// RefreshManualAE goes through set-up, refresh and release within one call, while ReCalcEvArray
// works on the host's record and needs no context. Nothing here locks the pointer, so the calls
// must not overlap.
QelvoAe* g_pQelvoAe = nullptr;

namespace {

// The one context, for the entry points only: each has checked that an instance exists, and every
// step below them is handed the context (or the parts it reads) instead of reaching for it.
QelvoAe& Ctx()
{
    return *g_pQelvoAe;
}

// CheckErro's answers, fixed by the host interface: valid records, no frame records, an
// unusable first frame (ISO or time below 1).
constexpr int32_t CHECK_OK = 22;
constexpr int32_t CHECK_NULL_FRAMES = 12;
constexpr int32_t CHECK_BAD_META = 15;

// Set while an entry point that reaches the context runs. The host calls one entry point at a
// time; this only turns a breach of that contract into a refusal instead of a race.
std::atomic<bool> g_entryInUse{false};

// Holds the in-use flag for one call: a single uncontended exchange on entry, a release store on exit.
class EntryGuard {
public:
    EntryGuard() : held_(!g_entryInUse.exchange(true, std::memory_order_acquire))
    {
        if (!held_) {
            QAE_LOGE("concurrent call refused");
        }
    }
    ~EntryGuard()
    {
        if (held_) {
            g_entryInUse.store(false, std::memory_order_release);
        }
    }
    EntryGuard(const EntryGuard&) = delete;
    EntryGuard& operator=(const EntryGuard&) = delete;

    bool Held() const
    {
        return held_;
    }

private:
    bool held_;
};

// Value-initialisation zero-fills the context before its member initialisers run.
bool CreateContext()
{
    g_pQelvoAe = QAE_FAULT_HIT(FAULT_CONTEXT_ALLOC) ? nullptr : new (std::nothrow) QelvoAe();
    if (g_pQelvoAe == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return false;
    }
    return true;
}

// Resetting the pointer matters as much as the delete: the entry points test it for null, and a
// later initialisation creates a new context only when it is null.
void DestroyContext()
{
    delete g_pQelvoAe;
    g_pQelvoAe = nullptr;
}

// The context with the one heap block it owns.
void ReleaseContext()
{
    delete[] Ctx().statInfoBuf;
    Ctx().statInfoBuf = nullptr;
    DestroyContext();
}

// The library throws nothing itself, but the XML parser allocates with a throwing new: an
// allocation it cannot make must not unwind into a C host. The entry ends as its own failure
// instead: the exception's text is logged, `cleanup` undoes what the call began, `failureRecord`
// (if any) is logged and `failed` answered.
template <typename Result, typename Body, typename Cleanup>
Result AtBoundary(const char* entry, const char* failureRecord, Result failed, Body&& body, Cleanup&& cleanup) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        QAE_LOGE("%s stopped by an exception: %s", entry, e.what());
    } catch (...) {
        // Unreachable by design: the parser throws only std::bad_alloc; kept so that nothing
        // else could cross either.
        QAE_LOGE("%s stopped by an exception", entry);
    }
    cleanup();
    if (failureRecord != nullptr) {
        QAE_LOGE("%s", failureRecord);
    }
    return failed;
}

// The cleanup of an entry that holds the guard and may create the context: a context the failed
// call began creating is removed, so the next initialisation reads its file afresh.
auto RemoveContextCreatedByCall()
{
    return [hadContext = g_pQelvoAe != nullptr]() {
        if (!hadContext && g_pQelvoAe != nullptr) {
            ReleaseContext();
        }
    };
}

void NothingToUndo() {}

// For the entries without a result, which create nothing.
template <typename Body> void AtBoundary(const char* entry, Body&& body) noexcept
{
    (void)AtBoundary(
        entry, nullptr, 0,
        [&body]() {
            body();
            return 0;
        },
        NothingToUndo);
}

int32_t InitContext(const char* filePath)
{
    if (g_pQelvoAe != nullptr) {
        QAE_LOGE("%s is true, return %s!", "g_pQelvoAe != nullptr", "RET_OK");
        return RET_OK;
    }
    const clock_t t0 = clock();
    if (!CreateContext()) {
        return RET_ERR;
    }
    if (!Init(Ctx(), filePath)) {
        QAE_LOGE("QelvoAe init failed");
        DestroyContext();
        return RET_ERR;
    }
    Ctx().initRunTime = ElapsedMs(t0);
    QAE_LOGD("Leave, runTime: %.4fms", static_cast<double>(Ctx().initRunTime));
    return RET_OK;
}

void DeinitContext()
{
    if (g_pQelvoAe == nullptr) {
        QAE_LOGE("%s is true, return!", "g_pQelvoAe == nullptr");
        return;
    }
    ReleaseContext();
    QAE_LOGD("Exit QelvoAE-V2.");
}

int32_t RunFrameExpoOnContext(const CommonInParamT* inParamCommon, const FrameInParamT* inParamFrames,
                              AeOutputData* outParam)
{
    if (g_pQelvoAe == nullptr) {
        QAE_LOGE("%s is true, return %s!", "g_pQelvoAe == nullptr", "ERROR");
        return RET_ERR;
    }
    return RunFrameExpo(Ctx(), inParamCommon, inParamFrames, outParam);
}

int32_t RunReCalcEvArray(AeExpoParamT* param)
{
    if (param == nullptr || param->evArrayMain == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return RET_ERR;
    }
    PrintEvArray(false, param);
    bool changed = false;
    QAE_RETURN_IF_FAILED(GetFrameOrder(changed, param));
    if (changed) {
        PrintEvArray(true, param);
    }
    return RET_OK;
}

// Every key of the tuning file, then the exposure tables built from them.
int32_t LoadFullParameters(QelvoAe& ae, const char* filePath)
{
    QAE_RETURN_IF_FAILED(LoadParameters(ae, filePath, QAE_LOAD_FULL));
    QAE_RETURN_IF_FAILED(SetRHDRExpoTable(ae));
    return RET_OK;
}

// The record holds the path in a fixed array the host may not have terminated.
int32_t RunRefreshManualAE(ManualAEParamsIps2QaeT& param)
{
    char configPath[sizeof(param.configPath) + 1] = {};
    for (size_t i = 0; i < sizeof(param.configPath) && param.configPath[i] != '\0'; ++i) {
        configPath[i] = param.configPath[i];
    }
    // Only an instance created here is ours to remove when the refresh cannot start.
    const bool createdHere = g_pQelvoAe == nullptr;
    QAE_RETURN_IF_FAILED(InitQelvoAeSimple(configPath));
    if (InitRefreshManualAE(Ctx(), param) != RET_OK) {
        // Written out: the record comes before the context created here is removed again.
        QAE_LOGE("run func fail");
        if (createdHere) {
            DeinitContext();
        }
        return RET_ERR;
    }
    const int32_t result = ProcessRefreshManualAE(Ctx(), param);
    DeinitContext();
    return result;
}

} // namespace

bool Init(QelvoAe& ae, const char* filePath)
{
    if (filePath == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return false;
    }
    QAE_LOGD("[QelvoAE_version:%d]", QAE_LIBRARY_VERSION);
    QAE_LOGD("initializing Member Data..., Filepath = %s", filePath);
    SetDefaultAEParamers(ae);
    return LoadFullParameters(ae, filePath) == RET_OK;
}

int32_t RunFrameExpo(QelvoAe& ae, const CommonInParamT* inParamCommon, const FrameInParamT* inParamFrames,
                     AeOutputData* outParam)
{
    if (inParamCommon == nullptr || outParam == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return RET_ERR;
    }
    ae.frameStartTicks = clock();
    const int32_t code = CheckErro(inParamCommon, inParamFrames);
    if (code != CHECK_OK) {
        QAE_LOGE("Parameters error %d!", code);
        return RET_ERR;
    }
    return SetFrameIsoExpo(ae, *inParamCommon, inParamFrames, *outParam);
}

int32_t InitQelvoAeSimple(const char* filePath)
{
    if (filePath == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return RET_ERR;
    }
    QAE_LOGD("initializing Member Data..., Filepath = %s", filePath);
    if (g_pQelvoAe != nullptr) {
        return RET_OK;
    }
    if (!CreateContext()) {
        return RET_ERR;
    }
    SetDefaultAEParamers(Ctx());
    if (LoadParameters(Ctx(), filePath, QAE_LOAD_SIMPLE) == RET_ERR) {
        QAE_LOGE("QelvoAe init failed");
        DestroyContext();
        return RET_ERR;
    }
    return RET_OK;
}

extern "C" {

int32_t InitQelvoAEAlgo(const char* filePath)
{
    const EntryGuard guard;
    return guard.Held() ? AtBoundary(
                              "InitQelvoAEAlgo", "QelvoAe init failed", RET_ERR,
                              [filePath]() { return InitContext(filePath); }, RemoveContextCreatedByCall())
                        : RET_ERR;
}

// Reads the records and logs, nothing that allocates or throws: it needs no boundary (nor do CalcEv
// and OhosLogPrint).
int32_t CheckErro(const CommonInParamT* inParamCommon, const FrameInParamT* inParamFrames)
{
    if (inParamFrames == nullptr) {
        QAE_LOGE("INPARAMFRAME_ERROR: inParamFrames == null");
        return CHECK_NULL_FRAMES;
    }
    if (inParamCommon != nullptr && inParamCommon->frameCnt == 0) {
        QAE_LOGW("INPARAMFRAMECNT_ERROR, frameCnt <= 0");
    }
    if (inParamFrames[0].expoTime <= 0 || inParamFrames[0].iso <= 0) {
        QAE_LOGE("META_ERROR");
        return CHECK_BAD_META;
    }
    return CHECK_OK;
}

int32_t SetFrameExpo(const CommonInParamT* inParamCommon, const FrameInParamT* inParamFrames, AeOutputData* outParam)
{
    const EntryGuard guard;
    return guard.Held()
               ? AtBoundary(
                     "SetFrameExpo", "run func fail", RET_ERR,
                     [=]() { return RunFrameExpoOnContext(inParamCommon, inParamFrames, outParam); }, NothingToUndo)
               : RET_ERR;
}

int32_t ReCalcEvArray(AeExpoParamT* param)
{
    // No guard: this entry never touches the context.
    return AtBoundary(
        "ReCalcEvArray", "run func fail", RET_ERR, [param]() { return RunReCalcEvArray(param); }, NothingToUndo);
}

int32_t RefreshManualAE(ManualAEParamsIps2QaeT* param)
{
    if (param == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return RET_ERR;
    }
    const EntryGuard guard;
    return guard.Held() ? AtBoundary(
                              "RefreshManualAE", "run func fail", RET_ERR,
                              [param]() { return RunRefreshManualAE(*param); }, RemoveContextCreatedByCall())
                        : RET_ERR;
}

void DeinitQelvoAEAlgo(void)
{
    const EntryGuard guard;
    if (guard.Held()) {
        AtBoundary("DeinitQelvoAEAlgo", []() { DeinitContext(); });
    }
}

// The tables live in the context, so these take the guard like every entry that reaches it.
void Get50HZExpoAndISO(AeOutputData* outParam)
{
    const EntryGuard guard;
    if (guard.Held()) {
        AtBoundary("Get50HZExpoAndISO", [outParam]() { FillFramesFrom50HZTable(outParam); });
    }
}

void Get60HZExpoAndISO(AeOutputData* outParam)
{
    const EntryGuard guard;
    if (guard.Held()) {
        AtBoundary("Get60HZExpoAndISO", [outParam]() { FillFramesFrom60HZTable(outParam); });
    }
}

} // extern "C"

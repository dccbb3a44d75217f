// Log facility: formats each record into one buffer and hands it to the platform log under the
// library's tag, appending the call site in a QAE_LOG_CALL_SITE build.
#include "ohos_log.h"

#include <cstdarg>
#include <cstring>

#include "bounded.h"
#include "hilog_ndk.h"

using namespace bounded;

namespace {

// Library level (the index) to platform level.
constexpr LogLevel HI_LOG_LEVELS[] = {LOG_DEBUG, LOG_INFO, LOG_WARN, LOG_ERROR, LOG_FATAL};
constexpr int LEVEL_COUNT = static_cast<int>(sizeof(HI_LOG_LEVELS) / sizeof(HI_LOG_LEVELS[0]));

// The call-site suffix of a QAE_LOG_CALL_SITE build, or nothing.
#ifdef QAE_LOG_CALL_SITE
constexpr bool CALL_SITE = true;
#else
constexpr bool CALL_SITE = false;
#endif

// The compilers this library is built with (gcc 12, clang 14) give __FILE_NAME__, which holds no
// '/': the branch that skips a directory is unreachable with them and serves __FILE__ elsewhere.
const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool LevelValid(int level, const char* tag)
{
    if (level >= 0 && level < LEVEL_COUNT) {
        return true;
    }
    OH_LOG_Print(LOG_APP, LOG_ERROR, QAE_LOG_DOMAIN, tag, "OhosLogPrint fail, level %{public}u invalid",
                 static_cast<unsigned int>(level));
    return false;
}

// Most records are debug traces the platform drops: they are not worth formatting.
bool Loggable(int level, const char* tag)
{
    return OH_LOG_IsLoggable(QAE_LOG_DOMAIN, tag, HI_LOG_LEVELS[level]);
}

// Formats one record into a buffer on the stack and hands it to the platform; a record the
// buffer cannot hold is dropped. `file` (or null) is the call site to append.
void PrintRecord(int level, const char* tag, const char* file, int line, const char* fmt, va_list ap)
{
    char buf[QAE_LOG_BUFFER_SIZE];
    const int written = vsnprintf_s(buf, sizeof(buf), sizeof(buf) - 1, fmt, ap);
    if (written < 1) {
        return;
    }
    if (file != nullptr) {
        char site[QAE_LOG_BUFFER_SIZE];
        const size_t room = QAE_LOG_BUFFER_SIZE - static_cast<size_t>(written);
        if (sprintf_s(site, sizeof(site), " (%s:%d)", BaseName(file), line) > 0 && std::strlen(site) < room) {
            (void)strcpy_s(buf + written, room, site); // fits: checked just above
        }
    }
    // One public string argument: the platform never masks the message.
    OH_LOG_Print(LOG_APP, HI_LOG_LEVELS[level], QAE_LOG_DOMAIN, tag, "%{public}s", buf);
}

} // namespace

extern "C" void OhosLogPrint(int level, const char* tag, const char* fmt, ...)
{
    if (!LevelValid(level, tag) || !Loggable(level, tag)) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    PrintRecord(level, tag, nullptr, 0, fmt, ap);
    va_end(ap);
}

void OhosLogPrintAt(int level, const char* tag, const char* file, int line, const char* fmt, ...)
{
    if (!LevelValid(level, tag) || !Loggable(level, tag)) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    PrintRecord(level, tag, CALL_SITE ? file : nullptr, line, fmt, ap);
    va_end(ap);
}

bool LogCallSiteEnabled()
{
    return CALL_SITE;
}

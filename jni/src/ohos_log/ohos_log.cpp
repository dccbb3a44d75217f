#include "ohos_log.h"

#include <cstdarg>

#include "bounded.h"
#include "hilog_ndk.h"

using namespace bounded;

namespace {

// Library level (the index) to platform level.
constexpr LogLevel HI_LOG_LEVELS[] = {LOG_DEBUG, LOG_INFO, LOG_WARN, LOG_ERROR, LOG_FATAL};
constexpr int LEVEL_COUNT = static_cast<int>(sizeof(HI_LOG_LEVELS) / sizeof(HI_LOG_LEVELS[0]));

} // namespace

extern "C" void OhosLogPrint(int level, const char* tag, const char* fmt, ...)
{
    if (level < 0 || level >= LEVEL_COUNT) {
        OH_LOG_Print(LOG_APP, LOG_ERROR, QAE_LOG_DOMAIN, tag, "OhosLogPrint fail, level %{public}u invalid",
                     static_cast<unsigned int>(level));
        return;
    }
    const LogLevel platformLevel = HI_LOG_LEVELS[level];
    // Most records are debug traces the platform drops: do not pay for formatting them.
    if (!OH_LOG_IsLoggable(QAE_LOG_DOMAIN, tag, platformLevel)) {
        return;
    }
    char buf[QAE_LOG_BUFFER_SIZE];
    va_list ap;
    va_start(ap, fmt);
    const int written = vsnprintf_s(buf, sizeof(buf), sizeof(buf) - 1, fmt, ap);
    va_end(ap);
    if (written >= 1) {
        // One public string argument: the platform never masks the message.
        OH_LOG_Print(LOG_APP, platformLevel, QAE_LOG_DOMAIN, tag, "%{public}s", buf);
    }
}

// Our own stand-in for the platform log library on machines without it.
// On the device the platform library providing OH_LOG_Print replaces this one.
#ifndef QELVO_PLATFORM_HILOG_NDK_H
#define QELVO_PLATFORM_HILOG_NDK_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { LOG_APP = 0 } LogType;

typedef enum { LOG_DEBUG = 3, LOG_INFO = 4, LOG_WARN = 5, LOG_ERROR = 6, LOG_FATAL = 7 } LogLevel;

// printf-like; "%{public}s" / "%{private}d" privacy flags are accepted and ignored by this sink.
__attribute__((visibility("default"))) int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain,
                                                        const char* tag, const char* fmt, ...);

// Records below this level are not written to stderr. Read once from the
// environment variable QAE_LOG_LEVEL (DEBUG, INFO, WARN, ERROR, FATAL or 3..7);
// the default is WARN.
#define HILOG_LEVEL_ENV "QAE_LOG_LEVEL"

// Whether a record of this level would be kept, so that a caller can skip formatting it: true at
// or above the QAE_LOG_LEVEL threshold, and for every level while a sink is installed. Domain and tag do
// not filter in this stand-in.
__attribute__((visibility("default"))) bool OH_LOG_IsLoggable(unsigned int domain, const char* tag, LogLevel level);

// Test hook: every record, whatever its level, is also handed to the sink.
typedef void (*HiLogSink)(void* user, LogType type, LogLevel level, unsigned int domain, const char* tag,
                          const char* fmt, const char* text);
__attribute__((visibility("default"))) void HiLogSetSink(HiLogSink sink, void* user);

#ifdef __cplusplus
}
#endif

#endif

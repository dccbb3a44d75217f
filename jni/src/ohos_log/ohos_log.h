// Library log facility: every message leaves through OhosLogPrint under one tag.
#ifndef QELVO_OHOS_LOG_H
#define QELVO_OHOS_LOG_H

#include "QelvoAEV2.h"

#define QAE_LOG_TAG "QelvoAEV2"

enum QaeLogLevel { QAE_LOG_DEBUG = 0, QAE_LOG_INFO = 1, QAE_LOG_WARN = 2, QAE_LOG_ERROR = 3, QAE_LOG_FATAL = 4 };

// Messages are formatted into a 1024-character buffer; longer ones are dropped.
constexpr int QAE_LOG_BUFFER_SIZE = 1024;

// Platform log domain of every record.
constexpr unsigned int QAE_LOG_DOMAIN = 0x2BA4;

// The library's own records name the place that wrote them. A build configured with
// -DQAE_LOG_CALL_SITE=ON appends it to the text as " (File.cpp:123)", so that a record whose
// text many places share ("run func fail") leads to its line; the default build leaves every
// record exactly as the host expects it. The suffix is left out when it would not fit the buffer.
void OhosLogPrintAt(int level, const char* tag, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
// Whether this build appends call sites (the log facility's own setting).
bool LogCallSiteEnabled();

#ifdef __FILE_NAME__
#define QAE_LOG_FILE __FILE_NAME__
#else
#define QAE_LOG_FILE __FILE__
#endif

#define QAE_LOGD(fmt, ...) OhosLogPrintAt(QAE_LOG_DEBUG, QAE_LOG_TAG, QAE_LOG_FILE, __LINE__, fmt, ##__VA_ARGS__)
#define QAE_LOGI(fmt, ...) OhosLogPrintAt(QAE_LOG_INFO, QAE_LOG_TAG, QAE_LOG_FILE, __LINE__, fmt, ##__VA_ARGS__)
#define QAE_LOGW(fmt, ...) OhosLogPrintAt(QAE_LOG_WARN, QAE_LOG_TAG, QAE_LOG_FILE, __LINE__, fmt, ##__VA_ARGS__)
#define QAE_LOGE(fmt, ...) OhosLogPrintAt(QAE_LOG_ERROR, QAE_LOG_TAG, QAE_LOG_FILE, __LINE__, fmt, ##__VA_ARGS__)

#endif

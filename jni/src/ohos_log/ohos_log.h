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

#define QAE_LOGD(fmt, ...) OhosLogPrint(QAE_LOG_DEBUG, QAE_LOG_TAG, fmt, ##__VA_ARGS__)
#define QAE_LOGI(fmt, ...) OhosLogPrint(QAE_LOG_INFO, QAE_LOG_TAG, fmt, ##__VA_ARGS__)
#define QAE_LOGW(fmt, ...) OhosLogPrint(QAE_LOG_WARN, QAE_LOG_TAG, fmt, ##__VA_ARGS__)
#define QAE_LOGE(fmt, ...) OhosLogPrint(QAE_LOG_ERROR, QAE_LOG_TAG, fmt, ##__VA_ARGS__)

#endif

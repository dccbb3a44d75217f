// Collects the log records the library emits while an instance is alive.
#ifndef QAE_TEST_LOG_CAPTURE_H
#define QAE_TEST_LOG_CAPTURE_H

#include <string>
#include <vector>

#include "hilog_ndk.h"

// Keeps log output in memory so a test can assert on it. Constructing a LogCapture registers the
// static Sink with the object as its user pointer; each call to Sink appends one LogRecord, and
// the lookup methods scan that vector. The destructor sets a null sink and does not restore an
// earlier one, so captures must not overlap.
struct LogRecord {
    LogType type;
    LogLevel level;
    unsigned int domain;
    std::string tag;
    std::string fmt;
    std::string text;
};

class LogCapture {
public:
    LogCapture()
    {
        HiLogSetSink(&LogCapture::Sink, this);
    }
    ~LogCapture()
    {
        HiLogSetSink(nullptr, nullptr);
    }
    // The sink holds this object's address, so a copy would receive no records, and destroying it
    // would end the original's capture.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogRecord>& Records() const
    {
        return records_;
    }
    void Clear()
    {
        records_.clear();
    }

    // Number of records whose text equals `text` exactly (any level when level is 0).
    int Count(const std::string& text, int level = 0) const
    {
        int n = 0;
        for (const auto& r : records_) {
            n += (r.text == text && (level == 0 || r.level == level)) ? 1 : 0;
        }
        return n;
    }
    // Number of records whose text contains `part`.
    int CountContaining(const std::string& part, int level = 0) const
    {
        int n = 0;
        for (const auto& r : records_) {
            n += (r.text.find(part) != std::string::npos && (level == 0 || r.level == level)) ? 1 : 0;
        }
        return n;
    }
    bool Has(const std::string& text) const
    {
        return Count(text) > 0;
    }
    bool HasContaining(const std::string& part) const
    {
        return CountContaining(part) > 0;
    }

private:
    static void Sink(void* user, LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt,
                     const char* text)
    {
        // Null C strings become empty ones, because constructing a std::string from null is
        // undefined.
        static_cast<LogCapture*>(user)->records_.push_back(
            {type, level, domain, tag ? tag : "", fmt ? fmt : "", text ? text : ""});
    }
    std::vector<LogRecord> records_;
};

#endif

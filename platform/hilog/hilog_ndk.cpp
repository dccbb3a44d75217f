// Stand-in platform log library: prints records at or above QAE_LOG_LEVEL to stderr and hands
// every record to an optional sink (the tests' log capture).
#include "hilog_ndk.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr int THRESHOLD_UNREAD = -1;
std::atomic<int> g_threshold{THRESHOLD_UNREAD};

std::mutex g_sinkMutex;
HiLogSink g_sink = nullptr;
void* g_sinkUser = nullptr;
// Read without the lock: whether records below the threshold must still be formatted.
std::atomic<bool> g_sinkInstalled{false};

struct LevelName {
    LogLevel level;
    const char* name;
};
constexpr LevelName LEVEL_NAMES[] = {
    {LOG_DEBUG, "DEBUG"}, {LOG_INFO, "INFO"}, {LOG_WARN, "WARN"}, {LOG_ERROR, "ERROR"}, {LOG_FATAL, "FATAL"},
};

bool EqualsIgnoreCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

// `known` is false for a value that names no level; the threshold is then WARN.
int ParseLevel(const char* value, bool& known)
{
    known = true;
    if (value == nullptr) {
        return LOG_WARN;
    }
    for (const LevelName& entry : LEVEL_NAMES) {
        if (EqualsIgnoreCase(value, entry.name)) {
            return entry.level;
        }
    }
    if (value[0] >= '0' + LOG_DEBUG && value[0] <= '0' + LOG_FATAL && value[1] == '\0') {
        return value[0] - '0';
    }
    known = false;
    return LOG_WARN;
}

int Threshold()
{
    int threshold = g_threshold.load(std::memory_order_relaxed);
    if (threshold != THRESHOLD_UNREAD) {
        return threshold;
    }
    const char* value = std::getenv(HILOG_LEVEL_ENV);
    bool known = true;
    threshold = ParseLevel(value, known);
    int unread = THRESHOLD_UNREAD;
    // Only the thread that settles the threshold reports a bad value, so it is reported once.
    if (g_threshold.compare_exchange_strong(unread, threshold, std::memory_order_relaxed) && !known) {
        std::fprintf(stderr, "hilog_ndk: unknown %s value '%s': using WARN (DEBUG, INFO, WARN, ERROR, FATAL or 0..4)\n",
                     HILOG_LEVEL_ENV, value);
    }
    return unread == THRESHOLD_UNREAD ? threshold : unread;
}

const char* LevelText(LogLevel level)
{
    for (const LevelName& entry : LEVEL_NAMES) {
        if (entry.level == level) {
            return entry.name;
        }
    }
    return "?";
}

// A text in a buffer on the stack, or on the heap when it is too long for it. Records are logged
// on every capture, so the usual ones must not cost an allocation.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Room for `size` characters including the terminator; null when the heap refuses.
    char* Reserve(size_t size)
    {
        if (size <= sizeof(local_)) {
            return local_;
        }
        heap_.reset(new (std::nothrow) char[size]);
        return heap_.get();
    }

private:
    static constexpr size_t kLocalSize = 2048;
    char local_[kLocalSize];
    std::unique_ptr<char[]> heap_;
};

// The privacy flag only tells the platform whether to mask an argument; plain
// printf would print it as text. The result is never longer than the format.
const char* StripPrivacyFlags(const char* fmt, TextBuffer& buffer)
{
    static const char* const kFlags[] = {"{public}", "{private}"};
    char* out = buffer.Reserve(std::strlen(fmt) + 1);
    if (out == nullptr) {
        return nullptr;
    }
    size_t n = 0;
    for (const char* p = fmt; *p != '\0'; ++p) {
        out[n++] = *p;
        if (*p != '%') {
            continue;
        }
        if (p[1] == '%') {
            out[n++] = *++p;
            continue;
        }
        for (const char* flag : kFlags) {
            const size_t len = std::strlen(flag);
            if (std::strncmp(p + 1, flag, len) == 0) {
                p += len;
                break;
            }
        }
    }
    out[n] = '\0';
    return out;
}

// The formatted text, or null on a formatting error; `length` receives its length.
const char* FormatText(TextBuffer& buffer, int& length, const char* fmt, va_list ap)
{
    constexpr size_t kFirstTry = 1024;
    char* text = buffer.Reserve(kFirstTry);
    va_list probe;
    va_copy(probe, ap);
    const int needed = std::vsnprintf(text, kFirstTry, fmt, probe);
    va_end(probe);
    if (needed < 0) {
        return nullptr;
    }
    if (static_cast<size_t>(needed) >= kFirstTry) {
        text = buffer.Reserve(static_cast<size_t>(needed) + 1);
        if (text == nullptr || std::vsnprintf(text, static_cast<size_t>(needed) + 1, fmt, ap) < 0) {
            return nullptr;
        }
    }
    length = needed;
    return text;
}

void HandToSink(LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt, const char* text)
{
    HiLogSink sink;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
        user = g_sinkUser;
    }
    if (sink != nullptr) {
        sink(user, type, level, domain, tag, fmt, text);
    }
}

} // namespace

extern "C" int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt, ...)
{
    if (fmt == nullptr) {
        return -1;
    }
    const char* safeTag = tag != nullptr ? tag : "";
    TextBuffer fmtBuffer;
    const char* plainFmt = StripPrivacyFlags(fmt, fmtBuffer);
    if (plainFmt == nullptr) {
        return -1;
    }
    TextBuffer textBuffer;
    int length = 0;
    va_list ap;
    va_start(ap, fmt);
    const char* text = FormatText(textBuffer, length, plainFmt, ap);
    va_end(ap);
    if (text == nullptr) {
        return -1;
    }
    if (static_cast<int>(level) >= Threshold()) {
        std::fprintf(stderr, "%s %s: %s\n", LevelText(level), safeTag, text);
    }
    HandToSink(type, level, domain, safeTag, fmt, text);
    return length;
}

extern "C" bool OH_LOG_IsLoggable(unsigned int /*domain*/, const char* /*tag*/, LogLevel level)
{
    return g_sinkInstalled.load(std::memory_order_acquire) || static_cast<int>(level) >= Threshold();
}

extern "C" void HiLogSetSink(HiLogSink sink, void* user)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = sink;
    g_sinkUser = user;
    g_sinkInstalled.store(sink != nullptr, std::memory_order_release);
}

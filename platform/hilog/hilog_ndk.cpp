// Stand-in platform log library: prints records at or above QAE_LOG_LEVEL to stderr and hands
// every record to an optional sink (the tests' log capture).
#include "hilog_ndk.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int THRESHOLD_UNREAD = -1;
std::atomic<int> g_threshold{THRESHOLD_UNREAD};

std::mutex g_sinkMutex;
HiLogSink g_sink = nullptr;
void* g_sinkUser = nullptr;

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

int ParseLevel(const char* value)
{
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
    return LOG_WARN;
}

int Threshold()
{
    int threshold = g_threshold.load(std::memory_order_relaxed);
    if (threshold == THRESHOLD_UNREAD) {
        threshold = ParseLevel(std::getenv(HILOG_LEVEL_ENV));
        g_threshold.store(threshold, std::memory_order_relaxed);
    }
    return threshold;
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

// The privacy flag only tells the platform whether to mask an argument; plain
// printf would print it as text.
std::string StripPrivacyFlags(const char* fmt)
{
    static const char* const FLAGS[] = {"{public}", "{private}"};
    std::string out;
    for (const char* p = fmt; *p != '\0'; ++p) {
        out.push_back(*p);
        if (*p != '%') {
            continue;
        }
        if (p[1] == '%') {
            out.push_back(*++p);
            continue;
        }
        for (const char* flag : FLAGS) {
            const size_t len = std::strlen(flag);
            if (std::strncmp(p + 1, flag, len) == 0) {
                p += len;
                break;
            }
        }
    }
    return out;
}

bool FormatText(std::string& text, const char* fmt, va_list ap)
{
    va_list probe;
    va_copy(probe, ap);
    const int needed = std::vsnprintf(nullptr, 0, fmt, probe);
    va_end(probe);
    if (needed < 0) {
        return false;
    }
    std::vector<char> buf(static_cast<size_t>(needed) + 1);
    if (std::vsnprintf(buf.data(), buf.size(), fmt, ap) < 0) {
        return false;
    }
    text.assign(buf.data(), static_cast<size_t>(needed));
    return true;
}

void HandToSink(LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt,
                const std::string& text)
{
    HiLogSink sink;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
        user = g_sinkUser;
    }
    if (sink != nullptr) {
        sink(user, type, level, domain, tag, fmt, text.c_str());
    }
}

} // namespace

extern "C" int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt, ...)
{
    if (fmt == nullptr) {
        return -1;
    }
    const char* safeTag = tag != nullptr ? tag : "";
    const std::string plainFmt = StripPrivacyFlags(fmt);
    std::string text;
    va_list ap;
    va_start(ap, fmt);
    const bool formatted = FormatText(text, plainFmt.c_str(), ap);
    va_end(ap);
    if (!formatted) {
        return -1;
    }
    if (static_cast<int>(level) >= Threshold()) {
        std::fprintf(stderr, "%s %s: %s\n", LevelText(level), safeTag, text.c_str());
    }
    HandToSink(type, level, domain, safeTag, fmt, text);
    return static_cast<int>(text.size());
}

extern "C" void HiLogSetSink(HiLogSink sink, void* user)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = sink;
    g_sinkUser = user;
}

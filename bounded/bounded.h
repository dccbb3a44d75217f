// Bounds-checked memory and string routines for fixed-size buffers.
// Kept in their own namespace so they never collide with a C library that
// declares functions of the same names.
#ifndef QELVO_BOUNDED_H
#define QELVO_BOUNDED_H

#include <cstdarg>
#include <cstddef>

namespace bounded {

// Result codes of the set and copy routines.
constexpr int EOK = 0;
constexpr int ERR_NULL_DEST = 22;       // destination is null
constexpr int ERR_DEST_SIZE = 34;       // destination size 0 or above the maximum
constexpr int ERR_NULL_SRC = 150;       // source is null; destination cleared
constexpr int ERR_DEST_TOO_SMALL = 162; // destination too small
constexpr int ERR_OVERLAP = 182;        // source and destination overlap; destination cleared

constexpr size_t MAX_DEST_SIZE = 0x7FFFFFFFu; // 2^31 - 1

int memset_s(void* dest, size_t destMax, int c, size_t count);
int memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
int strcpy_s(char* dest, size_t destMax, const char* src);
int strncpy_s(char* dest, size_t destMax, const char* src, size_t count);

// Formatting: number of characters written, or -1 on error or truncation
// with the destination emptied.
int sprintf_s(char* dest, size_t destMax, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf_s(char* dest, size_t destMax, size_t count, const char* fmt, va_list ap)
    __attribute__((format(printf, 4, 0)));

// Number of fields converted, or -1 on error (null text or format, or input end before the first conversion).
int sscanf_s(const char* text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));

} // namespace bounded

#endif

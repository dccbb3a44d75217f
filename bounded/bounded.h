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

// Checks run in the order of the codes above; an unusable destination
// (null, or a size out of range) is never written.
// memset_s: when count exceeds destMax, the whole destination is filled.
int memset_s(void* dest, size_t destMax, int c, size_t count);
// memcpy_s: on any failure with a usable destination, all destMax bytes are
// zeroed, so no partial record survives.
int memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
// String copies: on failure with a usable destination it becomes "".
// Overlap counts the terminator written and the source characters read.
int strcpy_s(char* dest, size_t destMax, const char* src);
// Copies at most count characters and always terminates; fails when those
// characters and the terminator do not fit in destMax.
int strncpy_s(char* dest, size_t destMax, const char* src, size_t count);

// Formatting: number of characters written, or -1 on error or truncation
// with the destination emptied. vsnprintf_s writes at most count characters
// (never more than destMax - 1); a message needing more is a truncation.
int sprintf_s(char* dest, size_t destMax, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf_s(char* dest, size_t destMax, size_t count, const char* fmt, va_list ap)
    __attribute__((format(printf, 4, 0)));

// Number of fields converted, or -1 on error (null text or format, or input end before the first conversion).
// A %s or %[ conversion without a field width is refused (-1): it could overrun its buffer.
int sscanf_s(const char* text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));

} // namespace bounded

#endif

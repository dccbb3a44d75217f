// Bounds-checked memory and string routines (set, copy, format, scan) for fixed-size buffers.
#include "bounded.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace bounded {

namespace {

bool DestSizeValid(size_t destMax)
{
    return destMax != 0 && destMax <= MAX_DEST_SIZE;
}

// Compared as integers: relational operators on unrelated pointers are unspecified.
bool Overlaps(const void* a, size_t aLen, const void* b, size_t bLen)
{
    const uintptr_t pa = reinterpret_cast<uintptr_t>(a);
    const uintptr_t pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb ? pb - pa < aLen : pa - pb < bLen;
}

// Length of src, looking at no more than max characters.
size_t BoundedLength(const char* src, size_t max)
{
    size_t len = 0;
    while (len < max && src[len] != '\0') {
        ++len;
    }
    return len;
}

// Copies len characters and a terminator; srcSpan is how much of src is read.
int CopyString(char* dest, size_t destMax, const char* src, size_t len, size_t srcSpan)
{
    if (len >= destMax) {
        dest[0] = '\0';
        return ERR_DEST_TOO_SMALL;
    }
    if (Overlaps(dest, len + 1, src, srcSpan)) {
        dest[0] = '\0';
        return ERR_OVERLAP;
    }
    std::memcpy(dest, src, len);
    dest[len] = '\0';
    return EOK;
}

// A string conversion without a field width could write past any buffer.
bool HasUnboundedStringConversion(const char* fmt)
{
    const char* p = fmt;
    while ((p = std::strchr(p, '%')) != nullptr) {
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        const bool stored = *p != '*';
        p += stored ? 0 : 1;
        const bool hasWidth = *p >= '1' && *p <= '9';
        p += std::strspn(p, "0123456789hlLjztq");
        if (*p == '\0') {
            return false;
        }
        if (stored && !hasWidth && (*p == 's' || *p == '[')) {
            return true;
        }
        if (*p == '[') {
            // Skip the set; a ']' right after '[' or '[^' belongs to it.
            p += (p[1] == '^') ? 2 : 1;
            p += (*p == ']') ? 1 : 0;
            p = std::strchr(p, ']');
            if (p == nullptr) {
                return false;
            }
        }
        ++p;
    }
    return false;
}

} // namespace

int memset_s(void* dest, size_t destMax, int c, size_t count)
{
    if (dest == nullptr) {
        return ERR_NULL_DEST;
    }
    if (!DestSizeValid(destMax)) {
        return ERR_DEST_SIZE;
    }
    if (count > destMax) {
        std::memset(dest, c, destMax);
        return ERR_DEST_TOO_SMALL;
    }
    std::memset(dest, c, count);
    return EOK;
}

int memcpy_s(void* dest, size_t destMax, const void* src, size_t count)
{
    if (dest == nullptr) {
        return ERR_NULL_DEST;
    }
    if (!DestSizeValid(destMax)) {
        return ERR_DEST_SIZE;
    }
    if (src == nullptr) {
        std::memset(dest, 0, destMax);
        return ERR_NULL_SRC;
    }
    if (count > destMax) {
        std::memset(dest, 0, destMax);
        return ERR_DEST_TOO_SMALL;
    }
    if (count == 0) {
        return EOK;
    }
    if (Overlaps(dest, count, src, count)) {
        std::memset(dest, 0, destMax);
        return ERR_OVERLAP;
    }
    std::memcpy(dest, src, count);
    return EOK;
}

int strcpy_s(char* dest, size_t destMax, const char* src)
{
    if (dest == nullptr) {
        return ERR_NULL_DEST;
    }
    if (!DestSizeValid(destMax)) {
        return ERR_DEST_SIZE;
    }
    if (src == nullptr) {
        dest[0] = '\0';
        return ERR_NULL_SRC;
    }
    const size_t len = BoundedLength(src, destMax);
    return CopyString(dest, destMax, src, len, len + 1);
}

int strncpy_s(char* dest, size_t destMax, const char* src, size_t count)
{
    if (dest == nullptr) {
        return ERR_NULL_DEST;
    }
    if (!DestSizeValid(destMax)) {
        return ERR_DEST_SIZE;
    }
    if (src == nullptr) {
        dest[0] = '\0';
        return ERR_NULL_SRC;
    }
    // Looking one past destMax is enough to know the result does not fit.
    const size_t limit = count < destMax ? count : destMax;
    const size_t len = BoundedLength(src, limit);
    // When count stops the copy, the character at src[len] is never read.
    return CopyString(dest, destMax, src, len, len == count ? len : len + 1);
}

int vsnprintf_s(char* dest, size_t destMax, size_t count, const char* fmt, va_list ap)
{
    if (dest == nullptr || !DestSizeValid(destMax)) {
        return -1;
    }
    if (fmt == nullptr) {
        dest[0] = '\0';
        return -1;
    }
    // The terminator always has a place, whatever count the caller passes.
    const size_t limit = count < destMax ? count : destMax - 1;
    const int written = std::vsnprintf(dest, limit + 1, fmt, ap);
    if (written < 0 || static_cast<size_t>(written) > limit) {
        dest[0] = '\0';
        return -1;
    }
    return written;
}

int sprintf_s(char* dest, size_t destMax, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int written = vsnprintf_s(dest, destMax, destMax - 1, fmt, ap);
    va_end(ap);
    return written;
}

int sscanf_s(const char* text, const char* fmt, ...)
{
    if (text == nullptr || fmt == nullptr || HasUnboundedStringConversion(fmt)) {
        return -1;
    }
    va_list ap;
    va_start(ap, fmt);
    const int converted = std::vsscanf(text, fmt, ap);
    va_end(ap);
    return converted;
}

} // namespace bounded

// One line of text assembled piece by piece in a fixed buffer: the log lines that list many
// values and the tuning keys built from a name and an index. A piece that does not fit whole
// is left out and marks the line unusable (a log record would be dropped, a key cut short);
// what was appended before it stays, terminated.
#ifndef QELVO_TEXT_LINE_H
#define QELVO_TEXT_LINE_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "bounded.h"

// N characters of room, the terminator included.
template <size_t N> class TextLine {
public:
    static_assert(N > 0, "a line has room for its terminator");

    bool Append(const char* text)
    {
        size_t n = 0;
        while (text[n] != '\0') {
            ++n;
        }
        if (!Reserve(n)) {
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            text_[len_++] = text[i];
        }
        text_[len_] = '\0';
        return true;
    }

    // The decimal digits of v, as "%d" prints them, without a formatted print: the long lines
    // are written for every capture.
    bool AppendDecimal(int32_t v)
    {
        char digits[DECIMAL_CHARS];
        size_t n = 0;
        // The magnitude in unsigned arithmetic, so that INT32_MIN needs no negation of its own.
        uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10u);
            magnitude /= 10u;
        } while (magnitude != 0u);
        if (v < 0) {
            digits[n++] = '-';
        }
        if (!Reserve(n)) {
            return false;
        }
        while (n > 0) {
            text_[len_++] = digits[--n];
        }
        text_[len_] = '\0';
        return true;
    }

    bool AppendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!ok_) {
            return false;
        }
        const size_t room = N - len_;
        va_list ap;
        va_start(ap, fmt);
        // On truncation the routine empties its destination: the text before it stays.
        const int written = bounded::vsnprintf_s(text_ + len_, room, room - 1, fmt, ap);
        va_end(ap);
        if (written < 0) {
            ok_ = false;
            return false;
        }
        len_ += static_cast<size_t>(written);
        return true;
    }

    const char* Text() const
    {
        return text_;
    }
    // Every piece fitted.
    bool Ok() const
    {
        return ok_;
    }

    // Characters of the longest decimal value, "-2147483648".
    static constexpr size_t DECIMAL_CHARS = 11;

private:
    // Room for n more characters and the terminator; without it the line becomes unusable.
    bool Reserve(size_t n)
    {
        ok_ = ok_ && len_ + n < N;
        return ok_;
    }

    char text_[N] = {};
    size_t len_ = 0;
    bool ok_ = true;
};

#endif

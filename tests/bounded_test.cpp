// Result codes and destination states of the bounds-checked routines.
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bounded.h"

using namespace bounded;

namespace {

// Checks the return code of bounds-checked memory, string, formatting and scanning routines, and
// what they leave in their output. The memory and string tests hand tables of calls to
// RunAreaCases, which gives every call a fresh 16-byte area and compares all of it afterwards.
// Formatting cases go through a similar loop that compares text, with CallVsnprintf supplying the
// va_list that vsnprintf_s needs. Scanning is checked by direct calls, where values left by
// earlier calls matter.
constexpr size_t kHuge = MAX_DEST_SIZE + 1;

// Every case starts from this 16-byte area; the destination is a part of it,
// so a case also shows that nothing outside the destination was touched.
template <size_t N> std::string Bytes(const char (&s)[N])
{
    // N counts the literal's own terminator, hence 17 for 16 bytes. The check also catches a digit
    // written straight after \0, which the compiler would read as one octal escape and so shorten
    // the literal.
    static_assert(N == 17, "areas are 16 bytes");
    // The explicit length keeps the embedded zero bytes; building the string from the pointer
    // alone would stop at the first one.
    return std::string(s, N - 1);
}
// Two 7-letter strings with their terminators, so offsets 0 and 8 both start a string that fills 8
// bytes exactly. Cases with a destination of 8 bytes use the second half to show that nothing past
// the end was written.
const std::string kInitial = Bytes("abcdefg\0ijklmno\0");
// Lies outside the area, so it cannot overlap a destination, and its capitals stand out from the
// lower-case letters already there.
const char kSource[] = "ABCDEFGHIJKLMNO";

// One call and its outcome. The expected state covers the whole 16 bytes, including those outside
// the destination that the call was given.
struct AreaCase {
    const char* name;
    std::function<int(char* area)> call;
    int code;
    std::string after;
};

void RunAreaCases(const std::vector<AreaCase>& cases)
{
    for (const AreaCase& c : cases) {
        // The cases share the assertion lines below, so the name in the trace is what identifies a
        // failing one.
        SCOPED_TRACE(c.name);
        char area[16];
        // Refilled for every case, because many calls clear or overwrite part of the area and the
        // next case expects the initial bytes.
        std::memcpy(area, kInitial.data(), sizeof(area));
        EXPECT_EQ(c.call(area), c.code);
        EXPECT_EQ(std::string(area, sizeof(area)), c.after);
    }
}

// A null destination or a size of 0 or above the maximum leaves the area alone, as the size cannot
// be used for writing. A count above the size returns an error yet still fills the destination: 9
// into 8 writes 8 bytes. The case at the maximum size states more than the area is known to hold,
// so its count has to stay within 16.
TEST(BoundedTest, MemsetCodesAndDestination)
{
    RunAreaCases({
        {"null destination", [](char*) { return memset_s(nullptr, 8, 'x', 4); }, ERR_NULL_DEST, kInitial},
        {"size 0", [](char* a) { return memset_s(a, 0, 'x', 4); }, ERR_DEST_SIZE, kInitial},
        {"size above maximum", [](char* a) { return memset_s(a, kHuge, 'x', 4); }, ERR_DEST_SIZE, kInitial},
        {"size at maximum", [](char* a) { return memset_s(a, MAX_DEST_SIZE, 'x', 4); }, EOK,
         Bytes("xxxxefg\0ijklmno\0")},
        {"part", [](char* a) { return memset_s(a, 8, 'x', 4); }, EOK, Bytes("xxxxefg\0ijklmno\0")},
        {"exact size", [](char* a) { return memset_s(a, 8, 'x', 8); }, EOK, Bytes("xxxxxxxxijklmno\0")},
        {"count above size fills the destination", [](char* a) { return memset_s(a, 8, 'x', 9); }, ERR_DEST_TOO_SMALL,
         Bytes("xxxxxxxxijklmno\0")},
        {"count 0", [](char* a) { return memset_s(a, 8, 'x', 0); }, EOK, kInitial},
    });
}

// Once destination and size are accepted, a failure zeroes the full stated size, not just the
// count. With destination a + 3 and size 8, bytes 3 to 10 are cleared and "abc" survives. Overlap
// is judged by the bytes copied: 4 bytes from a to a + 4 merely touch and succeed, although the
// stated destination is longer. The size is checked before the source, so a bad size with a null
// source clears nothing.
TEST(BoundedTest, MemcpyCodesAndDestination)
{
    RunAreaCases({
        {"null destination", [](char*) { return memcpy_s(nullptr, 8, kSource, 4); }, ERR_NULL_DEST, kInitial},
        {"size 0", [](char* a) { return memcpy_s(a, 0, kSource, 4); }, ERR_DEST_SIZE, kInitial},
        {"size above maximum", [](char* a) { return memcpy_s(a, kHuge, kSource, 4); }, ERR_DEST_SIZE, kInitial},
        {"size checked before source", [](char* a) { return memcpy_s(a, kHuge, nullptr, 4); }, ERR_DEST_SIZE, kInitial},
        {"null source clears", [](char* a) { return memcpy_s(a, 8, nullptr, 4); }, ERR_NULL_SRC,
         Bytes("\0\0\0\0\0\0\0\0ijklmno\0")},
        {"count above size clears", [](char* a) { return memcpy_s(a, 8, kSource, 9); }, ERR_DEST_TOO_SMALL,
         Bytes("\0\0\0\0\0\0\0\0ijklmno\0")},
        {"exact size", [](char* a) { return memcpy_s(a, 8, kSource, 8); }, EOK, Bytes("ABCDEFGHijklmno\0")},
        {"count 0", [](char* a) { return memcpy_s(a, 8, kSource, 0); }, EOK, kInitial},
        {"source inside destination", [](char* a) { return memcpy_s(a, 8, a + 2, 4); }, ERR_OVERLAP,
         Bytes("\0\0\0\0\0\0\0\0ijklmno\0")},
        {"destination inside source", [](char* a) { return memcpy_s(a + 3, 8, a, 4); }, ERR_OVERLAP,
         Bytes("abc\0\0\0\0\0\0\0\0lmno\0")},
        {"same area", [](char* a) { return memcpy_s(a, 8, a, 1); }, ERR_OVERLAP, Bytes("\0\0\0\0\0\0\0\0ijklmno\0")},
        {"adjacent areas", [](char* a) { return memcpy_s(a + 4, 8, a, 4); }, EOK, Bytes("abcdabcdijklmno\0")},
    });
}

// Failures here write a single terminator at the start and leave the remaining bytes, unlike
// memcpy_s, which clears the whole size. The terminator counts as copied: "1234567" needs 8 bytes
// and fits, "12345678" needs 9 and fails. Copying "efg" from a + 4 to a + 1 writes offsets 1 to 4,
// so the terminator would land on the first source byte and the call reports an overlap.
TEST(BoundedTest, StrcpyCodesAndDestination)
{
    RunAreaCases({
        {"null destination", [](char*) { return strcpy_s(nullptr, 8, "1"); }, ERR_NULL_DEST, kInitial},
        {"size 0", [](char* a) { return strcpy_s(a, 0, "1"); }, ERR_DEST_SIZE, kInitial},
        {"size above maximum", [](char* a) { return strcpy_s(a, kHuge, "1"); }, ERR_DEST_SIZE, kInitial},
        {"null source empties", [](char* a) { return strcpy_s(a, 8, nullptr); }, ERR_NULL_SRC,
         Bytes("\0bcdefg\0ijklmno\0")},
        {"exact fit", [](char* a) { return strcpy_s(a, 8, "1234567"); }, EOK, Bytes("1234567\0ijklmno\0")},
        {"one too long empties", [](char* a) { return strcpy_s(a, 8, "12345678"); }, ERR_DEST_TOO_SMALL,
         Bytes("\0bcdefg\0ijklmno\0")},
        {"empty source", [](char* a) { return strcpy_s(a, 8, ""); }, EOK, Bytes("\0bcdefg\0ijklmno\0")},
        {"size 1 holds only the terminator", [](char* a) { return strcpy_s(a, 1, "1"); }, ERR_DEST_TOO_SMALL,
         Bytes("\0bcdefg\0ijklmno\0")},
        {"source inside destination", [](char* a) { return strcpy_s(a, 8, a + 2); }, ERR_OVERLAP,
         Bytes("\0bcdefg\0ijklmno\0")},
        {"terminator lands on source", [](char* a) { return strcpy_s(a + 1, 8, a + 4); }, ERR_OVERLAP,
         Bytes("a\0cdefg\0ijklmno\0")},
        {"adjacent areas", [](char* a) { return strcpy_s(a, 8, a + 8); }, EOK, Bytes("ijklmno\0ijklmno\0")},
    });
}

// The number of characters needed is the smaller of count and source length, plus one for the
// terminator. A count of 100 therefore works for 7 characters in 8 bytes, while a count of 8 with
// 8 characters needs 9 and fails. Cutting to 3 writes "123" and a terminator and leaves "efg"
// behind it, with no zero padding as strncpy would add.
TEST(BoundedTest, StrncpyCodesAndDestination)
{
    RunAreaCases({
        {"null destination", [](char*) { return strncpy_s(nullptr, 8, "1", 1); }, ERR_NULL_DEST, kInitial},
        {"size 0", [](char* a) { return strncpy_s(a, 0, "1", 1); }, ERR_DEST_SIZE, kInitial},
        {"size above maximum", [](char* a) { return strncpy_s(a, kHuge, "1", 1); }, ERR_DEST_SIZE, kInitial},
        {"null source empties", [](char* a) { return strncpy_s(a, 8, nullptr, 1); }, ERR_NULL_SRC,
         Bytes("\0bcdefg\0ijklmno\0")},
        {"count cuts a long source", [](char* a) { return strncpy_s(a, 8, "123456789", 7); }, EOK,
         Bytes("1234567\0ijklmno\0")},
        {"count cuts and terminates", [](char* a) { return strncpy_s(a, 8, "123456789", 3); }, EOK,
         Bytes("123\0efg\0ijklmno\0")},
        {"count at size, source too long", [](char* a) { return strncpy_s(a, 8, "12345678", 8); }, ERR_DEST_TOO_SMALL,
         Bytes("\0bcdefg\0ijklmno\0")},
        {"count above size, source fits", [](char* a) { return strncpy_s(a, 8, "1234567", 100); }, EOK,
         Bytes("1234567\0ijklmno\0")},
        {"count above size, source too long", [](char* a) { return strncpy_s(a, 8, "123456789", 100); },
         ERR_DEST_TOO_SMALL, Bytes("\0bcdefg\0ijklmno\0")},
        {"count 0", [](char* a) { return strncpy_s(a, 8, "123", 0); }, EOK, Bytes("\0bcdefg\0ijklmno\0")},
        {"source inside destination", [](char* a) { return strncpy_s(a, 8, a + 3, 3); }, ERR_OVERLAP,
         Bytes("\0bcdefg\0ijklmno\0")},
        // Only the three characters before the destination are read.
        {"count keeps areas apart", [](char* a) { return strncpy_s(a + 3, 8, a, 3); }, EOK,
         Bytes("abcabc\0\0ijklmno\0")},
    });
}

// The attribute lets the compiler check the arguments from the fifth on against the format in the
// fourth. It sits on a separate declaration because GCC does not accept it in this position on a
// function definition.
int CallVsnprintf(char* dest, size_t destMax, size_t count, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
int CallVsnprintf(char* dest, size_t destMax, size_t count, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The list has to be closed with va_end before returning, so the result is stored first.
    const int written = vsnprintf_s(dest, destMax, count, fmt, ap);
    va_end(ap);
    return written;
}

// The result is the text length without the terminator, or -1 on failure. The text is compared
// only up to its first terminator, so bytes behind it go unchecked, unlike in AreaCase.
struct FormatCase {
    const char* name;
    std::function<int(char* dest)> call;
    int result;
    const char* text;
};

// Rejected destinations and sizes leave "untouched" in place, while a null format or text that is
// too long empties the buffer instead of cutting the text. The count limits characters without the
// terminator, so "abcd" passes with count 4 and "abcde" does not. When the count exceeds the size,
// the size decides: 8 bytes hold 7 characters.
TEST(BoundedTest, FormattingResultsAndDestination)
{
    // Kept in a variable because a null literal passed as a checked format can draw a compiler
    // warning. The lambda that uses it captures it by reference and runs while this function is
    // still active.
    const char* noFormat = nullptr;
    const std::vector<FormatCase> cases = {
        {"null destination", [](char*) { return sprintf_s(nullptr, 8, "%d", 1); }, -1, "untouched"},
        {"size 0", [](char* d) { return sprintf_s(d, 0, "%d", 1); }, -1, "untouched"},
        {"size above maximum", [](char* d) { return sprintf_s(d, kHuge, "%d", 1); }, -1, "untouched"},
        {"null format empties", [&](char* d) { return CallVsnprintf(d, 16, 15, noFormat, 1); }, -1, ""},
        {"conversions", [](char* d) { return sprintf_s(d, 16, "%d/%.2f/%s", -3, 1.5, "ab"); }, 10, "-3/1.50/ab"},
        {"empty result", [](char* d) { return sprintf_s(d, 16, "%s", ""); }, 0, ""},
        {"exact fit", [](char* d) { return sprintf_s(d, 8, "%s", "1234567"); }, 7, "1234567"},
        {"one too long empties", [](char* d) { return sprintf_s(d, 8, "%s", "12345678"); }, -1, ""},
        {"count limits below size", [](char* d) { return CallVsnprintf(d, 16, 4, "%s", "abcd"); }, 4, "abcd"},
        {"count exceeded empties", [](char* d) { return CallVsnprintf(d, 16, 4, "%s", "abcde"); }, -1, ""},
        {"count above size keeps the terminator", [](char* d) { return CallVsnprintf(d, 8, 100, "%s", "1234567"); }, 7,
         "1234567"},
        {"count above size, too long", [](char* d) { return CallVsnprintf(d, 8, 100, "%s", "12345678"); }, -1, ""},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker text shows whether a failing call wrote to the buffer: a rejected argument
        // keeps it, an emptied buffer compares equal to "".
        char dest[16] = "untouched";
        EXPECT_EQ(c.call(dest), c.result);
        EXPECT_STREQ(dest, c.text);
    }
}

// The log buffer: 1024 characters, at most 1023 of them text.
TEST(BoundedTest, LogBufferBoundary)
{
    // The lengths lie on both sides of the limit: 1023 characters plus the terminator fill the
    // 1024 bytes, and 1024 is the first length to fail.
    for (const size_t length : {size_t{1022}, size_t{1023}, size_t{1024}, size_t{2000}}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'a');
        // Filled with a non-zero byte, so the terminator found below must have been written by the
        // call.
        std::vector<char> buf(1024, 'z');
        const int written = CallVsnprintf(buf.data(), buf.size(), 1023, "%s", text.c_str());
        if (length <= 1023) {
            EXPECT_EQ(written, static_cast<int>(length));
            EXPECT_EQ(std::string(buf.data()), text);
        } else {
            EXPECT_EQ(written, -1);
            EXPECT_EQ(buf[0], '\0');
        }
    }
}

TEST(BoundedTest, ScanConvertsNumbers)
{
    int i = 0;
    float f = 0.0f;
    EXPECT_EQ(sscanf_s("12 3.5", "%d %f", &i, &f), 2);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(f, 3.5f);

    // Both conversions skip leading white space by themselves, so the tab is consumed although the
    // format has no space between them.
    EXPECT_EQ(sscanf_s("  -7\t1e3", "%d%f", &i, &f), 2);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(f, 1000.0f);

    // New values make it visible which variable was written: the 5 is stored, then "x" fails to
    // match and f keeps 9.0.
    i = 99;
    f = 9.0f;
    EXPECT_EQ(sscanf_s("5 x", "%d %f", &i, &f), 1);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(f, 9.0f);

    // A conversion suppressed with * reads its input but takes no argument and is not counted,
    // hence the result 1 with two numbers read.
    EXPECT_EQ(sscanf_s("1 2", "%*d %d", &i), 1);
    EXPECT_EQ(i, 2);

    char word[8] = {};
    // Width 7 leaves the eighth byte of word for the terminator; the rest of the input stays
    // unread.
    EXPECT_EQ(sscanf_s("abcdefghij", "%7s", word), 1);
    EXPECT_STREQ(word, "abcdefg");
}

// A result of 0 means that input was present but did not match, and -1 means that it ended before
// a conversion, that a pointer was null or that the format was rejected. Formats that store text
// without a width are refused whatever the input length: "abc" would fit into word and still gives
// -1.
TEST(BoundedTest, ScanFailures)
{
    int i = 42;
    char word[8] = {};
    const char* noText = nullptr;
    const char* noFormat = nullptr;
    EXPECT_EQ(sscanf_s("x", "%d", &i), 0) << "matching failure converts nothing";
    EXPECT_EQ(sscanf_s("", "%d", &i), -1) << "input ends before the first conversion";
    EXPECT_EQ(sscanf_s("   ", "%d", &i), -1);
    EXPECT_EQ(sscanf_s(noText, "%d", &i), -1);
    EXPECT_EQ(sscanf_s("1", noFormat, &i), -1);
    EXPECT_EQ(sscanf_s("abcdefghij", "%s", word), -1) << "no width: could overrun";
    EXPECT_EQ(sscanf_s("1 abc", "%d %[a-z]", &i, word), -1);
    // The number 1 would match %d in the call above, so the unchanged 42 shows that the format is
    // refused before anything is stored.
    EXPECT_EQ(i, 42);
    EXPECT_STREQ(word, "");
}

} // namespace

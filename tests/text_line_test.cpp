// The line builder behind the long log lines and the tuning keys: a piece goes in whole or not
// at all, the text before a refused piece stays, and the decimals are those "%d" prints.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TextLine.h"

namespace {

// A line of 8 characters of room: 7 characters and the terminator.
using Line8 = TextLine<8>;

// The build step runs on a fresh Line8; text and ok are what the line must hold and report
// afterwards.
struct PieceCase {
    const char* name;
    std::function<void(Line8&)> build;
    std::string text;
    bool ok;
};

TEST(TextLineTest, PiecesGoInWholeOrNotAtAll)
{
    // The expected results follow from counting against 7 characters of room. "abc" and "defg"
    // make 7 and fit; "abcd" and "efgh" make 8, so the second is dropped whole. "n=" leaves 5,
    // enough for 12345 but not for -12345 with its sign.
    const std::vector<PieceCase> cases = {
        {"empty", [](Line8&) {}, "", true},
        {"fills the room exactly",
         [](Line8& l) {
             l.Append("abc");
             l.Append("defg");
         },
         "abcdefg", true},
        {"a piece one too long is left out",
         [](Line8& l) {
             l.Append("abcd");
             l.Append("efgh");
         },
         "abcd", false},
        {"nothing after a refused piece",
         [](Line8& l) {
             // Eight characters are refused even on an empty line. The "x" would fit, but a
             // refusal sticks: the later piece is dropped too and Ok() stays false.
             l.Append("abcdefgh");
             l.Append("x");
         },
         "", false},
        {"decimal one too long is left out",
         [](Line8& l) {
             l.Append("n=");
             l.AppendDecimal(-12345);
         },
         "n=", false},
        {"decimal exactly",
         [](Line8& l) {
             l.Append("n=");
             l.AppendDecimal(12345);
         },
         "n=12345", true},
        {"formatted piece that fits", [](Line8& l) { l.AppendFormat("%d-%s", 42, "ab"); }, "42-ab", true},
        {"formatted piece too long keeps the text",
         [](Line8& l) {
             l.Append("ab");
             l.AppendFormat("%s", "cdefgh");
         },
         "ab", false},
        {"formatted after a refused piece",
         [](Line8& l) {
             l.Append("abcdefgh");
             l.AppendFormat("x");
         },
         "", false},
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Line8 line;
        c.build(line);
        EXPECT_EQ(line.Text(), c.text);
        EXPECT_EQ(line.Ok(), c.ok);
    }
}

TEST(TextLineTest, DecimalsAreThoseOfPrintf)
{
    // The smallest int32_t matters most here: its magnitude, 2147483648, does not fit in an
    // int32_t, so plainly negating it would overflow.
    const int32_t values[] = {0, 1, -1, 9, 10, -10, 2147483647, std::numeric_limits<int32_t>::min(), 1000000, -999};
    for (const int32_t v : values) {
        SCOPED_TRACE(v);
        // Room for DECIMAL_CHARS characters and the terminator, with nothing to spare. The line
        // must take "-2147483648", so the constant cannot be below 11.
        TextLine<TextLine<1>::DECIMAL_CHARS + 1> line;
        EXPECT_TRUE(line.AppendDecimal(v));
        char want[16];
        std::snprintf(want, sizeof(want), "%d", v);
        EXPECT_EQ(std::string(line.Text()), want);
    }
}

} // namespace

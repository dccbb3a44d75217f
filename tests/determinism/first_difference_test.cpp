// The cross-architecture check is only as good as its report of the first difference.
#include "first_difference.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using determinism::FirstJsonDifference;
using determinism::FirstLogDifference;
using determinism::MaskRunTimes;

// One row of a table, with the x86_64 text in a and the aarch64 text in b. The name becomes part
// of a test name, so it must be unique in its table and use only letters, digits and underscores.
struct DiffCase {
    const char* name;
    const char* a;
    const char* b;
    const char* expected; // "" when the two agree
};

// nested_number changes both iso and expoTime in the second frame but expects iso alone, since the
// walk ends at the first mismatch. not_json hands over an empty second text, which fails to parse
// and brings in the line report.
const DiffCase kPlanCases[] = {
    {"identical", R"({"result": 0, "mainFrames": [{"iso": 400}]})", R"({"result": 0, "mainFrames": [{"iso": 400}]})",
     ""},
    {"nested_number", R"({"mainFrames": [{"iso": 400}, {"iso": 800, "expoTime": 10}]})",
     R"({"mainFrames": [{"iso": 400}, {"iso": 801, "expoTime": 11}]})",
     "field mainFrames[1].iso: 800 on x86_64, 801 on aarch64"},
    {"text", R"({"measurements": {"runMessage": "ok"}})", R"({"measurements": {"runMessage": "ko"}})",
     R"(field measurements.runMessage: "ok" on x86_64, "ko" on aarch64)"},
    {"missing_key", R"({"a": 1, "b": 2})", R"({"a": 1})", "field b: 2 on x86_64, nothing on aarch64"},
    {"extra_key", R"({"a": 1})", R"({"a": 1, "c": [3]})", "field c: nothing on x86_64, [3] on aarch64"},
    {"shorter_array", R"({"n": [1, 2]})", R"({"n": [1]})", "field n.length: 2 on x86_64, 1 on aarch64"},
    {"type", R"({"n": 1})", R"({"n": "1"})", R"(field n: 1 on x86_64, "1" on aarch64)"},
    {"same_values_other_text", "{\"n\": 1}\n", "{\"n\":1}\n",
     "plan output: equal values, different text; line 1: '{\"n\": 1}' on x86_64, '{\"n\":1}' on aarch64"},
    {"not_json", R"({"n": 1})", "",
     "plan output: JSON on x86_64, not JSON on aarch64; line 1: '{\"n\": 1}' on x86_64, "
     "end of output on aarch64"},
};

// Each table needs a fixture class of its own: the rows are bound to a suite by this name, and
// each suite calls a different function.
class PlanDifferenceTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(PlanDifferenceTest, NamesTheFirstDifferingField)
{
    const DiffCase& c = GetParam();
    // Compares the whole sentence, so rewording a message in first_difference.cpp means changing
    // the rows as well.
    EXPECT_EQ(FirstJsonDifference(c.a, c.b, "x86_64", "aarch64"), c.expected);
}

// Names each case after its row, nested_number for instance, where gtest would otherwise show an
// index.
INSTANTIATE_TEST_SUITE_P(Cases, PlanDifferenceTest, ::testing::ValuesIn(kPlanCases),
                         [](const ::testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

// final_newline relies on both texts splitting into the single line A, which leaves the missing
// newline as the sole difference.
const DiffCase kLogCases[] = {
    {"identical", "A\nB\n", "A\nB\n", ""},
    {"second_line", "A\nB\nC\n", "A\nX\nC\n", "line 2: 'B' on x86_64, 'X' on aarch64"},
    {"one_side_longer", "A\n", "A\nB\n", "line 2: end of output on x86_64, 'B' on aarch64"},
    {"final_newline", "A\n", "A", "line 1: the outputs differ only in their final newline"},
};

class LogDifferenceTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(LogDifferenceTest, NamesTheFirstDifferingLine)
{
    const DiffCase& c = GetParam();
    EXPECT_EQ(FirstLogDifference(c.a, c.b, "x86_64", "aarch64"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogDifferenceTest, ::testing::ValuesIn(kLogCases),
                         [](const ::testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

// In hex_byte the search for the call runs back from the ev line and must stop at refresh #3,
// before it reaches the older capture. In result the opener itself differs, and in length too (19
// against 20 characters), so whole lines are printed. In one_side_shorter the call is still found,
// as it is looked up in a.
const DiffCase kCallCases[] = {
    {"identical", "init 0\ncapture mode 0 #0\nresult 0\nout 00ff\n", "init 0\ncapture mode 0 #0\nresult 0\nout 00ff\n",
     ""},
    {"hex_byte", "capture mode 0 #0\nout 0000\nrefresh #3\nev 0a0b0c\n",
     "capture mode 0 #0\nout 0000\nrefresh #3\nev 0a0b0d\n",
     "call 'refresh #3': field ev, byte 2: 0x0c on x86_64, 0x0d on aarch64"},
    {"log_record", "capture mode 2 #7 hostile\nL3 iso=400\n", "capture mode 2 #7 hostile\nL3 iso=401\n",
     "call 'capture mode 2 #7 hostile': line 2: 'L3 iso=400' on x86_64, 'L3 iso=401' on aarch64"},
    {"result", "evarray #1 result 0\n", "evarray #1 result -1\n",
     "call 'evarray #1 result 0': line 1: 'evarray #1 result 0' on x86_64, 'evarray #1 result -1' on aarch64"},
    {"one_side_shorter", "capture mode 0 #0\nresult 0\n", "capture mode 0 #0\n",
     "call 'capture mode 0 #0': line 2: 'result 0' on x86_64, end of output on aarch64"},
};

class CallDifferenceTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(CallDifferenceTest, NamesTheCallAndTheField)
{
    const DiffCase& c = GetParam();
    EXPECT_EQ(determinism::FirstCallDifference(c.a, c.b, "x86_64", "aarch64"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CallDifferenceTest, ::testing::ValuesIn(kCallCases),
                         [](const ::testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

TEST(MaskRunTimesTest, BlanksOnlyTheMeasuredTimes)
{
    // The numbers 51 and 980 must survive, because a mask that is too wide would hide real
    // differences between two logs.
    EXPECT_EQ(MaskRunTimes("DEBUG QelvoAEV2: Leave, runTime: 1.5920ms\nDEBUG QelvoAEV2: iso=51, expoTime=980\n"),
              "DEBUG QelvoAEV2: Leave, runTime: <time>\nDEBUG QelvoAEV2: iso=51, expoTime=980\n");
}

} // namespace

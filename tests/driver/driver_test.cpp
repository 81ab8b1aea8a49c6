// Runs the spline driver as a process and checks what a user of the console
// sees: the exact coefficient lines on standard output, one line on standard
// error for each failure, the exit status, and the wait for a key.
//
// Three builds of the same driver source are run:
//   SPLINE_DRIVER                  with the real datafit library;
//   SPLINE_DRIVER_WITH_FAKE_DATAFIT with a test double that logs every call
//                                  and refuses the one it is told to;
//   SPLINE_DRIVER_WITHOUT_MEMORY   with an array new that always throws.

#include "subprocess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "datafit/datafit.h"

namespace subprocess {

// Names the streams in test names and failure messages.
void PrintTo(Input input, std::ostream *os)
{
    switch (input) {
    case Input::dev_null: *os << "DevNull"; break;
    case Input::pipe: *os << "Pipe"; break;
    case Input::terminal: *os << "Terminal"; break;
    case Input::closed: *os << "Closed"; break;
    }
}

void PrintTo(Output output, std::ostream *os)
{
    switch (output) {
    case Output::pipe: *os << "Pipe"; break;
    case Output::dev_full: *os << "DevFull"; break;
    case Output::closed: *os << "Closed"; break;
    }
}

} // namespace subprocess

namespace {

using subprocess::Child;
using subprocess::Input;
using subprocess::Output;
using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Optional;

// Bound on every wait for the child. Far beyond what a correct driver needs
// even under valgrind or the sanitizers; it only turns a hang into a failure.
constexpr std::chrono::milliseconds patience = std::chrono::seconds(60);
// How long a driver that should be waiting for its key is given to end
// anyway. A driver that skips the wait ends within this time on any
// reasonable machine; a slow start only weakens the check, never fails it.
constexpr std::chrono::milliseconds settle = std::chrono::milliseconds(200);

constexpr int coefficient_count = 36;

// The free-end cubic spline through (i, i^3), i = 0..9, as printed with six
// decimals: c0..c3 of interval l on lines 4l..4l+3.
constexpr std::array<std::string_view, coefficient_count> natural_spline_coefficients = {
    "0.000000",   "0.000222",   "0.000000",  "0.999778",   //
    "1.000000",   "2.999556",   "2.999334",  "1.001110",   //
    "8.000000",   "12.001554",  "6.002664",  "0.995782",   //
    "27.000000",  "26.994229",  "8.990011",  "1.015760",   //
    "64.000000",  "48.021532",  "12.037292", "0.941176",   //
    "125.000000", "74.919645",  "14.860821", "1.219534",   //
    "216.000000", "108.299889", "18.519423", "0.180688",   //
    "343.000000", "145.880799", "19.061487", "4.057714",   //
    "512.000000", "196.176915", "31.234628", "-10.411543", //
};

std::string coefficient_line(int index, std::string_view value)
{
    return "scoeff[" + std::to_string(index) + "] = " + std::string(value) + " \n";
}

// The natural spline's c2 of the first interval is zero in exact
// arithmetic; rounding may leave it a tiny negative number, printed with
// its sign. Both spellings are the right answer.
std::string natural_spline_output(std::string_view first_c2)
{
    std::string text;
    for (int i = 0; i < coefficient_count; ++i) {
        text += coefficient_line(i, i == 2 ? first_c2 : natural_spline_coefficients[i]);
    }
    return text;
}

::testing::Matcher<const std::string &> is_natural_spline_output()
{
    return AnyOf(Eq(natural_spline_output("0.000000")), Eq(natural_spline_output("-0.000000")));
}

std::string all_coefficients_unwritten()
{
    std::string text;
    for (int i = 0; i < coefficient_count; ++i) {
        text += coefficient_line(i, "-9999.000000");
    }
    return text;
}

// The fake construction writes 100*i + 0.125 into coefficient i.
std::string fake_construction_output()
{
    std::string text;
    for (int i = 0; i < coefficient_count; ++i) {
        text += coefficient_line(i, std::to_string(100 * i) + ".125000");
    }
    return text;
}

std::size_t line_count(const std::string &text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// --- The real library, end to end ---------------------------------------

class DriverAtEndOfInput : public ::testing::TestWithParam<Input> {};

TEST_P(DriverAtEndOfInput, PrintsTheNaturalSplineCoefficientsAndSucceeds)
{
    Child child(SPLINE_DRIVER, GetParam());

    EXPECT_THAT(child.finish(patience), Optional(0));
    EXPECT_THAT(child.out(), is_natural_spline_output());
    EXPECT_THAT(child.err(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Input, DriverAtEndOfInput,
                         ::testing::Values(Input::dev_null, Input::closed),
                         ::testing::PrintToStringParamName());

struct KeyWaitCase {
    const char *name;
    Input input;
    // The key to press, or nothing: the input is closed instead.
    std::optional<std::string_view> key;
};

void PrintTo(const KeyWaitCase &param, std::ostream *os)
{
    *os << param.name;
}

class DriverKeyWait : public ::testing::TestWithParam<KeyWaitCase> {};

TEST_P(DriverKeyWait, ShowsAllLinesThenWaitsForOneKey)
{
    const KeyWaitCase &param = GetParam();
    Child child(SPLINE_DRIVER, param.input);

    // The lines must reach the reader while the driver waits, though
    // standard output is a pipe and therefore fully buffered.
    ASSERT_TRUE(child.collect_until([&] { return line_count(child.out()) >= coefficient_count; },
                                    patience))
        << "output so far:\n"
        << child.out();
    EXPECT_THAT(child.out(), is_natural_spline_output());
    std::this_thread::sleep_for(settle);
    EXPECT_TRUE(child.running()) << "the driver did not wait for a key";

    if (param.key) {
        child.send(*param.key);
    } else {
        child.close_input();
    }
    EXPECT_THAT(child.finish(patience), Optional(0));
    EXPECT_THAT(child.out(), is_natural_spline_output());
    EXPECT_THAT(child.err(), IsEmpty());
}

// On a terminal in its default line mode a read completes at the end of a
// line, so the key is Enter there.
INSTANTIATE_TEST_SUITE_P(Input, DriverKeyWait,
                         ::testing::Values(KeyWaitCase{"PipeKey", Input::pipe, "x"},
                                           KeyWaitCase{"PipeClosed", Input::pipe, std::nullopt},
                                           KeyWaitCase{"TerminalEnter", Input::terminal, "\n"},
                                           KeyWaitCase{"TerminalClosed", Input::terminal,
                                                       std::nullopt}),
                         ::testing::PrintToStringParamName());

class DriverLosingOutput : public ::testing::TestWithParam<Output> {};

TEST_P(DriverLosingOutput, ReportsTheFailedWriteAndFails)
{
    Child child(SPLINE_DRIVER, Input::dev_null, GetParam());

    EXPECT_THAT(child.finish(patience), Optional(1));
    EXPECT_THAT(child.err(),
                MatchesRegex("spline_driver: writing to standard output failed: [^\n]+\n"));
}

INSTANTIATE_TEST_SUITE_P(Output, DriverLosingOutput,
                         ::testing::Values(Output::dev_full, Output::closed),
                         ::testing::PrintToStringParamName());

TEST(DriverOutOfMemory, ReportsItWaitsForTheKeyAndFails)
{
    Child child(SPLINE_DRIVER_WITHOUT_MEMORY, Input::pipe);
    const std::string message = "spline_driver: out of memory for the site and result arrays\n";

    ASSERT_TRUE(child.collect_until([&] { return child.err().size() >= message.size(); },
                                    patience));
    std::this_thread::sleep_for(settle);
    EXPECT_TRUE(child.running()) << "the driver did not wait for a key";

    child.close_input();
    EXPECT_THAT(child.finish(patience), Optional(1));
    EXPECT_EQ(child.err(), message);
    EXPECT_THAT(child.out(), IsEmpty());
}

// --- Every path through the driver, with a test double of the library -----

// Each call as the fake logs it: arguments by value, arrays by content and
// pointers named @1, @2, ... in order of first appearance. @1 is the address
// of the driver's task handle, @2 and @3 its knots and values, @4 the task
// the fake creates, @5 the coefficient array, @6..@8 the sites, the
// derivative orders and the results.
const std::string creation =
    "dfdNewTask1D(task=@1, nx=10, x=@2{0,1,2,3,4,5,6,7,8,9}, xhint=1, ny=1, "
    "y=@3{0,1,8,27,64,125,216,343,512,729}, yhint=0)";

std::string description()
{
    // The coefficient array is registered still holding the sentinel.
    std::string sentinels;
    for (int i = 0; i < coefficient_count; ++i) {
        sentinels += i == 0 ? "{-9999" : ",-9999";
    }
    return "dfdEditPPSpline1D(task=@4, s_order=4, s_type=2, bc_type=2, bc=null, ic_type=0, "
           "ic=null, scoeff=@5" +
           sentinels + "}, scoeff_hint=0)";
}

const std::string construction = "dfdConstruct1D(task=@4, s_format=0, method=0)";
// What the construction finds through the addresses the task kept.
const std::string construction_reads = " reading x=@2{0,1,2,3,4,5,6,7,8,9} "
                                       "y=@3{0,1,8,27,64,125,216,343,512,729} into scoeff=@5";
const std::string evaluation =
    "dfdInterpolate1D(task=@4, type=1, method=1, nsite=20, "
    "site=@6{0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19}, sitehint=1, ndorder=1, "
    "dorder=@7{1}, datahint=null, r=@8, rhint=16, cell=null)";
const std::string deletion = "dfDeleteTask(task=@1)";

enum class Printed { nothing, unwritten, constructed };

struct FakeCase {
    const char *name;
    const char *refused; // the operation the fake refuses, "" for none
    df_status status;
    Printed printed;
    std::string error;
    int exit_status;
    std::vector<std::string> calls;
};

const FakeCase fake_cases[] = {
    {"Normal", "", DF_STATUS_OK, Printed::constructed, "", 0,
     {creation + " -> 0, *task=@4", description() + " -> 0",
      construction + " -> 0" + construction_reads, evaluation + " -> 0",
      deletion + " -> 0, *task=null"}},
    {"CreationRefused", "dfdNewTask1D", DF_ERR_BAD_X, Printed::nothing,
     "spline_driver: dfdNewTask1D failed with status -11\n", 1,
     {creation + " -> -11, *task=null"}},
    {"DescriptionRefused", "dfdEditPPSpline1D", DF_ERR_BAD_BC, Printed::nothing,
     "spline_driver: dfdEditPPSpline1D failed with status -23\n", 1,
     {creation + " -> 0, *task=@4", description() + " -> -23"}},
    {"ConstructionRefused", "dfdConstruct1D", DF_ERR_NOT_DESCRIBED, Printed::unwritten,
     "spline_driver: dfdConstruct1D failed with status -32\n", 1,
     {creation + " -> 0, *task=@4", description() + " -> 0",
      construction + " -> -32" + construction_reads, evaluation + " -> 0",
      deletion + " -> 0, *task=null"}},
    {"EvaluationRefused", "dfdInterpolate1D", DF_ERR_BAD_DORDER, Printed::constructed,
     "spline_driver: dfdInterpolate1D failed with status -45\n", 1,
     {creation + " -> 0, *task=@4", description() + " -> 0",
      construction + " -> 0" + construction_reads, evaluation + " -> -45",
      deletion + " -> 0, *task=null"}},
    {"DeletionRefused", "dfDeleteTask", DF_ERR_NULL_TASK, Printed::constructed,
     "spline_driver: dfDeleteTask failed with status -1\n", 1,
     {creation + " -> 0, *task=@4", description() + " -> 0",
      construction + " -> 0" + construction_reads, evaluation + " -> 0",
      deletion + " -> -1, *task=@4"}},
};

void PrintTo(const FakeCase &param, std::ostream *os)
{
    *os << param.name;
}

class DriverWithFakeDatafit : public ::testing::TestWithParam<FakeCase> {
protected:
    void SetUp() override { std::remove(log_path.c_str()); }
    void TearDown() override { std::remove(log_path.c_str()); }

    std::vector<std::string> logged_calls() const
    {
        std::vector<std::string> lines;
        std::ifstream log(log_path);
        for (std::string line; std::getline(log, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    const std::string log_path = ::testing::TempDir() + "datafit_fake_" + GetParam().name + "_" +
                                 std::to_string(::getpid()) + ".log";
};

TEST_P(DriverWithFakeDatafit, ReportsEachRefusalAndKeepsTheSequence)
{
    const FakeCase &param = GetParam();
    const std::string expected_out = param.printed == Printed::constructed ? fake_construction_output()
                                     : param.printed == Printed::unwritten ? all_coefficients_unwritten()
                                                                           : std::string();
    Child child(SPLINE_DRIVER_WITH_FAKE_DATAFIT, Input::pipe, Output::pipe,
                {{"DATAFIT_FAKE_LOG", log_path},
                 {"DATAFIT_FAKE_FAIL", param.refused},
                 {"DATAFIT_FAKE_STATUS", std::to_string(param.status)}});

    // Whatever was refused, the driver ends up waiting for its key.
    ASSERT_TRUE(child.collect_until(
        [&] {
            return child.out().size() >= expected_out.size() &&
                   child.err().size() >= param.error.size();
        },
        patience));
    std::this_thread::sleep_for(settle);
    EXPECT_TRUE(child.running()) << "the driver did not wait for a key";

    child.close_input();
    EXPECT_THAT(child.finish(patience), Optional(param.exit_status));
    EXPECT_EQ(child.out(), expected_out);
    EXPECT_EQ(child.err(), param.error);
    EXPECT_EQ(logged_calls(), param.calls);
}

INSTANTIATE_TEST_SUITE_P(Paths, DriverWithFakeDatafit, ::testing::ValuesIn(fake_cases),
                         ::testing::PrintToStringParamName());

} // namespace

// One calculation from the command line, through the executable: the result
// line alone, the dialogue's own for the same values typed, with its note and
// status; standard input never read; --digits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "front_end/calculation.hpp"
#include "march/integration.hpp"
#include "number/read_extended.hpp"
#include "support/dialogue_cases.hpp"
#include "support/run_program.hpp"

#if !defined(NORMAL_AREA_X87)
#include "number/extended_decimal.hpp"
#include "support/x87_reference.hpp"
#endif

namespace {

// With standard input a pipe that stays open: a read would wait for ever,
// until the run's time is up.
program_result calculate(const std::vector<std::string>& arguments, int stdout_fd = -1,
                         std::function<void()> in_child = {})
{
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        return {};
    }
    program_run run;
    run.arguments = arguments;
    run.stdin_fd = input[0];
    run.stdout_fd = stdout_fd;
    run.timeout_ms = 30000;
    run.in_child = std::move(in_child);
    program_result r = run_program(run);
    close(input[0]);
    close(input[1]);
    return r;
}

struct triple {
    std::string upper;
    std::string lower;
    std::string step;
    const char* what;
};

// The dialogue, given the same values on one line, and the calculation must
// write the same result line and the same notes; the calculation's status is
// 1 for nan, else 0.
void expect_as_in_the_dialogue(const triple& t)
{
    const program_result typed = run_program(t.upper + " " + t.lower + " " + t.step + "\n\n");
    const program_result given = calculate({t.upper, t.lower, t.step});
    ASSERT_TRUE(typed.out.starts_with(prompts)) << t.what;
    const std::string line = typed.out.substr(prompts.size());
    EXPECT_FALSE(given.timed_out) << t.what << ": standard input was read";
    EXPECT_EQ(given.out, line) << t.what;
    EXPECT_EQ(given.err, typed.err) << t.what;
    EXPECT_EQ(given.status, line == "nan\n" ? 1 : 0) << t.what;
}

TEST(Calculation, TheResultLineIsTheDialoguesForTheSameValues)
{
    const triple cases[] = {
        {"1.96", "-1.96", "0.01", "the README's session"},
        {"3.25", "-4", "0.01", "a typed 0.01, not the starting step"},
        {"6", "5", "0.25", "exponent form"},
        {"1", "0", "1e309", "inf: beyond the double range"},
        {"1", "0", "9e308", "just inside it"},
        {"1.96", "-1e12", "0.001", "the far left tail: 10^15 trapezoids"},
        {"1e30", "0", "0.01", "the right tail ends the march"},
        {"-50", "-60", "0.01", "an area of 0 between bounds in order"},
        {"3", "-3", "1e-6", "six million trapezoids, on every CPU"},
        {"+1.5", "-.5", "2e-1", "signs, a leading point, an exponent"},
        {" 1", "0 ", "1", "white space around a value"},
        {"1.96\r", "-1.96", "0.01", "a carriage return after a value, as from a DOS file"},
        {"\v1\f", "\t0\n", "1", "every other white space"},
        {"1", "2", "0.5", "bounds out of order: 0, and its note"},
        {"1", "0", "-0.5", "a step below 0: nan, and its note"},
        {"1", "0", "1e-30", "a step that stalls on the way"},
        {"1.96", "-1e30", "0.01", "a step that cannot move the lower bound"},
    };
    for (const auto& c : cases) {
        expect_as_in_the_dialogue(c);
    }
}

TEST(Calculation, OptionsEndAtTwoDashes)
{
    const std::string area = calculate({"1.96", "-1.96", "0.01"}).out;
    EXPECT_EQ(area, "0.950581\n");
    EXPECT_EQ(calculate({"--", "1.96", "-1.96", "0.01"}).out, area) << "-- first";
    EXPECT_EQ(calculate({"1.96", "--", "-1.96", "0.01"}).out, area) << "-- between the values";
    EXPECT_EQ(calculate({"--digits", "3", "--", "1.96", "-1.96", "0.01"}).out, "0.951\n")
        << "--digits before --";
}

TEST(Calculation, TheResultLineIsTheDialoguesOnRandomValues)
{
    // Bounds in [-8, 8], either way round; steps from 1e-4 to 2.
    std::mt19937_64 random(20261224);
    std::uniform_real_distribution<double> bound(-8.0, 8.0);
    std::uniform_real_distribution<double> exponent(-4.0, 0.3);
    char text[3][32];
    for (int i = 0; i < 40; ++i) {
        std::snprintf(text[0], sizeof text[0], "%.6g", bound(random));
        std::snprintf(text[1], sizeof text[1], "%.6g", bound(random));
        std::snprintf(text[2], sizeof text[2], "%.3g", std::pow(10.0, exponent(random)));
        const std::string what = std::string(text[0]) + " " + text[1] + " " + text[2];
        expect_as_in_the_dialogue({text[0], text[1], text[2], what.c_str()});
    }
}

extended read_value(const std::string& text)
{
    std::istringstream in(text);
    extended value(0.0);
    read_extended(in, value);
    return value;
}

// The extended sum with `digits` significant digits, as the C library writes
// it where long double is the x87 format; elsewhere, the type's own digits,
// which are checked against the C library where it is.
std::string library_digits(const triple& t, int digits)
{
    const extended area = trapezoidal_rule({.upper = read_value(t.upper),
                                            .lower = read_value(t.lower),
                                            .step = read_value(t.step)})
                              .area;
    char text[64];
#if defined(NORMAL_AREA_X87)
    std::snprintf(text, sizeof text, "%.*Lg", digits, area);
#else
    if constexpr (!native_is_x87) {
        return soft::format_general(area, digits);
    }
    std::snprintf(text, sizeof text, "%.*Lg", digits, to_native(area));
#endif
    return text;
}

TEST(Calculation, DigitsGiveTheExtendedSumAsTheCLibraryRoundsIt)
{
    const triple cases[] = {
        {"1.96", "-1.96", "0.01", "the README's session"},
        {"1", "0", "0.001", "a thousand trapezoids"},
        {"6", "5", "0.25", "a small area"},
        {"1", "0", "1e309", "finite in extended precision, where the double is inf"},
        {"1e30", "0", "0.01", "0.5 and a little"},
        {"1", "0", "0", "nan"},
    };
    for (const auto& c : cases) {
        for (const int digits : {1, 12, 18, 21}) {
            const std::string n = std::to_string(digits);
            const std::string expected = library_digits(c, digits) + "\n";
            EXPECT_EQ(calculate({"--digits", n, c.upper, c.lower, c.step}).out, expected)
                << c.what << ", " << n << " digits before the values";
            EXPECT_EQ(calculate({c.upper, c.lower, c.step, "--digits", n}).out, expected)
                << c.what << ", " << n << " digits after the values";
        }
        const std::string twelve = library_digits(c, 12) + "\n";
        EXPECT_EQ(calculate({c.upper, "--digits", "12", c.lower, c.step}).out, twelve)
            << c.what << ", between the values";
        EXPECT_EQ(
            run_program(c.upper + " " + c.lower + " " + c.step + "\n\n", {"--digits", "12"}).out,
            prompts + twelve)
            << c.what << ", in the dialogue";
    }
    EXPECT_EQ(calculate({"1.96", "-1.96", "0.01", "--digits", "12"}).out, "0.950581267515\n");
    EXPECT_EQ(calculate({"1", "0", "1e309"}).out, "inf\n") << "without --digits, the double";
    EXPECT_EQ(calculate({"--digits", "6", "1", "0", "1e309"}).out, "1.99471e+308\n")
        << "with it, the extended value";
}

TEST(Calculation, AResultThatReachesNobodyIsStatusOne)
{
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const program_result to_full = calculate({"1", "0", "2"}, full);
    close(full);
    EXPECT_EQ(to_full.err, "normal_area: cannot write to standard output: " +
                               std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(to_full.status, 1) << "/dev/full";

    // A march of hours, given up at once: its reader has gone already.
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    const program_result gone = calculate({"3.25", "-4", "1e-10"}, ends[1]);
    close(ends[1]);
    EXPECT_FALSE(gone.timed_out);
    EXPECT_EQ(gone.err, "") << "a reader that has gone is no news";
    EXPECT_EQ(gone.status, 1) << "gone reader";

    // No file open as standard output: as the dialogue and --help say.
    for (const char* step : {"0.1", "1e-10", "0"}) {
        const program_result closed = calculate({"1", "0", step}, -1, [] { close(STDOUT_FILENO); });
        EXPECT_EQ(closed.err, "normal_area: cannot write to standard output: " +
                                  std::string(std::strerror(EBADF)) + "\n")
            << step;
        EXPECT_EQ(closed.status, 1) << step;
    }
}

// The march, given up because nobody can read its result, writes none, and
// says why where the reason is news.
TEST(Calculation, AMarchGivenUpWritesNoResult)
{
    struct given_up_case {
        int error;  // as the look at standard output found it
        std::string note;
        const char* what;
    };
    const given_up_case cases[] = {
        {EBADF,
         "normal_area: cannot write to standard output: " + std::string(std::strerror(EBADF)) +
             "\n",
         "no file open"},
        {EPIPE, "", "a reader that has gone"},
        {0, "", "nothing known"},
    };
    for (const auto& c : cases) {
        output_record record;
        march_console console;
        console.output_has_gone = [&] {
            record.error = c.error;
            return true;
        };
        std::ostringstream out;
        std::ostringstream notes;
        const int status =
            run_calculation({.upper = extended(1.0), .lower = extended(0.0), .step = extended(0.1)},
                            0, {.out = out, .notes = notes}, console, &record);
        EXPECT_EQ(out.str(), "") << c.what;
        EXPECT_EQ(notes.str(), c.note) << c.what;
        EXPECT_EQ(status, 1) << c.what;
    }
}

}  // namespace

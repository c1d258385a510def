// The command line: --help and --version answer and exit, and an argument
// the program does not take is refused with one note, status 2 and nothing
// else; none of them starts the dialogue.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "number/extended.hpp"
#include "support/run_program.hpp"

namespace {

// Typed input that a dialogue would answer: none may be read.
const std::string answers = "1 0 2\n\n";

TEST(CommandLine, HelpSaysWhatTheProgramAsksAndWhereTheManualIs)
{
    const program_result r = run_program(answers, {"--help"});
    EXPECT_TRUE(
        r.out.starts_with("Usage: normal_area [--digits N]\n"
                          "       normal_area [--digits N] UPPER LOWER STEP\n"
                          "       normal_area --help | --version\n"))
        << r.out;
    for (const char* part :
         {"upper bound", "lower bound", "step size", "white space", "  inf ", "  nan ", "  0 ",
          "Exit status", "--version", "--digits N", "$ normal_area\n",
          "$ normal_area 1.96 -1.96 0.01\n  0.950581\n", "man normal_area\n"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(r.out.find("Enter upper bounds: Enter"), std::string::npos) << "no dialogue";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(CommandLine, VersionIsTheProjectVersionAndTheArithmetic)
{
#if defined(NORMAL_AREA_X87)
    const std::string arithmetic = "x87";
#else
    const std::string arithmetic = "software";
#endif
    const program_result r = run_program(answers, {"--version"});
    EXPECT_EQ(r.out,
              "normal_area " NORMAL_AREA_VERSION "\nextended arithmetic: " + arithmetic + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

const std::string try_help = "; try normal_area --help\n";

TEST(CommandLine, AnArgumentItDoesNotTakeIsRefusedWithOneNoteAndNothingElse)
{
    struct refused_case {
        std::vector<std::string> arguments;
        std::string note;
        const char* what;
    };
    const std::string long_argument(100, 'x');
    const std::string forty = "-" + std::string(39, 'x');
    const refused_case cases[] = {
        {{"-x"}, "unknown argument \"-x\"", "an unknown option"},
        {{"-h"}, "unknown argument \"-h\"", "no short forms"},
        {{"--help=1"}, "unknown argument \"--help=1\"", "an option takes no value"},
        {{"--digits=12"}, "unknown argument \"--digits=12\"", "nor --digits, but apart"},
        {{"--Version"}, "unknown argument \"--Version\"", "options are case-sensitive"},
        {{"--"}, "unknown argument \"--\"", "no end-of-options mark"},
        {{"-inf", "0", "1"}, "unknown argument \"-inf\"", "a dash and a letter: an option"},
        {{forty}, "unknown argument \"" + forty + "\"", "40 characters are quoted whole"},
        {{forty + "y"}, "unknown argument \"" + forty + "...\"", "41 are cut at 40"},
        {{"\x1b]0;x\x07", "0", "1"},
         "the upper bound \"\\x1b]0;x\\x07\" is not a number",
         "escaped for the terminal"},
        {{long_argument, "0", "1"},
         "the upper bound \"" + std::string(40, 'x') + "...\" is not a number",
         "a long argument is cut at 40 characters"},
        {{"-x", "--help"}, "unknown argument \"-x\"", "the first argument is judged first"},
        {{"--help", "--version"},
         "unexpected argument \"--version\" after --help",
         "one option at a time"},
        {{"--version", "extra"},
         "unexpected argument \"extra\" after --version",
         "nothing after an option"},
        {{"1", "0", "1", "--help"}, "--help takes no other argument", "nor before it"},
        {{"--digits", "12", "--version"}, "--version takes no other argument", "not --digits"},
        {{"help"}, "the upper bound \"help\" is not a number", "a word where a value goes"},
        {{"1"},
         "the lower bound and step size are missing: give the upper bound, the lower bound and "
         "the step size, or none",
         "one value where three are needed"},
        {{"1,5", "0", "1"},
         "the upper bound \"1,5\" is not a number as a whole (\",5\" follows the number)",
         "no digit grouping: trailing text"},
        {{"1", "0x10", "1"},
         "the lower bound \"0x10\" is not a number as a whole (\"x10\" follows the number)",
         "no hexadecimal"},
        {{"1", "0", "0.01s"},
         "the step size \"0.01s\" is not a number as a whole (\"s\" follows the number)",
         "a unit after the step"},
        {{"1", "0 1", "1"},
         "the lower bound \"0 1\" is not a number as a whole (\"1\" follows the number)",
         "two numbers in one argument"},
        {{"two", "0", "1"}, "the upper bound \"two\" is not a number", "a word"},
        {{"1", "nan", "1"}, "the lower bound \"nan\" is not a number", "nan is no number"},
        {{"1", "0", "inf"}, "the step size \"inf\" is not a number", "nor is inf"},
        {{"1", "-", "1"}, "the lower bound \"-\" is not a number", "a lone sign"},
        {{"1e99999", "0", "1"},
         "the upper bound \"1e99999\" is outside the extended range",
         "beyond the extended range"},
        {{"1", "1e-99999", "1"},
         "the lower bound \"1e-99999\" is outside the extended range",
         "non-zero but too small"},
        {{"", "0", "1"}, "the upper bound is an empty argument", "an empty argument"},
        {{"1", " ", "1"}, "the lower bound \" \" is not a number", "white space alone"},
        {{"1", "0"},
         "the step size is missing: give the upper bound, the lower bound and the step size, or "
         "none",
         "two values where three are needed"},
        {{"1", "0", "1", "2"}, "unexpected argument \"2\" after the step size", "a fourth value"},
        {{"--digits"}, "--digits needs a number from 1 to 21", "--digits alone"},
        {{"1", "0", "1", "--digits"}, "--digits needs a number from 1 to 21", "and at the end"},
        {{"--digits", "0"}, "--digits takes a whole number from 1 to 21, not \"0\"", "0 digits"},
        {{"--digits", "22"}, "--digits takes a whole number from 1 to 21, not \"22\"", "22"},
        {{"--digits", "-5"}, "--digits takes a whole number from 1 to 21, not \"-5\"", "below 0"},
        {{"--digits", "+5"}, "--digits takes a whole number from 1 to 21, not \"+5\"", "a sign"},
        {{"--digits", "1.5"}, "--digits takes a whole number from 1 to 21, not \"1.5\"", "1.5"},
        {{"--digits", "12x"}, "--digits takes a whole number from 1 to 21, not \"12x\"", "text"},
        {{"--digits", "99999999999999999999"},
         "--digits takes a whole number from 1 to 21, not \"99999999999999999999\"",
         "too large for an int"},
        {{"--digits", "1.96", "-1.96", "0.01"},
         "--digits takes a whole number from 1 to 21, not \"1.96\"",
         "the value after --digits is its own"},
        {{"--digits", "5", "--digits", "6"}, "--digits is given twice", "twice"},
    };
    for (const auto& c : cases) {
        const program_result r = run_program(answers, c.arguments);
        EXPECT_EQ(r.err, "normal_area: " + c.note + try_help) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.status, 2) << c.what;
    }
}

TEST(CommandLine, OutputThatCannotBeWrittenExitsOneWithANote)
{
    struct unwritable_case {
        const char* option;
        bool closed_pipe;  // else /dev/full
        int error;
    };
    const unwritable_case cases[] = {
        {"--help", false, ENOSPC},
        {"--version", false, ENOSPC},
        {"--help", true, EPIPE},
    };
    for (const auto& c : cases) {
        int output = -1;
        if (c.closed_pipe) {
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            close(ends[0]);
            output = ends[1];
        } else {
            output = open("/dev/full", O_WRONLY | O_CLOEXEC);
        }
        ASSERT_GE(output, 0);
        program_run run;
        run.arguments = {c.option};
        run.stdout_fd = output;
        const program_result r = run_program(run);
        close(output);
        EXPECT_EQ(r.err, std::string("normal_area: cannot write to standard output: ") +
                             std::strerror(c.error) + "\n")
            << c.option;
        EXPECT_EQ(r.status, 1) << c.option;
    }
}

}  // namespace

// The command line: --help and --version answer and exit, anything else is
// refused with a note and status 2; none of them starts the dialogue.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

// Typed input that a dialogue would answer: none may be read.
const std::string answers = "1 0 2\n\n";

TEST(CommandLine, HelpSaysWhatTheProgramAsksAndWhereTheManualIs)
{
    const program_result r = run_program(answers, {"--help"});
    EXPECT_TRUE(r.out.starts_with("Usage: normal_area [--help | --version]\n")) << r.out;
    // Only these fragments are required, so the wording around them can change. The spaces around
    // inf, nan and 0 keep them from matching inside a longer word or number.
    for (const char* part : {"upper bound", "lower bound", "step size", "white space", "  inf ",
                             "  nan ", "  0 ", "Exit status", "--version", "man normal_area\n"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(r.out.find("Enter upper bounds"), std::string::npos) << "no dialogue";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(CommandLine, VersionIsTheProjectVersion)
{
    const program_result r = run_program(answers, {"--version"});
    // The macro must be a string literal, because it is joined to its neighbours at compile time.
    EXPECT_EQ(r.out, "normal_area " NORMAL_AREA_VERSION "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(CommandLine, AnyOtherArgumentIsRefusedWithoutADialogue)
{
    // The note holds only the middle of the expected line; the loop puts the program's name before
    // it and the hint after it.
    struct refused_case {
        std::vector<std::string> arguments;
        std::string note;
        const char* what;
    };
    const std::string long_argument(100, 'x');
    // In the escape case the argument holds the real bytes 0x1b and 0x07, while the note expects
    // them spelled out with a visible backslash. Where two arguments are given, the note shows
    // which one is blamed: the first if it is unknown, else the one after the option.
    const refused_case cases[] = {
        {{"-x"}, "unknown argument \"-x\"", "an unknown option"},
        {{"-h"}, "unknown argument \"-h\"", "no short forms"},
        {{"--help=1"}, "unknown argument \"--help=1\"", "an option takes no value"},
        {{"--Version"}, "unknown argument \"--Version\"", "options are case-sensitive"},
        {{"help"}, "unknown argument \"help\"", "a word is no option"},
        {{""}, "unknown argument \"\"", "an empty argument"},
        {{"--"}, "unknown argument \"--\"", "no end-of-options mark"},
        {{"\x1b]0;x\x07"}, "unknown argument \"\\x1b]0;x\\x07\"", "escaped for the terminal"},
        {{long_argument},
         "unknown argument \"" + std::string(40, 'x') + "...\"",
         "a long argument is cut at 40 characters"},
        {{"-x", "--help"}, "unknown argument \"-x\"", "the first argument is judged first"},
        {{"--help", "--version"},
         "unexpected argument \"--version\" after --help",
         "one option at a time"},
        {{"--version", "extra"},
         "unexpected argument \"extra\" after --version",
         "nothing after an option"},
    };
    for (const auto& c : cases) {
        const program_result r = run_program(answers, c.arguments);
        // The whole of standard error is compared, so a second note or a missing newline fails
        // too.
        EXPECT_EQ(r.err, "normal_area: " + c.note + "; try normal_area --help\n") << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.status, 2) << c.what;
    }
}

// Both ways of failing must end in a normal exit with status 1. For the closed pipe this means
// that SIGPIPE must not kill the program before it writes its note.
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
            // With no read end left, a write fails with EPIPE at once; with one still open, the
            // short text would fit in the pipe's buffer and succeed.
            close(ends[0]);
            output = ends[1];
        } else {
            output = open("/dev/full", O_WRONLY | O_CLOEXEC);
        }
        // A failed open leaves -1, which ends the test here instead of being passed on as the
        // program's output.
        ASSERT_GE(output, 0);
        program_run run;
        run.arguments = {c.option};
        run.stdout_fd = output;
        const program_result r = run_program(run);
        // The test owns this descriptor and opens a new one for each case, so it is closed once
        // the run is over.
        close(output);
        // strerror supplies the system's own wording, so the test fixes the error number and not
        // its text.
        EXPECT_EQ(r.err, std::string("normal_area: cannot write to standard output: ") +
                             std::strerror(c.error) + "\n")
            << c.option;
        EXPECT_EQ(r.status, 1) << c.option;
    }
}

}  // namespace

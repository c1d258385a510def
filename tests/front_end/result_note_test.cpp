// A note where a result would puzzle, through the executable: one line on
// standard error saying why, with standard output and the status exactly as
// without it; a result line that cannot be written says why, unless its
// reader has gone. Ordinary results say nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/dialogue_cases.hpp"
#include "support/run_program.hpp"

namespace {

const std::string not_below = "normal_area: the lower bound ";
const std::string no_area = "normal_area: nan, since ";

TEST(ResultNote, APuzzlingResultHasItsOneNote)
{
    struct note_case {
        std::string input;
        std::string result;
        std::string note;
        const char* what;
    };
    const note_case cases[] = {
        {"-1.96 1.96 0.01\n\n", "0",
         not_below + "1.96 is not below the upper bound -1.96, so the area is 0; the upper "
                     "bound comes first\n",
         "the bounds in the usual order, where the upper comes first"},
        {"1 1 0.1\n\n", "0", not_below + "1 is not below the upper bound 1, so the area is 0\n",
         "equal bounds: nothing said of the order"},
        {"1e4000 1e4000 1\n\n", "0",
         not_below + "1e+4000 is not below the upper bound 1e+4000, so the area is 0\n",
         "bounds beyond the double range are named as they are"},
        {"1 0 0\n\n", "nan",
         no_area + "a step size of 0 never moves the position from the lower bound 0 towards "
                   "the upper bound 1\n",
         "a step of 0"},
        {"1 0 -0.5\n\n", "nan",
         no_area + "a step size of -0.5 never moves the position from the lower bound 0 "
                   "towards the upper bound 1\n",
         "a step below 0"},
        {"1.96 -1e30 0.01\n\n", "nan",
         no_area + "the step size 0.01 is too small to move the position from the lower bound "
                   "-1e+30, short of the upper bound 1.96\n",
         "a step too small for the lower bound itself"},
        {"1 0 1e-30\n\n", "nan",
         no_area + "the step size 1e-30 is too small to move the position beyond about "
                   "2.91038e-11, short of the upper bound 1\n",
         "a step that moves the position up to a power of two"},
        {"1\n-100.000000000000000006938893903907228377647697925567626953125\n"
         "3.4694469519536141888238489627838134765625E-18\n\n",
         "nan",
         no_area + "the step size 3.469446951953614189e-18 is too small to move the position "
                   "beyond about -100, short of the upper bound 1\n",
         "half an ulp: one move, then none"},
        {"-5\n", "0",
         "normal_area: the input ended before the lower bound; lower bound and step size keep "
         "their starting values -4 and 0.01\n" +
             not_below +
             "-4 is not below the upper bound -5, so the area is 0; the upper bound "
             "comes first\n",
         "a value not read and bounds out of order: a note each"},
    };
    for (const auto& c : cases) {
        const program_result r = run_program(c.input);
        EXPECT_EQ(r.out, prompts + c.result + "\n") << c.what;
        EXPECT_EQ(r.err, c.note) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

TEST(ResultNote, OrdinaryResultsAndInfinityWriteNothing)
{
    struct quiet_case {
        const char* input;
        const char* result;
        const char* what;
    };
    const quiet_case cases[] = {
        {"1.96 -1.96 0.01\n\n", "0.950581", "an area"},
        {"1 0 1e309\n\n", "inf", "beyond the double range: the line says it all"},
        {"-50 -60 0.01\n\n", "0", "an area of 0 between bounds in order"},
        {"1e30 0 0.01\n\n", "0.5", "the right tail ends the march"},
    };
    for (const auto& c : cases) {
        const program_result r = run_program(c.input);
        EXPECT_EQ(r.out, prompts + c.result + "\n") << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

TEST(ResultNote, AResultLineThatCannotBeWrittenSaysWhyButStatusStaysZero)
{
    // The prompts fit in the file, the result line does not.
    char name[] = "/tmp/normal_area_result.XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    unlink(name);
    program_run run;
    run.input = "1 0 2\n\n";
    run.stdout_fd = file;
    run.file_size_limit = static_cast<long>(prompts.size()) + 3;
    const program_result r = run_program(run);
    close(file);
    EXPECT_EQ(r.err, "normal_area: cannot write to standard output: " +
                         std::string(std::strerror(EFBIG)) + "\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace

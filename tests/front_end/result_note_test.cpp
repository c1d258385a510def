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
#include <vector>

#include "support/dialogue_cases.hpp"
#include "support/run_program.hpp"

namespace {

// The fixed pieces of the notes expected below, so that their wording stands in one place. A case
// appends the values, starting with the lower bound after this piece, and then the rest of the
// line with its line end.
const std::string zero = "normal_area: 0: lower bound ";
// Continued with the step itself and the reason there is no area: the step never moves, is too
// small to move, or stalls at some position.
const std::string no_area = "normal_area: nan: step ";
// Continued with the range really covered and closed by `smaller`, which also brings the line end.
// The upper bound is named in between only in some cases, as in "0 to 5, past upper bound 1".
const std::string far = "normal_area: the area covers ";
const std::string smaller = "; use a smaller step\n";

TEST(ResultNote, APuzzlingResultHasItsOneNote)
{
    // `result` has no line end, since the loop adds it after the prompts; `note` is the whole of
    // standard error, line ends included, so that a case can expect two notes, as the one with
    // "-5" does.
    struct note_case {
        std::string input;
        std::string result;
        std::string note;
        const char* what;
    };
    // The results follow from the trapezoids: with 1 0 5 a single one gives 5 * (0.398942 +
    // 0.0000015) / 2 = 0.997359. For 1 0 0.11, nine steps reach 0.99, still short of 1, so a tenth
    // ends near 1.1. For 1 0 1e-30 the march stalls near 2^-35, about 2.91038e-11: neighbouring
    // extended values there are 2^-98, about 3.2e-30, apart, and a step below half of that rounds
    // back to the same position.
    const note_case cases[] = {
        {"-1.96 1.96 0.01\n\n", "0", zero + "1.96 is above upper bound -1.96; upper comes first\n",
         "the bounds in the usual order, where the upper comes first"},
        {"20 30 1\n\n", "0", zero + "30 is above upper bound 20; upper comes first\n",
         "whole numbers as typed, not 3e+01"},
        {"1 1 0.1\n\n", "0", zero + "1 equals upper bound 1\n",
         "equal bounds: nothing said of the order"},
        {"1e4000 1e4000 1\n\n", "0", zero + "1e+4000 equals upper bound 1e+4000\n",
         "bounds beyond the double range are named as they are"},
        {"1 1000.00000000000000006 0.1\n\n", "0",
         zero + "1000.00000000000000006 is above upper bound 1\n",
         "a value that takes 21 digits to read back: whole, the hint left out for 80 columns"},
        {"1 0 0\n\n", "nan", no_area + "0 never moves from lower bound 0 towards 1\n",
         "a step of 0"},
        {"100 0 0\n\n", "nan", no_area + "0 never moves from lower bound 0 towards 100\n",
         "100, not 1e+02"},
        {"1 0 -0.5\n\n", "nan", no_area + "-0.5 never moves from lower bound 0 towards 1\n",
         "a step below 0"},
        {"1.96 -1e30 0.01\n\n", "nan",
         no_area + "0.01 is too small to move from lower bound -1e+30\n",
         "a step too small for the lower bound itself"},
        {"1 0 1e-30\n\n", "nan", no_area + "1e-30 is too small to move beyond about 2.91038e-11\n",
         "a position of 20 digits: about, in six"},
        {"1 0 8.470329472543003e-22\n\n", "nan",
         no_area + "8.470329472543003e-22 stalls at 0.015625\n",
         "a position of few digits: exact, not about; the wording short for 80 columns"},
        {"1\n-100.000000000000000006938893903907228377647697925567626953125\n"
         "3.4694469519536141888238489627838134765625E-18\n\n",
         "nan", no_area + "3.469446951953614189e-18 stalls at -100\n",
         "half an ulp: one move, then none, at -100 itself"},
        {"-5\n", "0",
         "normal_area: input ended before the lower bound; lower=-4 step=0.01\n" + zero +
             "-4 is above upper bound -5; upper comes first\n",
         "a value not read and bounds out of order: a note each"},
        {"1 0 5\n\n", "0.997359", far + "0 to 5, past upper bound 1" + smaller,
         "one trapezoid from 0 to 5"},
        {"1.96 -1.96 1e6\n\n", "29220.5", far + "-1.96 to about 999998" + smaller,
         "a step of a million: the upper bound left out for 80 columns"},
        {"1 0 1e309\n\n", "inf", far + "0 to 1e+309" + smaller, "inf, and why"},
        {"1 0 0.11\n\n", "0.364092", far + "0 to 1.1, past upper bound 1" + smaller,
         "a last step that ends a tenth and a little past"},
        {"100 0 60\n\n", "11.9683", far + "0 to 120, past upper bound 100" + smaller,
         "where the rule ends, beyond the density's zero"},
        {"-38.7 -40 5\n\n", "9.85505e-267", far + "-40 to -35" + smaller,
         "out of the left tail: an area, however small"},
    };
    for (const auto& c : cases) {
        const program_result r = run_program(c.input);
        // The prompts and the result line must be exactly what they would be without a note, so a
        // note that strays to standard output fails here.
        EXPECT_EQ(r.out, prompts + c.result + "\n") << c.what;
        // Compared whole rather than searched, so a second or repeated note fails too.
        EXPECT_EQ(r.err, c.note) << c.what;
        // In the dialogue even a nan ends with status 0; with the values as arguments it is 1, as
        // the command-line cases below expect.
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

// The notes of the common slips, with values as they are commonly typed, and
// of the rare ones, fit a terminal of 80 columns: one row each, ending before
// the last column.
TEST(ResultNote, EveryNoteFitsEightyColumns)
{
    // With no arguments the program holds its dialogue on `input`. `closed_input` comes last and
    // has a default, so that only the one case that needs it has to name it.
    struct slip {
        std::vector<std::string> arguments;
        std::string input;
        const char* what;
        bool closed_input = false;
    };
    // Parentheses matter: with braces this would be a string of two characters, the one with code
    // 40 and an 'a'.
    const std::string forty(40, 'a');
    // Only the length of the notes is checked here, not their wording, so a case need only provoke
    // at least one note. Several inputs end early, and their notes on the missing values are
    // measured as well.
    const slip slips[] = {
        {{}, "1e99999\n", "a value outside the extended range"},
        {{}, forty + "\n", "a word of 40 letters"},
        {{}, std::string(12, '\x01') + "\n", "control bytes"},
        {{}, "", "standard input closed", true},
        {{}, "1 ,5\n", "a decimal comma with the values kept"},
        {{}, ",5\n", "and at the first prompt"},
        {{}, "1,5\n", "a value cut short by a comma"},
        {{}, "0x10\n", "by a letter"},
        {{}, "1.96 -1.96 0,01\n\n", "the step cut short"},
        {{}, "1 0 5\n\n", "a march far past the upper bound"},
        {{"1.96", "-1.96", "1e6"}, "", "far past, from the command line"},
        {{"--" + forty}, "", "an option of 40 letters"},
        {{"1", "0x10", "1"}, "", "an argument with text after its number"},
        {{"1e99999", "0", "1"}, "", "an argument outside the extended range"},
        {{"--digits=" + forty}, "", "--digits= and a word"},
        {{}, "hello\n", "a word at the first prompt"},
        {{}, "1 two\n", "a word at the second"},
        {{}, "", "the end of input at once"},
        {{}, "1\n", "the end of input at the second prompt"},
        {{}, "-1.96 1.96 0.01\n\n", "the bounds out of order"},
        {{}, "0.5 0.25 0\n\n", "a step of 0"},
        {{}, "1.96 -1.96 -0.01\n\n", "a step below 0"},
        {{}, "1 0 1e-30\n\n", "a step too small"},
        {{}, "1.96 -1e30 0.01\n\n", "a step too small for the lower bound"},
        {{"hello", "0", "1"}, "", "a word as an argument"},
        {{"-inf", "0", "1"}, "", "-inf as an argument"},
        {{"1", "0"}, "", "a value missing"},
        {{"1", "0", "1", "2"}, "", "a fourth value"},
        {{"--digits", "30", "1", "0", "1"}, "", "too many digits"},
        {{"-x"}, "", "an unknown option"},
    };
    for (const auto& c : slips) {
        program_run run;
        run.arguments = c.arguments;
        run.input = c.input;
        if (c.closed_input) {
            // Descriptor 0 is then not open at all, which is another failure than the empty input
            // of the case "the end of input at once".
            run.in_child = [] { close(STDIN_FILENO); };
        }
        const program_result r = run_program(run);
        // Without this a slip that wrote nothing would pass, as the loop below would have no line
        // to measure.
        EXPECT_FALSE(r.err.empty()) << c.what;
        // Goes through standard error line by line; `start` moves just past each line end, so the
        // loop stops when the last line has been measured.
        for (std::size_t start = 0; start < r.err.size();) {
            const std::size_t end = r.err.find('\n', start);
            // This has to be an ASSERT: with no line end found, `end` is npos, `end + 1` wraps
            // round to 0, and the loop would begin again at the first line for ever.
            ASSERT_NE(end, std::string::npos) << c.what;
            // The length leaves out the line end, so 79 bytes is the longest line allowed, and the
            // last of 80 columns stays free.
            EXPECT_LT(end - start, 80U) << c.what << ": " << r.err.substr(start, end - start);
            start = end + 1;
        }
    }
}

TEST(ResultNote, OrdinaryResultsWriteNothing)
{
    // There is no field for a note, since standard error must be empty in each of these cases.
    struct quiet_case {
        const char* input;
        const char* result;
        const char* what;
    };
    // These lie just on the quiet side of the cases above. Twelve steps of 0.09 end at 1.08, which
    // is 0.08 past the upper bound and not noted, while 0.11 ends about 0.1 past and is. A result
    // of 0 is quiet too when the bounds are in order and the density is 0 between them.
    const quiet_case cases[] = {
        {"1.96 -1.96 0.01\n\n", "0.950581", "an area, its last step a little past"},
        {"1 0 0.09\n\n", "0.359767", "12 steps of 0.09: 0.08 past, under a tenth"},
        {"1 0 0.1\n\n", "0.341143", "a step of a tenth"},
        {"-50 -60 0.01\n\n", "0", "an area of 0 between bounds in order"},
        {"-50 -60 7\n\n", "0", "far past, but where the density is 0: nothing to tell"},
        {"1e30 0 0.01\n\n", "0.5", "the right tail ends the march"},
        {"1e20 0 1\n\n", "0.5", "the position stalls beyond the density's zero: a final sum"},
    };
    for (const auto& c : cases) {
        const program_result r = run_program(c.input);
        EXPECT_EQ(r.out, prompts + c.result + "\n") << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

// From the command line the same notes follow the result line, and the
// status is the result's alone.
TEST(ResultNote, FromTheCommandLineTheSameNoteAndTheResultsStatus)
{
    // Here `out` is all of standard output with its line end, as no prompts are written when the
    // values come as arguments.
    struct argument_case {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int status;
        const char* what;
    };
    // The notes are built from the same pieces as those of the dialogue, so wording that differed
    // between the two ways in would fail one of the tests.
    const argument_case cases[] = {
        {{"1", "0", "5"},
         "0.997359\n",
         far + "0 to 5, past upper bound 1" + smaller,
         0,
         "far past: an area, status 0"},
        {{"1", "0", "1e309"}, "inf\n", far + "0 to 1e+309" + smaller, 0, "inf, status 0"},
        {{"1.96", "-1.96", "0.01"}, "0.950581\n", "", 0, "the usual last step: nothing"},
        {{"1", "0", "0"},
         "nan\n",
         no_area + "0 never moves from lower bound 0 towards 1\n",
         1,
         "nan, status 1"},
    };
    for (const auto& c : cases) {
        // The first argument is the standard input, left empty because the values are all on the
        // command line.
        const program_result r = run_program("", c.arguments);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

TEST(ResultNote, AResultLineThatCannotBeWrittenSaysWhyButStatusStaysZero)
{
    // The prompts fit in the file, the result line does not.
    char name[] = "/tmp/normal_area_result.XXXXXX";
    // mkstemp writes the name it chose over the X's, so `name` has to be a writable array and not
    // a pointer to a literal.
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    // The file lives on through its open descriptor and vanishes with the last one, so nothing is
    // left in /tmp even if a later check fails.
    unlink(name);
    program_run run;
    // One trapezoid from 0 to 2 gives 0.452933, a result line of nine bytes with its line end.
    run.input = "1 0 2\n\n";
    run.stdout_fd = file;
    // Room for the prompts and three bytes more: the prompts go out whole, and the result line
    // runs into the limit. A larger allowance must stay below the nine bytes of that line, or the
    // write would succeed.
    run.file_size_limit = static_cast<long>(prompts.size()) + 3;
    const program_result r = run_program(run);
    close(file);
    // The reason is taken from strerror at run time, so the test does not depend on the C
    // library's wording for EFBIG. The whole of standard error is compared: the march ends 1 past
    // its upper bound, yet the failed write is the only thing told.
    EXPECT_EQ(r.err, "normal_area: cannot write to standard output: " +
                         std::string(std::strerror(EFBIG)) + "\n");
    // A write past the limit also raises SIGXFSZ, whose default action ends the process, so a
    // normal end with status 0 requires that the signal does not take effect.
    EXPECT_EQ(r.status, 0);
}

}  // namespace

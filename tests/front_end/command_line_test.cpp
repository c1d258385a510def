// The command line: --help and --version answer and exit, and an argument
// the program does not take is refused with one note, status 2 and nothing
// else; none of them starts the dialogue.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "number/extended.hpp"
#include "support/run_program.hpp"
#include "support/sanitizers.hpp"

namespace {

// Typed input that a dialogue would answer: none may be read.
const std::string answers = "1 0 2\n\n";

// The standard input given here is a full set of values followed by an empty line, so a program
// that slipped into the dialogue would have something to answer and its output would no longer be
// the help alone.
TEST(CommandLine, HelpFitsATerminalOf24RowsAndPointsToTheManual)
{
    const program_result r = run_program(answers, {"--help"});
    EXPECT_TRUE(
        r.out.starts_with("Usage: normal_area [OPTION]...                         the dialogue\n"
                          "       normal_area [OPTION]... [--] UPPER LOWER STEP  one area, "
                          "nothing read\n"
                          "       normal_area -h | --help | --version\n"))
        << r.out;
    // A row is counted after each pass, when start has moved beyond that row's newline. For
    // "ab\ncd\n" start goes 0, 3, 6, and 6 is the size, so the loop ends with rows at 2; the last
    // newline does not count as an empty row.
    std::size_t rows = 0;
    for (std::size_t start = 0; start < r.out.size(); ++rows) {
        const std::size_t end = r.out.find('\n', start);
        // This has to be an ASSERT: with no newline left, end is npos, end + 1 wraps to 0, and the
        // loop would begin again at the first row and never finish.
        ASSERT_NE(end, std::string::npos) << "the last line ends";
        // The newline is not part of the difference, so 79 characters pass and 80 fail. It counts
        // bytes, which equal columns only while the help stays plain ASCII.
        EXPECT_LT(end - start, 80U) << r.out.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_LE(rows, 24U);
    // An option a line, each exit status, and where the rest is.
    for (const char* part :
         {"\n  --digits N   ", "\n  --explain    ", "\n  -h, --help   ", "\n  --version    ",
          "\n  --           ", "\nExit status:\n  0  ", "\n  1  ", "\n  2  ",
          "\nMore in the manual page: man normal_area\n"}) {
        // Most fragments start with a newline and two spaces, so the option or status must open
        // its own line, and the spaces behind it keep a longer name from matching. The one for
        // status 0 includes the heading, so that status must come directly below it.
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    // The text sought is a first prompt with the next one right behind it, so a help text that
    // only quoted the prompt would still pass.
    EXPECT_EQ(r.out.find("Enter upper bounds: Enter"), std::string::npos) << "no dialogue";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    const program_result h = run_program(answers, {"-h"});
    EXPECT_EQ(h.out, r.out) << "-h is --help";
    EXPECT_EQ(h.err, "");
    EXPECT_EQ(h.status, 0);
}

// What the help tells a user holds for the program: its example prints what
// it says, --digits takes the range it names and no more, and each exit
// status it lists is the one its case ends with.
TEST(CommandLine, WhatTheHelpSaysIsWhatTheProgramDoes)
{
    // The help is fetched once, and the checks that follow compare it with separate runs of the
    // program. Wording or numbers changed on one side alone make the test fail.
    const std::string help = run_program("", {"--help"}).out;

    // The expected sentence is built from what the program really prints: "0.950581\n" is cut at
    // its newline and gives "... prints 0.950581." with the full stop. The full stop keeps a
    // longer number in the help from matching. If the run printed nothing, the text sought would
    // be "prints ." and the search would fail.
    const program_result example = run_program("", {"1.96", "-1.96", "0.01"});
    EXPECT_NE(help.find("normal_area 1.96 -1.96 0.01 prints " +
                        example.out.substr(0, example.out.find('\n')) + "."),
              std::string::npos)
        << "the example: " << example.out;

    // An 80-bit format's 64-bit significand takes up to 21 digits to write
    // exactly: the most --digits gives.
    EXPECT_NE(help.find(", in 80-bit extended precision:"), std::string::npos);
    // The range is read out of the help rather than written here a second time. From "1 to 21)"
    // the stream takes 1, "to", 21 and the bracket.
    const std::string range = "N significant digits (";
    const std::size_t at = help.find(range);
    ASSERT_NE(at, std::string::npos);
    // These starting values matter if the wording changes: once an extraction fails, the later
    // ones leave their variables alone, so `to` stays empty or `closing` stays a null character,
    // and the assertions below stop the test before it uses a meaningless range.
    int least = 0;
    int most = 0;
    char closing = '\0';
    std::istringstream words(help.substr(at + range.size()));
    std::string to;
    words >> least >> to >> most >> closing;
    ASSERT_EQ(to, "to");
    ASSERT_EQ(closing, ')');
    // Each end of the range is tried from both sides. With 1 to 21 the runs are 0, refused; 1 and
    // 21, taken; and 22, refused.
    for (const int digits : {least - 1, least, most, most + 1}) {
        const bool taken = digits >= least && digits <= most;
        const program_result r =
            run_program("", {"--digits", std::to_string(digits), "1", "0", "1"});
        EXPECT_EQ(r.status, taken ? 0 : 2) << digits << " digits";
    }

    // Each of these three strings must be the whole rest of its line in the help, because the
    // search below puts a newline after it. Rewording the help means changing it here too.
    const std::string area = "an area (0 and inf included); the dialogue, whatever was typed";
    const std::string nan = "nan from values; a result or this text not written; out of memory";
    const std::string refused = "an argument it does not take; nothing is computed";
    // Empty arguments start the dialogue, which then reads `input`; the rows that give values or
    // an option leave `input` empty.
    struct status_case {
        std::string says;  // after the status, on its line
        std::vector<std::string> arguments;
        std::string input;
        const char* what;
    };
    const status_case statuses[] = {
        {area, {"1", "2", "0.5"}, "", "an area of 0"},
        {area, {"1", "0", "1e309"}, "", "an area of inf"},
        {area, {}, "word\n", "a dialogue that read no number"},
        {nan, {"1", "0", "0"}, "", "nan"},
        {refused, {"-x"}, "", "an unknown option"},
    };
    for (const auto& s : statuses) {
        const program_result r = run_program(s.input, s.arguments);
        // No row states its status as a number. The status that came back is put in front of the
        // row's text: a step of 0 ends with 1, so the line sought is "  1  nan from values; ...".
        // A wrong status would be paired with a text that the help lists under another number, and
        // nothing would be found.
        EXPECT_NE(help.find("\n  " + std::to_string(r.status) + "  " + s.says + "\n"),
                  std::string::npos)
            << s.what << ": status " << r.status;
    }
}

// --digits=N, as GNU tools take an option's value, is --digits N: before,
// between or after the values, and with the dialogue.
TEST(CommandLine, DigitsJoinedByAnEqualsSignAreDigitsApart)
{
    struct joined_case {
        std::vector<std::string> joined;
        std::vector<std::string> apart;
        const char* what;
    };
    // Both forms in a row must keep the option at the same place among the values, so that the way
    // the number is attached is the only difference between the two runs.
    const joined_case cases[] = {
        {{"--digits=5", "1", "0", "1"}, {"--digits", "5", "1", "0", "1"}, "before the values"},
        {{"1", "--digits=21", "0", "1"}, {"1", "--digits", "21", "0", "1"}, "between, 21"},
        {{"1", "0", "1", "--digits=1"}, {"1", "0", "1", "--digits", "1"}, "after, 1"},
        {{"--digits=012", "1", "0", "1"}, {"--digits", "012", "1", "0", "1"}, "a leading 0"},
        {{"--digits=12"}, {"--digits", "12"}, "with the dialogue"},
    };
    for (const auto& c : cases) {
        const program_result joined = run_program(answers, c.joined);
        const program_result apart = run_program(answers, c.apart);
        EXPECT_EQ(joined.out, apart.out) << c.what;
        // Without this, an option ignored in both forms would pass, since the two outputs would
        // still agree. The digits are chosen to show: the one trapezoid from 0 to 1 is about
        // 0.3204565, printed as 0.320457 by default and as 0.32046 with 5 digits. A row with 6
        // digits could look just like the default.
        EXPECT_NE(joined.out, run_program(answers, {"1", "0", "1"}).out) << c.what;
        EXPECT_EQ(joined.err, apart.err) << c.what;
        EXPECT_EQ(joined.status, 0) << c.what;
    }
}

TEST(CommandLine, VersionIsTheProjectVersionAndTheArithmetic)
{
#if defined(NORMAL_AREA_X87)
    // The expected word follows the macro this test is compiled with, so the test and the program
    // it runs must be built with the same setting.
    const std::string arithmetic = "x87";
#else
    const std::string arithmetic = "software";
#endif
    const program_result r = run_program(answers, {"--version"});
    // NORMAL_AREA_VERSION is joined to the literals on either side at compile time, so the build
    // has to define it as a quoted string.
    EXPECT_EQ(r.out,
              "normal_area " NORMAL_AREA_VERSION "\nextended arithmetic: " + arithmetic + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

const std::string try_help = "; try normal_area --help\n";

TEST(CommandLine, AnArgumentItDoesNotTakeIsRefusedWithOneNoteAndNothingElse)
{
    // `note` leaves out the program's name, which the loop adds. Without a newline at its end it
    // also gets the pointer to --help; with one it is the complete rest of the line.
    struct refused_case {
        std::vector<std::string> arguments;
        std::string note;
        const char* what;
    };
    // Long enough to be cut whatever the note says. As an upper bound, 33 characters of it are
    // kept: 13 for the program's name, 13 up to the opening quote, 33, 4 for the dots and closing
    // quote and 16 for the rest make 79 columns.
    const std::string long_argument(100, 'x');
    // Exactly 40 characters with the two dashes, the longest option quoted whole. Its note takes
    // 70 columns, and the pointer's 24 more would make 94, so it is left out.
    const std::string forty = "--" + std::string(38, 'x');
    // The rows also fix which complaint wins when several apply. A bad value comes before missing
    // ones: "help" alone is not a number, while "1" alone lacks a lower bound and a step. An
    // option the program does not know is named even when --help follows it. Rows that test the
    // form of a single value mostly supply the other two, so that nothing else is wrong with them.
    const refused_case cases[] = {
        {{"-x"}, "unknown option \"-x\"", "an unknown option"},
        {{"-H"}, "unknown option \"-H\"", "a capital letter is another option"},
        {{"-a"}, "unknown option \"-a\"", "a, the first small letter"},
        {{"-z"}, "unknown option \"-z\"", "z, the last"},
        {{"-A"}, "unknown option \"-A\"", "A, the first capital"},
        {{"-Z"}, "unknown option \"-Z\"", "Z, the last"},
        {{"-`", "0", "1"}, "upper bound \"-`\" is not a number", "the character before a: a value"},
        {{"-{", "0", "1"}, "upper bound \"-{\" is not a number", "the character after z"},
        {{"-@", "0", "1"}, "upper bound \"-@\" is not a number", "the character before A"},
        {{"-[", "0", "1"}, "upper bound \"-[\" is not a number", "the character after Z"},
        {{"--x"}, "unknown option \"--x\"", "two dashes and a letter: the shortest long option"},
        {{"--help=1"}, "unknown option \"--help=1\"", "an option takes no value"},
        {{"--digits:12"}, "unknown option \"--digits:12\"", "--digits joins its number by = alone"},
        {{"--digitsx"}, "unknown option \"--digitsx\"", "nor by nothing"},
        {{"--Version"}, "unknown option \"--Version\"", "options are case-sensitive"},
        {{"-inf", "0", "1"}, "upper bound \"-inf\" is not a number", "-inf is no option"},
        {{"1", "-nan", "1"}, "lower bound \"-nan\" is not a number", "nor is -nan"},
        {{"-hx", "0", "1"}, "upper bound \"-hx\" is not a number", "a dash and two letters"},
        {{"-", "0", "1"}, "upper bound \"-\" is not a number", "a lone dash is a value"},
        {{"-,5", "0", "1"}, "upper bound \"-,5\" is not a number", "a dash and no letter"},
        {{forty},
         "unknown option \"" + forty + "\"\n",
         "40 characters are quoted whole, the pointer to --help left out for 80 columns"},
        {{forty + "y"}, "unknown option \"" + forty + "...\"\n", "41 are cut at 40"},
        {{"\x1b]0;x\x07", "0", "1"},
         "upper bound \"\\x1b]0;x\\x07\" is not a number",
         "escaped for the terminal"},
        {{long_argument, "0", "1"},
         "upper bound \"" + std::string(33, 'x') + "...\" is not a number\n",
         "a long argument is cut to fit 80 columns"},
        {{"-x", "--help"}, "unknown option \"-x\"", "the first argument is judged first"},
        {{"--help", "--version"},
         "unexpected argument \"--version\" after --help\n",
         "one option at a time"},
        {{"-h", "1"}, "unexpected argument \"1\" after -h", "-h goes alone too"},
        {{"--help", "--"}, "unexpected argument \"--\" after --help", "not even with --"},
        {{"--version", "extra"},
         "unexpected argument \"extra\" after --version\n",
         "nothing after an option"},
        {{"1", "0", "1", "--help"}, "--help takes no other argument", "nor before it"},
        {{"1", "0", "1", "-h"}, "-h takes no other argument", "nor before -h"},
        {{"--digits", "12", "--version"}, "--version takes no other argument", "not --digits"},
        {{"--", "--help"}, "upper bound \"--help\" is not a number", "after --, a value"},
        {{"--", "-x", "0", "1"}, "upper bound \"-x\" is not a number", "an option's form too"},
        {{"1", "--", "--", "1"}, "lower bound \"--\" is not a number", "and -- itself"},
        {{"--", "1", "--digits", "3"}, "lower bound \"--digits\" is not a number", "--digits"},
        {{"help"}, "upper bound \"help\" is not a number", "a word where a value goes"},
        {{"1"}, "lower bound and step size are missing", "one value where three are needed"},
        {{"1", "0,/", "1"},
         "lower bound \"0,/\" has \",/\" after the number\n",
         "the character before 0: no comma hint"},
        {{"1", "0,:", "1"},
         "lower bound \"0,:\" has \",:\" after the number\n",
         "the character after 9"},
        {{"1,x", "0", "1"},
         "upper bound \"1,x\" has \",x\" after the number\n",
         "a comma without a digit: trailing text"},
        {{"1", "0x10", "1"},
         "lower bound \"0x10\" has \"x10\" after the number\n",
         "no hexadecimal: the whole argument named, and its rest"},
        {{"1", "0", "0.01s"}, "step size \"0.01s\" has \"s\" after the number", "a unit"},
        {{"1", "0 1", "1"},
         "lower bound \"0 1\" has \"1\" after the number",
         "two numbers in one argument"},
        {{"two", "0", "1"}, "upper bound \"two\" is not a number", "a word"},
        {{"1", "nan", "1"}, "lower bound \"nan\" is not a number", "nan is no number"},
        {{"1", "0", "inf"}, "step size \"inf\" is not a number", "nor is inf"},
        {{"1e99999", "0", "1"},
         "upper bound \"1e99999\" is outside the extended range\n",
         "beyond the extended range"},
        {{"1", "1e-99999", "1"},
         "lower bound \"1e-99999\" is outside the extended range\n",
         "non-zero but too small"},
        {{"", "0", "1"}, "upper bound is an empty argument", "an empty argument"},
        {{"1", " ", "1"}, "lower bound \" \" is not a number", "white space alone"},
        {{"1", "0"}, "step size is missing", "two values where three are needed"},
        {{"1", "0", "1", "2"}, "unexpected fourth value \"2\"", "a fourth value"},
        {{"--digits"}, "--digits needs a number from 1 to 21", "--digits alone"},
        {{"1", "0", "1", "--digits"}, "--digits needs a number from 1 to 21", "and at the end"},
        {{"--digits", "0"}, "--digits takes 1 to 21 digits, not \"0\"", "0 digits"},
        {{"--digits", "22"}, "--digits takes 1 to 21 digits, not \"22\"", "22"},
        {{"--digits", "-5"}, "--digits takes 1 to 21 digits, not \"-5\"", "below 0"},
        {{"--digits", "+5"}, "--digits takes 1 to 21 digits, not \"+5\"", "a sign"},
        {{"--digits", "1.5"}, "--digits takes 1 to 21 digits, not \"1.5\"", "1.5"},
        {{"--digits", "12x"}, "--digits takes 1 to 21 digits, not \"12x\"", "text"},
        {{"--digits", "99999999999999999999"},
         "--digits takes 1 to 21 digits, not \"99999999999999999999\"\n",
         "too large for an int"},
        {{"--digits", "1.96", "-1.96", "0.01"},
         "--digits takes 1 to 21 digits, not \"1.96\"",
         "the value after --digits is its own"},
        {{"--digits", "5", "--digits", "6"}, "--digits is given twice", "twice"},
        {{"--digits=5", "--digits", "6"}, "--digits is given twice", "once with = and once apart"},
        {{"1", "0", "1", "--digits="}, "--digits needs a number from 1 to 21", "= and nothing"},
        {{"--digits=", "5", "1", "0", "1"},
         "--digits needs a number from 1 to 21",
         "the argument after --digits= is not its number"},
        {{"--digits=0"}, "--digits takes 1 to 21 digits, not \"0\"", "= and 0"},
        {{"--digits=22"}, "--digits takes 1 to 21 digits, not \"22\"", "= and 22"},
        {{"--digits=x"}, "--digits takes 1 to 21 digits, not \"x\"", "= and a word"},
        {{"--digits==5"}, "--digits takes 1 to 21 digits, not \"=5\"", "one = only"},
        {{"--digits= 5"}, "--digits takes 1 to 21 digits, not \" 5\"", "no white space"},
    };
    for (const auto& c : cases) {
        const program_result r = run_program(answers, c.arguments);
        // A note that ends its line has no room for the pointer to --help.
        const bool whole = c.note.ends_with('\n');
        // The whole of standard error is compared, so a second note would fail too. For "-x" it
        // must be: normal_area: unknown option "-x"; try normal_area --help, and a newline.
        EXPECT_EQ(r.err, "normal_area: " + c.note + (whole ? "" : try_help)) << c.what;
        // Prompts from a dialogue started by mistake would show up here.
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.status, 2) << c.what;
    }
}

// In the child: every write to standard output returns 0, taking nothing, as
// a device may; a filter of the program's system calls, which it cannot undo.
void writes_to_standard_output_take_nothing()
{
    // The two numbers ending a jump say how many instructions to skip when the test holds and when
    // it does not. A call other than write skips 3, and a write to another descriptor skips 1;
    // both land on the final ALLOW, so the note on standard error still gets out. Adding or
    // removing an instruction means counting these again. The second load reads 32 bits of a
    // 64-bit argument, the low half on a little-endian machine, which is enough for a descriptor.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0),  // returns 0, not -1
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // The order matters: without privileges, the kernel accepts a filter only from a process that
    // has first given up gaining new ones. Once installed, the filter stays in force across exec.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        // _exit skips the exit handlers and buffered output that a forked child shares with the
        // test process. Status 126 is not the 1 the test expects, so a filter that could not be
        // installed shows as a failure.
        _exit(126);
    }
}

// The hint needs a digit right after the comma. "1,5" and ",5" get it, whereas "1,x", "0,/" and
// "0,:" in the table of refused arguments are reported as a number with text after it; "/" and ":"
// are the neighbours of 0 and 9 in ASCII.
TEST(CommandLine, ADecimalCommaGetsAHintInPlaceOfThePointerToTheHelp)
{
    struct comma_case {
        std::vector<std::string> arguments;
        std::string note;
        const char* what;
    };
    const std::vector<comma_case> cases = {
        {{"1,5", "0", "1"},
         "upper bound \"1,5\" is not a number (use a decimal point)",
         "a decimal comma after a number"},
        {{"1", "0", ",5"},
         "step size \",5\" is not a number (use a decimal point)",
         "a decimal comma first"},
        {{"1", "0,0", "1"},
         "lower bound \"0,0\" is not a number (use a decimal point)",
         "0, the first digit after a comma"},
        {{"1", "0", ",9"}, "step size \",9\" is not a number (use a decimal point)", "9, the last"},
    };
    for (const auto& c : cases) {
        const program_result r = run_program(answers, c.arguments);
        EXPECT_EQ(r.err, "normal_area: " + c.note + "\n") << c.what;
        EXPECT_EQ(r.status, 2) << c.what;
    }
}

TEST(CommandLine, OutputThatCannotBeWrittenExitsOneWithANoteButForAReaderGone)
{
    // The order shows in failure messages, which print the kind as a number from 0 for full_device
    // to 3 for takes_nothing.
    enum class output { full_device, closed_pipe, not_open, takes_nothing };
    struct unwritable_case {
        const char* option;
        output kind;
        std::string note;
    };
    const std::string cannot = "normal_area: cannot write to standard output: ";
    // An empty note goes with the closed pipe alone; the status is 1 in every row, with or without
    // a note.
    const unwritable_case cases[] = {
        {"--help", output::full_device, cannot + std::strerror(ENOSPC) + "\n"},
        {"--version", output::full_device, cannot + std::strerror(ENOSPC) + "\n"},
        {"--help", output::not_open, cannot + std::strerror(EBADF) + "\n"},
        {"--version", output::not_open, cannot + std::strerror(EBADF) + "\n"},
        {"--help", output::closed_pipe, ""},
        {"--version", output::closed_pipe, ""},
        // A write that takes nothing would take nothing again: an error.
        {"--help", output::takes_nothing, cannot + std::strerror(EIO) + "\n"},
    };
    for (const auto& c : cases) {
        if (c.kind == output::takes_nothing && under_emulation) {
            continue;  // the filter would see the emulator's calls, by the host's numbers
        }
        // Every case starts from a pipe whose read end is closed at once, which by itself is the
        // closed_pipe case. For not_open and takes_nothing it is only what the child starts with:
        // were their change to the child to have no effect, the program would meet a reader that
        // has gone, stay silent, and fail the comparison of notes.
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        close(ends[0]);
        int fd = ends[1];
        if (c.kind == output::full_device) {
            // The pipe's write end is closed before fd is replaced, since the close after the run
            // reaches only the descriptor fd holds by then.
            close(ends[1]);
            // Opening /dev/full succeeds; it is each write to it that fails, with ENOSPC.
            fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        }
        ASSERT_GE(fd, 0);
        program_run run;
        run.arguments = {c.option};
        run.stdout_fd = fd;
        if (c.kind == output::not_open) {
            // This relies on in_child running after stdout_fd has been put in place as standard
            // output; the other way round, the descriptor closed here would be opened again.
            run.in_child = [] { close(STDOUT_FILENO); };
        } else if (c.kind == output::takes_nothing) {
            run.in_child = writes_to_standard_output_take_nothing;
            run.timeout_ms = 10000;  // where the write is tried again and again
        }
        const program_result r = run_program(run);
        close(fd);
        EXPECT_EQ(r.err, c.note) << c.option << ", " << static_cast<int>(c.kind);
        EXPECT_EQ(r.status, 1) << c.option << ", " << static_cast<int>(c.kind);
    }
}

}  // namespace

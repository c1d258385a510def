// The note for a value that was not read: in memory, where what is left in the
// input shows that quoting took nothing, and through the executable, where
// standard output must be exactly what it was before notes existed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "front_end/dialogue.hpp"
#include "support/dialogue_cases.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/run_program.hpp"

namespace {

// The values in force after a failed read: its own and every later one's
// starting value.
const std::string all_keep = "; upper=3.25 lower=-4 step=0.01\n";
// A failure at the lower bound comes after the upper bound was read, so the upper one is not
// listed: "1x5" has taken 1 as its upper bound, and only the lower bound and the step keep their
// starting values.
const std::string lower_keeps = "; lower=-4 step=0.01\n";
const std::string step_keeps = "; step=0.01\n";

// One row serves both the in-memory test and the test of the executable, so the expected texts
// must hold for both. Only the in-memory test can check `left`.
struct note_case {
    // A std::string and not a plain pointer, because one input holds a NUL byte and its length
    // must survive.
    std::string input;
    std::string result;  // the result line, after the three prompts
    std::string note;    // all of standard error
    std::string left;    // input the dialogue does not consume
    const char* what;
};

// Words too long to quote whole. The second is also 40 characters, "1e" and 38 nines. The third is
// 1 followed by 5,000 zeros, so it overflows by its digits alone, with no exponent.
const std::string forty(40, 'a');
const std::string exponent_40 = "1e" + std::string(38, '9');
const std::string digits_5001 = "1" + std::string(5000, '0');

// The result shows which values were in force: "1,5" gives 0.841311, the area from -4 to 1, while
// "1-5 x" gives 0.841343 because -5 was read as the lower bound. What is left depends on how far
// the read got: "two" stays whole, "-x" loses its sign, and an out-of-range "-1e5000" is gone up
// to its line end. The widths are exact: the step's note with 24 letters has 23 columns before the
// quote, 29 for the quote with its marks and dots, 16 for the reason and 11 for the value kept, 79
// in all.
const note_case note_cases[] = {
    {"", "0.999392\n", "normal_area: input ended before the upper bound" + all_keep, "",
     "end of input at once"},
    {" \n\t\n", "0.999392\n", "normal_area: input ended before the upper bound" + all_keep, "",
     "blank lines, then the end"},
    {"two\n", "0.999392\n", "normal_area: upper bound \"two\" is not a number" + all_keep, "two\n",
     "a word at the first prompt"},
    {"two three\nfour\n", "0.999392\n",
     "normal_area: upper bound \"two\" is not a number" + all_keep, "two three\nfour\n",
     "the quote ends at white space, and the later failures say nothing"},
    {"inf\n", "0.999392\n", "normal_area: upper bound \"inf\" is not a number" + all_keep, "inf\n",
     "no word for infinity"},
    {"-x\n", "0.999392\n", "normal_area: upper bound \"-x\" is not a number" + all_keep, "x\n",
     "the sign the read took is quoted with what follows"},
    {"1,5\n", "0.841311\n",
     "normal_area: upper bound 1 from \"1,5\" (use a decimal point)" + lower_keeps, ",5\n",
     "a decimal comma: the upper bound took 1, the rest failed as the lower bound"},
    {"1.50,5 -1\n", "0.93316\n",
     "normal_area: upper 1.5 from \"1.50,5\" (use a decimal point)" + lower_keeps, ",5 -1\n",
     "the value in the fewest digits, the word as typed, the name short to fit"},
    {"1 -1,5\n", "0.682686\n",
     "normal_area: lower bound -1 from \"-1,5\" (use a decimal point)" + step_keeps, ",5\n",
     "the lower bound cut short, and the step fails on the rest"},
    {"1x5\n", "0.841311\n",
     "normal_area: upper bound 1 from \"1x5\"; \"x5\" is not a number" + lower_keeps, "x5\n",
     "a rest that is no comma: the rest quoted, as it failed"},
    {"1.5.1e99999\n", "0.93316\n",
     "normal_area: upper 1.5 from \"1.5...\"; \".1e...\" out of range" + lower_keeps, "\n",
     "a rest out of range"},
    {"1-5 x\n", "0.841343\n", "normal_area: step size \"x\" is not a number" + step_keeps, "x\n",
     "a rest that reads as the next value: nothing said of it"},
    {"1 ,x\n", "0.841311\n", "normal_area: lower bound \",x\" is not a number" + lower_keeps,
     ",x\n", "a comma before no digit: no hint"},
    {"1 -.e5\n", "0.841311\n", "normal_area: lower bound \"-.e5\" is not a number" + lower_keeps,
     "e5\n", "a sign and a point taken, the exponent left"},
    {"0x10\n", "0.499968\n",
     "normal_area: upper 0 from \"0x10\"; \"x10\" is not a number" + lower_keeps, "x10\n",
     "0x10 reads as 0, then x10 fails"},
    {"1\n.", "0.841311\n", "normal_area: lower bound \".\" is not a number" + lower_keeps, "",
     "a lone point at the end of input is text, not the end"},
    {"1\n0\n-", "0.341343\n", "normal_area: step size \"-\" is not a number" + step_keeps, "",
     "a lone sign for the step"},
    {"1", "0.841311\n", "normal_area: input ended before the lower bound" + lower_keeps, "",
     "a number that runs into the end: the next read says end of input"},
    {"1\n0\n", "0.341343\n", "normal_area: input ended before the step size" + step_keeps, "",
     "the end of input before the step"},
    {"3.25 -4 1e5000\n", "0.999392\n",
     "normal_area: step size \"1e5000\" is outside the extended range" + step_keeps, "\n",
     "a step that overflows: room for the whole reason"},
    {"-1e5000\n", "0.999392\n", "normal_area: upper bound \"-1e5000\" out of range" + all_keep,
     "\n", "overflow on the negative side, quoted with its sign, the reason short for 80 columns"},
    {"1 1e-5000 2\n", "0.841311\n",
     "normal_area: lower bound \"1e-5000\" is out of range" + lower_keeps, " 2\n",
     "non-zero but too small: out of range too"},
    {"1 0 1e5000", "0.341343\n",
     "normal_area: step size \"1e5000\" is outside the extended range" + step_keeps, "",
     "out of range at the end of input: the reason is the range"},
    {forty + "\n", "0.999392\n", "normal_area: upper \"aaaaaa...\" is not a number" + all_keep,
     forty + "\n", "a word of 40 characters: the name short and the quote cut to fit 80 columns"},
    {"1 0 " + forty + "b c\n", "0.341343\n",
     "normal_area: step size \"" + forty.substr(0, 24) + "...\" is not a number" + step_keeps,
     forty + "b c\n", "the step's note has more room: more of the word"},
    {exponent_40 + "\n", "0.999392\n", "normal_area: upper \"1e9999...\" out of range" + all_keep,
     "\n", "a number of 40 characters is cut too"},
    {"1 0 " + exponent_40 + "9\n", "0.341343\n",
     "normal_area: step size \"" + exponent_40.substr(0, 24) + "...\" is out of range" + step_keeps,
     "\n", "and as the step, to its room"},
    {digits_5001 + " 7\n", "0.999392\n", "normal_area: upper \"100000...\" out of range" + all_keep,
     " 7\n", "5,001 digits: the first few quoted"},
    {"\x1b[2J\n", "0.999392\n", "normal_area: upper \"\\x1b[2J\" is not a number" + all_keep,
     "\x1b[2J\n", "an escape sequence reaches the terminal escaped"},
    {"1 0 " + std::string("\"q\\\x7f\xff\0z\n", 8), "0.341343\n",
     "normal_area: step size \"\\\"q\\\\\\x7f\\xff\\x00z\" is not a number" + step_keeps,
     std::string("\"q\\\x7f\xff\0z\n", 8), "quote, backslash, DEL, a high byte and NUL"},
    {std::string(18, '\x01') + "\n", "0.999392\n",
     "normal_area: upper \"\\x01...\" is not a number" + all_keep, std::string(18, '\x01') + "\n",
     "control bytes take four columns each: one is quoted"},
};

// Each case gets a run of its own, so a stream that failed in one cannot affect the next.
TEST(UnreadValue, InMemory)
{
    for (const auto& c : note_cases) {
        const dialogue_run run = run_in_memory(c.input);
        EXPECT_EQ(run.out, prompts + c.result) << c.what;
        EXPECT_EQ(run.notes, c.note) << c.what;
        // This is the check on quoting: for "two three\nfour\n" the note shows "two", yet all of
        // the input must still be there.
        EXPECT_EQ(run.left, c.left) << c.what;
    }
}

// The same table again with the real standard streams. The prompts and the result must not change
// when a note is written, so the note may appear in standard error only.
TEST(UnreadValue, ThroughTheProgramStandardOutputIsUnchanged)
{
    for (const auto& c : note_cases) {
        const program_result r = run_program(c.input);
        EXPECT_EQ(r.out, prompts + c.result) << c.what;
        EXPECT_EQ(r.err, c.note) << c.what;
        // A value that was not read is no failure of the program: it goes on with the starting
        // value and exits with 0.
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

// Two checks: exact silence for inputs whose three values can all be read, then the form of the
// note for the shared dialogue cases, whose exact texts are not compared here.
TEST(UnreadValue, ReadableInputAndTheFinalReadWriteNothing)
{
    struct quiet_case {
        const char* input;
        const char* result;
        const char* what;
    };
    // The second row has the result of "1 0 1", so "1e" and "1e+" must both read as 1. In the
    // later rows the three values are complete, and whatever happens to the read after them must
    // stay silent.
    const quiet_case cases[] = {
        {"3 -3 0.01\n\n", "0.997344\n", "three values on one line"},
        {"1e 0 1e+\n\n", "0.320457\n", "exponent marks without digits are still numbers"},
        {"1 0 1\n", "0.320457\n", "the final read meets the end of input"},
        {"1 0 1", "0.320457\n", "the step runs into the end: the final read fails at once"},
        {"1 0 1\nword\n", "0.320457\n", "the final read meets a word"},
        {"1 0 1\n1e5000\n", "0.320457\n", "the final read meets a number out of range"},
        {"1 0 1\n-", "0.320457\n", "the final read meets a lone sign at the end"},
    };
    for (const auto& c : cases) {
        const program_result r = run_program(c.input);
        EXPECT_EQ(r.out, prompts + c.result) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
    // A note may be missing, but if there is one it must be a single line: exactly one line end,
    // and that at the very end. Two notes, or a note with a raw line end in its quote, would fail
    // here.
    for (const auto& c : dialogue_cases) {
        const std::string note = run_in_memory(c.input).notes;
        EXPECT_TRUE(note.empty() ||
                    (note.starts_with("normal_area: ") &&
                     std::count(note.begin(), note.end(), '\n') == 1 && note.ends_with("\n")))
            << c.what << ": " << note;
    }
}

// A note starts a row of the screen it shows on: where the prompts show
// there too (standard output on the same terminal), it ends the row of the
// prompt first; where only notes go there, the cursor is at a row's start.
TEST(UnreadValue, ANoteStartsARowOfItsScreen)
{
    // No terminal is involved here: `output_on_screen` only tells the dialogue that the prompts
    // share a screen with the notes, and the expected text shows whether it then ends the row
    // first.
    struct row_case {
        const char* input;
        bool output_on_screen;
        std::string notes;
        const char* what;
    };
    // The leading line end finishes the row on which the prompt left the cursor.
    const std::string after_prompt = "\nnormal_area: ";
    // The line end comes first only when the cursor is in mid-row. With "-5" the first note needs
    // it, but the second does not, since the result line has been written in between. With "1 0 0"
    // the result line has already ended the row, and one more line end would show as a blank row.
    const row_case cases[] = {
        {"", true, after_prompt + "input ended before the upper bound" + all_keep,
         "the end of input at the first prompt"},
        {"1", true, after_prompt + "input ended before the lower bound" + lower_keeps,
         "a number, then the end: at the second prompt"},
        {"1 0 1e5000", true,
         after_prompt + "step size \"1e5000\" is outside the extended range" + step_keeps,
         "out of range, running into the end"},
        {"two\n", true, after_prompt + "upper bound \"two\" is not a number" + all_keep,
         "input that does not echo leaves the cursor after the prompt"},
        {"1 0 0\n\n", true, "normal_area: nan: step 0 never moves from lower bound 0 towards 1\n",
         "after the result line, which ended the row"},
        {"-5\n", true,
         after_prompt + "input ended before the lower bound" + lower_keeps +
             "normal_area: 0: lower bound -4 is above upper bound -5; upper comes first\n",
         "a note that ended its row, then the result line's"},
        {"", false, "normal_area: input ended before the upper bound" + all_keep,
         "the prompts elsewhere: nothing on the row"},
        {"1 0 1", true, "", "the final read writes nothing"},
    };
    for (const auto& c : cases) {
        dialogue_console console;
        // The other members of the console keep their defaults, so the cases differ in this one
        // setting and in their input.
        console.output_on_screen = c.output_on_screen;
        EXPECT_EQ(run_in_memory(c.input, console).notes, c.notes) << c.what;
    }
}

// Standard input is a terminal here while standard error is captured, so the note must not begin
// with a line end although the input is typed.
TEST(UnreadValue, CtrlDAtATerminalWithNotesInAPipe)
{
    const pseudo_terminal p = open_pseudo_terminal();
    // Fatal, because the rest of the test would use a descriptor that does not exist.
    ASSERT_GE(p.terminal, 0);
    const char end_of_file = '\x04';  // Ctrl-D at the start of a line
    // Typed before the program starts: the terminal keeps it until the first read, which then
    // returns no bytes. Without it the program would wait for input, as the master stays open.
    ASSERT_EQ(write(p.master, &end_of_file, 1), 1);

    program_run run;
    run.stdin_fd = p.terminal;
    const program_result r = run_program(run);
    close_pseudo_terminal(p);
    EXPECT_EQ(r.out, prompts + "0.999392\n");
    EXPECT_EQ(r.err, "normal_area: input ended before the upper bound" + all_keep)
        << "no row to end in a pipe";
    EXPECT_EQ(r.status, 0);
}

// The program at a pseudo-terminal: standard error there, standard input
// there or from a pipe, standard output there or in a file. Each step waits
// until the screen has shown some text (nothing: not at all), then types.
struct screen_step {
    // The search covers all the screen so far, so this must be text that no earlier step has
    // already brought up, or the step will not wait.
    std::string shown;
    std::string typed;
};

// `piped` counts only when `input_typed` is false, and `output` stays empty when standard output
// is on the screen. The terminal's echo of typed input is part of `screen`.
struct screen_case {
    std::vector<std::string> arguments;
    bool input_typed;  // else `piped`, through a pipe
    bool output_on_screen;
    std::string piped;
    std::vector<screen_step> steps;
    std::string screen;  // all the terminal shows, its line ends \r\n
    std::string output;  // standard output, in its file
    const char* what;
};

struct screen_result {
    std::string screen;
    std::string output;
    // Stays -1 if the terminal, the file or the pipe cannot be set up. No case expects that
    // status, so such a run fails its test.
    int status = -1;
};

// Reads the master into `screen` until it holds `text` (or, with an empty
// text, until the program has closed the terminal), or for ten seconds.
bool read_screen_until(int master, std::string& screen, const std::string& text)
{
    // One deadline for the whole call, on a clock that is not changed by setting the system time.
    // Output that trickles in cannot extend it, since the time left is worked out anew on each
    // pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The test for an empty text is needed because find() reports an empty string as found at
    // once, and the loop would end before the program had finished.
    while (text.empty() || screen.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A hang-up is reported though only POLLIN is asked for, so the end of the program wakes
        // poll() too.
        pollfd watched{master, POLLIN, 0};
        // The time left is checked first, because a negative timeout would make poll() wait
        // without limit.
        if (left.count() <= 0 || poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            // The end of the terminal is what an empty text waits for. With a text it means that
            // the program ended without showing it, which is a failure.
            return text.empty();  // EIO: the program has closed the terminal
        }
        screen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Starts the program with its three standard streams placed as the case asks, plays the steps,
// then gathers the screen, the exit status and the output file. The parent must drain the master
// before it waits for the child, since a program blocked on a full terminal would never exit.
screen_result run_at_a_terminal(const screen_case& c)
{
    screen_result result;
    const pseudo_terminal p = open_pseudo_terminal();
    // A writable array, since mkostemp() puts the real name in place of the six X's.
    char name[] = "/tmp/normal_area_output.XXXXXX";
    const int file = mkostemp(name, O_CLOEXEC);
    // Both ends of the pipe close on exec. If the program inherited the write end, it would hold
    // its own input open and never see the end of it. The copies dup2() makes do not carry the
    // flag, so streams 0 to 2 stay open.
    int input[2];
    if (p.terminal < 0 || file < 0 || pipe2(input, O_CLOEXEC) != 0) {
        return result;
    }
    // The open descriptor keeps the file alive, and nothing stays in /tmp even if the test is
    // stopped half-way.
    unlink(name);
    // Built before the fork, so the child has only its descriptors to arrange before exec. exec()
    // must not return, or the child would go on with the parent's code below.
    const program_command command(c.arguments);
    const pid_t pid = fork_checked();
    if (pid == 0) {
        dup2(c.input_typed ? p.terminal : input[0], 0);
        dup2(c.output_on_screen ? p.terminal : file, 1);
        dup2(p.terminal, 2);
        command.exec();
    }
    close(p.terminal);  // the master then reads EIO once the program has ended
    close(input[0]);
    // Written before the screen is read, so piped input must be short enough to fit in the pipe.
    // For typed input it is empty.
    write_all_to(input[1], c.piped);
    // Gives the program the end of its piped input.
    close(input[1]);
    bool shown = true;
    for (const auto& step : c.steps) {
        if (!step.shown.empty()) {
            // Once one text has failed to appear, later steps do not wait, so a hung program costs
            // one timeout of ten seconds and not one for each step.
            shown = shown && read_screen_until(p.master, result.screen, step.shown);
        }
        write_all_to(p.master, step.typed);
    }
    // The last wait is for the terminal to close. If any wait failed, the child is killed, because
    // waitpid() below would otherwise block for as long as the program hangs.
    if (!shown || !read_screen_until(p.master, result.screen, "")) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal becomes 128 plus its number, as in a shell. A killed run gives 137, which
    // cannot be taken for the 0 or 1 a case expects.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char buffer[4096];
    // The child wrote through the same open file, so the shared position is at the end and a plain
    // read() would find nothing. pread() takes its own offset, the number of bytes gathered so
    // far.
    for (ssize_t n = 0;
         (n = pread(file, buffer, sizeof buffer, static_cast<off_t>(result.output.size()))) > 0;) {
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(file);
    close(p.master);
    return result;
}

TEST(UnreadValue, AtATerminalANoteStartsARow)
{
    const std::string comma_note =
        "normal_area: upper bound 1 from \"1,5\" (use a decimal point)" + lower_keeps;
    const std::string end_note = "normal_area: input ended before the upper bound" + all_keep;
    const std::string nan_note =
        "normal_area: nan: step 0 never moves from lower bound 0 towards 1\n";
    // What the terminal shows for text that ends in a line end.
    const auto on_screen = [](std::string text) {
        // The search goes on two characters later, past the "\r\n" just written. From one
        // character later it would find the same line end again and never finish.
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 2)) {
            text.replace(at, 1, "\r\n");
        }
        return text;
    };
    // A step with an empty `shown` types at once, as no prompt appears on the terminal when the
    // output is in a file. In mid-line Ctrl-D only hands over what was typed, so "two\x04"
    // delivers "two" without a line end, and "1 0 0\x04\x04" needs the second one to give the end
    // of input. The case with three typed lines waits for the first 20 characters of the note, so
    // its Ctrl-D comes after the result.
    const screen_case cases[] = {
        {{},
         true,
         true,
         "",
         {{"Enter upper bounds: ", "1,5\n"}},
         on_screen("Enter upper bounds: 1,5\nEnter lower bounds: \n" + comma_note +
                   "Enter step size: 0.841311\n"),
         "",
         "a decimal comma: the note ends the row of the next prompt"},
        {{},
         true,
         false,
         "",
         {{"", "1,5\n"}},
         on_screen("1,5\n" + comma_note),
         prompts + "0.841311\n",
         "prompts in a file: the typed line ended the row"},
        {{},
         false,
         true,
         "1,5\n",
         {},
         on_screen("Enter upper bounds: Enter lower bounds: \n" + comma_note +
                   "Enter step size: 0.841311\n"),
         "",
         "input from a pipe, not echoed: after the second prompt"},
        {{},
         true,
         true,
         "",
         {{"Enter upper bounds: ", "\x04"}},
         on_screen("Enter upper bounds: \n" + end_note +
                   "Enter lower bounds: Enter step size: 0.999392\n"),
         "",
         "Ctrl-D at the first prompt"},
        {{},
         true,
         false,
         "",
         {{"", "\x04"}},
         on_screen(end_note),
         prompts + "0.999392\n",
         "Ctrl-D with the prompts in a file: no blank row"},
        {{},
         true,
         true,
         "",
         {{"Enter upper bounds: ", "two\x04"}},
         on_screen("Enter upper bounds: two\nnormal_area: upper bound \"two\" is not a number" +
                   all_keep + "Enter lower bounds: Enter step size: 0.999392\n"),
         "",
         "Ctrl-D in mid-line: after the echo"},
        {{},
         true,
         true,
         "",
         {{"Enter upper bounds: ", "1\n"},
          {"Enter lower bounds: ", "0\n"},
          {"Enter step size: ", "0\n"},
          {nan_note.substr(0, 20), "\x04"}},
         on_screen("Enter upper bounds: 1\nEnter lower bounds: 0\nEnter step size: 0\nnan\n" +
                   nan_note),
         "",
         "a result's note after the result line"},
        {{},
         true,
         false,
         "",
         {{"", "1 0 0\x04\x04"}},
         on_screen("1 0 0\n" + nan_note),
         prompts + "nan\n",
         "a result's note after an echo without its line end"},
        {{"1", "0", "0"},
         false,
         true,
         "",
         {},
         on_screen("nan\n" + nan_note),
         "",
         "values as arguments: the result line ended the row"},
    };
    for (const auto& c : cases) {
        const screen_result r = run_at_a_terminal(c);
        EXPECT_EQ(r.screen, c.screen) << c.what;
        EXPECT_EQ(r.output, c.output) << c.what;
        // The one case with arguments has a step of 0 and exits with 1 for its nan. The same nan
        // reached through the dialogue exits with 0.
        EXPECT_EQ(r.status, c.arguments.empty() ? 0 : 1) << c.what;
    }
}

TEST(UnreadValue, InputThatGivesAnErrorIsAFailedReadNotACrash)
{
    // Reading a directory fails with EISDIR, which the library throws.
    const int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without a directory the run would not have the intended input, so the test stops here.
    ASSERT_GE(directory, 0);
    program_run run;
    run.stdin_fd = directory;
    const program_result r = run_program(run);
    close(directory);
    // The first read fails, so all three starting values are used and the prompts still appear in
    // full.
    EXPECT_EQ(r.out, prompts + "0.999392\n");
    // "cannot read the" gives way to the values in force, within 80 columns.
    EXPECT_EQ(r.err, "normal_area: upper bound: " + std::string(std::strerror(EISDIR)) + all_keep);
    // An exception that escaped would end the program by a signal and not with 0.
    EXPECT_EQ(r.status, 0);
}

// Hands out the text a few characters at a time, as a pipe does.
class chunked_buffer : public std::streambuf {
public:
    // The chunk must be at least 1: with 0, underflow() would report a character from an empty get
    // area.
    chunked_buffer(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}
    std::string rest() const
    {
        // `handed_` is where the get area ends in the text, and the unread part of that area is
        // taken off. After "1 0 " and "abcd" it is 8; with four characters unread, the rest starts
        // at 8 - 4 = 4. Before the first read both pointers are null and the difference is 0.
        return text_.substr(handed_ - static_cast<std::size_t>(egptr() - gptr()));
    }

protected:
    // Called only when the get area is used up, so each call moves on to the next piece, the last
    // of which may be shorter.
    int_type underflow() override
    {
        if (handed_ >= text_.size()) {
            return traits_type::eof();
        }
        const std::size_t n = std::min(chunk_, text_.size() - handed_);
        char* first = text_.data() + handed_;
        // The get area lies in `text_` itself, without a copy, so the string must not change while
        // the buffer is being read.
        setg(first, first, first + n);
        handed_ += n;
        // The conversion keeps a byte of 0xff from looking like the end of input.
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string text_;
    std::size_t chunk_;
    std::size_t handed_ = 0;
};

TEST(UnreadValue, TheQuoteIsWhatTheBufferHoldsAndNothingMoreIsRead)
{
    // "1 0 ", then "abcd", then "ef\n": the step fails on 'a' with only "abcd"
    // at hand, and must not ask for more to quote the rest of the word.
    chunked_buffer buffer("1 0 abcdef\n", 4);
    std::istream in(&buffer);
    std::ostringstream out;
    std::ostringstream notes;
    run_dialogue(in, {.out = out, .notes = notes});
    // The area from 0 to 1 with the starting step of 0.01: the two bounds were read and only the
    // step was not.
    EXPECT_EQ(out.str(), prompts + "0.341343\n");
    EXPECT_EQ(notes.str(), "normal_area: step size \"abcd\" is not a number" + step_keeps);
    // Both the quoted piece and the piece not yet handed out are still unread.
    EXPECT_EQ(buffer.rest(), "abcdef\n");
}

// Keeps no get area at all, as an unbuffered source may.
class unbuffered : public std::streambuf {
public:
    explicit unbuffered(std::string text) : text_(std::move(text)) {}
    // `next_` moves only when a character is really taken, so this is exact at any time.
    std::string rest() const { return text_.substr(next_); }

protected:
    // Shows the next character without taking it, so repeated peeks give the same one.
    int_type underflow() override
    {
        return next_ < text_.size() ? traits_type::to_int_type(text_[next_]) : traits_type::eof();
    }
    // Must be overridden with underflow(): the base version steps the get pointer after the peek,
    // and there is no get area here to step in.
    int_type uflow() override
    {
        const int_type c = underflow();
        // Not moved at the end of input, so `next_` never passes the length and substr() in rest()
        // stays in range.
        next_ += c == traits_type::eof() ? 0 : 1;
        return c;
    }

private:
    std::string text_;
    std::size_t next_ = 0;
};

TEST(UnreadValue, WithoutAGetAreaOnlyTheCharacterAtHandIsQuoted)
{
    unbuffered buffer("1 0 abc\n");
    std::istream in(&buffer);
    std::ostringstream out;
    std::ostringstream notes;
    run_dialogue(in, {.out = out, .notes = notes});
    // Without a get area, looking past "a" would mean taking it, so the quote stops at one
    // character with no dots to mark a cut.
    EXPECT_EQ(notes.str(), "normal_area: step size \"a\" is not a number" + step_keeps);
    EXPECT_EQ(buffer.rest(), "abc\n");
}

// Input that gives an error, with no record of the system's reason (in
// memory): the note says it could not read, and invents no reason.
TEST(UnreadValue, AnErrorWithoutAReasonKeptNamesNone)
{
    class failing : public std::streambuf {
    protected:
        // The stream catches what its buffer throws and marks itself bad, so the dialogue sees a
        // failed read and not an exception.
        int_type underflow() override { throw std::ios_base::failure("no input"); }
    };
    failing buffer;
    std::istream in(&buffer);
    std::ostringstream out;
    std::ostringstream notes;
    run_dialogue(in, {.out = out, .notes = notes});
    EXPECT_EQ(out.str(), prompts + "0.999392\n");
    // The exception's own text, "no input", must not turn up in the note.
    EXPECT_EQ(notes.str(), "normal_area: cannot read the upper bound" + all_keep);
}

// The program reads its input 8 KiB at a time: a word that a read cut is
// quoted as far as that read took it, and nothing more is read for the
// quote. The input is all in the pipe before the program starts, so that
// each read takes as much as it can.
TEST(UnreadValue, ThroughTheProgramAWordCutByAReadIsQuotedAsFarAsTheReadTookIt)
{
    struct cut_case {
        std::size_t at;  // where the word starts
        const char* quote;
        const char* what;
    };
    // The first read ends at byte 8192, so a word that starts at 8186 has 8192 - 8186 = 6 letters
    // in it, one at 8190 has two, and one at 8191 has one.
    const cut_case cases[] = {
        {8186, "abcdef", "the word within the first read"},
        {8190, "ab", "two letters in the first read"},
        {8191, "a", "the last byte of the first read"},
    };
    for (const cut_case& c : cases) {
        // "1 0" takes three bytes, so `at` - 3 spaces put the word exactly at `at`.
        const std::string input = "1 0" + std::string(c.at - 3, ' ') + "abcdef\n\n";
        int in[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        // Nobody reads the pipe yet, so the whole input, at most 8,199 bytes, must fit in it or
        // this would block.
        write_all_to(in[1], input);
        // Closed before the program starts, so the program can meet the end of input after the
        // last byte.
        close(in[1]);
        program_run run;
        run.stdin_fd = in[0];
        const program_result r = run_program(run);
        close(in[0]);
        EXPECT_EQ(r.err, "normal_area: step size \"" + std::string(c.quote) + "\" is not a number" +
                             step_keeps)
            << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

}  // namespace

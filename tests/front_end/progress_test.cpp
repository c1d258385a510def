// The progress line of a long march at a terminal, and the march given up
// when nobody is left to read its result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "front_end/dialogue.hpp"
#include "front_end/progress.hpp"
#include "front_end/standard_files.hpp"
#include "support/dialogue_cases.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/run_program.hpp"
#include "support/sanitizers.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A clock for a march in memory: the start, then `step` later at every look,
// so that the first look after the start finds a drawing due.
std::function<progress_clock::time_point()> jumping_clock(progress_clock::duration step)
{
    return [step, at = progress_clock::time_point{}]() mutable {
        const auto now = at;
        at += step;
        return now;
    };
}

TEST(Progress, TextSaysHowFarAndHowLongIsLeft)
{
    struct text_case {
        double done;
        progress_clock::duration elapsed;
        const char* text;
        const char* what;
    };
    // Half done: the time left is the time taken.
    const text_case cases[] = {
        {0.0, seconds(3), " 0.0%", "nothing done yet: no estimate"},
        {0.5, seconds(10), " 50.0%, 10s left", "half way"},
        {0.9999, seconds(100), " 99.9%, 1s left", "the share is rounded down, the time up"},
        {0.5, seconds(59), " 50.0%, 59s left", "the last count of seconds alone"},
        {0.5, seconds(60), " 50.0%, 1m00s left", "one minute"},
        {0.25, seconds(50), " 25.0%, 2m30s left", "minutes"},
        {0.5, seconds(359), " 50.0%, 5m59s left", "minutes below six"},
        {0.5, seconds(360), " 50.0%, 6m00s left", "six minutes are still minutes"},
        {0.5, seconds(3599), " 50.0%, 59m59s left", "the last count of minutes"},
        {0.5, seconds(3600), " 50.0%, 1h00m left", "one hour"},
        {0.125, seconds(900), " 12.5%, 1h45m left", "hours"},
        {0.5, seconds(86399), " 50.0%, 23h59m left", "a second short of a day"},
        {0.5, seconds(86400), " 50.0%, 1d00h left", "one day"},
        {0.0625, seconds(10000), " 6.2%, 1d17h left", "days"},
        {1e-9, seconds(3600), " 0.0%, 100d+ left", "beyond a hundred days"},
        {1.0, seconds(7), " 100.0%, 0s left", "all done"},
    };
    for (const auto& c : cases) {
        const std::string text = progress_text(c.done, c.elapsed);
        EXPECT_EQ(text, c.text) << c.what;
        // After the three prompts, short of the last of 80 columns.
        EXPECT_LE(prompts.size() + text.size(), 79U) << c.what;
    }
}

TEST(Progress, TheLineEndsBeforeTheLastColumnInFullShortenedOrNotAtAll)
{
    struct fit_case {
        std::string text;
        std::size_t column;
        int width;
        std::string fitted;
        const char* what;
    };
    const std::string full = " 42.3%, 14s left";  // 16 columns
    const fit_case cases[] = {
        {full, 0, 80, full, "room to spare"},
        {full, 63, 80, full, "ends in the column before the last"},
        {full, 64, 80, " 42.3%", "would reach the last column: the percentage alone"},
        {full, 73, 80, " 42.3%", "the percentage ends before the last column"},
        {full, 74, 80, "", "not even the percentage"},
        {full, 37, 40, "", "after the prompts of one line on 40 columns"},
        {full, 90, 80, "", "the row has wrapped already"},
        {full, 0, 17, full, "a window just wide enough"},
        {full, 0, 0, "", "width unknown"},
        {" 0.0%", 34, 40, " 0.0%", "no estimate yet: the percentage is all"},
        {" 0.0%", 35, 40, "", "and it does not fit"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitted_text(c.text, c.column, c.width), c.fitted) << c.what;
    }
}

const std::string erase = "\033[J";

TEST(Progress, DrawnAfterASecondInOnePlaceAndErased)
{
    const auto start = progress_clock::now();
    progress_line line = start_progress(10.0, 0, start);
    std::string bytes = progress_update(line, 0.0, start, 80);
    bytes += progress_update(line, 4.0, start + milliseconds(900), 80);
    EXPECT_EQ(bytes, "") << "quiet in the first second";
    EXPECT_EQ(progress_update(line, 5.0, start + milliseconds(1000), 80),
              " 50.0%, 1s left" + erase + "\033[15D")
        << "drawn, the rest cleared, and the cursor back where the text starts";
    EXPECT_EQ(progress_update(line, 6.0, start + milliseconds(1100), 80), "")
        << "not redrawn at once";
    EXPECT_EQ(progress_update(line, 8.0, start + milliseconds(1250), 80),
              " 80.0%, 1s left" + erase + "\033[15D")
        << "redrawn in the same place";
    EXPECT_EQ(progress_erasure(line), erase);
    EXPECT_EQ(progress_erasure(line), "") << "erased once";

    progress_line never = start_progress(10.0, 0, start);
    EXPECT_EQ(progress_erasure(never), "") << "nothing drawn, nothing to erase";
}

TEST(Progress, EachDrawingFitsTheWidthReadForIt)
{
    struct drawing {
        int width;
        std::string bytes;
        const char* what;
    };
    // After the prompts of one line, 37 columns; three in ten done, a second
    // more at each drawing.
    const drawing drawings[] = {
        {80, " 30.0%, 3s left" + erase + "\033[15D", "in full"},
        {50, " 30.0%" + erase + "\033[6D", "narrower: the percentage alone"},
        {40, erase, "narrower still: erased"},
        {40, "", "still no room: nothing to erase"},
        {0, "", "width unknown"},
        {100, " 30.0%, 14s left" + erase + "\033[16D", "wide again: drawn afresh"},
    };
    const auto start = progress_clock::now();
    progress_line line = start_progress(10.0, 37, start);
    progress_update(line, 0.0, start, 80);
    auto now = start + seconds(1);
    for (const auto& d : drawings) {
        EXPECT_EQ(progress_update(line, 3.0, now, d.width), d.bytes) << d.what;
        now += seconds(1);
    }

    progress_line unknown = start_progress(10.0, std::nullopt, start);
    progress_update(unknown, 0.0, start, 80);
    EXPECT_EQ(progress_update(unknown, 3.0, start + seconds(1), 80), "")
        << "the column unknown: never drawn";
    EXPECT_EQ(progress_erasure(unknown), "");
}

// A march of 7.25e10 trapezoids: hours, unless it is given up; then a line
// for the final read, and one more.
const std::string endless_march = "3.25 -4 1e-10\n7\nleft\n";

TEST(Progress, AMarchWhoseResultHasNoReaderIsGivenUp)
{
    struct gone_case {
        int asked_before_gone;
        const char* what;
    };
    const gone_case cases[] = {
        {0, "gone before the march: not even started"},
        {3, "gone during the march: it ends there"},
    };
    for (const auto& c : cases) {
        int asked = 0;
        dialogue_console console;
        console.march.output_has_gone = [&] { return asked++ == c.asked_before_gone; };
        const dialogue_run run = run_in_memory(endless_march, console);
        EXPECT_EQ(run.out, prompts) << c.what << ": no result";
        EXPECT_EQ(run.notes, "") << c.what;
        EXPECT_EQ(asked, c.asked_before_gone + 1) << c.what;
        EXPECT_EQ(run.left, "\nleft\n") << c.what << ": the final read took its line";
    }
}

TEST(Progress, AMarchGivenUpAtATerminalErasesItsLineToo)
{
    dialogue_console console;
    console.march.draws_progress = true;
    console.march.clock = jumping_clock(seconds(2));
    // Gone at the second look, once the line has been drawn at the first.
    int asked = 0;
    console.march.output_has_gone = [&] { return ++asked == 2; };
    const dialogue_run run = run_in_memory(endless_march, console);
    EXPECT_EQ(run.out, prompts);
    EXPECT_EQ(run.notes, " 0.0%" + erase + "\033[5D" + erase) << "drawn, then erased";
}

TEST(Progress, AMarchThatEndsErasesItsLineBeforeTheResult)
{
    dialogue_console console;
    console.march.draws_progress = true;
    console.march.clock = jumping_clock(seconds(2));
    // Prompts, line and result on one screen, as at a terminal.
    std::istringstream in("3.25 -4 0.001\n\n");
    std::ostringstream screen;
    in.tie(&screen);
    run_dialogue(in, screen, screen, console);
    EXPECT_EQ(screen.str(), prompts + " 0.0%" + erase + "\033[5D" + erase + "0.999392\n");
}

// The dialogue at a terminal whose lines come one per read, as typed: what
// stands on the row before the line decides where it starts, and so how much
// room it has. The first drawing is " 0.0%", five columns: it shows on a
// width of column + 6 and not on one of column + 5.
TEST(Progress, TheLineStartsAfterWhatTheProgramWroteSinceTheLastTypedLineEnd)
{
    struct start_case {
        std::string typed;  // nothing: the values come through a pipe
        bool output_on_screen;
        std::optional<std::size_t> column;
        const char* what;
    };
    const start_case cases[] = {
        {"3.25 -4 0.001\n", true, 37, "values on one line: after the two later prompts"},
        {"3.25\n-4\n0.001\n", true, 0, "a value a line: at the start of a row"},
        {"3.25 -4\n0.001\n", true, 0, "the last value on a line of its own"},
        {"3.25\n-4 0.001\n", true, 17, "the last two on one line: after the third prompt"},
        {"3.25 -4 0.001\n", false, 0, "output elsewhere: only the echo is on the screen"},
        {"3.25 -4 x\n", true, 0, "a note ends the row"},
        {"3.25 -4 0.001\x04", true, std::nullopt, "a line ended by Ctrl-D: its echo unknown"},
        {"", true, 57, "values from a pipe: after all three prompts"},
    };
    for (const auto& c : cases) {
        for (const int extra : {6, 5}) {
            const pseudo_terminal p = open_pseudo_terminal();
            ASSERT_GE(p.terminal, 0);
            const int master = p.master;
            const int terminal = p.terminal;
            // Ctrl-D at the end: the final read meets the end of input.
            write_all_to(master, c.typed + "\x04");

            input_record record;
            descriptor_input typed(terminal, record);
            std::istream from_terminal(&typed);
            std::istringstream from_pipe("3.25 -4 0.001\n\n");
            std::istream& in =
                c.typed.empty() ? static_cast<std::istream&>(from_pipe) : from_terminal;
            std::ostringstream out;
            std::ostringstream notes;
            in.tie(&out);
            dialogue_console console;
            console.output_on_screen = c.output_on_screen;
            console.input_echoed = !c.typed.empty();
            console.input = c.typed.empty() ? nullptr : &record;
            console.march.draws_progress = true;
            console.march.clock = jumping_clock(seconds(2));
            const int width = c.column ? static_cast<int>(*c.column) + extra : 1000;
            console.march.width = [width] { return width; };
            run_dialogue(in, out, notes, console);
            close_pseudo_terminal(p);
            const bool drawn = notes.str().find(" 0.0%") != std::string::npos;
            EXPECT_EQ(drawn, c.column && extra == 6) << c.what << ", on " << width << " columns";
        }
    }
}

// The program started with a terminal of `columns` columns for all three
// standard files, in a session of its own, on the CPU the test runs on so
// that a march takes about as long anywhere. A master of -1 where no
// terminal could be had.
struct started_program {
    int master;
    pid_t pid;
};

started_program start_at_a_terminal(unsigned short columns)
{
    const pseudo_terminal p = open_pseudo_terminal();
    if (p.terminal < 0) {
        return {-1, -1};
    }
    const int master = p.master;
    const std::string slave = ptsname(master);
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    ioctl(master, TIOCSWINSZ, &size);
    const int cpu = sched_getcpu();
    const program_command command;
    const pid_t pid = fork_checked();
    if (pid == 0) {
        setsid();
        const int terminal = open(slave.c_str(), O_RDWR);
        for (int fd : {0, 1, 2}) {
            dup2(terminal, fd);
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        setenv("TERM", "xterm", 1);
        signal(SIGPIPE, SIG_DFL);
        command.exec();
    }
    // The child keeps its copy until it has opened the terminal again as its
    // controlling one, so the terminal never goes without an open end.
    close(p.terminal);
    return {master, pid};
}

// The program with a terminal for all three standard files, as a user runs
// it, on one CPU so that a march takes about as long anywhere.
struct terminal_run {
    std::string screen;  // every byte the terminal received, echo included
    int status = -1;
};

// Ctrl-C once the progress line shows, when `interrupt`.
terminal_run run_at_a_terminal(const std::string& values, bool interrupt = false,
                               int timeout_ms = 120000)
{
    terminal_run run;
    // Plain names, not a structured binding: lambdas below take them.
    const started_program started = start_at_a_terminal(80);
    const int master = started.master;
    const pid_t pid = started.pid;
    if (master < 0) {
        return run;
    }
    // Types the values at the first prompt, and a line to end the final
    // read once the result has come.
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(timeout_ms);
    bool typed = false;
    bool answered = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{master, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // the program has ended: the terminal hangs up
        }
        run.screen.append(buffer, static_cast<std::size_t>(n));
        if (!typed && run.screen.find("Enter upper bounds: ") != std::string::npos) {
            write_all_to(master, values);
            typed = true;
        }
        if (interrupt && !answered && run.screen.find("left\033[J") != std::string::npos) {
            const char ctrl_c = '\x03';
            write_all_to(master, std::string(1, ctrl_c));
            answered = true;
        }
        if (!answered && run.screen.rfind("\r\n") > run.screen.find("Enter step size: ") &&
            run.screen.find("Enter step size: ") != std::string::npos) {
            write_all_to(master, "done\n");
            answered = true;
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The bytes less every drawing (the text, the erase sequence and the way back
// over the text's length) and every erasing (the erase sequence alone).
std::string without_progress(std::string screen)
{
    for (std::size_t at = 0; (at = screen.find(erase, at)) != std::string::npos;) {
        std::size_t end = at + erase.size();
        std::size_t length = 0;
        const std::size_t digits = end + 2;
        const std::size_t last = screen.find_first_not_of("0123456789", digits);
        if (screen.compare(end, 2, "\033[") == 0 && last != std::string::npos && last > digits &&
            screen[last] == 'D') {
            length = std::stoul(screen.substr(digits, last - digits));
            end = last + 1;
        }
        at = at >= length ? at - length : 0;
        screen.erase(at, end - at);
    }
    return screen;
}

TEST(Progress, ALongMarchAtATerminalShowsItAndLeavesTheScreenAsWithout)
{
    if (under_thread_sanitizer) {
        GTEST_SKIP() << "ThreadSanitizer makes the march ten times as long";
    }
    // 7.25e7 trapezoids: some seconds on one CPU.
    const terminal_run run = run_at_a_terminal("3.25 -4 1e-7\n");
    EXPECT_EQ(run.status, 0);
    const std::string& screen = run.screen;
    EXPECT_NE(screen.find("%, "), std::string::npos) << screen;
    EXPECT_NE(screen.find("s left\033[J"), std::string::npos) << screen;
    EXPECT_TRUE(screen.ends_with("\033[J0.999392\r\ndone\r\n")) << "erased before the result";
    // Without the line, the screen is what it would be without progress.
    const std::string without = without_progress(screen);
    EXPECT_EQ(without,
              "Enter upper bounds: 3.25 -4 1e-7\r\n"
              "Enter lower bounds: Enter step size: 0.999392\r\n"
              "done\r\n");
}

TEST(Progress, CtrlCStillEndsALongMarchAtOnce)
{
    // 7.25e10 trapezoids: hours.
    const auto start = std::chrono::steady_clock::now();
    const terminal_run run = run_at_a_terminal("3.25 -4 1e-10\n", /*interrupt=*/true, 30000);
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(20));
}

// The CPU time the program's own thread has used, in milliseconds.
long ran_ms(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        ticks += i >= 14 ? std::stol(field) : 0;
    }
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// On 40 columns the values on one line leave no room after the prompts: the
// line is never drawn, and a resize or Ctrl-C then writes no erasing either.
TEST(Progress, SignalsWriteNothingWhereNoLineIsDrawn)
{
    // Plain names, not a structured binding: lambdas below take them.
    const started_program started = start_at_a_terminal(40);
    const int master = started.master;
    const pid_t pid = started.pid;
    ASSERT_GE(master, 0);
    std::string screen;
    const auto take = [&](int wait_ms) {
        pollfd p{master, POLLIN, 0};
        char buffer[4096];
        ssize_t n = 0;
        if (poll(&p, 1, wait_ms) == 1 && (n = read(master, buffer, sizeof buffer)) > 0) {
            screen.append(buffer, static_cast<std::size_t>(n));
        }
        return n >= 0;
    };
    while (screen.find("Enter upper bounds: ") == std::string::npos && take(1000)) {
    }
    write_all_to(master, endless_march.substr(0, endless_march.find('\n') + 1));
    while (screen.find("Enter step size: ") == std::string::npos && take(1000)) {
    }
    // Long enough for the line to have been due several times.
    const long from = ran_ms(pid);
    while (ran_ms(pid) < from + 1500 && take(20)) {
    }
    kill(pid, SIGWINCH);
    const long resized = ran_ms(pid);
    while (ran_ms(pid) < resized + 600 && take(20)) {
    }
    kill(pid, SIGINT);
    while (take(10000)) {
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_EQ(screen,
              "Enter upper bounds: 3.25 -4 1e-10\r\n"
              "Enter lower bounds: Enter step size: ");
}

TEST(Progress, AShortMarchAtATerminalShowsNone)
{
    const terminal_run run = run_at_a_terminal("1 0 0.001\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen,
              "Enter upper bounds: 1 0 0.001\r\n"
              "Enter lower bounds: Enter step size: 0.341345\r\n"
              "done\r\n");
}

TEST(Progress, NoneThroughAPipe)
{
    if (under_thread_sanitizer) {
        GTEST_SKIP() << "ThreadSanitizer makes the march ten times as long";
    }
    // As long a march, with standard error a pipe, on one CPU too.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const program_result r = run_program("3.25 -4 1e-7\n\n");
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(r.out, prompts + "0.999392\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace

// The progress line of a long march at a terminal, and the march given up
// when nobody is left to read its result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>

#include "dialogue.hpp"
#include "dialogue_cases.hpp"
#include "progress.hpp"
#include "run_program.hpp"
#include "sanitizers.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Calls progress_text directly with made-up elapsed times, so even the estimate of days takes no
// waiting.
TEST(Progress, TextSaysHowFarAndHowLongIsLeft)
{
    struct text_case {
        long double done;
        progress_clock::duration elapsed;
        const char* text;
        const char* what;
    };
    // Time left is elapsed * (1 - done) / done: a quarter done in 50s leaves 150s, shown as 2m30s,
    // and a sixteenth done in 10000s leaves 150000s, shown as 1d17h. At 0.9999 the share must not
    // round up to 100%, and the 0.01s left must not round down to nothing.
    const text_case cases[] = {
        {0.0L, seconds(3), " 0.0%", "nothing done yet: no estimate"},
        {0.5L, seconds(10), " 50.0%, 10s left", "half way"},
        {0.9999L, seconds(100), " 99.9%, 1s left", "the share is rounded down, the time up"},
        {0.25L, seconds(50), " 25.0%, 2m30s left", "minutes"},
        {0.125L, seconds(900), " 12.5%, 1h45m left", "hours"},
        {0.0625L, seconds(10000), " 6.2%, 1d17h left", "days"},
        {1e-9L, seconds(3600), " 0.0%, 100d+ left", "beyond a hundred days"},
        {1.0L, seconds(7), " 100.0%, 0s left", "all done"},
    };
    for (const auto& c : cases) {
        const std::string text = progress_text(c.done, c.elapsed);
        EXPECT_EQ(text, c.text) << c.what;
        // After the three prompts, on 80 columns.
        EXPECT_LE(prompts.size() + text.size(), 80U) << c.what;
    }
}

// Time points are passed in by hand, so nothing sleeps. The stream keeps everything written, so
// each expectation holds the whole history and an extra redraw would show.
TEST(Progress, DrawnAfterASecondInOnePlaceAndErased)
{
    const auto start = progress_clock::now();
    // The march is 10 long, so a position of 5 is 50%.
    progress_line line = start_progress(10.0L, start);
    std::ostringstream terminal;
    tell_progress(line, 0.0L, start, terminal);
    tell_progress(line, 4.0L, start + milliseconds(900), terminal);
    EXPECT_EQ(terminal.str(), "") << "quiet in the first second";
    tell_progress(line, 5.0L, start + milliseconds(1000), terminal);
    // An octal escape takes at most three digits, so "\0337" is ESC followed by 7, which saves the
    // cursor; "\033[K" clears to the end of the line.
    EXPECT_EQ(terminal.str(), "\0337 50.0%, 1s left\033[K") << "the cursor saved, then drawn";
    tell_progress(line, 6.0L, start + milliseconds(1100), terminal);
    EXPECT_EQ(terminal.str(), "\0337 50.0%, 1s left\033[K") << "not redrawn at once";
    // A quarter of a second after the last drawing is enough for a new one, which opens with ESC 8
    // to go back to the saved cursor instead of saving it again. The 2 left of 10 would take
    // 0.3125s, rounded up to 1s.
    tell_progress(line, 8.0L, start + milliseconds(1250), terminal);
    EXPECT_EQ(terminal.str(), "\0337 50.0%, 1s left\033[K\0338 80.0%, 1s left\033[K")
        << "redrawn in the same place";
    erase_progress(line, terminal);
    EXPECT_EQ(terminal.str(), "\0337 50.0%, 1s left\033[K\0338 80.0%, 1s left\033[K\0338\033[K");

    std::ostringstream never;
    erase_progress(start_progress(10.0L, start), never);
    EXPECT_EQ(never.str(), "") << "nothing drawn, nothing to erase";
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
        // True at one call alone, number asked_before_gone + 1: with 3, the calls see 0, 1, 2 and
        // then 3. A march that asked again after being told would hear false and run on for hours.
        console.output_has_gone = [&] { return asked++ == c.asked_before_gone; };
        const dialogue_run run = run_in_memory(endless_march, console);
        EXPECT_EQ(run.out, prompts) << c.what << ": no result";
        EXPECT_EQ(run.notes, "") << c.what;
        EXPECT_EQ(asked, c.asked_before_gone + 1) << c.what;
        // The final read still happens after giving up: it skips the line end left by the step,
        // takes 7 and stops before the next line end.
        EXPECT_EQ(run.left, "\nleft\n") << c.what << ": the final read took its line";
    }
}

TEST(Progress, AMarchGivenUpAtATerminalErasesItsLineToo)
{
    dialogue_console console;
    console.draws_progress = true;
    // Taken before the dialogue starts, so slightly earlier than the march's own start; the 300 ms
    // beyond the first second leave room for that and for the drawing.
    const auto start = progress_clock::now();
    // Gone once the line has been drawn.
    console.output_has_gone = [&] { return progress_clock::now() - start > milliseconds(1300); };
    const dialogue_run run = run_in_memory(endless_march, console);
    EXPECT_EQ(run.out, prompts);
    const std::string& drawn = run.notes;
    EXPECT_EQ(drawn.rfind("\0337", 0), 0U) << drawn;
    // ESC 8 ESC [ K is five bytes.
    EXPECT_EQ(drawn.substr(drawn.size() - 5), "\0338\033[K") << "erased at the end";
}

// The program with a terminal for all three standard files, as a user runs
// it, on one CPU so that a march takes about as long anywhere.
struct terminal_run {
    std::string screen;  // every byte the terminal received, echo included
    // Stays -1 when no terminal could be had; otherwise the exit status, or 128 plus the signal.
    int status = -1;
};

// Ctrl-C once the progress line shows, when `interrupt`.
terminal_run run_at_a_terminal(const std::string& values, bool interrupt = false,
                               int timeout_ms = 120000)
{
    terminal_run run;
    // O_NOCTTY keeps the test itself from acquiring this terminal, and O_CLOEXEC keeps the master
    // end out of the program.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return run;
    }
    const std::string slave = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, so the open that follows, without O_NOCTTY,
        // makes this one it. Without that, Ctrl-C typed at the master would raise no SIGINT in the
        // program.
        setsid();
        const int terminal = open(slave.c_str(), O_RDWR);
        for (int fd : {0, 1, 2}) {
            dup2(terminal, fd);
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
        setenv("TERM", "xterm", 1);
        // An ignored signal stays ignored across exec, so the default is put back first.
        signal(SIGPIPE, SIG_DFL);
        execl(NORMAL_AREA_EXECUTABLE, "normal_area", static_cast<char*>(nullptr));
        // Reached when exec fails; _exit skips the exit handlers and buffered output copied from
        // the test process.
        _exit(127);
    }
    // Types the values at the first prompt, and a line to end the final
    // read once the result has come.
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(timeout_ms);
    bool typed = false;
    // Shared by Ctrl-C and the closing line, so one run sends one or the other.
    bool answered = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{master, POLLIN, 0};
        // The deadline covers the whole run, not each wait. A program killed here reports 128 +
        // SIGKILL, which no test expects.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // the program has ended: the terminal hangs up
        }
        // Output can arrive split anywhere, so the searches below go over all that was received.
        run.screen.append(buffer, static_cast<std::size_t>(n));
        if (!typed && run.screen.find("Enter upper bounds: ") != std::string::npos) {
            write_all_to(master, values);
            typed = true;
        }
        if (interrupt && !answered && run.screen.find("left\033[K") != std::string::npos) {
            const char ctrl_c = '\x03';
            write_all_to(master, std::string(1, ctrl_c));
            answered = true;
        }
        // The echoed values end their line before the step prompt appears, so a line end after
        // that prompt is the result's.
        if (!answered && run.screen.rfind("\r\n") > run.screen.find("Enter step size: ") &&
            run.screen.find("Enter step size: ") != std::string::npos) {
            write_all_to(master, "done\n");
            answered = true;
        }
    }
    // Closing the master hangs up the terminal before the wait for the program.
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(Progress, ALongMarchAtATerminalShowsItAndLeavesTheScreenAsWithout)
{
    if (under_thread_sanitizer) {
        GTEST_SKIP() << "ThreadSanitizer makes the march ten times as long";
    }
    // 7.25e7 trapezoids: some seconds on one CPU.
    const terminal_run run = run_at_a_terminal("3.25 -4 1e-7\n");
    EXPECT_EQ(run.status, 0);
    const std::string screen = run.screen;
    // Everything drawn lies between the first cursor save and the last restore-and-clear; cutting
    // that span out, its five closing bytes included, must leave an ordinary screen.
    const std::size_t first = screen.find("\0337");
    const std::size_t erased = screen.rfind("\0338\033[K");
    ASSERT_NE(first, std::string::npos) << screen;
    ASSERT_NE(erased, std::string::npos) << screen;
    const std::string drawn = screen.substr(first, erased - first);
    EXPECT_NE(drawn.find("%, "), std::string::npos);
    EXPECT_NE(drawn.find("s left\033[K"), std::string::npos);
    // Without the line, the screen is what it would be without progress.
    const std::string without = screen.substr(0, first) + screen.substr(erased + 5);
    // The values and "done" are the terminal's echo. All three values came on one line, so the
    // last two prompts follow each other directly.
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
    // Below the 30 seconds after which the helper kills the program.
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(20));
}

// A thousand trapezoids end well within the quiet first second; comparing the whole screen rules
// out any stray escape.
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
    // The mask is inherited by the program started below, so the test pins itself, then restores
    // the saved mask before checking results, leaving later tests unpinned.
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

// What the program learns of the files it talks through: a terminal that
// takes a progress line, the width it has for one, whether two files are one
// terminal, and whether lines typed there echo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "front_end/console.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/run_program.hpp"

namespace {

// TERM belongs to the whole process, so the test saves it first and puts it back for the tests
// that run after it.
TEST(Console, AProgressLineNeedsATerminalWhoseTermTakesCursorControls)
{
    struct term_case {
        std::optional<std::string> term;  // nothing: unset
        bool at_terminal;
        bool draws;
        const char* what;
    };
    const term_case cases[] = {
        {"xterm", true, true, "a terminal"},
        {"dumb", true, false, "an editor's shell buffer says dumb"},
        {"", true, false, "an empty TERM"},
        {std::nullopt, true, false, "no TERM at all"},
        {"xterm", false, false, "a pipe"},
    };
    const char* before = std::getenv("TERM");
    // The value is copied because setenv may overwrite what getenv points to. A null pointer
    // becomes nullopt, which keeps an unset TERM apart from an empty one.
    const std::optional<std::string> saved =
        before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    const pseudo_terminal p = open_pseudo_terminal();
    ASSERT_GE(p.terminal, 0);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    for (const auto& c : cases) {
        if (c.term) {
            setenv("TERM", c.term->c_str(), 1);
        } else {
            unsetenv("TERM");
        }
        // The pipe is asked with TERM set to xterm, so only its not being a terminal can make the
        // answer false.
        EXPECT_EQ(draws_on_terminal(c.at_terminal ? p.terminal : ends[1]), c.draws) << c.what;
    }
    if (saved) {
        setenv("TERM", saved->c_str(), 1);
    } else {
        unsetenv("TERM");
    }
    close(ends[0]);
    close(ends[1]);
    close_pseudo_terminal(p);
}

// The widths progress_width reads in a process whose controlling terminal it
// is, as the window changes, and in one in the background there.
TEST(Console, TheWidthIsReadAtEachAskAndIsNoneInTheBackground)
{
    const pseudo_terminal p = open_pseudo_terminal();
    ASSERT_GE(p.terminal, 0);
    // Checks made in a forked child would not reach this process's results, so the child sends its
    // widths back through this pipe.
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const std::string name = ptsname(p.master);
    const pid_t pid = fork_checked();
    if (pid == 0) {
        // A new session has no controlling terminal, so the open that follows, without O_NOCTTY,
        // acquires this one. In the other order the terminal would not become the child's own.
        setsid();
        const int own = open(name.c_str(), O_RDWR);  // now the controlling terminal
        std::array<int, 4> widths{};
        for (std::size_t i = 0; i < 3; ++i) {
            winsize size{};
            size.ws_row = 10;
            size.ws_col = static_cast<unsigned short>(std::array{100, 30, 0}[i]);
            // The size belongs to the terminal as a whole, so setting it through the master
            // changes what is read at the other end.
            ioctl(p.master, TIOCSWINSZ, &size);
            widths[i] = progress_width(own);
            // Asked while the window is 100 wide, so a 0 can only come from being in the
            // background.
            if (i == 0) {
                // In a process group of its own, not the terminal's foreground.
                const pid_t background = fork_checked();
                if (background == 0) {
                    setpgid(0, 0);
                    // The width travels as the exit status, which holds 0 to 255; a wrong answer
                    // of 100 would arrive intact.
                    _exit(progress_width(own));
                }
                int status = 0;
                waitpid(background, &status, 0);
                // A child that was killed gives -1, which cannot pass for the expected 0.
                widths[3] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        write(report[1], widths.data(), sizeof widths);
        _exit(0);
    }
    // Without this the read below would wait forever if the child ended before writing. As it is,
    // the read meets the end of the pipe and the widths stay at -1.
    close(report[1]);
    std::array<int, 4> widths{-1, -1, -1, -1};
    EXPECT_EQ(read(report[0], widths.data(), sizeof widths), static_cast<ssize_t>(sizeof widths));
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    close_pseudo_terminal(p);
    EXPECT_EQ(widths[0], 100) << "100 columns";
    EXPECT_EQ(widths[1], 30) << "read again after the window narrowed";
    EXPECT_EQ(widths[2], 0) << "a terminal that tells no width";
    EXPECT_EQ(widths[3], 0) << "in the background the shell has the screen";
}

TEST(Console, TwoFilesAreOneTerminalOnlyWhenTheyAreTheSameDevice)
{
    const pseudo_terminal one = open_pseudo_terminal();
    const pseudo_terminal other = open_pseudo_terminal();
    ASSERT_GE(one.terminal, 0);
    ASSERT_GE(other.terminal, 0);
    // A second descriptor for the same terminal, so comparing descriptor numbers would not do.
    // O_NOCTTY keeps the test from acquiring it as its controlling terminal.
    const int again = open(ptsname(one.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    EXPECT_TRUE(same_terminal(one.terminal, again)) << "the same terminal opened twice";
    EXPECT_FALSE(same_terminal(one.terminal, other.terminal)) << "two terminals";
    EXPECT_FALSE(same_terminal(one.terminal, ends[1])) << "a terminal and a pipe";
    // The same descriptor twice: being one file is not enough, it must be a terminal.
    EXPECT_FALSE(same_terminal(ends[0], ends[0])) << "no terminal at all";
    close(again);
    close(ends[0]);
    close(ends[1]);
    close_pseudo_terminal(one);
    close_pseudo_terminal(other);
}

TEST(Console, TypedLinesEchoUnlessEchoIsOff)
{
    struct echo_case {
        tcflag_t off;
        tcflag_t on;
        bool echoes;
        const char* what;
    };
    const echo_case cases[] = {
        {0, 0, true, "as a terminal starts"},
        {ECHO, 0, false, "stty -echo"},
        {ECHO, ECHONL, true, "stty -echo echonl: the line ends still echo"},
        {ICANON, 0, false, "not a line at a time"},
    };
    for (const auto& c : cases) {
        // A new terminal for each case, so no setting carries over from the last.
        const pseudo_terminal p = open_pseudo_terminal();
        ASSERT_GE(p.terminal, 0);
        termios settings{};
        ASSERT_EQ(tcgetattr(p.terminal, &settings), 0);
        // Flags are cleared first and then set, and the rest stay as the terminal started. In the
        // last case ECHO therefore remains on, and clearing ICANON alone must make the answer
        // false.
        settings.c_lflag = (settings.c_lflag & ~c.off) | c.on;
        ASSERT_EQ(tcsetattr(p.terminal, TCSANOW, &settings), 0);
        EXPECT_EQ(echoes_typed_lines(p.terminal), c.echoes) << c.what;
        close_pseudo_terminal(p);
    }
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    EXPECT_FALSE(echoes_typed_lines(ends[0])) << "a pipe";
    close(ends[0]);
    close(ends[1]);
}

}  // namespace

// The terminal held for a march, in a child of the test whose standard files
// are a pseudo-terminal: one guard at a time, and the echo given back by
// whatever ends the program while it is held.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <thread>

#include "front_end/terminal_signals.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/run_program.hpp"

namespace {

struct child_end {
    int status = -1;      // exit status, or 128 + signal
    tcflag_t modes = 0;   // the terminal's local modes after
    tcflag_t before = 0;  // and before
};

// `body` in a child whose controlling terminal and standard files are a
// pseudo-terminal of its own; it ends by _exit with what `body` returns.
child_end run_at_a_terminal(const std::function<int()>& body)
{
    child_end end;
    const pseudo_terminal p = open_pseudo_terminal();
    if (p.terminal < 0) {
        close(p.master);
        return end;
    }
    termios settings{};
    tcgetattr(p.terminal, &settings);
    end.before = settings.c_lflag;
    const std::string name = ptsname(p.master);
    const pid_t pid = fork_checked();
    if (pid == 0) {
        setsid();
        const int own = open(name.c_str(), O_RDWR);
        for (int fd : {0, 1, 2}) {
            dup2(own, fd);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    tcgetattr(p.terminal, &settings);
    end.modes = settings.c_lflag;
    close_pseudo_terminal(p);
    return end;
}

bool echo_off()
{
    termios settings{};
    return tcgetattr(STDIN_FILENO, &settings) == 0 && (settings.c_lflag & ECHO) == 0;
}

// A second guard while one lives holds nothing, and so gives nothing back
// at its end: the echo stays off until the first ends. Then a new one holds.
TEST(TerminalGuard, OneAtATime)
{
    const child_end end = run_at_a_terminal([] {
        {
            const terminal_guard first(false);
            if (!first.held() || !echo_off()) {
                return 10;
            }
            {
                const terminal_guard second(false);
                if (second.held()) {
                    return 11;
                }
            }
            if (!echo_off()) {
                return 12;  // the second gave back what the first holds
            }
        }
        if (echo_off()) {
            return 13;
        }
        const terminal_guard again(false);
        return again.held() && echo_off() ? 0 : 14;
    });
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.modes, end.before);
}

// std::terminate while the terminal is held (memory that ran out, an
// exception nobody catches), on the thread that holds it or on another: the
// echo is back before the handler found at the start ends the program.
TEST(TerminalGuard, TerminateGivesTheEchoBack)
{
    for (const bool on_another_thread : {false, true}) {
        const child_end end = run_at_a_terminal([on_another_thread] {
            std::set_terminate([] { _exit(echo_off() ? 21 : 20); });
            const terminal_guard held(false);
            if (!held.held() || !echo_off()) {
                return 22;
            }
            if (on_another_thread) {
                std::thread([] { std::terminate(); }).join();
            }
            std::terminate();
        });
        EXPECT_EQ(end.status, 20) << "on another thread: " << on_another_thread;
        EXPECT_EQ(end.modes, end.before) << "on another thread: " << on_another_thread;
    }
}

}  // namespace

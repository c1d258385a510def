// A pseudo-terminal for the tests that need a real terminal: the end a
// program sees, and the other one, which the test types into and reads.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.hpp"

struct pseudo_terminal {
    int master = -1;
    int terminal = -1;  // -1 where none could be had
};

inline pseudo_terminal open_pseudo_terminal()
{
    pseudo_terminal p;
    p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.master >= 0 && grantpt(p.master) == 0 && unlockpt(p.master) == 0) {
        p.terminal = open(ptsname(p.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    return p;
}

inline void close_pseudo_terminal(const pseudo_terminal& p)
{
    close(p.terminal);
    close(p.master);
}

// The program with a pseudo-terminal for its standard files, as a user runs
// it: in a session of its own, whose controlling terminal that is, on the CPU
// the test runs on so that a march takes about as long anywhere. The test
// types at the master end and reads all the program writes there, echo
// included; it keeps the program's end open too, to read the terminal's
// settings.
// When it goes out of scope, an assertion's early return included, the
// program is made to go and the terminal closed.
struct terminal_program {
    int master = -1;  // -1 where no terminal could be had
    int terminal = -1;
    pid_t pid = -1;
    std::string screen;  // every byte received so far
    int status = -1;     // once ended: exit status, or 128 + signal

    terminal_program() = default;
    terminal_program(terminal_program&& other) noexcept
        : master(std::exchange(other.master, -1)),
          terminal(std::exchange(other.terminal, -1)),
          pid(std::exchange(other.pid, -1)),
          screen(std::move(other.screen)),
          status(other.status)
    {
    }
    terminal_program(const terminal_program&) = delete;
    terminal_program& operator=(const terminal_program&) = delete;
    terminal_program& operator=(terminal_program&&) = delete;
    ~terminal_program()
    {
        if (pid > 0 && status < 0) {
            kill(pid, SIGKILL);
            int ended = 0;
            waitpid(pid, &ended, 0);
        }
        if (terminal >= 0) {
            close(terminal);
        }
        if (master >= 0) {
            close(master);
        }
    }
};

struct terminal_start {
    std::vector<std::string> arguments;  // of the program
    unsigned short columns = 80;
    int stdout_fd = -1;              // standard output there instead, when not -1
    int stderr_fd = -1;              // standard error there instead, when not -1
    bool ignores_interrupt = false;  // started with SIGINT ignored (sh -c "trap '' INT; exec ...")
    std::function<void()> in_child;  // called in the child just before exec, when set
    std::string executable = NORMAL_AREA_EXECUTABLE;  // the program as built for the test
};

inline terminal_program start_at_a_terminal(const terminal_start& how = {})
{
    terminal_program program;
    const pseudo_terminal p = open_pseudo_terminal();
    if (p.terminal < 0) {
        close(p.master);
        return program;
    }
    program.master = p.master;
    program.terminal = p.terminal;
    const std::string name = ptsname(p.master);
    winsize size{};
    size.ws_col = how.columns;
    size.ws_row = 24;
    ioctl(p.master, TIOCSWINSZ, &size);
    const int cpu = sched_getcpu();
    const program_command command(how.arguments, how.executable);
    program.pid = fork_checked();
    if (program.pid == 0) {
        setsid();
        const int own = open(name.c_str(), O_RDWR);  // now the controlling terminal
        for (int fd : {0, 1, 2}) {
            const int instead = fd == 1 ? how.stdout_fd : fd == 2 ? how.stderr_fd : -1;
            dup2(instead >= 0 ? instead : own, fd);
        }
        if (own > 2) {
            close(own);  // the program has the terminal as its standard files alone
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        setenv("TERM", "xterm", 1);
        const rlimit no_core{0, 0};  // Ctrl-\ or a crash leaves no core file
        setrlimit(RLIMIT_CORE, &no_core);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, how.ignores_interrupt ? SIG_IGN : SIG_DFL);
        if (how.in_child) {
            how.in_child();
        }
        command.exec();
    }
    return program;
}

// The local modes of a terminal as the program finds it at its start. Read
// from a terminal of its own: the program's may already be marching, its echo
// off, by the time a test looks.
inline tcflag_t local_modes_of_a_new_terminal()
{
    const pseudo_terminal p = open_pseudo_terminal();
    termios settings{};
    if (p.terminal >= 0) {
        tcgetattr(p.terminal, &settings);
        close(p.terminal);
    }
    close(p.master);
    return settings.c_lflag;
}

// Takes what the program wrote within `wait_ms`, and once it has ended all
// that is left; false once it has ended.
inline bool receive(terminal_program& program, int wait_ms)
{
    const auto take = [&](int wait) {
        pollfd p{program.master, POLLIN, 0};
        char buffer[4096];
        ssize_t n = 0;
        if (poll(&p, 1, wait) == 1 && (p.revents & POLLIN) != 0 &&
            (n = read(program.master, buffer, sizeof buffer)) > 0) {
            program.screen.append(buffer, static_cast<std::size_t>(n));
        }
        return n > 0;
    };
    take(wait_ms);
    if (program.status >= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(program.pid, &status, WNOHANG) != program.pid) {
        return true;
    }
    program.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    while (take(0)) {
    }
    return false;
}

// Until the screen holds `text` after `from`: false when the program ended or
// the time ran out first.
inline bool receive_until(terminal_program& program, const std::string& text, std::size_t from = 0,
                          int timeout_ms = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (program.screen.find(text, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || !receive(program, 20)) {
            return program.screen.find(text, from) != std::string::npos;
        }
    }
    return true;
}

// The CPU time the program's own thread has used, in milliseconds; -1 once
// it has gone.
inline long thread_cpu_ms(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos || text.compare(end + 2, 1, "Z") == 0) {
        return -1;
    }
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        ticks += i >= 14 ? std::stol(field) : 0;
    }
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// Until the program's own thread has run `ms` more, taking what it writes
// meanwhile: false when it ended first, or had not within 30 seconds.
inline bool marches_on(terminal_program& program, long ms)
{
    const long from = thread_cpu_ms(program.pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (receive(program, 20)) {
        const long now = thread_cpu_ms(program.pid);
        if (now >= from + ms) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
    }
    return false;
}

// The status it ended with, within `timeout_ms`; -1 when it had not.
inline int end_status(terminal_program& program, int timeout_ms = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (receive(program, 20) && std::chrono::steady_clock::now() < deadline) {
    }
    return program.status;
}

// The program has read every byte typed so far.
inline bool all_typed_read(const terminal_program& program)
{
    int waiting = -1;
    return ioctl(program.terminal, FIONREAD, &waiting) == 0 && waiting == 0;
}

// The terminal's local modes now (ECHO, ICANON...).
inline tcflag_t local_modes(const terminal_program& program)
{
    termios settings{};
    tcgetattr(program.terminal, &settings);
    return settings.c_lflag;
}

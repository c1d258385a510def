#include "front_end/terminal_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "front_end/console.hpp"
#include "front_end/progress.hpp"

namespace {

// Signals that end a program by default and may come at any moment: each
// erases the line and sets the echo back first. The real-time signals end it
// too, but are numbered at run time and nobody sends them to this program.
constexpr std::array<int, 14> ending = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM,
                                        SIGUSR1, SIGUSR2, SIGXCPU,   SIGXFSZ, SIGVTALRM,
                                        SIGPROF, SIGPOLL, SIGSTKFLT, SIGPWR};
// Those of a fault in the program itself, raised on whichever thread met it:
// never held, and their handler only sets the echo back.
constexpr std::array<int, 7> crashing = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

constexpr std::size_t handled_count = ending.size() + 2 + crashing.size();
constexpr std::array<int, handled_count> handled = [] {
    std::array<int, handled_count> all{};
    std::size_t i = 0;
    for (const int signal_number : ending) {
        all[i++] = signal_number;
    }
    all[i++] = SIGTSTP;
    all[i++] = SIGWINCH;
    for (const int signal_number : crashing) {
        all[i++] = signal_number;
    }
    return all;
}();

bool is_crashing(int signal_number)
{
    for (const int crash : crashing) {
        if (crash == signal_number) {
            return true;
        }
    }
    return false;
}

// The state a handler looks at: lock-free atomics (a bool is not lock-free
// on riscv64), and the bytes of `pending`, written before the count that
// publishes them. A handler that draws runs on the calling thread alone, and
// only between two drawings, so that the two never write at once; that of a
// crash touches the echo alone, with one exchange.
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs lock-free flags");
static_assert(std::atomic<std::size_t>::is_always_lock_free,
              "a signal handler needs lock-free counts");
std::atomic<int> shown{0};      // the line, or part of it, is on the screen
std::atomic<int> continued{0};  // stopped and continued since last asked
std::atomic<int> drawing_fd{-1};
// Echo: 1 while the program keeps it off; the bits of ECHO and ECHONL to set
// back then.
constexpr auto echo_flags = static_cast<tcflag_t>(ECHO | ECHONL);
std::atomic<int> echo_taken{0};
std::atomic<tcflag_t> echo_bits{0};
bool echo_matters = false;  // standard input is the terminal of the line
// What a drawing or an erasure left for the terminal to take.
std::array<char, 256> pending{};
std::atomic<std::size_t> pending_from{0};
std::atomic<std::size_t> pending_to{0};

// Kept by hold_terminal for release_terminal; no handler reads them.
std::array<struct sigaction, handled.size()> previous{};
std::array<bool, handled.size()> replaced{};
sigset_t mask_before;
sigset_t admitted;

sigset_t held_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : handled) {
        if (!is_crashing(signal_number)) {
            sigaddset(&set, signal_number);
        }
    }
    // A stop's SIGCONT is kept pending, to be seen; a tcsetattr from the
    // background goes through instead of stopping the program.
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGTTOU);
    return set;
}

// Writes what is pending without waiting. True once nothing is: all written,
// or the terminal has gone and never will take it.
bool flush_pending()
{
    const int saved = errno;
    std::size_t from = pending_from.load();
    const std::size_t to = pending_to.load();
    while (from < to) {
        const ssize_t n = write(drawing_fd.load(), pending.data() + from, to - from);
        if (n > 0) {
            from += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            from = to;
        }
    }
    if (from == to) {
        pending_to.store(0);
        from = 0;
    }
    pending_from.store(from);
    errno = saved;
    return from == pending_to.load();
}

// The bytes, or the part of them the terminal takes now, the rest pending;
// false when something before them is still pending.
bool send(std::string_view bytes)
{
    if (!flush_pending() || bytes.size() > pending.size()) {
        return false;
    }
    std::memcpy(pending.data(), bytes.data(), bytes.size());
    pending_to.store(bytes.size());
    flush_pending();
    return true;
}

void erase_if_shown()
{
    if (shown.load() != 0 && send(erase_sequence)) {
        shown.store(0);
    }
}

// In a handler too: only async-signal-safe calls.
void set_echo_back()
{
    if (echo_taken.exchange(0) == 0) {
        return;
    }
    const int saved = errno;
    termios settings{};
    if (tcgetattr(STDIN_FILENO, &settings) == 0) {
        settings.c_lflag = (settings.c_lflag & ~echo_flags) | echo_bits.load();
        tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    }
    errno = saved;
}

// Where the program has its terminal in the foreground: there a shell that
// has the terminal keeps its own settings.
void keep_echo_off()
{
    if (!echo_matters || echo_taken.load() != 0 || tcgetpgrp(STDIN_FILENO) != getpgrp()) {
        return;
    }
    termios settings{};
    if (tcgetattr(STDIN_FILENO, &settings) != 0) {
        return;
    }
    echo_bits.store(settings.c_lflag & echo_flags);
    settings.c_lflag &= ~echo_flags;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0) {
        echo_taken.store(1);
    }
}

void set_disposition(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

enum class signal_mask { let_in, hold_back };

void set_mask(int signal_number, signal_mask how)
{
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(how == signal_mask::let_in ? SIG_UNBLOCK : SIG_BLOCK, &only, nullptr);
}

// The signal's default action, now: the program ends.
void end_by_default(int signal_number)
{
    set_disposition(signal_number, SIG_DFL);
    set_mask(signal_number, signal_mask::let_in);
    raise(signal_number);
}

void on_ending(int signal_number)
{
    erase_if_shown();
    set_echo_back();
    end_by_default(signal_number);
}

void on_stop(int signal_number)
{
    const int saved = errno;
    erase_if_shown();
    set_echo_back();
    struct sigaction ours {};
    sigaction(signal_number, nullptr, &ours);
    set_disposition(signal_number, SIG_DFL);
    set_mask(signal_number, signal_mask::let_in);
    raise(signal_number);  // stopped here until fg or bg, or discarded at once
    set_mask(signal_number, signal_mask::hold_back);
    sigaction(signal_number, &ours, nullptr);
    // A stop flushes every pending SIGCONT, and the SIGCONT that ends it stays
    // pending, held: without one, the kernel discarded the stop (the process
    // group is orphaned) and nothing on the screen has moved.
    sigset_t waiting;
    if (sigpending(&waiting) == 0 && sigismember(&waiting, SIGCONT) == 1) {
        pending_from.store(0);  // the rest of a drawing, which now would land elsewhere
        pending_to.store(0);
        shown.store(0);
        continued.store(1);
    }
    errno = saved;
}

void on_resize(int /*signal_number*/) { erase_if_shown(); }

// Once (the disposition is the default again), then the default action:
// here for a signal that was sent, or when the faulting instruction comes
// again, or as abort goes on.
void on_crash(int signal_number)
{
    set_echo_back();
    raise(signal_number);
}

void (*handler_for(int signal_number))(int)
{
    if (signal_number == SIGTSTP) {
        return on_stop;
    }
    if (signal_number == SIGWINCH) {
        return on_resize;
    }
    return is_crashing(signal_number) ? on_crash : on_ending;
}

// The terminal of standard error once more, its own file description, where
// not waiting changes nothing for any other program that writes there.
int open_for_drawing()
{
    const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const int fd = open("/proc/self/fd/2", flags);
    if (fd >= 0 || !is_terminal(STDERR_FILENO)) {
        return fd;
    }
    std::array<char, 256> name{};
    return ttyname_r(STDERR_FILENO, name.data(), name.size()) == 0 ? open(name.data(), flags) : -1;
}

}  // namespace

terminal_hold hold_terminal(bool draws)
{
    terminal_hold hold;
    echo_matters = same_terminal(STDIN_FILENO, STDERR_FILENO);
    const int fd = draws ? open_for_drawing() : -1;
    hold.draws = fd >= 0 && same_terminal(fd, STDERR_FILENO);
    if (!hold.draws && fd >= 0) {
        close(fd);
    }
    if (!hold.draws && !echo_matters) {
        return hold;
    }
    hold.held = true;
    drawing_fd.store(hold.draws ? fd : -1);
    pending_from.store(0);
    pending_to.store(0);
    shown.store(0);
    continued.store(0);
    echo_taken.store(0);

    const sigset_t held = held_set();
    pthread_sigmask(SIG_BLOCK, &held, &mask_before);
    sigemptyset(&admitted);
    for (std::size_t i = 0; i < handled.size(); ++i) {
        const int signal_number = handled[i];
        const bool crash = is_crashing(signal_number);
        if (!crash && sigismember(&mask_before, signal_number) == 0) {
            sigaddset(&admitted, signal_number);
        }
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        replaced[i] = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
        if (replaced[i]) {
            previous[i] = current;
            struct sigaction ours {};
            ours.sa_handler = handler_for(signal_number);
            ours.sa_mask = held;
            ours.sa_flags = crash ? static_cast<int>(SA_RESETHAND | SA_NODEFER) : SA_RESTART;
            sigaction(signal_number, &ours, nullptr);
        }
    }
    keep_echo_off();
    return hold;
}

void admit_terminal_signals()
{
    pthread_sigmask(SIG_UNBLOCK, &admitted, nullptr);
    pthread_sigmask(SIG_BLOCK, &admitted, nullptr);
    keep_echo_off();
}

bool draw_at_once(std::string_view bytes, bool shown_after)
{
    if (drawing_fd.load() < 0 || !send(bytes)) {
        return false;
    }
    shown.store(shown_after ? 1 : 0);
    return true;
}

void finish_drawing()
{
    sigset_t waiting;
    pthread_sigmask(SIG_BLOCK, nullptr, &waiting);
    for (const int signal_number : handled) {
        if (sigismember(&admitted, signal_number) == 1) {
            sigdelset(&waiting, signal_number);
        }
    }
    while (!flush_pending()) {
        pollfd terminal{drawing_fd.load(), POLLOUT, 0};
        const timespec a_while{0, 250'000'000};
        ppoll(&terminal, 1, &a_while, &waiting);
    }
}

bool line_still_shown() { return shown.load() != 0; }

bool continued_after_stop() { return continued.exchange(0) != 0; }

void release_terminal()
{
    set_echo_back();
    for (std::size_t i = 0; i < handled.size(); ++i) {
        if (replaced[i]) {
            sigaction(handled[i], &previous[i], nullptr);
            replaced[i] = false;
        }
    }
    shown.store(0);
    pending_from.store(0);
    pending_to.store(0);
    if (const int fd = drawing_fd.exchange(-1); fd >= 0) {
        close(fd);
    }
    pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
}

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
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "front_end/console.hpp"
#include "front_end/progress.hpp"

namespace {

// What the march does on each signal it handles.
enum class reaction {
    left,    // not handled
    ending,  // erases the line and sets the echo back, then ends the program
    stop,    // Ctrl-Z: erases the line and sets the echo back, then stops
    resize,  // erases the line
    crash,   // a fault in the program itself, raised on whichever thread met
             // it: never held, and its handler only sets the echo back
};

reaction reaction_to(int signal_number)
{
    // Numbered at run time: the C library keeps the first few for itself.
    if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
        return reaction::ending;
    }
    switch (signal_number) {
        case SIGINT:
        case SIGTERM:
        case SIGHUP:
        case SIGQUIT:
        case SIGALRM:
        case SIGUSR1:
        case SIGUSR2:
        case SIGXCPU:
        case SIGXFSZ:
        case SIGVTALRM:
        case SIGPROF:
        case SIGPOLL:
        case SIGSTKFLT:
        case SIGPWR:
            return reaction::ending;
        case SIGTSTP:
            return reaction::stop;
        case SIGWINCH:
            return reaction::resize;
        case SIGABRT:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGSEGV:
        case SIGSYS:
        case SIGTRAP:
            return reaction::crash;
        default:
            return reaction::left;
    }
}

// Every signal number there is, 0 unused.
constexpr int signal_numbers = NSIG;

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

// Kept by the guard from its construction for its destruction; no handler
// reads them.
std::atomic<int> guard_taken{0};
std::array<struct sigaction, signal_numbers> previous{};
std::array<bool, signal_numbers> replaced{};

std::size_t slot(int signal_number) { return static_cast<std::size_t>(signal_number); }
sigset_t mask_before;
sigset_t admitted;
std::terminate_handler terminate_before = nullptr;
pthread_t holder;  // the thread that draws, and lets the signals in

sigset_t held_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number = 1; signal_number < signal_numbers; ++signal_number) {
        const reaction r = reaction_to(signal_number);
        if (r != reaction::left && r != reaction::crash) {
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

void erase_if_shown(std::string_view erasure = erase_sequence)
{
    if (shown.load() != 0 && send(erasure)) {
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

// From the row alone: what a reflow wrapped below stays one line with it.
void on_resize(int /*signal_number*/) { erase_if_shown(clear_row_sequence); }

// Once (the disposition is the default again), then the default action:
// here for a signal that was sent, or when the faulting instruction comes
// again, or as abort goes on.
void on_crash(int signal_number)
{
    set_echo_back();
    raise(signal_number);
}

void (*handler_for(reaction r))(int)
{
    switch (r) {
        case reaction::stop:
            return on_stop;
        case reaction::resize:
            return on_resize;
        case reaction::crash:
            return on_crash;
        default:
            return on_ending;
    }
}

// Whatever calls std::terminate while the terminal is held (memory that ran
// out, an exception nobody catches) ends the program with the echo back, and
// with the line erased where the thread that draws is the one here; then the
// handler found at the start goes on, as it would have.
[[noreturn]] void on_terminate()
{
    if (pthread_equal(pthread_self(), holder) != 0) {
        erase_if_shown();
    }
    set_echo_back();
    if (terminate_before != nullptr) {
        terminate_before();
    }
    std::abort();
}

// The terminal of standard error once more, its own file description, where
// not waiting changes nothing for any other program that writes there.
// Above the standard three: where one of those is closed (`>&-`), the drawing
// must not take its number, nor be taken for it.
int open_for_drawing()
{
    const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = open("/proc/self/fd/2", flags);
    if (fd < 0 && is_terminal(STDERR_FILENO)) {
        std::array<char, 256> name{};
        fd =
            ttyname_r(STDERR_FILENO, name.data(), name.size()) == 0 ? open(name.data(), flags) : -1;
    }
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        fd = above;
    }
    return fd;
}

}  // namespace

terminal_guard::terminal_guard(bool draws)
{
    if (guard_taken.exchange(1) != 0) {
        return;  // another guard holds it: this one holds nothing
    }
    echo_matters = same_terminal(STDIN_FILENO, STDERR_FILENO);
    const int fd = draws ? open_for_drawing() : -1;
    draws_ = fd >= 0 && same_terminal(fd, STDERR_FILENO);
    if (!draws_ && fd >= 0) {
        close(fd);
    }
    if (!draws_ && !echo_matters) {
        guard_taken.store(0);
        return;
    }
    held_ = true;
    holder = pthread_self();
    drawing_fd.store(draws_ ? fd : -1);
    pending_from.store(0);
    pending_to.store(0);
    shown.store(0);
    continued.store(0);
    echo_taken.store(0);

    const sigset_t held = held_set();
    pthread_sigmask(SIG_BLOCK, &held, &mask_before);
    sigemptyset(&admitted);
    for (int signal_number = 1; signal_number < signal_numbers; ++signal_number) {
        const reaction r = reaction_to(signal_number);
        replaced[slot(signal_number)] = false;
        if (r == reaction::left) {
            continue;
        }
        const bool crash = r == reaction::crash;
        if (!crash && sigismember(&mask_before, signal_number) == 0) {
            sigaddset(&admitted, signal_number);
        }
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0) {
            continue;  // one the system keeps for itself (under an emulator)
        }
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction ours {};
        ours.sa_handler = handler_for(r);
        ours.sa_mask = held;
        ours.sa_flags = crash ? static_cast<int>(SA_RESETHAND | SA_NODEFER) : SA_RESTART;
        previous[slot(signal_number)] = current;
        replaced[slot(signal_number)] = sigaction(signal_number, &ours, nullptr) == 0;
    }
    terminate_before = std::set_terminate(on_terminate);
    keep_echo_off();
}

terminal_guard::~terminal_guard()
{
    if (!held_) {
        return;
    }
    set_echo_back();
    std::set_terminate(terminate_before);
    for (int signal_number = 1; signal_number < signal_numbers; ++signal_number) {
        if (replaced[slot(signal_number)]) {
            sigaction(signal_number, &previous[slot(signal_number)], nullptr);
            replaced[slot(signal_number)] = false;
        }
    }
    shown.store(0);
    pending_from.store(0);
    pending_to.store(0);
    if (const int fd = drawing_fd.exchange(-1); fd >= 0) {
        close(fd);
    }
    pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
    guard_taken.store(0);
}

void terminal_guard::admit_signals() const
{
    if (!held_) {
        return;
    }
    pthread_sigmask(SIG_UNBLOCK, &admitted, nullptr);
    pthread_sigmask(SIG_BLOCK, &admitted, nullptr);
    keep_echo_off();
}

bool terminal_guard::draw_at_once(std::string_view bytes, bool shown_after) const
{
    if (!draws_ || !send(bytes)) {
        return false;
    }
    shown.store(shown_after ? 1 : 0);
    return true;
}

void terminal_guard::finish_drawing() const
{
    if (!draws_) {
        return;
    }
    sigset_t waiting;
    pthread_sigmask(SIG_BLOCK, nullptr, &waiting);
    for (int signal_number = 1; signal_number < signal_numbers; ++signal_number) {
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

bool terminal_guard::line_still_shown() const { return held_ && shown.load() != 0; }

bool terminal_guard::continued_after_stop() const { return held_ && continued.exchange(0) != 0; }

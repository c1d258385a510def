#include "front_end/terminal_signals.hpp"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "front_end/progress.hpp"

namespace {

constexpr std::array<int, 6> watched = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH};

// The only state a handler looks at: ints, which are lock-free everywhere
// (a bool is not on riscv64).
std::atomic<int> shown{0};
std::atomic<int> continued{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs a lock-free flag");

// Kept by hold_terminal_signals for release_terminal_signals; no handler reads them.
std::array<struct sigaction, watched.size()> previous{};
std::array<bool, watched.size()> replaced{};
sigset_t mask_before;
sigset_t admitted;

sigset_t watched_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : watched) {
        sigaddset(&set, signal_number);
    }
    return set;
}

void erase_if_shown()
{
    if (shown.exchange(0) == 0) {
        return;
    }
    const int saved = errno;
    const char* next = erase_sequence.data();
    std::size_t left = erase_sequence.size();
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, next, left);
        if (n > 0) {
            next += n;
            left -= static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    errno = saved;
}

// The signal's default action, now: the program ends, or stops until SIGCONT.
void act_by_default(int signal_number)
{
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    sigaction(signal_number, &by_default, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
}

void on_ending(int signal_number)
{
    erase_if_shown();
    act_by_default(signal_number);
}

void on_stop(int signal_number)
{
    const int saved = errno;
    erase_if_shown();
    struct sigaction ours {};
    sigaction(signal_number, nullptr, &ours);
    act_by_default(signal_number);  // stopped here, until fg or bg
    sigaction(signal_number, &ours, nullptr);
    continued.store(1);
    errno = saved;
}

void on_resize(int /*signal_number*/) { erase_if_shown(); }

void (*handler_for(int signal_number))(int)
{
    if (signal_number == SIGTSTP) {
        return on_stop;
    }
    return signal_number == SIGWINCH ? on_resize : on_ending;
}

}  // namespace

void hold_terminal_signals()
{
    const sigset_t set = watched_set();
    pthread_sigmask(SIG_BLOCK, &set, &mask_before);
    sigemptyset(&admitted);
    shown.store(0);
    continued.store(0);
    for (std::size_t i = 0; i < watched.size(); ++i) {
        const int signal_number = watched[i];
        if (sigismember(&mask_before, signal_number) == 0) {
            sigaddset(&admitted, signal_number);
        }
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        replaced[i] = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
        if (replaced[i]) {
            previous[i] = current;
            struct sigaction ours {};
            ours.sa_handler = handler_for(signal_number);
            ours.sa_mask = set;
            ours.sa_flags = SA_RESTART;
            sigaction(signal_number, &ours, nullptr);
        }
    }
}

void admit_terminal_signals()
{
    pthread_sigmask(SIG_UNBLOCK, &admitted, nullptr);
    pthread_sigmask(SIG_BLOCK, &admitted, nullptr);
}

void release_terminal_signals()
{
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (replaced[i]) {
            sigaction(watched[i], &previous[i], nullptr);
            replaced[i] = false;
        }
    }
    shown.store(0);
    pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
}

void record_line_shown(bool now_shown) { shown.store(now_shown ? 1 : 0); }

bool line_still_shown() { return shown.load() != 0; }

bool continued_after_stop() { return continued.exchange(0) != 0; }

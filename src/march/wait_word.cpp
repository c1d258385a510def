#include "march/wait_word.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the kernel sleeps on the atomic's own 32 bits");

std::atomic<std::uint64_t> lost{0};

std::uint32_t* bits_of(std::atomic<std::uint32_t>& value)
{
    return reinterpret_cast<std::uint32_t*>(&value);
}

// Sleeps while the word holds `old`, for at most `limit`; true when the limit
// ended the sleep. The kernel looks at the word itself before it sleeps.
bool sleep_on(std::atomic<std::uint32_t>& value, std::uint32_t old, std::chrono::microseconds limit)
{
    const auto micros = limit.count();
    timespec timeout{};
    timeout.tv_sec = static_cast<std::time_t>(micros / 1'000'000);
    timeout.tv_nsec = static_cast<long>(micros % 1'000'000 * 1000);
    const long result =
        syscall(SYS_futex, bits_of(value), FUTEX_WAIT_PRIVATE, old, &timeout, nullptr, 0);
    return result == -1 && errno == ETIMEDOUT;
}

void wake_all(std::atomic<std::uint32_t>& value)
{
    syscall(SYS_futex, bits_of(value), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// After the store: both sequentially consistent, so that the store comes
// before the look at the sleepers on every architecture (see the header).
void wake_if_watched(wait_word& word, std::uint32_t stored)
{
    if (word.sleepers.load(std::memory_order_seq_cst) != 0) {
        wake_all(word.value);
    } else {
        word.stored_unwatched.store(stored, std::memory_order_relaxed);
    }
}

}  // namespace

void store_and_wake(wait_word& word, std::uint32_t value)
{
    word.value.store(value, std::memory_order_seq_cst);
    wake_if_watched(word, value);
}

void increment_and_wake(wait_word& word)
{
    const std::uint32_t stored = word.value.fetch_add(1, std::memory_order_seq_cst) + 1;
    wake_if_watched(word, stored);
}

void wait_while(wait_word& word, std::uint32_t old, std::chrono::microseconds recheck, int spins)
{
    for (int i = 0; i < spins; ++i) {
        if (word.value.load(std::memory_order_acquire) != old) {
            return;
        }
        cpu_relax();
    }
    // Counted in before the last look, both sequentially consistent: the
    // waker's store and its look at the count are ordered against these.
    word.sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (word.value.load(std::memory_order_seq_cst) == old) {
        if (sleep_on(word.value, old, recheck)) {
            const std::uint32_t now = word.value.load(std::memory_order_seq_cst);
            if (now != old && word.stored_unwatched.load(std::memory_order_relaxed) == now) {
                lost.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
    word.sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

std::uint64_t lost_wakes() { return lost.load(std::memory_order_relaxed); }

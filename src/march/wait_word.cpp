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

std::int64_t nanoseconds_now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Before the store, which publishes it: no fence, nothing that would put
// the store in order where a fault would not.
std::int64_t start_waking(wait_word& word)
{
    const std::int64_t now = nanoseconds_now();
    word.storing_at.store(now, std::memory_order_relaxed);
    return now;
}

// After the store: both sequentially consistent, so that the store comes
// before the look at the sleepers on every architecture (see the header).
// Then tells when the wake ended, unless another store has begun since,
// whose wake is not over.
void wake_if_watched(wait_word& word, std::int64_t began)
{
    if (word.sleepers.load(std::memory_order_seq_cst) != 0) {
        wake_all(word.value);
    }
    if (word.storing_at.load(std::memory_order_relaxed) == began) {
        word.woken_at.store(nanoseconds_now(), std::memory_order_release);
    }
}

// After a sleep that its time limit ended, at `limit`: the word changed,
// and the wake of the last store ended before the limit, so it was due
// while the thread still slept.
bool wake_was_lost(const wait_word& word, std::uint32_t old, std::int64_t limit)
{
    if (word.value.load(std::memory_order_seq_cst) == old) {
        return false;
    }
    const std::int64_t woken = word.woken_at.load(std::memory_order_acquire);
    return woken >= word.storing_at.load(std::memory_order_relaxed) && woken < limit;
}

}  // namespace

void store_and_wake(wait_word& word, std::uint32_t value)
{
    const std::int64_t began = start_waking(word);
    word.value.store(value, std::memory_order_seq_cst);
    wake_if_watched(word, began);
}

void increment_and_wake(wait_word& word)
{
    const std::int64_t began = start_waking(word);
    word.value.fetch_add(1, std::memory_order_seq_cst);
    wake_if_watched(word, began);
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
        // No later than the kernel's own start of the sleep, less a tenth:
        // the waker's clock is another CPU's, and a wake so near the limit
        // may have come after it.
        const std::int64_t limit =
            nanoseconds_now() + std::chrono::nanoseconds(recheck).count() * 9 / 10;
        if (sleep_on(word.value, old, recheck) && wake_was_lost(word, old, limit)) {
            lost.fetch_add(1, std::memory_order_relaxed);
        }
    }
    word.sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

std::uint64_t for_tests::lost_wakes() { return lost.load(std::memory_order_relaxed); }

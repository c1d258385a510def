// Short marches one after another on every CPU, with small blocks and a ring
// of fewer blocks than threads, so that the calling threads sleep and wake
// on every block, often just as a worker finishes: no wake may be lost, and
// no march may stop finishing. And a store meeting a sleep as it starts,
// many times over, where a store and a look at the sleepers in the wrong
// order lose a wake. A lost wake costs only time (every sleep has a limit),
// so the wakes are counted: lost_wakes() stays 0.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "march/cpus.hpp"
#include "march/integration.hpp"
#include "march/parallel_march.hpp"
#include "march/wait_word.hpp"
#include "support/sanitizers.hpp"
#include "support/values.hpp"

namespace {

using for_tests::lost_wakes;

using std::chrono::seconds;
using std::chrono::steady_clock;

// How long the marches go on: some thousands of them.
constexpr auto marching_time = seconds(10);

// How long a store meets a sleep: 6 s in all, millions of times.
constexpr std::size_t meeting_phases = 24;
constexpr std::chrono::milliseconds meeting_phase{250};

// Ends the whole run, with a word why, when no march has finished for this
// long: a march that hangs would otherwise hang the suite.
constexpr auto longest_silence = seconds(5);

// Threads of each march, and blocks in flight at most: with more workers than
// blocks the calling thread has none to compute and waits for each, and a
// lost wake shows within seconds here.
constexpr unsigned threads_a_march = 8;
constexpr std::uint32_t ring = 4;

struct watched_marches {
    std::atomic<std::uint64_t> finished{0};
    std::atomic<std::uint64_t> wrong{0};
    std::atomic<bool> over{false};
};

// The clock a waker tells its store and its wake by.
std::int64_t nanoseconds_now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               steady_clock::now().time_since_epoch())
        .count();
}

void watch_for_silence(watched_marches& marches)
{
    std::uint64_t seen = 0;
    auto last_finish = steady_clock::now();
    while (!marches.over.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uint64_t finished = marches.finished.load();
        if (finished != seen) {
            seen = finished;
            last_finish = steady_clock::now();
        } else if (steady_clock::now() - last_finish > longest_silence) {
            std::fprintf(stderr, "no march has finished for %lld s, after %llu marches\n",
                         static_cast<long long>(longest_silence.count()),
                         static_cast<unsigned long long>(seen));
            std::abort();
        }
    }
}

// Nothing is lost before anything has waited: the count starts at 0, in a
// process of its own (this one's may have counted the faults planted below).
TEST(MarchLiveness, NoWakeIsCountedBeforeAnyWait)
{
    if (under_emulation) {
        GTEST_SKIP() << "the child is the test program run again, which qemu-user cannot do";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(lost_wakes() == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

// A sleeper looks again at the word after each recheck, woken or not: a
// change stored with no wake at all (a fault) still ends its wait, after a
// sleep that is then counted as a lost wake, and so does one whose waker
// tells its wake as over, as a waker that missed the sleeper does; a change
// stored and woken, or an increment, ends it with nothing counted. Never
// before the change, with or without spinning first.
TEST(MarchLiveness, AChangeWithoutAWakeEndsTheWaitAndIsCounted)
{
    enum class change { unwoken_store, wake_told_but_missed, store_and_wake, increment_and_wake };
    struct wake_case {
        change how;
        std::uint32_t from;  // the word before, stored and woken if not 0
        int spins;
        std::uint32_t value;  // the word's after the change
        bool counted;
        const char* what;
    };
    const wake_case cases[] = {
        {change::unwoken_store, 0, 0, 5, true, "stored with no wake: seen at the recheck, counted"},
        {change::unwoken_store, 3, 0, 5, true, "the same after a store that was woken"},
        {change::wake_told_but_missed, 0, 0, 5, true,
         "a wake told as over while the sleeper slept, which it never reached: counted"},
        {change::store_and_wake, 0, 0, 5, false, "stored and woken: nothing counted"},
        {change::increment_and_wake, 3, 0, 4, false, "incremented and woken: one more"},
        {change::store_and_wake, 0, 1000, 5, false, "after spinning a while"},
    };
    for (const auto& c : cases) {
        // A few tries, in case the change comes before the sleeper sleeps.
        std::uint64_t counted = 0;
        for (int attempt = 0; attempt < 20 && (!c.counted || counted == 0); ++attempt) {
            wait_word word;
            std::atomic<bool> returned{false};
            std::atomic<std::uint32_t> seen{0};
            if (c.from != 0) {
                store_and_wake(word, c.from);
            }
            const std::uint64_t lost_before = lost_wakes();
            std::thread sleeper([&] {
                wait_while(word, c.from, std::chrono::microseconds(2000), c.spins);
                seen.store(word.value.load());
                returned.store(true);
            });
            const auto limit = steady_clock::now() + seconds(10);
            while (word.sleepers.load() == 0 && !returned.load() && steady_clock::now() < limit) {
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // asleep by now
            EXPECT_FALSE(returned.load()) << c.what << ": returned before the change";
            switch (c.how) {
                case change::unwoken_store:
                    word.value.store(5);
                    break;
                case change::wake_told_but_missed:
                    // The waker's own account, by the clock it reads.
                    word.storing_at.store(nanoseconds_now());
                    word.value.store(5);
                    word.woken_at.store(nanoseconds_now());
                    break;
                case change::store_and_wake:
                    store_and_wake(word, 5);
                    break;
                case change::increment_and_wake:
                    increment_and_wake(word);
                    break;
            }
            while (!returned.load() && steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_TRUE(returned.load()) << c.what << ": the sleeper never looked again";
            store_and_wake(word, 7);  // ends the wait if it did not end, so as to join
            sleeper.join();
            if (!returned.load()) {
                break;
            }
            EXPECT_EQ(seen.load(), c.value) << c.what;
            // Counted out again: else every later store would call the kernel.
            EXPECT_EQ(word.sleepers.load(), 0U) << c.what;
            counted = lost_wakes() - lost_before;
            if (!c.counted) {
                EXPECT_EQ(counted, 0U) << c.what;
            }
        }
        if (c.counted) {
            EXPECT_GT(counted, 0U) << c.what;
        }
    }
}

// The CPUs this process may run on (none if the mask cannot be had).
std::vector<int> allowed_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

// Keeps the calling thread on one CPU, where it may be.
void run_only_on(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    static_cast<void>(pthread_setaffinity_np(pthread_self(), sizeof set, &set));
}

// Rounds of a store meeting a sleep on `word` for `time`, on two threads of
// their own, each kept on a CPU of its own: left to itself, the system often
// puts both on one CPU, where they only take turns and no store can meet
// the sleep. Returns the rounds in which the sleeper was running as the
// waker began (it had not to wait for it). Both are let go at once, the
// waker from 0 to some hundred nanoseconds later by turns, so that some
// rounds put its store and its look at the sleepers right where the sleeper
// counts itself in.
std::uint64_t meet(wait_word& word, std::chrono::milliseconds time, int sleeper_cpu, int waker_cpu)
{
    // Each on a cache line of its own, as in the march.
    struct alignas(64) round_word {
        std::atomic<std::uint32_t> round{0};
    };
    round_word ready;  // the sleeper's round
    round_word go;     // the waker's
    std::atomic<bool> over{false};
    std::uint64_t rounds = 0;
    // True when the other thread kept up: no need to yield to it.
    auto spin_until = [&](const round_word& at, std::uint32_t round) {
        bool kept_up = true;
        for (int i = 0; at.round.load() != round && !over.load(); ++i) {
            if (i > 1000) {
                std::this_thread::yield();  // on one CPU the other thread needs it
                kept_up = false;
            }
        }
        return kept_up;
    };
    std::thread sleeper([&] {
        run_only_on(sleeper_cpu);
        for (std::uint32_t round = 1; !over.load(); ++round) {
            ready.round.store(round);
            spin_until(go, round);
            if (go.round.load() != round) {
                return;  // over
            }
            wait_while(word, round - 1, std::chrono::microseconds(1000));
        }
    });
    std::thread waker([&] {
        run_only_on(waker_cpu);
        const auto until = steady_clock::now() + time;
        for (std::uint32_t round = 1; steady_clock::now() < until; ++round) {
            const bool met = spin_until(ready, round);
            // The count's line held by both, as where the waker looked at it
            // last: its look at the count is quick, while its store waits
            // for the word's line, which the sleeper has.
            static_cast<void>(word.sleepers.load());
            // A plain store, which may still wait to be written when the
            // waker's own store and look come.
            go.round.store(round, std::memory_order_release);
            volatile std::uint32_t moment = 0;
            for (std::uint32_t delay = (round * 7) % 256; delay > 0; --delay) {
                moment = moment + 1;
            }
            store_and_wake(word, round);
            rounds += met ? 1 : 0;
        }
        over.store(true);
    });
    waker.join();
    sleeper.join();
    return rounds;
}

// One thread stores and wakes while another starts to sleep on the same
// word, millions of times. A store that may pass the look at the sleepers
// loses a wake now and then, more often on some pairs of CPUs than on
// others: so in short phases, each on new threads on another pair of CPUs,
// with a word of its own.
TEST(MarchLiveness, NoWakeIsLostWhereAStoreMeetsASleepAsItStarts)
{
    if (under_emulation) {
        // qemu-user lets aarch64's store-release pass a later load-acquire,
        // which the hardware never does: the emulated program loses wakes.
        GTEST_SKIP() << "the emulator does not keep the order of a store and a later load";
    }
    const std::vector<int> cpus = allowed_cpus();
    if (cpus.size() < 2) {
        GTEST_SKIP() << "one CPU: a store never meets a sleep on another";
    }
    const std::uint64_t lost_before = lost_wakes();
    auto words = std::make_unique<wait_word[]>(meeting_phases);
    std::uint64_t rounds = 0;
    for (std::size_t phase = 0; phase < meeting_phases; ++phase) {
        // Every CPU in turn, with a partner further on each time round.
        const std::size_t n = cpus.size();
        const std::size_t apart = 1 + (phase / n) % (n - 1);
        rounds += meet(words[phase], meeting_phase, cpus[phase % n], cpus[(phase + apart) % n]);
    }
    EXPECT_EQ(lost_wakes() - lost_before, 0U) << "in " << rounds << " rounds where both ran";
}

TEST(MarchLiveness, NoWakeIsLostInThousandsOfShortMarches)
{
    const bounds_and_step values{.upper = 3.25_x, .lower = -4.0_x, .step = 1e-4_x};
    const march_result expected = trapezoidal_rule(values, march_settings{1, {}, {}});
    const std::uint64_t lost_before = lost_wakes();

    watched_marches marches;
    std::thread watchdog([&marches] { watch_for_silence(marches); });
    // Enough marches at once to keep every CPU busy.
    const unsigned marchers = (usable_cpus() + threads_a_march - 1) / threads_a_march;
    const auto until = steady_clock::now() + marching_time;
    std::vector<std::thread> marching;
    for (unsigned m = 0; m < marchers; ++m) {
        marching.emplace_back([&] {
            for (std::uint32_t i = 0; steady_clock::now() < until; ++i) {
                // 72,500 trapezoids in blocks of 16 and 64 in turn.
                const march_settings settings{threads_a_march, {i % 2 == 0 ? 16U : 64U, ring}, {}};
                const march_result result = trapezoidal_rule(values, settings);
                if (!same_bits(result.area, expected.area) ||
                    result.trapezoids != expected.trapezoids) {
                    marches.wrong.fetch_add(1);
                }
                marches.finished.fetch_add(1);
            }
        });
    }
    for (auto& marcher : marching) {
        marcher.join();
    }
    marches.over.store(true);
    watchdog.join();

    EXPECT_EQ(marches.wrong.load(), 0U);
    if (!under_emulation) {  // see the test above
        EXPECT_EQ(lost_wakes() - lost_before, 0U) << "in " << marches.finished.load() << " marches";
    }
    EXPECT_GT(marches.finished.load(), 0U);
}

}  // namespace

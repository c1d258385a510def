// The march on several threads against the march taken literally, bit for
// bit, with blocks and thread counts small enough to put block edges, the
// last partial block, the tails and stalls inside short marches.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "march/cpus.hpp"
#include "march/integration.hpp"
#include "march/parallel_march.hpp"
#include "support/cpu_sets.hpp"
#include "support/literal_march.hpp"
#include "support/random_values.hpp"
#include "support/sanitizers.hpp"
#include "support/values.hpp"

namespace {

using for_tests::march_tally;

std::string describe(extended lower, extended upper, extended step, const march_settings& settings)
{
    std::ostringstream text;
    text.precision(21);
    text << "lower " << lower << ", upper " << upper << ", step " << step << "; "
         << settings.threads << " threads, blocks of " << settings.plan.block;
    return text.str();
}

extended ulp_of(extended x)
{
    int e = 0;
    ext::frexp(x, &e);
    return ext::ldexp(1.0_x, e - 64);
}

march_settings on(unsigned threads, const march_plan& plan)
{
    march_settings settings;
    settings.threads = threads;
    settings.plan = plan;
    return settings;
}

// The same bits as the literal march, and the same count as the march on one
// thread (which also ends at density_vanishes_at, where the literal march
// goes on counting; beyond 45 it would only add zeros, for ages).
void expect_same_march(extended lower, extended upper, extended step,
                       const march_settings& settings)
{
    const march_result literal_result =
        literal_march({.upper = ext::fmin(upper, 45.0_x), .lower = lower, .step = step});
    const extended literal = literal_result.area;
    const std::uint64_t literal_count = literal_result.trapezoids;
    const bounds_and_step values{.upper = upper, .lower = lower, .step = step};
    const march_result alone_result = trapezoidal_rule(values, on(1, {.block = 1}));
    const march_result shared_result = trapezoidal_rule(values, settings);
    const extended alone = alone_result.area;
    const std::uint64_t alone_count = alone_result.trapezoids;
    const extended shared = shared_result.area;
    const std::uint64_t count = shared_result.trapezoids;
    const std::string what = describe(lower, upper, step, settings);
    ASSERT_TRUE(same_bits(shared, literal)) << what << ": " << shared << ", literal " << literal;
    ASSERT_TRUE(same_bits(alone, literal)) << what;
    if (!ext::isnan(literal)) {
        ASSERT_EQ(count, alone_count) << what;
        if (upper <= density_vanishes_at) {
            ASSERT_EQ(count, literal_count) << what;
        }
    }
    if (upper <= 45.0_x) {
        ASSERT_TRUE(same_bits(shared_result.end, literal_result.end)) << what;
        ASSERT_TRUE(same_bits(alone_result.end, literal_result.end)) << what;
    }
}

const march_settings grids[] = {on(2, {.block = 1}),  on(3, {.block = 2}),  on(4, {.block = 7}),
                                on(5, {.block = 64}), on(16, {.block = 3}), on(40, {.block = 5})};

struct march_case {
    extended lower, upper, step;
    const char* what;
};

TEST(ParallelMarch, SameBitsAsTheLiteralMarchWhateverTheBlocksAndThreads)
{
    // About 0.1, an odd number of half ulps of 100: each addition from -100 ties.
    const extended half_ulp = ulp_of(100.0_x) / 2;
    const extended tie_at_minus_100 = (2 * ext::floor(0.05_x / half_ulp) + 1) * half_ulp;
    const march_case cases[] = {
        {-4.0_x, 3.25_x, 0.01_x, "726 trapezoids across many binades, last block partial"},
        {0.0_x, 4.0_x, 0.25_x, "16 exact steps: upper is hit exactly, at a block's end for 2"},
        {0.0_x, 4.0_x, 0.2_x, "upper just missed by the rounded positions"},
        {35.0_x, 100.0_x, 0.01_x, "the right tail ends the march inside a block"},
        {39.0_x, 1e30_x, 0.125_x, "the right tail at once, upper far beyond it"},
        {-1e3_x, 1.0_x, 0.01_x, "a leap through the left tail, then the middle"},
        {-45.0_x, -39.0_x, 0.003_x, "upper inside the tail's edge, the middle short"},
        {-100.0_x, 2.0_x, tie_at_minus_100, "a step that ties at the lower bound"},
        {1e-4000_x, 3.0_x, 0.001_x, "from a subnormal through every binade up to 2"},
        {0.0_x, 1.0_x, 2.0_x, "one step past upper: no whole block"},
        {1.0_x - 0x1p-58_x, 1.5_x, 0x1p-65_x * 1.5_x, "a step that stalls at 1, after 64 moves"},
        {39.5_x, 100.0_x, ext::ldexp(1.0_x, -59), "a tying step that stalls at the start"},
        {0.0_x, 1.0_x, 0.0_x, "zero step"},
        {0.0_x, 1.0_x, -0.25_x, "negative step"},
        {0.0_x, 1.0_x, std::numeric_limits<extended>::infinity(), "infinite step"},
        {0.0_x, 1.0_x, std::numeric_limits<extended>::quiet_NaN(), "NaN step"},
    };
    for (const auto& c : cases) {
        for (const auto& settings : grids) {
            expect_same_march(c.lower, c.upper, c.step, settings);
        }
    }
}

TEST(ParallelMarch, RandomMarchesAroundTheTailsAndZero)
{
    random_values random(20261222);
    auto uniform = [&](extended low, extended high) { return random.uniform(low, high); };
    auto log_uniform = [&](extended low, extended high) { return random.log_uniform(low, high); };
    for (std::size_t i = 0; i < 300; ++i) {
        const extended lower = uniform(-70.0_x, 50.0_x);
        const extended upper = lower + log_uniform(1e-3_x, 120.0_x);
        const extended step = (upper - lower) / log_uniform(1.0_x, 3000.0_x);
        expect_same_march(lower, upper, step, grids[i % std::size(grids)]);
    }
}

TEST(ParallelMarch, LongMarchesWithTheProgramsOwnPlan)
{
    // Long enough that every CPU is used, in blocks of the program's size.
    const march_settings program;
    expect_same_march(-4.0_x, 3.25_x, 5e-6_x, program);
    expect_same_march(-45.0_x, 38.0_x, 1e-4_x, program);
    expect_same_march(-4.0_x, 3.25_x, 1e-5_x, on(3, {.block = 1000}));
}

TEST(ParallelMarch, MostBlocksJoinTheSumInOneStep)
{
    struct leap_case {
        extended lower, upper, step;
        double at_least;  // the share of blocks joined in one step
        const char* what;
    };
    const leap_case cases[] = {
        {-4.0_x, 3.25_x, 1e-5_x, 0.99, "the usual march"},
        // Here the sum crosses a binade every eight blocks or so, and each
        // such block is added area by area.
        {-40.0_x, -30.0_x, 1e-5_x, 0.85, "sums from 0 through some thousand binades"},
        {30.0_x, 38.0_x, 1e-5_x, 0.95, "the right tail, where the sum grows ever slower"},
    };
    for (const auto& c : cases) {
        march_tally tally;
        march_settings settings = on(4, {.block = 256});
        settings.plan.hooks.tally = &tally;
        trapezoidal_rule({.upper = c.upper, .lower = c.lower, .step = c.step}, settings);
        const auto blocks = static_cast<double>(tally.leaped + tally.added + tally.recomputed);
        EXPECT_GE(static_cast<double>(tally.leaped), c.at_least * blocks)
            << c.what << ": " << tally.added << " added, " << tally.recomputed << " recomputed";
        EXPECT_EQ(tally.recomputed, 0U)
            << c.what << ": the guesses that were not sure kept the areas";
    }
}

TEST(ParallelMarch, WrongGuessesCostTimeButNoBit)
{
    struct guess_case {
        double scale;
        const char* what;
    };
    const guess_case cases[] = {
        {2.0, "a binade too high, and sure of it: every block computed again"},
        {0.5, "a binade too low"},
        {1.3, "wrong a third of the time"},
        {0.0, "no guess at all: every block's areas kept and added"},
    };
    const march_case marches[] = {
        {-4.0_x, 3.25_x, 1e-4_x, "across zero"},
        {-39.0_x, -37.0_x, 1e-4_x, "from 0 through the double's subnormal densities"},
    };
    // Blocks of 300 are computed again in batches of powers, the last partial.
    for (const auto& c : cases) {
        for (const auto& m : marches) {
            for (const std::uint32_t block : {64U, 300U}) {
                march_tally tally;
                march_settings settings = on(3, {.block = block});
                settings.plan.hooks.guess_scale = c.scale;
                settings.plan.hooks.tally = &tally;
                expect_same_march(m.lower, m.upper, m.step, settings);
                EXPECT_GT(tally.added + tally.recomputed, 0U) << c.what << ", " << m.what;
            }
        }
    }
}

TEST(ParallelMarch, TheTallyCountsEachBlockOnceByHowItWasJoined)
{
    // Every block the march took, in one of the three counts: the kind that
    // the guesses make every block, or none.
    struct tally_case {
        extended x, sum, until;  // the march's state at the start, and where it ends
        double scale;
        std::uint64_t march_tally::*every;
        std::uint64_t march_tally::*none;
        std::uint64_t march_tally::*most;  // nine blocks in ten, the guesses being sure
        const char* what;
    };
    const tally_case cases[] = {
        {-4.0_x, 0.0_x, 3.25_x, 1.0, nullptr, &march_tally::recomputed, &march_tally::leaped,
         "right guesses: none computed again"},
        {0.0_x, 0.501_x, 2.0_x, 1.0, &march_tally::leaped, nullptr, nullptr,
         "a sum that stays in the binade it starts in: every block in one step, the first too"},
        {-4.0_x, 0.0_x, 3.25_x, 2.0, nullptr, &march_tally::leaped, &march_tally::recomputed,
         "sure, and a binade too high: none in one step, the areas computed again"},
        {-4.0_x, 0.0_x, 3.25_x, 0.0, &march_tally::added, nullptr, nullptr,
         "no guess at all: every block's areas kept and added"},
    };
    constexpr std::uint32_t block = 64;
    for (const auto& c : cases) {
        march_tally tally;
        march_plan plan;
        plan.block = block;
        plan.hooks.guess_scale = c.scale;
        plan.hooks.tally = &tally;
        march_state state;
        state.x = c.x;
        state.sum = c.sum;
        ASSERT_TRUE(march_in_parallel(state, {.step = 1e-4_x, .until = c.until}, 3, plan, {}));
        const std::uint64_t blocks = state.trapezoids / block;
        EXPECT_GT(blocks, 300U) << c.what;
        EXPECT_EQ(tally.leaped + tally.added + tally.recomputed, blocks) << c.what;
        if (c.every != nullptr) {
            EXPECT_EQ(tally.*c.every, blocks) << c.what;
        }
        if (c.none != nullptr) {
            EXPECT_EQ(tally.*c.none, 0U) << c.what;
        }
        if (c.most != nullptr) {
            EXPECT_GE(10 * (tally.*c.most), 9 * blocks)
                << c.what << ": " << tally.leaped << " leaped, " << tally.added << " added, "
                << tally.recomputed << " recomputed";
        }
    }
}

TEST(ParallelMarch, WithoutRoomForItsRingTheCallerMarchesAlone)
{
    // A ring of 2^32 - 1 blocks of as many trapezoids: a size that no
    // allocation can have.
    march_settings settings = on(4, {.block = std::numeric_limits<std::uint32_t>::max()});
    settings.plan.slots = std::numeric_limits<std::uint32_t>::max();
    expect_same_march(-4.0_x, 3.25_x, 0.01_x, settings);
}

// A march that moves for a while and then stops moving, given to the
// parallel part alone: the march as a whole answers such a step before it
// starts, so only a direct call puts the stall inside a block.
TEST(ParallelMarch, TakesNoBlockAtOrAfterAStall)
{
    const extended step = ext::ldexp(1.0_x, -65) * 1.5_x;  // 1 ulp below 1, nothing at 1
    const extended start = 1.0_x - 100 * ext::ldexp(1.0_x, -64);
    for (const std::uint32_t block : {1U, 7U, 64U, 100U, 101U, 4096U}) {
        march_state state;
        state.x = start;
        march_plan plan;
        plan.block = block;
        ASSERT_TRUE(march_in_parallel(state, {.step = step, .until = 2.0_x}, 3, plan, {}));
        // Whole blocks of moving positions only: the stall is at 100 steps.
        const std::uint64_t whole = std::uint64_t{99 / block} * block;
        EXPECT_EQ(state.trapezoids, whole) << block;
        const march_result literal =
            literal_march({.upper = state.x, .lower = start, .step = step});
        EXPECT_EQ(literal.trapezoids, whole) << block;
        EXPECT_TRUE(same_bits(state.sum, literal.area)) << block;
    }
}

TEST(ParallelMarch, ThreadsOnlyWhereTheyPay)
{
    // With these costs n threads take A / n + 10 n + 80 for a march of A
    // alone (A = trapezoids / 1000): none pays below A = 160, and the best
    // number is about sqrt(A / 10).
    thread_costs costs;
    costs.first_worker = 100.0;
    costs.next_worker = 10.0;
    costs.trapezoid = 1e-3;
    struct threads_case {
        double trapezoids;
        unsigned cpus, threads;
        const char* what;
    };
    const threads_case cases[] = {
        {1e3, 15, 1, "short: none started"},
        {1.5e5, 15, 1, "below the break-even: 3 threads take 160, 4 157.5"},
        {1.7e5, 15, 4, "above it: 4 threads take 162.5, 3 or 5 more"},
        {1.7e5, 2, 1, "the same on two CPUs: 2 threads take 185"},
        {2.5e5, 2, 2, "longer on two CPUs: 225"},
        {1e6, 64, 10, "10 threads take 280, 11 280.9, 9 281.1"},
        {1e9, 15, 15, "long: every CPU"},
        {1e9, 1, 1, "one CPU: none started"},
        {0.0, 8, 1, "no march"},
        {std::numeric_limits<double>::infinity(), 8, 8, "endless"},
        {std::numeric_limits<double>::quiet_NaN(), 8, 1, "unknown length"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(threads_for(c.trapezoids, c.cpus, costs), c.threads) << c.what;
    }
}

// The process's threads (a sanitizer may run one of its own).
int threads_now()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

// The process's threads once the ones just joined are gone: the kernel may
// count a thread a moment after its join, longer on a busy machine. Waits
// up to a second for the count to reach `at_most`, or else to stay the same
// for 20 ms.
int settled_threads(int at_most = 1)
{
    int now = threads_now();
    int same = 0;
    for (int waited = 0; waited < 1000 && now > at_most && same < 20; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int next = threads_now();
        same = next == now ? same + 1 : 0;
        now = next;
    }
    return now;
}

// Runs a march long enough to be shared, counting the threads it adds to the
// calling one and checking the watch from inside it.
struct watched {
    int most_threads = 0;  // the calling one included
    int calls = 0;
    extended first = std::numeric_limits<extended>::quiet_NaN();
    bool on_the_calling_thread = true;
    bool in_order = true;
};

watched watch_a_march(unsigned threads, int answer_false_at = -1, extended step = 1e-5_x)
{
    // ThreadSanitizer starts a thread of its own with the first thread.
    std::thread([] {}).join();
    watched seen;
    const int before = settled_threads();
    const auto caller = std::this_thread::get_id();
    extended last = -std::numeric_limits<extended>::infinity();
    march_settings settings;
    settings.threads = threads;
    settings.watch = [&](extended position) {
        seen.most_threads = std::max(seen.most_threads, threads_now() - before + 1);
        seen.on_the_calling_thread &= std::this_thread::get_id() == caller;
        seen.in_order &= position >= last;
        last = position;
        seen.first = seen.calls == 0 ? position : seen.first;
        return ++seen.calls != answer_false_at;
    };
    const march_result result =
        trapezoidal_rule({.upper = 3.25_x, .lower = -4.0_x, .step = step}, settings);
    const extended area = result.area;
    const std::uint64_t trapezoids = result.trapezoids;
    if (!under_emulation) {
        EXPECT_EQ(settled_threads(before), before) << "every thread joined";
    }
    if (answer_false_at > 0) {
        EXPECT_TRUE(ext::isnan(area)) << "abandoned";
        EXPECT_EQ(seen.calls, answer_false_at) << "not asked again";
    } else {
        EXPECT_EQ(printed(area), "0.999392");
        // At the start, then once every so many trapezoids.
        EXPECT_GE(seen.calls, 1 + static_cast<int>(trapezoids / watch_interval) - 1);
        EXPECT_LE(seen.calls, 1 + static_cast<int>(trapezoids / watch_interval) + 1);
    }
    EXPECT_EQ(seen.first, -4.0_x) << "told first where the march starts";
    EXPECT_TRUE(seen.on_the_calling_thread);
    EXPECT_TRUE(seen.in_order);
    return seen;
}

TEST(ParallelMarch, TheWatchIsToldOnTheCallingThreadAndCanAbandon)
{
    const int six = watch_a_march(6).most_threads;
    const int one = watch_a_march(1).most_threads;
    if (!under_emulation) {
        EXPECT_EQ(six, 6);
        EXPECT_EQ(one, 1);
    }
    watch_a_march(6, 3);
    watch_a_march(1, 3);
    watch_a_march(6, 1);  // at the start, before any thread
}

TEST(ParallelMarch, TheWatchIsToldWhereTheSumHasComeTo)
{
    // 2^16 trapezoids between calls, 16 apart, in blocks of 4096 that end at
    // whole numbers; the blocks handed out run far ahead of the sum.
    std::vector<extended> told;
    march_settings settings = on(4, {.block = 4096});
    settings.watch = [&told](extended position) {
        told.push_back(position);
        return true;
    };
    trapezoidal_rule({.upper = 40.0_x, .lower = 0.0_x, .step = 0x1p-12_x}, settings);
    EXPECT_EQ(told, (std::vector<extended>{0.0_x, 16.0_x, 32.0_x}));
}

// Workers start one at a time, each once a block waits for it: a march of a
// single block, which the calling thread takes at once, starts none.
TEST(ParallelMarch, AMarchOfOneBlockStartsNoThread)
{
    if (under_emulation) {
        GTEST_SKIP() << "threads are counted, and qemu-user has its own";
    }
    std::thread([] {}).join();  // as in watch_a_march
    const int before = settled_threads();
    int most_threads = 0;
    int calls = 0;
    const march_watch watch = [&](extended) {
        most_threads = std::max(most_threads, threads_now() - before + 1);
        ++calls;
        return true;
    };
    // 65,536 steps of 2^-16 from 0 end at 1, and a second block would pass 1.5.
    march_state state;
    march_plan plan;
    plan.block = watch_interval;
    ASSERT_TRUE(march_in_parallel(state, {.step = 0x1p-16_x, .until = 1.5_x}, 8, plan, watch));
    EXPECT_EQ(state.trapezoids, watch_interval);
    EXPECT_EQ(calls, 1) << "told once, as the block joins";
    EXPECT_EQ(most_threads, 1);
}

TEST(ParallelMarch, OneCpuInTheAffinityMaskStartsNoThread)
{
    if (under_emulation) {
        GTEST_SKIP() << "threads are counted, and qemu-user has its own";
    }
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) {
        GTEST_SKIP() << "one CPU only";
    }
    EXPECT_EQ(usable_cpus(), static_cast<unsigned>(CPU_COUNT(&all)));
    // A march long enough to pay for threads on two CPUs.
    const extended step = 1e-6_x;
    EXPECT_GT(watch_a_march(0, -1, step).most_threads, 1) << "all CPUs: shared";

    const cpu_set_t one = first_cpu_of(all);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usable_cpus(), 1U);
    EXPECT_EQ(watch_a_march(0, -1, step).most_threads, 1) << "as under taskset -c 0";
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(ParallelMarch, MarchesOnWhenNoThreadCanBeStarted)
{
    if (under_address_sanitizer || under_thread_sanitizer) {
        GTEST_SKIP() << "the sanitizers need more address space than this test leaves";
    }
    // In a child whose address space has room for the ring but not for a
    // thread's stack.
    const bounds_and_step values{.upper = 3.25_x, .lower = -4.0_x, .step = 1e-5_x};
    const march_result expected = trapezoidal_rule(values, on(1, {.block = 1}));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const auto room = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (6 << 20));
        const rlimit limit{room, room};
        setrlimit(RLIMIT_AS, &limit);
        bool failed_to_start = false;
        try {
            std::thread probe([] {});
            probe.join();
        } catch (const std::system_error&) {
            failed_to_start = true;
        }
        const march_result result = trapezoidal_rule(values, on(8, {.block = 4096}));
        _exit(!failed_to_start ? 2
              : same_bits(result.area, expected.area) && result.trapezoids == expected.trapezoids
                  ? 0
                  : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        // Stacks of threads that earlier tests joined are kept for reuse.
        GTEST_SKIP() << "a cached stack let a thread start; run this test on its own";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

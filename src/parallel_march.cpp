#include "parallel_march.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "integration.hpp"
#include "wait_word.hpp"

namespace {

// The hot loops, each in a small function of its own and never inlined: in a
// large one g++ keeps the x87 accumulator in memory, a store and a reload at
// every step, four times slower.

// The areas of one block from its start, by the same additions as the walk.
[[gnu::noinline]] void block_areas(long double x, long double step, std::uint32_t count,
                                   long double* areas)
{
    long double height = evaluate_point(x);
    for (std::uint32_t i = 0; i < count; ++i) {
        const long double next = x + step;
        const long double next_height = evaluate_point(next);
        areas[i] = ((height + next_height) * 0.5L) * step;
        x = next;
        height = next_height;
    }
}

[[gnu::noinline]] long double walk(long double x, long double step, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        x = x + step;
    }
    return x;
}

[[gnu::noinline]] long double add_areas(const long double* areas, std::uint32_t count,
                                        long double sum)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        sum = areas[i] + sum;
    }
    return sum;
}

// Both at once, for the two chains of additions to overlap.
[[gnu::noinline]] long double walk_and_add(long double& position, long double step,
                                           const long double* areas, std::uint32_t count,
                                           long double sum)
{
    long double x = position;
    for (std::uint32_t i = 0; i < count; ++i) {
        x = x + step;
        sum = areas[i] + sum;
    }
    position = x;
    return sum;
}

// Block k goes to slot k % slots. Only the calling thread writes `starts` and
// `published`; a block's slot is handed out again only once it has been added.
struct ring {
    long double step = 0.0L;
    std::uint32_t block = 0;
    std::uint32_t slots = 0;
    std::unique_ptr<long double[]> areas;  // slots * block
    std::unique_ptr<long double[]> starts;
    // (k + 1) mod 2^32 once block k is done.
    std::unique_ptr<wait_word[]> done;
    alignas(64) std::atomic<std::uint64_t> published{0};
    alignas(64) std::atomic<std::uint64_t> claimed{0};
    // Rung after each hand-out and at closing, for idle workers to wake.
    alignas(64) wait_word bell;
    std::atomic<bool> closing{false};
};

// However a wake is missed, a sleeping thread looks again this often.
constexpr std::chrono::microseconds recheck{2000};

// A new block comes every few microseconds while the march runs: an idle
// worker spins a little before it sleeps.
constexpr int spins_before_sleeping = 2000;

// The next block handed out and not yet taken, if more than `spare` are.
std::optional<std::uint64_t> claim(ring& r, std::uint64_t spare = 0)
{
    const std::uint64_t published = r.published.load(std::memory_order_acquire);
    std::uint64_t k = r.claimed.load(std::memory_order_relaxed);
    while (k + spare < published) {
        if (r.claimed.compare_exchange_weak(k, k + 1, std::memory_order_relaxed)) {
            return k;
        }
    }
    return std::nullopt;
}

void compute(ring& r, std::uint64_t k)
{
    const std::size_t slot = k % r.slots;
    block_areas(r.starts[slot], r.step, r.block, &r.areas[slot * r.block]);
    store_and_wake(r.done[slot], static_cast<std::uint32_t>(k + 1));
}

void work(ring& r)
{
    for (;;) {
        const std::uint32_t rung = r.bell.value.load(std::memory_order_acquire);
        if (const auto k = claim(r)) {
            compute(r, *k);
            continue;
        }
        if (r.closing.load(std::memory_order_acquire)) {
            return;
        }
        wait_while(r.bell, rung, recheck, spins_before_sleeping);
    }
}

void ring_bell(ring& r) { increment_and_wake(r.bell); }

// Joins the workers however the march ends.
struct crew {
    ring& r;
    std::vector<std::jthread> threads;
    ~crew()
    {
        r.closing.store(true, std::memory_order_release);
        ring_bell(r);
    }
};

}  // namespace

unsigned usable_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    // More CPUs than a cpu_set_t holds: ask with a larger mask.
    for (int cpus = 2 * CPU_SETSIZE; cpus <= 1 << 16; cpus *= 2) {
        cpu_set_t* large = CPU_ALLOC(cpus);
        if (large == nullptr) {
            break;
        }
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, large);
        const int count = sched_getaffinity(0, size, large) == 0 ? CPU_COUNT_S(size, large) : 0;
        CPU_FREE(large);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    return 1;
}

unsigned threads_for(long double trapezoids, unsigned cpus)
{
    // Measured here: a thread costs some tens of microseconds to start and
    // join, about a thousand trapezoids; below some 40,000 trapezoids, none
    // pays, and above, about one for every 10,000.
    constexpr long double break_even = 40000.0L;
    constexpr long double trapezoids_a_thread = 10000.0L;
    if (!(trapezoids >= break_even)) {
        return 1;
    }
    const long double worth = trapezoids / trapezoids_a_thread;
    return worth >= static_cast<long double>(cpus) ? cpus : static_cast<unsigned>(worth);
}

bool march_in_parallel(march_state& state, long double step, long double until,
                       const march_plan& plan, const march_watch& watch)
{
    ring r;
    r.step = step;
    r.block = std::max<std::uint32_t>(plan.block, 1);
    const unsigned threads = std::max(plan.threads, 1U);
    // Room for every thread's block in progress, as many done and waiting to
    // be added, and as many handed out ahead.
    r.slots = plan.slots != 0 ? plan.slots : std::max<std::uint32_t>(64, 4 * threads);
    try {
        // Left unset: a short march touches only the pages it uses.
        r.areas = std::make_unique_for_overwrite<long double[]>(std::size_t{r.slots} * r.block);
        r.starts = std::make_unique_for_overwrite<long double[]>(r.slots);
        r.done = std::make_unique<wait_word[]>(r.slots);
    } catch (const std::bad_alloc&) {
        return true;  // the caller marches on alone
    }

    crew workers{r, {}};
    std::size_t to_start = threads - 1;
    try {
        workers.threads.reserve(to_start);
    } catch (const std::bad_alloc&) {
        to_start = 0;
    }
    // One at a time, each once a block waits for it: the first ones work
    // while the others start, a few tens of microseconds each.
    auto start_a_worker = [&] {
        try {
            workers.threads.emplace_back([&r] { work(r); });
        } catch (const std::system_error&) {
            to_start = workers.threads.size();  // march on with the threads there are
        } catch (const std::bad_alloc&) {
            to_start = workers.threads.size();
        }
    };

    long double walker = state.x;  // start of the next block to hand out
    long double sum = state.sum;
    std::uint64_t published = 0;
    std::uint64_t added = 0;
    bool walking = true;
    bool abandoned = false;
    std::uint64_t next_watch = watch_interval;

    // Hands out block `published` if its end passes: every start below
    // until, and the position still moving after it (a stall is permanent).
    auto hand_out = [&](long double end) {
        if (end < until && end + step > end) {
            r.starts[published % r.slots] = walker;
            walker = end;
            ++published;
            r.published.store(published, std::memory_order_release);
            ring_bell(r);
        } else {
            walking = false;
        }
    };
    auto is_done = [&](std::uint64_t k) {
        return r.done[k % r.slots].value.load(std::memory_order_acquire) ==
               static_cast<std::uint32_t>(k + 1);
    };

    for (;;) {
        if (workers.threads.size() < to_start &&
            r.claimed.load(std::memory_order_relaxed) < published) {
            start_a_worker();
        }
        const bool can_walk = walking && published < added + r.slots;
        const bool can_add = added < published && is_done(added);
        const long double* areas = &r.areas[(added % r.slots) * r.block];
        if (can_walk && can_add) {
            long double end = walker;
            sum = walk_and_add(end, step, areas, r.block, sum);
            ++added;
            hand_out(end);
        } else if (can_walk) {
            hand_out(walk(walker, step, r.block));
        } else if (can_add) {
            sum = add_areas(areas, r.block, sum);
            ++added;
        } else if (added == published && !walking) {
            break;
        } else if (const auto k = claim(r, to_start)) {
            // Rather than wait, while the workers have a block each to go on.
            compute(r, *k);
        } else {
            const std::size_t slot = added % r.slots;
            const std::uint32_t seen = r.done[slot].value.load(std::memory_order_acquire);
            if (seen != static_cast<std::uint32_t>(added + 1)) {
                wait_while(r.done[slot], seen, recheck);
            }
        }
        if (can_add && !abandoned && watch && added * r.block >= next_watch) {
            next_watch += watch_interval;
            // Where the sum has come to.
            if (!watch(added < published ? r.starts[added % r.slots] : walker)) {
                walking = false;
                abandoned = true;
            }
        }
    }

    if (!abandoned) {
        state.x = walker;
        state.sum = sum;
        state.trapezoids = add_saturating(state.trapezoids, added * r.block);
    }
    return !abandoned;
}

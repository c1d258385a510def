#include "march/parallel_march.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "march/batch_power.hpp"
#include "march/density.hpp"
#include "march/sum_guess.hpp"
#include "march/sum_leap.hpp"
#include "march/wait_word.hpp"

namespace {

// The density's powers are raised this many at a time.
constexpr std::uint32_t batch = 128;

// The hot loops, each in a small function of its own and never inlined: in a
// large one g++ keeps the x87 accumulator in memory, a store and a reload at
// every step, four times slower.

// The exponents of the density at the `count` positions after x, by the
// same additions as the march; returns the last position.
[[gnu::noinline]] extended next_exponents(extended x, extended step, std::uint32_t count,
                                          double* exponents)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        x = x + step;
        exponents[i] = density_exponent(x);
    }
    return x;
}

// The areas of trapezoids whose right heights come from `powers`, added to
// both unit sums, and kept in `areas` where `keep`; `height` is the density
// at the first one's left end, and then at the last one's right end. One
// loop for each, with no test in it.
template <bool keep>
[[gnu::noinline]] void count_areas(const double* powers, std::uint32_t count, extended step,
                                   extended& height, unit_sums& sums, extended* areas)
{
    extended left = height;
    unit_sums counted = sums;
    for (std::uint32_t i = 0; i < count; ++i) {
        const extended right = density_from_power(powers[i]);
        const extended area = trapezoid_area(left, right, step);
        if constexpr (keep) {
            areas[i] = area;
        }
        add_to_unit_sums(counted, area);
        left = right;
    }
    height = left;
    sums = counted;
}

// The areas of `count` trapezoids from x, by the same additions as the
// march, their powers raised a batch at a time: added to the unit sums, and
// kept in `areas` where it is given. `height` is the density at x, and then
// at the position returned.
extended block_areas(extended x, extended step, std::uint32_t count, extended& height,
                     unit_sums& sums, extended* areas)
{
    double exponents[batch];
    double powers[batch];
    for (std::uint32_t done = 0; done < count; done += batch) {
        const std::uint32_t size = std::min(batch, count - done);
        x = next_exponents(x, step, size, exponents);
        raise_density_base(exponents, powers, size);
        if (areas != nullptr) {
            count_areas<true>(powers, size, step, height, sums, areas + done);
        } else {
            count_areas<false>(powers, size, step, height, sums, nullptr);
        }
    }
    return x;
}

[[gnu::noinline]] extended add_areas(const extended* areas, std::uint32_t count, extended sum)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        sum = areas[i] + sum;
    }
    return sum;
}

// What a block's computation leaves for its join.
struct block_result {
    sum_guess guess;
    bool has_units = false;     // its ulps, for guess.ulp_exponent
    bool areas_kept = false;    // its areas, in the ring
    bool adds_nothing = false;  // every area is 0: the sum stays as it is
    sum_units units;
};

// Block k goes to slot k % slots. Only the calling thread writes `starts` and
// `published`; a block's slot is handed out again only once it is joined.
struct ring {
    extended step = extended(0.0);
    double guess_scale = 1.0;
    std::uint32_t block = 0;
    std::uint32_t slots = 0;
    std::unique_ptr<extended[]> areas;  // slots * block, written only where kept
    std::unique_ptr<extended[]> starts;
    // Where block k starts and the exact sum there, in slot k % slots, from
    // the moment block k - 1 is joined until block k + slots - 1 is: the
    // guesses start from there, and any block in flight may read them.
    std::unique_ptr<extended[]> anchors;
    std::unique_ptr<extended[]> sums;
    std::unique_ptr<block_result[]> results;
    // (k + 1) mod 2^32 once block k is done.
    std::unique_ptr<wait_word[]> done;
    alignas(64) std::atomic<std::uint64_t> published{0};
    alignas(64) std::atomic<std::uint64_t> claimed{0};
    alignas(64) std::atomic<std::uint64_t> joined{0};
    // Rung after each hand-out and at closing, for idle workers to wake.
    alignas(64) wait_word bell;
    std::atomic<bool> closing{false};
};

// However a wake is missed, a sleeping thread looks again this often.
constexpr std::chrono::microseconds recheck{2000};

// A new block comes every few microseconds while the march runs: an idle
// worker spins a little before it sleeps.
constexpr int spins_before_sleeping = 2000;

// The next block handed out and not yet taken, if any.
std::optional<std::uint64_t> claim(ring& r)
{
    const std::uint64_t published = r.published.load(std::memory_order_acquire);
    std::uint64_t k = r.claimed.load(std::memory_order_relaxed);
    while (k < published) {
        if (r.claimed.compare_exchange_weak(k, k + 1, std::memory_order_relaxed)) {
            return k;
        }
    }
    return std::nullopt;
}

bool all_zero(const extended* areas, std::uint32_t count)
{
    return std::all_of(areas, areas + count, [](extended a) { return a == extended(0.0); });
}

void compute(ring& r, std::uint64_t k)
{
    const std::size_t slot = k % r.slots;
    const extended start = r.starts[slot];
    block_result result;
    // From the last sum known exactly.
    const std::size_t anchor = r.joined.load(std::memory_order_acquire) % r.slots;
    const extended end = start + static_cast<extended>(r.block) * r.step;
    if (const auto guess =
            guess_sum(r.anchors[anchor], r.sums[anchor], start, end, r.step, r.guess_scale)) {
        result.guess = *guess;
        result.has_units = true;
        result.areas_kept = !guess->sure;
    } else {
        result.areas_kept = true;
    }
    extended* const kept = &r.areas[slot * r.block];
    // Unit sums for the guessed ulp, or for any where there is no guess.
    unit_sums sums = start_unit_sums(result.has_units ? result.guess.ulp_exponent : 0);
    extended height = evaluate_point(start);
    block_areas(start, r.step, r.block, height, sums, result.areas_kept ? kept : nullptr);
    if (result.has_units) {
        result.units = counted_units(sums, result.guess.ulp_exponent);
    }
    result.adds_nothing = result.areas_kept && all_zero(kept, r.block);
    r.results[slot] = result;
    store_and_wake(r.done[slot], static_cast<std::uint32_t>(k + 1));
}

// The sum after block k, which is done.
extended join(ring& r, std::uint64_t k, extended sum, march_tally& tally)
{
    const std::size_t slot = k % r.slots;
    const block_result& result = r.results[slot];
    if (result.adds_nothing ||
        (result.has_units && leap_sum(sum, result.units, result.guess.ulp_exponent))) {
        ++tally.leaped;
        return sum;
    }
    extended* const areas = &r.areas[slot * r.block];
    if (result.areas_kept) {
        ++tally.added;
    } else {
        extended height = evaluate_point(r.starts[slot]);
        unit_sums unused = start_unit_sums(0);
        block_areas(r.starts[slot], r.step, r.block, height, unused, areas);
        ++tally.recomputed;
    }
    return add_areas(areas, r.block, sum);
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

bool march_in_parallel(march_state& state, extended step, extended until, unsigned threads,
                       const march_plan& plan, const march_watch& watch)
{
    ring r;
    r.step = step;
    r.guess_scale = plan.guess_scale;
    r.block = std::max<std::uint32_t>(plan.block, 1);
    threads = std::max(threads, 1U);
    // Room for every thread's block in progress, as many done and waiting to
    // be joined, and as many handed out ahead.
    r.slots = plan.slots != 0 ? plan.slots : std::max<std::uint32_t>(64, 4 * threads);
    try {
        // Left unset: only the areas kept touch their pages.
        r.areas = std::make_unique_for_overwrite<extended[]>(std::size_t{r.slots} * r.block);
        r.starts = std::make_unique_for_overwrite<extended[]>(r.slots);
        r.anchors = std::make_unique_for_overwrite<extended[]>(r.slots);
        r.sums = std::make_unique_for_overwrite<extended[]>(r.slots);
        r.results = std::make_unique<block_result[]>(r.slots);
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

    extended walker = state.x;  // start of the next block to hand out
    extended sum = state.sum;
    r.anchors[0] = walker;
    r.sums[0] = sum;
    std::uint64_t published = 0;
    std::uint64_t added = 0;
    bool walking = true;
    bool abandoned = false;
    std::uint64_t next_watch = watch_interval;
    march_tally tally;

    // Hands out block `published` if it passes: every start below until, and
    // the position still moving after it (a stall is permanent).
    auto hand_out = [&] {
        std::uint64_t count = r.block;
        const extended end =
            advance(walker, step, count, std::numeric_limits<extended>::infinity());
        if (count == r.block && end < until && end + step > end) {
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
            continue;
        }
        while (walking && published < added + r.slots) {
            hand_out();
        }
        bool joined = false;
        while (added < published && is_done(added)) {
            if (!abandoned) {
                sum = join(r, added, sum, tally);
            }
            ++added;
            r.anchors[added % r.slots] = added < published ? r.starts[added % r.slots] : walker;
            r.sums[added % r.slots] = sum;
            r.joined.store(added, std::memory_order_release);
            joined = true;
            if (!abandoned && watch && added * r.block >= next_watch) {
                next_watch += watch_interval;
                // Where the sum has come to.
                if (!watch(added < published ? r.starts[added % r.slots] : walker)) {
                    walking = false;
                    abandoned = true;
                }
            }
        }
        if (added == published && !walking) {
            break;
        }
        if (joined) {
            continue;
        }
        if (const auto k = claim(r)) {
            compute(r, *k);
        } else {
            const std::size_t slot = added % r.slots;
            const std::uint32_t seen = r.done[slot].value.load(std::memory_order_acquire);
            if (seen != static_cast<std::uint32_t>(added + 1)) {
                wait_while(r.done[slot], seen, recheck);
            }
        }
    }

    if (plan.tally != nullptr) {
        plan.tally->leaped += tally.leaped;
        plan.tally->added += tally.added;
        plan.tally->recomputed += tally.recomputed;
    }
    if (!abandoned) {
        state.x = walker;
        state.sum = sum;
        state.trapezoids = add_saturating(state.trapezoids, added * r.block);
    }
    return !abandoned;
}

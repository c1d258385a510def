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

#include "march/batch_loops.hpp"
#include "march/batch_power.hpp"
#include "march/density.hpp"
#include "march/sum_guess.hpp"
#include "march/sum_leap.hpp"
#include "march/wait_word.hpp"

namespace {

// The areas of `count` trapezoids from x, by the same additions as the
// march, their powers raised a batch at a time: kept in areas[0 .. count)
// where `areas` is given, and counted into `units` as ulps of 2^exponent
// where that is given, a batch at a time (on the x87, where the areas are
// not kept, from their ulps rounded by the hardware: sum_leap.hpp).
// `height` is the density at x, and then at the position returned.
extended block_areas(extended x, extended step, std::uint32_t count, extended& height,
                     extended* areas, sum_units* units, int exponent)
{
    double exponents[batch];
    double powers[batch];
    extended batch_areas[batch];
    binade_leap ahead;
#if defined(NORMAL_AREA_X87)
    // Where no area is kept, their ulps rounded by the hardware.
    extended scaled_step = 0.0L;
    const bool scaled = rounding_step(step, exponent, scaled_step);
#endif
    for (std::uint32_t done = 0; done < count; done += batch) {
        const std::uint32_t size = std::min(batch, count - done);
        x = exponents_after(x, ahead, step, size, exponents);
        raise_density_base(exponents, powers, size);
#if defined(NORMAL_AREA_X87)
        if (areas == nullptr && units != nullptr && scaled) {
            const extended from = height;
            std::int64_t rounded[batch];
            ulp_rounder rounder{rounded};
            take_areas(powers, size, scaled_step, height, rounder);
            if (count_rounded_units(*units, rounded, size)) {
                continue;
            }
            height = from;  // the same areas again, kept for the count
        }
#endif
        extended* const these = areas != nullptr ? areas + done : batch_areas;
        area_keeper keeper{these};
        take_areas(powers, size, step, height, keeper);
        if (units != nullptr) {
            count_units(*units, exponent, these, size);
        }
    }
    return x;
}

// What a block's computation leaves for its join.
struct block_result {
    sum_guess guess;
    bool has_units = false;     // its ulps, for guess.ulp_exponent
    bool areas_kept = false;    // its areas, in its slot
    bool adds_nothing = false;  // every area is 0: the sum stays as it is
    sum_units units;
};

// What every block of a march shares.
struct block_shape {
    extended step = extended(0.0);
    std::uint32_t trapezoids = 0;  // a block's
    double guess_scale = 1.0;
};

// A position the march reaches and the exact sum there: where the guesses
// start from.
struct anchor {
    extended position = extended(0.0);
    extended sum = extended(0.0);
};

bool all_zero(const extended* areas, std::uint32_t count)
{
    return std::all_of(areas, areas + count, [](extended a) { return a == extended(0.0); });
}

// The work of one block, whoever does it: the areas of its trapezoids from
// `start`, counted in ulps of the binade that a guess from `from` expects the
// sum to have there, and kept in `kept` (room for the block's areas) where
// that guess is not sure or there is none.
block_result compute_block(const block_shape& shape, extended start, const anchor& from,
                           extended* kept)
{
    block_result result;
    const extended end = start + static_cast<extended>(shape.trapezoids) * shape.step;
    if (const auto guess =
            guess_sum(from.position, from.sum, start, end, shape.step, shape.guess_scale)) {
        result.guess = *guess;
        result.has_units = true;
        result.areas_kept = !guess->sure;
    } else {
        result.areas_kept = true;
    }
    // Counted in ulps of the guessed binade, where there is a guess.
    extended height = evaluate_point(start);
    block_areas(start, shape.step, shape.trapezoids, height, result.areas_kept ? kept : nullptr,
                result.has_units ? &result.units : nullptr, result.guess.ulp_exponent);
    result.adds_nothing = result.areas_kept && all_zero(kept, shape.trapezoids);
    return result;
}

// One block in flight. Block k lives in slot k % slots, which the calling
// thread hands out again only once block k is joined: until then its start,
// its areas and its result are block k's.
struct slot {
    extended start = extended(0.0);  // written before the block is handed out
    anchor joined_to;                // see record_join
    block_result result;             // written by the thread that computed it
    extended* areas = nullptr;       // room for a block's areas, written only where kept
    // (k + 1) mod 2^32 once block k is done.
    wait_word done;
};

struct ring {
    block_shape shape;
    std::uint32_t slots = 0;
    std::unique_ptr<extended[]> area_storage;  // each slot's areas, left unset
    std::unique_ptr<slot[]> slot_array;
    // Blocks handed out, taken by a thread, and joined to the sum. Only the
    // calling thread writes handed_out and joined.
    alignas(64) std::atomic<std::uint64_t> handed_out{0};
    alignas(64) std::atomic<std::uint64_t> claimed{0};
    alignas(64) std::atomic<std::uint64_t> joined{0};
    // Rung after each hand-out and at closing, for idle workers to wake.
    alignas(64) wait_word bell;
    std::atomic<bool> closing{false};
};

slot& slot_of(ring& r, std::uint64_t k) { return r.slot_array[k % r.slots]; }

// Room for every thread's block in progress, as many done and waiting to be
// joined, and as many handed out ahead, unless the plan says otherwise.
// False when the memory cannot be had.
bool set_up(ring& r, const march_plan& plan, extended step, unsigned threads)
{
    r.shape.step = step;
    r.shape.trapezoids = std::max<std::uint32_t>(plan.block, 1);
    r.shape.guess_scale = plan.hooks.guess_scale;
    r.slots = plan.slots != 0 ? plan.slots : std::max<std::uint32_t>(64, 4 * threads);
    try {
        // Left unset: only the areas kept touch their pages.
        r.area_storage =
            std::make_unique_for_overwrite<extended[]>(std::size_t{r.slots} * r.shape.trapezoids);
        r.slot_array = std::make_unique<slot[]>(r.slots);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t i = 0; i < r.slots; ++i) {
        r.slot_array[i].areas = &r.area_storage[i * r.shape.trapezoids];
    }
    return true;
}

// However a wake is missed, a sleeping thread looks again this often.
constexpr std::chrono::microseconds recheck{2000};

// A new block comes every few microseconds while the march runs: an idle
// worker spins a little before it sleeps.
constexpr int spins_before_sleeping = 2000;

// The next block handed out and not yet taken, if any.
std::optional<std::uint64_t> claim(ring& r)
{
    const std::uint64_t handed_out = r.handed_out.load(std::memory_order_acquire);
    std::uint64_t k = r.claimed.load(std::memory_order_relaxed);
    while (k < handed_out) {
        if (r.claimed.compare_exchange_weak(k, k + 1, std::memory_order_relaxed)) {
            return k;
        }
    }
    return std::nullopt;
}

// Block k, taken by this thread: computed from the anchor of the blocks
// joined so far, and marked done for its join.
void take_block(ring& r, std::uint64_t k)
{
    slot& s = slot_of(r, k);
    const anchor from = slot_of(r, r.joined.load(std::memory_order_acquire)).joined_to;
    s.result = compute_block(r.shape, s.start, from, s.areas);
    store_and_wake(s.done, static_cast<std::uint32_t>(k + 1));
}

bool is_done(ring& r, std::uint64_t k)
{
    return slot_of(r, k).done.value.load(std::memory_order_acquire) ==
           static_cast<std::uint32_t>(k + 1);
}

// The sum after block k, which is done, and how it was joined.
extended join_block(ring& r, std::uint64_t k, extended sum, for_tests::march_tally& tally)
{
    slot& s = slot_of(r, k);
    const block_result& result = s.result;
    if (result.adds_nothing ||
        (result.has_units && leap_sum(sum, result.units, result.guess.ulp_exponent))) {
        ++tally.leaped;
        return sum;
    }
    if (result.areas_kept) {
        ++tally.added;
    } else {
        extended height = evaluate_point(s.start);
        block_areas(s.start, r.shape.step, r.shape.trapezoids, height, s.areas, nullptr, 0);
        ++tally.recomputed;
    }
    // As one addition after another would add them (sum_leap.hpp).
    return add_areas(sum, s.areas, r.shape.trapezoids);
}

void work(ring& r)
{
    for (;;) {
        const std::uint32_t rung = r.bell.value.load(std::memory_order_acquire);
        if (const auto k = claim(r)) {
            take_block(r, *k);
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

// The calling thread's side of the march: it alone hands out blocks and
// joins them, and the counts here are its own.
struct coordinator {
    coordinator(ring& shared, extended end, const march_watch& told, const march_state& from,
                unsigned threads)
        : r(shared), until(end), watch(told), workers{shared, {}}, walker(from.x), sum(from.sum)
    {
        try {
            workers.threads.reserve(threads - 1);
            workers_wanted = threads - 1;
        } catch (const std::bad_alloc&) {
            workers_wanted = 0;
        }
    }
    ring& r;
    extended until;
    const march_watch& watch;
    crew workers;
    std::size_t workers_wanted = 0;             // fewer once one cannot be started
    extended walker;                            // where the next block to hand out starts
    extended sum;                               // the exact sum after the blocks joined
    std::uint64_t handed_out = 0;               // blocks
    std::uint64_t joined = 0;                   // blocks
    bool walking = true;                        // more blocks may be handed out
    bool abandoned = false;                     // by the watch
    std::uint64_t next_watch = watch_interval;  // trapezoids joined when the watch is told
    for_tests::march_tally tally;               // how the blocks were joined
};

// Where block k starts, for k up to the blocks handed out.
extended start_of(coordinator& c, std::uint64_t k)
{
    return k < c.handed_out ? slot_of(c.r, k).start : c.walker;
}

// One more worker, when one is wanted and a block waits for it: one at a
// time, so that the first ones work while the others start, a few tens of
// microseconds each. True when one was started, or failed to.
bool start_a_worker_where_needed(coordinator& c)
{
    if (c.workers.threads.size() >= c.workers_wanted ||
        c.r.claimed.load(std::memory_order_relaxed) >= c.handed_out) {
        return false;
    }
    try {
        ring& r = c.r;
        c.workers.threads.emplace_back([&r] { work(r); });
    } catch (const std::system_error&) {
        c.workers_wanted = c.workers.threads.size();  // march on with the threads there are
    } catch (const std::bad_alloc&) {
        c.workers_wanted = c.workers.threads.size();
    }
    return true;
}

// Blocks handed out while the ring has room, each one that passes: every
// start below until, and the position still moving after it (a stall is
// permanent). The first that does not pass ends the handing out.
void hand_out_blocks(coordinator& c)
{
    ring& r = c.r;
    while (c.walking && c.handed_out < c.joined + r.slots) {
        std::uint64_t count = r.shape.trapezoids;
        const extended end =
            advance(c.walker, r.shape.step, count, std::numeric_limits<extended>::infinity());
        if (count == r.shape.trapezoids && end < c.until && end + r.shape.step > end) {
            slot_of(r, c.handed_out).start = c.walker;
            c.walker = end;
            ++c.handed_out;
            r.handed_out.store(c.handed_out, std::memory_order_release);
            ring_bell(r);
        } else {
            c.walking = false;
        }
    }
}

// The anchor of j blocks joined: block j's start and the exact sum there, in
// slot j's, written before the count j is published. A block k reads the
// anchor of the count it sees, j <= k (k is not joined before it is done),
// and j > k - slots (k was handed out while fewer than `slots` blocks waited
// to be joined); the anchor is written again only once j + slots > k blocks
// are joined. So the anchor a block reads holds while it is computed.
void record_join(coordinator& c)
{
    slot_of(c.r, c.joined).joined_to = {start_of(c, c.joined), c.sum};
    c.r.joined.store(c.joined, std::memory_order_release);
}

// Tells the watch, every watch_interval trapezoids joined or so, where the
// sum has come to; it may abandon the march.
void tell_the_watch(coordinator& c)
{
    if (c.abandoned || !c.watch || c.joined * c.r.shape.trapezoids < c.next_watch) {
        return;
    }
    c.next_watch += watch_interval;
    if (!c.watch(start_of(c, c.joined))) {
        c.walking = false;
        c.abandoned = true;
    }
}

// Joins the done blocks to the sum, in order; true when there were any.
bool join_done_blocks(coordinator& c)
{
    bool any = false;
    while (c.joined < c.handed_out && is_done(c.r, c.joined)) {
        if (!c.abandoned) {
            c.sum = join_block(c.r, c.joined, c.sum, c.tally);
        }
        ++c.joined;
        record_join(c);
        any = true;
        tell_the_watch(c);
    }
    return any;
}

// With nothing to join: a block waiting to be taken, computed here, or else
// a wait until the next block to join is done.
void help_or_wait(coordinator& c)
{
    if (const auto k = claim(c.r)) {
        take_block(c.r, *k);
        return;
    }
    wait_word& next = slot_of(c.r, c.joined).done;
    const std::uint32_t seen = next.value.load(std::memory_order_acquire);
    if (seen != static_cast<std::uint32_t>(c.joined + 1)) {
        wait_while(next, seen, recheck);
    }
}

}  // namespace

bool march_in_parallel(march_state& state, const march_course& course, unsigned threads,
                       const march_plan& plan, const march_watch& watch)
{
    const extended step = course.step;
    const extended until = course.until;
    threads = std::max(threads, 1U);
    ring r;
    if (!set_up(r, plan, step, threads)) {
        return true;  // the caller marches on alone
    }
    coordinator c(r, until, watch, state, threads);
    record_join(c);

    for (;;) {
        if (start_a_worker_where_needed(c)) {
            continue;
        }
        hand_out_blocks(c);
        const bool joined_any = join_done_blocks(c);
        if (c.joined == c.handed_out && !c.walking) {
            break;
        }
        if (!joined_any) {
            help_or_wait(c);
        }
    }

    if (for_tests::march_tally* const tally = plan.hooks.tally) {
        tally->leaped += c.tally.leaped;
        tally->added += c.tally.added;
        tally->recomputed += c.tally.recomputed;
    }
    if (!c.abandoned) {
        state.x = c.walker;
        state.sum = c.sum;
        state.trapezoids = add_saturating(state.trapezoids, c.joined * r.shape.trapezoids);
    }
    return !c.abandoned;
}

// Sleeping until a 32-bit word changes, and waking the sleepers, with no wake
// lost and no sleep without end.
//
// A sleeper counts itself in, looks at the word once more, and sleeps on it
// (a futex) only if it still holds the old value; a waker stores the new
// value, then looks at the count, and calls the kernel only when somebody may
// sleep. Both the store and the look at the count, and both the count and
// the look at the word, are sequentially consistent operations: in their one
// total order either the waker sees the sleeper counted, and wakes it, or the
// sleeper sees the new value, and does not sleep. (A release store followed
// by a load of the count may be reordered, on x86 through the store buffer:
// the waker then misses the sleeper, the sleeper misses the value, and
// nobody wakes it.)
//
// Even so, a sleep ends after a bounded time and the word is looked at again,
// so that no fault of this kind can turn into a wait without end: it would
// only cost time, unseen. So a waker also tells when it began its store and
// when its wake ended: a sleep that ends by its time limit with the word
// changed, the last store's wake over and ended before that limit, waited
// for a wake that was due and never came (the kernel ends a timed sleep no
// sooner than its limit, and a wake finds every thread still asleep on the
// word). Such a lost wake is counted. (This takes stores that each change
// the word, as the march's do.)
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

struct wait_word {
    std::atomic<std::uint32_t> value{0};
    // On a line of its own: a sleeper counting itself in does not take the
    // word's line from a waker about to store, and a store that a fault let
    // pass the look at the count would not hide behind the line they share.
    alignas(64) std::atomic<std::uint32_t> sleepers{0};
    // When the last store began and when the last wake ended (steady
    // clock, nanoseconds): see for_tests::lost_wakes. On a cache line of their own: a
    // waker's write there before its store would otherwise fetch the word's
    // line and hurry the store, the very order a fault would lose, so that
    // no test saw the fault.
    alignas(64) std::atomic<std::int64_t> storing_at{0};
    std::atomic<std::int64_t> woken_at{0};
};

// Stores `value` and wakes every thread sleeping on the word.
void store_and_wake(wait_word& word, std::uint32_t value);

// Adds 1 to the word and wakes every thread sleeping on it.
void increment_and_wake(wait_word& word);

// Returns once the word no longer holds `old`, looking again at least every
// `recheck`, whether woken or not. Spins for `spins` looks first.
void wait_while(wait_word& word, std::uint32_t old, std::chrono::microseconds recheck,
                int spins = 0);

// Not the interface: for the tests, which plant the faults it counts.
namespace for_tests {

// Sleeps that ended by their time limit although the word had changed and
// its wake had ended within the first nine tenths of the sleep (the rest
// allows for the clocks of two CPUs): wakes that a fault lost, in this
// process so far. 0 in a sound program.
std::uint64_t lost_wakes();

}  // namespace for_tests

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
// so that no fault of this kind can turn into a wait without end. A sleep
// that ends that way while the new value was already stored, and its waker
// saw nobody to wake, is a lost wake: it is counted.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

struct wait_word {
    std::atomic<std::uint32_t> value{0};
    std::atomic<std::uint32_t> sleepers{0};
    // The last value stored while nobody was counted as sleeping.
    std::atomic<std::uint32_t> stored_unwatched{0};
};

// Stores `value` and wakes every thread sleeping on the word.
void store_and_wake(wait_word& word, std::uint32_t value);

// Adds 1 to the word and wakes every thread sleeping on it.
void increment_and_wake(wait_word& word);

// Returns once the word no longer holds `old`, looking again at least every
// `recheck`, whether woken or not. Spins for `spins` looks first.
void wait_while(wait_word& word, std::uint32_t old, std::chrono::microseconds recheck,
                int spins = 0);

// Sleeps that ended by their time limit although their new value had been
// stored unwatched before: wakes that a fault lost. 0 in a sound program.
std::uint64_t lost_wakes();

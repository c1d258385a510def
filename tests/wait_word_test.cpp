// Threads that hand a word back and forth as fast as they can, so that each
// store meets a thread on its way to sleep: every sleep must end by a wake.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "wait_word.hpp"

namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;

constexpr microseconds recheck{2000};

constexpr std::uint32_t stop = 0xffffffffU;

// The two sides of a pair: one stores the odd values and waits for each
// even answer, the other answers each odd value with the next.
void ask(wait_word& word, steady_clock::time_point until)
{
    for (std::uint32_t value = 0;; value += 2) {
        if (steady_clock::now() >= until) {
            store_and_wake(word, stop);
            return;
        }
        store_and_wake(word, value + 1);
        wait_while(word, value + 1, recheck);
    }
}

void answer(wait_word& word)
{
    for (std::uint32_t value = 0;; value += 2) {
        wait_while(word, value, recheck);
        if (word.value.load() == stop) {
            return;
        }
        store_and_wake(word, value + 2);
    }
}

TEST(WaitWord, NoWakeIsLostBetweenThreadsThatHandAWordBackAndForth)
{
    const std::uint64_t lost_before = lost_wakes();
    const unsigned pairs = std::max(std::thread::hardware_concurrency() / 2, 1U);
    std::vector<wait_word> words(pairs);
    std::vector<std::thread> threads;
    const auto until = steady_clock::now() + std::chrono::seconds(3);
    for (auto& word : words) {
        threads.emplace_back([&word, until] { ask(word, until); });
        threads.emplace_back([&word] { answer(word); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(lost_wakes() - lost_before, 0U);
}

}  // namespace

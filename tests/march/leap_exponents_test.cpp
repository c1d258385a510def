// The exponents of a leap's positions, worked out from its integers in
// doubles, against the positions formed one by one and converted.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "march/density.hpp"
#include "march/leap_exponents.hpp"
#include "march/march_basics.hpp"
#include "support/values.hpp"

namespace {

// Each row makes one leap inside a single binade and asks leap_exponents for two batches of it.
// The reference takes each position from leap_position and passes it to density_exponent, so both
// ways must round to double alike.
TEST(LeapExponents, AsThePositionsThemselvesGiveThem)
{
    // An infinite bound, so that only the binade's edge or the requested count can cut a leap
    // short.
    const extended far = std::numeric_limits<extended>::infinity();
    struct leap_case {
        extended x;
        extended step;
        const char* what;
    };
    // 2^(e - 1) + units * 2^(e - 64) with e the binade's exponent.
    auto at = [](int e, extended units) {
        return ext::ldexp(1.0_x, e - 1) + ext::ldexp(units, e - 64);
    };
    // Halfway up a binade: room for leaps either way.
    const extended half = 0x1p62_x;
    // In the tie rows the step is 2^11 units and the start 1024, so X_k is 1024 + 2048k. Rounding
    // 64 bits to 53 drops 11 bits, and 1024 is exactly half of what they span.
    const leap_case cases[] = {
        {-3.0_x, 1e-7_x, "the march's own, negative: towards 0"},
        {1.0_x + 1e-7_x, 1e-7_x, "positive: away from 0"},
        {at(1, 1024.0_x), ext::ldexp(1.0_x, 1 - 64 + 11),
         "every X_k ends in 0x400: a tie to 53 bits each time, to even"},
        {at(1, 1023.0_x), ext::ldexp(1.0_x, 1 - 64 + 11), "just below those ties"},
        {-at(1, half + 1024.0_x), ext::ldexp(1.0_x, 1 - 64 + 11), "ties, negative"},
        {at(-958, 5.0_x), ext::ldexp(1e-7_x, -958), "the least binade whose scale is normal"},
        {at(-1010, 5.0_x), ext::ldexp(1e-7_x, -1010), "the least whose scale is a double"},
        {at(-1011, 5.0_x), ext::ldexp(1e-7_x, -1011), "and the next: its scale is not"},
        {-at(-1020, half), ext::ldexp(1e-7_x, -1020), "positions of subnormal doubles"},
        {at(-1080, 5.0_x), ext::ldexp(1e-7_x, -1080), "positions below every double"},
        {at(1000, 5.0_x), ext::ldexp(1e-7_x, 1000), "the largest binade taken in doubles"},
        {-at(1024, 0x1p63_x - 1.0_x), ext::ldexp(1.0_x, 1024 - 64),
         "the top of the largest doubles' binade: rounded to infinity"},
        {at(1030, 5.0_x), ext::ldexp(1e-7_x, 1030), "positions beyond every double"},
    };
    constexpr std::uint32_t taken = 300;
    for (const auto& c : cases) {
        // Asks for 600 additions, enough for both batches of 300.
        const binade_leap leap =
            leap_within_binade(c.x, {.step = c.step, .until = far}, std::uint64_t{2} * taken);
        // A shorter leap would leave the second batch asking for positions outside it, so the row
        // fails and is skipped.
        if (leap.count < std::uint64_t{2} * taken) {
            ADD_FAILURE() << c.what << ": a leap of " << leap.count;
            continue;
        }
        std::vector<double> got(taken);
        // From the start and from within the leap.
        for (const std::uint64_t first : {std::uint64_t{0}, std::uint64_t{taken}}) {
            leap_exponents(leap, first, taken, got.data());
            long differ = 0;
            for (std::uint32_t i = 0; i < taken; ++i) {
                // Element i belongs to the position after first + i + 1 additions; the leap's
                // starting point itself is not among the results.
                const double expected = density_exponent(leap_position(leap, first + i + 1));
                // Counts differing bit patterns, which tells zeros of opposite sign apart and
                // gives one failure for a batch instead of up to 300.
                differ +=
                    std::bit_cast<std::uint64_t>(got[i]) == std::bit_cast<std::uint64_t>(expected)
                        ? 0
                        : 1;
            }
            EXPECT_EQ(differ, 0) << c.what << ", from " << first;
        }
    }
}

}  // namespace

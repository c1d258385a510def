// Positions reached by leaps against one addition after another: across
// zero, across the edges of binades either way, with steps that tie, up to
// bounds that lie between two positions, and where a position stalls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "march/march_basics.hpp"
#include "support/random_values.hpp"
#include "support/values.hpp"

namespace {

const extended infinity = std::numeric_limits<extended>::infinity();

extended ulp_of(extended x)
{
    int e = 0;
    ext::frexp(x, &e);
    return ext::ldexp(1.0_x, e - 64);
}

// The reference: exactly what advance promises, one addition at a time.
extended one_by_one(extended x, extended step, std::uint64_t& count, extended at_most)
{
    std::uint64_t made = 0;
    while (made < count) {
        const extended next = x + step;
        if (!(next > x) || !(next <= at_most)) {
            break;
        }
        x = next;
        ++made;
    }
    count = made;
    return x;
}

void expect_same_walk(extended x, extended step, std::uint64_t count, extended at_most,
                      const char* what)
{
    std::uint64_t expected_count = count;
    std::uint64_t got_count = count;
    const extended expected = one_by_one(x, step, expected_count, at_most);
    const extended got = advance(x, step, got_count, at_most);
    std::ostringstream where;
    where.precision(21);
    where << what << ": from " << x << ", step " << step << ", " << count << " additions, at most "
          << at_most;
    ASSERT_TRUE(same_bits(got, expected))
        << where.str() << ": " << got << ", one by one " << expected;
    ASSERT_EQ(got_count, expected_count) << where.str();
}

TEST(Advance, LandsWhereOneAdditionAfterAnotherLands)
{
    const extended ulp_of_one = 0x1p-63_x;
    struct walk_case {
        extended x, step;
        std::uint64_t count;
        extended at_most;
        const char* what;
    };
    const walk_case cases[] = {
        {-4.0_x, 0.01_x, 800, infinity, "from -4 across zero to +4: binades both ways"},
        {-1e-3_x, 1e-7_x, 20000, infinity,
         "across zero where the binades are narrower than a step"},
        {-3e-7_x, 1e-7_x, 10, infinity, "a position that reaches zero exactly, or misses it"},
        {1.0_x - 40 * ulp_of_one, 1.5_x * ulp_of_one, 100, infinity,
         "into a coarser binade, where 1.5 ulps become 0.75 and round to 1"},
        {1.0_x - 41 * ulp_of_one, 3 * ulp_of_one, 100, infinity,
         "from an odd position below 1 with a step that ties above it"},
        {1.0_x - 40 * ulp_of_one, 3 * ulp_of_one, 100, infinity,
         "from an even position below 1 with a step that ties above it"},
        {1.0_x + ulp_of_one, ulp_of_one / 2, 10, infinity, "a tie that moves an odd position once"},
        {1.0_x - 8 * ulp_of_one, ulp_of_one / 4, 100, infinity,
         "moves below 1, then stalls there: a quarter of its ulp"},
        {-2.0_x - 6 * ulp_of_one, ulp_of_one, 100, infinity,
         "down through -2 into the finer binade below it"},
        {0.5_x, 0.001_x, 1000, 0.75_x, "up to a bound that lies between two positions"},
        {0.5_x, 0.125_x, 1000, 1.5_x, "up to a bound that is a position"},
        {-0.75_x, 0.001_x, 1000, -0.6_x, "a negative bound between two positions"},
        {-0.75_x, 0.125_x, 1000, -0.25_x, "a negative bound that is a position"},
        {0.5_x, 0.001_x, 0, infinity, "no addition asked for"},
        {0.5_x, 0.001_x, 1, infinity, "one"},
        {0.5_x, 0.001_x, 100, 0.5_x, "no addition lands at or below the bound"},
        {1e-4940_x, 1e-4935_x, 100, infinity, "subnormal positions: one addition at a time"},
        {1e30_x, 0.01_x, 100, infinity, "a step that does not move the position"},
        {0.0_x, 0.0_x, 100, infinity, "a step of 0"},
        {0.0_x, -1.0_x, 100, infinity, "a negative step"},
    };
    for (const auto& c : cases) {
        expect_same_walk(c.x, c.step, c.count, c.at_most, c.what);
    }
}

TEST(Advance, LeapsEndWhereTheNextAdditionLeavesTheBinade)
{
    // Up through the top of a binade, 2^e, and down through its bottom, from
    // a few ulps either side of where the last addition on its grid lands, with
    // steps of q ulps and a fraction either side of a quarter, a half and three
    // quarters, which the next grid rounds apart.
    for (int e : {-20, 3, 30}) {
        const extended edge = ext::ldexp(1.0_x, e);
        for (const extended sign : {1.0_x, -1.0_x}) {
            const extended ulp = ulp_of(sign > 0 ? edge / 2 : edge);  // of the grid left
            for (extended q : {1.0_x, 2.0_x, 3.0_x, 1000.0_x}) {
                for (extended fraction : {0.125_x, 0.375_x, 0.5_x, 0.625_x, 0.875_x}) {
                    const extended step = (q + fraction) * ulp;
                    for (int whole = -3; whole <= 3; ++whole) {
                        const extended offset(whole);
                        for (extended before : {1.0_x, 2.0_x, 5.0_x}) {
                            const extended x = sign * edge - (before * (q + 1) + q + offset) * ulp;
                            expect_same_walk(x, step, 3 * static_cast<std::uint64_t>(before) + 6,
                                             infinity, "binade edge");
                        }
                    }
                }
            }
        }
    }
}

TEST(Advance, RandomWalksAroundZeroAndThroughBinades)
{
    random_values random(20261224);
    auto uniform = [&](extended low, extended high) { return random.uniform(low, high); };
    auto log_uniform = [&](extended low, extended high) { return random.log_uniform(low, high); };
    for (int i = 0; i < 2000; ++i) {
        const extended magnitude = log_uniform(1e-12_x, 1e6_x);
        const extended x = i % 2 == 0 ? -magnitude : magnitude;
        // Up to some thousands of additions, often past zero.
        extended step = magnitude / log_uniform(1.0_x, 3000.0_x);
        if (i % 3 == 0) {
            // A tie at the start, or in some binade on the way.
            const extended at = i % 2 == 0 ? x : uniform(x, x + 1000 * step);
            const extended half = ulp_of(at) / 2;
            step = (2 * ext::floor(step / half / 2) + 1) * half;
        }
        const auto count = static_cast<std::uint64_t>(log_uniform(1.0_x, 5000.0_x));
        const extended at_most = i % 5 == 0 ? x + uniform(0.0_x, 3000.0_x) * step : infinity;
        expect_same_walk(x, step, count, at_most, "random");
    }
}

TEST(Advance, WithoutALimitGoesAsFarAsTheBoundAndTheCountSaturates)
{
    // Just above -2^100, a step just over half its ulp: about 1.5 * 2^64
    // additions to -40, each binade one leap.
    const extended step = 0x1.0000001p+35_x;
    std::uint64_t count = no_limit;
    const extended landed = advance(-0x1.fffffffffffffffep+99_x, step, count, -40.0_x);
    EXPECT_EQ(count, no_limit);
    EXPECT_LE(landed, -40.0_x);
    EXPECT_GT(landed + step, -40.0_x) << "the next addition would pass the bound";

    // Fewer than 2^64: counted exactly.
    count = no_limit;
    EXPECT_EQ(advance(-0x1p40_x, 1.0_x, count, -0x1p30_x), -0x1p30_x);
    EXPECT_EQ(count, (std::uint64_t{1} << 40) - (std::uint64_t{1} << 30));
}

}  // namespace

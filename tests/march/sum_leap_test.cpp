// Areas joined to a sum in one step against the same areas added one at a
// time: ties at half an ulp with the sum even and odd, areas too small to
// change it, sums that leave their binade, and the guessed ulp that is not
// the sum's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "march/sum_leap.hpp"
#include "support/random_values.hpp"
#include "support/values.hpp"

namespace {

extended one_at_a_time(const std::vector<extended>& areas, extended sum)
{
    for (const extended area : areas) {
        sum = area + sum;
    }
    return sum;
}

sum_units units_of(const std::vector<extended>& areas, int exponent)
{
    unit_sums sums = start_unit_sums(exponent);
    for (const extended area : areas) {
        add_to_unit_sums(sums, area);
    }
    return counted_units(sums, exponent);
}

// A sum of S ulps of 2^exponent, and areas in those ulps.
extended in_ulps(extended count, int exponent) { return ext::ldexp(count, exponent); }

constexpr int e = -70;  // the ulp of sums in [2^-7, 2^-6)
const extended top = 0x1p64_x;
const extended bottom = 0x1p63_x;

TEST(SumLeap, TheSumAfterTheAreasIsThatOfOneAdditionAfterAnother)
{
    struct leap_case {
        extended s;                   // the sum, in ulps
        std::vector<extended> areas;  // in ulps
        const char* what;
    };
    const leap_case cases[] = {
        {bottom + 10, {1, 2, 3, 1000}, "whole ulps add exactly"},
        {bottom + 10, {0.25_x, 0.49_x, 0.3_x}, "each below half an ulp: nothing changes"},
        {bottom + 10, {0.75_x, 0.51_x, 1.3_x, 2.7_x}, "each rounded to the nearest ulp"},
        {bottom + 10, {0.5_x}, "a tie with the sum even: stays even"},
        {bottom + 11, {0.5_x}, "a tie with the sum odd: rounds up to even"},
        {bottom + 10, {1.5_x}, "a tie of one and a half ulps from an even sum"},
        {bottom + 11, {1.5_x}, "the same from an odd sum"},
        {bottom + 10,
         {2.5_x, 0.5_x, 0.5_x, 1.5_x, 0.5_x},
         "ties in a row, each from the parity left"},
        {bottom + 11, {2.5_x, 0.5_x, 1.0_x, 0.5_x, 3.5_x}, "the same from odd"},
        {bottom + 10, {0.5_x, 0x1p-60_x, 0.5_x}, "a tie, then an area far below one"},
        {top - 20, {5, 5, 5, 4.25_x}, "up to the last ulp of the binade"},
        {0x1p63_x, {0.5_x, 0.5_x, 0.5_x}, "the binade's first sum, a power of two"},
    };
    for (const auto& c : cases) {
        std::vector<extended> areas;
        for (const extended area : c.areas) {
            areas.push_back(in_ulps(area, e));
        }
        const extended start = in_ulps(c.s, e);
        extended sum = start;
        ASSERT_TRUE(leap_sum(sum, units_of(areas, e), e)) << c.what;
        EXPECT_TRUE(same_bits(sum, one_at_a_time(areas, start)))
            << c.what << ": " << ext::ldexp(sum, -e) - c.s << " ulps added, one by one "
            << ext::ldexp(one_at_a_time(areas, start), -e) - c.s;
    }
}

TEST(SumLeap, SubnormalSumsShareTheGridOfTheLeastNormalBinade)
{
    // Sums from 0 ulps of 2^-16445 up into [2^-16382, 2^-16381), where the
    // grid is the same: ties from even and odd sums, and sums that end
    // normal.
    constexpr int least = -16445;
    const extended starts[] = {1, 2, 3, 1000, 0x1p63_x - 3, 0x1p63_x - 2};
    const std::vector<extended> areas = {0.5_x, 1.5_x, 2.25_x, 0.5_x, 7, 0.75_x};
    for (const extended s : starts) {
        std::vector<extended> scaled(areas.size());
        for (std::size_t i = 0; i < areas.size(); ++i) {
            scaled[i] = in_ulps(areas[i], least);
        }
        const extended start = in_ulps(s, least);
        extended sum = start;
        ASSERT_TRUE(leap_sum(sum, units_of(scaled, least), least)) << s;
        EXPECT_TRUE(same_bits(sum, one_at_a_time(scaled, start))) << s;
    }
}

TEST(SumLeap, RefusesWhatItCannotJoinInOneStep)
{
    const std::vector<extended> some = {in_ulps(3, e), in_ulps(0.5_x, e)};
    struct refusal_case {
        extended sum;
        std::vector<extended> areas;
        int exponent;
        const char* what;
    };
    const refusal_case cases[] = {
        {in_ulps(top - 3, e), some, e, "the sum reaches the next binade"},
        {in_ulps(top - 4, e), {in_ulps(3.5_x, e)}, e, "a tie that rounds up to the next binade"},
        {in_ulps(bottom + 10, e), some, e + 1, "areas worked out for another ulp"},
        {in_ulps(bottom + 10, e), some, e - 1, "the same, a finer one"},
        {0.0_x, some, e, "a sum of 0 is on every grid"},
        {in_ulps(bottom, e), {in_ulps(0x1p63_x, e)}, e, "an area as large as the binade"},
        {in_ulps(bottom, e), std::vector<extended>(4, in_ulps(0x1p61_x, e)), e,
         "areas whose total reaches 2^63 ulps"},
        {in_ulps(bottom, e), std::vector<extended>(9, in_ulps(0x1p61_x, e)), e,
         "areas whose total would wrap past 2^64"},
        {in_ulps(bottom, e), {std::numeric_limits<extended>::infinity()}, e, "infinity"},
        {std::numeric_limits<extended>::quiet_NaN(), some, e, "a NaN sum"},
    };
    for (const auto& c : cases) {
        extended sum = c.sum;
        EXPECT_FALSE(leap_sum(sum, units_of(c.areas, c.exponent), c.exponent)) << c.what;
        EXPECT_TRUE(same_bits(sum, c.sum)) << c.what << ": untouched";
    }
}

TEST(SumLeap, TheUlpOfASum)
{
    struct ulp_case {
        extended sum;
        int exponent;
        const char* what;
    };
    const ulp_case cases[] = {
        {1.0_x, -63, "[1, 2): 2^-63"},
        {0.75_x, -64, "[0.5, 1): 2^-64"},
        {0x1p-16382_x, -16445, "the least normal binade: the subnormals' grid"},
        {0x1p-16400_x, -16445, "a subnormal"},
        {0x1p-16381_x, -16444, "the next binade"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ulp_exponent(c.sum), c.exponent) << c.what;
    }
}

TEST(SumLeap, RandomBlocksOfAreas)
{
    random_values random(141);
    auto uniform = [&](extended low, extended high) { return random.uniform(low, high); };
    for (int i = 0; i < 3000; ++i) {
        const int exponent = static_cast<int>(uniform(-16300, 16000));
        const auto s = static_cast<std::uint64_t>(uniform(0x1p63_x, 0x1p64_x));
        const extended start = ext::ldexp(static_cast<extended>(s), exponent);
        // Areas from far below an ulp to a few thousand, some exact ties.
        const extended largest = random.log_uniform(ext::ldexp(1.0_x, -29), 3000.0_x);
        std::vector<extended> areas(static_cast<std::size_t>(uniform(1, 600)));
        for (auto& area : areas) {
            extended in_units = uniform(0.0_x, largest);
            if (random.bits() % 4 == 0) {
                in_units = ext::floor(in_units) + 0.5_x;
            }
            area = ext::ldexp(in_units, exponent);
        }
        const extended expected = one_at_a_time(areas, start);
        extended sum = start;
        const bool leaped = leap_sum(sum, units_of(areas, exponent), exponent);
        std::ostringstream what;
        what << "sum " << s << " ulps of 2^" << exponent << ", " << areas.size() << " areas";
        if (leaped) {
            ASSERT_TRUE(same_bits(sum, expected)) << what.str();
        } else {
            // Only where the sum has left its binade.
            ASSERT_NE(ulp_exponent(expected), exponent) << what.str();
        }
    }
}

}  // namespace

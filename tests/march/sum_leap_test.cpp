// Areas joined to a sum in one step against the same areas added one at a
// time: ties at half an ulp with the sum even and odd, areas too small to
// change it, sums that leave their binade, and the guessed ulp that is not
// the sum's. And the guess of that ulp, against the sums of a march taken
// one trapezoid at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "march/density.hpp"
#include "march/march_basics.hpp"
#include "march/sum_guess.hpp"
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
    sum_units units;
    count_units(units, exponent, areas.data(), static_cast<std::uint32_t>(areas.size()));
    return units;
}

// D by the format's own additions, the reference: sums that start at 2^63
// and 2^63 + 1 ulps (an even and an odd S) take the areas one after another;
// they fit while both stay below 2^64 ulps.
sum_units units_by_additions(const std::vector<extended>& areas, int exponent)
{
    const extended start = ext::ldexp(extended(1.0), exponent + 63);
    const extended ulp = ext::ldexp(extended(1.0), exponent);
    extended even = start;
    extended odd = start + ulp;
    for (const extended area : areas) {
        even = area + even;
        odd = area + odd;
    }
    const extended end = ext::ldexp(extended(1.0), exponent + 64);
    sum_units units;
    units.fits = even < end && odd < end && even >= start && odd >= start;
    if (units.fits) {
        units.even = static_cast<std::uint64_t>(ext::ldexp(even - start, -exponent));
        units.odd = static_cast<std::uint64_t>(ext::ldexp(odd - start - ulp, -exponent));
    }
    return units;
}

std::vector<units_path> offered_units_paths()
{
    std::vector<units_path> offered;
    for (const units_path path : {units_path::portable, units_path::avx2}) {
        if (for_tests::units_path_offered(path)) {
            offered.push_back(path);
        }
    }
    return offered;
}

// The areas with the padding of each 16-byte slot (bytes 10 to 15, no part
// of the value in either format) set to all ones, as garbage left there.
std::vector<extended> with_garbage_padding(const std::vector<extended>& areas)
{
    std::vector<extended> padded(areas);
    for (extended& area : padded) {
        std::memset(reinterpret_cast<char*>(&area) + 10, 0xff, 6);
    }
    return padded;
}

bool countable(const std::vector<extended>& areas)
{
    return std::all_of(areas.begin(), areas.end(),
                       [](extended a) { return ext::isfinite(a) && !ext::signbit(a); });
}

// count_units on a path, the areas in pieces of `piece`, as the blocks
// count them a batch at a time, against the reference.
void expect_units_as_additions(units_path path, const std::vector<extended>& areas, int exponent,
                               std::uint32_t piece, const std::string& what)
{
    sum_units units;
    for (std::size_t done = 0; done < areas.size(); done += piece) {
        const auto size =
            static_cast<std::uint32_t>(std::min<std::size_t>(piece, areas.size() - done));
        for_tests::count_units_on(path, units, exponent, areas.data() + done, size);
    }
    const sum_units expected = units_by_additions(areas, exponent);
    if (units.fits) {
        EXPECT_TRUE(expected.fits) << what;
        EXPECT_EQ(units.even, expected.even) << what << ": even";
        EXPECT_EQ(units.odd, expected.odd) << what << ": odd";
    } else if (countable(areas)) {
        EXPECT_FALSE(expected.fits) << what << ": refused, though the sums stayed in the binade";
    }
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
        {bottom, {0x1p62_x + 0x1p61_x}, "one area of 1.5 * 2^62 ulps, as large as an area may be"},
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
        {0.0_x, {in_ulps(1, e)}, -64, "a sum of 0, whose exponent is that of [0.5, 1)"},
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

TEST(SumLeap, AreasAddedAsUlpsAreAddedAsOneAfterAnother)
{
    const extended least = std::numeric_limits<extended>::denorm_min();
    const extended largest = std::numeric_limits<extended>::max();
    const extended nan = std::numeric_limits<extended>::quiet_NaN();
    struct areas_case {
        extended sum;
        std::vector<extended> areas;
        const char* what;
    };
    const areas_case cases[] = {
        {in_ulps(bottom + 2, e),
         {in_ulps(0.5_x, e), in_ulps(1.5_x, e), in_ulps(0.5_x, e)},
         "ties from an even S: to even each time"},
        {in_ulps(bottom + 1, e),
         {in_ulps(0.5_x, e), in_ulps(0.5_x, e), in_ulps(2.5_x, e)},
         "ties from an odd S"},
        {in_ulps(bottom, e),
         {in_ulps(0.5_x + 0x1p-60_x, e), in_ulps(0.5_x - 0x1p-60_x, e)},
         "a hair above and below a tie"},
        {in_ulps(bottom, e),
         {in_ulps(0x1p-70_x, e), in_ulps(0x1p-1_x, e), in_ulps(0x1p-2_x, e)},
         "far below an ulp, exactly half of one, a quarter"},
        {in_ulps(top - 3, e),
         {in_ulps(1.0_x, e), in_ulps(1.0_x, e), in_ulps(1.0_x, e)},
         "to 2^64 ulps: the next binade"},
        {in_ulps(top - 3, e),
         {in_ulps(1.0_x, e), in_ulps(1.0_x, e), in_ulps(2.5_x, e)},
         "beyond it, with a tie on the other grid"},
        {in_ulps(top - 1, e), {in_ulps(0.5_x, e)}, "a tie at the binade's top: up to 2^64"},
        {in_ulps(bottom, e), {in_ulps(bottom, e), in_ulps(1.0_x, e)}, "an area as large"},
        {in_ulps(bottom, e), {in_ulps(3 * bottom, e)}, "an area above the binade"},
        {in_ulps(bottom, -16445), {least, 3 * least, 0.0_x}, "subnormal areas, and 0"},
        {0.0_x, {1.0_x, 2.0_x}, "from 0"},
        {least, {least, 0x1p-16400_x}, "from a subnormal sum"},
        {in_ulps(top - 1, 16320),
         {in_ulps(0.5_x, 16320), 1.0_x},
         "in the largest binade: to infinity"},
        {largest, {largest}, "infinity"},
        {1.0_x, {-0x1p-70_x, 0x1p-64_x}, "a negative area"},
        {1.0_x, {-0.0_x}, "-0"},
        {1.0_x, {nan, 1.0_x}, "NaN"},
        {-1.0_x, {0x1p-65_x, 0x1p-64_x}, "a negative sum"},
    };
    for (const auto& c : cases) {
        const extended expected = one_at_a_time(c.areas, c.sum);
        const extended got =
            add_areas(c.sum, c.areas.data(), static_cast<std::uint32_t>(c.areas.size()));
        EXPECT_TRUE(same_bits(got, expected)) << c.what << ": " << static_cast<double>(got)
                                              << ", not " << static_cast<double>(expected);
    }
    // Blocks as the march adds them: a sum in a binade somewhere, areas of
    // any size up to the binade's width, some exact ties.
    random_values random(314);
    long differ = 0;
    for (int i = 0; i < 20000; ++i) {
        const int exponent = static_cast<int>(random.uniform(-16445, 16300));
        const extended sum = ext::ldexp(random.uniform(bottom, top), exponent);
        const extended widest = random.log_uniform(0x1p-70_x, 0x1p66_x);
        std::vector<extended> areas(static_cast<std::size_t>(random.uniform(1, 200)));
        for (auto& area : areas) {
            extended in_units = random.uniform(0.0_x, widest);
            if (random.bits() % 4 == 0) {
                in_units = ext::floor(in_units) + 0.5_x;
            }
            area = ext::ldexp(in_units, exponent);
        }
        const extended got = add_areas(sum, areas.data(), static_cast<std::uint32_t>(areas.size()));
        differ += same_bits(got, one_at_a_time(areas, sum)) ? 0 : 1;
    }
    EXPECT_EQ(differ, 0);
}

// The whole-ulp count of a batch and its way out to the serial count and
// the additions, on every path: each row against one addition after
// another, and the unit counts against the format's own unit sums, with the
// slots' padding clean and as garbage.
struct batch_case {
    extended s;                   // the sum, in ulps of 2^exponent
    std::vector<extended> areas;  // in those ulps
    int exponent;
    const char* what;
};

// Batches that show what the whole-ulp count must get right.
std::vector<batch_case> batch_cases()
{
    constexpr int least = -16445;
    const extended denorm = std::numeric_limits<extended>::denorm_min();
    // Areas in ulps of 2^e, n copies of one.
    auto copies = [](std::size_t n, extended in_units) {
        return std::vector<extended>(n, in_units);
    };
    const batch_case cases[] = {
        {bottom + 10,
         {3.25_x, 1.75_x, 0.5_x, 2, 7.125_x, 1, 0.75_x},
         e,
         "a tie from an even S in the vector part, 7 areas (a tail of 3)"},
        {bottom + 11, {3.25_x, 1.75_x, 0.5_x, 2, 7.125_x, 1, 0.75_x}, e, "the same from an odd S"},
        {bottom + 10, {1, 2, 3, 4, 0.25_x, 2.5_x}, e, "a tie in the tail, from an even S"},
        {bottom + 11, {1, 2, 3, 4, 0.25_x, 2.5_x}, e, "the same from an odd S"},
        {bottom + 12,
         {0.5_x, 1.5_x, 1.25_x, 2.5_x, 2, 0.5_x, 3, 0.5_x, 1},
         e,
         "ties in several lanes, S even"},
        {bottom + 13, {0.5_x, 1.5_x, 1.25_x, 2.5_x, 2, 0.5_x, 3, 0.5_x, 1}, e, "the same, S odd"},
        {bottom + 3,
         {0x1.fffffffffffffffep55_x, 1, 2, 3},
         e,
         "an area 8 binades below the sum, the nearest counted as whole ulps: 2^56 ulps"},
        {bottom + 3, {0x1p56_x, 1, 2, 3}, e, "one 7 binades below: counted serially"},
        {bottom + 3,
         {0x1.fffffffffffffffep56_x, 0x1.8p56_x, 5, 0.5_x},
         e,
         "areas 7 binades below, with a tie: serially, by the parity"},
        {bottom, copies(128, 0x1.fffffffffffffffep56_x), e,
         "128 areas of 2^57 ulps: a total of 2^64 that must not wrap to 0"},
        {bottom, copies(128, 0x1.fffffffffffffffep55_x), e,
         "128 areas of 2^56 ulps: S + D reaches 2^64 exactly"},
        {bottom, copies(127, 0x1.fffffffffffffffep55_x), e, "127 of them: the binade's last ulp"},
        {bottom, copies(256, 0x1.fffffffffffffffep55_x), e,
         "256 of them, two chunks: 2^64 ulps that must not wrap to 0"},
        {bottom + 1, copies(127, 0x1.fffffffffffffffep55_x), e, "the same, one ulp over"},
        {top - 10, {4, 3, 3}, e, "whole ulps up to 2^64 exactly"},
        {bottom + 5, copies(130, 1.5_x), e, "130 ties across a chunk of 128, a tail of 2"},
        {bottom + 5,
         {0.5_x + 0x1p-64_x, 0.5_x, 0.5_x - 0x1p-65_x, 0.25_x},
         e,
         "half an ulp and a hair above (64 binades below), exactly, and the most below"},
        {bottom + 6,
         {0.5_x + 0x1p-64_x, 0.5_x, 0.5_x - 0x1p-65_x, 0.25_x},
         e,
         "the same from even"},
        {bottom + 7,
         {1.5_x, 1.5_x + 0x1p-63_x, 1.5_x - 0x1p-63_x, 1},
         e,
         "around a tie 63 binades below"},
        {bottom + 1, {0, 0, 1, 0, 0.5_x, 0}, e, "zero areas between"},
        {bottom + 1, {1, -0.25_x, 2, 3}, e, "a negative area: the additions"},
        {bottom + 1, {1, 2, 3, std::numeric_limits<extended>::infinity()}, e, "infinity"},
        {bottom + 1, {1, 2, std::numeric_limits<extended>::quiet_NaN(), 3}, e, "NaN"},
        {bottom + 1, {0x1p63_x, 1}, e, "an area as large as the binade"},
    };
    std::vector<batch_case> all(std::begin(cases), std::end(cases));
    // Subnormal areas: for a sum in [2^-16319, 2^-16318), the least normal
    // binade 63 below, a subnormal of 2^62 * 2^-16445 is half an ulp.
    const int near_subnormal = -16382;
    const extended as_ulps = ext::ldexp(1.0_x, -near_subnormal);  // an area in ulps
    all.push_back({bottom + 1,
                   {ext::ldexp(1.0_x, -16383) * as_ulps, denorm * as_ulps, 3 * denorm * as_ulps, 2},
                   near_subnormal,
                   "a subnormal area of exactly half an ulp, S odd"});
    all.push_back({bottom + 2,
                   {ext::ldexp(1.0_x, -16383) * as_ulps, denorm * as_ulps, 3 * denorm * as_ulps, 2},
                   near_subnormal,
                   "the same, S even"});
    all.push_back({bottom + 1,
                   {0x1p-2_x, 0x1p-4_x, 0x1p-3_x, 0},
                   least,
                   "subnormal areas for a sum of the least normal binade"});
    all.push_back({bottom + 1, {0.5_x, 1, 0.5_x, 3.5_x}, least, "ties on the subnormal grid"});
    return all;
}

TEST(SumLeap, WholeUlpsOfABatchOnEveryPath)
{
    const std::vector<batch_case> all = batch_cases();
    for (const units_path path : offered_units_paths()) {
        for (const auto& c : all) {
            std::vector<extended> areas;
            for (const extended area : c.areas) {
                areas.push_back(in_ulps(area, c.exponent));
            }
            const extended start = in_ulps(c.s, c.exponent);
            const extended expected = one_at_a_time(areas, start);
            for (const auto& taken : {areas, with_garbage_padding(areas)}) {
                std::ostringstream what;
                what << for_tests::units_path_name(path) << ": " << c.what
                     << (&taken == &areas ? "" : ", garbage in the padding");
                const extended got = for_tests::add_areas_on(
                    path, start, taken.data(), static_cast<std::uint32_t>(taken.size()));
                EXPECT_TRUE(same_bits(got, expected))
                    << what.str() << ": " << ext::ldexp(got - start, -c.exponent)
                    << " ulps added, one by one " << ext::ldexp(expected - start, -c.exponent);
                for (const std::uint32_t piece : {128U, 3U, 1U}) {
                    expect_units_as_additions(path, taken, c.exponent, piece, what.str());
                }
            }
        }
    }
}

// Random blocks on every path: sums anywhere, areas from far below an ulp
// to beyond the counted range, some exact ties; the sum against one
// addition after another, and the unit counts, in batches, against the
// format's unit sums.
TEST(SumLeap, RandomBatchesOnEveryPath)
{
    for (const units_path path : offered_units_paths()) {
        random_values random(2718);
        long differ = 0;
        long fast = 0;
        for (int i = 0; i < 20000; ++i) {
            const int exponent =
                i % 50 == 0 ? -16445 : static_cast<int>(random.uniform(-16445, 16300));
            const extended sum = ext::ldexp(random.uniform(bottom, top), exponent);
            const extended widest = random.log_uniform(0x1p-70_x, 0x1p60_x);
            std::vector<extended> areas(static_cast<std::size_t>(random.uniform(1, 300)));
            for (auto& area : areas) {
                extended in_units = random.uniform(0.0_x, widest);
                if (random.bits() % 64 == 0) {
                    in_units = ext::floor(in_units) + 0.5_x;
                }
                area = ext::ldexp(in_units, exponent);
            }
            const extended got = for_tests::add_areas_on(path, sum, areas.data(),
                                                         static_cast<std::uint32_t>(areas.size()));
            differ += same_bits(got, one_at_a_time(areas, sum)) ? 0 : 1;
            const auto piece = static_cast<std::uint32_t>(random.integer(1, 200));
            std::ostringstream what;
            what << for_tests::units_path_name(path) << ": " << areas.size() << " areas of 2^"
                 << exponent << ", pieces of " << piece;
            expect_units_as_additions(path, areas, exponent, piece, what.str());
            sum_units units;
            for_tests::count_units_on(path, units, exponent, areas.data(),
                                      static_cast<std::uint32_t>(areas.size()));
            fast += units.fits ? 1 : 0;
        }
        EXPECT_EQ(differ, 0) << for_tests::units_path_name(path);
        EXPECT_GT(fast, 5000) << "blocks counted within the binade";
    }
}

#if defined(NORMAL_AREA_X87)
// The areas' r as the x87 march rounds them: each area 2^16 times its ulps.
std::vector<std::int64_t> rounded_of(const std::vector<extended>& areas, int exponent)
{
    std::vector<std::int64_t> rounded(areas.size());
    ulp_rounder rounder{rounded.data()};
    for (const extended area : areas) {
        rounder.take(ext::ldexp(area, rounding_guard_bits - exponent));
    }
    return rounded;
}

// Each batch through the hardware's rounding, on every path: where it is
// taken, the sum is that of one addition after another and the counts those
// of the unit sums; ties and areas out of range are never taken.
void expect_rounded_as_additions(extended start, const std::vector<extended>& areas, int exponent,
                                 const std::string& what)
{
    const std::vector<std::int64_t> rounded = rounded_of(areas, exponent);
    const auto count = static_cast<std::uint32_t>(areas.size());
    const extended expected = one_at_a_time(areas, start);
    extended sum = start;
    if (add_rounded_units(sum, exponent, rounded.data(), count)) {
        EXPECT_TRUE(same_bits(sum, expected))
            << what << ": " << ext::ldexp(sum - start, -exponent) << " ulps added, one by one "
            << ext::ldexp(expected - start, -exponent);
    } else {
        EXPECT_TRUE(same_bits(sum, start)) << what << ": untouched";
    }
    sum_units units;
    if (count_rounded_units(units, rounded.data(), count)) {
        const sum_units reference = units_by_additions(areas, exponent);
        EXPECT_EQ(units.fits, reference.fits) << what;
        if (units.fits && reference.fits) {
            EXPECT_EQ(units.even, reference.even) << what << ": even";
            EXPECT_EQ(units.odd, reference.odd) << what << ": odd";
        }
    }
    for (const units_path path : offered_units_paths()) {
        std::uint64_t d = 0;
        std::uint64_t chosen = 0;
        const bool taken = for_tests::rounded_units_on(path, rounded.data(), count, d);
        EXPECT_EQ(taken, rounded_units(rounded.data(), count, chosen))
            << what << ": " << for_tests::units_path_name(path);
        EXPECT_TRUE(!taken || d == chosen) << what << ": " << for_tests::units_path_name(path);
    }
}

TEST(SumLeap, UlpsRoundedByTheX87AsOneAdditionAfterAnother)
{
    for (const auto& c : batch_cases()) {
        std::vector<extended> areas;
        for (const extended area : c.areas) {
            areas.push_back(in_ulps(area, c.exponent));
        }
        expect_rounded_as_additions(in_ulps(c.s, c.exponent), areas, c.exponent, c.what);
    }
    random_values random(1414);
    long taken = 0;
    for (int i = 0; i < 20000; ++i) {
        const int exponent = static_cast<int>(random.uniform(-16360, 16300));
        const extended sum = ext::ldexp(random.uniform(bottom, top), exponent);
        const extended widest = random.log_uniform(0x1p-70_x, 0x1p49_x);
        std::vector<extended> areas(static_cast<std::size_t>(random.uniform(1, 300)));
        for (auto& area : areas) {
            extended in_units = random.uniform(0.0_x, widest);
            if (random.bits() % 1024 == 0) {
                in_units = ext::floor(in_units) + 0.5_x;
            }
            area = ext::ldexp(in_units, exponent);
        }
        std::ostringstream what;
        what << areas.size() << " areas of up to " << widest << " ulps of 2^" << exponent;
        expect_rounded_as_additions(sum, areas, exponent, what.str());
        extended after = sum;
        const std::vector<std::int64_t> rounded = rounded_of(areas, exponent);
        taken += add_rounded_units(after, exponent, rounded.data(),
                                   static_cast<std::uint32_t>(areas.size()))
                     ? 1
                     : 0;
    }
    EXPECT_GT(taken, 5000) << "batches taken by their rounded ulps";

    // Rounded for one ulp, refused for a sum whose ulp is another.
    const std::vector<extended> some = {in_ulps(3, e), in_ulps(1.25_x, e)};
    const std::vector<std::int64_t> rounded = rounded_of(some, e);
    for (const extended other : {in_ulps(bottom, e + 1), in_ulps(bottom, e - 1), 0.0_x,
                                 std::numeric_limits<extended>::infinity()}) {
        extended sum = other;
        EXPECT_FALSE(add_rounded_units(sum, e, rounded.data(), 2)) << other;
        EXPECT_TRUE(same_bits(sum, other)) << other << ": untouched";
    }
}

// The march's areas 2^16 t come from the step scaled by a power of two: each
// rounding commutes with it, so the area is the scaled area, bit for bit.
TEST(SumLeap, AScaledStepScalesTheAreaExactly)
{
    random_values random(173);
    for (int i = 0; i < 100000; ++i) {
        const extended left = random.log_uniform(0x1p-1080_x, 0.4_x);
        const extended right = random.log_uniform(0x1p-1080_x, 0.4_x);
        const extended step = random.log_uniform(0x1p-60_x, 4.0_x);
        const int exponent = static_cast<int>(random.uniform(-1200, 100));
        extended scaled = 0.0_x;
        ASSERT_TRUE(rounding_step(step, exponent, scaled));
        const extended area = trapezoid_area(left, right, step);
        ASSERT_TRUE(same_bits(trapezoid_area(left, right, scaled),
                              ext::ldexp(area, rounding_guard_bits - exponent)))
            << left << " " << right << " " << step << " 2^" << exponent;
    }
    extended scaled = 0.0_x;
    EXPECT_FALSE(rounding_step(1e-7_x, -16440, scaled)) << "a scale beyond the format";
    EXPECT_FALSE(rounding_step(0x1p16000_x, -16000, scaled)) << "a scaled step beyond it";
}
#endif

// The positions and the sums of a march taken one trapezoid at a time.
struct marched {
    std::vector<extended> x;
    std::vector<extended> sum;
};

// Where a march starts, and its step.
struct start_and_step {
    extended lower;
    extended step;
};

marched march_literally(const start_and_step& march, std::size_t trapezoids)
{
    const extended step = march.step;
    marched m;
    extended x = march.lower;
    extended sum = 0.0_x;
    for (std::size_t i = 0; i <= trapezoids; ++i) {
        m.x.push_back(x);
        m.sum.push_back(sum);
        const extended next = x + step;
        sum = ((evaluate_point(x) + evaluate_point(next)) * 0.5_x) * step + sum;
        x = next;
    }
    return m;
}

// A guess names the ulp of the sum at the block's start, from any earlier
// point of the march, and is sure only where the sum keeps that ulp to the
// block's end; nothing where the sum may still be 0.
TEST(SumGuess, TheUlpOfTheSumAtABlocksStartFromAnEarlierPoint)
{
    struct guess_case {
        extended lower, step;
        std::size_t from, start, block;  // trapezoids from lower
        const char* what;
    };
    const guess_case cases[] = {
        {-4.0_x, 1e-3_x, 0, 100, 64, "the left side, from the march's start"},
        {-4.0_x, 1e-3_x, 3990, 4010, 64, "from just below 0 to just above it"},
        {-4.0_x, 1e-3_x, 3000, 5000, 256, "from well below 0 to well above it"},
        {-4.0_x, 1e-3_x, 4500, 4600, 64, "the right side"},
        {-4.0_x, 1e-3_x, 0, 7000, 64, "the whole march, from -4 to 3"},
        {-38.5_x, 1e-4_x, 0, 5000, 256, "densities in the double's subnormal range"},
        {-36.0_x, 1e-4_x, 100, 9000, 512, "the left tail, the sum growing a binade a step"},
        {30.0_x, 1e-3_x, 0, 4000, 64, "the right tail, the sum barely moving"},
        {-1.0_x, 0.25_x, 0, 4, 2, "a coarse step"},
    };
    for (const auto& c : cases) {
        const marched m = march_literally({.lower = c.lower, .step = c.step}, c.start + c.block);
        std::ostringstream what;
        what << c.what << " (from " << m.x[c.from] << ", block at " << m.x[c.start] << ")";
        const auto guess =
            guess_sum(m.x[c.from], m.sum[c.from], m.x[c.start], m.x[c.start + c.block], c.step);
        ASSERT_TRUE(guess.has_value()) << what.str();
        EXPECT_EQ(guess->ulp_exponent, ulp_exponent(m.sum[c.start])) << what.str();
        if (guess->sure) {
            EXPECT_EQ(ulp_exponent(m.sum[c.start + c.block]), guess->ulp_exponent) << what.str();
        }
        // An estimate twice as large: one binade up, as sure as before.
        const auto doubled = guess_sum(m.x[c.from], m.sum[c.from], m.x[c.start],
                                       m.x[c.start + c.block], c.step, 2.0);
        ASSERT_TRUE(doubled.has_value()) << what.str();
        EXPECT_EQ(doubled->ulp_exponent, guess->ulp_exponent + 1) << what.str();
        EXPECT_EQ(doubled->sure, guess->sure) << what.str();
    }
    // Random marches, coarse steps among them: a sure guess is right at
    // both ends of its block, and many are sure.
    random_values random(20261224);
    int sure = 0;
    constexpr int marches = 1000;
    for (int i = 0; i < marches; ++i) {
        // Every other one where the densities are the double's subnormals.
        const extended lower =
            i % 2 == 0 ? random.uniform(-9.0_x, 6.0_x) : random.uniform(-39.5_x, -37.0_x);
        const extended step = random.log_uniform(1e-3_x, 0.5_x);
        const auto from = static_cast<std::size_t>(random.integer(0, 40));
        const auto start = from + static_cast<std::size_t>(random.integer(0, 2000));
        const auto block = static_cast<std::size_t>(random.integer(1, 600));
        const marched m = march_literally({.lower = lower, .step = step}, start + block);
        const auto guess = guess_sum(m.x[from], m.sum[from], m.x[start], m.x[start + block], step);
        if (!guess || !guess->sure) {
            continue;
        }
        ++sure;
        std::ostringstream what;
        what.precision(21);
        what << "from " << m.x[from] << " by " << step << ", block at " << m.x[start] << " of "
             << block;
        ASSERT_EQ(ulp_exponent(m.sum[start]), guess->ulp_exponent) << what.str();
        ASSERT_EQ(ulp_exponent(m.sum[start + block]), guess->ulp_exponent) << what.str();
    }
    EXPECT_GT(sure, marches / 10) << "sure guesses";

    // Where the sum may still be 0 or too small to leap: no guess.
    const marched tail = march_literally({.lower = -45.0_x, .step = 1e-2_x}, 100);
    EXPECT_FALSE(guess_sum(tail.x[0], tail.sum[0], tail.x[50], tail.x[100], 1e-2_x).has_value());
    EXPECT_FALSE(guess_sum(-4.0_x, 0.0_x, -4.0_x, -3.9_x, 1e-3_x, 0.0).has_value())
        << "a scale of 0: no guess at all";
}

}  // namespace

// The functions every part of the program gets from the number type, the
// same for the x87's long double and the software format.
#include <gtest/gtest.h>

#include <limits>

#include "number/extended.hpp"
#include "support/values.hpp"

namespace {

TEST(Extended, NextBelowIsTheLargestValueBelow)
{
    const extended least = ext::ldexp(1.0_x, -16445);  // the least subnormal
    // 2^-16382: from here down to zero the values lie 2^-16445 apart, the size of least.
    const extended least_normal = ext::ldexp(1.0_x, -16382);
    const extended max = std::numeric_limits<extended>::max();
    const extended infinity = std::numeric_limits<extended>::infinity();
    struct below_case {
        extended x, below;
        const char* what;
    };
    // The step to the next value depends on the binade: 2^-63 from 1 up to 2, 2^-64 just below 1.
    // The least normal binade has the same step as the subnormals, so 2 * least_normal goes down
    // by least, not by twice as much.
    const below_case cases[] = {
        {1.5_x, 1.5_x - 0x1p-63_x, "within a binade"},
        {1.0_x, 1.0_x - 0x1p-64_x, "from a binade's bottom to the finer grid below"},
        {least_normal, least_normal - least, "into the subnormals"},
        {2 * least_normal, 2 * least_normal - least,
         "from the next binade's bottom into the least normal one, on the subnormals' grid"},
        {least, 0.0_x, "the least subnormal, to zero"},
        {0.0_x, -least, "zero, to the negative least subnormal"},
        {-0.0_x, -least, "negative zero too"},
        {-1.0_x, -(1.0_x + 0x1p-63_x), "a negative value, away from zero"},
        {-(2.0_x - 0x1p-63_x), -2.0_x, "into the next binade, away from zero"},
        {-(least_normal - least), -least_normal, "out of the subnormals, negative"},
        {-max, -infinity, "past the largest"},
        {infinity, max, "infinity, to the largest value"},
        {-infinity, -infinity, "nothing below minus infinity"},
    };
    for (const auto& c : cases) {
        // Compared by bits, since == takes 0 and -0 as equal and the step down from least must
        // give the positive zero.
        EXPECT_TRUE(same_bits(ext::next_below(c.x), c.below)) << c.what;
    }
    // NaN stands apart from the table, as any NaN will do as the result.
    EXPECT_TRUE(ext::isnan(ext::next_below(std::numeric_limits<extended>::quiet_NaN())));
}

TEST(Extended, NormalMeansNeitherZeroNorSubnormalNorSpecial)
{
    struct normal_case {
        extended x;
        bool normal;
        const char* what;
    };
    // 2^-16382 and 2^-16383 stand on either side of the boundary; the negative one shows that the
    // sign does not matter.
    const normal_case cases[] = {
        {1.0_x, true, "one"},
        {-ext::ldexp(1.0_x, -16382), true, "the least normal, negative"},
        {ext::ldexp(1.0_x, -16383), false, "a subnormal"},
        {0.0_x, false, "zero"},
        {std::numeric_limits<extended>::infinity(), false, "infinity"},
        {std::numeric_limits<extended>::quiet_NaN(), false, "NaN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ext::isnormal(c.x), c.normal) << c.what;
    }
}

}  // namespace

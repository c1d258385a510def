// A batch's areas as take_areas hands them over, against trapezoid_area and
// density_from_power one trapezoid after another: batches that the software
// format's common case takes, and batches at and past the edges of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "march/batch_loops.hpp"
#include "march/density.hpp"
#include "support/random_values.hpp"
#include "support/values.hpp"

namespace {

struct area_list {
    std::vector<extended>* areas;
    void take(extended area) { areas->push_back(area); }
};

bool same_bits(extended a, extended b)
{
    const soft::extended x = ext::to_soft(a);
    const soft::extended y = ext::to_soft(b);
    return x.significand() == y.significand() && x.sign_exponent() == y.sign_exponent();
}

// What a batch starts from besides its powers.
struct batch_start {
    extended height;
    extended step;
};

// Where take_areas and the trapezoids one by one part; empty where they agree.
std::string difference(const std::vector<double>& powers, const batch_start& start)
{
    const extended height = start.height;
    const extended step = start.step;
    std::vector<extended> got;
    area_list into{&got};
    extended got_height = height;
    take_areas(powers.data(), static_cast<std::uint32_t>(powers.size()), step, got_height, into);
    extended left = height;
    for (std::size_t i = 0; i < powers.size(); ++i) {
        const extended right = density_from_power(powers[i]);
        const extended want = trapezoid_area(left, right, step);
        if (i >= got.size() || !same_bits(got[i], want)) {
            return "area " + std::to_string(i);
        }
        left = right;
    }
    if (got.size() != powers.size()) {
        return "too many areas";
    }
    return same_bits(got_height, left) ? "" : "the last height";
}

std::vector<double> march_powers(double from, double step)
{
    std::vector<double> powers;
    for (std::uint32_t i = 1; i <= batch; ++i) {
        powers.push_back(std::pow(density_base, density_exponent_at(from + i * step)));
    }
    return powers;
}

std::vector<double> with(std::vector<double> powers, std::size_t at, double power)
{
    powers[at] = power;
    return powers;
}

TEST(BatchLoops, TheAreasAreTheTrapezoidsOneAfterAnother)
{
    const std::vector<double> powers = march_powers(-4.0, 0.01);
    const extended height = evaluate_point(-4.0_x);
    // The least power, a normal double, and a tiny first height: the half
    // of the first sum is about 2^-1025, the least the common case meets.
    const std::vector<double> least(3, 0x1p-1022);
    const extended tiny = density_from_power(0x1p-1070);
    const extended max = std::numeric_limits<extended>::max();
    const extended nan = std::numeric_limits<extended>::quiet_NaN();
    const extended least_normal_odd =
        ext::from_soft(soft::extended::from_bits((std::uint64_t{1} << 63) | 1, 1));
    struct batch_case {
        const char* what;
        std::vector<double> powers;
        extended height;
        extended step;
    };
    const batch_case cases[] = {
        {"a march's batch", powers, height, 0.01_x},
        {"a power of 1, the largest height", with(powers, 9, 1.0), height, 0.01_x},
        {"a power of 0 among them", with(powers, 7, 0.0), height, 0.01_x},
        {"a subnormal power among them", with(powers, 7, 0x1p-1060), height, 0.01_x},
        {"the last power subnormal", with(powers, batch - 1, 0x1p-1074), height, 0.01_x},
        {"a first height of 0", powers, 0.0_x, 0.01_x},
        {"a subnormal first height", powers, ext::ldexp(1.0_x, -16400), 0.01_x},
        {"a negative first height", powers, -height, 0.01_x},
        {"a first height not a number", powers, nan, 0.01_x},
        {"a negative step", powers, height, -0.01_x},
        {"the least powers, the least step the common case takes", least, tiny,
         ext::ldexp(1.0_x, -15357)},
        {"the least powers, a step below it: subnormal areas", least, tiny,
         ext::ldexp(1.0_x, -15358)},
        {"the largest step: areas that overflow", powers, height, max},
        {"a subnormal step", powers, height, ext::ldexp(1.0_x, -16400)},
        {"a step in the least normal binade, odd: its half rounds", powers, height,
         least_normal_odd},
        {"a first height there and a power of 0: the sum's half rounds", with(powers, 0, 0.0),
         least_normal_odd, 3.0_x},
        {"an infinite step", powers, height, std::numeric_limits<extended>::infinity()},
        {"a step not a number", powers, height, nan},
        {"no trapezoid", {}, height, 0.01_x},
        {"one trapezoid", {0.5}, height, 0.01_x},
    };
    for (const batch_case& c : cases) {
        EXPECT_EQ(difference(c.powers, {.height = c.height, .step = c.step}), "") << c.what;
    }
}

// Random powers of every normal size and steps of every size, with carries,
// ties and binades crossed at random.
TEST(BatchLoops, RandomBatchesAreTheTrapezoidsOneAfterAnother)
{
    random_values random(0xba7c4);
    for (int round = 0; round < 2000; ++round) {
        std::vector<double> powers(1 + random.integer(0, batch - 1));
        for (double& p : powers) {
            p = static_cast<double>(random.log_uniform(0x1p-1022_x, 1.0_x));
        }
        const extended height = density_from_power(static_cast<double>(random.uniform(0, 1)));
        const extended step = random.log_uniform(0x1p-15400_x, 0x1p16000_x);
        ASSERT_EQ(difference(powers, {.height = height, .step = step}), "") << "round " << round;
    }
}

}  // namespace

// Random extended values, made by the format's own arithmetic from
// mt19937_64's numbers, so that a seed gives the same values everywhere.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "number/extended.hpp"

class random_values {
public:
    explicit random_values(std::uint64_t seed) : engine_(seed) {}

    // In [low, high), with all 64 bits of the fraction random.
    extended uniform(extended low, extended high)
    {
        const extended fraction = ext::ldexp(extended(engine_()), -64);
        return low + (high - low) * fraction;
    }
    // Spread evenly over the orders of magnitude from low to high (> 0),
    // which may lie far beyond the range of a double.
    extended log_uniform(extended low, extended high)
    {
        const double t =
            std::uniform_real_distribution<double>(log2_of(low), log2_of(high))(engine_);
        const double whole = std::floor(t);
        return ext::ldexp(extended(std::exp2(t - whole)), static_cast<int>(whole));
    }
    std::uint64_t integer(std::uint64_t low, std::uint64_t high)
    {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(engine_);
    }
    std::uint64_t bits() { return engine_(); }

private:
    static double log2_of(extended x)
    {
        int e = 0;
        const extended fraction = ext::frexp(x, &e);
        return std::log2(static_cast<double>(fraction)) + e;
    }

    std::mt19937_64 engine_;
};

// The integrand: the standard normal density as this program computes it, in
// 80-bit extended precision.
#pragma once

#include <cmath>

#include "number/extended.hpp"

// From this distance from 0 on, evaluate_point is exactly 0: the double power
// underflows (it already does beyond about 38.61).
constexpr extended density_vanishes_at{40.0};

// 0.39894228040148305 * 2.71828^(-x*x/2): x rounded to double, squared there,
// halved in extended precision and rounded back, raised by the platform's
// double-precision pow, and multiplied by the coefficient in extended
// precision. Inline, so that the march's loops keep their values in
// registers across it.
inline extended evaluate_point(extended x)
{
    constexpr double base = 2.71828;
    constexpr double coefficient = 0.39894228040148305;  // widened from double, on purpose

    // The square as pow(d, 2.0) gives it once the compiler has folded the
    // call, as g++ and clang do: d * d, rounded once. Written so, it is the
    // same in every build: glibc's pow at run time misses the last bit for
    // about 1 argument in 1,200, and an unoptimised build would call it.
    const auto d = static_cast<double>(x);
    const double square = d * d;
    const auto exponent = static_cast<double>(extended(square) / extended(-2.0));
    const double power = std::pow(base, exponent);
    return extended(power) * extended(coefficient);
}

// The integrand: the standard normal density as this program computes it, in
// 80-bit extended precision.
#pragma once

#include <cmath>

#include "number/extended.hpp"

// 2.71828 for e, and the coefficient, widened from double on purpose.
constexpr double density_base = 2.71828;
constexpr double density_coefficient = 0.39894228040148305;

// From this distance from 0 on, evaluate_point is exactly 0, 38.6061...: the
// least double d whose exponent t = -RN(d * d) / 2 puts the exact base^t
// below 0.46 * 2^-1074, where the library's pow, within 0.54 ulp of it, has
// no double to return but 0 (batch_power_constants.py works it out; the
// density's tests prove it). A farther position, of either sign, rounds to a
// double at least as far out, whose exponent is no larger.
constexpr extended density_vanishes_at{0x1.34d96100c3a7dp+5};

// The exponent of the density's power at a position rounded to double, d:
// d squared there, halved in extended precision and rounded back. The square
// as pow(d, 2.0) gives it once the compiler has folded the call, as g++ and
// clang do: d * d, rounded once. Written so, it is the same in every build:
// glibc's pow at run time misses the last bit for about 1 argument in 1,200,
// and an unoptimised build would call it.
//
// And so it is worked out in double alone: (d * d) * -0.5 is that exponent
// bit for bit. The halving of the square s in extended precision is exact
// (its range holds half of every double, the least subnormal's too), so the
// rounding back to double rounds the exact -s / 2 once, to nearest even; the
// double multiplication rounds the same exact value once, to the same double,
// where it is subnormal too (no build here flushes subnormals to zero). An
// infinite square gives -inf either way, and a NaN one (never a position's)
// keeps its bits, as the extended division kept them. The density's tests
// compare the two on every kind of square.
inline double density_exponent_at(double d) { return (d * d) * -0.5; }

// The same at x, rounded to double first.
inline double density_exponent(extended x) { return density_exponent_at(static_cast<double>(x)); }

// The density from its power: the power times the coefficient, in extended
// precision.
inline extended density_from_power(double power)
{
    return extended(power) * extended(density_coefficient);
}

// 0.39894228040148305 * 2.71828^(-x*x/2), with the platform's double pow:
// the density at one position, the definition that the march's batches
// (batch_power.hpp) give bit for bit. Inline, so that loops keep their
// values in registers across it.
inline extended evaluate_point(extended x)
{
    return density_from_power(std::pow(density_base, density_exponent(x)));
}

// The density's power for many exponents at once: for each exponent t, the
// double that std::pow(density_base, t) returns, bit for bit, in a fraction
// of its time.
//
// Method: base^t = 2^k * 2^(j/256) * e^r from t ln(base) in double-double,
// a table and a polynomial, all in doubles and fused multiply-adds, with a
// relative error below 2^-68 before rounding. Where the approximation lies
// within 0.45898 ulp of the double it rounds to, the exact value lies within
// 0.4590 ulp of that double and every other double at least 0.5410 ulp away;
// glibc's pow, by the bound its source states, lies within 0.54 ulp of the
// exact value, so that double is the library's result (batch_power.cpp has
// the proof, its margin and what guards it). Everything else, about 8 % of
// exponents (those whose exact power lies near a midpoint between two
// doubles, a result next to a power of two, |t| beyond 708 where the result
// may leave the normal range, NaN and infinity), is handed to std::pow.
// Limits: the proof needs glibc's bound, so with another C library (decided
// at build time) every power is std::pow's; so too on an x86-64 CPU without
// FMA, where the approximation would cost more than pow.
#pragma once

#include <cstddef>

// The ways a batch can be raised: std::pow itself, or the approximation in
// plain C++ (every platform; fast where std::fma is an instruction), and on
// x86-64 the same compiled for FMA, AVX2 with FMA, and AVX-512.
enum class power_path { library, portable, scalar_fma, avx2, avx512 };

// powers[i] = std::pow(density_base, exponents[i]) for every i < count, bit
// for bit, on the fastest path of chosen_power_path(). The arrays must not
// overlap.
void raise_density_base(const double* exponents, double* powers, std::size_t count);

// The path raise_density_base takes here, chosen once: AVX-512, else AVX2,
// else FMA on x86-64; the portable one where std::fma is an instruction;
// the library's without glibc or without an FMA.
power_path chosen_power_path();

// Whether this build and CPU can take a path: the library's always, the
// others only with glibc and, on x86-64, the instructions they use.
bool power_path_offered(power_path path);

// Not the interface: for tests and benchmarks.
namespace for_tests {

// A short name ("avx2"), and the batch raised on a given path, std::pow throughout for one not
// offered. Returns how many of the powers it handed to std::pow.
const char* power_path_name(power_path path);
std::size_t raise_density_base_on(power_path path, const double* exponents, double* powers,
                                  std::size_t count);

// The approximation of one power before rounding, as the portable path has
// it: base^t ~ (high + low) * 2^scale, high = RN(high + low), with a relative
// error below 2^-68 for |t| <= 708 (scale is meaningless beyond). `certain`
// when high * 2^scale is provably std::pow's result.
struct power_approximation {
    double high = 0.0;
    double low = 0.0;
    int scale = 0;
    bool certain = false;
};
power_approximation approximate_density_power(double exponent);

}  // namespace for_tests

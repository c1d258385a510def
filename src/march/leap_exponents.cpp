#include "march/leap_exponents.hpp"

#include <bit>
#include <cmath>

#include "march/density.hpp"

namespace {

// x rounded once to a double: the high half exactly, as 2^84 + hi * 2^32,
// less 2^84 + 2^52 (exact: hi * 2^32 - 2^52 needs 33 bits), plus the low
// half as 2^52 + lo; only the last addition rounds. Unlike the conversion of
// an unsigned integer, no branch on the top bit: the loop takes vector lanes.
inline double rounded_once(std::uint64_t x)
{
    const double high = std::bit_cast<double>(0x4530'0000'0000'0000U | (x >> 32)) - 0x1.00000001p84;
    const double low = std::bit_cast<double>(0x4330'0000'0000'0000U | (x & 0xffff'ffffU));
    return high + low;
}

// Leaps whose scale 2^(e - 64) is a double, subnormal from e = -958 down, and
// whose doubles, at least 2^(e - 1), are normal: scaling them is exact.
constexpr int least_exponent = -1010;
constexpr int largest_exponent = 1000;

// The exponents at the positions after first + 1, ... of the leap's
// additions, their doubles X_k * 2^(e - 64): one loop, which the compiler
// gives as many lanes as the instructions allow.
template <int>
inline void scaled_exponents(const binade_leap& leap, std::uint64_t first, std::uint32_t count,
                             double* exponents)
{
    const double scale = std::ldexp(1.0, leap.exponent - 64);
    const std::uint64_t increment = leap.up ? leap.increment : 0 - leap.increment;
    std::uint64_t units = leap_units(leap, first);
    for (std::uint32_t i = 0; i < count; ++i) {
        units += increment;
        exponents[i] = density_exponent_at(rounded_once(units) * scale);
    }
}

using exponents_loop = void (*)(const binade_leap&, std::uint64_t, std::uint32_t, double*);

#if defined(__x86_64__)
// Four lanes where the CPU has them (the rounding needs no more than AVX2's
// integer and double lanes); everything else stays baseline x86-64.
__attribute__((target("avx2"))) void exponents_avx2(const binade_leap& leap, std::uint64_t first,
                                                    std::uint32_t count, double* exponents)
{
    scaled_exponents<2>(leap, first, count, exponents);
}
#endif

void exponents_baseline(const binade_leap& leap, std::uint64_t first, std::uint32_t count,
                        double* exponents)
{
    scaled_exponents<0>(leap, first, count, exponents);
}

exponents_loop chosen_loop()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return exponents_avx2;
    }
#endif
    return exponents_baseline;
}

}  // namespace

void leap_exponents(const binade_leap& leap, std::uint64_t first, std::uint32_t count,
                    double* exponents)
{
    if (leap.exponent < least_exponent || leap.exponent > largest_exponent) {
        for (std::uint32_t i = 0; i < count; ++i) {
            exponents[i] = density_exponent(leap_position(leap, first + i + 1));
        }
        return;
    }
    static const exponents_loop loop = chosen_loop();
    loop(leap, first, count, exponents);
}

// The exact power of the density's base, as a reference for the batch power
// and the density's zero: base^t in binary128 (113 bits), from series alone,
// with a relative error below 2^-100 for |t| < 1100; far below both the
// 2^-68 the batch power's proof needs and any gap a test measures.
#pragma once

#include <cmath>

#include "march/density.hpp"

#if __LDBL_MANT_DIG__ == 113
using quad = long double;  // aarch64, riscv64
#else
__extension__ typedef __float128 quad;  // x86-64: g++ and clang in software
#endif

// 2^k exactly, for k from -2148 to 2046.
inline quad quad_power_of_two(int k)
{
    return quad(std::ldexp(1.0, k / 2)) * quad(std::ldexp(1.0, k - k / 2));
}

// ln(x) for x in [1, 2): 2 atanh(z) = 2 (z + z^3/3 + ...) with z = (x-1)/(x+1)
// below 1/3, so that 40 terms reach 2^-126.
inline quad quad_log_of_mantissa(quad x)
{
    const quad z = (x - 1) / (x + 1);
    const quad z2 = z * z;
    quad power = z;
    quad sum = 0;
    for (int k = 1; k < 80; k += 2) {
        sum += power / k;
        power *= z2;
    }
    return 2 * sum;
}

inline quad quad_ln2()
{
    // 2 atanh(1/3), 70 terms.
    const quad z = quad(1) / 3;
    quad power = z;
    quad sum = 0;
    for (int k = 1; k < 140; k += 2) {
        sum += power / k;
        power *= z * z;
    }
    return 2 * sum;
}

// ln(base) = ln(2) + ln(base / 2), base / 2 = 1.35914.
inline quad quad_ln_base() { return quad_ln2() + quad_log_of_mantissa(quad(density_base) / 2); }

// e^y for |y| < 1100: e^r 2^k with r = y - k ln 2, |r| <= 0.35, by Taylor's
// series to 2^-130, the reciprocals of the factorials worked out once.
inline quad quad_exp(quad y)
{
    constexpr int terms = 30;
    struct constants {
        quad ln2 = quad_ln2();
        quad reciprocal[terms] = {};
        constants()
        {
            reciprocal[0] = 1;
            for (int n = 1; n < terms; ++n) {
                reciprocal[n] = reciprocal[n - 1] / n;
            }
        }
    };
    static const constants c;
    const quad ratio = y / c.ln2;
    const int k = static_cast<int>(ratio < 0 ? ratio - quad(0.5) : ratio + quad(0.5));
    const quad r = y - quad(k) * c.ln2;
    quad sum = c.reciprocal[terms - 1];
    for (int n = terms - 2; n >= 0; --n) {
        sum = sum * r + c.reciprocal[n];
    }
    return sum * quad_power_of_two(k);
}

// density_base^t.
inline quad exact_density_power(double t)
{
    static const quad ln_base = quad_ln_base();
    return quad_exp(quad(t) * ln_base);
}

// The density's exponents at the positions of a leap (march_basics.hpp), in
// doubles alone, without forming the extended positions.
//
// Method: the leap's position after k additions is +-X_k * 2^(e - 64), X_k a
// 64-bit integer. Its double, as the conversion of the extended value gives
// it, is X_k rounded once to 53 bits, nearest even, times 2^(e - 64): exact
// scaling wherever that double and the scale are normal, which the leaps
// here check. The sign does not change the square, and the exponent is
// density_exponent_at of that double (density.hpp). Elsewhere, below 2^-1011
// in magnitude or beyond 2^1000, each position is formed and converted.
#pragma once

#include <cstdint>

#include "march/march_basics.hpp"

// The exponents at the positions after first + 1, ..., first + count of the
// leap's additions (first + count <= its count), into exponents[0 .. count).
void leap_exponents(const binade_leap& leap, std::uint64_t first, std::uint32_t count,
                    double* exponents);

// A block of areas added to a running sum in one step, exactly as one
// addition after another would add them.
//
// The fact. A sum s > 0 in the binade [2^(e-1), 2^e) is S * u, with S an
// integer in [2^63, 2^64) and u = 2^(e-64) its ulp; below 2^-16381, where the
// grid is the same for subnormal sums and the least normal binade,
// u = 2^-16445 and 0 <= S < 2^64. For an area a >= 0 let t = a / u, exact
// since u is a power of two. While the exact sum S + t stays below 2^64, both
// of its neighbours lie on the grid of u, and the rounded sum RN(s + a) is
// (S + d) * u, where d rounds t to the nearest integer and, when t lies
// exactly halfway, is the neighbour that makes S + d even. So areas
// a_1 ... a_n add D = d_1 + ... + d_n ulps, each d_i depending on the sum only
// through u and, at an exact tie, the parity of S + d_1 + ... + d_(i-1): D
// worked out once for an even S and once for an odd S gives the sum after
// them, (S + D) * u, whenever S + D < 2^64 (every exact partial sum is then
// below S + D + 1/2 < 2^64). Otherwise, where the sum leaves its binade among
// the areas, or u is not the sum's ulp, they must be added one at a time.
#pragma once

#include <cstdint>

#include "number/extended.hpp"

// The ulps some areas add, for a running sum that is even or odd before them.
struct sum_units {
    std::uint64_t even = 0;
    std::uint64_t odd = 0;
    bool fits = true;  // both counted within the binade: a join may take them
};

// The exponent of the ulp of a sum > 0: u = 2^ulp_exponent(sum).
int ulp_exponent(extended sum);

// Whole ulps, in any order. Where no area is an exact tie, each d_i is the
// nearest integer to t_i alone, the same for every S of the binade; so D is a
// sum of integers fixed before any addition, and any order of adding them,
// vector lanes and several accumulators, gives it exactly. An area's bits
// give d_i directly: with m its significand and `apart` how many binades its
// exponent field lies below the sum's (a subnormal area's field 0 counts as
// 1, its scale), t = m / 2^apart, whole ulps m >> apart, the fraction's bits
// m << (64 - apart), a tie exactly when they are 1000...0. Each area of a
// batch is taken so only where it is positive or 0 and at least 8 binades
// below the sum (its d then at most 2^56, so that 128 of them never wrap 64
// bits); any tie, any other area, or S + D reaching 2^64 sends the batch to
// the serial count (the parity of S as it stands at each tie), and what
// that cannot take to the additions themselves.

// The ulps the areas add, counted on: for a sum of the binade whose ulp is
// 2^exponent that is even, or odd, before the first areas of `units`. fits
// once false stays false: a sum started at 2^63 or 2^63 + 1 ulps would have
// left the binade, or an area is not one this counts (negative, infinite or
// NaN).
void count_units(sum_units& units, int exponent, const extended* areas, std::uint32_t count);

// The sum after areas whose ulps were worked out for the ulp 2^exponent:
// (S + D) * u, when that is the sum's ulp and S + D < 2^64. False, and the
// sum untouched, otherwise: the areas must be added one at a time.
bool leap_sum(extended& sum, const sum_units& units, int exponent);

// The sum after areas[0 .. count), as the additions sum = area + sum, one
// after another, give it: as whole ulps above, where the sum is normal and
// positive; by those additions where that cannot be done.
extended add_areas(extended sum, const extended* areas, std::uint32_t count);

// The ways the ulps of a batch can be counted: in plain C++, and on x86-64
// with AVX2, four areas at a time.
enum class units_path { portable, avx2 };

// Not the interface: for tests.
namespace for_tests {

bool units_path_offered(units_path path);
const char* units_path_name(units_path path);
void count_units_on(units_path path, sum_units& units, int exponent, const extended* areas,
                    std::uint32_t count);
extended add_areas_on(units_path path, extended sum, const extended* areas, std::uint32_t count);

}  // namespace for_tests

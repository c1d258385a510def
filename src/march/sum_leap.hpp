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

// D by the format's own additions. Two sums of the binade with the same
// parity round every addition alike (their partial sums differ by an even
// number of ulps throughout), so sums that start at S = 2^63 (even) and
// 2^63 + 1 (odd) and take the areas as the march adds them end D ulps
// further on, for as long as they stay below 2^64 ulps. It costs an addition
// an area, as the march's own sum does, and needs the areas nowhere but in
// registers.
struct unit_sums {
    extended even;
    extended odd;
};

// The two sums to start from, for a sum whose ulp is 2^exponent.
unit_sums start_unit_sums(int exponent);

// An area (>= 0) added to both, as the march adds it to its sum.
inline void add_to_unit_sums(unit_sums& sums, extended area)
{
    sums.even = area + sums.even;
    sums.odd = area + sums.odd;
}

// The ulps the areas added to the sums from start_unit_sums(exponent) add;
// they fit where both sums stayed in the binade.
sum_units counted_units(const unit_sums& sums, int exponent);

// The sum after areas whose ulps were worked out for the ulp 2^exponent:
// (S + D) * u, when that is the sum's ulp and S + D < 2^64. False, and the
// sum untouched, otherwise: the areas must be added one at a time.
bool leap_sum(extended& sum, const sum_units& units, int exponent);

// The sum after areas[0 .. count), as the additions sum = area + sum, one
// after another, give it. In the software format by the fact above, as
// integers: S gains each area's d_i, rounded with the parity of S as it
// stands, where the sum is normal and positive and every area positive, 0
// or subnormal, for as long as S stays below 2^64; otherwise, or if it
// leaves its binade among them, by those additions. On the x87 by those
// additions: its own chain is quicker than reading the areas' bits.
extended add_areas(extended sum, const extended* areas, std::uint32_t count);

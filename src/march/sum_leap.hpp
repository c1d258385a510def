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

#if defined(NORMAL_AREA_X87)
// On the x87 an area's 80 bits cost as much to store (fstp m80) as to add
// to the sum, so the whole ulps come from the hardware's own rounding
// instead. The areas are computed with the step scaled by 2^(16 - exponent):
// multiplying by a power of two commutes with every rounding while nothing
// leaves the normal range, so each is 2^16 t exactly (one that would leave
// it is far below an ulp either way, and overflow gives infinity). fistp
// rounds it to a 64-bit integer r = RN(2^16 t), to nearest. Where t is not a
// tie, 2^16 t lies strictly between 2^16 d - 2^15 and 2^16 d + 2^15, so r lies
// between them too, or on one of them: d = (r + 2^15) >> 16 except there. A
// true tie gives r = 2^16 d + 2^15 exactly. So a batch whose r all have low
// bits other than 1000 0000 0000 0000 has D = the sum of those d, in any
// order, with no tie among its areas; the rest (about one batch in 500, a
// tie or a near one, or an area so large that 2^16 t reaches 2^63, which
// fistp gives as the negative "integer indefinite", as it gives NaN and
// negative areas) is taken from the areas themselves.
constexpr int rounding_guard_bits = 16;

// The step times 2^(16 - exponent), for the ulp 2^exponent; false where
// that is not a normal number.
bool rounding_step(extended step, int exponent, extended& scaled);

// Each area's r, in order.
struct ulp_rounder {
    std::int64_t* next;
    void take(extended scaled_area)
    {
        __asm__("fistpll %0" : "=m"(*next) : "t"(scaled_area) : "st");
        ++next;
    }
};

// D of at most 2^16 areas from their r; false where a tie may lie among
// them or an area is out of range.
bool rounded_units(const std::int64_t* rounded, std::uint32_t count, std::uint64_t& units);

// The sum, normal and positive with ulp 2^exponent, after areas whose r are
// given: (S + D) * u; false, the sum untouched, where rounded_units refuses
// or S + D reaches 2^64.
bool add_rounded_units(extended& sum, int exponent, const std::int64_t* rounded,
                       std::uint32_t count);

// units grown by areas whose r are given, as count_units would grow them;
// false, units untouched, where rounded_units refuses.
bool count_rounded_units(sum_units& units, const std::int64_t* rounded, std::uint32_t count);
#endif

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
#if defined(NORMAL_AREA_X87)
bool rounded_units_on(units_path path, const std::int64_t* rounded, std::uint32_t count,
                      std::uint64_t& units);
#endif

}  // namespace for_tests

// base^t for the density's base, t in [-708, 708]:
//   y = t ln(base) = y_high + y_low, error below 2^-96 (ln(base) to 2^-108);
//   n = round(y 256 / ln 2), r = y - n ln(2)/256 = r_high + r_low with
//   r_high exact (one FMA) and |r| < 0.00136, error below 2^-95;
//   base^t = 2^(n >> 8) * 2^((n & 255)/256) * e^r, the middle factor a
//   double-double from the table (error below 2^-100), e^r = 1 + r + q with
//   q = r^2 (1/2 + r/6 + ... + r^4/720) in doubles at the rounded r: its
//   truncation 2^-78.9, the rounding of r 2^-72.5, of q's evaluation 2^-71.4;
//   and the product assembled by exact sums and products into high + low with
//   high = RN(high + low), the roundings of the small terms below 2^-70.
// In all below 2^-68 of the value, while high's ulp is at least 2^-53 of it.
// high is certain when RN(high + 1.0894 low) = high, so that |low| < 0.45898
// ulp(high) and the exact value lies within 0.4590 ulp of high: every other
// double lies at least 0.5410 ulp from the exact value. A high at a power of two or just
// below one has a neighbour half an ulp away, and is never certain.
// The bound this rests on: glibc's manual promises its pow only within a few
// ulp; 0.54 ulp is the bound that glibc's source states for it. Against that
// the proof's margin is 0.001 ulp (0.5410 - 0.54); glibc's worst error seen
// on the march's exponents is 0.5104 ulp. Within 0.54 ulp glibc can return
// no double but high. What guards against a C library that breaks
// the bound: any library but glibc (decided at build time, proof_holds
// below) gets std::pow for every power; the batch power's tests
// (tests/march/batch_power_test.cpp) compare every path with std::pow bit
// for bit on the march's exponents and millions more; and PowBits
// (tests/march/pow_bits_test.cpp) fails where pow's own bits are not those
// the program's digits were made with.
// Every step is an IEEE operation rounded once (the build never contracts),
// so every path computes the same approximation but for the table's lookup.
#include "march/batch_power.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "march/density.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

static_assert(density_base == 2.71828, "the constants below are those of 2.71828");

using bits64 = std::uint64_t;

// From batch_power_constants.py: ln(base) to 2^-108, ln(2)/256 to 2^-116
// (whose high part has its last bit at 2^-61, so that n ln(2)/256 for
// |n| < 2^18 subtracts exactly), and 256/ln(2) rounded.
constexpr double ln_base_high = 0x1.ffffe96df507cp-1;
constexpr double ln_base_low = -0x1.24478f1c228a3p-56;
constexpr double unit_high = 0x1.62e42fefa39efp-9;
constexpr double unit_low = 0x1.abc9e3b39803fp-64;
constexpr double units_per_one = 0x1.71547652b82fep+8;
// Added to a product below 2^51 in magnitude, rounds it to an integer and
// keeps that integer in the low bits of the sum.
constexpr double shifter = 0x1.8p52;
// Beyond this the result may leave the normal doubles, where ulps shrink.
constexpr double widest_exponent = 708.0;
// RN(high + low * 1.0894) = high only when |low| <= (1/2) ulp / 1.0894
// (less the rounding of the product), below 0.45898 ulp.
constexpr double certainty_factor = 1.0894;
// Mantissa bits but the last: 0 for high + 1 exactly when high is a power of
// two or the double below one.
constexpr bits64 inner_mantissa = 0x000ffffffffffffe;

struct double_double {
    double high;
    double low;
};

// For the table, at compile time, where there is no FMA: exact sums and
// Dekker's exact product.
constexpr double_double quick_two_sum(double a, double b)  // |a| >= |b|
{
    const double sum = a + b;
    return {sum, (a - sum) + b};
}
constexpr double_double two_product(double a, double b)
{
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double a_split = splitter * a;
    const double a_high = a_split - (a_split - a);
    const double a_low = a - a_high;
    const double b_split = splitter * b;
    const double b_high = b_split - (b_split - b);
    const double b_low = b - b_high;
    const double product = a * b;
    return {product,
            (((a_high * b_high - product) + a_high * b_low) + a_low * b_high) + a_low * b_low};
}
constexpr double_double times(double_double a, double_double b)
{
    const double_double product = two_product(a.high, b.high);
    return quick_two_sum(product.high, product.low + (a.high * b.low + a.low * b.high));
}

// 2^(2^i/256) for i < 8, to 2^-106, from batch_power_constants.py.
constexpr double_double roots[8] = {
    {0x1.00b1afa5abcbfp+0, -0x1.4f6b2a7609f71p-55}, {0x1.0163da9fb3335p+0, 0x1.b61299ab8cdb7p-54},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56}, {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},  {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},  {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54}};

// 2^(j/256) as a product of the roots of j's bits, each product's error
// below 2^-104: pairs of high and low for loads of both at once, and for
// lookups in registers 2^(16 i/256) and 2^(i/256), i < 16, whose product
// is 2^(j/256) for j = 16 i_1 + i_2.
struct power_table {
    alignas(64) double pair[256][2];
    alignas(64) double coarse_high[16];
    alignas(64) double coarse_low[16];
    alignas(64) double fine_high[16];
    alignas(64) double fine_low[16];
};
constexpr power_table make_power_table()
{
    power_table table{};
    for (unsigned j = 0; j < 256; ++j) {
        double_double value{1.0, 0.0};
        for (unsigned i = 0; i < 8; ++i) {
            if (((j >> i) & 1U) != 0) {
                value = times(value, roots[i]);
            }
        }
        table.pair[j][0] = value.high;
        table.pair[j][1] = value.low;
    }
    for (std::size_t i = 0; i < 16; ++i) {
        table.coarse_high[i] = table.pair[16 * i][0];
        table.coarse_low[i] = table.pair[16 * i][1];
        table.fine_high[i] = table.pair[i][0];
        table.fine_low[i] = table.pair[i][1];
    }
    return table;
}
constexpr power_table table = make_power_table();

// The lanes of a group of four whose bit is set in a mask, as 16-bit fields,
// and how many: for a list of the uncertain ones without a branch.
struct lane_lists {
    bits64 lanes[16];
    unsigned char count[16];
};
constexpr lane_lists make_lane_lists()
{
    lane_lists lists{};
    for (unsigned mask = 0; mask < 16; ++mask) {
        for (unsigned lane = 0; lane < 4; ++lane) {
            if (((mask >> lane) & 1U) != 0) {
                lists.lanes[mask] |= bits64{lane} << (16 * lists.count[mask]);
                ++lists.count[mask];
            }
        }
    }
    return lists;
}
constexpr lane_lists lane_list = make_lane_lists();

// One double at a time: the portable path, and the last few of every path.
namespace portable {

using lanes = double;
using bits = bits64;
constexpr std::size_t width = 1;

inline bits to_bits(lanes x) { return std::bit_cast<bits>(x); }
inline lanes to_lanes(bits x) { return std::bit_cast<lanes>(x); }
inline double fused(double a, double b, double c) { return std::fma(a, b, c); }
inline void lookup(bits64 n, double& high, double& low)
{
    high = table.pair[n & 255U][0];
    low = table.pair[n & 255U][1];
}
inline double magnitude(double x) { return std::fabs(x); }
inline unsigned certain_lanes(double t, double high, double low)
{
    const bool close = high + low * certainty_factor == high;
    const bool inner = ((to_bits(high) + 1) & inner_mantissa) != 0;
    const bool covered = magnitude(t) <= widest_exponent;
    return (close && inner && covered) || t == 0.0 ? 1U : 0U;
}

#include "march/batch_power_lanes.inc"  // this path's arithmetic

}  // namespace portable

#if defined(__x86_64__)

// The vector paths, each compiled for its instructions; everything the
// program runs elsewhere stays baseline x86-64.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

namespace avx2 {

using lanes = double __attribute__((vector_size(32)));
using bits = bits64 __attribute__((vector_size(32)));
constexpr std::size_t width = 4;

// Vector casts keep the bits.
inline bits to_bits(lanes x) { return bits(x); }
inline lanes to_lanes(bits x) { return lanes(x); }
inline lanes fused(lanes a, lanes b, lanes c)
{
    return lanes(_mm256_fmadd_pd(__m256d(a), __m256d(b), __m256d(c)));
}
// Four loads of a pair each: gathers are slower.
inline void lookup(bits n, lanes& high, lanes& low)
{
    const bits j = n & 255U;
    const __m256d lanes_0_2 = _mm256_insertf128_pd(
        _mm256_castpd128_pd256(_mm_load_pd(table.pair[j[0]])), _mm_load_pd(table.pair[j[2]]), 1);
    const __m256d lanes_1_3 = _mm256_insertf128_pd(
        _mm256_castpd128_pd256(_mm_load_pd(table.pair[j[1]])), _mm_load_pd(table.pair[j[3]]), 1);
    high = lanes(_mm256_unpacklo_pd(lanes_0_2, lanes_1_3));
    low = lanes(_mm256_unpackhi_pd(lanes_0_2, lanes_1_3));
}
inline lanes magnitude(lanes x) { return to_lanes(to_bits(x) & 0x7fffffffffffffffU); }
inline unsigned certain_lanes(lanes t, lanes high, lanes low)
{
    const auto close = high + low * certainty_factor == high;
    const auto inner = ((to_bits(high) + 1) & inner_mantissa) != 0;
    const auto covered = magnitude(t) <= widest_exponent;
    const auto zero = t == 0.0;
    return static_cast<unsigned>(_mm256_movemask_pd(__m256d((close & inner & covered) | zero)));
}

#include "march/batch_power_lanes.inc"  // this path's arithmetic

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx2,fma"))), \
                             apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx2,fma")
#endif

namespace avx512 {

using lanes = double __attribute__((vector_size(64)));
using bits = bits64 __attribute__((vector_size(64)));
constexpr std::size_t width = 8;

inline bits to_bits(lanes x) { return bits(x); }
inline lanes to_lanes(bits x) { return lanes(x); }
inline lanes fused(lanes a, lanes b, lanes c)
{
    return lanes(_mm512_fmadd_pd(__m512d(a), __m512d(b), __m512d(c)));
}
// sixteen[i & 15] for each lane, from two registers.
inline __m512d pick(const double* sixteen, bits i)
{
    return _mm512_permutex2var_pd(_mm512_load_pd(sixteen), __m512i(i), _mm512_load_pd(sixteen + 8));
}
// 2^(j/256) = 2^(16 i_1/256) 2^(i_2/256) by permutes, gathers being slower:
// the product exact less coarse.low fine.low, below 2^-104.
inline void lookup(bits n, lanes& high, lanes& low)
{
    const bits coarse = n >> 4;
    const auto a_high = lanes(pick(table.coarse_high, coarse));
    const auto a_low = lanes(pick(table.coarse_low, coarse));
    const auto b_high = lanes(pick(table.fine_high, n));
    const auto b_low = lanes(pick(table.fine_low, n));
    high = a_high * b_high;
    low = fused(a_high, b_low, fused(a_low, b_high, fused(a_high, b_high, -high)));
}
inline lanes magnitude(lanes x) { return to_lanes(to_bits(x) & 0x7fffffffffffffffU); }
// The same tests as the other paths', in mask registers.
inline unsigned certain_lanes(lanes t, lanes high, lanes low)
{
    __mmask8 certain =
        _mm512_cmp_pd_mask(__m512d(high + low * certainty_factor), __m512d(high), _CMP_EQ_OQ);
    certain = _mm512_mask_cmp_pd_mask(certain, __m512d(magnitude(t)),
                                      _mm512_set1_pd(widest_exponent), _CMP_LE_OQ);
    certain = _mm512_mask_test_epi64_mask(certain, __m512i(to_bits(high) + 1),
                                          _mm512_set1_epi64(std::int64_t{inner_mantissa}));
    certain |= _mm512_cmp_pd_mask(__m512d(t), _mm512_setzero_pd(), _CMP_EQ_OQ);
    return certain;
}

#include "march/batch_power_lanes.inc"  // this path's arithmetic

}  // namespace avx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

[[gnu::noinline]] std::size_t raise_with_library(const double* exponents, double* powers,
                                                 std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        powers[i] = std::pow(density_base, exponents[i]);
    }
    return count;
}

#if defined(__x86_64__)

// The portable code, with std::fma an instruction.
[[gnu::flatten]] __attribute__((target("fma"))) std::size_t raise_with_scalar_fma(
    const double* exponents, double* powers, std::size_t count)
{
    return portable::raise_all(exponents, powers, count);
}

#endif

// The proof needs glibc's bound; <cmath> has said by now whether it is there.
#if defined(__GLIBC__)
constexpr bool proof_holds = true;
#else
constexpr bool proof_holds = false;
#endif

using raise_function = std::size_t (*)(const double*, double*, std::size_t);

raise_function function_of(power_path path)
{
    if (!power_path_offered(path)) {
        return raise_with_library;
    }
    switch (path) {
        case power_path::library:
            return raise_with_library;
        case power_path::portable:
            return portable::raise_all;
#if defined(__x86_64__)
        case power_path::scalar_fma:
            return raise_with_scalar_fma;
        case power_path::avx2:
            return avx2::raise_all;
        case power_path::avx512:
            return avx512::raise_all;
#endif
        default:
            return raise_with_library;
    }
}

power_path choose_power_path()
{
    for (const power_path path : {power_path::avx512, power_path::avx2, power_path::scalar_fma}) {
        if (power_path_offered(path)) {
            return path;
        }
    }
#if defined(__FP_FAST_FMA)
    // std::fma is an instruction here.
    return proof_holds ? power_path::portable : power_path::library;
#else
    // A function call for every FMA, or a CPU without one: the library's pow
    // is faster.
    return power_path::library;
#endif
}

}  // namespace

bool power_path_offered(power_path path)
{
    switch (path) {
        case power_path::library:
            return true;
        case power_path::portable:
            return proof_holds;
#if defined(__x86_64__)
        // The instructions each path's target attribute lets the compiler use.
        case power_path::scalar_fma:
            __builtin_cpu_init();
            return proof_holds && __builtin_cpu_supports("fma");
        case power_path::avx2:
            __builtin_cpu_init();
            return proof_holds && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case power_path::avx512:
            __builtin_cpu_init();
            return proof_holds && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx2") &&
                   __builtin_cpu_supports("fma");
#endif
        default:
            return false;
    }
}

power_path chosen_power_path()
{
    static const power_path chosen = choose_power_path();
    return chosen;
}

const char* for_tests::power_path_name(power_path path)
{
    switch (path) {
        case power_path::library:
            return "library";
        case power_path::portable:
            return "portable";
        case power_path::scalar_fma:
            return "scalar_fma";
        case power_path::avx2:
            return "avx2";
        case power_path::avx512:
            return "avx512";
    }
    return "?";
}

void raise_density_base(const double* exponents, double* powers, std::size_t count)
{
    static const raise_function chosen = function_of(chosen_power_path());
    chosen(exponents, powers, count);
}

std::size_t for_tests::raise_density_base_on(power_path path, const double* exponents,
                                             double* powers, std::size_t count)
{
    return function_of(path)(exponents, powers, count);
}

for_tests::power_approximation for_tests::approximate_density_power(double exponent)
{
    const portable::approximation a = portable::approximate(exponent);
    const auto n =
        static_cast<std::int64_t>(portable::to_bits(a.shifted) - portable::to_bits(shifter));
    return {a.high, a.low, static_cast<int>(n >> 8),
            portable::certain_lanes(exponent, a.high, a.low) != 0};
}

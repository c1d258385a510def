#include "march/sum_leap.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int subnormal_ulp_exponent = -16445;

// The exponent field of the binade [2^63 u, 2^64 u) for the ulp u = 2^exponent.
constexpr int field_of_ulp(int exponent) { return exponent + 16446; }

constexpr unsigned top_field = 0x7ffe;  // that of the largest finite binade

// The areas' bits, as the format lays them out in both builds
// (ext::to_soft keeps them); a value from its bits the same way. The vector
// path loads them in place: the 64-bit significand, then the 16-bit word of
// sign and exponent field, in 16 bytes (on the x87 the last six are padding).
static_assert(sizeof(extended) == 16 && std::is_trivially_copyable_v<extended>);
inline soft::extended bits_of(extended x) { return ext::to_soft(x); }
inline extended from_bits(std::uint64_t significand, unsigned field)
{
    return ext::from_soft(
        soft::extended::from_bits(significand, static_cast<std::uint16_t>(field)));
}

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t half_ulp = std::uint64_t{1} << 63;

// The whole-ulp count of a batch (sum_leap.hpp): areas at least this many
// binades below the sum, at most this many areas at a time, so that no d
// exceeds 2^56 and their total stays below 2^64.
constexpr int nearest_apart = 8;
constexpr std::uint32_t chunk = 128;
static_assert(chunk < (1U << nearest_apart), "chunk * 2^(64 - nearest_apart) must stay below 2^64");

// The exponent field an area is scaled by: a subnormal's 0 counts as 1.
inline unsigned scale_field(unsigned word) { return word + (word == 0 ? 1U : 0U); }

// One area's d, for a sum in the binade `field`; `flagged` where it must go
// to the serial count.
inline std::uint64_t whole_units_of(soft::extended a, unsigned field, bool& flagged)
{
    const int apart = static_cast<int>(field) - static_cast<int>(scale_field(a.sign_exponent()));
    flagged |= apart < nearest_apart;  // negative, infinite or NaN areas too
    const unsigned shift = static_cast<unsigned>(std::clamp(apart, 1, 127));
    const u128 scaled = (static_cast<u128>(a.significand()) << 64) >> shift;
    const auto whole = static_cast<std::uint64_t>(scaled >> 64);
    const auto fraction = static_cast<std::uint64_t>(scaled);
    flagged |= fraction == half_ulp;
    return whole + (fraction > half_ulp ? 1U : 0U);
}

#if defined(NORMAL_AREA_X87)
constexpr std::uint64_t rounded_half = std::uint64_t{1} << (rounding_guard_bits - 1);
constexpr std::uint64_t rounded_low_bits = (std::uint64_t{1} << rounding_guard_bits) - 1;

// One area's d from its r (sum_leap.hpp); `flagged` gains a set bit where
// the area is out of range or may be a tie.
inline std::uint64_t units_of_rounded(std::int64_t rounded, std::uint64_t& flagged)
{
    const auto r = static_cast<std::uint64_t>(rounded);
    flagged |= (r >> 63) | static_cast<std::uint64_t>((r & rounded_low_bits) == rounded_half);
    return (r + rounded_half) >> rounding_guard_bits;
}

// D of at most 2^16 areas from their r (each d below 2^47); false where one
// is flagged.
using rounded_counter = bool (*)(const std::int64_t* rounded, std::uint32_t count,
                                 std::uint64_t& units);
#endif

// D of at most `chunk` areas; false where one is flagged.
using chunk_counter = bool (*)(unsigned field, const extended* areas, std::uint32_t count,
                               std::uint64_t& units);

namespace portable {

bool count_chunk(unsigned field, const extended* areas, std::uint32_t count, std::uint64_t& units)
{
    bool flagged = false;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        total += whole_units_of(bits_of(areas[i]), field, flagged);
    }
    units = total;
    return !flagged;
}

#if defined(NORMAL_AREA_X87)
bool rounded_chunk(const std::int64_t* rounded, std::uint32_t count, std::uint64_t& units)
{
    std::uint64_t flagged = 0;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        total += units_of_rounded(rounded[i], flagged);
    }
    units = total;
    return flagged == 0;
}
#endif

}  // namespace portable

#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2 {

// Four areas a step, from two 32-byte loads of two areas each: the
// significands and the words unpacked, lanes in the order 0 2 1 3, which a
// sum does not mind. Shifts by 64 or more give 0 (vpsrlvq, vpsllvq), so an
// area far below the sum adds 0 with no test; a negative `apart` is flagged.
bool count_chunk(unsigned field, const extended* areas, std::uint32_t count, std::uint64_t& units)
{
    const __m256i fields = _mm256_set1_epi64x(field);
    const __m256i word_mask = _mm256_set1_epi64x(0xffff);
    const __m256i half = _mm256_set1_epi64x(static_cast<long long>(half_ulp));
    const __m256i sixty_four = _mm256_set1_epi64x(64);
    const __m256i below_nearest = _mm256_set1_epi64x(nearest_apart);
    const __m256i zero = _mm256_setzero_si256();
    __m256i total = zero;
    __m256i flagged = zero;
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(areas + i));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(areas + i + 2));
        const __m256i significand = _mm256_unpacklo_epi64(first, second);
        const __m256i word = _mm256_and_si256(_mm256_unpackhi_epi64(first, second), word_mask);
        // Field 0 counts as 1: minus the all-ones of the comparison.
        const __m256i scale = _mm256_sub_epi64(word, _mm256_cmpeq_epi64(word, zero));
        const __m256i apart = _mm256_sub_epi64(fields, scale);
        flagged = _mm256_or_si256(flagged, _mm256_cmpgt_epi64(below_nearest, apart));
        const __m256i whole = _mm256_srlv_epi64(significand, apart);
        const __m256i fraction =
            _mm256_sllv_epi64(significand, _mm256_sub_epi64(sixty_four, apart));
        flagged = _mm256_or_si256(flagged, _mm256_cmpeq_epi64(fraction, half));
        // fraction > half, unsigned: fraction - half > 0 as a signed lane.
        const __m256i up = _mm256_cmpgt_epi64(_mm256_xor_si256(fraction, half), zero);
        total = _mm256_add_epi64(total, _mm256_sub_epi64(whole, up));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), total);
    bool flag = _mm256_testz_si256(flagged, flagged) == 0;
    std::uint64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < count; ++i) {
        sum += whole_units_of(bits_of(areas[i]), field, flag);
    }
    units = sum;
    return !flag;
}

#if defined(NORMAL_AREA_X87)
bool rounded_chunk(const std::int64_t* rounded, std::uint32_t count, std::uint64_t& units)
{
    const __m256i half = _mm256_set1_epi64x(static_cast<long long>(rounded_half));
    const __m256i low_bits = _mm256_set1_epi64x(static_cast<long long>(rounded_low_bits));
    __m256i total = _mm256_setzero_si256();
    __m256i ties = total;
    __m256i signs = total;
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rounded + i));
        signs = _mm256_or_si256(signs, r);
        ties = _mm256_or_si256(ties, _mm256_cmpeq_epi64(_mm256_and_si256(r, low_bits), half));
        total = _mm256_add_epi64(total,
                                 _mm256_srli_epi64(_mm256_add_epi64(r, half), rounding_guard_bits));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), total);
    std::uint64_t flagged =
        static_cast<std::uint64_t>(_mm256_movemask_pd(_mm256_castsi256_pd(signs)) != 0) |
        static_cast<std::uint64_t>(_mm256_testz_si256(ties, ties) == 0);
    std::uint64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < count; ++i) {
        sum += units_of_rounded(rounded[i], flagged);
    }
    units = sum;
    return flagged == 0;
}
#endif

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

chunk_counter counter_of(units_path path)
{
#if defined(__x86_64__)
    if (path == units_path::avx2 && for_tests::units_path_offered(path)) {
        return avx2::count_chunk;
    }
#endif
    (void)path;
    return portable::count_chunk;
}

units_path chosen_path()
{
    static const units_path chosen =
        for_tests::units_path_offered(units_path::avx2) ? units_path::avx2 : units_path::portable;
    return chosen;
}

// D of the areas for a sum in the binade `field`, where no area is flagged
// and D < 2^64.
bool whole_units(chunk_counter counter, unsigned field, const extended* areas, std::uint32_t count,
                 std::uint64_t& units)
{
    std::uint64_t total = 0;
    for (std::uint32_t done = 0; done < count; done += chunk) {
        std::uint64_t part = 0;
        if (!counter(field, areas + done, std::min(chunk, count - done), part) ||
            __builtin_add_overflow(total, part, &total)) {
            return false;
        }
    }
    units = total;
    return true;
}

// The sum's S after the areas, in its binade `field` (1 to top_field), one
// area at a time, each tie by the parity of S as it stands; false where the
// areas cannot be taken so (an area negative, infinite, NaN or as large as
// the binade, or S reaching 2^64).
bool add_as_ulps(std::uint64_t& sum_units, unsigned field, const extended* areas,
                 std::uint32_t count)
{
    std::uint64_t s = sum_units;
    bool out = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const soft::extended a = bits_of(areas[i]);
        // Negative, infinite or NaN areas, and areas as large as the
        // binade, wrap here: far above 127.
        const unsigned apart = field - scale_field(a.sign_exponent());
        out |= apart > field;
        // The area in ulps of the sum: the whole ones on top, the fraction
        // below, its lowest bit kept where more fall out (it is then below
        // half an ulp, never a tie).
        const u128 scaled =
            (static_cast<u128>(a.significand()) << 64) >> (apart < 127 ? apart : 127U);
        const auto whole = static_cast<std::uint64_t>(scaled >> 64);
        const auto fraction = static_cast<std::uint64_t>(scaled);
        std::uint64_t next = 0;
        out |= __builtin_add_overflow(s, whole, &next);
        // To nearest, a tie to the even S.
        const std::uint64_t up = static_cast<std::uint64_t>(fraction > half_ulp) |
                                 (static_cast<std::uint64_t>(fraction == half_ulp) & next);
        out |= __builtin_add_overflow(next, up & 1U, &s);
    }
    sum_units = s;
    return !out;
}

// S after the areas, within the binade: by whole ulps, else serially.
bool add_in_binade(chunk_counter counter, std::uint64_t& s, unsigned field, const extended* areas,
                   std::uint32_t count)
{
    std::uint64_t d = 0;
    if (whole_units(counter, field, areas, count, d)) {
        return !__builtin_add_overflow(s, d, &s);
    }
    return add_as_ulps(s, field, areas, count);
}

[[gnu::noinline]] extended add_one_by_one(extended sum, const extended* areas, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        sum = areas[i] + sum;
    }
    return sum;
}

extended add_areas_with(chunk_counter counter, extended sum, const extended* areas,
                        std::uint32_t count)
{
    const soft::extended s = bits_of(sum);
    const unsigned field = s.sign_exponent();  // 1 to top_field: positive and finite
    if (field >= 1 && field <= top_field && (s.significand() >> 63) != 0) {
        std::uint64_t units = s.significand();
        if (add_in_binade(counter, units, field, areas, count)) {
            return from_bits(units, field);
        }
    }
    return add_one_by_one(sum, areas, count);
}

// units grown by D for both parities, fits false where either sum reaches
// 2^64 ulps.
void grow_units(sum_units& units, std::uint64_t d)
{
    std::uint64_t even = half_ulp + units.even;
    std::uint64_t odd = half_ulp + 1 + units.odd;
    units.fits = !__builtin_add_overflow(even, d, &even) && !__builtin_add_overflow(odd, d, &odd);
    units.even = even - half_ulp;
    units.odd = odd - half_ulp - 1;
}

void count_units_with(chunk_counter counter, sum_units& units, int exponent, const extended* areas,
                      std::uint32_t count)
{
    const int field = field_of_ulp(exponent);
    if (!units.fits || field < 1 || field > static_cast<int>(top_field)) {
        units.fits = false;
        return;
    }
    const auto binade = static_cast<unsigned>(field);
    std::uint64_t d = 0;
    if (whole_units(counter, binade, areas, count, d)) {
        grow_units(units, d);
        return;
    }
    // The sums 2^63 + even and 2^63 + 1 + odd ulps, below 2^64 while they fit.
    std::uint64_t even = half_ulp + units.even;
    std::uint64_t odd = half_ulp + 1 + units.odd;
    units.fits = add_as_ulps(even, binade, areas, count) && add_as_ulps(odd, binade, areas, count);
    units.even = even - half_ulp;
    units.odd = odd - half_ulp - 1;
}

}  // namespace

#if defined(NORMAL_AREA_X87)

bool rounding_step(extended step, int exponent, extended& scaled)
{
    const int field = rounding_guard_bits - exponent + 16383;
    if (field < 1 || field > static_cast<int>(top_field)) {
        return false;
    }
    scaled = step * from_bits(half_ulp, static_cast<unsigned>(field));
    return std::isnormal(scaled) && scaled > 0.0L;
}

bool rounded_units(const std::int64_t* rounded, std::uint32_t count, std::uint64_t& units)
{
#if defined(__x86_64__)
    static const rounded_counter counter =
        chosen_path() == units_path::avx2 ? avx2::rounded_chunk : portable::rounded_chunk;
#else
    static const rounded_counter counter = portable::rounded_chunk;
#endif
    return counter(rounded, count, units);
}

bool add_rounded_units(extended& sum, int exponent, const std::int64_t* rounded,
                       std::uint32_t count)
{
    const soft::extended s = bits_of(sum);
    std::uint64_t d = 0;
    std::uint64_t units = 0;
    if (s.sign_exponent() > top_field ||
        static_cast<int>(s.sign_exponent()) != field_of_ulp(exponent) ||
        (s.significand() >> 63) == 0 || !rounded_units(rounded, count, d) ||
        __builtin_add_overflow(s.significand(), d, &units)) {
        return false;
    }
    sum = from_bits(units, static_cast<unsigned>(field_of_ulp(exponent)));
    return true;
}

bool count_rounded_units(sum_units& units, const std::int64_t* rounded, std::uint32_t count)
{
    std::uint64_t d = 0;
    if (!rounded_units(rounded, count, d)) {
        return false;
    }
    if (units.fits) {
        grow_units(units, d);
    }
    return true;
}

#endif

int ulp_exponent(extended sum)
{
    // A normal positive sum from its bits, the march's case once a batch: the
    // ulp of field F is 2^(F - 16383 - 63). Quicker than frexp, a library
    // call on the x87.
    const soft::extended bits = bits_of(sum);
    const unsigned field = bits.sign_exponent();  // with the sign bit: positive only
    if (field >= 1 && field <= top_field && (bits.significand() >> 63) != 0) {
        return static_cast<int>(field) - field_of_ulp(0);
    }
    int e = 0;
    ext::frexp(sum, &e);
    return std::max(e - 64, subnormal_ulp_exponent);
}

bool leap_sum(extended& sum, const sum_units& units, int exponent)
{
    if (!units.fits || !(sum > extended(0.0)) || !ext::isfinite(sum) ||
        ulp_exponent(sum) != exponent) {
        return false;
    }
    const auto s = static_cast<std::uint64_t>(ext::ldexp(sum, -exponent));  // exact
    const std::uint64_t d = s % 2 == 0 ? units.even : units.odd;
    if (d > ~s) {
        return false;  // S + D >= 2^64: the sum leaves its binade
    }
    sum = ext::ldexp(static_cast<extended>(s + d), exponent);
    return true;
}

void count_units(sum_units& units, int exponent, const extended* areas, std::uint32_t count)
{
    static const chunk_counter counter = counter_of(chosen_path());
    count_units_with(counter, units, exponent, areas, count);
}

extended add_areas(extended sum, const extended* areas, std::uint32_t count)
{
    static const chunk_counter counter = counter_of(chosen_path());
    return add_areas_with(counter, sum, areas, count);
}

bool for_tests::units_path_offered(units_path path)
{
    switch (path) {
        case units_path::portable:
            return true;
#if defined(__x86_64__)
        case units_path::avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
#endif
        default:
            return false;
    }
}

const char* for_tests::units_path_name(units_path path)
{
    return path == units_path::avx2 ? "avx2" : "portable";
}

void for_tests::count_units_on(units_path path, sum_units& units, int exponent,
                               const extended* areas, std::uint32_t count)
{
    count_units_with(counter_of(path), units, exponent, areas, count);
}

extended for_tests::add_areas_on(units_path path, extended sum, const extended* areas,
                                 std::uint32_t count)
{
    return add_areas_with(counter_of(path), sum, areas, count);
}

#if defined(NORMAL_AREA_X87)
bool for_tests::rounded_units_on(units_path path, const std::int64_t* rounded, std::uint32_t count,
                                 std::uint64_t& units)
{
#if defined(__x86_64__)
    if (path == units_path::avx2 && units_path_offered(path)) {
        return avx2::rounded_chunk(rounded, count, units);
    }
#endif
    return portable::rounded_chunk(rounded, count, units);
}
#endif

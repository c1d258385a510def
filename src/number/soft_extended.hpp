// The x87 double-extended format in software, bit for bit as the x87 computes
// it at its full 64-bit precision, for platforms whose long double is another
// format; on every platform, the type the decimal conversions are written for.
//
// Format: a 64-bit significand with an explicit integer bit, a 15-bit exponent
// (bias 16383) and a sign, laid out as the x87 stores them: the significand,
// then the sign-and-exponent word. Exponent field 0 holds zeros and subnormals
// (scaled as field 1, without the integer bit); field 0x7fff holds the
// infinities (significand 2^63) and the NaNs (bit 62 set when quiet).
//
// Rounding: every result that can round goes through round_pack, which takes
// the result as a 128-bit integer whose lowest bit is sticky (set when any
// non-zero bit was dropped below it), normalises it, shifts it into the
// subnormal range when it is that small (what falls out joins the sticky bit),
// and rounds once, to nearest with ties to even, at 64 bits; what rounds past
// the largest exponent is infinite. The march's own operations, a sum of two
// normal numbers of one sign and a product of two normal numbers that is not
// tiny, need at most one place of normalisation and no subnormal shift: they
// round in round_magnitude, the last step of round_pack alone, on the
// magnitude apart from its sign; soft::normal offers them alone to a caller
// that has made sure of their conditions for a batch of operations.
//
// Special cases first, in the x87's order: an operand the x87 rejects (an
// unnormal, a pseudo-infinity, a pseudo-NaN) or an invalid operation (inf -
// inf, 0 * inf, 0 / 0, inf / inf) gives the negative "indefinite" quiet NaN;
// otherwise a NaN operand is the result, quieted, and of two NaNs the one with
// the larger significand, the positive one when they tie. An exact zero sum is
// +0 unless both terms are -0. Pseudo-denormals are read as the x87 reads
// them (as field 1) and never produced.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace soft {

namespace detail {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

inline constexpr int bias = 16383;
inline constexpr unsigned max_field = 0x7fff;
inline constexpr std::uint16_t sign_bit = 0x8000;
inline constexpr std::uint64_t integer_bit = 0x8000'0000'0000'0000;
inline constexpr std::uint64_t quiet_bit = 0x4000'0000'0000'0000;

}  // namespace detail

class extended {
public:
    constexpr extended() = default;

    // Exact: every double is an extended value. Implicit, so that code written for this type and
    // for long double alike can say x * 0.5.
    constexpr extended(double value);  // NOLINT(google-explicit-constructor)
    // A long double would narrow to double on the way: say which bits are meant instead.
    extended(long double) = delete;

    // Exact, and implicit, so that code written for this type and for long double alike can
    // say 2 * x.
    constexpr extended(int value) : extended(static_cast<double>(value)) {}  // NOLINT

    // Exact for every 64-bit integer.
    template <std::signed_integral T>
    explicit extended(T value) : extended(from_integer(value < 0, magnitude(value)))
    {
    }
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) explicit extended(T value)
        : extended(from_integer(false, value))
    {
    }

    static constexpr extended from_bits(std::uint64_t significand, std::uint16_t sign_exponent)
    {
        extended x;
        x.significand_ = significand;
        x.sign_exponent_ = sign_exponent;
        return x;
    }
    constexpr std::uint64_t significand() const { return significand_; }
    constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }

    // Rounded to nearest, ties to even, into subnormal doubles and to inf beyond the largest; a
    // NaN keeps its sign and the top 51 bits of its payload, quieted.
    explicit operator double() const;

    // Truncated towards zero, as C++ converts; exact for values in range. NaNs and values out of
    // range give 0x8000000000000000, the x87's integer indefinite.
    template <std::integral T>
    requires(!std::same_as<T, bool>) explicit operator T() const
    {
        if constexpr (std::signed_integral<T>) {
            return static_cast<T>(to_int64());
        } else {
            return static_cast<T>(to_uint64());
        }
    }

private:
    template <std::signed_integral T>
    static constexpr std::uint64_t magnitude(T value)
    {
        const auto wide = static_cast<std::int64_t>(value);
        return wide < 0 ? 0 - static_cast<std::uint64_t>(wide) : static_cast<std::uint64_t>(wide);
    }
    static extended from_integer(bool negative, std::uint64_t magnitude);
    std::int64_t to_int64() const;
    std::uint64_t to_uint64() const;

    std::uint64_t significand_ = 0;
    std::uint16_t sign_exponent_ = 0;
};

namespace detail {

constexpr unsigned field_of(extended x) { return x.sign_exponent() & max_field; }
constexpr std::uint16_t sign_of(extended x)
{
    return static_cast<std::uint16_t>(x.sign_exponent() & sign_bit);
}
// Field 0 is scaled as field 1.
constexpr int exponent_of(unsigned field) { return static_cast<int>(field + (field == 0 ? 1 : 0)); }

// A normal number with its integer bit: the common case, taken inline.
constexpr bool ordinary(unsigned field, std::uint64_t significand)
{
    return field - 1 < max_field - 1 && (significand & integer_bit) != 0;
}

// A NaN, or an encoding that the x87 rejects as an operand.
constexpr bool not_a_number(extended x)
{
    const unsigned field = field_of(x);
    const std::uint64_t m = x.significand();
    return field == max_field ? m != integer_bit : field != 0 && (m & integer_bit) == 0;
}

constexpr extended infinity(std::uint16_t sign)
{
    return extended::from_bits(integer_bit, static_cast<std::uint16_t>(sign | max_field));
}

// value = r * 2^(exponent - bias - 127), r != 0, its lowest bit sticky; the sign is 0 or
// sign_bit. Normalises, shifts into the subnormal range, rounds to nearest even, overflows to
// infinity.
inline extended round_pack(std::uint16_t sign, int exponent, u128 r)
{
    const auto top = static_cast<std::uint64_t>(r >> 64);
    const int shift =
        top != 0 ? std::countl_zero(top) : 64 + std::countl_zero(static_cast<std::uint64_t>(r));
    r <<= shift;
    exponent -= shift;
    const bool tiny = exponent <= 0;
    if (tiny) [[unlikely]] {
        // Subnormal: shift right to field 1's scale, keeping what falls out as the sticky bit.
        const int right = 1 - exponent;
        r = right < 128 ? (r >> right) | static_cast<u128>((r << (128 - right)) != 0) : 1;
        exponent = 0;
    }
    const auto kept = static_cast<std::uint64_t>(r >> 64);
    const auto rest = static_cast<std::uint64_t>(r);
    std::uint64_t hi = kept + static_cast<std::uint64_t>(rest > integer_bit ||
                                                         (rest == integer_bit && (kept & 1) != 0));
    if (hi < kept) {
        // Carried out of the top: 2^64 is 2^63 at the next exponent.
        hi = integer_bit;
        ++exponent;
    } else if (tiny) {
        // Rounded up to the least normal, or not; or to zero.
        exponent = static_cast<int>(hi >> 63);
    }
    if (exponent >= static_cast<int>(max_field)) [[unlikely]] {
        return infinity(sign);
    }
    return extended::from_bits(hi,
                               static_cast<std::uint16_t>(sign | static_cast<unsigned>(exponent)));
}

// A normal number's magnitude, apart: its significand, the integer bit set, and its exponent
// field, 1 or more; past the largest field only as a rounding's result, which packing makes
// infinite.
struct magnitude {
    std::uint64_t significand;
    unsigned field;
};

// The common case's one rounding: kept (its integer bit set) with the bits below it in rest (the
// first of them at the top, a sticky bit at the bottom), at exponent field >= 1. Rounds to nearest
// even; a carry out of the top moves to the next field.
inline magnitude round_magnitude(unsigned field, std::uint64_t kept, std::uint64_t rest)
{
    // Up where rest is above half an ulp, or half with kept odd: then and only then does
    // rest + (2^63 - 1) + (kept & 1) carry out. Arithmetic rather than a branch: whether to round
    // up is as good as random, and a mispredicted branch costs more than the whole operation.
    std::uint64_t unused = 0;
    const auto up = static_cast<std::uint64_t>(
        __builtin_add_overflow(rest, (integer_bit - 1) + (kept & 1), &unused));
    std::uint64_t rounded = 0;
    const bool carry = __builtin_add_overflow(kept, up, &rounded);
    rounded |= carry ? integer_bit : 0;  // 2^64: 2^63 at the next field
    return {rounded, field + (carry ? 1U : 0U)};
}

// With its sign; past the largest field, infinite.
inline extended pack(std::uint16_t sign, magnitude m)
{
    if (m.field >= max_field) [[unlikely]] {
        return infinity(sign);
    }
    return extended::from_bits(m.significand, static_cast<std::uint16_t>(sign | m.field));
}

// |a| + |b| for normal a and b (the march's sums): a 64-bit guard word instead of a 128-bit sum,
// at most one place of normalisation, one rounding. Which is larger by a selection; the carry by
// a branch, which the march's sums of neighbouring heights take the same way for long runs (a
// selection there made the march slower).
inline magnitude add_magnitudes(magnitude a, magnitude b)
{
    const bool swap = a.field < b.field;
    const unsigned high_field = swap ? b.field : a.field;
    const unsigned apart = swap ? b.field - a.field : a.field - b.field;
    const std::uint64_t large = swap ? b.significand : a.significand;
    const std::uint64_t small = swap ? a.significand : b.significand;
    if (apart >= 64) [[unlikely]] {
        // small is at most half an ulp of large, exactly half only at 64 places with 2^63.
        return round_magnitude(high_field, large, apart == 64 ? small : 1);
    }
    // The bits of small below large's last, the first of them at the top (none 0 places apart).
    const std::uint64_t shifted = small >> apart;
    const std::uint64_t rest = apart == 0 ? 0 : small << ((64 - apart) & 63);
    std::uint64_t sum = 0;
    const bool carry = __builtin_add_overflow(large, shifted, &sum);
    // 2^64 + sum: one place to the right, the bit shifted out on top of rest (whose own last
    // bit, below 64 places apart, is 0).
    const std::uint64_t kept = carry ? integer_bit | (sum >> 1) : sum;
    const std::uint64_t below = carry ? ((sum & 1) << 63) | (rest >> 1) : rest;
    return round_magnitude(high_field + (carry ? 1U : 0U), kept, below);
}

// The product of two significands with their integer bits, in [2^126, 2^128), as its top 64 bits
// after at most one place of normalisation and the 64 bits below them; `top` is 1 where the
// product needed no shift. A branch: the march's products of neighbouring heights, and of their
// halves and the step, take it the same way for long runs.
struct normalised_product {
    std::uint64_t kept;
    std::uint64_t rest;
    unsigned top;
};
inline normalised_product normalise_product(std::uint64_t a, std::uint64_t b)
{
    const u128 product = static_cast<u128>(a) * b;
    const auto high = static_cast<std::uint64_t>(product >> 64);
    const auto low = static_cast<std::uint64_t>(product);
    if ((high >> 63) != 0) {
        return {high, low, 1};
    }
    return {(high << 1) | (low >> 63), low << 1, 0};
}

// |a| * |b| for normal a and b whose fields add up to bias + 1 or more: the product, before its
// rounding, at least the least normal number.
inline magnitude multiply_magnitudes(magnitude a, magnitude b)
{
    const normalised_product product = normalise_product(a.significand, b.significand);
    return round_magnitude(a.field + b.field + product.top - bias, product.kept, product.rest);
}

// |a| + |b| or |a| - |b| by the signs, for finite values given by their sign, scaled exponent and
// significand.
inline extended add_finite(std::uint16_t sign_a, int exponent_a, std::uint64_t a,
                           std::uint16_t sign_b, int exponent_b, std::uint64_t b)
{
    if (exponent_a < exponent_b || (exponent_a == exponent_b && a < b)) {
        std::swap(sign_a, sign_b);
        std::swap(exponent_a, exponent_b);
        std::swap(a, b);
    }
    const int apart = exponent_a - exponent_b;
    const u128 large = static_cast<u128>(a) << 63;
    u128 small = static_cast<u128>(b) << 63;
    if (apart >= 128) {
        small = b != 0 ? 1 : 0;
    } else if (apart > 0) {
        small = (small >> apart) | static_cast<u128>((small << (128 - apart)) != 0);
    }
    const bool same = sign_a == sign_b;
    const u128 sum = same ? large + small : large - small;
    if (sum == 0) {
        // Exact zero: -0 only from two negative zeros, +0 when rounding to nearest otherwise.
        return extended::from_bits(0, same ? sign_a : 0);
    }
    return round_pack(sign_a, exponent_a + 1, sum);
}

extended add_rare(extended a, extended b, std::uint16_t flip);
// The result of an operation on a NaN x alone: x quieted, or indefinite for a rejected encoding.
extended nan_operand(extended x);
bool signalling(extended x);
extended multiply_rare(extended a, extended b);
extended divide_rare(extended a, extended b);
extended divide_finite(std::uint16_t sign, int exponent_a, std::uint64_t a, int exponent_b,
                       std::uint64_t b);

// a + b, with b's sign flipped by flip (sign_bit for a - b).
inline extended add(extended a, extended b, std::uint16_t flip)
{
    const unsigned field_a = field_of(a);
    const unsigned field_b = field_of(b);
    if (!ordinary(field_a, a.significand()) || !ordinary(field_b, b.significand())) [[unlikely]] {
        return add_rare(a, b, flip);
    }
    const auto sign_b = static_cast<std::uint16_t>(sign_of(b) ^ flip);
    if (sign_of(a) == sign_b) {
        return pack(sign_b, add_magnitudes({a.significand(), field_a}, {b.significand(), field_b}));
    }
    return add_finite(sign_of(a), static_cast<int>(field_a), a.significand(), sign_b,
                      static_cast<int>(field_b), b.significand());
}

// value = the key's magnitude * 2^(field - bias - 63) for field >= 1: ordered, and 0 for both
// zeros.
constexpr i128 order_key(extended x)
{
    const unsigned field = field_of(x);
    const u128 magnitude = (static_cast<u128>(field == 0 ? 0 : field - 1) << 63) + x.significand();
    return sign_of(x) != 0 ? -static_cast<i128>(magnitude) : static_cast<i128>(magnitude);
}

}  // namespace detail

constexpr extended::extended(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 48) & detail::sign_bit);
    const auto field = static_cast<unsigned>(bits >> 52) & 0x7ff;
    const std::uint64_t fraction = bits & 0x000f'ffff'ffff'ffff;
    if (field - 1 < 0x7fe) {
        significand_ = detail::integer_bit | (fraction << 11);
        sign_exponent_ = static_cast<std::uint16_t>(sign | (field - 1023 + detail::bias));
    } else if (field == 0x7ff) {
        // The x87 quiets a signalling NaN as it loads it.
        significand_ =
            detail::integer_bit | (fraction << 11) | (fraction != 0 ? detail::quiet_bit : 0);
        sign_exponent_ = static_cast<std::uint16_t>(sign | detail::max_field);
    } else if (fraction != 0) {
        // A subnormal double is a normal extended value: fraction * 2^-1074.
        const int shift = std::countl_zero(fraction);
        significand_ = fraction << shift;
        sign_exponent_ =
            static_cast<std::uint16_t>(sign | static_cast<unsigned>(detail::bias - 1011 - shift));
    } else {
        sign_exponent_ = sign;
    }
}

inline extended::operator double() const
{
    const unsigned field = detail::field_of(*this);
    const std::uint64_t m = significand_;
    const std::uint64_t sign = static_cast<std::uint64_t>(detail::sign_of(*this)) << 48;
    const int exponent = static_cast<int>(field) - detail::bias;
    if (detail::ordinary(field, m) && exponent >= -1022 && exponent <= 1023) [[likely]] {
        // The integer bit adds one to the field, and a carry out of rounding moves it on, to
        // infinity past the largest double.
        const std::uint64_t rest = m & 0x7ff;
        const std::uint64_t kept = m >> 11;
        const std::uint64_t up = rest > 0x400 || (rest == 0x400 && (kept & 1) != 0) ? 1 : 0;
        return std::bit_cast<double>(
            sign | ((static_cast<std::uint64_t>(exponent + 1022) << 52) + kept + up));
    }
    if (detail::not_a_number(*this)) {
        if (field != detail::max_field || (m & detail::integer_bit) == 0) {
            return std::bit_cast<double>(0xfff8'0000'0000'0000);  // rejected encoding: indefinite
        }
        return std::bit_cast<double>(sign | 0x7ff8'0000'0000'0000 |
                                     ((m >> 11) & 0x000f'ffff'ffff'ffff));
    }
    if (field == detail::max_field || (field != 0 && exponent > 1023)) {
        return std::bit_cast<double>(sign | 0x7ff0'0000'0000'0000);
    }
    if (field == 0 || exponent < -1022 - 53) {
        return std::bit_cast<double>(sign);  // below half the least subnormal double
    }
    // Subnormal double: units of 2^-1074, rounded once.
    const int shift = -exponent - 1011;  // 12 to 64
    const std::uint64_t kept = shift < 64 ? m >> shift : 0;
    const std::uint64_t rest = shift < 64 ? m << (64 - shift) : m;
    const std::uint64_t up =
        rest > detail::integer_bit || (rest == detail::integer_bit && (kept & 1) != 0) ? 1 : 0;
    return std::bit_cast<double>(sign | (kept + up));
}

inline extended operator+(extended a, extended b) { return detail::add(a, b, 0); }
inline extended operator-(extended a, extended b) { return detail::add(a, b, detail::sign_bit); }

inline extended operator*(extended a, extended b)
{
    const unsigned field_a = detail::field_of(a);
    const unsigned field_b = detail::field_of(b);
    if (!detail::ordinary(field_a, a.significand()) || !detail::ordinary(field_b, b.significand()))
        [[unlikely]] {
        return detail::multiply_rare(a, b);
    }
    const auto sign = static_cast<std::uint16_t>(detail::sign_of(a) ^ detail::sign_of(b));
    // value = a * b * 2^(field_a + field_b - 2 bias - 126), the product in [2^126, 2^128): at most
    // one place of normalisation.
    const detail::normalised_product product =
        detail::normalise_product(a.significand(), b.significand());
    const int field = static_cast<int>(field_a + field_b + product.top) - detail::bias;
    if (field <= 0) [[unlikely]] {
        return detail::round_pack(sign, static_cast<int>(field_a + field_b) - detail::bias + 1,
                                  static_cast<detail::u128>(a.significand()) * b.significand());
    }
    return detail::pack(
        sign, detail::round_magnitude(static_cast<unsigned>(field), product.kept, product.rest));
}

inline extended operator/(extended a, extended b)
{
    const unsigned field_a = detail::field_of(a);
    const unsigned field_b = detail::field_of(b);
    if (!detail::ordinary(field_a, a.significand()) || !detail::ordinary(field_b, b.significand()))
        [[unlikely]] {
        return detail::divide_rare(a, b);
    }
    return detail::divide_finite(
        static_cast<std::uint16_t>(detail::sign_of(a) ^ detail::sign_of(b)),
        static_cast<int>(field_a), a.significand(), static_cast<int>(field_b), b.significand());
}

// The operators' common case alone, for a caller that has made sure of its conditions once for
// many operations (a batch of them): on the magnitudes of positive normal numbers, bit for bit
// what the operators give there, without their tests and without the code of the other cases,
// which keeps a loop of them small and its values in registers.
namespace normal {

using detail::magnitude;

// A positive normal number, apart, and back.
constexpr magnitude unpack(extended x) { return {x.significand(), detail::field_of(x)}; }
inline extended pack(magnitude m) { return detail::pack(0, m); }

// A positive normal double, exactly.
constexpr magnitude from_double(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return {detail::integer_bit | (bits << 11),
            static_cast<unsigned>(bits >> 52) - 1023 + detail::bias};
}

// a + b.
inline magnitude add(magnitude a, magnitude b) { return detail::add_magnitudes(a, b); }

// a * b, where the fields add up to the bias + 1 or more: the product is at least the least
// normal number before its rounding.
inline magnitude multiply(magnitude a, magnitude b) { return detail::multiply_magnitudes(a, b); }

// a * 0.5, exact, above the least normal binade.
constexpr magnitude halve(magnitude a) { return {a.significand, a.field - 1}; }

}  // namespace normal

constexpr extended operator-(extended x)
{
    return extended::from_bits(x.significand(),
                               static_cast<std::uint16_t>(x.sign_exponent() ^ detail::sign_bit));
}
constexpr extended operator+(extended x) { return x; }

inline extended& operator+=(extended& a, extended b) { return a = a + b; }
inline extended& operator-=(extended& a, extended b) { return a = a - b; }
inline extended& operator*=(extended& a, extended b) { return a = a * b; }
inline extended& operator/=(extended& a, extended b) { return a = a / b; }

// IEEE comparisons: a NaN is unordered with everything, itself included; -0 == +0.
constexpr bool isnan(extended x) { return detail::not_a_number(x); }
constexpr bool operator==(extended a, extended b)
{
    return !isnan(a) && !isnan(b) && detail::order_key(a) == detail::order_key(b);
}
constexpr bool operator<(extended a, extended b)
{
    return !isnan(a) && !isnan(b) && detail::order_key(a) < detail::order_key(b);
}
constexpr bool operator<=(extended a, extended b)
{
    return !isnan(a) && !isnan(b) && detail::order_key(a) <= detail::order_key(b);
}
constexpr bool operator>(extended a, extended b) { return b < a; }
constexpr bool operator>=(extended a, extended b) { return b <= a; }

constexpr bool isinf(extended x)
{
    return detail::field_of(x) == detail::max_field && x.significand() == detail::integer_bit;
}
constexpr bool isfinite(extended x) { return !isnan(x) && !isinf(x); }
constexpr bool signbit(extended x) { return detail::sign_of(x) != 0; }
constexpr extended fabs(extended x)
{
    return extended::from_bits(x.significand(),
                               static_cast<std::uint16_t>(x.sign_exponent() & detail::max_field));
}

// As glibc's: x = m * 2^*exponent with m in [0.5, 1); zeros and infinities unchanged and NaNs
// quieted, with *exponent 0.
extended frexp(extended x, int* exponent);
// x * 2^exponent, exact but where the result is subnormal (rounded once) or overflows; zeros
// and infinities unchanged, NaNs quieted.
extended ldexp(extended x, int exponent);
// The largest integer not above x; a NaN quieted.
extended floor(extended x);
// The lesser, as glibc's fminl: a quiet NaN against a number gives the number, a signalling NaN
// or two NaNs what a + b gives; of two equal values (-0 and +0) the first.
extended fmin(extended a, extended b);

// The same 80 bits as a long double holds them where that is the x87 format (meaningless where it
// is another): the significand, then the sign-and-exponent word.
inline extended from_x87(long double y)
{
    std::uint64_t significand = 0;
    std::uint16_t sign_exponent = 0;
    std::memcpy(&significand, &y, sizeof significand);
    std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&y) + sizeof significand,
                sizeof sign_exponent);
    return extended::from_bits(significand, sign_exponent);
}
inline long double to_x87(extended x)
{
    long double y = 0;
    const std::uint64_t significand = x.significand();
    const std::uint16_t sign_exponent = x.sign_exponent();
    std::memcpy(&y, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<char*>(&y) + sizeof significand, &sign_exponent,
                sizeof sign_exponent);
    return y;
}

}  // namespace soft

// The names are the standard's.
template <>
class std::numeric_limits<soft::extended> {
public:
    static constexpr bool is_specialized = true;
    static constexpr bool is_signed = true;
    static constexpr bool is_integer = false;
    static constexpr bool is_exact = false;
    static constexpr bool has_infinity = true;
    static constexpr bool has_quiet_NaN = true;      // NOLINT(readability-identifier-naming)
    static constexpr bool has_signaling_NaN = true;  // NOLINT(readability-identifier-naming)
    static constexpr bool is_iec559 = true;
    static constexpr bool is_bounded = true;
    static constexpr std::float_round_style round_style = std::round_to_nearest;
    static constexpr int radix = 2;
    static constexpr int digits = 64;
    static constexpr int digits10 = 18;
    static constexpr int max_digits10 = 21;
    static constexpr int min_exponent = -16381;
    static constexpr int max_exponent = 16384;
    static constexpr int min_exponent10 = -4931;
    static constexpr int max_exponent10 = 4932;

    static constexpr soft::extended min() { return soft::extended::from_bits(1ULL << 63, 1); }
    static constexpr soft::extended max() { return soft::extended::from_bits(~0ULL, 0x7ffe); }
    static constexpr soft::extended lowest() { return soft::extended::from_bits(~0ULL, 0xfffe); }
    static constexpr soft::extended epsilon()
    {
        return soft::extended::from_bits(1ULL << 63, soft::detail::bias - 63);
    }
    static constexpr soft::extended round_error() { return 0.5; }
    static constexpr soft::extended infinity() { return soft::detail::infinity(0); }
    static constexpr soft::extended quiet_NaN()  // NOLINT(readability-identifier-naming)
    {
        return soft::extended::from_bits(0xc000'0000'0000'0000, 0x7fff);
    }
    static constexpr soft::extended signaling_NaN()  // NOLINT(readability-identifier-naming)
    {
        return soft::extended::from_bits(0xa000'0000'0000'0000, 0x7fff);
    }
    static constexpr soft::extended denorm_min() { return soft::extended::from_bits(1, 0); }
};

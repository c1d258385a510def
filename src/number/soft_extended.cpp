// The rare paths of the extended type: operands that are not normal numbers,
// division, the integer conversions and the <cmath> functions. The method is
// stated in the header.
#include "number/soft_extended.hpp"

namespace soft::detail {

namespace {

constexpr extended indefinite() { return extended::from_bits(0xc000'0000'0000'0000, 0xffff); }

constexpr extended quieted(extended x)
{
    return extended::from_bits(x.significand() | quiet_bit, x.sign_exponent());
}

// Rejected encodings: unnormals, pseudo-infinities, pseudo-NaNs.
constexpr bool rejected(extended x)
{
    const unsigned field = field_of(x);
    return field != 0 && (x.significand() & integer_bit) == 0;
}

// When an operand is not a number, the result as the x87 gives it: indefinite for a rejected
// encoding; else the NaN, quieted, with the larger significand, the positive of two that tie.
bool nan_result(extended a, extended b, extended& result)
{
    if (rejected(a) || rejected(b)) {
        result = indefinite();
        return true;
    }
    const bool nan_a = not_a_number(a);
    const bool nan_b = not_a_number(b);
    if (!nan_a && !nan_b) {
        return false;
    }
    if (nan_a && nan_b) {
        const bool take_a = a.significand() > b.significand() ||
                            (a.significand() == b.significand() && sign_of(a) == 0);
        result = quieted(take_a ? a : b);
    } else {
        result = quieted(nan_a ? a : b);
    }
    return true;
}

constexpr bool is_zero(extended x) { return field_of(x) == 0 && x.significand() == 0; }

}  // namespace

extended nan_operand(extended x)
{
    extended result;
    nan_result(x, x, result);
    return result;
}

bool signalling(extended x)
{
    return field_of(x) == max_field && (x.significand() & integer_bit) != 0 &&
           (x.significand() & quiet_bit) == 0 && x.significand() != integer_bit;
}

extended add_rare(extended a, extended b, std::uint16_t flip)
{
    extended result;
    if (nan_result(a, b, result)) {
        return result;
    }
    const std::uint16_t sign_b = sign_of(b) ^ flip;
    if (isinf(a)) {
        return isinf(b) && sign_b != sign_of(a) ? indefinite() : a;
    }
    if (isinf(b)) {
        return infinity(sign_b);
    }
    return add_finite(sign_of(a), exponent_of(field_of(a)), a.significand(), sign_b,
                      exponent_of(field_of(b)), b.significand());
}

extended multiply_rare(extended a, extended b)
{
    extended result;
    if (nan_result(a, b, result)) {
        return result;
    }
    const auto sign = static_cast<std::uint16_t>(sign_of(a) ^ sign_of(b));
    if (isinf(a) || isinf(b)) {
        return is_zero(a) || is_zero(b) ? indefinite() : infinity(sign);
    }
    if (is_zero(a) || is_zero(b)) {
        return extended::from_bits(0, sign);
    }
    return round_pack(sign, exponent_of(field_of(a)) + exponent_of(field_of(b)) - bias + 1,
                      static_cast<u128>(a.significand()) * b.significand());
}

extended divide_rare(extended a, extended b)
{
    extended result;
    if (nan_result(a, b, result)) {
        return result;
    }
    const auto sign = static_cast<std::uint16_t>(sign_of(a) ^ sign_of(b));
    if (isinf(a)) {
        return isinf(b) ? indefinite() : infinity(sign);
    }
    if (isinf(b)) {
        return extended::from_bits(0, sign);
    }
    if (is_zero(b)) {
        return is_zero(a) ? indefinite() : infinity(sign);
    }
    if (is_zero(a)) {
        return extended::from_bits(0, sign);
    }
    // Subnormal operands normalised, so that the quotient has its 65 bits.
    const int shift_a = std::countl_zero(a.significand());
    const int shift_b = std::countl_zero(b.significand());
    return divide_finite(sign, exponent_of(field_of(a)) - shift_a, a.significand() << shift_a,
                         exponent_of(field_of(b)) - shift_b, b.significand() << shift_b);
}

// a and b with their integer bits set. The quotient gets 65 bits, one below the 64 kept, and the
// remainder makes the sticky bit.
extended divide_finite(std::uint16_t sign, int exponent_a, std::uint64_t a, int exponent_b,
                       std::uint64_t b)
{
    const int exponent = exponent_a - exponent_b + bias;
    if (b == integer_bit) {
        // A power of two: the significand as it is.
        return round_pack(sign, exponent, static_cast<u128>(a) << 64);
    }
    u128 quotient = 0;
    bool inexact = false;
    int scale = exponent;
    if (a >= b) {
        // a / b in [1, 2): 2^64 + (a - b) * 2^64 / b, whose quotient fits 64 bits.
        const u128 numerator = static_cast<u128>(a - b) << 64;
        const u128 q = numerator / b;
        inexact = numerator - q * b != 0;
        quotient = (static_cast<u128>(1) << 64) + q;
        scale = exponent + 1;
    } else {
        // a / b in (1/2, 1): 64 bits from the division, the 65th from the remainder.
        const u128 numerator = static_cast<u128>(a) << 64;
        const u128 q = numerator / b;
        const u128 twice = (numerator - q * b) << 1;
        const bool bit = twice >= b;
        inexact = twice - (bit ? b : 0) != 0;
        quotient = (q << 1) | static_cast<u128>(bit);
    }
    return round_pack(sign, scale, (quotient << 62) | static_cast<u128>(inexact));
}

}  // namespace soft::detail

namespace soft {

using detail::bias;
using detail::exponent_of;
using detail::field_of;
using detail::integer_bit;
using detail::sign_of;
using detail::u128;

extended extended::from_integer(bool negative, std::uint64_t magnitude)
{
    if (magnitude == 0) {
        return {};
    }
    return detail::round_pack(negative ? detail::sign_bit : 0, bias + 63,
                              static_cast<u128>(magnitude) << 64);
}

namespace {

constexpr std::uint64_t integer_indefinite = 0x8000'0000'0000'0000;

// The magnitude truncated, when below 2^64; false for NaNs and larger values.
bool truncated(extended x, std::uint64_t& magnitude)
{
    if (isnan(x)) {
        return false;
    }
    const unsigned field = field_of(x);
    const int exponent = static_cast<int>(field) - bias;
    if (field == 0 || exponent < 0) {
        magnitude = 0;
        return true;
    }
    if (exponent > 63) {
        return false;
    }
    magnitude = x.significand() >> (63 - exponent);
    return true;
}

}  // namespace

std::int64_t extended::to_int64() const
{
    std::uint64_t magnitude = 0;
    if (!truncated(*this, magnitude) || magnitude > integer_indefinite ||
        (magnitude == integer_indefinite && !signbit(*this))) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return signbit(*this) ? static_cast<std::int64_t>(0 - magnitude)
                          : static_cast<std::int64_t>(magnitude);
}

std::uint64_t extended::to_uint64() const
{
    std::uint64_t magnitude = 0;
    if (!truncated(*this, magnitude) || (signbit(*this) && magnitude != 0)) {
        return integer_indefinite;
    }
    return magnitude;
}

extended frexp(extended x, int* exponent)
{
    *exponent = 0;
    if (isnan(x)) {
        return detail::nan_operand(x);
    }
    const unsigned field = field_of(x);
    if (field == detail::max_field || x.significand() == 0) {
        return x;
    }
    const int shift = std::countl_zero(x.significand());
    *exponent = exponent_of(field) - shift - bias + 1;
    return extended::from_bits(x.significand() << shift,
                               static_cast<std::uint16_t>(sign_of(x) | (bias - 1)));
}

extended ldexp(extended x, int exponent)
{
    if (isnan(x)) {
        return detail::nan_operand(x);
    }
    const unsigned field = field_of(x);
    if (field == detail::max_field || x.significand() == 0) {
        return x;
    }
    // Far enough past either end of the range, and no overflow of int.
    constexpr int far = 1 << 17;
    const int scale = exponent > far ? far : exponent < -far ? -far : exponent;
    return detail::round_pack(sign_of(x), exponent_of(field) + scale,
                              static_cast<u128>(x.significand()) << 64);
}

extended floor(extended x)
{
    if (isnan(x)) {
        return detail::nan_operand(x);
    }
    const unsigned field = field_of(x);
    const int exponent = exponent_of(field) - bias;
    if (field == detail::max_field || exponent >= 63 || x.significand() == 0) {
        return x;  // infinite, zero, or an integer already
    }
    if (exponent < 0 || (x.significand() & integer_bit) == 0) {
        // Below 1 in magnitude: -1 or a zero of x's sign.
        return signbit(x) ? extended(-1.0) : extended::from_bits(0, sign_of(x));
    }
    const std::uint64_t fraction = (std::uint64_t{1} << (63 - exponent)) - 1;
    if ((x.significand() & fraction) == 0) {
        return x;
    }
    u128 whole = x.significand() & ~fraction;
    if (signbit(x)) {
        whole += fraction + 1;  // towards -inf; may carry to the next power of two
    }
    return detail::round_pack(sign_of(x), exponent_of(field) + 1, whole << 63);
}

extended fmin(extended a, extended b)
{
    // As glibc's: a signalling NaN, or two NaNs, give what a + b gives; a quiet NaN against a
    // number gives the number; of equal values the first.
    if (detail::signalling(a) || detail::signalling(b) || (isnan(a) && isnan(b))) {
        return a + b;
    }
    if (isnan(a)) {
        return b;
    }
    if (isnan(b)) {
        return a;
    }
    return a <= b ? a : b;
}

}  // namespace soft

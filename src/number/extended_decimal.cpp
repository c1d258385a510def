// Exact decimal conversions of the extended type; the method is stated in the
// header.
#include "number/extended_decimal.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "number/big_natural.hpp"

namespace soft {

namespace {

using detail::u128;

// With the value in [10^(leading - 1), 10^leading), only leading exponents in this range can
// give a finite non-zero value: 10^4933 overflows, and 10^-4951 is below half the least
// subnormal, 1.8e-4951.
constexpr long long largest_leading = 4933;
constexpr long long smallest_leading = -4950;

u128 low_128(const big_natural& n)
{
    const auto& limbs = n.limbs();
    u128 value = limbs.empty() ? 0 : limbs[0];
    if (limbs.size() > 1) {
        value |= static_cast<u128>(limbs[1]) << 64;
    }
    return value;
}

// A non-zero n as bits * 2^(bit_length - 128): its top 127 bits, and below them a sticky bit for
// any non-zero bit of the rest.
u128 top_bits(const big_natural& n)
{
    const std::size_t length = n.bit_length();
    if (length <= 127) {
        return low_128(n) << (128 - length);
    }
    const auto& limbs = n.limbs();
    const std::size_t low = length - 127;  // the lowest bit kept
    const std::size_t word = low / 64;
    const auto bit = static_cast<unsigned>(low % 64);
    const auto limb = [&limbs](std::size_t i) { return i < limbs.size() ? limbs[i] : 0; };
    const auto from = [&limb, bit](std::size_t i) {
        return bit == 0 ? limb(i) : (limb(i) >> bit) | (limb(i + 1) << (64 - bit));
    };
    bool sticky = bit != 0 && (limbs[word] << (64 - bit)) != 0;
    for (std::size_t i = 0; i < word && !sticky; ++i) {
        sticky = limbs[i] != 0;
    }
    const u128 kept = (static_cast<u128>(from(word + 1)) << 64) | from(word);
    return (kept << 1) | static_cast<u128>(sticky);
}

}  // namespace

decimal_value from_decimal(std::string_view digits, long long exponent)
{
    decimal_value result;
    if (digits.empty()) {
        return result;
    }
    const long long leading = static_cast<long long>(digits.size()) + exponent;
    if (leading > largest_leading) {
        return {std::numeric_limits<extended>::infinity(), decimal_range::overflow};
    }
    if (leading < smallest_leading) {
        return {extended(), decimal_range::underflow};
    }
    big_natural numerator = big_natural::from_decimal(digits);
    if (exponent >= 0) {
        // An integer, D * 5^e * 2^e: its top bits, with no division.
        numerator = numerator * big_natural::power_of_five(static_cast<std::size_t>(exponent));
        const auto length = static_cast<long long>(numerator.bit_length());
        // value = bits * 2^(length - 128 + exponent) = bits * 2^(e - bias - 127)
        result.value = detail::round_pack(0, static_cast<int>(length + exponent + detail::bias - 1),
                                          top_bits(numerator));
    } else {
        // value = numerator / divisor * 2^exponent
        big_natural divisor = big_natural::power_of_five(static_cast<std::size_t>(-exponent));
        // A quotient in [2^65, 2^67): the 64 bits kept, a round bit, and one more.
        const long long scale = 66 - (static_cast<long long>(numerator.bit_length()) -
                                      static_cast<long long>(divisor.bit_length()));
        if (scale >= 0) {
            numerator.shift_left(static_cast<std::size_t>(scale));
        } else {
            divisor.shift_left(static_cast<std::size_t>(-scale));
        }
        const big_division d = divide(numerator, divisor);
        const u128 bits = (low_128(d.quotient) << 60) | static_cast<u128>(!d.remainder.is_zero());
        // value = bits * 2^(exponent - scale - 60) = bits * 2^(e - bias - 127)
        result.value =
            detail::round_pack(0, static_cast<int>(exponent - scale + detail::bias + 67), bits);
    }
    if (isinf(result.value)) {
        result.range = decimal_range::overflow;
    } else if (result.value == extended()) {
        result.range = decimal_range::underflow;
    }
    return result;
}

namespace {

// A finite non-zero magnitude m * 2^power.
struct binary_magnitude {
    std::uint64_t m;
    int power;
};

// The precision's digits of a magnitude, rounded to nearest with ties to even, and the decimal
// exponent of the first.
significant_digits digits_of(binary_magnitude magnitude, int precision)
{
    const std::uint64_t m = magnitude.m;
    const int power = magnitude.power;
    const auto bits = static_cast<int>(64 - std::countl_zero(m));
    // floor(log10 of the value's lower bound 2^(bits - 1 + power)), perhaps one too small.
    int exponent = static_cast<int>(std::floor((bits - 1 + power) * 0.30102999566398120));
    const auto p = static_cast<std::size_t>(precision);
    const big_natural least = big_natural::power_of_ten(p - 1);
    const big_natural bound = big_natural::power_of_ten(p);
    for (;;) {
        // m * 2^power * 10^shift = m * 5^shift * 2^(power + shift): its integer part has the
        // precision's digits when the exponent is right.
        const int shift = precision - 1 - exponent;
        big_natural numerator(m);
        big_natural divisor(1);
        if (shift >= 0) {
            numerator =
                big_natural::power_of_five(static_cast<std::size_t>(shift)).multiply_small(m);
        } else {
            divisor = big_natural::power_of_five(static_cast<std::size_t>(-shift));
        }
        const int twos = power + shift;
        if (twos >= 0) {
            numerator.shift_left(static_cast<std::size_t>(twos));
        } else {
            divisor.shift_left(static_cast<std::size_t>(-twos));
        }
        big_division d = divide(numerator, divisor);
        if (d.quotient < least) {
            --exponent;
            continue;
        }
        if (d.quotient >= bound) {
            ++exponent;
            continue;
        }
        const auto half = d.remainder.shift_left(1) <=> divisor;
        if (half > 0 || (half == 0 && d.quotient.is_odd())) {
            d.quotient.add_small(1);
            if (d.quotient == bound) {
                // 99.9 rounded up to 100: one digit fewer, the next exponent.
                return {least.to_decimal(), exponent + 1};
            }
        }
        return {d.quotient.to_decimal(), exponent};
    }
}

void strip_trailing_zeros(std::string& text)
{
    if (text.find('.') == std::string::npos) {
        return;
    }
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
}

}  // namespace

significant_digits rounded_digits(extended value, int precision)
{
    if (value.significand() == 0) {
        return {std::string(static_cast<std::size_t>(precision), '0'), 0};
    }
    const unsigned field = detail::field_of(value);
    return digits_of(
        {.m = value.significand(), .power = detail::exponent_of(field) - detail::bias - 63},
        precision);
}

std::string format_general(extended value, int precision)
{
    // Appended piece by piece: g++ 12 warns of overlaps in chains of string +.
    std::string text;
    if (signbit(value)) {
        text += '-';
    }
    if (isnan(value)) {
        return text.append("nan");
    }
    if (isinf(value)) {
        return text.append("inf");
    }
    precision = precision < 0 ? 6 : precision == 0 ? 1 : precision;
    const significant_digits rounded = rounded_digits(value, precision);
    return text.append(general_notation(rounded.digits, rounded.exponent, precision));
}

std::string general_notation(std::string_view digits, long long exponent, int precision)
{
    std::string text;
    if (exponent < -4 || exponent >= precision) {
        // Style e: one digit before the point.
        text.append(digits.substr(0, 1)).append(".").append(digits.substr(1));
        strip_trailing_zeros(text);
        const long long size = exponent < 0 ? -exponent : exponent;
        text.append(exponent < 0 ? "e-" : "e+");
        if (size < 10) {
            text += '0';
        }
        text.append(std::to_string(size));
    } else if (exponent >= 0) {
        // Style f, the digits about the point.
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        text.append(digits.substr(0, whole)).append(".").append(digits.substr(whole));
        strip_trailing_zeros(text);
    } else {
        text.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
        strip_trailing_zeros(text);
    }
    return text;
}

}  // namespace soft

// Takes operand bits from the bytes, 10 a value as the x87 stores it, and
// checks every operation of the software extended type on them against the
// x87's own long double, all 80 bits: +, -, *, /, the comparisons, the
// conversions to and from double, frexp, ldexp (by a scale from the next two
// bytes), floor, fmin, and the printing at a precision from the last byte.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "number/extended_decimal.hpp"
#include "number/soft_extended.hpp"
#include "support/x87_reference.hpp"

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Through pointers: g++ expands some of these inline, with other NaN rules than glibc's.
long double (*volatile glibc_frexp)(long double, int*) = frexpl;
long double (*volatile glibc_ldexp)(long double, int) = ldexpl;
long double (*volatile glibc_floor)(long double) = floorl;
long double (*volatile glibc_fmin)(long double, long double) = fminl;

soft::extended value_at(const std::uint8_t* data)
{
    std::uint64_t significand = 0;
    std::uint16_t sign_exponent = 0;
    std::memcpy(&significand, data, sizeof significand);
    std::memcpy(&sign_exponent, data + sizeof significand, sizeof sign_exponent);
    return soft::extended::from_bits(significand, sign_exponent);
}

bool canonical(soft::extended x)
{
    return ((x.significand() & soft::detail::integer_bit) != 0) ==
           ((x.sign_exponent() & 0x7fff) != 0);
}

void check_pair(soft::extended a, soft::extended b, std::int16_t scale, int precision)
{
    const long double x = to_native(a);
    const long double y = to_native(b);
    check(same_bits(a + b, x + y));
    check(same_bits(a - b, x - y));
    check(same_bits(a * b, x * y));
    check(same_bits(a / b, x / y));
    check((a == b) == (x == y) && (a != b) == (x != y) && (a < b) == (x < y) &&
          (a <= b) == (x <= y) && (a > b) == (x > y) && (a >= b) == (x >= y));
    check(std::bit_cast<std::uint64_t>(static_cast<double>(a)) ==
          std::bit_cast<std::uint64_t>(static_cast<double>(x)));
    const auto d = std::bit_cast<double>(b.significand());
    check(same_bits(soft::extended(d), static_cast<long double>(d)));
    // The <cmath> functions and the printing on the encodings the type itself makes: glibc's
    // answers for the others are its own (it prints a pseudo-denormal without its integer bit).
    if (canonical(a)) {
        int got = 0;
        int want = 0;
        check(same_bits(frexp(a, &got), glibc_frexp(x, &want)) && (got == want || !isfinite(a)));
        check(same_bits(ldexp(a, scale), glibc_ldexp(x, scale)));
        check(same_bits(floor(a), glibc_floor(x)));
        check(!canonical(b) || same_bits(fmin(a, b), glibc_fmin(x, y)));
        char text[200];
        std::snprintf(text, sizeof text, "%.*Lg", precision, x);
        check(soft::format_general(a, precision) == text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!native_is_x87) {
        return 0;
    }
    constexpr std::size_t record = 23;  // two values, a scale, a precision
    for (; size >= record; data += record, size -= record) {
        std::int16_t scale = 0;
        std::memcpy(&scale, data + 20, sizeof scale);
        check_pair(value_at(data), value_at(data + 10), scale, 1 + data[22] % 24);
    }
    return 0;
}

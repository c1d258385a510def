// The software extended type's conversions and <cmath> functions against the
// x87 and glibc's long double functions, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "number/soft_extended.hpp"
#include "support/extended_operands.hpp"
#include "support/sanitizers.hpp"
#include "support/x87_reference.hpp"

namespace {

using soft::extended;

// Rounds of each randomised loop below, cut to a fifth under the address sanitizer to keep the run
// short.
constexpr long draws = under_address_sanitizer ? 200'000 : 1'000'000;

// Skips where there is no x87 and gathers disagreements for one report. GoogleTest builds a new
// fixture for each test, so every test starts with the same seed and a zero count, and gives the
// same draws whether it runs alone or with the others.
class conversions_on_x87 : public testing::Test {
protected:
    void SetUp() override
    {
        if (!native_is_x87) {
            GTEST_SKIP() << "long double is not the x87 format here";
        }
    }
    // Counts disagreements and keeps the first, so that one report says how many.
    void expect(bool agree, const std::string& what)
    {
        if (!agree && mismatches_++ == 0) {
            first_ = what;
        }
    }
    // Turns the count into a single failure after the body. It also runs after a skip, where the
    // count is still 0 and the check passes.
    void TearDown() override { EXPECT_EQ(mismatches_, 0) << "first: " << first_; }

    operand_source source_{0xc0417e75};

private:
    long mismatches_ = 0;
    std::string first_;
};

std::string hex(std::uint64_t bits)
{
    // Room for 16 digits and the terminating null. The cast matches %llx on platforms where
    // uint64_t is unsigned long.
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// Doubles of every kind: random bits, subnormals, zeros, infinities, NaNs with payloads.
double any_double(operand_source& source)
{
    // Half of the draws keep these bits as they are; the other cases reshape them.
    std::uint64_t bits = source.bits();
    switch (source.below(4)) {
        case 0:
            bits &= 0x800f'ffff'ffff'ffff >> source.below(53);  // subnormal or zero
            break;
        case 1:
            bits |= 0x7ff0'0000'0000'0000;  // infinity or NaN
            bits &= ~(0x000f'ffff'ffff'ffffULL >> source.below(53) << source.below(2));
            break;
        default:
            break;
    }
    return std::bit_cast<double>(bits);
}

// A double's 53-bit significand and 11-bit exponent both fit the wider format, so no finite value
// needs rounding; a subnormal double becomes a normal extended value.
TEST_F(conversions_on_x87, FromDoubleIsExact)
{
    for (long i = 0; i < draws; ++i) {
        const double d = any_double(source_);
        const extended x = d;
        expect(same_bits(x, static_cast<long double>(d)), hex(std::bit_cast<std::uint64_t>(d)));
    }
}

// Extended values about the doubles' range: ties at 53 bits, the subnormal doubles, the largest
// double rounding up to infinity.
extended about_doubles(operand_source& source)
{
    // Fields for 2^-1080 to 2^1029. Doubles reach from 2^-1074 to just under 2^1024, so the draws
    // pass both ends by a few powers of two.
    const int field = soft::detail::bias - 1080 + static_cast<int>(source.below(2110));
    std::uint64_t m = source.significand();
    switch (source.below(4)) {
        case 0:
            // A normal double keeps 53 of the 64 bits and drops 11, of which 0x400 is exactly
            // half. Bit 11 stays random, so ties go up as well as down.
            m = (m & ~0x7ffULL) | 0x400;  // a tie at 53 bits
            break;
        case 1:
            // A long shift leaves a small number, so the dropped part often lies at the tie or
            // just above it: a shift of 63 leaves 0 or 1 and gives 0x400 or 0x401. Short shifts
            // give any 11 bits.
            m = (m & ~0x7ffULL) | (0x400 ^ (source.bits() >> source.below(64) & 0x7ff));
            break;
        default:
            break;
    }
    return source.with_field(static_cast<unsigned>(field), m);
}

TEST_F(conversions_on_x87, ToDoubleRoundsAsTheX87)
{
    for (long i = 0; i < draws; ++i) {
        extended x;
        // Half of the draws come from about_doubles, since most of the extended range lies outside
        // that of double and would give just zeros and infinities.
        switch (source_.below(4)) {
            case 0:
                x = source_.canonical();
                break;
            case 1:
                x = source_.below(2) == 0 ? source_.special() : source_.any_bits();
                break;
            default:
                x = about_doubles(source_);
                break;
        }
        // Compared as integers, because == on doubles would call equal NaNs different and take -0
        // for +0.
        const auto got = std::bit_cast<std::uint64_t>(static_cast<double>(x));
        const auto want = std::bit_cast<std::uint64_t>(static_cast<double>(to_native(x)));
        expect(got == want, bits_of(x) + " gave " + hex(got) + ", the x87 " + hex(want));
    }
}

// Integers of every length, and the ends.
std::uint64_t any_integer(operand_source& source)
{
    // Three cases in eight pick the ends: 0, the three largest values, and 2^63 - 1 to 2^63 + 1,
    // where the signed range ends. The others shift random bits right by 0 to 63, so that short
    // integers come up as often as long ones.
    switch (source.below(8)) {
        case 0:
            return 0;
        case 1:
            return ~std::uint64_t{0} - source.below(3);
        case 2:
            return (std::uint64_t{1} << 63) + source.below(3) - 1;
        default:
            return source.bits() >> source.below(64);
    }
}

// The significand has 64 bits, so any 64-bit integer fits without rounding.
TEST_F(conversions_on_x87, FromIntegersIsExact)
{
    for (long i = 0; i < draws; ++i) {
        const std::uint64_t u = any_integer(source_);
        // 0 - u wraps in unsigned arithmetic, where negating the least int64_t would overflow. For
        // u = 2^63 it gives 2^63 again, which becomes that least value.
        const auto s = static_cast<std::int64_t>(source_.below(2) == 0 ? u : 0 - u);
        expect(same_bits(extended(u), static_cast<long double>(u)), "unsigned " + hex(u));
        expect(same_bits(extended(s), static_cast<long double>(s)), "signed " + hex(u));
    }
}

TEST_F(conversions_on_x87, ToIntegersTruncatesValuesInRange)
{
    for (long i = 0; i < draws; ++i) {
        // Fields up to 2^63 (signed) and 2^64 (unsigned), and fractions.
        const unsigned field = soft::detail::bias - 3 + source_.below(67);
        // The fields run from bias - 3 to bias + 63, magnitudes from 1/8 to just under 2^64.
        const extended x = source_.with_field(field, source_.significand());
        const long double y = to_native(x);
        // Converting an out-of-range long double is undefined in C++, so the native side is asked
        // for values in range alone. -2^63 is in range though its magnitude is not below 2^63,
        // hence the second condition.
        if (std::fabs(y) < 0x1p63L || y == -0x1p63L) {
            expect(static_cast<std::int64_t>(x) == static_cast<std::int64_t>(y), bits_of(x));
        }
        // Values between -1 and 0 truncate to 0 and so count as in range for an unsigned type.
        if (y > -1.0L && y < 0x1p64L) {
            expect(static_cast<std::uint64_t>(x) == static_cast<std::uint64_t>(y), bits_of(x));
        }
    }
}

// Checks against constants, since the native conversion is undefined here; so it runs on any
// platform.
TEST(SoftExtended, ToIntegersOutOfRange)
{
    // The x87's own answer for an integer that does not fit. The unsigned conversions below expect
    // the same bit pattern, 2^63.
    constexpr auto indefinite = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(static_cast<std::int64_t>(extended(0x1p63)), indefinite);
    EXPECT_EQ(static_cast<std::int64_t>(-extended(0x1p63)), indefinite) << "in range, and the same";
    EXPECT_EQ(static_cast<std::int64_t>(-extended(0x1p64)), indefinite);
    EXPECT_EQ(static_cast<std::int64_t>(std::numeric_limits<extended>::quiet_NaN()), indefinite);
    EXPECT_EQ(static_cast<std::uint64_t>(extended(0x1p64)), 1ULL << 63);
    EXPECT_EQ(static_cast<std::uint64_t>(extended(-1.0)), 1ULL << 63);
    EXPECT_EQ(static_cast<std::uint64_t>(extended(-0.75)), 0U) << "truncates to 0, in range";
    // Truncation goes towards zero: floor would give -4.
    EXPECT_EQ(static_cast<int>(extended(-3.75)), -3) << "any integer type";
}

// frexp, ldexp, floor, fabs, fmin and the classifications, against glibc's long double ones:
// called through pointers, since g++ expands some of them inline, with other NaN rules.
long double (*volatile glibc_frexp)(long double, int*) = frexpl;
// The pointers themselves are volatile, so the compiler must load them at each call and cannot
// turn the call back into a builtin.
long double (*volatile glibc_ldexp)(long double, int) = ldexpl;
long double (*volatile glibc_floor)(long double) = floorl;
long double (*volatile glibc_fmin)(long double, long double) = fminl;

extended any_value(operand_source& source)
{
    switch (source.below(4)) {
        case 0:
            return source.special();
        case 1:
            // Fields within 35 of 0, of 0x3fff and of 0x7ffe: the subnormals, the values about 1
            // and the overflow end. Some fall outside the finite range.
            return source.around(static_cast<int>(source.below(3)) * 0x3fff +
                                 static_cast<int>(source.below(70)) - 35);
        default:
            return source.canonical();
    }
}

TEST_F(conversions_on_x87, FrexpAndLdexp)
{
    for (long i = 0; i < draws; ++i) {
        const extended x = any_value(source_);
        // Both start at 0, so an exponent that a call does not write still has a defined value to
        // compare.
        int got = 0;
        int want = 0;
        const extended m = frexp(x, &got);
        // glibc leaves the exponent of an infinity or a NaN as it was.
        expect(same_bits(m, glibc_frexp(to_native(x), &want)) && (got == want || !isfinite(x)),
               "frexp " + bits_of(x));
        // Scales that reach the subnormals and overflow from anywhere, or step across the ends.
        const int scale = source_.below(2) == 0 ? static_cast<int>(source_.below(70'000)) - 35'000
                                                : static_cast<int>(source_.below(140)) - 70 -
                                                      static_cast<int>(x.sign_exponent() & 0x7fff) +
                                                      static_cast<int>(source_.below(2)) * 0x7fff;
        // The wide scales, up to 35000 either way, exceed the whole span of finite exponents. The
        // narrow ones subtract x's own field, so the result's field falls between -70 and 69, or
        // the same about 0x7fff.
        expect(same_bits(ldexp(x, scale), glibc_ldexp(to_native(x), scale)),
               "ldexp " + bits_of(x) + " " + std::to_string(scale));
    }
    // Far outside any useful scale, yet small enough that adding a field to it still fits an int.
    // The results are infinity and, below, zero.
    expect(same_bits(ldexp(extended(1.0), 1 << 30), glibc_ldexp(1.0L, 1 << 30)), "far up");
    expect(same_bits(ldexp(extended(1.0), -(1 << 30)), glibc_ldexp(1.0L, -(1 << 30))), "far down");
}

TEST_F(conversions_on_x87, FloorFabsFminAndClassification)
{
    for (long i = 0; i < draws; ++i) {
        const extended x = any_value(source_);
        const long double y = to_native(x);
        // Values with a fraction: fields about 1 to 2^64.
        const extended f = source_.around(soft::detail::bias + static_cast<int>(source_.below(66)));
        expect(same_bits(floor(x), glibc_floor(y)), "floor " + bits_of(x));
        // f has fields bias to bias + 65. From bias + 63 up no bit is left for a fraction, so
        // floor must return such values unchanged.
        expect(same_bits(floor(f), glibc_floor(to_native(f))), "floor " + bits_of(f));
        expect(same_bits(fabs(x), std::fabs(y)), "fabs " + bits_of(x));
        expect(isnan(x) == std::isnan(y) && isinf(x) == std::isinf(y) &&
                   isfinite(x) == std::isfinite(y) && signbit(x) == std::signbit(y),
               "classification " + bits_of(x));
        // One draw in four uses the same value twice, which random draws seldom do: equal numbers,
        // or the same NaN on both sides.
        const extended other = source_.below(4) == 0 ? x : any_value(source_);
        const extended least = fmin(x, other);
        // fmin returns the number when one operand is a NaN, so it follows other rules than the
        // arithmetic operators do.
        expect(same_bits(least, glibc_fmin(y, to_native(other))),
               "fmin " + bits_of(x) + " " + bits_of(other));
    }
}

TEST_F(conversions_on_x87, LimitsAsLongDouble)
{
    using soft_limits = std::numeric_limits<extended>;
    using native_limits = std::numeric_limits<long double>;
    expect(same_bits(soft_limits::min(), native_limits::min()), "min");
    expect(same_bits(soft_limits::max(), native_limits::max()), "max");
    expect(same_bits(soft_limits::lowest(), native_limits::lowest()), "lowest");
    expect(same_bits(soft_limits::epsilon(), native_limits::epsilon()), "epsilon");
    expect(same_bits(soft_limits::round_error(), native_limits::round_error()), "round_error");
    expect(same_bits(soft_limits::infinity(), native_limits::infinity()), "infinity");
    expect(same_bits(soft_limits::quiet_NaN(), native_limits::quiet_NaN()), "quiet_NaN");
    // Loads and stores of the 80-bit format leave a signalling NaN as it is, so its bits reach the
    // comparison unquieted.
    expect(same_bits(soft_limits::signaling_NaN(), native_limits::signaling_NaN()),
           "signaling_NaN");
    expect(same_bits(soft_limits::denorm_min(), native_limits::denorm_min()), "denorm_min");
    // Members that are plain integers need no bit comparison. For the x87 format digits is 64 and
    // max_exponent 16384, one more than the exponent of the largest value.
    expect(soft_limits::digits == native_limits::digits &&
               soft_limits::digits10 == native_limits::digits10 &&
               soft_limits::max_digits10 == native_limits::max_digits10 &&
               soft_limits::min_exponent == native_limits::min_exponent &&
               soft_limits::max_exponent == native_limits::max_exponent &&
               soft_limits::min_exponent10 == native_limits::min_exponent10 &&
               soft_limits::max_exponent10 == native_limits::max_exponent10,
           "the integer members");
}

}  // namespace

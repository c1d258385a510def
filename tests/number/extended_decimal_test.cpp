// The extended type's decimal conversions against glibc on x86-64, which reads
// and writes the x87 format exactly: strtold for reading, snprintf("%.*Lg")
// for printing. And a few results by heart, for any platform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "number/big_natural.hpp"
#include "number/extended_decimal.hpp"
#include "number/soft_extended.hpp"
#include "support/extended_operands.hpp"
#include "support/sanitizers.hpp"
#include "support/x87_reference.hpp"

namespace {

using soft::decimal_range;
using soft::extended;

// Divides the loop counts below: under the address sanitizer the 20,000 short strings become 5,000
// and the 40 long ones 10.
constexpr int scale_down = under_address_sanitizer ? 4 : 1;

// Compares from_decimal with strtold and keeps score over a whole test: check_read counts, and
// TearDown fails the test if the count of mismatches is not zero. Google Test builds a new fixture
// object for each test, so the counters start at zero and source_ starts from the same seed
// whichever tests ran before.
class decimal_on_x87 : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running; TearDown still runs, and finds no
        // mismatches.
        if (!native_is_x87) {
            GTEST_SKIP() << "long double is not the x87 format here";
        }
    }
    // Read as strtold reads it; the range from what strtold gives.
    void check_read(const std::string& digits, long long exponent, const char* what)
    {
        const soft::decimal_value got = soft::from_decimal(digits, exponent);
        const std::string text = digits + "e" + std::to_string(exponent);
        const long double want = std::strtold(text.c_str(), nullptr);
        // A result of zero counts as underflow here, so the digits passed in must not be all
        // zeros: a true zero is inside the range, as the case without digits in KnownReads shows.
        // A subnormal result is inside too.
        const decimal_range range = want == 0.0L       ? decimal_range::underflow
                                    : std::isinf(want) ? decimal_range::overflow
                                                       : decimal_range::inside;
        // The increment sits behind the &&, so it runs for mismatches only, and its old value lets
        // the first of them alone write the message.
        if ((!same_bits(got.value, want) || got.range != range) && mismatches_++ == 0) {
            first_ = std::string(what) + ": " + text.substr(0, 80) +
                     (text.size() > 80 ? "..." : "") + " gave " + bits_of(got.value) +
                     ", strtold " + bits_of(from_native(want));
        }
        ++reads_;
    }
    void TearDown() override
    {
        EXPECT_EQ(mismatches_, 0) << "of " << reads_ << "; first: " << first_;
    }

    operand_source source_{0xdec1};

private:
    long mismatches_ = 0;
    long reads_ = 0;
    std::string first_;
};

// The first digit is 1 to 9, so length is the number of significant digits and the value is not
// zero, as check_read needs.
std::string random_digits(operand_source& source, std::size_t length)
{
    std::string digits(1, static_cast<char>('1' + source.below(9)));
    while (digits.size() < length) {
        digits += static_cast<char>('0' + source.below(10));
    }
    return digits;
}

// An exponent that puts length digits at a leading decimal exponent about the given one.
long long placed(operand_source& source, std::size_t length, int leading)
{
    // With length 3, leading 10 and a draw of 2 the exponent is 7, and 123e7 is 1.23e9. The draw
    // moves this by up to two either way, so the first digit stands between 10^(leading - 3) and
    // 10^(leading + 1). The casts come before the subtractions, which could wrap in an unsigned
    // type.
    return leading + static_cast<long long>(source.below(5)) - 2 - static_cast<long long>(length);
}

TEST_F(decimal_on_x87, RandomDigitStrings)
{
    // The leading exponent runs from -4955 to 4944, a little past both ends of the format, so
    // draws can underflow and overflow as well.
    for (int i = 0; i < 20'000 / scale_down; ++i) {
        const std::size_t length = 1 + source_.below(40);
        check_read(random_digits(source_, length),
                   placed(source_, length, static_cast<int>(source_.below(9900)) - 4955),
                   "short, anywhere in the range");
    }
    for (int i = 0; i < 40 / scale_down; ++i) {
        const std::size_t length = 1 + source_.below(12'000);
        check_read(random_digits(source_, length),
                   placed(source_, length, static_cast<int>(source_.below(9900)) - 4955),
                   "long, anywhere in the range");
    }
}

TEST_F(decimal_on_x87, TheEndsOfTheRange)
{
    // The leading exponents -4950 to -4926 take in both the least subnormal, about 3.6e-4951, and
    // the least normal, about 3.4e-4932.
    for (int i = 0; i < 5'000 / scale_down; ++i) {
        const std::size_t length = 1 + source_.below(30);
        const std::string digits = random_digits(source_, length);
        check_read(digits, placed(source_, length, -4950 + static_cast<int>(source_.below(25))),
                   "subnormals, the least of them and the boundary to the normals");
        check_read(digits, placed(source_, length, 4933), "about the largest finite value");
    }
    // In units of 10^4912 the largest value ends in about 502.13 and 2^16384 in about 508.58.
    // Overflow starts at the midpoint, near 505.35: 502 rounds to the largest value, while 508
    // goes to infinity although it is still below 2^16384.
    check_read("118973149535723176502", 4912, "the largest finite value, rounded up: finite");
    check_read("118973149535723176508", 4912, "past it: infinity");
    check_read("1", 4933, "10^4933: overflow");
    // Half the least subnormal is about 1.82259977e-4951; this is 1.8225997e-4951, a hair less,
    // and rounds to zero.
    check_read("18225997", -4958, "about half the least subnormal");
    check_read("1", -4951, "10^-4951, below half the least subnormal: underflow");
    check_read("1", -100'000'000'000'000'000, "saturated exponent: zero");
    check_read("1", 100'000'000'000'000'000, "saturated exponent: infinity");
}

// The value halfway between x and the next value up, exact, as digits and an exponent.
struct decimal {
    std::string digits;
    long long exponent;
};

// x must be finite, and its sign is ignored. Zero has m = 0 and gives half the least subnormal;
// the largest value gives its midpoint with 2^16384, although the format cannot hold that
// neighbour.
decimal midpoint_above(extended x)
{
    // x = m * 2^k and the next is (m + 1) * 2^k, whatever the field: the midpoint is
    // (2m + 1) * 2^(k - 1).
    const int k = soft::detail::exponent_of(x.sign_exponent() & 0x7fffU) - soft::detail::bias - 63;
    soft::big_natural odd(x.significand());
    odd.shift_left(1);
    odd.add_small(1);
    decimal d{};
    if (k - 1 >= 0) {
        d = {odd.shift_left(static_cast<std::size_t>(k - 1)).to_decimal(), 0};
    } else {
        // 2^-n is 5^n * 10^-n, which turns a negative power of two into an integer and a decimal
        // exponent. For x = 1, m is 2^63 and k is -63: the digits are those of (2^64 + 1) * 5^64,
        // and the exponent is -64.
        d = {(soft::big_natural::power_of_five(static_cast<std::size_t>(1 - k)) * odd).to_decimal(),
             k - 1};
    }
    // The midpoint test lowers the last digit by one, so that digit must not be 0. The number
    // itself is not zero, so the loop stops before the string is empty.
    while (d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
    return d;
}

TEST_F(decimal_on_x87, MidpointsBetweenNeighbours)
{
    // Each value gives three reads: the tie, which must go to the even neighbour, and one on
    // either side of it. For a midpoint of 125e-2 the other two are 1251e-3 and 1249e-3. The sign
    // goes first, since the digits carry none.
    const auto check_midpoint = [this](extended x, const char* what) {
        x = fabs(x);
        const decimal m = midpoint_above(x);
        check_read(m.digits, m.exponent, what);
        // A far sticky digit puts it just above; one unit less in the last place and a 9, below.
        check_read(m.digits + "1", m.exponent - 1, what);
        std::string below = m.digits;
        --below.back();
        check_read(below + "9", m.exponent - 1, what);
    };
    for (int i = 0; i < 300 / scale_down; ++i) {
        check_midpoint(
            source_.around(soft::detail::bias + static_cast<int>(source_.below(200)) - 100),
            "midpoints about 1");
        check_midpoint(source_.canonical(), "midpoints anywhere");
        check_midpoint(source_.around(static_cast<int>(source_.below(3))),
                       "midpoints between subnormals");
    }
    for (int i = 0; i < 20 / scale_down; ++i) {
        check_midpoint(source_.around(0x7ffe), "midpoints about the largest value");
    }
    check_midpoint(std::numeric_limits<extended>::max(), "the largest and 2^16384: overflows");
    check_midpoint(extended(), "zero and the least subnormal: underflows");
    check_midpoint(std::numeric_limits<extended>::denorm_min(), "the two least subnormals");
    check_midpoint(extended::from_bits(~0ULL >> 1, 0),
                   "the largest subnormal and the least normal");
}

// What snprintf("%.*Lg") writes, for precisions 1 to 21 and some beyond.
class print_on_x87 : public decimal_on_x87 {
protected:
    void check_print(extended x, int precision, const char* what)
    {
        // The longest text, 64 digits with a sign, a point and an exponent such as e-4951, has 72
        // characters, so snprintf cuts nothing off.
        char want[160];
        std::snprintf(want, sizeof want, "%.*Lg", precision, to_native(x));
        const std::string got = soft::format_general(x, precision);
        if (got != want && print_mismatches_++ == 0) {
            print_first_ = std::string(what) + ": " + bits_of(x) + " at " +
                           std::to_string(precision) + " gave " + got + ", snprintf " + want;
        }
    }
    // Replaces the base version, so a test on this fixture is judged by check_print alone. SetUp
    // is inherited, and with it the skip.
    void TearDown() override { EXPECT_EQ(print_mismatches_, 0) << "first: " << print_first_; }

private:
    long print_mismatches_ = 0;
    std::string print_first_;
};

// Values whose digits end in exact ties at some precision: few bits, small exponents.
extended decimal_tie(operand_source& source)
{
    // The top bit makes the significand that of a normal number. The field runs from bias - 20 to
    // bias + 69, which gives values from 2^-20 to just under 2^70.
    const std::uint64_t m = source.sparse() | (std::uint64_t{1} << 63);
    return source.with_field(soft::detail::bias - 20 + source.below(90), m);
}

// Values a hair from a power of ten, where rounding carries into a new digit: 9.99... to 10.
extended near_power_of_ten(operand_source& source)
{
    const int e = static_cast<int>(source.below(60)) - 30;
    const soft::decimal_value ten = soft::from_decimal("1", e);
    // Moves the significand by -2 to 2 units in the last place. The arithmetic is unsigned, and a
    // wrapped -2 still adds as -2 modulo 2^64.
    const std::uint64_t m = ten.value.significand() + source.below(5) - 2;
    return extended::from_bits(m | (std::uint64_t{1} << 63), ten.value.sign_exponent());
}

TEST_F(print_on_x87, PrecisionsOneToTwentyOne)
{
    // All five values are drawn on each pass and i % 5 picks one. Each kind gets 3,200 passes at
    // 21 precisions, or 800 under the address sanitizer.
    for (int i = 0; i < 16'000 / scale_down; ++i) {
        struct {
            extended x;
            const char* what;
        } const values[] = {
            {source_.canonical(), "anywhere"},
            {source_.around(soft::detail::bias + static_cast<int>(source_.below(140)) - 70),
             "about 1"},
            {source_.special(), "zeros, infinities, NaNs, the ends"},
            {decimal_tie(source_), "exact decimal ties"},
            {near_power_of_ten(source_), "next to a power of ten"},
        };
        const auto& v = values[i % 5];
        for (int precision = 1; precision <= 21; ++precision) {
            check_print(v.x, precision, v.what);
        }
    }
}

TEST_F(print_on_x87, OtherPrecisions)
{
    for (int i = 0; i < 2'000 / scale_down; ++i) {
        const extended x = i % 2 == 0 ? source_.canonical() : decimal_tie(source_);
        // Beyond 21 digits the text must go on with the exact binary value and not with zeros: the
        // extended value nearest 0.1 at 22 digits is 0.1000000000000000000014.
        for (const int precision : {0, 22, 25, 30, 40, 64}) {
            check_print(x, precision, "precisions 0 and beyond 21");
        }
    }
    check_print(std::numeric_limits<extended>::denorm_min(), 60, "the least subnormal, 60 digits");
    check_print(std::numeric_limits<extended>::max(), 60, "the largest value, 60 digits");
}

// Results by heart, on any platform.
TEST(ExtendedDecimal, KnownReads)
{
    // The wide integers lie near 2^134, where neighbours are 2^71 apart. The first is 2^134 +
    // 2^70, a tie that stays at the even significand 2^63; one more breaks the tie. The last is
    // 2^134 + 3 * 2^70, between 2^63 + 1 and 2^63 + 2, and goes up to the even one.
    struct {
        const char* digits;
        long long exponent;
        extended value;
        decimal_range range;
        const char* what;
    } const cases[] = {
        {"", 0, extended(), decimal_range::inside, "no digits: zero"},
        {"1", 0, 1.0, decimal_range::inside, "one"},
        {"1", -2, extended::from_bits(0xa3d70a3d70a3d70a, 0x3ff8), decimal_range::inside,
         "0.01, the extended value and not the double"},
        {"5", -1, 0.5, decimal_range::inside, "exact"},
        {"1", 4933, std::numeric_limits<extended>::infinity(), decimal_range::overflow, "overflow"},
        {"1", -4952, extended(), decimal_range::underflow, "underflow"},
        {"36451995318824746025", -4970, std::numeric_limits<extended>::denorm_min(),
         decimal_range::inside, "the least subnormal"},
        // Integers wider than 127 bits: the bits past those kept decide a tie.
        {"21778071482940061662836566496350576836608", 0, extended::from_bits(1ULL << 63, 0x4085),
         decimal_range::inside, "halfway between 2^134 and the next value: to even, down"},
        {"21778071482940061662836566496350576836609", 0,
         extended::from_bits((1ULL << 63) + 1, 0x4085), decimal_range::inside,
         "one more, in the lowest bit dropped: up"},
        {"21778071482940061665197749737785399443456", 0,
         extended::from_bits((1ULL << 63) + 2, 0x4085), decimal_range::inside,
         "halfway above an odd significand: to even, up"},
    };
    for (const auto& c : cases) {
        const soft::decimal_value got = soft::from_decimal(c.digits, c.exponent);
        EXPECT_TRUE(same_bits(got.value, c.value)) << c.what << ": " << bits_of(got.value);
        EXPECT_EQ(got.range, c.range) << c.what;
    }
}

TEST(ExtendedDecimal, KnownPrints)
{
    const extended tenth = extended::from_bits(0xcccccccccccccccd, 0x3ffb);
    // The form follows %g: an exponent below -4, or not below the precision, gives the e notation,
    // so 1e-5 has it and 0.0001 does not. The exponent is taken after rounding: 999999.5 at 6
    // digits carries to 1000000, whose exponent 6 is no longer below the precision. Ties go to the
    // even digit, 2.5 to 2 and 3.5 to 4.
    struct {
        extended value;
        int precision;
        const char* text;
    } const cases[] = {
        {tenth, 6, "0.1"},
        {tenth, 21, "0.100000000000000000001"},
        {-extended(0.0), 6, "-0"},
        {extended(1e-5), 3, "1e-05"},
        {extended(0.0001), 3, "0.0001"},
        {extended(123456.0), 6, "123456"},
        {extended(1234567.0), 6, "1.23457e+06"},
        {extended(1234567.0), -1, "1.23457e+06"},  // a negative precision: the default, 6
        {extended(1234567.0), 0, "1e+06"},         // a precision of 0: 1
        {extended(2.5), 1, "2"},
        {extended(3.5), 1, "4"},
        {extended(999999.5), 6, "1e+06"},
        {std::numeric_limits<extended>::max(), 21, "1.18973149535723176502e+4932"},
        {std::numeric_limits<extended>::denorm_min(), 6, "3.6452e-4951"},
        {std::numeric_limits<extended>::infinity(), 6, "inf"},
        {-std::numeric_limits<extended>::infinity(), 6, "-inf"},
        {std::numeric_limits<extended>::quiet_NaN(), 6, "nan"},
        {-std::numeric_limits<extended>::quiet_NaN(), 6, "-nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(soft::format_general(c.value, c.precision), c.text);
        // Holds the table itself against snprintf where long double has the format, so a wrong
        // expectation shows up apart from a wrong result.
        if (native_is_x87) {
            char want[80];
            std::snprintf(want, sizeof want, "%.*Lg", c.precision, to_native(c.value));
            EXPECT_STREQ(want, c.text) << "not what glibc prints";
        }
    }
}

}  // namespace

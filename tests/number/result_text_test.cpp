// The decimal a note writes for a value: the fewest digits that the program's
// own reader takes back to the same extended value, laid out as std::to_chars
// lays out a double. On the software format too, which formats and reads
// through its own exact conversions.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "number/read_extended.hpp"
#include "number/result_text.hpp"
#include "support/extended_operands.hpp"
#include "support/sanitizers.hpp"
#include "support/values.hpp"

namespace {

constexpr int scale_down = under_address_sanitizer ? 4 : 1;

// The value the program reads for a text; the text must be one number.
extended read_value(const std::string& text)
{
    std::istringstream in(text);
    extended value(0.0);
    EXPECT_TRUE(read_extended(in, value)) << text;
    return value;
}

bool reads_back(const std::string& text, extended value)
{
    std::istringstream in(text);
    extended read(0.0);
    return read_extended(in, read) && in.peek() == std::char_traits<char>::eof() && read == value;
}

TEST(ShortestText, AsAPersonWritesTheValue)
{
    struct shortest_case {
        const char* typed;
        const char* shown;
        const char* what;
    };
    const shortest_case cases[] = {
        {"30", "30", "a whole number in plain digits, not 3e+01"},
        {"20", "20", "another"},
        {"100", "100", "not 1e+02"},
        {"-4", "-4", "a sign"},
        {"1.96", "1.96", "a fraction"},
        {"0.01", "0.01", "not the double nearest 0.01: the extended value typed"},
        {"1e-30", "1e-30", "an exponent where it is shorter"},
        {"1e22", "1e+22", "a large power of ten"},
        {"1e6", "1e+06", "the exponent has two digits at least"},
        {"1234567", "1234567", "seven digits are shorter than 1.234567e+06"},
        {"10000", "10000", "a tie goes to plain digits"},
        {"100000", "1e+05", "beyond the tie"},
        {"0.001", "0.001", "a tie below 1"},
        {"0.0001", "1e-04", "beyond it"},
        {"0.000123", "0.000123", "as long as 1.23e-04: plain"},
        {"0", "0", "zero"},
        {"-0", "-0", "zero keeps its sign"},
        {"1e4000", "1e+4000", "beyond the double range"},
        {"-2.5e-4000", "-2.5e-4000", "far below it"},
        {"1000.00000000000000006", "1000.00000000000000006",
         "21 digits, which every value may need"},
        {"1.4210854715202003717422485351562e-14", "1.4210854715202003718e-14",
         "2^-46: the nearest 20 digits fall below, the next up reads back"},
        {"3.6e-4951", "4e-4951", "the least subnormal"},
        {"1.18973149535723176502e+4932", "1.189731495357231765e+4932", "the largest value"},
        {"98731849180843e5", "9873184918084300000",
         "plain digits padded with zeros where that is as short (to_chars would write the "
         "digits of a double there)"},
    };
    for (const auto& c : cases) {
        const std::string shown = shortest_text(read_value(c.typed));
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_TRUE(reads_back(shown, read_value(c.typed))) << c.what;
    }
}

TEST(ShortestText, InfinitiesAndNansAsTheResultLineWritesThem)
{
    const extended infinity = std::numeric_limits<extended>::infinity();
    EXPECT_EQ(shortest_text(infinity), "inf");
    EXPECT_EQ(shortest_text(-infinity), "-inf");
    EXPECT_EQ(shortest_text(std::numeric_limits<extended>::quiet_NaN()), "nan");
}

TEST(ShortestText, ShortDecimalsAreLaidOutAsToCharsLaysOutTheirDouble)
{
    // Up to 15 significant digits, below 1e15: each such decimal is its own
    // shortest text as a double and as an extended value alike, so
    // std::to_chars of the double is the text expected, digits and layout.
    // (From 2^53 on, to_chars writes the plain digits of the double itself.)
    std::mt19937_64 random(0x5407);
    for (int i = 0; i < 4000 / scale_down; ++i) {
        const int count = 1 + static_cast<int>(random() % 15);
        std::string digits = std::to_string(1 + random() % 9);
        for (int k = 1; k < count; ++k) {
            digits += static_cast<char>('0' + random() % 10);
        }
        const int exponent = static_cast<int>(random() % 315) - 300 - count;
        const std::string typed =
            std::string(random() % 2 == 0 ? "" : "-") + digits + "e" + std::to_string(exponent);
        char expected[64];
        const auto end = std::to_chars(expected, expected + sizeof expected,
                                       std::strtod(typed.c_str(), nullptr));
        EXPECT_EQ(shortest_text(read_value(typed)), std::string(expected, end.ptr)) << typed;
    }
}

// The significant digits of the text, without sign, point, exponent and
// trailing zeros, and the power of ten they are multiplied by: "-1.5e-07" is
// "15" and -8, "2500" is "25" and 2.
struct integer_form {
    std::string digits;
    int power = 0;
};

integer_form integer_form_of(const std::string& text)
{
    integer_form form;
    int after_point = 0;
    bool point = false;
    std::size_t i = text.starts_with('-') ? 1 : 0;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            point = true;
        } else {
            form.digits += text[i];
            after_point += point ? 1 : 0;
        }
    }
    const int written = i < text.size() ? std::atoi(text.c_str() + i + 1) : 0;
    const std::size_t first = form.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return {"0", 0};
    }
    const std::size_t last = form.digits.find_last_not_of('0');
    form.power = written - after_point + static_cast<int>(form.digits.size() - 1 - last);
    form.digits = form.digits.substr(first, last + 1 - first);
    return form;
}

// The decimal one unit greater in magnitude in the last digit.
std::string plus_one(std::string digits)
{
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') {
        digits[--i] = '0';
    }
    if (i == 0) {
        return "1" + digits;
    }
    ++digits[i - 1];
    return digits;
}

TEST(ShortestText, RandomValuesReadBackAndNoFewerDigitsDo)
{
    operand_source source(0x5407);
    for (int i = 0; i < 3000 / scale_down; ++i) {
        const extended value = ext::from_soft(source.canonical());
        if (!ext::isfinite(value)) {
            continue;
        }
        const std::string shown = shortest_text(value);
        ASSERT_TRUE(reads_back(shown, value)) << shown;
        // The two decimals of one digit fewer on either side of the value,
        // from its first 40 digits, cut: neither may read back.
        const integer_form form = integer_form_of(shown);
        const std::size_t fewer = form.digits.size() - 1;
        if (fewer == 0) {
            continue;
        }
        const integer_form exact = integer_form_of(extended_text(value, 40));
        const std::string below = exact.digits.substr(0, fewer);
        const int power = exact.power + static_cast<int>(exact.digits.size() - fewer);
        const std::string sign = ext::signbit(value) ? "-" : "";
        for (const std::string& candidate : {below, plus_one(below)}) {
            const std::string text = sign + candidate + "e" + std::to_string(power);
            EXPECT_FALSE(reads_back(text, value)) << text << " is shorter than " << shown;
        }
    }
}

// Without --digits the result line is the double nearest the area, as a
// stream writes a double by default: the C library's printing is the
// reference (printed), on every platform.
TEST(ResultText, SixDigitsOfTheDoubleAsAStreamWritesThem)
{
    struct six_case {
        extended area;
        const char* shown;
        const char* what;
    };
    const double smallest = std::numeric_limits<double>::denorm_min();
    const six_case cases[] = {
        {0.950581_x, "0.950581", "a plain area"},
        {1234565.0_x, "1.23456e+06", "a tie at six digits goes to the even one"},
        {1234565.0_x + 0x1p-34_x, "1.23456e+06",
         "a hair above the tie, which the double drops: the digits are the double's"},
        {1234575.0_x, "1.23458e+06", "and up where that is even"},
        {999999.5_x, "1e+06", "rounding carries into a new digit"},
        {123456.0_x, "123456", "six digits of a whole number, plain"},
        {0.0001_x, "0.0001", "the last plain exponent below 1"},
        {0.00001_x, "1e-05", "the first with an exponent"},
        {-0.0_x, "-0", "a negative zero keeps its sign"},
        {extended(smallest), "4.94066e-324", "the least subnormal double"},
        {1e-4000_x, "0", "below the double's range: its zero"},
        {1e4000_x, "inf", "above it: its infinity"},
        {-std::numeric_limits<extended>::infinity(), "-inf", "an infinite area"},
        {std::numeric_limits<extended>::quiet_NaN(), "nan", "not a number"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(result_text(c.area, 0), c.shown) << c.what;
        EXPECT_EQ(printed(c.area), c.shown) << "the reference";
    }
    operand_source source(0x6d16);
    for (int i = 0; i < 20'000 / scale_down; ++i) {
        const std::uint64_t bits = source.bits();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        EXPECT_EQ(result_text(extended(value), 0), printed(extended(value))) << bits;
    }
}

TEST(RoundedText, TheSameLayoutForFewerDigits)
{
    struct rounded_case {
        const char* typed;
        int digits;
        const char* shown;
    };
    const rounded_case cases[] = {
        {"2.9103830456733703613e-11", 6, "2.91038e-11"},
        {"-99.999999999999999993", 6, "-100"},
        {"1234567", 6, "1234570"},
        {"123456.7", 6, "123457"},
        {"0.000123456", 3, "0.000123"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rounded_text(read_value(c.typed), c.digits), c.shown) << c.typed;
    }
}

}  // namespace

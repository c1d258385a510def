/*
 * Feeds text to read_extended through string streams and checks what it stores, the state it
 * leaves the stream in and the characters it leaves unread. The tables of number forms, end of
 * input, bad text and range go through check, which also demands that a failed read leaves its
 * target alone. The later tests run their own loops: exact midpoints, inputs of millions of
 * digits, repeated reads after a failure, the tied output stream and sources that throw. The last
 * two look at read_outcome, reusing one object over two reads to see what a read resets and what
 * it keeps. In each of them the stream's state is tested before rest_of, which clears it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "number/read_extended.hpp"
#include "support/values.hpp"

namespace {

// No input here reads as 7, so a target that still holds it was not written to.
const extended untouched(7.0);

// Takes the characters straight from the buffer, white space included, and leaves the stream
// drained with its error bits cleared. Test fail() and eof() before calling it.
std::string rest_of(std::istream& in)
{
    in.clear();
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// For a row with ok false the value is not looked at, since check then expects untouched; those
// rows just put 0 there. The field eof says whether the read ran into the end of the input, and
// rest is what must still be there after it.
struct read_case {
    const char* input;
    bool ok;
    extended value;
    bool eof;
    const char* rest;
    const char* what;
};

void check(const read_case& c)
{
    std::istringstream in(c.input);
    extended value = untouched;
    read_extended(in, value);
    EXPECT_EQ(!in.fail(), c.ok) << c.what;
    EXPECT_EQ(in.eof(), c.eof) << c.what;
    EXPECT_FALSE(in.bad()) << c.what;
    // Compares bits, because == holds between 0 and -0 and would let the row for negative zero
    // pass without its sign.
    EXPECT_TRUE(same_bits(value, c.ok ? c.value : untouched))
        << c.what << ": got " << static_cast<double>(value);
    EXPECT_EQ(rest_of(in), c.rest) << c.what;
}

TEST(ReadExtended, NumberForms)
{
    // Once a mark or a sign after it has been taken it is not given back: "1e+x" leaves "x", not
    // "e+x", and still reads as 1. A second point, a comma or the x of 0x10 cannot continue the
    // number, and stays.
    const read_case cases[] = {
        {"42\n", true, 42.0_x, false, "\n", "integer; the line end stays"},
        {" \t\n\v\f\r42 ", true, 42.0_x, false, " ", "all six white-space characters skipped"},
        {"-3.5x", true, -3.5_x, false, "x", "sign and fraction"},
        {"+.5 ", true, 0.5_x, false, " ", "no digit before the point"},
        {"5. ", true, 5.0_x, false, " ", "no digit after the point"},
        {"0.01 ", true, 0.01_x, false, " ", "nearest extended value, not the double"},
        {"1E3 ", true, 1000.0_x, false, " ", "capital exponent mark"},
        {"25e-2,", true, 0.25_x, false, ",", "negative exponent; a comma ends the number"},
        {"1,5", true, 1.0_x, false, ",5", "no digit grouping"},
        {"1e ", true, 1.0_x, false, " ", "mark without digits counts as no exponent"},
        {"1e+x", true, 1.0_x, false, "x", "mark and sign without digits are consumed"},
        {"0x10", true, 0.0_x, false, "x10", "no hexadecimal forms"},
        {"1.5.3", true, 1.5_x, false, ".3", "at most one decimal point"},
        {"3 -3 0.01", true, 3.0_x, false, " -3 0.01", "one value of several on a line"},
        {"-0 ", true, -0.0_x, false, " ", "negative zero keeps its sign"},
        {"000.000e99999 ", true, 0.0_x, false, " ", "zero with any exponent is zero"},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(ReadExtended, EndOfInput)
{
    // Success and end of input are separate here: "1" stores its value and sets eof but not fail,
    // while "1 " in the other tables stops at the space with eof clear. With no digit before the
    // end, both are set.
    const read_case cases[] = {
        {"1", true, 1.0_x, true, "", "a number that runs into the end is stored"},
        {"1e", true, 1.0_x, true, "", "also with a dangling exponent mark"},
        {"-2.5e+", true, -2.5_x, true, "", "and with a dangling exponent sign"},
        {"", false, 0, true, "", "nothing at all"},
        {" \n\t ", false, 0, true, "", "only white space"},
        {"-", false, 0, true, "", "a lone sign"},
        {".", false, 0, true, "", "a lone point"},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(ReadExtended, TextThatIsNotANumber)
{
    // What is left shows how far the reader went before it gave up: a sign and a point are taken
    // on the way to a first digit, so "+.e5" leaves "e5", while a word that cannot start a number
    // is left whole.
    const read_case cases[] = {
        {"abc 5", false, 0, false, "abc 5", "a word stays in the input"},
        {"inf", false, 0, false, "inf", "no words for infinity"},
        {"nan", false, 0, false, "nan", "nor for not-a-number"},
        {"-x", false, 0, false, "x", "a sign without digits is taken"},
        {"+.e5", false, 0, false, "e5", "an exponent needs a digit before it"},
        {"e5", false, 0, false, "e5", "an exponent alone"},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(ReadExtended, RangeOfTheFormat)
{
    const extended max = std::numeric_limits<extended>::max();
    const extended least = std::numeric_limits<extended>::denorm_min();
    // A number out of range is still consumed to its last character, so the rows that fail leave
    // the same single space as those that succeed. The long exponents do not fit in 64 bits and
    // must saturate, not wrap, or 1e999999999999999999999999 could come out as an ordinary value.
    // With zero digits the exponent does not matter.
    const read_case cases[] = {
        {"1.18973149535723176502e4932 ", true, max, false, " ", "the largest value"},
        {"1.2e4932 ", false, 0, false, " ", "beyond the largest: a failed read"},
        {"-1e4933 ", false, 0, false, " ", "overflow on the negative side"},
        {"1e999999999999999999999999 ", false, 0, false, " ", "saturated huge exponent"},
        {"3.6451995318824746025e-4951 ", true, least, false, " ", "the least subnormal"},
        {"1e-4940 ", true, 1e-4940_x, false, " ", "subnormals are values"},
        {"1e-4952 ", false, 0, false, " ", "non-zero that would become zero"},
        {"1e-999999999999999999999999 ", false, 0, false, " ", "saturated tiny exponent"},
        {"0e999999999999999999999999 ", true, 0.0_x, false, " ", "zero is never out of range"},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Powers of two and of five.
struct factors {
    int twos;
    int fives;
};

// Exact decimal digits of m * 2^twos * 5^fives, for midpoints between neighbours.
std::string exact_digits(const std::string& m, const factors& times)
{
    // Schoolbook arithmetic on its own limbs, so the expected digits do not come from the code
    // under test. The string m must hold at least one digit, as limbs.back() needs a limb.
    int twos = times.twos;
    int fives = times.fives;
    std::vector<std::uint64_t> limbs;  // base 10^9, least significant first
    // Cuts nine digits at a time from the right; the leftmost piece may be shorter.
    // 36893488147419103231 becomes 419103231, 893488147 and 36.
    for (auto end = m.size(); end > 0; end = end > 9 ? end - 9 : 0) {
        const auto begin = end > 9 ? end - 9 : 0;
        limbs.push_back(std::stoull(m.substr(begin, end - begin)));
    }
    // A limb is below 10^9 and a factor at most 65,536, so a product with its carry stays below
    // 10^14 and fits in 64 bits. The carry left at the end becomes a new top limb.
    auto multiply = [&](std::uint64_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs) {
            const std::uint64_t product = limb * factor + carry;
            limb = product % 1'000'000'000;
            carry = product / 1'000'000'000;
        }
        for (; carry != 0; carry /= 1'000'000'000) {
            limbs.push_back(carry % 1'000'000'000);
        }
    };
    // Sixteen twos at a time, then the remainder: 16319 takes 1,019 factors of 65,536 and one of
    // 32,768.
    for (; twos > 0; twos -= 16) {
        multiply(std::uint64_t{1} << (twos < 16 ? twos : 16));
    }
    for (; fives > 0; --fives) {
        multiply(5);
    }
    std::string digits = std::to_string(limbs.back());
    // Each limb below the top one needs its leading zeros back: limbs 5 and 1, least first, are
    // 1000000005 and not 15.
    for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it) {
        const std::string part = std::to_string(*it);
        digits += std::string(9 - part.size(), '0') + part;
    }
    return digits;
}

TEST(ReadExtended, MidpointsRoundToEvenAndADroppedDigitStillCounts)
{
    const extended one_up = 1.0_x + 0x1p-63_x;
    const extended least = std::numeric_limits<extended>::denorm_min();
    const extended max = std::numeric_limits<extended>::max();

    // 1 + 2^-64, halfway between 1 and the next value: 65 significant digits.
    const std::string five_power = exact_digits("1", {.twos = 0, .fives = 64});
    // 5^64 has 45 digits, so 19 zeros go in front to fill the 64 places after the point: 2^-64 is
    // 5^64 * 10^-64.
    const std::string half_ulp = std::string(64 - five_power.size(), '0') + five_power;
    const std::string above_one = "1" + half_ulp + "e-64";
    // 2^-16446, half the least subnormal: 11,495 significant digits.
    const std::string tiny = exact_digits("1", {.twos = 0, .fives = 16446});
    // (2^65 - 1) * 2^16319, halfway between the largest value and 2^16384.
    const std::string huge = exact_digits("36893488147419103231", {.twos = 16319, .fives = 0});
    // More zeros than the 12,000 digits the reader keeps, so a digit behind them can count only as
    // a sign that something non-zero followed. Exponents are lowered to match: 64 places, 20,000
    // zeros and one digit give e-20065.
    const std::string far_zeros(20000, '0');

    struct midpoint_case {
        std::string input;
        bool ok;
        extended value;
        const char* what;
    };
    // The largest value has an odd significand, all ones, so its tie goes up and out of range; the
    // tie at half the least subnormal goes to zero, which fails as underflow. The last digit of
    // huge is 8, so putting 0 there lands just below halfway.
    const midpoint_case cases[] = {
        {above_one, true, 1.0_x, "tie goes to the even neighbour, 1"},
        {"1" + half_ulp + far_zeros + "1e-20065", true, one_up,
         "a non-zero digit 20,000 places later breaks the tie"},
        {"1" + half_ulp + far_zeros + "e-20064", true, 1.0_x,
         "trailing zeros beyond the kept digits do not"},
        {tiny + "e-16446", false, 0, "half the least subnormal rounds to zero: failed"},
        {tiny + far_zeros + "1e-36447", true, least, "just above half: the least subnormal"},
        {exact_digits("1", {.twos = 0, .fives = 16445}) + "e-16445", true, least,
         "the least subnormal written out"},
        {huge, false, 0, "halfway above the largest value rounds up: overflow"},
        {huge + "." + far_zeros, false, 0, "still halfway with zeros after the point"},
        {huge.substr(0, huge.size() - 1) + "0", true, max, "just below halfway: the largest"},
    };
    for (const auto& c : cases) {
        // The space ends the number before the end of the input, so rest_of must find just that
        // space: the digits the reader does not keep are still consumed.
        std::istringstream in(c.input + " ");
        extended value = untouched;
        read_extended(in, value);
        EXPECT_EQ(!in.fail(), c.ok) << c.what;
        EXPECT_TRUE(same_bits(value, c.ok ? c.value : untouched)) << c.what;
        EXPECT_EQ(rest_of(in), " ") << c.what;
    }
}

TEST(ReadExtended, MillionsOfDigitsReadExactly)
{
    // Both of the first two are exactly 1. Zeros in front must not use up the room for kept
    // digits, and zeros dropped from the end must still raise the power of ten, or the exponents
    // 2000001 and -5000000 would not cancel them.
    const std::string leading = "0." + std::string(2'000'000, '0') + "1e2000001";
    const std::string trailing = "1" + std::string(5'000'000, '0') + "e-5000000";
    const std::string overflowing = "1" + std::string(5'000'000, '0');
    for (const std::string& input : {leading, trailing}) {
        std::istringstream in(input + "\n");
        extended value = untouched;
        read_extended(in, value);
        EXPECT_TRUE(in.good());
        EXPECT_EQ(value, 1.0_x);
    }
    std::istringstream in(overflowing + "\n");
    extended value = untouched;
    read_extended(in, value);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(value, untouched);
}

TEST(ReadExtended, AFailureIsPermanentAndConsumesNothingMore)
{
    // Takes the rest after one read, then makes two reads on a fresh stream and expects the same
    // rest. The fresh stream is needed because rest_of has drained and cleared the first. For "5"
    // the first read succeeds but reaches the end, and it is the second that fails.
    for (const char* input : {"abc 5 6", "5", "1e4933 6"}) {
        std::istringstream in(input);
        extended first = untouched;
        read_extended(in, first);
        const std::string before = rest_of(in);
        std::istringstream again(input);
        read_extended(again, first);
        extended second = untouched;
        read_extended(again, second);
        EXPECT_TRUE(again.fail()) << input;
        EXPECT_EQ(second, untouched) << input;
        EXPECT_EQ(rest_of(again), before) << input;
    }
}

// Counts flushes of the tied output stream.
class counting_buffer : public std::streambuf {
public:
    int syncs = 0;

protected:
    // Flushing an ostream ends up here; 0 reports success, so the output stream stays good.
    int sync() override
    {
        ++syncs;
        return 0;
    }
};

TEST(ReadExtended, FlushesTheTiedStreamOnlyWhileGood)
{
    counting_buffer buffer;
    std::ostream prompts(&buffer);
    std::istringstream in("1 x 2");
    in.tie(&prompts);
    extended value = untouched;

    // The first read takes 1, the second flushes and then stops at x, and the third finds the
    // stream already failed, so the count stays at 2 and the value at 1.
    read_extended(in, value);
    EXPECT_EQ(buffer.syncs, 1) << "before a good read";
    read_extended(in, value);
    EXPECT_EQ(buffer.syncs, 2) << "before the read that fails";
    read_extended(in, value);
    EXPECT_EQ(buffer.syncs, 2) << "not after a failure";
    EXPECT_EQ(value, 1.0_x);
}

// A source that throws, as a file that cannot be read does, or as memory
// that runs out.
class throwing_buffer : public std::streambuf {
public:
    explicit throwing_buffer(bool out_of_memory) : out_of_memory_(out_of_memory) {}

protected:
    // The buffer holds no characters, so the first look at the input comes here and throws.
    int_type underflow() override
    {
        if (out_of_memory_) {
            throw std::bad_alloc();
        }
        throw std::system_error(EISDIR, std::generic_category(), "read");
    }

private:
    bool out_of_memory_;
};

TEST(ReadExtended, ASourceThatThrowsIsUnreadableButMemoryRunningOutGoesOn)
{
    throwing_buffer failing(false);
    std::istream unreadable(&failing);
    extended value = untouched;
    // The system error must become badbit and an outcome, with no exception leaving the read,
    // while bad_alloc must pass through to the caller. In neither case is the target written.
    read_outcome outcome;
    EXPECT_NO_THROW(read_extended(unreadable, value, outcome));
    EXPECT_TRUE(unreadable.bad());
    EXPECT_EQ(outcome.failure, read_failure::unreadable);

    throwing_buffer exhausted(true);
    std::istream short_of_memory(&exhausted);
    EXPECT_THROW(read_extended(short_of_memory, value, outcome), std::bad_alloc);
    EXPECT_TRUE(same_bits(value, untouched));
}

// A number cut short by a character that is not white space says what it
// took, and what followed up to white space, for the note that names the
// value; any other read says nothing of the kind, even with the outcome of
// a cut read before it.
TEST(ReadExtended, ANumberCutShortKeepsWhatWasTyped)
{
    struct cut_case {
        std::string input;
        std::string text;   // the outcome's, after the read
        std::size_t taken;  // of it, the number's
        const char* what;
    };
    const std::string digits(45, '1');
    const cut_case cases[] = {
        {"1,5\n", "1,5", 1, "a decimal comma"},
        {"0x10 2", "0x10", 1, "0x10: up to the white space"},
        {"-.5e3x", "-.5e3x", 5, "a sign, a point and an exponent"},
        {"1e+x", "1e+x", 3, "an exponent mark and sign without digits, taken"},
        {digits + ",5", digits.substr(0, 40), 40, "a long number: 40 characters of it"},
        {"1 ,5", "", 0, "white space after the number: not cut"},
        {"1", "", 0, "the end of input after it: not cut"},
        {"1\n", "", 0, "a line end"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        extended value = untouched;
        read_outcome outcome;
        // A count left over as if from an earlier cut read. No row expects 9, so the rows that are
        // not cut pass only if the read sets it back to 0.
        outcome.taken = 9;
        read_extended(in, value, outcome);
        EXPECT_EQ(outcome.failure, read_failure::none) << c.what;
        EXPECT_EQ(std::string(outcome.quoted()), c.text) << c.what;
        EXPECT_EQ(outcome.taken, c.taken) << c.what;
        // The row of 45 ones is the one with 40 taken: the outcome holds 40 characters at most and
        // marks the text as longer. The comma after the number is then past what it keeps.
        EXPECT_EQ(outcome.longer, c.taken == 40) << c.what;
        // The rest stays for the next read, which says it failed, not that it
        // was cut.
        read_extended(in, value, outcome);
        EXPECT_EQ(outcome.taken, 0U) << c.what;
    }
}

// What a read took, before its rounding: the digits without the zeros in
// front, the power of ten of the last one kept, and whether non-zero digits
// followed those the reader keeps. A failed read leaves it as it was.
TEST(ReadExtended, ASuccessKeepsTheDecimalTaken)
{
    // The value is digits * 10^exponent. In "-0.00196e3" five places after the point and the
    // exponent 3 make 196 * 10^-2.
    struct decimal_case {
        std::string input;
        bool negative;
        std::string digits;
        long long exponent;
        bool beyond;
        const char* what;
    };
    // As many digits as the reader keeps. The three zeros after them are dropped without a change
    // to the exponent of -12000, unlike those of "1.9600", which still fit and are kept.
    const std::string kept(12000, '7');
    const decimal_case cases[] = {
        {"1.96", false, "196", -2, false, "a point"},
        {"-0.00196e3", true, "196", -2, false, "zeros in front, a sign and an exponent"},
        {"1.9600", false, "19600", -4, false, "zeros after: the same value, as typed"},
        {"120e-1x", false, "120", -1, false, "a number cut short"},
        {"-0.0", true, "", 0, false, "a zero has no digits"},
        {"5e", false, "5", 0, false, "an exponent mark alone, no exponent"},
        {"0." + kept + "000", false, kept, -12000, false, "zeros past the kept digits: exact"},
        {"0." + kept + "01", false, kept, -12000, true, "a non-zero digit past them"},
    };
    for (const decimal_case& c : cases) {
        std::istringstream in(c.input);
        extended value = untouched;
        read_outcome outcome;
        // Starts from the opposite of what is expected, so the read has to write the flag in each
        // row.
        outcome.decimal.beyond = !c.beyond;
        read_extended(in, value, outcome);
        EXPECT_FALSE(in.fail()) << c.what;
        EXPECT_EQ(outcome.decimal.negative, c.negative) << c.what;
        EXPECT_EQ(outcome.decimal.digits, c.digits) << c.what;
        EXPECT_EQ(outcome.decimal.exponent, c.exponent) << c.what;
        EXPECT_EQ(outcome.decimal.beyond, c.beyond) << c.what;
        // What is left of each input is empty or a lone x, so this second read fails, and the
        // digits of the first must survive it.
        read_extended(in, value, outcome);
        EXPECT_TRUE(in.fail()) << c.what;
        EXPECT_EQ(outcome.decimal.digits, c.digits) << c.what << ": after a failed read";
    }
}

}  // namespace

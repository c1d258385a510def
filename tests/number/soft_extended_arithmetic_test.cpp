// The software extended type's arithmetic against the x87 itself, all 80 bits
// of every result, on random and edge operand pairs; and a table of results
// known by heart, which holds on any platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "number/soft_extended.hpp"
#include "support/extended_operands.hpp"
#include "support/sanitizers.hpp"
#include "support/x87_reference.hpp"

namespace {

using soft::extended;

// Pairs an operator on the software type with the same operator on long double, so that one test
// body can run both on the same operands. fields_for works the operator's exponent arithmetic
// backwards, from the field wanted in the result to fields for a and b. The members are plain
// function pointers, so the lambdas that fill them in the table below must capture nothing.
struct operation {
    const char* name;
    extended (*soft)(extended, extended);
    long double (*native)(long double, long double);
    // Exponent fields of a and b that put the result about the target field.
    std::pair<int, int> (*fields_for)(operand_source&, int target);
};

// ctest's names show the operation, not its bytes.
void PrintTo(const operation& op, std::ostream* out)  // NOLINT(readability-identifier-naming)
{
    *out << op.name;
}

// Holds a field in 0 to 0x7ffe, the range of finite values, since 0x7fff belongs to the infinities
// and NaNs: -5 becomes 0 and 0x8000 becomes 0x7ffe.
int clamp_field(int field) { return field < 0 ? 0 : field > 0x7ffe ? 0x7ffe : field; }

// A sum has about the scale of its larger operand, so a takes the target and b lies 0 to 69 fields
// below it. That goes past the 64 bits of a significand: b may overlap a, reach just its round bit
// or lie wholly beneath it. A low target gives negative fields, which go to around() unclamped.
std::pair<int, int> sum_fields(operand_source& source, int target)
{
    return {target, target - static_cast<int>(source.below(70))};
}
std::pair<int, int> product_fields(operand_source& source, int target)
{
    // field_a + field_b - bias = target
    const int a = clamp_field(target + soft::detail::bias - static_cast<int>(source.below(0x7fff)));
    // Taken from the clamped a, so that the two still meet the target. For target 0 and a draw of
    // 20000, a is clamped from -3617 to 0 and b becomes 16383: 0 + 16383 - 16383 = 0.
    return {a, target + soft::detail::bias - a};
}
std::pair<int, int> quotient_fields(operand_source& source, int target)
{
    // field_a - field_b + bias = target
    const int a = clamp_field(target - soft::detail::bias + static_cast<int>(source.below(0x7fff)));
    // Again derived from the clamped a. For target 100 and a draw of 0, a is clamped from -16283
    // to 0 and b becomes 16283: 0 - 16283 + 16383 = 100.
    return {a, a - target + soft::detail::bias};
}

const operation operations[] = {
    {"add", [](extended lhs, extended rhs) { return lhs + rhs; },
     [](long double lhs, long double rhs) { return lhs + rhs; }, sum_fields},
    {"subtract", [](extended lhs, extended rhs) { return lhs - rhs; },
     [](long double lhs, long double rhs) { return lhs - rhs; }, sum_fields},
    {"multiply", [](extended lhs, extended rhs) { return lhs * rhs; },
     [](long double lhs, long double rhs) { return lhs * rhs; }, product_fields},
    {"divide", [](extended lhs, extended rhs) { return lhs / rhs; },
     [](long double lhs, long double rhs) { return lhs / rhs; }, quotient_fields},
};

using pair = std::pair<extended, extended>;

// Asks the operation for two fields, then draws an operand about each. The draws are separate
// statements, so their order, and with it the stream for a given seed, is fixed.
pair at_target(operand_source& source, const operation& op, int target)
{
    const auto [field_a, field_b] = op.fields_for(source, target);
    extended a = source.around(field_a);
    extended b = source.around(field_b);
    // Without the swap the smaller operand of a sum would stand mostly on the right. For a
    // division the swap also turns the field aimed at from target into 2 * bias - target: 0
    // becomes 32766, so a target at one end of the range tests the other end as well.
    if (source.below(2) == 0) {
        std::swap(a, b);
    }
    return {a, b};
}

// A recipe for operand pairs, with the text that names it in a failure. The kinds that aim at a
// scale of the result use the operation; the others ignore it.
struct pair_kind {
    const char* what;
    pair (*draw)(operand_source&, const operation&);
};

const pair_kind pair_kinds[] = {
    {"random canonical bit patterns",
     [](operand_source& s, const operation&) {
         // The braces matter: a braced list is evaluated from left to right, while the order of
         // function arguments is unspecified, and the pairs for a seed could then differ between
         // compilers.
         return pair{s.canonical(), s.canonical()};
     }},
    {"any 80 bits: rejected encodings give the indefinite NaN",
     [](operand_source& s, const operation&) {
         return pair{s.any_bits(), s.any_bits()};
     }},
    {"values a hair apart: cancellation",
     [](operand_source& s, const operation&) {
         // The first value is named because the second is drawn from it. When such neighbours are
         // subtracted the leading bits cancel, and the few bits left must be shifted far up to
         // normalise the result.
         const extended a = s.around(static_cast<int>(s.below(0x7fff)));
         return pair{a, s.near(a)};
     }},
    {"short significands about one scale: exact results and exact ties",
     [](operand_source& s, const operation& op) {
         // Targets run from 100 to 32611, clear of both the subnormal fields and the overflow at
         // 32767, so that the rounding to 64 bits is tested by itself.
         return at_target(s, op, 100 + static_cast<int>(s.below(0x7f00)));
     }},
    {"two normal numbers that the operation adds, any places apart: the sums of one sign, "
     "their carries, ties and bits beyond the guard word",
     [](operand_source& s, const operation& op) {
         auto [a, b] = at_target(s, op, 1 + static_cast<int>(s.below(0x7ffc)));
         // b's sign as a's for +, the other for -: both added in magnitude.
         const auto sign = static_cast<std::uint16_t>((a.sign_exponent() & 0x8000U) ^
                                                      (op.name[0] == 's' ? 0x8000U : 0U));
         b = extended::from_bits(b.significand(),
                                 static_cast<std::uint16_t>(sign | (b.sign_exponent() & 0x7fffU)));
         return pair{a, b};
     }},
    {"results about the subnormal boundary",
     [](operand_source& s, const operation& op) {
         // Targets run from -68 to 3. A field of 0 or less means a right shift by 1 - field: 1 at
         // field 0, and 64 at field -63, where the leading bit is just the round bit. Lower fields
         // leave nothing but a sticky bit.
         return at_target(s, op, static_cast<int>(s.below(72)) - 68);
     }},
    {"results about the overflow boundary",
     [](operand_source& s, const operation& op) {
         // Targets are 0x7ffc to 0x7fff: the last three finite fields and the first one beyond
         // them.
         return at_target(s, op, 0x7ffc + static_cast<int>(s.below(4)));
     }},
    {"zeros, infinities, NaNs and the ends of the range against anything",
     [](operand_source& s, const operation&) {
         const extended other = s.below(2) == 0 ? s.special() : s.canonical();
         // At least one side is a special value, on the left or on the right with equal chance,
         // since the rules for NaNs and signed zeros have to hold in both positions.
         return s.below(2) == 0 ? pair{s.special(), other} : pair{other, s.special()};
     }},
};

class arithmetic_on_x87 : public testing::Test {
protected:
    void SetUp() override
    {
        if (!native_is_x87) {
            GTEST_SKIP() << "long double is not the x87 format here";
        }
    }
};

// A second fixture with the same skip, because TEST_P needs a base that carries the parameter.
class arithmetic_against_x87 : public testing::TestWithParam<operation> {
protected:
    void SetUp() override
    {
        if (!native_is_x87) {
            GTEST_SKIP() << "long double is not the x87 format here";
        }
    }
};

// Some 140,000 pairs of each kind per operation; fewer under the sanitizers,
// which are slower.
constexpr long pairs_per_kind = (under_address_sanitizer ? 400'000 : 1'000'000) / 7;

TEST_P(arithmetic_against_x87, EveryBitOfTheResult)
{
    const operation& op = GetParam();
    // The operation's first letter goes into the seed, so each operation has its own stream and a
    // failure comes back on the next run.
    operand_source source(0x5eed'0000 + static_cast<std::uint64_t>(op.name[0]));
    for (const pair_kind& kind : pair_kinds) {
        long mismatches = 0;
        std::string first;
        for (long i = 0; i < pairs_per_kind; ++i) {
            const auto [a, b] = kind.draw(source, op);
            const extended got = op.soft(a, b);
            const long double want = op.native(to_native(a), to_native(b));
            // The increment is reached on disagreement alone, and its old value is 0 just once, so
            // the text is built for the first mismatch while the rest are merely counted.
            if (!same_bits(got, want) && mismatches++ == 0) {
                first = bits_of(a) + " " + op.name + " " + bits_of(b) + " gave " + bits_of(got) +
                        ", the x87 " + bits_of(from_native(want));
            }
        }
        // Checked once per kind: an EXPECT inside the loop could print a failure for every pair.
        EXPECT_EQ(mismatches, 0) << kind.what << "; first: " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(SoftExtended, arithmetic_against_x87, testing::ValuesIn(operations),
                         [](const testing::TestParamInfo<operation>& param) {
                             return std::string(param.param.name);
                         });

// Results just above a tie whose excess lies only in the bits the subnormal shift drops: with
// that sticky bit lost they round to even, down. Random operands meet this about twice in 10^6.
TEST_F(arithmetic_on_x87, SubnormalShiftKeepsTheStickyBit)
{
    long mismatches = 0;
    std::string first;
    // Shared by the three checks below, so that the whole sweep ends in one count and one example.
    const auto check = [&](const char* what, extended got, long double want) {
        if (!same_bits(got, want) && mismatches++ == 0) {
            first = std::string(what) + " gave " + bits_of(got) + ", the x87 " +
                    bits_of(from_native(want));
        }
    };
    // (2^63 + 2^i)(2^63 + 2^j) has bits 126, 63 + i, 63 + j and i + j: every shift puts the
    // round bit on one of them and drops the others, or not.
    for (int i = 0; i < 64; i += 3) {
        for (int j = 0; j < 64; j += 2) {
            const extended a = extended::from_bits((1ULL << 63) | (1ULL << i), 0x3fff);
            const extended b = extended::from_bits((1ULL << 63) | (1ULL << j), 1);
            for (int shift = 0; shift < 130; ++shift) {
                // Lowers the exponent and leaves the significand alone. With b at field 1 the
                // product's field is (0x3fff - shift) + 1 - 0x3fff = 1 - shift, before any carry,
                // so the loop moves the result from normal to far below the least subnormal.
                const extended scaled_a = extended::from_bits(
                    a.significand(), static_cast<std::uint16_t>(0x3fff - shift));
                check("product", scaled_a * b, to_native(scaled_a) * to_native(b));
                // The divisor 2^16382 has field 0x7ffd, which again gives a result at field 1 -
                // shift. Dividing by a power of two leaves the significand as it is, so whatever
                // is lost is lost in the subnormal shift.
                check("quotient", scaled_a / ldexp(extended(1.0), 16382),
                      to_native(scaled_a) / to_native(ldexp(extended(1.0), 16382)));
                // The bits of a and b together, scaled to the same field 1 - shift, take ldexp
                // through the same shifts without a multiplication or division before them.
                const extended c = extended::from_bits(a.significand() | b.significand(), 0x3fff);
                check("ldexp", ldexp(c, -16382 - shift), std::ldexp(to_native(c), -16382 - shift));
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << first;
}

// The same at the rounding itself, for every shift: a round bit, zeros, and below them only a
// sticky bit that the shift pushes out. Above the tie it rounds up; without the sticky bit it is
// the tie, and stays even.
TEST(SoftExtended, SubnormalShiftStickyBitAtEveryShift)
{
    using soft::detail::u128;
    // Stops at 62, where even is 2. At 63 it would be 1, an odd number, and the tie would round up
    // instead of staying.
    for (int shift = 1; shift < 63; ++shift) {
        // Bit 127 is the leading bit. Packing drops 64 bits and the subnormal shift drops shift
        // more, so the round bit is bit 63 + shift and the leading bit lands on 63 - shift. For
        // shift 1 these are bits 64 and 62.
        const u128 tie = (static_cast<u128>(1) << 127) | (static_cast<u128>(1) << (63 + shift));
        const std::uint64_t even = std::uint64_t{1} << (63 - shift);
        // The added bit 0 lies 63 + shift places below the round bit, as far from it as the 128
        // bits allow.
        const extended above = soft::detail::round_pack(0, 1 - shift, tie | 1);
        const extended at = soft::detail::round_pack(0, 1 - shift, tie);
        EXPECT_TRUE(same_bits(above, extended::from_bits(even + 1, 0)))
            << shift << ": " << bits_of(above);
        EXPECT_TRUE(same_bits(at, extended::from_bits(even, 0))) << shift << ": " << bits_of(at);
    }
}

// Results known by heart: the sign of zero, the invalid operations, ties, the ends of the range.
// Holds on any platform; checked against the x87 where there is one.
struct known_case {
    const char* what;
    extended a;
    // One of + - * /, as apply() reads it.
    char op;
    extended b;
    extended result;
};

// Takes the sign and exponent first, the reverse of from_bits, so that table entries read from the
// high bits down: 0xc000 is the sign bit 0x8000 with field 0x4000.
constexpr extended bits(std::uint16_t sign_exponent, std::uint64_t significand)
{
    return extended::from_bits(significand, sign_exponent);
}

// The negative quiet NaN with no payload, which the x87 gives for a masked invalid operation.
constexpr extended indefinite = bits(0xffff, 0xc000'0000'0000'0000);
constexpr extended infinity = bits(0x7fff, 0x8000'0000'0000'0000);
constexpr extended largest = bits(0x7ffe, ~0ULL);
constexpr extended one = bits(0x3fff, 1ULL << 63);
// A positive quiet NaN with payload 1, so that a result shows whether it came from this operand or
// is the indefinite NaN.
constexpr extended quiet_one = bits(0x7fff, 0xc000'0000'0000'0001);

// Plain numbers such as 5.0 convert exactly from double. To check a row, compare fields: 0x3fbe is
// 65 below 0x3fff, so it stands for 2^-65. Values just below 1 are 2^-64 apart, which makes 1 -
// 2^-65 a tie, and it goes to 1, whose significand is even. In 1 / 3 the quotient's bits repeat
// 1010; the part cut off is above one half, so the last digit rounds from a to b.
const known_case known_cases[] = {
    {"x - x is +0", bits(0x4000, 0xc000'0000'0000'0001), '-', bits(0x4000, 0xc000'0000'0000'0001),
     bits(0, 0)},
    {"-x + x is +0", bits(0xc000, 0xc000'0000'0000'0001), '+', bits(0x4000, 0xc000'0000'0000'0001),
     bits(0, 0)},
    {"-0 + -0 is -0", bits(0x8000, 0), '+', bits(0x8000, 0), bits(0x8000, 0)},
    {"-0 - +0 is -0", bits(0x8000, 0), '-', bits(0, 0), bits(0x8000, 0)},
    {"+0 + -0 is +0", bits(0, 0), '+', bits(0x8000, 0), bits(0, 0)},
    {"-0 * 5 is -0", bits(0x8000, 0), '*', 5.0, bits(0x8000, 0)},
    {"-0 * -5 is +0", bits(0x8000, 0), '*', -5.0, bits(0, 0)},
    {"a product that underflows keeps its sign", bits(0x8001, 1ULL << 63), '*',
     bits(0x0001, 1ULL << 63), bits(0x8000, 0)},
    {"-0 / 5 is -0", bits(0x8000, 0), '/', 5.0, bits(0x8000, 0)},
    {"inf - inf is the indefinite NaN", infinity, '-', infinity, indefinite},
    {"-inf + inf too", -infinity, '+', infinity, indefinite},
    {"0 * inf too", bits(0, 0), '*', infinity, indefinite},
    {"0 / 0 too", bits(0, 0), '/', bits(0x8000, 0), indefinite},
    {"inf / inf too", -infinity, '/', infinity, indefinite},
    {"an unnormal too, even against a NaN", bits(0x3fff, 1ULL << 62), '+', quiet_one, indefinite},
    {"1 / -0 is -inf", one, '/', bits(0x8000, 0), -infinity},
    {"inf + x is inf", infinity, '+', -largest, infinity},
    {"a NaN beats inf - inf", infinity, '-', bits(0xffff, 0xc000'0000'0000'0002),
     bits(0xffff, 0xc000'0000'0000'0002)},
    {"a signalling NaN is quieted", bits(0xffff, 0x8000'0000'0000'0005), '*', one,
     bits(0xffff, 0xc000'0000'0000'0005)},
    {"a - NaN keeps the NaN's sign", one, '-', quiet_one, quiet_one},
    {"of two NaNs the larger significand", bits(0x7fff, 0xc000'0000'0000'0001), '+',
     bits(0xffff, 0xc000'0000'0000'0002), bits(0xffff, 0xc000'0000'0000'0002)},
    {"the same significand: the positive NaN, either side", bits(0xffff, 0xc000'0000'0000'0001),
     '/', quiet_one, quiet_one},
    {"a quiet NaN beats a signalling one with a larger payload",
     bits(0x7fff, 0xbfff'ffff'ffff'ffff), '+', quiet_one, quiet_one},
    {"1 + 2^-64, a tie, rounds to even: 1", one, '+', bits(0x3fbf, 1ULL << 63), one},
    {"(1 + 2^-63) + 2^-64, a tie, rounds to even: up", bits(0x3fff, (1ULL << 63) | 1), '+',
     bits(0x3fbf, 1ULL << 63), bits(0x3fff, (1ULL << 63) | 2)},
    {"1 + 2^-64 + a far bit, above the tie: up", one, '+', bits(0x3fbf, (1ULL << 63) | 1),
     bits(0x3fff, (1ULL << 63) | 1)},
    {"1 - 2^-65, a tie below a power of two: 1", one, '-', bits(0x3fbe, 1ULL << 63), one},
    {"1 - 2^-65 - a far bit: the largest below 1", one, '-', bits(0x3fbe, (1ULL << 63) | 1),
     bits(0x3ffe, ~0ULL)},
    {"(1 + 2^-63) * 1.5, a tie, rounds to even: up", bits(0x3fff, (1ULL << 63) | 1), '*', 1.5,
     bits(0x3fff, 0xc000'0000'0000'0002)},
    {"the largest + half an ulp overflows", largest, '+', bits(0x7fbe, 1ULL << 63), infinity},
    {"the largest + less than half an ulp does not", largest, '+', bits(0x7fbd, ~0ULL), largest},
    {"the largest * 2 overflows", largest, '*', 2.0, infinity},
    {"1 * 2^16383 does not", one, '*', bits(0x7ffe, 1ULL << 63), bits(0x7ffe, 1ULL << 63)},
    {"the least normal / 2 is subnormal, exactly", bits(0x0001, 1ULL << 63), '/', 2.0,
     bits(0x0000, 1ULL << 62)},
    {"the least subnormal / 2, a tie, rounds to even: 0", bits(0x0000, 1), '/', 2.0, bits(0, 0)},
    {"three least subnormals / 2, a tie, rounds to even: 2", bits(0x0000, 3), '/', 2.0,
     bits(0x0000, 2)},
    {"subnormals add exactly, into the normal range", bits(0x0000, 1ULL << 62), '+',
     bits(0x0000, 1ULL << 62), bits(0x0001, 1ULL << 63)},
    {"a pseudo-denormal reads as field 1", bits(0x0000, (1ULL << 63) | 3), '+', bits(0, 0),
     bits(0x0001, (1ULL << 63) | 3)},
    {"1 - the largest below 1: 2^-64, the difference in the low bits alone", one, '-',
     bits(0x3ffe, ~0ULL), bits(0x3fbf, 1ULL << 63)},
    {"1 / 3", one, '/', 3.0, bits(0x3ffd, 0xaaaa'aaaa'aaaa'aaab)},
    {"2 / 3", 2.0, '/', 3.0, bits(0x3ffe, 0xaaaa'aaaa'aaaa'aaab)},
};

// The same operation on the software type and on the x87.
template <typename number>
number apply(char op, number a, number b)
{
    // Any character but the first three means division.
    switch (op) {
        case '+':
            return a + b;
        case '-':
            return a - b;
        case '*':
            return a * b;
        default:
            return a / b;
    }
}

TEST(SoftExtended, KnownResults)
{
    for (const known_case& c : known_cases) {
        const extended got = apply(c.op, c.a, c.b);
        EXPECT_TRUE(same_bits(got, c.result)) << c.what << ": " << bits_of(got);
        if (native_is_x87) {
            // Compares the table's result, not the software's, with the x87, so a failure here
            // points at the row itself. An if rather than a skip lets the check above run on any
            // platform.
            EXPECT_TRUE(same_bits(c.result, apply(c.op, to_native(c.a), to_native(c.b))))
                << c.what << ": not what the x87 gives";
        }
    }
}

// a += b and the others: the operation, stored in a.
TEST(SoftExtended, CompoundAssignmentsAreTheirOperations)
{
    const extended a = 1.5;
    const extended b = extended(0.1);
    for (const char op : {'+', '-', '*', '/'}) {
        // A fresh copy for each operator, so that no result feeds the next one.
        extended x = a;
        switch (op) {
            case '+':
                x += b;
                break;
            case '-':
                x -= b;
                break;
            case '*':
                x *= b;
                break;
            default:
                x /= b;
                break;
        }
        EXPECT_TRUE(same_bits(x, apply(op, a, b))) << op;
    }
}

// The comparisons on the same kinds of pairs: unordered with NaN, -0 == +0.
TEST_F(arithmetic_on_x87, ComparisonsAsTheX87)
{
    operand_source source(0xc0);
    // The kinds need an operation to choose scales. Addition keeps the operands within about 70
    // fields of each other, so the exponents alone do not settle most of those comparisons.
    const operation& add = operations[0];
    long mismatches = 0;
    std::string first;
    for (const pair_kind& kind : pair_kinds) {
        for (long i = 0; i < pairs_per_kind / 2; ++i) {
            auto [a, b] = kind.draw(source, add);
            // Independent draws are rarely equal, so one pair in eight is made so. If a is a NaN,
            // its copy must still compare unequal to it.
            if (source.below(8) == 0) {
                b = a;  // equal, NaNs included
            }
            const long double x = to_native(a);
            const long double y = to_native(b);
            // The six operators are checked separately because none can stand for its opposite:
            // with a NaN both a < b and a >= b are false.
            const bool agree = (a == b) == (x == y) && (a != b) == (x != y) && (a < b) == (x < y) &&
                               (a <= b) == (x <= y) && (a > b) == (x > y) && (a >= b) == (x >= y);
            if (!agree && mismatches++ == 0) {
                first = bits_of(a) + " against " + bits_of(b) + " (" + kind.what + ")";
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "first: " << first;
}

}  // namespace

// soft::normal's operations, the operators' common case alone, where their
// conditions hold: the same bits as the operators (which the x87 checks
// above). Positive normal operands of every kind of significand: sums any
// places apart, and products whose fields add up to the least they may
// (the product just at the least normal number) and up to the overflow.
TEST(SoftExtended, TheCommonCaseAloneGivesTheOperatorsBits)
{
    namespace normal = soft::normal;
    operand_source source(0x5eed'4e4f);
    const auto positive = [&](unsigned field) {
        return extended::from_bits(source.significand() | soft::detail::integer_bit,
                                   static_cast<std::uint16_t>(field));
    };
    const auto any_field = [&] { return 1 + source.below(0x7ffe); };
    long sums = 0;
    long products = 0;
    long halves = 0;
    for (long i = 0; i < 200'000; ++i) {
        const extended a = positive(any_field());
        // b near a for carries and ties, or anywhere.
        const unsigned a_field = a.sign_exponent();
        const unsigned b_field = source.below(2) == 0 ? any_field()
                                 : a_field > 70       ? a_field - source.below(70)
                                                      : a_field + source.below(70);
        const extended b = positive(b_field);
        sums += same_bits(normal::pack(normal::add(normal::unpack(a), normal::unpack(b))), a + b)
                    ? 0
                    : 1;
        // Fields adding up to bias + 1 and a little more, or anything above.
        const unsigned least = 16384 - std::min(a_field, 16383U);
        const unsigned c_field = std::min(
            0x7ffeU, source.below(2) == 0 ? least + source.below(3) : least + source.below(0x7ffe));
        const extended c = positive(std::max(c_field, 1U));
        if (a_field + c.sign_exponent() >= 16384) {
            products +=
                same_bits(normal::pack(normal::multiply(normal::unpack(a), normal::unpack(c))),
                          a * c)
                    ? 0
                    : 1;
        }
        if (a_field >= 2) {
            halves += same_bits(normal::pack(normal::halve(normal::unpack(a))), a * extended(0.5))
                          ? 0
                          : 1;
        }
    }
    EXPECT_EQ(sums, 0) << "sums";
    EXPECT_EQ(products, 0) << "products";
    EXPECT_EQ(halves, 0) << "halves";
}

TEST(SoftExtended, ANormalDoubleUnpackedIsItsValue)
{
    namespace normal = soft::normal;
    const double doubles[] = {
        0x1p-1022,                // the least normal double
        0x1.fffffffffffffp+1023,  // the largest
        1.0,
        0.39894228040148305,  // the density's coefficient
        0x1.0000000000001p-500,
    };
    for (const double d : doubles) {
        EXPECT_TRUE(same_bits(normal::pack(normal::from_double(d)), extended(d))) << d;
    }
}

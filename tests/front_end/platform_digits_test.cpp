// The same digits and the same bits of every sum on every platform: a table
// of dialogues worked out on x86-64's own x87, which the software format
// must match on aarch64 and riscv64 (and on x86-64 when asked for). The first
// rows are those that a port with the platform's own long double (IEEE quad)
// gets wrong: another number of trapezoids, from the decimal read into
// another format and the positions compared at another precision.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "front_end/dialogue.hpp"
#include "march/integration.hpp"
#include "number/read_extended.hpp"
#include "number/result_text.hpp"
#include "support/dialogue_cases.hpp"
#include "support/values.hpp"

namespace {

struct platform_case {
    const char* typed;       // upper, lower, step, as the dialogue reads them
    const char* shown;       // the result line
    const char* all_digits;  // with --digits 21
    std::uint64_t trapezoids;
    std::uint64_t significand;  // the sum's bits
    std::uint16_t sign_exponent;
};

const platform_case cases[] = {
    {"1.96 -1.96 0.01", "0.950581", "0.950581267515133619456", 393, 0xf3594b402af018af, 0x3ffe},
    {"1 0 0.01", "0.34375", "0.343750372991020120597", 101, 0xb0000c83f7ed6749, 0x3ffd},
    {"0.5 -0.5 0.1", "0.416896", "0.416895910691841515005", 11, 0xd573617c83e3a0d7, 0x3ffd},
    {"2 -2 0.001", "0.9545", "0.954499966495918070533", 4000, 0xf45a1c1c221078a0, 0x3ffe},
    // A step that cannot move the position: known at once, not after 2e30 steps.
    {"1 -1 1e-30", "nan", "nan", 0, 0xc000000000000000, 0x7fff},
    // Finite in extended precision, infinite as a double.
    {"50 -1 1e3990", "inf", "1.20985402950160180363e+3989", 1, 0xae5e9460203622c1, 0x73c2},
    {"1 0 1e309", "inf", "1.99471140200741525742e+308", 1, 0x8e0735e78fa0e278, 0x43ff},
    // Densities in the double's subnormal range, and a subnormal double.
    {"39 38 0.0001", "2.88684e-316", "2.88683544042989277004e-316", 6062, 0xdee4bdf3a69074c1,
     0x3be6},
    {"-37.5 -38.7 1e-4", "4.62486e-308", "4.62486316159404148912e-308", 12001, 0x85067dbc8144c912,
     0x3c02},
    {"3.25 -4 0.01", "0.999412", "0.999411543666762895689", 726, 0xffd96f574b2ad919, 0x3ffe},
    {"6 5 0.25", "3.23337e-07", "3.23336583377013777856e-07", 4, 0xad970aa8d2ed8b12, 0x3fe9},
    // 10^15 trapezoids through the left tail, by leaps.
    {"1.96 -1e12 0.001", "0.97502", "0.975019745951993820705", 1000008971535700, 0xf99ae4e1d16b30bf,
     0x3ffe},
    {"0 1 0.01", "0", "0", 0, 0x0000000000000000, 0x0000},
    // On every CPU, the sum joined a block at a time.
    {"3.25 -4 1e-5", "0.999392", "0.999391637439728505938", 725000, 0xffd8215eb313f237, 0x3ffe},
    // A subnormal sum of subnormal areas.
    {"1e-4940 0 1e-4945", "0", "3.98945561783537346061e-4941", 100001, 0x000000028c566f63, 0x0000},
};

TEST(PlatformDigits, EveryDialoguePrintsTheDigitsOfTheX87)
{
    for (const auto& c : cases) {
        std::istringstream in(std::string(c.typed) + "\n\n");
        std::ostringstream out;
        std::ostringstream notes;
        run_dialogue(in, {.out = out, .notes = notes});
        EXPECT_EQ(out.str(), prompts + c.shown + "\n") << c.typed;
    }
}

TEST(PlatformDigits, EverySumHasTheBitsOfTheX87)
{
    for (const auto& c : cases) {
        std::istringstream typed(c.typed);
        extended upper{};
        extended lower{};
        extended step{};
        read_extended(read_extended(read_extended(typed, upper), lower), step);
        ASSERT_FALSE(typed.fail()) << c.typed;
        const march_result result =
            trapezoidal_rule({.upper = upper, .lower = lower, .step = step});
        const extended sum = result.area;
        const std::uint64_t trapezoids = result.trapezoids;
        std::uint64_t significand = 0;
        std::uint16_t sign_exponent = 0;
        std::memcpy(&significand, &sum, sizeof significand);
        std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&sum) + 8, sizeof sign_exponent);
        if (!ext::isnan(sum)) {
            EXPECT_EQ(significand, c.significand) << c.typed;
            EXPECT_EQ(sign_exponent, c.sign_exponent) << c.typed;
            EXPECT_EQ(trapezoids, c.trapezoids) << c.typed;
        }
        EXPECT_EQ(ext::isnan(sum), c.shown == std::string("nan")) << c.typed;
        EXPECT_EQ(result_text(sum, most_digits), c.all_digits) << c.typed;
    }
}

}  // namespace

// --explain: each figure against a computation of its own, at a fixed
// precision far beyond the figures' needs, from erf's power series and plain
// differences (none of the program's intervals, forms or loop), of the bounds
// as typed, and the march's end from the literal march. Then the lines as a user meets them,
// and the refusal of a build without MPFR.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "front_end/closed_forms.hpp"
#include "front_end/explanation.hpp"
#include "march/density.hpp"
#include "march/integration.hpp"
#include "number/read_extended.hpp"
#include "support/literal_march.hpp"
#include "support/run_program.hpp"
#include "support/values.hpp"

#if defined(NORMAL_AREA_MPFR)
#include <mpfr.h>
#endif

namespace {

#if defined(NORMAL_AREA_MPFR)

// Enough for the far tails of the table: the series' largest term at x is
// about e^(x^2) (2^1070 at 38.5/sqrt 2), and a probability near 1e-300 must
// still keep some 100 bits above the rounding.
constexpr mpfr_prec_t reference_bits = 4096;

struct number {
    mpfr_t v;
    number() { mpfr_init2(v, reference_bits); }
    ~number() { mpfr_clear(v); }
    number(const number&) = delete;
    number& operator=(const number&) = delete;
};

void set_extended(mpfr_ptr to, extended x)
{
    // Through 21 digits and back would round; the exact binary value instead.
    if (x == extended(0.0)) {
        mpfr_set_zero(to, 1);
        return;
    }
    int power = 0;
    const extended fraction = ext::frexp(ext::fabs(x), &power);
    const extended high = ext::ldexp(fraction, 32);
    const extended whole_high = ext::floor(high);
    const extended low = ext::ldexp(high - whole_high, 32);
    mpfr_set_si(to, static_cast<long>(whole_high), MPFR_RNDN);
    mpfr_mul_2si(to, to, 32, MPFR_RNDN);
    mpfr_add_si(to, to, static_cast<long>(low), MPFR_RNDN);
    mpfr_mul_2si(to, to, power - 64, MPFR_RNDN);
    if (x < extended(0.0)) {
        mpfr_neg(to, to, MPFR_RNDN);
    }
}

// erf(x) = 2/sqrt(pi) * sum over n of (-1)^n x^(2n+1) / (n! (2n+1)).
void erf_series(mpfr_ptr to, mpfr_srcptr x)
{
    number term;
    number x2;
    number piece;
    mpfr_set(term.v, x, MPFR_RNDN);  // (-1)^n x^(2n+1) / n!
    mpfr_sqr(x2.v, x, MPFR_RNDN);
    mpfr_set_zero(to, 1);
    for (unsigned long n = 0;; ++n) {
        mpfr_div_ui(piece.v, term.v, 2 * n + 1, MPFR_RNDN);
        mpfr_add(to, to, piece.v, MPFR_RNDN);
        if (mpfr_zero_p(piece.v) != 0 ||
            mpfr_get_exp(piece.v) < mpfr_get_exp(to) - reference_bits - 8) {
            if (static_cast<double>(n) > mpfr_get_d(x2.v, MPFR_RNDN)) {
                break;  // past the largest term, and too small to count
            }
        }
        mpfr_mul(term.v, term.v, x2.v, MPFR_RNDN);
        mpfr_div_ui(term.v, term.v, n + 1, MPFR_RNDN);
        mpfr_neg(term.v, term.v, MPFR_RNDN);
    }
    number pi;
    mpfr_const_pi(pi.v, MPFR_RNDN);
    mpfr_sqrt(pi.v, pi.v, MPFR_RNDN);
    mpfr_mul_2ui(to, to, 1, MPFR_RNDN);
    mpfr_div(to, to, pi.v, MPFR_RNDN);
}

// A bound as the user gave it: the decimal text typed, or none for a value
// in force that was not typed, which is then exact.
struct given {
    extended value;
    const char* typed = nullptr;
};

// The bound at the reference's precision: the decimal text itself, read by
// MPFR (to 4096 bits, far below any figure's rounding), or the exact value.
void set_given(mpfr_ptr to, const given& x)
{
    if (x.typed != nullptr) {
        mpfr_set_str(to, x.typed, 10, MPFR_RNDN);
    } else {
        set_extended(to, x.value);
    }
}

// Phi(s z) - Phi(s a) = (erf(s z / sqrt 2) - erf(s a / sqrt 2)) / 2.
void phi_difference(mpfr_ptr to, const given& a, const given& z, mpfr_srcptr s)
{
    number root2;
    number ta;
    number tz;
    mpfr_sqrt_ui(root2.v, 2, MPFR_RNDN);
    set_given(ta.v, a);
    mpfr_mul(ta.v, ta.v, s, MPFR_RNDN);
    mpfr_div(ta.v, ta.v, root2.v, MPFR_RNDN);
    set_given(tz.v, z);
    mpfr_mul(tz.v, tz.v, s, MPFR_RNDN);
    mpfr_div(tz.v, tz.v, root2.v, MPFR_RNDN);
    erf_series(ta.v, ta.v);
    erf_series(tz.v, tz.v);
    mpfr_sub(to, tz.v, ta.v, MPFR_RNDN);
    mpfr_div_2ui(to, to, 1, MPFR_RNDN);
}

// The integral of c * b^(-x^2/2) from a to z: with u = sqrt(ln b) x it is
// c sqrt(2 pi / ln b) (Phi(u(z)) - Phi(u(a))).
void integral(mpfr_ptr to, const given& a, const given& z)
{
    number lambda;
    number s;
    number k;
    mpfr_set_d(lambda.v, density_base, MPFR_RNDN);
    mpfr_log(lambda.v, lambda.v, MPFR_RNDN);
    mpfr_sqrt(s.v, lambda.v, MPFR_RNDN);
    mpfr_const_pi(k.v, MPFR_RNDN);
    mpfr_mul_2ui(k.v, k.v, 1, MPFR_RNDN);
    mpfr_div(k.v, k.v, lambda.v, MPFR_RNDN);
    mpfr_sqrt(k.v, k.v, MPFR_RNDN);
    mpfr_mul_d(k.v, k.v, density_coefficient, MPFR_RNDN);
    phi_difference(to, a, z, s.v);
    mpfr_mul(to, to, k.v, MPFR_RNDN);
}

void probability(mpfr_ptr to, const given& lower, const given& upper)
{
    number one;
    mpfr_set_ui(one.v, 1, MPFR_RNDN);
    phi_difference(to, lower, upper, one.v);
}

// %g with `digits` digits, from MPFR's own rounding to nearest.
std::string g_text(mpfr_srcptr x, int digits)
{
    if (mpfr_zero_p(x) != 0) {
        return "0";
    }
    mpfr_exp_t e = 0;
    char* const raw = mpfr_get_str(nullptr, &e, 10, static_cast<std::size_t>(digits), x, MPFR_RNDN);
    std::string text = raw;
    mpfr_free_str(raw);
    const bool negative = text[0] == '-';
    std::string d = text.substr(negative ? 1 : 0);
    const long exponent = e - 1;
    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= digits) {
        std::string mantissa = d.substr(0, 1) + "." + d.substr(1);
        while (mantissa.back() == '0') {
            mantissa.pop_back();
        }
        if (mantissa.back() == '.') {
            mantissa.pop_back();
        }
        const long size = exponent < 0 ? -exponent : exponent;
        out +=
            mantissa + (exponent < 0 ? "e-" : "e+") + (size < 10 ? "0" : "") + std::to_string(size);
        return out;
    }
    std::string plain = exponent < 0
                            ? "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + d
                            : d.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                                  d.substr(static_cast<std::size_t>(exponent) + 1);
    while (plain.back() == '0') {
        plain.pop_back();
    }
    if (plain.back() == '.') {
        plain.pop_back();
    }
    return out + plain;
}

// The bound as the program has it from its text, by its own reader; the
// value alone where nothing was typed.
typed_bound read_bound(const given& x)
{
    if (x.typed == nullptr) {
        return {x.value, std::nullopt};
    }
    std::istringstream in(x.typed);
    typed_bound b;
    read_outcome outcome;
    read_extended(in, b.value, outcome);
    EXPECT_FALSE(in.fail()) << x.typed;
    b.typed = outcome.decimal;
    return b;
}

// 1.96 less 10^-12010: more digits than the reader keeps, all nines, so that
// the interval's upper end carries through every one of them.
const std::string nines_past_the_reader = "1.95" + std::string(12010, '9');

struct explained_case {
    given upper;
    given lower;
    extended step;
    int digits;
    const char* what;
};

TEST(Explanation, EachFigureIsTheExactValueCorrectlyRounded)
{
    const explained_case cases[] = {
        {{1.96_x, "1.96"},
         {-1.96_x, "-1.96"},
         0.01_x,
         6,
         "the README's example: one step past the upper bound"},
        {{1.96_x, "1.96"},
         {-1.96_x, "-1.96"},
         0.001_x,
         6,
         "a march that ends 5.6e-17 past the extended upper bound, 5.6e-17 + 3.5e-20 past the "
         "typed one"},
        {{-10.0_x, "-10"}, {-20.0_x, "-20"}, 0.01_x, 6, "the far left tail, near 1e-23"},
        {{30.0_x, "30"},
         {20.0_x, "20"},
         0.5_x,
         6,
         "the far right tail, near 1e-89, ending at the upper bound"},
        {{1.0_x, "1"}, {0.5_x, "0.5"}, 2.0_x, 6, "one step larger than the interval"},
        {{38.5_x, "38.5"},
         {37.0_x, "37"},
         0.001_x,
         6,
         "a deep tail, near 1e-300, where the density is nearly gone"},
        {{1.0_x, "1"},
         {0.0_x, "0"},
         1e-6_x,
         6,
         "a million trapezoids, where rounding weighs in the rule's error"},
        {{1.96_x, "1.96"}, {-1.96_x, "-1.96"}, 0.01_x, 21, "21 digits"},
        {{1.96_x, "1.96"},
         {-1.96_x, "-1.96"},
         0.001_x,
         21,
         "21 digits of the typed bounds, which the extended ones change from the 17th"},
        {{1.0_x},
         {ext::next_below(1.0_x)},
         0x1p-62_x,
         21,
         "values not typed, an ulp apart, where the difference of erf cancels 64 bits"},
        {{-10.0_x, "-10"}, {-20.0_x, "-20"}, 0.01_x, 21, "21 digits in the far tail"},
        {{0.3_x, "0.3"},
         {0.0_x, "0"},
         0.1_x,
         21,
         "a march that ends at the extended upper bound, past the typed one"},
        {{1.96_x, "1.96"},
         {-1.9_x, "-1.9"},
         0.1_x,
         21,
         "a lower bound the reading rounds, in the rule's error"},
        {{1.96_x, nines_past_the_reader.c_str()},
         {-1.96_x, "-1.96"},
         0.01_x,
         21,
         "digits beyond the reader's"},
    };
    for (const explained_case& c : cases) {
        SCOPED_TRACE(c.what);
        const typed_bound upper = read_bound(c.upper);
        const typed_bound lower = read_bound(c.lower);
        ASSERT_EQ(upper.value, c.upper.value);
        ASSERT_EQ(lower.value, c.lower.value);
        const bounds_and_step values{.upper = upper.value, .lower = lower.value, .step = c.step};
        const march_result march = trapezoidal_rule(values);
        const march_result literal = literal_march(values);
        ASSERT_EQ(march.area, literal.area);
        ASSERT_EQ(march.end, literal.end);
        const extended area = literal.area;
        const given end{literal.end};

        number p;
        number a;
        number i_upper_end;
        number i_lower_end;
        number i_lower_upper;
        number figure;
        probability(p.v, c.lower, c.upper);
        set_extended(a.v, area);
        integral(i_upper_end.v, c.upper, end);
        integral(i_lower_end.v, c.lower, end);
        integral(i_lower_upper.v, c.lower, c.upper);

        EXPECT_EQ(probability_text(lower, upper, c.digits), g_text(p.v, c.digits));
        const area_split split = split_text(lower, upper, end.value, area, c.digits);
        mpfr_sub(figure.v, a.v, p.v, MPFR_RNDN);
        EXPECT_EQ(split.distance, g_text(figure.v, c.digits)) << "A - P";
        EXPECT_EQ(split.past_upper, g_text(i_upper_end.v, c.digits)) << "past the upper bound";
        mpfr_sub(figure.v, a.v, i_lower_end.v, MPFR_RNDN);
        EXPECT_EQ(split.rule, g_text(figure.v, c.digits)) << "the rule's error";
        mpfr_sub(figure.v, i_lower_upper.v, p.v, MPFR_RNDN);
        EXPECT_EQ(split.constants, g_text(figure.v, c.digits)) << "the constants";

        // The lines name the same march and the same figures.
        const std::string text =
            explanation_text(values, {.upper = upper.typed, .lower = lower.typed}, march, c.digits);
        EXPECT_TRUE(text.starts_with(std::to_string(literal.trapezoids) + " trapezoid")) << text;
        for (const std::string& f :
             {split.distance, split.past_upper, split.rule, split.constants}) {
            EXPECT_NE(text.find("\n" + f + " "), std::string::npos) << f << " in\n" << text;
        }
    }
}

// Bounds so far out that the figures lie below MPFR's least exponent: a
// bound on each, with the sign the value has.
TEST(Explanation, FiguresBeyondTheLibrarysRangeAreBoundsOfTheirSign)
{
    const typed_bound lower{-2e10_x, std::nullopt};
    const typed_bound upper = read_bound({-1e10_x, "-1e10"});
    const area_split split = split_text(lower, upper, -8e9_x, extended(0.0), 6);
    EXPECT_EQ(probability_text(lower, upper, 6).substr(0, 2), "<9");
    EXPECT_EQ(split.distance.substr(0, 3), ">-9") << "-P";
    EXPECT_EQ(split.past_upper.substr(0, 1), "<");
    EXPECT_EQ(split.rule.substr(0, 2), ">-") << "the area is 0";
    EXPECT_EQ(split.constants.substr(0, 1), "<");
}

#endif

// As a user meets it: the lines after the result line, on standard output,
// for a march, and for none.
TEST(Explanation, TheLinesFollowTheResultLine)
{
    if (!explanation_built()) {
        GTEST_SKIP() << "a build without MPFR";
    }
    struct shown_case {
        std::vector<std::string> arguments;
        const char* out;
        int status;
        const char* what;
    };
    const shown_case cases[] = {
        {{"--explain", "1.96", "-1.96", "0.01"},
         "0.950581\n"
         "393 trapezoids of 0.01 from -1.96 to 1.97\n"
         "0.950004     the probability of -1.96 < Z < 1.96 for a standard normal Z\n"
         "0.000577058  the area's distance from it, of which\n"
         "0.000578711    the march past the upper bound, from 1.96 to 1.97\n"
         "-1.89527e-06   the trapezoidal rule's error, rounding included\n"
         "2.42463e-07    the density's constants, 2.71828 for e and 0.39894228040148305\n",
         0,
         "the layout, figures first"},
        {{"1.96", "-1.96", "0.001", "--explain"},
         "0.950004\n"
         "3920 trapezoids of 0.001 from -1.96 to 1.9600000000000000561\n"
         "0.950004     the probability of -1.96 < Z < 1.96 for a standard normal Z\n"
         "2.23372e-07  the area's distance from it, of which\n"
         "3.27784e-18    the march past the upper bound, from 1.96 to 1.9600000000000000561\n"
         "-1.90907e-08   the trapezoidal rule's error, rounding included\n"
         "2.42463e-07    the density's constants, 2.71828 for e and 0.39894228040148305\n",
         0,
         "an end that six digits would show as the upper bound, in full"},
        {{"--explain", "-1.96", "1.96", "0.01"},
         "0\n"
         "0.950004     the probability of -1.96 < Z < 1.96 for a standard normal Z\n"
         "no trapezoid, as the lower bound is not below the upper: no distance to split\n",
         0,
         "bounds out of order: the probability between them"},
        {{"--explain", "0.3", "0", "0.1"},
         "0.117816\n"
         "3 trapezoids of 0.1 from 0 to 0.300000000000000000011\n"
         "0.117911     the probability of 0 < Z < 0.3 for a standard normal Z\n"
         "-9.5392e-05  the area's distance from it, of which\n"
         "4.13502e-21    the march past the upper bound, from 0.3 to 0.300000000000000000011\n"
         "-9.53932e-05   the trapezoidal rule's error, rounding included\n"
         "1.1755e-09     the density's constants, 2.71828 for e and 0.39894228040148305\n",
         0,
         "an end at the extended upper bound, past the typed one: in all its digits"},
        {{"--explain", "1.00000000000000000000001", "1", "0.1"},
         "0\n"
         "2.41971e-24  the probability of 1 < Z < 1 for a standard normal Z\n"
         "no trapezoid, as the lower bound is not below the upper: no distance to split\n",
         0,
         "bounds that the reading makes equal: the probability between them as typed"},
        {{"--explain", "1", "1.0000", "0.1"},
         "0\n"
         "0            the probability of 1 < Z < 1 for a standard normal Z\n"
         "no trapezoid, as the lower bound is not below the upper: no distance to split\n",
         0,
         "the same bound typed twice, in other digits: no probability"},
        {{"--explain", "1", "0", "0"},
         "nan\n"
         "0.341345     the probability of 0 < Z < 1 for a standard normal Z\n"
         "no area, as the march never reaches the upper bound: no distance to split\n",
         1,
         "nan"},
    };
    for (const shown_case& c : cases) {
        const program_result r = run_program("", c.arguments);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

TEST(Explanation, InTheDialogueTheLinesFollowTheResultLine)
{
    if (!explanation_built()) {
        GTEST_SKIP() << "a build without MPFR";
    }
    const program_result r = run_program("1 0 2\n\n", {"--explain", "--digits", "3"});
    EXPECT_EQ(r.out,
              "Enter upper bounds: Enter lower bounds: Enter step size: 0.453\n"
              "1 trapezoid of 2 from 0 to 2\n"
              "0.341        the probability of 0 < Z < 1 for a standard normal Z\n"
              "0.112        the area's distance from it, of which\n"
              "0.136          the march past the upper bound, from 1 to 2\n"
              "-0.0243        the trapezoidal rule's error, rounding included\n"
              "3.34e-08       the density's constants, 2.71828 for e and 0.39894228040148305\n");
    // The step runs far past the upper bound: the note says so, as without the option.
    EXPECT_EQ(r.err,
              "normal_area: the area covers 0 to 2, past upper bound 1; use a smaller step\n");
    EXPECT_EQ(r.status, 0);
}

// A bound typed in the dialogue is the decimal typed; one whose read failed
// keeps its starting value, exact: here the step, whose note goes first.
TEST(Explanation, InTheDialogueTheBoundsAreAsTyped)
{
    if (!explanation_built()) {
        GTEST_SKIP() << "a build without MPFR";
    }
    const program_result r = run_program("0.3 0 x\n", {"--explain", "--digits", "4"});
    EXPECT_EQ(r.out,
              "Enter upper bounds: Enter lower bounds: Enter step size: 0.1179\n"
              "30 trapezoids of 0.010000000000000000208 from 0 to 0.30000000000000000625\n"
              "0.1179       the probability of 0 < Z < 0.3 for a standard normal Z\n"
              "-9.523e-07   the area's distance from it, of which\n"
              "2.382e-18      the march past the upper bound, from 0.3 to 0.30000000000000000625\n"
              "-9.535e-07     the trapezoidal rule's error, rounding included\n"
              "1.176e-09      the density's constants, 2.71828 for e and 0.39894228040148305\n")
        << "from the extended 0.3, the march past it would be 2.378e-18";
    EXPECT_EQ(r.err, "normal_area: step size \"x\" is not a number; step=0.01\n");
}

// Without MPFR (a cross build), the option is refused as one the program
// does not take: a note that names what is missing, status 2, nothing else.
TEST(Explanation, ABuildWithoutMpfrRefusesTheOption)
{
    if (explanation_built()) {
        GTEST_SKIP() << "this build has MPFR";
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--explain", "1.96", "-1.96", "0.01"},
          std::vector<std::string>{"--explain"}}) {
        const program_result r = run_program("1 0 2\n\n", arguments);
        EXPECT_EQ(r.out, "") << "neither a result nor a prompt";
        EXPECT_EQ(r.err,
                  "normal_area: --explain is not in this build, made without MPFR (libmpfr-dev)\n");
        EXPECT_EQ(r.status, 2);
    }
}

}  // namespace

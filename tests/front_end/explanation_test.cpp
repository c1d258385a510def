// --explain: each figure against a computation of its own, at a fixed
// precision far beyond the figures' needs, from erf's power series and plain
// differences (none of the program's intervals, forms or loop), and the
// march's end from the literal march. Then the lines as a user meets them,
// and the refusal of a build without MPFR.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "front_end/closed_forms.hpp"
#include "front_end/explanation.hpp"
#include "march/density.hpp"
#include "march/integration.hpp"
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

// Phi(s z) - Phi(s a) = (erf(s z / sqrt 2) - erf(s a / sqrt 2)) / 2.
void phi_difference(mpfr_ptr to, extended a, extended z, mpfr_srcptr s)
{
    number root2;
    number ta;
    number tz;
    mpfr_sqrt_ui(root2.v, 2, MPFR_RNDN);
    set_extended(ta.v, a);
    mpfr_mul(ta.v, ta.v, s, MPFR_RNDN);
    mpfr_div(ta.v, ta.v, root2.v, MPFR_RNDN);
    set_extended(tz.v, z);
    mpfr_mul(tz.v, tz.v, s, MPFR_RNDN);
    mpfr_div(tz.v, tz.v, root2.v, MPFR_RNDN);
    erf_series(ta.v, ta.v);
    erf_series(tz.v, tz.v);
    mpfr_sub(to, tz.v, ta.v, MPFR_RNDN);
    mpfr_div_2ui(to, to, 1, MPFR_RNDN);
}

// The integral of c * b^(-x^2/2) from a to z: with u = sqrt(ln b) x it is
// c sqrt(2 pi / ln b) (Phi(u(z)) - Phi(u(a))).
void integral(mpfr_ptr to, extended a, extended z)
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

void probability(mpfr_ptr to, extended lower, extended upper)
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

struct explained_case {
    bounds_and_step values;
    int digits;
    const char* what;
};

TEST(Explanation, EachFigureIsTheExactValueCorrectlyRounded)
{
    const explained_case cases[] = {
        {{.upper = 1.96_x, .lower = -1.96_x, .step = 0.01_x},
         6,
         "the README's example: one step past the upper bound"},
        {{.upper = 1.96_x, .lower = -1.96_x, .step = 0.001_x},
         6,
         "a march that ends 5.6e-17 past the upper bound"},
        {{.upper = -10.0_x, .lower = -20.0_x, .step = 0.01_x}, 6, "the far left tail, near 1e-23"},
        {{.upper = 30.0_x, .lower = 20.0_x, .step = 0.5_x},
         6,
         "the far right tail, near 1e-89, ending at the upper bound"},
        {{.upper = 1.0_x, .lower = 0.5_x, .step = 2.0_x}, 6, "one step larger than the interval"},
        {{.upper = 38.5_x, .lower = 37.0_x, .step = 0.001_x},
         6,
         "a deep tail, near 1e-300, where the density is nearly gone"},
        {{.upper = 1.0_x, .lower = 0.0_x, .step = 1e-6_x},
         6,
         "a million trapezoids, where rounding weighs in the rule's error"},
        {{.upper = 1.96_x, .lower = -1.96_x, .step = 0.01_x}, 21, "21 digits"},
        {{.upper = 1.0_x, .lower = ext::next_below(1.0_x), .step = 0x1p-62_x},
         21,
         "bounds an ulp apart, where the difference of erf cancels 64 bits"},
        {{.upper = -10.0_x, .lower = -20.0_x, .step = 0.01_x}, 21, "21 digits in the far tail"},
    };
    for (const explained_case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [upper, lower, step] = c.values;
        const march_result march = trapezoidal_rule(c.values);
        const march_result literal = literal_march(c.values);
        ASSERT_EQ(march.area, literal.area);
        ASSERT_EQ(march.end, literal.end);
        const extended area = literal.area;
        const extended end = literal.end;

        number p;
        number a;
        number i_upper_end;
        number i_lower_end;
        number i_lower_upper;
        number figure;
        probability(p.v, lower, upper);
        set_extended(a.v, area);
        integral(i_upper_end.v, upper, end);
        integral(i_lower_end.v, lower, end);
        integral(i_lower_upper.v, lower, upper);

        EXPECT_EQ(probability_text(lower, upper, c.digits), g_text(p.v, c.digits));
        const area_split split = split_text(lower, upper, end, area, c.digits);
        mpfr_sub(figure.v, a.v, p.v, MPFR_RNDN);
        EXPECT_EQ(split.distance, g_text(figure.v, c.digits)) << "A - P";
        EXPECT_EQ(split.past_upper, g_text(i_upper_end.v, c.digits)) << "past the upper bound";
        mpfr_sub(figure.v, a.v, i_lower_end.v, MPFR_RNDN);
        EXPECT_EQ(split.rule, g_text(figure.v, c.digits)) << "the rule's error";
        mpfr_sub(figure.v, i_lower_upper.v, p.v, MPFR_RNDN);
        EXPECT_EQ(split.constants, g_text(figure.v, c.digits)) << "the constants";

        // The lines name the same march and the same figures.
        const std::string text = explanation_text(c.values, march, c.digits);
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
    const area_split split = split_text(-2e10_x, -1e10_x, -8e9_x, extended(0.0), 6);
    EXPECT_EQ(probability_text(-2e10_x, -1e10_x, 6).substr(0, 2), "<9");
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
         "3.27581e-18    the march past the upper bound, from 1.96 to 1.9600000000000000561\n"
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

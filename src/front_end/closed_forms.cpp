// The closed forms, in interval arithmetic over MPFR.
//
// Method. The program's integrand is c * b^(-x^2/2) = c * exp(-lambda x^2 / 2)
// with lambda = ln b, so its integral from a to z is
// K * (Phi(sqrt(lambda) z) - Phi(sqrt(lambda) a)) with K = c sqrt(2 pi / lambda),
// and P = Phi(U) - Phi(L), U and L the bounds as typed: the decimals, which
// the march's 80-bit bounds round, and so intervals of the working precision
// like every other value. Each difference of two Phi's is half a difference
// of erf at x * sqrt(mu / 2) (mu = 1 or lambda), worked out where it loses
// the fewest bits: below 0, mirrored to above it; from 1 up, as erfc(a) -
// erfc(z), since erf there is 1 less a tail that it would round away; else
// as erf(z) - erf(a), which from a below 0 is a sum of two positives. What
// cancels then is bounded by the bounds' own digits (two 80-bit values differ
// by an ulp at least, a decimal from one by a unit of its last digit), and
// the precision that doubles covers it.
//
// Every operation gives an interval that holds the exact value: MPFR rounds
// each end outwards, correctly. Each figure is the interval's two ends
// rounded to the digits asked for; where they differ the whole is worked out
// again at twice the precision (Ziv's loop), so a figure printed is the exact
// value correctly rounded. A value too small even for MPFR's exponent range
// (bounds beyond some 2e9 on one side) is given as a bound on its magnitude,
// with the sign it is known to have: the probability is positive, and so is
// the constants' part, as c lies above 1/sqrt(2 pi) and b below e, which puts
// the integrand above the density everywhere; where the area is 0, the
// distance and the rule's error are negative.
#include "front_end/closed_forms.hpp"

#if defined(NORMAL_AREA_MPFR)

#include <mpfr.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>

#include "march/density.hpp"
#include "number/extended_decimal.hpp"

namespace {

// An MPFR number of its own precision, freed however it is left.
class real {
public:
    explicit real(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
    ~real() { mpfr_clear(value_); }
    real(const real&) = delete;
    real& operator=(const real&) = delete;
    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }

private:
    mpfr_t value_;
};

// [lo, hi], which holds the exact value.
struct interval {
    real lo;
    real hi;
    explicit interval(mpfr_prec_t precision) : lo(precision), hi(precision) {}
};

// MPFR's whole exponent range for the time of a calculation, and its caches
// freed after it.
class full_range {
public:
    full_range() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax())
    {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
    }
    ~full_range()
    {
        mpfr_set_emin(emin_);
        mpfr_set_emax(emax_);
        mpfr_free_cache();
    }
    full_range(const full_range&) = delete;
    full_range& operator=(const full_range&) = delete;

private:
    mpfr_exp_t emin_;
    mpfr_exp_t emax_;
};

static_assert(sizeof(unsigned long) * CHAR_BIT >= 64, "a significand in one unsigned long");

// The extended value exactly (a precision of 64 bits or more holds it).
void set_exact(mpfr_ptr to, extended x)
{
    const int sign = ext::signbit(x) ? -1 : 1;
    if (ext::isinf(x)) {
        mpfr_set_inf(to, sign);
        return;
    }
    if (x == extended(0.0)) {
        mpfr_set_zero(to, sign);
        return;
    }
    int power = 0;
    const extended fraction = ext::frexp(ext::fabs(x), &power);
    const auto significand = static_cast<std::uint64_t>(ext::ldexp(fraction, 64));
    mpfr_set_ui(to, static_cast<unsigned long>(significand), MPFR_RNDN);
    mpfr_mul_2si(to, to, power - 64, MPFR_RNDN);
    mpfr_setsign(to, to, sign < 0, MPFR_RNDN);
}

void set_exact(interval& to, extended x)
{
    set_exact(to.lo.get(), x);
    set_exact(to.hi.get(), x);
}

void set_exact(interval& to, double x)
{
    mpfr_set_d(to.lo.get(), x, MPFR_RNDN);
    mpfr_set_d(to.hi.get(), x, MPFR_RNDN);
}

// (`to` is neither operand: its low end is written before the high end is
// worked out.)
void subtract(interval& to, const interval& a, const interval& b)
{
    mpfr_sub(to.lo.get(), a.lo.get(), b.hi.get(), MPFR_RNDD);
    mpfr_sub(to.hi.get(), a.hi.get(), b.lo.get(), MPFR_RNDU);
}

// x times a positive interval, x of either sign. `to` may be x: each end
// depends on that end alone.
void scale(interval& to, const interval& x, const interval& positive)
{
    mpfr_srcptr low_factor = mpfr_sgn(x.lo.get()) >= 0 ? positive.lo.get() : positive.hi.get();
    mpfr_srcptr high_factor = mpfr_sgn(x.hi.get()) >= 0 ? positive.hi.get() : positive.lo.get();
    mpfr_mul(to.lo.get(), x.lo.get(), low_factor, MPFR_RNDD);
    mpfr_mul(to.hi.get(), x.hi.get(), high_factor, MPFR_RNDU);
}

// Exact, but for an underflow, which must round outwards too.
void halve(interval& x)
{
    mpfr_div_2ui(x.lo.get(), x.lo.get(), 1, MPFR_RNDD);
    mpfr_div_2ui(x.hi.get(), x.hi.get(), 1, MPFR_RNDU);
}

// The constants of the integrand at one precision.
struct integrand_constants {
    interval root_half;         // sqrt(1/2): Phi's arguments to erf's
    interval root_half_lambda;  // sqrt(lambda/2), lambda = ln b
    interval factor;            // K = c sqrt(2 pi / lambda)
    explicit integrand_constants(mpfr_prec_t p) : root_half(p), root_half_lambda(p), factor(p)
    {
        // sqrt(mu / 2) at one end, for mu = 1 and mu = lambda.
        const auto root_half_of = [](mpfr_ptr to, mpfr_srcptr mu, mpfr_rnd_t r) {
            mpfr_div_2ui(to, mu, 1, MPFR_RNDN);
            mpfr_sqrt(to, to, r);
        };
        // c sqrt(2 pi / lambda) at one end, from lambda's other end.
        const auto factor_end = [](mpfr_ptr to, mpfr_srcptr lambda_end, mpfr_rnd_t r) {
            mpfr_const_pi(to, r);
            mpfr_mul_2ui(to, to, 1, MPFR_RNDN);
            mpfr_div(to, to, lambda_end, r);
            mpfr_sqrt(to, to, r);
            mpfr_mul_d(to, to, density_coefficient, r);
        };
        interval one(p);
        set_exact(one, 1.0);
        root_half_of(root_half.lo.get(), one.lo.get(), MPFR_RNDD);
        root_half_of(root_half.hi.get(), one.hi.get(), MPFR_RNDU);

        interval lambda(p);
        set_exact(lambda, density_base);
        mpfr_log(lambda.lo.get(), lambda.lo.get(), MPFR_RNDD);
        mpfr_log(lambda.hi.get(), lambda.hi.get(), MPFR_RNDU);
        root_half_of(root_half_lambda.lo.get(), lambda.lo.get(), MPFR_RNDD);
        root_half_of(root_half_lambda.hi.get(), lambda.hi.get(), MPFR_RNDU);
        factor_end(factor.lo.get(), lambda.hi.get(), MPFR_RNDD);
        factor_end(factor.hi.get(), lambda.lo.get(), MPFR_RNDU);
    }
};

// The decimal's magnitude as MPFR reads it, and the one a unit in its last
// place above, for the end of an interval that reaches past dropped digits.
std::string magnitude_text(const typed_decimal& d, bool one_more)
{
    std::string digits = d.digits;
    if (one_more) {
        auto i = digits.rbegin();
        for (; i != digits.rend() && *i == '9'; ++i) {
            *i = '0';
        }
        if (i == digits.rend()) {
            digits.insert(digits.begin(), '1');
        } else {
            ++*i;
        }
    }
    return digits + "e" + std::to_string(d.exponent);
}

// The bound as typed, within an interval of the working precision: exactly
// where that precision holds it; the value in force where none was typed.
void set_bound(interval& to, const typed_bound& b)
{
    if (!b.typed) {
        set_exact(to, b.value);
        return;
    }
    const typed_decimal& d = *b.typed;
    if (d.digits.empty()) {
        mpfr_set_zero(to.lo.get(), d.negative ? -1 : 1);
        mpfr_set_zero(to.hi.get(), d.negative ? -1 : 1);
        return;
    }
    mpfr_ptr low = d.negative ? to.hi.get() : to.lo.get();
    mpfr_ptr high = d.negative ? to.lo.get() : to.hi.get();
    mpfr_set_str(low, magnitude_text(d, false).c_str(), 10, MPFR_RNDD);
    mpfr_set_str(high, magnitude_text(d, d.beyond).c_str(), 10, MPFR_RNDU);
    if (d.negative) {
        mpfr_neg(to.lo.get(), to.lo.get(), MPFR_RNDN);
        mpfr_neg(to.hi.get(), to.hi.get(), MPFR_RNDN);
    }
}

// A bound within an interval, and the extended value nearest it, which
// picks the forms: any form holds for any value, the one picked cancels least.
struct bound_interval {
    interval at;
    extended near;
    bound_interval(mpfr_prec_t p, const typed_bound& b) : at(p), near(b.value) { set_bound(at, b); }
    bound_interval(mpfr_prec_t p, extended x) : at(p), near(x) { set_exact(at, x); }
};

bool is_point(const interval& x) { return mpfr_equal_p(x.lo.get(), x.hi.get()) != 0; }

// Phi(g z sqrt 2) - Phi(g a sqrt 2), with g = sqrt(mu / 2), a and z in either
// order: the form that cancels least, as the method says. Two equal points
// give 0 exactly, which no interval of erf's would narrow to.
void phi_difference(interval& to, const bound_interval& a, const bound_interval& z,
                    const interval& g)
{
    const mpfr_prec_t p = mpfr_get_prec(to.lo.get());
    if (is_point(a.at) && is_point(z.at) && mpfr_equal_p(a.at.lo.get(), z.at.lo.get()) != 0) {
        mpfr_set_zero(to.lo.get(), 1);
        mpfr_set_zero(to.hi.get(), 1);
        return;
    }
    if (!(std::max(a.near, z.near) > extended(0.0))) {
        // Phi(z) - Phi(a) = Phi(-a) - Phi(-z).
        bound_interval minus_a(p, -a.near);
        bound_interval minus_z(p, -z.near);
        mpfr_neg(minus_a.at.lo.get(), a.at.hi.get(), MPFR_RNDN);
        mpfr_neg(minus_a.at.hi.get(), a.at.lo.get(), MPFR_RNDN);
        mpfr_neg(minus_z.at.lo.get(), z.at.hi.get(), MPFR_RNDN);
        mpfr_neg(minus_z.at.hi.get(), z.at.lo.get(), MPFR_RNDN);
        phi_difference(to, minus_z, minus_a, g);
        return;
    }
    interval ta(p);
    interval tz(p);
    scale(ta, a.at, g);
    scale(tz, z.at, g);
    interval fa(p);
    interval fz(p);
    if (std::min(a.near, z.near) >= extended(1.0)) {
        // erfc falls: its low end from the argument's high end.
        mpfr_erfc(fa.lo.get(), ta.hi.get(), MPFR_RNDD);
        mpfr_erfc(fa.hi.get(), ta.lo.get(), MPFR_RNDU);
        mpfr_erfc(fz.lo.get(), tz.hi.get(), MPFR_RNDD);
        mpfr_erfc(fz.hi.get(), tz.lo.get(), MPFR_RNDU);
        subtract(to, fa, fz);
    } else {
        mpfr_erf(fa.lo.get(), ta.lo.get(), MPFR_RNDD);
        mpfr_erf(fa.hi.get(), ta.hi.get(), MPFR_RNDU);
        mpfr_erf(fz.lo.get(), tz.lo.get(), MPFR_RNDD);
        mpfr_erf(fz.hi.get(), tz.hi.get(), MPFR_RNDU);
        subtract(to, fz, fa);
    }
    halve(to);
}

// P = Phi(upper) - Phi(lower).
void probability(interval& to, const integrand_constants& k, const bound_interval& lower,
                 const bound_interval& upper)
{
    phi_difference(to, lower, upper, k.root_half);
}

// The integrand's exact integral from a to z, negative where z is below a.
void integral(interval& to, const integrand_constants& k, const bound_interval& a,
              const bound_interval& z)
{
    phi_difference(to, a, z, k.root_half_lambda);
    scale(to, to, k.factor);
}

// The value rounded to nearest to `digits` significant digits, and its
// power of ten; a zero has no digits.
struct rounded {
    bool negative = false;
    std::string digits;
    mpfr_exp_t exponent = 0;
    friend bool operator==(const rounded&, const rounded&) = default;
};

rounded decimal(mpfr_srcptr x, int digits, mpfr_rnd_t direction)
{
    rounded r;
    if (mpfr_zero_p(x) != 0) {
        return r;
    }
    r.negative = mpfr_signbit(x) != 0;
    char* const text =
        mpfr_get_str(nullptr, &r.exponent, 10, static_cast<std::size_t>(digits), x, direction);
    r.digits = text + (r.negative ? 1 : 0);
    mpfr_free_str(text);
    return r;
}

std::string written(const rounded& r, int digits)
{
    if (r.digits.empty()) {
        return "0";
    }
    // MPFR's exponent is that of 0.d1d2...: the first digit's is one less.
    std::string text = r.negative ? "-" : "";
    return text.append(soft::general_notation(r.digits, r.exponent - 1, digits));
}

// Start with room for the digits and a margin, which settles most figures at
// once and the rest, where a difference cancels up to the bounds' 64 bits,
// at the next precision or the one after; give up far beyond any
// cancellation the method allows.
mpfr_prec_t starting_precision(int digits) { return 4 * digits + 64; }
constexpr mpfr_prec_t most_precision = 1 << 16;

// Zero, or within a few thousand bits of MPFR's least exponent: where an
// underflow leaves an interval that no precision narrows.
bool tiny(mpfr_srcptr x)
{
    return mpfr_zero_p(x) != 0 || mpfr_get_exp(x) < mpfr_get_emin() + most_precision;
}

// The figure of the value that `compute` puts into an interval of the
// precision given, as the method says. `negative`: the value's sign, known
// beforehand, for a bound where an underflow leaves the interval around 0.
std::string figure(const std::function<void(interval&, mpfr_prec_t)>& compute, int digits,
                   bool negative = false)
{
    for (mpfr_prec_t p = starting_precision(digits);; p *= 2) {
        interval value(p);
        mpfr_clear_underflow();
        compute(value, p);
        const rounded low = decimal(value.lo.get(), digits, MPFR_RNDN);
        const rounded high = decimal(value.hi.get(), digits, MPFR_RNDN);
        if (low == high) {
            return written(low, digits);
        }
        const bool underflowed =
            mpfr_underflow_p() != 0 && tiny(value.lo.get()) && tiny(value.hi.get());
        if (underflowed || p >= most_precision) {
            // Only a bound is known: the magnitude is below the larger end's,
            // rounded up to one digit.
            real magnitude(p);
            mpfr_abs(magnitude.get(), value.lo.get(), MPFR_RNDN);
            mpfr_max(magnitude.get(), magnitude.get(), value.hi.get(), MPFR_RNDN);
            const rounded bound = decimal(magnitude.get(), 1, MPFR_RNDU);
            std::string text = negative ? ">-" : "<";
            return text.append(written(bound, 1));
        }
    }
}

// Where x lies against the bound as typed: -1 below, 0 at it, 1 above. At
// 64 bits or more x is a number of the precision, so it lies outside the
// bound's interval or at one of its ends, inexact ones not the bound; only a
// decimal with digits beyond the reader's lies around it, taken as above.
int side_of(extended x, const typed_bound& b)
{
    constexpr mpfr_prec_t p = 128;
    const bound_interval bound(p, b);
    const bound_interval point(p, x);
    const int below_high = mpfr_cmp(point.at.lo.get(), bound.at.hi.get());
    const int above_low = mpfr_cmp(point.at.lo.get(), bound.at.lo.get());
    if (below_high > 0) {
        return 1;
    }
    if (above_low < 0 || (above_low == 0 && !is_point(bound.at))) {
        return -1;
    }
    return is_point(bound.at) ? 0 : 1;
}

}  // namespace

bool closed_forms_built() { return true; }

int typed_order(const typed_bound& a, const typed_bound& b)
{
    if (a.value != b.value) {
        return a.value < b.value ? 1 : -1;  // the reading keeps the order
    }
    const full_range range;
    for (mpfr_prec_t p = 128; p <= most_precision; p *= 2) {
        const bound_interval x(p, a);
        const bound_interval y(p, b);
        if (mpfr_less_p(x.at.hi.get(), y.at.lo.get()) != 0) {
            return 1;
        }
        if (mpfr_less_p(y.at.hi.get(), x.at.lo.get()) != 0) {
            return -1;
        }
        if (is_point(x.at) && is_point(y.at)) {
            return 0;
        }
    }
    return 0;  // digits beyond the reader's, the same as far as it kept them
}

std::string probability_text(const typed_bound& lower, const typed_bound& upper, int digits)
{
    const full_range range;
    return figure(
        [&](interval& to, mpfr_prec_t p) {
            const integrand_constants k(p);
            probability(to, k, bound_interval(p, lower), bound_interval(p, upper));
        },
        digits);
}

namespace {

// to = area - what `compute` puts in its interval, at precision p.
template <class Computation>
void area_less(interval& to, mpfr_prec_t p, extended area, Computation compute)
{
    interval a(p);
    interval other(p);
    set_exact(a, area);
    compute(other);
    subtract(to, a, other);
}

}  // namespace

area_split split_text(const typed_bound& lower, const typed_bound& upper, extended end,
                      extended area, int digits)
{
    const full_range range;
    area_split split;
    split.end_side = side_of(end, upper);
    split.distance = figure(
        [&](interval& to, mpfr_prec_t p) {
            const integrand_constants k(p);
            area_less(to, p, area, [&](interval& exact) {
                probability(exact, k, bound_interval(p, lower), bound_interval(p, upper));
            });
        },
        digits, area == extended(0.0));
    split.past_upper = split.end_side == 0 ? "0"
                                           : figure(
                                                 [&](interval& to, mpfr_prec_t p) {
                                                     const integrand_constants k(p);
                                                     integral(to, k, bound_interval(p, upper),
                                                              bound_interval(p, end));
                                                 },
                                                 digits, split.end_side < 0);
    split.rule = figure(
        [&](interval& to, mpfr_prec_t p) {
            const integrand_constants k(p);
            area_less(to, p, area, [&](interval& covered) {
                integral(covered, k, bound_interval(p, lower), bound_interval(p, end));
            });
        },
        digits, area == extended(0.0));
    split.constants = figure(
        [&](interval& to, mpfr_prec_t p) {
            const integrand_constants k(p);
            const bound_interval l(p, lower);
            const bound_interval u(p, upper);
            interval exact(p);
            interval program(p);
            integral(program, k, l, u);
            probability(exact, k, l, u);
            subtract(to, program, exact);
        },
        digits);
    return split;
}

#else

bool closed_forms_built() { return false; }

std::string probability_text(const typed_bound&, const typed_bound&, int) { return ""; }

int typed_order(const typed_bound&, const typed_bound&) { return 0; }

area_split split_text(const typed_bound&, const typed_bound&, extended, extended, int)
{
    return {};
}

#endif

// The true probability between two bounds, and what separates the march's
// area from it, from closed forms in Phi, each correctly rounded to the
// digits asked for. The one unit that uses MPFR; a build without it has none
// of this (closed_forms_built).
#pragma once

#include <optional>
#include <string>

#include "number/extended.hpp"
#include "number/typed_decimal.hpp"

// Whether this build has the closed forms: MPFR was there when it was built.
bool closed_forms_built();

// A bound as the user gave it: the decimal typed, where it was typed; else
// the value in force, itself exact. `value` is the extended value the march
// used, its rounding.
struct typed_bound {
    extended value{};
    std::optional<typed_decimal> typed;
};

// Where b lies against a, both as typed: -1 below, 0 equal, 1 above.
int typed_order(const typed_bound& a, const typed_bound& b);

// Phi(upper) - Phi(lower) for a standard normal Phi, of the bounds as typed,
// lower below upper, to `digits` significant digits (1 or more) in the result
// line's notation.
std::string probability_text(const typed_bound& lower, const typed_bound& upper, int digits);

// The area's distance from the probability, A - P, and the three parts that
// add up to it exactly, each rounded on its own. With I(a, b) the exact
// integral from a to b of the program's integrand, c * base^(-x^2/2) with the
// density's two doubles, and the bounds as typed:
struct area_split {
    std::string distance;    // A - P
    std::string past_upper;  // I(upper, end): the march beyond the upper bound
    std::string rule;        // A - I(lower, end): the trapezoids' error with their rounding,
                             // the lower bound's rounding by the reader included
    std::string constants;   // I(lower, upper) - P: base and c instead of e and 1/sqrt(2 pi)
    int end_side = 0;        // end against upper as typed: -1 short of it, 0 at it, 1 past it
};

// For a march from lower to end (the last trapezoid's right end, which may
// lie below upper where the positions stopped moving in the right tail) whose
// area is `area`, finite; lower below upper and below end, as the march ran.
area_split split_text(const typed_bound& lower, const typed_bound& upper, extended end,
                      extended area, int digits);

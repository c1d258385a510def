// --explain: after the result line, the true probability beside the area,
// and what separates them: the march past the upper bound, the trapezoidal
// rule's error and the density's constants.
#pragma once

#include <optional>
#include <string>

#include "march/bounds_and_step.hpp"
#include "march/integration.hpp"
#include "number/typed_decimal.hpp"

// Whether this build can explain: it needs MPFR (closed_forms).
bool explanation_built();

// The bounds as typed, for the probability the user compares with a table:
// the decimal each was read from; none for a value not typed (a starting
// value, or one whose read failed), which is then exact as it stands.
struct typed_bounds {
    std::optional<typed_decimal> upper;
    std::optional<typed_decimal> lower;
};

// The lines for the march of these values, each ending in a line end: the
// march's trapezoids and where they ended, the probability, the distance and its three parts, each
// figure first on its line, correctly rounded to `digits` significant digits (0: 6) in the result
// line's notation. Where there is no march (lower not below upper, or an area of nan) the
// probability and why there is nothing to split. The probability and its split are of the bounds
// as typed; the labels show each value as the result line's notes do.
std::string explanation_text(const bounds_and_step& values, const typed_bounds& typed,
                             const march_result& result, int digits);

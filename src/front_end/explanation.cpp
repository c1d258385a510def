#include "front_end/explanation.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "front_end/closed_forms.hpp"
#include "march/density.hpp"
#include "march/march_basics.hpp"
#include "number/result_text.hpp"

namespace {

// The trapezoids from lower to the march's end, all of them: the march's
// own count stops where the right tail ends it. By the march's leaps, a few
// operations a binade, as one addition after another would land.
std::uint64_t trapezoids_to(extended end, const bounds_and_step& values)
{
    std::uint64_t count = no_limit;
    advance(values.lower, values.step, count, end);
    return count;
}

// A double as a person writes it: 2.71828, 0.39894228040148305.
std::string double_text(double value)
{
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), result.ptr};
}

// The end to the digits of the figures, or in full where those digits would
// show it as one of the bounds it is not.
std::string end_text(extended end, extended lower, extended upper, int digits)
{
    const std::string text = extended_text(end, digits);
    const bool mistakable = (end != upper && text == shortest_text(upper)) ||
                            (end != lower && text == shortest_text(lower));
    return mistakable ? shortest_text(end) : text;
}

// Figures first, in a column with two spaces at least before a label; a
// part of the distance has its label two columns further in.
struct line {
    std::string figure;
    std::string label;
    bool part = false;
};

std::string laid_out(const std::vector<line>& lines)
{
    std::size_t width = 13;
    for (const line& l : lines) {
        width = std::max(width, l.figure.size() + (l.part ? 0 : 2));
    }
    std::string text;
    for (const line& l : lines) {
        text.append(l.figure).append(width - l.figure.size(), ' ');
        text.append(l.part ? "  " : "").append(l.label).append("\n");
    }
    return text;
}

line probability_line(const typed_bound& lower, const typed_bound& upper, bool equal, int digits)
{
    return {equal ? "0" : probability_text(lower, upper, digits),
            "the probability of " + shortest_text(lower.value) + " < Z < " +
                shortest_text(upper.value) + " for a standard normal Z"};
}

}  // namespace

bool explanation_built() { return closed_forms_built(); }

std::string explanation_text(const bounds_and_step& values, const typed_bounds& typed,
                             const march_result& result, int digits)
{
    const int n = digits == 0 ? 6 : digits;
    const auto [upper, lower, step] = values;
    const typed_bound typed_lower{lower, typed.lower};
    const typed_bound typed_upper{upper, typed.upper};
    if (!(lower < upper)) {
        // The probability between them, whichever comes first as typed.
        const int order = typed_order(typed_lower, typed_upper);
        const bool swapped = order < 0;
        return laid_out({probability_line(swapped ? typed_upper : typed_lower,
                                          swapped ? typed_lower : typed_upper, order == 0, n)}) +
               "no trapezoid, as the lower bound is not below the upper: no distance to split\n";
    }
    if (ext::isnan(result.area)) {
        return laid_out({probability_line(typed_lower, typed_upper, false, n)}) +
               "no area, as the march never reaches the upper bound: no distance to split\n";
    }
    const std::uint64_t trapezoids = trapezoids_to(result.end, values);
    const area_split split = split_text(typed_lower, typed_upper, result.end, result.area, n);
    // An end at the upper bound's extended value but not at the decimal typed,
    // whose shortest text is that decimal: in all its digits.
    const std::string end = result.end == upper && split.end_side != 0
                                ? extended_text(result.end, most_digits)
                                : end_text(result.end, lower, upper, n);
    std::string count = std::to_string(trapezoids);
    if (trapezoids == std::numeric_limits<std::uint64_t>::max()) {
        count += " or more";
    }
    const std::string march = count + (trapezoids == 1 ? " trapezoid" : " trapezoids") + " of " +
                              shortest_text(step) + " from " + shortest_text(lower) + " to " + end +
                              "\n";
    const std::string beyond =
        split.end_side < 0
            ? "the march short of the upper bound, from " + end + " to " + shortest_text(upper)
            : "the march past the upper bound, from " + shortest_text(upper) + " to " + end;
    return march + laid_out({
                       probability_line(typed_lower, typed_upper, false, n),
                       {split.distance, "the area's distance from it, of which"},
                       {split.past_upper, beyond, true},
                       {split.rule, "the trapezoidal rule's error, rounding included", true},
                       {split.constants,
                        "the density's constants, " + double_text(density_base) + " for e and " +
                            double_text(density_coefficient),
                        true},
                   });
}

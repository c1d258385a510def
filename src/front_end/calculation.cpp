/*
 * Marches once over the given values, then writes the result line before any note on it, stopping
 * at the first failure.
 */
#include "front_end/calculation.hpp"

#include "front_end/result_line.hpp"

int run_calculation(const std::array<extended, 3>& values, int digits, std::ostream& out,
                    std::ostream& notes, const march_console& console, const output_record* output)
{
    const auto [upper, lower, step] = values;
    const auto area = watched_march(lower, upper, step, console, notes);
    if (!area) {
        notes << given_up_note(output);
        return 1;
    }
    if (!write_result_line(*area, digits, out)) {
        notes << unwritten_result_note(output);
        return 1;
    }
    notes << result_note(lower, upper, step, *area);
    // By now a nan has been written as a number would be; only the status differs.
    return ext::isnan(*area) ? 1 : 0;
}

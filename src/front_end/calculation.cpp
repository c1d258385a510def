/*
 * Marches first, then writes the result line, its note and any explanation in that order,
 * returning 1 as soon as the march or a write fails.
 */
#include "front_end/calculation.hpp"

#include "front_end/result_line.hpp"

int run_calculation(const bounds_and_step& values, int digits, const program_streams& streams,
                    const march_console& console, const output_record* output, bool explain,
                    const typed_bounds& typed)
{
    std::ostream& out = streams.out;
    std::ostream& notes = streams.notes;
    const auto result = watched_march(values, console, notes);
    if (!result) {
        notes << given_up_note(output);
        return 1;
    }
    if (!write_result_line(result->area, digits, out)) {
        notes << unwritten_result_note(output);
        return 1;
    }
    // Comes after the write check, so a refused line gets only the refusal note.
    notes << result_note(values, *result);
    if (explain && !write_explanation(values, typed, *result, digits, out)) {
        notes << unwritten_result_note(output);
        return 1;
    }
    // A nan has been written like any area; only the status tells.
    return ext::isnan(result->area) ? 1 : 0;
}

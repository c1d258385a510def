#include "front_end/result_line.hpp"

#include "front_end/notes.hpp"
#include "number/result_text.hpp"

bool write_result_line(extended area, int digits, std::ostream& out)
{
    // Flushing before the stream is tested lets a failed write show in the return value.
    out << result_text(area, digits) << '\n' << std::flush;
    return static_cast<bool>(out);
}

bool write_explanation(const bounds_and_step& values, const typed_bounds& typed,
                       const march_result& result, int digits, std::ostream& out)
{
    out << explanation_text(values, typed, result, digits) << std::flush;
    return static_cast<bool>(out);
}

namespace {

// The last trapezoid ran past the upper bound by more than a tenth of the
// interval: a step too large for it, not the usual overshoot of a last step.
// An area of 0 took nothing from beyond (every trapezoid added 0); nor does
// a march through an interval too wide for the format (a tenth of it
// infinite) say anything.
bool ends_far_past(const bounds_and_step& values, const march_result& result)
{
    return result.area != extended(0.0) &&
           result.end - values.upper > (values.upper - values.lower) / extended(10.0);
}

}  // namespace

std::string result_note(const bounds_and_step& values, const march_result& result)
{
    if (!(values.lower < values.upper)) {
        return lower_not_below_note(values);
    }
    if (ext::isnan(result.area)) {
        return no_area_note(values, stall_position(values));
    }
    if (ends_far_past(values, result)) {
        return far_past_note(values, result.end);
    }
    return "";
}

std::string unwritten_result_note(const output_record* output)
{
    return unwritten_output_note(output != nullptr ? output->error : 0);
}

std::string given_up_note(const output_record* output)
{
    return output != nullptr && output->error != 0 ? unwritten_output_note(output->error) : "";
}

#include "front_end/result_line.hpp"

#include "front_end/explanation.hpp"
#include "front_end/notes.hpp"
#include "number/result_text.hpp"

bool write_result_line(extended area, int digits, std::ostream& out)
{
    out << result_text(area, digits) << '\n' << std::flush;
    return static_cast<bool>(out);
}

bool write_explanation(const bounds_and_step& values, const march_result& result, int digits,
                       std::ostream& out)
{
    out << explanation_text(values, result, digits) << std::flush;
    return static_cast<bool>(out);
}

std::string result_note(const bounds_and_step& values, const march_result& result)
{
    if (!(values.lower < values.upper)) {
        return lower_not_below_note(values);
    }
    if (ext::isnan(result.area)) {
        return no_area_note(values, stall_position(values));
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

#include "front_end/result_line.hpp"

#include "front_end/notes.hpp"
#include "march/integration.hpp"
#include "number/result_text.hpp"

bool write_result(extended lower, extended upper, extended step, extended area, int digits,
                  std::ostream& out, std::ostream& notes, const output_record* output)
{
    out << result_text(area, digits) << '\n' << std::flush;
    if (!out) {
        tell_unwritten_result(notes, output);
        return false;
    }
    if (!(lower < upper)) {
        notes << lower_not_below_note(lower, upper);
    } else if (ext::isnan(area)) {
        notes << no_area_note(lower, upper, step, stall_position(lower, upper, step));
    }
    return true;
}

void tell_unwritten_result(std::ostream& notes, const output_record* output)
{
    notes << unwritten_result_note(output != nullptr ? output->error : 0);
}

#include "dialogue.hpp"

#include "integration.hpp"
#include "notes.hpp"
#include "read_extended.hpp"

namespace {

// One of the three values; only the read that first fails says so, since
// every later one fails at once.
void read_value(std::istream& in, long double& value, dialogue_value which, std::ostream& notes,
                bool input_is_terminal)
{
    const bool failed_before = in.fail();
    read_outcome outcome;
    read_extended(in, value, outcome);
    if (in.fail() && !failed_before) {
        if (input_is_terminal && in.eof()) {
            notes << '\n';
        }
        notes << unread_value_note(which, outcome);
    }
}

}  // namespace

void run_dialogue(std::istream& in, std::ostream& out, std::ostream& notes, bool input_is_terminal)
{
    long double upper = starting_upper;
    long double lower = starting_lower;
    long double step = starting_step;

    out << "Enter upper bounds: ";
    read_value(in, upper, dialogue_value::upper, notes, input_is_terminal);
    out << "Enter lower bounds: ";
    read_value(in, lower, dialogue_value::lower, notes, input_is_terminal);
    out << "Enter step size: ";
    read_value(in, step, dialogue_value::step, notes, input_is_terminal);

    if (out) {
        const long double area = trapezoidal_rule(lower, upper, step);
        // Default notation, precision 6: six significant digits, %g style.
        out << static_cast<double>(area) << '\n' << std::flush;
    }

    // Keep the result on screen until the user answers once more.
    read_extended(in, step);
}

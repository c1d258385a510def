#include "dialogue.hpp"

#include <chrono>
#include <cmath>
#include <optional>

#include "integration.hpp"
#include "notes.hpp"
#include "progress.hpp"
#include "read_extended.hpp"

namespace {

// How often a march asks whether its result still has a reader.
constexpr auto between_reader_checks = std::chrono::milliseconds(100);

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

// The area, or nothing when the march was given up: its result would have
// had no reader. A long march at a terminal shows its progress meanwhile.
std::optional<long double> watched_march(long double lower, long double upper, long double step,
                                         const dialogue_console& console, std::ostream& notes)
{
    if (!console.draws_progress && !console.output_has_gone) {
        return trapezoidal_rule(lower, upper, step);
    }
    const auto started = progress_clock::now();
    progress_line line = start_progress(std::fmin(upper, density_vanishes_at), started);
    auto next_check = started;
    bool given_up = false;
    march_settings settings;
    settings.watch = [&](long double position) {
        const auto now = progress_clock::now();
        if (console.output_has_gone && now >= next_check) {
            next_check = now + between_reader_checks;
            given_up = console.output_has_gone();
        }
        if (console.draws_progress && !given_up) {
            tell_progress(line, position, now, notes);
        }
        return !given_up;
    };
    std::uint64_t trapezoids = 0;
    const long double area = trapezoidal_rule(lower, upper, step, trapezoids, settings);
    erase_progress(line, notes);
    return given_up ? std::nullopt : std::optional(area);
}

}  // namespace

void run_dialogue(std::istream& in, std::ostream& out, std::ostream& notes,
                  const dialogue_console& console)
{
    const bool input_is_terminal = console.input_is_terminal;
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
        if (const auto area = watched_march(lower, upper, step, console, notes)) {
            // Default notation, precision 6: six significant digits, %g style.
            out << static_cast<double>(*area) << '\n' << std::flush;
        }
    }

    // Keep the result on screen until the user answers once more.
    read_extended(in, step);
}

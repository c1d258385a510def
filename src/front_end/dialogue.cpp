#include "front_end/dialogue.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "front_end/notes.hpp"
#include "front_end/result_line.hpp"
#include "number/read_extended.hpp"

namespace {

// Where the cursor stands on its row of the terminal of notes: what the
// dialogue wrote there since the last line end, as far as it can tell.
struct screen_column {
    std::optional<std::size_t> at = 0;  // the program starts after the user's Enter
    std::uint64_t line_ends = 0;        // of the input, when last looked at
};

void wrote(screen_column& column, std::string_view text, const dialogue_console& console)
{
    if (console.output_on_screen && column.at) {
        *column.at += text.size();
    }
}

// A line typed since has echoed with its line end; a line that came without
// one (Ctrl-D in mid-line) leaves the cursor after an echo of unknown width.
void read_since(screen_column& column, const dialogue_console& console)
{
    if (!console.input_echoed || console.input == nullptr) {
        return;
    }
    if (console.input->line_ends != column.line_ends) {
        column.line_ends = console.input->line_ends;
        column.at = 0;
    }
    if (console.input->in_line) {
        column.at.reset();
    }
}

void prompt(std::ostream& out, std::string_view text, screen_column& column,
            const dialogue_console& console)
{
    out << text;
    wrote(column, text, console);
}

// One of the three values; only the read that first fails says so, since
// every later one fails at once.
void read_value(std::istream& in, extended& value, dialogue_value which, std::ostream& notes,
                screen_column& column, const dialogue_console& console)
{
    const bool failed_before = in.fail();
    read_outcome outcome;
    read_extended(in, value, outcome);
    read_since(column, console);
    if (in.fail() && !failed_before) {
        if (console.input_is_terminal && in.eof()) {
            notes << '\n';
        }
        const int error = console.input != nullptr ? console.input->error : 0;
        notes << unread_value_note(which, outcome, error);
        column.at = 0;  // a note is a line of its own
    }
}

}  // namespace

void run_dialogue(std::istream& in, std::ostream& out, std::ostream& notes,
                  const dialogue_console& console, int digits)
{
    extended upper = starting_upper;
    extended lower = starting_lower;
    extended step = starting_step;
    screen_column column;

    prompt(out, "Enter upper bounds: ", column, console);
    read_value(in, upper, dialogue_value::upper, notes, column, console);
    prompt(out, "Enter lower bounds: ", column, console);
    read_value(in, lower, dialogue_value::lower, notes, column, console);
    prompt(out, "Enter step size: ", column, console);
    read_value(in, step, dialogue_value::step, notes, column, console);

    if (out) {
        march_console march = console.march;
        march.column = column.at;
        if (const auto area = watched_march(lower, upper, step, march, notes)) {
            write_result(lower, upper, step, *area, digits, out, notes, console.output);
        }
    } else {
        tell_unwritten_result(notes, console.output);
    }

    // Keep the result on screen until the user answers once more.
    read_extended(in, step);
}

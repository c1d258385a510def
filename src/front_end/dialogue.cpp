#include "front_end/dialogue.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// A note is a line of its own: where the cursor stands past the start of a
// row (after a prompt, or an echo without its line end), the row ends first.
void tell(std::ostream& notes, const std::string& note, screen_column& column)
{
    if (note.empty()) {
        return;
    }
    if (column.at != std::size_t{0}) {
        notes << '\n';
    }
    notes << note;
    column.at = 0;
}

// One of the three values; only the read that first fails says so, since
// every later one fails at once. A number cut short is kept in `cut`, for the
// note of the next read if that fails on the rest.
// A read that succeeds keeps the decimal it took in `typed`.
void read_value(std::istream& in, extended& value, std::optional<typed_decimal>& typed,
                dialogue_value which, std::ostream& notes, screen_column& column,
                const dialogue_console& console, std::optional<cut_short_value>& cut)
{
    const bool failed_before = in.fail();
    read_outcome outcome;
    read_extended(in, value, outcome);
    if (!in.fail()) {
        typed = outcome.decimal;
    }
    read_since(column, console);
    if (in.fail() && !failed_before) {
        const int error = console.input != nullptr ? console.input->error : 0;
        tell(notes, unread_value_note(which, outcome, error, cut), column);
    }
    cut.reset();
    if (outcome.taken != 0) {
        cut = cut_short_value{which, value, outcome};
    }
}

}  // namespace

void run_dialogue(std::istream& in, const program_streams& streams, const dialogue_console& console,
                  int digits, bool explain)
{
    std::ostream& out = streams.out;
    std::ostream& notes = streams.notes;
    bounds_and_step values{.upper = starting_upper, .lower = starting_lower, .step = starting_step};
    typed_bounds typed;  // none while a bound keeps its starting value
    std::optional<typed_decimal> step_typed;
    screen_column column;
    std::optional<cut_short_value> cut;

    prompt(out, "Enter upper bounds: ", column, console);
    read_value(in, values.upper, typed.upper, dialogue_value::upper, notes, column, console, cut);
    prompt(out, "Enter lower bounds: ", column, console);
    read_value(in, values.lower, typed.lower, dialogue_value::lower, notes, column, console, cut);
    prompt(out, "Enter step size: ", column, console);
    read_value(in, values.step, step_typed, dialogue_value::step, notes, column, console, cut);
    if (cut) {
        tell(notes, cut_short_note(*cut), column);  // no later value's read tells it
    }

    if (!out) {
        tell(notes, unwritten_result_note(console.output), column);
    } else {
        march_console march = console.march;
        march.column = column.at;
        const auto result = watched_march(values, march, notes);
        if (!result) {
            tell(notes, given_up_note(console.output), column);
        } else if (!write_result_line(result->area, digits, out)) {
            tell(notes, unwritten_result_note(console.output), column);
        } else {
            if (console.output_on_screen) {
                column.at = 0;  // the result line ended the row
            }
            tell(notes, result_note(values, *result), column);
            if (explain && !write_explanation(values, typed, *result, digits, out)) {
                tell(notes, unwritten_result_note(console.output), column);
            }
        }
    }

    // Keep the result on screen until the user answers once more.
    read_extended(in, values.step);
}

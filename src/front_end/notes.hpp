// Every line this program writes to standard error, worded in one place.
// Each is one line, prefixed "normal_area: ", ending in a line end, and ends
// before the last column of 80: where the fullest wording would not, what the
// user typed is quoted shorter, a value written in fewer digits, the system's
// reason cut, and a pointer or a clause that the note can do without left out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "march/bounds_and_step.hpp"
#include "number/read_extended.hpp"

// The three values of the dialogue, in the order they are asked for.
enum class dialogue_value { upper, lower, step };

// A value read from the front of what was typed, where the number stopped at
// a character that is not white space (1 of "1,5"; see read_outcome::taken).
struct cut_short_value {
    dialogue_value which = dialogue_value::upper;
    extended value{};
    read_outcome outcome;  // of its read: what was typed there
};

// For the first value whose read failed: which, why, and the values then in
// force, its own and every later one's starting value. For input that gave
// an error, `error` is its errno (0: unknown), told as the system's reason.
// Where the read before took a number cut short (`before`) and the rest is
// what failed, the note says first which value took what: `upper bound 1
// from "1,5"`.
std::string unread_value_note(dialogue_value which, const read_outcome& outcome, int error = 0,
                              const std::optional<cut_short_value>& before = std::nullopt);

// The step size cut short: what it took, from what was typed. The rest is
// left to the final read.
std::string cut_short_note(const cut_short_value& cut);

// The area is 0 because the lower bound is not below the upper.
std::string lower_not_below_note(const bounds_and_step& values);

// The area is nan because the march never reaches the upper bound: the step
// is 0 or below, or too small to move the position from the lower bound or
// beyond `stall`, where it stays (NaN when the reason is not known).
std::string no_area_note(const bounds_and_step& values, extended stall);

// The march ended at `end`, far past the upper bound: the area covers lower
// to end, and a smaller step ends nearer.
std::string far_past_note(const bounds_and_step& values, extended end);

// An option the program does not take, and an argument after one that goes
// alone.
std::string unknown_option_note(std::string_view argument);
std::string extra_argument_note(std::string_view argument, std::string_view option);

// --help or --version among other arguments.
std::string alone_option_note(std::string_view option);

// A value given as an argument that the reading rules refuse, or that holds
// more than the number they read (its text from `rest_at`, the first
// character after the number that is not white space).
std::string refused_value_note(dialogue_value which, std::string_view argument, read_failure why);
std::string trailing_text_note(dialogue_value which, std::string_view argument,
                               std::size_t rest_at);

// A fourth value, and `given` values where three are needed.
std::string extra_value_note(std::string_view argument);
std::string missing_values_note(std::size_t given);

// --digits with anything but a whole number from 1 to 21, with nothing, and
// given twice.
std::string digits_note(std::string_view argument);
std::string digits_missing_note();
std::string digits_twice_note();

// --explain in a build without what it needs.
std::string explain_missing_note();

// Standard output refused a text, for the system's reason `error` (an errno,
// or 0: unknown). Nothing for a reader that has gone (EPIPE), which is no
// news to anybody.
std::string unwritten_output_note(int error);

// Memory ran out. Written as it is, by a single write, where nothing more can
// be allocated.
inline constexpr std::string_view out_of_memory_note = "normal_area: out of memory\n";

// The text between double quotes, at most quoted_length characters of it, with
// "..." when there was more. A byte that is not printable ASCII, a quote and a
// backslash are escaped, so that no input can reach the terminal as a control.
std::string quoted(std::string_view text, bool longer);

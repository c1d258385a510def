// Every line this program writes to standard error, worded in one place.
// Each is one line, prefixed "normal_area: ", ending in a line end; those of
// the common cases (a word for a number, the end of input, bounds out of
// order, a step of 0 or too small) fit a row of 80 columns with common values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "march/bounds_and_step.hpp"
#include "number/read_extended.hpp"

// The three values of the dialogue, in the order they are asked for.
enum class dialogue_value { upper, lower, step };

// For the first value whose read failed: which, why, and the values then in
// force, its own and every later one's starting value. For input that gave
// an error, `error` is its errno (0: unknown), told as the system's reason.
std::string unread_value_note(dialogue_value which, const read_outcome& outcome, int error = 0);

// The area is 0 because the lower bound is not below the upper.
std::string lower_not_below_note(const bounds_and_step& values);

// The area is nan because the march never reaches the upper bound: the step
// is 0 or below, or too small to move the position from the lower bound or
// beyond `stall`, where it stays (NaN when the reason is not known).
std::string no_area_note(const bounds_and_step& values, extended stall);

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

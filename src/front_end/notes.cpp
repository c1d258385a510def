#include "front_end/notes.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "front_end/starting_values.hpp"
#include "number/result_text.hpp"

namespace {

constexpr std::string_view prefix = "normal_area: ";

struct value_name {
    std::string_view name;
    std::string_view short_name;  // in the list of values in force
    extended starting;
};

constexpr std::array<value_name, 3> value_names = {{
    {"upper bound", "upper", starting_upper},
    {"lower bound", "lower", starting_lower},
    {"step size", "step", starting_step},
}};

std::string name_of(dialogue_value which)
{
    return std::string(value_names[static_cast<std::size_t>(which)].name);
}

// The starting values are doubles, widened: named as short as reads back to
// the double, as they were written (0.01 is the double nearest 0.01).
std::string starting_text(extended value)
{
    std::array<char, 32> text{};
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(value)).ptr;
    return {text.data(), end};
}

// "upper=3.25 lower=-4 step=0.01": the failed value and those after it.
std::string in_force_from(dialogue_value which)
{
    std::string text;
    for (auto i = static_cast<std::size_t>(which); i < value_names.size(); ++i) {
        text.append(text.empty() ? "" : " ").append(value_names[i].short_name).append("=");
        text.append(starting_text(value_names[i].starting));
    }
    return text;
}

// A position the march reached, which may take 21 digits to write exactly:
// "about 2.91038e-11" then, else exact.
std::string position_text(extended value)
{
    const std::string exact = shortest_text(value);
    const std::string six = rounded_text(value, 6);
    return exact == six ? exact : "about " + six;
}

// ",5" where "1,5" was meant: a decimal comma.
std::string separator_hint(std::string_view text)
{
    const bool comma = text.size() >= 2 && text[0] == ',' && text[1] >= '0' && text[1] <= '9';
    return comma ? " (use a decimal point)" : "";
}

// A refusal of the command line, with the way to the usage; a hint that
// says what to type instead takes its place, so the note keeps to a row.
std::string refusal(std::string_view text, std::string_view hint = {})
{
    return std::string(prefix)
        .append(text)
        .append(hint.empty() ? std::string_view("; try normal_area --help") : hint)
        .append("\n");
}

}  // namespace

std::string quoted(std::string_view text, bool longer)
{
    if (text.size() > quoted_length) {
        text = text.substr(0, quoted_length);
        longer = true;
    }
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            constexpr std::string_view hex = "0123456789abcdef";
            out += "\\x";
            out += hex[byte >> 4U];
            out += hex[byte & 0xfU];
        }
    }
    if (longer) {
        out += "...";
    }
    return out + '"';
}

std::string unread_value_note(dialogue_value which, const read_outcome& outcome, int error)
{
    const std::string name = name_of(which);
    const std::string text = quoted(outcome.quoted(), outcome.longer);
    std::string why;
    switch (outcome.failure) {
        case read_failure::not_a_number:
            why = name + " " + text + " is not a number" + separator_hint(outcome.quoted());
            break;
        case read_failure::out_of_range:
            why = name + " " + text + " is outside the extended range";
            break;
        case read_failure::end_of_input:
            why = "input ended before the " + name;
            break;
        case read_failure::unreadable:
            why = "cannot read the " + name;
            if (error != 0) {
                why.append(": ").append(std::strerror(error));
            }
            break;
        case read_failure::spent:
        case read_failure::none:
            why = name + " could not be read";
            break;
    }
    return std::string(prefix) + why + "; " + in_force_from(which) + '\n';
}

std::string lower_not_below_note(const bounds_and_step& values)
{
    const extended lower = values.lower;
    const extended upper = values.upper;
    const std::string relation = lower > upper ? " is above " : " equals ";
    std::string note = std::string(prefix) + "0: lower bound " + shortest_text(lower) + relation +
                       "upper bound " + shortest_text(upper);
    if (lower > upper) {
        note += "; upper comes first";  // the usual slip
    }
    return note + '\n';
}

std::string no_area_note(const bounds_and_step& values, extended stall)
{
    const extended lower = values.lower;
    const extended upper = values.upper;
    const extended step = values.step;
    const std::string the_step = "step " + shortest_text(step);
    std::string why;
    if (!(step > extended(0.0))) {
        why = the_step + " never moves from lower bound " + shortest_text(lower) + " towards " +
              shortest_text(upper);
    } else if (ext::isnan(stall)) {
        why = "the march never reaches upper bound " + shortest_text(upper);
    } else if (stall == lower) {
        why = the_step + " is too small to move from lower bound " + shortest_text(lower);
    } else {
        why = the_step + " is too small to move beyond " + position_text(stall);
    }
    return std::string(prefix) + "nan: " + why + '\n';
}

std::string unknown_option_note(std::string_view argument)
{
    return refusal("unknown option " + quoted(argument, false));
}

std::string extra_argument_note(std::string_view argument, std::string_view option)
{
    return refusal("unexpected argument " + quoted(argument, false) + " after " +
                   std::string(option));
}

std::string alone_option_note(std::string_view option)
{
    return refusal(std::string(option) + " takes no other argument");
}

std::string refused_value_note(dialogue_value which, std::string_view argument, read_failure why)
{
    const std::string name = name_of(which);
    if (argument.empty()) {
        return refusal(name + " is an empty argument");
    }
    if (why == read_failure::out_of_range) {
        return refusal(name + " " + quoted(argument, false) + " is outside the extended range");
    }
    return refusal(name + " " + quoted(argument, false) + " is not a number",
                   separator_hint(argument));
}

std::string trailing_text_note(dialogue_value which, std::string_view argument, std::size_t rest_at)
{
    const std::string_view rest = argument.substr(rest_at);
    const std::string what = name_of(which) + " " + quoted(argument, false);
    const std::string hint = separator_hint(rest);
    return hint.empty() ? refusal(what + " has " + quoted(rest, false) + " after the number")
                        : refusal(what + " is not a number", hint);
}

std::string extra_value_note(std::string_view argument)
{
    return refusal("unexpected fourth value " + quoted(argument, false));
}

std::string missing_values_note(std::size_t given)
{
    return refusal(given == 1 ? "lower bound and step size are missing" : "step size is missing");
}

std::string digits_note(std::string_view argument)
{
    return refusal("--digits takes 1 to " + std::to_string(most_digits) + " digits, not " +
                   quoted(argument, false));
}

std::string digits_missing_note()
{
    return refusal("--digits needs a number from 1 to " + std::to_string(most_digits));
}

std::string digits_twice_note() { return refusal("--digits is given twice"); }

std::string explain_missing_note()
{
    // The usage would not help: it lists the option.
    return refusal("--explain is not in this build", ", made without MPFR (libmpfr-dev)");
}

std::string unwritten_output_note(int error)
{
    if (error == EPIPE) {
        return "";
    }
    std::string note = std::string(prefix) + "cannot write to standard output";
    if (error != 0) {
        note.append(": ").append(std::strerror(error));
    }
    return note + '\n';
}

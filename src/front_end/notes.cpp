#include "front_end/notes.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>

#include "front_end/starting_values.hpp"
#include "number/result_text.hpp"

namespace {

constexpr std::string_view prefix = "normal_area: ";

struct value_name {
    const char* name;
    extended starting;
};

constexpr std::array<value_name, 3> values = {{
    {"upper bound", starting_upper},
    {"lower bound", starting_lower},
    {"step size", starting_step},
}};

// As short as reads back to the same double: 3.25, -4, 0.01.
std::string shortest(extended value)
{
    std::array<char, 32> text{};
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(value)).ptr;
    return {text.data(), end};
}

// "a", "a and b", "a, b and c".
std::string listed(std::span<const std::string> items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? "" : i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// "the step size keeps its starting value 0.01", or for more than one value
// "lower bound and step size keep their starting values -4 and 0.01".
std::string kept_from(dialogue_value which)
{
    const auto first = static_cast<std::size_t>(which);
    std::array<std::string, values.size()> names;
    std::array<std::string, values.size()> starting;
    const std::size_t count = values.size() - first;
    for (std::size_t i = 0; i < count; ++i) {
        names[i] = values[first + i].name;
        starting[i] = shortest(values[first + i].starting);
    }
    if (count == 1) {
        return "the " + names[0] + " keeps its starting value " + starting[0];
    }
    return listed({names.data(), count}) + " keep their starting values " +
           listed({starting.data(), count});
}

// A position the march reached, which may take 20 digits to write exactly:
// "about 2.91038e-11" then, else as exact as short.
std::string position_text(extended value)
{
    const std::string exact = shortest_text(value);
    const std::string six = extended_text(value, 6);
    return exact == six ? exact : "about " + six;
}

// A refusal of the command line, with the way to the usage.
std::string refusal(std::string_view text)
{
    return std::string(prefix) + std::string(text) + "; try normal_area --help\n";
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
    const std::string name = values[static_cast<std::size_t>(which)].name;
    const std::string text = quoted(outcome.quoted(), outcome.longer);
    std::string why;
    switch (outcome.failure) {
        case read_failure::not_a_number:
            why = "the " + name + " " + text + " is not a number";
            break;
        case read_failure::out_of_range:
            why = "the " + name + " " + text + " is outside the extended range";
            break;
        case read_failure::end_of_input:
            why = "the input ended before the " + name;
            break;
        case read_failure::unreadable:
            why = "the input could not be read for the " + name;
            if (error != 0) {
                why += std::string(" (") + std::strerror(error) + ")";
            }
            break;
        case read_failure::spent:
        case read_failure::none:
            why = "the " + name + " could not be read";
            break;
    }
    return std::string(prefix) + why + "; " + kept_from(which) + '\n';
}

std::string lower_not_below_note(extended lower, extended upper)
{
    std::string note = std::string(prefix) + "the lower bound " + shortest_text(lower) +
                       " is not below the upper bound " + shortest_text(upper) +
                       ", so the area is 0";
    if (lower > upper) {
        note += "; the upper bound comes first";  // the usual slip
    }
    return note + '\n';
}

std::string no_area_note(extended lower, extended upper, extended step, extended stall)
{
    const std::string to_upper = "the upper bound " + shortest_text(upper);
    std::string why;
    if (!(step > extended(0.0))) {
        why = "a step size of " + shortest_text(step) +
              " never moves the position from the lower bound " + shortest_text(lower) +
              " towards " + to_upper;
    } else if (ext::isnan(stall)) {
        why = "the position never reaches " + to_upper;
    } else {
        why = "the step size " + shortest_text(step) + " is too small to move the position " +
              (stall == lower ? "from the lower bound " + shortest_text(stall)
                              : "beyond " + position_text(stall)) +
              ", short of " + to_upper;
    }
    return std::string(prefix) + "nan, since " + why + '\n';
}

std::string unknown_argument_note(std::string_view argument)
{
    return refusal("unknown argument " + quoted(argument, false));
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
    const std::string name = values[static_cast<std::size_t>(which)].name;
    std::string what;
    if (argument.empty()) {
        what = "the " + name + " is an empty argument";
    } else if (why == read_failure::out_of_range) {
        what = "the " + name + " " + quoted(argument, false) + " is outside the extended range";
    } else {
        what = "the " + name + " " + quoted(argument, false) + " is not a number";
    }
    return refusal(what);
}

std::string trailing_text_note(dialogue_value which, std::string_view argument,
                               std::string_view rest)
{
    const std::string name = values[static_cast<std::size_t>(which)].name;
    return refusal("the " + name + " " + quoted(argument, false) + " is not a number as a whole (" +
                   quoted(rest, false) + " follows the number)");
}

std::string extra_value_note(std::string_view argument)
{
    return refusal("unexpected argument " + quoted(argument, false) + " after the step size");
}

std::string missing_values_note(std::size_t given)
{
    const std::string missing =
        given == 1 ? "the lower bound and step size are" : "the step size is";
    return refusal(missing +
                   " missing: give the upper bound, the lower bound and the step size, or none");
}

std::string digits_note(std::string_view argument)
{
    return refusal("--digits takes a whole number from 1 to " + std::to_string(most_digits) +
                   ", not " + quoted(argument, false));
}

std::string digits_missing_note()
{
    return refusal("--digits needs a number from 1 to " + std::to_string(most_digits));
}

std::string digits_twice_note() { return refusal("--digits is given twice"); }

std::string write_error_note(int error)
{
    std::string note = std::string(prefix) + "cannot write to standard output";
    if (error != 0) {
        note += ": ";
        note += std::strerror(error);
    }
    return note + '\n';
}

std::string unwritten_result_note(int error)
{
    return error == EPIPE ? "" : write_error_note(error);
}

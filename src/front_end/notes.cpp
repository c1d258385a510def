#include "front_end/notes.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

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

const value_name& named(dialogue_value which)
{
    return value_names[static_cast<std::size_t>(which)];
}

// One part of a note in the forms it may take, the fullest first, each
// narrower than the one before; an optional one's last form is "".
struct note_part {
    std::vector<std::string> forms;
    bool optional = false;
};

void add_form(note_part& part, std::string form)
{
    if (part.forms.empty() || form.size() < part.forms.back().size()) {
        part.forms.push_back(std::move(form));
    }
}

void append(std::vector<note_part>& to, std::vector<note_part> more)
{
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

note_part fixed(std::string text) { return {{std::move(text)}}; }

note_part either(std::string text, std::string shorter)
{
    return {{std::move(text), std::move(shorter)}};
}

// A part the note can do without.
note_part optional(std::string text) { return {{std::move(text), ""}, true}; }

// A dialogue value's name, or its short name where the full one does not fit.
note_part name_forms(dialogue_value which)
{
    return either(std::string(named(which).name), std::string(named(which).short_name));
}

// What the user typed, quoted, cut shorter and shorter.
note_part quote_forms(std::string_view text, bool longer)
{
    note_part part;
    add_form(part, quoted(text, longer));
    for (std::size_t n = std::min(text.size(), quoted_length); n-- > 1;) {
        add_form(part, quoted(text.substr(0, n), true));
    }
    return part;
}

// A value in the fewest digits that read back to it, else about as much in
// six digits, or in two, or one.
note_part number_forms(extended value, std::string_view before = "")
{
    note_part part;
    add_form(part, std::string(before) + shortest_text(value));
    for (const int digits : {6, 2, 1}) {
        add_form(part, std::string(before) + "about " + rounded_text(value, digits));
    }
    return part;
}

// A position the march reached, which may take 21 digits to write exactly:
// "about 2.91038e-11" then, else exact.
note_part position_forms(extended value)
{
    const std::string exact = shortest_text(value);
    const std::string six = rounded_text(value, 6);
    note_part part;
    add_form(part, exact == six ? exact : "about " + six);
    add_form(part, "about " + rounded_text(value, 2));
    return part;
}

// The system's reason for an errno, cut where it is too long.
note_part reason_forms(int error)
{
    const std::string reason = std::strerror(error);
    note_part part;
    add_form(part, ": " + reason);
    for (std::size_t n = reason.size(); n-- > 8;) {
        add_form(part, ": " + reason.substr(0, n) + "...");
    }
    return part;
}

// Notes are read on terminals of 80 columns: each ends before the last one,
// so that the cursor never waits at the edge.
constexpr std::size_t note_width = 79;

// The note in the fullest forms that fit note_width: while it is too wide,
// a part the note can do without is left out, the widest first, and then the
// widest part that can take a narrower form takes it: what the user typed
// and the values stay as whole as they can.
std::string fitted(const std::vector<note_part>& parts)
{
    std::vector<std::size_t> form(parts.size(), 0);
    const auto text = [&](std::size_t i) -> const std::string& { return parts[i].forms[form[i]]; };
    const auto width = [&] {
        std::size_t total = prefix.size();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            total += text(i).size();
        }
        return total;
    };
    // The widest part, of those that `may` take a narrower form; none: size().
    const auto widest = [&](auto may) {
        std::size_t found = parts.size();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (form[i] + 1 < parts[i].forms.size() && may(parts[i]) &&
                (found == parts.size() || text(i).size() > text(found).size())) {
                found = i;
            }
        }
        return found;
    };
    for (const bool optional_only : {true, false}) {
        while (width() > note_width) {
            const std::size_t part = widest(
                [optional_only](const note_part& p) { return p.optional || !optional_only; });
            if (part == parts.size()) {
                break;
            }
            ++form[part];
        }
    }
    std::string note(prefix);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        note += text(i);
    }
    return note + '\n';
}

// The starting values are doubles, widened: named as short as reads back to
// the double, as they were written (0.01 is the double nearest 0.01).
std::string starting_text(extended value)
{
    std::array<char, 32> text{};
    // The shortest form of a double takes at most 24 characters, so the array has room and the
    // error code is left unread.
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(value)).ptr;
    return {text.data(), end};
}

// "; upper=3.25 lower=-4 step=0.01": the failed value and those after it.
std::string in_force_from(dialogue_value which)
{
    std::string text = ";";
    for (auto i = static_cast<std::size_t>(which); i < value_names.size(); ++i) {
        text.append(" ").append(value_names[i].short_name).append("=");
        text.append(starting_text(value_names[i].starting));
    }
    return text;
}

// ",5" where "1,5" was meant: a decimal comma.
bool decimal_comma(std::string_view text)
{
    return text.size() >= 2 && text[0] == ',' && text[1] >= '0' && text[1] <= '9';
}

constexpr std::string_view comma_hint = " (use a decimal point)";

// A refusal of the command line, with the way to the usage where it fits; a
// hint that says what to type instead takes its place.
std::string refusal(std::vector<note_part> parts, bool hint = false)
{
    parts.push_back(hint ? fixed(std::string(comma_hint)) : optional("; try normal_area --help"));
    return fitted(parts);
}

std::string refusal(std::string text) { return refusal({fixed(std::move(text))}); }

// Why a value's read failed, without its name: the quote and what it is.
std::vector<note_part> failure_parts(const read_outcome& outcome)
{
    note_part quote = quote_forms(outcome.quoted(), outcome.longer);
    if (outcome.failure == read_failure::out_of_range) {
        return {quote, {{" is outside the extended range", " is out of range", " out of range"}}};
    }
    if (decimal_comma(outcome.quoted())) {
        return {quote,
                either(" is not a number" + std::string(comma_hint), ": use a decimal point")};
    }
    return {quote, fixed(" is not a number")};
}

}  // namespace

std::string quoted(std::string_view text, bool longer)
{
    // The limit counts bytes before escaping, so the result can be longer: an unprintable byte
    // takes four characters, as 0x1b becomes \x1b.
    if (text.size() > quoted_length) {
        text = text.substr(0, quoted_length);
        longer = true;
    }
    std::string out = "\"";
    for (const char c : text) {
        // A plain char may be signed; as unsigned, bytes from 0x80 up stay positive for the range
        // test and for the index into hex.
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

std::string unread_value_note(dialogue_value which, const read_outcome& outcome, int error,
                              const std::optional<cut_short_value>& before)
{
    std::vector<note_part> parts;
    const bool after_cut = before.has_value() && (outcome.failure == read_failure::not_a_number ||
                                                  outcome.failure == read_failure::out_of_range);
    if (after_cut) {
        // What the value before took, from what was typed; then the rest,
        // which the hint alone explains where it is a decimal comma.
        const read_outcome& typed = before->outcome;
        note_part value = number_forms(before->value, " ");
        value.forms.emplace_back();  // the quote shows it, where there is room for nothing more
        parts = {name_forms(before->which), value, fixed(" from "),
                 quote_forms(typed.quoted(), typed.longer)};
        if (outcome.failure == read_failure::not_a_number && decimal_comma(outcome.quoted())) {
            parts.push_back(fixed(std::string(comma_hint)));
        } else {
            parts.push_back(fixed("; "));
            append(parts, failure_parts(outcome));
        }
        parts.push_back(fixed(in_force_from(which)));
        return fitted(parts);
    }
    const std::string name(named(which).name);
    switch (outcome.failure) {
        case read_failure::not_a_number:
        case read_failure::out_of_range:
            parts = {name_forms(which), fixed(" ")};
            append(parts, failure_parts(outcome));
            break;
        case read_failure::end_of_input:
            parts = {fixed("input ended before the " + name)};
            break;
        case read_failure::unreadable:
            parts = {either("cannot read the " + name, name)};
            if (error != 0) {
                parts.push_back(reason_forms(error));
            }
            break;
        case read_failure::spent:
        case read_failure::none:
            parts = {fixed(name + " could not be read")};
            break;
    }
    parts.push_back(fixed(in_force_from(which)));
    return fitted(parts);
}

std::string cut_short_note(const cut_short_value& cut)
{
    const read_outcome& typed = cut.outcome;
    const std::string_view rest = typed.quoted().substr(typed.taken);
    return fitted({name_forms(cut.which), fixed(" "), number_forms(cut.value), fixed(" from "),
                   quote_forms(typed.quoted(), typed.longer),
                   fixed(decimal_comma(rest) ? std::string(comma_hint) : "")});
}

std::string lower_not_below_note(const bounds_and_step& values)
{
    const extended lower = values.lower;
    const extended upper = values.upper;
    std::vector<note_part> parts = {fixed("0: lower bound "), number_forms(lower),
                                    fixed(lower > upper ? " is above " : " equals "),
                                    fixed("upper bound "), number_forms(upper)};
    if (lower > upper) {
        parts.push_back(optional("; upper comes first"));  // the usual slip
    }
    return fitted(parts);
}

std::string no_area_note(const bounds_and_step& values, extended stall)
{
    const extended lower = values.lower;
    const extended upper = values.upper;
    const extended step = values.step;
    std::vector<note_part> parts = {fixed("nan: ")};
    const auto add = [&parts](std::vector<note_part> more) { append(parts, std::move(more)); };
    const std::vector<note_part> the_step = {fixed("step "), number_forms(step)};
    if (!(step > extended(0.0))) {
        add(the_step);
        add({either(" never moves from lower bound ", " never moves from "), number_forms(lower),
             optional(" towards " + shortest_text(upper))});
    } else if (ext::isnan(stall)) {
        add({fixed("the march never reaches upper bound "), number_forms(upper)});
    } else if (stall == lower) {
        add(the_step);
        add({either(" is too small to move from lower bound ", " stalls at lower bound "),
             number_forms(lower)});
    } else {
        add(the_step);
        add({either(" is too small to move beyond ", " stalls at "), position_forms(stall)});
    }
    return fitted(parts);
}

std::string far_past_note(const bounds_and_step& values, extended end)
{
    return fitted({either("the area covers ", "area "), number_forms(values.lower), fixed(" to "),
                   position_forms(end),
                   optional(", past upper bound " + shortest_text(values.upper)),
                   fixed("; use a smaller step")});
}

std::string unknown_option_note(std::string_view argument)
{
    return refusal({fixed("unknown option "), quote_forms(argument, false)});
}

std::string extra_argument_note(std::string_view argument, std::string_view option)
{
    return refusal({fixed("unexpected argument "), quote_forms(argument, false),
                    fixed(" after " + std::string(option))});
}

std::string alone_option_note(std::string_view option)
{
    return refusal(std::string(option) + " takes no other argument");
}

std::string refused_value_note(dialogue_value which, std::string_view argument, read_failure why)
{
    const std::string name(named(which).name);
    if (argument.empty()) {
        return refusal(name + " is an empty argument");
    }
    if (why == read_failure::out_of_range) {
        return refusal({fixed(name + " "), quote_forms(argument, false),
                        either(" is outside the extended range", " is out of range")});
    }
    return refusal({fixed(name + " "), quote_forms(argument, false), fixed(" is not a number")},
                   decimal_comma(argument));
}

std::string trailing_text_note(dialogue_value which, std::string_view argument, std::size_t rest_at)
{
    const std::string_view rest = argument.substr(rest_at);
    const std::string name(named(which).name);
    if (decimal_comma(rest)) {
        return refusal({fixed(name + " "), quote_forms(argument, false), fixed(" is not a number")},
                       true);
    }
    return refusal({fixed(name + " "), quote_forms(argument, false), fixed(" has "),
                    quote_forms(rest, false), fixed(" after the number")});
}

std::string extra_value_note(std::string_view argument)
{
    return refusal({fixed("unexpected fourth value "), quote_forms(argument, false)});
}

std::string missing_values_note(std::size_t given)
{
    // Expects 1 or 2: read_command_line takes no values at all as the dialogue, and three as
    // complete.
    return refusal(given == 1 ? "lower bound and step size are missing" : "step size is missing");
}

std::string digits_note(std::string_view argument)
{
    return refusal({fixed("--digits takes 1 to " + std::to_string(most_digits) + " digits, not "),
                    quote_forms(argument, false)});
}

std::string digits_missing_note()
{
    return refusal("--digits needs a number from 1 to " + std::to_string(most_digits));
}

std::string digits_twice_note() { return refusal("--digits is given twice"); }

std::string explain_missing_note()
{
    // The usage would not help: it lists the option.
    return fitted({fixed("--explain is not in this build, made without MPFR (libmpfr-dev)")});
}

std::string unwritten_output_note(int error)
{
    if (error == EPIPE) {
        return "";
    }
    std::vector<note_part> parts = {fixed("cannot write to standard output")};
    if (error != 0) {
        parts.push_back(reason_forms(error));
    }
    return fitted(parts);
}

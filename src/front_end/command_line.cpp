/*
 * Turns the program's arguments into one request with its values and options, or into a refusal
 * that carries a note, and prints the help or version text. One pass from left to right sorts
 * arguments into options and values; a value's place among the values decides which bound or step
 * it fills. The helpers above the pass classify an argument or parse it, and report failure as an
 * empty optional or a non-empty note. Nothing is computed here: the caller acts on the request it
 * gets back.
 */
#include "front_end/command_line.hpp"

#include <charconv>
#include <iterator>
#include <optional>
#include <sstream>

#include "front_end/explanation.hpp"
#include "front_end/notes.hpp"
#include "number/read_extended.hpp"
#include "number/result_text.hpp"

namespace {

// What fits a terminal of 24 rows; the manual page keeps the rest.
constexpr std::string_view usage =
    R"(Usage: normal_area [OPTION]...                         the dialogue
       normal_area [OPTION]... [--] UPPER LOWER STEP  one area, nothing read
       normal_area -h | --help | --version

The area under the standard normal density from LOWER to UPPER by the
composite trapezoidal rule with step size STEP, in 80-bit extended precision:
normal_area 1.96 -1.96 0.01 prints 0.950581. Without values, the dialogue
asks for the upper bound, the lower bound and the step size, in that order.

  --digits N   N significant digits (1 to 21) of the extended sum (--digits=N)
  --explain    then the true probability, and what separates the area from it:
               the march past UPPER, the rule's error, the density's constants
  -h, --help   show this text and exit
  --version    show the version and the arithmetic, and exit
  --           end of the options: every later argument is a value

Exit status:
  0  an area (0 and inf included); the dialogue, whatever was typed
  1  nan from values; a result or this text not written; out of memory
  2  an argument it does not take; nothing is computed

More in the manual page: man normal_area
)";

// The version, and on a second line the arithmetic this build runs on, so
// that a user and a bug report can tell.
std::string version()
{
    // The macro must expand to a string literal, since it is joined to its neighbours by literal
    // concatenation.
    return std::string("normal_area " NORMAL_AREA_VERSION "\nextended arithmetic: ") +
           ext::arithmetic + "\n";
}

// "--" and a word, or "-" and a letter: "-inf" and "-.5" are values, to be
// read as numbers (and refused where they are none).
bool is_option(std::string_view argument)
{
    // A bare "--" has size 2 and fails this test, so the caller has to look for it separately.
    if (argument.size() > 2 && argument.starts_with("--")) {
        return true;
    }
    // Only an argument of exactly two characters yields a letter. "-inf" keeps the '\0' and "-5"
    // yields a digit, so both count as values; so does an empty argument.
    const char letter = argument.size() == 2 ? argument[1] : '\0';
    return argument.starts_with('-') &&
           ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'));
}

constexpr std::string_view digits_equals = "--digits=";

bool is_help(std::string_view argument) { return argument == "--help" || argument == "-h"; }

bool goes_alone(std::string_view argument) { return is_help(argument) || argument == "--version"; }

// 1 to most_digits, written in decimal digits alone; nothing otherwise.
// from_chars takes no '+', and a '-' makes a count below 1.
std::optional<int> digit_count(std::string_view argument)
{
    int count = 0;
    const char* const end = argument.data() + argument.size();
    const auto [stop, error] = std::from_chars(argument.data(), end, count);
    // Each test catches a different input: "" or "x" sets error, as does a number too big for int;
    // "5x" stops before the end; "0" parses but is below 1.
    if (error != std::errc() || stop != end || count < 1 || count > most_digits) {
        return std::nullopt;
    }
    return count;
}

// The note that refuses `argument` as the value `which`, or "" when it is a
// number as a whole (white space around it aside), which is then in `value`.
std::string read_value(std::string_view argument, dialogue_value which, extended& value,
                       std::optional<typed_decimal>& typed)
{
    std::istringstream in{std::string(argument)};
    read_outcome outcome;
    read_extended(in, value, outcome);
    if (in.fail()) {
        return refused_value_note(which, argument, outcome.failure);
    }
    // The decimal is stored before the rest of the argument is checked, so it may be set even when
    // a note is returned; the caller then drops the whole line.
    typed = std::move(outcome.decimal);
    in.clear();
    const std::string rest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t text = rest.find_first_not_of(" \t\n\v\f\r");
    // The offset is counted from the end of the argument. For "1.5 x", with " x" left over, it is
    // 5 - 2 + 1 = 4, the index of the x, which is where the note's quote of the rest starts.
    return text == std::string::npos
               ? ""
               : trailing_text_note(which, argument, argument.size() - rest.size() + text);
}

// The value the dialogue asks for as `which`; the arguments come in that
// order.
extended& value_asked_as(bounds_and_step& values, dialogue_value which)
{
    switch (which) {
        case dialogue_value::upper:
            return values.upper;
        case dialogue_value::lower:
            return values.lower;
        case dialogue_value::step:
            break;
    }
    return values.step;
}

// Where the decimal that `which` was read from is kept: the bounds' alone.
std::optional<typed_decimal>& decimal_asked_as(typed_bounds& typed, dialogue_value which,
                                               std::optional<typed_decimal>& unkept)
{
    // The step's decimal goes to the caller's throwaway, so the reference is good only as long as
    // that variable lives.
    return which == dialogue_value::upper   ? typed.upper
           : which == dialogue_value::lower ? typed.lower
                                            : unkept;
}

constexpr std::size_t value_count = 3;

// Starts from a fresh command_line, so values and options accepted before the wrong argument do
// not reach the caller.
command_line refusal(std::string note)
{
    command_line line;
    line.what = request::refusal;
    line.note = std::move(note);
    return line;
}

}  // namespace

command_line read_command_line(std::span<const std::string_view> arguments)
{
    command_line line;
    // Only the first argument can be answered this way; the same word later, before any "--", gets
    // the note that it stands alone.
    if (!arguments.empty() && goes_alone(arguments[0])) {
        if (arguments.size() > 1) {
            return refusal(extra_argument_note(arguments[1], arguments[0]));
        }
        line.what = is_help(arguments[0]) ? request::help : request::version;
        return line;
    }
    std::size_t values = 0;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Once "--" has been seen, everything is a value, even a second "--" or "--help", which is
        // then read as a number.
        const bool option = !options_ended && (argument == "--" || is_option(argument));
        if (option && argument == "--") {
            options_ended = true;
        } else if (option && goes_alone(argument)) {
            return refusal(alone_option_note(argument));
        } else if (option && (argument == "--digits" || argument.starts_with(digits_equals))) {
            // --digits N, or --digits=N as one argument
            if (line.digits != 0) {
                // Zero can mark "not given yet" because digit_count never returns it.
                return refusal(digits_twice_note());
            }
            const bool joined = argument != "--digits";
            // This has to come before the ++i below, which would otherwise step past the last
            // argument when "--digits" ends the line.
            if (joined ? argument.size() == digits_equals.size() : i + 1 == arguments.size()) {
                return refusal(digits_missing_note());
            }
            // The separate form takes the next argument whatever it looks like: in "--digits
            // --explain" the second word is refused as a count, not read as an option.
            const std::string_view count_text =
                joined ? argument.substr(digits_equals.size()) : arguments[++i];
            const auto count = digit_count(count_text);
            if (!count) {
                return refusal(digits_note(count_text));
            }
            line.digits = *count;
        } else if (option && argument == "--explain") {
            if (!explanation_built()) {
                return refusal(explain_missing_note());
            }
            line.explain = true;
        } else if (option) {
            return refusal(unknown_option_note(argument));
        } else if (values == value_count) {
            // A fourth value is refused without being read, which also keeps the cast below within
            // 0 to 2.
            return refusal(extra_value_note(argument));
        } else {
            // Relies on the enumerators being numbered in the order upper, lower, step.
            const auto which = static_cast<dialogue_value>(values);
            std::optional<typed_decimal> unkept;
            std::string note = read_value(argument, which, value_asked_as(line.values, which),
                                          decimal_asked_as(line.typed, which, unkept));
            if (!note.empty()) {
                return refusal(std::move(note));
            }
            ++values;
        }
    }
    // One or two values are refused rather than filled in from the defaults; whether there are too
    // few is known only after the last argument.
    if (values != 0 && values != value_count) {
        return refusal(missing_values_note(values));
    }
    line.what = values == 0 ? request::dialogue : request::calculation;
    return line;
}

int answer_help_or_version(request what, const program_streams& streams,
                           const output_record* output)
{
    std::ostream& out = streams.out;
    // The flush pushes buffered text out now, so that a failed write shows in the test below and
    // in the exit status.
    out << (what == request::help ? std::string(usage) : version()) << std::flush;
    if (!out) {
        // Without a record the error is 0 and the note gives no reason; for EPIPE the note is
        // empty, but the status is still 1.
        streams.notes << unwritten_output_note(output != nullptr ? output->error : 0);
        return 1;
    }
    return 0;
}

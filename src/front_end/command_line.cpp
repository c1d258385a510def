#include "front_end/command_line.hpp"

#include <charconv>
#include <iterator>
#include <optional>
#include <sstream>

#include "front_end/notes.hpp"
#include "number/read_extended.hpp"
#include "number/result_text.hpp"

namespace {

constexpr std::string_view usage = R"(Usage: normal_area [--digits N]
       normal_area [--digits N] UPPER LOWER STEP
       normal_area --help | --version

The area under the standard normal density between a lower and an upper
bound, by the composite trapezoidal rule with the given step size, in 80-bit
extended precision.

Without values, a dialogue asks for the upper bound, the lower bound and the
step size, in that order:
  $ normal_area
  Enter upper bounds: 1.96
  Enter lower bounds: -1.96
  Enter step size: 0.01
  0.950581
With three values, in the same order, the result line alone is written, and
nothing is read:
  $ normal_area 1.96 -1.96 0.01
  0.950581

Each value is a decimal number: [+-]digits[.digits][e[+-]digits]. In the
dialogue leading white space is skipped, so the three may also be typed on one
line; a number ends at the first character that cannot continue it (1,5 reads
as 1). A value that cannot be read (a word, inf, nan, a number beyond the
extended range, the end of input) keeps its starting value (upper 3.25, lower
-4, step 0.01), and so does every value after it; a note on standard error
says so. After the result the program waits for one more line that is not
blank. A value given as an argument must be a number as a whole, or nothing
is computed. A long march runs on every CPU the process may use (taskset
limits them) and, at a terminal, shows its progress on standard error.

The result has six significant digits, or is one of:
  inf  the area is too large for the double it is printed as
  nan  the step can never reach the upper bound (zero, negative, too small)
  0    the lower bound is not below the upper bound
A note on standard error says why for nan, and for bounds out of order.

Exit status: 0 after the dialogue, whatever was typed; with values, 0 for an
area (0 and inf too), 1 for nan or a result line that could not be written;
1 when this text or the version cannot be written; 2 for an argument it does
not take, with a note and nothing computed.

  --digits N  the result with N significant digits (1 to 21) of the extended
              sum itself, instead of six of the double nearest it:
              normal_area --digits 12 1.96 -1.96 0.01 prints 0.950581267515
  --help      show this text and exit
  --version   show the version and exit

More in the manual page: man normal_area
)";

// The version, and on a second line the arithmetic this build runs on, so
// that a user and a bug report can tell.
std::string version()
{
    return std::string("normal_area " NORMAL_AREA_VERSION "\nextended arithmetic: ") +
           ext::arithmetic + "\n";
}

bool is_option(std::string_view argument)
{
    return argument.size() >= 2 && argument[0] == '-' &&
           !(argument[1] == '.' || (argument[1] >= '0' && argument[1] <= '9'));
}

// 1 to most_digits, written in decimal digits alone; nothing otherwise.
std::optional<int> digit_count(std::string_view argument)
{
    int count = 0;
    const char* const end = argument.data() + argument.size();
    const auto [stop, error] = std::from_chars(argument.data(), end, count);
    if (argument.empty() || argument[0] == '-' || argument[0] == '+' || error != std::errc() ||
        stop != end || count < 1 || count > most_digits) {
        return std::nullopt;
    }
    return count;
}

// The note that refuses `argument` as the value `which`, or "" when it is a
// number as a whole (white space around it aside), which is then in `value`.
std::string read_value(std::string_view argument, dialogue_value which, extended& value)
{
    std::istringstream in{std::string(argument)};
    read_outcome outcome;
    read_extended(in, value, outcome);
    if (in.fail()) {
        return refused_value_note(which, argument, outcome.failure);
    }
    in.clear();
    const std::string rest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t text = rest.find_first_not_of(" \t\n\v\f\r");
    return text == std::string::npos ? "" : trailing_text_note(which, argument, rest.substr(text));
}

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
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "--version")) {
        if (arguments.size() > 1) {
            return refusal(extra_argument_note(arguments[1], arguments[0]));
        }
        line.what = arguments[0] == "--help" ? request::help : request::version;
        return line;
    }
    std::size_t values = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "--version") {
            return refusal(alone_option_note(argument));
        }
        if (argument == "--digits") {
            if (line.digits != 0) {
                return refusal(digits_twice_note());
            }
            if (i + 1 == arguments.size()) {
                return refusal(digits_missing_note());
            }
            const auto count = digit_count(arguments[++i]);
            if (!count) {
                return refusal(digits_note(arguments[i]));
            }
            line.digits = *count;
        } else if (is_option(argument)) {
            return refusal(unknown_argument_note(argument));
        } else if (values == line.values.size()) {
            return refusal(extra_value_note(argument));
        } else {
            const auto which = static_cast<dialogue_value>(values);
            std::string note = read_value(argument, which, line.values[values]);
            if (!note.empty()) {
                return refusal(std::move(note));
            }
            ++values;
        }
    }
    if (values != 0 && values != line.values.size()) {
        return refusal(missing_values_note(values));
    }
    line.what = values == 0 ? request::dialogue : request::calculation;
    return line;
}

int answer_help_or_version(request what, std::ostream& out, std::ostream& notes,
                           const output_record* output)
{
    out << (what == request::help ? std::string(usage) : version()) << std::flush;
    if (!out) {
        notes << write_error_note(output != nullptr ? output->error : 0);
        return 1;
    }
    return 0;
}

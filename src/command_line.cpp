/*
 * Settles the command line before any dialogue starts. Arguments are judged in order: none gives
 * an empty optional, a wrong one gives a note and status 2, and a lone known option picks one of
 * two fixed texts. A single helper writes that text, and its status becomes the answer.
 */
#include "command_line.hpp"

#include <cerrno>

#include "notes.hpp"

namespace {

constexpr std::string_view usage = R"(Usage: normal_area [--help | --version]

Asks for an upper bound, a lower bound and a step size, and prints the area
under the standard normal density between the bounds by the composite
trapezoidal rule, in 80-bit extended precision.

Each value is a decimal number: [+-]digits[.digits][e[+-]digits]. Leading
white space is skipped, so the three may also be typed on one line; a number
ends at the first character that cannot continue it (1,5 reads as 1). A value
that cannot be read (a word, inf, nan, a number beyond the extended range, the
end of input) keeps its starting value (upper 3.25, lower -4, step 0.01), and
so does every value after it; a note on standard error says so. After the
result the program waits for one more line that is not blank. A long march
runs on every CPU the process may use (taskset limits them) and, at a
terminal, shows its progress on standard error.

The result has six significant digits, or is one of:
  inf  the area is too large for the double it is printed as
  nan  the step can never reach the upper bound (zero, negative, too small)
  0    the lower bound is not below the upper bound

Exit status: 0 after the dialogue, whatever was typed; 1 when this text or the
version cannot be written; 2 for an argument it does not take.

  --help     show this text and exit
  --version  show the version and exit

More in the manual page: man normal_area
)";

// The macro must expand to a string literal, since it is joined to its neighbours at compile time.
constexpr std::string_view version = "normal_area " NORMAL_AREA_VERSION "\n";

int written(std::string_view text, std::ostream& out, std::ostream& notes)
{
    // A stream keeps no reason for its failure, so errno is cleared first: the note then cannot
    // report a stale error from earlier.
    errno = 0;
    // Without the flush, buffered text could still fail to reach a full disk after 0 had been
    // returned.
    out << text << std::flush;
    if (!out) {
        notes << write_error_note(errno);
        return 1;
    }
    return 0;
}

}  // namespace

std::optional<int> answer_command_line(std::span<const std::string_view> arguments,
                                       std::ostream& out, std::ostream& notes)
{
    if (arguments.empty()) {
        return std::nullopt;
    }
    const std::string_view option = arguments[0];
    if (option != "--help" && option != "--version") {
        notes << unknown_argument_note(option);
        return 2;
    }
    // The first argument is known to be good here, so the second is blamed: `--help x` names x.
    if (arguments.size() > 1) {
        notes << extra_argument_note(arguments[1], option);
        return 2;
    }
    return written(option == "--help" ? usage : version, out, notes);
}

// Runs the whole dialogue on the bytes over in-memory streams and checks what
// must always hold: the three prompts in order, then one result line that is
// a non-negative number, inf or nan, and nothing else; one note exactly when
// a value was not read or the step cut short, and one more for bounds not in
// order, a nan or a march far past the upper bound. Where
// the march is short, the line must also be that of the literal march.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "front_end/dialogue.hpp"
#include "march/integration.hpp"
#include "number/read_extended.hpp"
#include "support/dialogue_cases.hpp"
#include "support/literal_march.hpp"
#include "support/values.hpp"

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The values the dialogue will read, to keep each input fast.
    std::istringstream probe(input);
    extended upper = starting_upper;
    extended lower = starting_lower;
    extended step = starting_step;
    read_extended(probe, upper);
    read_extended(probe, lower);
    read_outcome step_read;
    read_extended(probe, step, step_read);
    // Roughly, in doubles: how many trapezoids fall where the density is not 0.
    const double middle =
        std::fmin(static_cast<double>(upper), 40.0) - std::fmax(static_cast<double>(lower), -40.0);
    const bool marches = lower < upper && step > extended(0.0);
    if (marches && middle / static_cast<double>(step) > 1e6) {
        return 0;  // more than about a million evaluations
    }

    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream notes;
    in.tie(&out);
    run_dialogue(in, {.out = out, .notes = notes});

    const std::string output = out.str();
    check(output.compare(0, prompts.size(), prompts) == 0);
    const std::string line = output.substr(prompts.size());
    check(!line.empty() && line.back() == '\n');
    const std::string result = line.substr(0, line.size() - 1);
    check(result.find('\n') == std::string::npos);
    if (result != "inf" && result != "nan") {
        char* end = nullptr;
        const double value = std::strtod(result.c_str(), &end);
        check(!result.empty() && *end == '\0' && std::isfinite(value) && value >= 0);
    }

    // The literal march, where it is short: its digits, and where it ends. A
    // march can only end a tenth of the interval past the upper bound with a
    // step above a twentieth of it, and so only where it is short.
    const bool short_march = marches && (upper - lower) / step <= extended(1e5);
    const march_result literal = short_march
                                     ? literal_march({.upper = upper, .lower = lower, .step = step})
                                     : march_result{};
    if (short_march) {
        check(result == printed(literal.area));
    }
    const bool far_past = short_march && literal.area != extended(0.0) &&
                          !ext::isnan(literal.area) &&
                          literal.end - upper > (upper - lower) / extended(10.0);

    // A note exactly when one of the three reads failed or the step took a
    // number cut short, and one more where the result would puzzle (0 for
    // bounds not in order, nan, a march far past the upper bound): each one
    // printable line, ending before the last column of 80.
    const std::string note = notes.str();
    const auto lines = static_cast<std::size_t>(std::count(note.begin(), note.end(), '\n'));
    const bool puzzles = !(lower < upper) || result == "nan" || far_past;
    const bool step_cut = !probe.fail() && step_read.taken != 0;
    check(lines == (probe.fail() ? 1U : 0U) + (step_cut ? 1U : 0U) + (puzzles ? 1U : 0U));
    check(note.empty() || note.back() == '\n');
    for (std::size_t start = 0; start < note.size(); start = note.find('\n', start) + 1) {
        check(note.compare(start, 13, "normal_area: ") == 0);
        check(note.find('\n', start) - start <= 79);
    }
    for (const char c : note) {
        check(c == '\n' || (c >= ' ' && c <= '~'));
    }
    return 0;
}

#include "front_end/watched_march.hpp"

#include <chrono>
#include <string>

#include "front_end/terminal_signals.hpp"
#include "march/integration.hpp"

namespace {

// How often a march asks whether its result still has a reader.
constexpr auto between_reader_checks = std::chrono::milliseconds(100);

constexpr int usual_width = 80;

}  // namespace

std::optional<extended> watched_march(extended lower, extended upper, extended step,
                                      const march_console& console, std::ostream& notes)
{
    if (!console.draws_progress && !console.output_has_gone) {
        return trapezoidal_rule(lower, upper, step);
    }
    const bool handles_signals = console.draws_progress && console.handles_signals;
    if (handles_signals) {
        hold_terminal_signals();
    }
    const auto now = [&] { return console.clock ? console.clock() : progress_clock::now(); };
    const auto started = now();
    progress_line line = start_progress(static_cast<double>(ext::fmin(upper, density_vanishes_at)),
                                        console.column, started);
    const auto show = [&](const std::string& bytes) {
        if (bytes.empty()) {
            return;
        }
        notes << bytes << std::flush;
        if (handles_signals) {
            record_line_shown(line.drawn);
        }
    };
    // A handler may have erased the line since, and after Ctrl-Z and fg the
    // cursor is where the shell left it.
    const auto catch_up = [&] {
        if (handles_signals) {
            line.drawn = line.drawn && line_still_shown();
            if (continued_after_stop()) {
                line.column = 0;
            }
        }
    };
    auto next_check = started;
    bool given_up = false;
    march_settings settings;
    settings.watch = [&](extended position) {
        if (handles_signals) {
            admit_terminal_signals();
        }
        catch_up();
        const auto at = now();
        if (console.output_has_gone && at >= next_check) {
            next_check = at + between_reader_checks;
            given_up = console.output_has_gone();
        }
        if (console.draws_progress && !given_up) {
            show(progress_update(line, static_cast<double>(position), at,
                                 console.width ? console.width() : usual_width));
        }
        return !given_up;
    };
    std::uint64_t trapezoids = 0;
    const extended area = trapezoidal_rule(lower, upper, step, trapezoids, settings);
    catch_up();
    show(progress_erasure(line));
    if (handles_signals) {
        release_terminal_signals();
    }
    return given_up ? std::nullopt : std::optional(area);
}

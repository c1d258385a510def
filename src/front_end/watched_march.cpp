#include "front_end/watched_march.hpp"

#include <chrono>
#include <new>
#include <string>

#include "front_end/terminal_signals.hpp"

namespace {

// How often a march asks whether its result still has a reader.
constexpr auto between_reader_checks = std::chrono::milliseconds(100);

constexpr int usual_width = 80;

// The terminal as it was, however the march is left.
struct held_terminal {
    terminal_hold hold;
    explicit held_terminal(terminal_hold h) : hold(h) {}
    ~held_terminal()
    {
        if (hold.held) {
            release_terminal();
        }
    }
    held_terminal(const held_terminal&) = delete;
    held_terminal& operator=(const held_terminal&) = delete;
};

}  // namespace

std::optional<march_result> watched_march(const bounds_and_step& values,
                                          const march_console& console, std::ostream& notes)
{
    if (!console.draws_progress && !console.output_has_gone) {
        return trapezoidal_rule(values);
    }
    const held_terminal terminal(console.handles_signals ? hold_terminal(console.draws_progress)
                                                         : terminal_hold{});
    const terminal_hold& hold = terminal.hold;
    // On the terminal itself, without waiting, where its signals are handled;
    // else on `notes`.
    const bool draws = console.draws_progress && (!console.handles_signals || hold.draws);
    if (hold.draws) {
        // What went before, written through the streams, comes first.
        if (std::ostream* const tied = notes.tie()) {
            tied->flush();
        }
        notes.flush();
    }
    const auto now = [&] { return console.clock ? console.clock() : progress_clock::now(); };
    const auto started = now();
    progress_line line = start_progress(
        static_cast<double>(ext::fmin(values.upper, density_vanishes_at)), console.column, started);
    // A drawing the terminal does not take at once leaves the line as it was;
    // one there is no memory for is skipped (and leaves the line as it was
    // too), so as not to end the program with the terminal held.
    const auto show = [&](auto make_bytes) {
        const bool drawn_before = line.drawn;
        std::string bytes;
        try {
            bytes = make_bytes();
        } catch (const std::bad_alloc&) {
            return;
        }
        if (bytes.empty()) {
            return;
        }
        if (!hold.draws) {
            notes << bytes << std::flush;
        } else if (!draw_at_once(bytes, line.drawn)) {
            line.drawn = drawn_before;
        }
    };
    // A handler may have erased the line since, and after Ctrl-Z and fg the
    // cursor is where the shell left it.
    const auto catch_up = [&] {
        if (hold.held) {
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
        if (hold.held) {
            admit_terminal_signals();
        }
        catch_up();
        const auto at = now();
        if (console.output_has_gone && at >= next_check) {
            next_check = at + between_reader_checks;
            given_up = console.output_has_gone();
        }
        if (draws && !given_up) {
            show([&] {
                return progress_update(line, static_cast<double>(position), at,
                                       console.width ? console.width() : usual_width);
            });
        }
        return !given_up;
    };
    const march_result result = trapezoidal_rule(values, settings);
    // The result must not land on the line: the rest of the last drawing,
    // then the erasure, are written once the terminal takes them.
    if (hold.draws) {
        finish_drawing();
    }
    catch_up();
    show([&] { return progress_erasure(line); });
    if (hold.draws) {
        finish_drawing();
    }
    return given_up ? std::nullopt : std::optional(result);
}

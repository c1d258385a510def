#include "front_end/watched_march.hpp"

#include <chrono>
#include <new>
#include <string>

#include "front_end/terminal_signals.hpp"
#include "march/cpus.hpp"

namespace {

// How often a march asks whether its result still has a reader.
constexpr auto between_reader_checks = std::chrono::milliseconds(100);

constexpr int usual_width = 80;

// What the march is told at each watch: whether to go on, the line drawn
// as it goes, and at its end the line erased before the result.
class march_watcher {
public:
    // `terminal`, where not null, is held for the march: the line is drawn
    // there if it draws, and else on `notes`.
    march_watcher(const march_console& console, std::ostream& notes, const terminal_guard* terminal,
                  double to)
        : console_(console),
          notes_(notes),
          terminal_(terminal != nullptr && terminal->held() ? terminal : nullptr),
          on_terminal_(terminal_ != nullptr && terminal_->draws()),
          draws_(console.draws_progress && (terminal == nullptr || on_terminal_)),
          line_(start_progress(to, console.column, now())),
          next_check_(line_.started)
    {
        if (on_terminal_) {
            // What went before, written through the streams, comes first.
            if (std::ostream* const tied = notes_.tie()) {
                tied->flush();
            }
            notes_.flush();
        }
    }

    // True while the march is to go on.
    bool watch(extended position)
    {
        if (terminal_ != nullptr) {
            terminal_->admit_signals();
        }
        catch_up();
        const auto at = now();
        if (console_.output_has_gone && at >= next_check_) {
            next_check_ = at + between_reader_checks;
            given_up_ = console_.output_has_gone();
        }
        if (draws_ && !given_up_) {
            show([&] {
                return progress_update(line_, static_cast<double>(position), at,
                                       console_.width ? console_.width() : usual_width);
            });
        }
        return !given_up_;
    }

    // The result must not land on the line: the rest of the last drawing,
    // then the erasure, are written once the terminal takes them.
    void finish()
    {
        if (on_terminal_) {
            terminal_->finish_drawing();
        }
        catch_up();
        show([&] { return progress_erasure(line_); });
        if (on_terminal_) {
            terminal_->finish_drawing();
        }
    }

    bool given_up() const { return given_up_; }

private:
    progress_clock::time_point now() const
    {
        return console_.clock ? console_.clock() : progress_clock::now();
    }

    // A drawing the terminal does not take at once leaves the line as it
    // was; one there is no memory for is skipped, so as not to end the
    // program with the terminal held.
    template <typename Make>
    void show(Make make_drawing)
    {
        progress_drawing drawing;
        try {
            drawing = make_drawing();
        } catch (const std::bad_alloc&) {
            return;
        }
        if (drawing.bytes.empty()) {
            return;
        }
        if (!on_terminal_) {
            notes_ << drawing.bytes << std::flush;
        } else if (!terminal_->draw_at_once(drawing.bytes, drawing.shown)) {
            return;
        }
        progress_written(line_, drawing);
    }

    // A handler may have erased the line since, and after Ctrl-Z and fg the
    // cursor is where the shell left it.
    void catch_up()
    {
        if (terminal_ == nullptr) {
            return;
        }
        line_.drawn = line_.drawn && terminal_->line_still_shown();
        if (terminal_->continued_after_stop()) {
            line_.column = 0;
        }
    }

    const march_console& console_;
    std::ostream& notes_;
    const terminal_guard* terminal_;  // null where not held
    bool on_terminal_;                // the line drawn on the terminal itself
    bool draws_;
    progress_line line_;
    progress_clock::time_point next_check_;
    bool given_up_ = false;
};

}  // namespace

std::optional<march_result> watched_march(const bounds_and_step& values,
                                          const march_console& console, std::ostream& notes)
{
    if (!console.draws_progress && !console.output_has_gone) {
        return trapezoidal_rule(values);
    }
    march_settings settings;
    std::optional<terminal_guard> terminal;
    if (console.handles_signals) {
        // Read while nothing is held: once the terminal is, the march makes
        // nothing whose want of memory would end the program there.
        settings.cpus = usable_cpus();
        terminal.emplace(console.draws_progress);
    }
    march_watcher watcher(console, notes, terminal ? &*terminal : nullptr,
                          static_cast<double>(ext::fmin(values.upper, density_vanishes_at)));
    settings.watch = [&watcher](extended position) { return watcher.watch(position); };
    const march_result result = trapezoidal_rule(values, settings);
    watcher.finish();
    return watcher.given_up() ? std::nullopt : std::optional(result);
}

// The march as the program runs it, for the dialogue and for values given as
// arguments alike: on the threads that pay, with its progress on a terminal,
// and given up when its result has lost its reader.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>

#include "front_end/progress.hpp"
#include "march/bounds_and_step.hpp"
#include "march/integration.hpp"

// What a march knows of where it runs; in memory, nothing.
struct march_console {
    // `notes` go to a terminal: a long march shows its progress there.
    bool draws_progress = false;
    // Columns the cursor's row holds before the line; unknown: not drawn.
    std::optional<std::size_t> column = 0;
    // The terminal's columns for the line, read at each drawing (0: none).
    // Unset: 80.
    std::function<int()> width;
    // `notes` is standard error itself: where that is a terminal, the line is
    // drawn there without waiting, the echo of keys typed on it is off, and
    // the signals that would leave either behind are handled, for the time of
    // the march (terminal_signals).
    bool handles_signals = false;
    // Asked now and then during a march: whether anybody is left to read the
    // result. When nobody is, the march ends there and no result is written.
    std::function<bool()> output_has_gone;
    // The time the progress line goes by. Unset: progress_clock::now.
    std::function<progress_clock::time_point()> clock;
};

// The march's result (see trapezoidal_rule), or nothing when the march was
// given up: its result would have had no reader.
std::optional<march_result> watched_march(const bounds_and_step& values,
                                          const march_console& console, std::ostream& notes);

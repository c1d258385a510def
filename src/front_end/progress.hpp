// The progress line of a long march at a terminal: once the march has run for
// a second, how far it has come and about how long it has left, redrawn four
// times a second in one place, and erased before the result is written, so
// that the screen ends as it would have without it.
//
// The line starts where the cursor stands: after whatever the row already
// holds (the prompts, when the values came on one line). Each drawing writes
// the text, clears from there to the end of the screen (ESC [J: the rest of a
// longer text before, or a tail that a narrower window wrapped), and moves the
// cursor back to where the text starts (ESC [nD). The cursor thus stays where
// the result is to be written, and erasing is ESC [J alone: one fixed
// sequence, which a signal handler can write too. The text is drawn only where
// it ends before the last column, so that it never wraps and never scrolls: in
// full, as the percentage alone, or not at all.
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

using progress_clock = std::chrono::steady_clock;

// Clears from the cursor to the end of the screen: erases a drawn line.
inline constexpr std::string_view erase_sequence = "\033[J";

struct progress_line {
    progress_clock::time_point started{};
    progress_clock::time_point next_drawing{};
    // Positions as doubles: enough for a share of the way.
    double from = std::numeric_limits<double>::quiet_NaN();  // first position told
    double to = 0.0;                                         // where the march ends
    // Columns the row holds before the line; unknown: it is never drawn.
    std::optional<std::size_t> column = 0;
    bool drawn = false;  // on the screen now: changed by progress_written alone
};

// Bytes for the terminal, and what they leave there once written.
struct progress_drawing {
    std::string bytes;   // empty: nothing to write
    bool shown = false;  // the line is on the screen after them
};

// For a march that ends at `to` (the upper bound, or the density's zero point
// density_vanishes_at where that comes first), its line starting after
// `column` columns.
progress_line start_progress(double to, std::optional<std::size_t> column,
                             progress_clock::time_point now);

// Takes the position the march has reached, and when a drawing is due returns
// the bytes that draw the line afresh for a terminal of `width` columns (read
// at each drawing: 0 when unknown), or erase it where it no longer fits.
// Changes when the next drawing is due, never whether the line is drawn.
// Where memory runs out it throws std::bad_alloc.
progress_drawing progress_update(progress_line& line, double position,
                                 progress_clock::time_point now, int width);

// The bytes that leave the screen as it was before the first drawing: the
// erase sequence where the line is drawn, else nothing.
progress_drawing progress_erasure(const progress_line& line);

// Once the terminal has taken the drawing's bytes: the line as they left it.
void progress_written(progress_line& line, const progress_drawing& drawing);

// " 42.3%, 4m10s left": the share done, and the time left at the pace so far.
std::string progress_text(double done, progress_clock::duration elapsed);

// The text as a row of `width` columns has room for it after `column`,
// ending before the last column: in full, the percentage alone, or "".
std::string fitted_text(const std::string& text, std::size_t column, int width);

// The progress line of a long march at a terminal: once the march has run for
// a second, how far it has come and about how long it has left, redrawn four
// times a second in one place, and erased before the result is written, so
// that the screen ends as it would have without it.
//
// The line starts where the cursor stands: after whatever the row already
// holds (the prompts, when the values came on one line). Each drawing saves
// the cursor (ESC 7), writes the text, clears the rest of the row (ESC [K:
// the rest of a longer text before) and puts the cursor back (ESC 8). The
// cursor thus stays where the result is to be written. The text is drawn only
// where it ends before the last column, so that it neither wraps nor scrolls:
// in full, as the percentage alone, or not at all. A window may narrow before
// the program learns of it (tmux reflows its screen at once, and tells the
// program's terminal its width a moment later): a drawing then wraps, and the
// saved cursor still brings it back to the line's start, where moving back
// over the text's length would stop at the start of the row it wrapped to.
//
// While the march goes on nothing below the cursor's row is cleared. A
// window made narrower than the line makes a terminal that reflows (tmux)
// wrap the line's end onto the row below, as part of the same line; clearing
// that row would split the two for good, so that each such resize leaves one
// more blank row below the cursor and pushes the screen up, until the
// cursor's row is pushed into the history, where no sequence reaches, and
// the line is left there. So a resize erases the rest of the row alone
// (ESC [K): what the reflow wrapped below stays until the window widens
// again (the terminal joins it back, and the next drawing writes over it) or
// the march ends. The end, and a signal that ends or stops the program,
// clear to the end of the screen (ESC [J): nothing is redrawn after them.
// Each erasure is one fixed sequence, which a signal handler can write too.
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

using progress_clock = std::chrono::steady_clock;

// Clears from the cursor to the end of the screen: erases a drawn line for
// good, at the march's end or as the program ends or stops.
inline constexpr std::string_view erase_sequence = "\033[J";
// Clears the rest of the cursor's row: ends a drawing, and erases the line
// where the window's width changed.
inline constexpr std::string_view clear_row_sequence = "\033[K";
// Around a drawing: the cursor saved, and back where it was.
inline constexpr std::string_view save_cursor = "\0337";
inline constexpr std::string_view restore_cursor = "\0338";

struct progress_line {
    progress_clock::time_point started{};
    progress_clock::time_point next_drawing{};
    // Positions as doubles: enough for a share of the way.
    double from = std::numeric_limits<double>::quiet_NaN();  // first position told
    double to = 0.0;                                         // where the march ends
    // Columns the row holds before the line; unknown: it is never drawn.
    std::optional<std::size_t> column = 0;
    bool drawn = false;  // on the screen now: changed by progress_written alone
    // Drawn since the screen was last cleared from the line's start: what a
    // reflow wrapped below may still be there, though the row is clear.
    bool drawn_since_cleared = false;
};

// Bytes for the terminal, and what they leave there once written.
struct progress_drawing {
    std::string bytes;           // empty: nothing to write
    bool shown = false;          // the line is on the screen after them
    bool clears_screen = false;  // from the line's start to the screen's end
};

// For a march that ends at `to` (the upper bound, or the density's zero point
// density_vanishes_at where that comes first), its line starting after
// `column` columns.
progress_line start_progress(double to, std::optional<std::size_t> column,
                             progress_clock::time_point now);

// Takes the position the march has reached, and when a drawing is due returns
// the bytes that draw the line afresh for a terminal of `width` columns (read
// at each drawing: 0 when unknown), or erase it from its row where it no
// longer fits.
// Changes when the next drawing is due, never whether the line is drawn.
// Where memory runs out it throws std::bad_alloc.
progress_drawing progress_update(progress_line& line, double position,
                                 progress_clock::time_point now, int width);

// At the march's end, the bytes that leave the screen as it was before the
// first drawing: the erase sequence where the line was drawn since the screen
// was last cleared, else nothing.
progress_drawing progress_erasure(const progress_line& line);

// Once the terminal has taken the drawing's bytes: the line as they left it.
void progress_written(progress_line& line, const progress_drawing& drawing);

// " 42.3%, 4m10s left": the share done, and the time left at the pace so far.
std::string progress_text(double done, progress_clock::duration elapsed);

// The text as a row of `width` columns has room for it after `column`,
// ending before the last column: in full, the percentage alone, or "".
std::string fitted_text(const std::string& text, std::size_t column, int width);

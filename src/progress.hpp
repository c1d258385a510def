// The progress line of a long march at a terminal: once the march has run for
// a second, how far it has come and about how long it has left, redrawn four
// times a second in one place, and erased before the result is written, so
// that the screen ends as it would have without it.
//
// The line is drawn from wherever the cursor is, which may be just after a
// prompt when the values came on one line: the cursor is saved (ESC 7) before
// the first drawing and brought back (ESC 8) for each redrawing and for the
// erasing, which then clears to the end of the line (ESC [K). The text is
// kept short, so that even after the three prompts it fits on 80 columns.
#pragma once

#include <chrono>
#include <limits>
#include <ostream>
#include <string>

using progress_clock = std::chrono::steady_clock;

struct progress_line {
    progress_clock::time_point started{};
    progress_clock::time_point next_drawing{};
    long double from = std::numeric_limits<long double>::quiet_NaN();  // first position told
    long double to = 0.0L;                                             // where the march ends
    bool drawn = false;
};

// For a march that ends at `to` (the upper bound, or +40 where it is beyond).
progress_line start_progress(long double to, progress_clock::time_point now);

// Takes the position the march has reached, and draws the line when it is due.
void tell_progress(progress_line& line, long double position, progress_clock::time_point now,
                   std::ostream& terminal);

// Leaves the screen as it was before the first drawing.
void erase_progress(const progress_line& line, std::ostream& terminal);

// " 42.3%, 4m10s left": the share done, and the time left at the pace so far.
std::string progress_text(long double done, progress_clock::duration elapsed);

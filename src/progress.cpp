/*
 * Turns the positions of a running march into a status text rewritten in one place on the
 * terminal. start_progress fixes the clock and the end point, and must come first; each
 * tell_progress call then compares the time with next_drawing and mostly returns at once. The
 * drawn flag links drawing and erasing: it tells whether a cursor position has been saved to go
 * back to.
 */
#include "progress.hpp"

#include <cmath>
#include <cstdio>

namespace {

using std::chrono::milliseconds;

constexpr auto quiet_first = milliseconds(1000);
constexpr auto between_drawings = milliseconds(250);

constexpr const char* save_cursor = "\0337";
constexpr const char* restore_cursor = "\0338";
constexpr const char* clear_to_end_of_line = "\033[K";

// 13s, 4m10s, 2h05m, 3d04h, 100d+: short enough for the end of a prompt line.
std::string duration_text(long double seconds)
{
    constexpr long long hundred_days = 100LL * 86400;
    // Capped before the cast, since converting a value too large for long long is undefined.
    const auto whole = static_cast<long long>(std::fmin(std::ceil(seconds), hundred_days));
    char text[32];
    if (whole >= hundred_days) {
        return "100d+";
    }
    if (whole < 60) {
        std::snprintf(text, sizeof text, "%llds", whole);
    } else if (whole < 3600) {
        std::snprintf(text, sizeof text, "%lldm%02llds", whole / 60, whole % 60);
    } else if (whole < 86400) {
        // 7530 seconds: 7530 / 3600 = 2 and 125 % 60 = 5, giving 2h05m.
        std::snprintf(text, sizeof text, "%lldh%02lldm", whole / 3600, whole / 60 % 60);
    } else {
        std::snprintf(text, sizeof text, "%lldd%02lldh", whole / 86400, whole / 3600 % 24);
    }
    return text;
}

}  // namespace

progress_line start_progress(long double to, progress_clock::time_point now)
{
    progress_line line;
    line.started = now;
    line.next_drawing = now + quiet_first;
    line.to = to;
    return line;
}

std::string progress_text(long double done, progress_clock::duration elapsed)
{
    char percent[16];
    // Rounded down, so 0.9996 shows 99.9% and 100.0% waits for the end.
    std::snprintf(percent, sizeof percent, "%.1f%%",
                  static_cast<double>(std::floor(done * 1000) / 10));
    std::string text = std::string(" ") + percent;
    // At zero there is no pace to divide by. A quarter done in 60 s leaves 60 * 0.75 / 0.25 = 180
    // s, 3m00s.
    if (done > 0.0L) {
        const long double seconds = std::chrono::duration<long double>(elapsed).count();
        text += ", " + duration_text(seconds * (1.0L - done) / done) + " left";
    }
    return text;
}

void tell_progress(progress_line& line, long double position, progress_clock::time_point now,
                   std::ostream& terminal)
{
    // NaN means no position yet; the first is kept even when no drawing is due.
    if (std::isnan(line.from)) {
        line.from = position;
    }
    if (now < line.next_drawing) {
        return;
    }
    line.next_drawing = now + between_drawings;
    const long double span = line.to - line.from;
    // Negated so that a NaN span returns too.
    if (!(span > 0.0L)) {
        return;  // nothing to measure the march against
    }
    const long double done = std::fmin(std::fmax((position - line.from) / span, 0.0L), 1.0L);
    // Saving again on a redraw would store the end of the old text, and the line would creep
    // right.
    terminal << (line.drawn ? restore_cursor : save_cursor)
             << progress_text(done, now - line.started) << clear_to_end_of_line << std::flush;
    line.drawn = true;
}

void erase_progress(const progress_line& line, std::ostream& terminal)
{
    if (line.drawn) {
        terminal << restore_cursor << clear_to_end_of_line << std::flush;
    }
}

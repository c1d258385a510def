/*
 * Turns the march's position and the clock into bytes for the terminal, but writes nothing itself.
 * progress_update decides whether a drawing is due, works out the share done and passes it through
 * progress_text and fitted_text. The caller writes the bytes and then hands the same drawing to
 * progress_written, which alone changes the two drawn flags. Later updates and progress_erasure
 * choose what to erase from those flags, so report only drawings that were written.
 */
#include "front_end/progress.hpp"

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

using std::chrono::milliseconds;

constexpr auto quiet_first = milliseconds(1000);
constexpr auto between_drawings = milliseconds(250);

// 13s, 4m10s, 2h05m, 3d04h, 100d+: short enough for the end of a prompt line.
std::string duration_text(double seconds)
{
    constexpr long long hundred_days = 100LL * 86400;
    // Capped before the cast, since a huge or infinite estimate would not fit a long long.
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
        std::snprintf(text, sizeof text, "%lldh%02lldm", whole / 3600, whole / 60 % 60);
    } else {
        std::snprintf(text, sizeof text, "%lldd%02lldh", whole / 86400, whole / 3600 % 24);
    }
    return text;
}

}  // namespace

progress_line start_progress(double to, std::optional<std::size_t> column,
                             progress_clock::time_point now)
{
    progress_line line;
    line.started = now;
    line.next_drawing = now + quiet_first;
    line.to = to;
    line.column = column;
    return line;
}

std::string progress_text(double done, progress_clock::duration elapsed)
{
    char percent[16];
    // Rounded down, so that 0.9996 shows as 99.9% and 100.0% appears only at the end.
    std::snprintf(percent, sizeof percent, "%.1f%%", std::floor(done * 1000) / 10);
    std::string text = std::string(" ") + percent;
    if (done > 0.0) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        // 10 s spent on a share of 0.25 gives 10 * 0.75 / 0.25 = 30 s left.
        text += ", " + duration_text(seconds * (1.0 - done) / done) + " left";
    }
    return text;
}

std::string fitted_text(const std::string& text, std::size_t column, int width)
{
    // The last column stays empty: a character there would leave the cursor
    // waiting to wrap, and a terminal may wrap or scroll at once.
    const auto columns = static_cast<std::size_t>(width > 0 ? width : 0);
    // Compared before subtracting, as the unsigned difference would wrap; width 80 and column 70
    // leave 9.
    const std::size_t room = columns > column + 1 ? columns - column - 1 : 0;
    if (text.size() <= room) {
        return text;
    }
    std::string percent = text.substr(0, text.find(','));
    return percent.size() <= room ? percent : "";
}

progress_drawing progress_update(progress_line& line, double position,
                                 progress_clock::time_point now, int width)
{
    // Done even when no drawing is due, so that the share counts from the first position told.
    if (std::isnan(line.from)) {
        line.from = position;
    }
    if (now < line.next_drawing) {
        return {};
    }
    // Counted from now, so a late call is not followed by a burst of overdue drawings.
    line.next_drawing = now + between_drawings;
    const double span = line.to - line.from;
    // Negated so that a NaN span returns here too.
    if (!(span > 0.0)) {
        return {};  // nothing to measure the march against
    }
    const double done = std::fmin(std::fmax((position - line.from) / span, 0.0), 1.0);
    const std::string text =
        line.column ? fitted_text(progress_text(done, now - line.started), *line.column, width)
                    : "";
    if (text.empty()) {
        return line.drawn ? progress_drawing{std::string(clear_row_sequence), false}
                          : progress_drawing{};
    }
    std::string bytes(save_cursor);
    bytes += text;
    bytes += clear_row_sequence;
    bytes += restore_cursor;
    return {std::move(bytes), true};
}

progress_drawing progress_erasure(const progress_line& line)
{
    // Not `drawn`: after a row-only erasure that is false, though wrapped text may remain below.
    if (!line.drawn_since_cleared) {
        return {};
    }
    return {std::string(erase_sequence), false, true};
}

void progress_written(progress_line& line, const progress_drawing& drawing)
{
    if (drawing.bytes.empty()) {
        return;
    }
    line.drawn = drawing.shown;
    if (drawing.shown) {
        line.drawn_since_cleared = true;
    } else if (drawing.clears_screen) {
        line.drawn_since_cleared = false;
    }
}

// The progress line of a long march at a terminal, and the march given up
// when nobody is left to read its result; in memory, and with a pseudo-
// terminal for the input. The program itself at a terminal is in
// terminal_march_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "front_end/dialogue.hpp"
#include "front_end/progress.hpp"
#include "front_end/standard_files.hpp"
#include "support/dialogue_cases.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/run_program.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A clock for a march in memory: the start, then `step` later at every look,
// so that the first look after the start finds a drawing due.
std::function<progress_clock::time_point()> jumping_clock(progress_clock::duration step)
{
    return [step, at = progress_clock::time_point{}]() mutable {
        const auto now = at;
        at += step;
        return now;
    };
}

TEST(Progress, TextSaysHowFarAndHowLongIsLeft)
{
    struct text_case {
        double done;
        progress_clock::duration elapsed;
        const char* text;
        const char* what;
    };
    // Half done: the time left is the time taken.
    const text_case cases[] = {
        {0.0, seconds(3), " 0.0%", "nothing done yet: no estimate"},
        {0.5, seconds(10), " 50.0%, 10s left", "half way"},
        {0.9999, seconds(100), " 99.9%, 1s left", "the share is rounded down, the time up"},
        {0.5, seconds(59), " 50.0%, 59s left", "the last count of seconds alone"},
        {0.5, seconds(60), " 50.0%, 1m00s left", "one minute"},
        {0.25, seconds(50), " 25.0%, 2m30s left", "minutes"},
        {0.5, seconds(359), " 50.0%, 5m59s left", "minutes below six"},
        {0.5, seconds(360), " 50.0%, 6m00s left", "six minutes are still minutes"},
        {0.5, seconds(3599), " 50.0%, 59m59s left", "the last count of minutes"},
        {0.5, seconds(3600), " 50.0%, 1h00m left", "one hour"},
        {0.125, seconds(900), " 12.5%, 1h45m left", "hours"},
        {0.5, seconds(86399), " 50.0%, 23h59m left", "a second short of a day"},
        {0.5, seconds(86400), " 50.0%, 1d00h left", "one day"},
        {0.5, seconds(86400 + 3599), " 50.0%, 1d00h left", "a second short of a day and an hour"},
        {0.0625, seconds(10000), " 6.2%, 1d17h left", "days"},
        {0.5, seconds(99 * 86400), " 50.0%, 99d00h left", "the last count of days"},
        {0.5, seconds(100 * 86400 - 1), " 50.0%, 99d23h left", "a second short of a hundred"},
        {0.5, seconds(100 * 86400), " 50.0%, 100d+ left", "a hundred days"},
        {1e-9, seconds(3600), " 0.0%, 100d+ left", "beyond a hundred days"},
        {1.0, seconds(7), " 100.0%, 0s left", "all done"},
    };
    for (const auto& c : cases) {
        const std::string text = progress_text(c.done, c.elapsed);
        EXPECT_EQ(text, c.text) << c.what;
        // After the three prompts, short of the last of 80 columns.
        EXPECT_LE(prompts.size() + text.size(), 79U) << c.what;
    }
}

TEST(Progress, TheLineEndsBeforeTheLastColumnInFullShortenedOrNotAtAll)
{
    struct fit_case {
        std::string text;
        std::size_t column;
        int width;
        std::string fitted;
        const char* what;
    };
    const std::string full = " 42.3%, 14s left";  // 16 columns
    const fit_case cases[] = {
        {full, 0, 80, full, "room to spare"},
        {full, 63, 80, full, "ends in the column before the last"},
        {full, 64, 80, " 42.3%", "would reach the last column: the percentage alone"},
        {full, 73, 80, " 42.3%", "the percentage ends before the last column"},
        {full, 74, 80, "", "not even the percentage"},
        {full, 37, 40, "", "after the prompts of one line on 40 columns"},
        {full, 90, 80, "", "the row has wrapped already"},
        {full, 0, 17, full, "a window just wide enough"},
        {full, 0, 0, "", "width unknown"},
        {" 0.0%", 34, 40, " 0.0%", "no estimate yet: the percentage is all"},
        {" 0.0%", 35, 40, "", "and it does not fit"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitted_text(c.text, c.column, c.width), c.fitted) << c.what;
    }
}

const std::string erase = "\033[J";
const std::string clear_row = "\033[K";

// A drawing of `text`: the cursor saved, the text, the rest of its row
// cleared, and the cursor back at its start.
std::string drawing_of(const std::string& text) { return "\0337" + text + clear_row + "\0338"; }

// The bytes of a drawing that the terminal took, and so the line as they
// left it.
std::string written(progress_line& line, const progress_drawing& drawing)
{
    progress_written(line, drawing);
    return drawing.bytes;
}

TEST(Progress, DrawnAfterASecondInOnePlaceAndErased)
{
    const auto start = progress_clock::now();
    progress_line line = start_progress(10.0, 0, start);
    std::string bytes = written(line, progress_update(line, 0.0, start, 80));
    bytes += written(line, progress_update(line, 4.0, start + milliseconds(900), 80));
    bytes += written(line, progress_update(line, 4.5, start + milliseconds(999), 80));
    EXPECT_EQ(bytes, "") << "quiet in the first second";
    EXPECT_EQ(written(line, progress_update(line, 5.0, start + milliseconds(1000), 80)),
              drawing_of(" 50.0%, 1s left"))
        << "drawn, the rest of the row cleared, and the cursor back where the text starts";
    EXPECT_EQ(written(line, progress_update(line, 6.0, start + milliseconds(1100), 80)), "")
        << "not redrawn at once";
    EXPECT_EQ(written(line, progress_update(line, 7.0, start + milliseconds(1249), 80)), "")
        << "nor before a quarter of a second";
    EXPECT_EQ(written(line, progress_update(line, 8.0, start + milliseconds(1250), 80)),
              drawing_of(" 80.0%, 1s left"))
        << "redrawn in the same place";
    EXPECT_EQ(written(line, progress_erasure(line)), erase);
    EXPECT_EQ(written(line, progress_erasure(line)), "") << "erased once";

    progress_line never = start_progress(10.0, 0, start);
    EXPECT_EQ(written(never, progress_erasure(never)), "") << "nothing drawn, nothing to erase";
}

// Making a drawing changes nothing on the screen: one the terminal did not
// take (Ctrl-S) leaves the line drawn or not as it was, so that the erasure
// comes where, and only where, a drawing was taken.
TEST(Progress, ADrawingNotWrittenLeavesTheLineAsItWas)
{
    const auto start = progress_clock::now();
    progress_line line = start_progress(10.0, 0, start);
    progress_update(line, 0.0, start, 80);
    const progress_drawing first = progress_update(line, 5.0, start + seconds(1), 80);
    ASSERT_TRUE(first.shown);
    EXPECT_EQ(progress_erasure(line).bytes, "") << "never taken: nothing to erase";
    progress_written(line, first);
    const progress_drawing erasure = progress_erasure(line);
    EXPECT_EQ(erasure.bytes, erase);
    EXPECT_FALSE(erasure.shown);
    EXPECT_EQ(progress_erasure(line).bytes, erase) << "an erasure not taken is still due";
    progress_written(line, progress_update(line, 6.0, start + seconds(2), 80));
    progress_written(line, progress_drawing{});
    EXPECT_EQ(progress_erasure(line).bytes, erase) << "nothing written changes nothing";
    progress_written(line, erasure);
    EXPECT_EQ(progress_erasure(line).bytes, "") << "erased";
}

TEST(Progress, EachDrawingFitsTheWidthReadForIt)
{
    struct drawing {
        int width;
        std::string bytes;
        const char* what;
    };
    // After the prompts of one line, 37 columns; three in ten done, a second
    // more at each drawing.
    const drawing drawings[] = {
        {80, drawing_of(" 30.0%, 3s left"), "in full"},
        {50, drawing_of(" 30.0%"), "narrower: the percentage alone"},
        {40, clear_row, "narrower still: erased from its row alone"},
        {40, "", "still no room: nothing to erase"},
        {0, "", "width unknown"},
        {100, drawing_of(" 30.0%, 14s left"), "wide again: drawn afresh"},
    };
    const auto start = progress_clock::now();
    progress_line line = start_progress(10.0, 37, start);
    written(line, progress_update(line, 0.0, start, 80));
    auto now = start + seconds(1);
    for (const auto& d : drawings) {
        EXPECT_EQ(written(line, progress_update(line, 3.0, now, d.width)), d.bytes) << d.what;
        now += seconds(1);
    }

    progress_line unknown = start_progress(10.0, std::nullopt, start);
    written(unknown, progress_update(unknown, 0.0, start, 80));
    EXPECT_EQ(written(unknown, progress_update(unknown, 3.0, start + seconds(1), 80)), "")
        << "the column unknown: never drawn";
    EXPECT_EQ(written(unknown, progress_erasure(unknown)), "");
}

// No share of the way can be told where the march has no way to go from
// its first position: no line, however long it runs (and no division by 0).
TEST(Progress, AMarchWithNoWayLeftFromItsFirstPositionHasNoLine)
{
    struct no_way_case {
        double from;
        double to;
        const char* what;
    };
    const no_way_case cases[] = {
        {5.0, 5.0, "it starts at its end"},
        {6.0, 5.0, "it starts beyond it"},
        {5.0, std::numeric_limits<double>::quiet_NaN(), "its end is no number"},
    };
    for (const auto& c : cases) {
        const auto start = progress_clock::now();
        progress_line line = start_progress(c.to, 0, start);
        written(line, progress_update(line, c.from, start, 80));
        for (const double position : {c.from, c.from + 1.0}) {
            EXPECT_EQ(written(line, progress_update(line, position, start + seconds(2), 80)), "")
                << c.what;
        }
        EXPECT_EQ(written(line, progress_erasure(line)), "") << c.what;
    }
}

// A march of 7.25e10 trapezoids: hours, unless it is given up; then a line
// for the final read, and one more.
const std::string endless_march = "3.25 -4 1e-10\n7\nleft\n";

TEST(Progress, AMarchWhoseResultHasNoReaderIsGivenUp)
{
    struct gone_case {
        int asked_before_gone;
        const char* what;
    };
    const gone_case cases[] = {
        {0, "gone before the march: not even started"},
        {3, "gone during the march: it ends there"},
    };
    for (const auto& c : cases) {
        int asked = 0;
        dialogue_console console;
        console.march.output_has_gone = [&] { return asked++ == c.asked_before_gone; };
        const dialogue_run run = run_in_memory(endless_march, console);
        EXPECT_EQ(run.out, prompts) << c.what << ": no result";
        EXPECT_EQ(run.notes, "") << c.what;
        EXPECT_EQ(asked, c.asked_before_gone + 1) << c.what;
        EXPECT_EQ(run.left, "\nleft\n") << c.what << ": the final read took its line";
    }
}

TEST(Progress, AMarchGivenUpAtATerminalErasesItsLineToo)
{
    dialogue_console console;
    console.march.draws_progress = true;
    console.march.clock = jumping_clock(seconds(2));
    // Gone at the second look, once the line has been drawn at the first.
    int asked = 0;
    console.march.output_has_gone = [&] { return ++asked == 2; };
    const dialogue_run run = run_in_memory(endless_march, console);
    EXPECT_EQ(run.out, prompts);
    EXPECT_EQ(run.notes, drawing_of(" 0.0%") + erase) << "drawn, then erased";
}

TEST(Progress, AMarchThatEndsErasesItsLineBeforeTheResult)
{
    dialogue_console console;
    console.march.draws_progress = true;
    console.march.clock = jumping_clock(seconds(2));
    // Prompts, line and result on one screen, as at a terminal.
    std::istringstream in("3.25 -4 0.001\n\n");
    std::ostringstream screen;
    in.tie(&screen);
    run_dialogue(in, {.out = screen, .notes = screen}, console);
    EXPECT_EQ(screen.str(), prompts + drawing_of(" 0.0%") + erase + "0.999392\n");
}

// The share of the way is measured to where the march ends: the upper bound,
// or the density's zero point (38.61) where that comes first, beyond which
// nothing is added. The last drawing, a look or so before the end, is near
// 100 %.
TEST(Progress, TheLineClimbsToWhereTheMarchEnds)
{
    struct end_case {
        std::string values;
        const char* what;
    };
    const end_case cases[] = {
        {"1 0 1e-7", "at the upper bound"},
        {"100 38 1e-7", "at the density's zero point, far below the upper bound"},
    };
    for (const end_case& c : cases) {
        dialogue_console console;
        console.march.draws_progress = true;
        console.march.clock = jumping_clock(seconds(2));
        const dialogue_run run = run_in_memory(c.values + "\n\n", console);
        double most = -1.0;
        for (std::size_t at = 0; (at = run.notes.find('%', at)) != std::string::npos; ++at) {
            const std::size_t from = run.notes.rfind(' ', at) + 1;
            most = std::max(most, std::stod(run.notes.substr(from, at - from)));
        }
        EXPECT_GE(most, 90.0) << c.what << ": " << run.notes;
        EXPECT_LE(most, 100.0) << c.what;
    }
}

// The dialogue at a terminal whose lines come one per read, as typed: what
// stands on the row before the line decides where it starts, and so how much
// room it has. The first drawing is " 0.0%", five columns: it shows on a
// width of column + 6 and not on one of column + 5.
TEST(Progress, TheLineStartsAfterWhatTheProgramWroteSinceTheLastTypedLineEnd)
{
    struct start_case {
        std::string typed;  // nothing: the values come through a pipe
        bool output_on_screen;
        std::optional<std::size_t> column;
        const char* what;
    };
    const start_case cases[] = {
        {"3.25 -4 0.001\n", true, 37, "values on one line: after the two later prompts"},
        {"3.25\n-4\n0.001\n", true, 0, "a value a line: at the start of a row"},
        {"3.25 -4\n0.001\n", true, 0, "the last value on a line of its own"},
        {"3.25\n-4 0.001\n", true, 17, "the last two on one line: after the third prompt"},
        {"3.25 -4 0.001\n", false, 0, "output elsewhere: only the echo is on the screen"},
        {"3.25 -4 x\n", true, 0, "a note ends the row"},
        {"3.25 -4 0.001\x04", true, std::nullopt, "a line ended by Ctrl-D: its echo unknown"},
        {"", true, 57, "values from a pipe: after all three prompts"},
    };
    for (const auto& c : cases) {
        for (const int extra : {6, 5}) {
            const pseudo_terminal p = open_pseudo_terminal();
            ASSERT_GE(p.terminal, 0);
            const int master = p.master;
            const int terminal = p.terminal;
            // Ctrl-D at the end: the final read meets the end of input.
            write_all_to(master, c.typed + "\x04");

            input_record record;
            descriptor_input typed(terminal, record);
            std::istream from_terminal(&typed);
            std::istringstream from_pipe("3.25 -4 0.001\n\n");
            std::istream& in =
                c.typed.empty() ? static_cast<std::istream&>(from_pipe) : from_terminal;
            std::ostringstream out;
            std::ostringstream notes;
            in.tie(&out);
            dialogue_console console;
            console.output_on_screen = c.output_on_screen;
            console.input_echoed = !c.typed.empty();
            console.input = c.typed.empty() ? nullptr : &record;
            console.march.draws_progress = true;
            console.march.clock = jumping_clock(seconds(2));
            const int width = c.column ? static_cast<int>(*c.column) + extra : 1000;
            console.march.width = [width] { return width; };
            run_dialogue(in, {.out = out, .notes = notes}, console);
            close_pseudo_terminal(p);
            const bool drawn = notes.str().find(" 0.0%") != std::string::npos;
            EXPECT_EQ(drawn, c.column && extra == 6) << c.what << ", on " << width << " columns";
        }
    }
}

}  // namespace

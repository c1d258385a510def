// The console dialogue: three prompts and reads, the area, one final read.
#pragma once

#include <functional>
#include <istream>
#include <ostream>

// The values in force until a read replaces them; each stays when its read fails.
constexpr long double starting_upper = 3.25L;
constexpr long double starting_lower = -4.0L;
constexpr long double starting_step = 0.01;  // the double nearest 0.01, widened

// What the dialogue knows of where it runs; in memory, nothing.
struct dialogue_console {
    // When the input has ended at a terminal the cursor sits after a prompt,
    // and a note then starts on a new line.
    bool input_is_terminal = false;
    // `notes` go to a terminal: a long march shows its progress there.
    bool draws_progress = false;
    // Asked now and then during a march: whether anybody is left to read the
    // result. When nobody is, the march ends there and no result is written.
    std::function<bool()> output_has_gone;
};

// The first of the three reads that fails writes one note to `notes`. The
// final read writes nothing. When `out` has already failed before the march,
// the march is skipped: nobody could read it.
void run_dialogue(std::istream& in, std::ostream& out, std::ostream& notes,
                  const dialogue_console& console = {});

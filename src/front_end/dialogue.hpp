// The console dialogue: three prompts and reads, the area, one final read.
#pragma once

#include <istream>
#include <ostream>

#include "front_end/standard_files.hpp"
#include "front_end/starting_values.hpp"
#include "front_end/watched_march.hpp"

// What the dialogue knows of where it runs; in memory, nothing.
struct dialogue_console {
    // When the input has ended at a terminal the cursor sits after a prompt,
    // and a note then starts on a new line.
    bool input_is_terminal = false;
    // Where a progress line on the terminal of `notes` would start: what is
    // written to `out` shows on that screen, and the lines typed on `in` echo
    // there, each leaving the cursor at the start of a row.
    bool output_on_screen = false;
    bool input_echoed = false;
    // Kept by the buffers of standard input and output: where the typed lines
    // ended, and the system's reason when a read or a write failed.
    const input_record* input = nullptr;
    const output_record* output = nullptr;
    march_console march;
};

// The first of the three reads that fails writes one note to `notes`. The
// final read writes nothing. When `out` has already failed before the march,
// the march is skipped: nobody could read it. The result line has the
// default digits (0) or as many as asked for (see result_text).
void run_dialogue(std::istream& in, std::ostream& out, std::ostream& notes,
                  const dialogue_console& console = {}, int digits = 0);

// The console dialogue: three prompts and reads, the area, one final read.
#pragma once

#include <istream>
#include <ostream>

#include "front_end/standard_files.hpp"
#include "front_end/starting_values.hpp"
#include "front_end/watched_march.hpp"

// What the dialogue knows of where it runs; in memory, nothing.
struct dialogue_console {
    // Where the cursor stands on the terminal of `notes`, for a progress line
    // to start there and for a note to start a row: what is written to `out`
    // shows on that screen, and the lines typed on `in` echo there, each
    // leaving the cursor at the start of a row. Neither: notes go elsewhere,
    // a file or a screen that only they write to.
    bool output_on_screen = false;
    bool input_echoed = false;
    // Kept by the buffers of standard input and output: where the typed lines
    // ended, and the system's reason when a read or a write failed.
    const input_record* input = nullptr;
    const output_record* output = nullptr;
    march_console march;
};

// The first of the three reads that fails writes one note to `notes`, and a
// puzzling result one more; each starts a row of the screen. The final read
// writes nothing. When `out` has already failed before the march, the march
// is skipped: nobody could read it. The result line has the default digits
// (0) or as many as asked for (see result_text). With `explain`, the lines of
// --explain follow the result line and its note, before the final read.
void run_dialogue(std::istream& in, const program_streams& streams,
                  const dialogue_console& console = {}, int digits = 0, bool explain = false);

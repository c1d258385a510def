// The console dialogue: three prompts and reads, the area, one final read.
#pragma once

#include <istream>
#include <ostream>

// The values in force until a read replaces them; each stays when its read fails.
constexpr long double starting_upper = 3.25L;
constexpr long double starting_lower = -4.0L;
constexpr long double starting_step = 0.01;  // the double nearest 0.01, widened

// The first of the three reads that fails writes one note to `notes`; when the
// input has ended at a terminal, the cursor sits after a prompt, so the note
// then starts on a new line. The final read writes nothing. When `out` has
// already failed before the march, the march is skipped: nobody could read it.
void run_dialogue(std::istream& in, std::ostream& out, std::ostream& notes,
                  bool input_is_terminal = false);

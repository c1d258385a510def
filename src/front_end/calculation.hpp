// One calculation from the command line: the result line alone, from the
// march the dialogue would run for the same values, and nothing read.
#pragma once

#include <ostream>

#include "front_end/explanation.hpp"
#include "front_end/standard_files.hpp"
#include "front_end/watched_march.hpp"
#include "march/bounds_and_step.hpp"

// Writes the result line (see result_text for `digits`) and the note
// the dialogue would write with it. The exit status: 0 for an area, 0 and inf
// included; 1 for nan, and for a result that reached nobody: its line
// refused, or the march given up because nobody could read it (a reader gone
// or no file open), with a note of the reason kept in `output`, but for a
// reader that has gone. With `explain`, the lines of --explain follow the
// result line and its note, and are written like it, of the bounds as `typed`.
int run_calculation(const bounds_and_step& values, int digits, const program_streams& streams,
                    const march_console& console, const output_record* output, bool explain = false,
                    const typed_bounds& typed = {});

// The result line and the note that goes with it where the result would
// puzzle, for the dialogue and for values given as arguments alike.
#pragma once

#include <ostream>

#include "front_end/standard_files.hpp"
#include "number/extended.hpp"

// Writes the area's line to `out` and flushes it. Then, on `notes`: why the
// area is 0 (the lower bound not below the upper) or nan (a march that never
// arrives); or, when `out` refused the line, why (see tell_unwritten_result).
// Returns whether the line was written.
bool write_result(extended lower, extended upper, extended step, extended area, int digits,
                  std::ostream& out, std::ostream& notes, const output_record* output);

// The system's reason why standard output failed, kept in `output` (unknown
// without it); nothing for a reader that has gone.
void tell_unwritten_result(std::ostream& notes, const output_record* output);

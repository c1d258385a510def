// The result line and the note that goes with it where the result would
// puzzle, for the dialogue and for values given as arguments alike.
#pragma once

#include <ostream>
#include <string>

#include "front_end/explanation.hpp"
#include "front_end/standard_files.hpp"
#include "march/bounds_and_step.hpp"
#include "march/integration.hpp"
#include "number/extended.hpp"

// Writes the area's line to `out` (see result_text for `digits`) and flushes
// it. Returns whether the line was written.
bool write_result_line(extended area, int digits, std::ostream& out);

// Writes the lines of --explain for the march (explanation_text) and
// flushes them. Returns whether they were written.
bool write_explanation(const bounds_and_step& values, const typed_bounds& typed,
                       const march_result& result, int digits, std::ostream& out);

// The note for a written result: why the area is 0 (the lower bound not
// below the upper) or nan (a march that never arrives), or what it covers
// where the march ended far past the upper bound; "" for any other.
std::string result_note(const bounds_and_step& values, const march_result& result);

// Why standard output took no result: the system's reason kept in `output`
// (unknown without it); "" for a reader that has gone.
std::string unwritten_result_note(const output_record* output);

// Why nobody could read the result of a march given up for that reason: the
// one kept in `output` where it is known (no file open); "" for a reader
// that has gone, and where nothing is known.
std::string given_up_note(const output_record* output);

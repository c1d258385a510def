// The console dialogue: three prompts and reads, the area, one final read.
#pragma once

#include <istream>
#include <ostream>

// The values in force until a read replaces them; each stays when its read fails.
constexpr long double starting_upper = 3.25L;
constexpr long double starting_lower = -4.0L;
constexpr long double starting_step = 0.01;  // the double nearest 0.01, widened

void run_dialogue(std::istream& in, std::ostream& out);

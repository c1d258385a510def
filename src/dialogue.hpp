// The console dialogue: three prompts and reads, the area, one final read.
#pragma once

#include <istream>
#include <ostream>

void run_dialogue(std::istream& in, std::ostream& out);

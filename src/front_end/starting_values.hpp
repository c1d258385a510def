// The values of the dialogue in force until a read replaces them; each stays
// when its read fails.
#pragma once

#include "number/extended.hpp"

constexpr extended starting_upper = extended(3.25);
constexpr extended starting_lower = extended(-4.0);
constexpr extended starting_step = extended(0.01);  // the double nearest 0.01, widened

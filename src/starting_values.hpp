// The values of the dialogue in force until a read replaces them; each stays
// when its read fails.
#pragma once

constexpr long double starting_upper = 3.25L;
constexpr long double starting_lower = -4.0L;
constexpr long double starting_step = 0.01;  // the double nearest 0.01, widened

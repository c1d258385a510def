// The three values a march is run from, by name: the dialogue asks for the
// upper bound first, the rule marches from the lower one, and a structure
// that each side fills and reads by name leaves no order to get wrong. Fill
// it with designated initializers, {.upper = u, .lower = l, .step = s}: the
// compilers refuse them out of this order.
#pragma once

#include "number/extended.hpp"

struct bounds_and_step {
    extended upper{};
    extended lower{};
    extended step{};
};

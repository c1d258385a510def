// The march through the left tail, where the density is exactly zero.
//
// At -density_vanishes_at (-38.61) and below every trapezoid adds exactly nothing, but the
// positions still matter: the first one that leaves the tail decides every later position, so it
// must be exactly what the repeated additions give. The march leaps there a binade at a time (see
// march_basics.hpp): its cost is proportional to the number of binades crossed.
#pragma once

#include <cstdint>

#include "march/bounds_and_step.hpp"

// Adds step to lower for as long as the position is below upper and the
// position it reaches stays at or below -density_vanishes_at, exactly as one addition after
// another would; returns the last position reached and counts the additions
// (saturating). Returns NaN when a position below upper stops moving.
// Expects lower at or below -density_vanishes_at.
extended skip_left_tail(const bounds_and_step& values, std::uint64_t& additions);

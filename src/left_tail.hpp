// The march through the left tail, where the density is exactly zero.
//
// Below -40 every trapezoid adds exactly nothing, but the positions still
// matter: the first one that leaves the tail decides every later position, so
// it must be exactly what the repeated additions give. Within one binade all
// positions are multiples of one ulp, so each addition of the same step adds
// the same rounded increment (for a step that is an exact tie, once the
// position is even), and k additions land exactly on x + k * increment. The
// march leaps through each binade at once and adds one step at a time only
// near the binade's edge, near -40 and near the upper bound: its cost is
// proportional to the number of binades crossed.
#pragma once

#include <cstdint>

// Adds step to x for as long as x is below upper and the sum stays at or below
// -40, exactly as one addition after another would; returns the last position
// reached and counts the additions (saturating). Returns NaN when a position
// below upper stops moving. Expects x <= -40.
long double skip_left_tail(long double x, long double upper, long double step,
                           std::uint64_t& additions);

// What a worker needs to know before it computes a block for the sum leap:
// the ulp that the running sum will have at the block's start, which only
// the blocks before it decide.
//
// Method: the sum of the trapezoids from a march's start x0, where its sum
// was s0, to a position x is about
//     s0 + F(x) - F(x0) + step^2 / 12 * (f'(x) - f'(x0)),
// F the integral of the density (the normal integral, with the base 2.71828
// and the program's coefficient) and the last term the trapezoids' leading
// error (Euler-Maclaurin). Its relative error here is far below 2^-20, but
// for coarse steps, for positions off the step's grid, and for densities so
// small that the double power lost digits (below about -37.5), which the
// margin allows for. A guess is sure when the sum at both ends of the block,
// with that margin, lies in one binade that the leap can work with.
// A wrong guess costs time, never a bit: the join then adds the areas. It is
// worked out in the platform's long double, whatever its format: only its
// range matters (the sums reach 1e-330), and every platform here has that.
#pragma once

#include <optional>

#include "number/extended.hpp"

struct sum_guess {
    int ulp_exponent = 0;  // of the sum at the block's start
    bool sure = false;     // the sum cannot leave that binade within the block
};

// For a block from `start` to about `end` of a march from x0 with sum s0;
// `scale` multiplies the estimate (1, but for tests that make it wrong on
// purpose). Nothing when the sum there may be 0 or too small for the leap.
std::optional<sum_guess> guess_sum(extended x0, extended s0, extended start, extended end,
                                   extended step, double scale = 1.0);

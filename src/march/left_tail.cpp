#include "march/left_tail.hpp"

#include <cmath>
#include <limits>

#include "march/density.hpp"
#include "march/march_basics.hpp"

extended skip_left_tail(const bounds_and_step& values, std::uint64_t& additions)
{
    const extended upper = values.upper;
    const extended step = values.step;
    extended x = values.lower;
    additions = 0;
    if (!(x < upper)) {
        return x;
    }
    // Every landing below upper, so that every addition starts there...
    additions = no_limit;
    const extended below_upper = ext::next_below(upper);
    x = advance(x, step, additions, ext::fmin(-density_vanishes_at, below_upper));
    const extended next = x + step;
    if (!(next > x)) {
        return std::numeric_limits<extended>::quiet_NaN();
    }
    // ...but the last, which may reach upper and end the march.
    if (next <= -density_vanishes_at) {
        additions = add_saturating(additions, 1);
        return next;
    }
    return x;
}

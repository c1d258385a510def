#include "left_tail.hpp"

#include <cmath>
#include <limits>

#include "density.hpp"
#include "march_basics.hpp"

long double skip_left_tail(long double x, long double upper, long double step,
                           std::uint64_t& additions)
{
    additions = 0;
    if (!(x < upper)) {
        return x;
    }
    // Every landing below upper, so that every addition starts there...
    additions = no_limit;
    const long double below_upper =
        std::nextafter(upper, -std::numeric_limits<long double>::infinity());
    x = advance(x, step, additions, std::fmin(-density_vanishes_at, below_upper));
    const long double next = x + step;
    if (!(next > x)) {
        return std::numeric_limits<long double>::quiet_NaN();
    }
    // ...but the last, which may reach upper and end the march.
    if (next <= -density_vanishes_at) {
        additions = add_saturating(additions, 1);
        return next;
    }
    return x;
}

#include "march/batch_loops.hpp"

[[gnu::noinline]] extended exponents_after(extended x, extended step, std::uint32_t count,
                                           double* exponents)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        x = x + step;
        exponents[i] = density_exponent(x);
    }
    return x;
}

[[gnu::noinline]] std::uint32_t exponents_while_taken(extended& x, const march_course& course,
                                                      std::uint32_t most, double* exponents)
{
    const extended step = course.step;
    const extended stop_at = course.until;
    extended at = x;
    std::uint32_t taken = 0;
    for (; taken < most; ++taken) {
        if (!(at < stop_at)) {
            break;
        }
        const extended next = at + step;
        if (!(next > at)) {
            break;
        }
        exponents[taken] = density_exponent(next);
        at = next;
    }
    x = at;
    return taken;
}

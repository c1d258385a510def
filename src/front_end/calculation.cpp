#include "front_end/calculation.hpp"

#include "front_end/result_line.hpp"

int run_calculation(const std::array<extended, 3>& values, int digits, std::ostream& out,
                    std::ostream& notes, const march_console& console, const output_record* output)
{
    const auto [upper, lower, step] = values;
    const auto area = watched_march(lower, upper, step, console, notes);
    if (!area || !write_result(lower, upper, step, *area, digits, out, notes, output)) {
        return 1;
    }
    return ext::isnan(*area) ? 1 : 0;
}

#include "dialogue.hpp"

#include "integration.hpp"
#include "read_extended.hpp"

void run_dialogue(std::istream& in, std::ostream& out)
{
    long double upper = starting_upper;
    long double lower = starting_lower;
    long double step = starting_step;

    out << "Enter upper bounds: ";
    read_extended(in, upper);
    out << "Enter lower bounds: ";
    read_extended(in, lower);
    out << "Enter step size: ";
    read_extended(in, step);

    const long double area = trapezoidal_rule(lower, upper, step);
    // Default notation, precision 6: six significant digits, %g style.
    out << static_cast<double>(area) << '\n' << std::flush;

    // Keep the result on screen until the user answers once more.
    read_extended(in, step);
}

#include "dialogue.hpp"

#include "integration.hpp"
#include "read_extended.hpp"

void run_dialogue(std::istream& in, std::ostream& out)
{
    // Each stays in force when its read fails.
    long double upper = 3.25L;
    long double lower = -4.0L;
    long double step = static_cast<long double>(0.01);  // the double nearest 0.01, widened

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

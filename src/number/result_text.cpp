// Every digit comes from the exact conversions of extended_decimal.hpp, and
// the shortest form is checked against the same exact reading the reader uses.
#include "number/result_text.hpp"

#include <cstddef>
#include <string_view>

#include "number/extended_decimal.hpp"

namespace {

// A decimal as its significant digits and the power of ten of the first:
// 1.96 is "196" and 0, -0.05 is "5" and -2, negative. Zero has no digits.
struct decimal {
    bool negative = false;
    std::string digits;  // neither a leading nor a trailing zero
    int exponent = 0;
};

// A finite value rounded to `count` significant digits.
decimal rounded(extended value, int count)
{
    soft::significant_digits r = soft::rounded_digits(ext::to_soft(value), count);
    const std::size_t last = r.digits.find_last_not_of('0');
    r.digits.erase(last == std::string::npos ? 0 : last + 1);
    return {ext::signbit(value), r.digits, r.digits.empty() ? 0 : r.exponent};
}

// As std::to_chars writes a double with these digits: in plain digits or
// with an exponent of two digits at least, whichever is shorter, plain on a
// tie.
std::string laid_out(const decimal& d)
{
    const std::string sign = d.negative ? "-" : "";
    if (d.digits.empty()) {
        return sign + "0";
    }
    const int count = static_cast<int>(d.digits.size());
    const int e = d.exponent;
    const int magnitude = e < 0 ? -e : e;
    std::string with_exponent = d.digits.substr(0, 1);
    if (count > 1) {
        with_exponent.append(".").append(d.digits, 1);
    }
    with_exponent.append(e < 0 ? "e-" : "e+").append(magnitude < 10 ? "0" : "");
    with_exponent.append(std::to_string(magnitude));
    std::string plain;
    if (e < 0) {
        plain.append("0.").append(static_cast<std::size_t>(-e - 1), '0').append(d.digits);
    } else if (count <= e + 1) {
        plain.append(d.digits).append(static_cast<std::size_t>(e + 1 - count), '0');
    } else {
        const std::size_t whole = static_cast<std::size_t>(e) + 1;
        plain.append(d.digits, 0, whole).append(".").append(d.digits, whole);
    }
    return sign + (plain.size() <= with_exponent.size() ? plain : with_exponent);
}

// The decimal one unit of its last of `count` digits further from zero.
decimal next_away_from_zero(decimal d, std::size_t count)
{
    d.digits.resize(count, '0');
    std::size_t i = count;
    while (i > 0 && d.digits[i - 1] == '9') {
        d.digits[--i] = '0';
    }
    if (i == 0) {
        d.digits.insert(0, 1, '1');
        ++d.exponent;
    } else {
        ++d.digits[i - 1];
    }
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    return d;
}

// Whether the reader takes the decimal back to the value: out of range it
// gives an infinity or zero, which no finite non-zero value equals.
bool reads_back(const decimal& d, extended value)
{
    const long long last = d.exponent + 1 - static_cast<long long>(d.digits.size());
    return soft::from_decimal(d.digits, last).value == soft::fabs(ext::to_soft(value));
}

}  // namespace

std::string result_text(extended area, int digits)
{
    // The double widens exactly: its six digits are those a stream writes.
    return digits == 0 ? extended_text(extended(static_cast<double>(area)), 6)
                       : extended_text(area, digits);
}

std::string extended_text(extended value, int digits)
{
    return soft::format_general(ext::to_soft(value), digits);
}

std::string shortest_text(extended value)
{
    if (!ext::isfinite(value)) {
        return extended_text(value, 1);
    }
    decimal d;
    for (int digits = 1; digits <= most_digits; ++digits) {
        d = rounded(value, digits);
        if (reads_back(d, value)) {
            break;
        }
        // Below a power of two the values lie twice as close together as
        // above it: the nearest decimal of these digits may fall below and
        // not read back, where the next one away from zero does.
        const decimal above = next_away_from_zero(d, static_cast<std::size_t>(digits));
        if (reads_back(above, value)) {
            d = above;
            break;
        }
    }
    return laid_out(d);
}

std::string rounded_text(extended value, int digits)
{
    if (!ext::isfinite(value)) {
        return extended_text(value, digits);
    }
    return laid_out(rounded(value, digits));
}

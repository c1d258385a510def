#include "number/result_text.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "number/read_extended.hpp"

#if !defined(NORMAL_AREA_X87)
#include "number/extended_decimal.hpp"
#endif

namespace {

// A decimal as its significant digits and the power of ten of the first:
// 1.96 is "196" and 0, -0.05 is "5" and -2, negative. Zero has no digits.
struct decimal {
    bool negative = false;
    std::string digits;  // neither a leading nor a trailing zero
    int exponent = 0;
};

// What extended_text writes for a finite value: "-1.23e+05", "0.00123", "120".
decimal parsed(std::string_view text)
{
    decimal d;
    if (text.starts_with('-')) {
        d.negative = true;
        text.remove_prefix(1);
    }
    std::string all;
    int before_point = 0;
    bool point = false;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            point = true;
        } else {
            all += text[i];
            before_point += point ? 0 : 1;
        }
    }
    int power = 0;
    if (i < text.size()) {
        std::string_view exponent = text.substr(i + 1);
        if (exponent.starts_with('+')) {
            exponent.remove_prefix(1);
        }
        std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
    }
    const std::size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) {
        return d;
    }
    const std::size_t last = all.find_last_not_of('0');
    d.digits = all.substr(first, last + 1 - first);
    d.exponent = before_point - 1 - static_cast<int>(first) + power;
    return d;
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

bool reads_back(const decimal& d, extended value)
{
    std::istringstream text(laid_out(d));
    extended read(0.0);
    return read_extended(text, read) && read == value;
}

}  // namespace

std::string result_text(extended area, int digits)
{
    if (digits == 0) {
        std::ostringstream text;
        text << static_cast<double>(area);
        return text.str();
    }
    return extended_text(area, digits);
}

std::string extended_text(extended value, int digits)
{
#if defined(NORMAL_AREA_X87)
    // glibc prints the x87 value exactly, rounded once to the digits asked for.
    char text[64];
    std::snprintf(text, sizeof text, "%.*Lg", digits, value);
    return text;
#else
    // The C library here knows another long double: the type's own exact digits.
    return soft::format_general(value, digits);
#endif
}

std::string shortest_text(extended value)
{
    if (!ext::isfinite(value)) {
        return extended_text(value, 1);
    }
    decimal d;
    for (int digits = 1; digits <= most_digits; ++digits) {
        d = parsed(extended_text(value, digits));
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
    return laid_out(parsed(extended_text(value, digits)));
}

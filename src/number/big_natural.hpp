// Natural numbers of any size, for the exact decimal conversions of the
// extended type. 64-bit limbs, least significant first, never a leading zero
// limb (zero has none). Schoolbook arithmetic; division by Knuth's algorithm
// D, whose quotient digit is estimated from the top two limbs and corrected.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace soft {

class big_natural {
public:
    big_natural() = default;
    explicit big_natural(std::uint64_t value);
    // The digits '0' to '9' as an integer.
    static big_natural from_decimal(std::string_view digits);
    static big_natural power_of_five(std::size_t exponent);
    static big_natural power_of_ten(std::size_t exponent);

    bool is_zero() const { return limbs_.empty(); }
    bool is_odd() const { return !limbs_.empty() && (limbs_[0] & 1) != 0; }
    std::size_t bit_length() const;
    const std::vector<std::uint64_t>& limbs() const { return limbs_; }
    std::string to_decimal() const;

    big_natural& multiply_small(std::uint64_t factor);
    big_natural& add_small(std::uint64_t term);
    big_natural& shift_left(std::size_t bits);

    friend big_natural operator*(const big_natural& a, const big_natural& b);
    friend big_natural operator+(const big_natural& a, const big_natural& b);
    friend std::strong_ordering operator<=>(const big_natural& a, const big_natural& b);
    friend bool operator==(const big_natural& a, const big_natural& b) = default;

private:
    friend struct big_division divide(const big_natural& numerator, const big_natural& divisor);
    void trim();

    std::vector<std::uint64_t> limbs_;
};

struct big_division {
    big_natural quotient;
    big_natural remainder;
};

// divisor must not be zero.
big_division divide(const big_natural& numerator, const big_natural& divisor);

}  // namespace soft

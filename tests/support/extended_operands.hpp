// Operands for checking extended arithmetic against a reference: random bit
// patterns, and the patterns random bits almost never make (ties, values a
// hair apart, the ends of the range, special values).
#pragma once

#include <cstdint>
#include <random>

#include "number/soft_extended.hpp"

class operand_source {
public:
    explicit operand_source(std::uint64_t seed) : random_(seed) {}

    std::uint64_t bits() { return random_(); }
    // 0 to n - 1.
    unsigned below(unsigned n) { return static_cast<unsigned>(bits() % n); }
    std::uint16_t sign() { return (bits() & 1) != 0 ? 0x8000 : 0; }

    // A canonical encoding, every exponent field as likely.
    soft::extended canonical()
    {
        const unsigned field = below(0x8000);  // drawn first, on every platform
        return with_field(field, dense());
    }

    // Any 80 bits: unnormals, pseudo-infinities and pseudo-NaNs too.
    soft::extended any_bits()
    {
        return soft::extended::from_bits(bits(), static_cast<std::uint16_t>(bits()));
    }

    // A random sign and the given field, with the integer bit as the field wants it.
    soft::extended with_field(unsigned field, std::uint64_t significand)
    {
        if (field == 0) {
            significand &= ~soft::detail::integer_bit;
        } else {
            significand |= soft::detail::integer_bit;
        }
        return soft::extended::from_bits(significand, static_cast<std::uint16_t>(sign() | field));
    }

    std::uint64_t dense() { return bits(); }

    // Few significant bits, at the top or anywhere: exact results and exact ties.
    std::uint64_t sparse()
    {
        const unsigned length = 1 + below(64);
        const std::uint64_t content = (bits() >> (64 - length)) | 1;
        const unsigned room = 64 - length;
        return content << (below(2) == 0 ? room : below(room + 1));
    }

    // A few bits set at random places.
    std::uint64_t few_bits()
    {
        std::uint64_t m = 0;
        for (unsigned n = 1 + below(4); n > 0; --n) {
            m |= std::uint64_t{1} << below(64);
        }
        return m;
    }

    std::uint64_t significand()
    {
        switch (below(4)) {
            case 0:
                return sparse();
            case 1:
                return few_bits();
            case 2:
                return ~sparse();  // runs of ones: carries through every bit
            default:
                return dense();
        }
    }

    // A value of the given field, or one next to it.
    soft::extended around(int field)
    {
        field += static_cast<int>(below(5)) - 2;
        field = field < 0 ? 0 : field > 0x7ffe ? 0x7ffe : field;
        return with_field(static_cast<unsigned>(field), significand());
    }

    // x with its low bits changed, perhaps its sign and the field next to it: cancellation.
    soft::extended near(soft::extended x)
    {
        const std::uint64_t m = x.significand() ^ (bits() >> below(64));
        const int field =
            static_cast<int>(x.sign_exponent() & 0x7fff) + static_cast<int>(below(3)) - 1;
        return with_field(static_cast<unsigned>(field < 0        ? 0
                                                : field > 0x7fff ? 0x7fff
                                                                 : field),
                          m);
    }

    // Zeros, infinities, NaNs with payloads (quiet, signalling, the indefinite), the ends of the
    // range.
    soft::extended special()
    {
        const std::uint16_t s = sign();
        switch (below(8)) {
            case 0:
                return soft::extended::from_bits(0, s);
            case 1:
                return soft::extended::from_bits(soft::detail::integer_bit, s | 0x7fff);
            case 2:  // quiet NaN
                return soft::extended::from_bits(0xc000'0000'0000'0000 | (bits() >> below(64)),
                                                 s | 0x7fff);
            case 3:  // signalling NaN
                return soft::extended::from_bits(
                    soft::detail::integer_bit | ((bits() >> (1 + below(63))) | 1), s | 0x7fff);
            case 4:  // the least subnormals
                return soft::extended::from_bits(1 + below(4), s);
            case 5:  // the least normal
                return soft::extended::from_bits(soft::detail::integer_bit, s | 1);
            case 6:  // the largest finite values
                return soft::extended::from_bits(~std::uint64_t{0} - below(4), s | 0x7ffe);
            default:
                return soft::extended::from_bits(0xc000'0000'0000'0000, 0xffff);
        }
    }

private:
    std::mt19937_64 random_;
};

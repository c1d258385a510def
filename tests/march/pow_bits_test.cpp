// The one library function behind every printed digit: the C library's double
// pow(2.71828, t) at exponents the density meets, bit for bit as glibc gives
// it on x86-64 (with FMA), aarch64 and riscv64. A C library or CPU that rounds
// one of them otherwise changes the last bit of a density, and with it, now
// and then, a printed digit: this says so, instead of printing other digits
// in silence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

TEST(PowBits, TheDensitysPowerIsTheOneTheDigitsWereMadeWith)
{
    struct power_case {
        double exponent;
        std::uint64_t bits;
    };
    const power_case cases[] = {
        {-0x1p-1, 0x3fe368b369f4126b},                // at 1
        {-0x1p+1, 0x3fc152ac2abc2073},                // at 2
        {-0x1.2p+2, 0x3f86c054c9f9b4e5},              // at 3
        {-0x1.47ae147ae147bp-8, 0x3fefd7246af3c2aa},  // at 0.1
        {-0x1.921f9f01b866ep+1, 0x3fa6202964cf023f},
        {-0x1.91p+6, 0x36e4ad2e7d8cbdc0},
        {-0x1.12e0be826d695p-30, 0x3fefffffff768fa7},  // at 4.6e-5: near 1
        {-0x1p-3, 0x3fec3d6a4cc3b7f6},
        {-0x1.2p+4, 0x3e505a6f864d3a82},  // at 6
        {-0x1.9p+5, 0x3b6d25bd92ffd71d},  // at 10
        {-0x1.5555555555555p-2, 0x3fe6edd3686ffa30},
        {-0x1.2345678p+3, 0x3f1d352d5982a2fc},
        {-0x1.fffffffffffffp-1, 0x3fd78b573fe0e620},
        {-0x1.6d3c9fcp+8, 0x1f00da9d79a890a6},
        {-0x1.5e4p+9, 0x00c501cfe8c5a104},  // at 37.4: a subnormal double
        {-0x1.618p+9, 0x00302ba5be82554b},
        {-0x1.62e3d70a3d70ap+9, 0x00040345a93b1032},
        {-0x1.69p+9, 0x000000014bf6acb9},
        {-0x1.74p+9, 0x0000000000000002},  // at 38.57: two least subnormals
        {-0x1.7490a3d70a3d7p+9, 0x0000000000000001},
    };
    for (const auto& c : cases) {
        // Through a volatile, so that the compiler cannot work the power out
        // itself, with its own rounding.
        volatile double exponent = c.exponent;
        const double power = std::pow(2.71828, exponent);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &power, sizeof bits);
        EXPECT_EQ(bits, c.bits) << "pow(2.71828, " << std::hexfloat << c.exponent
                                << ") = " << power;
    }
}

}  // namespace

// Natural numbers of any size; the method is stated in the header.
#include "number/big_natural.hpp"

#include <bit>
#include <utility>

namespace soft {

namespace {

// Does arithmetic on vectors of 64-bit limbs, least significant first, with u128 holding a limb
// product together with its carries. Results are left with a non-zero top limb, and zero as an
// empty vector; comparison by size, bit_length and the normalisation in divide read the top limb
// directly and rely on this. Decimal text enters in chunks of 19 digits through from_decimal and
// leaves the same way through to_decimal, which keeps dividing by 10^19. A power of ten is a table
// entry for a power of five, a few short multiplications and a shift.
__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t ten_to_19 = 10'000'000'000'000'000'000ULL;
// The largest power of five that fits a limb: 5^28 is about 3.7e19, past 2^64.
constexpr std::uint64_t five_to_27 = 7'450'580'596'923'828'125ULL;

// Powers 5^(step * i), computed once: a power of five is then one of them times a short one.
constexpr std::size_t step = 256;
constexpr std::size_t steps = 72;  // past 5^18000, beyond any conversion's need

// Entry i is 5^(256 * i), so the table serves exponents up to 72 * 256 - 1 = 18431. The static is
// built on the first call, once even with several threads, and the reference stays valid
// afterwards.
const std::vector<big_natural>& powers_of_five()
{
    static const std::vector<big_natural> table = [] {
        // 5^256 = (5^27)^9 * 5^13
        big_natural factor(1);
        for (int i = 0; i < 9; ++i) {
            factor.multiply_small(five_to_27);
        }
        factor.multiply_small(1'220'703'125ULL);
        std::vector<big_natural> powers{big_natural(1)};
        for (std::size_t i = 1; i < steps; ++i) {
            powers.push_back(powers.back() * factor);
        }
        return powers;
    }();
    return table;
}

}  // namespace

big_natural::big_natural(std::uint64_t value)
{
    if (value != 0) {
        limbs_.push_back(value);
    }
}

void big_natural::trim()
{
    while (!limbs_.empty() && limbs_.back() == 0) {
        limbs_.pop_back();
    }
}

// 40 digits are read as chunks of 2, 19 and 19. Leading zeros add no limbs, and an empty string
// gives zero.
big_natural big_natural::from_decimal(std::string_view digits)
{
    big_natural n;
    std::size_t i = 0;
    // The first chunk makes the others 19 digits each, the most that fit a limb.
    std::size_t chunk = digits.size() % 19 == 0 ? 19 : digits.size() % 19;
    while (i < digits.size()) {
        std::uint64_t value = 0;
        std::uint64_t scale = 1;
        for (std::size_t k = 0; k < chunk; ++k) {
            value = value * 10 + static_cast<std::uint64_t>(digits[i + k] - '0');
            scale *= 10;
        }
        // Makes room for the chunk, then adds it. While n is still zero the multiplication has no
        // limbs to work on, and add_small creates the first one.
        n.multiply_small(scale).add_small(value);
        i += chunk;
        chunk = 19;
    }
    return n;
}

// For 600 the table gives 5^512 (entry 2), leaving 88: three factors of 5^27 leave 7, and the last
// factor is 5^7 = 78125.
big_natural big_natural::power_of_five(std::size_t exponent)
{
    const std::vector<big_natural>& table = powers_of_five();
    big_natural n;
    std::size_t rest = exponent;
    if (exponent / step < table.size()) {
        n = table[exponent / step];
        rest = exponent % step;
    } else {
        // Past the table the whole exponent is left to the loop below: slower, but the same
        // result.
        n = big_natural(1);
    }
    for (; rest >= 27; rest -= 27) {
        n.multiply_small(five_to_27);
    }
    std::uint64_t last = 1;
    // At most 26 factors remain, so `last` cannot overflow.
    for (; rest > 0; --rest) {
        last *= 5;
    }
    return n.multiply_small(last);
}

big_natural big_natural::power_of_ten(std::size_t exponent)
{
    return power_of_five(exponent).shift_left(exponent);
}

std::size_t big_natural::bit_length() const
{
    // Zero has no top limb to look at.
    if (limbs_.empty()) {
        return 0;
    }
    return limbs_.size() * 64 - static_cast<std::size_t>(std::countl_zero(limbs_.back()));
}

big_natural& big_natural::multiply_small(std::uint64_t factor)
{
    std::uint64_t carry = 0;
    for (std::uint64_t& limb : limbs_) {
        // Cannot overflow: (2^64 - 1)^2 + (2^64 - 1) is below 2^128.
        const u128 product = static_cast<u128>(limb) * factor + carry;
        limb = static_cast<std::uint64_t>(product);
        carry = static_cast<std::uint64_t>(product >> 64);
    }
    if (carry != 0) {
        limbs_.push_back(carry);
    }
    // Needed for a factor of 0, which turns every limb to zero.
    trim();
    return *this;
}

big_natural& big_natural::add_small(std::uint64_t term)
{
    for (std::uint64_t& limb : limbs_) {
        limb += term;
        // An unsigned sum is smaller than its term exactly when it wrapped; without a wrap the
        // higher limbs are unaffected.
        if (limb >= term) {
            return *this;
        }
        term = 1;  // carried
    }
    if (term != 0) {
        limbs_.push_back(term);
    }
    return *this;
}

big_natural& big_natural::shift_left(std::size_t bits)
{
    if (limbs_.empty()) {
        return *this;
    }
    const std::size_t whole = bits / 64;
    const auto part = static_cast<unsigned>(bits % 64);
    // With part 0 the carry would need a shift by 64, which is undefined.
    if (part != 0) {
        std::uint64_t carry = 0;
        for (std::uint64_t& limb : limbs_) {
            const std::uint64_t next = limb >> (64 - part);
            limb = (limb << part) | carry;
            carry = next;
        }
        if (carry != 0) {
            limbs_.push_back(carry);
        }
    }
    // Whole limbs go in last, so the loop above runs over the original limbs only. A shift by 130
    // is 2 bits, then two zero limbs.
    limbs_.insert(limbs_.begin(), whole, 0);
    return *this;
}

big_natural operator*(const big_natural& a, const big_natural& b)
{
    big_natural product;
    if (a.is_zero() || b.is_zero()) {
        return product;
    }
    product.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
            // The largest case, (2^64 - 1)^2 + 2 * (2^64 - 1), is 2^128 - 1 and just fits.
            const u128 t =
                static_cast<u128>(a.limbs_[i]) * b.limbs_[j] + product.limbs_[i + j] + carry;
            product.limbs_[i + j] = static_cast<std::uint64_t>(t);
            carry = static_cast<std::uint64_t>(t >> 64);
        }
        // Earlier rows end below this limb, so it is assigned, not added to.
        product.limbs_[i + b.limbs_.size()] = carry;
    }
    product.trim();
    return product;
}

big_natural operator+(const big_natural& a, const big_natural& b)
{
    big_natural sum = a.limbs_.size() >= b.limbs_.size() ? a : b;
    const big_natural& other = a.limbs_.size() >= b.limbs_.size() ? b : a;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < sum.limbs_.size(); ++i) {
        const u128 t = static_cast<u128>(sum.limbs_[i]) +
                       (i < other.limbs_.size() ? other.limbs_[i] : 0) + carry;
        sum.limbs_[i] = static_cast<std::uint64_t>(t);
        carry = static_cast<std::uint64_t>(t >> 64);
    }
    if (carry != 0) {
        sum.limbs_.push_back(carry);
    }
    return sum;
}

std::strong_ordering operator<=>(const big_natural& a, const big_natural& b)
{
    // More limbs means a larger number only because the top limb is never zero.
    if (a.limbs_.size() != b.limbs_.size()) {
        return a.limbs_.size() <=> b.limbs_.size();
    }
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
        if (a.limbs_[i] != b.limbs_[i]) {
            return a.limbs_[i] <=> b.limbs_[i];
        }
    }
    return std::strong_ordering::equal;
}

big_division divide(const big_natural& numerator, const big_natural& divisor)
{
    big_division result;
    // Past this point the numerator has at least as many limbs as the divisor, so m below cannot
    // wrap.
    if (numerator < divisor) {
        result.remainder = numerator;
        return result;
    }
    const std::size_t n = divisor.limbs_.size();
    std::vector<std::uint64_t>& q = result.quotient.limbs_;
    if (n == 1) {
        const std::uint64_t d = divisor.limbs_[0];
        q.assign(numerator.limbs_.size(), 0);
        std::uint64_t rest = 0;
        for (std::size_t i = numerator.limbs_.size(); i-- > 0;) {
            // `rest` is below d, so each partial quotient fits one limb.
            const u128 part = (static_cast<u128>(rest) << 64) | numerator.limbs_[i];
            q[i] = static_cast<std::uint64_t>(part / d);
            rest = static_cast<std::uint64_t>(part % d);
        }
        result.quotient.trim();
        result.remainder = big_natural(rest);
        return result;
    }
    // Normalised: the divisor's top bit set, so that the estimates are at most two too large.
    const auto shift = static_cast<unsigned>(std::countl_zero(divisor.limbs_.back()));
    big_natural v = divisor;
    v.shift_left(shift);
    big_natural u = numerator;
    u.shift_left(shift);
    // Scaling both numbers by 2^shift keeps the quotient. The extra top limb, zero if the shift
    // did not fill it, gives the first step its w[j + n].
    u.limbs_.resize(numerator.limbs_.size() + 1, 0);
    const std::size_t m = numerator.limbs_.size() - n;
    q.assign(m + 1, 0);
    const std::uint64_t top = v.limbs_[n - 1];
    const std::uint64_t next = v.limbs_[n - 2];
    std::vector<std::uint64_t>& w = u.limbs_;
    for (std::size_t j = m + 1; j-- > 0;) {
        const u128 head = (static_cast<u128>(w[j + n]) << 64) | w[j + n - 1];
        u128 estimate = head / top;
        u128 rest = head % top;
        // Lowers the estimate until it fits a limb and agrees with the divisor's second limb. Once
        // `rest` reaches 2^64 the test could not succeed again, and rest << 64 would lose bits,
        // hence the break.
        while ((estimate >> 64) != 0 || estimate * next > ((rest << 64) | w[j + n - 2])) {
            --estimate;
            rest += top;
            if ((rest >> 64) != 0) {
                break;
            }
        }
        // w[j .. j + n] -= estimate * v
        std::uint64_t carry = 0;
        std::uint64_t borrow = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const u128 product = estimate * v.limbs_[i] + carry;
            carry = static_cast<std::uint64_t>(product >> 64);
            const auto low = static_cast<std::uint64_t>(product);
            const std::uint64_t before = w[i + j];
            const std::uint64_t less = before - low;
            w[i + j] = less - borrow;
            // At most one of the two comparisons is true: if before < low, `less` is at least 1
            // and cannot be below the borrow. So the borrow stays 0 or 1.
            borrow = static_cast<std::uint64_t>(before < low) +
                     static_cast<std::uint64_t>(less < borrow);
        }
        const std::uint64_t before = w[j + n];
        const std::uint64_t less = before - carry;
        w[j + n] = less - borrow;
        const bool negative = before < carry || less < borrow;
        if (negative) {
            // One too many, rarely (about 2 in 2^64): add the divisor back.
            --estimate;
            std::uint64_t up = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const u128 t = static_cast<u128>(w[i + j]) + v.limbs_[i] + up;
                w[i + j] = static_cast<std::uint64_t>(t);
                up = static_cast<std::uint64_t>(t >> 64);
            }
            // The carry wraps this limb back round, cancelling the borrow that made it negative.
            w[j + n] += up;
        }
        q[j] = static_cast<std::uint64_t>(estimate);
    }
    result.quotient.trim();
    // The remainder is the low n limbs, shifted back.
    std::vector<std::uint64_t>& r = result.remainder.limbs_;
    r.assign(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n));
    // The remainder still carries the factor 2^shift. A shift of 0 is skipped because 64 - shift
    // would then be an undefined shift by 64.
    if (shift != 0) {
        for (std::size_t i = 0; i < n; ++i) {
            r[i] = (r[i] >> shift) | (i + 1 < n ? r[i + 1] << (64 - shift) : 0);
        }
    }
    result.remainder.trim();
    return result;
}

std::string big_natural::to_decimal() const
{
    if (limbs_.empty()) {
        return "0";
    }
    // Chunks of 19 digits, least significant first.
    std::vector<std::uint64_t> chunks;
    big_natural rest = *this;
    const big_natural chunk_divisor(ten_to_19);
    while (!rest.is_zero()) {
        big_division d = divide(rest, chunk_divisor);
        // A zero remainder has no limb 0 to read.
        chunks.push_back(d.remainder.is_zero() ? 0 : d.remainder.limbs_[0]);
        rest = std::move(d.quotient);
    }
    // The value is not zero, so there is at least one chunk, and the last one is non-zero: it is
    // written without padding.
    std::string text = std::to_string(chunks.back());
    for (std::size_t i = chunks.size() - 1; i-- > 0;) {
        const std::string part = std::to_string(chunks[i]);
        // Inner chunks need their leading zeros: 10^19 + 5 gives chunks 5 and 1, written as "1",
        // 18 zeros and "5".
        text.append(19 - part.size(), '0');
        text += part;
    }
    return text;
}

}  // namespace soft

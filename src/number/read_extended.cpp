// One pass over the characters, a fixed buffer of significant digits, a sticky
// digit for what is dropped, a saturating decimal exponent; the rounding itself
// is left to strtold, which is correctly rounded for any length of input, where
// long double is the 80-bit format, and to the software type's own exact
// conversion elsewhere.
#include "number/read_extended.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>

#if !defined(NORMAL_AREA_X87)
#include "number/extended_decimal.hpp"
#endif

namespace {

using traits = std::char_traits<char>;

// A midpoint between two neighbouring 80-bit values has at most about 11,520
// significant decimal digits; keeping more than that, plus one sticky digit
// for whatever non-zero digit was dropped, decides every rounding exactly.
constexpr std::size_t kept_digits = 12000;

// Far beyond any exponent that matters (the format spans about 10^-4951 to
// 10^4932), and small enough that sums of two stay far inside long long.
constexpr long long exponent_limit = 100'000'000'000'000'000;

// With the value in [10^(leading-1), 10^leading), only leading exponents in
// this range can give a finite non-zero value: 10^4933 overflows, and 10^-4951
// is below half the least subnormal, 1.8e-4951.
constexpr long long largest_leading = 4933;
constexpr long long smallest_leading = -4950;

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool is_sign(int c) { return c == '+' || c == '-'; }

long long saturate(long long e)
{
    return e > exponent_limit ? exponent_limit : e < -exponent_limit ? -exponent_limit : e;
}

// The characters the buffer already holds, from the next one on. Looking at
// them takes nothing from the stream and asks the source for nothing more.
class get_area : public std::streambuf {
public:
    static std::string_view of(const std::streambuf& buffer)
    {
        constexpr auto next = &get_area::gptr;
        constexpr auto end = &get_area::egptr;
        const char* first = (buffer.*next)();
        return {first, static_cast<std::size_t>((buffer.*end)() - first)};
    }
};

// After a read that took no digit: adds the character it stopped at, which
// stays in the stream, and what follows it, up to white space.
void keep_what_stands(read_outcome& outcome, const std::streambuf& source, int c)
{
    if (c == traits::eof()) {
        return;
    }
    // The get area starts at c; of a buffer without one, only c is known.
    const char first = traits::to_char_type(c);
    const std::string_view held = get_area::of(source);
    for (const char next : held.empty() ? std::string_view(&first, 1) : held) {
        if (is_space(traits::to_int_type(next))) {
            break;
        }
        if (outcome.length == quoted_length) {
            outcome.longer = true;
            break;
        }
        outcome.text[outcome.length++] = next;
    }
}

// The read itself, by the rules of the header; the caller turns what the
// source throws into a bad stream.
// The nearest extended value to the `kept` digits in `text` (the last a
// sticky 1 where digits were dropped) times 10^exponent: infinite beyond the
// format's range, 0 below half its least subnormal.
extended nearest(std::array<char, kept_digits + 32>& text, std::size_t kept, long long exponent)
{
#if defined(NORMAL_AREA_X87)
    std::size_t length = kept;
    text[length++] = 'e';
    length = static_cast<std::size_t>(
        std::to_chars(text.data() + length, text.data() + text.size() - 1, exponent).ptr -
        text.data());
    text[length] = '\0';
    return std::strtold(text.data(), nullptr);
#else
    return soft::from_decimal(std::string_view(text.data(), kept), exponent).value;
#endif
}

std::istream& scan(std::istream& in, extended& value, read_outcome& outcome)
{
    outcome.failure = read_failure::none;
    // Only the end of input noted, by a number that ran into it: no failure yet.
    const bool ended = in.rdstate() == std::ios_base::eofbit;
    // Flushes the tied output while the stream is good; fails at once otherwise.
    const std::istream::sentry ready(in, /*noskipws=*/true);
    if (!ready) {
        outcome.failure = ended ? read_failure::end_of_input : read_failure::spent;
        return in;
    }
    std::streambuf& source = *in.rdbuf();
    const int end = traits::eof();

    int c = source.sgetc();
    while (c != end && is_space(c)) {
        c = source.snextc();
    }

    // The characters taken from here on are counted, and the first few kept,
    // to be quoted if the read fails. Locals, so the digit loop stays tight.
    std::array<char, quoted_length> typed{};
    std::size_t taken = 0;
    const auto keep = [&typed, &taken](int taken_char) {
        if (taken < quoted_length) {
            typed[taken] = traits::to_char_type(taken_char);
        }
        ++taken;
    };
    const auto report = [&](read_failure failure) {
        outcome.failure = failure;
        outcome.text = typed;
        outcome.length = taken < quoted_length ? taken : quoted_length;
        outcome.longer = taken > quoted_length;
    };

    bool negative = false;
    if (is_sign(c)) {
        negative = c == '-';
        keep(c);
        c = source.snextc();
    }

    // The significant digits D, read as an integer, with value = D * 10^scale.
    std::array<char, kept_digits + 32> text{};
    std::size_t kept = 0;
    bool sticky = false;
    bool any_digit = false;
    bool point = false;
    long long scale = 0;
    for (;; keep(c), c = source.snextc()) {
        if (is_digit(c)) {
            any_digit = true;
            if (kept == 0 && c == '0') {
                scale = point ? saturate(scale - 1) : scale;  // leading zero
            } else if (kept < kept_digits) {
                text[kept++] = static_cast<char>(c);
                scale = point ? saturate(scale - 1) : scale;
            } else {
                sticky = sticky || c != '0';
                scale = point ? scale : saturate(scale + 1);
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }

    long long exponent = 0;
    if (any_digit && (c == 'e' || c == 'E')) {
        keep(c);
        c = source.snextc();
        bool exponent_negative = false;
        if (is_sign(c)) {
            exponent_negative = c == '-';
            keep(c);
            c = source.snextc();
        }
        for (; is_digit(c); keep(c), c = source.snextc()) {
            exponent = saturate(exponent * 10 + (c - '0'));
        }
        exponent = exponent_negative ? -exponent : exponent;
    }

    std::ios_base::iostate state = c == end ? std::ios_base::eofbit : std::ios_base::goodbit;
    if (!any_digit) {
        // A sign or a point alone is text that is not a number, even at the end.
        if (c == end && taken == 0) {
            report(read_failure::end_of_input);
        } else {
            report(read_failure::not_a_number);
            keep_what_stands(outcome, source, c);
        }
        in.setstate(state | std::ios_base::failbit);
        return in;
    }
    if (kept == 0) {
        value = negative ? extended(-0.0) : extended(0.0);
        in.setstate(state);
        return in;
    }

    const long long total = scale + exponent;
    const long long leading = static_cast<long long>(kept) + total;
    extended magnitude(0.0);
    if (leading >= smallest_leading && leading <= largest_leading) {
        const std::size_t length = sticky ? kept + 1 : kept;
        if (sticky) {
            text[kept] = '1';
        }
        magnitude = nearest(text, length, sticky ? total - 1 : total);
    } else if (leading > largest_leading) {
        magnitude = std::numeric_limits<extended>::infinity();
    }
    if (ext::isinf(magnitude) || magnitude == extended(0.0)) {
        state |= std::ios_base::failbit;  // out of the format's range
        report(read_failure::out_of_range);
    } else {
        value = negative ? -magnitude : magnitude;
    }
    in.setstate(state);
    return in;
}

}  // namespace

std::istream& read_extended(std::istream& in, extended& value)
{
    read_outcome ignored;
    return read_extended(in, value, ignored);
}

std::istream& read_extended(std::istream& in, extended& value, read_outcome& outcome)
{
    // The source may throw where it cannot read (a directory as standard
    // input): that is a bad stream, as for the library's own extractors.
    // Memory that runs out is no fault of the input, and goes on.
    try {
        return scan(in, value, outcome);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        outcome.failure = read_failure::unreadable;
        in.setstate(std::ios_base::badbit);
        if ((in.exceptions() & std::ios_base::badbit) != 0) {
            throw;
        }
    }
    return in;
}

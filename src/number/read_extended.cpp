// Scanning apart from rounding: one pass over the characters into a fixed
// buffer of significant digits, a sticky digit for what is dropped and a
// saturating decimal exponent; then one exact conversion of what was kept
// (extended_decimal.hpp), which also decides the format's range. However long
// the input, the conversion sees at most the buffer.
#include "number/read_extended.hpp"

#include <array>
#include <cstddef>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>

#include "number/extended_decimal.hpp"

namespace {

using traits = std::char_traits<char>;

// A midpoint between two neighbouring 80-bit values has at most about 11,520
// significant decimal digits; keeping more than that, plus one sticky digit
// for whatever non-zero digit was dropped, decides every rounding exactly.
constexpr std::size_t kept_digits = 12000;

// Far beyond any exponent that matters (the format spans about 10^-4951 to
// 10^4932), and small enough that sums of two stay far inside long long.
constexpr long long exponent_limit = 100'000'000'000'000'000;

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
std::istream& scan(std::istream& in, extended& value, read_outcome& outcome)
{
    outcome.failure = read_failure::none;
    outcome.length = 0;
    outcome.longer = false;
    outcome.taken = 0;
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

    // The significant digits D, read as an integer, with value = D * 10^scale;
    // room for a sticky digit after them.
    std::array<char, kept_digits + 1> text{};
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
    // A number cut short by what follows it: what was typed, for the note
    // that says which value took what when the rest fails the next read.
    const auto cut_short = [&] {
        if (c != end && !is_space(c)) {
            report(read_failure::none);
            outcome.taken = outcome.length;
            if (!outcome.longer) {
                keep_what_stands(outcome, source, c);
            }
        }
    };
    const std::string_view significant(text.data(), kept);
    // A dropped non-zero digit becomes a 1 after the kept ones: the buffer
    // holds more digits than any midpoint has, so none lies between the two
    // and the rounding is the same.
    if (sticky) {
        text[kept++] = '1';
        --scale;
    }
    const soft::decimal_value magnitude =
        soft::from_decimal(std::string_view(text.data(), kept), scale + exponent);
    if (magnitude.range != soft::decimal_range::inside) {
        state |= std::ios_base::failbit;
        report(read_failure::out_of_range);
    } else {
        value = ext::from_soft(negative ? -magnitude.value : magnitude.value);
        outcome.decimal.negative = negative;
        outcome.decimal.digits.assign(significant);
        outcome.decimal.exponent = kept == 0 ? 0 : saturate(scale + (sticky ? 1 : 0) + exponent);
        outcome.decimal.beyond = sticky;
        cut_short();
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

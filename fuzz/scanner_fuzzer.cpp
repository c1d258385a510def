// Reads values from the bytes again and again until the stream fails, and
// checks each read against a plain reference: the characters the rules allow,
// kept whole and converted by strtold, where long double is the x87 format (by
// the same exact conversion as the reader's elsewhere, which checks only the
// scanning there). Value bit for bit, stream state and the number of
// characters consumed must agree, and so must the reason a read gives for
// failing and the text it quotes.
//
// The first byte sets how many characters the stream hands out at a time
// (0: all at once), so reads also cross buffer boundaries.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

#include "number/read_extended.hpp"
#include "support/values.hpp"

namespace {

// Hands out the text a few characters per underflow.
class chunked_buffer : public std::streambuf {
public:
    chunked_buffer(const char* text, std::size_t size, std::size_t chunk)
        : text_(const_cast<char*>(text)), size_(size), chunk_(chunk == 0 ? size : chunk)
    {
    }
    std::size_t consumed() const { return handed_ - static_cast<std::size_t>(egptr() - gptr()); }
    std::size_t handed() const { return handed_; }

protected:
    int_type underflow() override
    {
        if (handed_ >= size_) {
            return traits_type::eof();
        }
        const std::size_t n = std::min(chunk_, size_ - handed_);
        setg(text_ + handed_, text_ + handed_, text_ + handed_ + n);
        handed_ += n;
        return traits_type::to_int_type(*gptr());
    }

private:
    char* text_;
    std::size_t size_;
    std::size_t chunk_;
    std::size_t handed_ = 0;
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct expected_read {
    bool ok = false;
    bool digit = false;
    bool eof = false;
    extended value{};
    std::size_t start = 0;  // position after the white space
    std::size_t end = 0;    // position after the read
};

// The rules, read straight: no buffer limit, no exponent arithmetic.
expected_read reference_read(const std::string& s, std::size_t i)
{
    expected_read r;
    while (i < s.size() && is_space(s[i])) {
        ++i;
    }
    r.start = i;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        number += s[i++];
    }
    bool digit = false;
    bool nonzero = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (is_digit(s[i])) {
            digit = true;
            nonzero = nonzero || s[i] != '0';
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += s[i];
    }
    if (digit && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::string exponent = "e";
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            exponent += s[i++];
        }
        const std::size_t first = i;
        while (i < s.size() && is_digit(s[i])) {
            exponent += s[i++];
        }
        if (i > first) {
            number += exponent;  // a mark without digits is no exponent
        }
    }
    r.end = i;
    r.eof = i == s.size();
    r.digit = digit;
    if (!digit) {
        return r;
    }
    r.value = nearest_extended(number);
    r.ok = !ext::isinf(r.value) && !(r.value == 0 && nonzero);
    return r;
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// A failed read's reason and quote. Out of range: the characters taken, the
// first quoted_length of them. Otherwise, from the start up to white space, of
// what the buffer had handed out, at most quoted_length.
void check_failure(const read_outcome& outcome, const expected_read& expected, const std::string& s,
                   std::size_t handed)
{
    std::size_t stop = expected.end;
    read_failure failure = read_failure::out_of_range;
    if (!expected.digit) {
        failure = expected.eof && expected.end == expected.start ? read_failure::end_of_input
                                                                 : read_failure::not_a_number;
        while (stop < handed && !is_space(s[stop])) {
            ++stop;
        }
    }
    check(outcome.failure == failure);
    const std::size_t length = std::min(stop - expected.start, quoted_length);
    check(outcome.quoted() == std::string_view(s).substr(expected.start, length));
    check(outcome.longer == (stop - expected.start > quoted_length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    chunked_buffer buffer(text.data(), text.size(), data[0]);
    std::istream in(&buffer);

    std::size_t position = 0;
    for (bool done = false; !done;) {
        extended value(7.0);
        const std::ios_base::iostate before = in.rdstate();
        read_outcome outcome;
        read_extended(in, value, outcome);
        if (before != std::ios_base::goodbit) {
            // Spent: fails at once, takes nothing, changes nothing.
            check(in.fail() && same_bits(value, extended(7.0)) && buffer.consumed() == position);
            check(outcome.failure == (before == std::ios_base::eofbit ? read_failure::end_of_input
                                                                      : read_failure::spent));
            break;
        }
        const expected_read expected = reference_read(text, position);
        check(!in.fail() == expected.ok);
        check(in.eof() == expected.eof);
        check(!in.bad());
        check(same_bits(value, expected.ok ? expected.value : extended(7.0)));
        check(buffer.consumed() == expected.end);
        if (expected.ok) {
            check(outcome.failure == read_failure::none);
        } else {
            check_failure(outcome, expected, text, buffer.handed());
        }
        position = expected.end;
        done = in.fail();
    }
    return 0;
}

// Reading one extended real from a text stream, by this program's rules.
//
// Leading white space (space, \t, \n, \v, \f, \r) is skipped. Then characters
// are taken while they continue  [+-] digits [. digits] [(e|E) [+-] digits]
// (digits on either side of the point optional; an exponent only after at
// least one digit). An exponent mark with no digits after it counts as no
// exponent, and it and its sign are consumed. The first character that cannot
// continue the number stays in the stream.
//
// The text is converted to the nearest extended value, ties to even, however
// long it is. On success `value` is set; a number that runs into the end of
// input also sets eofbit. The read fails (failbit set, `value` untouched) when
// the stream is already not good, when no digit was taken, or when the number
// would overflow, or is non-zero and would become zero. Subnormals are values.
// Pending output on the tied stream is flushed first while the stream is good.
// A stream buffer that throws makes the stream bad (the input gave an error),
// but for std::bad_alloc, which goes on to the caller: memory ran out.
//
// The second form also says why a read failed, for the note to the user.
#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <string_view>

#include "number/extended.hpp"
#include "number/typed_decimal.hpp"

enum class read_failure {
    none,          // a value was read
    end_of_input,  // nothing but white space before the end, or the end noted already
    not_a_number,  // no digit was taken
    out_of_range,  // a number, but it would overflow or become zero
    spent,         // the stream had failed before the read
    unreadable,    // the input gave an error
};

// How much of what stood there a failed read keeps for quoting.
constexpr std::size_t quoted_length = 40;

struct read_outcome {
    read_failure failure = read_failure::none;
    // Set on a failure, to what that read met. Out of range: the number as typed. Not a number:
    // what the read took (a sign, a point) and what followed up to the next white space, as far as
    // the stream buffer already held it; nothing more is taken from the stream.
    // Set on a success too where the number stopped at a character that is not white space (1 of
    // "1,5"): the number as typed and what followed likewise, with `taken` the number's characters.
    std::array<char, quoted_length> text{};
    std::size_t length = 0;
    bool longer = false;    // more stood there than `text` holds
    std::size_t taken = 0;  // of a number cut short, at the front of `text`; 0 for any other read
    // On a success, the decimal that was read, before its rounding; on a failure, untouched.
    typed_decimal decimal;

    std::string_view quoted() const { return {text.data(), length}; }
};

std::istream& read_extended(std::istream& in, extended& value);
std::istream& read_extended(std::istream& in, extended& value, read_outcome& outcome);

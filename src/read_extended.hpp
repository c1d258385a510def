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
#pragma once

#include <istream>

std::istream& read_extended(std::istream& in, long double& value);

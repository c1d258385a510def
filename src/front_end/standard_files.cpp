/*
 * Moves bytes between a descriptor and a stream buffer, retrying interrupted calls and polling
 * while a non-blocking descriptor is not ready. Output collects until overflow, sync or the
 * destructor hands it to written. The caller's record must outlive the buffer, since even the
 * destructor may store an error there.
 */
#include "front_end/standard_files.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

// Waits until fd takes a read or a write again, where it was opened
// non-blocking by whoever started the program.
bool waited(int fd, short events)
{
    pollfd watched{fd, events, 0};
    return poll(&watched, 1, -1) == 1;
}

bool again(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

descriptor_input::int_type descriptor_input::underflow()
{
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    ssize_t n = 0;
    for (;;) {
        n = read(fd_, buffer_.data(), buffer_.size());
        // EINTR retries at once and EAGAIN after a successful poll; data, end of input or another
        // error leaves the loop.
        if (n >= 0 || (errno != EINTR && !(again(errno) && waited(fd_, POLLIN)))) {
            break;
        }
    }
    if (n < 0) {
        record_.error = errno;
        throw std::system_error(record_.error, std::generic_category(), "read");
    }
    if (n == 0) {
        return traits_type::eof();
    }
    char* const first = buffer_.data();
    char* const last = first + n;
    record_.line_ends += static_cast<std::uint64_t>(std::count(first, last, '\n'));
    // n is above 0 here, so last[-1] exists: "a\nb" adds one line end and sets in_line.
    record_.in_line = last[-1] != '\n';
    setg(first, first, last);
    return traits_type::to_int_type(*first);
}

descriptor_output::descriptor_output(int fd, output_record& record) : fd_(fd), record_(record)
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

descriptor_output::~descriptor_output() { written(); }

bool descriptor_output::written()
{
    const char* next = pbase();
    const char* const end = pptr();
    // A write may take only part: 5000 of 8192 bytes leaves 3192 for the next pass. With an error
    // already recorded the loop is skipped and the bytes are dropped.
    while (next < end && record_.error == 0) {
        const ssize_t n = write(fd_, next, static_cast<std::size_t>(end - next));
        if (n > 0) {
            next += n;
        } else if (n == 0) {
            record_.error = EIO;  // a write that takes nothing would never end
        } else if (errno != EINTR && !(again(errno) && waited(fd_, POLLOUT))) {
            record_.error = errno;
        }
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return record_.error == 0;
}

descriptor_output::int_type descriptor_output::overflow(int_type c)
{
    if (!written()) {
        return traits_type::eof();
    }
    // The buffer is empty now, so c fits; eof brings no character, and not_eof turns it into a
    // success value.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int descriptor_output::sync() { return written() ? 0 : -1; }

/*
 * Answers questions about file descriptors by asking the system afresh on each call.
 */
#include "console.hpp"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

bool is_terminal(int fd) { return isatty(fd) == 1; }

bool draws_on_terminal(int fd)
{
    const char* term = std::getenv("TERM");
    return is_terminal(fd) && term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

bool reader_has_gone(int fd)
{
    // No events are requested: poll reports errors, hang-ups and invalid descriptors regardless.
    pollfd watched{fd, 0, 0};
    return poll(&watched, 1, 0) == 1 && (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

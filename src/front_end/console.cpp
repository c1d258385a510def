/*
 * Puts questions about file descriptors to the system afresh on each call; a query that fails
 * gives false, or a width of 0.
 */
#include "front_end/console.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

bool is_terminal(int fd) { return isatty(fd) == 1; }

bool draws_on_terminal(int fd)
{
    const char* term = std::getenv("TERM");
    return is_terminal(fd) && term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

int progress_width(int fd)
{
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || tcgetpgrp(fd) != getpgrp()) {
        return 0;
    }
    return size.ws_col;
}

bool same_terminal(int a, int b)
{
    struct stat first {};
    struct stat second {};
    // st_rdev identifies the terminal device itself, so two descriptors opened separately can
    // still match.
    return is_terminal(a) && is_terminal(b) && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
           first.st_rdev == second.st_rdev;
}

bool echoes_typed_lines(int fd)
{
    termios settings{};
    return tcgetattr(fd, &settings) == 0 && (settings.c_lflag & ICANON) != 0 &&
           (settings.c_lflag & (ECHO | ECHONL)) != 0;
}

bool reader_has_gone(int fd)
{
    // No events are asked for: poll reports POLLERR, POLLHUP and POLLNVAL regardless, and the
    // timeout of 0 makes it return at once.
    pollfd watched{fd, 0, 0};
    return poll(&watched, 1, 0) == 1 && (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// A pseudo-terminal for the tests that need a real terminal: the end a
// program sees, and the other one, which the test types into and reads.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

struct pseudo_terminal {
    int master = -1;
    int terminal = -1;  // -1 where none could be had
};

inline pseudo_terminal open_pseudo_terminal()
{
    pseudo_terminal p;
    p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.master >= 0 && grantpt(p.master) == 0 && unlockpt(p.master) == 0) {
        p.terminal = open(ptsname(p.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    return p;
}

inline void close_pseudo_terminal(const pseudo_terminal& p)
{
    close(p.terminal);
    close(p.master);
}

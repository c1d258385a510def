// normal_area: the area under the standard normal density between two bounds.
#include <csignal>
#include <iostream>

#include "dialogue.hpp"

int main()
{
    // A closed output pipe is a failed write, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    // Buffered console streams; cin stays tied to cout, so prompts still show.
    std::ios_base::sync_with_stdio(false);
    run_dialogue(std::cin, std::cout);
    return 0;
}

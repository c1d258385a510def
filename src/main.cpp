// normal_area: the area under the standard normal density between two bounds.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "console.hpp"
#include "dialogue.hpp"

int main(int argc, char** argv)
{
    // A closed output pipe is a failed write, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    // Buffered console streams; cin stays tied to cout, so prompts still show,
    // and cerr too, so a note follows the prompt it is about.
    std::ios_base::sync_with_stdio(false);

    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (const auto status = answer_command_line(arguments, std::cout, std::cerr)) {
        return *status;
    }
    dialogue_console console;
    console.input_is_terminal = is_terminal(STDIN_FILENO);
    console.draws_progress = draws_on_terminal(STDERR_FILENO);
    console.output_has_gone = [] { return reader_has_gone(STDOUT_FILENO); };
    run_dialogue(std::cin, std::cout, std::cerr, console);
    return 0;
}

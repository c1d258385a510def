// normal_area: the area under the standard normal density between two bounds.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <istream>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "console.hpp"
#include "dialogue.hpp"
#include "standard_files.hpp"

namespace {

int run(std::span<const std::string_view> arguments, std::istream& in, std::ostream& out,
        const input_record& input_state, const output_record& output_state)
{
    if (const auto status = answer_command_line(arguments, out, std::cerr)) {
        return *status;
    }
    dialogue_console console;
    console.input_is_terminal = is_terminal(STDIN_FILENO);
    console.output_on_screen = same_terminal(STDOUT_FILENO, STDERR_FILENO);
    console.input_echoed =
        same_terminal(STDIN_FILENO, STDERR_FILENO) && echoes_typed_lines(STDIN_FILENO);
    console.input = &input_state;
    console.output = &output_state;
    console.march.draws_progress = draws_on_terminal(STDERR_FILENO);
    console.march.width = [] { return progress_width(STDERR_FILENO); };
    console.march.handles_signals = true;
    console.march.output_has_gone = [] { return reader_has_gone(STDOUT_FILENO); };
    run_dialogue(in, out, std::cerr, console);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // A closed output pipe is a failed write, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios_base::sync_with_stdio(false);

    // Standard input and output through buffers that keep where typed lines
    // ended and why a read or a write failed. The input stays tied to the
    // output, so prompts still show, and notes too, so that a note follows
    // the prompt it is about.
    input_record input_state;
    descriptor_input input_buffer(STDIN_FILENO, input_state);
    std::istream in(&input_buffer);
    output_record output_state;
    descriptor_output output_buffer(STDOUT_FILENO, output_state);
    std::ostream out(&output_buffer);
    in.tie(&out);
    std::ostream* const notes_tied_to = std::cerr.tie(&out);

    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const int status = run(arguments, in, out, input_state, output_state);
    // The library flushes cerr at exit, and with it what cerr is tied to:
    // not this output, which ends with main.
    std::cerr.tie(notes_tied_to);
    return status;
}

// normal_area: the area under the standard normal density between two bounds.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <istream>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "front_end/calculation.hpp"
#include "front_end/command_line.hpp"
#include "front_end/console.hpp"
#include "front_end/dialogue.hpp"
#include "front_end/standard_files.hpp"

namespace {

// Where the march runs: on standard error's terminal, if that is one.
march_console march_on_standard_error()
{
    march_console march;
    march.draws_progress = draws_on_terminal(STDERR_FILENO);
    march.width = [] { return progress_width(STDERR_FILENO); };
    march.handles_signals = true;
    march.output_has_gone = [] { return reader_has_gone(STDOUT_FILENO); };
    return march;
}

int run(std::span<const std::string_view> arguments, std::istream& in, std::ostream& out,
        const input_record& input_state, const output_record& output_state)
{
    const command_line line = read_command_line(arguments);
    switch (line.what) {
        case request::refusal:
            std::cerr << line.note;
            return 2;
        case request::help:
        case request::version:
            return answer_help_or_version(line.what, out, std::cerr, &output_state);
        case request::calculation:
            // Nothing has been written on the cursor's row: it starts at column 0.
            return run_calculation(line.values, line.digits, out, std::cerr,
                                   march_on_standard_error(), &output_state);
        case request::dialogue:
            break;
    }
    dialogue_console console;
    console.input_is_terminal = is_terminal(STDIN_FILENO);
    console.output_on_screen = same_terminal(STDOUT_FILENO, STDERR_FILENO);
    console.input_echoed =
        same_terminal(STDIN_FILENO, STDERR_FILENO) && echoes_typed_lines(STDIN_FILENO);
    console.input = &input_state;
    console.output = &output_state;
    console.march = march_on_standard_error();
    run_dialogue(in, out, std::cerr, console, line.digits);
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

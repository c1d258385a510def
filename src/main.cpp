// normal_area: the area under the standard normal density between two bounds.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <istream>
#include <new>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "front_end/calculation.hpp"
#include "front_end/command_line.hpp"
#include "front_end/console.hpp"
#include "front_end/dialogue.hpp"
#include "front_end/notes.hpp"
#include "front_end/standard_files.hpp"

namespace {

void tell_out_of_memory()
{
    // One write, of a text that needs no memory.
    const ssize_t written =
        write(STDERR_FILENO, out_of_memory_note.data(), out_of_memory_note.size());
    static_cast<void>(written);
}

// Whether the library ends the program for want of memory: an exception that
// says so was not caught, or none could even be made. The library keeps a
// reserve for making one, set aside at the start, which is missing when
// memory was short from the start; then a small allocation fails now too.
bool out_of_memory()
{
    if (const std::exception_ptr escaped = std::current_exception()) {
        try {
            std::rethrow_exception(escaped);
        } catch (const std::bad_alloc&) {
            return true;
        } catch (...) {
            return false;
        }
    }
    static void* volatile probe = nullptr;  // volatile: the allocation is made
    probe = std::malloc(256);
    const bool failed = probe == nullptr;
    std::free(probe);
    return failed;
}

std::terminate_handler library_terminate = nullptr;

// Memory may run out anywhere, even before main (`ulimit -v`): one note and
// status 1 then. Any other end is the library's, which names the exception.
[[noreturn]] void end_at_terminate()
{
    if (out_of_memory()) {
        tell_out_of_memory();
        _exit(1);
    }
    if (library_terminate != nullptr) {
        library_terminate();
    }
    std::abort();
}

// Nobody can read standard output: its reader has gone, which is no news, or
// no file is open there at all, which a write would tell (EBADF) and a note
// tells.
bool standard_output_gone(output_record& output)
{
    if (!reader_has_gone(STDOUT_FILENO)) {
        return false;
    }
    output.error = fcntl(STDOUT_FILENO, F_GETFD) == -1 ? errno : EPIPE;
    return true;
}

// Where the march runs: on standard error's terminal, if that is one.
march_console march_on_standard_error(output_record& output)
{
    march_console march;
    march.draws_progress = draws_on_terminal(STDERR_FILENO);
    march.width = [] { return progress_width(STDERR_FILENO); };
    march.handles_signals = true;
    march.output_has_gone = [&output] { return standard_output_gone(output); };
    return march;
}

int run(std::span<const std::string_view> arguments, std::istream& in, std::ostream& out,
        const input_record& input_state, output_record& output_state)
{
    const command_line line = read_command_line(arguments);
    switch (line.what) {
        case request::refusal:
            std::cerr << line.note;
            return 2;
        case request::help:
        case request::version:
            return answer_help_or_version(line.what, {.out = out, .notes = std::cerr},
                                          &output_state);
        case request::calculation:
            // Nothing has been written on the cursor's row: it starts at column 0.
            return run_calculation(line.values, line.digits, {.out = out, .notes = std::cerr},
                                   march_on_standard_error(output_state), &output_state,
                                   line.explain, line.typed);
        case request::dialogue:
            break;
    }
    dialogue_console console;
    console.output_on_screen = same_terminal(STDOUT_FILENO, STDERR_FILENO);
    console.input_echoed =
        same_terminal(STDIN_FILENO, STDERR_FILENO) && echoes_typed_lines(STDIN_FILENO);
    console.input = &input_state;
    console.output = &output_state;
    console.march = march_on_standard_error(output_state);
    run_dialogue(in, {.out = out, .notes = std::cerr}, console, line.digits, line.explain);
    return 0;
}

// The notes tied to the program's output, so that a note follows the prompt
// it is about. The library flushes cerr at exit, and with it what cerr is
// tied to: not this output, which ends before.
class notes_tied_to {
public:
    explicit notes_tied_to(std::ostream& out) : before_(std::cerr.tie(&out)) {}
    ~notes_tied_to() { std::cerr.tie(before_); }
    notes_tied_to(const notes_tied_to&) = delete;
    notes_tied_to& operator=(const notes_tied_to&) = delete;

private:
    std::ostream* before_;
};

int run_program(int argc, char** argv)
{
    std::ios_base::sync_with_stdio(false);

    // Standard input and output through buffers that keep where typed lines
    // ended and why a read or a write failed. The input stays tied to the
    // output, so that prompts still show.
    input_record input_state;
    descriptor_input input_buffer(STDIN_FILENO, input_state);
    std::istream in(&input_buffer);
    output_record output_state;
    descriptor_output output_buffer(STDOUT_FILENO, output_state);
    std::ostream out(&output_buffer);
    in.tie(&out);
    const notes_tied_to tie(out);

    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return run(arguments, in, out, input_state, output_state);
}

}  // namespace

int main(int argc, char** argv)
{
    library_terminate = std::set_terminate(end_at_terminate);
    // A closed output pipe is a failed write, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    return run_program(argc, argv);
}

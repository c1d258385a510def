// What the command line asks for: the dialogue (no argument), --help,
// --version, or nothing at all for an argument this program does not take.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

// The exit status when the command line alone answers, after writing the text
// to `out` or the note to `notes`; nothing when the dialogue is to run.
//   0: --help or --version written;  1: `out` refused it;  2: a wrong argument.
// Only one argument is taken: whatever follows it is a wrong argument too.
std::optional<int> answer_command_line(std::span<const std::string_view> arguments,
                                       std::ostream& out, std::ostream& notes);

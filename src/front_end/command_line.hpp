// What the command line asks for: the dialogue (no value), one calculation
// from three values, --help or --version, or, for anything this program does
// not take, nothing but a note. --digits N goes with either of the first two.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "front_end/explanation.hpp"
#include "front_end/standard_files.hpp"
#include "march/bounds_and_step.hpp"

enum class request { dialogue, calculation, help, version, refusal };

struct command_line {
    request what = request::dialogue;
    // For a calculation: the values, given in the order the dialogue asks
    // for them.
    bounds_and_step values;
    typed_bounds typed;    // the decimals the bounds were read from, for --explain
    int digits = 0;        // of the result line; 0: as the dialogue has always printed it
    bool explain = false;  // the lines of --explain after the result line
    std::string note;      // for a refusal: which argument, and why
};

// Each value is read by the dialogue's reading rules, and must be a number as
// a whole. An option is "--" and a word, or "-" and one letter (-h is
// --help); "--" ends the options, and every later argument is a value. The
// first wrong argument, from the left, is refused.
command_line read_command_line(std::span<const std::string_view> arguments);

// Writes the text of --help or --version to `out`. The exit status: 0, or 1
// when `out` refused it, with a note of the system's reason kept in `output`
// (none for a reader that has gone).
int answer_help_or_version(request what, const program_streams& streams,
                           const output_record* output);

// Whole dialogues: what the user types and every byte the program writes.
// Run in memory by the dialogue test and through the executable end to end.
#pragma once

#include <iterator>
#include <sstream>
#include <string>

#include "front_end/dialogue.hpp"

inline const std::string prompts = "Enter upper bounds: Enter lower bounds: Enter step size: ";

struct dialogue_case {
    std::string input;
    std::string output;
    std::string left;  // input the dialogue does not consume
    const char* what;
};

inline const dialogue_case dialogue_cases[] = {
    {"", prompts + "0.999392\n", "", "end of input at once: starting values, 725 trapezoids"},
    {"word\n", prompts + "0.999392\n", "word\n", "not a number: all starting values stay"},
    {"1e5000\n2\n", prompts + "0.999392\n", "\n2\n", "out of range: a failed read too"},
    {"1\nword\n", prompts + "0.841311\n", "word\n", "upper 1, then a failure"},
    {"1", prompts + "0.841311\n", "", "upper 1 running into the end of input"},
    {"3 -3 0.01\n\n", prompts + "0.997344\n", "", "three values on one line"},
    {"3.25\n-4\n0.01\n\n", prompts + "0.999412\n", "", "typed 0.01 is not the starting step"},
    {"1\n2\n0.5\n\n", prompts + "0\n", "", "lower not below upper"},
    {"1\n0\n2\n\n", prompts + "0.452933\n", "", "one trapezoid"},
    {"6\n5\n0.25\n\n", prompts + "3.23337e-07\n", "", "exponent form"},
    {"1\n0\n1e309\n\n", prompts + "inf\n", "", "beyond the double range"},
    {"1\n0\n9e308\n\n", prompts + "1.79524e+308\n", "", "just inside it"},
    {"1\n0\n0\n\n", prompts + "nan\n", "", "zero step: no answer"},
    {"1\n0\n-0.5\n\n", prompts + "nan\n", "", "negative step: no answer"},
    {"1.96\n-1e30\n0.01\n\n", prompts + "nan\n", "", "a position that 0.01 cannot move"},
    {"1\n0\n2.", prompts + "0.452933\n", "", "input ends inside a number: it is kept"},
    {"1\n0\n2e", prompts + "0.452933\n", "", "input ends at an exponent mark"},
    {"1\n0\n2e-", prompts + "0.452933\n", "", "input ends at an exponent sign"},
    {"1\n0\n-", prompts + "0.341343\n", "", "input ends after a lone sign: step stays"},
    {"1\n-", prompts + "0.841311\n", "", "a lone sign at the end for the lower bound"},
    {"1\n0\n2\n\n \t\n\n7\nnext\n", prompts + "0.452933\n", "\nnext\n",
     "the final read skips blank lines and takes one value"},
    {"1\n0\n2\nquit\n", prompts + "0.452933\n", "quit\n", "any other line ends the wait too"},
    // One trapezoid from 0, whose area sits on a rounding edge of its sixth
    // digit: the density's product must be rounded in extended, not double...
    {"1e-30\n0\n0.254729953337462442387179040182\n\n", prompts + "0.100001\n", "",
     "the density's product in extended"},
    // ...and its square must be the double square of the double position.
    {"1e-30\n0\n0.317244208831185627652264266696\n\n", prompts + "0.123456\n", "",
     "the density's square in double"},
    {"0.50000000000000000021684043449710088680149056017398834228515625\n"
     "0.49999999999999999991868483706358716744944103993475437164306640625\n"
     "4.0657581468206416275279480032622814178466796875E-20\n\n",
     prompts + "8.58848e-20\n", "", "a step of 0.75 * 2^-64 crosses 0.5 and would stall only at 1"},
    {"1\n-100.000000000000000006938893903907228377647697925567626953125\n"
     "3.4694469519536141888238489627838134765625E-18\n\n",
     prompts + "nan\n", "", "half an ulp from 100 + ulp below 0: a tie stuck at -100"},
};

// What a dialogue left unread of its input, whatever state the stream is in.
inline std::string left_in(std::istream& in)
{
    in.clear();
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A dialogue run in memory, its input tied to its output as at a console:
// what it wrote, and what it left unread.
struct dialogue_run {
    std::string out;
    std::string notes;
    std::string left;
};

inline dialogue_run run_in_memory(const std::string& input, const dialogue_console& console = {})
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream notes;
    in.tie(&out);
    run_dialogue(in, {.out = out, .notes = notes}, console);
    return {out.str(), notes.str(), left_in(in)};
}

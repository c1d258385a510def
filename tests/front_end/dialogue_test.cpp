/*
 * Checks the dialogue's exact output, its notes and the input it leaves unread. A shared table of
 * cases goes through run_in_memory; the other tests build their own string streams, tie the input
 * to the output and call run_dialogue directly, once with an output that fails and once with
 * results and notes in one stream.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>

#include "front_end/dialogue.hpp"
#include "support/dialogue_cases.hpp"

namespace {

TEST(Dialogue, InMemory)
{
    for (const auto& c : dialogue_cases) {
        const dialogue_run run = run_in_memory(c.input);
        EXPECT_EQ(run.out, c.output) << c.what;
        EXPECT_EQ(run.left, c.left) << c.what;
    }
}

// Refuses every character, like a full disk.
class refusing_buffer : public std::streambuf {
protected:
    // No put area is set, so each character written lands here, and the eof returned makes the
    // ostream set badbit.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(Dialogue, AFailedWriteIsToldOnceAndReadsGoOn)
{
    refusing_buffer refusing;
    std::ostream out(&refusing);
    std::istringstream in("1\n0\n2\n7\nleft");
    std::ostringstream notes;
    in.tie(&out);
    run_dialogue(in, {.out = out, .notes = notes});
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(notes.str(), "normal_area: cannot write to standard output\n")
        << "in memory, the system's reason is not known";
    // The reads took 1, 0, 2 and then 7 at the final wait, so the rest starts at the newline after
    // 7.
    EXPECT_EQ(left_in(in), "\nleft");
}

// Prompts, result and notes on one screen, as at a terminal: a note comes
// after the result it explains, on a line of its own.
TEST(Dialogue, ANoteFollowsTheResultItExplains)
{
    struct order_case {
        const char* input;
        const char* after_prompts;
        const char* what;
    };
    // Input order is upper, lower, step: the first case has lower 1.96 above upper -1.96.
    const order_case cases[] = {
        {"-1.96 1.96 0.01\n\n",
         "0\nnormal_area: 0: lower bound 1.96 is above upper bound -1.96; upper comes first\n",
         "bounds out of order"},
        {"1 0 0\n\n", "nan\nnormal_area: nan: step 0 never moves from lower bound 0 towards 1\n",
         "a step that never moves"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream screen;
        in.tie(&screen);
        run_dialogue(in, {.out = screen, .notes = screen});
        // Input is not echoed into the stream, so the result follows the last prompt directly.
        EXPECT_EQ(screen.str(), prompts + c.after_prompts) << c.what;
    }
}

}  // namespace

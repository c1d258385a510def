/*
 * Runs the dialogue in memory, first over the shared cases, comparing output and unread input,
 * then with an output that fails.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>

#include "dialogue.hpp"
#include "dialogue_cases.hpp"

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
    // No buffer is set, so each character comes here, and eof makes the stream bad.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(Dialogue, AFailedWriteIsToldOnceAndReadsGoOn)
{
    refusing_buffer refusing;
    std::ostream out(&refusing);
    std::istringstream in("1\n0\n2\n7\nleft");
    std::ostringstream notes;
    in.tie(&out);
    run_dialogue(in, out, notes);
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(notes.str(), "normal_area: cannot write to standard output\n")
        << "in memory, the system's reason is not known";
    // Reading went on to the 7 and stopped before its newline.
    EXPECT_EQ(left_in(in), "\nleft");
}

}  // namespace

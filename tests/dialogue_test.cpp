#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>

#include "dialogue.hpp"
#include "dialogue_cases.hpp"

namespace {

std::string left_in(std::istream& in)
{
    in.clear();
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Dialogue, InMemory)
{
    for (const auto& c : dialogue_cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        std::ostringstream notes;
        in.tie(&out);
        run_dialogue(in, out, notes);
        EXPECT_EQ(out.str(), c.output) << c.what;
        EXPECT_EQ(left_in(in), c.left) << c.what;
    }
}

// Refuses every character, like a full disk.
class refusing_buffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(Dialogue, AFailedWriteIsNotReportedAndReadsGoOn)
{
    refusing_buffer refusing;
    std::ostream out(&refusing);
    std::istringstream in("1\n0\n2\n7\nleft");
    std::ostringstream notes;
    in.tie(&out);
    run_dialogue(in, out, notes);
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(left_in(in), "\nleft");
}

}  // namespace

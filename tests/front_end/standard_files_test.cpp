// The program's own buffers of standard input and output, on a pipe: what
// they keep of the lines received, and every byte written, however much
// comes between two flushes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include "front_end/standard_files.hpp"
#include "support/run_program.hpp"

namespace {

std::string lines_of(std::size_t count, const std::string& line)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += line;
    }
    return text;
}

// The line ends counted over every read, the buffer's 8 KiB refilled
// included, and whether the input stopped in mid-line.
TEST(StandardFiles, TheInputKeepsHowManyLinesEndedAndWhetherTheLastDid)
{
    struct input_case {
        const char* what;
        std::string input;
        std::uint64_t line_ends;
        bool in_line;
    };
    const input_case cases[] = {
        {"nothing", "", 0, false},
        {"two whole lines", "3.25 -4\n0.001\n", 2, false},
        {"a last line without its end", "3.25 -4\n0.001", 1, true},
        {"three buffers' worth", lines_of(12000, "1\n"), 12000, false},
    };
    for (const input_case& c : cases) {
        int in[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        std::thread writer([&] {
            write_all_to(in[1], c.input);
            close(in[1]);
        });
        input_record record;
        descriptor_input buffer(in[0], record);
        std::istream stream(&buffer);
        const std::string read{std::istreambuf_iterator<char>(stream),
                               std::istreambuf_iterator<char>()};
        writer.join();
        close(in[0]);
        EXPECT_EQ(read, c.input) << c.what;
        EXPECT_EQ(record.line_ends, c.line_ends) << c.what;
        EXPECT_EQ(record.in_line, c.in_line) << c.what;
        EXPECT_EQ(record.error, 0) << c.what;
    }
}

// Up to the buffer's 8 KiB and past it, with no flush between: every byte
// reaches the file, in order, the one that found the buffer full too.
TEST(StandardFiles, TheOutputWritesEveryByteWhateverTheBufferHolds)
{
    struct output_case {
        const char* what;
        std::string text;
    };
    const output_case cases[] = {
        {"less than the buffer", "0.341345\n"},
        {"the buffer's size exactly", std::string(8192, 'x')},
        {"one byte more", std::string(8192, 'x') + "y"},
        {"lines past two buffers", lines_of(3000, "0.950581\n")},
    };
    for (const output_case& c : cases) {
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        std::string received;
        std::thread reader([&] { received = read_to_end(out[0]); });
        output_record record;
        {
            descriptor_output buffer(out[1], record);
            std::ostream stream(&buffer);
            for (const char ch : c.text) {
                stream.put(ch);
            }
            stream << "|" << c.text;
        }
        close(out[1]);
        reader.join();
        close(out[0]);
        EXPECT_EQ(received, c.text + "|" + c.text) << c.what;
        EXPECT_EQ(record.error, 0) << c.what;
    }
}

}  // namespace

// A march whose result cannot be written is not run: with standard output
// already failed, a march that would take minutes ends at once, and the final
// read still waits for its line. A full disk says so; a reader that has gone
// is silent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/dialogue_cases.hpp"
#include "support/run_program.hpp"

namespace {

// 7.25e10 trapezoids: many minutes on one core, far beyond the timeout.
const std::string long_march = "3.25 -4 1e-10\n";

enum class dead_output {
    full_device,
    closed_pipe,
    reader_leaves_after_first_prompt,
    reader_leaves_during_the_march,
};

TEST(SkippedMarch, FailedOutputSkipsTheMarchButNotTheFinalRead)
{
    for (const dead_output kind : {dead_output::full_device, dead_output::closed_pipe,
                                   dead_output::reader_leaves_after_first_prompt,
                                   dead_output::reader_leaves_during_the_march}) {
        int input[2];
        int output[2];
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
        if (kind == dead_output::full_device) {
            close(output[1]);
            output[1] = open("/dev/full", O_WRONLY | O_CLOEXEC);
            ASSERT_GE(output[1], 0);
        }
        if (kind == dead_output::closed_pipe) {
            close(output[0]);
        }
        // Types the values, then holds the input open for a while: the
        // program must still be waiting in its final read when it closes.
        std::atomic<bool> input_closed = false;
        std::thread user([&] {
            if (kind == dead_output::reader_leaves_after_first_prompt) {
                const std::string first = "Enter upper bounds: ";
                std::string seen(first.size(), '\0');
                EXPECT_EQ(read(output[0], seen.data(), seen.size()),
                          static_cast<ssize_t>(seen.size()));
                EXPECT_EQ(seen, first);
                close(output[0]);
            }
            write_all_to(input[1], long_march);
            if (kind == dead_output::reader_leaves_during_the_march) {
                // Every prompt read, then gone while the march runs: it is
                // given up, since its result would have no reader.
                std::string seen(prompts.size(), '\0');
                std::size_t got = 0;
                while (got < seen.size()) {
                    const ssize_t n = read(output[0], seen.data() + got, seen.size() - got);
                    if (n <= 0) {
                        break;
                    }
                    got += static_cast<std::size_t>(n);
                }
                EXPECT_EQ(seen, prompts);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                close(output[0]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            input_closed = true;
            close(input[1]);
        });
        program_run run;
        run.stdin_fd = input[0];
        run.stdout_fd = output[1];
        const program_result r = run_program(run);
        EXPECT_TRUE(input_closed) << static_cast<int>(kind) << ": the final read did not wait";
        user.join();
        close(input[0]);
        close(output[1]);
        EXPECT_FALSE(r.timed_out) << static_cast<int>(kind) << ": the march was run";
        EXPECT_EQ(r.status, 0) << static_cast<int>(kind);
        // The system's reason for a full disk; a reader that has gone is no news.
        const std::string note =
            kind == dead_output::full_device
                ? "normal_area: cannot write to standard output: " + std::string(strerror(ENOSPC)) +
                      "\n"
                : "";
        EXPECT_EQ(r.err, note) << static_cast<int>(kind);
    }
}

}  // namespace

// The built executable with real pipes: exact bytes out, exit status, timing
// of prompts against input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/dialogue_cases.hpp"
#include "support/run_program.hpp"
#include "support/sanitizers.hpp"

namespace {

struct child {
    pid_t pid = -1;
    int in = -1;   // the child's standard input, for writing
    int out = -1;  // its standard output, for reading
};

// Starts the program with the given standard output, or a pipe to read when -1.
child start(int stdout_fd = -1)
{
    signal(SIGPIPE, SIG_IGN);  // a write to a program that has ended fails instead
    int to_child[2];
    int from_child[2];
    EXPECT_EQ(pipe(to_child), 0);
    EXPECT_EQ(pipe(from_child), 0);
    const program_command command;
    const pid_t pid = fork_checked();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);  // do not inherit the test's own setting
        dup2(to_child[0], 0);
        dup2(stdout_fd >= 0 ? stdout_fd : from_child[1], 1);
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) {
            close(fd);
        }
        command.exec();
    }
    close(to_child[0]);
    close(from_child[1]);
    return {pid, to_child[1], from_child[0]};
}

// Reads until `expected` has arrived, the pipe closes, or the time is up.
std::string read_until(int fd, const std::string& expected, int timeout_ms = 10000)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < expected.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

std::string read_all(int fd) { return read_until(fd, std::string(1 << 20, '?'), 60000); }

int exit_status(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool still_running(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

TEST(EndToEnd, WholeDialoguesThroughPipes)
{
    for (const auto& c : dialogue_cases) {
        const child program = start();
        std::thread feeder([&] {
            write_all_to(program.in, c.input);
            close(program.in);
        });
        const std::string output = read_all(program.out);
        feeder.join();
        close(program.out);
        EXPECT_EQ(output, c.output) << c.what;
        EXPECT_EQ(exit_status(program.pid), 0) << c.what;
    }
}

TEST(EndToEnd, EachPromptIsVisibleBeforeInputAndTheResultWaitsForANonBlankLine)
{
    const child program = start();
    EXPECT_EQ(read_until(program.out, "Enter upper bounds: "), "Enter upper bounds: ");
    write_all_to(program.in, "1\n");
    EXPECT_EQ(read_until(program.out, "Enter lower bounds: "), "Enter lower bounds: ");
    write_all_to(program.in, "0\n");
    EXPECT_EQ(read_until(program.out, "Enter step size: "), "Enter step size: ");
    write_all_to(program.in, "2\n");
    EXPECT_EQ(read_until(program.out, "0.452933\n"), "0.452933\n");

    write_all_to(program.in, "\n   \n\t\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(still_running(program.pid)) << "blank lines must not end the wait";

    write_all_to(program.in, "ok\n");
    EXPECT_EQ(read_all(program.out), "") << "nothing after the result line";
    EXPECT_EQ(exit_status(program.pid), 0);
    close(program.in);
    close(program.out);
}

// A field of a running process's status, such as its peak resident memory
// in kB (VmHWM) or its threads.
long status_field(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

long peak_kilobytes(pid_t pid) { return status_field(pid, "VmHWM"); }

TEST(EndToEnd, AMarchOnEveryCpuLeavesOneThreadAtTheFinalRead)
{
    if (under_thread_sanitizer || under_emulation) {
        GTEST_SKIP() << "ThreadSanitizer, or qemu-user, keeps a thread of its own";
    }
    // 725,000 trapezoids: shared among the CPUs there are.
    const child program = start();
    write_all_to(program.in, "3.25\n-4\n1e-5\n");
    EXPECT_EQ(read_until(program.out, prompts + "0.999392\n"), prompts + "0.999392\n");
    EXPECT_EQ(status_field(program.pid, "Threads"), 1);
    write_all_to(program.in, "done\n");
    close(program.in);
    close(program.out);
    EXPECT_EQ(exit_status(program.pid), 0);
}

struct huge_input {
    std::string before;
    std::string piece;  // repeated in blocks of 64 KiB, to at most 100 MB
    std::string after;
    std::string output;
    const char* what;
};

// Feeds the input, and measures the peak while the program waits for its final
// line, after all of it has been written.
long peak_while_waiting(const huge_input& c)
{
    const child program = start();
    std::thread feeder([&] {
        write_all_to(program.in, c.before);
        std::string block;
        while (!c.piece.empty() && block.size() < (1 << 16)) {
            block += c.piece;
        }
        for (std::size_t written = 0; !block.empty() && written + block.size() <= 100'000'000;
             written += block.size()) {
            write_all_to(program.in, block);
        }
        write_all_to(program.in, c.after);
    });
    EXPECT_EQ(read_until(program.out, c.output, 120000), c.output) << c.what;
    feeder.join();
    const long peak = peak_kilobytes(program.pid);
    write_all_to(program.in, "done\n");
    close(program.in);
    close(program.out);
    EXPECT_EQ(exit_status(program.pid), 0) << c.what;
    return peak;
}

TEST(EndToEnd, MemoryDoesNotGrowWithTheInput)
{
    if (under_thread_sanitizer) {
        GTEST_SKIP() << "ThreadSanitizer's shadow grows with the memory touched";
    }
    const long baseline = peak_while_waiting({"1 0 1\n", "", "", prompts + "0.320457\n", "small"});
    ASSERT_GT(baseline, 0);
    const std::string digits = std::to_string(100'000'000 / 65536 * 65536);
    const huge_input cases[] = {
        {"1", "0", "e-" + digits + " 0 1\n", prompts + "0.320457\n", "100 MB of digits"},
        {"", " ", "1 0 1\n", prompts + "0.320457\n", "100 MB of white space before a number"},
        {"1 0 1\n", "\n", "", prompts + "0.320457\n", "100 MB of blank lines at the final read"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(peak_while_waiting(c), baseline + 1024) << c.what << "; baseline " << baseline;
    }
}

TEST(EndToEnd, OutputThatCannotBeWrittenStillExitsZero)
{
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const child to_full = start(full);
    close(full);
    write_all_to(to_full.in, "1\n0\n2\n7\n");
    close(to_full.in);
    close(to_full.out);
    EXPECT_EQ(exit_status(to_full.pid), 0) << "/dev/full";

    const child unread = start();
    close(unread.out);  // nobody reads: every write meets a closed pipe
    write_all_to(unread.in, "1\n0\n2\n7\n");
    close(unread.in);
    EXPECT_EQ(exit_status(unread.pid), 0) << "closed pipe";
}

// The state of a process (R, S, T...), or 'Z' once it has ended, reaped or not.
char process_state(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : 'Z';
}

// Until the program sleeps, waiting for its standard files, or has ended: the
// state it was then found in.
char waits_or_ends(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char state = process_state(pid);
    while (state != 'S' && state != 'Z' && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state = process_state(pid);
    }
    return state;
}

// Standard input or output whose file was opened non-blocking by whoever
// started the program (a pipe it shares with a program that set O_NONBLOCK):
// a read that finds no input yet, and a write that finds the pipe full,
// wait as on any other file, and the dialogue goes as ever, to the end of
// the input after a wait for it.
TEST(EndToEnd, NonBlockingStandardFilesAreWaitedFor)
{
    for (const bool input_side : {true, false}) {
        const char* what =
            input_side ? "an empty non-blocking input" : "a full non-blocking output";
        int in[2];
        int out[2];
        int err[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        const int nonblocking = input_side ? in[0] : out[1];
        ASSERT_EQ(fcntl(nonblocking, F_SETFL, fcntl(nonblocking, F_GETFL) | O_NONBLOCK), 0);
        std::string filler;
        if (!input_side) {
            // The least pipe there is, filled up before the program starts.
            fcntl(out[1], F_SETPIPE_SZ, 4096);
            const std::string block(4096, 'x');
            for (ssize_t n = 0; (n = write(out[1], block.data(), block.size())) > 0;) {
                filler.append(block, 0, static_cast<std::size_t>(n));
            }
        }
        const program_command command;
        const pid_t pid = fork_checked();
        if (pid == 0) {
            signal(SIGPIPE, SIG_DFL);
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            command.exec();
        }
        for (const int fd : {in[0], out[1], err[1]}) {
            close(fd);
        }
        std::string received;
        if (input_side) {
            received = read_until(out[0], "Enter upper bounds: ");
            EXPECT_EQ(waits_or_ends(pid), 'S') << what << ": the first read waits";
            write_all_to(in[1], "1 0 1\n");
            const std::string rest = prompts.substr(received.size()) + "0.320457\n";
            received += read_until(out[0], rest);
            EXPECT_EQ(waits_or_ends(pid), 'S') << what << ": the final read waits";
            // ...and then meets the end of the input.
        } else {
            EXPECT_EQ(waits_or_ends(pid), 'S') << what << ": the first prompt waits";
            write_all_to(in[1], "1 0 1\n7\n");
        }
        close(in[1]);
        received += read_all(out[0]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (process_state(pid) != 'Z' && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (process_state(pid) != 'Z') {
            ADD_FAILURE() << what << ": the program never ended";
            kill(pid, SIGKILL);
        }
        EXPECT_EQ(received, filler + prompts + "0.320457\n") << what;
        EXPECT_EQ(read_all(err[0]), "") << what;
        EXPECT_EQ(exit_status(pid), 0) << what;
        close(out[0]);
        close(err[0]);
    }
}

// Memory that runs out from the start, as under `ulimit -v`: from the least
// address space the program loads in, upwards, each run either does its
// work or says in one note that memory ran out, with status 1. None aborts.
TEST(EndToEnd, MemoryThatRunsOutIsOneNoteAndStatusOne)
{
    if (under_address_sanitizer || under_thread_sanitizer || under_emulation) {
        GTEST_SKIP() << "the sanitizer or the emulator takes address space of its own";
    }
    struct job {
        std::vector<std::string> arguments;
        std::string input;
        std::string output;  // when the job is done
    };
    const job jobs[] = {
        {{"1", "0", "0.1"}, "", "0.341143\n"},
        {{}, "1 0 0.1\n\n", prompts + "0.341143\n"},
        {{"--version"}, "", "normal_area " NORMAL_AREA_VERSION "\n"},
    };
    const auto run_in = [](const job& j, rlim_t bytes) {
        program_run run;
        run.arguments = j.arguments;
        run.input = j.input;
        run.in_child = [bytes] {
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        };
        return run_program(run);
    };
    // The least limit the loader can map the program and its libraries in.
    rlim_t fails = 1 << 20;
    rlim_t loads = 256 << 20;
    while (loads - fails > 4096) {
        const rlim_t middle = (fails + loads) / 2;
        (run_in(jobs[0], middle).status == 127 ? fails : loads) = middle;
    }
    int noted = 0;
    for (rlim_t bytes = loads; bytes < loads + (2 << 20); bytes += 16 << 10) {
        for (const auto& j : jobs) {
            const program_result r = run_in(j, bytes);
            const std::string what = std::to_string(bytes) + " bytes, " +
                                     (j.arguments.empty() ? "the dialogue" : j.arguments[0]);
            if (r.status == 1 && r.err == "normal_area: out of memory\n") {
                ++noted;
                EXPECT_TRUE(j.output.starts_with(r.out)) << what << ": " << r.out;
            } else if (r.status != 127) {  // 127: the loader could not map a library
                EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                EXPECT_TRUE(r.out.starts_with(j.output)) << what << ": " << r.out;
            }
        }
    }
    EXPECT_GT(noted, 0) << "no run from " << loads << " bytes on ran out of memory";
}

}  // namespace

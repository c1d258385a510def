// Runs the built executable as a user's shell would: arguments, standard input
// from a pipe (or a given descriptor), standard output and standard error each
// collected from a pipe of its own (or output sent to a given descriptor).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

struct program_run {
    std::vector<std::string> arguments;
    std::string input;          // written to a pipe, which is then closed
    int stdin_fd = -1;          // instead of the pipe, when not -1
    int stdout_fd = -1;         // instead of a pipe, when not -1: out stays empty
    int timeout_ms = 60000;     // then the program is killed
    long file_size_limit = -1;  // bytes a file may grow to (RLIMIT_FSIZE), when not -1

    // Called in the child just before exec, when set: to close a standard
    // file, or to set a limit.
    std::function<void()> in_child;
};

struct program_result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, 128 + signal, or -1 when killed for time
    bool timed_out = false;
};

// The command that runs the program, named normal_area (or another program
// of the build, under its own name): the executable itself, or in a cross
// build the emulator running it. Made before a fork, so that the child only
// calls exec.
class program_command {
public:
    explicit program_command(const std::vector<std::string>& arguments = {},
                             const std::filesystem::path& executable = NORMAL_AREA_EXECUTABLE,
                             const std::string& name = "normal_area")
    {
#if defined(NORMAL_AREA_EMULATOR)
        std::istringstream emulator(NORMAL_AREA_EMULATOR);
        for (std::string word; emulator >> word;) {
            words_.push_back(word);
        }
        words_.insert(words_.end(), {"-0", name, executable.string()});
        path_ = words_.front();
#else
        words_.push_back(name);
        path_ = executable.string();
#endif
        words_.insert(words_.end(), arguments.begin(), arguments.end());
        for (auto& word : words_) {
            argv_.push_back(word.data());
        }
        argv_.push_back(nullptr);
    }

    // The words as a shell would take them (none holds a space).
    std::string line() const
    {
        std::string text = path_;
        for (std::size_t i = 1; i < words_.size(); ++i) {
            text += " " + words_[i];
        }
        return text;
    }

    [[noreturn]] void exec() const
    {
        execv(path_.c_str(), argv_.data());
        _exit(127);
    }

    // With this environment instead of the test's (a null-ended array).
    [[noreturn]] void exec(char* const environment[]) const
    {
        execve(path_.c_str(), argv_.data(), environment);
        _exit(127);
    }

private:
    std::string path_;
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// Every process a test starts inherits its environment, this variable too:
// the test of what a killed test leaves running marks each run with it, and
// the screen tests hand it on into their windows' environment of their own.
inline constexpr const char* left_running_tag_name = "NORMAL_AREA_TEST_TAG";

// CPU time a process a test starts may use, and each one it starts in turn:
// a bound for a march that nothing else would end.
inline constexpr rlim_t cpu_seconds_bound = 300;

// fork(), or an end to the whole test run where it fails: a pid of -1 given
// on to kill() would signal every process there is. The child dies with the
// test, however the test ends: SIGKILL when the thread that forked it ends
// (each test forks from its own thread, which lives as long as it does), kept
// across exec, and an exit at once where the test has gone already. It and
// all it starts are bounded in CPU time.
inline pid_t fork_checked()
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::abort();
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        rlimit cpu{};
        getrlimit(RLIMIT_CPU, &cpu);
        if (cpu.rlim_cur == RLIM_INFINITY || cpu.rlim_cur > cpu_seconds_bound) {
            cpu.rlim_cur = cpu_seconds_bound;
            cpu.rlim_max = std::min(cpu.rlim_max, cpu_seconds_bound + 10);
            setrlimit(RLIMIT_CPU, &cpu);
        }
    }
    return pid;
}

inline void write_all_to(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;  // the program stopped reading: fine
        }
        done += static_cast<std::size_t>(n);
    }
}

// All that can be read from `fd` until its end (or an error); `fd` stays open.
inline std::string read_to_end(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

inline program_result run_program(const program_run& run)
{
    signal(SIGPIPE, SIG_IGN);  // a write to a program that has ended fails instead
    int to_child[2];
    int from_out[2];
    int from_err[2];
    if (pipe(to_child) != 0 || pipe(from_out) != 0 || pipe(from_err) != 0) {
        return {};
    }
    const program_command command(run.arguments);

    const pid_t pid = fork_checked();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);  // do not inherit the test's own setting
        if (run.file_size_limit >= 0) {
            // A write beyond the limit then fails with EFBIG instead of a signal.
            const rlimit limit{static_cast<rlim_t>(run.file_size_limit),
                               static_cast<rlim_t>(run.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
        }
        dup2(run.stdin_fd >= 0 ? run.stdin_fd : to_child[0], 0);
        dup2(run.stdout_fd >= 0 ? run.stdout_fd : from_out[1], 1);
        dup2(from_err[1], 2);
        for (int fd :
             {to_child[0], to_child[1], from_out[0], from_out[1], from_err[0], from_err[1]}) {
            close(fd);
        }
        if (run.in_child) {
            run.in_child();
        }
        command.exec();
    }
    close(to_child[0]);
    close(from_out[1]);
    close(from_err[1]);
    std::thread feeder([&] {
        write_all_to(to_child[1], run.input);
        close(to_child[1]);
    });

    program_result result;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(run.timeout_ms);
    pollfd fds[2] = {{from_out[0], POLLIN, 0}, {from_err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int open_pipes = 2; open_pipes > 0;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                fds[i].fd = -1;  // poll ignores it from now on
                --open_pipes;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    close(from_out[0]);
    close(from_err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    feeder.join();
    if (!result.timed_out) {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return result;
}

// The usual case: the arguments, and the input through a pipe.
inline program_result run_program(const std::string& input,
                                  const std::vector<std::string>& arguments = {})
{
    program_run run;
    run.arguments = arguments;
    run.input = input;
    return run_program(run);
}

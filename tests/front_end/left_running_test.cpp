// Nothing a test starts outlives it, however it ends: here a test of this
// program is run as a child, killed with SIGKILL at a chosen moment (as
// CTest's timeout or a CI runner kills), and then no process it started may
// be left. Its environment carries a mark of this run alone, which every
// process it starts inherits (tmux's windows are handed it too); the mark
// finds them in /proc.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.hpp"

namespace {

using std::chrono::milliseconds;

// What a file holds, or as much of it as could be read: a process of /proc
// may end while its files are read, and the read then fails with ESRCH.
std::string file_text(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    std::string text = read_to_end(fd);
    close(fd);
    return text;
}

struct marked_process {
    pid_t pid = -1;
    std::string command;  // its words, spaced
    char state = '?';     // R, S, T...
    long group = 0;       // its process group
    long foreground = 0;  // the foreground group of its terminal
    long cpu_ms = 0;      // of all its threads
};

// The processes whose environment holds the mark, zombies aside: those are
// dead, and their parent reaps them.
std::vector<marked_process> marked_processes(const std::string& mark)
{
    const std::string entry = std::string(left_running_tag_name) + "=" + mark;
    std::vector<marked_process> found;
    DIR* const proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* item = readdir(proc)) {
        const std::string name = item->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string environment = '\0' + file_text("/proc/" + name + "/environ") + '\0';
        if (environment.find('\0' + entry + '\0') == std::string::npos) {
            continue;
        }
        marked_process p;
        p.pid = std::stoi(name);
        p.command = file_text("/proc/" + name + "/cmdline");
        std::replace(p.command.begin(), p.command.end(), '\0', ' ');
        const std::string stat = file_text("/proc/" + name + "/stat");
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(end + 2));
        std::vector<std::string> f;
        for (std::string field; fields >> field;) {
            f.push_back(field);
        }
        if (f.size() < 13 || f[0] == "Z") {
            continue;
        }
        p.state = f[0][0];
        p.group = std::stol(f[2]);
        p.foreground = std::stol(f[5]);
        p.cpu_ms = (std::stol(f[11]) + std::stol(f[12])) * 1000 / sysconf(_SC_CLK_TCK);
        found.push_back(p);
    }
    closedir(proc);
    return found;
}

// The program under test, under its own name or behind the emulator.
bool is_the_program(const marked_process& p)
{
    return p.command.starts_with("normal_area ") ||
           p.command.find(std::string(" ") + NORMAL_AREA_EXECUTABLE + " ") != std::string::npos;
}

bool is_tmux_server(const marked_process& p)
{
    return p.command.starts_with("tmux ") && p.command.find(" -D ") != std::string::npos;
}

using moment_test = bool (*)(const marked_process&);

struct kill_case {
    const char* name;
    const char* what;
    const char* test;  // the test that is killed, a filter of this program's
    moment_test moment;
    bool whole_group;  // its process group killed, not the test alone
};

const kill_case kill_cases[] = {
    {"TmuxServerStarted", "a screen test, once its tmux server runs",
     "Cases/terminal_screen.*/CtrlC", is_tmux_server, false},
    {"ScreenProgramMarching", "a screen test, its program marching",
     "Cases/terminal_screen.*/CtrlC",
     [](const marked_process& p) { return is_the_program(p) && p.cpu_ms >= 200; }, false},
    {"ScreenProgramStoppedGroupKilled",
     "a screen test, its program stopped by Ctrl-Z; the test's whole process group killed",
     "Cases/terminal_screen.*/CtrlZThenFg",
     [](const marked_process& p) { return is_the_program(p) && p.state == 'T'; }, true},
    {"ScreenProgramInTheBackground",
     "a screen test, its program marching in the background after bg",
     "Cases/terminal_screen.*/CtrlZThenBg",
     [](const marked_process& p) {
         return is_the_program(p) && p.state != 'T' && p.foreground > 0 &&
                p.group != p.foreground && p.cpu_ms >= 200;
     },
     false},
    {"ProgramAtAPseudoTerminal", "a program marching at a pseudo-terminal",
     "TerminalMarch.AStoppedOutput*",
     [](const marked_process& p) { return is_the_program(p) && p.cpu_ms >= 200; }, false},
    {"ProgramThroughPipes", "a program marching through pipes",
     "LeftRunning.AProgramThatOutlastsItsTimeIsKilled",
     [](const marked_process& p) { return is_the_program(p) && p.cpu_ms >= 10; }, false},
};

// The bound of a program run through pipes, which the test itself keeps.
TEST(LeftRunning, AProgramThatOutlastsItsTimeIsKilled)
{
    program_run run;
    run.input = "3.25 -4 1e-10\n";  // hours
    run.timeout_ms = 2000;
    const program_result r = run_program(run);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.status, -1);
}

class left_running : public testing::TestWithParam<std::size_t> {};

TEST_P(left_running, NothingOutlivesAKilledTest)
{
    const kill_case& c = kill_cases[GetParam()];
    // A folder of the run's own for the test's temporary files too.
    std::string pattern = std::filesystem::temp_directory_path() / "normal_area_killed.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    // Under the mark of a run of the whole suite, where there is one.
    const char* const outer = std::getenv(left_running_tag_name);
    const std::string mark = (outer != nullptr ? std::string(outer) + "/" : std::string()) +
                             "killed-" + std::to_string(getpid()) + "-" +
                             std::to_string(GetParam());

    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        if (!std::string(*v).starts_with("TMPDIR=") &&
            !std::string(*v).starts_with(std::string(left_running_tag_name) + "=")) {
            variables.emplace_back(*v);
        }
    }
    variables.push_back("TMPDIR=" + folder);
    variables.push_back(std::string(left_running_tag_name) + "=" + mark);
    std::vector<char*> environment;
    environment.reserve(variables.size() + 1);
    for (auto& v : variables) {
        environment.push_back(v.data());
    }
    environment.push_back(nullptr);
    const program_command command({std::string("--gtest_filter=") + c.test},
                                  NORMAL_AREA_TEST_PROGRAM, NORMAL_AREA_TEST_PROGRAM);
    const std::string log = folder + "/log";
    const pid_t test = fork_checked();
    if (test == 0) {
        setpgid(0, 0);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        command.exec(environment.data());
    }
    setpgid(test, test);  // as the child does, whichever runs first

    // Until the moment comes, or the test ends without it.
    bool reached = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool ended = false;
    while (!reached && std::chrono::steady_clock::now() < deadline) {
        for (const marked_process& p : marked_processes(mark)) {
            reached = reached || c.moment(p);
        }
        if (!reached && waitpid(test, &status, WNOHANG) == test) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    if (!ended) {
        kill(c.whole_group ? -test : test, SIGKILL);
        waitpid(test, &status, 0);
    }

    // What it started has a few seconds to go: a hang-up takes its way.
    std::vector<marked_process> left;
    const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(left = marked_processes(mark)).empty() && std::chrono::steady_clock::now() < grace) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    std::string listed;
    for (const marked_process& p : left) {
        listed += "\n  " + std::to_string(p.pid) + " " + p.state + " " + p.command;
        kill(p.pid, SIGKILL);  // not to be left to the next test
    }
    EXPECT_TRUE(left.empty()) << c.what << ": left running" << listed;
    // Nor the folders its tmux servers had their sockets in.
    const auto screen_folders = [&folder] {
        std::string found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().filename().string().starts_with("normal_area_screen.")) {
                found += " " + entry.path().string();
            }
        }
        return found;
    };
    std::string folders;
    while (!(folders = screen_folders()).empty() && std::chrono::steady_clock::now() < grace) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_EQ(folders, "") << c.what << ": left behind";
    const std::string output = file_text(log);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!reached && output.find("[  SKIPPED ]") != std::string::npos) {
        GTEST_SKIP() << c.what << ": the test is skipped in this build";
    }
    EXPECT_TRUE(reached) << c.what << ": the moment never came; the test wrote:\n" << output;
}

INSTANTIATE_TEST_SUITE_P(Moments, left_running,
                         testing::Range(std::size_t{0}, std::size(kill_cases)),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                             return std::string(kill_cases[param.param].name);
                         });

}  // namespace

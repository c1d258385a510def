// The screen a user sees, in tmux: the progress line never outlives its
// place, and no key typed during the march moves it. Each run is made twice,
// in a shell with job control (or as the window's own command), once with a
// TERM that draws the line and once with TERM=dumb, which draws none; in both
// the terminal echoes nothing typed during the march. At the end the two
// screens, scrolled-off rows and cursor included, must be equal character for
// character. A march of hours is ended by the test, with a key or a signal,
// once the line is drawn (or, where it has no room, once the march has run
// long enough to have drawn it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.hpp"
#include "support/sanitizers.hpp"

namespace {

using std::chrono::milliseconds;

// 7.25e10 trapezoids: hours on the one CPU the test gives it.
const std::string endless_values = "3.25 -4 1e-10";

struct step {
    enum kind {
        type,      // the text, then Enter
        letters,   // the text alone
        keys,      // a tmux key name: C-c, C-z, C-backslash, BSpace
        wait_for,  // until the screen shows the text (`number` times, when more than once)
        // Until the progress line shows; without the line, until the march is
        // under way, the terminal's echo off.
        drawn,
        drawn_short,  // until it shows as the percentage alone
        drawn_full,   // until it shows in full
        erased,       // until it shows no more (with the line only)
        no_line,      // the screen shows no line now (with the line only)
        foreground,   // until the program runs, and has the terminal
        marched,      // until the program's own thread has run `number` ms more
        resize,       // to `number` columns
        send,         // signal `number` to the program
        echo_off,     // until the terminal echoes no typed key
        echo_on,      // until it echoes them again
    } what;
    std::string text{};
    int number = 0;
};

struct screen_case {
    const char* name;
    const char* what;
    int width;
    int height;
    bool full;  // the window filled first, so that the prompt is on the bottom row
    std::vector<step> steps;
    std::string command = "normal_area";  // typed at the shell's prompt
    // The command is the window's own, in a process group that no shell with
    // job control watches (orphaned): Ctrl-Z cannot stop it. It is ended by
    // a signal to the program alone, and `$` then stands for the prompt.
    bool own_window = false;
};

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A tmux server of the test's own, on a socket in a folder of its own. It is
// the test's child, in the foreground (-D), and so ends with the test however
// the test ends (fork_checked); the terminals of its windows then hang up,
// which ends what runs there. No client command starts a server of its own
// (-N). The server, and all it runs, are kept on the CPU the test is on.
class tmux_server {
public:
    tmux_server()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "normal_area_screen.XXXXXX");
        folder_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
        start_sweeper();
        socket_ = folder_ + "/socket";
        std::vector<std::string> words = {"tmux", "-S", socket_, "-f", "/dev/null", "-D"};
        std::vector<char*> argv = c_words(words);
        const int cpu = sched_getcpu();
        server_ = fork_checked();
        if (server_ == 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            const int nowhere = open("/dev/null", O_RDWR);
            for (int fd : {0, 1, 2}) {
                dup2(nowhere, fd);
            }
            execvp("tmux", argv.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!listening() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
    ~tmux_server()
    {
        run({"kill-server"});
        kill(server_, SIGKILL);  // gone already, unless it hangs
        int status = 0;
        waitpid(server_, &status, 0);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        if (sweeper_ > 0) {
            close(test_alive_);
            waitpid(sweeper_, &status, 0);
        }
    }
    tmux_server(const tmux_server&) = delete;
    tmux_server& operator=(const tmux_server&) = delete;

    const std::string& folder() const { return folder_; }

    // Runs `tmux ARGS` and returns what it wrote.
    std::string run(const std::vector<std::string>& args)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return "";
        }
        std::vector<std::string> words = {"tmux", "-N", "-S", socket_, "-f", "/dev/null"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv = c_words(words);
        const pid_t pid = fork_checked();
        if (pid == 0) {
            dup2(out[1], 1);
            execvp("tmux", argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string text = read_to_end(out[0]);
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return text;
    }

private:
    static std::vector<char*> c_words(std::vector<std::string>& words)
    {
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        return argv;
    }

    // The server takes connections on its socket.
    bool listening() const
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socket_.size() >= sizeof address.sun_path) {
            return false;
        }
        std::copy(socket_.begin(), socket_.end(), address.sun_path);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected =
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return connected;
    }

    // The folder, its socket too, removed however the test ends, SIGKILL
    // included: by a child that waits for the end of a pipe that only the
    // test holds, in a process group of its own, so that a kill of the
    // test's group does not reach it. Between fork and exec it calls only
    // what is safe in the child of a process with threads.
    void start_sweeper()
    {
        int ends[2];
        if (folder_.empty() || pipe2(ends, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> words = {"rm", "-rf", folder_};
        std::vector<char*> argv = c_words(words);
        sweeper_ = fork();
        if (sweeper_ == 0) {
            setpgid(0, 0);
            close(ends[1]);
            char byte = 0;
            while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
            }
            execvp("rm", argv.data());
            _exit(127);
        }
        close(ends[0]);
        test_alive_ = ends[1];
    }

    std::string folder_;
    std::string socket_;
    pid_t server_ = -1;
    pid_t sweeper_ = -1;
    int test_alive_ = -1;
};

std::vector<std::string> rows(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string last_row(const std::string& screen)
{
    const std::vector<std::string> lines = rows(screen);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!line->empty()) {
            return *line;
        }
    }
    return "";
}

// Fields of /proc/PID/stat after the command's name: state is [0], the
// process group [2], the terminal's foreground group [5], the CPU times [11]
// and [12].
std::vector<std::string> stat_fields(const std::string& path)
{
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    std::vector<std::string> fields;
    if (end != std::string::npos) {
        std::istringstream in(text.substr(end + 1));
        for (std::string field; in >> field;) {
            fields.push_back(field);
        }
    }
    return fields;
}

class screen_run {
public:
    screen_run(const screen_case& c, bool draws) : case_(c), draws_(draws) {}

    // Every step, then until the shell's prompt is back: the screen, with the
    // rows scrolled off it and the cursor's place.
    std::string screen()
    {
        const std::string folder = tmux_.folder();
        std::ofstream(folder + "/rc") << "PS1='$ '\nunset HISTFILE\nulimit -c 0\n";
#if defined(NORMAL_AREA_EMULATOR)
        // The program behind the emulator, under its own name.
        const std::string bin = folder + "/bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin + "/normal_area")
            << "#!/bin/sh\nexec " << program_command().line() << " \"$@\"\n";
        std::filesystem::permissions(bin + "/normal_area", std::filesystem::perms::owner_all);
#else
        const std::string bin = std::filesystem::path(NORMAL_AREA_EXECUTABLE).parent_path();
#endif
        std::vector<std::string> command = {
            "new-session",
            "-d",
            "-x",
            std::to_string(case_.width),
            "-y",
            std::to_string(case_.height),
            "env",
            "-i",
            "PATH=" + bin + ":/usr/bin:/bin",
            "HOME=" + folder,
            std::string("TERM=") + (draws_ ? "tmux-256color" : "dumb")};
        for (const char* name :
             {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", left_running_tag_name}) {
            if (const char* value = std::getenv(name)) {
                command.push_back(std::string(name) + "=" + value);
            }
        }
        if (case_.own_window) {
            command.insert(command.end(),
                           {"sh", "-c", case_.command + "; echo '$'; exec sleep 3600"});
            tmux_.run(command);
        } else {
            for (const char* word : {"bash", "--rcfile", "", "--noprofile", "--noediting", "-i"}) {
                command.emplace_back(*word != '\0' ? word : folder + "/rc");
            }
            tmux_.run(command);
            wait_until("the shell's prompt",
                       [&](const std::string& s) { return last_row(s) == "$"; });
            if (case_.full) {
                type("seq 100");
                wait_until("a full window",
                           [](const std::string& s) { return last_row(s) == "$"; });
            }
            type(case_.command);
        }
        if (case_.command == "normal_area") {
            wait_until("the first prompt", [](const std::string& s) {
                return s.find("Enter upper bounds:") != std::string::npos;
            });
        }
        for (const step& s : case_.steps) {
            take(s);
        }
        wait_until("the shell's prompt after the program",
                   [](const std::string& s) { return last_row(s) == "$"; });
        return tmux_.run({"capture-pane", "-p", "-S", "-"}) +
               tmux_.run({"display", "-p", "cursor at #{cursor_x},#{cursor_y}"});
    }

private:
    void type(const std::string& text)
    {
        tmux_.run({"send-keys", "-l", "--", text});
        tmux_.run({"send-keys", "Enter"});
    }

    template <typename Predicate>
    void wait_until(const char* what, Predicate holds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string screen;
        while (!holds(screen = tmux_.run({"capture-pane", "-p"}))) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << case_.what << ": no " << what << " on the screen:\n" << screen;
                return;
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
    }

    // Whether the window's terminal echoes typed keys now.
    bool echoes()
    {
        const std::string tty = last_row(tmux_.run({"display", "-p", "#{pane_tty}"}));
        const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios settings{};
        const bool known = fd >= 0 && tcgetattr(fd, &settings) == 0;
        close(fd);
        return known && (settings.c_lflag & ECHO) != 0;
    }

    void wait_for_echo(bool wanted)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (echoes() != wanted) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << case_.what << ": the terminal's echo never went "
                              << (wanted ? "on" : "off");
                return;
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
    }

    // The program: the shell's child.
    pid_t program()
    {
        const std::string shell = last_row(tmux_.run({"display", "-p", "#{pane_pid}"}));
        std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
        pid_t pid = -1;
        children >> pid;
        return pid;
    }

    template <typename Predicate>
    void wait_for_program(const char* what, Predicate holds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const pid_t pid = program();
            std::string path = "/proc/";
            path += std::to_string(pid);
            path += "/task/";
            path += std::to_string(pid);
            path += "/stat";
            if (pid > 0 && holds(stat_fields(path))) {
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << case_.what << ": the program never " << what;
                return;
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
    }

    void take(const step& s)
    {
        const auto has_line = [](const std::string& screen) {
            return screen.find('%') != std::string::npos;
        };
        switch (s.what) {
            case step::type:
                type(s.text);
                break;
            case step::letters:
                tmux_.run({"send-keys", "-l", "--", s.text});
                break;
            case step::keys:
                tmux_.run({"send-keys", s.text});
                break;
            case step::wait_for: {
                // The screen's rows come without their trailing blanks.
                const std::string text = s.text.substr(0, s.text.find_last_not_of(' ') + 1);
                wait_until(text.c_str(), [&](const std::string& screen) {
                    int seen = 0;
                    for (std::size_t at = 0; (at = screen.find(text, at)) != std::string::npos;
                         at += text.size()) {
                        ++seen;
                    }
                    return seen >= std::max(s.number, 1);
                });
                break;
            }
            case step::echo_off:
            case step::echo_on:
                wait_for_echo(s.what == step::echo_on);
                break;
            case step::drawn:
                if (!draws_) {
                    wait_for_echo(false);
                } else {
                    wait_until("progress line", has_line);
                }
                break;
            case step::drawn_short:
                if (!draws_) {
                    wait_for_echo(false);
                } else {
                    wait_until("percentage alone", [](const std::string& screen) {
                        for (const std::string& row : rows(screen)) {
                            if (row.ends_with('%')) {
                                return true;
                            }
                        }
                        return false;
                    });
                }
                break;
            case step::drawn_full:
                if (!draws_) {
                    wait_for_echo(false);
                } else {
                    wait_until("line in full", [](const std::string& screen) {
                        return screen.find(" left") != std::string::npos;
                    });
                }
                break;
            case step::erased:
                if (draws_) {
                    wait_until("screen without the line",
                               [&](const std::string& screen) { return !has_line(screen); });
                }
                break;
            case step::foreground:
                wait_for_program("ran in the foreground", [](const std::vector<std::string>& f) {
                    return f.size() > 5 && f[0] != "T" && f[2] == f[5];
                });
                break;
            case step::marched: {
                // Its CPU time: at least as long has passed for it, and its
                // progress line has been due more than once meanwhile.
                const auto ran_ms = [](const std::vector<std::string>& f) {
                    return (std::stol(f[11]) + std::stol(f[12])) * 1000 / sysconf(_SC_CLK_TCK);
                };
                long from = -1;
                wait_for_program("ran long enough", [&](const std::vector<std::string>& f) {
                    if (f.size() <= 12) {
                        return false;
                    }
                    from = from < 0 ? ran_ms(f) : from;
                    return ran_ms(f) >= from + s.number;
                });
                break;
            }
            case step::no_line:
                if (draws_) {
                    const std::string screen = tmux_.run({"capture-pane", "-p"});
                    EXPECT_FALSE(has_line(screen)) << case_.what << ": a line where none fits:\n"
                                                   << screen;
                }
                break;
            case step::resize:
                tmux_.run({"resize-window", "-x", std::to_string(s.number)});
                break;
            case step::send:
                // Never kill(-1) or kill(0): every process, or the test's own.
                if (const pid_t pid = program(); pid > 0) {
                    kill(pid, s.number);
                } else {
                    ADD_FAILURE() << case_.what << ": no program to send signal " << s.number;
                }
                break;
        }
    }

    const screen_case& case_;
    bool draws_;
    tmux_server tmux_;
};

std::vector<step> after_one_line(std::initializer_list<step> rest)
{
    std::vector<step> steps = {{step::type, endless_values}, {step::wait_for, "Enter step size: "}};
    steps.insert(steps.end(), rest);
    return steps;
}

const screen_case screen_cases[] = {
    {"NoRoom", "40 columns, the values on one line: no room after the prompts", 40, 10, false,
     after_one_line({{step::marched, "", 1500}, {step::keys, "C-c"}})},
    {"PercentageAlone", "50 columns, the values on one line: the percentage alone", 50, 10, false,
     after_one_line({{step::drawn}, {step::keys, "C-c"}})},
    {"BottomRow",
     "a full 40-column window, a value a line: the line on the bottom row",
     40,
     8,
     true,
     {{step::type, "3.25"},
      {step::wait_for, "Enter lower bounds: "},
      {step::type, "-4"},
      {step::wait_for, "Enter step size: "},
      {step::type, "1e-10"},
      {step::drawn},
      {step::keys, "C-c"}}},
    {"BottomRowAfterPrompts",
     "a full 50-column window, the values on one line: the percentage on the bottom row", 50, 8,
     true, after_one_line({{step::drawn}, {step::keys, "C-c"}})},
    // tmux counts the cells a line once held as part of its row when it
    // rewraps it, so a width between the prompts and the end of the line
    // would show the row wrapped one row more: 30 columns wrap both alike.
    {"Resized", "resized from 100 to 30 columns and back during the march", 100, 10, false,
     after_one_line({{step::drawn_full},
                     {step::resize, "", 30},
                     {step::erased},
                     {step::marched, "", 600},
                     {step::no_line},
                     {step::resize, "", 100},
                     {step::drawn_full},
                     {step::keys, "C-c"}})},
    // Each time the window narrows, tmux wraps the end of the line drawn
    // after the prompts onto the row below, and joins it back when the
    // window widens. Cleared, that row would stay a row of its own, pushing
    // the screen up a row a time, until the line's row is in the history:
    // then the line stays there, and each later drawing leaves one more.
    {"ResizedBackAndForth", "narrowed from 80 to 40 columns and widened again, three times", 80, 24,
     false,
     after_one_line({{step::drawn_full},
                     {step::resize, "", 40},
                     {step::marched, "", 300},
                     {step::resize, "", 80},
                     {step::drawn_full},
                     {step::resize, "", 40},
                     {step::marched, "", 300},
                     {step::resize, "", 80},
                     {step::drawn_full},
                     {step::resize, "", 40},
                     {step::marched, "", 300},
                     {step::resize, "", 80},
                     {step::marched, "", 600},
                     {step::keys, "C-c"}})},
    {"CtrlC", "Ctrl-C", 80, 10, false, after_one_line({{step::drawn}, {step::keys, "C-c"}})},
    {"CtrlZThenFg", "Ctrl-Z, then fg: the echo back while stopped, off again after fg", 80, 12,
     false,
     after_one_line({{step::drawn},
                     {step::echo_off},
                     {step::keys, "C-z"},
                     {step::wait_for, "Stopped"},
                     {step::erased},
                     {step::echo_on},
                     {step::type, "fg"},
                     {step::foreground},
                     {step::echo_off},
                     {step::drawn},
                     {step::keys, "C-c"}})},
    {"CtrlZTwice", "Ctrl-Z, fg, and Ctrl-Z again while the line shows", 80, 14, false,
     after_one_line({{step::drawn},
                     {step::keys, "C-z"},
                     {step::wait_for, "Stopped"},
                     {step::type, "fg"},
                     {step::foreground},
                     {step::drawn},
                     {step::keys, "C-z"},
                     {step::wait_for, "Stopped", 2},
                     {step::erased},
                     {step::echo_on},
                     {step::type, "fg"},
                     {step::foreground},
                     {step::drawn},
                     {step::keys, "C-c"}})},
    {"CtrlZWhereItCannotStop",
     "Ctrl-Z in an orphaned process group, where the kernel discards it: the line stays where "
     "it fits, the percentage alone at 50 columns",
     50, 10, false,
     after_one_line({{step::drawn_short},
                     {step::keys, "C-z"},
                     {step::marched, "", 600},
                     {step::drawn_short},
                     {step::echo_off},
                     {step::send, "", SIGTERM}}),
     "normal_area", true},
    {"CtrlZThenFgOnARowOfItsOwn",
     "Ctrl-Z at 40 columns, no room after the prompts; after fg the line has a row of its own", 40,
     12, false,
     after_one_line({{step::marched, "", 1500},
                     {step::keys, "C-z"},
                     {step::wait_for, "Stopped"},
                     {step::type, "fg"},
                     {step::foreground},
                     {step::drawn},
                     {step::keys, "C-c"}})},
    {"CtrlZThenBg", "Ctrl-Z, then bg: no line while the shell has the screen, and fg", 80, 12,
     false,
     after_one_line({{step::drawn},
                     {step::keys, "C-z"},
                     {step::wait_for, "Stopped"},
                     {step::type, "bg"},
                     {step::wait_for, "normal_area &"},
                     {step::marched, "", 600},
                     {step::no_line},
                     {step::echo_on},
                     {step::type, "fg"},
                     {step::foreground},
                     {step::drawn},
                     {step::keys, "C-c"}})},
    {"Arguments",
     "the values as arguments: the line on a row of its own",
     80,
     10,
     false,
     {{step::foreground}, {step::drawn}, {step::keys, "C-c"}},
     "normal_area 3.25 -4 1e-10"},
    {"Quit", "Ctrl-\\ (SIGQUIT)", 80, 10, false,
     after_one_line({{step::drawn}, {step::keys, "C-\\"}})},
    {"Terminated", "SIGTERM", 80, 10, false,
     after_one_line({{step::drawn}, {step::send, "", SIGTERM}})},
    {"HungUp", "SIGHUP", 80, 10, false, after_one_line({{step::drawn}, {step::send, "", SIGHUP}})},
    // Typed during the march, each would move the cursor off the line's place
    // if the terminal echoed it.
    {"KeysTyped",
     "letters and Enter, Backspace and Ctrl-U typed during the march after the prompts: nothing "
     "of them shows, and the line stays in place",
     80, 10, false,
     after_one_line({{step::drawn_full},
                     {step::echo_off},
                     {step::letters, "abc"},
                     {step::keys, "Enter"},
                     {step::letters, "de"},
                     {step::keys, "BSpace"},
                     {step::keys, "C-u"},
                     {step::letters, "fgh"},
                     {step::keys, "Enter"},
                     {step::marched, "", 600},
                     {step::drawn_full},
                     {step::keys, "C-c"}})},
    {"LettersThatWouldWrapTheLine",
     "37 letters typed on a 40-column row of the line's own, then Backspace: it never wraps",
     40,
     10,
     false,
     {{step::type, "3.25"},
      {step::wait_for, "Enter lower bounds: "},
      {step::type, "-4"},
      {step::wait_for, "Enter step size: "},
      {step::type, "1e-10"},
      {step::drawn_full},
      {step::letters, std::string(37, 'x')},
      {step::marched, "", 600},
      {step::keys, "BSpace"},
      {step::marched, "", 600},
      {step::drawn_full},
      {step::keys, "C-c"}}},
    {"KeysTypedAfterTheArguments",
     "the values as arguments, then letters and Enter",
     80,
     10,
     false,
     {{step::foreground},
      {step::drawn_full},
      {step::letters, "abc"},
      {step::keys, "Enter"},
      {step::marched, "", 600},
      {step::keys, "C-c"}},
     "normal_area 3.25 -4 1e-10"},
};

class terminal_screen : public testing::TestWithParam<std::size_t> {};

TEST_P(terminal_screen, EndsAsWithoutTheProgressLine)
{
    if (!have_tmux()) {
        GTEST_SKIP() << "tmux is missing (apt-get install tmux): the screen tests cannot run";
    }
    const screen_case& c = screen_cases[GetParam()];
    const std::string with_line = screen_run(c, true).screen();
    const std::string without = screen_run(c, false).screen();
    EXPECT_EQ(with_line, without) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, terminal_screen,
                         testing::Range(std::size_t{0}, std::size(screen_cases)),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                             return std::string(screen_cases[param.param].name);
                         });

}  // namespace

// The march of the built program at a pseudo-terminal, as a user meets it:
// its progress line drawn and erased, keys typed meanwhile, a terminal whose
// output is stopped, and every way out, after which the terminal's settings
// are as they were. The program is in a session of its own, whose process
// group no shell watches. A march of hours is ended by the test; one that must
// end by itself is held back until its line has shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/pseudo_terminal.hpp"
#include "support/run_program.hpp"
#include "support/sanitizers.hpp"

namespace {

using std::chrono::milliseconds;

const std::string erase = "\033[J";
const std::string clear_row = "\033[K";
const std::string prompts_typed_on_one_line = "Enter lower bounds: Enter step size: ";

// 7.25e10 trapezoids: hours on the one CPU the program is given.
const std::string endless_values = "3.25 -4 1e-10\n";

// The first drawing in full, as at 80 columns.
const std::string drawn_in_full = "left" + clear_row;

bool stopped(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    return end != std::string::npos && text.compare(end + 2, 1, "T") == 0;
}

// The state of the program's own thread: 'R' running, 'S' asleep, waiting...
char thread_state(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
}

// Once the program has read what was typed, and so begun its march, holds it
// back with SIGSTOP, which no handler sees: stopped for more than a second,
// so that on any machine its march has outlasted one, then let run a
// millisecond in twenty (up to eight while it writes nothing) until it does
// what `done` waits for. Returns with it
// stopped and all it wrote before taken; false when it ended first.
template <typename Done>
bool hold_back(terminal_program& program, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!all_typed_read(program) && receive(program, 1)) {
    }
    std::this_thread::sleep_for(milliseconds(2));
    kill(program.pid, SIGSTOP);
    std::this_thread::sleep_for(milliseconds(1100));
    int slice = 1;
    std::size_t seen = program.screen.size();
    for (;;) {
        while (!stopped(program.pid) && receive(program, 1)) {
        }
        for (std::size_t had = 0; had != program.screen.size();) {
            had = program.screen.size();
            if (!receive(program, 0)) {
                return false;
            }
        }
        if (done(program)) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // A millisecond at first; longer while nothing comes, as on a busy
        // machine a millisecond may pass before the program is run at all.
        kill(program.pid, SIGCONT);
        std::this_thread::sleep_for(milliseconds(slice));
        kill(program.pid, SIGSTOP);
        std::this_thread::sleep_for(milliseconds(19));
        slice = program.screen.size() == seen ? std::min(slice + 1, 8) : 1;
        seen = program.screen.size();
    }
}

// Lets the program that hold_back stopped run on a millisecond in twenty for
// `ms`, then stops it again, all it wrote taken; false once it has ended.
bool run_held_back(terminal_program& program, int ms)
{
    const auto until = std::chrono::steady_clock::now() + milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        kill(program.pid, SIGCONT);
        std::this_thread::sleep_for(milliseconds(1));
        kill(program.pid, SIGSTOP);
        if (!receive(program, 19)) {
            return false;
        }
    }
    while (!stopped(program.pid) && receive(program, 1)) {
    }
    return receive(program, 0);
}

// The bytes less every drawing (from the cursor saved to the cursor put back)
// and every erasing (the rest of the row or of the screen cleared).
std::string without_progress(std::string screen)
{
    const std::string save = "\0337";
    const std::string restore = "\0338";
    for (std::size_t at = 0; (at = screen.find(save, at)) != std::string::npos;) {
        const std::size_t end = screen.find(restore, at);
        screen.erase(at, end == std::string::npos ? std::string::npos : end + restore.size() - at);
    }
    for (const std::string& erasing : {erase, clear_row}) {
        for (std::size_t at = 0; (at = screen.find(erasing, at)) != std::string::npos;) {
            screen.erase(at, erasing.size());
        }
    }
    return screen;
}

// The values typed at the first prompt, then until the line shows in full.
void type_and_wait_for_the_line(terminal_program& program, const std::string& values)
{
    ASSERT_TRUE(receive_until(program, "Enter upper bounds: ")) << program.screen;
    write_all_to(program.master, values);
    ASSERT_TRUE(receive_until(program, drawn_in_full)) << program.screen;
}

// The values typed at the first prompt, then the march held back once its
// line shows in full; false where the program ended first.
bool type_and_hold_back_once_drawn(terminal_program& program, const std::string& values)
{
    if (!receive_until(program, "Enter upper bounds: ")) {
        return false;
    }
    write_all_to(program.master, values);
    return hold_back(program, [](const terminal_program& p) {
        return p.screen.find(drawn_in_full) != std::string::npos;
    });
}

// 7.25e7 trapezoids: a second or so on one CPU, held back.
const std::string second_long_values = "3.25 -4 1e-7\n";

// The terminal's output stopped and started again.
const std::string ctrl_s = "\x13";
const std::string ctrl_q = "\x11";

constexpr tcflag_t echoes = ECHO | ECHONL;

TEST(TerminalMarch, ALongMarchShowsItsLineAndALineTypedMeanwhileAnswersTheFinalRead)
{
    terminal_program program = start_at_a_terminal();
    ASSERT_GE(program.master, 0);
    const tcflag_t before = local_modes(program);
    // Held back until the line shows, so that the keys come during the
    // march: long enough that a busy machine's late SIGSTOP still finds it.
    ASSERT_TRUE(type_and_hold_back_once_drawn(program, second_long_values)) << program.screen;
    EXPECT_EQ(local_modes(program) & echoes, 0U) << "no echo during the march";
    write_all_to(program.master, "typed\n");
    kill(program.pid, SIGCONT);
    EXPECT_EQ(end_status(program, 120000), 0)
        << "the line typed during the march answers the final read";
    EXPECT_EQ(local_modes(program), before) << "the echo back as it was";
    const std::string& screen = program.screen;
    EXPECT_NE(screen.find("%, "), std::string::npos) << screen;
    EXPECT_TRUE(screen.ends_with(erase + "0.999392\r\n")) << "erased before the result";
    EXPECT_EQ(without_progress(screen),
              "Enter upper bounds: 3.25 -4 1e-7\r\n" + prompts_typed_on_one_line + "0.999392\r\n")
        << "nothing typed shows, and the rest is as without the line";
}

TEST(TerminalMarch, EveryWayOutOfTheMarchSetsTheEchoBack)
{
    struct way_out {
        const char* what;
        std::string typed;  // at the terminal, or else
        int signal;         // sent to the program
        int status;
        tcflag_t also_set = 0;  // in the local modes before the program starts
        bool erases = true;     // the line, before the end
    };
    const way_out ways[] = {
        {"Ctrl-C", "\x03", 0, 128 + SIGINT},
        {"Ctrl-\\", "\x1c", 0, 128 + SIGQUIT},
        {"SIGTERM", "", SIGTERM, 128 + SIGTERM},
        {"SIGHUP", "", SIGHUP, 128 + SIGHUP},
        {"SIGALRM, as each signal that ends a program by default", "", SIGALRM, 128 + SIGALRM},
        {"SIGPWR, the last of them", "", SIGPWR, 128 + SIGPWR},
        // Numbered at run time, and their default ends the program too.
        {"the first real-time signal", "", SIGRTMIN, 128 + SIGRTMIN},
        {"the last real-time signal", "", SIGRTMAX, 128 + SIGRTMAX},
        // The sanitizers handle SIGSEGV themselves, not SIGABRT.
        {"SIGABRT, as each signal of a crash (abort, an uncaught exception)", "", SIGABRT,
         128 + SIGABRT, 0, false},
        {"SIGTERM where the line ends echo alone (stty -echo echonl was) ", "", SIGTERM,
         128 + SIGTERM, ECHONL},
    };
    for (const way_out& way : ways) {
        if (under_emulation && way.signal >= SIGRTMIN) {
            continue;  // the emulator keeps real-time signals of its own
        }
        terminal_program program = start_at_a_terminal();
        ASSERT_GE(program.master, 0);
        termios settings{};
        tcgetattr(program.terminal, &settings);
        settings.c_lflag |= way.also_set;
        tcsetattr(program.terminal, TCSANOW, &settings);
        const tcflag_t before = local_modes(program);
        type_and_wait_for_the_line(program, endless_values);
        EXPECT_EQ(local_modes(program) & echoes, 0U) << way.what << ": no echo during the march";
        EXPECT_EQ(local_modes(program) & ~echoes, before & ~echoes)
            << way.what << ": the rest as it was";
        if (way.signal != 0) {
            kill(program.pid, way.signal);
        } else {
            write_all_to(program.master, way.typed);
        }
        EXPECT_EQ(end_status(program, 10000), way.status) << way.what;
        EXPECT_EQ(local_modes(program), before) << way.what << ": the echo back as it was";
        if (way.erases) {
            // After the last drawing (an emulator may tell of the signal after it).
            const std::size_t last_drawing = program.screen.rfind("\0338");
            EXPECT_NE(program.screen.find(erase, last_drawing), std::string::npos)
                << way.what << ": the line left drawn";
        }
    }
}

// `>&-`: standard output closed. The terminal opened again for the drawings
// takes a descriptor above the standard three, so that the look for a
// reader finds none at standard output, and the march ends at its first look
// with the note, not hours later.
TEST(TerminalMarch, WithStandardOutputClosedTheMarchEndsAtOnce)
{
    terminal_start how;
    how.arguments = {"3.25", "-4", "1e-10"};  // hours
    how.in_child = [] { close(STDOUT_FILENO); };
    terminal_program program = start_at_a_terminal(how);
    ASSERT_GE(program.master, 0);
    const tcflag_t before = local_modes_of_a_new_terminal();
    EXPECT_EQ(end_status(program, 20000), 1) << program.screen;
    EXPECT_NE(program.screen.find("cannot write to standard output"), std::string::npos)
        << program.screen;
    EXPECT_EQ(local_modes(program), before) << "the echo back as it was";
}

// Memory that runs out while the terminal is held ends nothing there: the
// program built to fail every allocation while the echo is off marches on
// without its line (whose text it cannot make) and without threads, and its
// result comes once the echo is back; never "out of memory" with the echo
// left off.
TEST(TerminalMarch, MemoryThatRunsOutDuringTheMarchLeavesTheEchoBack)
{
    struct scarce_case {
        const char* what;
        std::vector<std::string> arguments;
        std::string typed;
        std::string result;
    };
    const scarce_case cases[] = {
        {"values as arguments", {"3.25", "-4", "1e-7"}, "", "0.999392\r\n"},
        {"the dialogue", {}, "3.25 -4 1e-7\n", "0.999392\r\n"},
    };
    for (const scarce_case& c : cases) {
        terminal_start how;
        how.executable = NORMAL_AREA_SCARCE_MEMORY_EXECUTABLE;
        how.arguments = c.arguments;
        terminal_program program = start_at_a_terminal(how);
        ASSERT_GE(program.master, 0);
        const tcflag_t before = local_modes_of_a_new_terminal();
        if (!c.typed.empty()) {
            ASSERT_TRUE(receive_until(program, "Enter upper bounds: ")) << program.screen;
            write_all_to(program.master, c.typed);
        }
        ASSERT_TRUE(receive_until(program, c.result, 0, 120000)) << c.what << program.screen;
        if (!c.typed.empty()) {
            write_all_to(program.master, "done\n");
        }
        EXPECT_EQ(end_status(program), 0) << c.what << ": " << program.screen;
        EXPECT_EQ(program.screen.find("out of memory"), std::string::npos) << program.screen;
        EXPECT_EQ(local_modes(program), before) << c.what << ": the echo back as it was";
    }
}

// Ctrl-S at the terminal: what the program writes there waits. The march
// goes on, skipping the drawings due, and a signal still ends it at once.
TEST(TerminalMarch, AStoppedOutputHoldsNeitherTheMarchNorASignal)
{
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        terminal_program program = start_at_a_terminal();
        ASSERT_GE(program.master, 0);
        const tcflag_t before = local_modes(program);
        type_and_wait_for_the_line(program, endless_values);
        write_all_to(program.master, ctrl_s);
        // Its own thread marches while drawings fall due, and cannot be
        // sitting in a write.
        EXPECT_TRUE(marches_on(program, 600)) << "signal " << signal_number;
        kill(program.pid, signal_number);
        EXPECT_EQ(end_status(program, 10000), 128 + signal_number) << "signal " << signal_number;
        EXPECT_EQ(local_modes(program), before) << "signal " << signal_number;
    }
}

// A terminal that hangs up (its window closed) under a march that ignores
// SIGHUP (nohup): the drawings fail from then on and are dropped, never
// waited for, and the program goes on to its end, its result unwritten.
TEST(TerminalMarch, ATerminalThatHangsUpHoldsNoMarchThatIgnoresTheHangUp)
{
    terminal_start how;
    how.in_child = [] { signal(SIGHUP, SIG_IGN); };
    terminal_program program = start_at_a_terminal(how);
    ASSERT_GE(program.master, 0);
    ASSERT_TRUE(type_and_hold_back_once_drawn(program, second_long_values)) << program.screen;
    close(std::exchange(program.terminal, -1));
    close(std::exchange(program.master, -1));  // the hang-up
    kill(program.pid, SIGCONT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (waitpid(program.pid, &status, WNOHANG) != program.pid) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "held at its terminal";
        std::this_thread::sleep_for(milliseconds(10));
    }
    program.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    EXPECT_EQ(program.status, 0) << "the dialogue's status, whatever happened to its terminal";
}

// Two signals at once, as when the terminal hangs up while Ctrl-C is pressed:
// the kernel hands over the lower number first, and its handler, which no
// other signal cuts short, ends the program by it with the echo set back,
// whether a line is drawn (80 columns) or there is no room for one (40).
// Both are sent while the program is stopped, so that they wait together.
TEST(TerminalMarch, TwoSignalsAtOnceEndTheProgramByTheFirstWithTheEchoBack)
{
    for (const unsigned short columns : {std::uint16_t{80}, std::uint16_t{40}}) {
        terminal_start how;
        how.columns = columns;
        terminal_program program = start_at_a_terminal(how);
        ASSERT_GE(program.master, 0);
        const tcflag_t before = local_modes(program);
        ASSERT_TRUE(receive_until(program, "Enter upper bounds: ")) << program.screen;
        write_all_to(program.master, endless_values);
        // The echo goes off once the handlers are in place.
        while ((local_modes(program) & echoes) != 0 && receive(program, 20)) {
        }
        if (columns == 80) {
            ASSERT_TRUE(receive_until(program, drawn_in_full)) << program.screen;
        }
        kill(program.pid, SIGSTOP);
        while (!stopped(program.pid) && receive(program, 1)) {
        }
        kill(program.pid, SIGTERM);
        kill(program.pid, SIGINT);
        kill(program.pid, SIGCONT);
        // The kernel hands the lower signal over first; an emulator queues
        // both for the program in an order of its own.
        const int status = end_status(program, 10000);
        if (under_emulation) {
            EXPECT_TRUE(status == 128 + SIGINT || status == 128 + SIGTERM) << status;
        } else {
            EXPECT_EQ(status, 128 + SIGINT) << columns << " columns";
        }
        EXPECT_EQ(local_modes(program), before) << columns << " columns: the echo back";
    }
}

// The signals blocked on the program's own thread now, as ps shows them.
sigset_t blocked_signals(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    sigset_t set;
    sigemptyset(&set);
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("SigBlk:")) {
            const std::uint64_t bits = std::stoull(line.substr(7), nullptr, 16);
            for (int signal_number = 1; signal_number <= 64; ++signal_number) {
                if ((bits >> (signal_number - 1) & 1U) != 0) {
                    sigaddset(&set, signal_number);
                }
            }
        }
    }
    return set;
}

// A handler that came in the middle of a drawing would find the line half
// made (shown, but not yet said so: left on the screen by Ctrl-C). So the
// signals are held for the whole march and let in only for a moment between
// two drawings: the program stopped at any moment of its march is found
// holding them, but in that moment, which a few stops miss. The signals of a
// crash are never held.
TEST(TerminalMarch, TheMarchHoldsItsSignalsButForAMomentBetweenDrawings)
{
    if (under_emulation) {
        GTEST_SKIP() << "the emulator's own mask is what /proc shows";
    }
    terminal_program program = start_at_a_terminal();
    ASSERT_GE(program.master, 0);
    type_and_wait_for_the_line(program, endless_values);
    const int held[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT, SIGTTOU};
    // A fault's own signal, blocked, would end the program without its
    // handler, the echo left off.
    const int never_held[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
    bool found_holding = false;
    for (int stop = 0; stop < 50 && !found_holding; ++stop) {
        kill(program.pid, SIGSTOP);
        while (!stopped(program.pid) && receive(program, 1)) {
        }
        const sigset_t blocked = blocked_signals(program.pid);
        found_holding = std::all_of(std::begin(held), std::end(held),
                                    [&](int s) { return sigismember(&blocked, s) == 1; });
        for (const int s : never_held) {
            EXPECT_EQ(sigismember(&blocked, s), 0) << "signal " << s << " held";
        }
        kill(program.pid, SIGCONT);
        ASSERT_TRUE(marches_on(program, 20)) << program.screen;
    }
    EXPECT_TRUE(found_holding) << "every stop found a signal let in";
    kill(program.pid, SIGINT);
    EXPECT_EQ(end_status(program, 10000), 128 + SIGINT);
}

// A signal ignored when the march began (trap '' INT), or blocked then (a
// mask the program inherited), stays so: it ends nothing, and another does.
TEST(TerminalMarch, ASignalIgnoredOrBlockedWhenTheMarchBeganStaysSo)
{
    struct left_case {
        const char* what;
        bool ignores_interrupt;
        int blocked;  // at the start, when not 0
        int sent;
        int ends;
    };
    const left_case cases[] = {
        {"SIGINT ignored, as Ctrl-C", true, 0, SIGINT, SIGTERM},
        {"SIGTERM blocked", false, SIGTERM, SIGTERM, SIGINT},
    };
    for (const left_case& c : cases) {
        terminal_start how;
        how.ignores_interrupt = c.ignores_interrupt;
        const int blocked = c.blocked;
        how.in_child = [blocked] {
            if (blocked != 0) {
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, blocked);
                sigprocmask(SIG_BLOCK, &set, nullptr);
            }
        };
        terminal_program program = start_at_a_terminal(how);
        ASSERT_GE(program.master, 0);
        type_and_wait_for_the_line(program, endless_values);
        if (c.sent == SIGINT) {
            const char ctrl_c = '\x03';
            write_all_to(program.master, std::string(1, ctrl_c));
        } else {
            kill(program.pid, c.sent);
        }
        EXPECT_TRUE(marches_on(program, 600)) << c.what << ": it ended the march";
        kill(program.pid, c.ends);
        EXPECT_EQ(end_status(program, 10000), 128 + c.ends) << c.what;
    }
}

TEST(TerminalMarch, CtrlCAtTheFinalReadEndsTheProgram)
{
    terminal_program program = start_at_a_terminal();
    ASSERT_GE(program.master, 0);
    ASSERT_TRUE(receive_until(program, "Enter upper bounds: ")) << program.screen;
    write_all_to(program.master, "1 0 0.001\n");
    ASSERT_TRUE(receive_until(program, "0.341345\r\n")) << program.screen;
    const char ctrl_c = '\x03';
    write_all_to(program.master, std::string(1, ctrl_c));
    EXPECT_EQ(end_status(program, 10000), 128 + SIGINT) << "the signals as before the march";
}

// Standard error a pipe: no line, however long the march.
TEST(TerminalMarch, NoneWhereStandardErrorIsAPipe)
{
    int notes[2];
    ASSERT_EQ(pipe2(notes, O_CLOEXEC), 0);
    terminal_start how;
    how.stderr_fd = notes[1];
    terminal_program program = start_at_a_terminal(how);
    close(notes[1]);
    ASSERT_GE(program.master, 0);
    ASSERT_TRUE(receive_until(program, "Enter upper bounds: ")) << program.screen;
    write_all_to(program.master, "3.25 -4 1e-6\n");
    // Held back for more than a second: a line would be due at its next look.
    EXPECT_TRUE(hold_back(program, [](const terminal_program&) { return true; }));
    kill(program.pid, SIGCONT);
    ASSERT_TRUE(receive_until(program, "0.999392\r\n", 0, 120000)) << program.screen;
    write_all_to(program.master, "done\n");
    EXPECT_EQ(end_status(program), 0);
    const std::string written = read_to_end(notes[0]);
    close(notes[0]);
    EXPECT_EQ(written, "") << "nothing on standard error";
    EXPECT_EQ(program.screen, "Enter upper bounds: 3.25 -4 1e-6\r\n" + prompts_typed_on_one_line +
                                  "0.999392\r\n"
                                  "done\r\n");
}

// How many of the program's descriptors are open on its terminal.
int descriptors_on_the_terminal(const terminal_program& program)
{
    const std::filesystem::path terminal = ptsname(program.master);
    std::error_code error;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             "/proc/" + std::to_string(program.pid) + "/fd", error)) {
        count += std::filesystem::read_symlink(entry.path(), error) == terminal ? 1 : 0;
    }
    return count;
}

// The terminal as it was after the march, its own descriptor for the
// drawings closed too, and the result on the screen until the user answers;
// where TERM says the terminal takes no cursor controls too, whose march
// draws nothing but still turns the echo off.
TEST(TerminalMarch, AShortMarchShowsNone)
{
    for (const char* term : {"xterm", "dumb"}) {
        terminal_start how;
        how.in_child = [term] { setenv("TERM", term, 1); };
        terminal_program program = start_at_a_terminal(how);
        ASSERT_GE(program.master, 0);
        ASSERT_TRUE(receive_until(program, "Enter upper bounds: ")) << program.screen;
        EXPECT_EQ(descriptors_on_the_terminal(program), 3)
            << term << ": standard input, output and error";
        write_all_to(program.master, "1 0 0.001\n");
        ASSERT_TRUE(receive_until(program, "0.341345\r\n")) << program.screen;
        while (thread_state(program.pid) != 'S' && receive(program, 1)) {
        }
        EXPECT_EQ(program.status, -1) << term << ": the final read waits for an answer";
        EXPECT_EQ(descriptors_on_the_terminal(program), 3) << term << ": none left open";
        write_all_to(program.master, "done\n");
        EXPECT_EQ(end_status(program), 0) << term;
        EXPECT_EQ(program.screen, "Enter upper bounds: 1 0 0.001\r\n" + prompts_typed_on_one_line +
                                      "0.341345\r\n"
                                      "done\r\n")
            << term << ": the line typed after the march echoes";
    }
}

// A calculation from the command line with standard input closed: the
// terminal reopened for the drawings takes a descriptor above the standard
// three, leaving standard input closed, and the line shows all the same.
TEST(TerminalMarch, ACalculationWithStandardInputClosedShowsItsLine)
{
    terminal_start how;
    how.arguments = {"3.25", "-4", "1e-10"};  // hours
    how.in_child = [] { close(STDIN_FILENO); };
    terminal_program program = start_at_a_terminal(how);
    ASSERT_GE(program.master, 0);
    EXPECT_TRUE(receive_until(program, drawn_in_full)) << program.screen;
    if (!under_emulation) {
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(program.pid) + "/fd/0"))
            << "the drawings took standard input's number";
    }
    kill(program.pid, SIGINT);
    EXPECT_EQ(end_status(program, 10000), 128 + SIGINT);
    EXPECT_TRUE(program.screen.ends_with(erase)) << "erased by Ctrl-C";
}

// ...and after the march the drawings' descriptor is closed: standard input is
// as closed as it was while the result waits for a full pipe to take it.
TEST(TerminalMarch, ACalculationWithStandardInputClosedLeavesItClosed)
{
    if (under_emulation) {
        GTEST_SKIP() << "the emulator opens descriptors of its own";
    }
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    // The least pipe there is, filled up before the program starts.
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    fcntl(out[1], F_SETFL, O_NONBLOCK);
    std::string filler;
    const std::string block(4096, 'x');
    for (ssize_t n = 0; (n = write(out[1], block.data(), block.size())) > 0;) {
        filler.append(block, 0, static_cast<std::size_t>(n));
    }
    fcntl(out[1], F_SETFL, 0);
    terminal_start how;
    how.arguments = {"1", "0", "0.001"};
    how.stdout_fd = out[1];
    how.in_child = [] { close(STDIN_FILENO); };
    terminal_program program = start_at_a_terminal(how);
    close(out[1]);
    ASSERT_GE(program.master, 0);
    // Its march over, it sleeps until the pipe takes the result.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (thread_state(program.pid) != 'S' && receive(program, 1) &&
           std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_EQ(thread_state(program.pid), 'S') << program.screen;
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(program.pid) + "/fd/0"));
    EXPECT_EQ(descriptors_on_the_terminal(program), 1) << "standard error alone";
    const std::string received = read_to_end(out[0]);
    close(out[0]);
    EXPECT_EQ(received, filler + "0.341345\n");
    EXPECT_EQ(end_status(program), 0);
}

// On 40 columns the values on one line leave no room after the prompts: the
// line is never drawn, and a resize or Ctrl-C then writes no erasing either.
TEST(TerminalMarch, SignalsWriteNothingWhereNoLineIsDrawn)
{
    terminal_start how;
    how.columns = 40;
    terminal_program program = start_at_a_terminal(how);
    ASSERT_GE(program.master, 0);
    ASSERT_TRUE(receive_until(program, "Enter upper bounds: ")) << program.screen;
    write_all_to(program.master, endless_values);
    ASSERT_TRUE(receive_until(program, "Enter step size: ")) << program.screen;
    // Long enough for the line to have been due several times.
    EXPECT_TRUE(marches_on(program, 1500));
    kill(program.pid, SIGWINCH);
    EXPECT_TRUE(marches_on(program, 600));
    kill(program.pid, SIGINT);
    EXPECT_EQ(end_status(program, 10000), 128 + SIGINT);
    EXPECT_EQ(program.screen, "Enter upper bounds: 3.25 -4 1e-10\r\n" + prompts_typed_on_one_line);
}

// The window narrowed to 40 columns under a line drawn after the prompts:
// the resize erases it (or, where SIGWINCH was ignored when the march began,
// the next drawing does), and as it fits no more, nothing more is written for
// it, however long the march goes on, nor when Ctrl-C ends it.
TEST(TerminalMarch, ALineErasedWhereItNoLongerFitsIsNotErasedAgain)
{
    for (const bool resize_ignored : {false, true}) {
        terminal_start how;
        how.in_child = [resize_ignored] {
            if (resize_ignored) {
                signal(SIGWINCH, SIG_IGN);
            }
        };
        terminal_program program = start_at_a_terminal(how);
        ASSERT_GE(program.master, 0);
        type_and_wait_for_the_line(program, endless_values);
        winsize size{};
        size.ws_col = 40;
        size.ws_row = 24;
        ioctl(program.master, TIOCSWINSZ, &size);  // SIGWINCH to the program
        // A drawing ends in the cursor put back; the erasure from the row
        // alone in the sequence that clears it.
        while (!program.screen.ends_with(clear_row) && receive(program, 20)) {
        }
        ASSERT_TRUE(program.screen.ends_with(clear_row)) << program.screen;
        const std::size_t erased = program.screen.size();
        EXPECT_TRUE(marches_on(program, 1000));
        kill(program.pid, SIGINT);
        EXPECT_EQ(end_status(program, 10000), 128 + SIGINT);
        EXPECT_EQ(program.screen.substr(erased), "") << "SIGWINCH ignored: " << resize_ignored;
    }
}

// Ctrl-S, then a window too narrow for the line: the drawing due meanwhile
// waits, unwritten, and so does the erasure that the narrower window calls
// for. After Ctrl-Q both go out, and the result comes after the erasure,
// never on what is left of the line.
TEST(TerminalMarch, ALineThatStoppedOutputHeldBackIsErasedBeforeTheResult)
{
    terminal_program program = start_at_a_terminal();
    ASSERT_GE(program.master, 0);
    ASSERT_TRUE(type_and_hold_back_once_drawn(program, second_long_values)) << program.screen;
    write_all_to(program.master, ctrl_s);
    // Long enough for a drawing to fall due and wait.
    ASSERT_TRUE(run_held_back(program, 600)) << program.screen;
    winsize size{};
    size.ws_col = 40;
    size.ws_row = 24;
    ioctl(program.master, TIOCSWINSZ, &size);
    ASSERT_TRUE(run_held_back(program, 600)) << program.screen;
    write_all_to(program.master, ctrl_q);
    kill(program.pid, SIGCONT);
    const std::string result = "0.999392\r\n";
    ASSERT_TRUE(receive_until(program, result, 0, 120000)) << program.screen;
    write_all_to(program.master, "done\n");
    EXPECT_EQ(end_status(program), 0);
    const std::size_t at = program.screen.find(result);
    EXPECT_EQ(program.screen.substr(at - erase.size(), erase.size()), erase) << program.screen;
    EXPECT_EQ(
        without_progress(program.screen),
        "Enter upper bounds: 3.25 -4 1e-7\r\n" + prompts_typed_on_one_line + result + "done\r\n");
}

// While the march's end waits for a stopped output (Ctrl-S) to take the
// erasure, the signals the march lets in come in, and those blocked when it
// began, sent meanwhile, stay blocked: after Ctrl-Q the result shows and the
// dialogue ends as ever, while Ctrl-C ends the program there and then.
TEST(TerminalMarch, WhileTheMarchsEndWaitsForTheTerminalOnlyTheSignalsItLetsInComeIn)
{
    for (const bool interrupted : {false, true}) {
        terminal_start how;
        how.in_child = [] {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGTERM);
            sigprocmask(SIG_BLOCK, &set, nullptr);
        };
        terminal_program program = start_at_a_terminal(how);
        ASSERT_GE(program.master, 0);
        const tcflag_t before = local_modes(program);
        ASSERT_TRUE(type_and_hold_back_once_drawn(program, second_long_values)) << program.screen;
        write_all_to(program.master, ctrl_s);
        kill(program.pid, SIGTERM);
        kill(program.pid, SIGCONT);
        // Its march over, it sleeps until the terminal takes what is left.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (thread_state(program.pid) != 'S' && receive(program, 1) &&
               std::chrono::steady_clock::now() < deadline) {
        }
        ASSERT_TRUE(receive(program, 200)) << "ended by the blocked SIGTERM: " << program.status;
        ASSERT_EQ(thread_state(program.pid), 'S') << program.screen;
        if (interrupted) {
            kill(program.pid, SIGINT);
            EXPECT_EQ(end_status(program, 10000), 128 + SIGINT) << "the output still stopped";
            EXPECT_EQ(local_modes(program), before) << "the echo back as it was";
            continue;
        }
        write_all_to(program.master, ctrl_q);
        const std::string result = "0.999392\r\n";
        ASSERT_TRUE(receive_until(program, result, 0, 60000)) << program.screen;
        write_all_to(program.master, "done\n");
        EXPECT_EQ(end_status(program), 0);
        // The drawing that waited went out first, then its erasure: the
        // result on a clean row, never over the start of the line.
        const std::size_t at = program.screen.find(result);
        EXPECT_EQ(program.screen.substr(at - erase.size(), erase.size()), erase) << program.screen;
        std::string expected = "Enter upper bounds: 3.25 -4 1e-7\r\n";
        expected += prompts_typed_on_one_line;
        expected += result;
        expected += "done\r\n";
        EXPECT_EQ(without_progress(program.screen), expected);
    }
}

// Under a shell with job control: Ctrl-S until a drawing waits, Ctrl-Z
// (before the output starts again), Ctrl-Q, then bg. The drawing that waited is dropped, as it
// would land wherever the shell has left the cursor, and the line counts as erased: from the
// background, where it has no room, the program writes nothing, not even an erasure, which would
// clear what is typed at the shell's prompt.
TEST(TerminalMarch, AfterCtrlZAndBgADrawingThatWaitedLeavesTheShellsRowAlone)
{
    if (under_emulation) {
        GTEST_SKIP() << "the shell would run behind the emulator";
    }
    if (access("/bin/bash", X_OK) != 0) {
        GTEST_SKIP() << "no bash for a shell with job control";
    }
    terminal_start how;
    how.executable = "/bin/bash";
    how.arguments = {"--norc", "--noprofile", "--noediting", "-i"};
    how.in_child = [] {
        setenv("PS1", "$ ", 1);
        unsetenv("HISTFILE");
    };
    terminal_program shell = start_at_a_terminal(how);
    ASSERT_GE(shell.master, 0);
    ASSERT_TRUE(receive_until(shell, "$ ")) << shell.screen;
    write_all_to(shell.master, std::string(NORMAL_AREA_EXECUTABLE) + " 3.25 -4 1e-10\n");
    ASSERT_TRUE(receive_until(shell, drawn_in_full)) << shell.screen;
    write_all_to(shell.master, ctrl_s);
    std::this_thread::sleep_for(milliseconds(700));  // drawings fall due, and one waits
    // Ctrl-Z as a signal: a typed one would start the output again.
    pid_t program = -1;
    std::ifstream("/proc/" + std::to_string(shell.pid) + "/task/" + std::to_string(shell.pid) +
                  "/children") >>
        program;
    ASSERT_GT(program, 0);
    kill(program, SIGTSTP);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stopped(program) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_TRUE(stopped(program));
    write_all_to(shell.master, ctrl_q);
    ASSERT_TRUE(receive_until(shell, "Stopped")) << shell.screen;
    ASSERT_TRUE(receive_until(shell, "$ ", shell.screen.find("Stopped"))) << shell.screen;
    const std::size_t before_bg = shell.screen.size();
    write_all_to(shell.master, "bg\n");
    ASSERT_TRUE(receive_until(shell, "&", before_bg)) << shell.screen;
    // Several drawings' time in the background.
    const auto until = std::chrono::steady_clock::now() + milliseconds(1000);
    while (std::chrono::steady_clock::now() < until && receive(shell, 20)) {
    }
    EXPECT_EQ(shell.screen.find('\033', before_bg), std::string::npos)
        << "written from the background: " << shell.screen.substr(before_bg);
    write_all_to(shell.master, "kill %1; wait; exit\n");
    EXPECT_GE(end_status(shell, 20000), 0) << shell.screen;
}

// Where /proc is missing (a chroot or a container without it), standard
// error's terminal is opened once more by its name: the line shows all the
// same. Where its name cannot be found either (no /dev/pts), there is no line,
// and the march goes on. /proc and /dev/pts are hidden in a mount namespace
// of the program's own, which root alone may make.
TEST(TerminalMarch, WithoutProcTheLineShowsAllTheSame)
{
    if (under_address_sanitizer || under_thread_sanitizer || under_emulation) {
        GTEST_SKIP() << "the sanitizer or the emulator needs /proc itself";
    }
    constexpr int no_namespace = 77;
    for (const bool without_names : {false, true}) {
        terminal_start how;
        how.in_child = [without_names] {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("none", "/proc", "tmpfs", 0, nullptr) != 0 ||
                (without_names && mount("none", "/dev/pts", "tmpfs", 0, nullptr) != 0)) {
                _exit(no_namespace);
            }
        };
        terminal_program program = start_at_a_terminal(how);
        ASSERT_GE(program.master, 0);
        if (!receive_until(program, "Enter upper bounds: ") && program.status == no_namespace) {
            GTEST_SKIP() << "no mount namespace could be made (as root alone)";
        }
        write_all_to(program.master, endless_values);
        if (without_names) {
            ASSERT_TRUE(receive_until(program, "Enter step size: ")) << program.screen;
            EXPECT_TRUE(marches_on(program, 1500));
            EXPECT_EQ(program.screen.find("left"), std::string::npos) << program.screen;
        } else {
            EXPECT_TRUE(receive_until(program, drawn_in_full)) << program.screen;
        }
        kill(program.pid, SIGINT);
        EXPECT_EQ(end_status(program, 10000), 128 + SIGINT) << "without names: " << without_names;
    }
}

}  // namespace

// The terminal of standard error for the time of a march: the progress line
// drawn there without ever waiting for it, the echo of standard input turned
// off where that is the same terminal, and the signals that would leave either
// behind.
//
// Drawing: through a descriptor of its own on the terminal, opened
// non-blocking, so that a terminal whose output is stopped (Ctrl-S) holds
// neither the march nor a signal that ends the program: a drawing the terminal
// does not take at once is skipped. The rest of one it took in part is
// written first, before anything else.
//
// Echo: keys typed during the march would move the cursor under the line, wrap
// it or leave a fragment of it. So the terminal's ECHO and ECHONL are cleared
// for the march while the program has the terminal in the foreground, and set
// back as they were on every way out but SIGKILL. Canonical mode stays: the
// kernel keeps what is typed, and a line typed meanwhile answers the next read.
//
// Signals: Ctrl-C (SIGINT), SIGTERM, SIGHUP, Ctrl-\ (SIGQUIT), the real-time
// signals and the others that end a program by default erase the line and set
// the echo back, then end the program by the signal's own default action, so
// its status is as without them; a crash (SIGSEGV, SIGABRT...) sets the echo
// back, and so does std::terminate (memory that ran out, say) before the
// handler it found goes on. Ctrl-Z
// (SIGTSTP) erases the line and sets the echo back, then stops the program;
// only when it really stopped and was continued is the line drawn afresh, at
// the start of a row, and the echo turned off again once the program has the
// terminal. In a process group that no shell watches (an orphaned one) the
// kernel discards the stop, and the line goes on where it was. A change of
// the window's size (SIGWINCH) erases the line, to be drawn again where it
// fits. A signal that was ignored or handled when the march began is left so.
//
// A handler calls async-signal-safe functions alone, on state that lock-free
// atomics publish. The signals are held for the whole march, on the calling
// thread and on every thread started meanwhile (the march's workers inherit
// the mask), and let in only between two drawings: no handler meets a drawing
// half made. SIGTTOU is held too, so that setting the echo back never stops
// the program.
//
// All of it is the state of the whole process, and is taken by one
// terminal_guard at a time: while one lives, another holds nothing.
#pragma once

#include <string_view>

// The terminal held for a march, from construction to destruction.
class terminal_guard {
public:
    // Holds the signals and installs the handlers, on the calling thread,
    // where the line is to be drawn on standard error's terminal (`draws`) or
    // where standard input is that terminal, whose echo then goes off; and
    // where no other guard holds the terminal now.
    explicit terminal_guard(bool draws);
    // The echo, the dispositions and the mask of before; a signal still held
    // comes in now.
    ~terminal_guard();
    terminal_guard(const terminal_guard&) = delete;
    terminal_guard& operator=(const terminal_guard&) = delete;

    // The handlers are in place. Where not, the rest does nothing.
    bool held() const { return held_; }
    // The line can be drawn, with draw_at_once.
    bool draws() const { return draws_; }

    // Lets the signals that came meanwhile in, here and now; then turns the
    // echo off again where the program has the terminal in the foreground
    // once more.
    void admit_signals() const;

    // Writes the bytes to the terminal if it takes them now. False: it took
    // none, and the screen is as before. After true, the line is on the
    // screen or not as `shown_after` says (a rest the terminal did not take
    // waits to be written).
    bool draw_at_once(std::string_view bytes, bool shown_after) const;

    // Waits, letting the signals in, until the terminal has taken every byte
    // drawn: before the result is written.
    void finish_drawing() const;

    // False once a handler has erased the line.
    bool line_still_shown() const;

    // True once after the program was stopped by Ctrl-Z and continued: the
    // shell has written meanwhile, and has left the cursor at the start of a
    // row.
    bool continued_after_stop() const;

private:
    bool held_ = false;
    bool draws_ = false;
};

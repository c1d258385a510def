// The signals that would leave a progress line behind on the terminal of
// standard error, for the time of a march that draws one. Ctrl-C (SIGINT),
// SIGTERM, SIGHUP and Ctrl-\ (SIGQUIT) erase the line, then end the program
// by the signal's own default action, so its status is as without the line;
// Ctrl-Z (SIGTSTP) erases it and stops the program, and after fg the line is
// drawn afresh; a change of the window's size (SIGWINCH) erases it, to be
// drawn again where it fits. A signal that was ignored or handled when the
// march began is left so.
//
// A handler writes the erase sequence with write(2) and nothing else, and only
// while the line is shown, which a lock-free atomic flag says. The signals are
// held for the whole march, on the calling thread and on every thread started
// meanwhile (the march's workers inherit the mask), and let in only between
// two drawings: no handler meets a drawing half written.
#pragma once

// Installs the handlers and holds the signals, on the calling thread.
void hold_terminal_signals();

// Lets the signals that came meanwhile in, here and now.
void admit_terminal_signals();

// The dispositions and the mask of before; a signal still held comes in now.
void release_terminal_signals();

// Says whether the line is on the screen, after the bytes that drew or erased
// it have been written.
void record_line_shown(bool shown);

// False once a handler has erased the line.
bool line_still_shown();

// True once after the program was stopped by Ctrl-Z and continued: the shell
// has written meanwhile, and has left the cursor at the start of a row.
bool continued_after_stop();

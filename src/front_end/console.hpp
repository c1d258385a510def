// What the program can learn of the files it talks through: whether one is a
// terminal that can show a progress line and how wide it is, whether two are
// the same terminal, and whether the reader of a pipe has gone.
#pragma once

bool is_terminal(int fd);

// A terminal that takes cursor controls: not one whose TERM says "dumb"
// (an editor's shell buffer), nor one without a TERM at all.
bool draws_on_terminal(int fd);

// The columns the terminal fd has for a progress line now: its width, or 0
// when the width is unknown or the program runs in the background there
// (after Ctrl-Z and bg the shell has the screen).
int progress_width(int fd);

// Both are terminals, and the same one: what is written to the one shows on
// the screen of the other.
bool same_terminal(int a, int b);

// The terminal fd echoes the lines typed on it, each with its line end, so
// that after a typed line the cursor stands at the start of a row.
bool echoes_typed_lines(int fd);

// Nobody is left to read what is written to fd: a pipe or socket whose other
// end has closed, a terminal that has hung up, or no file at all. Asks the
// system without waiting; a file or a terminal never goes.
bool reader_has_gone(int fd);

// What the program can learn of the files it talks through: whether one is a
// terminal that can show a progress line, and whether the reader of a pipe
// has gone.
#pragma once

bool is_terminal(int fd);

// A terminal that takes cursor controls: not one whose TERM says "dumb"
// (an editor's shell buffer), nor one without a TERM at all.
bool draws_on_terminal(int fd);

// Nobody is left to read what is written to fd: a pipe or socket whose other
// end has closed, a terminal that has hung up, or no file at all. Asks the
// system without waiting; a file or a terminal never goes.
bool reader_has_gone(int fd);

// Standard input and output through buffers of the program's own, read with
// read(2) and written with write(2), which keep what the program has to know
// of them: where the lines typed at a terminal ended, and the system's reason
// when a read or a write failed.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <streambuf>

struct input_record {
    std::uint64_t line_ends = 0;  // received so far
    bool in_line = false;         // the last byte received did not end a line
    int error = 0;                // errno of the read that failed; 0: none did
};

struct output_record {
    int error = 0;  // errno of the write that failed; 0: none did
};

// Where the program writes, by name: `out` takes the prompts and the result
// line, `notes` every note (standard output and standard error, or one screen
// for both).
struct program_streams {
    std::ostream& out;
    std::ostream& notes;
};

// Reads fd a buffer at a time: a terminal hands over one typed line per read.
// A read that fails throws, as the library's file buffer does, so that the
// stream turns bad; its errno is kept in the record.
class descriptor_input : public std::streambuf {
public:
    descriptor_input(int fd, input_record& record) : fd_(fd), record_(record) {}

protected:
    int_type underflow() override;

private:
    int fd_;
    input_record& record_;
    std::array<char, 8192> buffer_{};
};

// Writes fd when the buffer is full or flushed, and at the end. After a write
// fails, the stream is bad and nothing more is written; its errno is kept.
class descriptor_output : public std::streambuf {
public:
    descriptor_output(int fd, output_record& record);
    ~descriptor_output() override;
    descriptor_output(const descriptor_output&) = delete;
    descriptor_output& operator=(const descriptor_output&) = delete;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool written();

    int fd_;
    output_record& record_;
    std::array<char, 8192> buffer_{};
};

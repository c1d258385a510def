// The note for a value that was not read: in memory, where what is left in the
// input shows that quoting took nothing, and through the executable, where
// standard output must be exactly what it was before notes existed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>

#include "front_end/dialogue.hpp"
#include "support/dialogue_cases.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/run_program.hpp"

namespace {

const std::string all_keep =
    "; upper bound, lower bound and step size keep their starting values 3.25, -4 and 0.01\n";
const std::string lower_keeps =
    "; lower bound and step size keep their starting values -4 and 0.01\n";
const std::string step_keeps = "; the step size keeps its starting value 0.01\n";

struct note_case {
    std::string input;
    std::string result;  // the result line, after the three prompts
    std::string note;    // all of standard error
    std::string left;    // input the dialogue does not consume
    const char* what;
};

const std::string forty(40, 'a');
const std::string exponent_40 = "1e" + std::string(38, '9');
const std::string digits_5001 = "1" + std::string(5000, '0');

const note_case note_cases[] = {
    {"", "0.999392\n", "normal_area: the input ended before the upper bound" + all_keep, "",
     "end of input at once"},
    {" \n\t\n", "0.999392\n", "normal_area: the input ended before the upper bound" + all_keep, "",
     "blank lines, then the end"},
    {"two\n", "0.999392\n", "normal_area: the upper bound \"two\" is not a number" + all_keep,
     "two\n", "a word at the first prompt"},
    {"two three\nfour\n", "0.999392\n",
     "normal_area: the upper bound \"two\" is not a number" + all_keep, "two three\nfour\n",
     "the quote ends at white space, and the later failures say nothing"},
    {"inf\n", "0.999392\n", "normal_area: the upper bound \"inf\" is not a number" + all_keep,
     "inf\n", "no word for infinity"},
    {"-x\n", "0.999392\n", "normal_area: the upper bound \"-x\" is not a number" + all_keep, "x\n",
     "the sign the read took is quoted with what follows"},
    {"1,5\n", "0.841311\n", "normal_area: the lower bound \",5\" is not a number" + lower_keeps,
     ",5\n", "no digit grouping: the rest fails as the lower bound"},
    {"1 -.e5\n", "0.841311\n",
     "normal_area: the lower bound \"-.e5\" is not a number" + lower_keeps, "e5\n",
     "a sign and a point taken, the exponent left"},
    {"0x10\n", "0.499968\n", "normal_area: the lower bound \"x10\" is not a number" + lower_keeps,
     "x10\n", "0x10 reads as 0, then x10 fails"},
    {"1\n.", "0.841311\n", "normal_area: the lower bound \".\" is not a number" + lower_keeps, "",
     "a lone point at the end of input is text, not the end"},
    {"1\n0\n-", "0.341343\n", "normal_area: the step size \"-\" is not a number" + step_keeps, "",
     "a lone sign for the step"},
    {"1", "0.841311\n", "normal_area: the input ended before the lower bound" + lower_keeps, "",
     "a number that runs into the end: the next read says end of input"},
    {"1\n0\n", "0.341343\n", "normal_area: the input ended before the step size" + step_keeps, "",
     "the end of input before the step"},
    {"3.25 -4 1e5000\n", "0.999392\n",
     "normal_area: the step size \"1e5000\" is outside the extended range" + step_keeps, "\n",
     "a step that overflows"},
    {"-1e5000\n", "0.999392\n",
     "normal_area: the upper bound \"-1e5000\" is outside the extended range" + all_keep, "\n",
     "overflow on the negative side, quoted with its sign"},
    {"1 1e-5000 2\n", "0.841311\n",
     "normal_area: the lower bound \"1e-5000\" is outside the extended range" + lower_keeps, " 2\n",
     "non-zero but too small: out of range too"},
    {"1 0 1e5000", "0.341343\n",
     "normal_area: the step size \"1e5000\" is outside the extended range" + step_keeps, "",
     "out of range at the end of input: the reason is the range"},
    {forty + "\n", "0.999392\n",
     "normal_area: the upper bound \"" + forty + "\" is not a number" + all_keep, forty + "\n",
     "a word of 40 characters is quoted whole"},
    {forty + "b c\n", "0.999392\n",
     "normal_area: the upper bound \"" + forty + "...\" is not a number" + all_keep,
     forty + "b c\n", "one more and it is cut at 40, with an ellipsis"},
    {exponent_40 + "\n", "0.999392\n",
     "normal_area: the upper bound \"" + exponent_40 + "\" is outside the extended range" +
         all_keep,
     "\n", "a number of 40 characters is quoted whole"},
    {exponent_40 + "9\n", "0.999392\n",
     "normal_area: the upper bound \"" + exponent_40 + "...\" is outside the extended range" +
         all_keep,
     "\n", "one more and it is cut"},
    {digits_5001 + " 7\n", "0.999392\n",
     "normal_area: the upper bound \"" + digits_5001.substr(0, 40) +
         "...\" is outside the extended range" + all_keep,
     " 7\n", "5,001 digits: the first 40 quoted"},
    {"\x1b[2J\n", "0.999392\n",
     "normal_area: the upper bound \"\\x1b[2J\" is not a number" + all_keep, "\x1b[2J\n",
     "an escape sequence reaches the terminal escaped"},
    {std::string("\"q\\\x7f\xff\0z\n", 8), "0.999392\n",
     "normal_area: the upper bound \"\\\"q\\\\\\x7f\\xff\\x00z\" is not a number" + all_keep,
     std::string("\"q\\\x7f\xff\0z\n", 8), "quote, backslash, DEL, a high byte and NUL"},
};

TEST(UnreadValue, InMemory)
{
    for (const auto& c : note_cases) {
        const dialogue_run run = run_in_memory(c.input);
        EXPECT_EQ(run.out, prompts + c.result) << c.what;
        EXPECT_EQ(run.notes, c.note) << c.what;
        EXPECT_EQ(run.left, c.left) << c.what;
    }
}

TEST(UnreadValue, ThroughTheProgramStandardOutputIsUnchanged)
{
    for (const auto& c : note_cases) {
        const program_result r = run_program(c.input);
        EXPECT_EQ(r.out, prompts + c.result) << c.what;
        EXPECT_EQ(r.err, c.note) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

TEST(UnreadValue, ReadableInputAndTheFinalReadWriteNothing)
{
    struct quiet_case {
        const char* input;
        const char* result;
        const char* what;
    };
    const quiet_case cases[] = {
        {"3 -3 0.01\n\n", "0.997344\n", "three values on one line"},
        {"1e 0 2e+\n\n", "0.452933\n", "exponent marks without digits are still numbers"},
        {"1 0 2\n", "0.452933\n", "the final read meets the end of input"},
        {"1 0 2", "0.452933\n", "the step runs into the end: the final read fails at once"},
        {"1 0 2\nword\n", "0.452933\n", "the final read meets a word"},
        {"1 0 2\n1e5000\n", "0.452933\n", "the final read meets a number out of range"},
        {"1 0 2\n-", "0.452933\n", "the final read meets a lone sign at the end"},
    };
    for (const auto& c : cases) {
        const program_result r = run_program(c.input);
        EXPECT_EQ(r.out, prompts + c.result) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
    for (const auto& c : dialogue_cases) {
        const std::string note = run_in_memory(c.input).notes;
        EXPECT_TRUE(note.empty() ||
                    (note.starts_with("normal_area: ") &&
                     std::count(note.begin(), note.end(), '\n') == 1 && note.ends_with("\n")))
            << c.what << ": " << note;
    }
}

// At a terminal the end of input leaves the cursor right after a prompt.
TEST(UnreadValue, AtATerminalTheEndOfInputStartsANewLine)
{
    struct terminal_case {
        const char* input;
        std::string note;
        const char* what;
    };
    const terminal_case cases[] = {
        {"", "\nnormal_area: the input ended before the upper bound" + all_keep, "end at once"},
        {"1", "\nnormal_area: the input ended before the lower bound" + lower_keeps,
         "a number, then the end"},
        {"1 0 1e5000",
         "\nnormal_area: the step size \"1e5000\" is outside the extended range" + step_keeps,
         "out of range, running into the end"},
        {"two\n", "normal_area: the upper bound \"two\" is not a number" + all_keep,
         "a typed line ends with its line end: no new line needed"},
        {"1 0 2", "", "the final read writes nothing at a terminal either"},
    };
    dialogue_console terminal;
    terminal.input_is_terminal = true;
    for (const auto& c : cases) {
        EXPECT_EQ(run_in_memory(c.input, terminal).notes, c.note) << c.what;
    }
}

TEST(UnreadValue, CtrlDAtATerminalPromptThroughTheProgram)
{
    const pseudo_terminal p = open_pseudo_terminal();
    ASSERT_GE(p.terminal, 0);
    const char end_of_file = '\x04';  // Ctrl-D at the start of a line
    ASSERT_EQ(write(p.master, &end_of_file, 1), 1);

    program_run run;
    run.stdin_fd = p.terminal;
    const program_result r = run_program(run);
    close_pseudo_terminal(p);
    EXPECT_EQ(r.out, prompts + "0.999392\n");
    EXPECT_EQ(r.err, "\nnormal_area: the input ended before the upper bound" + all_keep);
    EXPECT_EQ(r.status, 0);
}

TEST(UnreadValue, InputThatGivesAnErrorIsAFailedReadNotACrash)
{
    // Reading a directory fails with EISDIR, which the library throws.
    const int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    program_run run;
    run.stdin_fd = directory;
    const program_result r = run_program(run);
    close(directory);
    EXPECT_EQ(r.out, prompts + "0.999392\n");
    EXPECT_EQ(r.err, "normal_area: the input could not be read for the upper bound (" +
                         std::string(std::strerror(EISDIR)) + ")" + all_keep);
    EXPECT_EQ(r.status, 0);
}

// Hands out the text a few characters at a time, as a pipe does.
class chunked_buffer : public std::streambuf {
public:
    chunked_buffer(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}
    std::string rest() const
    {
        return text_.substr(handed_ - static_cast<std::size_t>(egptr() - gptr()));
    }

protected:
    int_type underflow() override
    {
        if (handed_ >= text_.size()) {
            return traits_type::eof();
        }
        const std::size_t n = std::min(chunk_, text_.size() - handed_);
        char* first = text_.data() + handed_;
        setg(first, first, first + n);
        handed_ += n;
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string text_;
    std::size_t chunk_;
    std::size_t handed_ = 0;
};

TEST(UnreadValue, TheQuoteIsWhatTheBufferHoldsAndNothingMoreIsRead)
{
    // "1 0 ", then "abcd", then "ef\n": the step fails on 'a' with only "abcd"
    // at hand, and must not ask for more to quote the rest of the word.
    chunked_buffer buffer("1 0 abcdef\n", 4);
    std::istream in(&buffer);
    std::ostringstream out;
    std::ostringstream notes;
    run_dialogue(in, out, notes);
    EXPECT_EQ(out.str(), prompts + "0.341343\n");
    EXPECT_EQ(notes.str(), "normal_area: the step size \"abcd\" is not a number" + step_keeps);
    EXPECT_EQ(buffer.rest(), "abcdef\n");
}

// Keeps no get area at all, as an unbuffered source may.
class unbuffered : public std::streambuf {
public:
    explicit unbuffered(std::string text) : text_(std::move(text)) {}
    std::string rest() const { return text_.substr(next_); }

protected:
    int_type underflow() override
    {
        return next_ < text_.size() ? traits_type::to_int_type(text_[next_]) : traits_type::eof();
    }
    int_type uflow() override
    {
        const int_type c = underflow();
        next_ += c == traits_type::eof() ? 0 : 1;
        return c;
    }

private:
    std::string text_;
    std::size_t next_ = 0;
};

TEST(UnreadValue, WithoutAGetAreaOnlyTheCharacterAtHandIsQuoted)
{
    unbuffered buffer("1 0 abc\n");
    std::istream in(&buffer);
    std::ostringstream out;
    std::ostringstream notes;
    run_dialogue(in, out, notes);
    EXPECT_EQ(notes.str(), "normal_area: the step size \"a\" is not a number" + step_keeps);
    EXPECT_EQ(buffer.rest(), "abc\n");
}

}  // namespace

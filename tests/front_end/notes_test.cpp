// Every note at its widest: the longest quotes, the values that take the most
// characters to write and the system's longest reason still make one line
// that ends before the last column of 80, and what gives way is what the
// note can best do without.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "front_end/notes.hpp"
#include "number/read_extended.hpp"
#include "support/values.hpp"

namespace {

// What a failed (or cut short) read of `typed` says of itself.
read_outcome outcome_of(const std::string& typed)
{
    // A fresh stream for each call, so no failed state or unread text carries over from one case
    // to the next.
    std::istringstream in(typed);
    // read_extended needs somewhere to put the number; it is dropped here, because the
    // unread-value notes take only the outcome.
    extended value{};
    read_outcome outcome;
    read_extended(in, value, outcome);
    return outcome;
}

// The same read, keeping the number taken before the read stopped, its outcome and which value it
// was meant for. From "0x10" the value is 0, and the caller passes the outcome of the rest, "x10",
// separately.
cut_short_value cut_of(dialogue_value which, const std::string& typed)
{
    std::istringstream in(typed);
    cut_short_value cut;
    cut.which = which;
    read_extended(in, cut.value, cut.outcome);
    return cut;
}

// The errno whose reason is the longest of the system's.
int longest_reason()
{
    // A starting point for the comparison. A tie keeps the earlier choice, as only a strictly
    // longer text replaces it.
    int longest = EIO;
    for (int error = 1; error < 134; ++error) {
        // Only the lengths are compared, each taken at once: strerror may reuse its buffer, so a
        // pointer kept from one call could show the text of the next.
        if (std::strlen(std::strerror(error)) > std::strlen(std::strerror(longest))) {
            longest = error;
        }
    }
    return longest;
}

// One finished note and, for the failure message, the situation it was written for. The label is a
// bare pointer, so it must be a string literal or something else that outlives the case.
struct wide_case {
    std::string note;
    const char* what;
};

// The values that take the most characters: 21 significant digits, a sign
// and an exponent of four digits.
const extended widest_positive = nearest_extended("1.18973149535723176502e+4932");
// The minus sign comes on top of the digits and the exponent; negated below, it also gives a very
// small positive value.
const extended widest_negative = nearest_extended("-3.36210314311209350626e-4932");
// Wide without an exponent: four digits before the point and seventeen after it. Rounded to fewer
// digits it becomes plain 1000, which the give-way test relies on.
const extended twenty_one_digits = nearest_extended("1000.00000000000000006");

// Builds the notes from real reads where text can bring the outcome about, and from outcomes set
// by hand where it cannot. Nothing is checked here. A new note, or a new form of one, belongs in
// this list, or its width goes untested.
std::vector<wide_case> widest_notes()
{
    // Escaped, these 45 bytes would take 180 columns, so a note that quotes them has to cut the
    // quote.
    const std::string escaped(45, '\x01');  // four columns a byte
    // A sign, 45 nines and an exponent: 52 characters that are all printable, so they cost one
    // column each, and a value out of range.
    const std::string digits = std::string("-").append(45, '9').append("e99999");
    const int reason = longest_reason();
    std::vector<wide_case> cases;
    // Each of the three is tried, since a note names its value and the names differ in length.
    for (const dialogue_value which :
         {dialogue_value::upper, dialogue_value::lower, dialogue_value::step}) {
        cases.push_back({unread_value_note(which, outcome_of(escaped)), "a word of control bytes"});
        cases.push_back({unread_value_note(which, outcome_of(",5" + escaped)), "a comma, a hint"});
        cases.push_back({unread_value_note(which, outcome_of(digits)), "a number out of range"});
        cases.push_back({unread_value_note(which, outcome_of("")), "the end of input"});
        // Set by hand: a string stream reads from memory and gives no system error to report. The
        // errno goes in separately, as the third argument.
        read_outcome unreadable;
        unreadable.failure = read_failure::unreadable;
        cases.push_back({unread_value_note(which, unreadable, reason), "the longest reason"});
        // Also by hand, as outcome_of never reads from a stream that has already failed.
        read_outcome spent;
        spent.failure = read_failure::spent;
        cases.push_back({unread_value_note(which, spent), "a stream failed before"});
        // The refused notes take the argument's text and the failure directly, so no read is made
        // for them.
        cases.push_back({refused_value_note(which, escaped, read_failure::not_a_number),
                         "an argument of control bytes"});
        cases.push_back({refused_value_note(which, ",5" + escaped, read_failure::not_a_number),
                         "an argument with a comma"});
        cases.push_back({refused_value_note(which, digits, read_failure::out_of_range),
                         "an argument out of range"});
        cases.push_back({refused_value_note(which, "", read_failure::end_of_input), "empty"});
        // The last argument is where the number ends and the trailing text begins, here after the
        // 52 characters of digits.
        cases.push_back(
            {trailing_text_note(which, digits + escaped, digits.size()), "trailing bytes"});
        cases.push_back(
            {trailing_text_note(which, digits + ",5", digits.size()), "trailing comma"});
    }
    // The read takes the long number and stops at the first control byte, so both the number and
    // what follows it are too wide to show whole.
    const std::string cut_typed = "-1.1111111111111111111111111111111111111111111" + escaped;
    // The upper bound is left out: the values are asked for in the order upper, lower, step, so no
    // earlier value could have been cut short before it.
    for (const dialogue_value which : {dialogue_value::lower, dialogue_value::step}) {
        const dialogue_value before =
            which == dialogue_value::lower ? dialogue_value::upper : dialogue_value::lower;
        const std::optional<cut_short_value> cut = cut_of(before, cut_typed);
        const std::optional<cut_short_value> comma = cut_of(before, cut_typed + ",5");
        // The 0 stands for no system reason; it is passed only to reach the last parameter, the
        // earlier value that was cut short.
        cases.push_back({unread_value_note(which, outcome_of(escaped), 0, cut),
                         "a number cut short by control bytes"});
        cases.push_back({unread_value_note(which, outcome_of(",5"), 0, comma),
                         "a long number cut short by a comma"});
        // From "1.5.1e99999" the earlier read takes 1.5 and stops at the second point. What is
        // left, ".1e99999", is then read as the next value and is out of range, so the two
        // arguments describe one typed line.
        cases.push_back({unread_value_note(which, outcome_of(".1e99999" + escaped), 0,
                                           cut_of(before, "1.5.1e99999" + escaped)),
                         "a number cut short, the rest out of range"});
    }
    // The step is the last value, so no later value's note can mention that it was cut short; it
    // has a note of its own.
    cases.push_back({cut_short_note(cut_of(dialogue_value::step, cut_typed)), "the step cut"});
    cases.push_back({cut_short_note(cut_of(dialogue_value::step, "1e-4940,5")), "and a comma"});
    for (const extended value : {widest_positive, widest_negative, twenty_one_digits}) {
        // Of value and -value one carries a minus sign, so the note has to fit a signed and an
        // unsigned number together.
        cases.push_back(
            {lower_not_below_note({.upper = -value, .lower = value}), "bounds out of order"});
        cases.push_back({lower_not_below_note({.upper = value, .lower = value}), "equal bounds"});
        cases.push_back({no_area_note({.upper = -value, .lower = value, .step = -value}, value),
                         "a step below 0"});
        // This case and the next two share bounds and step; only the second argument, where the
        // march ended, differs: NaN if it never arrives, the lower bound itself, or another value.
        cases.push_back({no_area_note({.upper = -value, .lower = value, .step = value},
                                      std::numeric_limits<extended>::quiet_NaN()),
                         "a march that never arrives"});
        cases.push_back({no_area_note({.upper = -value, .lower = value, .step = value}, value),
                         "a stall at the lower bound"});
        cases.push_back({no_area_note({.upper = -value, .lower = value, .step = value}, -value),
                         "a stall beyond it"});
        cases.push_back(
            {far_past_note({.upper = value, .lower = -value}, -value), "far past the upper bound"});
    }
    cases.push_back({unknown_option_note("--" + escaped), "an unknown option"});
    cases.push_back({extra_argument_note(escaped, "--version"), "after --version"});
    cases.push_back({alone_option_note("--version"), "--version among values"});
    cases.push_back({extra_value_note(escaped), "a fourth value"});
    // The argument counts the values that were given, out of three, not those missing.
    cases.push_back({missing_values_note(1), "two values missing"});
    cases.push_back({missing_values_note(2), "one"});
    cases.push_back({digits_note(escaped), "--digits with control bytes"});
    cases.push_back({digits_missing_note(), "--digits with nothing"});
    cases.push_back({digits_twice_note(), "--digits twice"});
    // With an errno the note has to fit the system's reason; with 0, in the next case, there is
    // none to add.
    cases.push_back({unwritten_output_note(reason), "the output refused, the longest reason"});
    cases.push_back({unwritten_output_note(0), "for no known reason"});
    cases.push_back({std::string(out_of_memory_note), "memory"});
    return cases;
}

// The two ASSERTs end the whole test at the first malformed note. The second also guarantees that
// the note is not empty, which the size() - 1 below depends on.
TEST(Notes, EachEndsBeforeTheLastOfEightyColumnsAtItsWidest)
{
    for (const wide_case& c : widest_notes()) {
        ASSERT_TRUE(c.note.starts_with("normal_area: ")) << c.what << ": " << c.note;
        ASSERT_TRUE(c.note.ends_with('\n')) << c.what << ": " << c.note;
        const std::string line = c.note.substr(0, c.note.size() - 1);
        // The size in bytes equals the width in columns only because the loop below requires each
        // byte to be printable ASCII. A newline left inside the note would fail there too, which
        // keeps it to one line.
        EXPECT_LE(line.size(), 79U) << c.what << ": " << line;
        for (const char byte : line) {
            EXPECT_TRUE(byte >= ' ' && byte <= '~') << c.what << ": " << line;
        }
    }
}

// Where a note must give way, it does so in the order a reader would pick:
// the pointer to --help and a clause it can do without first, then the
// wording, a value's digits and the quote; the user's own text stays as
// whole as it can.
TEST(Notes, WhatGivesWayForEightyColumns)
{
    struct give_case {
        std::string note;
        std::string expected;
        const char* what;
    };
    // As an option, 40 characters make a note of 70 columns; the pointer to --help would add 24
    // and pass 79, so it goes. Twice as many are cut to 40 and dots, 73 columns, by the quote's
    // own limit. The fourth value's longer wording leaves room for only 37 and dots, which is
    // exactly 79.
    const std::string x40(40, 'x');
    // The expected texts are exact, so a change of wording in a note shifts the room left and may
    // change what is cut. With bounds of 1.2e+4932 and -1.2e+4932 in two digits the note would
    // take 81 columns; the negative one is wider by its sign, so it drops to -1e+4932 and the note
    // fits in 79.
    const give_case cases[] = {
        {unknown_option_note("--" + x40.substr(2)),
         "normal_area: unknown option \"--" + x40.substr(2) + "\"\n",
         "the pointer to --help goes before the quote is cut"},
        {unknown_option_note("-x"), "normal_area: unknown option \"-x\"; try normal_area --help\n",
         "where there is room, it stays"},
        {unknown_option_note(x40 + x40), "normal_area: unknown option \"" + x40 + "...\"\n",
         "the quote holds 40 characters at most"},
        {extra_value_note(x40 + x40 + x40),
         "normal_area: unexpected fourth value \"" + x40.substr(0, 37) + "...\"\n",
         "then it is cut to the room left"},
        {lower_not_below_note({.upper = extended(1.0), .lower = twenty_one_digits}),
         "normal_area: 0: lower bound 1000.00000000000000006 is above upper bound 1\n",
         "the hint goes before a value loses a digit"},
        {lower_not_below_note(
             {.upper = twenty_one_digits - extended(1.0), .lower = twenty_one_digits}),
         "normal_area: 0: lower bound about 1000 is above upper bound about 999\n",
         "and then the values are rounded, the widest first"},
        {far_past_note({.upper = extended(1.0), .lower = extended(0.0)}, extended(5.0)),
         "normal_area: the area covers 0 to 5, past upper bound 1; use a smaller step\n",
         "a far march with room for everything"},
        {far_past_note({.upper = nearest_extended("1.96"), .lower = nearest_extended("-1.96")},
                       nearest_extended("-1.96") + extended(1e6)),
         "normal_area: the area covers -1.96 to about 999998; use a smaller step\n",
         "the upper bound's clause goes first"},
        {lower_not_below_note({.upper = -widest_negative, .lower = widest_positive}),
         "normal_area: 0: lower bound about 1e+4932 is above upper bound about 3.4e-4932\n",
         "values in six digits, then two, then one, the widest first"},
        {lower_not_below_note({.upper = -widest_positive, .lower = widest_positive}),
         "normal_area: 0: lower bound about 1.2e+4932 is above upper bound about -1e+4932\n",
         "the widest first: the two values take turns"},
        {unread_value_note(
             dialogue_value::lower, outcome_of(std::string(45, '\x01')), 0,
             cut_of(dialogue_value::upper, "-1.1111111111111111111111111111111111111111111\x01")),
         "normal_area: upper from \"-1....\"; \"\\x01...\" is not a number; lower=-4 step=0.01\n",
         "at the last, the value cut short goes, and each quote keeps one character"},
        {far_past_note({.upper = widest_positive, .lower = -widest_positive}, -widest_positive),
         "normal_area: area about -1.2e+4932 to about -1.2e+4932; use a smaller step\n",
         "where the march ended, in two digits too"},
        {unread_value_note(dialogue_value::lower, outcome_of("x10"), 0,
                           cut_of(dialogue_value::upper, "0x10")),
         "normal_area: upper 0 from \"0x10\"; \"x10\" is not a number; lower=-4 step=0.01\n",
         "the value's short name before its quote"},
    };
    // EXPECT, not ASSERT, so one changed wording still lets the remaining cases report.
    for (const auto& c : cases) {
        EXPECT_EQ(c.note, c.expected) << c.what;
    }
}

// The quote lets printable ASCII through and escapes the rest, at both ends
// of the printable range, so that no byte typed reaches the terminal as a
// control.
TEST(Notes, TheQuoteEscapesEveryByteThatIsNotPrintable)
{
    struct quote_case {
        std::string text;
        std::string quote;
        const char* what;
    };
    // The pairs 0x1f and 0x20, 0x7e and 0x7f sit on either side of the two limits, so a comparison
    // off by one fails. The quote and the backslash are printable but get a backslash, or they
    // could be mistaken for the end of the quote or the start of an escape.
    const quote_case cases[] = {
        {"\x1f", "\"\\x1f\"", "the last control byte below the space"},
        {" ", "\" \"", "the space, the first printable byte"},
        {"~", "\"~\"", "the last printable byte"},
        {"\x7f", "\"\\x7f\"", "DEL"},
        {"\x80\xff", "\"\\x80\\xff\"", "bytes above ASCII"},
        {"a\"b\\c", "\"a\\\"b\\\\c\"", "a quote and a backslash"},
    };
    for (const auto& c : cases) {
        // The longest text here is five bytes, well under the 40 characters a quote may hold, so
        // only the escaping is tested and not the cutting.
        EXPECT_EQ(quoted(c.text, false), c.quote) << c.what;
    }
}

}  // namespace

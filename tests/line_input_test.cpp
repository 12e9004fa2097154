// Keyboard line input: number tokens, the line editor's keys, reads, the
// failure stop, the keyboard break and the end of input.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fake_platform.hpp"

namespace tipur::test_support {
namespace {

// One row of the number table: the token typed, the number it must give, and the low 16 bits of
// that number. A row without a value expects the read to fail, and its `stored` is not compared.
struct TokenCase {
    std::string typed;
    std::optional<std::int32_t> value;  // empty: failure 106
    std::uint16_t stored;
};

TEST(ReadNumber, TokenTable) {
    // The limits depend on the notation. Decimal digits may reach 2147483647 whatever the sign, so
    // -2147483648 fails, while `$` digits may fill all 32 bits, so $80000000 gives INT32_MIN and
    // $FFFFFFFF gives -1. Leading zeros do not count towards the limit, as $000000000000001F
    // shows.
    const std::vector<TokenCase> cases = {
        {"42", 42, 42},
        {"-1", -1, 65535},
        {"65537", 65537, 1},
        {"+255", 255, 255},
        {"$FF", 255, 255},
        {"$ff", 255, 255},
        {"-$10", -16, 65520},
        {"2147483647", 2147483647, 65535},
        {"$FFFFFFFF", -1, 65535},
        {"$80000000", INT32_MIN, 0},
        {"$000000000000001F", 31, 31},
        {"-0", 0, 0},
        {"007", 7, 7},
        {"-2147483647", -2147483647, 1},
        {"2147483648", std::nullopt, 0},
        {"-2147483648", std::nullopt, 0},
        {"$100000000", std::nullopt, 0},
        {"12abc", std::nullopt, 0},
        {"abc", std::nullopt, 0},
        {"+", std::nullopt, 0},
        {"-", std::nullopt, 0},
        {"$", std::nullopt, 0},
        {"-$", std::nullopt, 0},
        {"1.5", std::nullopt, 0},
        {"0x1F", std::nullopt, 0},
        {"+-5", std::nullopt, 0},
        {"$G", std::nullopt, 0},
        {"99999999999", std::nullopt, 0},
        // Only the first 32 bytes of a token are converted.
        {std::string(31, '0') + "7abc", 7, 7},
        {std::string(32, '0') + "xyz", 0, 0},
        {std::string(31, '0') + "x", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("typed: " + c.typed);
        // Each row needs its own harness, because a failing token ends the program that read it.
        Harness h;
        h.platform.type(c.typed + "\r");
        // No row expects 12345, so a 0 found after a failure was really returned by the read and
        // is not left over from here.
        std::int32_t value = 12345;
        std::uint16_t stored = 1;
        const auto outcome = h.run([&](Program& p) {
            value = p.console.read_number();
            // The cast keeps the low 16 bits: 65537 is 10001 hex and becomes 1, and -16 becomes
            // 65520.
            stored = static_cast<std::uint16_t>(value);
            // A bad token does not end the program inside `read_number`; this call does it, after
            // both variables have been assigned.
            p.console.finish_line();
        });
        if (c.value) {
            EXPECT_EQ(outcome.kind, Outcome::Returned);
            EXPECT_EQ(value, *c.value);
            EXPECT_EQ(stored, c.stored);
        } else {
            EXPECT_EQ(outcome.kind, Outcome::Exited);
            EXPECT_EQ(outcome.exit_code, 106);
            EXPECT_EQ(value, 0) << "a failed read gives 0";
            // `regex_match` must cover the whole message, so text before or after the failure line
            // fails the test. The four hex digits are left open here because they depend on the
            // source line of the call.
            EXPECT_TRUE(
                std::regex_match(outcome.message, std::regex("Runtime error 106 at 0000:[0-9A-F]{4}\\.\r\n")))
                << outcome.message;
        }
    }
}

TEST(ReadNumber, SkipsBlanksAndEmptyLinesAndLeavesTheRestToFinishLine) {
    Harness h;
    // Three typed lines: an empty one, one of three blanks, and "  42 17". The number is found
    // only on the third.
    h.platform.type("\r   \r  42 17\r");
    h.console().write_text("? ");
    std::int32_t value = 0;
    const auto outcome = h.run([&](Program& p) {
        value = p.console.read_number();
        // The position counts within the third line alone: two blanks and two digits put it at 4,
        // on the blank before 17.
        EXPECT_EQ(p.console.keyboard_line().read_position, 4) << "the blank after the token is not consumed";
        p.console.finish_line();
    });
    EXPECT_EQ(outcome.kind, Outcome::Returned);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(h.row(1), "?");
    EXPECT_EQ(h.row(2), "");
    EXPECT_EQ(h.row(3), "  42 17") << "the read goes on on the rows below, without the prompt";
    EXPECT_EQ(h.cursor(), (std::pair{1, 4}));
    // `finish_line` drops the unread " 17" by moving the read position to the end of the line, so
    // a later read cannot pick it up.
    EXPECT_EQ(h.console().keyboard_line().read_position, h.console().keyboard_line().line_end);
}

TEST(ReadNumber, FailureMessageStandsBelowTheTypedLine) {
    Harness h;
    h.platform.type("abc\r");
    h.console().goto_xy(1, 11);
    h.console().write_text("Vasa volba je ");
    const auto outcome = h.run([](Program& p) {
        // The failure is only recorded here, and the 0 returned is ignored. The program runs on
        // until `finish_line` reports it.
        p.console.read_number();
        // The reads do nothing while the failure is pending.
        EXPECT_TRUE(p.console.read_text().empty());
        EXPECT_EQ(p.console.read_number(), 0);
        p.console.finish_line();
        ADD_FAILURE() << "the finish_line that closes the read must end the program";
    });
    EXPECT_EQ(outcome.kind, Outcome::Exited);
    EXPECT_EQ(outcome.exit_code, 106);
    EXPECT_EQ(h.row(11), "Vasa volba je abc");
    // The Enter after "abc" has already moved the cursor to column 1 of the next row, so whatever
    // is printed on exit does not run into the typed line.
    EXPECT_EQ(h.cursor(), (std::pair{1, 12}));
}

// The failure line for a failure found on `line` of the source.
std::string failure_line_at(int line) {
    // The text takes 33 characters and a terminating null with four hex digits, and 37 and a null
    // with the eight a 32-bit line number could need, so 40 is enough.
    char text[40];
    std::snprintf(text, sizeof text, "Runtime error 106 at 0000:%04X.\r\n", static_cast<unsigned>(line));
    return text;
}

TEST(ReadNumber, TheFailureNamesTheLineThatFoundIt) {
    Harness closed;
    closed.platform.type("x\r");
    int line = 0;
    auto outcome = closed.run([&](Program& p) {
        p.console.read_number();
        // The call that reports the failure must stay on the very next line. A line inserted
        // between them, or the two joined into one, makes the expected number wrong.
        line = __LINE__ + 1;
        p.console.finish_line();
    });
    EXPECT_EQ(outcome.message, failure_line_at(line)) << "the finish_line that closes the read";

    Harness tested;
    tested.platform.type("x\r");
    outcome = tested.run([&](Program& p) {
        p.console.read_number();
        line = __LINE__ + 1;
        // A pending failure ends the program here too, without a `finish_line`, and the message
        // carries the line of this call.
        p.console.check_console_status();
    });
    EXPECT_EQ(outcome.message, failure_line_at(line)) << "a status test of its own";
}

TEST(ReadText, KeepsBlanksAndDoesNotSkipEmptyLines) {
    struct Case {
        std::string typed;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"\r", ""}, {"  n  \r", "  n  "}, {"n\r", "n"}, {"Jozko Mrkvicka\r", "Jozko Mrkvicka"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Harness h;
        h.platform.type(c.typed);
        console::ShortText text;
        h.run([&](Program& p) {
            text = p.console.read_text(255);
            p.console.finish_line();
        });
        EXPECT_EQ(text.view(), c.text);
        // The comparison is exact: "  n  " is not equal to "n", so blanks typed around an answer
        // make it a different answer.
        EXPECT_EQ(console::texts_equal(text, "n"), c.text == "n");
    }
}

TEST(ReadText, StopsAtItsLimit) {
    Harness h;
    h.platform.type("abcdef\r");
    console::ShortText first, rest;
    h.run([&](Program& p) {
        // The limit cuts the read, not the line: "abcd" is taken, and the next read goes on with
        // "ef" without waiting for new keys.
        first = p.console.read_text(4);
        rest = p.console.read_text(255);
        p.console.finish_line();
    });
    EXPECT_EQ(first.view(), "abcd");
    EXPECT_EQ(rest.view(), "ef");
}

TEST(FinishLine, AloneWaitsForALineAndDiscardsIt) {
    Harness h;
    h.platform.type("anything 12 x\r");
    // With no read before it, `finish_line` fetches a whole line itself, echoes it and throws it
    // away.
    const auto outcome = h.run([](Program& p) { p.console.finish_line(); });
    EXPECT_EQ(outcome.kind, Outcome::Returned);
    EXPECT_EQ(h.row(1), "anything 12 x");
    EXPECT_EQ(h.cursor(), (std::pair{1, 2}));

    Harness waiting;
    // Nothing is typed here, so the run stops with `Waiting` where the program asks for keys.
    // Other tests rely on this outcome to look at a screen that stands at a prompt.
    EXPECT_EQ(waiting.run([](Program& p) { p.console.finish_line(); }).kind, Outcome::Waiting);
}

// Keys typed into the editor at a prompt: the line it gives and the screen row it leaves.
struct EditorCase {
    const char* name;
    std::vector<std::string> lines;  // earlier lines of the run, each ended with Enter
    std::vector<std::string> keys;   // the keys of the line under test, Enter included; a
                                     // second passes between chunks (a lone Esc needs one)
    std::string line;                // what read_text gives
    std::string shown;               // row 2 afterwards
};

TEST(LineEditor, KeyTable) {
    const std::string esc = "\x1b";
    // Recall works by position in the previous line: after "j", Ctrl-D brings the second character
    // of "hello world" and Ctrl-F everything from there on. Some literals are split after a hex
    // escape because the compiler would take a following a to f as another hex digit, as in "\x7f"
    // before "d".
    const std::vector<EditorCase> cases = {
        {"backspace",
         {},
         {"abc\x7f"
          "d\r"},
         "abd",
         "abd"},
        {"Ctrl-H is backspace too", {}, {"abc\x08\r"}, "ab", "ab"},
        {"Ctrl-S is backspace too", {}, {"abc\x13\r"}, "ab", "ab"},
        {"backspace at the start does nothing",
         {},
         {"\x7f\x7f"
          "a\r"},
         "a",
         "a"},
        {"Esc erases the line", {}, {"abc" + esc, "xy\r"}, "xy", "xy"},
        {"Esc on a wrapped line leaves the first row",
         {},
         {std::string(82, 'w') + esc, "\r"},
         "",
         std::string(80, 'w')},
        {"Ctrl-A erases the line", {}, {"abc\x01z\r"}, "z", "z"},
        {"Ctrl-F recalls the previous line", {"hello world"}, {"j\x06\r"}, "jello world", "jello world"},
        {"Ctrl-D recalls one character", {"hello world"}, {"j\x04\r"}, "je", "je"},
        {"recall stops at the previous line's end", {"hi"}, {"\x06\x04\x04x\r"}, "hix", "hix"},
        {"nothing to recall on the first line",
         {},
         {"\x04\x06"
          "a\r"},
         "a",
         "a"},
        {"recall brings back what was erased", {}, {"abc" + esc, "\x06\r"}, "abc", "abc"},
        {"recall of a longer earlier line after a short one", {"longer line", "ab"}, {"\x06\r"}, "ab", "ab"},
        {"arrows, function keys and Alt are ignored", {}, {"a\x1b[A\x1b[15~\x1bOP\x1bxb\r"}, "ab", "ab"},
        {"control keys are ignored",
         {},
         {"a\t\x03\x1a\x1c\x0b\n"
          "b\r"},
         "ab",
         "ab"},
        {"code page 437 characters are typed", {}, {"\xc3\xa9t\xc3\xa9\r"}, "\x82t\x82", "\x82t\x82"},
        {"characters without a glyph are ignored",
         {},
         {"a\xe2\x82\xac"
          "b\r"},
         "ab",
         "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        for (const auto& l : c.lines) h.platform.type(l + "\r");
        // Chunk 0 arrives at 1 s, chunk 1 at 2 s and so on. An Esc that ends a chunk is therefore
        // followed by silence and counts as the Esc key, while "\x1bx" within one chunk counts as
        // Alt with x.
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            h.platform.type_at(std::chrono::seconds(i + 1), c.keys[i]);
        console::ShortText text;
        const auto outcome = h.run([&](Program& p) {
            // The earlier lines are read and discarded, yet the last of them stays available to
            // the recall keys.
            for (std::size_t i = 0; i < c.lines.size(); ++i) p.console.finish_line();
            // Clearing removes the echo of the earlier lines, so row 2 shows only what the line
            // under test leaves.
            p.console.clear_screen();
            p.console.goto_xy(1, 2);
            text = p.console.read_text(255);
            p.console.finish_line();
        });
        // This is fatal on purpose of order: the checks below need a completed read, and a failure
        // here also skips the remaining rows of the table.
        ASSERT_EQ(outcome.kind, Outcome::Returned);
        // Accented input arrives as UTF-8 and is returned in code page 437: the two bytes C3 A9
        // become the single byte 82 hex.
        EXPECT_EQ(text.view(), c.line);
        EXPECT_EQ(h.row(2), c.shown);
        // Only the column is checked, since a wrapped line ends on a lower row than a short one.
        EXPECT_EQ(h.cursor().first, 1);
    }
}

TEST(LineEditor, LineHoldsAtMost126Characters) {
    Harness h;
    std::string keys;
    for (int i = 0; i < 130; ++i) keys.push_back(static_cast<char>('a' + i % 26));
    h.platform.type(keys + "\r");
    console::ShortText text;
    h.run([&](Program& p) {
        text = p.console.read_text(255);
        p.console.finish_line();
    });
    EXPECT_EQ(text.view(), keys.substr(0, 126));
    EXPECT_EQ(h.row(1), keys.substr(0, 80));
    EXPECT_EQ(h.row(2), keys.substr(80, 46)) << "the last four keys show nothing";
    // The stored line ends two positions beyond its 126 characters.
    EXPECT_EQ(h.console().keyboard_line().line_end, 128);
}

TEST(LineEditor, EchoWrapsScrollsAndUsesTheColoursInForce) {
    Harness h;
    h.platform.type(std::string(10, 'x') + "\r");
    h.run([](Program& p) {
        // Six columns are left on the last row. Six x fill them, the wrap scrolls the screen and
        // four more follow on row 25; Enter scrolls again, which leaves the two parts on rows 23
        // and 24.
        p.console.goto_xy(75, 25);
        p.console.set_text_colour(14);
        p.console.finish_line();
    });
    EXPECT_EQ(h.row(23), std::string(74, ' ') + "xxxxxx") << "scrolled up twice: by the wrap and by Enter";
    EXPECT_EQ(h.row(24), "xxxx");
    // Colour 14 was set before the read, and the echo of the typed keys takes it.
    EXPECT_EQ(h.colour(75, 23), 14);
    EXPECT_EQ(h.cursor(), (std::pair{1, 25}));
}

TEST(LineEditor, BackspaceAtColumnOneOfAWrappedLineStaysOnItsRow) {
    Harness h;
    h.platform.type("abcdef\x7f\x7f\r");
    console::ShortText text;
    h.run([&](Program& p) {
        // Column 76 leaves room for five characters, so the sixth, "f", starts the next row.
        p.console.goto_xy(76, 5);
        text = p.console.read_text(255);
        p.console.finish_line();
    });
    // "abcde" fills columns 76-80, "f" column 1 of row 6; two erases: the
    // first blanks the "f", the second blanks column 1 again and cannot go up.
    EXPECT_EQ(text.view(), "abcd");
    EXPECT_EQ(h.row(5), std::string(75, ' ') + "abcde") << "the e stays on the screen though erased";
    EXPECT_EQ(h.row(6), "");
}

TEST(KeyboardBreak, AtAPromptShowsCaretCAndEnds255) {
    Harness h;
    h.platform.type("12");
    h.platform.press_break_at(1s);
    // This Enter comes a second after the break and is never reached: the clock stops at 1 s.
    h.platform.type_at(2s, "\r");
    const auto outcome = h.run([](Program& p) {
        p.console.write_text("Vasa volba je ");
        p.console.read_number();
    });
    EXPECT_EQ(outcome.kind, Outcome::Exited);
    EXPECT_EQ(outcome.exit_code, 255);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(h.row(1), "Vasa volba je 12^C");
    EXPECT_EQ(h.cursor(), (std::pair{1, 2}));
    EXPECT_EQ(h.platform.clock, 1s) << "the break ends the wait at once";
    EXPECT_GE(h.platform.discards, 1) << "the keyboard queue is emptied";
}

TEST(KeyboardBreak, DuringAPauseActsAtTheEndOfTheNextWrite) {
    Harness h;
    h.platform.press_break_at(3s);
    const auto outcome = h.run([](Program& p) {
        // The break arrives 3 s into a pause of 60 s. Neither the pause nor `goto_xy` acts on it;
        // `write_line` does, after its text and line end are out, so "^C" lands on row 4.
        p.console.pause_ms(60000);
        p.console.goto_xy(5, 3);
        p.console.write_line("Title");
        ADD_FAILURE() << "the write must end the program";
    });
    EXPECT_EQ(outcome.exit_code, 255);
    EXPECT_EQ(h.platform.clock, 60s) << "the pause is not shortened";
    EXPECT_EQ(h.row(3), "    Title");
    EXPECT_EQ(h.row(4), "^C");
    EXPECT_EQ(h.cursor(), (std::pair{1, 5}));
}

TEST(KeyboardBreak, DiscardsKeysTypedAhead) {
    Harness h;
    h.platform.type("4\r");
    h.platform.press_break();
    const auto outcome = h.run([](Program& p) { p.console.write_char('x'); });
    EXPECT_EQ(outcome.exit_code, 255);
    // "4" and Enter were queued before the break. They are thrown away with the queue, and the row
    // shows only the written x and "^C".
    EXPECT_EQ(h.platform.discards, 1);
    EXPECT_EQ(h.row(1), "x^C");
}

TEST(TypedAhead, KeysTypedDuringAPauseAreTheNextLine) {
    Harness h;
    // The keys arrive at 10 s, inside the pause that lasts until 30 s. They stay queued and are
    // echoed only when the read takes them, behind the prompt.
    h.platform.type_at(10s, "7\r");
    std::int32_t value = 0;
    const auto outcome = h.run([&](Program& p) {
        p.console.pause_ms(30000);
        EXPECT_EQ(h.row(1), "") << "nothing is echoed during the pause";
        p.console.write_text("> ");
        value = p.console.read_number();
        p.console.finish_line();
    });
    EXPECT_EQ(outcome.kind, Outcome::Returned);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(h.row(1), "> 7");
    EXPECT_EQ(h.platform.clock, 30s) << "the read did not wait";
}

TEST(EndOfInput, EndsAsABreakWouldWithoutCaretC) {
    Harness h;
    h.platform.type("12");
    // With this flag, running out of keys counts as the end of the input and ends the program with
    // 255, where a run without it would stop as `Waiting`.
    h.platform.end_of_input_after_script = true;
    const auto outcome = h.run([](Program& p) { p.console.read_number(); });
    EXPECT_EQ(outcome.kind, Outcome::Exited);
    EXPECT_EQ(outcome.exit_code, 255);
    EXPECT_EQ(h.row(1), "12");
}

TEST(LoneEsc, IsKnownOnlyAfterItsTimeout) {
    Harness h;
    h.platform.type("ab\x1b");
    // The gap of a second is what makes the Esc a key of its own. Sent together, Esc and "c" would
    // be Alt with c, which the editor ignores, and the line would stay "ab".
    h.platform.type_at(1s, "c\r");
    console::ShortText text;
    h.run([&](Program& p) {
        text = p.console.read_text(255);
        p.console.finish_line();
    });
    EXPECT_EQ(text.view(), "c") << "the Esc, alone for a second, erased the line";
}

}  // namespace
}  // namespace tipur::test_support

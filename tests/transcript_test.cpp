// The transcript of the screen: its rules on a bare grid (clears, scrolls, the
// prompt's row, glyphs), then every screen of the game in both languages as
// lines on the in-memory platform, the echo of typed and erased keys in both
// echo modes, what adds nothing (resizes, the signal's pauses), and what a
// platform asks of it during a wait (the switch, the screen read again).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "catalogues/catalogues.hpp"
#include "console/transcript.hpp"
#include "fake_platform.hpp"
#include "printable.hpp"

namespace tipur::test_support {
namespace {

using console::Grid;
using console::Transcript;
using platform::LineLanguage;
using platform::TranscriptEcho;
using platform::Wake;

// ---------------------------------------------------------------- on a bare grid

void put(Grid& grid, std::string_view bytes) {
    // Where char is signed, a byte from 0x80 up would be negative; the cast passes it on as its
    // value from 128 to 255.
    for (const char b : bytes) grid.put_char(static_cast<std::uint8_t>(b));
}

// One step of a grid's life and the text the look after it must give.
struct GridStep {
    // Called before the look, for a step that changes nothing too: such a step needs a function
    // that does nothing, since calling an empty std::function throws.
    std::function<void(Grid&)> change;
    // What the game is doing when the look is taken. The same grid gives other text at another
    // point: "Guess: " stays open at a prompt, while "Their guess: " is given as "Their guess:"
    // and a line feed at a pause.
    Transcript::Point point;
    // What this look alone adds, not the transcript so far; an empty text states that the look
    // must add nothing.
    std::string text;
    bool again = false;  // resumed after a stop: the look says again where the game stands
};

// The steps of a case share one grid and one transcript, so each expected text depends on the
// steps before it. A step put in or taken out can change what the later ones must give.
struct GridCase {
    const char* name;
    // The size is part of the case: in 12 columns "Name: " and "abcdefgh" fill the first row with
    // "Name: abcdef" and wrap "gh" onto the second, and with 2 or 3 rows a few line feeds are
    // enough to scroll.
    int columns, rows;
    std::vector<GridStep> steps;
    // Comes last with a default, so that a case about the other two modes names its mode and the
    // rest leave it out.
    TranscriptEcho echo = TranscriptEcho::AsTyped;
};

// At Prompt and Typing the text may stop inside a line, as in "Answer: ", so that the keys go on
// in it, or leave out the line feed of a line the game has ended. Pause and End close the lines
// they give.
constexpr auto kPrompt = Transcript::Point::Prompt;
constexpr auto kTyping = Transcript::Point::Typing;
// The look after an Enter that the read passes over while it goes on waiting. Its line feed is
// given at once here, where Prompt and Typing would hold it back until more text follows.
constexpr auto kEntered = Transcript::Point::Entered;
constexpr auto kPause = Transcript::Point::Pause;
constexpr auto kEnd = Transcript::Point::End;

// Each case runs on a grid and a transcript of its own. A step changes the grid and then takes one
// look, whose text is compared by itself, so a row given twice or too late fails at the step where
// it happens and not at the end of the case.
TEST(TranscriptRules, EachLookGivesWhatChanged) {
    // The inner lambda copies the bytes, because it is stored in the step and called long after
    // this call's parameter is gone.
    const auto write = [](std::string bytes) { return [bytes](Grid& g) { put(g, bytes); }; };
    // The clear counts even where the text written after it is the same as before: "same" is
    // expected a second time then, which plain writing over the row would not bring.
    const auto clear_and_write = [](std::string bytes) {
        return [bytes](Grid& g) {
            g.clear();
            put(g, bytes);
        };
    };
    // For a look with no change on the grid, where the text can come from the point alone (a held
    // line feed given at a pause) or from being asked to say the line again.
    const auto nothing = [](Grid&) {};
    const std::vector<GridCase> cases = {
        {"rows in reading order, trailing blanks dropped, leading ones kept, blank rows left out",
         20,
         5,
         {{[](Grid& g) {
               // Columns come first and count from 1. The lower row is written before the upper
               // one, to show that the order given is that of the rows and not of the writing;
               // "low" keeps its two leading blanks and loses its three trailing ones.
               g.goto_xy(3, 4);
               put(g, "low   ");
               g.goto_xy(1, 1);
               put(g, "top  \r\n");
           },
           kEnd, "top\n  low\n"}}},
        {"a row that did not change is not given again; one that did is given whole",
         20,
         3,
         {{write("one\r\ntwo\r\n"), kEnd, "one\ntwo\n"},
          {[](Grid& g) {
               // Column 4 is the cell right behind "two". That line was already ended in the
               // transcript, so a lone "!" would mean nothing there and the whole row is expected
               // again.
               g.goto_xy(4, 2);
               put(g, "!");
           },
           kEnd, "two!\n"},
          {nothing, kEnd, ""}}},
        {"after a clear every row is given again, set apart by one empty line",
         20,
         3,
         {{write("same\r\n"), kEnd, "same\n"},
          {clear_and_write("same\r\n"), kEnd, "\nsame\n"},
          {[](Grid& g) {
               // Two clears between two looks still give a single empty line, since the looks see
               // the screen only as it stands when they are taken.
               g.clear();
               g.clear();
               put(g, "x\r\n");
           },
           kEnd, "\nx\n"}}},
        {"a scroll gives only the rows it brings in",
         20,
         3,
         {{write("a\r\nb\r\n"), kEnd, "a\nb\n"}, {write("c\r\nd"), kEnd, "c\nd\n"}}},
        {"more scrolls than rows give the whole screen's rows",
         10,
         2,
         {{write("a\r\n"), kEnd, "a\n"}, {write("b\r\nc\r\nd\r\ne"), kEnd, "d\ne\n"}}},
        {"at a key read the cursor's row comes last, up to the cursor, its blank kept, and stays open",
         30,
         4,
         {{[](Grid& g) {
               // The question stands in row 1 and other text below it in row 3, yet the question
               // must be given last: the keys typed next go on in the transcript's last line.
               put(g, "Answer: ");
               g.goto_xy(1, 3);
               put(g, "below");
               // Column 9 is right behind the eight characters of "Answer: ", the last a blank. A
               // row is given up to the cursor here, so this blank is kept where an ended row
               // would lose it.
               g.goto_xy(9, 1);
           },
           kPrompt, "below\nAnswer: "},
          {write("42"), kTyping, "42"},
          {write("\r\n"), kEnd, "\n"}}},
        {"at a key read below a line the game ended, that line feed is held back until text follows",
         30,
         3,
         {{write("Guess: "), kPrompt, "Guess: "},
          {write("15\r\nnext\r\n"), kPrompt, "15\nnext"},
          {write("x"), kTyping, "\nx"}}},
        {"an ignored key below an ended line keeps its line feed held back",
         30,
         3,
         {{write("Press ENTER\r\n"), kPrompt, "Press ENTER"}, {nothing, kTyping, ""}}},
        {"a pause, and the end, give a held line feed",
         30,
         3,
         {{write("Done\r\n"), kPrompt, "Done"},
          {nothing, kPause, "\n"},
          {write("More\r\n"), kPrompt, "More"},
          {nothing, kEnd, "\n"}}},
        {"at a pause the cursor's row is ended too; written on afterwards, it is given again whole",
         30,
         3,
         {{write("Their guess: "), kPause, "Their guess:\n"},
          {write("15\r\n\r\nWait..."), kPause, "Their guess: 15\nWait...\n"}}},
        {"after an Enter the read does not take, the text ends with that Enter's line feed",
         30,
         3,
         {{write("Answer: "), kPrompt, "Answer: "},
          {write("\r\n"), kEntered, "\n"},
          {write("7"), kTyping, "7"}}},
        {"a row the game wrote over at the cursor ends the line and is given again",
         30,
         3,
         {{write("Guess: "), kPrompt, "Guess: "},
          {[](Grid& g) { put(g, "\rWrong: "); }, kPrompt, "\nWrong: "}}},
        {"the open line ends with the screen cleared under it",
         30,
         3,
         {{write("Guess: "), kPrompt, "Guess: "}, {clear_and_write("new"), kEnd, "\n\nnew\n"}}},
        {"a key read on a row given whole before gives it again, open",
         30,
         3,
         {{write("Press ENTER"), kEnd, "Press ENTER\n"},
          {nothing, kPrompt, "Press ENTER"},
          {write("x\r\n"), kEnd, "x\n"}}},
        {"resumed at a key read: the line it waits on again, on a line of its own, with the keys as typed",
         30,
         3,
         {{write("Answer: "), kPrompt, "Answer: "},
          {write("12"), kTyping, "12"},
          {nothing, kTyping, "\nAnswer: 12", true},
          {write("3\r\n"), kEnd, "3\n"}}},
        {"resumed below an ended line: that line again, its line feed still held back",
         30,
         3,
         {{write("Press ENTER\r\n"), kPrompt, "Press ENTER"}, {nothing, kPrompt, "\nPress ENTER", true}}},
        {"resumed at a pause: the last line written, again",
         30,
         3,
         {{write("Wait...\r\n"), kPause, "Wait...\n"}, {nothing, kPause, "Wait...\n", true}}},
        {"entered: the answer once, when its line ends",
         30,
         3,
         {{write("Answer: "), kPrompt, "Answer: "},
          {write("12\b \b3"), kTyping, ""},
          {nothing, kTyping, "\nAnswer: ", true},
          {write("\r\n"), kEnd, "13\n"}},
         TranscriptEcho::WhenEntered},
        {"entered: a long answer's rows as it wraps onto them, the next row's when entered",
         12,
         4,
         {{write("Name: "), kPrompt, "Name: "},
          {write("abcdefgh"), kTyping, "abcdef"},
          {write("\r\n"), kEntered, "\ngh\n"}},
         TranscriptEcho::WhenEntered},
        {"none: the question, and neither the keys nor the answer's line end",
         30,
         4,
         {{write("Answer: "), kPrompt, "Answer: "},
          {write("42"), kTyping, ""},
          {write("\r\n"), kEntered, ""},
          {clear_and_write("Next: "), kPrompt, "\nNext: "},
          {nothing, kPrompt, "\nNext: ", true}},
         TranscriptEcho::None},
        {"none: nor the rows a long answer wraps onto; the game's text goes on after the client's line end",
         12,
         4,
         {{write("Name: "), kPrompt, "Name: "},
          {write("abcdefgh"), kTyping, ""},
          {write("\r\n"), kEntered, ""},
          {write("Done\r\n"), kEnd, "Done\n"}},
         TranscriptEcho::None},
        {"none: what the game writes behind the keys is its own",
         30,
         3,
         {{write("Answer: "), kPrompt, "Answer: "},
          {write("12"), kTyping, ""},
          {write("^C\r\n"), kEnd, "^C\n"}},
         TranscriptEcho::None},
        {"none: below an ended line, the client's Enter ends it",
         30,
         3,
         {{write("Press ENTER\r\n"), kPrompt, "Press ENTER"},
          {clear_and_write("Menu\r\n"), kEnd, "\nMenu\n"}},
         TranscriptEcho::None},
        {"at a key read the rows changed above and below the cursor's are given, and only those",
         30,
         4,
         {{[](Grid& g) {
               // Row 4 is written before the question in row 3, so that rows both above and below
               // the cursor's row are new in the same look; they are expected in the order 1, 2, 4
               // and then 3.
               put(g, "one\r\ntwo");
               g.goto_xy(1, 4);
               put(g, "four");
               g.goto_xy(1, 3);
               put(g, "Answer: ");
           },
           kPrompt, "one\ntwo\nfour\nAnswer: "},
          {[](Grid& g) {
               g.goto_xy(1, 2);
               put(g, "TWO");
               g.goto_xy(9, 3);
           },
           kPrompt, "TWO"},
          {[](Grid& g) {
               g.goto_xy(1, 4);
               put(g, "FOUR");
               g.goto_xy(9, 3);
           },
           kPrompt, "\nFOUR"},
          {[](Grid& g) {
               g.goto_xy(1, 1);
               // Writes the same letters in another colour. The look must give nothing, as rows
               // are compared by their characters and not by their colours.
               g.set_text_colour(12);
               put(g, "one");
               g.goto_xy(9, 3);
           },
           kPrompt, ""},
          {write("42\r\n"), kEnd, "\n42\n"}}},
        {"the row a wait was on, written over once its line ended, is given again",
         30,
         3,
         {{write("Guess: "), kPrompt, "Guess: "},
          {[](Grid& g) {
               // The 15 is written and overwritten between two looks, so no look sees it. Of the
               // row only "Guess: " has been given, and "16" is what must complete it.
               put(g, "15\r\n");
               g.goto_xy(1, 1);
               put(g, "Guess: 16");
               // Leaves the cursor on the row below, so the line just completed is an ended one:
               // its line feed is held back and comes in front of the "x" of the next step.
               g.goto_xy(1, 2);
           },
           kPrompt, "16"},
          {write("x\r\n"), kEnd, "\nx\n"}}},
        {"a row a scroll moved up, then written as the row above it was, is given",
         20,
         3,
         {{write("p\r\nq\r\nName: "), kPrompt, "p\nq\nName: "},
          {[](Grid& g) {
               // The line feed on the last of the 3 rows scrolls the grid: "q" moves to row 1 and
               // "Name: x" to row 2, and row 3 becomes blank.
               put(g, "x\r\n");
               // Row 1 now holds "q", and "p" is written over it, so the row reads as row 1 did
               // before the scroll. A look that compared rows by number alone would find "p"
               // unchanged and leave it out; it has to compare with the row as the scroll moved
               // it, and give "p".
               g.goto_xy(1, 1);
               put(g, "p");
               g.goto_xy(1, 3);
           },
           kPrompt, "x\np"},
          {write("y\r\n"), kEnd, "\ny\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(c.columns, c.rows, 0x07);
        // The second argument chooses glyphs in UTF-8 over plain ASCII, as the test of the glyphs
        // further down uses it.
        Transcript transcript(c.echo, true);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            c.steps[i].change(grid);
            // Has to come before the look, whose text it changes. It holds for that one look: in
            // the case resumed at a key read, the step after it gives just the new "3" and its
            // line feed.
            if (c.steps[i].again) transcript.say_again();
            EXPECT_EQ(printable(transcript.look(grid, c.steps[i].point)), printable(c.steps[i].text))
                << "step " << i;
        }
    }
}

// A look's text as its lines, each with its language (the first may go on
// with the line the look before left open).
using Parts = std::vector<std::pair<std::string, LineLanguage>>;

// Splits at line feeds and pairs the first piece with the first language, and so on. A closing
// line feed starts no further piece: "a\n" is one part, "a\nb" two, a lone line feed one empty
// part, and an empty text none.
Parts parts_of(const std::string& text, std::span<const LineLanguage> languages) {
    Parts parts;
    std::size_t i = 0;
    for (std::size_t start = 0; start < text.size(); ++i) {
        // For a line left open, find returns npos, the largest value there is; the smaller of the
        // two is then the end of the text, so the open rest becomes a part as well.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // With fewer languages than lines, the value 0xFF is filled in instead of reading past the
        // end of the span.
        parts.emplace_back(text.substr(start, end - start),
                           i < languages.size() ? languages[i] : static_cast<LineLanguage>(0xFF));
        // Steps over the line feed. Behind an open last line this goes one past the size, which
        // ends the loop as well.
        start = end + 1;
    }
    // After the loop i is the number of lines, so too many languages are caught as well as too
    // few. It has to be an EXPECT, because an ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(i, languages.size()) << "one language a line: " << printable(text);
    return parts;
}

constexpr auto kInGame = LineLanguage::Game;
constexpr auto kInEnglish = LineLanguage::English;

// The same as above with the cells marked by where their text comes from. Text put without a
// source is expected in the game's language throughout these cases.
void put(Grid& grid, std::string_view bytes, console::CellSource source) {
    for (const char b : bytes) grid.put_char(static_cast<std::uint8_t>(b), source);
}

// A line is English when every cell with ink it gives was written from a kept
// text; the language is the line's from its start, whatever follows it.
TEST(TranscriptLanguages, EachLineInTheLanguageOfTheCellsItGives) {
    using console::CellSource;
    // A step as in the cases above, but with its text given as lines and their languages. A part
    // with an empty text stands for a line feed alone, which ends the line that was open or makes
    // an empty one.
    struct Look {
        std::function<void(Grid&)> change;
        Transcript::Point point;
        Parts parts;
        bool again = false;
    };
    struct Case {
        const char* name;
        std::vector<Look> looks;
    };
    const std::vector<Case> cases = {
        {"kept texts alone, their leading blanks too, are English; the game's, a mix and a number are not",
         {{[](Grid& g) {
               // The four blanks in front were never written, let alone from a kept text. The line
               // must still be English, since blank cells have no say in its language.
               g.goto_xy(5, 1);
               put(g, "Main Menu", CellSource::KeptText);
               g.goto_xy(1, 2);
               put(g, "Choose:");
               // The game's "Code" and a kept "NMC" share this row, and the game's part decides
               // for the whole line. Column 10 leaves five blanks between the two.
               g.goto_xy(1, 3);
               put(g, "Code");
               g.goto_xy(10, 3);
               put(g, "NMC", CellSource::KeptText);
               g.goto_xy(1, 4);
               put(g, "42");
               g.goto_xy(1, 5);
               // Two separate writes to one row, both from kept texts, so the line made of them is
               // still English.
               put(g, "Programmed by: ", CellSource::KeptText);
               put(g, "Vorkell", CellSource::KeptText);
           },
           kEnd,
           {{"    Main Menu", kInEnglish},
            {"Choose:", kInGame},
            {"Code     NMC", kInGame},
            {"42", kInGame},
            {"Programmed by: Vorkell", kInEnglish}}}}},
        {"the prompt's line is the game's, and the keys typed go on in it",
         {{[](Grid& g) {
               // One look with a line of each kind: the kept title is closed and English, while
               // the row the keys will go on in is the game's. The echoed "1" and the line feed
               // behind it then carry that language too.
               put(g, "Title\r\n", CellSource::KeptText);
               put(g, "Choice: ");
           },
           kPrompt,
           {{"Title", kInEnglish}, {"Choice: ", kInGame}}},
          {[](Grid& g) { put(g, "1", CellSource::Echo); }, kTyping, {{"1", kInGame}}},
          {[](Grid& g) { put(g, "\r\n", CellSource::Echo); }, kEnd, {{"", kInGame}}}}},
        {"a line feed held back keeps its line's language; the keys after it start one of the game's",
         {{[](Grid& g) { put(g, "Press ENTER\r\n", CellSource::KeptText); },
           kPrompt,
           {{"Press ENTER", kInEnglish}}},
          {[](Grid& g) { put(g, "x", CellSource::Echo); }, kTyping, {{"", kInEnglish}, {"x", kInGame}}}}},
        {"said again, a line is in its language",
         {{[](Grid& g) { put(g, "Wait...\r\n", CellSource::KeptText); }, kPause, {{"Wait...", kInEnglish}}},
          {[](Grid&) {}, kPause, {{"Wait...", kInEnglish}}, true}}},
        {"after a clear, the empty line that sets the screen apart",
         {{[](Grid& g) { put(g, "Old\r\n"); }, kEnd, {{"Old", kInGame}}},
          {[](Grid& g) {
               // The empty line has no cells from which to take a language; it is expected as the
               // game's even though the line that follows is English.
               g.clear();
               put(g, "New\r\n", CellSource::KeptText);
           },
           kEnd,
           {{"", kInGame}, {"New", kInEnglish}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(30, 6, 0x07);
        Transcript transcript(TranscriptEcho::AsTyped, true);
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            c.looks[i].change(grid);
            if (c.looks[i].again) transcript.say_again();
            // The look is taken in a statement of its own because languages() tells of the look
            // before it. With both calls as arguments of one function, C++ would leave open which
            // of them runs first.
            const std::string text = transcript.look(grid, c.looks[i].point);
            EXPECT_EQ(parts_of(text, transcript.languages()), c.looks[i].parts) << "look " << i;
        }
    }
}

// Started afresh, the transcript gives the whole screen again, after the line
// it stood in; the keys typed so far at the prompt come with the answer
// (given as typed, they are part of the screen).
TEST(TranscriptRules, StartedAfreshItGivesTheWholeScreenButTheKeysTypedSoFar) {
    using console::CellSource;
    // The two writers differ in the source they mark the cells with: the keys' are marked as echo,
    // which tells typed keys from the question when the screen is given afresh.
    const auto game = [](std::string bytes) { return [bytes](Grid& g) { put(g, bytes); }; };
    const auto keys = [](std::string bytes) { return [bytes](Grid& g) { put(g, bytes, CellSource::Echo); }; };
    struct Look {
        std::function<void(Grid&)> change;
        Transcript::Point point;
        std::string text;
        // Goes further than the `again` of the other tests: that repeats the one line the game
        // stands at, while this gives all rows anew, set apart by an empty line like a cleared
        // screen.
        bool afresh = false;  // restarted before the look
    };
    struct Case {
        const char* name;
        TranscriptEcho echo;
        std::vector<Look> looks;
    };
    // In the texts given afresh, the first of two line feeds ends the open line and the second
    // makes the empty line. Where the line was already ended, as after "Wait...", there is just
    // the one.
    const std::vector<Case> cases = {
        {"entered: the keys typed at the prompt follow it when the answer is entered",
         TranscriptEcho::WhenEntered,
         {{game("Top\r\nChoice: "), kPrompt, "Top\nChoice: "},
          {keys("12"), kTyping, ""},
          {[](Grid&) {}, kTyping, "\n\nTop\nChoice: ", true},
          {keys("3"), kTyping, ""},
          {[](Grid& g) {
               // The Enter and the game's next text arrive in one look. Neither the "12" from
               // before the restart nor the "3" after it has been given, so the whole answer comes
               // here, "123", once and ahead of "Next".
               put(g, "\r\n", CellSource::Echo);
               put(g, "Next\r\n");
           },
           kEnd, "123\nNext\n"}}},
        {"none: nor then",
         TranscriptEcho::None,
         {{game("Choice: "), kPrompt, "Choice: "},
          {keys("12"), kTyping, ""},
          {[](Grid&) {}, kTyping, "\n\nChoice: ", true},
          {keys("\r\n"), kEntered, ""}}},
        {"as typed: the keys are part of the screen given",
         TranscriptEcho::AsTyped,
         {{game("Choice: "), kPrompt, "Choice: "},
          {keys("12"), kTyping, "12"},
          {[](Grid&) {}, kTyping, "\n\nChoice: 12", true},
          {keys("\r\n"), kEnd, "\n"}}},
        {"below an Enter the read did not take: the question above, ended",
         TranscriptEcho::WhenEntered,
         {{game("Answer: "), kPrompt, "Answer: "},
          {keys("\r\n"), kEntered, "\n"},
          {[](Grid&) {}, kEntered, "\nAnswer:\n", true}}},
        {"at a pause: the screen again",
         TranscriptEcho::WhenEntered,
         {{game("Wait...\r\n"), kPause, "Wait...\n"}, {[](Grid&) {}, kPause, "\nWait...\n", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(30, 4, 0x07);
        Transcript transcript(c.echo, true);
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            c.looks[i].change(grid);
            // The restart comes after the grid's change and before the look, so the screen given
            // afresh is the one of now.
            if (c.looks[i].afresh) transcript.restart();
            EXPECT_EQ(printable(transcript.look(grid, c.looks[i].point)), printable(c.looks[i].text))
                << "look " << i;
        }
    }
}

TEST(TranscriptRules, GlyphsAreTheRenderersAndNoCellGivesAControlByte) {
    // Cell bytes with control codes, the blanks of 0 and 255, and a box line.
    const std::string cells = {'\x01', '\x1b', '\x7f', '\x00', '\xff', '\xb3', 'x', '\x1f', '\x9b'};
    struct Case {
        bool utf8;
        std::string row;  // empty: only printable ASCII, one byte a cell
    };
    // In UTF-8 the nine cells give nine characters, the two blanks in the middle included, since
    // text follows them; the row's unused cells are trailing blanks and are dropped. The ASCII
    // case fixes no characters but the letter, so its row is empty.
    for (const Case& c : {Case{true, "\u263a\u2190\u2302  \u2502x\u25bc\u00a2"}, Case{false, ""}}) {
        SCOPED_TRACE(c.utf8 ? "UTF-8" : "ASCII");
        Grid grid(20, 2, 0x07);
        // The string was built from a list of characters, so its size counts the zero byte as
        // well, which would end a plain literal. Columns count from 1, hence the 1 added to the
        // index.
        for (std::size_t i = 0; i < cells.size(); ++i)
            grid.at(static_cast<int>(i) + 1, 1) = console::Cell{static_cast<std::uint8_t>(cells[i])};
        Transcript transcript(TranscriptEcho::AsTyped, c.utf8);
        const std::string text = transcript.look(grid, kEnd);
        if (c.utf8) {
            EXPECT_EQ(text, c.row + "\n");
        } else {
            // Nine cells and a line feed make ten bytes. It is an ASSERT because the byte at index
            // 6 is read below, which needs a text of that length.
            ASSERT_EQ(text.size(), cells.size() + 1) << printable(text);
            for (const char b : text.substr(0, cells.size()))
                EXPECT_TRUE(b >= 0x20 && b < 0x7F) << printable(text);
            // The letter is the seventh cell, so it is found at index 6: it goes through unchanged
            // and in its own place, one byte a cell.
            EXPECT_EQ(text[6], 'x');
        }
    }
}

// ---------------------------------------------------------------- the game's screens

// A line of the transcript: its text and its language.
struct Line {
    std::string text;
    LineLanguage language = LineLanguage::Game;
    // Needed next to the constructor below: C++ allows one conversion by a class in a row, so a
    // literal could not turn into a string and then into a Line. With it the lists of expected
    // lines can mix literals and strings.
    Line(const char* line) : text(line) {}
    Line(std::string line, LineLanguage in = LineLanguage::Game) : text(std::move(line)), language(in) {}
    // Compares the language along with the text, so a right line in the wrong language fails too.
    friend bool operator==(const Line&, const Line&) = default;
};
// GoogleTest finds this by its name in Line's own namespace and uses it to show a line in a
// failure; without the language, two lines that differ in it alone would look the same.
void PrintTo(const Line& line, std::ostream* out) {
    *out << (line.language == LineLanguage::English ? "English " : "") << '"' << printable(line.text) << '"';
}
using Lines = std::vector<Line>;

// The two must be different vectors, as insert may not be given a range of the vector it inserts
// into.
void add(Lines& to, const Lines& lines) { to.insert(to.end(), lines.begin(), lines.end()); }

// A text without its trailing blanks, as a row is given.
std::string trimmed(std::string text) {
    // For "ab  " the last character that is not a blank is at 1, and all from 2 on goes. With
    // blanks alone, or nothing, find_last_not_of returns npos, and adding 1 wraps round to 0, so
    // the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A screen (screen_spans.hpp) as the transcript gives it after a clear:
// each row that holds text, top to bottom, its texts at their columns,
// English where every text on it is kept; without trailing blanks, but the
// last row's, where the game waits, which is given up to the cursor.
Lines rows_of(const std::vector<Span>& spans) {
    // The maps put the texts in order by row and then column, however the spans are listed; of two
    // spans at the same place the later one counts. They hold pointers into `spans`, which are
    // used only during this call.
    std::map<int, std::map<int, const Span*>> rows;
    for (const Span& span : spans) rows[span.row][span.column] = &span;
    Lines lines;
    for (const auto& [row, texts] : rows) {
        std::string text;
        bool english = true;
        for (const auto& [column, span] : texts) {
            // Brings the text to the length just before the span's column: for column 10, to 9
            // characters. A shorter text is filled up with blanks, and one that ran on past that
            // column is cut there.
            text.resize(static_cast<std::size_t>(column - 1), ' ');
            text += span->text;
            // Starts out true and is lost with the first text that is not a kept one, as a single
            // such text makes the line the game's.
            english = english && span->kept;
        }
        // The bottom row keeps its trailing blanks because a question ends in one, and the cursor
        // stands behind it.
        if (row != rows.rbegin()->first) text = trimmed(text);
        lines.emplace_back(text, english ? LineLanguage::English : LineLanguage::Game);
    }
    return lines;
}

// A new screen: its empty line, then its rows.
Lines new_screen(const std::vector<Span>& spans) {
    // The empty line takes the default language, the game's, as the transcript gives it after a
    // clear whatever the screen's own texts are.
    Lines lines = {""};
    add(lines, rows_of(spans));
    return lines;
}

// The screens as the transcript gives them, `typed` behind a prompt.
Lines splash_lines() { return rows_of(kSplash); }

// The answer is added as one more span in row 11, behind the question, so rows_of joins the two
// into one line, just as the echo goes on in the open line.
Lines main_menu_lines(const Words& w, const std::string& typed) {
    return new_screen(with(main_menu(w), {{behind(w.choice), 11, typed, kLightRed}}));
}

Lines style_menu_lines(const Words& w, const std::string& typed) {
    return new_screen(with(game_style_menu(w), {{behind(w.choice), 11, typed, kLightRed}}));
}

Lines credits_lines(const Words& w) { return new_screen(credits(w)); }

// The options screen shows the values of the moment, so the caller passes the largest number and
// both names as they stand when this screen is drawn.
Lines options_lines(const Words& w, const std::string& largest, const std::string& name1,
                    const std::string& name2, const std::string& typed) {
    return new_screen(with(options_screen(w, largest, name1, name2),
                           {{3 + static_cast<int>(w.change_or_0.size()), 18, typed, kLightRed}}));
}

Lines game_header_lines() { return new_screen(game_header()); }

// Holds the main menu answered with 4 as well as the closing line, which is why a session adds
// this right after its last screen, with no menu of its own in between.
Lines quit_lines(const Words& w) { return new_screen(quit_screen(w, "4")); }

// A whole session: the keys typed from the start, and the lines it must give.
// The secret numbers are the draws of the in-memory clock's time of day.
struct Session {
    const char* name;
    // All the keys are handed over at the start, each answer ended by its \r; the program takes
    // them as it comes to its reads.
    std::string keys;
    // A function of the words and not a fixed list, so one session serves each language it is
    // played in.
    std::function<Lines(const Words&)> lines;
    int exit_code = 0;
};

// The list is built at the first call and kept, so the tests that go through it share one copy and
// the reference returned stays good.
const std::vector<Session>& sessions() {
    static const std::vector<Session> all = {
        {"the splash, the main menu and the closing line", "4\r",
         [](const Words& w) {
             Lines l = splash_lines();
             add(l, quit_lines(w));
             return l;
         }},
        {"the credits", "3\r\r4\r",
         [](const Words& w) {
             // The keys are 3 for the credits, a bare Enter to leave them, and 4 at the menu that
             // comes back.
             Lines l = splash_lines();
             add(l, main_menu_lines(w, "3"));
             add(l, credits_lines(w));
             add(l, quit_lines(w));
             return l;
         }},
        {"the options with every change", "2\rNMC\r50\rNA1\rJano\rNA2\rFero\r0\r4\r",
         [](const Words& w) {
             // After each change the options are drawn again with the new value in place, first
             // the largest number going from 100 to 50, then each name. The question for a new
             // value has a cleared screen to itself, so an empty line stands in front of it too.
             Lines l = splash_lines();
             add(l, main_menu_lines(w, "2"));
             add(l, options_lines(w, "100", "Vorkell", "Vorkell", "NMC"));
             add(l, {"", w.new_largest + "50"});
             add(l, options_lines(w, "50", "Vorkell", "Vorkell", "NA1"));
             add(l, {"", w.new_first_name + "Jano"});
             add(l, options_lines(w, "50", "Jano", "Vorkell", "NA2"));
             add(l, {"", w.new_second_name + "Fero"});
             add(l, options_lines(w, "50", "Jano", "Fero", "0"));
             add(l, quit_lines(w));
             return l;
         }},
        {"a game against the computer to its verdict", "1\r1\r5\rn\r4\r",
         [](const Words& w) {
             // Only the 5 is typed by the player. The computer's 15 and the secret 67 come from
             // the game's own draws, so a change in how or when it draws shows up in these lines.
             Lines l = splash_lines();
             add(l, main_menu_lines(w, "1"));
             add(l, style_menu_lines(w, "1"));
             add(l, game_header_lines());
             // The computer's prompt is ended while it thinks, and given again with its guess.
             add(l, {"Vorkell:", w.your_guess + "5", w.computer, trimmed(w.their_guess), w.their_guess + "15",
                     w.wait, w.computer_won, w.secret_was + "67.", w.again + "n"});
             add(l, quit_lines(w));
             return l;
         }},
        {"a game of two players, its verdict, a replay and a draw", "1\r2\r5\r7\ra\r3\r3\rn\r4\r",
         [](const Words& w) {
             // Both players bear the same name here, so the winner's line cannot tell which of
             // them won. In the second round the two equal guesses, 3 and 3, bring the draw.
             Lines l = splash_lines();
             add(l, main_menu_lines(w, "1"));
             add(l, style_menu_lines(w, "2"));
             add(l, game_header_lines());
             add(l, {"Vorkell:", w.your_guess + "5", "Vorkell:", w.their_guess + "7", w.wait,
                     w.winner + "Vorkell" + w.congratulations, w.secret_was + "15.", w.again + "a"});
             add(l, game_header_lines());
             add(l, {"Vorkell:", w.your_guess + "3", "Vorkell:", w.their_guess + "3", w.wait, w.draw,
                     w.number_was + "15.", w.again + "n"});
             add(l, quit_lines(w));
             return l;
         }},
        {"training to its verdict and a replay", "1\r3\r5\ra\r15\rn\r4\r",
         [](const Words& w) {
             // The number is 15 in both rounds: the 5 misses it, the "a" asks for another go, and
             // the 15 then hits it.
             Lines l = splash_lines();
             add(l, main_menu_lines(w, "1"));
             add(l, style_menu_lines(w, "3"));
             add(l, game_header_lines());
             add(l, {"Vorkell:", w.their_guess + "5", w.wait, w.not_guessed, w.it_was + "15",
                     w.try_again + "a"});
             add(l, game_header_lines());
             add(l, {"Vorkell:", w.their_guess + "15", w.wait, w.guessed, w.try_again + "n"});
             add(l, quit_lines(w));
             return l;
         }},
        {"a malformed number ends with its line", "x\r",
         [](const Words& w) {
             // The answer's line is the last one listed. The failure's own line is not here, since
             // the test takes it from the outcome's message and adds it for exit code 106.
             Lines l = splash_lines();
             add(l, main_menu_lines(w, "x"));
             return l;
         },
         106},
    };
    return all;
}

// Lines as the transcript's text: each ended by a line feed.
std::string text_of(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += line.text + "\n";
    return text;
}

// The transcript's lines with their languages, as the platform was given
// them; the text must end with a line feed.
Lines lines_of(const FakePlatform& platform) {
    // Checked apart because the lines below come without their line feeds: a last line left open
    // would look the same in the list. A transcript with nothing in it passes.
    EXPECT_TRUE(platform.transcript.empty() || platform.transcript.ends_with('\n'))
        << "the transcript does not end with a line feed: " << printable(platform.transcript);
    Lines lines;
    for (const auto& line : platform.transcript_lines) lines.emplace_back(line.text, line.language);
    return lines;
}

// What one run leaves behind, copied out, because the harness that held it ends with play.
struct Played {
    Outcome outcome;
    std::string transcript;
    Lines lines;         // the transcript's, with their languages
    std::string screen;  // the terminal's bytes
};

Played play(const Words& w, const std::string& keys, bool transcript_on,
            TranscriptEcho echo = TranscriptEcho::AsTyped, bool full_screen = true,
            const std::function<void(Harness&)>& setup = {}) {
    Harness h;
    // Slovak is played with the options left as they are; another language needs its catalogue.
    // The std::string makes this a comparison of the text and not of two pointers.
    if (w.language != std::string("sk")) h.options.catalogue = catalogues::find(w.language);
    h.platform.transcript_on = transcript_on;
    h.platform.info.transcript_echo = echo;
    h.platform.info.full_screen = full_screen;
    h.platform.type(keys);
    // Runs last, so a test can change what was set above, add keys at set times or hook into the
    // waits. The default, an empty function, is skipped. What it captures of the harness stays
    // good, as the run ends before this function does.
    if (setup) setup(h);
    Outcome outcome = h.run([](Program& p) { shell::run_program(p); });
    return {std::move(outcome), h.platform.transcript, lines_of(h.platform), h.platform.output};
}

TEST(TranscriptOfTheGame, EveryScreenInBothLanguagesAndBothEchoModes) {
    for (const Words* words : kLanguages) {
        // Stops the test when a language's catalogue is not found, before play would set a null
        // one in the options.
        ASSERT_TRUE(words->language == std::string("sk") || catalogues::find(words->language) != nullptr);
        for (const Session& session : sessions()) {
            SCOPED_TRACE(std::string(words->language) + ": " + session.name);
            // The run with the transcript off is the measure for the others: its bytes on the
            // screen are what the runs with the transcript on must match.
            const Played off = play(*words, session.keys, false);
            EXPECT_EQ(off.transcript, "") << "nothing is given while the platform does not want it";
            for (const TranscriptEcho echo : {TranscriptEcho::AsTyped, TranscriptEcho::WhenEntered}) {
                const Played on = play(*words, session.keys, true, echo);
                EXPECT_EQ(on.outcome.kind, Outcome::Exited);
                EXPECT_EQ(on.outcome.exit_code, session.exit_code);
                Lines expected = session.lines(*words);
                // A failure's line, the run-time's own (English in every language), ends the
                // transcript as it ends the screen.
                const std::string& message = on.outcome.message;
                // The message ends in \r\n, and the lines are compared without their ends, so two
                // characters are taken off. Testing for that ending first also makes sure there
                // are two to take.
                if (session.exit_code == 106 && message.ends_with("\r\n"))
                    expected.emplace_back(message.substr(0, message.size() - 2), LineLanguage::English);
                EXPECT_EQ(on.lines, expected) << "each line, and the language of each";
                // Written as a truth and not as EXPECT_EQ, which on a failure would print both
                // screens in full.
                EXPECT_TRUE(on.screen == off.screen) << "the full screen is the same with the transcript on";
            }
        }
    }
}

TEST(TranscriptOfTheGame, PlainModeDrawsNoScreenAndEndsTheFailureLineWithALineFeedAlone) {
    for (const Session& session : sessions()) {
        SCOPED_TRACE(session.name);
        // The full run supplies the text and exit code the plain run must match, and also the
        // failure's message, which in plain mode comes back empty.
        const Played full = play(kSlovak, session.keys, true);
        const Played plain = play(kSlovak, session.keys, true, TranscriptEcho::AsTyped, false);
        EXPECT_EQ(printable(plain.screen), "") << "no start sequence, no frame";
        EXPECT_EQ(plain.transcript, full.transcript);
        EXPECT_EQ(plain.outcome.exit_code, full.outcome.exit_code);
        if (session.exit_code == 106) {
            const std::string& line = full.outcome.message;
            EXPECT_TRUE(line.starts_with("Runtime error 106 at 0000:") && line.ends_with(".\r\n"))
                << printable(line);
            // Plain mode's screen is its transcript: the line is there alone, ended by a line feed.
            EXPECT_EQ(printable(plain.outcome.message), "");
            // The failure's line must have reached the plain transcript all the same, with its
            // \r\n turned into a single line feed.
            EXPECT_TRUE(plain.transcript.ends_with(line.substr(0, line.size() - 2) + "\n"))
                << printable(plain.transcript);
        }
    }
}

TEST(TranscriptOfTheGame, TheBreakAtAPromptFollowsWhatWasTyped) {
    for (const TranscriptEcho echo : {TranscriptEcho::AsTyped, TranscriptEcho::WhenEntered}) {
        // The keys have no Enter, so the main menu is still waiting with "12" typed when the break
        // comes at 181 s, the splash being over by then.
        const Played run =
            play(kSlovak, "12", true, echo, true, [](Harness& h) { h.platform.press_break_at(181s); });
        EXPECT_EQ(run.outcome.exit_code, 255);
        Lines expected = splash_lines();
        // The same line is expected in both modes: the break ends the line like an answer, so the
        // keys held back until entered come out with it, in front of the "^C".
        add(expected, main_menu_lines(kSlovak, "12^C"));
        EXPECT_EQ(run.lines, expected);
    }
}

TEST(TranscriptOfTheGame, AtTheEndOfInputTheKeysHeldArePlayedFirst) {
    // A lone Esc still waiting for its timeout when the keyboard goes counts as typed: it erases the line.
    const Played run = play(kSlovak, "", true, TranscriptEcho::AsTyped, true, [](Harness& h) {
        // The Esc is the last byte typed and nothing follows to settle whether it stands alone.
        h.platform.type_at(181s, "12\x1b");
        h.platform.end_of_input_after_script = true;
    });
    EXPECT_EQ(run.outcome.exit_code, 255);
    // Two keys were typed, so the erasing shows as two times Backspace, blank, Backspace, and the
    // line is then closed by its line feed.
    EXPECT_TRUE(run.transcript.ends_with(kSlovak.choice + "12\b \b\b \b\n")) << printable(run.transcript);
}

// ---------------------------------------------------------------- typed keys

TEST(TranscriptEcho, ErasesAndRecalledKeysInBothModes) {
    struct Case {
        const char* name;
        std::vector<std::pair<Instant, std::string>> keys;
        // As typed, an erased key stays in the text with its Backspace, blank and Backspace behind
        // it, since what was given cannot be taken back. When entered, the line is given as it
        // stands at the Enter, with no trace of the key.
        std::string as_typed;      // the text after the main menu's prompt
        std::string when_entered;  // the same in the other mode
    };
    const std::string prompt = kSlovak.choice;
    const std::string credits_text = text_of(credits_lines(kSlovak));
    // The main menu with its prompt open.
    Lines menu = main_menu_lines(kSlovak, "");
    // The last line is the question. text_of would end it with a line feed, so it is taken out
    // here and the bare prompt added below, left open for the answers.
    menu.pop_back();
    const std::string menu_again = text_of(menu) + prompt;
    // The literals are split after \x7f because a hex escape takes in all the hex digits that
    // follow, and the 3 or 4 would become part of it. In the last case Ctrl-F brings back "3 4" at
    // the credits; at the menu Ctrl-D brings back its first key, the 3, which is erased and
    // replaced by 4.
    const std::vector<Case> cases = {
        {"Backspace takes back one key",
         {{0s,
           "4\x7f"
           "3\r\r4\r"}},
         "4\b \b3\n" + credits_text + menu_again + "4\n",
         "3\n" + credits_text + menu_again + "4\n"},
        {"a lone Esc takes back the whole line",
         {{181s, "12\x1b"}, {182s, "3\r\r4\r"}},  // typed at the prompt, the Esc alone
         "12\b \b\b \b3\n" + credits_text + menu_again + "4\n",
         "3\n" + credits_text + menu_again + "4\n"},
        {"Ctrl-F recalls the last line; Ctrl-D one key of it",
         {{0s,
           "3 4\r\x06\r\x04\x7f"
           "4\r"}},
         "3 4\n" + credits_text + "3 4\n" + menu_again + "3\b \b4\n",
         "3 4\n" + credits_text + "3 4\n" + menu_again + "4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const TranscriptEcho echo : {TranscriptEcho::AsTyped, TranscriptEcho::WhenEntered}) {
            const Played run = play(kSlovak, "", true, echo, true, [&](Harness& h) {
                // Times matter for the lone Esc: the next key comes a whole second after it, so
                // the two are not taken together as one key's sequence.
                for (const auto& [time, bytes] : c.keys) h.platform.type_at(time, bytes);
            });
            EXPECT_EQ(run.outcome.exit_code, 0);
            const std::string& typed = echo == TranscriptEcho::AsTyped ? c.as_typed : c.when_entered;
            EXPECT_EQ(printable(run.transcript),
                      printable(text_of(splash_lines()) + menu_again + typed + kSlovak.closing + "\n"));
        }
    }
}

// ---------------------------------------------------------------- what adds nothing

TEST(TranscriptOfTheGame, AResizeAddsNothing) {
    const std::string keys = "1\r3\r5\rn\r4\r";
    const Played plain_run = play(kSlovak, keys, true);
    const Played repainted = play(kSlovak, keys, true, TranscriptEcho::AsTyped, true, [](Harness& h) {
        // In the splash's pause, at the main menu's prompt and in the signal.
        for (const Instant at : {Instant{30s}, Instant{180s}, Instant{181s}, Instant{190s}})
            h.platform.request_resize_at(at);
        // Gives the platform another size during the waits, so that the requests find a changed
        // window to draw for.
        h.platform.on_sleep = [&h](Instant) { h.platform.size_now = {100, 30}; };
    });
    // Makes sure the requests had an effect; without it, the equal transcripts below would prove
    // nothing if no repaint had happened.
    EXPECT_GT(repainted.screen.size(), plain_run.screen.size()) << "the repaints were drawn";
    EXPECT_EQ(printable(repainted.transcript), printable(plain_run.transcript));
}

TEST(TranscriptOfTheGame, APausesTextComesBeforeThePauseAndTheSignalAddsNothing) {
    Harness h;
    h.platform.transcript_on = true;
    h.platform.type("1\r1\r5\rn\r4\r");
    EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
    const auto& t = h.platform.transcript;
    // Holds the transcript's length at each sleep, so the first at_sleep[i] characters are what
    // had been given by then. Sleeps 0 to 2 are the splash's, 3 and 4 the computer's, and 5 to 46
    // the signal's.
    const auto& at_sleep = h.platform.transcript_at_sleep;
    // The splash's three, the computer's two, the signal's 42.
    ASSERT_EQ(at_sleep.size(), 3u + 2u + 42u);
    EXPECT_EQ(t.substr(0, at_sleep[0]), "Vorkell Presents\n");
    // The splash does not change between its pauses, so the second one must find nothing to add.
    EXPECT_EQ(at_sleep[1], at_sleep[0]);
    // The computer's think: its prompt ended, as every row at a pause; given again with the guess.
    EXPECT_TRUE(t.substr(0, at_sleep[3]).ends_with("Zadaj svoj tip: 5\nPOCITAC:\nZadaj Tvoj tip:\n"))
        << printable(t.substr(0, at_sleep[3]));
    EXPECT_TRUE(t.substr(0, at_sleep[5]).ends_with("\nZadaj Tvoj tip: 15\nCakajte...\n"))
        << printable(t.substr(0, at_sleep[5]));
    // The length stays what it was at the signal's first sleep, so none of its 42 pauses brings
    // any text.
    for (std::size_t i = 5; i < at_sleep.size(); ++i) EXPECT_EQ(at_sleep[i], at_sleep[5]) << "sleep " << i;
}

TEST(TranscriptOfTheGame, TurnedOnMidGameItGivesTheCurrentScreenOnce) {
    Harness h;
    h.platform.type("4\r");
    int sleeps = 0;
    h.platform.on_sleep = [&](Instant) {
        // No wake is asked for here, so the pause under way goes on as it was and the next one is
        // the first to find the transcript wanted.
        if (++sleeps == 2) h.platform.transcript_on = true;  // asked at the third of the splash's pauses
    };
    EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
    // The list is the same as for a run with the transcript on from the start: turning it on late
    // loses nothing of the screen then shown and gives nothing twice.
    Lines expected = splash_lines();
    add(expected, quit_lines(kSlovak));
    EXPECT_EQ(lines_of(h.platform), expected);
}

TEST(TranscriptOfTheGame, TurnedOffAndOnAgainItStartsAfreshAfterAnEmptyLine) {
    Harness h;
    h.platform.transcript_on = true;
    h.platform.type("4\r");
    int sleeps = 0;
    h.platform.on_sleep = [&](Instant) {
        ++sleeps;
        // The first pause has given the splash before this runs. It then turns the transcript off,
        // so the second pause gives nothing, and on again during the second, so the third gives
        // the screen afresh.
        h.platform.transcript_on = sleeps != 1;  // off at the second pause only
    };
    EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
    Lines expected = {
        {"Vorkell Presents", LineLanguage::English}, "", {"Vorkell Presents", LineLanguage::English}};
    add(expected, quit_lines(kSlovak));
    EXPECT_EQ(lines_of(h.platform), expected);
}

// ---------------------------------------------------------------- what a platform asks during a wait

// Each a look of that wait: one that starts wanting the transcript (the
// page's "Screen reader" switch flipped during a pause, or a resize while it
// is on) has the screen of now given at once, not at the next wait, and given
// once; one that asks for the screen again (the page's "Read the screen") has
// it given afresh, without the keys typed so far, which come with the answer.

TEST(TranscriptOnRequest, TurnedOnInAPauseTheWakeGivesTheScreenAtOnceAndOnce) {
    for (const Wake wake : {Wake::TranscriptSwitched, Wake::Resized}) {
        SCOPED_TRACE(wake == Wake::Resized ? "a resize" : "the switch");
        Harness h;
        h.platform.type("4\r");
        int sleeps = 0;
        h.platform.on_sleep = [&](Instant) {
            // In the splash's first pause, 10 s in: on, and the wait woken.
            if (++sleeps == 1) {
                h.platform.transcript_on = true;
                // The time is an absolute one, so the 10 s are added to the clock as the pause
                // begins. The wake has to fall inside this pause, or the next wait would give the
                // screen and the test would not show that it came at once.
                h.platform.request_at(wake, h.platform.clock + Instant{10s});
            }
        };
        EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
        const auto& at_sleep = h.platform.transcript_at_sleep;
        ASSERT_GE(at_sleep.size(), 3u);
        EXPECT_EQ(at_sleep[0], 0u) << "off when the pause began";
        // The same pause, slept on after the wake: the splash is there already.
        EXPECT_EQ(h.platform.transcript.substr(0, at_sleep[1]), "Vorkell Presents\n");
        EXPECT_EQ(at_sleep[2], at_sleep[1]) << "and the next pause gives it no second time";
        // The first line feed ends the splash's line and the second is the empty line of the
        // cleared menu, so nothing stands between them, no second splash either.
        EXPECT_TRUE(h.platform.transcript.starts_with("Vorkell Presents\n\n"))
            << printable(h.platform.transcript);
    }
}

TEST(TranscriptOnRequest, WhileItIsOffAWakeGivesNothing) {
    // The same holds whatever woke the wait: a wake by itself does not turn the transcript on, not
    // even the one that asks for the screen to be read.
    for (const Wake wake : {Wake::Resized, Wake::Resumed, Wake::TranscriptSwitched, Wake::ReadAgain}) {
        Harness h;
        h.platform.type("4\r");
        h.platform.request_at(wake, Instant{10s});
        h.platform.request_at(wake, Instant{181s});
        EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
        EXPECT_EQ(h.platform.transcript, "");
    }
}

// The screen again, asked for in a pause and at a prompt with keys typed;
// the answer then completes the prompt's new line, once.
TEST(TranscriptOnRequest, ReadAgainGivesTheScreenAfreshButTheKeysTypedSoFar) {
    // The splash's lines, and the main menu's after a clear.
    const std::string splash = "Vorkell Presents\n";
    // Starts with the empty line that follows a clear and ends in the open question, without a
    // line feed, so an answer can be put right behind it.
    const std::string menu =
        "\n                             VKL TIPUR v1.0\n                               Main Menu\n"
        "  Zadajte cislo Vasej volby:\n1 - New Game\n2 - Options\n3 - Credits\n4 - Quit\nVasa volba je ";
    struct Case {
        const char* name;
        std::vector<std::pair<Instant, std::string>> keys;
        // At the prompt, 190 s lies between the key at 181 s and the Enter at 200 s, so the
        // request finds the answer half typed.
        Instant asked_at;
        std::string text;  // the transcript's text up to the closing line
    };
    // At the prompt the first menu is left open; the single line feed ends it, and the second menu
    // brings its own empty line. The 4 appears once, behind the second question, and an erased 3
    // not at all. In the splash's pause the line was already ended, so that line feed is the empty
    // line itself.
    const Case cases[] = {
        {"in the splash's pause", {{0s, "4\r"}}, 10s, splash + "\n" + splash + menu + "4\n"},
        {"at the main menu's prompt, a key typed",
         {{181s, "4"}, {200s, "\r"}},
         190s,
         splash + menu + "\n" + menu + "4\n"},
        {"at the main menu's prompt, a key typed and erased",
         {{181s, "3\x7f"}, {200s, "4\r"}},
         190s,
         splash + menu + "\n" + menu + "4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is played without the log and with it, as the two are given side by side and
        // the log must not change what the transcript says.
        for (const bool log : {false, true}) {
            Harness h;
            h.platform.transcript_on = true;
            h.platform.log_on = log;
            // In this mode the keys wait for the Enter, so those typed before the request are
            // still to come and must not be given along with the screen.
            h.platform.info.transcript_echo = platform::TranscriptEcho::WhenEntered;
            for (const auto& [at, bytes] : c.keys) h.platform.type_at(at, bytes);
            h.platform.request_at(Wake::ReadAgain, c.asked_at);
            EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
            EXPECT_EQ(printable(h.platform.transcript), printable(c.text + "(c) Vorkell. Dakujem za hru!\n"));
            if (log) {
                // The log holds one splash, one menu and the answer: the request starts the
                // transcript afresh and leaves the log's own place in the screen as it was.
                EXPECT_EQ(printable(h.platform.log),
                          printable(splash + menu + "4\n(c) Vorkell. Dakujem za hru!\n"))
                    << "the log, which nobody asked, says nothing more";
            }
        }
    }
}

// Switched on while an answer is being typed, the transcript gives the
// screen with its question; the keys typed so far come with the answer.
TEST(TranscriptOnRequest, TurnedOnWhileAnAnswerIsTypedTheQuestionIsGivenAndTheKeysWithTheAnswer) {
    Harness h;
    h.platform.info.transcript_echo = platform::TranscriptEcho::WhenEntered;
    h.platform.type_at(181s, "4");
    h.platform.type_at(200s, "\r");
    int reads = 0;
    h.platform.on_read = [&] {
        // The main menu's wait, then the one after the key typed.
        if (++reads == 2) {
            h.platform.transcript_on = true;
            // The second wait begins at 181 s, when the 4 has come, so the wake falls at 190 s,
            // ahead of the Enter at 200 s.
            h.platform.request_at(Wake::TranscriptSwitched, h.platform.clock + Instant{9s});
        }
    };
    EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
    // There is no splash, which was gone before the transcript was turned on, and no empty line in
    // front, as nothing was given before this screen.
    EXPECT_EQ(
        printable(h.platform.transcript),
        printable("                             VKL TIPUR v1.0\n                               Main Menu\n"
                  "  Zadajte cislo Vasej volby:\n1 - New Game\n2 - Options\n3 - Credits\n4 - Quit\n"
                  "Vasa volba je 4\n(c) Vorkell. Dakujem za hru!\n"));
    // The length at the third read must equal the place of the answer: all up to the question's
    // blank was given by then, and the 4 was not. The search cannot stop at "4 - Quit", where no
    // line feed follows the 4.
    EXPECT_EQ(h.platform.transcript_at_read.at(2), h.platform.transcript.find("4\n"))
        << "the question at once, the key only once entered";
}

}  // namespace
}  // namespace tipur::test_support

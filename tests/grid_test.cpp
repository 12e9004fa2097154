// The cell grid: the character output rules, cursor addressing and the colour bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/grid.hpp"

namespace tipur::console {
namespace {

// Puts bytes through a Grid and compares what it then holds: text, attributes, cursor and the
// writer of each cell. Most tests are tables of cases, where put() sends a string byte by byte and
// row_text() or sources_of() turns a row back into a string for comparison. Columns and rows count
// from 1. row_text() drops the blanks at the end of a row but keeps those in front, so an
// untouched row reads as "" and a character in column 80 as 79 blanks and that character. The last
// tests compare rows between grids, as a scroll moves them.
std::string row_text(const Grid& g, int r) {
    std::string s;
    for (int c = 1; c <= g.columns(); ++c) s.push_back(static_cast<char>(g.at(c, r).ch));
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Goes through std::uint8_t so that a byte above 0x7F does not turn negative where char is signed.
// No writer is passed, and the cells then count as the game's.
void put(Grid& g, std::string_view bytes) {
    for (char b : bytes) g.put_char(static_cast<std::uint8_t>(b));
}

// One run on a fresh grid: where the cursor starts, the bytes, where it must end, and the rows to
// look at. Rows not listed are not checked.
struct OutputCase {
    const char* name;
    int start_column, start_row;
    std::string bytes;
    int end_column, end_row;
    std::vector<std::pair<int, std::string>> rows;  // row number and its expected text
};

TEST(GridOutputRules, CursorAndCellsFollowTheRules) {
    // The erase in column 1 starts in column 80 on purpose: "y" fills row 2 and wraps, "z" lands
    // in column 1 of row 3, and the erase blanks it without going back to the "y". Strings with a
    // NUL inside give their length, or they would end there.
    const std::vector<OutputCase> cases = {
        {"bell writes nothing", 5, 3, "\a", 5, 3, {{3, ""}}},
        {"backspace moves left without erasing", 10, 3, "x\b", 10, 3, {{3, "         x"}}},
        {"backspace in column 1 stays", 1, 3, "\b", 1, 3, {{2, ""}}},
        {"8 32 8 blanks the cell to the left", 3, 3, std::string("ab\b \b"), 4, 3, {{3, "  a"}}},
        {"8 32 8 in column 1 blanks column 1 only",
         80,
         2,
         std::string("yz\b \b"),
         1,
         3,
         {{2, std::string(79, ' ') + "y"}, {3, ""}}},
        {"CR goes to column 1 of the same row", 40, 4, "\r", 1, 4, {}},
        {"LF keeps the column", 40, 4, "\n", 40, 5, {}},
        {"tab, form feed and NUL are glyphs",
         1,
         1,
         std::string("\t\f\0\x1b", 4),
         5,
         1,
         {{1, std::string("\t\f\0\x1b", 4)}}},
        {"a character in column 80 wraps at once", 80, 6, "q", 1, 7, {{6, std::string(79, ' ') + "q"}}},
        {"80 characters then CR LF leave an empty row",
         1,
         3,
         std::string(80, 'w') + "\r\n",
         1,
         5,
         {{3, std::string(80, 'w')}, {4, ""}}},
        {"LF on the bottom row scrolls", 7, 25, "\n", 7, 25, {{24, ""}}},
        {"the bottom-right cell scrolls at once",
         80,
         25,
         "Z",
         1,
         25,
         {{24, std::string(79, ' ') + "Z"}, {25, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grid for each case, so that no cell or cursor position is carried over.
        Grid g(80, 25, 0x07);
        g.goto_xy(c.start_column, c.start_row);
        put(g, c.bytes);
        EXPECT_EQ(g.cursor_column(), c.end_column);
        EXPECT_EQ(g.cursor_row(), c.end_row);
        for (const auto& [r, text] : c.rows) EXPECT_EQ(row_text(g, r), text) << "row " << r;
    }
}

TEST(GridOutputRules, ScrollMovesRowsUpAndBringsInTheColoursOfThatMoment) {
    Grid g(80, 25, 0x07);
    g.goto_xy(1, 1);
    put(g, "top");
    g.goto_xy(1, 2);
    put(g, "second");
    // The colour is set before the clear, which paints all rows blue and takes away "top" and
    // "second".
    g.set_background_colour(1);
    g.clear();
    put(g, "blue");
    g.goto_xy(1, 25);
    put(g, "\n");  // a blue row comes in
    g.set_background_colour(0);
    put(g, "\n");  // a black row comes in; the blue rows stay blue
    // "blue" stood on row 1 and left with the first scroll. The row brought in by the first line
    // feed was moved up by the second, so it is now row 24, and the old bottom row is row 23.
    EXPECT_EQ(row_text(g, 1), "");
    EXPECT_EQ(g.at(1, 23).attr, 0x17);
    EXPECT_EQ(g.at(1, 24).attr, 0x17) << "the row scrolled in under a blue background is blue";
    EXPECT_EQ(g.at(1, 25).attr, 0x07) << "the row scrolled in after the change is black";
    EXPECT_EQ(g.at(80, 1).attr, 0x17);
}

TEST(GridOutputRules, FirstRowIsLostOnScroll) {
    Grid g(10, 3, 0x07);
    // Three lines fill the three rows exactly; nothing scrolls until the line feed of the next
    // put.
    put(g, "first\r\nsecond\r\nthird");
    put(g, "\r\n");
    EXPECT_EQ(row_text(g, 1), "second");
    EXPECT_EQ(row_text(g, 2), "third");
    EXPECT_EQ(row_text(g, 3), "");
}

TEST(GridCursor, GotoOutsideTheScreenIsIgnoredWhole) {
    struct Case {
        int x, y;
        int want_x, want_y;
    };
    // One bad coordinate is enough to drop the whole move: (0, 5) leaves the cursor at (9, 9), not
    // at (9, 5). The edges 80 and 25 are still inside.
    const std::vector<Case> cases = {
        {80, 25, 80, 25}, {1, 1, 1, 1},  {0, 5, 9, 9},     {81, 5, 9, 9},
        {10, 26, 9, 9},   {10, 0, 9, 9}, {255, 255, 9, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "goto_xy(" << c.x << ", " << c.y << ")");
        Grid g(80, 25, 0x07);
        // Starts away from the corner, so that an ignored move can be told from one that sends the
        // cursor to (1, 1).
        g.goto_xy(9, 9);
        g.goto_xy(c.x, c.y);
        EXPECT_EQ(g.cursor_column(), c.want_x);
        EXPECT_EQ(g.cursor_row(), c.want_y);
    }
}

TEST(GridColours, TextAndBackgroundBits) {
    struct Step {
        char op;  // 't' text colour, 'b' background
        int code;
        int attribute_after;
    };
    // From light grey on black (0x07).
    const std::vector<Step> steps = {
        {'t', 20, 0x84},   // foreground 4, blink on
        {'t', 4, 0x04},    // blink off again
        {'b', 9, 0x14},    // background 1
        {'t', 15, 0x1F},   // background kept
        {'t', 255, 0x9F},  // 255: foreground 15, blink
        {'b', 7, 0xFF},    // blink kept
        {'b', 8, 0x8F},    // only the low three bits count
        {'t', 16, 0x80},
    };
    // One grid for all the steps, since each expected value includes what the earlier steps set.
    Grid g(80, 25, 0x07);
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.op << "(" << s.code << ")");
        if (s.op == 't') {
            g.set_text_colour(static_cast<std::uint8_t>(s.code));
        } else {
            g.set_background_colour(static_cast<std::uint8_t>(s.code));
        }
        EXPECT_EQ(g.current_attribute(), s.attribute_after);
    }
}

// The attribute byte's parts: foreground in bits 0-3, background in 4-6,
// blink in 7, and an attribute made of its parts is the same byte.
TEST(GridColours, AttributePartsAreTheBitsOfTheByte) {
    // 0xDA is 1101 1010 in bits: blink 1, background 101, which is 5, and foreground 1010, which
    // is 0x0A.
    EXPECT_EQ(foreground_of(0xDA), 0x0A);
    EXPECT_EQ(background_of(0xDA), 5);
    EXPECT_TRUE(blinks(0xDA));
    // 0x7F has every bit set except the one for blink.
    EXPECT_FALSE(blinks(0x7F));
    EXPECT_EQ(make_attribute(14, 1, false), 0x1E);
    EXPECT_EQ(make_attribute(15, 7, true), 0xFF);
    // Only the low four bits are replaced; background 4 and blink stay.
    EXPECT_EQ(with_foreground(0xC7, 2), 0xC2);
    // Goes through all 256 bytes. The counter is an int because a std::uint8_t would go from 255
    // back to 0 and the loop would never end.
    for (int b = 0; b < 256; ++b) {
        const auto attribute = static_cast<std::uint8_t>(b);
        EXPECT_EQ(make_attribute(foreground_of(attribute), background_of(attribute), blinks(attribute)),
                  attribute)
            << b;
    }
}

TEST(GridColours, ClearPaintsTheCurrentAttributeAndHomesTheCursor) {
    Grid g(80, 25, 0x07);
    put(g, "text");
    g.set_background_colour(1);
    g.set_text_colour(14);
    // Moves the cursor to the middle, so that the clear has to bring it home.
    g.goto_xy(40, 12);
    g.clear();
    EXPECT_EQ(g.cursor_column(), 1);
    EXPECT_EQ(g.cursor_row(), 1);
    for (int r = 1; r <= 25; ++r) {
        // Background 1 and foreground 14 make 0x1E, and a cleared cell is a blank, code 32. ASSERT
        // stops at the first wrong cell instead of reporting up to 2000 of them.
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(g.at(c, r), (Cell{32, 0x1E})) << c << "," << r;
    }
    put(g, "x");
    EXPECT_EQ(g.at(1, 1), (Cell{'x', 0x1E}));
}

TEST(GridOutputRules, WorksOnOtherSizes) {
    Grid g(40, 50, 0x07);
    g.goto_xy(40, 50);
    put(g, "!");
    EXPECT_EQ(g.cursor_column(), 1);
    EXPECT_EQ(g.cursor_row(), 50);
    // The character was written on row 50 and its wrap scrolled the screen, so it now stands on
    // row 49.
    EXPECT_EQ(g.at(40, 49).ch, '!');
    g.goto_xy(41, 1);
    // The move asked for row 1, so a cursor still on row 50 shows that none of it was carried out.
    EXPECT_EQ(g.cursor_row(), 50) << "column 41 is off a 40-column screen";
}

// Who wrote each cell of a row, a letter a cell: g the game, k a kept text, e the echo.
std::string sources_of(const Grid& g, int r) {
    std::string s;
    for (int c = 1; c <= g.columns(); ++c) {
        const CellSource source = g.source(c, r);
        // Any source other than a kept text or the echo comes out as g.
        s.push_back(source == CellSource::KeptText ? 'k' : source == CellSource::Echo ? 'e' : 'g');
    }
    return s;
}

// The same as the shorter put, but every byte carries the given writer, control bytes included.
void put(Grid& g, std::string_view bytes, CellSource source) {
    for (char b : bytes) g.put_char(static_cast<std::uint8_t>(b), source);
}

// Each cell keeps who wrote it last; an erase, a clear and a scroll's new row
// are writes too, and a scroll moves the marks with their cells. Controls
// fill no cell and mark none.
TEST(GridSources, EachCellSaysWhoWroteItLast) {
    struct Case {
        const char* name;
        std::function<void(Grid&)> writes;
        std::vector<std::string> rows;  // each row's sources, from the top
    };
    // The grid is only 6 by 2, so a few characters are enough to wrap or to scroll.
    const std::vector<Case> cases = {
        {"a kept text beside the game's",
         [](Grid& g) {
             put(g, "ab", CellSource::Game);
             put(g, "cd", CellSource::KeptText);
         },
         {"ggkkgg", "gggggg"}},
        {"the echo, its erase, and controls that fill no cell",
         [](Grid& g) {
             put(g, "Q ", CellSource::KeptText);
             // The "2" is erased by a blank that the echo writes, so its cell is still marked e.
             // The backspaces and the bell leave no mark.
             put(g, "12\b \b\a", CellSource::Echo);
         },
         {"kkeegg", "gggggg"}},
        {"a cell written again takes its new writer",
         [](Grid& g) {
             put(g, "kept", CellSource::KeptText);
             g.goto_xy(2, 1);
             // Written without naming a writer, so column 2 becomes the game's while its
             // neighbours stay kept.
             put(g, "x");
         },
         {"kgkkgg", "gggggg"}},
        {"a wrap goes on marking the row below",
         [](Grid& g) {
             g.goto_xy(5, 1);
             // "a" and "b" fill columns 5 and 6, and "c" goes on in column 1 of row 2 with the
             // same mark.
             put(g, "abc", CellSource::KeptText);
         },
         {"ggggkk", "kggggg"}},
        {"a scroll moves the marks up and brings in a row of the game's",
         [](Grid& g) {
             put(g, "k\r\n", CellSource::KeptText);
             // The echo's line feed causes the scroll, yet the new row is marked as the game's and
             // not as the echo's.
             put(g, "e\r\n", CellSource::Echo);  // its line feed on the bottom row scrolls
         },
         {"eggggg", "gggggg"}},
        {"a clear leaves every cell the game's",
         [](Grid& g) {
             // Twelve characters fill both rows, and the last one scrolls, so row 1 is all k
             // before the clear.
             put(g, "kkkkkkkkkkkk", CellSource::KeptText);
             g.clear();
         },
         {"gggggg", "gggggg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g(6, 2, 0x07);
        c.writes(g);
        for (int r = 1; r <= 2; ++r)
            EXPECT_EQ(sources_of(g, r), c.rows[static_cast<std::size_t>(r - 1)]) << r;
    }
}

TEST(GridSources, WhoWroteACellIsNoPartOfWhatTheGridShows) {
    Grid kept(6, 2, 0x07);
    Grid game(6, 2, 0x07);
    put(kept, "ab", CellSource::KeptText);
    put(game, "ab", CellSource::Game);
    // The marks differ while characters, attributes and cursor are the same, and the comparison
    // must look only at the latter.
    EXPECT_TRUE(kept == game);
}

TEST(GridRows, SameRowsComparesOneRowWithARowOfAGridOfTheSameWidth) {
    struct Case {
        const char* name;
        int column, row, background;    // where the change writes, and in which background (-1: as it is)
        std::string bytes;              // what it writes there
        int moved_up;                   // row r of the changed grid is compared with row r + moved_up
        std::vector<int> changed_rows;  // rows no longer the same as the ones they are compared with
    };
    // Rows 1 to 3 hold a, b and c and the rest are blank, so after a scroll these three differ in
    // place and the blank rows below do not. Compared one row lower they match again, except row
    // 25, whose partner would be row 26. A cursor move or a new current colour alone changes no
    // row.
    const Case cases[] = {
        {"nothing done", 1, 1, -1, "", 0, {}},
        {"a cursor move and a colour", 5, 5, 4, "", 0, {}},
        {"a character on row 3", 80, 3, -1, "x", 0, {3}},
        {"a blank of another colour on the last row", 1, 25, 4, " ", 0, {25}},
        {"a character written over with itself", 1, 2, -1, "b", 0, {}},
        {"a scroll, rows compared where they stand", 1, 25, -1, "\n", 0, {1, 2, 3}},
        {"a scroll, rows compared with the ones a row lower", 1, 25, -1, "\n", 1, {25}},
        {"two scrolls and a character on the row they bring in last", 1, 25, -1, "\n\nz", 2, {24, 25}},
    };
    for (const Case& c : cases) {
        Grid before(80, 25, 0x07);
        put(before, "a\r\nb\r\nc");
        // A copy, so that the two grids differ only by what the case writes.
        Grid after = before;
        after.goto_xy(c.column, c.row);
        if (c.background >= 0) after.set_background_colour(static_cast<std::uint8_t>(c.background));
        put(after, c.bytes);
        for (int r = 1; r <= 25; ++r) {
            const bool changed =
                std::find(c.changed_rows.begin(), c.changed_rows.end(), r) != c.changed_rows.end();
            EXPECT_EQ(after.same_rows(r, before, r + c.moved_up, 1), !changed) << c.name << ", row " << r;
            // The comparison has to give the same answer from the other side; rows that the
            // unchanged grid does not have are left out.
            if (r + c.moved_up <= 25) {
                EXPECT_EQ(before.same_rows(r + c.moved_up, after, r, 1), !changed) << c.name << ", row " << r;
            }
        }
    }
    const Grid g(80, 25, 0x07);
    EXPECT_FALSE(g.same_rows(1, Grid(81, 25, 0x07), 1, 1)) << "another width";
    // Only the widths must agree; grids of different heights can still share equal rows.
    EXPECT_TRUE(g.same_rows(25, Grid(80, 30, 0x07), 30, 1)) << "a taller grid's row of a blank screen";
    EXPECT_FALSE(g.same_rows(25, Grid(80, 24, 0x07), 25, 1)) << "a row the other grid does not have";
    // Row 0 and row 26 lie outside the grid, and either side being outside is enough for false,
    // even when a grid is compared with itself.
    for (const auto& [row, other_row] : {std::pair{0, 1}, {1, 0}, {26, 1}, {1, 26}})
        EXPECT_FALSE(g.same_rows(row, g, other_row, 1)) << row << " and " << other_row;
}

TEST(GridRows, SameRowsComparesRunsOfRowsInOneGo) {
    Grid before(80, 25, 0x07);
    put(before, "a\r\nb\r\nc");
    Grid changed = before;
    changed.goto_xy(7, 10);
    put(changed, "x");
    Grid scrolled = before;
    scrolled.goto_xy(1, 25);
    // Two line feeds on the bottom row move everything up by two, so row 1 now holds what was row
    // 3.
    put(scrolled, "\n\n");
    struct Case {
        const char* name;
        // A reference, not a copy: the grids named in the cases have to live as long as the table.
        const Grid& grid;
        int row, other_row, count;
        bool same;
    };
    // A run covers count rows from its first: 11 with 15 ends exactly at row 25, and 20 with 7
    // would need row 26. A run of no rows is the same even at row 10, which was changed. After the
    // scroll, rows 1 to 23 match the old rows 3 to 25.
    const Case cases[] = {
        {"the rows above the changed one", changed, 1, 1, 9, true},
        {"a run that holds the changed row", changed, 1, 1, 10, false},
        {"the rows below the changed one", changed, 11, 11, 15, true},
        {"no rows", changed, 10, 10, 0, true},
        {"more rows than the grid has", changed, 1, 1, 26, false},
        {"a run past the last row", changed, 20, 20, 7, false},
        {"the rows a scroll moved up, with the ones they were", scrolled, 1, 3, 23, true},
        {"the rows a scroll moved up, where they stand", scrolled, 1, 1, 23, false},
        {"the rows a scroll moved up and one it brought in", scrolled, 1, 3, 24, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.grid.same_rows(c.row, before, c.other_row, c.count), c.same) << c.name;
}

TEST(GridRows, UniformRowIsOneCellRepeated) {
    Grid g(80, 25, 0x07);
    put(g, "a");
    g.goto_xy(1, 2);
    put(g, std::string(80, 'x'));  // the whole row, the cursor to the next
    g.goto_xy(80, 3);
    g.set_background_colour(1);
    // This blank differs from the others on row 3 by its background alone, which is enough to make
    // the row not uniform.
    put(g, " ");
    // Row 4 was never written and is uniform as a blank row. Rows 0 and 26 do not exist and give
    // false.
    const std::pair<int, bool> rows[] = {{1, false}, {2, true},  {3, false}, {4, true},
                                         {25, true}, {0, false}, {26, false}};
    for (const auto& [row, uniform] : rows) EXPECT_EQ(g.uniform_row(row), uniform) << "row " << row;
    EXPECT_TRUE(Grid(1, 1, 0x07).uniform_row(1)) << "a row of one cell";
}

}  // namespace
}  // namespace tipur::console

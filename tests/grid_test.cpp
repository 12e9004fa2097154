// The cell grid: the character output rules, cursor addressing and the colour bits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/grid.hpp"

namespace tipur::console {
namespace {

std::string row_text(const Grid& g, int r) {
    std::string s;
    for (int c = 1; c <= g.columns(); ++c) s.push_back(static_cast<char>(g.at(c, r).ch));
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

void put(Grid& g, std::string_view bytes) {
    for (char b : bytes) g.put_char(static_cast<std::uint8_t>(b));
}

struct OutputCase {
    const char* name;
    int start_column, start_row;
    std::string bytes;
    int end_column, end_row;
    std::vector<std::pair<int, std::string>> rows;  // row number and its expected text
};

TEST(GridOutputRules, CursorAndCellsFollowTheRules) {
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
    g.set_background_colour(1);
    g.clear();
    put(g, "blue");
    g.goto_xy(1, 25);
    put(g, "\n");  // a blue row comes in
    g.set_background_colour(0);
    put(g, "\n");  // a black row comes in; the blue rows stay blue
    EXPECT_EQ(row_text(g, 1), "");
    EXPECT_EQ(g.at(1, 23).attr, 0x17);
    EXPECT_EQ(g.at(1, 24).attr, 0x17) << "the row scrolled in under a blue background is blue";
    EXPECT_EQ(g.at(1, 25).attr, 0x07) << "the row scrolled in after the change is black";
    EXPECT_EQ(g.at(80, 1).attr, 0x17);
}

TEST(GridOutputRules, FirstRowIsLostOnScroll) {
    Grid g(10, 3, 0x07);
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
    const std::vector<Case> cases = {
        {80, 25, 80, 25}, {1, 1, 1, 1},  {0, 5, 9, 9},     {81, 5, 9, 9},
        {10, 26, 9, 9},   {10, 0, 9, 9}, {255, 255, 9, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "goto_xy(" << c.x << ", " << c.y << ")");
        Grid g(80, 25, 0x07);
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
    EXPECT_EQ(foreground_of(0xDA), 0x0A);
    EXPECT_EQ(background_of(0xDA), 5);
    EXPECT_TRUE(blinks(0xDA));
    EXPECT_FALSE(blinks(0x7F));
    EXPECT_EQ(make_attribute(14, 1, false), 0x1E);
    EXPECT_EQ(make_attribute(15, 7, true), 0xFF);
    EXPECT_EQ(with_foreground(0xC7, 2), 0xC2);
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
    g.goto_xy(40, 12);
    g.clear();
    EXPECT_EQ(g.cursor_column(), 1);
    EXPECT_EQ(g.cursor_row(), 1);
    for (int r = 1; r <= 25; ++r) {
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
    EXPECT_EQ(g.at(40, 49).ch, '!');
    g.goto_xy(41, 1);
    EXPECT_EQ(g.cursor_row(), 50) << "column 41 is off a 40-column screen";
}

// Who wrote each cell of a row, a letter a cell: g the game, k a kept text, e the echo.
std::string sources_of(const Grid& g, int r) {
    std::string s;
    for (int c = 1; c <= g.columns(); ++c) {
        const CellSource source = g.source(c, r);
        s.push_back(source == CellSource::KeptText ? 'k' : source == CellSource::Echo ? 'e' : 'g');
    }
    return s;
}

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
             put(g, "12\b \b\a", CellSource::Echo);
         },
         {"kkeegg", "gggggg"}},
        {"a cell written again takes its new writer",
         [](Grid& g) {
             put(g, "kept", CellSource::KeptText);
             g.goto_xy(2, 1);
             put(g, "x");
         },
         {"kgkkgg", "gggggg"}},
        {"a wrap goes on marking the row below",
         [](Grid& g) {
             g.goto_xy(5, 1);
             put(g, "abc", CellSource::KeptText);
         },
         {"ggggkk", "kggggg"}},
        {"a scroll moves the marks up and brings in a row of the game's",
         [](Grid& g) {
             put(g, "k\r\n", CellSource::KeptText);
             put(g, "e\r\n", CellSource::Echo);  // its line feed on the bottom row scrolls
         },
         {"eggggg", "gggggg"}},
        {"a clear leaves every cell the game's",
         [](Grid& g) {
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
    EXPECT_TRUE(kept == game);
}

}  // namespace
}  // namespace tipur::console

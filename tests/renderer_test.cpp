// The renderer against a terminal emulator: what libvterm shows after the
// renderer's bytes must be the grid, cell for cell, in every colour mode.
#include "console/renderer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"
#include "console/grid.hpp"
#include "platform/terminal_signals.hpp"
#include "vterm_screen.hpp"

namespace tipur::console {
namespace {

using platform::ColourMode;
using test_support::VtCell;
using test_support::VtermScreen;

const char* mode_name(ColourMode mode) {
    switch (mode) {
        case ColourMode::Ansi:
            return "Ansi";
        case ColourMode::LinuxConsole:
            return "LinuxConsole";
        case ColourMode::None:
            return "None";
    }
    return "?";
}

// Makes bytes readable in a failure message: ESC as \e, other non-printables as \xNN.
std::string visible(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0x1B) {
            out += "\\e";
        } else if (b < 0x20 || b >= 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

// A code point as U+XXXX.
std::string code_point(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

// The character a terminal should show for a cell byte.
char32_t expected_glyph(std::uint8_t b, bool utf8) {
    if (b == 0 || b == 32 || b == 255) return U' ';
    const char32_t c = cp437_to_unicode(b);
    if (!utf8 && c >= 0x80) return static_cast<char32_t>(static_cast<unsigned char>(cp437_ascii_fallback(b)));
    return c;
}

// Compares the emulator with the grid over the part the terminal shows, and
// the cursor with the grid's cursor clipped into that part. Returns the
// differences, or an empty string.
std::string screen_differences(const VtermScreen& vt, const Grid& grid, ColourMode mode, bool utf8) {
    const int width = std::min(grid.columns(), vt.columns());
    const int height = std::min(grid.rows(), vt.rows());
    std::string out;
    int mismatches = 0;
    for (int row = 1; row <= height; ++row) {
        for (int column = 1; column <= width; ++column) {
            const Cell& want = grid.at(column, row);
            const VtCell got = vt.cell(column, row);
            const int fg = want.attr & 0x0F;
            const int bg = (want.attr >> 4) & 0x07;
            const bool blink = (want.attr & 0x80) != 0;
            const bool colours = mode != ColourMode::None;
            const bool ok = got.ch == expected_glyph(want.ch, utf8) && got.width == 1 &&
                            got.fg == (colours ? fg : -1) && got.bg == (colours ? bg : -1) &&
                            got.blink == blink && got.bold == (mode == ColourMode::LinuxConsole && fg >= 8) &&
                            !got.reverse && !got.underline;
            if (!ok && ++mismatches <= 6) {
                out += "(" + std::to_string(column) + "," + std::to_string(row) + "): want byte " +
                       std::to_string(want.ch) + " attr " + std::to_string(want.attr) + ", got " +
                       code_point(got.ch) + " fg " + std::to_string(got.fg) + " bg " +
                       std::to_string(got.bg) + " blink " + std::to_string(got.blink) + " bold " +
                       std::to_string(got.bold) + " width " + std::to_string(got.width) + "\n";
            }
        }
    }
    if (mismatches > 6) out += std::to_string(mismatches - 6) + " more cells differ\n";
    const int cursor_column = std::min(grid.cursor_column(), width);
    const int cursor_row = std::min(grid.cursor_row(), height);
    if (vt.cursor_column() != cursor_column || vt.cursor_row() != cursor_row) {
        out += "cursor at (" + std::to_string(vt.cursor_column()) + "," + std::to_string(vt.cursor_row()) +
               "), want (" + std::to_string(cursor_column) + "," + std::to_string(cursor_row) + ")\n";
    }
    if (!vt.cursor_visible()) out += "cursor hidden\n";
    return out;
}

// Checks that rendered bytes are only CSI sequences, CR and printable
// characters (UTF-8 ones only when allowed, never C1 controls). Returns what
// is wrong, or an empty string.
std::string unsafe_bytes(std::string_view bytes, bool utf8) {
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        const unsigned char b = at(i);
        if (b == 0x1B) {
            std::size_t k = i + 1;
            if (k >= bytes.size() || at(k) != '[') return "ESC without [ at " + std::to_string(i);
            ++k;
            while (k < bytes.size() && at(k) >= 0x30 && at(k) <= 0x3F) ++k;
            while (k < bytes.size() && at(k) >= 0x20 && at(k) <= 0x2F) ++k;
            if (k >= bytes.size() || at(k) < 0x40 || at(k) > 0x7E)
                return "unfinished CSI at " + std::to_string(i);
            i = k + 1;
        } else if (b == '\r' || (b >= 0x20 && b < 0x7F)) {
            ++i;
        } else if (b >= 0x80 && utf8) {
            const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : -1;
            if (extra < 0 || b > 0xF4 || i + static_cast<std::size_t>(extra) >= bytes.size())
                return "bad UTF-8 lead byte at " + std::to_string(i);
            char32_t c = b & (0x3F >> extra);
            for (int n = 1; n <= extra; ++n) {
                const unsigned char cont = at(i + static_cast<std::size_t>(n));
                if ((cont & 0xC0) != 0x80) return "bad UTF-8 continuation at " + std::to_string(i);
                c = (c << 6) | (cont & 0x3F);
            }
            if (c < 0xA0 || (c >= 0xD800 && c < 0xE000))
                return "control or overlong UTF-8 at " + std::to_string(i);
            i += static_cast<std::size_t>(extra) + 1;
        } else {
            return "byte " + std::to_string(b) + " at " + std::to_string(i);
        }
    }
    return {};
}

// The parameters of every SGR (CSI ... m) in the bytes, in order.
std::vector<std::string> sgr_parameters(std::string_view bytes) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        std::size_t k = i + 2;
        while (k < bytes.size() && static_cast<unsigned char>(bytes[k]) >= 0x30 &&
               static_cast<unsigned char>(bytes[k]) <= 0x3F)
            ++k;
        if (k < bytes.size() && bytes[k] == 'm') out.emplace_back(bytes.substr(i + 2, k - i - 2));
    }
    return out;
}

// Fills the whole emulator screen with coloured junk and leaves the pen
// coloured, as a terminal that someone else drew on.
void scribble(VtermScreen& vt) {
    std::string junk = "\x1b[0;1;4;35;46m";
    for (int row = 1; row <= vt.rows(); ++row) {
        junk += "\x1b[" + std::to_string(row) + ";1H";
        junk.append(static_cast<std::size_t>(vt.columns()), '#');
    }
    vt.feed(junk);
}

// Puts a run of bytes through the character output rules.
void put_text(Grid& grid, std::string_view text) {
    for (const char ch : text) grid.put_char(static_cast<std::uint8_t>(ch));
}

// Stores every byte value 0-255 in cells, each in a random attribute,
// starting at a random cell and running row by row (the grid has room for all).
void store_every_byte(Grid& grid, std::mt19937& rng) {
    const int cells = grid.columns() * grid.rows();
    const int start = static_cast<int>(rng() % static_cast<unsigned>(cells));
    for (int b = 0; b < 256; ++b) {
        const int index = (start + b) % cells;
        grid.at(index % grid.columns() + 1, index / grid.columns() + 1) =
            Cell{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(rng())};
    }
}

// One random step of screen output: runs of any bytes (controls included, so
// the text wraps, backs up and scrolls), colour changes, cursor moves, line
// ends on the bottom row, the bottom-right cell, clears.
void random_step(Grid& grid, std::mt19937& rng) {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    switch (pick(9)) {
        case 0:
        case 1: {
            const int length = 1 + pick(2 * grid.columns());
            for (int i = 0; i < length; ++i) grid.put_char(static_cast<std::uint8_t>(rng()));
            break;
        }
        case 2:
            grid.set_text_colour(static_cast<std::uint8_t>(rng()));
            break;
        case 3:
            grid.set_background_colour(static_cast<std::uint8_t>(rng()));
            break;
        case 4:
            grid.goto_xy(pick(grid.columns() + 2), pick(grid.rows() + 2));
            break;
        case 5:
            // Line ends from the bottom row scroll the whole screen.
            grid.goto_xy(1 + pick(grid.columns()), grid.rows());
            for (int i = pick(3); i >= 0; --i) put_text(grid, "\r\n");
            break;
        case 6:
            // The bottom-right cell through the rules (which scroll at once) and directly.
            grid.goto_xy(grid.columns(), grid.rows());
            grid.put_char(static_cast<std::uint8_t>('A' + pick(26)));
            grid.at(grid.columns(), grid.rows()) =
                Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
            break;
        case 7:
            if (pick(4) == 0) grid.clear();
            break;
        default:
            // A line editor's echo and erase: one key, then backspace blank backspace.
            grid.put_char(static_cast<std::uint8_t>('0' + pick(10)));
            if (pick(2) == 0) put_text(grid, "\b \b");
            break;
    }
}

struct FramesCase {
    int columns;
    int rows;
    ColourMode mode;
    bool utf8;
};

// Names a case in gtest's messages.
void PrintTo(const FramesCase& c, std::ostream* os) {
    *os << c.columns << "x" << c.rows << " " << mode_name(c.mode) << (c.utf8 ? " UTF-8" : " ASCII");
}

class RendererFrames : public ::testing::TestWithParam<FramesCase> {};

// A long run of frames: after each one the emulator shows exactly the grid,
// no byte outside CSI sequences is a control character, nothing scrolls,
// and a frame without changes sends nothing.
TEST_P(RendererFrames, EmulatorShowsEveryFrame) {
    const FramesCase& c = GetParam();
    RenderOptions options{c.mode, c.utf8, c.columns, c.rows};
    Renderer renderer(options);
    VtermScreen vt(c.columns, c.rows);
    vt.set_bold_is_bright(c.mode == ColourMode::LinuxConsole);
    scribble(vt);
    vt.feed(renderer.start_sequence());
    const std::size_t scrolled_at_start = vt.scrollback().size();

    std::mt19937 rng(20240611u + static_cast<unsigned>(c.columns * 100 + c.rows));
    Grid grid(c.columns, c.rows, 0x07);
    Grid previous = grid;
    bool first = true;
    for (int frame = 0; frame < 120; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (frame % 40 == 0) {
            store_every_byte(grid, rng);
        } else if (frame % 11 == 5) {
            // Nothing changes: the next render must be empty.
        } else if (frame % 29 == 7) {
            // Someone drew on the terminal; a full repaint must make it right.
            scribble(vt);
            renderer.invalidate(c.columns, c.rows);
            first = true;
        } else {
            const int steps = 1 + static_cast<int>(rng() % 12);
            for (int s = 0; s < steps; ++s) random_step(grid, rng);
        }
        const std::string bytes = renderer.render(grid);
        if (!first && grid == previous) {
            EXPECT_EQ(visible(bytes), "") << "no change must send nothing";
        }
        EXPECT_EQ(unsafe_bytes(bytes, c.utf8), "") << visible(bytes);
        vt.feed(bytes);
        EXPECT_EQ(screen_differences(vt, grid, c.mode, c.utf8), "") << visible(bytes);
        EXPECT_EQ(vt.scrollback().size(), scrolled_at_start) << "a frame scrolled: " << visible(bytes);
        if (HasFailure()) break;
        previous = grid;
        first = false;
    }
}

INSTANTIATE_TEST_SUITE_P(SizesModesAndCharsets, RendererFrames,
                         ::testing::Values(FramesCase{80, 25, ColourMode::Ansi, true},
                                           FramesCase{80, 25, ColourMode::LinuxConsole, true},
                                           FramesCase{80, 25, ColourMode::None, true},
                                           FramesCase{80, 25, ColourMode::Ansi, false},
                                           FramesCase{17, 16, ColourMode::Ansi, true},
                                           FramesCase{40, 7, ColourMode::LinuxConsole, false},
                                           FramesCase{132, 50, ColourMode::Ansi, true}),
                         [](const ::testing::TestParamInfo<FramesCase>& param_info) {
                             const FramesCase& c = param_info.param;
                             return std::to_string(c.columns) + "x" + std::to_string(c.rows) +
                                    mode_name(c.mode) + (c.utf8 ? "Utf8" : "Ascii");
                         });

// The screen the byte-count cases start from: a prompt on row 3 and one typed
// digit, painted in full; the cursor after the digit at (17,3).
Grid prompt_screen() {
    Grid grid(80, 25, 0x07);
    grid.clear();
    put_text(grid, "VKL TIPUR v1.0");
    grid.goto_xy(1, 3);
    put_text(grid, "Zadajte cislo: 4");
    return grid;
}

struct DiffCase {
    const char* name;
    void (*change)(Grid&);
    std::string_view expected;
};

// Small changes send exactly the cheapest bytes, and the emulator still shows the grid.
TEST(RendererDiff, SmallChangesSendFewBytes) {
    const DiffCase cases[] = {
        {"nothing changed", [](Grid&) {}, ""},
        {"cursor moved only", [](Grid& g) { g.goto_xy(1, 5); }, "\x1b[5H"},
        {"cursor moved back on its row", [](Grid& g) { g.goto_xy(15, 3); }, "\x1b[2D"},
        {"echo in the same colour", [](Grid& g) { g.put_char('7'); }, "\x1b[?25l7\x1b[?25h"},
        {"echo in a new colour",
         [](Grid& g) {
             g.set_text_colour(14);
             g.put_char('7');
         },
         "\x1b[?25l\x1b[0;93;40m7\x1b[?25h"},
        {"backspace blank backspace", [](Grid& g) { put_text(g, "\b \b"); },
         "\x1b[?25l\x1b[D \x1b[D\x1b[?25h"},
        {"one cell far from the cursor",
         [](Grid& g) {
             g.at(40, 12) = Cell{'x', 0x07};
         },
         "\x1b[?25l\x1b[12;40Hx\x1b[3;17H\x1b[?25h"},
        {"short gaps are sent again",
         [](Grid& g) {
             g.at(18, 3) = Cell{'a', 0x07};
             g.at(20, 3) = Cell{'b', 0x07};
         },
         "\x1b[?25l a b\x1b[4D\x1b[?25h"},
        {"a long gap is skipped",
         [](Grid& g) {
             g.at(18, 3) = Cell{'a', 0x07};
             g.at(30, 3) = Cell{'b', 0x07};
         },
         "\x1b[?25l a\x1b[11Cb\x1b[14D\x1b[?25h"},
        {"the bottom-right cell",
         [](Grid& g) {
             g.at(80, 25) = Cell{'Z', 0x1F};
         },
         "\x1b[?25l\x1b[25;80H\x1b[0;97;44mZ\x1b[3;17H\x1b[?25h"},
        {"a byte that is a control character elsewhere",
         [](Grid& g) {
             g.at(17, 3) = Cell{27, 0x07};
         },
         "\x1b[?25l\xe2\x86\x90\x1b[D\x1b[?25h"},
        {"a blank that only changed from 32 to 0",
         [](Grid& g) {
             g.at(60, 20) = Cell{0, 0x07};
         },
         ""},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer renderer(RenderOptions{});
        VtermScreen vt(80, 25);
        Grid grid = prompt_screen();
        vt.feed(renderer.render(grid));
        c.change(grid);
        const std::string bytes = renderer.render(grid);
        EXPECT_EQ(visible(bytes), visible(c.expected));
        vt.feed(bytes);
        EXPECT_EQ(screen_differences(vt, grid, ColourMode::Ansi, true), "");
    }
}

// Under NO_COLOR a change of colour alone shows nothing, so nothing is sent
// but the cursor move.
TEST(RendererDiff, ColourOnlyChangesAreInvisibleWithoutColour) {
    Renderer renderer(RenderOptions{ColourMode::None, true, 80, 25});
    Grid grid = prompt_screen();
    renderer.render(grid);
    grid.set_background_colour(1);
    grid.set_text_colour(14);
    grid.clear();
    put_text(grid, "VKL TIPUR v1.0");
    // The title looks the same; only the prompt's characters go, and the cursor moves.
    EXPECT_EQ(visible(renderer.render(grid)),
              visible("\x1b[?25l\r" + std::string(16, ' ') + "\x1b[1;15H\x1b[?25h"));
}

struct ClipCase {
    int terminal_columns;
    int terminal_rows;
    int cursor_column;
    int cursor_row;
};

// A grid bigger or smaller than the terminal: nothing is written outside what
// the terminal shows, the cursor stays inside it, a terminal bigger than the
// grid shows blanks outside it, and after a resize a full repaint fits again.
TEST(RendererClip, FrameIsClippedToTheTerminal) {
    const ClipCase cases[] = {
        {40, 10, 70, 20},  {80, 24, 5, 25},   {79, 25, 80, 1},
        {100, 30, 80, 25}, {120, 10, 33, 18}, {1, 1, 80, 25},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE("terminal " + std::to_string(c.terminal_columns) + "x" +
                     std::to_string(c.terminal_rows) + ", cursor (" + std::to_string(c.cursor_column) + "," +
                     std::to_string(c.cursor_row) + ")");
        std::mt19937 rng(static_cast<unsigned>(c.terminal_columns * 1000 + c.terminal_rows));
        Grid grid(80, 25, 0x07);
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column)
                grid.at(column, row) =
                    Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
        grid.goto_xy(c.cursor_column, c.cursor_row);

        Renderer renderer(RenderOptions{ColourMode::Ansi, true, c.terminal_columns, c.terminal_rows});
        VtermScreen vt(c.terminal_columns, c.terminal_rows);
        scribble(vt);
        const std::size_t scrolled = vt.scrollback().size();
        std::string bytes = renderer.render(grid);
        // Some terminals push the screen into the scrollback on a whole-screen erase.
        EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << visible(bytes);
        vt.feed(bytes);
        EXPECT_EQ(screen_differences(vt, grid, ColourMode::Ansi, true), "") << "full frame";
        for (int row = 1; row <= c.terminal_rows; ++row) {
            for (int column = 1; column <= c.terminal_columns; ++column) {
                if (column <= 80 && row <= 25) continue;
                const VtCell cell = vt.cell(column, row);
                EXPECT_TRUE((cell.ch == 0 || cell.ch == U' ') && cell.bg == -1)
                    << "outside the grid at (" << column << "," << row << ")";
            }
        }

        // Changes everywhere, most of them where the terminal cannot show them.
        for (int i = 0; i < 300; ++i)
            grid.at(1 + static_cast<int>(rng() % 80), 1 + static_cast<int>(rng() % 25)) =
                Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
        grid.goto_xy(80, 25);
        bytes = renderer.render(grid);
        vt.feed(bytes);
        EXPECT_EQ(screen_differences(vt, grid, ColourMode::Ansi, true), "") << "changed frame";
        EXPECT_EQ(vt.scrollback().size(), scrolled) << "a frame scrolled";

        // The user makes the terminal exactly the grid's size.
        vt.resize(80, 25);
        scribble(vt);
        renderer.invalidate(80, 25);
        vt.feed(renderer.render(grid));
        EXPECT_EQ(screen_differences(vt, grid, ColourMode::Ansi, true), "") << "after the resize";
    }
}

struct SgrCase {
    ColourMode mode;
    std::uint8_t attribute;
    const char* parameters;
};

// Each attribute change goes as one full SGR in the form of the colour mode.
TEST(RendererSgr, AttributeFormsPerColourMode) {
    const SgrCase cases[] = {
        {ColourMode::Ansi, 0x07, "0;37;40"},
        {ColourMode::Ansi, 0x1E, "0;93;44"},
        {ColourMode::Ansi, 0x4C, "0;91;41"},
        {ColourMode::Ansi, 0x61, "0;34;43"},
        {ColourMode::Ansi, 0x38, "0;90;46"},
        {ColourMode::Ansi, 0x8F, "0;97;40;5"},
        {ColourMode::Ansi, 0xF0, "0;30;47;5"},
        {ColourMode::Ansi, 0x2B, "0;96;42"},
        {ColourMode::Ansi, 0x55, "0;35;45"},
        {ColourMode::LinuxConsole, 0x07, "0;37;40"},
        {ColourMode::LinuxConsole, 0x1E, "0;1;33;44"},
        {ColourMode::LinuxConsole, 0x8C, "0;1;31;40;5"},
        {ColourMode::LinuxConsole, 0x09, "0;1;34;40"},
        {ColourMode::LinuxConsole, 0x64, "0;31;43"},
        {ColourMode::None, 0x1E, "0"},
        {ColourMode::None, 0x8F, "0;5"},
    };
    for (const SgrCase& c : cases) {
        SCOPED_TRACE(std::string(mode_name(c.mode)) + " attribute " + std::to_string(c.attribute));
        Grid grid(1, 1, c.attribute);
        grid.at(1, 1) = Cell{'A', c.attribute};
        Renderer renderer(RenderOptions{c.mode, true, 1, 1});
        const std::string bytes = renderer.render(grid);
        EXPECT_EQ(sgr_parameters(bytes), std::vector<std::string>{c.parameters}) << visible(bytes);
    }
}

// The start pushes the old screen into the scrollback without colouring the
// new rows and switches autowrap off; the platform's restoring bytes at the
// end reset colours, switch autowrap on and show the cursor. The main screen is used throughout.
TEST(RendererSequences, StartScrollsTheOldScreenAwayAndEndRestores) {
    VtermScreen vt(20, 5);
    std::string old_screen;
    std::vector<std::string> expected_scrollback;
    for (int row = 1; row <= 5; ++row) {
        const std::string text = "old line " + std::to_string(row);
        old_screen += "\x1b[" + std::to_string(row) + ";1H" + text;
        expected_scrollback.push_back(text + std::string(20 - text.size(), ' '));
    }
    old_screen += "\x1b[3;4H\x1b[44m";  // a cursor mid-screen and a coloured pen left behind
    vt.feed(old_screen);

    Renderer renderer(RenderOptions{ColourMode::Ansi, true, 20, 5});
    const std::string start = renderer.start_sequence();
    EXPECT_EQ(start.find("\x1b[?1049"), std::string::npos);
    EXPECT_EQ(start.find("\x1b[?47"), std::string::npos);
    vt.feed(start);
    EXPECT_EQ(vt.scrollback(), expected_scrollback);
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(vt.row_text(row), std::string(20, ' ')) << "row " << row;
        EXPECT_EQ(vt.cell(1, row).bg, -1) << "row " << row << " took the old pen's background";
    }

    // Autowrap is off: two characters from the bottom-right cell neither wrap nor scroll.
    vt.feed("\x1b[5;20HXY");
    EXPECT_EQ(vt.scrollback().size(), 5u);
    EXPECT_EQ(vt.cell(20, 5).ch, U'Y');
    EXPECT_EQ(vt.cell(1, 5).ch, 0u);

    EXPECT_EQ(visible(platform::signals::kRestoreBytes), visible("\x1b[0m\x1b[?7h\x1b[?25h"));
    vt.feed("\x1b[?25l");
    vt.feed(platform::signals::kRestoreBytes);
    EXPECT_TRUE(vt.cursor_visible());
    // Autowrap is on again: the same two characters wrap and scroll.
    vt.feed("\x1b[5;20HXY");
    EXPECT_EQ(vt.scrollback().size(), 6u);
}

}  // namespace
}  // namespace tipur::console

// The renderer against a terminal emulator: what libvterm shows after the
// renderer's bytes must be the grid, cell for cell, in every colour mode.
#include "console/renderer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"
#include "console/grid.hpp"
#include "console/utf8.hpp"
#include "csi_sequences.hpp"
#include "platform/terminal_signals.hpp"
#include "printable.hpp"
#include "screen_compare.hpp"
#include "vterm_screen.hpp"

namespace tipur::console {
namespace {

using test_support::printable;

using platform::ColourMode;
using test_support::csi_at;
using test_support::csi_sequences;
using test_support::CsiSequence;
using test_support::screen_differences;
using test_support::VtCell;
using test_support::VtermScreen;

// A terminal that erases in the background colour and knows CSI n X and CSI n M.
constexpr platform::TerminalCapabilities kErases{
    .background_erase = true, .erase_characters = true, .delete_lines = true};

// kErases, or the capabilities of a terminal without erases.
platform::TerminalCapabilities erases_if(bool erases) {
    return erases ? kErases : platform::TerminalCapabilities{};
}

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

// Checks that rendered bytes are only CSI sequences, CR, BS and printable
// characters (UTF-8 ones only when allowed, never C1 controls). Returns what
// is wrong, or an empty string.
std::string unsafe_bytes(std::string_view bytes, bool utf8) {
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        const unsigned char b = at(i);
        if (b == 0x1B) {
            if (i + 1 >= bytes.size() || at(i + 1) != '[') return "ESC without [ at " + std::to_string(i);
            const std::optional<CsiSequence> csi = csi_at(bytes, i);
            if (!csi) return "unfinished CSI at " + std::to_string(i);
            i = csi->end;
        } else if (b == '\r' || b == '\b' || (b >= 0x20 && b < 0x7F)) {
            ++i;
        } else if (b >= 0x80 && utf8) {
            const console::Utf8Scan c = console::scan_utf8(bytes.substr(i));
            if (!c.complete || !c.code_point) return "bad UTF-8 at " + std::to_string(i);
            if (*c.code_point < 0xA0) return "C1 control in UTF-8 at " + std::to_string(i);
            i += c.length;
        } else {
            return "byte " + std::to_string(b) + " at " + std::to_string(i);
        }
    }
    return {};
}

// The parameters of every SGR (CSI ... m) in the bytes, in order.
std::vector<std::string> sgr_parameters(std::string_view bytes) {
    std::vector<std::string> out;
    for (const CsiSequence& csi : csi_sequences(bytes))
        if (csi.final_byte == 'm') out.emplace_back(csi.parameters);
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

// One step of screen-like output, mostly blanks: a clear in the next of the
// eight backgrounds, a few short texts, a row that turns blank from some
// column on in a new background, blanks that change only their foreground,
// a scroll, and the line editor's echo.
void screen_step(Grid& grid, std::mt19937& rng, int& next_background) {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    switch (pick(7)) {
        case 0:
            grid.set_background_colour(static_cast<std::uint8_t>(next_background++ % 8));
            grid.clear();
            break;
        case 1:
        case 2:
            grid.set_text_colour(static_cast<std::uint8_t>(pick(32)));
            grid.goto_xy(1 + pick(grid.columns()), 1 + pick(grid.rows()));
            for (int i = 1 + pick(20); i > 0; --i) grid.put_char(static_cast<std::uint8_t>('A' + pick(58)));
            break;
        case 3: {
            grid.set_background_colour(static_cast<std::uint8_t>(pick(8)));
            const int row = 1 + pick(grid.rows());
            for (int column = 1 + pick(grid.columns()); column <= grid.columns(); ++column)
                grid.at(column, row) = Cell{32, grid.current_attribute()};
            break;
        }
        case 4: {
            const std::uint8_t fg = static_cast<std::uint8_t>(pick(16));
            const int row = 1 + pick(grid.rows());
            for (int column = 1; column <= grid.columns(); ++column) {
                Cell& cell = grid.at(column, row);
                if (cell.ch == 32) cell.attr = with_foreground(cell.attr, fg);
            }
            break;
        }
        case 5:
            grid.goto_xy(1, grid.rows());
            for (int i = pick(3); i >= 0; --i) put_text(grid, "\r\n");
            break;
        default:
            grid.put_char(static_cast<std::uint8_t>('0' + pick(10)));
            if (pick(2) == 0) put_text(grid, "\b \b");
            break;
    }
}

// Feeds a frame to the emulator and checks the erases that could fill a
// scrollback: no whole-screen erase, no erase to the end of the screen from
// the top-left cell, no lines deleted from the top row. Returns what is wrong.
std::string feed_checking_erases(VtermScreen& vt, std::string_view bytes) {
    std::string wrong;
    if (bytes.find("\x1b[2J") != std::string_view::npos) wrong += "a whole-screen erase\n";
    std::size_t fed = 0;
    for (const CsiSequence& csi : csi_sequences(bytes)) {
        if (csi.final_byte != 'J' && csi.final_byte != 'M') continue;
        vt.feed(bytes.substr(fed, csi.start - fed));
        fed = csi.start;
        if (csi.final_byte == 'J' && vt.cursor_column() == 1 && vt.cursor_row() == 1)
            wrong += "an erase below from the top-left cell\n";
        if (csi.final_byte == 'M' && vt.cursor_row() == 1) wrong += "lines deleted from the top row\n";
    }
    vt.feed(bytes.substr(fed));
    return wrong;
}

// Whether the bytes hold an erase or a line deletion.
bool has_erase(std::string_view bytes) {
    for (const CsiSequence& csi : csi_sequences(bytes))
        if (std::string_view("KJXM").find(csi.final_byte) != std::string_view::npos) return true;
    return false;
}

struct FramesCase {
    int columns;
    int rows;
    ColourMode mode;
    bool utf8;
    bool erases = false;  // the terminal erases in the background colour, knows CSI n X and CSI n M
};

// Names a case in gtest's messages.
void PrintTo(const FramesCase& c, std::ostream* os) {
    *os << c.columns << "x" << c.rows << " " << mode_name(c.mode) << (c.utf8 ? " UTF-8" : " ASCII")
        << (c.erases ? " with erases" : "");
}

// libvterm, like xterm, erases in the background colour of the pen in force
// (background colour erase): the frames with erases rely on it.
TEST(RendererEmulator, ErasesInThePensBackground) {
    VtermScreen vt(10, 3);
    vt.feed("\x1b[0;37;44m\x1b[2;4H\x1b[K\x1b[3;2H\x1b[2X");
    EXPECT_EQ(vt.cell(4, 2).bg, 1);
    EXPECT_EQ(vt.cell(10, 2).bg, 1);
    EXPECT_EQ(vt.cell(3, 3).bg, 1);
    EXPECT_EQ(vt.cell(4, 3).bg, -1);
}

class RendererFrames : public ::testing::TestWithParam<FramesCase> {};

// A long run of frames: after each one the emulator shows exactly the grid,
// no byte outside CSI sequences is a control character, nothing scrolls,
// and a frame without changes sends nothing.
TEST_P(RendererFrames, EmulatorShowsEveryFrame) {
    const FramesCase& c = GetParam();
    const RenderOptions options{.colour = c.mode,
                                .utf8 = c.utf8,
                                .terminal_columns = c.columns,
                                .terminal_rows = c.rows,
                                .capabilities = erases_if(c.erases)};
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
    int next_background = 0;
    // Random cells first, then frames like the game's screens, mostly blank.
    for (int frame = 0; frame < 240; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (frame >= 120 && frame % 29 != 7) {
            const int steps = 1 + static_cast<int>(rng() % 6);
            for (int s = 0; s < steps; ++s) screen_step(grid, rng, next_background);
        } else if (frame % 40 == 0) {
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
            EXPECT_EQ(printable(bytes), "") << "no change must send nothing";
        }
        EXPECT_EQ(unsafe_bytes(bytes, c.utf8), "") << printable(bytes);
        if (!c.erases) {
            EXPECT_FALSE(has_erase(bytes))
                << "an erase without background colour erase: " << printable(bytes);
        }
        EXPECT_EQ(feed_checking_erases(vt, bytes), "") << printable(bytes);
        EXPECT_EQ(screen_differences(vt, grid, c.mode, c.utf8), "") << printable(bytes);
        EXPECT_EQ(vt.scrollback().size(), scrolled_at_start) << "a frame scrolled: " << printable(bytes);
        if (HasFailure()) break;
        previous = grid;
        first = false;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SizesModesAndCharsets, RendererFrames,
    ::testing::Values(
        FramesCase{80, 25, ColourMode::Ansi, true}, FramesCase{80, 25, ColourMode::LinuxConsole, true},
        FramesCase{80, 25, ColourMode::None, true}, FramesCase{80, 25, ColourMode::Ansi, false},
        FramesCase{17, 16, ColourMode::Ansi, true}, FramesCase{40, 7, ColourMode::LinuxConsole, false},
        FramesCase{132, 50, ColourMode::Ansi, true}, FramesCase{80, 25, ColourMode::Ansi, true, true},
        FramesCase{80, 25, ColourMode::LinuxConsole, true, true},
        FramesCase{80, 25, ColourMode::None, true, true}, FramesCase{17, 16, ColourMode::Ansi, false, true},
        FramesCase{40, 7, ColourMode::LinuxConsole, true, true}),
    [](const ::testing::TestParamInfo<FramesCase>& param_info) {
        const FramesCase& c = param_info.param;
        return std::to_string(c.columns) + "x" + std::to_string(c.rows) + mode_name(c.mode) +
               (c.utf8 ? "Utf8" : "Ascii") + (c.erases ? "Erases" : "");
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

// A change to the prompt screen, and exactly the bytes the frame after it sends.
struct DiffCase {
    const char* name;
    void (*change)(Grid&);
    std::string_view expected;
};

// For each case, on a terminal of `options` showing the prompt screen: the
// frame after the change sends exactly the case's bytes, and the emulator
// then shows the grid.
void expect_diffs(const RenderOptions& options, std::span<const DiffCase> cases) {
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer renderer(options);
        VtermScreen vt(80, 25);
        Grid grid = prompt_screen();
        vt.feed(renderer.render(grid));
        c.change(grid);
        const std::string bytes = renderer.render(grid);
        EXPECT_EQ(printable(bytes), printable(c.expected));
        vt.feed(bytes);
        EXPECT_EQ(screen_differences(vt, grid, options.colour, options.utf8), "");
    }
}

// Small changes send exactly the cheapest bytes, and the emulator still shows the grid.
TEST(RendererDiff, SmallChangesSendFewBytes) {
    const DiffCase cases[] = {
        {"nothing changed", [](Grid&) {}, ""},
        {"cursor moved only", [](Grid& g) { g.goto_xy(1, 5); }, "\x1b[5H"},
        {"cursor moved back on its row", [](Grid& g) { g.goto_xy(15, 3); }, "\b\b"},
        {"echo in the same colour", [](Grid& g) { g.put_char('7'); }, "7"},
        {"echo in a new colour",
         [](Grid& g) {
             g.set_text_colour(14);
             g.put_char('7');
         },
         "\x1b[93m7"},
        {"backspace blank backspace", [](Grid& g) { put_text(g, "\b \b"); }, "\b \b"},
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
         " a b\x1b[4D"},
        {"a long gap is skipped",
         [](Grid& g) {
             g.at(18, 3) = Cell{'a', 0x07};
             g.at(30, 3) = Cell{'b', 0x07};
         },
         " a\x1b[11Cb\x1b[14D"},
        {"the bottom-right cell",
         [](Grid& g) {
             g.at(80, 25) = Cell{'Z', 0x1F};
         },
         "\x1b[?25l\x1b[25;80H\x1b[97;44mZ\x1b[3;17H\x1b[?25h"},
        {"a byte that is a control character elsewhere",
         [](Grid& g) {
             g.at(17, 3) = Cell{27, 0x07};
         },
         "\xe2\x86\x90\b"},
        {"a blank that only changed from 32 to 0",
         [](Grid& g) {
             g.at(60, 20) = Cell{0, 0x07};
         },
         ""},
        {"blanks whose foreground alone changed",
         [](Grid& g) {
             for (int column = 1; column <= 80; ++column) g.at(column, 20) = Cell{32, 0x0E};
         },
         ""},
        {"a background delta",
         [](Grid& g) {
             g.at(17, 3) = Cell{'x', 0x17};
         },
         "\x1b[44mx\b"},
        {"blink on",
         [](Grid& g) {
             g.at(17, 3) = Cell{'x', 0x87};
         },
         "\x1b[5mx\b"},
        {"a new foreground and background",
         [](Grid& g) {
             g.at(17, 3) = Cell{'x', 0x4A};
         },
         "\x1b[92;41mx\b"},
    };
    expect_diffs(RenderOptions{}, cases);
}

// After a repaint the pen is unknown: the first colour goes as the whole pen,
// the next ones as deltas again.
TEST(RendererDiff, WholePenAfterARepaintThenDeltas) {
    Renderer renderer(RenderOptions{});
    Grid grid = prompt_screen();
    renderer.render(grid);
    grid.put_char('7');
    EXPECT_EQ(printable(renderer.render(grid)), "7");
    renderer.invalidate(80, 25);
    const std::string repaint = renderer.render(grid);
    EXPECT_EQ(sgr_parameters(repaint).front(), "0;37;40") << printable(repaint);
    grid.set_text_colour(14);
    grid.put_char('8');
    EXPECT_EQ(printable(renderer.render(grid)), printable("\x1b[93m8"));
}

// On a terminal that erases in the background colour, blanks go as erases,
// never as one that could fill the scrollback; the emulator shows the grid.
TEST(RendererDiff, BlanksAreErasedInTheirBackground) {
    const DiffCase cases[] = {
        {"a screen cleared in a new background, with a title",
         [](Grid& g) {
             g.set_background_colour(1);
             g.clear();
             g.goto_xy(30, 2);
             put_text(g, "VKL TIPUR v1.0");
         },
         "\x1b[?25l\x1b[H\x1b[44m\x1b[K\x1b[B\x1b[J\x1b[29CVKL TIPUR v1.0\x1b[?25h"},
        {"the end of the prompt's row blank in a new background",
         [](Grid& g) {
             for (int column = 10; column <= 80; ++column) g.at(column, 3) = Cell{32, 0x20};
             g.goto_xy(10, 3);
         },
         "\x1b[7D\x1b[42m\x1b[K"},
        {"a run of blanks inside a row",
         [](Grid& g) {
             put_text(g, std::string(20, ' '));
             for (int column = 17; column < 37; ++column) g.at(column, 3) = Cell{32, 0x10};
             g.at(37, 3) = Cell{'x', 0x17};
         },
         "\x1b[44m\x1b[20X\x1b[20Cx\b"},
    };
    expect_diffs(RenderOptions{.capabilities = kErases}, cases);
}

// Under NO_COLOR a change of colour alone shows nothing, so nothing is sent
// but the cursor move.
TEST(RendererDiff, ColourOnlyChangesAreInvisibleWithoutColour) {
    Renderer renderer(RenderOptions{.colour = ColourMode::None});
    Grid grid = prompt_screen();
    renderer.render(grid);
    grid.set_background_colour(1);
    grid.set_text_colour(14);
    grid.clear();
    put_text(grid, "VKL TIPUR v1.0");
    // The title looks the same; only the prompt's characters go, and the cursor moves.
    EXPECT_EQ(printable(renderer.render(grid)),
              printable("\x1b[?25l\r" + std::string(16, ' ') + "\x1b[2A\b\b\x1b[?25h"));
}

struct ClipCase {
    int terminal_columns;
    int terminal_rows;
    int cursor_column;
    int cursor_row;
};

// A grid bigger or smaller than the terminal: nothing is written outside what
// the terminal shows, the cursor stays inside it, a terminal bigger than the
// grid shows blanks outside it, and after a resize a full repaint fits again;
// on a terminal with erases too, whose erases must stay inside the grid.
TEST(RendererClip, FrameIsClippedToTheTerminal) {
    const ClipCase cases[] = {
        {40, 10, 70, 20},  {80, 24, 5, 25},   {79, 25, 80, 1},
        {100, 30, 80, 25}, {120, 10, 33, 18}, {1, 1, 80, 25},
    };
    for (const bool erases : {false, true}) {
        for (const ClipCase& c : cases) {
            SCOPED_TRACE("terminal " + std::to_string(c.terminal_columns) + "x" +
                         std::to_string(c.terminal_rows) + ", cursor (" + std::to_string(c.cursor_column) +
                         "," + std::to_string(c.cursor_row) + ")" + (erases ? " with erases" : ""));
            std::mt19937 rng(static_cast<unsigned>(c.terminal_columns * 1000 + c.terminal_rows));
            const auto random_cell = [&] {
                return Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
            };
            // With erases, rows that end in long runs of blanks, in a background of their own.
            const auto fill_row = [&](Grid& g, int row) {
                const int text_end = static_cast<int>(rng() % 60);
                const auto blank = Cell{32, static_cast<std::uint8_t>((rng() % 8) << 4 | 7)};
                for (int column = 1; column <= 80; ++column)
                    g.at(column, row) = column <= text_end ? random_cell() : blank;
            };
            Grid grid(80, 25, 0x07);
            for (int row = 1; row <= 25; ++row) {
                if (erases) {
                    fill_row(grid, row);
                } else {
                    for (int column = 1; column <= 80; ++column) grid.at(column, row) = random_cell();
                }
            }
            grid.goto_xy(c.cursor_column, c.cursor_row);

            Renderer renderer(RenderOptions{.terminal_columns = c.terminal_columns,
                                            .terminal_rows = c.terminal_rows,
                                            .capabilities = erases_if(erases)});
            VtermScreen vt(c.terminal_columns, c.terminal_rows);
            scribble(vt);
            const std::size_t scrolled = vt.scrollback().size();
            const auto expect_blank_outside = [&](const char* when) {
                for (int row = 1; row <= c.terminal_rows; ++row) {
                    for (int column = 1; column <= c.terminal_columns; ++column) {
                        if (column <= 80 && row <= 25) continue;
                        const VtCell cell = vt.cell(column, row);
                        EXPECT_TRUE((cell.ch == 0 || cell.ch == U' ') && cell.bg == -1)
                            << when << ": outside the grid at (" << column << "," << row << ")";
                    }
                }
            };
            std::string bytes = renderer.render(grid);
            // Some terminals push the screen into the scrollback on a whole-screen erase.
            EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << printable(bytes);
            EXPECT_EQ(feed_checking_erases(vt, bytes), "") << printable(bytes);
            EXPECT_EQ(screen_differences(vt, grid, ColourMode::Ansi, true), "") << "full frame";
            expect_blank_outside("full frame");

            // Changes everywhere, most of them where the terminal cannot show them.
            for (int i = 0; i < 300; ++i)
                grid.at(1 + static_cast<int>(rng() % 80), 1 + static_cast<int>(rng() % 25)) = random_cell();
            if (erases)
                for (int row = 1; row <= 25; row += 2) fill_row(grid, row);
            grid.goto_xy(80, 25);
            bytes = renderer.render(grid);
            EXPECT_EQ(feed_checking_erases(vt, bytes), "") << printable(bytes);
            EXPECT_EQ(screen_differences(vt, grid, ColourMode::Ansi, true), "") << "changed frame";
            expect_blank_outside("changed frame");
            EXPECT_EQ(vt.scrollback().size(), scrolled) << "a frame scrolled";

            // The user makes the terminal exactly the grid's size.
            vt.resize(80, 25);
            scribble(vt);
            renderer.invalidate(80, 25);
            vt.feed(renderer.render(grid));
            EXPECT_EQ(screen_differences(vt, grid, ColourMode::Ansi, true), "") << "after the resize";
        }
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
        Renderer renderer(RenderOptions{.colour = c.mode, .terminal_columns = 1, .terminal_rows = 1});
        const std::string bytes = renderer.render(grid);
        EXPECT_EQ(sgr_parameters(bytes), std::vector<std::string>{c.parameters}) << printable(bytes);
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

    Renderer renderer(RenderOptions{.terminal_columns = 20, .terminal_rows = 5});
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

    EXPECT_EQ(printable(platform::signals::kRestoreBytes), printable("\x1b[0m\x1b[?7h\x1b[?25h"));
    vt.feed("\x1b[?25l");
    vt.feed(platform::signals::kRestoreBytes);
    EXPECT_TRUE(vt.cursor_visible());
    // Autowrap is on again: the same two characters wrap and scroll.
    vt.feed("\x1b[5;20HXY");
    EXPECT_EQ(vt.scrollback().size(), 6u);
}

// Another program run while the game was stopped may leave a scroll region
// behind. The resume gives the whole screen back as the region, so that the
// lines a later frame deletes from the second row take the rows below them
// all the way to the bottom.
TEST(RendererSequences, AResumeMakesTheWholeScreenTheScrollRegionAgain) {
    constexpr int kColumns = 20;
    constexpr int kRows = 6;
    VtermScreen vt(kColumns, kRows);
    Renderer renderer(
        RenderOptions{.terminal_columns = kColumns, .terminal_rows = kRows, .capabilities = kErases});
    vt.feed(renderer.start_sequence());
    Grid grid(kColumns, kRows, 0x17);
    // Rows that differ in every cell, so that a scroll is sent as deleted lines.
    const auto line = [](int n) { return std::string(kColumns - 1, static_cast<char>('a' + n)); };
    for (int row = 1; row <= kRows; ++row) {
        grid.goto_xy(1, row);
        put_text(grid, line(row));
    }
    vt.feed(renderer.render(grid));
    ASSERT_EQ(screen_differences(vt, grid, ColourMode::Ansi, true), "");

    vt.feed("\x1b[2;4r\x1b[3;1H");
    vt.feed(platform::signals::kResumeBytes);
    renderer.invalidate(kColumns, kRows);
    const std::string repaint = renderer.render(grid);
    vt.feed(repaint);
    ASSERT_EQ(screen_differences(vt, grid, ColourMode::Ansi, true), "") << printable(repaint);

    grid.goto_xy(1, kRows);
    put_text(grid, "\r\n" + line(kRows + 1));
    const std::string scrolled = renderer.render(grid);
    ASSERT_NE(scrolled.find("\x1b[M"), std::string::npos) << printable(scrolled);
    vt.feed(scrolled);
    EXPECT_EQ(screen_differences(vt, grid, ColourMode::Ansi, true), "") << printable(scrolled);
}

}  // namespace
}  // namespace tipur::console

// Takes a picture of the real executable's main menu: runs it in an 80 x 25
// pseudo-terminal under libfaketime (so that the three-minute splash passes
// in about a second), reads the screen with libvterm once the menu waits for
// the choice, and writes it as an SVG image in the PC's sixteen colours (the
// browser edition's palette), the cursor an underline as on a PC text screen.
//
//   screenshot TIPUR_EXECUTABLE OUTPUT.svg
//
// tools/screenshot builds it and writes docs/main-menu.svg.
#include <chrono>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "pty_session.hpp"
#include "vterm_screen.hpp"

namespace {

using tipur::test_support::PtyOptions;
using tipur::test_support::PtySession;
using tipur::test_support::VtCell;
using tipur::test_support::VtermScreen;

// The PC's text colours, by colour number.
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};
constexpr int kDefaultForeground = 7;
constexpr int kDefaultBackground = 0;

// One cell's size in the picture, in pixels: a 16-pixel monospaced font.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr int kBaseline = 15;

// The colour number a cell shows in, with the terminal's defaults for -1 and
// -2 (a colour outside the sixteen, which the game never sends).
int colour_of(int number, int fallback) { return number >= 0 && number < 16 ? number : fallback; }

// The colours a cell is drawn in.
struct Look {
    int fg;
    int bg;
    bool operator==(const Look&) const = default;
};

Look look_of(const VtCell& cell) {
    const Look look{colour_of(cell.fg, kDefaultForeground), colour_of(cell.bg, kDefaultBackground)};
    return cell.reverse ? Look{look.bg, look.fg} : look;
}

// Text with the characters that XML reserves escaped.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The main menu, waiting for the choice with the cursor behind its prompt.
bool main_menu_waiting(const VtermScreen& screen) {
    return screen.row_text(11).starts_with("Vasa volba je") && screen.cursor_visible() &&
           screen.cursor_column() == 15 && screen.cursor_row() == 11;
}

// The screen as SVG: for each row, runs of cells of one colour pair as a
// background rectangle and a text, each run placed at its own column.
std::string svg_of(const VtermScreen& screen) {
    const int width = screen.columns() * kCellWidth;
    const int height = screen.rows() * kCellHeight;
    std::string out;
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
           std::to_string(height) + "\">\n";
    out +=
        "<rect width=\"100%\" height=\"100%\" fill=\"" + std::string(kPalette[kDefaultBackground]) + "\"/>\n";
    out +=
        "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', monospace\" font-size=\"16\" "
        "xml:space=\"preserve\">\n";
    for (int row = 1; row <= screen.rows(); ++row) {
        int column = 1;
        while (column <= screen.columns()) {
            const Look look = look_of(screen.cell(column, row));
            std::string text;
            int end = column;
            for (; end <= screen.columns(); ++end) {
                const VtCell cell = screen.cell(end, row);
                if (look_of(cell) != look) break;
                tipur::test_support::append_utf8(text, cell.ch == 0 ? U' ' : cell.ch);
            }
            const int x = (column - 1) * kCellWidth;
            const int y = (row - 1) * kCellHeight;
            const int cells = end - column;
            if (look.bg != kDefaultBackground) {
                out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                       std::to_string(cells * kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
                       "\" fill=\"" + kPalette[look.bg] + "\"/>\n";
            }
            if (text.find_first_not_of(' ') != std::string::npos) {
                out += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y + kBaseline) +
                       "\" textLength=\"" + std::to_string(cells * kCellWidth) +
                       "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + kPalette[look.fg] + "\">" +
                       escaped(text) + "</text>\n";
            }
            column = end;
        }
    }
    out += "</g>\n";
    // The cursor in the terminal's own colour, the default foreground.
    if (screen.cursor_visible()) {
        const int colour = kDefaultForeground;
        out += "<rect x=\"" + std::to_string((screen.cursor_column() - 1) * kCellWidth) + "\" y=\"" +
               std::to_string(screen.cursor_row() * kCellHeight - 3) + "\" width=\"" +
               std::to_string(kCellWidth) + "\" height=\"2\" fill=\"" + kPalette[colour] + "\"/>\n";
    }
    out += "</svg>\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: screenshot TIPUR_EXECUTABLE OUTPUT.svg\n";
        return 2;
    }
    try {
        PtyOptions options;
        options.argv = {argv[1]};
        // The splash's three minutes in about a second.
        options.clock_speed = 200;
        PtySession session(options);
        if (!session.wait_until(main_menu_waiting, std::chrono::seconds(30))) {
            std::cerr << "screenshot: no main menu; the terminal shows:\n" << session.screen().text() << "\n";
            return 1;
        }
        std::ofstream out(argv[2], std::ios::binary);
        out << svg_of(session.screen());
        out.close();
        if (!out) {
            std::cerr << "screenshot: cannot write " << argv[2] << "\n";
            return 1;
        }
        session.type("4\r");
        (void)session.wait_for_exit(std::chrono::seconds(10));
    } catch (const std::exception& e) {
        std::cerr << "screenshot: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

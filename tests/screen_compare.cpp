#include "screen_compare.hpp"

#include <algorithm>
#include <cstdio>

#include "console/cp437.hpp"

namespace tipur::test_support {
namespace {

using console::background_of;
using console::blinks;
using console::Cell;
using console::foreground_of;
using console::Grid;
using platform::ColourMode;

// A code point as U+XXXX.
std::string code_point(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

// The character a terminal should show for a cell byte.
char32_t expected_glyph(std::uint8_t b, bool utf8) {
    if (b == 0 || b == 32 || b == 255) return U' ';
    const char32_t c = console::cp437_to_unicode(b);
    if (!utf8 && c >= 0x80)
        return static_cast<char32_t>(static_cast<unsigned char>(console::cp437_ascii_fallback(b)));
    return c;
}

}  // namespace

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
            const int fg = foreground_of(want.attr);
            const int bg = background_of(want.attr);
            const bool blink = blinks(want.attr);
            const bool colours = mode != ColourMode::None;
            // A blank has no ink: its foreground (and the bold that brightens
            // it) cannot be seen, so the renderer need not send it. An erased
            // cell reads as character 0.
            const char32_t glyph = expected_glyph(want.ch, utf8);
            const bool ink = glyph != U' ';
            const bool ok = (got.ch == glyph || (!ink && got.ch == 0)) && got.width == 1 &&
                            (!ink || got.fg == (colours ? fg : -1)) && got.bg == (colours ? bg : -1) &&
                            got.blink == blink &&
                            (!ink || got.bold == (mode == ColourMode::LinuxConsole && fg >= 8)) &&
                            !got.reverse && !got.underline;
            if (!ok && ++mismatches <= 6) {
                // Appended, not "(" + string: GCC 12 at -O3 misreads that prefix insert as an overlapping
                // copy.
                out += '(';
                out += std::to_string(column) + "," + std::to_string(row) + "): want byte " +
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

}  // namespace tipur::test_support

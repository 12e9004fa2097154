// Turns a grid into the bytes that make a terminal show it.
//
// The renderer compares the frame last sent with the one to send now and
// emits only what changed, with explicit colours, in one string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/grid.hpp"
#include "platform/platform.hpp"

namespace tipur::console {

struct RenderOptions {
    platform::ColourMode colour = platform::ColourMode::Ansi;
    bool utf8 = true;
    int terminal_columns = 80;  // what the terminal shows now; the frame is clipped to it
    int terminal_rows = 25;
};

class Renderer {
public:
    explicit Renderer(RenderOptions options) : options_(options) {}

    // The bytes that take the terminal from the last frame to `grid`, ending
    // with the cursor at the grid's cursor. The first call (and the first after
    // `invalidate`) paints every cell. Empty when nothing changed.
    std::string render(const Grid& grid);

    // Forget what the terminal shows: the next render paints in full, with the
    // new terminal size.
    void invalidate(int terminal_columns, int terminal_rows);

    // Bytes sent once before the first frame: push what the terminal showed
    // into its scrollback, switch autowrap off. The platform undoes it at
    // every end (signals::kRestoreBytes).
    std::string start_sequence() const;

private:
    // What the terminal's cursor position is known to be; 0 means unknown.
    struct TerminalCursor {
        int column = 0;
        int row = 0;
        bool known() const { return column > 0 && row > 0; }
    };

    // Appends the shortest bytes that take the terminal's cursor to (column, row).
    void move_to(std::string& out, const Grid& grid, int column, int row);
    // Whether the cells from the cursor up to `column` (not included) on its row
    // can be sent again unchanged, and how many bytes that takes (-1 if not).
    int gap_rewrite_length(const Grid& grid, int column) const;
    // Appends one cell at the cursor, with an SGR first if its attribute differs.
    void paint_cell(std::string& out, const Cell& cell, int column);
    // The part of an attribute that the colour mode shows.
    std::uint8_t pen_key(std::uint8_t attribute) const;
    // Whether two cells look the same on this terminal.
    bool same_look(const Cell& a, const Cell& b) const;

    RenderOptions options_;
    std::optional<Grid> last_;         // the frame the terminal shows
    std::optional<std::uint8_t> pen_;  // pen_key of the SGR in force, if known
    TerminalCursor cursor_;
};

}  // namespace tipur::console

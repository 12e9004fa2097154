// Turns a grid into the bytes that make a terminal show it.
//
// The renderer compares the frame last sent with the one to send now and
// emits only what the eye would see change, with colours as deltas from the
// pen the terminal holds, in one string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/cell_looks.hpp"
#include "console/grid.hpp"
#include "platform/platform.hpp"

namespace tipur::console {

struct RenderOptions {
    platform::ColourMode colour = platform::ColourMode::Ansi;
    bool utf8 = true;
    int terminal_columns =
        platform::kStandardScreen.columns;  // what the terminal shows now; the frame is clipped to it
    int terminal_rows = platform::kStandardScreen.rows;
    platform::TerminalCapabilities capabilities{};  // which erases and cursor hiding it understands
};

class Renderer {
public:
    explicit Renderer(RenderOptions options) : options_(options), looks_(options.colour, options.utf8) {}

    // The bytes that take the terminal from the last frame to `grid`, ending
    // with the cursor at the grid's cursor. The first call (and the first after
    // `invalidate`) paints every cell. Empty when nothing visible changed.
    std::string render(const Grid& grid);

    // Forget what the terminal shows: the next render paints in full, with the
    // new terminal size, and sets the whole pen.
    void invalidate(int terminal_columns, int terminal_rows);

    // Bytes sent once before the first frame: push what the terminal showed
    // into its scrollback, switch autowrap off. The platform undoes it at
    // every end (platform::kRestoreBytes).
    std::string start_sequence() const;

private:
    // A cell's place, 1-based; a 0 is no place (for the cursor: not known).
    struct Position {
        int column = 0;
        int row = 0;
        bool known() const { return column > 0 && row > 0; }
    };

    // Everything a frame's bytes change in what the renderer knows of the
    // terminal, so that two ways of painting can be tried and the cheaper kept.
    struct PaintState {
        Position cursor;
        std::optional<std::uint8_t> pen;  // pen key of the SGR in force, if known
        bool left_start_row = false;      // the cursor was taken off the row it started on
        bool painted = false;             // a cell was written or erased
    };

    // Paints one frame (renderer.cpp).
    class Painter;

    RenderOptions options_;
    Looks looks_;               // by the colour mode and character set, which never change
    std::optional<Grid> last_;  // the frame the terminal shows
    PaintState state_;
};

}  // namespace tipur::console

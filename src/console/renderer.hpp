// Turns a grid into the bytes that make a terminal show it.
//
// The renderer compares the frame last sent with the one to send now and
// emits only what the eye would see change, with colours as deltas from the
// pen the terminal holds, in one string.
#pragma once

#include <cstddef>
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
    int terminal_columns = platform::kStandardScreen.columns;  // what the terminal shows now; the frame is clipped to it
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
    // A cell's place, 1-based; row 0 is no place.
    struct Position {
        int column = 0;
        int row = 0;
    };

    // What the terminal's cursor position is known to be; 0 means unknown.
    struct TerminalCursor {
        int column = 0;
        int row = 0;
        bool known() const { return column > 0 && row > 0; }
    };

    // What the terminal shows, as far as the renderer knows (renderer.cpp).
    class Shown;

    // Everything a frame's bytes change in what the renderer knows of the
    // terminal, so that two ways of painting can be tried and the cheaper kept.
    struct PaintState {
        TerminalCursor cursor;
        std::optional<std::uint8_t> pen;  // pen key of the SGR in force, if known
        bool left_start_row = false;      // the cursor was taken off the row it started on
        bool painted = false;             // a cell was written or erased
    };

    // What the second of two ways of painting must beat: the first one's bytes.
    struct Rival {
        std::size_t bytes = 0;
        bool painted = false;  // it wrote or erased a cell
    };

    // One way of taking the cursor to a cell, and what it costs in bytes.
    struct Move {
        enum class Horizontal { Stay, CarriageReturn, Forward, Back, Backspaces, ReturnForward, Rewrite };
        bool absolute = true;  // CSI row;col H; otherwise the vertical then the horizontal part
        Horizontal horizontal = Horizontal::Stay;
        int length = 0;
    };

    // Paints with `first`, then from the same state with `second`, which is
    // told what it must beat and returns false when it cannot be done here
    // (or cannot win). The cheaper one's bytes go to `out`, and the state it
    // left stays; `first` is kept on a tie. No other code sets the state back.
    template <typename First, typename Second>
    void paint_cheaper(std::string& out, First first, Second second);

    // Ways of painting a frame: each changes what the terminal shows (or
    // nothing), then runs the one diff against that, then moves the cursor.
    // The diff against `shown`, with the frame's blank tail as one erase to
    // the end of the screen where that is cheaper.
    void paint_frame(std::string& out, const Grid& grid, const Shown& shown, int width, int height);
    // Where one erase to the end of the screen, in background `bg`, would
    // start: the first changed cell of the frame's blank tail (row 0: none).
    Position erase_below_start(const Grid& grid, const Shown& shown, int width, int height, int bg) const;
    // Blanks the whole screen in the background most blanks have, without a
    // whole-screen erase, then paints against the blank screen; false when
    // the terminal cannot.
    bool paint_frame_after_clear(std::string& out, const Grid& grid, int width, int height);
    // When the frame is the last one scrolled up: moves the rows below the top
    // one up by deleting lines, then paints against what that leaves; false
    // when the terminal cannot or the frame did not scroll.
    bool paint_frame_after_scroll(std::string& out, const Grid& grid, int width, int height);
    // Blanks what a terminal bigger than the grid shows outside it.
    void blank_outside_grid(std::string& out, const Grid& grid, int height);

    // The one diff: paints the cells from `from` to `to` (in reading order,
    // rows `width` wide) that look different from `shown`.
    void paint_diff(std::string& out, const Grid& grid, const Shown& shown, Position from, Position to,
                    int width);
    // Paints the changed cells of one row from `from` to `to`, in the cheaper
    // of cells alone and cells ended by an erase to the end of the row (only
    // where the row reaches the terminal's right edge).
    void paint_row(std::string& out, const Grid& grid, const Shown& shown, int row, int from, int to);
    // Paints the changed cells of one row from `from` to `to` as cells and
    // runs of erased characters.
    void paint_cells(std::string& out, const Grid& grid, const Shown& shown, int row, int from, int to);
    // How many cells from the changed cell (`from`, row) one erase of
    // characters should blank: the run of blanks in its background up to the
    // run's last changed cell, up to `to`; 0 when painting them is cheaper or
    // the terminal cannot erase characters in a background.
    int erase_run(const Grid& grid, const Shown& shown, int row, int from, int to) const;

    // Takes the cursor to `from`, erases to the end of its row or of the
    // screen in background `bg`, and returns what the terminal shows then.
    enum class EraseTo { EndOfRow, EndOfScreen };
    Shown erase(std::string& out, const Grid& grid, const Shown& shown, Position from, EraseTo to, int bg);

    // Chooses the cheapest bytes that take the cursor to (column, row).
    Move plan_move(const Grid& grid, const Shown& shown, int column, int row) const;
    // The cheapest move there relative to the known cursor: vertical, then horizontal.
    Move relative_move(const Grid& grid, const Shown& shown, int column, int row) const;
    // Appends the bytes of a planned move and records the new position.
    void emit_move(std::string& out, const Grid& grid, const Move& move, int column, int row);
    // Plans and emits the move to (column, row).
    void move_to(std::string& out, const Grid& grid, const Shown& shown, int column, int row);
    // Whether the cells from the cursor up to `column` (not included) on its row
    // can be sent again unchanged, and how many bytes that takes (-1 if not).
    int gap_rewrite_length(const Grid& grid, const Shown& shown, int column) const;

    // Appends one cell at the cursor, with an SGR first if the pen does not show it.
    void paint_cell(std::string& out, const Cell& cell, int column);
    // Appends the SGR that makes the pen `key`: a delta from the known pen, or
    // the whole pen when that is shorter or the pen is unknown.
    void set_pen(std::string& out, std::uint8_t key);
    // Makes the pen's background `bg` for an erase, keeping the rest of a known pen.
    void set_erase_pen(std::string& out, int bg);
    // Whether the cell at (column, row) must be painted.
    bool changed(const Grid& grid, const Shown& shown, int column, int row) const;
    // Whether the part of the grid shown is the whole terminal, so that an
    // erase to its edge or a deleted line changes nothing outside the grid.
    bool fills_terminal(int width, int height) const;

    RenderOptions options_;
    Looks looks_;               // by the colour mode and character set, which never change
    std::optional<Grid> last_;  // the frame the terminal shows
    PaintState state_;
};

}  // namespace tipur::console

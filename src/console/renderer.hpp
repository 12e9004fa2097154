// Turns a grid into the bytes that make a terminal show it.
//
// The renderer compares the frame last sent with the one to send now and
// emits only what the eye would see change, with colours as deltas from the
// pen the terminal holds, in one string.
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
    platform::TerminalCapabilities capabilities{};  // which erases and cursor hiding it understands
};

class Renderer {
public:
    explicit Renderer(RenderOptions options) : options_(options) {}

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
    // What the terminal's cursor position is known to be; 0 means unknown.
    struct TerminalCursor {
        int column = 0;
        int row = 0;
        bool known() const { return column > 0 && row > 0; }
    };

    // Everything a frame's bytes change in what the renderer knows of the
    // terminal, so that two ways of painting can be tried and the shorter kept.
    struct PaintState {
        TerminalCursor cursor;
        std::optional<std::uint8_t> pen;  // pen_key of the SGR in force, if known
        bool left_start_row = false;      // the cursor was taken off the row it started on
        bool painted = false;             // a cell was written or erased
    };

    // One way of taking the cursor to a cell, and what it costs in bytes.
    struct Move {
        enum class Horizontal { Stay, CarriageReturn, Forward, Back, Backspaces, ReturnForward, Rewrite };
        bool absolute = true;  // CSI row;col H; otherwise the vertical then the horizontal part
        Horizontal horizontal = Horizontal::Stay;
        int length = 0;
    };

    // A run of blanks that one erase can make: from `column` on, in background `bg`.
    struct Erase {
        int column = 0;
        int bg = 0;
    };

    // Paints `alternative` from the state `start` and takes its bytes (and the
    // state it leaves) instead of `best` when they are fewer.
    template <typename Paint>
    void take_if_shorter(std::string& best, const PaintState& start, Paint alternative);

    // Paints the frame as a diff against `shown` (nullptr: the terminal's
    // cells are unknown), ending with the cursor move; returns the bytes.
    std::string paint_frame(const Grid& grid, const Grid* shown, int width, int height);
    // Blanks the whole screen in background `bg` without a whole-screen
    // erase, and paints the frame against that blank screen; nullopt when the
    // terminal cannot do it.
    std::optional<std::string> paint_frame_after_clear(const Grid& grid, int width, int height);
    // When the frame is the last one scrolled up: moves the rows below the
    // top one up by deleting lines, and paints the frame against what that
    // leaves; nullopt when the terminal cannot or the frame did not scroll.
    std::optional<std::string> paint_frame_after_scroll(const Grid& grid, int width, int height);
    // Whether the glyphs with ink in the part of the grid shown take `limit`
    // bytes or more in UTF-8.
    bool ink_bytes_exceed(const Grid& grid, int width, int height, std::size_t limit) const;
    // How many rows of the part shown differ in any way from `shown`.
    static int changed_rows(const Grid& grid, const Grid& shown, int width, int height);
    // Paints the changed cells of rows `first_row` to `height`, choosing per
    // row between cells and a final erase to the end of the row, and for the
    // rows' common blank tail between that and one erase to the end of the screen.
    void paint_rows(std::string& out, const Grid& grid, const Grid* shown, int first_row, int width,
                    int height);
    // Paints the changed cells of one row from `from` to `to`, in the cheaper
    // of cells alone and cells ended by an erase to the end of the row
    // (only allowed when `may_erase_line`).
    void paint_row(std::string& out, const Grid& grid, const Grid* shown, int row, int from, int to,
                   bool may_erase_line);
    // Paints the changed cells of one row from `from` to `to` as cells and
    // runs of erased characters.
    void paint_cells(std::string& out, const Grid& grid, const Grid* shown, int row, int from, int to);

    // Chooses the cheapest bytes that take the cursor to (column, row).
    Move plan_move(const Grid& grid, const Grid* shown, int column, int row) const;
    // Appends the bytes of a planned move and records the new position.
    void emit_move(std::string& out, const Grid& grid, const Move& move, int column, int row);
    // Plans and emits the move to (column, row).
    void move_to(std::string& out, const Grid& grid, const Grid* shown, int column, int row);
    // Whether the cells from the cursor up to `column` (not included) on its row
    // can be sent again unchanged, and how many bytes that takes (-1 if not).
    int gap_rewrite_length(const Grid& grid, const Grid* shown, int column) const;

    // Appends one cell at the cursor, with an SGR first if the pen does not show it.
    void paint_cell(std::string& out, const Cell& cell, int column);
    // Appends the SGR that makes the pen `key`: a delta from the known pen, or
    // the whole pen when that is shorter or the pen is unknown.
    void set_pen(std::string& out, std::uint8_t key);
    // Makes the pen's background `bg` for an erase, keeping the rest of a known pen.
    void set_erase_pen(std::string& out, int bg);

    // The part of an attribute that the colour mode shows.
    std::uint8_t pen_key(std::uint8_t attribute) const;
    // The part of a cell's attribute that shows: without ink, only the
    // background and blink.
    std::uint8_t visible_attribute(const Cell& cell) const;
    // Whether two cells look the same on this terminal.
    bool same_look(const Cell& a, const Cell& b) const;
    // Whether the pen in force shows `cell` as it is when the glyph is written.
    bool pen_shows(const Cell& cell) const;
    // Whether a cell shows nothing but its background, so that an erase in
    // that background makes it; the background, or -1.
    int erase_background(const Cell& cell) const;
    // Whether the cell at (column, row) must be painted.
    bool changed(const Grid& grid, const Grid* shown, int column, int row) const;
    // Where the blank tail of a row starts: the first column from which every
    // cell up to `to` is erasable in one background (to + 1 if none).
    Erase blank_tail(const Grid& grid, int row, int to) const;

    RenderOptions options_;
    std::optional<Grid> last_;  // the frame the terminal shows
    PaintState state_;
};

}  // namespace tipur::console

// The transcript of the screen: the console's second way of presenting the
// grid, beside the renderer, for screen readers, dumb terminals and pipes.
//
// At every look (each wait of the game, and its end) it gives the text that
// changed on the grid since the last look, in reading order, each row once as
// a line of plain text: trailing blanks dropped, no colours, no cursor moves.
// After a clear every row that is not blank is written, the new screen set
// apart by one empty line; a scroll writes only the rows it brings in. While
// the game waits, the cursor's row comes last, written up to the cursor, and
// stays open: what is typed there follows it (each key as typed, an erase as
// backspace, space, backspace; or the answer once, when its line ends).
//
// Glyphs are the renderer's (cell_looks), so no control character a cell holds
// ever reaches the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/cell_looks.hpp"
#include "console/grid.hpp"
#include "platform/platform.hpp"

namespace tipur::console {

class Transcript {
public:
    // Where a look happens: at a wait (a key read, a pause), or at the end.
    enum class Point { Wait, End };

    Transcript(platform::TranscriptEcho echo, bool utf8) : echo_(echo), glyphs_(&glyph_table(utf8)) {}

    // The next look writes the whole screen, as after a clear.
    void restart() { fresh_ = true; }

    // The text that changed on `grid` since the last look; empty when none did.
    std::string look(const Grid& grid, Point point);

private:
    using Text = std::vector<Glyph>;

    // The row the game waits on: what of it the transcript has given (its
    // blank before the cursor kept), and how it stood at the last look.
    struct OpenLine {
        int row = 0;
        Text written;            // given, up to the cursor; grows with AsTyped keys
        std::size_t prompt = 0;  // how much of `written` the game wrote before the keys
        Text typed;              // up to the cursor at the last look
    };

    // The glyphs of cells 1 to `end_column` - 1 of a row.
    Text row_text(const Grid& grid, int row, int end_column) const;
    // The glyphs of a whole row, trailing blanks dropped.
    Text trimmed_row(const Grid& grid, int row) const;

    // Forgets what the screen showed, as a clear does; the open line ends.
    void start_screen(std::string& out);
    // Moves what the transcript knows of the rows up by `rows`.
    void shift_up(int rows);
    // Follows the open line on the row the game still waits on; false when
    // the text before the typed keys changed, so that the line must end.
    bool continue_line(std::string& out, const Grid& grid);
    // Ends the open line: what came after what was given, then a line feed.
    // `grid` null: the screen was cleared, and the row is as the last look saw it.
    void close_line(std::string& out, const Grid* grid);
    // Gives the cursor's row up to the cursor and leaves it open.
    void open_line(std::string& out, const Grid& grid);

    // Appends glyphs from `from` on; the empty line after a clear goes first.
    void append(std::string& out, const Text& text, std::size_t from = 0);
    void end_output_line(std::string& out);

    platform::TranscriptEcho echo_;
    const GlyphTable* glyphs_;
    std::vector<Text> shown_;  // what the transcript has of each row, trailing blanks dropped
    std::optional<OpenLine> open_;
    std::optional<Grid> last_look_;  // the grid as the last look saw it
    // The row the last look left out (the cursor's, at a wait; 0: none):
    // shown_ has every other row as last_look_ shows it.
    int passed_over_ = 0;
    std::uint32_t clears_seen_ = 0;
    std::uint32_t scrolls_seen_ = 0;
    bool fresh_ = true;       // the next look starts a screen, as after a clear
    bool set_apart_ = false;  // an empty line goes before the next text
    bool written_ = false;    // any text was given
    bool mid_line_ = false;   // text was given since the last line feed
};

}  // namespace tipur::console

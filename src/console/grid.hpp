// The text screen as a plain value: cells, the current attribute and the cursor.
//
// The grid does no I/O. The character output rules live in `put_char`, in one
// place; the renderer turns two grids into terminal bytes. Beside each cell
// the grid keeps who wrote it (its source), which the renderer never reads:
// the transcript tells from it which rows are in English whatever the game's
// language, and which keys typed so far it has not been given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace tipur::console {

// The parts of an attribute byte: bits 0-3 the foreground (0-15), bits 4-6
// the background (0-7), bit 7 blink.
constexpr int foreground_of(std::uint8_t attribute) { return attribute & 0x0F; }
constexpr int background_of(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
constexpr bool blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

// The attribute of a foreground (0-15), a background (0-7) and blink.
constexpr std::uint8_t make_attribute(int foreground, int background, bool blink) {
    return static_cast<std::uint8_t>((blink ? 0x80 : 0) | ((background & 0x07) << 4) | (foreground & 0x0F));
}

// `attribute` with another foreground; the background and blink stay.
constexpr std::uint8_t with_foreground(std::uint8_t attribute, int foreground) {
    return make_attribute(foreground, background_of(attribute), blinks(attribute));
}

// Who wrote a cell: what the transcript needs to know of a cell beside what it shows.
enum class CellSource : std::uint8_t {
    Game,      // the game: a text in the run's language, a number, a name, a blank of a clear or a scroll
    KeptText,  // a text the same in every language, which is English (a title, a menu's item)
    Echo,      // the line editor's echo of a typed key (or of its erase)
};

// One character cell: a code page 437 byte and its attribute.
struct Cell {
    std::uint8_t ch = 32;
    std::uint8_t attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class Grid {
public:
    Grid(int columns, int rows, std::uint8_t attribute);

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // 1-based positions, (1,1) at the top left.
    const Cell& at(int column, int row) const { return cells_[index(column, row)]; }
    Cell& at(int column, int row) { return cells_[index(column, row)]; }

    // Who wrote the cell at a 1-based position.
    CellSource source(int column, int row) const { return sources_[index(column, row)]; }

    int cursor_column() const { return cursor_column_; }
    int cursor_row() const { return cursor_row_; }

    std::uint8_t current_attribute() const { return current_attribute_; }

    // Bells written since the last call; the console sounds them with the frame.
    int take_bells() {
        int n = bells_;
        bells_ = 0;
        return n;
    }

    // How many times the screen was cleared, and how many rows it scrolled, since
    // it was made: a transcript compares them with what it saw at its last look.
    std::uint32_t clears() const { return clears_; }
    std::uint32_t scrolls() const { return scrolls_; }

    // Every cell blank in the current attribute, the cursor at (1,1).
    void clear();
    // Moves the cursor; a position off the screen is ignored whole.
    void goto_xy(int column, int row);
    // Foreground from the low nibble; codes 16 and above also switch blink on.
    void set_text_colour(std::uint8_t code);
    // Background from the low three bits.
    void set_background_colour(std::uint8_t code);
    // One byte through the character output rules; a cell it fills is marked as written by `source`.
    void put_char(std::uint8_t b, CellSource source = CellSource::Game);

    // Grids are equal when they show the same; the counts of clears and scrolls, and who wrote each cell,
    // are history. The cells come last: a key echoed moves the cursor, and then they need no look.
    friend bool operator==(const Grid& a, const Grid& b) {
        return a.columns_ == b.columns_ && a.rows_ == b.rows_ && a.cursor_column_ == b.cursor_column_ &&
               a.cursor_row_ == b.cursor_row_ && a.current_attribute_ == b.current_attribute_ &&
               a.bells_ == b.bells_ && same_cells(a, b);
    }

    // Whether the `count` rows from row `row` on hold the cells that as many
    // rows from `other_row` on of `other` hold (false for a grid of another
    // width, or rows either grid lacks; true for no rows): a transcript
    // compares the rows with the grid of its last look, a scroll taken into
    // account, and reads again only the ones that changed.
    bool same_rows(int row, const Grid& other, int other_row, int count) const {
        if (count <= 0) return true;
        if (other.columns_ != columns_ || row < 1 || other_row < 1 || row > rows_ - count + 1 ||
            other_row > other.rows_ - count + 1)
            return false;
        return std::memcmp(
                   &cells_[static_cast<std::size_t>(index(1, row))],
                   &other.cells_[static_cast<std::size_t>(other.index(1, other_row))],
                   static_cast<std::size_t>(columns_) * static_cast<std::size_t>(count) * sizeof(Cell)) == 0;
    }

    // Whether every cell of row `row` is the same as its first, as in a row
    // cleared or brought in by a scroll: one comparison of the row with itself
    // one cell on.
    bool uniform_row(int row) const {
        if (row < 1 || row > rows_) return false;
        const Cell* cells = &cells_[static_cast<std::size_t>(index(1, row))];
        return std::memcmp(cells, cells + 1, static_cast<std::size_t>(columns_ - 1) * sizeof(Cell)) == 0;
    }

private:
    // The cells compared as bytes: a transcript compares the whole grid at every key.
    static bool same_cells(const Grid& a, const Grid& b) {
        static_assert(std::has_unique_object_representations_v<Cell>);
        return a.cells_.size() == b.cells_.size() &&
               std::memcmp(a.cells_.data(), b.cells_.data(), a.cells_.size() * sizeof(Cell)) == 0;
    }
    int index(int column, int row) const { return (row - 1) * columns_ + (column - 1); }
    void line_feed();
    void scroll_up();

    int columns_;
    int rows_;
    std::vector<Cell> cells_;
    std::vector<CellSource> sources_;  // beside cells_, one a cell
    int cursor_column_ = 1;
    int cursor_row_ = 1;
    std::uint8_t current_attribute_;
    int bells_ = 0;
    std::uint32_t clears_ = 0;
    std::uint32_t scrolls_ = 0;
};

}  // namespace tipur::console

#include "console/grid.hpp"

#include <algorithm>

namespace tipur::console {

Grid::Grid(int columns, int rows, std::uint8_t attribute)
    : columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), Cell{32, attribute}),
      sources_(cells_.size(), CellSource::Game),
      current_attribute_(attribute) {}

void Grid::clear() {
    std::fill(cells_.begin(), cells_.end(), Cell{32, current_attribute_});
    std::fill(sources_.begin(), sources_.end(), CellSource::Game);
    cursor_column_ = 1;
    cursor_row_ = 1;
    ++clears_;
}

void Grid::goto_xy(int column, int row) {
    // Neither coordinate is applied alone: a position off the screen is ignored.
    if (column < 1 || column > columns_ || row < 1 || row > rows_) return;
    cursor_column_ = column;
    cursor_row_ = row;
}

void Grid::set_text_colour(std::uint8_t code) {
    current_attribute_ = make_attribute(code & 0x0F, background_of(current_attribute_), code >= 16);
}

void Grid::set_background_colour(std::uint8_t code) {
    current_attribute_ =
        make_attribute(foreground_of(current_attribute_), code & 7, blinks(current_attribute_));
}

// The character output rules, for one byte at the cursor.
void Grid::put_char(std::uint8_t b, CellSource source) {
    switch (b) {
        case 7:  // Bell: sounds, writes nothing, the cursor stays.
            ++bells_;
            return;
        case 8:  // Backspace: one column left, never up to the row above; erases nothing.
            if (cursor_column_ > 1) --cursor_column_;
            return;
        case 13:  // Carriage return: column 1 of the same row.
            cursor_column_ = 1;
            return;
        case 10:  // Line feed: next row, same column; scrolls on the bottom row.
            line_feed();
            return;
        default:
            break;
    }
    // Every other byte, control glyphs included, is stored and shown as its glyph.
    const int i = index(cursor_column_, cursor_row_);
    cells_[i] = Cell{b, current_attribute_};
    sources_[i] = source;
    if (cursor_column_ < columns_) {
        ++cursor_column_;
    } else {
        // The wrap happens as soon as the last column is filled, so a character
        // in the bottom-right cell scrolls the screen at once.
        cursor_column_ = 1;
        line_feed();
    }
}

void Grid::line_feed() {
    if (cursor_row_ < rows_) {
        ++cursor_row_;
    } else {
        scroll_up();
    }
}

// Every row moves up one; the new bottom row takes the attribute of this moment.
void Grid::scroll_up() {
    const auto width = static_cast<std::ptrdiff_t>(columns_);
    std::move(cells_.begin() + width, cells_.end(), cells_.begin());
    std::fill(cells_.end() - width, cells_.end(), Cell{32, current_attribute_});
    std::move(sources_.begin() + width, sources_.end(), sources_.begin());
    std::fill(sources_.end() - width, sources_.end(), CellSource::Game);
    ++scrolls_;
}

}  // namespace tipur::console

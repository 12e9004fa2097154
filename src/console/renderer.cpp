// The renderer: two frames in, terminal bytes out.
//
// What it sends is the one list in terminal_sequences.hpp. A Painter paints
// one frame: every way of painting it changes a model of what the terminal
// shows (Shown), then runs the one diff against that; where two ways could do,
// both are tried and the cheaper kept (paint_cheaper). In this file, in
// order: look-ups on whole frames, the painter's declaration, the model, the
// pen and one cell, cursor moves, the erases, the cheaper of two painters, the
// diff, the ways of painting a whole frame and the one that chooses among
// them, then the renderer, which keeps what lasts from frame to frame.
#include "console/renderer.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "console/terminal_sequences.hpp"

namespace tipur::console {
namespace {

// Rows are compared with memcmp, which needs cells without padding.
static_assert(std::has_unique_object_representations_v<Cell>);

// What an erase in background `bg` leaves in a cell.
Cell erased_cell(int bg) { return Cell{32, make_attribute(7, bg, false)}; }

// Where the blank tail of a row starts: the first column from which every
// cell up to `to` is erasable in one background `bg` (column to + 1 and
// bg -1 if none).
struct BlankTail {
    int column = 0;
    int bg = -1;
};

BlankTail blank_tail(const Looks& looks, const Grid& grid, int row, int to) {
    const int bg = looks.erase_background(grid.at(to, row));
    if (bg < 0) return BlankTail{to + 1, -1};
    int column = to;
    while (column > 1 && looks.erase_background(grid.at(column - 1, row)) == bg) --column;
    return BlankTail{column, bg};
}

// Whether the glyphs with ink in the part of the grid shown take `limit`
// bytes or more.
bool ink_bytes_exceed(const Looks& looks, const Grid& grid, int width, int height, std::size_t limit) {
    std::size_t bytes = 0;
    for (int row = 1; row <= height; ++row) {
        for (int column = 1; column <= width; ++column) {
            if (const Cell& cell = grid.at(column, row); !looks.blank(cell)) bytes += looks.glyph(cell).size;
        }
        if (bytes >= limit) return true;
    }
    return false;
}

// Whether the cells of a row from `from` to `to` are the same bytes in both grids.
bool same_cells(const Grid& a, const Grid& b, int row, int from, int to) {
    return std::memcmp(&a.at(from, row), &b.at(from, row),
                       static_cast<std::size_t>(to - from + 1) * sizeof(Cell)) == 0;
}

// How many rows of the part shown differ in any way between the grids.
int changed_rows(const Grid& grid, const Grid& shown, int width, int height) {
    int rows = 0;
    for (int row = 1; row <= height; ++row)
        if (!same_cells(grid, shown, row, 1, width)) ++rows;
    return rows;
}

// How far `grid` is `shown` scrolled up: the shift under which most rows,
// blank ones and the top one aside, are the rows shown before; 0 when fewer
// than two rows agree under any shift.
int scroll_shift(const Looks& looks, const Grid& grid, const Grid& shown, int width, int height) {
    const auto same_row = [&](int row, int shown_row) {
        return std::memcmp(&grid.at(1, row), &shown.at(1, shown_row),
                           static_cast<std::size_t>(width) * sizeof(Cell)) == 0;
    };
    const auto blank_row = [&](int row) { return blank_tail(looks, grid, row, width).column == 1; };
    int best_shift = 0;
    int best_rows = 0;
    for (int shift = 1; shift < height - 1; ++shift) {
        int rows = 0;
        for (int row = 2; row + shift <= height; ++row)
            if (!blank_row(row) && same_row(row, row + shift)) ++rows;
        if (rows > best_rows) {
            best_rows = rows;
            best_shift = shift;
        }
    }
    return best_rows < 2 ? 0 : best_shift;
}

// What `shown` becomes when the rows below its top one move up by `shift`,
// the rows brought in erased in background `bg`.
Grid scrolled_up(const Grid& shown, int shift, int bg, int width, int height) {
    Grid scrolled = shown;
    for (int row = 2; row <= height; ++row)
        for (int column = 1; column <= width; ++column)
            scrolled.at(column, row) =
                row + shift <= height ? shown.at(column, row + shift) : erased_cell(bg);
    return scrolled;
}

// The background that most erasable cells of the part shown have; -1 if none.
int most_common_erase_background(const Looks& looks, const Grid& grid, int width, int height) {
    std::array<int, 8> blanks{};
    for (int row = 1; row <= height; ++row)
        for (int column = 1; column <= width; ++column)
            if (const int bg = looks.erase_background(grid.at(column, row)); bg >= 0)
                ++blanks[static_cast<std::size_t>(bg)];
    const auto most = std::max_element(blanks.begin(), blanks.end());
    return *most == 0 ? -1 : static_cast<int>(most - blanks.begin());
}

}  // namespace

// ---------------------------------------------------------------- the painter

// Paints one frame: the bytes that take the terminal from what it shows (the
// last frame, or nothing known) to `grid`, clipped to the terminal, and what
// the terminal's cursor and pen are then.
class Renderer::Painter {
public:
    Painter(const RenderOptions& options, const Looks& looks, const PaintState& state, const Grid& grid,
            const Grid* last)
        : options_(options),
          looks_(looks),
          state_(state),
          grid_(grid),
          last_(last),
          width_(std::max(1, std::min(grid.columns(), options.terminal_columns))),
          height_(std::max(1, std::min(grid.rows(), options.terminal_rows))) {}

    // The frame's bytes, in the cheapest of the ways of painting it.
    std::string frame();
    // What the terminal's cursor and pen are after the frame.
    const PaintState& state() const { return state_; }

private:
    // What the terminal shows, as far as the painter knows.
    class Shown;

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
    void paint_frame(std::string& out, const Shown& shown);
    // Where one erase to the end of the screen, in background `bg`, would
    // start: the first changed cell of the frame's blank tail (row 0: none).
    Position erase_below_start(const Shown& shown, int bg) const;
    // Blanks the whole screen in the background most blanks have, without a
    // whole-screen erase, then paints against the blank screen; false when
    // the terminal cannot.
    bool paint_frame_after_clear(std::string& out);
    // When the frame is the last one scrolled up: moves the rows below the top
    // one up by deleting lines, then paints against what that leaves; false
    // when the terminal cannot or the frame did not scroll.
    bool paint_frame_after_scroll(std::string& out);
    // Blanks what a terminal bigger than the grid shows outside it.
    void blank_outside_grid(std::string& out);

    // The one diff: paints the cells from `from` to `to` (in reading order,
    // rows as wide as the part shown) that look different from `shown`.
    void paint_diff(std::string& out, const Shown& shown, Position from, Position to);
    // Paints the changed cells of one row from `from` to `to`, in the cheaper
    // of cells alone and cells ended by an erase to the end of the row (only
    // where the row reaches the terminal's right edge).
    void paint_row(std::string& out, const Shown& shown, int row, int from, int to);
    // Paints the changed cells of one row from `from` to `to` as cells and
    // runs of erased characters.
    void paint_cells(std::string& out, const Shown& shown, int row, int from, int to);
    // How many cells from the changed cell (`from`, row) one erase of
    // characters should blank: the run of blanks in its background up to the
    // run's last changed cell, up to `to`; 0 when painting them is cheaper or
    // the terminal cannot erase characters in a background.
    int erase_run(const Shown& shown, int row, int from, int to) const;

    // Takes the cursor to `at`, makes the pen's background `bg` and appends
    // with `sequence` an erase (or deleted lines) that blanks in that background.
    template <typename Sequence>
    void erase_in_pen(std::string& out, const Shown& shown, Position at, int bg, Sequence sequence);
    // Takes the cursor to `from`, erases to the end of its row or of the
    // screen in background `bg`, and returns what the terminal shows then.
    enum class EraseTo { EndOfRow, EndOfScreen };
    Shown erase(std::string& out, const Shown& shown, Position from, EraseTo to, int bg);

    // Chooses the cheapest bytes that take the cursor to (column, row).
    Move plan_move(const Shown& shown, int column, int row) const;
    // The cheapest move there relative to the known cursor: vertical, then horizontal.
    Move relative_move(const Shown& shown, int column, int row) const;
    // Appends the bytes of a planned move and records the new position.
    void emit_move(std::string& out, const Move& move, int column, int row);
    // Plans and emits the move to (column, row).
    void move_to(std::string& out, const Shown& shown, int column, int row);
    // Whether the cells from the cursor up to `column` (not included) on its row
    // can be sent again unchanged, and how many bytes that takes (-1 if not).
    int gap_rewrite_length(const Shown& shown, int column) const;

    // Appends one cell at the cursor, with an SGR first if the pen does not show it.
    void paint_cell(std::string& out, const Cell& cell, int column);
    // Appends the SGR that makes the pen `key`: a delta from the known pen, or
    // the whole pen when that is shorter or the pen is unknown.
    void set_pen(std::string& out, std::uint8_t key);
    // Makes the pen's background `bg` for an erase, keeping the rest of a known pen.
    void set_erase_pen(std::string& out, int bg);
    // Whether the cell at (column, row) must be painted.
    bool changed(const Shown& shown, int column, int row) const;
    // Whether the part of the grid shown is the whole terminal, so that an
    // erase to its edge or a deleted line changes nothing outside the grid.
    bool fills_terminal() const;

    // Copies of the renderer's, kept near at hand for the many look-ups of a frame.
    const RenderOptions options_;
    const Looks looks_;
    PaintState state_;
    const Grid& grid_;  // the frame to paint
    const Grid* last_;  // the frame the terminal shows; nullptr when not known
    const int width_;   // the part of the grid the terminal shows
    const int height_;
};

// ---------------------------------------------------------------- what the terminal shows

// What the terminal shows, as far as the painter knows: a frame (none:
// every cell unknown), and over it the blanks that the latest erase left from
// one cell to another in reading order. One erase is all the model needs: a
// way of painting makes at most one before it runs the diff, and the diff's
// own erase to the end of a row is followed only by the rest of that row.
class Renderer::Painter::Shown {
public:
    explicit Shown(const Grid* frame) : frame_(frame) {}

    // This, with the cells from `from` to `to` blank in background `bg`.
    Shown erased(Position from, Position to, int bg) const {
        Shown after = *this;
        after.erased_from_ = from;
        after.erased_to_ = to;
        after.blank_ = erased_cell(bg);
        return after;
    }

    bool known() const { return frame_ != nullptr; }

    // The cell the terminal shows at (column, row); nullptr when unknown.
    const Cell* at(int column, int row) const {
        if (in_erased(column, row)) return &blank_;
        return frame_ == nullptr ? nullptr : &frame_->at(column, row);
    }

    // Whether the terminal shows exactly the cells of `grid`'s row from
    // `from` to `to`, byte for byte (false when that is not known so cheaply).
    bool shows_cells(const Grid& grid, int row, int from, int to) const {
        if (in_erased(from, row) && in_erased(to, row)) {
            const Cell* first = &grid.at(from, row);
            return std::all_of(first, first + (to - from + 1),
                               [&](const Cell& cell) { return cell == blank_; });
        }
        // A row the erase reaches is known cell by cell only.
        if (frame_ == nullptr || in_erased_rows(row)) return false;
        return same_cells(grid, *frame_, row, from, to);
    }

private:
    bool in_erased_rows(int row) const {
        return erased_from_.row != 0 && row >= erased_from_.row && row <= erased_to_.row;
    }
    bool in_erased(int column, int row) const {
        if (erased_from_.row == 0) return false;
        const bool after_start =
            row > erased_from_.row || (row == erased_from_.row && column >= erased_from_.column);
        const bool before_end =
            row < erased_to_.row || (row == erased_to_.row && column <= erased_to_.column);
        return after_start && before_end;
    }

    const Grid* frame_;
    Position erased_from_;  // row 0: nothing erased
    Position erased_to_;
    Cell blank_;
};

bool Renderer::Painter::fills_terminal() const {
    return width_ == options_.terminal_columns && height_ == options_.terminal_rows;
}

bool Renderer::Painter::changed(const Shown& shown, int column, int row) const {
    const Cell* cell = shown.at(column, row);
    return cell == nullptr || !looks_.same(grid_.at(column, row), *cell);
}

// ---------------------------------------------------------------- the pen and one cell

void Renderer::Painter::set_pen(std::string& out, std::uint8_t key) {
    if (state_.pen && *state_.pen == key) return;
    out += pen_sgr(state_.pen, key, options_.colour);
    state_.pen = key;
}

void Renderer::Painter::set_erase_pen(std::string& out, int bg) {
    // Blink off too: some terminals give erased cells the whole pen.
    const int fg = state_.pen ? foreground_of(*state_.pen) : 7;
    set_pen(out, looks_.pen_key(make_attribute(fg, bg, false)));
}

void Renderer::Painter::paint_cell(std::string& out, const Cell& cell, int column) {
    if (!looks_.pen_shows(state_.pen, cell)) {
        std::uint8_t key = looks_.pen_key(cell.attr);
        // A blank needs only the background and blink: keep the foreground.
        if (state_.pen && looks_.blank(cell)) key = with_foreground(key, foreground_of(*state_.pen));
        set_pen(out, key);
    }
    const Glyph& g = looks_.glyph(cell);
    out.append(g.bytes.data(), g.size);
    state_.painted = true;
    // With autowrap off the cursor stays in the last column of the terminal.
    if (column < options_.terminal_columns) state_.cursor.column = column + 1;
}

// ---------------------------------------------------------------- cursor moves

int Renderer::Painter::gap_rewrite_length(const Shown& shown, int column) const {
    if (!shown.known() || !state_.pen) return -1;
    int length = 0;
    for (int c = state_.cursor.column; c < column; ++c) {
        const Cell& cell = grid_.at(c, state_.cursor.row);
        // Only cells the terminal already shows, and that the pen in force
        // shows the same, can be sent again without changing anything.
        if (changed(shown, c, state_.cursor.row) || !looks_.pen_shows(state_.pen, cell)) return -1;
        length += looks_.glyph(cell).size;
    }
    return length;
}

Renderer::Painter::Move Renderer::Painter::plan_move(const Shown& shown, int column, int row) const {
    const Move absolute{true, Move::Horizontal::Stay, cursor_position_length(column, row)};
    if (!state_.cursor.known()) return absolute;
    const Move relative = relative_move(shown, column, row);
    return relative.length < absolute.length ? relative : absolute;
}

Renderer::Painter::Move Renderer::Painter::relative_move(const Shown& shown, int column, int row) const {
    const int dy = row - state_.cursor.row;
    const int dx = column - state_.cursor.column;
    Move move{false, Move::Horizontal::Stay, dy == 0 ? 0 : csi_count_length(std::abs(dy))};
    if (dx != 0 && column == 1) {
        move.horizontal = Move::Horizontal::CarriageReturn;
        move.length += 1;
    } else if (dx > 0) {
        move.horizontal = Move::Horizontal::Forward;
        int step = csi_count_length(dx);
        if (dy == 0) {
            const int rewrite = gap_rewrite_length(shown, column);
            if (rewrite >= 0 && rewrite < step) {
                move.horizontal = Move::Horizontal::Rewrite;
                step = rewrite;
            }
        }
        move.length += step;
    } else if (dx < 0) {
        move.horizontal = Move::Horizontal::Back;
        int step = csi_count_length(-dx);
        if (-dx < step) {
            move.horizontal = Move::Horizontal::Backspaces;
            step = -dx;
        }
        if (1 + csi_count_length(column - 1) < step) {
            move.horizontal = Move::Horizontal::ReturnForward;
            step = 1 + csi_count_length(column - 1);
        }
        move.length += step;
    }
    return move;
}

void Renderer::Painter::emit_move(std::string& out, const Move& move, int column, int row) {
    if (move.absolute) {
        append_cursor_position(out, column, row);
    } else {
        const int dy = row - state_.cursor.row;
        if (dy > 0) append_csi_count(out, dy, csi::cursor_down);
        if (dy < 0) append_csi_count(out, -dy, csi::cursor_up);
        switch (move.horizontal) {
            case Move::Horizontal::Stay:
                break;
            case Move::Horizontal::CarriageReturn:
                out += '\r';
                break;
            case Move::Horizontal::Forward:
                append_csi_count(out, column - state_.cursor.column, csi::cursor_forward);
                break;
            case Move::Horizontal::Back:
                append_csi_count(out, state_.cursor.column - column, csi::cursor_back);
                break;
            case Move::Horizontal::Backspaces:
                out.append(static_cast<std::size_t>(state_.cursor.column - column), '\b');
                break;
            case Move::Horizontal::ReturnForward:
                out += '\r';
                append_csi_count(out, column - 1, csi::cursor_forward);
                break;
            case Move::Horizontal::Rewrite: {
                for (int c = state_.cursor.column; c < column; ++c) {
                    const Glyph& g = looks_.glyph(grid_.at(c, row));
                    out.append(g.bytes.data(), g.size);
                }
                break;
            }
        }
    }
    if (row != state_.cursor.row) state_.left_start_row = true;
    state_.cursor.column = column;
    state_.cursor.row = row;
}

void Renderer::Painter::move_to(std::string& out, const Shown& shown, int column, int row) {
    if (state_.cursor.column == column && state_.cursor.row == row) return;
    emit_move(out, plan_move(shown, column, row), column, row);
}

// ---------------------------------------------------------------- the erases

template <typename Sequence>
void Renderer::Painter::erase_in_pen(std::string& out, const Shown& shown, Position at, int bg,
                                     Sequence sequence) {
    move_to(out, shown, at.column, at.row);
    set_erase_pen(out, bg);
    sequence(out);
    state_.painted = true;
}

Renderer::Painter::Shown Renderer::Painter::erase(std::string& out, const Shown& shown, Position from,
                                                  EraseTo to, int bg) {
    erase_in_pen(out, shown, from, bg, [to](std::string& bytes) {
        bytes += to == EraseTo::EndOfRow ? csi::erase_line : csi::erase_below;
    });
    const Position last{options_.terminal_columns,
                        to == EraseTo::EndOfRow ? from.row : options_.terminal_rows};
    return shown.erased(from, last, bg);
}

// ---------------------------------------------------------------- the cheaper of two painters

template <typename First, typename Second>
void Renderer::Painter::paint_cheaper(std::string& out, First first, Second second) {
    const PaintState start = state_;
    std::string first_bytes;
    first(first_bytes);
    const PaintState after_first = state_;
    state_ = start;
    std::string second_bytes;
    if (second(second_bytes, Rival{first_bytes.size(), after_first.painted}) &&
        second_bytes.size() < first_bytes.size()) {
        out += second_bytes;
        return;
    }
    state_ = after_first;
    out += first_bytes;
}

// ---------------------------------------------------------------- the diff

void Renderer::Painter::paint_cells(std::string& out, const Shown& shown, int row, int from, int to) {
    for (int column = from; column <= to;) {
        if (!changed(shown, column, row)) {
            ++column;
            continue;
        }
        const Cell& cell = grid_.at(column, row);
        if (const int count = erase_run(shown, row, column, to); count > 0) {
            erase_in_pen(
                out, shown, Position{column, row}, looks_.erase_background(cell),
                [count](std::string& bytes) { append_csi_count(bytes, count, csi::erase_characters); });
            column += count;
            continue;
        }
        move_to(out, shown, column, row);
        paint_cell(out, cell, column);
        ++column;
    }
}

int Renderer::Painter::erase_run(const Shown& shown, int row, int from, int to) const {
    if (!options_.capabilities.background_erase || !options_.capabilities.erase_characters) return 0;
    const int bg = looks_.erase_background(grid_.at(from, row));
    if (bg < 0) return 0;
    // The run of blanks in this background, up to its last changed cell.
    int last = from;
    for (int column = from + 1; column <= to && looks_.erase_background(grid_.at(column, row)) == bg;
         ++column)
        if (changed(shown, column, row)) last = column;
    const int count = last - from + 1;
    // Worth it when the erase and the move past it beat the blanks.
    return count > 2 * csi_count_length(count) ? count : 0;
}

void Renderer::Painter::paint_row(std::string& out, const Shown& shown, int row, int from, int to) {
    // Most rows of most frames are unchanged: compare a row at once.
    if (to < from || shown.shows_cells(grid_, row, from, to)) return;
    int first_changed = from;
    while (first_changed <= to && !changed(shown, first_changed, row)) ++first_changed;
    if (first_changed > to) return;

    // An erase to the end of the row reaches the terminal's right edge: only
    // where that is the grid's too, so that nothing outside the grid changes.
    const bool may_erase_line = options_.capabilities.background_erase && to == options_.terminal_columns;
    const BlankTail tail = may_erase_line ? blank_tail(looks_, grid_, row, to) : BlankTail{to + 1, -1};
    int erase_from = std::max(tail.column, first_changed);
    while (erase_from <= to && !changed(shown, erase_from, row)) ++erase_from;
    if (erase_from > to) {
        paint_cells(out, shown, row, first_changed, to);
        return;
    }
    const auto as_cells = [&](std::string& bytes) { paint_cells(bytes, shown, row, first_changed, to); };
    const auto with_erase_line = [&](std::string& bytes, Rival) {
        paint_cells(bytes, shown, row, first_changed, erase_from - 1);
        const Shown after = erase(bytes, shown, Position{erase_from, row}, EraseTo::EndOfRow, tail.bg);
        paint_cells(bytes, after, row, erase_from, to);
        return true;
    };
    paint_cheaper(out, as_cells, with_erase_line);
}

void Renderer::Painter::paint_diff(std::string& out, const Shown& shown, Position from, Position to) {
    for (int row = from.row; row <= to.row; ++row)
        paint_row(out, shown, row, row == from.row ? from.column : 1, row == to.row ? to.column : width_);
}

Renderer::Position Renderer::Painter::erase_below_start(const Shown& shown, int bg) const {
    // Where the frame's blank tail starts: the rows' common blank tail, never
    // the top-left cell (an erase from there could fill the scrollback).
    Position tail{blank_tail(looks_, grid_, height_, width_).column, height_};
    while (tail.column == 1 && tail.row > 1) {
        const BlankTail above = blank_tail(looks_, grid_, tail.row - 1, width_);
        if (above.bg != bg) break;
        tail = Position{above.column, tail.row - 1};
    }
    if (tail.row == 1 && tail.column == 1) tail.column = 2;
    if (tail.column > width_) tail = Position{1, tail.row + 1};
    // Its first cell that changed.
    for (int row = tail.row; row <= height_; ++row) {
        const int from = row == tail.row ? tail.column : 1;
        if (shown.shows_cells(grid_, row, from, width_)) continue;
        for (int column = from; column <= width_; ++column)
            if (changed(shown, column, row)) return Position{column, row};
    }
    return Position{};
}

void Renderer::Painter::paint_frame(std::string& out, const Shown& shown) {
    const Position end{width_, height_};
    // One erase to the end of the screen reaches its bottom right: only where
    // that is the grid's too.
    const bool may_erase_below = options_.capabilities.background_erase && fills_terminal();
    const int bg = may_erase_below ? looks_.erase_background(grid_.at(width_, height_)) : -1;
    const Position below = bg >= 0 ? erase_below_start(shown, bg) : Position{};
    if (below.row == 0) {
        paint_diff(out, shown, Position{1, 1}, end);
    } else {
        // The rows above it are painted alike either way.
        paint_diff(out, shown, Position{1, 1}, Position{width_, below.row - 1});
        const Position row_start{1, below.row};
        const auto as_cells = [&](std::string& bytes) { paint_diff(bytes, shown, row_start, end); };
        const auto with_erase_below = [&](std::string& bytes, Rival) {
            paint_diff(bytes, shown, row_start, Position{below.column - 1, below.row});
            const Shown after = erase(bytes, shown, below, EraseTo::EndOfScreen, bg);
            paint_diff(bytes, after, below, end);
            return true;
        };
        paint_cheaper(out, as_cells, with_erase_below);
    }
    move_to(out, shown, std::min(grid_.cursor_column(), width_), std::min(grid_.cursor_row(), height_));
}

// ---------------------------------------------------------------- whole frames

bool Renderer::Painter::paint_frame_after_clear(std::string& out) {
    if (!options_.capabilities.background_erase || !fills_terminal()) return false;
    const int bg = most_common_erase_background(looks_, grid_, width_, height_);
    if (bg < 0) return false;

    // The top row by an erase to its end, the rest by an erase from the row
    // below: an erase from the top-left cell could fill the scrollback.
    const Shown unknown(nullptr);
    erase(out, unknown, Position{1, 1}, EraseTo::EndOfRow, bg);
    if (height_ > 1) erase(out, unknown, Position{1, 2}, EraseTo::EndOfScreen, bg);
    const Grid blank(grid_.columns(), grid_.rows(), erased_cell(bg).attr);
    paint_frame(out, Shown(&blank));
    return true;
}

bool Renderer::Painter::paint_frame_after_scroll(std::string& out) {
    if (last_ == nullptr || !options_.capabilities.background_erase || !options_.capabilities.delete_lines ||
        !fills_terminal() || height_ < 3)
        return false;
    const int shift = scroll_shift(looks_, grid_, *last_, width_, height_);
    if (shift == 0) return false;
    const int bg = std::max(0, looks_.erase_background(grid_.at(1, height_)));

    // The lines are deleted from the second row: a line deleted from the top
    // one may go into the scrollback. The top row is painted like any other.
    erase_in_pen(out, Shown(nullptr), Position{1, 2}, bg,
                 [shift](std::string& bytes) { append_csi_count(bytes, shift, csi::delete_lines); });
    const Grid scrolled = scrolled_up(*last_, shift, bg, width_, height_);
    paint_frame(out, Shown(&scrolled));
    return true;
}

void Renderer::Painter::blank_outside_grid(std::string& out) {
    // Erasing to the end of each row and below the grid, rather than the
    // whole screen, never pushes anything into the scrollback.
    out += csi::reset_pen;
    state_.pen.reset();
    state_.painted = true;
    const Shown unknown(nullptr);
    if (options_.terminal_columns > grid_.columns()) {
        for (int row = 1; row <= height_; ++row) {
            move_to(out, unknown, grid_.columns() + 1, row);
            out += csi::erase_line;
        }
    }
    if (options_.terminal_rows > grid_.rows()) {
        move_to(out, unknown, 1, grid_.rows() + 1);
        out += csi::erase_below;
    }
}

std::string Renderer::Painter::frame() {
    state_.painted = false;
    state_.left_start_row = false;

    std::string out;
    // The terminal shows more than the grid: blank what lies outside it in
    // the default colours.
    if (last_ == nullptr &&
        (options_.terminal_columns > grid_.columns() || options_.terminal_rows > grid_.rows()))
        blank_outside_grid(out);
    const Shown shown(last_);
    // A frame that changes most of the screen may be cheaper as a clear
    // first, one that scrolled as the rows moved up first. Neither can beat
    // what sends fewer bytes than the glyphs with ink on the screen, and a
    // scroll changes nearly every row: small frames skip both tries.
    const auto diff = [&](std::string& bytes) { paint_frame(bytes, shown); };
    const auto clear_first = [&](std::string& bytes, Rival to_beat) {
        return to_beat.painted && options_.capabilities.background_erase &&
               !ink_bytes_exceed(looks_, grid_, width_, height_, to_beat.bytes) &&
               paint_frame_after_clear(bytes);
    };
    const auto scroll_first = [&](std::string& bytes, Rival to_beat) {
        return to_beat.painted && shown.known() &&
               changed_rows(grid_, *last_, width_, height_) * 2 > height_ && paint_frame_after_scroll(bytes);
    };
    const auto diff_or_clear_first = [&](std::string& bytes) { paint_cheaper(bytes, diff, clear_first); };
    paint_cheaper(out, diff_or_clear_first, scroll_first);
    // The cursor is hidden only while a frame takes it about the screen; an
    // echo or an erase at the cursor leaves it shown.
    if (options_.capabilities.cursor_hiding && state_.painted && state_.left_start_row)
        out = std::string(csi::hide_cursor) + out + std::string(csi::show_cursor);
    return out;
}

// ---------------------------------------------------------------- the renderer

std::string Renderer::render(const Grid& grid) {
    // A frame of another size is painted in full.
    if (last_ && (last_->columns() != grid.columns() || last_->rows() != grid.rows())) last_.reset();
    Painter painter(options_, looks_, state_, grid, last_ ? &*last_ : nullptr);
    std::string out = painter.frame();
    state_ = painter.state();
    last_ = grid;
    return out;
}

void Renderer::invalidate(int terminal_columns, int terminal_rows) {
    options_.terminal_columns = terminal_columns;
    options_.terminal_rows = terminal_rows;
    last_.reset();
    state_ = PaintState{};
}

std::string Renderer::start_sequence() const {
    const int rows = std::max(1, options_.terminal_rows);
    // Default colours, so the rows scrolled in stay plain; the whole screen as
    // the scroll region, so every line feed on the bottom row pushes the top
    // row into the scrollback.
    std::string out(csi::reset_pen);
    out += csi::whole_screen_scroll_region;
    append_cursor_position(out, 1, rows);
    out.append(static_cast<std::size_t>(rows), '\n');
    out += csi::autowrap_off;
    return out;
}

}  // namespace tipur::console

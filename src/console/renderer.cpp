// The renderer: two frames in, terminal bytes out.
//
// Everything the program ever sends to a terminal, in one list (CSI is ESC '['):
//
// Frames (this file):
//   CSI fg;bg[;5] m   the pen: fg 30-37 or 90-97, bg 40-47, 5 for blink, each
//                     preceded by 0 when the whole pen is set (at the start of a
//                     frame after a repaint, or when shorter than the change);
//                     a change alone sends only what differs, with 25 for blink
//                     off. On the Linux console a bright fg is 1;30-37, and a
//                     dark one after a bright one 22;30-37. With no colours only
//                     CSI 0 m, CSI 0;5 m and CSI 5 m.
//   CSI 0 m           all attributes off: the start, and the blanks outside the grid
//   CSI r             the scroll region is the whole screen (start; after a stop too)
//   CSI row;col H     cursor to (col, row); CSI row H for column 1, CSI H for (1,1)
//   CSI n A / B       cursor up / down n rows (n = 1 is left out)
//   CSI n C / D       cursor right / left n columns
//   CR                cursor to column 1 of its row
//   BS                cursor one column left (never from column 1)
//   LF                only in the start sequence, to scroll the old screen away
//   CSI K             blank to the end of the row: in the pen's background for a
//                     row that ends in blanks (terminals with background colour
//                     erase), in the default colours beyond a grid narrower than
//                     the terminal
//   CSI n X           blank n cells from the cursor in the pen's background
//                     (background colour erase, and the terminal knows it)
//   CSI J             blank to the end of the screen: in the pen's background
//                     (background colour erase), never from the top-left cell;
//                     in the default colours below a grid shorter than the terminal
//   CSI n M           delete n lines from the second row, moving the rows below
//                     up, when the frame scrolled (background colour erase, and
//                     the terminal knows it); never from the top row, which
//                     some terminals send into the scrollback
//   CSI ? 7 l / h     autowrap off while the game runs / on again at the end
//   CSI ? 25 l / h    cursor hidden while a frame moves it about the screen /
//                     shown again (left out where the terminal cannot hide it)
//   UTF-8 text        the code page 437 glyphs of the cells (ASCII stand-ins where
//                     the locale is not UTF-8); never a control character
// The console (Console::present) appends to a frame:
//   BEL               the bell written to the screen; moves nothing, sets no pen
// The platforms (kRestoreBytes and kResumeBytes, platform/terminal_bytes.hpp):
//   CSI 0 m CSI ? 7 h CSI ? 25 h   at every end: colours reset, autowrap on, cursor shown
//   CSI r CSI ? 7 l   after a stop, followed by a full repaint
//
// Nothing sent ever pushes a row into the scrollback after the start: the
// cursor moves by CSI, CR and BS only, never LF, and no whole-screen erase is sent
// (CSI 2 J, or CSI J from the top-left cell, which several terminals and
// multiplexers carry out by scrolling the whole screen into their history).
#include "console/renderer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "console/cp437.hpp"

namespace tipur::console {
namespace {

using platform::ColourMode;

// Rows are compared with memcmp, which needs cells without padding.
static_assert(std::has_unique_object_representations_v<Cell>);

// The sequences of the list above, by name.
namespace csi {
constexpr std::string_view introducer = "\x1b[";
constexpr std::string_view reset_pen = "\x1b[0m";
constexpr std::string_view whole_screen_scroll_region = "\x1b[r";
constexpr std::string_view erase_line = "\x1b[K";   // to the end of the row
constexpr std::string_view erase_below = "\x1b[J";  // to the end of the screen
constexpr std::string_view autowrap_off = "\x1b[?7l";
constexpr std::string_view hide_cursor = "\x1b[?25l";
constexpr std::string_view show_cursor = "\x1b[?25h";
// The final bytes of the sequences with a count (CSI n final).
constexpr char cursor_up = 'A';
constexpr char cursor_down = 'B';
constexpr char cursor_forward = 'C';
constexpr char cursor_back = 'D';
constexpr char erase_characters = 'X';
constexpr char delete_lines = 'M';
}  // namespace csi

// ANSI colour number of each PC colour 0-7: the PC keeps blue in bit 0 and red
// in bit 2, ANSI the other way round.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The digit of a PC colour 0-7 in an SGR parameter (3x, 4x, 9x).
char ansi_digit(int colour) {
    return static_cast<char>('0' + kAnsiColour[static_cast<std::size_t>(colour & 7)]);
}

// The bytes one cell byte is sent as.
struct Glyph {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

using GlyphTable = std::array<Glyph, 256>;

// Whether a code point is one the terminal would act on instead of showing.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Builds what each cell byte is sent as, in UTF-8 or in ASCII stand-ins.
GlyphTable make_glyphs(bool utf8) {
    GlyphTable table{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        Glyph& g = table[static_cast<std::size_t>(b)];
        char32_t c = cp437_to_unicode(byte);
        // 0 and 255 look blank on a PC; a plain blank shows that everywhere,
        // while U+00A0 would not survive a locale without it.
        if (b == 0 || b == 255 || is_control(c)) c = U' ';
        if (!utf8 && c >= 0x80) {
            const char stand_in = cp437_ascii_fallback(byte);
            c = (stand_in > 0x20 && stand_in < 0x7F) ? static_cast<char32_t>(stand_in) : U' ';
        }
        if (c < 0x80) {
            g.bytes[0] = static_cast<char>(c);
            g.size = 1;
        } else if (c < 0x800) {
            g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
            g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            g.size = 2;
        } else {
            // Code page 437 has no glyph beyond the Basic Multilingual Plane.
            g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
            g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            g.size = 3;
        }
    }
    return table;
}

// The glyph table for the terminal's character set, built on first use.
const GlyphTable& glyphs(bool utf8) {
    static const GlyphTable utf8_table = make_glyphs(true);
    static const GlyphTable ascii_table = make_glyphs(false);
    return utf8 ? utf8_table : ascii_table;
}

// A glyph with no ink: the eye sees only its background (and blink).
bool is_blank(const Glyph& g) { return g.size == 1 && g.bytes[0] == ' '; }

// The number of decimal digits of a positive number.
int digits(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// Appends a number in decimal.
void append_number(std::string& out, int n) {
    std::array<char, 12> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
    out.append(buffer.data(), result.ptr);
}

// Appends CSI n final, leaving out a count of 1 (the default of the cursor moves).
void append_csi_count(std::string& out, int n, char final_byte) {
    out += csi::introducer;
    if (n != 1) append_number(out, n);
    out += final_byte;
}

// The length of what append_csi_count appends.
int csi_count_length(int n) { return n == 1 ? 3 : 3 + digits(n); }

// Appends the absolute cursor move, in its shortest form.
void append_cup(std::string& out, int column, int row) {
    out += csi::introducer;
    if (row != 1 || column != 1) append_number(out, row);
    if (column != 1) {
        out += ';';
        append_number(out, column);
    }
    out += 'H';
}

// The length of what append_cup appends.
int cup_length(int column, int row) {
    if (column == 1) return row == 1 ? 3 : 3 + digits(row);
    return 4 + digits(row) + digits(column);
}

// Appends the SGR parameters of one foreground colour (0-15) for the colour mode.
void append_foreground(std::string& out, int colour, ColourMode mode) {
    if (colour < 8) {
        out += '3';
    } else if (mode == ColourMode::LinuxConsole) {
        // The Linux console shows 90-97 only on recent kernels; bold has
        // always meant the bright half of the palette there.
        out += "1;3";
    } else {
        out += '9';
    }
    out += ansi_digit(colour);
}

// The SGR that sets the whole pen to `key` (a pen key of the colour mode).
std::string full_sgr(std::uint8_t key, ColourMode mode) {
    std::string out(csi::introducer);
    out += '0';
    if (mode != ColourMode::None) {
        out += ';';
        append_foreground(out, foreground_of(key), mode);
        out += ";4";
        out += ansi_digit(background_of(key));
    }
    if (blinks(key)) out += ";5";
    out += 'm';
    return out;
}

// The SGR that changes the pen from `from` to `to` by what differs only.
std::string delta_sgr(std::uint8_t from, std::uint8_t to, ColourMode mode) {
    std::string parameters;
    const auto next = [&] {
        if (!parameters.empty()) parameters += ';';
    };
    const int fg_from = foreground_of(from);
    const int fg_to = foreground_of(to);
    if (mode != ColourMode::None && fg_from != fg_to) {
        next();
        if (mode == ColourMode::LinuxConsole && (fg_from >= 8) != (fg_to >= 8)) {
            // Bold on or off is the brightness. The colour follows even when it
            // is the same: some terminals brighten a colour as it is set.
            parameters += fg_to >= 8 ? "1;3" : "22;3";
            parameters += ansi_digit(fg_to);
        } else if (mode == ColourMode::LinuxConsole) {
            parameters += '3';
            parameters += ansi_digit(fg_to);
        } else {
            append_foreground(parameters, fg_to, mode);
        }
    }
    if (mode != ColourMode::None && background_of(from) != background_of(to)) {
        next();
        parameters += '4';
        parameters += ansi_digit(background_of(to));
    }
    if (blinks(from) != blinks(to)) {
        // Terminals without colour may predate SGR 25: they get the whole pen.
        if (!blinks(to) && mode == ColourMode::None) return full_sgr(to, mode);
        next();
        parameters += blinks(to) ? "5" : "25";
    }
    return std::string(csi::introducer) + parameters + "m";
}

// How cells look on one terminal: what its colour mode shows of an
// attribute, and what its character set sends for each byte.
class Looks {
public:
    explicit Looks(const RenderOptions& options) : mode_(options.colour), glyphs_(glyphs(options.utf8)) {}

    const Glyph& glyph(const Cell& cell) const { return glyphs_[cell.ch]; }
    bool blank(const Cell& cell) const { return is_blank(glyph(cell)); }

    // The part of an attribute that the colour mode shows: the pen key.
    std::uint8_t pen_key(std::uint8_t attribute) const {
        return mode_ == ColourMode::None ? make_attribute(0, 0, blinks(attribute)) : attribute;
    }
    // The part of a cell's attribute that shows: without ink, only the
    // background and blink.
    std::uint8_t visible_attribute(const Cell& cell) const {
        const std::uint8_t key = pen_key(cell.attr);
        return blank(cell) ? with_foreground(key, 0) : key;
    }
    // Whether two cells look the same on this terminal.
    bool same(const Cell& a, const Cell& b) const {
        return a == b || (glyph(a) == glyph(b) && visible_attribute(a) == visible_attribute(b));
    }
    // Whether the pen `pen` shows `cell` as it is when the glyph is written.
    bool pen_shows(std::optional<std::uint8_t> pen, const Cell& cell) const {
        if (!pen) return false;
        if (blank(cell)) return with_foreground(*pen, 0) == visible_attribute(cell);
        return *pen == pen_key(cell.attr);
    }
    // Whether a cell shows nothing but its background, so that an erase in
    // that background makes it; the background, or -1.
    int erase_background(const Cell& cell) const {
        // An erased cell never blinks: a blinking blank is written.
        if (blinks(cell.attr) || !blank(cell)) return -1;
        return mode_ == ColourMode::None ? 0 : background_of(cell.attr);
    }

private:
    ColourMode mode_;
    const GlyphTable& glyphs_;
};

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

}  // namespace

// ---------------------------------------------------------------- what the terminal shows

// What the terminal shows, as far as the renderer knows: a frame (none:
// every cell unknown), and over it the blanks that one erase of this frame
// left from one cell to another in reading order. The erases that
// change a region are followed only by the diff, which sends no other such
// erase: one is all the model needs.
class Renderer::Shown {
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
        if (frame_ == nullptr || (erased_from_.row != 0 && row >= erased_from_.row && row <= erased_to_.row))
            return false;
        return same_cells(grid, *frame_, row, from, to);
    }

private:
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

bool Renderer::changed(const Grid& grid, const Shown& shown, int column, int row) const {
    const Cell* cell = shown.at(column, row);
    return cell == nullptr || !Looks(options_).same(grid.at(column, row), *cell);
}

// ---------------------------------------------------------------- the pen

void Renderer::set_pen(std::string& out, std::uint8_t key) {
    if (state_.pen && *state_.pen == key) return;
    std::string full = full_sgr(key, options_.colour);
    if (state_.pen) {
        std::string delta = delta_sgr(*state_.pen, key, options_.colour);
        if (delta.size() < full.size()) full = std::move(delta);
    }
    out += full;
    state_.pen = key;
}

void Renderer::set_erase_pen(std::string& out, int bg) {
    // Blink off too: some terminals give erased cells the whole pen.
    const int fg = state_.pen ? foreground_of(*state_.pen) : 7;
    set_pen(out, Looks(options_).pen_key(make_attribute(fg, bg, false)));
}

void Renderer::paint_cell(std::string& out, const Cell& cell, int column) {
    const Looks looks(options_);
    if (!looks.pen_shows(state_.pen, cell)) {
        std::uint8_t key = looks.pen_key(cell.attr);
        // A blank needs only the background and blink: keep the foreground.
        if (state_.pen && looks.blank(cell)) key = with_foreground(key, foreground_of(*state_.pen));
        set_pen(out, key);
    }
    const Glyph& g = looks.glyph(cell);
    out.append(g.bytes.data(), g.size);
    state_.painted = true;
    // With autowrap off the cursor stays in the last column of the terminal.
    if (column < options_.terminal_columns) state_.cursor.column = column + 1;
}

// ---------------------------------------------------------------- cursor moves

int Renderer::gap_rewrite_length(const Grid& grid, const Shown& shown, int column) const {
    if (!shown.known() || !state_.pen) return -1;
    const Looks looks(options_);
    int length = 0;
    for (int c = state_.cursor.column; c < column; ++c) {
        const Cell& cell = grid.at(c, state_.cursor.row);
        // Only cells the terminal already shows, and that the pen in force
        // shows the same, can be sent again without changing anything.
        if (changed(grid, shown, c, state_.cursor.row) || !looks.pen_shows(state_.pen, cell)) return -1;
        length += looks.glyph(cell).size;
    }
    return length;
}

Renderer::Move Renderer::plan_move(const Grid& grid, const Shown& shown, int column, int row) const {
    Move move;
    move.length = cup_length(column, row);
    const TerminalCursor& cursor = state_.cursor;
    if (!cursor.known()) return move;
    const int dy = row - cursor.row;
    const int dx = column - cursor.column;
    int length = dy == 0 ? 0 : csi_count_length(std::abs(dy));
    Move::Horizontal horizontal = Move::Horizontal::Stay;
    if (dx != 0 && column == 1) {
        horizontal = Move::Horizontal::CarriageReturn;
        length += 1;
    } else if (dx > 0) {
        horizontal = Move::Horizontal::Forward;
        int step = csi_count_length(dx);
        if (dy == 0) {
            const int rewrite = gap_rewrite_length(grid, shown, column);
            if (rewrite >= 0 && rewrite < step) {
                horizontal = Move::Horizontal::Rewrite;
                step = rewrite;
            }
        }
        length += step;
    } else if (dx < 0) {
        horizontal = Move::Horizontal::Back;
        int step = csi_count_length(-dx);
        if (-dx < step) {
            horizontal = Move::Horizontal::Backspaces;
            step = -dx;
        }
        if (1 + csi_count_length(column - 1) < step) {
            horizontal = Move::Horizontal::ReturnForward;
            step = 1 + csi_count_length(column - 1);
        }
        length += step;
    }
    if (length < move.length) {
        move.absolute = false;
        move.horizontal = horizontal;
        move.length = length;
    }
    return move;
}

void Renderer::emit_move(std::string& out, const Grid& grid, const Move& move, int column, int row) {
    if (move.absolute) {
        append_cup(out, column, row);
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
                const Looks looks(options_);
                for (int c = state_.cursor.column; c < column; ++c) {
                    const Glyph& g = looks.glyph(grid.at(c, row));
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

void Renderer::move_to(std::string& out, const Grid& grid, const Shown& shown, int column, int row) {
    if (state_.cursor.column == column && state_.cursor.row == row) return;
    emit_move(out, grid, plan_move(grid, shown, column, row), column, row);
}

// ---------------------------------------------------------------- the erases

Renderer::Shown Renderer::erase(std::string& out, const Grid& grid, const Shown& shown, Position from,
                                EraseTo to, int bg) {
    move_to(out, grid, shown, from.column, from.row);
    set_erase_pen(out, bg);
    out += to == EraseTo::EndOfRow ? csi::erase_line : csi::erase_below;
    state_.painted = true;
    const Position last{options_.terminal_columns,
                        to == EraseTo::EndOfRow ? from.row : options_.terminal_rows};
    return shown.erased(from, last, bg);
}

// ---------------------------------------------------------------- the diff

void Renderer::paint_cells(std::string& out, const Grid& grid, const Shown& shown, int row, int from,
                           int to) {
    const Looks looks(options_);
    const bool may_erase_characters =
        options_.capabilities.background_erase && options_.capabilities.erase_characters;
    for (int column = from; column <= to;) {
        if (!changed(grid, shown, column, row)) {
            ++column;
            continue;
        }
        const Cell& cell = grid.at(column, row);
        if (may_erase_characters) {
            const int bg = looks.erase_background(cell);
            if (bg >= 0) {
                // The run of blanks in this background, up to its last changed cell.
                int last = column;
                for (int c = column + 1; c <= to && looks.erase_background(grid.at(c, row)) == bg; ++c)
                    if (changed(grid, shown, c, row)) last = c;
                const int count = last - column + 1;
                // Worth it when the erase and the move past it beat the blanks.
                if (count > 2 * csi_count_length(count)) {
                    move_to(out, grid, shown, column, row);
                    set_erase_pen(out, bg);
                    append_csi_count(out, count, csi::erase_characters);
                    state_.painted = true;
                    column = last + 1;
                    continue;
                }
            }
        }
        move_to(out, grid, shown, column, row);
        paint_cell(out, cell, column);
        ++column;
    }
}

template <typename First, typename Second>
void Renderer::paint_cheaper(std::string& out, First first, Second second) {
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

void Renderer::paint_row(std::string& out, const Grid& grid, const Shown& shown, int row, int from, int to) {
    // Most rows of most frames are unchanged: compare a row at once.
    if (to < from || shown.shows_cells(grid, row, from, to)) return;
    int first_changed = from;
    while (first_changed <= to && !changed(grid, shown, first_changed, row)) ++first_changed;
    if (first_changed > to) return;

    // An erase to the end of the row reaches the terminal's right edge: only
    // where that is the grid's too, so that nothing outside the grid changes.
    const bool may_erase_line = options_.capabilities.background_erase && to == options_.terminal_columns;
    const BlankTail tail =
        may_erase_line ? blank_tail(Looks(options_), grid, row, to) : BlankTail{to + 1, -1};
    int erase_from = std::max(tail.column, first_changed);
    while (erase_from <= to && !changed(grid, shown, erase_from, row)) ++erase_from;
    if (erase_from > to) {
        paint_cells(out, grid, shown, row, first_changed, to);
        return;
    }
    paint_cheaper(
        out, [&](std::string& cells) { paint_cells(cells, grid, shown, row, first_changed, to); },
        [&](std::string& erased, Rival) {
            paint_cells(erased, grid, shown, row, first_changed, erase_from - 1);
            const Shown after =
                erase(erased, grid, shown, Position{erase_from, row}, EraseTo::EndOfRow, tail.bg);
            paint_cells(erased, grid, after, row, erase_from, to);
            return true;
        });
}

void Renderer::paint_diff(std::string& out, const Grid& grid, const Shown& shown, Position from, Position to,
                          int width) {
    for (int row = from.row; row <= to.row; ++row)
        paint_row(out, grid, shown, row, row == from.row ? from.column : 1,
                  row == to.row ? to.column : width);
}

Renderer::Position Renderer::erase_below_start(const Grid& grid, const Shown& shown, int width, int height,
                                               int bg) const {
    // Where the frame's blank tail starts: the rows' common blank tail, never
    // the top-left cell (an erase from there could fill the scrollback).
    const Looks looks(options_);
    Position tail{blank_tail(looks, grid, height, width).column, height};
    while (tail.column == 1 && tail.row > 1) {
        const BlankTail above = blank_tail(looks, grid, tail.row - 1, width);
        if (above.bg != bg) break;
        tail = Position{above.column, tail.row - 1};
    }
    if (tail.row == 1 && tail.column == 1) tail.column = 2;
    if (tail.column > width) tail = Position{1, tail.row + 1};
    // Its first cell that changed.
    for (int row = tail.row; row <= height; ++row) {
        const int from = row == tail.row ? tail.column : 1;
        if (shown.shows_cells(grid, row, from, width)) continue;
        for (int column = from; column <= width; ++column)
            if (changed(grid, shown, column, row)) return Position{column, row};
    }
    return Position{};
}

void Renderer::paint_frame(std::string& out, const Grid& grid, const Shown& shown, int width, int height) {
    const Position end{width, height};
    // One erase to the end of the screen reaches its bottom right: only where
    // that is the grid's too.
    const int bg = options_.capabilities.background_erase && width == options_.terminal_columns &&
                           height == options_.terminal_rows
                       ? Looks(options_).erase_background(grid.at(width, height))
                       : -1;
    const Position below = bg >= 0 ? erase_below_start(grid, shown, width, height, bg) : Position{};
    if (below.row == 0) {
        paint_diff(out, grid, shown, Position{1, 1}, end, width);
    } else {
        // The rows above it are painted alike either way.
        paint_diff(out, grid, shown, Position{1, 1}, Position{width, below.row - 1}, width);
        paint_cheaper(
            out,
            [&](std::string& rows) {
                paint_diff(rows, grid, shown, Position{1, below.row}, end, width);
            },
            [&](std::string& erased, Rival) {
                paint_diff(erased, grid, shown, Position{1, below.row}, Position{below.column - 1, below.row},
                           width);
                const Shown after = erase(erased, grid, shown, below, EraseTo::EndOfScreen, bg);
                paint_diff(erased, grid, after, below, end, width);
                return true;
            });
    }
    move_to(out, grid, shown, std::min(grid.cursor_column(), width), std::min(grid.cursor_row(), height));
}

// ---------------------------------------------------------------- whole frames

bool Renderer::paint_frame_after_clear(std::string& out, const Grid& grid, int width, int height) {
    if (!options_.capabilities.background_erase || width != options_.terminal_columns ||
        height != options_.terminal_rows)
        return false;
    // The background that most blanks have.
    const Looks looks(options_);
    std::array<int, 8> blanks{};
    for (int row = 1; row <= height; ++row)
        for (int column = 1; column <= width; ++column)
            if (const int bg = looks.erase_background(grid.at(column, row)); bg >= 0)
                ++blanks[static_cast<std::size_t>(bg)];
    const auto most = std::max_element(blanks.begin(), blanks.end());
    if (*most == 0) return false;
    const int bg = static_cast<int>(most - blanks.begin());

    // The top row by an erase to its end, the rest by an erase from the row
    // below: an erase from the top-left cell could fill the scrollback.
    const Shown unknown(nullptr);
    erase(out, grid, unknown, Position{1, 1}, EraseTo::EndOfRow, bg);
    if (height > 1) erase(out, grid, unknown, Position{1, 2}, EraseTo::EndOfScreen, bg);
    const Grid blank(grid.columns(), grid.rows(), erased_cell(bg).attr);
    paint_frame(out, grid, Shown(&blank), width, height);
    return true;
}

bool Renderer::paint_frame_after_scroll(std::string& out, const Grid& grid, int width, int height) {
    if (!last_ || !options_.capabilities.background_erase || !options_.capabilities.delete_lines ||
        width != options_.terminal_columns || height != options_.terminal_rows || height < 3)
        return false;
    const Looks looks(options_);
    const int shift = scroll_shift(looks, grid, *last_, width, height);
    if (shift == 0) return false;
    const int bg = std::max(0, looks.erase_background(grid.at(1, height)));

    // The lines are deleted from the second row: a line deleted from the top
    // one may go into the scrollback. The top row is painted like any other.
    move_to(out, grid, Shown(nullptr), 1, 2);
    set_erase_pen(out, bg);
    append_csi_count(out, shift, csi::delete_lines);
    state_.painted = true;
    Grid scrolled = *last_;
    for (int row = 2; row <= height; ++row)
        for (int column = 1; column <= width; ++column)
            scrolled.at(column, row) =
                row + shift <= height ? last_->at(column, row + shift) : erased_cell(bg);
    paint_frame(out, grid, Shown(&scrolled), width, height);
    return true;
}

void Renderer::blank_outside_grid(std::string& out, const Grid& grid, int height) {
    // Erasing to the end of each row and below the grid, rather than the
    // whole screen, never pushes anything into the scrollback.
    out += csi::reset_pen;
    state_.pen.reset();
    state_.painted = true;
    const Shown unknown(nullptr);
    if (options_.terminal_columns > grid.columns()) {
        for (int row = 1; row <= height; ++row) {
            move_to(out, grid, unknown, grid.columns() + 1, row);
            out += csi::erase_line;
        }
    }
    if (options_.terminal_rows > grid.rows()) {
        move_to(out, grid, unknown, 1, grid.rows() + 1);
        out += csi::erase_below;
    }
}

std::string Renderer::render(const Grid& grid) {
    const int width = std::max(1, std::min(grid.columns(), options_.terminal_columns));
    const int height = std::max(1, std::min(grid.rows(), options_.terminal_rows));
    const bool full = !last_ || last_->columns() != grid.columns() || last_->rows() != grid.rows();
    state_.painted = false;
    state_.left_start_row = false;

    std::string out;
    if (full) {
        last_.reset();
        // The terminal shows more than the grid: blank what lies outside it
        // in the default colours.
        if (options_.terminal_columns > grid.columns() || options_.terminal_rows > grid.rows())
            blank_outside_grid(out, grid, height);
    }
    const Shown shown(full ? nullptr : &*last_);
    // A frame that changes most of the screen may be cheaper as a clear
    // first, one that scrolled as the rows moved up first. Neither can beat
    // what sends fewer bytes than the glyphs with ink on the screen, and a
    // scroll changes nearly every row: small frames skip both tries.
    const auto diff_or_clear = [&](std::string& body) {
        paint_cheaper(
            body, [&](std::string& diff) { paint_frame(diff, grid, shown, width, height); },
            [&](std::string& cleared, Rival diff) {
                return diff.painted && options_.capabilities.background_erase &&
                       !ink_bytes_exceed(Looks(options_), grid, width, height, diff.bytes) &&
                       paint_frame_after_clear(cleared, grid, width, height);
            });
    };
    paint_cheaper(out, diff_or_clear, [&](std::string& scrolled, Rival best) {
        return best.painted && shown.known() && changed_rows(grid, *last_, width, height) * 2 > height &&
               paint_frame_after_scroll(scrolled, grid, width, height);
    });
    // The cursor is hidden only while a frame takes it about the screen; an
    // echo or an erase at the cursor leaves it shown.
    if (options_.capabilities.cursor_hiding && state_.painted && state_.left_start_row)
        out = std::string(csi::hide_cursor) + out + std::string(csi::show_cursor);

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
    append_cup(out, 1, rows);
    out.append(static_cast<std::size_t>(rows), '\n');
    out += csi::autowrap_off;
    return out;
}

}  // namespace tipur::console

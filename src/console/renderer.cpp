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
#include <type_traits>
#include <utility>

#include "console/cp437.hpp"

namespace tipur::console {
namespace {

// Rows are compared with memcmp, which needs cells without padding.
static_assert(std::has_unique_object_representations_v<Cell>);

// ANSI colour number of each PC colour 0-7: the PC keeps blue in bit 0 and red
// in bit 2, ANSI the other way round.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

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
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out += final_byte;
}

// The length of what append_csi_count appends.
int csi_count_length(int n) { return n == 1 ? 3 : 3 + digits(n); }

// Appends the absolute cursor move, in its shortest form.
void append_cup(std::string& out, int column, int row) {
    out += "\x1b[";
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
void append_foreground(std::string& out, int foreground, platform::ColourMode mode) {
    if (foreground < 8) {
        out += '3';
    } else if (mode == platform::ColourMode::LinuxConsole) {
        // The Linux console shows 90-97 only on recent kernels; bold has
        // always meant the bright half of the palette there.
        out += "1;3";
    } else {
        out += '9';
    }
    out += static_cast<char>('0' + kAnsiColour[static_cast<std::size_t>(foreground & 7)]);
}

// The SGR that sets the whole pen to `key` (a pen key of the colour mode).
std::string full_sgr(std::uint8_t key, platform::ColourMode mode) {
    std::string out = "\x1b[0";
    if (mode != platform::ColourMode::None) {
        out += ';';
        append_foreground(out, key & 0x0F, mode);
        out += ";4";
        out += static_cast<char>('0' + kAnsiColour[static_cast<std::size_t>((key >> 4) & 7)]);
    }
    if ((key & 0x80) != 0) out += ";5";
    out += 'm';
    return out;
}

// The SGR that changes the pen from `from` to `to` by what differs only.
std::string delta_sgr(std::uint8_t from, std::uint8_t to, platform::ColourMode mode) {
    std::string parameters;
    const auto next = [&] {
        if (!parameters.empty()) parameters += ';';
    };
    const int fg_from = from & 0x0F;
    const int fg_to = to & 0x0F;
    if (mode != platform::ColourMode::None && fg_from != fg_to) {
        next();
        if (mode == platform::ColourMode::LinuxConsole && (fg_from >= 8) != (fg_to >= 8)) {
            // Bold on or off is the brightness. The colour follows even when it
            // is the same: some terminals brighten a colour as it is set.
            parameters += fg_to >= 8 ? "1;3" : "22;3";
            parameters += static_cast<char>('0' + kAnsiColour[static_cast<std::size_t>(fg_to & 7)]);
        } else if (mode == platform::ColourMode::LinuxConsole) {
            parameters += '3';
            parameters += static_cast<char>('0' + kAnsiColour[static_cast<std::size_t>(fg_to & 7)]);
        } else {
            append_foreground(parameters, fg_to, mode);
        }
    }
    if (mode != platform::ColourMode::None && (from & 0x70) != (to & 0x70)) {
        next();
        parameters += '4';
        parameters += static_cast<char>('0' + kAnsiColour[static_cast<std::size_t>((to >> 4) & 7)]);
    }
    if ((from & 0x80) != (to & 0x80)) {
        // Terminals without colour may predate SGR 25: they get the whole pen.
        if ((to & 0x80) == 0 && mode == platform::ColourMode::None) return full_sgr(to, mode);
        next();
        parameters += (to & 0x80) != 0 ? "5" : "25";
    }
    return "\x1b[" + parameters + "m";
}

// A glyph with no ink: the eye sees only its background (and blink).
bool is_blank(const Glyph& g) { return g.size == 1 && g.bytes[0] == ' '; }

}  // namespace

// ---------------------------------------------------------------- how cells look

std::uint8_t Renderer::pen_key(std::uint8_t attribute) const {
    return options_.colour == platform::ColourMode::None ? static_cast<std::uint8_t>(attribute & 0x80)
                                                         : attribute;
}

std::uint8_t Renderer::visible_attribute(const Cell& cell) const {
    const std::uint8_t key = pen_key(cell.attr);
    return is_blank(glyphs(options_.utf8)[cell.ch]) ? static_cast<std::uint8_t>(key & 0xF0) : key;
}

bool Renderer::same_look(const Cell& a, const Cell& b) const {
    if (a == b) return true;
    const GlyphTable& table = glyphs(options_.utf8);
    return table[a.ch] == table[b.ch] && visible_attribute(a) == visible_attribute(b);
}

bool Renderer::pen_shows(const Cell& cell) const {
    if (!state_.pen) return false;
    if (is_blank(glyphs(options_.utf8)[cell.ch])) return (*state_.pen & 0xF0) == visible_attribute(cell);
    return *state_.pen == pen_key(cell.attr);
}

int Renderer::erase_background(const Cell& cell) const {
    // An erased cell never blinks: a blinking blank is written.
    if ((cell.attr & 0x80) != 0 || !is_blank(glyphs(options_.utf8)[cell.ch])) return -1;
    return options_.colour == platform::ColourMode::None ? 0 : (cell.attr >> 4) & 7;
}

bool Renderer::changed(const Grid& grid, const Grid* shown, int column, int row) const {
    return shown == nullptr || !same_look(grid.at(column, row), shown->at(column, row));
}

Renderer::Erase Renderer::blank_tail(const Grid& grid, int row, int to) const {
    const int bg = erase_background(grid.at(to, row));
    if (bg < 0) return Erase{to + 1, -1};
    int column = to;
    while (column > 1 && erase_background(grid.at(column - 1, row)) == bg) --column;
    return Erase{column, bg};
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
    const std::uint8_t fg = state_.pen ? (*state_.pen & 0x0F) : 0x07;
    set_pen(out, pen_key(static_cast<std::uint8_t>(fg | (bg << 4))));
}

void Renderer::paint_cell(std::string& out, const Cell& cell, int column) {
    if (!pen_shows(cell)) {
        std::uint8_t key = pen_key(cell.attr);
        // A blank needs only the background and blink: keep the foreground.
        if (state_.pen && is_blank(glyphs(options_.utf8)[cell.ch]))
            key = static_cast<std::uint8_t>((*state_.pen & 0x0F) | (key & 0xF0));
        set_pen(out, key);
    }
    const Glyph& g = glyphs(options_.utf8)[cell.ch];
    out.append(g.bytes.data(), g.size);
    state_.painted = true;
    // With autowrap off the cursor stays in the last column of the terminal.
    if (column < options_.terminal_columns) state_.cursor.column = column + 1;
}

// ---------------------------------------------------------------- cursor moves

int Renderer::gap_rewrite_length(const Grid& grid, const Grid* shown, int column) const {
    if (shown == nullptr || !state_.pen) return -1;
    const GlyphTable& table = glyphs(options_.utf8);
    int length = 0;
    for (int c = state_.cursor.column; c < column; ++c) {
        const Cell& cell = grid.at(c, state_.cursor.row);
        // Only cells the terminal already shows, and that the pen in force
        // shows the same, can be sent again without changing anything.
        if (!same_look(cell, shown->at(c, state_.cursor.row)) || !pen_shows(cell)) return -1;
        length += table[cell.ch].size;
    }
    return length;
}

Renderer::Move Renderer::plan_move(const Grid& grid, const Grid* shown, int column, int row) const {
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
        if (dy > 0) append_csi_count(out, dy, 'B');
        if (dy < 0) append_csi_count(out, -dy, 'A');
        switch (move.horizontal) {
            case Move::Horizontal::Stay:
                break;
            case Move::Horizontal::CarriageReturn:
                out += '\r';
                break;
            case Move::Horizontal::Forward:
                append_csi_count(out, column - state_.cursor.column, 'C');
                break;
            case Move::Horizontal::Back:
                append_csi_count(out, state_.cursor.column - column, 'D');
                break;
            case Move::Horizontal::Backspaces:
                out.append(static_cast<std::size_t>(state_.cursor.column - column), '\b');
                break;
            case Move::Horizontal::ReturnForward:
                out += '\r';
                append_csi_count(out, column - 1, 'C');
                break;
            case Move::Horizontal::Rewrite: {
                const GlyphTable& table = glyphs(options_.utf8);
                for (int c = state_.cursor.column; c < column; ++c) {
                    const Glyph& g = table[grid.at(c, row).ch];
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

void Renderer::move_to(std::string& out, const Grid& grid, const Grid* shown, int column, int row) {
    if (state_.cursor.column == column && state_.cursor.row == row) return;
    emit_move(out, grid, plan_move(grid, shown, column, row), column, row);
}

// ---------------------------------------------------------------- painting

void Renderer::paint_cells(std::string& out, const Grid& grid, const Grid* shown, int row, int from, int to) {
    const bool may_erase_characters =
        options_.capabilities.background_erase && options_.capabilities.erase_characters;
    for (int column = from; column <= to;) {
        if (!changed(grid, shown, column, row)) {
            ++column;
            continue;
        }
        const Cell& cell = grid.at(column, row);
        if (may_erase_characters) {
            const int bg = erase_background(cell);
            if (bg >= 0) {
                // The run of blanks in this background, up to its last changed cell.
                int last = column;
                for (int c = column + 1; c <= to && erase_background(grid.at(c, row)) == bg; ++c)
                    if (changed(grid, shown, c, row)) last = c;
                const int count = last - column + 1;
                // Worth it when the erase and the move past it beat the blanks.
                if (count > 2 * csi_count_length(count)) {
                    move_to(out, grid, shown, column, row);
                    set_erase_pen(out, bg);
                    append_csi_count(out, count, 'X');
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

// Paints `alternative` (nullopt: it cannot be done) from the state `start`,
// and takes its bytes and the state it leaves instead of `best`'s when they
// are fewer; otherwise keeps `best` and the state it left.
template <typename Paint>
void Renderer::take_if_shorter(std::string& best, const PaintState& start, Paint alternative) {
    const PaintState after_best = state_;
    state_ = start;
    std::optional<std::string> other = alternative();
    if (other && other->size() < best.size()) {
        best = std::move(*other);
    } else {
        state_ = after_best;
    }
}

void Renderer::paint_row(std::string& out, const Grid& grid, const Grid* shown, int row, int from, int to,
                         bool may_erase_line) {
    // Most rows of most frames are unchanged: compare a row at once. The grid
    // keeps its cells row by row, so a row's cells are contiguous.
    if (shown != nullptr && std::memcmp(&grid.at(from, row), &shown->at(from, row),
                                        static_cast<std::size_t>(to - from + 1) * sizeof(Cell)) == 0)
        return;
    int first_changed = from;
    while (first_changed <= to && !changed(grid, shown, first_changed, row)) ++first_changed;
    if (first_changed > to) return;

    const Erase tail = may_erase_line ? blank_tail(grid, row, to) : Erase{to + 1, -1};
    int erase_from = std::max(tail.column, first_changed);
    while (erase_from <= to && !changed(grid, shown, erase_from, row)) ++erase_from;
    if (erase_from > to) {
        paint_cells(out, grid, shown, row, first_changed, to);
        return;
    }
    // The cheaper of the cells alone and the cells before the tail, then one erase.
    const PaintState before = state_;
    std::string cells;
    paint_cells(cells, grid, shown, row, first_changed, to);
    take_if_shorter(cells, before, [&] {
        std::string erased;
        paint_cells(erased, grid, shown, row, first_changed, erase_from - 1);
        move_to(erased, grid, shown, erase_from, row);
        set_erase_pen(erased, tail.bg);
        erased += "\x1b[K";
        state_.painted = true;
        return std::optional<std::string>(std::move(erased));
    });
    out += cells;
}

void Renderer::paint_rows(std::string& out, const Grid& grid, const Grid* shown, int first_row, int width,
                          int height) {
    // The erases reach the terminal's right edge (and bottom): only where
    // that is the grid's too, so nothing outside the grid changes.
    const bool may_erase_line = options_.capabilities.background_erase && width == options_.terminal_columns;
    const bool may_erase_below = may_erase_line && height == options_.terminal_rows;

    // Where one erase to the end of the screen could begin: the first
    // changed cell of the frame's blank tail, never the top-left cell.
    int erase_column = 0;
    int erase_row = 0;
    int erase_bg = -1;
    if (may_erase_below) erase_bg = erase_background(grid.at(width, height));
    if (erase_bg >= 0) {
        int row = height;
        int column = 1;
        for (;;) {
            const Erase tail = blank_tail(grid, row, width);
            if (tail.bg != erase_bg) {
                ++row;
                break;
            }
            if (tail.column > 1 || row == first_row) {
                column = tail.column;
                break;
            }
            --row;
        }
        if (row == 1 && column == 1) column = 2;
        if (column > width) {
            column = 1;
            ++row;
        }
        for (; row <= height && erase_row == 0; ++row, column = 1) {
            if (shown != nullptr &&
                std::memcmp(&grid.at(column, row), &shown->at(column, row),
                            static_cast<std::size_t>(width - column + 1) * sizeof(Cell)) == 0)
                continue;
            for (; column <= width; ++column) {
                if (changed(grid, shown, column, row)) {
                    erase_column = column;
                    erase_row = row;
                    break;
                }
            }
        }
    }

    for (int row = first_row; row <= height; ++row) {
        if (row == erase_row) {
            const PaintState before = state_;
            std::string rows;
            for (int r = row; r <= height; ++r) paint_row(rows, grid, shown, r, 1, width, may_erase_line);
            take_if_shorter(rows, before, [&] {
                std::string erased;
                if (erase_column > 1) paint_row(erased, grid, shown, row, 1, erase_column - 1, false);
                move_to(erased, grid, shown, erase_column, row);
                set_erase_pen(erased, erase_bg);
                erased += "\x1b[J";
                state_.painted = true;
                return std::optional<std::string>(std::move(erased));
            });
            out += rows;
            return;
        }
        paint_row(out, grid, shown, row, 1, width, may_erase_line);
    }
}

std::string Renderer::paint_frame(const Grid& grid, const Grid* shown, int width, int height) {
    std::string out;
    paint_rows(out, grid, shown, 1, width, height);
    move_to(out, grid, shown, std::min(grid.cursor_column(), width), std::min(grid.cursor_row(), height));
    return out;
}

bool Renderer::ink_bytes_exceed(const Grid& grid, int width, int height, std::size_t limit) const {
    const GlyphTable& table = glyphs(options_.utf8);
    std::size_t bytes = 0;
    for (int row = 1; row <= height; ++row) {
        for (int column = 1; column <= width; ++column) {
            if (const Glyph& g = table[grid.at(column, row).ch]; !is_blank(g)) bytes += g.size;
        }
        if (bytes >= limit) return true;
    }
    return false;
}

int Renderer::changed_rows(const Grid& grid, const Grid& shown, int width, int height) {
    int rows = 0;
    for (int row = 1; row <= height; ++row)
        if (std::memcmp(&grid.at(1, row), &shown.at(1, row),
                        static_cast<std::size_t>(width) * sizeof(Cell)) != 0)
            ++rows;
    return rows;
}

std::optional<std::string> Renderer::paint_frame_after_clear(const Grid& grid, int width, int height) {
    if (!options_.capabilities.background_erase || width != options_.terminal_columns ||
        height != options_.terminal_rows)
        return std::nullopt;
    // The background that most blanks have.
    std::array<int, 8> blanks{};
    for (int row = 1; row <= height; ++row)
        for (int column = 1; column <= width; ++column)
            if (const int bg = erase_background(grid.at(column, row)); bg >= 0)
                ++blanks[static_cast<std::size_t>(bg)];
    const auto most = std::max_element(blanks.begin(), blanks.end());
    if (*most == 0) return std::nullopt;
    const int bg = static_cast<int>(most - blanks.begin());

    // The top row by an erase to its end, the rest by an erase from the row
    // below: an erase from the top-left cell could fill the scrollback.
    std::string out;
    move_to(out, grid, nullptr, 1, 1);
    set_erase_pen(out, bg);
    out += "\x1b[K";
    if (height > 1) {
        move_to(out, grid, nullptr, 1, 2);
        out += "\x1b[J";
    }
    state_.painted = true;
    const Grid blank(grid.columns(), grid.rows(), static_cast<std::uint8_t>((bg << 4) | 0x07));
    paint_rows(out, grid, &blank, 1, width, height);
    move_to(out, grid, &blank, std::min(grid.cursor_column(), width), std::min(grid.cursor_row(), height));
    return out;
}

std::optional<std::string> Renderer::paint_frame_after_scroll(const Grid& grid, int width, int height) {
    if (!last_ || !options_.capabilities.background_erase || !options_.capabilities.delete_lines ||
        width != options_.terminal_columns || height != options_.terminal_rows || height < 3)
        return std::nullopt;
    // How far the frame scrolled: the shift under which most rows, blank
    // ones aside, are the rows shown before.
    const auto same_row = [&](int row, int shown_row) {
        return std::memcmp(&grid.at(1, row), &last_->at(1, shown_row),
                           static_cast<std::size_t>(width) * sizeof(Cell)) == 0;
    };
    const auto blank_row = [&](int row) { return blank_tail(grid, row, width).column == 1; };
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
    if (best_rows < 2) return std::nullopt;
    int bg = erase_background(grid.at(1, height));
    if (bg < 0) bg = 0;

    // The lines are deleted from the second row: a line deleted from the top
    // one may go into the scrollback. The top row is painted like any other.
    std::string out;
    move_to(out, grid, nullptr, 1, 2);
    set_erase_pen(out, bg);
    append_csi_count(out, best_shift, 'M');
    state_.painted = true;
    Grid shown = *last_;
    for (int row = 2; row <= height; ++row) {
        for (int column = 1; column <= width; ++column) {
            shown.at(column, row) = row + best_shift <= height
                                        ? last_->at(column, row + best_shift)
                                        : Cell{32, static_cast<std::uint8_t>((bg << 4) | 7)};
        }
    }
    out += paint_frame(grid, &shown, width, height);
    return out;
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
        if (options_.terminal_columns > grid.columns() || options_.terminal_rows > grid.rows()) {
            // The terminal shows more than the grid: blank what lies outside it
            // in the default colours. Erasing to the end of each row and below
            // the grid, rather than the whole screen, never pushes anything
            // into the scrollback.
            out += "\x1b[0m";
            state_.pen.reset();
            state_.painted = true;
            if (options_.terminal_columns > grid.columns()) {
                for (int row = 1; row <= height; ++row) {
                    move_to(out, grid, nullptr, grid.columns() + 1, row);
                    out += "\x1b[K";
                }
            }
            if (options_.terminal_rows > grid.rows()) {
                move_to(out, grid, nullptr, 1, grid.rows() + 1);
                out += "\x1b[J";
            }
        }
    }
    const Grid* shown = full ? nullptr : &*last_;
    const PaintState before = state_;
    std::string body = paint_frame(grid, shown, width, height);
    // A frame that changes most of the screen may be cheaper as a clear
    // first, one that scrolled as the rows moved up first. Neither can beat
    // what sends fewer bytes than the glyphs with ink on the screen, and a
    // scroll changes nearly every row: small frames skip both tries.
    if (state_.painted && options_.capabilities.background_erase &&
        !ink_bytes_exceed(grid, width, height, body.size()))
        take_if_shorter(body, before, [&] { return paint_frame_after_clear(grid, width, height); });
    if (state_.painted && shown != nullptr && changed_rows(grid, *shown, width, height) * 2 > height)
        take_if_shorter(body, before, [&] { return paint_frame_after_scroll(grid, width, height); });
    out += body;
    // The cursor is hidden only while a frame takes it about the screen; an
    // echo or an erase at the cursor leaves it shown.
    if (options_.capabilities.cursor_hiding && state_.painted && state_.left_start_row)
        out = "\x1b[?25l" + out + "\x1b[?25h";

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
    std::string out = "\x1b[0m\x1b[r";
    append_cup(out, 1, rows);
    out.append(static_cast<std::size_t>(rows), '\n');
    out += "\x1b[?7l";
    return out;
}

}  // namespace tipur::console

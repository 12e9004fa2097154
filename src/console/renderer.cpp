// The renderer: two frames in, terminal bytes out.
//
// Everything the renderer ever sends to a terminal (CSI is ESC '['):
//
//   CSI 0 m            all attributes off; the pen before a scroll or a clear
//   CSI 0;fg;bg m      the colours of the cells that follow: fg 30-37 or 90-97,
//   CSI 0;fg;bg;5 m    bg 40-47, 5 for blink; on the Linux console a bright fg
//   CSI 0;1;fg;bg m    is 1;30-37; with no colours only CSI 0 m and CSI 0;5 m
//   CSI r              the scroll region is the whole screen
//   CSI row;col H      cursor to (col, row); CSI row H for column 1, CSI H for (1,1)
//   CSI n A / B        cursor up / down n rows (n = 1 is left out)
//   CSI n C / D        cursor right / left n columns
//   CR                 cursor to column 1 of its row
//   LF                 only in the start sequence, to scroll the old screen away
//   CSI K, CSI J       blank to the end of the row / the rest of the screen, for
//                      what lies outside the grid on a terminal bigger than it
//   CSI ? 7 l / h      autowrap off while the game runs / on again at the end
//   CSI ? 25 l / h     cursor hidden while a frame is painted / shown again
//
// Cells are sent as printable characters only: the code page 437 glyph in
// UTF-8, or its ASCII stand-in. No cell byte ever reaches the terminal as a
// control character, and nothing that could scroll is sent after the first
// frame: the cursor moves by CSI and CR only, never LF.
#include "console/renderer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <type_traits>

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

// Appends the SGR that sets the terminal's pen to a PC attribute.
void append_sgr(std::string& out, std::uint8_t attribute, platform::ColourMode mode) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const bool blink = (attribute & 0x80) != 0;
    out += "\x1b[0";
    if (mode != platform::ColourMode::None) {
        const int ansi_foreground = kAnsiColour[static_cast<std::size_t>(foreground & 7)];
        if (foreground < 8) {
            out += ";3";
        } else if (mode == platform::ColourMode::LinuxConsole) {
            // The Linux console shows 90-97 only on recent kernels; bold has
            // always meant the bright half of the palette there.
            out += ";1;3";
        } else {
            out += ";9";
        }
        out += static_cast<char>('0' + ansi_foreground);
        out += ";4";
        out += static_cast<char>('0' + kAnsiColour[static_cast<std::size_t>(background)]);
    }
    if (blink) out += ";5";
    out += 'm';
}

}  // namespace

std::uint8_t Renderer::pen_key(std::uint8_t attribute) const {
    return options_.colour == platform::ColourMode::None ? static_cast<std::uint8_t>(attribute & 0x80)
                                                         : attribute;
}

bool Renderer::same_look(const Cell& a, const Cell& b) const {
    if (a == b) return true;
    const GlyphTable& table = glyphs(options_.utf8);
    return pen_key(a.attr) == pen_key(b.attr) && table[a.ch] == table[b.ch];
}

int Renderer::gap_rewrite_length(const Grid& grid, int column) const {
    if (!last_ || !pen_) return -1;
    const GlyphTable& table = glyphs(options_.utf8);
    int length = 0;
    for (int c = cursor_.column; c < column; ++c) {
        const Cell& cell = grid.at(c, cursor_.row);
        // Only cells the terminal already shows, in the pen in force, can be
        // sent again without changing anything.
        if (!same_look(cell, last_->at(c, cursor_.row)) || pen_key(cell.attr) != *pen_) return -1;
        length += table[cell.ch].size;
    }
    return length;
}

void Renderer::move_to(std::string& out, const Grid& grid, int column, int row) {
    if (cursor_.column == column && cursor_.row == row) return;

    enum class Horizontal { Stay, CarriageReturn, Forward, Back, ReturnForward, Rewrite };
    bool relative = false;
    Horizontal horizontal = Horizontal::Stay;
    if (cursor_.known()) {
        const int dy = row - cursor_.row;
        const int dx = column - cursor_.column;
        int length = dy == 0 ? 0 : csi_count_length(std::abs(dy));
        if (dx != 0 && column == 1) {
            horizontal = Horizontal::CarriageReturn;
            length += 1;
        } else if (dx > 0) {
            horizontal = Horizontal::Forward;
            int step = csi_count_length(dx);
            if (dy == 0) {
                const int rewrite = gap_rewrite_length(grid, column);
                if (rewrite >= 0 && rewrite < step) {
                    horizontal = Horizontal::Rewrite;
                    step = rewrite;
                }
            }
            length += step;
        } else if (dx < 0) {
            horizontal = Horizontal::Back;
            int step = csi_count_length(-dx);
            if (1 + csi_count_length(column - 1) < step) {
                horizontal = Horizontal::ReturnForward;
                step = 1 + csi_count_length(column - 1);
            }
            length += step;
        }
        relative = length < cup_length(column, row);
    }

    if (!relative) {
        append_cup(out, column, row);
    } else {
        const int dy = row - cursor_.row;
        if (dy > 0) append_csi_count(out, dy, 'B');
        if (dy < 0) append_csi_count(out, -dy, 'A');
        switch (horizontal) {
            case Horizontal::Stay:
                break;
            case Horizontal::CarriageReturn:
                out += '\r';
                break;
            case Horizontal::Forward:
                append_csi_count(out, column - cursor_.column, 'C');
                break;
            case Horizontal::Back:
                append_csi_count(out, cursor_.column - column, 'D');
                break;
            case Horizontal::ReturnForward:
                out += '\r';
                append_csi_count(out, column - 1, 'C');
                break;
            case Horizontal::Rewrite: {
                const GlyphTable& table = glyphs(options_.utf8);
                for (int c = cursor_.column; c < column; ++c) {
                    const Glyph& g = table[grid.at(c, row).ch];
                    out.append(g.bytes.data(), g.size);
                }
                break;
            }
        }
    }
    cursor_.column = column;
    cursor_.row = row;
}

void Renderer::paint_cell(std::string& out, const Cell& cell, int column) {
    const std::uint8_t key = pen_key(cell.attr);
    if (!pen_ || *pen_ != key) {
        append_sgr(out, cell.attr, options_.colour);
        pen_ = key;
    }
    const Glyph& g = glyphs(options_.utf8)[cell.ch];
    out.append(g.bytes.data(), g.size);
    // With autowrap off the cursor stays in the last column of the terminal.
    if (column < options_.terminal_columns) cursor_.column = column + 1;
}

std::string Renderer::render(const Grid& grid) {
    const int width = std::max(1, std::min(grid.columns(), options_.terminal_columns));
    const int height = std::max(1, std::min(grid.rows(), options_.terminal_rows));
    const bool full = !last_ || last_->columns() != grid.columns() || last_->rows() != grid.rows();

    std::string out;
    bool painting = false;
    const auto begin_painting = [&] {
        if (!painting) out += "\x1b[?25l";
        painting = true;
    };

    if (full) {
        // Room for every cell as a three-byte glyph and some colour changes.
        out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 + 64);
        begin_painting();
        last_.reset();
        if (options_.terminal_columns > grid.columns() || options_.terminal_rows > grid.rows()) {
            // The terminal shows more than the grid: blank what lies outside it
            // in the default colours. Erasing to the end of each row and below
            // the grid, rather than the whole screen, never pushes anything
            // into the scrollback.
            out += "\x1b[0m";
            pen_.reset();
            if (options_.terminal_columns > grid.columns()) {
                for (int row = 1; row <= height; ++row) {
                    move_to(out, grid, grid.columns() + 1, row);
                    out += "\x1b[K";
                }
            }
            if (options_.terminal_rows > grid.rows()) {
                move_to(out, grid, 1, grid.rows() + 1);
                out += "\x1b[J";
            }
        }
    }
    for (int row = 1; row <= height; ++row) {
        // Most rows of most frames are unchanged: compare a row at once. The
        // grid keeps its cells row by row, so a row's cells are contiguous.
        if (!full && std::memcmp(&grid.at(1, row), &last_->at(1, row),
                                 static_cast<std::size_t>(width) * sizeof(Cell)) == 0)
            continue;
        for (int column = 1; column <= width; ++column) {
            const Cell& cell = grid.at(column, row);
            if (!full) {
                const Cell& shown = last_->at(column, row);
                if (cell == shown || same_look(cell, shown)) continue;
            }
            begin_painting();
            move_to(out, grid, column, row);
            paint_cell(out, cell, column);
        }
    }
    move_to(out, grid, std::min(grid.cursor_column(), width), std::min(grid.cursor_row(), height));
    if (painting) out += "\x1b[?25h";

    last_ = grid;
    return out;
}

void Renderer::invalidate(int terminal_columns, int terminal_rows) {
    options_.terminal_columns = terminal_columns;
    options_.terminal_rows = terminal_rows;
    last_.reset();
    pen_.reset();
    cursor_ = TerminalCursor{};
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

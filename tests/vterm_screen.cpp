/*
 * Bytes passed to feed go into libvterm, which parses them and keeps the cell grid and the cursor
 * position. What the grid does not hold, namely cursor visibility, bells and rows scrolled off the
 * top, arrives through callbacks and is stored in the VtermScreen. Cells, text and cursor position
 * are read from libvterm on each request. Callers count from 1 and libvterm from 0, so each read
 * shifts by one.
 */
#include "vterm_screen.hpp"

#include <vterm.h>

#include <array>
#include <stdexcept>

namespace tipur::test_support {
namespace {

// PC colour number of each ANSI colour 0-7 (the same swap as the other way).
constexpr std::array<int, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// A libvterm colour as a PC colour number, -1 for the default, -2 for anything else.
int pc_colour(const VTermColor& colour, bool is_background) {
    // The default mark is a flag beside the colour's type, so it has to be tested before the index
    // is looked at.
    if (is_background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour)) return -1;
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -2;
    const int index = colour.indexed.idx;
    // Bit 3, the bright bit, passes through and the low three bits are swapped: ANSI 9 is 8 | 1,
    // which gives 8 | 4 = 12.
    return (index & 8) | kPcColour[static_cast<std::size_t>(index & 7)];
}

// The characters of a row of libvterm cells in UTF-8, unwritten cells as blanks.
std::string cells_text(const VTermScreenCell* cells, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        const char32_t c = cells[i].chars[0];
        append_utf8(out, c == 0 ? U' ' : c);
        // Combining characters follow the base one; a zero ends them unless the array is full.
        for (int k = 1; k < VTERM_MAX_CHARS_PER_CELL && cells[i].chars[k] != 0; ++k)
            append_utf8(out, cells[i].chars[k]);
    }
    return out;
}

}  // namespace

// The libvterm screen callbacks; `user` is the VtermScreen.
struct VtermHooks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE)
            static_cast<VtermScreen*>(user)->cursor_visible_ = value->boolean;
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<VtermScreen*>(user)->bells_;
        return 1;
    }
    // Keeps only the row's text; colours and attributes are dropped.
    static int pushline(int columns, const VTermScreenCell* cells, void* user) {
        static_cast<VtermScreen*>(user)->scrollback_.push_back(cells_text(cells, columns));
        return 1;
    }
    // Filled by position, so the order must match libvterm's struct. No callback hands rows back,
    // so scrollback_ only grows.
    static constexpr VTermScreenCallbacks kCallbacks = {
        nullptr, nullptr, nullptr, &settermprop, &bell, nullptr, &pushline, nullptr,
    };
};

// The lead byte tells the length and each later byte carries six bits: U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

VtermScreen::VtermScreen(int columns, int rows, bool utf8) : columns_(columns), rows_(rows) {
    vt_ = vterm_new(rows, columns);
    if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps `this`, so the object must stay at its address, hence the deleted copying.
    // Registering before the reset lets the properties it sets reach the fields.
    vterm_screen_set_callbacks(screen_, &VtermHooks::kCallbacks, this);
    vterm_screen_reset(screen_, 1);
}

// Frees the screen too, which belongs to vt_.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

// The callbacks run inside this call, so the recorded fields are current when it returns.
void VtermScreen::feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

void VtermScreen::resize(int columns, int rows) {
    // row_text and text loop over these copies, so they must change together with libvterm's size.
    columns_ = columns;
    rows_ = rows;
    vterm_set_size(vt_, rows, columns);
}

void VtermScreen::set_bold_is_bright(bool on) {
    // Applied while SGR sequences are processed, so cells already drawn keep their colour.
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_), on ? 1 : 0);
}

VtCell VtermScreen::cell(int column, int row) const {
    // Outside the screen libvterm leaves this zeroed, giving character 0, colours -2 and width 0.
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    VtCell out;
    out.ch = c.chars[0];
    out.fg = pc_colour(c.fg, false);
    out.bg = pc_colour(c.bg, true);
    out.blink = c.attrs.blink != 0;
    out.bold = c.attrs.bold != 0;
    out.reverse = c.attrs.reverse != 0;
    out.underline = c.attrs.underline != 0;
    out.width = c.width;
    return out;
}

// Trailing blanks stay: "ok" alone in 80 columns is followed by 78 spaces.
std::string VtermScreen::row_text(int row) const {
    std::string out;
    for (int column = 1; column <= columns_; ++column) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        out += cells_text(&c, 1);
    }
    return out;
}

std::string VtermScreen::text() const {
    std::string out;
    for (int row = 1; row <= rows_; ++row) {
        // Separates rows without ending the last: 25 rows have 24 newlines.
        if (row > 1) out += '\n';
        out += row_text(row);
    }
    return out;
}

int VtermScreen::cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int VtermScreen::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

}  // namespace tipur::test_support

// How cells look on one terminal: the bytes its character set sends for each
// cell byte, and the part of an attribute its colour mode shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "console/grid.hpp"
#include "platform/platform.hpp"

namespace tipur::console {

// The bytes one cell byte is sent as.
struct Glyph {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

using GlyphTable = std::array<Glyph, 256>;

// What each cell byte is sent as: code page 437 in UTF-8, or ASCII stand-ins.
// Built on first use.
const GlyphTable& glyph_table(bool utf8);

// A glyph with no ink: the eye sees only its background (and blink).
constexpr bool is_blank(const Glyph& g) { return g.size == 1 && g.bytes[0] == ' '; }

// The look-ups of one terminal, by its colour mode and character set.
class Looks {
public:
    Looks(platform::ColourMode mode, bool utf8) : mode_(mode), glyphs_(&glyph_table(utf8)) {}

    const Glyph& glyph(const Cell& cell) const { return (*glyphs_)[cell.ch]; }
    bool blank(const Cell& cell) const { return is_blank(glyph(cell)); }

    // The part of an attribute that the colour mode shows: the pen key.
    std::uint8_t pen_key(std::uint8_t attribute) const {
        return mode_ == platform::ColourMode::None ? make_attribute(0, 0, blinks(attribute)) : attribute;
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
        return mode_ == platform::ColourMode::None ? 0 : background_of(cell.attr);
    }

private:
    platform::ColourMode mode_;
    const GlyphTable* glyphs_;
};

}  // namespace tipur::console

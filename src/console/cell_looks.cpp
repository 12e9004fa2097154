// The glyph tables: what each cell byte is sent as, in UTF-8 or ASCII.
#include "console/cell_looks.hpp"

#include <cstddef>

#include "console/cp437.hpp"

namespace tipur::console {
namespace {

// Whether a code point is one the terminal would act on instead of showing.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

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

}  // namespace

const GlyphTable& glyph_table(bool utf8) {
    static const GlyphTable utf8_table = make_glyphs(true);
    static const GlyphTable ascii_table = make_glyphs(false);
    return utf8 ? utf8_table : ascii_table;
}

}  // namespace tipur::console

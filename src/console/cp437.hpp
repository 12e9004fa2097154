// Code page 437: every byte's glyph as a Unicode character, and back.
#pragma once

#include <cstdint>
#include <optional>

namespace tipur::console {

// The Unicode code point of the glyph that byte `b` shows on a PC text screen
// (1 is U+263A, 127 is U+2302, 128 is U+00C7; 0 and 255 show as blanks).
char32_t cp437_to_unicode(std::uint8_t b);

// The byte whose glyph is `c`, if code page 437 has one. Printable ASCII maps
// to itself; control characters have no glyph byte here.
std::optional<std::uint8_t> cp437_from_unicode(char32_t c);

// A printable ASCII stand-in for byte `b`, for terminals that cannot show
// its glyph (for instance 'C' for 128, '#' for the block shades).
char cp437_ascii_fallback(std::uint8_t b);

}  // namespace tipur::console

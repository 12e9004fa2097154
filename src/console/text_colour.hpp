// The 16 colours of the PC text palette, by name, for every screen.
#pragma once

#include <cstdint>

namespace tipur::console {

// A colour's code as the text and background colour operations take it. A
// plain enumeration on purpose: a colour is that code, so it passes where a
// code is taken, and codes from 16 on (blink) stay valid arguments.
enum TextColour : std::uint8_t {
    kBlack = 0,
    kBlue = 1,
    kGreen = 2,
    kCyan = 3,
    kRed = 4,
    kMagenta = 5,
    kBrown = 6,
    kLightGrey = 7,
    kDarkGrey = 8,
    kLightBlue = 9,
    kLightGreen = 10,
    kLightCyan = 11,
    kLightRed = 12,
    kLightMagenta = 13,
    kYellow = 14,
    kWhite = 15,
};

}  // namespace tipur::console

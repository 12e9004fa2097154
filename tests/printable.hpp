// Terminal bytes made readable in a failure message.
#pragma once

#include <string>
#include <string_view>

namespace tipur::test_support {

// ESC as \e, other bytes outside printable ASCII (and the backslash) as \xNN.
inline std::string printable(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0x1B) {
            out += "\\e";
        } else if (b < 0x20 || b >= 0x7F || b == '\\') {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace tipur::test_support

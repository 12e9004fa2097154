// Reading UTF-8: the one decoder of typed keys and of command-line arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tipur::console {

// One UTF-8 character at the front of some bytes, as a decoder that follows
// the Unicode rule of maximal subparts sees it.
struct Utf8Scan {
    bool complete = false;               // false: a valid beginning that needs more bytes
    std::size_t length = 0;              // bytes of the character or of its invalid part
    std::optional<char32_t> code_point;  // empty for an invalid part
};

// Reads the UTF-8 character that starts `bytes` (not empty; its first byte is
// 0x80 or above). Only well-formed characters have a code point: no overlong
// form, no surrogate, nothing above U+10FFFF.
Utf8Scan scan_utf8(std::string_view bytes);

}  // namespace tipur::console

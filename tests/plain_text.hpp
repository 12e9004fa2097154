// What a line-oriented output may hold: plain text and line feeds, the
// checks the tests of plain mode share.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "printable.hpp"

namespace tipur::test_support {

// Where the first byte is that a line-oriented output must not hold: a
// control byte other than LF, DEL, a C1 control or malformed UTF-8; `allowed`
// names control bytes that may come besides (a terminal's CR, the backspace
// echo). npos when there is none.
inline std::size_t first_unprintable(std::string_view text, std::string_view allowed = "\n") {
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if ((byte < 0x20 && allowed.find(static_cast<char>(byte)) == std::string_view::npos) ||
                byte == 0x7F)
                return at;
            ++at;
            continue;
        }
        std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || at + length > text.size()) return at;
        char32_t code = byte & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0u) != 0x80u) return at;
            code = (code << 6) | (next & 0x3Fu);
        }
        constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kShortest[length] || code < 0xA0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return at;
        at += length;
    }
    return std::string_view::npos;
}

// Succeeds when `text` is plain text in the sense of first_unprintable.
inline ::testing::AssertionResult is_plain_text(std::string_view text, std::string_view allowed = "\n") {
    const std::size_t at = first_unprintable(text, allowed);
    if (at == std::string_view::npos) return ::testing::AssertionSuccess();
    const std::size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure()
           << "byte " << at << " is not plain text: ..." << printable(text.substr(from, 80)) << "...";
}

}  // namespace tipur::test_support

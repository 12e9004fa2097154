#include "console/utf8.hpp"

#include <cstdint>

namespace tipur::console {
namespace {

// Whether `b` lies in the closed range lo..hi.
bool in_range(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }

// The well-formed UTF-8 sequences, by lead byte: the length and the range of
// the second byte. The narrower second-byte ranges keep out overlong forms
// (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
struct Utf8Lead {
    std::uint8_t first, last;  // lead bytes
    std::size_t length;
    std::uint8_t second_lo, second_hi;
};
constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

}  // namespace

Utf8Scan scan_utf8(std::string_view bytes) {
    const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte_at(0);
    const Utf8Lead* form = nullptr;
    for (const auto& f : kUtf8Leads)
        if (in_range(lead, f.first, f.last)) form = &f;
    if (form == nullptr) return {true, 1, std::nullopt};  // a stray continuation, C0, C1, F5-FF
    char32_t cp = lead & (0x7Fu >> form->length);
    for (std::size_t i = 1; i < form->length; ++i) {
        if (i >= bytes.size()) return {false, i, std::nullopt};
        const std::uint8_t b = byte_at(i);
        const bool fits = i == 1 ? in_range(b, form->second_lo, form->second_hi) : in_range(b, 0x80, 0xBF);
        // The bytes before the misfit are one invalid part; the misfit starts afresh.
        if (!fits) return {true, i, std::nullopt};
        cp = (cp << 6) | (b & 0x3Fu);
    }
    return {true, form->length, cp};
}

}  // namespace tipur::console

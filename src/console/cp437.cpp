#include "console/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tipur::console {
namespace {

// The glyphs of bytes 0-31 and 127-255; bytes 32-126 are ASCII. These
// tables and the stand-ins below keep the code page's chart: eight bytes a
// row, each range of the stand-ins a line, which the formatter would refill.
// clang-format off
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by byte minus 127, so byte 128 reads element 1, U+00C7.
constexpr std::array<char32_t, 129> kHigh = {
    0x2302,  // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Stand-ins for terminals without the glyph: bytes 0-31, then 127-255.
constexpr char kLowAscii[] = " @@****o#O#mf!!*><|!PS_|^v><L-^v";
// Ends at byte 223; the bytes above it are answered before this table is indexed.
constexpr char kHighAscii[] =
    "^"                                  // 127
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 128-159
    "aiounNao?--24!<>"                   // 160-175
    "###|++++++|+++++"                   // 176-191
    "++++-++++++++=++"                   // 192-207
    "+++++++++++#=||=";                  // 208-223
// clang-format on

// Reverse table, built once: (code point, byte) sorted by code point.
struct ReverseTable {
    // One slot more than the 31 + 129 = 160 entries filled, so its last pair stays zero.
    std::array<std::pair<char32_t, std::uint8_t>, 256 - 95> entries{};
    ReverseTable() {
        std::size_t n = 0;
        // Starts at 1 because byte 0 shows a space, and U+0020 must map back to byte 32.
        for (int b = 1; b < 32; ++b)
            entries[n++] = {kLow[static_cast<std::size_t>(b)], static_cast<std::uint8_t>(b)};
        for (int b = 127; b < 256; ++b)
            entries[n++] = {kHigh[static_cast<std::size_t>(b - 127)], static_cast<std::uint8_t>(b)};
        // Sorts only the filled part; the zero pair would otherwise move to the front.
        std::sort(entries.begin(), entries.begin() + static_cast<long>(n));
        size = n;
    }
    // Bounds the search too: the zero pair behind the sorted entries would break the order that a
    // binary search relies on.
    std::size_t size = 0;
};

const ReverseTable& reverse_table() {
    static const ReverseTable table;
    return table;
}

}  // namespace

char32_t cp437_to_unicode(std::uint8_t b) {
    if (b < 32) return kLow[b];
    if (b < 127) return b;
    return kHigh[static_cast<std::size_t>(b - 127)];
}

std::optional<std::uint8_t> cp437_from_unicode(char32_t c) {
    if (c >= 32 && c < 127) return static_cast<std::uint8_t>(c);
    // Control characters are refused here, so Enter or Esc as a code point gives no byte. U+0080
    // to U+009F pass this test but match no entry.
    if (c < 32 || c == 0x7F) return std::nullopt;
    const auto& t = reverse_table();
    auto end = t.entries.begin() + static_cast<long>(t.size);
    // Pairs compare by code point first, and 0 is the lowest byte, so the search lands on the
    // first entry for c if there is one. U+00C7 finds byte 128.
    auto it = std::lower_bound(t.entries.begin(), end, std::pair<char32_t, std::uint8_t>{c, 0});
    if (it != end && it->first == c) return it->second;
    return std::nullopt;
}

char cp437_ascii_fallback(std::uint8_t b) {
    if (b < 32) return kLowAscii[b];
    if (b < 127) return static_cast<char>(b);
    if (b == 255) return ' ';
    // Must come before the last lookup, whose table has 97 characters: byte 219 reads element 92,
    // '#', while 224 would read past the text.
    if (b >= 224) {
        // Greek letters and mathematical signs.
        static constexpr char kMath[] = "aBGpSsutPOOd8fen=+><()/=o..Vn2# ";
        return kMath[b - 224];
    }
    return kHighAscii[b - 127];
}

}  // namespace tipur::console

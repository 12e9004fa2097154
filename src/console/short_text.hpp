// ShortText: a text of 0 to 255 single-byte (code page 437) characters.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace tipur::console {

class ShortText {
public:
    static constexpr std::size_t kCapacity = 255;

    constexpr ShortText() = default;
    // Takes at most the first 255 bytes.
    constexpr ShortText(std::string_view s)
        : length_(static_cast<std::uint8_t>(std::min(s.size(), kCapacity))) {
        std::copy_n(s.begin(), length_, bytes_.begin());
    }
    // Explicit, so that a string literal passed to a write is a GameText, one
    // of the game's own texts, and never taken for data.
    constexpr explicit ShortText(const char* s) : ShortText(std::string_view(s)) {}

    // Takes at most the first 255 bytes.
    constexpr ShortText& operator=(std::string_view s) { return *this = ShortText(s); }

    constexpr std::size_t size() const { return length_; }
    constexpr bool empty() const { return length_ == 0; }
    constexpr std::uint8_t operator[](std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }
    constexpr std::string_view view() const { return {bytes_.data(), length_}; }

    // Appends one byte; ignored when the text is full.
    constexpr void push_back(std::uint8_t b) {
        if (length_ < kCapacity) bytes_[length_++] = static_cast<char>(b);
    }

private:
    std::array<char, kCapacity> bytes_{};
    std::uint8_t length_ = 0;
};

// Exact comparison: same length and the same byte at every position.
constexpr bool texts_equal(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
constexpr bool texts_equal(const ShortText& a, std::string_view b) { return a.view() == b; }

}  // namespace tipur::console

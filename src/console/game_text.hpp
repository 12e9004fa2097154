// GameText: one of the game's own texts, as the screens write it in their
// source. The console shows it through the run's catalogue (Slovak, the
// original, unless a translation was asked for); a ShortText (a name, a typed
// value) is always shown as it stands.
#pragma once

#include <cstddef>
#include <string_view>

namespace tipur::console {

class GameText {
public:
    // Only a string literal becomes a game text, so a name or a typed value can
    // never be taken for one and translated.
    template <std::size_t N>
    consteval GameText(const char (&source)[N]) : source_(source, N - 1) {}

    // The text as the game's source has it: the key into every catalogue.
    constexpr std::string_view source() const { return source_; }

private:
    std::string_view source_;
};

}  // namespace tipur::console

// A catalogue: the game's texts in one language other than the original
// Slovak, built from that language's po/<language>.po when the program is.
#pragma once

#include <span>
#include <string_view>

#include "console/game_text.hpp"

namespace tipur::console {

// One text: the Slovak source (the .po file's msgid) and its translation in
// code page 437 bytes.
struct CatalogueEntry {
    std::string_view source;
    std::string_view text;
};

// One language's translations of the game's texts.
struct Catalogue {
    std::string_view language;  // the code --lang takes, such as "en"
    std::span<const CatalogueEntry> entries;

    // The translation of the text `source`; the source itself when the catalogue has none.
    constexpr std::string_view translate(std::string_view source) const {
        for (const CatalogueEntry& entry : entries) {
            if (entry.source == source) return entry.text;
        }
        return source;
    }
    constexpr std::string_view translate(GameText text) const { return translate(text.source()); }
};

}  // namespace tipur::console

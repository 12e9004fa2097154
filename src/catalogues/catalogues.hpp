// The translations the program was built with: one catalogue for each
// po/<language>.po, compiled in (tools/catalogue generates their source), so
// neither edition reads a file for them at run time.
#pragma once

#include <span>
#include <string_view>

#include "console/catalogue.hpp"

namespace tipur::catalogues {

// The language of the game's own texts, which needs no catalogue.
inline constexpr std::string_view kOriginalLanguage = "sk";

// Every catalogue built in, in the order of their languages' codes.
std::span<const console::Catalogue> all();

// The catalogue of `language` (a code such as "en"); nullptr when none is built in.
const console::Catalogue* find(std::string_view language);

}  // namespace tipur::catalogues

/*
 * Finds a built-in translation by scanning all() in order.
 */
#include "catalogues/catalogues.hpp"

namespace tipur::catalogues {

const console::Catalogue* find(std::string_view language) {
    for (const console::Catalogue& catalogue : all()) {
        // Case-sensitive, so cli's language_from lower-cases the code first.
        if (catalogue.language == language) return &catalogue;
    }
    return nullptr;
}

}  // namespace tipur::catalogues

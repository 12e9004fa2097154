// Where the game's texts stand, and the rule every translation keeps: each
// screen keeps its rows, columns and colours, so a translated text must fit
// the room its row gives it. What follows a text on its row (a name, a
// number, what the player types) starts where the translated text ends, as
// it does after the original: the console's cursor places it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/catalogue.hpp"

namespace tipur {

// One row of a screen: the game's texts on it, in order, from `first_column`;
// together with `reserve` columns kept for what the row also shows (a name,
// a number, the typed input and the cursor) they must end by `last_column`.
struct TextRow {
    std::uint8_t first_column;
    std::uint8_t last_column;
    std::uint8_t reserve;
    std::array<std::string_view, 2> texts;  // an empty one: none
};

// The room kept behind a prompt for a typed number and the cursor.
inline constexpr std::uint8_t kTypedNumber = 6;
// The room kept for the default name, "Vorkell".
inline constexpr std::uint8_t kName = 7;
// The room kept for a number of up to five digits and its full stop.
inline constexpr std::uint8_t kNumberAndStop = 6;
// The room kept behind a replay question for the answer and the cursor.
inline constexpr std::uint8_t kTypedAnswer = 2;
// The room kept behind the options screen's prompt for a code and the cursor.
inline constexpr std::uint8_t kTypedCode = 4;

// Every row that holds one of the game's texts (the menus' English items and
// the title, which no catalogue translates, are left out), screen by screen.
inline constexpr TextRow kTextRows[] = {
    // Main menu and "New Game Style" menu.
    {3, 80, 0, {"Zadajte cislo Vasej volby:"}},
    {1, 80, kTypedNumber, {"Vasa volba je "}},
    // The games.
    {1, 80, kTypedNumber, {"Zadaj svoj tip: "}},
    {1, 80, 0, {"POCITAC:"}},
    {1, 80, kTypedNumber, {"Zadaj Tvoj tip: "}},
    {1, 80, 0, {"Cakajte..."}},
    {1, 80, kName, {"Vyhral ", "! Gratulujem!!!"}},
    {1, 80, kNumberAndStop, {"Hadane cislo bolo "}},
    {1, 80, 0, {"Je to remiza."}},
    {1, 80, kNumberAndStop, {"Cislo bolo "}},
    {1, 80, 0, {"Vyhral pocitac! Je mi luto."}},
    {1, 80, kTypedAnswer, {"Chcete este raz? a/n: "}},
    {1, 80, 0, {"Cislo ste uhadli!"}},
    {1, 80, 0, {"Cislo ste neuhadli."}},
    {1, 80, kNumberAndStop, {"Bolo to cislo "}},
    {1, 80, kTypedAnswer, {"Chcete to este raz skusit? a/n: "}},
    // The options screen: the table's columns start at 3, 30 and 40, and a
    // cell ends one blank before the next column.
    {3, 80, 0, {"Mozete zmenit tieto nastavenia:"}},
    {3, 28, 0, {"MENO FUNKCIE"}},
    {30, 38, 0, {"KOD"}},
    {40, 80, 0, {"STAV"}},
    {3, 28, 0, {"Najvacsie mozne cislo"}},
    {3, 28, 0, {"Meno prveho hraca"}},
    {3, 28, 0, {"Meno druheho hraca"}},
    {2, 80, 0, {"Priklad: Chceme zmenit meno druheho hraca:"}},
    {11, 80, 0, {"Zadame kod: NA2"}},
    {11, 80, 0, {"Zadajte nove meno a meno je zmenene."}},
    {3, 80, kTypedCode, {"Zadajte zmenu volby, ak nechcete, napiste 0: "}},
    // Its change dialogues.
    {1, 80, kTypedNumber, {"Napiste nove najvacsie mozne hadane cislo: "}},
    {1, 80, 0, {"Cislo bolo uspesne zmenene."}},
    {1, 80, kName + 1, {"Zadajte nove meno prveho hraca: "}},
    {1, 80, kName + 1, {"Zadajte nove meno druheho hraca: "}},
    {1, 80, 0, {"Meno bolo uspesne zmenene."}},
    // The credits.
    {1, 80, 0, {"No a to je vsetko. Druha verzia by mala vyjst pomerne rychlo,"}},
    {1, 80, 0, {"a budu tam nove funkcie ako multiplayer pre styroch hracov, "}},
    {1, 80, 0, {"alebo Champions Mode..."}},
    {1, 80, 0, {"Stlac ENTER pre pokracovanie..."}},
    // The closing line.
    {1, 80, 0, {"(c) Vorkell. Dakujem za hru!"}},
};

// True when `source` is one of the game's texts, the msgid of a catalogue entry.
constexpr bool is_game_text(std::string_view source) {
    for (const TextRow& row : kTextRows) {
        for (const std::string_view& text : row.texts) {
            if (!text.empty() && text == source) return true;
        }
    }
    return false;
}

// The last column `row` fills with the texts of `catalogue`.
constexpr int last_filled_column(const TextRow& row, const console::Catalogue& catalogue) {
    int width = row.reserve;
    for (const std::string_view& text : row.texts) {
        if (!text.empty()) width += static_cast<int>(catalogue.translate(text).size());
    }
    return row.first_column + width - 1;
}

// True when the row keeps its room with the texts of `catalogue`.
constexpr bool row_fits(const TextRow& row, const console::Catalogue& catalogue) {
    return last_filled_column(row, catalogue) <= row.last_column;
}

// The first row of kTextRows that `catalogue` overfills; nullptr when they all fit.
constexpr const TextRow* first_overfilled_row(const console::Catalogue& catalogue) {
    for (const TextRow& row : kTextRows) {
        if (!row_fits(row, catalogue)) return &row;
    }
    return nullptr;
}

// True when every row that holds the text `source` fits with the texts of `catalogue`.
constexpr bool rows_of_text_fit(const console::Catalogue& catalogue, std::string_view source) {
    for (const TextRow& row : kTextRows) {
        for (const std::string_view& text : row.texts) {
            // An unused (empty) text is never compared: GCC 12 cannot compare its null data in a constant
            // expression.
            if (!text.empty() && text == source && !row_fits(row, catalogue)) return false;
        }
    }
    return true;
}

// True when every entry translates a text of the game and every row still fits.
constexpr bool catalogue_keeps_layout(const console::Catalogue& catalogue) {
    for (const console::CatalogueEntry& entry : catalogue.entries) {
        if (!is_game_text(entry.source)) return false;
    }
    return first_overfilled_row(catalogue) == nullptr;
}

}  // namespace tipur

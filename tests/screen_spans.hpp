// What a screen is expected to show, as spans of text in their colours: one
// form for both screen checks (the in-memory grid and the terminal emulator),
// and the menus that many tests come back to.
#pragma once

#include <string>
#include <vector>

#include "console/text_colour.hpp"

namespace tipur::test_support {

using enum console::TextColour;

// A text expected on the screen from a 1-based position, in these colours.
struct Span {
    int column;
    int row;
    std::string text;
    int fg;
    int bg = kBlack;
};

// `base` with `more` added.
inline std::vector<Span> with(std::vector<Span> base, const std::vector<Span>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// The main menu as it waits for the choice.
inline const std::vector<Span> kMainMenu = {
    {30, 2, "VKL TIPUR v1.0", kLightBlue},
    {32, 3, "Main Menu", kWhite},
    {3, 5, "Zadajte cislo Vasej volby:", kLightGrey},
    {1, 7, "1 - New Game", kLightGrey},
    {1, 8, "2 - Options", kLightGrey},
    {1, 9, "3 - Credits", kLightGrey},
    {1, 10, "4 - Quit", kLightGrey},
    {1, 11, "Vasa volba je ", kLightGrey},
};

// The main menu in English (--lang=en) as it waits for the choice.
inline const std::vector<Span> kEnglishMainMenu = {
    {30, 2, "VKL TIPUR v1.0", kLightBlue},
    {32, 3, "Main Menu", kWhite},
    {3, 5, "Type the number of your choice:", kLightGrey},
    {1, 7, "1 - New Game", kLightGrey},
    {1, 8, "2 - Options", kLightGrey},
    {1, 9, "3 - Credits", kLightGrey},
    {1, 10, "4 - Quit", kLightGrey},
    {1, 11, "Your choice? ", kLightGrey},
};

// The "New Game Style" menu as it waits for the choice.
inline const std::vector<Span> kGameStyleMenu = {
    {30, 2, "VKL TIPUR v1.0", kLightBlue},
    {30, 3, "New Game Style", kWhite},
    {3, 5, "Zadajte cislo Vasej volby:", kLightGrey},
    {1, 7, "1 - Singleplayer Game", kLightGrey},
    {1, 8, "2 - Multiplayer Game", kLightGrey},
    {1, 9, "3 - Training Mode", kLightGrey},
    {1, 10, "4 - Back to Main Menu", kLightGrey},
    {1, 11, "Vasa volba je ", kLightGrey},
};

}  // namespace tipur::test_support

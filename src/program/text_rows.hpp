// The screens' fixed texts, where they stand, and the rule every translation
// keeps: each screen keeps its rows, columns and colours, so a translated text
// must fit the room its row gives it. What follows a text on its row (a name,
// a number, what the player types) starts where the translated text ends, as
// it does after the original: the console's cursor places it.
//
// Each screen is one table of steps (program/screen_steps.hpp) that the screen
// draws from; the rows the layout check reads (kTextRows) are found in the
// same tables, so a text that moves or is added is checked where it now stands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/catalogue.hpp"
#include "console/text_colour.hpp"
#include "program/screen_steps.hpp"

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
// The room kept for a name: the default one, "Vorkell".
inline constexpr std::uint8_t kName = 7;
// The room kept for a number the game writes: up to five digits.
inline constexpr std::uint8_t kNumber = 5;
// The room kept behind a replay question for the answer and the cursor.
inline constexpr std::uint8_t kTypedAnswer = 2;
// The room kept behind the options screen's prompt for a code and the cursor.
inline constexpr std::uint8_t kTypedCode = 4;

namespace screens {

using enum console::TextColour;

// ---------------------------------------------------------------- the shell

inline constexpr Step kSplash[] = {
    clear_screen(),
    colour(kRed),
    kept_line("Vorkell Presents"),
    // Three minutes in all; keys typed meanwhile wait for the main menu.
    pause_minute(),
    pause_minute(),
    pause_minute(),
};

// The choice is read after the last step.
inline constexpr Step kMainMenu[] = {
    clear_screen(),
    colour(kLightBlue),
    at(30, 2),
    kept_line("VKL TIPUR v1.0"),
    at(32, 3),
    colour(kWhite),
    kept_line("Main Menu"),
    colour(kLightGrey),
    at(3, 5),
    line("Zadajte cislo Vasej volby:"),
    end_line(),
    kept_line("1 - New Game"),
    kept_line("2 - Options"),
    kept_line("3 - Credits"),
    kept_line("4 - Quit"),
    prompt("Vasa volba je ", kTypedNumber),
    colour(kLightRed),
};

// The choice is read after the last step.
inline constexpr Step kGameStyleMenu[] = {
    clear_screen(),
    colour(kLightBlue),
    at(30, 2),
    kept_line("VKL TIPUR v1.0"),
    colour(kWhite),
    at(30, 3),
    kept_line("New Game Style"),
    at(3, 5),
    colour(kLightGrey),
    line("Zadajte cislo Vasej volby:"),
    end_line(),
    kept_line("1 - Singleplayer Game"),
    kept_line("2 - Multiplayer Game"),
    kept_line("3 - Training Mode"),
    kept_line("4 - Back to Main Menu"),
    prompt("Vasa volba je ", kTypedNumber),
    colour(kLightRed),
};

// One line, whatever it holds, is read and discarded after the last step.
inline constexpr Step kCredits[] = {
    clear_screen(),
    at(30, 3),
    colour(kLightBlue),
    kept_line("VKL TIPUR v1.0"),
    at(4, 5),
    colour(kWhite),
    kept_text("Programmed by: "),
    colour(kLightGrey),
    kept_line("Vorkell"),
    end_line(),
    line("No a to je vsetko. Druha verzia by mala vyjst pomerne rychlo,"),
    line("a budu tam nove funkcie ako multiplayer pre styroch hracov, "),
    line("alebo Champions Mode..."),
    end_line(),
    prompt_line("Stlac ENTER pre pokracovanie..."),
};

// Below the main menu, on the choice 4.
inline constexpr Step kClosingLine[] = {
    colour(kWhite),
    line("(c) Vorkell. Dakujem za hru!"),
};

// ---------------------------------------------------------------- the options screen

// The settings' table: its columns start at 3, 30 and 40. The code is read after the last step.
inline constexpr Step kOptionsScreen[] = {
    clear_screen(),
    colour(kLightBlue),
    at(35, 2),
    kept_line("VKL TIPUR v1.0"),
    at(39, 3),
    colour(kWhite),
    kept_line("Options"),
    at(3, 5),
    colour(kLightGrey),
    line("Mozete zmenit tieto nastavenia:"),
    at(3, 7),
    line("MENO FUNKCIE"),
    at(30, 7),
    line("KOD"),
    at(40, 7),
    line("STAV"),
    at(3, 8),
    line("Najvacsie mozne cislo"),
    at(30, 8),
    kept_line("NMC"),
    at(40, 8),
    value(Shown::MaxNumber),
    end_line(),
    at(3, 9),
    line("Meno prveho hraca"),
    at(30, 9),
    kept_line("NA1"),
    at(40, 9),
    value_line(Shown::Player1Name),
    at(3, 10),
    text("Meno druheho hraca"),
    at(30, 10),
    kept_text("NA2"),
    at(40, 10),
    value_line(Shown::Player2Name),
    at(2, 13),
    line("Priklad: Chceme zmenit meno druheho hraca:"),
    at(11, 15),
    line("Zadame kod: NA2"),
    at(11, 16),
    line("Zadajte nove meno a meno je zmenene."),
    at(3, 18),
    prompt("Zadajte zmenu volby, ak nechcete, napiste 0: ", kTypedCode),
    colour(kLightRed),
};

// The change dialogue of a code: on a cleared screen its prompt, the new value
// read into `field`, a blank row and its success line.
struct ChangeDialogue {
    std::string_view code;
    Shown field;
    Step prompt;
    Step success;
};

inline constexpr ChangeDialogue kChangeDialogues[] = {
    {"NMC", Shown::MaxNumber, prompt("Napiste nove najvacsie mozne hadane cislo: ", kTypedNumber),
     line("Cislo bolo uspesne zmenene.")},
    {"NA1", Shown::Player1Name, prompt("Zadajte nove meno prveho hraca: ", kName + 1),
     line("Meno bolo uspesne zmenene.")},
    {"NA2", Shown::Player2Name, prompt("Zadajte nove meno druheho hraca: ", kName + 1),
     line("Meno bolo uspesne zmenene.")},
};

// ---------------------------------------------------------------- the games

// The title of a game, in row 2 from column 35, and two blank rows.
inline constexpr Step kGameHeader[] = {
    at(35, 2), colour(kLightBlue), kept_line("VKL TIPUR v1.0"), end_line(), end_line(),
};

// One game of each mode; the mode plays them until the replay answer "n".
inline constexpr Step kAgainstComputer[] = {
    clear_screen(),
    reseed_from_clock(),
    write_game_header(),
    read_player_guess(Shown::Player1Name, "Zadaj svoj tip: "),
    end_line(),
    colour(kLightGrey),
    line("POCITAC:"),
    text("Zadaj Tvoj tip: "),
    pause_minute(),
    pause_minute(),
    colour(kYellow),
    // The computer's guess is drawn first, the secret number second.
    random_below_max_number(Shown::OtherGuess),
    random_below_max_number(Shown::Secret),
    value(Shown::OtherGuess),
    end_line(),
    colour(kLightGrey),
    end_line(),
    line("Cakajte..."),
    play_waiting_signal(),
    end_line(),
    verdict(Judged::AgainstComputer),
    ask_play_again("Chcete este raz? a/n: "),
};

inline constexpr Step kTwoPlayers[] = {
    clear_screen(),
    reseed_from_clock(),
    write_game_header(),
    read_player_guess(Shown::Player1Name, "Zadaj svoj tip: "),
    end_line(),
    read_player_guess(Shown::Player2Name, "Zadaj Tvoj tip: "),
    random_below_max_number(Shown::Secret),
    colour(kLightGrey),
    end_line(),
    line("Cakajte..."),
    play_waiting_signal(),
    end_line(),
    verdict(Judged::AgainstSecondPlayer),
    ask_play_again("Chcete este raz? a/n: "),
};

inline constexpr Step kTraining[] = {
    clear_screen(),
    reseed_from_clock(),
    write_game_header(),
    read_player_guess(Shown::Player1Name, "Zadaj Tvoj tip: "),
    end_line(),
    colour(kLightGrey),
    line("Cakajte..."),
    play_waiting_signal(),
    // Drawn only after the signal, as the first draw after the reseed.
    random_below_max_number(Shown::Secret),
    verdict(Judged::HitOrMiss),
    ask_play_again("Chcete to este raz skusit? a/n: "),
};

// The verdicts, in the light grey in force; each names the secret number but a hit.
inline constexpr Step kFirstPlayerWins[] = {
    text("Vyhral "),
    value(Shown::Player1Name),
    line("! Gratulujem!!!"),
    text("Hadane cislo bolo "),
    value(Shown::Secret),
    full_stop(),
    end_line(),
};
inline constexpr Step kSecondPlayerWins[] = {
    text("Vyhral "),
    value(Shown::Player2Name),
    line("! Gratulujem!!!"),
    text("Hadane cislo bolo "),
    value(Shown::Secret),
    full_stop(),
    end_line(),
};
inline constexpr Step kComputerWins[] = {
    line("Vyhral pocitac! Je mi luto."),
    text("Hadane cislo bolo "),
    value(Shown::Secret),
    full_stop(),
    end_line(),
};
// clang-format off
inline constexpr Step kTie[] = {
    line("Je to remiza."),
    text("Cislo bolo "),
    value(Shown::Secret),
    full_stop(),
    end_line(),
};
// clang-format on
inline constexpr Step kHit[] = {
    line("Cislo ste uhadli!"),
};
inline constexpr Step kMiss[] = {
    line("Cislo ste neuhadli."),
    text("Bolo to cislo "),
    value(Shown::Secret),
    end_line(),
};

}  // namespace screens

// ---------------------------------------------------------------- the rows of the tables

// Every screen's table.
inline constexpr std::span<const Step> kScreens[] = {
    screens::kSplash,
    screens::kMainMenu,
    screens::kGameStyleMenu,
    screens::kCredits,
    screens::kClosingLine,
    screens::kOptionsScreen,
    screens::kGameHeader,
    screens::kAgainstComputer,
    screens::kTwoPlayers,
    screens::kTraining,
    screens::kFirstPlayerWins,
    screens::kSecondPlayerWins,
    screens::kComputerWins,
    screens::kTie,
    screens::kHit,
    screens::kMiss,
};

// The columns a step's value or character fills.
constexpr std::uint8_t width_of(const Step& step) {
    if (step.kind == StepKind::Char) return 1;
    return step.shown == Shown::Player1Name || step.shown == Shown::Player2Name ? kName : kNumber;
}

// Calls `found` with each row of `steps` that holds a text a catalogue may
// translate. A row starts where a step places the cursor or below a line end;
// it ends one blank before the next text placed on the same screen row, else
// at the screen's last column. A kept text and a value count into its reserve.
template <class Found>
constexpr void for_each_text_row(std::span<const Step> steps, Found found) {
    TextRow row{1, 80, 0, {}};
    int texts = 0;
    std::uint8_t screen_row = 1;  // 0: not known
    bool ended = false;           // a line end has followed the row
    const auto close = [&](std::uint8_t last_column) {
        if (texts > 0) {
            row.last_column = last_column;
            found(row);
        }
        row = TextRow{1, 80, 0, {}};
        texts = 0;
        ended = false;
    };
    const auto below = [&] {
        close(80);
        if (screen_row != 0) ++screen_row;
    };
    const auto alone = [&](const Step& step, std::uint8_t reserve) {
        close(80);
        found(TextRow{1, 80, reserve, {step.text.source()}});
        screen_row = 0;
    };
    for (const Step& step : steps) {
        switch (step.kind) {
            case StepKind::ClearScreen:
                close(80);
                screen_row = 1;
                break;
            case StepKind::At:
                close(step.row == screen_row && step.column > row.first_column + 1 ? step.column - 2 : 80);
                row.first_column = step.column;
                screen_row = step.row;
                break;
            case StepKind::Text:
            case StepKind::Line:
                if (ended) below();
                if (step.kept) {
                    row.reserve += static_cast<std::uint8_t>(step.text.source().size());
                } else {
                    if (texts == 2) throw "a row holds at most two texts";
                    row.texts[texts++] = step.text.source();
                }
                row.reserve += step.reserve;
                ended = step.kind == StepKind::Line;
                break;
            case StepKind::Value:
            case StepKind::ValueLine:
            case StepKind::Char:
                if (ended) below();
                row.reserve += width_of(step);
                ended = step.kind == StepKind::ValueLine;
                break;
            case StepKind::EndLine:
                if (ended) below();
                ended = true;
                break;
            case StepKind::Header:
                close(80);
                screen_row = 0;
                break;
            case StepKind::Guess:
                alone(step, kTypedNumber);
                break;
            case StepKind::Replay:
                alone(step, kTypedAnswer);
                break;
            default:
                break;  // no text and no move
        }
    }
    close(80);
}

// Calls `found` with each row of every screen's table and of the change dialogues.
template <class Found>
constexpr void for_each_screen_row(Found found) {
    for (const std::span<const Step> screen : kScreens) for_each_text_row(screen, found);
    for (const screens::ChangeDialogue& dialogue : screens::kChangeDialogues) {
        for_each_text_row({&dialogue.prompt, 1}, found);
        for_each_text_row({&dialogue.success, 1}, found);
    }
}

constexpr std::size_t count_screen_rows() {
    std::size_t count = 0;
    for_each_screen_row([&](const TextRow&) { ++count; });
    return count;
}

// Every row that holds one of the game's texts, screen by screen (the titles,
// the menus' English items and the codes, which no catalogue translates, are
// left out).
inline constexpr auto kTextRows = [] {
    std::array<TextRow, count_screen_rows()> rows{};
    std::size_t next = 0;
    for_each_screen_row([&](const TextRow& row) { rows[next++] = row; });
    return rows;
}();

// Calls `found` with every step of the screens' tables and of the change
// dialogues that asks a question the game then waits at (a prompt, or the
// line above a wait for Enter), in the order of the tables.
template <class Found>
constexpr void for_each_prompt(Found found) {
    const auto asks = [&](const Step& step) {
        if (step.asks || step.kind == StepKind::Guess || step.kind == StepKind::Replay) found(step);
    };
    for (const std::span<const Step> screen : kScreens) {
        for (const Step& step : screen) asks(step);
    }
    for (const screens::ChangeDialogue& dialogue : screens::kChangeDialogues) asks(dialogue.prompt);
}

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

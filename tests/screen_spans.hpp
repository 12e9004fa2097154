// What each screen is expected to show, the one source of it for every test
// in every language: the texts of one language (Words: the game's own
// Slovak, and po/en.po's English), and each screen as spans of text in their
// colours made from them, for both screen checks (the in-memory grid and the
// terminal emulator) and for the transcript's lines (transcript_test.cpp
// reads them row by row).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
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
    bool kept = false;  // a text the screens keep the same in every language (English)
};

// `span` as a kept text.
inline Span kept(Span span) {
    span.kept = true;
    return span;
}

// `base` with `more` added.
inline std::vector<Span> with(std::vector<Span> base, const std::vector<Span>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// The texts of the screens in one language: the Slovak ones are the game's
// own, the English ones po/en.po's, in this one table; each as the screen
// shows it (a trailing blank included).
struct Words {
    const char* language;  // a catalogue's code, or "sk"
    std::string choose, choice;
    std::string your_guess, computer, their_guess, wait, winner, congratulations, secret_was, draw,
        number_was, computer_won, again;
    std::string guessed, not_guessed, it_was, try_again;
    std::string can_change, setting, code, value, largest, first_name, second_name, example, type_code,
        type_new_name, change_or_0, new_largest, number_changed, new_first_name, new_second_name,
        name_changed;
    std::string credits1, credits2, credits3, press_enter, closing;
};

inline const Words kSlovak = {
    "sk",
    "Zadajte cislo Vasej volby:",
    "Vasa volba je ",
    "Zadaj svoj tip: ",
    "POCITAC:",
    "Zadaj Tvoj tip: ",
    "Cakajte...",
    "Vyhral ",
    "! Gratulujem!!!",
    "Hadane cislo bolo ",
    "Je to remiza.",
    "Cislo bolo ",
    "Vyhral pocitac! Je mi luto.",
    "Chcete este raz? a/n: ",
    "Cislo ste uhadli!",
    "Cislo ste neuhadli.",
    "Bolo to cislo ",
    "Chcete to este raz skusit? a/n: ",
    "Mozete zmenit tieto nastavenia:",
    "MENO FUNKCIE",
    "KOD",
    "STAV",
    "Najvacsie mozne cislo",
    "Meno prveho hraca",
    "Meno druheho hraca",
    "Priklad: Chceme zmenit meno druheho hraca:",
    "Zadame kod: NA2",
    "Zadajte nove meno a meno je zmenene.",
    "Zadajte zmenu volby, ak nechcete, napiste 0: ",
    "Napiste nove najvacsie mozne hadane cislo: ",
    "Cislo bolo uspesne zmenene.",
    "Zadajte nove meno prveho hraca: ",
    "Zadajte nove meno druheho hraca: ",
    "Meno bolo uspesne zmenene.",
    "No a to je vsetko. Druha verzia by mala vyjst pomerne rychlo,",
    "a budu tam nove funkcie ako multiplayer pre styroch hracov, ",
    "alebo Champions Mode...",
    "Stlac ENTER pre pokracovanie...",
    "(c) Vorkell. Dakujem za hru!",
};

// The English texts (po/en.po): the one place to change when they change.
inline const Words kEnglish = {
    "en",
    "Type the number of your choice:",
    "Your choice? ",
    "Type your guess: ",
    "COMPUTER:",
    "Type your guess: ",
    "Please wait...",
    "The winner is ",
    "! Congratulations!!!",
    "The secret number was ",
    "It's a tie.",
    "The secret number was ",
    "The computer wins! Better luck next time.",
    "Play again? y/n: ",
    "You guessed it!",
    "You missed.",
    "The secret number was ",
    "Try again? y/n: ",
    "You can change these settings:",
    "SETTING",
    "CODE",
    "VALUE",
    "Largest number",
    "First player's name",
    "Second player's name",
    "Example: to change the second player's name:",
    "Type the code: NA2",
    "Type the new name, and it is changed.",
    "Type the code of a setting, or 0 to go back: ",
    "Type the new largest number: ",
    "The number has been changed.",
    "Type the first player's new name: ",
    "Type the second player's new name: ",
    "The name has been changed.",
    "Well, that's all. The second version should come out fairly soon,",
    "with new features such as a multiplayer game for four players, ",
    "or a Champions Mode...",
    "Press ENTER to continue...",
    "(c) Vorkell. Thank you for playing!",
};

inline const Words* const kLanguages[] = {&kSlovak, &kEnglish};

// The column right behind `text` written from column 1: where what follows it starts.
inline int behind(const std::string& text) { return static_cast<int>(text.size()) + 1; }

// ---------------------------------------------------------------- the shell's screens

// The splash, alone on the screen for three minutes.
inline const std::vector<Span> kSplash = {kept({1, 1, "Vorkell Presents", kRed})};
// Where the cursor stands below it.
inline constexpr std::pair<int, int> kSplashCursor{1, 2};

// The main menu as it waits for the choice (typed behind w.choice, in row 11).
inline std::vector<Span> main_menu(const Words& w) {
    return {
        kept({30, 2, "VKL TIPUR v1.0", kLightBlue}),
        kept({32, 3, "Main Menu", kWhite}),
        {3, 5, w.choose, kLightGrey},
        kept({1, 7, "1 - New Game", kLightGrey}),
        kept({1, 8, "2 - Options", kLightGrey}),
        kept({1, 9, "3 - Credits", kLightGrey}),
        kept({1, 10, "4 - Quit", kLightGrey}),
        {1, 11, w.choice, kLightGrey},
    };
}

// The main menu in Slovak and in English, as many tests come back to them.
inline const std::vector<Span> kMainMenu = main_menu(kSlovak);
inline const std::vector<Span> kEnglishMainMenu = main_menu(kEnglish);

// The main menu with `typed` behind its prompt and the closing line below it.
inline std::vector<Span> quit_screen(const Words& w, const std::string& typed, int closing_row = 12) {
    return with(main_menu(w),
                {{behind(w.choice), 11, typed, kLightRed}, {1, closing_row, w.closing, kWhite}});
}

// The "New Game Style" menu as it waits for the choice.
inline std::vector<Span> game_style_menu(const Words& w) {
    return {
        kept({30, 2, "VKL TIPUR v1.0", kLightBlue}),
        kept({30, 3, "New Game Style", kWhite}),
        {3, 5, w.choose, kLightGrey},
        kept({1, 7, "1 - Singleplayer Game", kLightGrey}),
        kept({1, 8, "2 - Multiplayer Game", kLightGrey}),
        kept({1, 9, "3 - Training Mode", kLightGrey}),
        kept({1, 10, "4 - Back to Main Menu", kLightGrey}),
        {1, 11, w.choice, kLightGrey},
    };
}

inline const std::vector<Span> kGameStyleMenu = game_style_menu(kSlovak);

// The credits as they wait for Enter (the cursor at column 1 of row 12).
inline std::vector<Span> credits(const Words& w) {
    return {
        kept({30, 3, "VKL TIPUR v1.0", kLightBlue}),
        kept({4, 5, "Programmed by: ", kWhite}),
        kept({19, 5, "Vorkell", kLightGrey}),
        {1, 7, w.credits1, kLightGrey},
        {1, 8, w.credits2, kLightGrey},
        {1, 9, w.credits3, kLightGrey},
        {1, 11, w.press_enter, kLightGrey},
    };
}

// ---------------------------------------------------------------- the options screen

// The options screen with its settings (an empty name: none shown) as it
// waits for a code (typed behind w.change_or_0, in row 18).
inline std::vector<Span> options_screen(const Words& w, const std::string& largest, const std::string& name1,
                                        const std::string& name2) {
    std::vector<Span> spans = {
        kept({35, 2, "VKL TIPUR v1.0", kLightBlue}),
        kept({39, 3, "Options", kWhite}),
        {3, 5, w.can_change, kLightGrey},
        {3, 7, w.setting, kLightGrey},
        {30, 7, w.code, kLightGrey},
        {40, 7, w.value, kLightGrey},
        {3, 8, w.largest, kLightGrey},
        kept({30, 8, "NMC", kLightGrey}),
        {40, 8, largest, kLightGrey},
        {3, 9, w.first_name, kLightGrey},
        kept({30, 9, "NA1", kLightGrey}),
        {40, 9, name1, kLightGrey},
        {3, 10, w.second_name, kLightGrey},
        kept({30, 10, "NA2", kLightGrey}),
        {40, 10, name2, kLightGrey},
        {2, 13, w.example, kLightGrey},
        {11, 15, w.type_code, kLightGrey},
        {11, 16, w.type_new_name, kLightGrey},
        {3, 18, w.change_or_0, kLightGrey},
    };
    std::erase_if(spans, [](const Span& span) { return span.text.empty(); });
    return spans;
}

// A change dialogue of the options screen: its code, its prompt and success line.
struct Dialogue {
    std::string code, prompt, success;
};

inline std::array<Dialogue, 3> dialogues(const Words& w) {
    return {{{"NMC", w.new_largest, w.number_changed},
             {"NA1", w.new_first_name, w.name_changed},
             {"NA2", w.new_second_name, w.name_changed}}};
}

// A dialogue with `value` typed, and its success line once it is written.
inline std::vector<Span> dialogue_screen(const Dialogue& d, const std::string& value, bool done) {
    std::vector<Span> spans = {{1, 1, d.prompt + value, kLightGrey}};
    if (done) spans.push_back({1, 3, d.success, kLightGrey});
    return spans;
}

// ---------------------------------------------------------------- the games

// A game's title, alone in row 2.
inline std::vector<Span> game_header() { return {kept({35, 2, "VKL TIPUR v1.0", kLightBlue})}; }

// A player's name line in `row` and its prompt below, the guess typed in yellow.
inline std::vector<Span> guess_rows(int row, const std::string& name_line, const std::string& prompt,
                                    const std::string& guess) {
    std::vector<Span> spans = {{1, row, name_line, kLightGrey}, {1, row + 1, prompt, kLightGrey}};
    if (!guess.empty()) spans.push_back({behind(prompt), row + 1, guess, kYellow});
    return spans;
}

// The two rows of a closest-guess verdict.
using VerdictRows = std::array<std::string, 2>;
inline VerdictRows player_wins(const Words& w, const std::string& name, int secret) {
    return {w.winner + name + w.congratulations, w.secret_was + std::to_string(secret) + "."};
}
inline VerdictRows computer_wins(const Words& w, int secret) {
    return {w.computer_won, w.secret_was + std::to_string(secret) + "."};
}
inline VerdictRows tie(const Words& w, int secret) {
    return {w.draw, w.number_was + std::to_string(secret) + "."};
}

// A closest-guess game at its replay question, `answer` typed: the first
// player's guess, the other's (the computer's, or the second player's) under
// `other_line` ("POCITAC:" or a name), the wait, the verdict.
inline std::vector<Span> closest_guess_game(const Words& w, const std::string& name1,
                                            const std::string& guess1, const std::string& other_line,
                                            const std::string& guess2, const VerdictRows& verdict,
                                            const std::string& answer) {
    return with(game_header(), with(with(guess_rows(5, name1 + ":", w.your_guess, guess1),
                                         guess_rows(8, other_line, w.their_guess, guess2)),
                                    {{1, 11, w.wait, kLightGrey},
                                     {1, 13, verdict[0], kLightGrey},
                                     {1, 14, verdict[1], kLightGrey},
                                     {1, 16, w.again + answer, kLightGrey}}));
}

// A training game at its replay question, `answer` typed: the guess, the
// wait, and a hit, or a miss that names `missed_secret`.
inline std::vector<Span> training_game(const Words& w, const std::string& name, const std::string& guess,
                                       std::optional<int> missed_secret, const std::string& answer) {
    std::vector<Span> spans = with(with(game_header(), guess_rows(5, name + ":", w.their_guess, guess)),
                                   {{1, 8, w.wait, kLightGrey}});
    if (!missed_secret)
        return with(spans, {{1, 9, w.guessed, kLightGrey}, {1, 11, w.try_again + answer, kLightGrey}});
    return with(spans, {{1, 9, w.not_guessed, kLightGrey},
                        {1, 10, w.it_was + std::to_string(*missed_secret), kLightGrey},
                        {1, 12, w.try_again + answer, kLightGrey}});
}

}  // namespace tipur::test_support

// The translations and quick play on the in-memory platform: every screen in
// English against its rows and colours, the layout rule that places what
// follows a translated text, the catalogues' checks, and every wait of quick
// play on the virtual clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogues/catalogues.hpp"
#include "fake_platform.hpp"
#include "games/games.hpp"
#include "options/options.hpp"
#include "program/text_rows.hpp"
#include "shell/screens.hpp"

namespace tipur::test_support {
namespace {

// A missing catalogue throws, which gtest reports as a failure of the running test, so the callers
// can use the result without a null check.
const console::Catalogue& english() {
    const console::Catalogue* catalogue = catalogues::find("en");
    if (catalogue == nullptr) throw std::runtime_error("no English catalogue built in");
    return *catalogue;
}

// A harness whose console shows the game in English.
struct EnglishHarness : Harness {
    // The option holds an address, not a copy, so it must point at something that outlives the
    // harness. Tests below also set options on a finished Harness, which works as long as it
    // happens before the run.
    EnglishHarness() { options.catalogue = &english(); }
};

// Queues all input before the program starts. The instants are on the virtual clock, and "\r" ends
// a typed line. When the queue runs dry while the program still wants input, the run ends as
// Outcome::Waiting instead of blocking, and the screen stays as it was for the checks.
Outcome play(Harness& h, void (*body)(Program&), const std::vector<std::pair<Instant, std::string>>& lines) {
    for (const auto& [at, text] : lines) h.platform.type_at(at, text);
    return h.run(body);
}

void whole_program(Program& p) { shell::run_program(p); }

// The "4" is typed at 0 s, long before the menu shows up, and stays queued until the splash is
// over. It then picks the way out of the main menu, which gives exit code 0.
TEST(EnglishScreens, SplashMainMenuAndClosingLine) {
    EnglishHarness h;
    // The splash is gone by the time the run ends, so it has to be checked from inside the sleeps
    // that hold it on the screen.
    h.platform.on_sleep = [&](Instant) { expect_screen(h.console().grid(), kSplash); };
    EXPECT_EQ(play(h, whole_program, {{0s, "4\r"}}).exit_code, 0);
    // The recorded values are the deadlines of the sleeps, not their lengths: three pauses of 60 s
    // in a row end at 60, 120 and 180 s.
    EXPECT_EQ(h.platform.sleeps, (std::vector<Instant>{60s, 120s, 180s})) << "without --quick, full length";
    expect_screen(h.console().grid(), quit_screen(kEnglish, "4"));
}

// "x" is typed where the menu reads a number, and the run ends with code 106. Comparing the two
// messages with each other covers the whole line; the prefix check then pins its wording.
TEST(EnglishScreens, TheFailureLineStaysAsItIs) {
    // "Runtime error" names the failure with its exit code, in every language.
    EnglishHarness english_run;
    // No catalogue is set here, so the texts stay in their Slovak source form.
    Harness slovak_run;
    const Outcome english_outcome = play(english_run, whole_program, {{0s, "x\r"}});
    const Outcome slovak_outcome = play(slovak_run, whole_program, {{0s, "x\r"}});
    EXPECT_EQ(english_outcome.exit_code, 106);
    EXPECT_EQ(english_outcome.message, slovak_outcome.message);
    EXPECT_TRUE(english_outcome.message.starts_with("Runtime error 106 at 0000:")) << english_outcome.message;
}

// Nothing is typed, so the run stops at the first read with the menu complete. Cursor pairs are
// column, then row, both counted from 1. The Slovak prompt "Vasa volba je " has 14 characters and
// would leave the cursor in column 15; column 14 shows that the shorter English text was measured.
TEST(EnglishScreens, MainMenuWaitsBehindItsPrompt) {
    EnglishHarness h;
    EXPECT_EQ(h.run([](Program& p) { shell::run_main_menu(p); }).kind, Outcome::Waiting);
    expect_screen(h.console().grid(), kEnglishMainMenu);
    EXPECT_EQ(h.cursor(), (std::pair{14, 11})) << "the choice is typed behind the English prompt";
    EXPECT_EQ(h.console().grid().current_attribute(), 0x0C);
}

TEST(EnglishScreens, GameStyleMenu) {
    EnglishHarness h;
    EXPECT_EQ(h.run([](Program& p) { shell::run_game_style_menu(p); }).kind, Outcome::Waiting);
    expect_screen(h.console().grid(), game_style_menu(kEnglish));
    EXPECT_EQ(h.cursor(), (std::pair{14, 11}));
}

TEST(EnglishScreens, Credits) {
    EnglishHarness h;
    EXPECT_EQ(h.run([](Program& p) { shell::show_credits(p); }).kind, Outcome::Waiting);
    expect_screen(h.console().grid(), credits(kEnglish));
    EXPECT_EQ(h.cursor(), (std::pair{1, 12}));
}

// The values are matched to the dialogues by position, so their order must follow
// dialogues(kEnglish): the largest number first, then the two names. The middle value equals the
// default name, which is why the table afterwards differs from the first one for NMC and NA2
// alone.
TEST(EnglishScreens, OptionsScreenAndItsDialogues) {
    EnglishHarness h;
    EXPECT_EQ(h.run([](Program& p) { options::run_options_screen(p); }).kind, Outcome::Waiting);
    expect_screen(h.console().grid(), options_screen(kEnglish, "100", "Vorkell", "Vorkell"));
    EXPECT_EQ(h.cursor(), (std::pair{48, 18}));

    // Each dialogue as it waits for the value, then with its success line.
    const std::string values[] = {"50", "Vorkell", "Jana"};
    for (std::size_t i = 0; i < dialogues(kEnglish).size(); ++i) {
        const Dialogue d = dialogues(kEnglish)[i];
        const std::string& value = values[i];
        SCOPED_TRACE(d.code);
        // Typing the code without a value makes the run stop inside the dialogue, with the cursor
        // right behind its prompt on row 1.
        EnglishHarness waiting;
        play(waiting, options::run_options_screen, {{0s, d.code + "\r"}});
        expect_screen(waiting.console().grid(), dialogue_screen(d, "", false));
        EXPECT_EQ(waiting.cursor(), (std::pair{behind(d.prompt), 1}));

        EnglishHarness done;
        // Set by the hook below. Without it a success line that never appeared would skip the
        // screen comparison and the test would still pass.
        bool succeeded = false;
        // The success line is soon replaced by the options table, so it is caught during the run:
        // at a break check where row 3 holds the line, the whole dialogue screen is compared.
        done.platform.on_break_check = [&] {
            if (done.row(3) != d.success) return;
            succeeded = true;
            expect_screen(done.console().grid(), dialogue_screen(d, value, true));
        };
        play(done, options::run_options_screen, {{0s, d.code + "\r" + value + "\r"}});
        ASSERT_TRUE(succeeded) << "the success line was never written";
        // The hook refers to succeeded, which is declared after the harness and so destroyed
        // before it. Removing the hook ends that reference while the variable is still alive.
        done.platform.on_break_check = nullptr;
        expect_screen(done.console().grid(), options_screen(kEnglish, d.code == "NMC" ? "50" : "100",
                                                            "Vorkell", d.code == "NA2" ? "Jana" : "Vorkell"));
    }
}

TEST(EnglishScreens, TrainingHitAndMiss) {
    // From the game's reseed at 12:34:56.78 the secret number below 100 is 15.
    struct Case {
        std::string guess;
        // Empty for a hit. After a miss it holds the secret number that the expected screen
        // reveals.
        std::optional<int> missed_secret;
    };
    const Case cases[] = {{"15", std::nullopt}, {"7", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guess);
        EnglishHarness h;
        h.program().settings.player1_name = "Jana";
        EXPECT_EQ(play(h, games::play_training, {{0s, c.guess + "\r"}, {400s, "n\r"}}).kind,
                  Outcome::Returned);
        expect_screen(h.console().grid(), training_game(kEnglish, "Jana", c.guess, c.missed_secret, "n"));
    }
}

TEST(EnglishScreens, AgainstTheComputer) {
    // The computer guesses 15; the secret number is 67.
    struct Case {
        std::string guess;
        VerdictRows verdict;
    };
    // The smaller distance to 67 wins, and the computer's 15 is 52 away. A guess of 67 is 0 away
    // and wins, 15 is also 52 away and ties, and 0 is 67 away and loses.
    const Case cases[] = {
        {"67", player_wins(kEnglish, "Vorkell", 67)},
        {"15", tie(kEnglish, 67)},
        {"0", computer_wins(kEnglish, 67)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guess);
        EnglishHarness h;
        // At full length the computer's two pauses take 60 s each and the signal 42 times 5 s, 330
        // s in all, so an answer typed at 500 s arrives when the replay question is already
        // waiting.
        EXPECT_EQ(play(h, games::play_against_computer, {{0s, c.guess + "\r"}, {500s, "n\r"}}).kind,
                  Outcome::Returned);
        expect_screen(h.console().grid(), closest_guess_game(kEnglish, "Vorkell", c.guess, kEnglish.computer,
                                                             "15", c.verdict, "n"));
    }
}

TEST(EnglishScreens, TwoPlayers) {
    // The secret number is 15: 20 against 9 is the second player's win, 10 against 20 a tie.
    struct Case {
        std::string first, second;
        VerdictRows verdict;
    };
    // Distances to 15: 9 is 6 away and 20 is 5 away, so Peter wins; 10 and 20 are both 5 away, on
    // opposite sides, which makes a tie.
    const Case cases[] = {
        {"9", "20", player_wins(kEnglish, "Peter", 15)},
        {"10", "20", tie(kEnglish, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " " + c.second);
        EnglishHarness h;
        h.program().settings.player2_name = "Peter";
        EXPECT_EQ(
            play(h, games::play_two_players, {{0s, c.first + "\r" + c.second + "\r"}, {300s, "n\r"}}).kind,
            Outcome::Returned);
        // The second label is handed over complete with its colon, unlike the first player's name,
        // because the same argument takes the computer's translated label in the game against the
        // computer.
        expect_screen(h.console().grid(),
                      closest_guess_game(kEnglish, "Vorkell", c.first, "Peter:", c.second, c.verdict, "n"));
    }
}

TEST(EnglishScreens, OnlyAnExactNEndsTheSeries) {
    // "y", "N", "no", " n", "n " and an empty line each play again, as in Slovak.
    EnglishHarness h;
    // The guess of the first game. The loop adds six answers, each followed by the guess for the
    // game it starts, and the last "n" closes the seventh game.
    std::string typed = "1\r";
    for (const char* answer : {"y", "N", "no", " n", "n ", ""}) typed += std::string(answer) + "\r1\r";
    typed += "n\r";
    EXPECT_EQ(play(h, games::play_training, {{0s, typed}}).kind, Outcome::Returned);
    // One signal records 63 tone changes: 21 repetitions of on, change of pitch and off. If one of
    // the six answers ended the series early, the total would fall short of 441.
    EXPECT_EQ(h.platform.tones.size(), 7u * 63u) << "seven games, each with its signal";
}

// The layout rule: what follows a translated text (the cursor and the typed
// input, a name, a number) starts right behind it, whatever its length.
TEST(LayoutRule, WhatFollowsATextStartsBehindItsTranslation) {
    struct Case {
        std::string_view source;
        std::string translation;
        // A plain function pointer, so the lambdas assigned to it must not capture anything.
        void (*screen)(Program&);
        std::string typed;
        int row;
        std::string shown;  // the row as it stands afterwards
    };
    const auto main_menu = [](Program& p) { shell::run_main_menu(p); };
    const auto training = [](Program& p) { games::play_training(p); };
    const auto options_screen = [](Program& p) { options::run_options_screen(p); };
    // The limits matter most here. An empty translation puts the input in column 1, and 74
    // characters plus the five digits of 65535 fill 79 columns, leaving the last one for the
    // cursor. The training rows show 15 because 5 misses that secret. "NA1" is typed without
    // Enter, so the options table is still on the screen when the run stops; its prompt starts in
    // column 3, hence the two blanks.
    const Case cases[] = {
        {"Vasa volba je ", "", main_menu, "7\r", 11, "7"},
        {"Vasa volba je ", "? ", main_menu, "7\r", 11, "? 7"},
        {"Vasa volba je ", "Your choice is ", main_menu, "7\r", 11, "Your choice is 7"},
        {"Vasa volba je ", std::string(74, 'w'), main_menu, "65535\r", 11, std::string(74, 'w') + "65535"},
        {"Zadaj Tvoj tip: ", "?", training, "5\r", 6, "?5"},
        {"Zadaj Tvoj tip: ", "Your number, please: ", training, "5\r", 6, "Your number, please: 5"},
        {"Bolo to cislo ", "Secret: ", training, "5\r", 10, "Secret: 15"},
        {"Bolo to cislo ", "The number was ", training, "5\r", 10, "The number was 15"},
        {"Zadajte zmenu volby, ak nechcete, napiste 0: ", "Code: ", options_screen, "NA1", 18, "  Code: NA1"},
        {"Zadajte zmenu volby, ak nechcete, napiste 0: ", "C? ", options_screen, "NA1", 18, "  C? NA1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " as \"" + c.translation + "\"");
        const console::CatalogueEntry entries[] = {{c.source, c.translation}};
        // One entry is enough, since a text without an entry is shown as its source. The catalogue
        // is declared before the harness that points to it, so it is destroyed after it.
        const console::Catalogue catalogue{"xx", entries};
        Harness h;
        h.options.catalogue = &catalogue;
        play(h, c.screen, {{0s, c.typed}});
        EXPECT_EQ(h.row(c.row), c.shown);
    }
    // A name stands behind the translated words before it, and the words after it behind the name.
    const console::CatalogueEntry entries[] = {{"Vyhral ", "Winner: "}, {"! Gratulujem!!!", " (well done)"}};
    const console::Catalogue catalogue{"xx", entries};
    Harness h;
    h.options.catalogue = &catalogue;
    h.program().settings.player2_name = "Peter";
    // The secret is 15 again, so 20 beats 9 and the winner's row carries the second player's name.
    play(h, games::play_two_players, {{0s, "9\r20\r"}, {300s, "n\r"}});
    EXPECT_EQ(h.row(13), "Winner: Peter (well done)");
}

// The rows every translation must fit, checked against the Slovak texts
// themselves and against every catalogue built in.
TEST(Catalogues, EveryTranslatedRowFits) {
    // With no entries every text translates to itself, so this checks the Slovak texts against
    // their own rows.
    const console::Catalogue original{"sk", {}};
    for (const TextRow& row : kTextRows) {
        EXPECT_TRUE(row_fits(row, original)) << row.texts[0] << ": the original does not fit its own row";
    }
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(catalogues::all().empty());
    for (const console::Catalogue& catalogue : catalogues::all()) {
        SCOPED_TRACE(std::string(catalogue.language));
        for (const TextRow& row : kTextRows) {
            EXPECT_TRUE(row_fits(row, catalogue))
                << "\"" << catalogue.translate(row.texts[0]) << "\" (for \"" << row.texts[0]
                << "\") fills row to column " << last_filled_column(row, catalogue) << ", beyond "
                << int{row.last_column};
        }
        // Goes beyond the loop above: it also refuses a catalogue with a msgid that the game
        // doesn't use.
        EXPECT_TRUE(catalogue_keeps_layout(catalogue));
    }
}

TEST(Catalogues, EnglishTranslatesEveryTextOfTheGame) {
    for (const TextRow& row : kTextRows) {
        for (const std::string_view& text : row.texts) {
            // Unused places in a row's list of texts are empty and have nothing to translate.
            if (text.empty()) continue;
            // A text without an entry comes back unchanged, so equality counts as a missing
            // translation. An English text that happened to match its Slovak source would fail
            // here too.
            EXPECT_NE(english().translate(text), text) << "no English for \"" << text << "\"";
            // Bytes from 0x80 up fail whether char is signed or not: as negative values they miss
            // the lower bound, as positive ones the upper.
            for (const char c : english().translate(text))
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "not ASCII: " << text;
        }
    }
}

TEST(Catalogues, ATranslationThatDoesNotFitItsRowIsRefused) {
    struct Case {
        std::string_view source;
        std::string translation;
        bool fits;
    };
    // Each pair is the longest text that fits and one character more. After "Vasa volba je ", 74
    // characters, five digits and the cursor make exactly 80 columns. In the winner's row 58
    // characters and the 15 of "! Gratulujem!!!" leave 7 for the name. The options prompt starts
    // in column 3, so 74 characters end in column 76 and leave four columns for a three-letter
    // code and the cursor. "Cakajte..." reserves nothing and may fill all 80.
    const Case cases[] = {
        // A cell of the options table ends one blank before the next column.
        {"MENO FUNKCIE", std::string(26, 'x'), true},
        {"MENO FUNKCIE", std::string(27, 'x'), false},
        {"KOD", std::string(9, 'x'), true},
        {"KOD", std::string(10, 'x'), false},
        // A prompt keeps room for the typed number and the cursor.
        {"Vasa volba je ", std::string(74, 'x'), true},
        {"Vasa volba je ", std::string(75, 'x'), false},
        // Both halves of a winner's row, around the name.
        {"Vyhral ", std::string(58, 'x'), true},
        {"Vyhral ", std::string(59, 'x'), false},
        {"Zadajte zmenu volby, ak nechcete, napiste 0: ", std::string(74, 'x'), true},
        {"Zadajte zmenu volby, ak nechcete, napiste 0: ", std::string(75, 'x'), false},
        {"Cakajte...", std::string(80, 'x'), true},
        {"Cakajte...", std::string(81, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " with " + std::to_string(c.translation.size()) + " characters");
        // "Vyhral " shares its row with the name and "! Gratulujem!!!".
        const console::CatalogueEntry entries[] = {{c.source, c.translation}};
        const console::Catalogue catalogue{"xx", entries};
        EXPECT_EQ(catalogue_keeps_layout(catalogue), c.fits);
        // The two functions must agree: a row is reported exactly when the layout is refused. The
        // sources are real texts of the game, so length is the one possible reason here.
        EXPECT_EQ(first_overfilled_row(catalogue) == nullptr, c.fits);
    }
    // A msgid that is no text of the game is refused too.
    const console::CatalogueEntry stray[] = {{"Cakajte.", "Wait."}};
    // "Wait." is short enough for any row. The refusal comes from the source, which has one full
    // stop where the game's text has three; a msgid must match exactly.
    EXPECT_FALSE(catalogue_keeps_layout(console::Catalogue{"xx", stray}));
}

// The rows are found in the screens' own steps: a text's room follows where
// the steps place it and what they write beside it.
TEST(Catalogues, ATextsRoomFollowsWhereItsStepsPlaceIt) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<TextRow> rows;
    };
    // Expected rows are first column, last column, reserve and texts. In the first case the next
    // text starts in column 20 and column 19 stays blank, so the room ends at 18, however short
    // the text is. Kept texts are not translated: they give no row of their own, but beside a
    // translated text their length joins the reserve, as the three characters of "NA2" do in kName
    // + 3. Translated texts that follow each other on one row share a single entry.
    const Case cases[] = {
        {"a cell ends one blank before the next text on its row",
         {at(3, 7), line("MENO FUNKCIE"), at(20, 7), line("KOD")},
         {{3, 18, 0, {"MENO FUNKCIE"}}, {20, 80, 0, {"KOD"}}}},
        {"a text on another row keeps the whole row",
         {at(3, 7), line("MENO FUNKCIE"), at(20, 8), line("KOD")},
         {{3, 80, 0, {"MENO FUNKCIE"}}, {20, 80, 0, {"KOD"}}}},
        {"below a line end a text starts at column 1",
         {at(3, 5), line("MENO FUNKCIE"), end_line(), text("KOD", kTypedNumber)},
         {{3, 80, 0, {"MENO FUNKCIE"}}, {1, 80, kTypedNumber, {"KOD"}}}},
        {"a name and a kept text between two texts count into the reserve",
         {text("Vyhral "), value(Shown::Player2Name), kept_text("NA2"), line("! Gratulujem!!!")},
         {{1, 80, kName + 3, {"Vyhral ", "! Gratulujem!!!"}}}},
        {"a number and its full stop",
         {line("Je to remiza."), text("Cislo bolo "), value(Shown::Secret), full_stop(), end_line()},
         {{1, 80, 0, {"Je to remiza."}}, {1, 80, kNumber + 1, {"Cislo bolo "}}}},
        {"a prompt keeps room for the typed guess, a replay question for the answer",
         {read_player_guess(Shown::Player1Name, "Zadaj svoj tip: "),
          ask_play_again("Chcete este raz? a/n: ")},
         {{1, 80, kTypedNumber, {"Zadaj svoj tip: "}}, {1, 80, kTypedAnswer, {"Chcete este raz? a/n: "}}}},
        {"a kept text alone is no row", {at(30, 2), kept_line("VKL TIPUR v1.0")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TextRow> rows;
        for_each_text_row(c.steps, [&](const TextRow& row) { rows.push_back(row); });
        // Stops the test on a different count, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first_column, c.rows[i].first_column) << i;
            EXPECT_EQ(rows[i].last_column, c.rows[i].last_column) << i;
            EXPECT_EQ(rows[i].reserve, c.rows[i].reserve) << i;
            EXPECT_EQ(rows[i].texts, c.rows[i].texts) << i;
        }
    }
}

// Quick play: every pause a thirtieth as long, decided by the console's pauses alone.
struct QuickHarness : Harness {
    // The divisor is the one difference from a normal harness, so whatever runs faster in these
    // tests does so through the console's pauses.
    QuickHarness() { options.pause_divisor = console::kQuickPauseDivisor; }
};

TEST(QuickPlay, TheSplashTakesSixSeconds) {
    QuickHarness h;
    EXPECT_EQ(play(h, whole_program, {{0s, "4\r"}}).exit_code, 0);
    // Deadlines again: each 60 s pause shrinks to 2 s, so they fall at 2, 4 and 6 s.
    EXPECT_EQ(h.platform.sleeps, (std::vector<Instant>{2s, 4s, 6s}));
}

TEST(QuickPlay, TheComputerThinksFourSecondsAndTheSignalTakesSeven) {
    QuickHarness h;
    std::vector<Instant> thinking;
    // Sleeps before the first tone are the computer's thinking; later ones belong to the signal
    // and are left out. The deadline minus the current clock gives the length of a sleep.
    h.platform.on_sleep = [&](Instant deadline) {
        if (h.platform.tones.empty()) thinking.push_back(deadline - h.platform.clock);
    };
    EXPECT_EQ(play(h, games::play_against_computer, {{0s, "5\r"}, {60s, "n\r"}}).kind, Outcome::Returned);
    EXPECT_EQ(thinking, (std::vector<Instant>{2s, 2s}));
    ASSERT_EQ(h.platform.tones.size(), 63u);
    const Instant signal_start = h.platform.tones.front().first;
    EXPECT_EQ(signal_start, 4s);
    // Each tone lasts 5000 ms / 30 = 1/6 s, to the nearest nanosecond; an off and the
    // next on come at the same instant, so the signal has no gap.
    const Instant sixth = Instant(166'666'667);
    // The tones come in threes, so repetition i occupies entries 3i to 3i + 2, and entry 3i - 1 is
    // the off that ended the one before.
    for (std::size_t i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        const auto [on_at, on] = h.platform.tones[3 * i];
        const auto [repitch_at, repitch] = h.platform.tones[3 * i + 1];
        const auto [off_at, off] = h.platform.tones[3 * i + 2];
        EXPECT_EQ(on, 11931);
        EXPECT_EQ(repitch, 23863);
        EXPECT_EQ(off, 0);
        EXPECT_EQ(repitch_at - on_at, sixth);
        EXPECT_EQ(off_at - repitch_at, sixth);
        // The first repetition has no earlier off to compare with.
        if (i > 0) {
            EXPECT_EQ(on_at, h.platform.tones[3 * i - 1].first) << "a gap before the repetition";
        }
    }
    const Instant signal = h.platform.tones.back().first - signal_start;
    EXPECT_EQ(signal, 42 * sixth) << "seven seconds, 14 ns of rounding over 42 pauses";
}

TEST(QuickPlay, EveryPauseLengthIsAThirtieth) {
    const std::uint16_t lengths[] = {0, 1, 15, 30, 5000, 60000, 65535};
    for (const std::uint16_t n : lengths) {
        SCOPED_TRACE(n);
        Harness normal;
        QuickHarness quick;
        normal.console().pause_ms(n);
        quick.console().pause_ms(n);
        EXPECT_EQ(normal.platform.clock, std::chrono::milliseconds(n));
        // Adding 15, half the divisor, before the division rounds to the nearest nanosecond: 5000
        // ms gives 166,666,667 ns, where plain division would give 166,666,666. The product needs
        // 64 bits, as 65535 ms is over 65 billion ns.
        EXPECT_EQ(quick.platform.clock, Instant((std::int64_t{n} * 1'000'000 + 15) / 30));
    }
}

TEST(QuickPlay, KeysAndTheEscapeTimeoutRunAtTheirOwnSpeed) {
    // An Esc alone is a key after 50 ms on the monotonic clock, quick or not:
    // only the pauses are shortened.
    for (const std::uint16_t divisor : {std::uint16_t{1}, console::kQuickPauseDivisor}) {
        SCOPED_TRACE(divisor);
        Harness h;
        h.options.pause_divisor = divisor;
        h.platform.type("12\x1b");
        // The rest of the arrow key comes 40 ms after its ESC. If the 50 ms timeout were divided
        // by 30 as well, the ESC would be decided alone after less than 2 ms, and "[" and "A"
        // would reach the number being read. Reading 123 shows that they did not.
        h.platform.type_at(40ms, "[A3\r");  // within the timeout: an arrow key, ignored
        EXPECT_EQ(h.run([](Program& p) {
                       p.first_guess = static_cast<std::uint16_t>(p.console.read_number());
                   }).kind,
                  Outcome::Returned);
        EXPECT_EQ(h.program().first_guess, 123);
    }
}

// The whole run started as the command line asks: language, quick play, settings.
TEST(StartOptions, TheRunStartsWithTheLanguageQuickPlayAndSettingsAsked) {
    FakePlatform platform;
    // The first two numbers choose a game through the menus and 5 is the guess. The "n" and the
    // closing "4" come at 30 s, when the quick splash of 6 s and the signal of 7 s are over.
    platform.type("1\r3\r5\r");
    platform.type_at(30s, "n\r4\r");
    StartOptions start{.catalogue = &english(), .quick = true, .settings = {}};
    // The secret number is below this limit, so with 1 it can be nothing but 0. That makes the
    // guess of 5 a certain miss without relying on the random sequence.
    start.settings.max_number = 1;
    start.settings.player1_name = "Jana";
    // Stays -1 if the program returns without throwing ProcessExit, so a normal return is not
    // mistaken for exit code 0.
    int code = -1;
    try {
        shell::run_program(platform, start);
    } catch (const ProcessExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(platform.sleeps.front(), 2s) << "quick play";
    // The search runs over the whole output, so a text counts even if a later screen has replaced
    // it.
    EXPECT_NE(platform.output.find("Jana:"), std::string::npos);
    EXPECT_NE(platform.output.find("You missed."), std::string::npos) << "the largest number 1";
    EXPECT_NE(platform.output.find("The secret number was 0"), std::string::npos);
    EXPECT_NE(platform.output.find("Thank you for playing!"), std::string::npos);
}

TEST(StartOptions, WithoutThemTheRunIsTheOriginal) {
    FakePlatform platform;
    platform.type("4\r");
    int code = -1;
    try {
        // Called without start options, the run must keep the Slovak texts and the full 60 s
        // pauses.
        shell::run_program(platform);
    } catch (const ProcessExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(platform.sleeps, (std::vector<Instant>{60s, 120s, 180s}));
    EXPECT_NE(platform.output.find("Zadajte cislo Vasej volby:"), std::string::npos);
    EXPECT_NE(platform.output.find("Dakujem za hru!"), std::string::npos);
}

}  // namespace
}  // namespace tipur::test_support

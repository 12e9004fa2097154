// The program shell: start-up and splash, the main menu and the "New Game
// Style" menu with their dispatch, the credits and the exit.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "shell/screens.hpp"

namespace tipur::test_support {
namespace {

// Input and hooks must be set on h.platform before this call, because the run plays through at
// once and hands back how it ended. When the typed input runs out while the program still reads,
// the outcome is Waiting. Tests that call shell::run_main_menu directly skip the splash and its
// three minutes.
Outcome run_whole_program(Harness& h) {
    return h.run([](Program& p) { shell::run_program(p); });
}

TEST(StartUp, SplashForThreeMinutesThenTheMainMenu) {
    Harness h;
    std::vector<std::string> splash_rows;
    // The splash can be checked only from inside this hook: by the time the run returns, the main
    // menu has replaced it on the grid.
    h.platform.on_sleep = [&](Instant) {
        splash_rows.push_back(h.row(1));
        EXPECT_EQ(h.colour(1, 1), 4) << "the splash line is red";
        expect_screen(h.console().grid(), kSplash);
        EXPECT_EQ(h.cursor(), kSplashCursor);
    };
    const auto outcome = run_whole_program(h);
    EXPECT_EQ(outcome.kind, Outcome::Waiting);
    // These are points on the clock, not lengths: as lengths they would add up to 360 s, while the
    // clock ends at 180 s.
    EXPECT_EQ(h.platform.sleeps, (std::vector<Instant>{60s, 120s, 180s}));
    EXPECT_EQ(splash_rows.size(), 3u);
    EXPECT_EQ(h.platform.clock, 180s);
    expect_screen(h.console().grid(), kMainMenu);
    // The prompt "Vasa volba je " is 14 characters long, so typing starts in column 15.
    EXPECT_EQ(h.cursor(), (std::pair{15, 11}));
    EXPECT_EQ(h.console().grid().current_attribute(), 0x0C) << "the choice is typed in light red";
    // No text reaches the bottom right cell, so it keeps the attribute of the last clearing of the
    // screen. That makes it a probe for the colour in force at that moment.
    EXPECT_EQ(h.console().grid().at(80, 25).attr, 0x04) << "the first main menu clears in the splash's red";
    const auto& settings = h.program().settings;
    EXPECT_EQ(settings.max_number, 100);
    EXPECT_EQ(settings.player1_name.view(), "Vorkell");
    EXPECT_EQ(settings.player2_name.view(), "Vorkell");
}

TEST(StartUp, KeysTypedDuringTheSplashAreTheFirstInput) {
    Harness h;
    // The keys arrive within the first minute and have to stay queued until the menu reads them.
    // The clock must still reach 180 s, since a key does not cut the splash short.
    h.platform.type_at(30s, "4\r");
    const auto outcome = run_whole_program(h);
    EXPECT_EQ(outcome.kind, Outcome::Exited);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(h.platform.clock, 180s);
    expect_screen(h.console().grid(), quit_screen(kSlovak, "4"));
    EXPECT_EQ(h.cursor(), (std::pair{1, 13}));
}

TEST(StartUp, BreakDuringTheSplashActsAfterTheMainMenusFirstWrite) {
    Harness h;
    // The break is noted at 10 s but takes effect at the first write after the splash. So the
    // title is on the screen, "^C" follows on the next line in the title's colour, and the "1"
    // typed later opens no menu.
    h.platform.press_break_at(10s);
    h.platform.type_at(20s, "1\r");
    const auto outcome = run_whole_program(h);
    EXPECT_EQ(outcome.exit_code, 255);
    EXPECT_EQ(h.platform.clock, 180s);
    expect_screen(h.console().grid(), {{30, 2, "VKL TIPUR v1.0", kLightBlue}, {1, 3, "^C", kLightBlue}});
    EXPECT_EQ(h.cursor(), (std::pair{1, 4}));
}

// What a line typed at the main menu leads to.
struct DispatchCase {
    // The line without its Enter, which the test appends.
    std::string typed;
    enum { MainMenu, StyleMenu, Options, Credits, Quit, Failure } leads_to;
};

TEST(MainMenu, DispatchTable) {
    // Choices act modulo 65536: 65537 - 65536 = 1 opens the style menu and 65540 - 65536 = 4
    // quits. Leading blanks are skipped, what follows a blank after the number is ignored ("2 3"
    // is 2), and "$4" reads as 4. A letter in the number, even behind a valid digit as in "4x",
    // ends the program with error 106.
    const std::vector<DispatchCase> cases = {
        {"0", DispatchCase::MainMenu},  {"5", DispatchCase::MainMenu},  {"65535", DispatchCase::MainMenu},
        {"-1", DispatchCase::MainMenu}, {"1", DispatchCase::StyleMenu}, {"65537", DispatchCase::StyleMenu},
        {"2", DispatchCase::Options},   {"2 3", DispatchCase::Options}, {"  3", DispatchCase::Credits},
        {"4", DispatchCase::Quit},      {"65540", DispatchCase::Quit},  {"$4", DispatchCase::Quit},
        {"x", DispatchCase::Failure},   {"4x", DispatchCase::Failure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("typed: \"" + c.typed + "\"");
        Harness h;
        h.platform.type(c.typed + "\r");
        const auto outcome = h.run([](Program& p) {
            // The loop redraws the menu after each choice but 4, so Returned can only mean quit;
            // the other cases stop at a read without input or at the error.
            while (shell::run_main_menu(p) != 4) {
            }
        });
        switch (c.leads_to) {
            case DispatchCase::MainMenu:
                EXPECT_EQ(outcome.kind, Outcome::Waiting);
                expect_screen(h.console().grid(), kMainMenu);
                EXPECT_EQ(h.console().grid().at(80, 25).attr, 0x07) << "light grey is in force again";
                break;
            case DispatchCase::StyleMenu:
                EXPECT_EQ(outcome.kind, Outcome::Waiting);
                expect_screen(h.console().grid(), kGameStyleMenu);
                break;
            case DispatchCase::Options:
                EXPECT_EQ(outcome.kind, Outcome::Waiting);
                EXPECT_EQ(h.row(3), std::string(38, ' ') + "Options");
                break;
            case DispatchCase::Credits:
                EXPECT_EQ(outcome.kind, Outcome::Waiting);
                EXPECT_EQ(h.row(5), "   Programmed by: Vorkell");
                break;
            case DispatchCase::Quit:
                EXPECT_EQ(outcome.kind, Outcome::Returned);
                break;
            case DispatchCase::Failure:
                EXPECT_EQ(outcome.kind, Outcome::Exited);
                EXPECT_EQ(outcome.exit_code, 106);
                // The four hex digits are left open here, as they depend on which read failed.
                EXPECT_TRUE(std::regex_match(outcome.message,
                                             std::regex("Runtime error 106 at 0000:[0-9A-F]{4}\\.\r\n")));
                EXPECT_EQ(h.row(11), "Vasa volba je " + c.typed);
                EXPECT_EQ(h.cursor(), (std::pair{1, 12})) << "the message begins below the typed line";
                break;
        }
    }
}

// Each script answers the earlier screens correctly and gives the "x" to a different read: "1",
// "3", "x" fails at the training guess, for example.
TEST(MainMenu, EveryNumberReadOfTheScreensNamesItsOwnPlace) {
    // The main menu, the "New Game Style" menu, a player's guess and the largest number.
    const std::vector<std::string> scripts = {"x\r", "1\rx\r", "1\r3\rx\r", "2\rNMC\rx\r"};
    std::set<std::string> messages;
    for (const auto& typed : scripts) {
        SCOPED_TRACE(typed);
        Harness h;
        h.platform.type(typed);
        const auto outcome = h.run([](Program& p) {
            while (shell::run_main_menu(p) != 4) {
            }
        });
        EXPECT_EQ(outcome.exit_code, 106);
        EXPECT_TRUE(
            std::regex_match(outcome.message, std::regex("Runtime error 106 at 0000:[0-9A-F]{4}\\.\r\n")))
            << outcome.message;
        messages.insert(outcome.message);
    }
    // The set merges equal messages, so it holds four only if all four addresses differ.
    EXPECT_EQ(messages.size(), scripts.size()) << "two reads share a place";
}

TEST(MainMenu, EmptyLineRedrawsNothingAndTheReadGoesOnBelow) {
    Harness h;
    h.platform.type("\r\r");
    const auto outcome = h.run([](Program& p) { shell::run_main_menu(p); });
    EXPECT_EQ(outcome.kind, Outcome::Waiting);
    expect_screen(h.console().grid(), kMainMenu);
    // Each empty line moves the read one row down: 11 + 2 = 13. The menu is not drawn a second
    // time.
    EXPECT_EQ(h.cursor(), (std::pair{1, 13}));
}

TEST(MainMenu, QuitWritesTheClosingLineInWhiteUnderTheTypedChoice) {
    Harness h;
    h.platform.type("\r4\r");
    const auto outcome = run_whole_program(h);
    EXPECT_EQ(outcome.kind, Outcome::Exited);
    EXPECT_EQ(outcome.exit_code, 0);
    expect_screen(h.console().grid(),
                  with(kMainMenu, {{1, 12, "4", kLightRed}, {1, 13, kSlovak.closing, kWhite}}));
}

TEST(StyleMenu, ChoicesThatRunNoGameReturnToTheMainMenuInLightRed) {
    // "65540 9" counts as 4 here too: the number wraps and the rest of the line is dropped.
    for (const char* typed : {"4", "0", "7", "65540 9"}) {
        SCOPED_TRACE(typed);
        Harness h;
        h.platform.type(std::string("1\r") + typed + "\r");
        const auto outcome = h.run([](Program& p) {
            while (shell::run_main_menu(p) != 4) {
            }
        });
        EXPECT_EQ(outcome.kind, Outcome::Waiting);
        expect_screen(h.console().grid(), kMainMenu);
        EXPECT_EQ(h.console().grid().at(80, 25).attr, 0x0C) << "the style menu leaves light red in force";
    }
}

TEST(StyleMenu, EachChoiceStartsItsGame) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1", "Zadaj svoj tip: "}, {"2", "Zadaj svoj tip: "}, {"3", "Zadaj Tvoj tip: "}};
    for (const auto& [choice, prompt] : cases) {
        SCOPED_TRACE(choice);
        Harness h;
        h.platform.type("1\r" + choice + "\r");
        // One call is enough, because the game runs inside it and stops at its first guess.
        const auto outcome = h.run([](Program& p) { shell::run_main_menu(p); });
        EXPECT_EQ(outcome.kind, Outcome::Waiting);
        EXPECT_EQ(h.row(2), std::string(34, ' ') + "VKL TIPUR v1.0");
        // The prompt has 16 characters, but h.row gives the row without its trailing blank, hence
        // 15.
        EXPECT_EQ(h.row(6), prompt.substr(0, 15));
        EXPECT_EQ(h.console().grid().at(80, 25).attr, 0x0C) << "a game mode starts with light red in force";
    }
}

TEST(Credits, LayoutAndAnyLineReturns) {
    Harness waiting;
    EXPECT_EQ(waiting.run([](Program& p) { shell::show_credits(p); }).kind, Outcome::Waiting);
    expect_screen(waiting.console().grid(), credits(kSlovak));
    EXPECT_EQ(waiting.cursor(), (std::pair{1, 12}));

    // Unlike the menu's number read, this one accepts an empty line, and letters cause no error
    // 106.
    for (const char* line : {"", "abc 12", "x"}) {
        SCOPED_TRACE(line);
        Harness h;
        h.platform.type(std::string(line) + "\r");
        EXPECT_EQ(h.run([](Program& p) { shell::show_credits(p); }).kind, Outcome::Returned);
        EXPECT_EQ(h.console().grid().current_attribute(), 0x07);
    }
}

TEST(Credits, BackToTheMainMenu) {
    Harness h;
    // The credits must take the whole word: letters left over for the menu's read would end the
    // run with error 106 instead of Waiting.
    h.platform.type("3\rwhatever\r");
    const auto outcome = h.run([](Program& p) {
        while (shell::run_main_menu(p) != 4) {
        }
    });
    EXPECT_EQ(outcome.kind, Outcome::Waiting);
    expect_screen(h.console().grid(), kMainMenu);
}

}  // namespace
}  // namespace tipur::test_support

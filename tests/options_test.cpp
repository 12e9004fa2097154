// The options screen: its layout, the exact code matching and the three change dialogues.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "fake_platform.hpp"
#include "options/options.hpp"

namespace tipur::test_support {
namespace {

// Builds the whole options screen as expected spans of column, row, text and colour. The largest
// number is passed as text, so callers choose the digits that must appear.
std::vector<Span> options_screen(const std::string& max_number, const std::string& name1,
                                 const std::string& name2) {
    std::vector<Span> spans = {
        {35, 2, "VKL TIPUR v1.0", kLightBlue},
        {39, 3, "Options", kWhite},
        {3, 5, "Mozete zmenit tieto nastavenia:", kLightGrey},
        {3, 7, "MENO FUNKCIE", kLightGrey},
        {30, 7, "KOD", kLightGrey},
        {40, 7, "STAV", kLightGrey},
        {3, 8, "Najvacsie mozne cislo", kLightGrey},
        {30, 8, "NMC", kLightGrey},
        {40, 8, max_number, kLightGrey},
        {3, 9, "Meno prveho hraca", kLightGrey},
        {30, 9, "NA1", kLightGrey},
        {3, 10, "Meno druheho hraca", kLightGrey},
        {30, 10, "NA2", kLightGrey},
        {2, 13, "Priklad: Chceme zmenit meno druheho hraca:", kLightGrey},
        {11, 15, "Zadame kod: NA2", kLightGrey},
        {11, 16, "Zadajte nove meno a meno je zmenene.", kLightGrey},
        {3, 18, "Zadajte zmenu volby, ak nechcete, napiste 0: ", kLightGrey},
    };
    // An empty name leaves its STAV cell blank, so it adds no span.
    if (!name1.empty()) spans.push_back({40, 9, name1, kLightGrey});
    if (!name2.empty()) spans.push_back({40, 10, name2, kLightGrey});
    return spans;
}

// Types all the keys first and then runs the screen alone, without the main menu. Unless the keys
// include the code that leaves, the run ends as `Waiting` at the next prompt, with the screen
// still there to be checked.
Outcome run_options(Harness& h, const std::string& typed) {
    h.platform.type(typed);
    return h.run([](Program& p) { options::run_options_screen(p); });
}

TEST(OptionsScreen, LayoutAndPrompt) {
    Harness h;
    EXPECT_EQ(run_options(h, "").kind, Outcome::Waiting);
    expect_screen(h.console().grid(), options_screen("100", "Vorkell", "Vorkell"));
    // The prompt starts at column 3 and is 45 characters long with its final blank, which puts the
    // cursor at column 48.
    EXPECT_EQ(h.cursor(), (std::pair{48, 18}));
    EXPECT_EQ(h.console().grid().current_attribute(), 0x0C) << "the code is typed in light red";
}

TEST(OptionsScreen, OnlyTheExactCodeZeroLeaves) {
    struct Case {
        std::string typed;
        bool leaves;
    };
    // Codes are compared as typed: case and blanks count, so " 0", "0 " and "nmc" match nothing,
    // and neither does an empty line.
    const std::vector<Case> cases = {{"0", true},    {"00", false},  {" 0", false},   {"0 ", false},
                                     {"", false},    {"nmc", false}, {" NMC", false}, {"NMC ", false},
                                     {"na1", false}, {"NA3", false}, {"x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("code: \"" + c.typed + "\"");
        Harness h;
        const auto outcome = run_options(h, c.typed + "\r");
        EXPECT_EQ(outcome.kind, c.leaves ? Outcome::Returned : Outcome::Waiting);
        if (!c.leaves) {
            // A code that matches nothing gives no message. The screen is back in its starting
            // state, without the typed code, and waits for another.
            expect_screen(h.console().grid(), options_screen("100", "Vorkell", "Vorkell"));
        }
        EXPECT_EQ(h.program().settings.max_number, 100);
        EXPECT_EQ(h.program().settings.player1_name.view(), "Vorkell");
        if (c.leaves) {
            // Leaving the screen puts light grey on black back in force, so the light red of the
            // code prompt does not carry over to what is written next.
            EXPECT_EQ(h.console().grid().current_attribute(), 0x07);
        }
    }
}

TEST(OptionsScreen, LargestNumberTakesTheLow16Bits) {
    struct Case {
        std::string typed;
        std::uint16_t stored;
    };
    // The number is read as 32 bits and kept as 16 without a sign: 70000 - 65536 = 4464, and -1
    // becomes 65535. In "  250 junk" the leading blanks are skipped and the rest of the line is
    // dropped.
    const std::vector<Case> cases = {{"65536", 0},    {"-1", 65535},       {"0", 0},
                                     {"70000", 4464}, {"  250 junk", 250}, {"$10", 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Harness h;
        const auto outcome = run_options(h, "NMC\r" + c.typed + "\r");
        EXPECT_EQ(outcome.kind, Outcome::Waiting);
        EXPECT_EQ(h.program().settings.max_number, c.stored);
        // The screen is drawn again with the stored value, not the typed one: after 65536 it shows
        // 0.
        expect_screen(h.console().grid(), options_screen(std::to_string(c.stored), "Vorkell", "Vorkell"));
    }
}

TEST(OptionsScreen, MalformedLargestNumberStopsTheProgram) {
    Harness h;
    const auto outcome = run_options(h, "NMC\rq\r");
    EXPECT_EQ(outcome.exit_code, 106);
    EXPECT_EQ(h.row(1), "Napiste nove najvacsie mozne hadane cislo: q");
    EXPECT_EQ(h.cursor(), (std::pair{1, 2}));
    // The setting was 100 before. The failed read returns 0, which is stored before the program
    // ends, so a bad entry does not keep the old value.
    EXPECT_EQ(h.program().settings.max_number, 0) << "the 0 of the failed read was stored";
}

TEST(OptionsScreen, DialoguePromptStandsAtTheTopInLightGrey) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NMC", "Napiste nove najvacsie mozne hadane cislo: "},
        {"NA1", "Zadajte nove meno prveho hraca: "},
        {"NA2", "Zadajte nove meno druheho hraca: "},
    };
    for (const auto& [code, prompt] : cases) {
        SCOPED_TRACE(code);
        Harness h;
        EXPECT_EQ(run_options(h, code + "\r").kind, Outcome::Waiting);
        // The prompt is the only span, so the options screen must have been cleared before the
        // dialogue began.
        expect_screen(h.console().grid(), {{1, 1, prompt, kLightGrey}});
        // The cursor waits right behind the prompt's last blank: the 32 characters of the NA1
        // prompt put it at column 33.
        EXPECT_EQ(h.cursor(), (std::pair{static_cast<int>(prompt.size()) + 1, 1}));
        EXPECT_EQ(h.console().grid().current_attribute(), 0x07);
    }
}

TEST(OptionsScreen, DialogueShowsItsSuccessLineBeforeTheScreenReturns) {
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
        {"NMC", "Napiste nove najvacsie mozne hadane cislo: ", "77", "Cislo bolo uspesne zmenene."},
        {"NA1", "Zadajte nove meno prveho hraca: ", "Jano", "Meno bolo uspesne zmenene."},
        {"NA2", "Zadajte nove meno druheho hraca: ", "", "Meno bolo uspesne zmenene."},
    };
    for (const auto& [code, prompt, typed, success] : cases) {
        SCOPED_TRACE(code);
        Harness h;
        bool seen = false;
        // The final screen no longer holds the success line, so it has to be caught during the
        // run. The fake platform calls this hook when a break is checked for. `prompt`, `typed`
        // and `success` are copied by name because C++17 lambdas cannot capture structured
        // bindings directly.
        h.platform.on_break_check = [&, prompt = prompt, typed = typed, success = success] {
            // The hook also runs at moments when row 3 holds something else; those calls are
            // passed over.
            if (h.row(3) != success) return;
            seen = true;
            // Enter moves the cursor to row 2, which stays blank, and the success line follows on
            // row 3.
            expect_screen(h.console().grid(),
                          {{1, 1, prompt + typed, kLightGrey}, {1, 3, success, kLightGrey}});
            EXPECT_EQ(h.cursor(), (std::pair{1, 4}));
        };
        EXPECT_EQ(run_options(h, code + "\r" + typed + "\r").kind, Outcome::Waiting);
        // Without this check the test would pass even if the hook had never found the success
        // line.
        EXPECT_TRUE(seen) << "the success line was never written";
    }
}

TEST(OptionsScreen, NamesAreStoredAsTyped) {
    struct Case {
        std::string code;
        std::string typed;
        std::string name1, name2;
    };
    // An empty line is accepted as a name and blanks at both ends are kept. Each code changes one
    // name and leaves the other as it was.
    const std::vector<Case> cases = {
        {"NA1", "", "", "Vorkell"},
        {"NA1", "  Jano  ", "  Jano  ", "Vorkell"},
        {"NA2", "Fero", "Vorkell", "Fero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " \"" + c.typed + "\"");
        Harness h;
        EXPECT_EQ(run_options(h, c.code + "\r" + c.typed + "\r").kind, Outcome::Waiting);
        EXPECT_EQ(h.program().settings.player1_name.view(), c.name1);
        EXPECT_EQ(h.program().settings.player2_name.view(), c.name2);
        expect_screen(h.console().grid(), options_screen("100", c.name1, c.name2));
    }
}

TEST(OptionsScreen, LongNameWrapsAndIsKeptWhole) {
    Harness h;
    const std::string name = std::string(50, 'N');
    EXPECT_EQ(run_options(h, "NA1\r" + name + "\r").kind, Outcome::Waiting);
    EXPECT_EQ(h.program().settings.player1_name.view(), name);
    // The name starts at column 40, so 41 of its 50 characters fit on row 9 and the other nine
    // wrap.
    EXPECT_EQ(h.row(9), "  Meno prveho hraca" + std::string(10, ' ') + "NA1" + std::string(7, ' ') +
                            std::string(41, 'N'));
    // Its last nine characters went on at column 1 of row 10, where the label of NA2 overwrote most.
    EXPECT_EQ(h.row(10).substr(0, 20), "NNMeno druheho hraca");
}

TEST(OptionsScreen, ChangesLastAndZeroReturnsToTheMainMenu) {
    Harness h;
    // The keys go through two screens: 2 opens the options from the main menu, NMC sets 7, NA2
    // sets Eva, and 0 goes back to the menu, where the keys run out.
    h.platform.type("2\rNMC\r7\rNA2\rEva\r0\r");
    const auto outcome = h.run([](Program& p) {
        // The condition does all the work: each call shows the menu and carries out one choice. No
        // 4 comes back with these keys, so the run ends as `Waiting` inside the call, not by
        // leaving the loop.
        while (shell::run_main_menu(p) != 4) {
        }
    });
    EXPECT_EQ(outcome.kind, Outcome::Waiting);
    expect_screen(h.console().grid(), kMainMenu);
    // Both changes outlive the options screen, since they are kept in the program's settings.
    EXPECT_EQ(h.program().settings.max_number, 7);
    EXPECT_EQ(h.program().settings.player2_name.view(), "Eva");
}

}  // namespace
}  // namespace tipur::test_support

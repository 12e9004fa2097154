// The options screen: its layout, the exact code matching and the three change dialogues.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "options/options.hpp"

namespace tipur::test_support {
namespace {

// The options screen in Slovak with these settings (an empty name: none shown).
std::vector<Span> slovak_options(const std::string& max_number, const std::string& name1,
                                 const std::string& name2) {
    return options_screen(kSlovak, max_number, name1, name2);
}

// Queues all the keys before the screen starts, then runs it on them. A run whose keys give out
// while the screen still wants input ends as Waiting, so that outcome means the screen was not
// left.
Outcome run_options(Harness& h, const std::string& typed) {
    h.platform.type(typed);
    return h.run([](Program& p) { options::run_options_screen(p); });
}

TEST(OptionsScreen, LayoutAndPrompt) {
    Harness h;
    EXPECT_EQ(run_options(h, "").kind, Outcome::Waiting);
    expect_screen(h.console().grid(), slovak_options("100", "Vorkell", "Vorkell"));
    // Column first, then row, both counted from 1.
    EXPECT_EQ(h.cursor(), (std::pair{48, 18}));
    EXPECT_EQ(h.console().grid().current_attribute(), 0x0C) << "the code is typed in light red";
}

TEST(OptionsScreen, OnlyTheExactCodeZeroLeaves) {
    struct Case {
        std::string typed;
        bool leaves;
    };
    // Matching neither trims blanks nor folds case. Had "nmc" or "NMC " been taken for NMC, the
    // run would wait inside that dialogue and the screen comparison below would fail.
    const std::vector<Case> cases = {{"0", true},    {"00", false},  {" 0", false},   {"0 ", false},
                                     {"", false},    {"nmc", false}, {" NMC", false}, {"NMC ", false},
                                     {"na1", false}, {"NA3", false}, {"x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("code: \"" + c.typed + "\"");
        Harness h;
        const auto outcome = run_options(h, c.typed + "\r");
        EXPECT_EQ(outcome.kind, c.leaves ? Outcome::Returned : Outcome::Waiting);
        if (!c.leaves) {
            expect_screen(h.console().grid(), slovak_options("100", "Vorkell", "Vorkell"));
        }
        EXPECT_EQ(h.program().settings.max_number, 100);
        EXPECT_EQ(h.program().settings.player1_name.view(), "Vorkell");
        // Leaving puts the attribute back from the prompt's light red to light grey.
        if (c.leaves) {
            EXPECT_EQ(h.console().grid().current_attribute(), 0x07);
        }
    }
}

TEST(OptionsScreen, LargestNumberTakesTheLow16Bits) {
    struct Case {
        std::string typed;
        std::uint16_t stored;
    };
    // The value is kept modulo 65536: 70000 - 65536 = 4464, and -1 becomes 65535. Leading blanks
    // are skipped, reading stops at the blank after 250, and $ marks hexadecimal, so $10 is 16.
    const std::vector<Case> cases = {{"65536", 0},    {"-1", 65535},       {"0", 0},
                                     {"70000", 4464}, {"  250 junk", 250}, {"$10", 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Harness h;
        const auto outcome = run_options(h, "NMC\r" + c.typed + "\r");
        EXPECT_EQ(outcome.kind, Outcome::Waiting);
        EXPECT_EQ(h.program().settings.max_number, c.stored);
        expect_screen(h.console().grid(), slovak_options(std::to_string(c.stored), "Vorkell", "Vorkell"));
    }
}

// The setting starts at 100, so finding 0 afterwards proves that the store comes before the
// program stops. The cursor on row 2 shows that the Enter was echoed first.
TEST(OptionsScreen, MalformedLargestNumberStopsTheProgram) {
    Harness h;
    const auto outcome = run_options(h, "NMC\rq\r");
    EXPECT_EQ(outcome.exit_code, 106);
    EXPECT_EQ(h.row(1), "Napiste nove najvacsie mozne hadane cislo: q");
    EXPECT_EQ(h.cursor(), (std::pair{1, 2}));
    EXPECT_EQ(h.program().settings.max_number, 0) << "the 0 of the failed read was stored";
}

TEST(OptionsScreen, DialoguePromptStandsAtTheTopInLightGrey) {
    for (const Dialogue& d : dialogues(kSlovak)) {
        SCOPED_TRACE(d.code);
        Harness h;
        // Only the code is entered, so the run stops at the dialogue's own prompt with nothing
        // typed there.
        EXPECT_EQ(run_options(h, d.code + "\r").kind, Outcome::Waiting);
        expect_screen(h.console().grid(), dialogue_screen(d, "", false));
        EXPECT_EQ(h.cursor(), (std::pair{behind(d.prompt), 1}));
        EXPECT_EQ(h.console().grid().current_attribute(), 0x07);
    }
}

TEST(OptionsScreen, DialogueShowsItsSuccessLineBeforeTheScreenReturns) {
    // Paired with the dialogues by index: a dialogue added to that list needs a value here too.
    const std::string values[] = {"77", "Jano", ""};
    for (std::size_t i = 0; i < dialogues(kSlovak).size(); ++i) {
        const Dialogue d = dialogues(kSlovak)[i];
        const std::string& typed = values[i];
        SCOPED_TRACE(d.code);
        Harness h;
        bool seen = false;
        // The options screen has replaced the success line by the time the run ends, so the grid
        // must be examined while the program runs. Calls that come when row 3 holds anything else
        // are ignored.
        h.platform.on_break_check = [&] {
            if (h.row(3) != d.success) return;
            seen = true;
            expect_screen(h.console().grid(), dialogue_screen(d, typed, true));
            EXPECT_EQ(h.cursor(), (std::pair{1, 4}));
        };
        EXPECT_EQ(run_options(h, d.code + "\r" + typed + "\r").kind, Outcome::Waiting);
        // Without this the test would pass even if the expectations inside the callback had never
        // run.
        EXPECT_TRUE(seen) << "the success line was never written";
    }
}

TEST(OptionsScreen, NamesAreStoredAsTyped) {
    struct Case {
        std::string code;
        std::string typed;
        std::string name1, name2;
    };
    // Both names start as Vorkell, so each case also shows that the other player's name is
    // untouched. An empty entry replaces the old name instead of keeping it, and blanks around a
    // name stay.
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
        expect_screen(h.console().grid(), slovak_options("100", c.name1, c.name2));
    }
}

TEST(OptionsScreen, LongNameWrapsAndIsKeptWhole) {
    Harness h;
    const std::string name = std::string(50, 'N');
    EXPECT_EQ(run_options(h, "NA1\r" + name + "\r").kind, Outcome::Waiting);
    EXPECT_EQ(h.program().settings.player1_name.view(), name);
    // The label, code and gaps fill 2 + 17 + 10 + 3 + 7 = 39 columns, which leaves 41 of the 80
    // for the name's 50 letters.
    EXPECT_EQ(h.row(9), "  Meno prveho hraca" + std::string(10, ' ') + "NA1" + std::string(7, ' ') +
                            std::string(41, 'N'));
    // Its last nine characters went on at column 1 of row 10, where the label of NA2 overwrote most.
    EXPECT_EQ(h.row(10).substr(0, 20), "NNMeno druheho hraca");
}

TEST(OptionsScreen, ChangesLastAndZeroReturnsToTheMainMenu) {
    Harness h;
    // In order: 2 opens the options from the main menu, NMC sets 7, NA2 sets Eva, and 0 goes back.
    // No 4 is typed, so the loop below never finishes and the run ends waiting at the main menu.
    h.platform.type("2\rNMC\r7\rNA2\rEva\r0\r");
    const auto outcome = h.run([](Program& p) {
        while (shell::run_main_menu(p) != 4) {
        }
    });
    EXPECT_EQ(outcome.kind, Outcome::Waiting);
    expect_screen(h.console().grid(), kMainMenu);
    EXPECT_EQ(h.program().settings.max_number, 7);
    EXPECT_EQ(h.program().settings.player2_name.view(), "Eva");
}

}  // namespace
}  // namespace tipur::test_support

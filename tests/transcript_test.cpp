// The transcript of the screen: its rules on a bare grid (clears, scrolls, the
// prompt's row, glyphs), then every screen of the game in both languages as
// lines on the in-memory platform, the echo of typed and erased keys in both
// echo modes, and what adds nothing (repaints, resizes, the signal's pauses).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogues/catalogues.hpp"
#include "console/transcript.hpp"
#include "fake_platform.hpp"
#include "printable.hpp"

namespace tipur::test_support {
namespace {

using console::Grid;
using console::Transcript;
using platform::TranscriptEcho;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------- on a bare grid

void put(Grid& grid, std::string_view bytes) {
    for (const char b : bytes) grid.put_char(static_cast<std::uint8_t>(b));
}

// One step of a grid's life and the text the look after it must give.
struct Step {
    std::function<void(Grid&)> change;
    Transcript::Point point;
    std::string text;
};

struct GridCase {
    const char* name;
    int columns, rows;
    std::vector<Step> steps;
};

constexpr auto kWait = Transcript::Point::Wait;
constexpr auto kEnd = Transcript::Point::End;

TEST(TranscriptRules, EachLookGivesWhatChanged) {
    const auto write = [](std::string bytes) { return [bytes](Grid& g) { put(g, bytes); }; };
    const auto clear_and_write = [](std::string bytes) {
        return [bytes](Grid& g) {
            g.clear();
            put(g, bytes);
        };
    };
    const std::vector<GridCase> cases = {
        {"rows in reading order, trailing blanks dropped, leading ones kept, blank rows left out",
         20,
         5,
         {{[](Grid& g) {
               g.goto_xy(3, 4);
               put(g, "low   ");
               g.goto_xy(1, 1);
               put(g, "top  \r\n");
           },
           kEnd, "top\n  low\n"}}},
        {"a row that did not change is not given again; one that did is given whole",
         20,
         3,
         {{write("one\r\ntwo\r\n"), kEnd, "one\ntwo\n"},
          {[](Grid& g) {
               g.goto_xy(4, 2);
               put(g, "!");
           },
           kEnd, "two!\n"},
          {[](Grid&) {}, kEnd, ""}}},
        {"after a clear every row is given again, set apart by one empty line",
         20,
         3,
         {{write("same\r\n"), kEnd, "same\n"},
          {clear_and_write("same\r\n"), kEnd, "\nsame\n"},
          {[](Grid& g) {
               g.clear();
               g.clear();
               put(g, "x\r\n");
           },
           kEnd, "\nx\n"}}},
        {"a scroll gives only the rows it brings in",
         20,
         3,
         {{write("a\r\nb\r\n"), kEnd, "a\nb\n"}, {write("c\r\nd"), kEnd, "c\nd\n"}}},
        {"more scrolls than rows give the whole screen's rows",
         10,
         2,
         {{write("a\r\n"), kEnd, "a\n"}, {write("b\r\nc\r\nd\r\ne"), kEnd, "d\ne\n"}}},
        {"at a wait the cursor's row comes last, up to the cursor, its blank kept",
         30,
         4,
         {{[](Grid& g) {
               put(g, "Answer: ");
               g.goto_xy(1, 3);
               put(g, "below");
               g.goto_xy(9, 1);
           },
           kWait, "below\nAnswer: "},
          {write("42\r\n"), kEnd, "42\n"}}},
        {"text written after a wait's row follows it on its line",
         30,
         3,
         {{write("Guess: "), kWait, "Guess: "}, {write("15\r\nnext\r\n"), kWait, "15\nnext\n"}}},
        {"a row the game wrote over at the cursor ends the line and is given again",
         30,
         3,
         {{write("Guess: "), kWait, "Guess: "}, {[](Grid& g) { put(g, "\rWrong: "); }, kWait, "\nWrong: "}}},
        {"the open line ends with the screen cleared under it",
         30,
         3,
         {{write("Guess: "), kWait, "Guess: "}, {clear_and_write("new"), kEnd, "\n\nnew\n"}}},
        {"a wait on a row the transcript has as it stands gives nothing; the keys follow on their own line",
         30,
         3,
         {{write("Press ENTER"), kEnd, "Press ENTER\n"},
          {[](Grid&) {}, kWait, ""},
          {write("x\r\n"), kEnd, "x\n"}}},
        {"at a wait the rows changed above and below the cursor's are given, and only those",
         30,
         4,
         {{[](Grid& g) {
               put(g, "one\r\ntwo");
               g.goto_xy(1, 4);
               put(g, "four");
               g.goto_xy(1, 3);
               put(g, "Answer: ");
           },
           kWait, "one\ntwo\nfour\nAnswer: "},
          {[](Grid& g) {
               g.goto_xy(1, 2);
               put(g, "TWO");
               g.goto_xy(9, 3);
           },
           kWait, "TWO\n"},
          {[](Grid& g) {
               g.goto_xy(1, 4);
               put(g, "FOUR");
               g.goto_xy(9, 3);
           },
           kWait, "FOUR\n"},
          {[](Grid& g) {
               g.goto_xy(1, 1);
               g.set_text_colour(12);
               put(g, "one");
               g.goto_xy(9, 3);
           },
           kWait, ""},
          {write("42\r\n"), kEnd, "42\n"}}},
        {"the row a wait was on, written over once its line ended, is given again",
         30,
         3,
         {{write("Guess: "), kWait, "Guess: "},
          {[](Grid& g) {
               put(g, "15\r\n");
               g.goto_xy(1, 1);
               put(g, "Guess: 16");
               g.goto_xy(1, 2);
           },
           kWait, "16\n"},
          {write("x\r\n"), kEnd, "x\n"}}},
        {"a row a scroll moved up, then written as the row above it was, is given",
         20,
         3,
         {{write("p\r\nq\r\nName: "), kWait, "p\nq\nName: "},
          {[](Grid& g) {
               put(g, "x\r\n");
               g.goto_xy(1, 1);
               put(g, "p");
               g.goto_xy(1, 3);
           },
           kWait, "x\np\n"},
          {write("y\r\n"), kEnd, "y\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(c.columns, c.rows, 0x07);
        Transcript transcript(TranscriptEcho::AsTyped, true);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            c.steps[i].change(grid);
            EXPECT_EQ(printable(transcript.look(grid, c.steps[i].point)), printable(c.steps[i].text))
                << "step " << i;
        }
    }
}

TEST(TranscriptRules, GlyphsAreTheRenderersAndNoCellGivesAControlByte) {
    // Cell bytes with control codes, the blanks of 0 and 255, and a box line.
    const std::string cells = {'\x01', '\x1b', '\x7f', '\x00', '\xff', '\xb3', 'x', '\x1f', '\x9b'};
    struct Case {
        bool utf8;
        std::string row;  // empty: only printable ASCII, one byte a cell
    };
    for (const Case& c : {Case{true, "\u263a\u2190\u2302  \u2502x\u25bc\u00a2"}, Case{false, ""}}) {
        SCOPED_TRACE(c.utf8 ? "UTF-8" : "ASCII");
        Grid grid(20, 2, 0x07);
        for (std::size_t i = 0; i < cells.size(); ++i)
            grid.at(static_cast<int>(i) + 1, 1) = console::Cell{static_cast<std::uint8_t>(cells[i])};
        Transcript transcript(TranscriptEcho::AsTyped, c.utf8);
        const std::string text = transcript.look(grid, kEnd);
        if (c.utf8) {
            EXPECT_EQ(text, c.row + "\n");
        } else {
            ASSERT_EQ(text.size(), cells.size() + 1) << printable(text);
            for (const char b : text.substr(0, cells.size()))
                EXPECT_TRUE(b >= 0x20 && b < 0x7F) << printable(text);
            EXPECT_EQ(text[6], 'x');
        }
    }
}

// ---------------------------------------------------------------- the game's screens

// The texts of the screens in one language. The Slovak ones are the game's
// own; the English ones are po/en.po's, in this one table.
struct Words {
    const char* language;  // a catalogue's code, or "sk"
    std::string choose, choice;
    std::string your_guess, computer, their_guess, wait, winner, congratulations, secret_was, draw,
        number_was, computer_won, again;
    std::string guessed, not_guessed, it_was, try_again;
    std::string can_change, setting, code, value, largest, first_name, second_name, example, type_code,
        type_new_name, change_or_0, new_largest, new_first_name, new_second_name;
    std::string credits1, credits2, credits3, press_enter, closing;
};

const Words kSlovak = {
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
    "Zadajte nove meno prveho hraca: ",
    "Zadajte nove meno druheho hraca: ",
    "No a to je vsetko. Druha verzia by mala vyjst pomerne rychlo,",
    "a budu tam nove funkcie ako multiplayer pre styroch hracov,",  // its trailing blank is dropped
    "alebo Champions Mode...",
    "Stlac ENTER pre pokracovanie...",
    "(c) Vorkell. Dakujem za hru!",
};

// The English texts (po/en.po): the one place to change when they change.
const Words kEnglish = {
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
    "Type the first player's new name: ",
    "Type the second player's new name: ",
    "Well, that's all. The second version should come out fairly soon,",
    "with new features such as a multiplayer game for four players,",  // its trailing blank is dropped
    "or a Champions Mode...",
    "Press ENTER to continue...",
    "(c) Vorkell. Thank you for playing!",
};

// A row of texts at their columns (1-based), as the transcript gives it.
std::string at(std::initializer_list<std::pair<int, std::string>> texts) {
    std::string row;
    for (const auto& [column, text] : texts) {
        row.resize(static_cast<std::size_t>(column - 1), ' ');
        row += text;
    }
    return row;
}

void add(Lines& to, const Lines& lines) { to.insert(to.end(), lines.begin(), lines.end()); }

// The screens as lines; a new screen starts with its empty line.
Lines splash() { return {"Vorkell Presents"}; }

Lines main_menu(const Words& w, const std::string& typed) {
    return {"",
            at({{30, "VKL TIPUR v1.0"}}),
            at({{32, "Main Menu"}}),
            at({{3, w.choose}}),
            "1 - New Game",
            "2 - Options",
            "3 - Credits",
            "4 - Quit",
            w.choice + typed};
}

Lines style_menu(const Words& w, const std::string& typed) {
    return {"",
            at({{30, "VKL TIPUR v1.0"}}),
            at({{30, "New Game Style"}}),
            at({{3, w.choose}}),
            "1 - Singleplayer Game",
            "2 - Multiplayer Game",
            "3 - Training Mode",
            "4 - Back to Main Menu",
            w.choice + typed};
}

Lines credits(const Words& w) {
    return {"",
            at({{30, "VKL TIPUR v1.0"}}),
            at({{4, "Programmed by: Vorkell"}}),
            w.credits1,
            w.credits2,
            w.credits3,
            w.press_enter};
}

Lines options(const Words& w, const std::string& largest, const std::string& name1, const std::string& name2,
              const std::string& typed) {
    return {"",
            at({{35, "VKL TIPUR v1.0"}}),
            at({{39, "Options"}}),
            at({{3, w.can_change}}),
            at({{3, w.setting}, {30, w.code}, {40, w.value}}),
            at({{3, w.largest}, {30, "NMC"}, {40, largest}}),
            at({{3, w.first_name}, {30, "NA1"}, {40, name1}}),
            at({{3, w.second_name}, {30, "NA2"}, {40, name2}}),
            at({{2, w.example}}),
            at({{11, w.type_code}}),
            at({{11, w.type_new_name}}),
            at({{3, w.change_or_0}}) + typed};
}

Lines game_header() { return {"", at({{35, "VKL TIPUR v1.0"}})}; }

Lines quit(const Words& w) {
    Lines lines = main_menu(w, "4");
    lines.push_back(w.closing);
    return lines;
}

// A whole session: the keys typed from the start, and the lines it must give.
// The secret numbers are the draws of the in-memory clock's time of day.
struct Session {
    const char* name;
    std::string keys;
    std::function<Lines(const Words&)> lines;
    int exit_code = 0;
};

const std::vector<Session>& sessions() {
    static const std::vector<Session> all = {
        {"the splash, the main menu and the closing line", "4\r",
         [](const Words& w) {
             Lines l = splash();
             add(l, quit(w));
             return l;
         }},
        {"the credits", "3\r\r4\r",
         [](const Words& w) {
             Lines l = splash();
             add(l, main_menu(w, "3"));
             add(l, credits(w));
             add(l, quit(w));
             return l;
         }},
        {"the options with every change", "2\rNMC\r50\rNA1\rJano\rNA2\rFero\r0\r4\r",
         [](const Words& w) {
             Lines l = splash();
             add(l, main_menu(w, "2"));
             add(l, options(w, "100", "Vorkell", "Vorkell", "NMC"));
             add(l, {"", w.new_largest + "50"});
             add(l, options(w, "50", "Vorkell", "Vorkell", "NA1"));
             add(l, {"", w.new_first_name + "Jano"});
             add(l, options(w, "50", "Jano", "Vorkell", "NA2"));
             add(l, {"", w.new_second_name + "Fero"});
             add(l, options(w, "50", "Jano", "Fero", "0"));
             add(l, quit(w));
             return l;
         }},
        {"a game against the computer to its verdict", "1\r1\r5\rn\r4\r",
         [](const Words& w) {
             Lines l = splash();
             add(l, main_menu(w, "1"));
             add(l, style_menu(w, "1"));
             add(l, game_header());
             add(l, {"Vorkell:", w.your_guess + "5", w.computer, w.their_guess + "15", w.wait, w.computer_won,
                     w.secret_was + "67.", w.again + "n"});
             add(l, quit(w));
             return l;
         }},
        {"a game of two players, its verdict, a replay and a draw", "1\r2\r5\r7\ra\r3\r3\rn\r4\r",
         [](const Words& w) {
             Lines l = splash();
             add(l, main_menu(w, "1"));
             add(l, style_menu(w, "2"));
             add(l, game_header());
             add(l, {"Vorkell:", w.your_guess + "5", "Vorkell:", w.their_guess + "7", w.wait,
                     w.winner + "Vorkell" + w.congratulations, w.secret_was + "15.", w.again + "a"});
             add(l, game_header());
             add(l, {"Vorkell:", w.your_guess + "3", "Vorkell:", w.their_guess + "3", w.wait, w.draw,
                     w.number_was + "15.", w.again + "n"});
             add(l, quit(w));
             return l;
         }},
        {"training to its verdict and a replay", "1\r3\r5\ra\r15\rn\r4\r",
         [](const Words& w) {
             Lines l = splash();
             add(l, main_menu(w, "1"));
             add(l, style_menu(w, "3"));
             add(l, game_header());
             add(l, {"Vorkell:", w.their_guess + "5", w.wait, w.not_guessed, w.it_was + "15",
                     w.try_again + "a"});
             add(l, game_header());
             add(l, {"Vorkell:", w.their_guess + "15", w.wait, w.guessed, w.try_again + "n"});
             add(l, quit(w));
             return l;
         }},
        {"a malformed number ends with its line", "x\r",
         [](const Words& w) {
             Lines l = splash();
             add(l, main_menu(w, "x"));
             return l;
         },
         106},
    };
    return all;
}

// Lines as the transcript's text: each ended by a line feed.
std::string text_of(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// The transcript's lines; the text must end with a line feed.
Lines lines_of(const std::string& text) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the transcript does not end with a line feed: " << printable(text);
    return lines;
}

struct Played {
    Outcome outcome;
    std::string transcript;
    std::string screen;  // the terminal's bytes
};

Played play(const Words& w, const std::string& keys, bool transcript_on,
            TranscriptEcho echo = TranscriptEcho::AsTyped, bool full_screen = true,
            const std::function<void(Harness&)>& setup = {}) {
    Harness h;
    if (w.language != std::string("sk")) h.options.catalogue = catalogues::find(w.language);
    h.platform.transcript_on = transcript_on;
    h.platform.info.echo = echo;
    h.platform.info.full_screen = full_screen;
    h.platform.type(keys);
    if (setup) setup(h);
    Outcome outcome = h.run([](Program& p) { shell::run_program(p); });
    return {std::move(outcome), h.platform.transcript, h.platform.output};
}

TEST(TranscriptOfTheGame, EveryScreenInBothLanguagesAndBothEchoModes) {
    for (const Words* words : {&kSlovak, &kEnglish}) {
        ASSERT_TRUE(words->language == std::string("sk") || catalogues::find(words->language) != nullptr);
        for (const Session& session : sessions()) {
            SCOPED_TRACE(std::string(words->language) + ": " + session.name);
            const Played off = play(*words, session.keys, false);
            EXPECT_EQ(off.transcript, "") << "nothing is given while the platform does not want it";
            for (const TranscriptEcho echo : {TranscriptEcho::AsTyped, TranscriptEcho::WhenEntered}) {
                const Played on = play(*words, session.keys, true, echo);
                EXPECT_EQ(on.outcome.kind, Outcome::Exited);
                EXPECT_EQ(on.outcome.exit_code, session.exit_code);
                EXPECT_EQ(lines_of(on.transcript), session.lines(*words));
                EXPECT_TRUE(on.screen == off.screen) << "the full screen is the same with the transcript on";
            }
        }
    }
}

TEST(TranscriptOfTheGame, PlainModeDrawsNoScreenAndEndsTheFailureLineWithALineFeedAlone) {
    for (const Session& session : sessions()) {
        SCOPED_TRACE(session.name);
        const Played full = play(kSlovak, session.keys, true);
        const Played plain = play(kSlovak, session.keys, true, TranscriptEcho::AsTyped, false);
        EXPECT_EQ(printable(plain.screen), "") << "no start sequence, no frame";
        EXPECT_EQ(plain.transcript, full.transcript);
        EXPECT_EQ(plain.outcome.exit_code, full.outcome.exit_code);
        if (session.exit_code == 106) {
            const std::string& line = full.outcome.message;
            EXPECT_TRUE(line.starts_with("Runtime error 106 at 0000:") && line.ends_with(".\r\n"))
                << printable(line);
            EXPECT_EQ(printable(plain.outcome.message), printable(line.substr(0, line.size() - 2) + "\n"));
        }
    }
}

TEST(TranscriptOfTheGame, TheBreakAtAPromptFollowsWhatWasTyped) {
    for (const TranscriptEcho echo : {TranscriptEcho::AsTyped, TranscriptEcho::WhenEntered}) {
        const Played run =
            play(kSlovak, "12", true, echo, true, [](Harness& h) { h.platform.press_break_at(181s); });
        EXPECT_EQ(run.outcome.exit_code, 255);
        Lines expected = splash();
        add(expected, main_menu(kSlovak, "12^C"));
        EXPECT_EQ(lines_of(run.transcript), expected);
    }
}

TEST(TranscriptOfTheGame, AtTheEndOfInputTheKeysHeldArePlayedFirst) {
    // A lone Esc still waiting for its timeout when the keyboard goes counts as typed: it erases the line.
    const Played run = play(kSlovak, "", true, TranscriptEcho::AsTyped, true, [](Harness& h) {
        h.platform.type_at(181s, "12\x1b");
        h.platform.end_of_input_after_script = true;
    });
    EXPECT_EQ(run.outcome.exit_code, 255);
    EXPECT_TRUE(run.transcript.ends_with(kSlovak.choice + "12\b \b\b \b\n")) << printable(run.transcript);
}

// ---------------------------------------------------------------- typed keys

TEST(TranscriptEcho, ErasesAndRecalledKeysInBothModes) {
    struct Case {
        const char* name;
        std::vector<std::pair<Instant, std::string>> keys;
        std::string as_typed;      // the text after the main menu's prompt
        std::string when_entered;  // the same in the other mode
    };
    const std::string prompt = kSlovak.choice;
    const std::string credits_text = text_of(credits(kSlovak));
    // The main menu with its prompt open.
    Lines menu = main_menu(kSlovak, "");
    menu.pop_back();
    const std::string menu_again = text_of(menu) + prompt;
    const std::vector<Case> cases = {
        {"Backspace takes back one key",
         {{0s,
           "4\x7f"
           "3\r\r4\r"}},
         "4\b \b3\n" + credits_text + menu_again + "4\n",
         "3\n" + credits_text + menu_again + "4\n"},
        {"a lone Esc takes back the whole line",
         {{181s, "12\x1b"}, {182s, "3\r\r4\r"}},  // typed at the prompt, the Esc alone
         "12\b \b\b \b3\n" + credits_text + menu_again + "4\n",
         "3\n" + credits_text + menu_again + "4\n"},
        {"Ctrl-F recalls the last line; Ctrl-D one key of it",
         {{0s,
           "3 4\r\x06\r\x04\x7f"
           "4\r"}},
         "3 4\n" + credits_text + "3 4\n" + menu_again + "3\b \b4\n",
         "3 4\n" + credits_text + "3 4\n" + menu_again + "4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const TranscriptEcho echo : {TranscriptEcho::AsTyped, TranscriptEcho::WhenEntered}) {
            const Played run = play(kSlovak, "", true, echo, true, [&](Harness& h) {
                for (const auto& [time, bytes] : c.keys) h.platform.type_at(time, bytes);
            });
            EXPECT_EQ(run.outcome.exit_code, 0);
            const std::string& typed = echo == TranscriptEcho::AsTyped ? c.as_typed : c.when_entered;
            EXPECT_EQ(printable(run.transcript),
                      printable(text_of(splash()) + menu_again + typed + kSlovak.closing + "\n"));
        }
    }
}

// ---------------------------------------------------------------- what adds nothing

TEST(TranscriptOfTheGame, ARepaintOrAResizeAddsNothing) {
    const std::string keys = "1\r3\r5\rn\r4\r";
    const Played plain_run = play(kSlovak, keys, true);
    const Played repainted = play(kSlovak, keys, true, TranscriptEcho::AsTyped, true, [](Harness& h) {
        // In the splash's pause, at the main menu's prompt and in the signal.
        for (const Instant at : {Instant{30s}, Instant{180s}, Instant{181s}, Instant{190s}})
            h.platform.request_repaint_at(at);
        h.platform.on_sleep = [&h](Instant) { h.platform.size_now = {100, 30}; };
    });
    EXPECT_GT(repainted.screen.size(), plain_run.screen.size()) << "the repaints were drawn";
    EXPECT_EQ(printable(repainted.transcript), printable(plain_run.transcript));
}

TEST(TranscriptOfTheGame, APausesTextComesBeforeThePauseAndTheSignalAddsNothing) {
    Harness h;
    h.platform.transcript_on = true;
    h.platform.type("1\r1\r5\rn\r4\r");
    EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
    const auto& t = h.platform.transcript;
    const auto& at_sleep = h.platform.transcript_at_sleep;
    // The splash's three, the computer's two, the signal's 42.
    ASSERT_EQ(at_sleep.size(), 3u + 2u + 42u);
    EXPECT_EQ(t.substr(0, at_sleep[0]), "Vorkell Presents\n");
    EXPECT_EQ(at_sleep[1], at_sleep[0]);
    EXPECT_TRUE(t.substr(0, at_sleep[3]).ends_with("Zadaj svoj tip: 5\nPOCITAC:\nZadaj Tvoj tip: "))
        << printable(t.substr(0, at_sleep[3]));
    EXPECT_TRUE(t.substr(0, at_sleep[5]).ends_with("15\nCakajte...\n"))
        << printable(t.substr(0, at_sleep[5]));
    for (std::size_t i = 5; i < at_sleep.size(); ++i) EXPECT_EQ(at_sleep[i], at_sleep[5]) << "sleep " << i;
}

TEST(TranscriptOfTheGame, TurnedOnMidGameItGivesTheCurrentScreenOnce) {
    Harness h;
    h.platform.type("4\r");
    int sleeps = 0;
    h.platform.on_sleep = [&](Instant) {
        if (++sleeps == 2) h.platform.transcript_on = true;  // asked at the third of the splash's pauses
    };
    EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
    Lines expected = splash();
    add(expected, quit(kSlovak));
    EXPECT_EQ(lines_of(h.platform.transcript), expected);
}

TEST(TranscriptOfTheGame, TurnedOffAndOnAgainItStartsAfreshAfterAnEmptyLine) {
    Harness h;
    h.platform.transcript_on = true;
    h.platform.type("4\r");
    int sleeps = 0;
    h.platform.on_sleep = [&](Instant) {
        ++sleeps;
        h.platform.transcript_on = sleeps != 1;  // off at the second pause only
    };
    EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
    Lines expected = {"Vorkell Presents", "", "Vorkell Presents"};
    add(expected, quit(kSlovak));
    EXPECT_EQ(lines_of(h.platform.transcript), expected);
}

}  // namespace
}  // namespace tipur::test_support

// The game frame and the three modes, played through on the in-memory platform.
// The time of day is fixed at 12:34:56.78, so from each game's reseed the draws
// below 100 are 15, 67 and 84.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "games/games.hpp"

namespace tipur::test_support {
namespace {

using games::GameVerdict;

// Checks first the pieces the games are built from (random draws, tone divisors, pauses, the
// waiting signal, the verdict), then whole games. For a game, play() queues lines of input at
// instants of the harness's clock and runs one mode in a single call, so the script has to be
// complete before the run starts. Afterwards the tests read what the harness kept: the grid's
// rows, the tones with their instants, and the way the run ended. The secrets expected in the
// screens follow from the fixed time of day, so a change in the order or number of draws shows up
// as a wrong screen.
constexpr std::uint16_t k100Hz = 11931;  // 1193181 / 100
// Divisors are whole numbers with the fraction dropped: 1193181 / 50 is 23863.62, kept as 23863.
constexpr std::uint16_t k50Hz = 23863;   // 1193181 / 50

// The expected draws pin the exact sequence, not just its range, because the game tests below rely
// on these very numbers.
TEST(Generator, DrawsFromSeedZeroAndFromTheClock) {
    Harness h;
    auto& con = h.console();
    EXPECT_EQ(con.random_seed(), 0u);
    EXPECT_EQ((std::vector<int>{con.random_below(100), con.random_below(100), con.random_below(100)}),
              (std::vector<int>{0, 56, 29}));

    // The seed packs the time one part to a byte: seconds 56 on top, then hundredths 78, hours 12
    // and minutes 34 at the bottom.
    con.reseed_from_clock();
    EXPECT_EQ(con.random_seed(), (56u << 24) | (78u << 16) | (12u << 8) | 34u);
    EXPECT_EQ((std::vector<int>{con.random_below(100), con.random_below(100), con.random_below(100)}),
              (std::vector<int>{15, 67, 84}));

    // Reseeding at the same time of day restarts the sequence at 15, 67, 84. The draw below 0
    // takes the place of the 15, so the next draw below 100 is 67.
    con.reseed_from_clock();
    EXPECT_EQ(con.random_below(0), 0) << "0 gives 0";
    EXPECT_EQ(con.random_below(100), 67) << "and used up a step";
    for (int i = 0; i < 50; ++i) EXPECT_EQ(con.random_below(1), 0);
}

// A divisor has to fit in 16 bits. 1193181 / 18 is 66287, which is too large, so 18 makes no call,
// while 1193181 / 19 is 62799 and is the lowest pitch that sounds.
TEST(Tones, DivisorsAndTheLowLimit) {
    struct Case {
        int f;
        int divisor;  // -1: no call
    };
    // The last case is the other end of the range: 1193181 / 65535 is 18.2, which gives 18.
    const std::vector<Case> cases = {{0, -1}, {18, -1}, {19, 62799}, {50, k50Hz}, {100, k100Hz}, {65535, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f);
        Harness h;
        h.console().tone_on(static_cast<std::uint16_t>(c.f));
        if (c.divisor < 0) {
            EXPECT_TRUE(h.platform.tones.empty());
        } else {
            ASSERT_EQ(h.platform.tones.size(), 1u);
            EXPECT_EQ(h.platform.tones[0].second, c.divisor);
        }
    }
    // Silence is recorded as a tone with divisor 0, on a fresh harness so that it is the only
    // entry.
    Harness h;
    h.console().tone_off();
    ASSERT_EQ(h.platform.tones.size(), 1u);
    EXPECT_EQ(h.platform.tones[0].second, 0);
}

TEST(Pause, WaitsOnTheClockAndZeroReturnsAtOnce) {
    Harness h;
    h.console().pause_ms(0);
    EXPECT_EQ(h.platform.clock, 0s);
    EXPECT_TRUE(h.platform.sleeps.empty());
    // 65535 is the largest 16-bit count; the clock must advance by all of it, without a cut or a
    // change of sign.
    h.console().pause_ms(65535);
    EXPECT_EQ(h.platform.clock, 65535ms);
}

TEST(Pause, RepaintsWhenTheTerminalAsksAndSleepsOnToTheSameDeadline) {
    Harness h;
    h.console().write_text("visible");
    h.platform.request_resize_at(20s);
    // Remembers where the output ends now, so that the search below finds only bytes sent during
    // the pause.
    const auto before = h.platform.output.size();
    h.console().pause_ms(60000);
    EXPECT_EQ(h.platform.clock, 60s);
    // The recorded values are deadlines, not lengths. The resize at 20 s interrupts the first
    // sleep, and the second aims at 60 s again; starting the whole minute over would end at 80 s.
    EXPECT_EQ(h.platform.sleeps, (std::vector<Instant>{60s, 60s}));
    EXPECT_NE(h.platform.output.find("visible", before), std::string::npos) << "the frame was painted again";
}

// Each repetition is 5 s of 100 Hz, 5 s of 50 Hz and a tone off, three entries in all, so 21 of
// them make 63 entries and last 210 s. The game tests time their later input by this length.
TEST(WaitingSignal, TwentyOneRepetitionsOf100And50HzWithoutAGap) {
    Harness h;
    games::play_waiting_signal(h.console());
    ASSERT_EQ(h.platform.tones.size(), 63u);
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        const Instant start = std::chrono::seconds(10 * i);
        EXPECT_EQ(h.platform.tones[3 * i], (std::pair{start, k100Hz}));
        EXPECT_EQ(h.platform.tones[3 * i + 1], (std::pair{start + 5s, k50Hz}));
        // The tone goes off at the very instant the next repetition starts: entry 2 and entry 3
        // are both at 10 s.
        EXPECT_EQ(h.platform.tones[3 * i + 2], (std::pair{start + 10s, std::uint16_t{0}}));
    }
    EXPECT_EQ(h.platform.clock, 210s);
}

TEST(Verdict, JudgeCloserGuess) {
    struct Case {
        int first, other, secret;
        GameVerdict verdict;
    };
    // The smaller distance to the secret wins and equal distances tie. 49 and 60 for 50 are 1 and
    // 10 away. Guesses above 32767 count at their full size: 65535 is 65436 away from 99, while 0
    // is only 99 away.
    const std::vector<Case> cases = {
        {50, 50, 10, GameVerdict::Tie},
        {40, 60, 50, GameVerdict::Tie},
        {49, 60, 50, GameVerdict::FirstCloser},
        {40, 51, 50, GameVerdict::SecondCloser},
        {40000, 99, 0, GameVerdict::SecondCloser},
        {65535, 0, 99, GameVerdict::SecondCloser},
        {0, 65535, 0, GameVerdict::FirstCloser},
        {65535, 0, 0, GameVerdict::SecondCloser},
        {100, 40100, 0, GameVerdict::FirstCloser},
        {0, 0, 65534, GameVerdict::Tie},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << " vs " << c.other << " for " << c.secret);
        EXPECT_EQ(games::judge_closer_guess(static_cast<std::uint16_t>(c.first),
                                            static_cast<std::uint16_t>(c.other),
                                            static_cast<std::uint16_t>(c.secret)),
                  c.verdict);
    }
}

// Queues every line at its instant before the mode starts, since h.run comes back only when the
// mode has returned, waits for more input or has ended the program. Each text brings its own
// carriage return.
Outcome play(Harness& h, void (*mode)(Program&), const std::vector<std::pair<Instant, std::string>>& lines) {
    for (const auto& [at, text] : lines) h.platform.type_at(at, text);
    return h.run(mode);
}

TEST(Training, HitAndMissScreens) {
    struct Case {
        std::string guess;
        std::optional<int> missed_secret;
    };
    // The secret is 15, the first draw after the game's reseed. An empty missed_secret stands for
    // a hit; a miss also shows the number.
    const std::vector<Case> cases = {{"15", std::nullopt}, {"7", 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guess);
        Harness h;
        // The answer comes at 400 s, long after the 210 s signal, so it is read by the question
        // about another game.
        const auto outcome = play(h, games::play_training, {{1s, c.guess + "\r"}, {400s, "n\r"}});
        EXPECT_EQ(outcome.kind, Outcome::Returned);
        expect_screen(h.console().grid(), training_game(kSlovak, "Vorkell", c.guess, c.missed_secret, "n"));
        EXPECT_EQ(h.platform.tones.size(), 63u);
        EXPECT_EQ(h.program().first_guess, std::stoi(c.guess));
    }
}

TEST(Training, SecretIsTheFirstDrawBelowTheLargestNumber) {
    Harness h;
    h.program().settings.max_number = 1000;
    // Change the time of day during the signal: the draw must still come from the game's own reseed.
    h.platform.on_sleep = [&](Instant) { h.platform.time = {1, 2, 3, 4}; };
    play(h, games::play_training, {{0s, "1\r"}, {300s, "n\r"}});
    // A second harness, whose clock nobody changed, works out the expected secret by the same two
    // steps: a reseed, then one draw below 1000.
    Harness reference;
    reference.console().reseed_from_clock();
    const int secret = reference.console().random_below(1000);
    EXPECT_EQ(h.row(10), "Bolo to cislo " + std::to_string(secret));
}

TEST(AgainstComputer, VerdictsAndTheirScreens) {
    struct Case {
        std::string guess;
        VerdictRows verdict;
    };
    // The computer guesses 15; the secret number is 67.
    const std::vector<Case> cases = {
        {"67", player_wins(kSlovak, "Vorkell", 67)},
        {"15", tie(kSlovak, 67)},
        {"0", computer_wins(kSlovak, 67)},
        {"-1", computer_wins(kSlovak, 67)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guess);
        Harness h;
        std::vector<std::string> during_pauses;
        // Reads row 9 at each sleep, because the finished screen no longer tells when the
        // computer's guess appeared.
        h.platform.on_sleep = [&](Instant) { during_pauses.push_back(h.row(9)); };
        const auto outcome = play(h, games::play_against_computer, {{0s, c.guess + "\r"}, {500s, "n\r"}});
        EXPECT_EQ(outcome.kind, Outcome::Returned);
        expect_screen(h.console().grid(), closest_guess_game(kSlovak, "Vorkell", c.guess, kSlovak.computer,
                                                             "15", c.verdict, "n"));
        ASSERT_GE(during_pauses.size(), 2u);
        EXPECT_EQ(during_pauses[0], "Zadaj Tvoj tip:") << "the computer's guess comes after two minutes";
        EXPECT_EQ(h.platform.tones.front().first, 120s) << "the signal follows the two pauses";
        // The last entry is the tone off: 120 s of pauses and 210 s of signal.
        EXPECT_EQ(h.platform.tones.back().first, 330s);
        if (c.guess == "-1") {
            EXPECT_EQ(h.program().first_guess, 65535);
        }
    }
}

TEST(TwoPlayers, VerdictsAndTheirScreens) {
    struct Case {
        std::string first, second;
        VerdictRows verdict;
    };
    // The secret number is 15.
    const std::vector<Case> cases = {
        {"15", "20", player_wins(kSlovak, "Jano", 15)},
        {"10", "20", tie(kSlovak, 15)},
        {"40000", "99", player_wins(kSlovak, "Eva", 15)},
        {"65536", "31", player_wins(kSlovak, "Jano", 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " vs " + c.second);
        Harness h;
        h.program().settings.player1_name = "Jano";
        h.program().settings.player2_name = "Eva";
        const auto outcome =
            play(h, games::play_two_players, {{0s, c.first + "\r"}, {5s, c.second + " 77\r"}, {400s, "n\r"}});
        EXPECT_EQ(outcome.kind, Outcome::Returned);
        expect_screen(h.console().grid(),
                      closest_guess_game(kSlovak, "Jano", c.first, "Eva:", c.second + " 77", c.verdict, "n"));
        // The signal starts at the instant of the second guess, without the two minutes that the
        // game against the computer waits.
        EXPECT_EQ(h.platform.tones.front().first, 5s);
    }
}

TEST(Replay, OnlyExactlyNEndsTheMode) {
    // The answer is compared whole, with its case and its blanks, so even "n " starts another
    // game. That game gets no input, which is why the run ends waiting at an empty guess.
    for (const char* answer : {"N", "no", " n", "n ", "a", ""}) {
        SCOPED_TRACE(::testing::Message() << "answer \"" << answer << "\"");
        Harness h;
        const auto outcome = play(h, games::play_training, {{0s, "3\r"}, {300s, std::string(answer) + "\r"}});
        EXPECT_EQ(outcome.kind, Outcome::Waiting) << "another game waits for a guess";
        expect_screen(h.console().grid(),
                      with(game_header(), guess_rows(5, "Vorkell:", kSlovak.their_guess, "")));
    }
}

TEST(Replay, EveryGameReseeds) {
    Harness h;
    // The first game seeds itself with hundredths 78 and every sleep sets them to 10, so the
    // second game must start from another seed. Without a reseed it would simply go on to the next
    // draw.
    h.platform.on_sleep = [&](Instant) { h.platform.time.hundredths = 10; };
    play(h, games::play_training, {{0s, "1\r"}, {300s, "a\r"}, {310s, "1\r"}, {600s, "n\r"}});
    Harness reference;
    reference.platform.time.hundredths = 10;
    reference.console().reseed_from_clock();
    EXPECT_EQ(h.row(10), "Bolo to cislo " + std::to_string(reference.console().random_below(100)));
}

TEST(Games, LargestNumberZeroOrOneMakesEveryDrawZero) {
    struct Case {
        std::uint16_t max_number;
        std::string guess;
        std::string verdict;
    };
    // With 0 or 1 the secret is 0, so 65536, cut to 0, is a hit. The largest number itself is not
    // drawn: 100 below 100 and -1, kept as 65535, below 65535 both miss.
    const std::vector<Case> cases = {
        {0, "0", "Cislo ste uhadli!"},       {1, "0", "Cislo ste uhadli!"},
        {1, "65536", "Cislo ste uhadli!"},   {0, "1", "Cislo ste neuhadli."},
        {100, "100", "Cislo ste neuhadli."}, {65535, "-1", "Cislo ste neuhadli."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.max_number << " / " << c.guess);
        Harness h;
        h.program().settings.max_number = c.max_number;
        play(h, games::play_training, {{0s, c.guess + "\r"}, {300s, "n\r"}});
        EXPECT_EQ(h.row(9), c.verdict);
        if (c.max_number <= 1 && c.verdict == "Cislo ste neuhadli.") {
            EXPECT_EQ(h.row(10), "Bolo to cislo 0");
        }
    }
    // The computer's guess is a draw too, so it is 0 like the secret, and a player's 0 ties.
    for (std::uint16_t max_number : {0, 1}) {
        Harness h;
        h.program().settings.max_number = max_number;
        play(h, games::play_against_computer, {{0s, "0\r"}, {400s, "n\r"}});
        EXPECT_EQ(h.row(9), "Zadaj Tvoj tip: 0");
        EXPECT_EQ(h.row(13), "Je to remiza.");
        EXPECT_EQ(h.row(14), "Cislo bolo 0.");
    }
}

TEST(Games, EmptyLineAtAGuessMovesEveryLaterRowDown) {
    Harness h;
    // The empty line is no guess: it only moves the cursor down a row, and the number is read from
    // the next line. The verdict therefore stands on row 10 instead of row 9.
    play(h, games::play_training, {{0s, "\r"}, {1s, "15\r"}, {300s, "n\r"}});
    EXPECT_EQ(h.row(6), "Zadaj Tvoj tip:");
    EXPECT_EQ(h.row(7), "15");
    EXPECT_EQ(h.row(9), "Cakajte...");
    EXPECT_EQ(h.row(10), "Cislo ste uhadli!");
}

TEST(Games, LongNameWrapsAndTheScreenScrolls) {
    Harness h;
    h.program().settings.player1_name = console::ShortText(std::string(200, 'a'));
    play(h, games::play_two_players, {{0s, "1\r"}, {1s, "2\r"}, {300s, "n\r"}});
    // The name fills rows 5 and 6 and 40 columns of row 7, with its ":" behind;
    // every later row of the game lies two rows lower.
    EXPECT_EQ(h.row(7), std::string(40, 'a') + ":");
    EXPECT_EQ(h.row(8), "Zadaj svoj tip: 1");
    EXPECT_EQ(h.row(13), "Cakajte...");
    EXPECT_EQ(h.row(18), "Chcete este raz? a/n: n");

    // Two names of 255 characters on a 20-row screen: output past the last row scrolls.
    Harness scrolled(80, 20);
    // 255 characters are three full rows of 80 and 15 more, so each name takes four rows.
    scrolled.program().settings.player1_name = console::ShortText(std::string(255, 'b'));
    scrolled.program().settings.player2_name = console::ShortText(std::string(255, 'c'));
    play(scrolled, games::play_two_players, {{0s, "1\r"}, {1s, "2\r"}, {300s, "n\r"}});
    EXPECT_EQ(scrolled.row(19), "Chcete este raz? a/n: n");
    EXPECT_EQ(scrolled.row(20), "");
    // The winner's name in the verdict takes four rows too: the title and the
    // first two rows of the first name scrolled away.
    EXPECT_EQ(scrolled.row(1), std::string(80, 'b'));
    EXPECT_EQ(scrolled.row(2), std::string(15, 'b') + ":");
    // With the secret 15, the guess 2 is nearer than 1, so the second player is named. Seven
    // characters stand before the name: 7 + 255 is 262, three full rows and 22 characters.
    EXPECT_EQ(scrolled.row(16), std::string(22, 'c') + "! Gratulujem!!!");
    EXPECT_EQ(scrolled.cursor(), (std::pair{1, 20}));
}

TEST(Games, MalformedGuessStopsTheGame) {
    Harness h;
    const auto outcome = play(h, games::play_two_players, {{0s, "5\r"}, {1s, "12abc\r"}});
    // The second guess is no number, and the program ends with code 106 before the signal. The
    // cursor has already gone to the row below the echoed input.
    EXPECT_EQ(outcome.exit_code, 106);
    EXPECT_EQ(h.row(9), "Zadaj Tvoj tip: 12abc");
    EXPECT_EQ(h.row(11), "") << "nothing more of the game is written";
    EXPECT_EQ(h.cursor(), (std::pair{1, 10}));
    EXPECT_TRUE(h.platform.tones.empty());
}

TEST(Games, OptionsChangedEarlierTakeEffect) {
    Harness h;
    h.platform.type("2\rNA1\rZuzka\rNMC\r1\r0\r1\r3\r0\r");
    h.platform.type_at(1000s, "n\r");
    std::vector<std::string> name_rows;
    // Row 5 has to be read while the game is on, as the main menu has replaced its screen by the
    // end of the run.
    h.platform.on_sleep = [&](Instant) { name_rows.push_back(h.row(5)); };
    const auto outcome = h.run([](Program& p) {
        // Only a 4 from the menu ends this loop and the script holds none, so the run ends waiting
        // at the menu.
        while (shell::run_main_menu(p) != 4) {
        }
    });
    EXPECT_EQ(outcome.kind, Outcome::Waiting);
    ASSERT_FALSE(name_rows.empty());
    EXPECT_EQ(name_rows.front(), "Zuzka:");
    expect_screen(h.console().grid(), kMainMenu);  // a finished game returns to the main menu
    EXPECT_EQ(h.program().first_guess, 0);
}

}  // namespace
}  // namespace tipur::test_support

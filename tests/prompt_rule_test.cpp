// The prompt rule on the in-memory platform: at every wait of every screen, in
// both languages and in every echo, the transcript ends without a line feed
// exactly when the game reads a key. Beside it what depends on the rule: the
// client's own echo where the game writes none, the line said again after a
// stop, the end of piped input that ends the last line, and the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogues/catalogues.hpp"
#include "fake_platform.hpp"
#include "printable.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;
using platform::TranscriptEcho;

// One answer of a session, typed only when the game waits for a key.
struct Answer {
    std::string line;
    // An empty line at a number prompt: the read goes on, and the text ends
    // with that Enter's line feed (the one exception to the rule).
    bool read_goes_on = false;
};

// Every screen: the splash, an empty answer at the main menu, each game mode
// to its verdict (the computer's think and the signal among its pauses) and a
// replay, the style menu's way back, every change of the options and a wrong
// code, the credits' Enter, and a malformed number at the end.
const std::vector<Answer> kEveryScreen = {
    {"", true}, {"1"},   {"1"},  {"5"},   {"a"},    {"6"},   {"n"},  // against the computer, twice
    {"1"},      {"2"},   {"5"},  {"7"},   {"n"},                     // two players
    {"1"},      {"3"},   {"5"},  {"n"},                              // training
    {"1"},      {"4"},                                               // back from the style menu
    {"2"},      {"NMC"}, {"50"}, {"NA1"}, {"Jano"}, {"NA2"}, {"Fero"}, {"XYZ"}, {"0"},  // the options
    {"3"},      {""},                                                                   // the credits' Enter
    {"x"},                                                                              // 106
};

struct Watched {
    Outcome outcome;
    std::string text;                 // the transcript (with the client's echo where the game writes none)
    std::vector<std::string> faults;  // where the rule did not hold
    std::size_t reads = 0;
    std::size_t pauses = 0;
};

// Plays `answers` in `language` with `echo`, each typed (ended by `line_end`)
// only when the game waits for a key, and checks the rule at every wait. With
// the echo none the client's echo of each line is added to the text, as a
// line-mode client shows it.
Watched watch(const char* language, TranscriptEcho echo, const std::vector<Answer>& answers,
              const std::string& line_end = "\r") {
    Harness h;
    if (std::string(language) != "sk") h.options.catalogue = catalogues::find(language);
    h.platform.transcript_on = true;
    h.platform.info.full_screen = false;
    h.platform.info.transcript_echo = echo;
    Watched watched;
    std::string& text = h.platform.transcript;
    const auto where = [&](const char* what) {
        return std::string(what) + " " + std::to_string(watched.reads) + ": ..." +
               printable(text.substr(text.size() < 60 ? 0 : text.size() - 60));
    };
    h.platform.on_read = [&] {
        const bool goes_on = watched.reads > 0 && answers[watched.reads - 1].read_goes_on;
        if (text.empty() || text.ends_with('\n') != goes_on)
            watched.faults.push_back(
                where(goes_on ? "no line feed after the empty answer at read" : "a line feed at read"));
        if (watched.reads < answers.size()) {
            const std::string& line = answers[watched.reads].line;
            h.platform.type(line + line_end);
            if (echo == TranscriptEcho::None) text += line + "\n";
        }
        ++watched.reads;
    };
    h.platform.on_sleep = [&](platform::Instant) {
        ++watched.pauses;
        if (!text.ends_with('\n')) watched.faults.push_back(where("no line feed at pause"));
    };
    watched.outcome = h.run([](Program& p) { shell::run_program(p); });
    watched.text = text;
    return watched;
}

constexpr TranscriptEcho kEchoes[] = {TranscriptEcho::AsTyped, TranscriptEcho::WhenEntered,
                                      TranscriptEcho::None};

const char* name_of(TranscriptEcho echo) {
    return echo == TranscriptEcho::AsTyped       ? "typed"
           : echo == TranscriptEcho::WhenEntered ? "entered"
                                                 : "none";
}

TEST(PromptRule, AtEveryWaitTheTextEndsWithoutALineFeedExactlyWhenTheGameReadsAKey) {
    for (const char* language : {"sk", "en"}) {
        for (const TranscriptEcho echo : kEchoes) {
            SCOPED_TRACE(std::string(language) + ", echo " + name_of(echo));
            const Watched run = watch(language, echo, kEveryScreen);
            EXPECT_EQ(run.outcome.kind, Outcome::Exited);
            EXPECT_EQ(run.outcome.exit_code, 106);
            EXPECT_EQ(run.reads, kEveryScreen.size()) << "a prompt the game did not wait at, or one more";
            // The splash's three; the computer's two and the signal's 42 in each of its games; the
            // signals of the other modes.
            EXPECT_EQ(run.pauses, 3u + 2 * (2u + 42u) + 42u + 42u);
            for (const std::string& fault : run.faults) ADD_FAILURE() << fault;
            EXPECT_TRUE(run.text.ends_with("\n")) << "the end leaves no line open";
        }
    }
}

// The break at a prompt and the end of the input at the credits' Enter: the
// end gives the line open or held back.
TEST(PromptRule, TheEndLeavesNoLineOpen) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;  // after them the break comes, or the input ends
        bool input_ends;
        std::string last;
    };
    const Case cases[] = {
        {"the break at a prompt", {{"1"}, {"1"}}, false, "^C\n"},
        {"the end of the input at the credits", {{"3"}}, true, "Stlac ENTER pre pokracovanie...\n"},
    };
    for (const Case& c : cases) {
        for (const TranscriptEcho echo : {TranscriptEcho::AsTyped, TranscriptEcho::WhenEntered}) {
            SCOPED_TRACE(std::string(c.name) + ", echo " + name_of(echo));
            Harness h;
            h.platform.transcript_on = true;
            h.platform.info.full_screen = false;
            h.platform.info.transcript_echo = echo;
            h.platform.end_of_input_after_script = c.input_ends;
            std::size_t reads = 0;
            h.platform.on_read = [&] {
                if (reads < c.answers.size()) {
                    h.platform.type(c.answers[reads].line + "\r");
                } else if (!c.input_ends && reads == c.answers.size()) {
                    h.platform.type("12");
                    h.platform.press_break_at(h.platform.clock + 1s);
                }
                ++reads;
            };
            const Outcome outcome = h.run([](Program& p) { shell::run_program(p); });
            EXPECT_EQ(outcome.exit_code, 255);
            EXPECT_TRUE(h.platform.transcript.ends_with(c.last)) << printable(h.platform.transcript);
        }
    }
}

// Where the client shows the typing (the echo none), the game's text and the
// client's echo of each line read as the text with each answer given once.
TEST(PromptRule, WithoutAnEchoTheClientsOwnMakesTheSameTextAsTheAnswersGivenOnce) {
    for (const char* language : {"sk", "en"}) {
        SCOPED_TRACE(language);
        const Watched entered = watch(language, TranscriptEcho::WhenEntered, kEveryScreen);
        const Watched none = watch(language, TranscriptEcho::None, kEveryScreen);
        EXPECT_EQ(printable(none.text), printable(entered.text));
    }
}

// After a stop and a continue the line the game waits on is said again, on a
// line of its own (with the keys typed so far where they are given as typed);
// at a pause, the last line written.
TEST(PromptRule, ResumedTheTranscriptSaysAgainWhereTheGameStands) {
    struct Case {
        const char* name;
        std::string keys;             // typed at the start
        platform::Instant resume_at;  // the stop and continue
        TranscriptEcho echo;
        std::string said;  // the text around the stop
    };
    // The splash pauses 180 s; the keys below arrive after it, at 181 s, at the main menu.
    const Case cases[] = {
        {"at a prompt, keys typed", "12", 200s, TranscriptEcho::AsTyped,
         "Vasa volba je 12\nVasa volba je 12"},
        {"at a prompt, keys entered later", "12", 200s, TranscriptEcho::WhenEntered,
         "Vasa volba je \nVasa volba je "},
        {"at a prompt, the client's echo", "12", 200s, TranscriptEcho::None,
         "Vasa volba je \nVasa volba je "},
        {"at a pause", "", 90s, TranscriptEcho::AsTyped, "Vorkell Presents\nVorkell Presents\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.platform.transcript_on = true;
        h.platform.info.full_screen = false;
        h.platform.info.transcript_echo = c.echo;
        if (!c.keys.empty()) h.platform.type_at(181s, c.keys);
        h.platform.request_resume_at(c.resume_at);
        const Outcome outcome = h.run([](Program& p) { shell::run_program(p); });
        EXPECT_EQ(outcome.kind, Outcome::Waiting);
        const std::string& text = h.platform.transcript;
        EXPECT_NE(text.find(c.said), std::string::npos) << printable(text);
        EXPECT_EQ(text.find(c.said), text.rfind(c.said)) << "said again more than once: " << printable(text);
    }
}

// Keys from a pipe or a file: their end ends a last line without a line end,
// as an Enter given after every key before it has been decided (a lone Esc
// at the end erases the line); then the end of input ends the game.
TEST(PromptRule, TheEndOfPipedInputEndsTheLastLine) {
    struct Case {
        const char* name;
        std::string keys;
        bool ends_line;  // the platform's keys come from a pipe
        int code;
        std::string last;  // how the transcript ends
    };
    const std::string closing = "(c) Vorkell. Dakujem za hru!\n";
    const Case cases[] = {
        {"a last line without a line end", "4", true, 0, "Vasa volba je 4\n" + closing},
        {"from a terminal nothing ends it", "4", false, 255, "Vasa volba je 4\n"},
        {"a last line with its line end", "3\r", true, 255, "Stlac ENTER pre pokracovanie...\n"},
        {"a lone Esc at the end is an Esc, then the Enter", "3\r\x1b", true, 255, "Vasa volba je \n"},
        {"the keys of a game, the last line the replay's", "1\r3\r42\rn", true, 255, "Vasa volba je \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.platform.transcript_on = true;
        h.platform.info.full_screen = false;
        h.platform.info.transcript_echo = TranscriptEcho::WhenEntered;
        h.platform.info.end_ends_line = c.ends_line;
        h.platform.end_of_input_after_script = true;
        h.platform.type_at(181s, c.keys);
        const Outcome outcome = h.run([](Program& p) { shell::run_program(p); });
        EXPECT_EQ(outcome.exit_code, c.code);
        EXPECT_TRUE(h.platform.transcript.ends_with(c.last)) << printable(h.platform.transcript);
    }
}

// The log is the transcript with each answer once as entered, whatever the
// screen and the echo are, and it changes neither.
TEST(PromptRule, TheLogGivesEachAnswerOnceInTheFullScreenAndInPlainMode) {
    const std::string keys =
        "1\r3\r4\x7f"
        "5\ra\r7\rn\r4\r";
    const auto run = [&](bool full_screen, bool transcript_on, TranscriptEcho echo, bool log_on) {
        Harness h;
        h.platform.info.full_screen = full_screen;
        h.platform.transcript_on = transcript_on;
        h.platform.info.transcript_echo = echo;
        h.platform.log_on = log_on;
        h.platform.type_at(181s, keys);
        EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
        return std::pair{h.platform.output + "|" + h.platform.transcript, h.platform.log};
    };
    const std::string entered = run(false, true, TranscriptEcho::WhenEntered, false).first;
    ASSERT_NE(entered.find("Zadaj Tvoj tip: 5\n"), std::string::npos) << printable(entered);
    struct Case {
        const char* name;
        bool full_screen;
        bool transcript_on;
        TranscriptEcho echo;
    };
    const Case cases[] = {
        {"the full screen", true, false, TranscriptEcho::AsTyped},
        {"the full screen with the page's transcript", true, true, TranscriptEcho::WhenEntered},
        {"plain mode, keys as typed", false, true, TranscriptEcho::AsTyped},
        {"plain mode, no echo", false, true, TranscriptEcho::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [without, unused] = run(c.full_screen, c.transcript_on, c.echo, false);
        const auto [with, log] = run(c.full_screen, c.transcript_on, c.echo, true);
        EXPECT_EQ(printable("|" + log), printable(entered.substr(entered.find('|'))));
        EXPECT_TRUE(with == without) << "the log changed the screen or the transcript";
        EXPECT_EQ(unused, "");
    }
}

}  // namespace
}  // namespace tipur::test_support

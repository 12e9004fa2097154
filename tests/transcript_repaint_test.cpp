// What a platform asks of the console during a wait, each a look of that
// wait: one that starts wanting the transcript (the page's "Screen reader"
// switch flipped during a pause, or a repaint while it is on) has the screen
// of now given at once, not at the next wait, and given once; one that asks
// for the screen again (the page's "Read the screen") has it given afresh,
// without the keys typed so far, which come with the answer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "printable.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;
using platform::Instant;
using platform::Wake;

TEST(TranscriptOnRequest, TurnedOnInAPauseTheWakeGivesTheScreenAtOnceAndOnce) {
    for (const Wake wake : {Wake::TranscriptSwitched, Wake::Repaint}) {
        SCOPED_TRACE(wake == Wake::Repaint ? "a repaint" : "the switch");
        Harness h;
        h.platform.type("4\r");
        int sleeps = 0;
        h.platform.on_sleep = [&](Instant) {
            // In the splash's first pause, 10 s in: on, and the wait woken.
            if (++sleeps == 1) {
                h.platform.transcript_on = true;
                h.platform.request_at(wake, h.platform.clock + Instant{10s});
            }
        };
        EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
        const auto& at_sleep = h.platform.transcript_at_sleep;
        ASSERT_GE(at_sleep.size(), 3u);
        EXPECT_EQ(at_sleep[0], 0u) << "off when the pause began";
        // The same pause, slept on after the wake: the splash is there already.
        EXPECT_EQ(h.platform.transcript.substr(0, at_sleep[1]), "Vorkell Presents\n");
        EXPECT_EQ(at_sleep[2], at_sleep[1]) << "and the next pause gives it no second time";
        EXPECT_TRUE(h.platform.transcript.starts_with("Vorkell Presents\n\n"))
            << printable(h.platform.transcript);
    }
}

TEST(TranscriptOnRequest, WhileItIsOffAWakeGivesNothing) {
    for (const Wake wake : {Wake::Repaint, Wake::TranscriptSwitched, Wake::ReadAgain}) {
        Harness h;
        h.platform.type("4\r");
        h.platform.request_at(wake, Instant{10s});
        h.platform.request_at(wake, Instant{181s});
        EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
        EXPECT_EQ(h.platform.transcript, "");
    }
}

// The screen again, asked for in a pause and at a prompt with keys typed;
// the answer then completes the prompt's new line, once.
TEST(TranscriptOnRequest, ReadAgainGivesTheScreenAfreshButTheKeysTypedSoFar) {
    // The splash's lines, and the main menu's after a clear.
    const std::string splash = "Vorkell Presents\n";
    const std::string menu =
        "\n                             VKL TIPUR v1.0\n                               Main Menu\n"
        "  Zadajte cislo Vasej volby:\n1 - New Game\n2 - Options\n3 - Credits\n4 - Quit\nVasa volba je ";
    struct Case {
        const char* name;
        std::vector<std::pair<Instant, std::string>> keys;
        Instant asked_at;
        std::string text;  // the transcript's text up to the closing line
    };
    const Case cases[] = {
        {"in the splash's pause", {{0s, "4\r"}}, 10s, splash + "\n" + splash + menu + "4\n"},
        {"at the main menu's prompt, a key typed",
         {{181s, "4"}, {200s, "\r"}},
         190s,
         splash + menu + "\n" + menu + "4\n"},
        {"at the main menu's prompt, a key typed and erased",
         {{181s, "3\x7f"}, {200s, "4\r"}},
         190s,
         splash + menu + "\n" + menu + "4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool log : {false, true}) {
            Harness h;
            h.platform.transcript_on = true;
            h.platform.log_on = log;
            h.platform.info.echo = platform::TranscriptEcho::WhenEntered;
            for (const auto& [at, bytes] : c.keys) h.platform.type_at(at, bytes);
            h.platform.request_at(Wake::ReadAgain, c.asked_at);
            EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
            EXPECT_EQ(printable(h.platform.transcript), printable(c.text + "(c) Vorkell. Dakujem za hru!\n"));
            if (log) {
                EXPECT_EQ(printable(h.platform.log),
                          printable(splash + menu + "4\n(c) Vorkell. Dakujem za hru!\n"))
                    << "the log, which nobody asked, says nothing more";
            }
        }
    }
}

// Switched on while an answer is being typed, the transcript gives the
// screen with its question; the keys typed so far come with the answer.
TEST(TranscriptOnRequest, TurnedOnWhileAnAnswerIsTypedTheQuestionIsGivenAndTheKeysWithTheAnswer) {
    Harness h;
    h.platform.info.echo = platform::TranscriptEcho::WhenEntered;
    h.platform.type_at(181s, "4");
    h.platform.type_at(200s, "\r");
    int reads = 0;
    h.platform.on_read = [&] {
        // The main menu's wait, then the one after the key typed.
        if (++reads == 2) {
            h.platform.transcript_on = true;
            h.platform.request_at(Wake::TranscriptSwitched, h.platform.clock + Instant{9s});
        }
    };
    EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
    EXPECT_EQ(
        printable(h.platform.transcript),
        printable("                             VKL TIPUR v1.0\n                               Main Menu\n"
                  "  Zadajte cislo Vasej volby:\n1 - New Game\n2 - Options\n3 - Credits\n4 - Quit\n"
                  "Vasa volba je 4\n(c) Vorkell. Dakujem za hru!\n"));
    EXPECT_EQ(h.platform.transcript_at_read.at(2), h.platform.transcript.find("4\n"))
        << "the question at once, the key only once entered";
}

}  // namespace
}  // namespace tipur::test_support

// A platform that starts wanting the transcript in the middle of a wait (the
// page's "Screen reader" switch flipped during a pause) asks for a repaint;
// the console's repaint is a look of that wait, so the screen of now is given
// at once, not at the next wait, and given once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fake_platform.hpp"
#include "printable.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;
using platform::Instant;

TEST(TranscriptOnRequest, TurnedOnInAPauseARepaintGivesTheScreenAtOnceAndOnce) {
    Harness h;
    h.platform.type("4\r");
    int sleeps = 0;
    h.platform.on_sleep = [&](Instant) {
        // In the splash's first pause, 10 s in: on, and a repaint asked for.
        if (++sleeps == 1) {
            h.platform.transcript_on = true;
            h.platform.request_repaint_at(h.platform.clock + Instant{10s});
        }
    };
    EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
    const auto& at_sleep = h.platform.transcript_at_sleep;
    ASSERT_GE(at_sleep.size(), 3u);
    EXPECT_EQ(at_sleep[0], 0u) << "off when the pause began";
    // The same pause, slept on after the repaint: the splash is there already.
    EXPECT_EQ(h.platform.transcript.substr(0, at_sleep[1]), "Vorkell Presents\n");
    EXPECT_EQ(at_sleep[2], at_sleep[1]) << "and the next pause gives it no second time";
    EXPECT_TRUE(h.platform.transcript.starts_with("Vorkell Presents\n\n"))
        << printable(h.platform.transcript);
}

TEST(TranscriptOnRequest, ARepaintWhileItIsOffGivesNothing) {
    Harness h;
    h.platform.type("4\r");
    h.platform.request_repaint_at(Instant{10s});
    h.platform.request_repaint_at(Instant{181s});
    EXPECT_EQ(h.run([](Program& p) { shell::run_program(p); }).exit_code, 0);
    EXPECT_EQ(h.platform.transcript, "");
}

}  // namespace
}  // namespace tipur::test_support

// Plain mode's keys as the terminal platform hands them on (PipedKeys), on
// their own: the line ends of each read, and from a pipe the break byte and
// the end of input. The platform's reads and waits around them are
// plain_test.cpp's.
#include "platform/piped_keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "printable.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;
using platform::kNoDeadline;
using platform::PipedKeys;
using platform::Wake;

// What each read of `reads` hands on.
std::vector<std::string> keys_of(PipedKeys& keys, const std::vector<std::string>& reads) {
    std::vector<std::string> given;
    for (const std::string& read : reads) {
        std::string out;
        keys.take(read, out);
        given.push_back(printable(out));
    }
    return given;
}

// From a pipe as from a terminal (where Emacs's shell, expect and pexpect
// send them): a line end (LF, CR or CR LF) as one CR, kept apart across
// reads, every other byte as it came; nothing for a wait to report.
TEST(PipedKeys, EachLineEndIsOneEnterAndEveryOtherByteAsItCame) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> keys;  // what each read hands on
    };
    const Case cases[] = {
        {"Lf", {"3\n"}, {"3\\x0d"}},
        {"Cr", {"3\r"}, {"3\\x0d"}},
        {"CrLf", {"3\r\n"}, {"3\\x0d"}},
        {"CrLfAcrossReads", {"a\r", "\nb\n"}, {"a\\x0d", "b\\x0d"}},
        {"LoneLfAfterCrLfIsEnter", {"\r\n", "\n"}, {"\\x0d", "\\x0d"}},
        {"LfCrIsTwoEnters", {"\n\r"}, {"\\x0d\\x0d"}},
        {"CrCrLfIsTwoEnters", {"c\r\r\n"}, {"c\\x0d\\x0d"}},
        {"BytesUnchanged",
         {std::string("\0\x1b[A\xc3\xa9\x7f\b\t", 9)},
         {"\\x00\\e[A\\xc3\\xa9\\x7f\\x08\\x09"}},
    };
    for (const Case& c : cases) {
        for (const bool piped : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (piped ? " from a pipe" : " from a terminal"));
            PipedKeys keys(piped);
            EXPECT_EQ(keys_of(keys, c.reads), c.keys);
            EXPECT_EQ(keys.wake(kNoDeadline), std::nullopt);
            EXPECT_TRUE(keys.reads_on());
        }
    }
}

// From a pipe: the break byte after the keys before it, at a wait without a
// deadline, nothing read past it; the end of input at every wait once it
// came. From a terminal neither is the keys' to report: the byte 3 is a key
// (the terminal raises SIGINT for Ctrl-C), and the read that finds the end
// reports it.
TEST(PipedKeys, FromAPipeTheBreakByteAfterTheKeysBeforeItAndTheEndEveryTime) {
    struct Case {
        const char* name;
        bool piped;
        std::vector<std::string> reads;
        bool ended;                      // the end of input came after the reads
        std::vector<std::string> keys;   // what each read hands on
        std::optional<Wake> at_a_wait;   // what a wait then reports before it reads, without a deadline
        std::optional<Wake> at_a_timed;  // ... and with one
        bool reads_on;
    };
    const Case cases[] = {
        {"BreakAfterTheKeysBeforeIt",
         true,
         {"ab\x03"
          "cd"},
         false,
         {"ab"},
         Wake::Break,
         std::nullopt,
         false},
        {"BreakFirst",
         true,
         {"\x03"
          "a"},
         false,
         {""},
         Wake::Break,
         std::nullopt,
         false},
        {"NothingAfterTheBreakIsRead",
         true,
         {"x\x03", "y\n"},
         false,
         {"x", ""},
         Wake::Break,
         std::nullopt,
         false},
        {"EndOfInput", true, {"x"}, true, {"x"}, Wake::EndOfInput, Wake::EndOfInput, true},
        {"BreakBeforeTheEnd", true, {"x\x03"}, true, {"x"}, Wake::Break, std::nullopt, false},
        {"EndAfterCrAlone", true, {"x\r"}, true, {"x\\x0d"}, Wake::EndOfInput, Wake::EndOfInput, true},
        {"TheBreakByteFromATerminalIsAKey",
         false,
         {"a\x03"},
         false,
         {"a\\x03"},
         std::nullopt,
         std::nullopt,
         true},
        {"ATerminalsEndIsTheReadsToReport", false, {"x"}, true, {"x"}, std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipedKeys keys(c.piped);
        EXPECT_EQ(keys_of(keys, c.reads), c.keys);
        if (c.ended) keys.end();
        // Every wait alike, the second as the first.
        for (int wait = 0; wait < 2; ++wait) {
            EXPECT_EQ(keys.wake(kNoDeadline), c.at_a_wait) << "wait " << wait;
            EXPECT_EQ(keys.wake(platform::Instant{50ms}), c.at_a_timed) << "wait " << wait;
        }
        EXPECT_EQ(keys.reads_on(), c.reads_on);
    }
}

}  // namespace
}  // namespace tipur::test_support

// The real executable on a pseudo-terminal under several TERM values: what
// the terminal's terminfo entry allows decides whether the splash comes in
// colour, whether blanks go as erases or as spaces, whether the cursor is
// hidden while it is painted, and whether the program draws a screen at all.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "csi_sequences.hpp"
#include "printable.hpp"
#include "pty_session.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;
using test_support::printable;

constexpr auto kTimeout = 30s;

// Whether an SGR sets a foreground or background colour.
bool sets_colour(const std::vector<CsiSequence>& sequences) {
    for (const CsiSequence& s : sequences) {
        if (s.final_byte != 'm') continue;
        std::size_t start = 0;
        while (start <= s.parameters.size()) {
            const std::size_t end = std::min(s.parameters.find(';', start), s.parameters.size());
            const std::string_view p = s.parameters.substr(start, end - start);
            if (p.size() == 2 && (p[0] == '3' || p[0] == '4' || p[0] == '9') && p[1] >= '0' && p[1] <= '7')
                return true;
            start = end + 1;
        }
    }
    return false;
}

// Whether blanks were erased (CSI K, J or X) rather than written.
bool erases(const std::vector<CsiSequence>& sequences) {
    for (const CsiSequence& s : sequences)
        if (s.final_byte == 'K' || s.final_byte == 'J' || s.final_byte == 'X') return true;
    return false;
}

// Whether the cursor was hidden.
bool hides_cursor(const std::vector<CsiSequence>& sequences) {
    for (const CsiSequence& s : sequences)
        if (s.final_byte == 'l' && s.parameters == "?25") return true;
    return false;
}

enum class Outcome { Plays, Plain };

struct TermCase {
    const char* name;
    const char* term;  // nullptr: TERM unset
    Outcome outcome;
    bool colour = false;
    bool erase = false;
    bool hide = false;
};

// The case's name, for test listings and failure messages.
void PrintTo(const TermCase& c, std::ostream* out) { *out << c.name; }

class TerminalKinds : public ::testing::TestWithParam<TermCase> {};

TEST_P(TerminalKinds, TheTerminfoEntryDecidesWhatTheTerminalIsSent) {
    const TermCase& c = GetParam();
    PtyOptions options;
    // The fixed environment of the sessions names xterm-256color: env changes it.
    if (c.term == nullptr) {
        options.argv = {"/usr/bin/env", "-u", "TERM", TIPUR_EXECUTABLE};
    } else {
        options.argv = {"/usr/bin/env", std::string("TERM=") + c.term, TIPUR_EXECUTABLE};
    }
    PtySession session(options);

    if (c.outcome == Outcome::Plain) {
        // The splash as a line of text, and not one escape sequence, to the end.
        ASSERT_TRUE(session.wait_until(
            [&](const VtermScreen&) {
                return session.output().find("Vorkell Presents\r\n") != std::string::npos;
            },
            kTimeout))
            << printable(session.output());
        session.send_signal(SIGTERM);
        const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
        ASSERT_TRUE(status) << "the program did not end";
        EXPECT_TRUE(status->exited && status->code == 255) << status->describe();
        EXPECT_EQ(session.output(), "Vorkell Presents\r\n") << printable(session.output());
        const termios before = session.modes_at_start();
        const termios after = session.modes_now();
        EXPECT_TRUE(before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag &&
                    before.c_oflag == after.c_oflag)
            << "the terminal's modes were not given back";
        return;
    }

    ASSERT_TRUE(session.wait_until(
        [](const VtermScreen& s) {
            return s.row_text(1).starts_with("Vorkell Presents") && s.cursor_visible() &&
                   s.cursor_row() == 2 && s.cursor_column() == 1;
        },
        kTimeout))
        << "no splash; the terminal shows:\n"
        << session.screen().text() << "\nafter " << printable(session.output());
    const std::vector<CsiSequence> sent = csi_sequences(session.output());
    EXPECT_EQ(sets_colour(sent), c.colour) << printable(session.output());
    EXPECT_EQ(erases(sent), c.erase) << printable(session.output());
    // Without erases the blank rows of the splash go as spaces.
    EXPECT_EQ(session.output().find(std::string(80, ' ')) != std::string::npos, !c.erase)
        << printable(session.output());
    EXPECT_EQ(hides_cursor(sent), c.hide) << printable(session.output());

    session.send_signal(SIGTERM);
    const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(status->exited && status->code == 255) << status->describe();
}

// xterm-256color and linux erase in the background colour; screen and
// tmux-256color say they do not (tmux does, but its entry does not claim it);
// vt100 has no colours and cannot hide its cursor; dumb cannot move it, so it
// gets plain text. An
// unset or unknown TERM keeps the ANSI assumptions: colours, cursor hiding,
// blanks as spaces.
INSTANTIATE_TEST_SUITE_P(
    Terms, TerminalKinds,
    ::testing::Values(TermCase{"Xterm256color", "xterm-256color", Outcome::Plays, true, true, true},
                      TermCase{"Linux", "linux", Outcome::Plays, true, true, true},
                      TermCase{"Screen", "screen", Outcome::Plays, true, false, true},
                      TermCase{"Tmux256color", "tmux-256color", Outcome::Plays, true, false, true},
                      TermCase{"Vt100", "vt100", Outcome::Plays, false, false, false},
                      TermCase{"Dumb", "dumb", Outcome::Plain},
                      TermCase{"Unset", nullptr, Outcome::Plays, true, false, true},
                      TermCase{"Unknown", "no-such-terminal-kind", Outcome::Plays, true, false, true}),
    [](const ::testing::TestParamInfo<TermCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace tipur::test_support

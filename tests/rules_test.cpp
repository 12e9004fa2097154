// docs/rules.md checked against the game: the numbers its words give, read by
// the console's own parser, and the commands it marks as running unattended,
// run as printed from a checkout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "fake_platform.hpp"
#include "printable.hpp"
#include "pty_session.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;

// The rules' text, and apart from it their comments (which no output keeps).
struct Rules {
    std::string text;
    std::vector<std::string> comments;
};

Rules read_rules() {
    std::ifstream file(std::string(TIPUR_SOURCE_DIR) + "/docs/rules.md");
    std::ostringstream all;
    all << file.rdbuf();
    Rules rules;
    const std::string source = all.str();
    const std::regex comment("<!--([\\s\\S]*?)-->");
    rules.text = std::regex_replace(source, comment, "");
    for (std::sregex_iterator it(source.begin(), source.end(), comment), end; it != end; ++it)
        rules.comments.push_back((*it)[1]);
    // Lines are joined as the rules' tool joins them.
    rules.text = std::regex_replace(rules.text, std::regex("\\n +"), " ");
    return rules;
}

// What the console makes of one typed line at a number prompt: the number as
// the game keeps it (16 bits), or nothing for the failure 106.
std::optional<std::uint16_t> kept_number(const std::string& line) {
    Harness h;
    h.platform.type(line + "\r");
    std::uint16_t kept = 0;
    const Outcome outcome = h.run([&](Program& p) {
        kept = static_cast<std::uint16_t>(p.console.read_number());
        p.console.finish_line();
    });
    if (outcome.kind == Outcome::Exited && outcome.exit_code == 106) return std::nullopt;
    EXPECT_EQ(outcome.kind, Outcome::Returned) << line;
    return kept;
}

// Every "`typed` is N" of the rules is what the game keeps of that line, and
// every example of what fails ends the game with 106.
TEST(RulesText, TheNumbersItGivesAreTheParsers) {
    const Rules rules = read_rules();
    const std::regex gives("`([^`]+)` is (\\d+)");
    int claims = 0;
    for (std::sregex_iterator it(rules.text.begin(), rules.text.end(), gives), end; it != end; ++it) {
        const std::string typed = (*it)[1];
        SCOPED_TRACE("`" + typed + "` is " + (*it)[2].str());
        EXPECT_EQ(kept_number(typed), std::optional<std::uint16_t>(std::stoi((*it)[2])));
        ++claims;
    }
    EXPECT_GE(claims, 4) << "the rules give fewer numbers than they did";
    const std::size_t from = rules.text.find("so does anything else:");
    const std::size_t to = rules.text.find("A number that fails", from);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << "the list of failures moved";
    const std::string failures = rules.text.substr(from, to - from);
    const std::regex code("`([^`]+)`");
    int failing = 0;
    for (std::sregex_iterator it(failures.begin(), failures.end(), code), end; it != end; ++it) {
        SCOPED_TRACE("fails: " + (*it)[1].str());
        EXPECT_EQ(kept_number((*it)[1]), std::nullopt);
        ++failing;
    }
    EXPECT_GE(failing, 5);
    // The rest of the words, case by case.
    struct Case {
        const char* words;
        std::string line;
        std::optional<std::uint16_t> kept;
    };
    const Case cases[] = {
        {"an optional sign", "+5", 5},
        {"blanks before the number are passed over", "   5", 5},
        {"it ends at a blank", "5 ", 5},
        {"`$` and hexadecimal digits", "$fF", 255},
        {"only its first 32 characters count", std::string(31, '0') + "7abc", 7},
        {"a decimal value above 2147483647 fails", "2147483648", std::nullopt},
        {"one wider than 32 bits fails", "$100000000", std::nullopt},
        {"eight digits after leading zeros", "$0000FFFFFFFF", 65535},
        {"5, Tab and 3 make 53", "5\t3", 53},
        {"a choice of 65537 is the choice 1", "65537", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(kept_number(c.line), c.kept);
    }
    // Empty lines and lines of blanks are passed over.
    EXPECT_EQ(kept_number("\r  \r7"), std::optional<std::uint16_t>(7));
}

// One command the rules mark as running unattended, and what they say it gives.
struct Unattended {
    std::string command;
    int code = -1;
    std::vector<std::string> shows;
};

std::vector<Unattended> unattended(const Rules& rules) {
    std::vector<Unattended> found;
    const std::regex mark("unattended: `([^`]+)` exits with (\\d+) and shows (.*)");
    const std::regex quoted("\"([^\"]*)\"");
    for (const std::string& comment : rules.comments) {
        std::istringstream lines(comment);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, mark)) continue;
            Unattended u{m[1], std::stoi(m[2]), {}};
            const std::string shows = m[3];
            for (std::sregex_iterator it(shows.begin(), shows.end(), quoted), end; it != end; ++it)
                u.shows.push_back((*it)[1]);
            found.push_back(std::move(u));
        }
    }
    return found;
}

// Each marked command, as printed, in a checkout whose build-play/tipur is the
// game that tools/play builds: its exit code and what it shows, in order.
TEST(RulesText, TheCommandsItMarksRunAsPrintedAndGiveWhatItSays) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    const Rules rules = read_rules();
    const std::vector<Unattended> commands = unattended(rules);
    ASSERT_GE(commands.size(), 2u);
    char name[] = "/tmp/tipur-rules-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string checkout = name;
    const std::string build = checkout + "/build-play";
    ASSERT_EQ(::mkdir(build.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(TIPUR_EXECUTABLE, (build + "/tipur").c_str()), 0);
    for (const Unattended& u : commands) {
        SCOPED_TRACE(u.command);
        EXPECT_NE(rules.text.find("`" + u.command + "`"), std::string::npos) << "the rules do not print it";
        // The splash's six quick seconds in a few hundredths (the signal's short
        // pauses keep their length under libfaketime).
        const ChildRun run = run_program(
            {.session = ChildSession::Detached, .capture_output = true, .time_limit = 60s},
            {"/bin/sh", "-c", "cd \"$0\" && " + u.command, checkout},
            test_environment({"LD_PRELOAD=" + faketime_library(), "FAKETIME=+0 x100", "TIPUR_SOUND=off"}));
        EXPECT_EQ(run.status, exit_code(u.code)) << run.out << run.err;
        std::size_t at = 0;
        for (const std::string& shown : u.shows) {
            const std::size_t found = run.out.find(shown, at);
            EXPECT_NE(found, std::string::npos) << "does not show, after byte " << at << ": " << shown << "\n"
                                                << run.out;
            if (found != std::string::npos) at = found + shown.size();
        }
        EXPECT_EQ(run.err, "");
    }
    ::unlink((build + "/tipur").c_str());
    ::rmdir(build.c_str());
    ::rmdir(checkout.c_str());
}

// ---------------------------------------------------------------- the parts for the terminal alone

// What tools/rules makes of the rules in `path` in `format`: its output and its complaint.
ChildRun rules_tool(const std::string& format, const std::string& path) {
    return run_program({.session = ChildSession::Detached, .capture_output = true, .time_limit = 30s},
                       {TIPUR_PYTHON, std::string(TIPUR_SOURCE_DIR) + "/tools/rules", format, path},
                       test_environment());
}

// A text as its words, one blank apart, whatever the lines it was filled in;
// roff's escapes of the minus sign and its font changes, and HTML's of the
// ampersand, undone.
std::string words_of(std::string text) {
    text = std::regex_replace(text, std::regex("\\\\-"), "-");
    text = std::regex_replace(text, std::regex("\\\\f[BP]"), "");
    text = std::regex_replace(text, std::regex("&amp;"), "&");
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The page's copy of the rules leaves out what speaks of the terminal
// edition alone and says how the page plays; the README's and the manual
// page's keep every part.
TEST(RulesText, ThePagesCopyLeavesOutThePartsForTheTerminalAlone) {
    const std::string rules = std::string(TIPUR_SOURCE_DIR) + "/docs/rules.md";
    struct Copy {
        const char* format;
        bool for_the_page;
    };
    const char* terminal_only[] = {"command line", "--max",   "--lang=en", "--quick", "TIPUR_",
                                   "tools/play",   "--plain", "Emacs",     "pipe",    "Ctrl-Z",
                                   "--echo",       "--log",   "printf",    "a script"};
    const char* the_pages[] = {"Screen reader", "Read the screen", "the keys under the screen give",
                               "?lang=en&quick=1", "the start screen offers"};
    for (const Copy& copy : {Copy{"--html", true}, Copy{"--markdown", false}, Copy{"--roff", false}}) {
        SCOPED_TRACE(copy.format);
        const ChildRun run = rules_tool(copy.format, rules);
        ASSERT_EQ(run.status, exit_code(0)) << run.err;
        const std::string text = words_of(run.out);
        for (const char* words : terminal_only)
            EXPECT_EQ(text.find(words) == std::string::npos, copy.for_the_page) << words;
        for (const char* words : the_pages) EXPECT_NE(text.find(words), std::string::npos) << words;
    }
}

// How the marks of the terminal's parts are read: whole headings, paragraphs
// and list items (a list goes on across them), and marks that do not pair are
// refused with the line they stand on.
TEST(RulesText, TheTerminalsPartsAreMarkedWholeAndInPairs) {
    struct Case {
        const char* name;
        std::string rules;
        std::string page;    // --html's output, or (failing) its complaint
        std::string readme;  // --markdown's output (when the rules are not refused)
        bool refused = false;
    };
    const std::string begin = "<!-- terminal only -->\n";
    const std::string end = "<!-- end terminal only -->\n";
    const Case cases[] = {
        {"a list item", "- a\n" + begin + "- b\n  more\n" + end + "- c\n", "<ul><li>a</li><li>c</li></ul>\n",
         "- a\n- b more\n- c\n"},
        {"a whole list", "Text.\n\n" + begin + "- b\n" + end, "<p>Text.</p>\n", "Text.\n\n- b\n"},
        {"a heading and a paragraph right after another", "Text.\n" + begin + "## T\n\nMore.\n" + end,
         "<p>Text.</p>\n", "Text.\n\n### T\n\nMore.\n"},
        {"one not begun", "Text.\n" + end, "rules.md:2: a terminal-only part not begun", "", true},
        {"one inside another", begin + begin + "x\n" + end + end,
         "rules.md:2: a terminal-only part inside another", "", true},
        {"one not ended", begin + "Text.\n", "a terminal-only part not ended", "", true},
        {"a mark inside a list item", "- a\n" + begin + "  more\n" + end,
         "rules.md:3: a terminal-only marker inside a list item", "", true},
    };
    char name[] = "/tmp/tipur-rules-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string path = std::string(name) + "/rules.md";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path) << c.rules;
        const ChildRun page = rules_tool("--html", path);
        if (c.refused) {
            EXPECT_EQ(page.status, exit_code(1));
            EXPECT_NE(page.err.find(c.page), std::string::npos) << page.err;
        } else {
            EXPECT_EQ(page.status, exit_code(0)) << page.err;
            EXPECT_EQ(page.out, c.page);
            EXPECT_EQ(rules_tool("--markdown", path).out, c.readme);
        }
    }
    ::unlink(path.c_str());
    ::rmdir(name);
}

}  // namespace
}  // namespace tipur::test_support

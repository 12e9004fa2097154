// --log=FILE on the real executable: the transcript of the game with each
// answer once as entered, beside the full screen as beside plain mode; the
// file emptied at start; a log that cannot be kept refused before the
// terminal is touched; a write that fails later leaves the game going.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "plain_text.hpp"
#include "printable.hpp"
#include "pty_session.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 30s;

// A directory of its own in /tmp, removed with what it holds.
class Scratch {
public:
    Scratch() {
        char name[] = "/tmp/tipur-log-XXXXXX";
        if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~Scratch() {
        for (const std::string& file : files_) ::unlink(file.c_str());
        ::rmdir(path_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // A path in the directory, removed with it.
    std::string file(const std::string& name) {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class Log : public ::testing::Test {
protected:
    void SetUp() override {
        if (faketime_library().empty())
            GTEST_SKIP()
                << "libfaketime is missing (Debian package faketime): the splash needs its sped-up clock";
    }
};

// A training game with a corrected guess, played in the full screen and in
// plain mode with the keys as typed: the log holds each answer once, as it
// was entered, and nothing of what the file held before.
TEST_F(Log, HoldsTheGameWithEachAnswerOnceInTheFullScreenAndInPlainMode) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
    };
    for (const Case& c : {Case{"FullScreen", {}}, Case{"PlainWithKeysAsTyped", {"TERM=dumb"}}}) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string log = scratch.file("game.log");
        {
            std::ofstream old(log);
            old << std::string(10000, 'x') << "\n";
        }
        PtyOptions options;
        options.argv = {TIPUR_EXECUTABLE, "--log=" + log};
        options.extra_env = c.env;
        options.extra_env.push_back("TIPUR_SOUND=off");
        options.clock_speed = 1000;
        PtySession session(options);
        ASSERT_TRUE(session.wait_until(
            [&](const VtermScreen&) { return session.output().find("Vasa volba je") != std::string::npos; },
            kTimeout));
        session.type(
            "1\r3\r4\x7f"
            "5\rn\r4\r");
        const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
        const std::string text = contents(log);
        EXPECT_TRUE(text.starts_with("Vorkell Presents\n")) << printable(text.substr(0, 100));
        EXPECT_TRUE(is_plain_text(text));
        EXPECT_NE(text.find("\nZadaj Tvoj tip: 5\n"), std::string::npos) << printable(text);
        EXPECT_NE(text.find("\nChcete to este raz skusit? a/n: n\n"), std::string::npos) << printable(text);
        EXPECT_TRUE(text.ends_with("Vasa volba je 4\n(c) Vorkell. Dakujem za hru!\n")) << printable(text);
        // The screen is the screen: the log goes nowhere else.
        EXPECT_EQ(session.output().find("Zadaj Tvoj tip: 5\n"), std::string::npos);
    }
}

// Runs the executable with `arguments`, its keys piped in from `keys`, the
// clock 1000 times as fast.
ChildRun run_with_keys(const std::vector<std::string>& arguments, const std::string& keys) {
    Pipe piped;
    if (!piped.write(keys)) throw std::runtime_error("write failed");
    piped.close_write();
    std::vector<std::string> argv = {TIPUR_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env =
        test_environment({"LD_PRELOAD=" + faketime_library(), "FAKETIME=+0 x1000"});
    std::vector<char*> argv_c = c_strings(argv);
    std::vector<char*> env_c = c_strings(env);
    ChildRun run = run_in_child({.capture_output = true, .time_limit = kTimeout}, [&](ChildReport&) {
        ::dup2(piped.read_end, STDIN_FILENO);
        exec_prepared(argv_c, env_c);
    });
    return run;
}

// From a pipe the transcript gives each answer once as entered too: the log
// is the output itself, the failure message its last line.
TEST_F(Log, FromAPipeItIsTheOutputFailureMessageIncluded) {
    Scratch scratch;
    const std::string log = scratch.file("game.log");
    const ChildRun run = run_with_keys({"--log=" + log}, "3\n\nx\n");
    EXPECT_EQ(run.status, exit_code(106));
    EXPECT_NE(run.out.find("Vasa volba je x\nRuntime error 106 at 0000:"), std::string::npos)
        << printable(run.out);
    EXPECT_EQ(printable(contents(log)), printable(run.out));
}

// A log that cannot be kept is refused at start: exit code 1, one line on
// standard error naming the file, nothing written anywhere else, and the file
// left as it was.
TEST_F(Log, ALogThatCannotBeKeptIsRefusedAtStart) {
    Scratch scratch;
    const std::string fifo = scratch.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = scratch.file("directory");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    const std::string missing = scratch.file("missing") + "/game.log";
    struct Case {
        const char* name;
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"a directory", directory, "Is a directory"},
        {"a file in a missing directory", missing, "No such file or directory"},
        {"a FIFO nothing reads", fifo, "it is a FIFO that nothing reads"},
        {"a terminal", "/dev/ptmx", "it is a terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run =
            run_program({.session = ChildSession::Detached, .capture_output = true, .time_limit = kTimeout},
                        {TIPUR_EXECUTABLE, "--log=" + c.path}, test_environment({}));
        EXPECT_EQ(run.status, exit_code(1));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tipur: cannot keep the log " + c.path + ": " + c.reason + "\n");
    }
    // On a terminal, refused before the terminal is touched.
    PtyOptions options;
    options.argv = {TIPUR_EXECUTABLE, "--log=" + directory};
    PtySession session(options);
    const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == 1) << status->describe();
    EXPECT_EQ(session.output(), "tipur: cannot keep the log " + directory + ": Is a directory\r\n");
}

// A write that fails later (a full disk) leaves the game going; the end says
// that the log is incomplete.
TEST_F(Log, AWriteThatFailsLaterLeavesTheGameGoingAndTheEndSaysSo) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const ChildRun run = run_with_keys({"--log=/dev/full"}, "3\n\n4\n");
    EXPECT_EQ(run.status, exit_code(0));
    EXPECT_TRUE(run.out.ends_with("(c) Vorkell. Dakujem za hru!\n")) << printable(run.out);
    EXPECT_EQ(run.err, "tipur: the log /dev/full is incomplete: No space left on device\n");
}

}  // namespace
}  // namespace tipur::test_support

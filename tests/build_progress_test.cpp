// tools/build-progress, which tools/play and tools/web source, as they run it:
// in bash with errexit and pipefail, its standard error a terminal (where it
// shows the build's percentage) or a pipe, over a stand-in for the build that
// writes what CMake writes.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "printable.hpp"
#include "pty_session.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;

struct ProgressCase {
    const char* name;
    const char* first_time;              // what a new folder says, or "" for one built before
    const char* build;                   // the stand-in build's shell commands
    int code;                            // the script's exit code
    std::vector<std::string> shown;      // in what it wrote, in this order
    std::vector<std::string> not_shown;  // nowhere in what it wrote
};

const ProgressCase kCases[] = {
    // A first build: a configure that writes no percentage for a while, then the compiling.
    {"FirstBuild",
     "first time: about 5 s",
     "sleep 0.5; echo '-- Configuring done'; sleep 0.5; echo '[ 50%] Building CXX object a.o'; sleep 0.5; "
     "echo '[100%] Linking CXX executable tipur'",
     0,
     {"Building tipur in build-x/ (first time: about 5 s)...", "Built in ", "after the build: 1"},
     {"Configuring done", "Linking"}},
    {"NothingToBuild",
     "",
     "sleep 0.5; echo '-- Configuring done'; echo '[100%] Built target tipur'",
     0,
     {"after the build: 0"},
     {"Building tipur", "Built in"}},
    {"SomethingToBuild",
     "",
     "sleep 0.3; echo '[ 50%] Building CXX object a.o'; sleep 0.5",
     0,
     {"Building tipur in build-x/...", "Built in ", "after the build: 1"},
     {"CXX object"}},
    {"AFailedBuild",
     "first time: about 5 s",
     "sleep 0.5; echo '[ 10%] Building CXX object a.o'; echo 'a.cpp: error'; exit 3",
     3,
     {"Building tipur in build-x/ (first time: about 5 s)...", "a.cpp: error",
      "The build failed (the output above); nothing was started."},
     {"after the build", "Built in"}},
};

// A case by its name, in a failure's message.
[[maybe_unused]] void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

// The script tools/play is, around the stand-in build: errexit, pipefail, and
// what comes after the build.
std::vector<std::string> script_of(const ProgressCase& c) {
    const std::string body = std::string("set -euo pipefail; source '") + TIPUR_SOURCE_DIR +
                             "/tools/build-progress'; build_progress tipur build-x \"$0\" sh -c \"$1\"; "
                             "echo \"after the build: $build_progress_built\" >&2";
    return {"/bin/bash", "-c", body, c.first_time, c.build};
}

void expect_shown(const ProgressCase& c, const std::string& written) {
    std::size_t from = 0;
    for (const std::string& text : c.shown) {
        const std::size_t at = written.find(text, from);
        EXPECT_NE(at, std::string::npos) << "missing, or out of order: " << text << "\nwritten:\n"
                                         << printable(written);
        if (at != std::string::npos) from = at + text.size();
    }
    for (const std::string& text : c.not_shown)
        EXPECT_EQ(written.find(text), std::string::npos) << "shown: " << text << "\nwritten:\n"
                                                         << printable(written);
}

class BuildProgress : public ::testing::TestWithParam<ProgressCase> {};

// On a terminal, where it shows the percentage in place as the build goes.
TEST_P(BuildProgress, OnATerminal) {
    const ProgressCase& c = GetParam();
    PtyOptions options;
    options.argv = script_of(c);
    PtySession session(options);
    const std::optional<ExitStatus> status = session.wait_for_exit(20s);
    ASSERT_TRUE(status.has_value()) << "still running; written:\n" << printable(session.output());
    EXPECT_EQ(*status, exit_code(c.code)) << printable(session.output());
    expect_shown(c, session.output());
}

// Its standard error a pipe (a log, CI): the same lines, no percentage.
TEST_P(BuildProgress, IntoAPipe) {
    const ProgressCase& c = GetParam();
    const ChildRun run = run_program({.capture_output = true}, script_of(c), test_environment());
    EXPECT_EQ(run.status, exit_code(c.code)) << run.err;
    expect_shown(c, run.err);
    EXPECT_EQ(run.err.find("% built"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildProgress, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProgressCase>& param_info) {
                             return param_info.param.name;
                         });

}  // namespace
}  // namespace tipur::test_support

// Every test runs under one terminal, whatever terminal (or none, TERM=dumb)
// the runner has: xterm-256color, its entry read from the tests' own terminfo
// database (tests/terminfo/terminals.ti, compiled by the build), so that no
// test depends on the entries the machine has. The children the tests start
// inherit both.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class FixedTerminal : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("TERMINFO", TIPUR_TEST_TERMINFO, 1);
    }
};

[[maybe_unused]] ::testing::Environment* const fixed_terminal =
    ::testing::AddGlobalTestEnvironment(new FixedTerminal);

}  // namespace

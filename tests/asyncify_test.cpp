// The browser edition's Asyncify list (TIPUR_ASYNCIFY_ADD, cmake/layers.cmake)
// against the functions it must cover: every function that the layers of the
// screens define, as nm reads them from this build's archives of those
// layers. A function it leaves out would be on the stack, uninstrumented,
// when a wait suspends the program in the page.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "child_process.hpp"

namespace tipur::test_support {
namespace {

// The parts of `text` between the commas.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in{std::string(text)};
    while (std::getline(in, part, ',')) parts.push_back(part);
    return parts;
}

// True when `name` is `pattern` with each '*' standing for any run of
// characters, as Asyncify matches its lists.
bool matches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern.front() == '*') {
        for (std::size_t skipped = 0; skipped <= name.size(); ++skipped) {
            if (matches(pattern.substr(1), name.substr(skipped))) return true;
        }
        return false;
    }
    return !name.empty() && pattern.front() == name.front() && matches(pattern.substr(1), name.substr(1));
}

bool listed(const std::vector<std::string>& list, std::string_view name) {
    for (const std::string& pattern : list) {
        if (matches(pattern, name)) return true;
    }
    return false;
}

// The static constructors and destructors that the compiler makes, GCC's
// and Clang's, a sanitizer's among them: they run before main and after
// exit, never inside a wait.
bool made_for_start_or_exit(std::string_view name) {
    return name.starts_with("_sub_I_") || name.starts_with("_sub_D_") || name.starts_with("_GLOBAL__sub_") ||
           name.ends_with(".module_ctor") || name.ends_with(".module_dtor");
}

// The functions `archive` defines for itself (nm's T and t: not the inline
// ones of other layers' headers, which each archive holds a copy of),
// demangled.
std::vector<std::string> functions_of(const std::string& archive) {
    const ChildRun run =
        run_program({.capture_output = true}, {TIPUR_NM, "-C", "--defined-only", archive}, {"LC_ALL=C"});
    EXPECT_EQ(run.status, exit_code(0)) << run.err;
    std::vector<std::string> functions;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // "ADDRESS TYPE NAME"; the members' headers ("file.o:") and blank lines have no type.
        const std::size_t type_at = line.find(' ');
        if (type_at == std::string::npos || type_at + 2 >= line.size() || line[type_at + 2] != ' ') continue;
        const char type = line[type_at + 1];
        if (type != 'T' && type != 't') continue;
        std::string name = line.substr(type_at + 3);
        if (!made_for_start_or_exit(name)) functions.push_back(std::move(name));
    }
    return functions;
}

TEST(Asyncify, TheListMatchesAsAsyncifyDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matched;
    };
    const Case cases[] = {
        {"tipur::games::*", "tipur::games::(anonymous namespace)::play_game(tipur::Program&, tipur::Screen)",
         true},
        {"tipur::games::*", "tipur::games::play_training(tipur::Program&) [clone .cold]", true},
        {"tipur::games::*", "tipur::gamesx::f()", false},
        {"tipur::games::*", "tipur::options::run_options_screen(tipur::Program&)", false},
        {"tipur::console::Console::*", "tipur::console::Console::pause_ms(unsigned short)", true},
        {"tipur::console::Console::*", "tipur::console::Transcript::look()", false},
        {"main", "main", true},
        {"main", "main2", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matches(c.pattern, c.name), c.matched) << c.pattern << " against " << c.name;
    }
}

TEST(Asyncify, TheListCoversEveryFunctionOfTheScreens) {
    const std::vector<std::string> list = split(TIPUR_ASYNCIFY_ADD);
    for (const std::string& archive : split(TIPUR_ASYNCIFY_ARCHIVES)) {
        SCOPED_TRACE(archive);
        const std::vector<std::string> functions = functions_of(archive);
        EXPECT_FALSE(functions.empty()) << "nm found no function";
        for (const std::string& function : functions) {
            EXPECT_TRUE(listed(list, function))
                << function << " is not in the Asyncify list " << TIPUR_ASYNCIFY_ADD;
        }
    }
}

}  // namespace
}  // namespace tipur::test_support

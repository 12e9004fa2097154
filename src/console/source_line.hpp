// The source line of a call, taken where the call is written: the failure
// message names the status test that found a failure by its line.
#pragma once

#include <cstdint>
#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace tipur::console {

struct SourceLine {
    std::uint_least32_t line = 0;

    // Used as a default argument, gives the line of the caller.
#if defined(__cpp_lib_source_location)
    static constexpr SourceLine current(std::source_location where = std::source_location::current()) {
        return SourceLine{where.line()};
    }
#else
    // Clang 14's library has no std::source_location; both compilers have the builtin.
    static constexpr SourceLine current(std::uint_least32_t line = __builtin_LINE()) {
        return SourceLine{line};
    }
#endif
};

}  // namespace tipur::console

// The fixed sequences the program sends to a terminal, by name: the renderer
// writes its frames with them (src/console/terminal_sequences.hpp, which holds
// the whole list of what is sent), and the platforms send two strings of them
// of their own accord, outside the frames.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tipur::platform {

// The sequences of the list in src/console/terminal_sequences.hpp, by name.
namespace csi {
inline constexpr std::string_view introducer = "\x1b[";
inline constexpr std::string_view reset_pen = "\x1b[0m";
inline constexpr std::string_view whole_screen_scroll_region = "\x1b[r";
inline constexpr std::string_view erase_line = "\x1b[K";   // to the end of the row
inline constexpr std::string_view erase_below = "\x1b[J";  // to the end of the screen
inline constexpr std::string_view autowrap_off = "\x1b[?7l";
inline constexpr std::string_view autowrap_on = "\x1b[?7h";
inline constexpr std::string_view hide_cursor = "\x1b[?25l";
inline constexpr std::string_view show_cursor = "\x1b[?25h";
// The final bytes of the sequences with a count (CSI n final).
inline constexpr char cursor_up = 'A';
inline constexpr char cursor_down = 'B';
inline constexpr char cursor_forward = 'C';
inline constexpr char cursor_back = 'D';
inline constexpr char erase_characters = 'X';
inline constexpr char delete_lines = 'M';
}  // namespace csi

namespace detail {
// The bytes of `Parts` one after the other, in static storage.
template <const std::string_view&... Parts>
struct Joined {
    static constexpr std::size_t size = (Parts.size() + ...);
    static constexpr std::array<char, size> bytes = [] {
        std::array<char, size> out{};
        std::size_t at = 0;
        for (const std::string_view part : {Parts...})
            for (const char c : part) out[at++] = c;
        return out;
    }();
};
}  // namespace detail

// Sequences sent as one string; a constant, so that a signal handler can write it.
template <const std::string_view&... Parts>
inline constexpr std::string_view kJoined{detail::Joined<Parts...>::bytes.data(),
                                          detail::Joined<Parts...>::size};

// What a terminal needs to look as it did before the run: colours reset,
// autowrap on, cursor shown. Every end sends these bytes, the normal ones and
// the signal handlers alike.
inline constexpr std::string_view kRestoreBytes = kJoined<csi::reset_pen, csi::autowrap_on, csi::show_cursor>;

// What a terminal needs again when the run resumes after a stop: the whole
// screen as the scroll region (a program run meanwhile may have left another,
// which would keep the frames' relative moves and deleted lines inside it),
// and autowrap off, so that painting the bottom-right cell cannot scroll.
inline constexpr std::string_view kResumeBytes = kJoined<csi::whole_screen_scroll_region, csi::autowrap_off>;

}  // namespace tipur::platform

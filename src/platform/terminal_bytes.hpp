// The bytes a platform sends to its terminal of its own accord, outside the
// renderer's frames (the whole list of what is sent is in
// src/console/terminal_sequences.hpp).
#pragma once

#include <string_view>

namespace tipur::platform {

// What a terminal needs to look as it did before the run: colours reset,
// autowrap on, cursor shown. Every end sends these bytes, the normal ones and
// the signal handlers alike; a constant, so that a handler can write it.
inline constexpr std::string_view kRestoreBytes = "\x1b[0m\x1b[?7h\x1b[?25h";

// What a terminal needs again when the run resumes after a stop: the whole
// screen as the scroll region (a program run meanwhile may have left another,
// which would keep the frames' relative moves and deleted lines inside it),
// and autowrap off, so that painting the bottom-right cell cannot scroll.
inline constexpr std::string_view kResumeBytes = "\x1b[r\x1b[?7l";

}  // namespace tipur::platform

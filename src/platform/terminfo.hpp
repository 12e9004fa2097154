// What the terminfo database says about the terminal named by TERM, read
// through libtinfo. Kept apart because <term.h> defines macros with common
// names (columns, lines) that no other file should see.
#pragma once

#include "platform/platform.hpp"

namespace tipur::platform {

// What the program reads from the terminal's entry. An unset TERM, or one the
// database does not know, gives the ANSI assumptions: cursor moves, eight
// colours, and the default capabilities.
struct TerminfoEntry {
    bool cursor_addressing = true;  // cup: the cursor can be put on any cell
    bool hardcopy = false;          // hc: a printing terminal
    int colours = 8;                // colors; 0 when the entry gives none
    TerminalCapabilities capabilities{};
};

// Looks up `term` (nullptr or empty: TERM unset). Prints nothing, changes
// nothing on any terminal.
TerminfoEntry read_terminfo(const char* term);

}  // namespace tipur::platform

// What the terminfo database says about the terminal named by TERM, read
// through libtinfo. Kept apart because <term.h> defines macros with common
// names (columns, lines) that no other file should see.
#pragma once

namespace tipur::platform {

// The capabilities the program uses. An unset TERM, or one the database does
// not know, gives the ANSI assumptions: cursor moves and hiding, eight
// colours, no background colour erase and no CSI n X.
struct TerminalCapabilities {
    bool known = false;             // TERM names an entry of the database
    bool cursor_addressing = true;  // cup: the cursor can be put on any cell
    bool hardcopy = false;          // hc: a printing terminal
    int colours = 8;                // colors; 0 when the entry gives none
    bool background_erase = false;  // bce
    bool erase_characters = false;  // ech
    bool cursor_hiding = true;      // civis
    bool delete_lines = false;      // dl
};

// Looks up `term` (nullptr or empty: TERM unset). Prints nothing, changes
// nothing on any terminal.
TerminalCapabilities read_terminfo(const char* term);

}  // namespace tipur::platform

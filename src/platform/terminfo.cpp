#include "platform/terminfo.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace tipur::platform {
namespace {

// Whether the current entry has a string capability.
bool has_string(const char* name) {
    const char* value = ::tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1) && value[0] != '\0';
}

}  // namespace

TerminfoEntry read_terminfo(const char* term) {
    TerminfoEntry entry;
    if (term == nullptr || term[0] == '\0') return entry;
    int error = 0;
    // A descriptor that is no terminal: setupterm then asks no terminal for
    // its modes or size. With `error` given it prints nothing.
    if (::setupterm(term, -1, &error) != OK) return entry;
    const int colours = ::tigetnum("colors");
    entry = TerminfoEntry{
        .cursor_addressing = has_string("cup"),
        .hardcopy = ::tigetflag("hc") > 0,
        .colours = colours > 0 ? colours : 0,
        .capabilities = {.background_erase = ::tigetflag("bce") > 0,
                         .erase_characters = has_string("ech"),
                         .cursor_hiding = has_string("civis") && has_string("cnorm"),
                         .delete_lines = has_string("dl")},
    };
    ::del_curterm(cur_term);
    return entry;
}

}  // namespace tipur::platform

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

TerminalCapabilities read_terminfo(const char* term) {
    TerminalCapabilities capabilities;
    if (term == nullptr || term[0] == '\0') return capabilities;
    int error = 0;
    // A descriptor that is no terminal: setupterm then asks no terminal for
    // its modes or size. With `error` given it prints nothing.
    if (::setupterm(term, -1, &error) != OK) return capabilities;
    capabilities.known = true;
    capabilities.cursor_addressing = has_string("cup");
    capabilities.hardcopy = ::tigetflag("hc") > 0;
    const int colours = ::tigetnum("colors");
    capabilities.colours = colours > 0 ? colours : 0;
    capabilities.background_erase = ::tigetflag("bce") > 0;
    capabilities.erase_characters = has_string("ech");
    capabilities.cursor_hiding = has_string("civis") && has_string("cnorm");
    capabilities.delete_lines = has_string("dl");
    ::del_curterm(cur_term);
    return capabilities;
}

}  // namespace tipur::platform

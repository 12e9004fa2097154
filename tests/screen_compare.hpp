// What a terminal emulator shows, compared with the grid the console holds:
// the check that the renderer's bytes make the terminal show exactly the grid.
#pragma once

#include <string>

#include "console/grid.hpp"
#include "platform/platform.hpp"
#include "vterm_screen.hpp"

namespace tipur::test_support {

// Compares the emulator with the grid over the part the terminal shows, and
// the cursor with the grid's cursor clipped into that part. A blank's
// foreground cannot be seen, so it is not compared. Returns the differences
// (the first few cells), or an empty string.
std::string screen_differences(const VtermScreen& vt, const console::Grid& grid, platform::ColourMode mode,
                               bool utf8);

}  // namespace tipur::test_support

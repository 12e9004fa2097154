// Turns a grid into the bytes that make a terminal show it.
//
// The renderer compares the frame last sent with the one to send now and
// emits only what changed, with explicit colours, in one string.
#pragma once

#include <optional>
#include <string>

#include "console/grid.hpp"
#include "platform/platform.hpp"

namespace tipur::console {

struct RenderOptions {
    platform::ColourMode colour = platform::ColourMode::Ansi;
    bool utf8 = true;
    int terminal_columns = 80;  // what the terminal shows now; the frame is clipped to it
    int terminal_rows = 25;
};

class Renderer {
public:
    explicit Renderer(RenderOptions options) : options_(options) {}

    // The bytes that take the terminal from the last frame to `grid`, ending
    // with the cursor at the grid's cursor. The first call (and the first after
    // `invalidate`) paints every cell.
    std::string render(const Grid& grid);

    // Forget what the terminal shows: the next render paints in full, with the
    // new terminal size.
    void invalidate(int terminal_columns, int terminal_rows);

    // Bytes sent once before the first frame: push what the terminal showed
    // into its scrollback, switch autowrap off. And the bytes that undo it
    // at the end (autowrap on, cursor shown, colours reset).
    std::string start_sequence() const;
    static std::string end_sequence();

private:
    RenderOptions options_;
    std::optional<Grid> last_;
};

}  // namespace tipur::console

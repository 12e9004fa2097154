// Everything the program ever sends to a terminal, in one list, and the
// builders of the sequences that carry numbers (the fixed ones are named in
// platform/terminal_bytes.hpp).
//
// The list (CSI is ESC '['):
//
// Frames (the renderer, renderer.cpp):
//   CSI fg;bg[;5] m   the pen: fg 30-37 or 90-97, bg 40-47, 5 for blink, each
//                     preceded by 0 when the whole pen is set (at the start of a
//                     frame after a repaint, or when shorter than the change);
//                     a change alone sends only what differs, with 25 for blink
//                     off. On the Linux console a bright fg is 1;30-37, and a
//                     dark one after a bright one 22;30-37. With no colours only
//                     CSI 0 m, CSI 0;5 m and CSI 5 m.
//   CSI 0 m           all attributes off: the start, and the blanks outside the grid
//   CSI r             the scroll region is the whole screen (start; after a stop too)
//   CSI row;col H     cursor to (col, row); CSI row H for column 1, CSI H for (1,1)
//   CSI n A / B       cursor up / down n rows (n = 1 is left out)
//   CSI n C / D       cursor right / left n columns
//   CR                cursor to column 1 of its row
//   BS                cursor one column left (never from column 1)
//   LF                only in the start sequence, to scroll the old screen away
//   CSI K             blank to the end of the row: in the pen's background for a
//                     row that ends in blanks (terminals with background colour
//                     erase), in the default colours beyond a grid narrower than
//                     the terminal
//   CSI n X           blank n cells from the cursor in the pen's background
//                     (background colour erase, and the terminal knows it)
//   CSI J             blank to the end of the screen: in the pen's background
//                     (background colour erase), never from the top-left cell;
//                     in the default colours below a grid shorter than the terminal
//   CSI n M           delete n lines from the second row, moving the rows below
//                     up, when the frame scrolled (background colour erase, and
//                     the terminal knows it); never from the top row, which
//                     some terminals send into the scrollback
//   CSI ? 7 l / h     autowrap off while the game runs / on again at the end
//   CSI ? 25 l / h    cursor hidden while a frame moves it about the screen /
//                     shown again (left out where the terminal cannot hide it)
//   UTF-8 text        the code page 437 glyphs of the cells (ASCII stand-ins where
//                     the locale is not UTF-8); never a control character
// The console (Console::show_frame) appends to a frame:
//   BEL               the bell written to the screen; moves nothing, sets no pen
// The platforms (kRestoreBytes and kResumeBytes, platform/terminal_bytes.hpp):
//   CSI 0 m CSI ? 7 h CSI ? 25 h   at every end: colours reset, autowrap on, cursor shown
//   CSI r CSI ? 7 l   after a stop, followed by a full repaint
//
// Nothing sent ever pushes a row into the scrollback after the start: the
// cursor moves by CSI, CR and BS only, never LF, and no whole-screen erase is sent
// (CSI 2 J, or CSI J from the top-left cell, which several terminals and
// multiplexers carry out by scrolling the whole screen into their history).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/terminal_bytes.hpp"

namespace tipur::console {

// The sequences of the list above, by name: the platform's, which sends two
// strings of them itself.
namespace csi = platform::csi;

// The shortest SGR that makes the pen `key` (an attribute as the colour mode
// shows it): the change from a known pen `from`, or the whole pen.
std::string pen_sgr(std::optional<std::uint8_t> from, std::uint8_t key, platform::ColourMode mode);

// Appends CSI n final, leaving out a count of 1 (the default of the cursor moves).
void append_csi_count(std::string& out, int n, char final_byte);
// The length of what append_csi_count appends.
int csi_count_length(int n);

// Appends the absolute cursor move to (column, row), in its shortest form.
void append_cursor_position(std::string& out, int column, int row);
// The length of what append_cursor_position appends.
int cursor_position_length(int column, int row);

}  // namespace tipur::console

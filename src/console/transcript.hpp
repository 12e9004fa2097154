// The transcript of the screen: the console's second way of presenting the
// grid, beside the renderer, for screen readers, dumb terminals, pipes and the
// log.
//
// At every look (each wait of the game, and its end) it gives the text that
// changed on the grid since the last look, in reading order, each row once as
// a line of plain text: trailing blanks dropped, no colours, no cursor moves.
// After a clear every row that is not blank is written, the new screen set
// apart by one empty line; a scroll writes only the rows it brings in.
//
// The prompt rule: the text ends without a line feed exactly when the game
// reads a key, never while it only pauses.
// - At a key read the cursor's row comes last, written up to the cursor (its
//   blank kept), and stays open: what is typed there follows it (each key as
//   typed, an erase as backspace, space, backspace; or the answer once, when
//   its line ends; or nothing at all where the client shows the typing).
// - When the row the game waits on holds nothing before the cursor (a wait
//   for Enter below a line the game has ended), the last line feed is held
//   back until text follows it.
// - At a pause every row written is ended, the cursor's row too; a row the
//   game goes on writing afterwards is written again, whole, when it changes.
// - The one exception: after an Enter the read does not take (an empty line at
//   a number prompt), the read goes on at the row below, and the text ends
//   with that Enter's line feed.
// After a stop and a continue, say_again has the next look write once more
// the line the game waits on (or, at a pause, the last line written), on a
// line of its own.
//
// Starting afresh (restart), the transcript forgets what it gave: the line
// it stands in ends, and the next look gives the whole screen. The echo of
// keys typed so far is left out of it (where keys are not given as typed):
// they come with the answer, once it is entered, after the row's question.
//
// Each line of the text has a language (languages): English where every
// cell with ink it gives was written from a text the screens keep the same in
// every language (the grid says which), the game's language otherwise.
//
// Glyphs are the renderer's (cell_looks), so no control character a cell holds
// ever reaches the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/cell_looks.hpp"
#include "console/grid.hpp"
#include "platform/platform.hpp"

namespace tipur::console {

class Transcript {
public:
    // Where a look happens. The console knows what the grid cannot tell: who
    // wrote what stands before the cursor.
    enum class Point {
        Prompt,   // a key read after the game wrote: what stands before the cursor is its question
        Typing,   // a key read after typed keys alone: their echo may have wrapped onto the cursor's row
        Entered,  // a key read right after an Enter the read did not take: it goes on at the row below
        Pause,    // a pause: the game reads nothing
        End,      // the end of the program
    };

    Transcript(platform::TranscriptEcho echo, bool utf8) : echo_(echo), glyphs_(&glyph_table(utf8)) {}

    // The next look starts afresh: the whole screen, as after a clear, but
    // for the keys typed so far; the line the text stands in ends first.
    void restart() { fresh_ = true; }

    // The next look also writes again, on a line of its own, the line the game
    // waits on, or at a pause the last line written.
    void say_again() { say_again_ = true; }

    // The text that changed on `grid` since the last look; empty when none did.
    std::string look(const Grid& grid, Point point);

    // After the end's look, a last line that is no text of the grid (the
    // run-time's failure line, of code page 437 bytes), as the transcript
    // gives it: where the output stands, then a line feed. It is in
    // `language`, unless it goes on with the line the output left open (a
    // client that shows the typing itself ended that line on its screen).
    std::string last_line(std::string_view line, platform::LineLanguage language);

    // The language of each line of the text the last look gave, as
    // Platform::write_transcript takes them.
    std::span<const platform::LineLanguage> languages() const { return languages_; }

private:
    using Text = std::vector<Glyph>;

    // The row the game waits on: what of it the transcript has given (its
    // blank before the cursor kept), and how it stood at the last look.
    struct OpenLine {
        int row = 0;
        Text written;            // given, up to the cursor; grows with AsTyped keys
        std::size_t prompt = 0;  // how much of `written` the game wrote before the keys
        Text typed;              // up to the cursor at the last look
    };

    static bool reads_key(Point point) { return point != Point::Pause && point != Point::End; }

    // The glyphs of cells 1 to `end_column` - 1 of a row.
    Text row_text(const Grid& grid, int row, int end_column) const;
    // The glyphs of a whole row, trailing blanks dropped.
    Text trimmed_row(const Grid& grid, int row) const;
    // The language of what cells `from_column` to `end_column` - 1 of a row show.
    platform::LineLanguage language_of(const Grid& grid, int row, int from_column, int end_column) const;
    // The column where the echo of typed keys that the cells before `end_column` end with begins.
    int before_keys(const Grid& grid, int row, int end_column) const;

    // Forgets what the screen showed, as a clear does; the open line ends,
    // given to its end, or (`afresh`) as far as it was given.
    void start_screen(std::string& out, Point point, bool afresh);
    // Moves what the transcript knows of the rows up by `rows`.
    void shift_up(int rows);
    // Follows the open line on the row the game still waits on; false when
    // the text before the typed keys changed, so that the line must end.
    bool continue_line(std::string& out, const Grid& grid);
    // Ends the open line: what came after what was given, then a line feed.
    // `grid` null: the screen was cleared, and the row is as the last look saw it.
    void close_line(std::string& out, const Grid* grid, Point point);
    // Gives the cursor's row up to the cursor and leaves it open; `afresh`,
    // up to the keys typed so far where they are not given as typed.
    void open_line(std::string& out, const Grid& grid, Point point, bool afresh);
    // Writes again the line the output stands in, or the last one ended.
    void repeat(std::string& out, Point point);
    // At a key read: a line feed that ends the text is held back.
    void hold_back(std::string& out);

    // Appends glyphs from `from` on; a line feed held back, and the empty line
    // after a clear, go first. A line they start is in `language`.
    void append(std::string& out, const Text& text, std::size_t from, platform::LineLanguage language);
    void end_output_line(std::string& out);
    // The line the output stood in has ended (by a line feed written, or on
    // the client's side): it becomes the last line, and a new one begins.
    void line_ended();
    // Gives a line feed, which ends a line in `language`.
    void line_feed(std::string& out, platform::LineLanguage language);

    platform::TranscriptEcho echo_;
    const GlyphTable* glyphs_;
    std::vector<Text> shown_;  // what the transcript has of each row, trailing blanks dropped
    std::optional<OpenLine> open_;
    std::optional<Grid> last_look_;  // the grid as the last look saw it
    // The row the last look left out (the cursor's, at a wait; 0: none):
    // shown_ has every other row as last_look_ shows it.
    int passed_over_ = 0;
    std::uint32_t clears_seen_ = 0;
    std::uint32_t scrolls_seen_ = 0;
    std::vector<platform::LineLanguage> languages_;  // of the lines of the last look's text
    Text current_;  // the output's line since its last line feed, as it reads
    platform::LineLanguage current_language_ = platform::LineLanguage::Game;
    Text last_line_;  // the last line the output ended that was not empty
    platform::LineLanguage last_line_language_ = platform::LineLanguage::Game;
    bool fresh_ = true;       // the next look starts a screen, as after a clear
    bool set_apart_ = false;  // an empty line goes before the next text
    bool written_ = false;    // any text was given
    bool mid_line_ = false;   // text was given since the last line feed
    // The text given ends without a line feed (mid_line_, or a line the client ended on its side).
    bool output_open_ = false;
    bool held_back_ = false;  // the line is ended but its line feed not yet given
    bool say_again_ = false;  // the next look writes the waiting line again
};

}  // namespace tipur::console

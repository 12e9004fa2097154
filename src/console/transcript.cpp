#include "console/transcript.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace tipur::console {
namespace {

using platform::LineLanguage;

// How many glyphs from the start `a` and `b` have in common.
std::size_t common_prefix(const std::vector<Glyph>& a, const std::vector<Glyph>& b) {
    // Compared as bytes first: most often one is the start of the other (a key typed).
    static_assert(std::has_unique_object_representations_v<Glyph>);
    const std::size_t shorter = std::min(a.size(), b.size());
    if (shorter == 0 || std::memcmp(a.data(), b.data(), shorter * sizeof(Glyph)) == 0) return shorter;
    const auto [end_a, end_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(end_a - a.begin());
}

void drop_trailing_blanks(std::vector<Glyph>& text) {
    while (!text.empty() && is_blank(text.back())) text.pop_back();
}

}  // namespace

Transcript::Text Transcript::row_text(const Grid& grid, int row, int end_column) const {
    // Read straight from the row's cells and the table: this runs for every row a look reads.
    const Cell* cells = &grid.at(1, row);
    Text text(static_cast<std::size_t>(std::max(end_column - 1, 0)));
    std::transform(cells, cells + text.size(), text.data(),
                   [&](Cell cell) { return glyphs_->data()[cell.ch]; });
    return text;
}

Transcript::Text Transcript::trimmed_row(const Grid& grid, int row) const {
    const Cell* cells = &grid.at(1, row);
    if (is_blank(glyphs_->data()[cells->ch]) && grid.uniform_row(row)) return {};  // a cleared row
    int end = grid.columns() + 1;
    while (end > 1 && is_blank(glyphs_->data()[cells[end - 2].ch])) --end;
    return row_text(grid, row, end);
}

// English only when some cell shows ink and each that does is a kept text's:
// a row that mixes them, or holds none, is in the game's language.
LineLanguage Transcript::language_of(const Grid& grid, int row, int from_column, int end_column) const {
    bool ink = false;
    for (int column = from_column; column < end_column; ++column) {
        if (is_blank((*glyphs_)[grid.at(column, row).ch])) continue;
        if (grid.source(column, row) != CellSource::KeptText) return LineLanguage::Game;
        ink = true;
    }
    return ink ? LineLanguage::English : LineLanguage::Game;
}

int Transcript::before_keys(const Grid& grid, int row, int end_column) const {
    int column = end_column;
    while (column > 1 && grid.source(column - 1, row) == CellSource::Echo) --column;
    return column;
}

void Transcript::line_feed(std::string& out, LineLanguage language) {
    out.push_back('\n');
    languages_.push_back(language);
}

void Transcript::append(std::string& out, const Text& text, std::size_t from, LineLanguage language) {
    if (from >= text.size()) return;
    if (held_back_) end_output_line(out);
    if (!mid_line_ && set_apart_) line_feed(out, LineLanguage::Game);
    set_apart_ = false;
    if (!mid_line_) current_language_ = language;
    for (std::size_t i = from; i < text.size(); ++i) {
        out.append(text[i].bytes.data(), text[i].size);
        current_.push_back(text[i]);
    }
    written_ = true;
    mid_line_ = true;
}

void Transcript::end_output_line(std::string& out) {
    if (!mid_line_) return;
    line_feed(out, current_language_);
    line_ended();
}

void Transcript::line_ended() {
    if (!current_.empty()) {
        last_line_ = std::move(current_);
        last_line_language_ = current_language_;
    }
    current_.clear();
    mid_line_ = false;
    held_back_ = false;
}

void Transcript::hold_back(std::string& out) {
    if (mid_line_ || out.empty() || out.back() != '\n') return;
    out.pop_back();
    languages_.pop_back();
    current_ = last_line_;
    current_language_ = last_line_language_;
    mid_line_ = true;
    held_back_ = true;
}

void Transcript::start_screen(std::string& out, Point point, bool afresh) {
    if (afresh) {
        // What was typed at the open line since it was given is not given
        // now: the line ends as far as it stands.
        open_.reset();
        end_output_line(out);
    } else if (open_) {
        close_line(out, nullptr, point);
    }
    for (Text& row : shown_) row.clear();
    set_apart_ = written_;
    fresh_ = false;
}

void Transcript::shift_up(int rows) {
    const auto n =
        static_cast<std::ptrdiff_t>(std::min<std::size_t>(static_cast<std::size_t>(rows), shown_.size()));
    std::move(shown_.begin() + n, shown_.end(), shown_.begin());
    std::for_each(shown_.end() - n, shown_.end(), [](Text& row) { row.clear(); });
    passed_over_ -= rows;
    if (open_) open_->row -= rows;
}

bool Transcript::continue_line(std::string& out, const Grid& grid) {
    OpenLine& line = *open_;
    Text now = row_text(grid, line.row, grid.cursor_column());
    const std::size_t same = common_prefix(line.written, now);
    if (same < line.prompt) return false;
    if (echo_ == platform::TranscriptEcho::AsTyped) {
        // Keys erased are taken back as a terminal shows it, then the new ones follow.
        for (std::size_t i = same; i < line.written.size(); ++i) {
            out += "\b \b";
            if (!current_.empty()) current_.pop_back();
        }
        append(out, now, same, language_of(grid, line.row, static_cast<int>(same) + 1, grid.cursor_column()));
        line.written = now;
    }
    line.typed = std::move(now);
    return true;
}

void Transcript::close_line(std::string& out, const Grid* grid, Point point) {
    const OpenLine line = std::move(*open_);
    open_.reset();
    const bool on_screen = grid != nullptr && line.row >= 1 && line.row <= grid->rows();
    Text now = on_screen ? trimmed_row(*grid, line.row) : line.typed;
    drop_trailing_blanks(now);
    // The language of the row's rest, should it start a line; off the screen
    // it is typed keys.
    const auto rest_language = [&](std::size_t given) {
        return on_screen ? language_of(*grid, line.row, static_cast<int>(given) + 1, grid->columns() + 1)
                         : LineLanguage::Game;
    };
    if (echo_ == platform::TranscriptEcho::None) {
        // The client has shown the keys and the answer's Enter itself: only
        // what the game wrote behind the keys (a "^C") is given, as its own.
        const bool game_wrote = point != Point::Typing && point != Point::Entered;
        if (game_wrote && now.size() > line.typed.size() &&
            common_prefix(line.typed, now) == line.typed.size()) {
            append(out, now, line.typed.size(), rest_language(line.typed.size()));
            end_output_line(out);
        } else if (point != Point::Typing && mid_line_) {
            // The answer's Enter ended the output's line, on the client's side.
            line_ended();
        }
        if (on_screen) shown_[static_cast<std::size_t>(line.row - 1)] = std::move(now);
        return;
    }
    // What was given must still stand at the start of the row (its blanks
    // may be all that is left of its end); the rest follows it.
    const std::size_t same = common_prefix(line.written, now);
    const bool stands = same == now.size() || same == line.written.size();
    const bool blank_after =
        std::all_of(line.written.begin() + static_cast<std::ptrdiff_t>(same), line.written.end(), is_blank);
    if (stands && blank_after) {
        append(out, now, line.written.size(), rest_language(line.written.size()));
        end_output_line(out);
        if (on_screen) shown_[static_cast<std::size_t>(line.row - 1)] = std::move(now);
        return;
    }
    // The game wrote over the row: the line ends, and the row is written again.
    end_output_line(out);
    if (on_screen) {
        Text given = line.written;
        drop_trailing_blanks(given);
        shown_[static_cast<std::size_t>(line.row - 1)] = std::move(given);
    }
}

void Transcript::open_line(std::string& out, const Grid& grid, Point point, bool afresh) {
    const int row = grid.cursor_row();
    Text before_cursor = row_text(grid, row, grid.cursor_column());
    const bool keys_given = echo_ == platform::TranscriptEcho::AsTyped;
    if (!keys_given && point != Point::Prompt && !afresh) {
        // Only keys stand before the cursor (a long answer wrapped onto the
        // row), or nothing (the row below an Enter): none of it is given now.
        open_ = OpenLine{.row = row, .written = {}, .prompt = 0, .typed = std::move(before_cursor)};
        return;
    }
    // The game's question is given even when the row was given whole before
    // (at a pause): the text must end in it while the game reads. Afresh, the
    // keys typed after it so far come with the answer.
    const int end =
        afresh && !keys_given ? before_keys(grid, row, grid.cursor_column()) : grid.cursor_column();
    Text question(before_cursor.begin(), before_cursor.begin() + (end - 1));
    append(out, question, 0, language_of(grid, row, 1, end));
    const std::size_t asked = question.size();
    open_ = OpenLine{
        .row = row, .written = std::move(question), .prompt = asked, .typed = std::move(before_cursor)};
}

void Transcript::repeat(std::string& out, Point point) {
    const auto write = [&](const Text& text) {
        for (const Glyph& glyph : text) out.append(glyph.bytes.data(), glyph.size);
    };
    if (mid_line_) {
        // The output stands in the line the game waits on (its question,
        // with the keys where they are given as typed), or in a line whose
        // line feed is held back: that line again, on a line of its own.
        line_feed(out, current_language_);
        write(current_);
        return;
    }
    if (last_line_.empty()) return;
    write(last_line_);
    current_ = last_line_;
    current_language_ = last_line_language_;
    mid_line_ = true;
    written_ = true;
    if (reads_key(point)) {
        held_back_ = true;
    } else {
        end_output_line(out);
    }
}

std::string Transcript::last_line(std::string_view line, LineLanguage language) {
    std::string out;
    languages_.clear();
    Text text;
    for (const char byte : line) text.push_back((*glyphs_)[static_cast<std::uint8_t>(byte)]);
    // Where the client ended the output's line on its side, the text goes on with it: in its language.
    const bool goes_on = !mid_line_ && output_open_;
    append(out, text, 0, goes_on ? last_line_language_ : language);
    end_output_line(out);
    output_open_ = false;
    return out;
}

std::string Transcript::look(const Grid& grid, Point point) {
    std::string out;
    languages_.clear();
    const bool reading = reads_key(point);
    // A key read with the grid as the last look left it says nothing: a key
    // that changes nothing (one typed into a full line, one the editor
    // ignores) costs one comparison, not a reading of every row.
    if (reading && open_ && !fresh_ && !say_again_ && last_look_ && grid.clears() == clears_seen_ &&
        grid.scrolls() == scrolls_seen_ && grid == *last_look_)
        return out;
    if (shown_.size() != static_cast<std::size_t>(grid.rows())) {
        shown_.assign(static_cast<std::size_t>(grid.rows()), Text{});
        fresh_ = true;
    }
    const bool afresh = fresh_;
    // Keys typed so far are left out of a screen given afresh, where they are not given as typed.
    const bool keys_left_out = afresh && echo_ != platform::TranscriptEcho::AsTyped;
    int moved_up = 0;  // how far the rows of the last look moved up since
    const bool cleared = afresh || grid.clears() != clears_seen_;
    if (cleared) {
        start_screen(out, point, afresh);
    } else if (const std::uint32_t scrolled = grid.scrolls() - scrolls_seen_; scrolled > 0) {
        moved_up =
            static_cast<int>(std::min<std::uint32_t>(scrolled, static_cast<std::uint32_t>(grid.rows())));
        shift_up(moved_up);
    }
    clears_seen_ = grid.clears();
    scrolls_seen_ = grid.scrolls();

    if (open_ && !(reading && open_->row == grid.cursor_row() && continue_line(out, grid)))
        close_line(out, &grid, point);
    // A row as the last look saw it, and read then, needs no reading. The rows
    // above the cursor's and those below it are compared in one go first.
    const int cursor = grid.cursor_row();
    const auto same = [&](int row, int count) {
        return !cleared && last_look_ && grid.same_rows(row, *last_look_, row + moved_up, count);
    };
    const bool same_above = same(1, cursor - 1);
    const bool same_below = same(cursor + 1, grid.rows() - cursor);
    for (int row = 1; row <= grid.rows(); ++row) {
        if (reading && row == cursor) continue;  // last, up to the cursor
        if (row != passed_over_ && ((row < cursor ? same_above : row > cursor && same_below) || same(row, 1)))
            continue;
        Text now = trimmed_row(grid, row);
        Text& shown = shown_[static_cast<std::size_t>(row - 1)];
        if (now == shown) continue;
        shown = std::move(now);
        const Text* given = &shown;
        Text without_keys;
        if (keys_left_out) {
            const int end = before_keys(grid, row, static_cast<int>(shown.size()) + 1);
            without_keys.assign(shown.begin(), shown.begin() + (end - 1));
            drop_trailing_blanks(without_keys);
            given = &without_keys;
        }
        // A row blanked says nothing new.
        if (given->empty()) continue;
        append(out, *given, 0, language_of(grid, row, 1, static_cast<int>(given->size()) + 1));
        end_output_line(out);
    }
    if (reading && !open_) open_line(out, grid, point, afresh);
    if (say_again_) {
        say_again_ = false;
        repeat(out, point);
    } else if (reading && point != Point::Entered) {
        hold_back(out);
    }
    // A pause and the end leave no line open.
    if (!reading && held_back_) end_output_line(out);
    if (!out.empty() && out.back() != '\n') languages_.push_back(current_language_);
    if (!out.empty()) output_open_ = out.back() != '\n';
    passed_over_ = reading ? cursor : 0;
    last_look_ = grid;
    return out;
}

}  // namespace tipur::console

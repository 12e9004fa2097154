#include "console/transcript.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace tipur::console {
namespace {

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

void Transcript::append(std::string& out, const Text& text, std::size_t from) {
    if (from >= text.size()) return;
    if (!mid_line_ && set_apart_) out.push_back('\n');
    set_apart_ = false;
    for (std::size_t i = from; i < text.size(); ++i) out.append(text[i].bytes.data(), text[i].size);
    written_ = true;
    mid_line_ = true;
}

void Transcript::end_output_line(std::string& out) {
    if (!mid_line_) return;
    out.push_back('\n');
    mid_line_ = false;
}

void Transcript::start_screen(std::string& out) {
    if (open_) close_line(out, nullptr);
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
        for (std::size_t i = same; i < line.written.size(); ++i) out += "\b \b";
        append(out, now, same);
        line.written = now;
    }
    line.typed = std::move(now);
    return true;
}

void Transcript::close_line(std::string& out, const Grid* grid) {
    const OpenLine line = std::move(*open_);
    open_.reset();
    const bool on_screen = grid != nullptr && line.row >= 1 && line.row <= grid->rows();
    Text now = on_screen ? trimmed_row(*grid, line.row) : line.typed;
    drop_trailing_blanks(now);
    // What was given must still stand at the start of the row (its blanks
    // may be all that is left of its end); the rest follows it.
    const std::size_t same = common_prefix(line.written, now);
    const bool stands = same == now.size() || same == line.written.size();
    const bool blank_after =
        std::all_of(line.written.begin() + static_cast<std::ptrdiff_t>(same), line.written.end(), is_blank);
    if (stands && blank_after) {
        append(out, now, line.written.size());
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

void Transcript::open_line(std::string& out, const Grid& grid) {
    const int row = grid.cursor_row();
    Text before_cursor = row_text(grid, row, grid.cursor_column());
    // A row the transcript already has as it stands is not given again; the keys follow on a line of their
    // own.
    if (trimmed_row(grid, row) != shown_[static_cast<std::size_t>(row - 1)]) append(out, before_cursor);
    open_ = OpenLine{
        .row = row, .written = before_cursor, .prompt = before_cursor.size(), .typed = before_cursor};
}

std::string Transcript::look(const Grid& grid, Point point) {
    std::string out;
    // A wait with the grid as the last wait left it says nothing: a key that
    // changes nothing (one typed into a full line, one the editor ignores) costs
    // one comparison, not a reading of every row.
    if (point == Point::Wait && open_ && !fresh_ && last_look_ && grid.clears() == clears_seen_ &&
        grid.scrolls() == scrolls_seen_ && grid == *last_look_)
        return out;
    if (shown_.size() != static_cast<std::size_t>(grid.rows())) {
        shown_.assign(static_cast<std::size_t>(grid.rows()), Text{});
        fresh_ = true;
    }
    int moved_up = 0;  // how far the rows of the last look moved up since
    const bool cleared = fresh_ || grid.clears() != clears_seen_;
    if (cleared) {
        start_screen(out);
    } else if (const std::uint32_t scrolled = grid.scrolls() - scrolls_seen_; scrolled > 0) {
        moved_up =
            static_cast<int>(std::min<std::uint32_t>(scrolled, static_cast<std::uint32_t>(grid.rows())));
        shift_up(moved_up);
    }
    clears_seen_ = grid.clears();
    scrolls_seen_ = grid.scrolls();

    const bool waiting = point == Point::Wait;
    if (open_ && !(waiting && open_->row == grid.cursor_row() && continue_line(out, grid)))
        close_line(out, &grid);
    // A row as the last look saw it, and read then, needs no reading. The rows
    // above the cursor's and those below it are compared in one go first.
    const int cursor = grid.cursor_row();
    const auto same = [&](int row, int count) {
        return !cleared && last_look_ && grid.same_rows(row, *last_look_, row + moved_up, count);
    };
    const bool same_above = same(1, cursor - 1);
    const bool same_below = same(cursor + 1, grid.rows() - cursor);
    for (int row = 1; row <= grid.rows(); ++row) {
        if (waiting && row == cursor) continue;  // last, up to the cursor
        if (row != passed_over_ && ((row < cursor ? same_above : row > cursor && same_below) || same(row, 1)))
            continue;
        Text now = trimmed_row(grid, row);
        Text& shown = shown_[static_cast<std::size_t>(row - 1)];
        if (now == shown) continue;
        shown = std::move(now);
        // A row blanked says nothing new.
        if (shown.empty()) continue;
        append(out, shown);
        end_output_line(out);
    }
    if (waiting && !open_) open_line(out, grid);
    passed_over_ = waiting ? cursor : 0;
    last_look_ = grid;
    return out;
}

}  // namespace tipur::console

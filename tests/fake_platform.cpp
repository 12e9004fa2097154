#include "fake_platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/grid.hpp"

namespace tipur::test_support {

FakePlatform::FakePlatform(int columns, int rows) : size_now(columns, rows) {
    info.columns = columns;
    info.rows = rows;
}

void FakePlatform::type_at(Instant at, std::string_view bytes) {
    auto it = std::upper_bound(arrivals_.begin(), arrivals_.end(), at,
                               [](Instant t, const Arrival& a) { return t < a.at; });
    arrivals_.insert(it, Arrival{at, std::string(bytes)});
}

void FakePlatform::press_break_at(Instant at) { breaks_.push_back(at); }

void FakePlatform::write_terminal(std::string_view bytes) {
    output.append(bytes);
    write_sizes.push_back(bytes.size());
}

void FakePlatform::raise_due_breaks() {
    const auto due = std::remove_if(breaks_.begin(), breaks_.end(), [&](Instant t) { return t <= clock; });
    if (due != breaks_.end()) break_flag_ = true;
    breaks_.erase(due, breaks_.end());
}

bool FakePlatform::take_due(std::vector<Instant>& times, Instant clock) {
    const auto due = std::remove_if(times.begin(), times.end(), [&](Instant t) { return t <= clock; });
    const bool any = due != times.end();
    times.erase(due, times.end());
    return any;
}

platform::Wake FakePlatform::read_input(std::string& out, Instant deadline) {
    bool asked = false;
    for (;;) {
        raise_due_breaks();
        if (break_flag_) return platform::Wake::Break;
        if (take_due_repaint()) return platform::Wake::Repaint;
        if (take_due(resumes_, clock)) return platform::Wake::Resumed;
        if (!arrivals_.empty() && arrivals_.front().at <= clock) {
            out += arrivals_.front().bytes;
            arrivals_.pop_front();
            return platform::Wake::Input;
        }
        if (!asked && deadline == platform::kNoDeadline) {
            asked = true;
            transcript_at_read.push_back(transcript.size());
            if (on_read) {
                on_read();
                continue;
            }
        }
        // Nothing due now: move the clock to the next thing that happens.
        Instant next = platform::kNoDeadline;
        const auto consider = [&](Instant t) {
            if (next == platform::kNoDeadline || t < next) next = t;
        };
        if (!arrivals_.empty()) consider(arrivals_.front().at);
        for (Instant t : breaks_) consider(t);
        for (Instant t : repaints_) consider(t);
        for (Instant t : resumes_) consider(t);
        if (deadline != platform::kNoDeadline && (next == platform::kNoDeadline || deadline < next)) {
            clock = std::max(clock, deadline);
            return platform::Wake::Deadline;
        }
        if (next == platform::kNoDeadline) {
            if (end_of_input_after_script) return platform::Wake::EndOfInput;
            throw WaitingForInput{};
        }
        clock = std::max(clock, next);
    }
}

void FakePlatform::discard_input() {
    ++discards;
    // Bytes that have arrived are in the terminal's queue; later ones are not typed yet.
    while (!arrivals_.empty() && arrivals_.front().at <= clock) arrivals_.pop_front();
}

bool FakePlatform::take_break() {
    if (on_break_check) on_break_check();
    raise_due_breaks();
    return std::exchange(break_flag_, false);
}

platform::Wake FakePlatform::sleep_until(Instant deadline) {
    sleeps.push_back(deadline);
    transcript_at_sleep.push_back(transcript.size());
    if (on_sleep) on_sleep(deadline);
    // A repaint or a resume due before the deadline wakes the sleeper early.
    for (auto [times, wake] :
         {std::pair{&repaints_, platform::Wake::Repaint}, std::pair{&resumes_, platform::Wake::Resumed}}) {
        Instant at = platform::kNoDeadline;
        for (Instant t : *times) {
            if (t <= deadline && (at == platform::kNoDeadline || t < at)) at = t;
        }
        if (at != platform::kNoDeadline) {
            clock = std::max(clock, at);
            take_due(*times, clock);
            return wake;
        }
    }
    clock = std::max(clock, deadline);
    return platform::Wake::Deadline;
}

void FakePlatform::exit_process(int code, std::string_view stdout_message) {
    throw ProcessExit{code, std::string(stdout_message)};
}

console::Console& Harness::console() {
    if (!console_) console_ = std::make_unique<console::Console>(platform, options);
    return *console_;
}

Program& Harness::program() {
    if (!program_) program_ = std::make_unique<Program>(Program{console()});
    return *program_;
}

Outcome Harness::run(const std::function<void(Program&)>& body) {
    auto& p = program();
    try {
        body(p);
    } catch (const WaitingForInput&) {
        return Outcome{Outcome::Waiting, -1, {}};
    } catch (const ProcessExit& e) {
        return Outcome{Outcome::Exited, e.code, e.message};
    }
    return Outcome{Outcome::Returned, -1, {}};
}

std::string Harness::row(int r) {
    const auto& g = console().grid();
    std::string s;
    for (int c = 1; c <= g.columns(); ++c) s.push_back(static_cast<char>(g.at(c, r).ch));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

int Harness::colour(int column, int r) { return console::foreground_of(console().grid().at(column, r).attr); }

std::pair<int, int> Harness::cursor() {
    const auto& g = console().grid();
    return {g.cursor_column(), g.cursor_row()};
}

void expect_screen(const console::Grid& grid, const std::vector<Span>& spans) {
    std::vector<bool> covered(static_cast<std::size_t>(grid.columns() * grid.rows()), false);
    for (const auto& span : spans) {
        for (std::size_t i = 0; i < span.text.size(); ++i) {
            const int column = span.column + static_cast<int>(i);
            const auto& cell = grid.at(column, span.row);
            covered[static_cast<std::size_t>((span.row - 1) * grid.columns() + column - 1)] = true;
            EXPECT_EQ(static_cast<char>(cell.ch), span.text[i])
                << "row " << span.row << " column " << column << " of \"" << span.text << "\"";
            EXPECT_EQ(console::foreground_of(cell.attr), span.fg)
                << "colour at row " << span.row << " column " << column << " of \"" << span.text << "\"";
            EXPECT_EQ(console::background_of(cell.attr), span.bg)
                << "background at row " << span.row << " column " << column << " of \"" << span.text << "\"";
        }
    }
    for (int r = 1; r <= grid.rows(); ++r) {
        for (int c = 1; c <= grid.columns(); ++c) {
            if (covered[static_cast<std::size_t>((r - 1) * grid.columns() + c - 1)]) continue;
            EXPECT_EQ(grid.at(c, r).ch, 32) << "unexpected '" << static_cast<char>(grid.at(c, r).ch)
                                            << "' at row " << r << " column " << c;
        }
    }
}

}  // namespace tipur::test_support

/*
 * Plays the terminal for tests on a virtual clock: typed bytes, breaks and requests are queued
 * with a time, and read_input and sleep_until move `clock` forward to what is due instead of
 * waiting. What the program writes is recorded for the tests to check. The platform leaves a run
 * by throwing, when input runs out or the process would exit, and Harness::run turns those
 * exceptions into an Outcome. The Harness builds its console and program on first use, and
 * expect_screen compares a grid with the wanted spans.
 */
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
    // Keeps arrivals_ sorted by time, which read_input and discard_input rely on when they look
    // only at the front. Bytes for the same instant stay in call order: "a" at 5, "b" at 3, then
    // "c" at 5 are read as b, a, c.
    auto it = std::upper_bound(arrivals_.begin(), arrivals_.end(), at,
                               [](Instant t, const Arrival& a) { return t < a.at; });
    arrivals_.insert(it, Arrival{at, std::string(bytes)});
}

void FakePlatform::press_break_at(Instant at) { breaks_.push_back(at); }

void FakePlatform::write_terminal(std::string_view bytes) {
    EXPECT_TRUE(info.full_screen) << "plain mode was sent screen bytes";
    output.append(bytes);
    write_sizes.push_back(bytes.size());
}

void FakePlatform::raise_due_breaks() {
    // Several breaks due together raise the flag once. The test against end() must come before the
    // erase, which invalidates `due`.
    const auto due = std::remove_if(breaks_.begin(), breaks_.end(), [&](Instant t) { return t <= clock; });
    if (due != breaks_.end()) break_flag_ = true;
    breaks_.erase(due, breaks_.end());
}

std::optional<platform::Wake> FakePlatform::take_request(Instant by) {
    const auto first = std::min_element(requests_.begin(), requests_.end(),
                                        [](const Request& a, const Request& b) { return a.at < b.at; });
    if (first == requests_.end() || first->at > by) return std::nullopt;
    const platform::Wake wake = first->wake;
    // A request may be older than the clock, which must not run backwards.
    clock = std::max(clock, first->at);
    requests_.erase(first);
    return wake;
}

// Each part of the text that a line feed ends, and the part after the last
// one, is a line of its own, but the first part when the text before left its
// line open: that part goes on with it, in its language.
void FakePlatform::write_transcript(std::string_view text,
                                    std::span<const platform::LineLanguage> languages) {
    transcript.append(text);
    std::vector<std::string_view> parts;
    // "a\nb" gives two parts, "a\n" only one, and "\n" one empty part; an empty text gives none
    // and needs no languages.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // A mismatch returns from here, so languages[i] below stays in range.
    ASSERT_EQ(languages.size(), parts.size()) << "one language a line: " << text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i == 0 && line_open_) {
            EXPECT_EQ(transcript_lines.back().language, languages[0])
                << "a line goes on in another language: " << transcript_lines.back().text << parts[0];
            transcript_lines.back().text.append(parts[0]);
        } else {
            transcript_lines.push_back({std::string(parts[i]), languages[i]});
        }
    }
    // An empty text leaves the line as open or closed as it was.
    if (!text.empty()) line_open_ = !text.ends_with('\n');
}

platform::Wake FakePlatform::read_input(std::string& out, Instant deadline) {
    bool asked = false;
    for (;;) {
        raise_due_breaks();
        // The flag stays set, so further reads also return Break until take_break clears it.
        if (break_flag_) return platform::Wake::Break;
        if (const auto wake = take_request(clock)) return *wake;
        if (!arrivals_.empty() && arrivals_.front().at <= clock) {
            out += arrivals_.front().bytes;
            arrivals_.pop_front();
            return platform::Wake::Input;
        }
        // Only a read without a deadline counts as waiting for the user, once per call. The hook
        // may queue new events, so the loop then checks again from the top.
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
        for (const Request& request : requests_) consider(request.at);
        // An event at the very instant of the deadline wins: with both at 10, the clock moves to
        // 10 and the next pass delivers the event.
        if (deadline != platform::kNoDeadline && (next == platform::kNoDeadline || deadline < next)) {
            clock = std::max(clock, deadline);
            return platform::Wake::Deadline;
        }
        // Nothing is left that could end the wait, so the script is over.
        if (next == platform::kNoDeadline) {
            if (end_of_input_after_script) return platform::Wake::EndOfInput;
            throw WaitingForInput{};
        }
        clock = std::max(clock, next);
    }
}

// Drops only input; pending breaks and requests stay queued.
void FakePlatform::discard_input() {
    ++discards;
    // Bytes that have arrived are in the terminal's queue; later ones are not typed yet.
    while (!arrivals_.empty() && arrivals_.front().at <= clock) arrivals_.pop_front();
}

bool FakePlatform::take_break() {
    // The hook runs first, so a break it presses for the current instant is seen by this same
    // call.
    if (on_break_check) on_break_check();
    raise_due_breaks();
    return std::exchange(break_flag_, false);
}

platform::Wake FakePlatform::sleep_until(Instant deadline) {
    sleeps.push_back(deadline);
    transcript_at_sleep.push_back(transcript.size());
    if (on_sleep) on_sleep(deadline);
    // A request due before the deadline wakes the sleeper early.
    if (const auto wake = take_request(deadline)) return *wake;
    clock = std::max(clock, deadline);
    return platform::Wake::Deadline;
}

void FakePlatform::exit_process(int code, std::string_view stdout_message) {
    throw ProcessExit{code, std::string(stdout_message)};
}

console::Console& Harness::console() {
    // Built late, so a test can still adjust the platform and options before the first call.
    if (!console_) console_ = std::make_unique<console::Console>(platform, options);
    return *console_;
}

Program& Harness::program() {
    if (!program_) program_ = std::make_unique<Program>(Program{console()});
    return *program_;
}

Outcome Harness::run(const std::function<void(Program&)>& body) {
    // Outside the try: an exception while the console or program is being built reaches the test
    // instead of becoming an Outcome.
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
    // In a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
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
            // Columns and rows count from 1, the vector from 0: on 80 columns, column 3 of row 2
            // is index 82.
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
            // Outside the spans only the character is checked, not its colours.
            EXPECT_EQ(grid.at(c, r).ch, 32) << "unexpected '" << static_cast<char>(grid.at(c, r).ch)
                                            << "' at row " << r << " column " << c;
        }
    }
}

}  // namespace tipur::test_support

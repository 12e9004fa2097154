#include "fuzz_platform.hpp"

#include <algorithm>
#include <chrono>

namespace tipur::fuzzing {
namespace {

using namespace std::chrono_literals;

// Opcodes of the script; every other byte is typed as it is.
constexpr std::uint8_t kJumpFirst = 0xF0;  // 0xF0-0xF3: the clock jumps, by 1 ms, 10 ms, 1 s or 1 min units
constexpr std::uint8_t kResize = 0xF4;     // then two bytes: columns 1-300, rows 1-100
constexpr std::uint8_t kBreak = 0xF5;      // Ctrl-C
constexpr std::uint8_t kLiteral = 0xFF;    // then one byte, typed whatever it is

constexpr Instant kJumpUnits[] = {1ms, 10ms, 1s, 60s};

}  // namespace

std::deque<Event> ScriptReader::events() {
    std::deque<Event> script;
    Instant t{0};
    // Typed bytes at the same time go together, as one read would bring them.
    const auto type = [&](std::uint8_t b) {
        if (script.empty() || script.back().kind != Event::Keys || script.back().at != t)
            script.push_back(Event{Event::Keys, t, {}, 0, 0});
        script.back().bytes.push_back(static_cast<char>(b));
    };
    while (!done()) {
        const std::uint8_t op = byte();
        if (op >= kJumpFirst && op < kJumpFirst + 4) {
            t += kJumpUnits[op - kJumpFirst] * (1 + byte());
        } else if (op == kResize) {
            const int columns = 1 + byte() * 300 / 256;
            const int rows = 1 + byte() * 100 / 256;
            script.push_back(Event{Event::Resize, t, {}, columns, rows});
        } else if (op == kBreak) {
            script.push_back(Event{Event::Break, t, {}, 0, 0});
        } else if (op == kLiteral) {
            type(byte());
        } else {
            type(op);
        }
    }
    return script;
}

FuzzPlatform::FuzzPlatform(int columns, int rows, std::deque<Event> script)
    : size_now(columns, rows), script_(std::move(script)) {
    info.columns = columns;
    info.rows = rows;
}

void FuzzPlatform::apply_due() {
    while (!script_.empty() && script_.front().at <= clock) {
        Event& e = script_.front();
        switch (e.kind) {
            case Event::Keys:
                pending_ += e.bytes;
                break;
            case Event::Resize:
                size_now = {e.columns, e.rows};
                resize_due = true;
                stale_ = true;
                if (on_resize) on_resize(e.columns, e.rows);
                break;
            case Event::Break:
                break_flag_ = true;
                break;
        }
        script_.pop_front();
    }
}

void FuzzPlatform::write_terminal(std::string_view bytes) {
    // The first write after the program heard of the resize is its full repaint.
    if (repainting_) {
        repainting_ = false;
        stale_ = false;
    }
    if (on_write) on_write(bytes);
}

platform::Wake FuzzPlatform::read_input(std::string& out, Instant deadline) {
    for (;;) {
        apply_due();
        if (break_flag_) return platform::Wake::Break;
        if (resize_due) {
            resize_due = false;
            repainting_ = true;
            return platform::Wake::Resized;
        }
        if (!pending_.empty()) {
            out += pending_;
            pending_.clear();
            return platform::Wake::Input;
        }
        const bool no_more = script_.empty();
        if (deadline != platform::kNoDeadline && (no_more || deadline < script_.front().at)) {
            clock = std::max(clock, deadline);
            return platform::Wake::Deadline;
        }
        if (no_more) return platform::Wake::EndOfInput;
        clock = std::max(clock, script_.front().at);
    }
}

bool FuzzPlatform::take_break() {
    apply_due();
    return std::exchange(break_flag_, false);
}

platform::Wake FuzzPlatform::sleep_until(Instant deadline) {
    for (;;) {
        apply_due();
        if (resize_due) {
            resize_due = false;
            repainting_ = true;
            return platform::Wake::Resized;
        }
        if (script_.empty() || script_.front().at > deadline) {
            clock = std::max(clock, deadline);
            return platform::Wake::Deadline;
        }
        clock = std::max(clock, script_.front().at);
    }
}

platform::TimeOfDay FuzzPlatform::time_of_day() {
    // Moves with the virtual clock, so that reseeding varies with the script.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock).count();
    const long long day = (ms / 10 + 45'000'00) % 8'640'000;  // hundredths since midnight, from 12:30
    return platform::TimeOfDay{static_cast<int>(day / 360'000), static_cast<int>(day / 6000 % 60),
                               static_cast<int>(day / 100 % 60), static_cast<int>(day % 100)};
}

}  // namespace tipur::fuzzing

// The platform of the real machine: the controlling terminal in raw mode, its
// signals, the tone generator, the clocks and the end of the process.
//
// One process has at most one terminal platform: it owns the process's
// signal dispositions for as long as it lives.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.hpp"
#include "platform/sound/tone_generator.hpp"

namespace tipur::platform {

class TerminalPlatform;

// A terminal platform, or the reason there is none, as one line without the
// program's name (for example "needs a terminal to run (...)").
struct TerminalOpening {
    std::unique_ptr<TerminalPlatform> platform;
    std::string error;
};

class TerminalPlatform final : public Platform {
public:
    // Opens the controlling terminal: standard input when it is a terminal,
    // else /dev/tty. Puts it into raw mode, takes over the signals and opens
    // the tone generator, or a silent one without opening any sound device
    // when `with_sound` is false.
    static TerminalOpening open_controlling_terminal(bool with_sound = true);

    // The same on the terminal `tty_fd` (not closed by the platform), with the
    // given tone generator (nullptr: the machine's own). For tests.
    static TerminalOpening open_on(int tty_fd, std::unique_ptr<sound::ToneGenerator> tone);

    // Gives the terminal and the signals back as they were, without ending
    // the process.
    ~TerminalPlatform() override;

    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    TerminalInfo terminal_info() override;
    std::pair<int, int> current_size() override;
    void write_terminal(std::string_view bytes) override;
    Wake read_input(std::string& out, Instant deadline) override;
    void discard_input() override;
    bool take_break() override;
    void set_tone(std::uint16_t divisor) override;
    Instant now() override;
    Wake sleep_until(Instant deadline) override;
    TimeOfDay time_of_day() override;
    [[noreturn]] void exit_process(int code, std::string_view stdout_message) override;

private:
    TerminalPlatform(int tty_fd, bool owns_fd, const termios& original, TerminalInfo info);

    // Opens on `tty_fd`, closing it on failure when `owns_fd`.
    static TerminalOpening open_fd(int tty_fd, bool owns_fd, std::unique_ptr<sound::ToneGenerator> tone);

    // Acts on what the signal handlers posted: an end request, a stop, a continue.
    void handle_signals();

    // True from the keyboard break's arrival to the end of the run.
    bool breaking() const;

    // Raw mode, autowrap off and the tone again, and a full repaint.
    void resume();

    // Writes all bytes or ends the process as exit code 255 when the terminal is gone.
    void send(std::string_view bytes);

    // Starts the tone generator's slow work once, at the first wait.
    void start_tone_after_first_frame();

    int tty_fd_;
    bool owns_fd_;
    termios raw_{};
    TerminalInfo info_;
    std::unique_ptr<sound::ToneGenerator> tone_;
    // The tone the game asked for, to sound again after a stop. The generator
    // holds the divisor that sounds (0 while stopped).
    std::uint16_t divisor_ = 0;
    bool tone_started_ = false;
    bool ending_ = false;
    int exit_code_ = 0;         // the code exit_process chose first
    bool break_taken_ = false;  // take_break gave true: the run is ending
};

}  // namespace tipur::platform

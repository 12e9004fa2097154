// The platform of the real machine: the controlling terminal in raw mode, its
// signals, the tone generator, the clocks and the end of the process; or, in
// plain mode, the transcript on standard output with the keys from the
// terminal (in raw mode) or from standard input as it comes (a pipe, a file).
//
// One process has at most one terminal platform: it owns the process's
// signal dispositions for as long as it lives.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/piped_keys.hpp"
#include "platform/platform.hpp"
#include "platform/sound/tone_generator.hpp"
#include "platform/terminfo.hpp"

namespace tipur::platform {

class TerminalPlatform;

// A terminal platform, or the reason there is none, as one line without the
// program's name (for example "cannot take over the signals: ...").
struct TerminalOpening {
    std::unique_ptr<TerminalPlatform> platform;
    std::string error;
};

// A log opened for writing, or the reason it cannot be kept (for example
// "it is a terminal").
struct LogOpening {
    int fd = -1;
    std::string error;
};

// What the command line asks of the terminal platform.
struct TerminalRequest {
    bool sound = true;   // false: a silent tone generator, no sound device opened
    bool plain = false;  // the transcript even where the full screen could be drawn
    // How plain mode echoes typed keys; none: as the keys' source calls for
    // (as typed from a terminal, none where its echo was off and its input
    // in lines at start, when entered from a pipe or a file).
    std::optional<TranscriptEcho> echo{};
    int log_fd = -1;         // from open_log: the log, owned by the platform from then on; -1: none
    std::string log_name{};  // the log's name, as a message may show it
};

class TerminalPlatform final : public Platform {
public:
    // Opens the platform the standard streams call for. With standard input
    // and output both terminals whose entry can address the cursor, and no
    // plain mode asked for: the full screen on that terminal (standard
    // input, opened again when it is read-only, else /dev/tty), in raw mode.
    // Otherwise plain mode: the transcript to standard output, the keys from
    // standard input, a terminal put into raw mode, a pipe or a file read
    // as it comes without any terminal touched. Takes over the signals and
    // opens the tone generator, a silent one when `request.sound` is false.
    static TerminalOpening open_for_standard_streams(const TerminalRequest& request = {});

    // Opens the log at `path` for the run, before anything else is touched:
    // created, or a file's contents dropped; a FIFO only while something reads
    // it (its writes never wait for that reader); never a terminal or a block
    // device. The descriptor is close-on-exec and never the controlling
    // terminal.
    static LogOpening open_log(const std::string& path);

    // The full screen on the terminal `tty_fd` (not closed by the platform),
    // with the given tone generator (nullptr: the machine's own). For tests.
    static TerminalOpening open_on(int tty_fd, std::unique_ptr<sound::ToneGenerator> tone);

    // Plain mode with the keys from `keys_fd` and the transcript to `text_fd`
    // (neither closed by the platform), with the given tone generator
    // (nullptr: the machine's own). For tests.
    static TerminalOpening open_plain_on(int keys_fd, int text_fd,
                                         std::unique_ptr<sound::ToneGenerator> tone);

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
    bool transcript_wanted() override;
    void write_transcript(std::string_view text, std::span<const LineLanguage> languages) override;
    bool log_wanted() override;
    void write_log(std::string_view text) override;

private:
    // Where the keys come from and where the output goes.
    struct Streams {
        int keys_fd = -1;               // the terminal of the full screen, or the keys of plain mode
        int out_fd = -1;                // the same terminal, or the transcript's descriptor
        bool owns_keys_fd = false;      // closed by the platform (on failure too)
        bool keys_are_terminal = true;  // false: a pipe or a file, read without raw mode
    };

    // The log of the game, when one is kept.
    struct Log {
        int fd = -1;
        std::string name;
        std::string error;  // why a write failed; from then on nothing more is written
    };

    TerminalPlatform(Streams streams, const termios& original, TerminalInfo info);

    // Opens the full screen on `tty_fd`, closing it on failure when `owns_fd`.
    static TerminalOpening open_fd(int tty_fd, bool owns_fd, const TerminfoEntry& entry,
                                   std::unique_ptr<sound::ToneGenerator> tone);

    // Opens plain mode on `streams`, closing what it owns on failure; `echo`
    // chosen by hand, or as the keys' source calls for.
    static TerminalOpening open_plain(Streams streams, std::unique_ptr<sound::ToneGenerator> tone,
                                      std::optional<TranscriptEcho> echo = {});

    // Takes over the signals, enters raw mode on a terminal of keys and opens
    // the tone: the part of an opening both modes share.
    static TerminalOpening take_over(Streams streams, const termios& original, const TerminalInfo& info,
                                     std::unique_ptr<sound::ToneGenerator> tone);

    // Takes over the log of `request` (closing it when there is no platform to keep it).
    void keep_log(const TerminalRequest& request);

    // Acts on what the signal handlers posted: an end request, a stop, a continue.
    void handle_signals();

    // True from the keyboard break's arrival to the end of the run.
    bool breaking() const;

    // Raw mode, autowrap off and the tone again, and a full repaint.
    void resume();

    // A resume or a resize that a wait reports (Wake::Resumed, Wake::Resized), once.
    std::optional<Wake> take_request();

    // Writes all bytes or ends the process as exit code 255 when the terminal is gone.
    void send(std::string_view bytes);

    // Starts the tone generator's slow work once, at the first wait.
    void start_tone_after_first_frame();

    Streams streams_;
    PipedKeys keys_;  // what plain mode's keys brought so far
    Log log_;
    bool resumed_ = false;  // continued after a stop, not yet reported by a wait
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

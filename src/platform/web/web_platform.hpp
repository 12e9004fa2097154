// The platform of the browser edition: an xterm.js terminal in the page, its
// input events, Web Audio for the tone, the page's clocks and the end of a run.
//
// The JavaScript half lives in library_tipur.js (the tone in
// library_tipur_tone.js). A wait hands control back to the browser (Asyncify)
// until a key, the deadline or the break, so the page stays responsive and
// keys typed meanwhile queue up in their order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.hpp"

namespace tipur::platform {

class WebPlatform final : public Platform {
public:
    // The page's fixed grid (the page sizes the font to it, never the grid).
    static constexpr int kColumns = kStandardScreen.columns;
    static constexpr int kRows = kStandardScreen.rows;

    WebPlatform() = default;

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
    // While the page's "Screen reader" switch is on, the transcript goes to the page's log.
    bool transcript_wanted() override;
    void write_transcript(std::string_view text, std::span<const LineLanguage> languages) override;

private:
    bool ending_ = false;
};

}  // namespace tipur::platform

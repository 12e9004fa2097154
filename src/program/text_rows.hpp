// The rule every translation keeps, checked at compile time against each
// catalogue: each screen keeps its rows, columns and colours, so a translated
// text must fit the room its row gives it. What follows a text on its row (a
// name, a number, what the player types) starts where the translated text
// ends, as it does after the original: the console's cursor places it.
//
// The rows the check reads (kTextRows) are found in the screens' own tables
// (program/screens.hpp, every one of them in kScreens), so a text that moves
// or is added is checked where it now stands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "console/catalogue.hpp"
#include "platform/platform.hpp"
#include "program/screen_steps.hpp"
#include "program/screens.hpp"

namespace tipur {

// One row of a screen: the game's texts on it, in order, from `first_column`;
// together with `reserve` columns kept for what the row also shows (a name,
// a number, the typed input and the cursor) they must end by `last_column`.
struct TextRow {
    std::uint8_t first_column;
    std::uint8_t last_column;
    std::uint8_t reserve;
    std::array<std::string_view, 2> texts;  // an empty one: none
};

// A row's last column but where another text follows on its screen row: the
// standard screen's last.
inline constexpr std::uint8_t kLastColumn = platform::kStandardScreen.columns;

// Stops the compilation of the check at a row with a third text, which a
// TextRow has no room for: not constexpr, so reaching it while kTextRows is
// built is an error that names it.
[[noreturn]] inline void a_row_holds_at_most_two_texts() { std::abort(); }

// The columns a step's value or character fills.
constexpr std::uint8_t width_of(const Step& step) {
    if (step.kind == StepKind::Char) return 1;
    switch (step.shown) {
        case Shown::Player1Name:
        case Shown::Player2Name:
        case Shown::Winner:
            return kName;
        case Shown::MaxNumber:
        case Shown::Secret:
        case Shown::OtherGuess:
            return kNumber;
    }
    return kNumber;
}

// Calls `found` with each row of `steps` that holds a text a catalogue may
// translate. A row starts where a step places the cursor or below a line end;
// it ends one blank before the next text placed on the same screen row, else
// at the screen's last column. A kept text and a value count into its reserve.
template <class Found>
constexpr void for_each_text_row(std::span<const Step> steps, Found found) {
    TextRow row{1, kLastColumn, 0, {}};
    int texts = 0;
    std::uint8_t screen_row = 1;  // 0: not known
    bool ended = false;           // a line end has followed the row
    const auto close = [&](std::uint8_t last_column) {
        if (texts > 0) {
            row.last_column = last_column;
            found(row);
        }
        row = TextRow{1, kLastColumn, 0, {}};
        texts = 0;
        ended = false;
    };
    const auto below = [&] {
        close(kLastColumn);
        if (screen_row != 0) ++screen_row;
    };
    const auto alone = [&](const Step& step, std::uint8_t reserve) {
        close(kLastColumn);
        found(TextRow{1, kLastColumn, reserve, {step.text.source()}});
        screen_row = 0;
    };
    for (const Step& step : steps) {
        switch (step.kind) {
            case StepKind::ClearScreen:
                close(kLastColumn);
                screen_row = 1;
                break;
            case StepKind::At:
                close(step.row == screen_row && step.column > row.first_column + 1 ? step.column - 2
                                                                                   : kLastColumn);
                row.first_column = step.column;
                screen_row = step.row;
                break;
            case StepKind::Text:
            case StepKind::Line:
                if (ended) below();
                if (step.kept) {
                    row.reserve += static_cast<std::uint8_t>(step.text.source().size());
                } else {
                    if (texts == 2) a_row_holds_at_most_two_texts();
                    row.texts[texts++] = step.text.source();
                }
                row.reserve += step.reserve;
                ended = step.kind == StepKind::Line;
                break;
            case StepKind::Value:
            case StepKind::ValueLine:
            case StepKind::Char:
                if (ended) below();
                row.reserve += width_of(step);
                ended = step.kind == StepKind::ValueLine;
                break;
            case StepKind::EndLine:
                if (ended) below();
                ended = true;
                break;
            case StepKind::Header:
                close(kLastColumn);
                screen_row = 0;
                break;
            case StepKind::Guess:
                alone(step, kTypedNumber);
                break;
            case StepKind::Replay:
                alone(step, kTypedAnswer);
                break;
            case StepKind::Colour:
            case StepKind::Pause:
            case StepKind::Reseed:
            case StepKind::Draw:
            case StepKind::Signal:
            case StepKind::Verdict:
                break;  // no text and no move
        }
    }
    close(kLastColumn);
}

// Calls `found` with each row of every screen's table and of the change dialogues.
template <class Found>
constexpr void for_each_screen_row(Found found) {
    for (const std::span<const Step> screen : kScreens) for_each_text_row(screen, found);
    for (const screens::ChangeDialogue& dialogue : screens::kChangeDialogues) {
        for_each_text_row(dialogue.prompt, found);
        for_each_text_row(dialogue.success, found);
    }
}

constexpr std::size_t count_screen_rows() {
    std::size_t count = 0;
    for_each_screen_row([&](const TextRow&) { ++count; });
    return count;
}

// Every row that holds one of the game's texts, screen by screen (the titles,
// the menus' English items and the codes, which no catalogue translates, are
// left out).
inline constexpr auto kTextRows = [] {
    std::array<TextRow, count_screen_rows()> rows{};
    std::size_t next = 0;
    for_each_screen_row([&](const TextRow& row) { rows[next++] = row; });
    return rows;
}();

// Calls `found` with every step of the screens' tables and of the change
// dialogues that asks a question the game then waits at (a prompt, or the
// line above a wait for Enter), in the order of the tables.
template <class Found>
constexpr void for_each_prompt(Found found) {
    const auto asks = [&](const Step& step) {
        if (step.asks || step.kind == StepKind::Guess || step.kind == StepKind::Replay) found(step);
    };
    for (const std::span<const Step> screen : kScreens) {
        for (const Step& step : screen) asks(step);
    }
    for (const screens::ChangeDialogue& dialogue : screens::kChangeDialogues) {
        for (const Step& step : dialogue.prompt) asks(step);
    }
}

// True when `source` is one of the game's texts, the msgid of a catalogue entry.
constexpr bool is_game_text(std::string_view source) {
    for (const TextRow& row : kTextRows) {
        for (const std::string_view& text : row.texts) {
            if (!text.empty() && text == source) return true;
        }
    }
    return false;
}

// The last column `row` fills with the texts of `catalogue`.
constexpr int last_filled_column(const TextRow& row, const console::Catalogue& catalogue) {
    int width = row.reserve;
    for (const std::string_view& text : row.texts) {
        if (!text.empty()) width += static_cast<int>(catalogue.translate(text).size());
    }
    return row.first_column + width - 1;
}

// True when the row keeps its room with the texts of `catalogue`.
constexpr bool row_fits(const TextRow& row, const console::Catalogue& catalogue) {
    return last_filled_column(row, catalogue) <= row.last_column;
}

// The first row of kTextRows that `catalogue` overfills; nullptr when they all fit.
constexpr const TextRow* first_overfilled_row(const console::Catalogue& catalogue) {
    for (const TextRow& row : kTextRows) {
        if (!row_fits(row, catalogue)) return &row;
    }
    return nullptr;
}

// True when every row that holds the text `source` fits with the texts of `catalogue`.
constexpr bool rows_of_text_fit(const console::Catalogue& catalogue, std::string_view source) {
    for (const TextRow& row : kTextRows) {
        for (const std::string_view& text : row.texts) {
            // An unused (empty) text is never compared: GCC 12 cannot compare its null data in a constant
            // expression.
            if (!text.empty() && text == source && !row_fits(row, catalogue)) return false;
        }
    }
    return true;
}

// True when every entry translates a text of the game and every row still fits.
constexpr bool catalogue_keeps_layout(const console::Catalogue& catalogue) {
    for (const console::CatalogueEntry& entry : catalogue.entries) {
        if (!is_game_text(entry.source)) return false;
    }
    return first_overfilled_row(catalogue) == nullptr;
}

}  // namespace tipur

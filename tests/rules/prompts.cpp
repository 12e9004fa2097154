// Writes the rules' list of prompts, one list item a language: every question
// the game waits at, from the screens' tables, in the original and in every
// catalogue built in, each as the output ends with it. tools/rules --prompts
// puts it into docs/rules.md (and checks that it is up to date there).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "catalogues/catalogues.hpp"
#include "console/cp437.hpp"
#include "program/text_rows.hpp"

namespace {

// A text of code page 437 bytes in UTF-8.
std::string utf8(std::string_view text) {
    std::string out;
    for (const char byte : text) {
        const char32_t c = tipur::console::cp437_to_unicode(static_cast<std::uint8_t>(byte));
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The quoted texts, "a", "b" and "c".
std::string quoted(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += i + 1 == texts.size() ? " and " : ", ";
        out += "\"" + texts[i] + "\"";
    }
    return out;
}

// `text` as a list item of the rules: lines of at most 100 columns, each after
// the first indented by two blanks, never broken inside a quoted text.
std::string wrapped(const std::string& text) {
    constexpr std::size_t kWidth = 100;
    std::vector<std::string> words(1);
    bool quoted_run = false;
    for (const char c : text) {
        if (c == '"') quoted_run = !quoted_run;
        if (c == ' ' && !quoted_run) {
            words.emplace_back();
        } else {
            words.back().push_back(c);
        }
    }
    std::string out;
    std::size_t width = 0;
    for (const std::string& word : words) {
        if (width > 0 && width + 1 + word.size() > kWidth) {
            out += "\n  ";
            width = 2;
        } else if (width > 0) {
            out += ' ';
            ++width;
        }
        out += word;
        width += word.size();
    }
    return out + "\n";
}

// One language's item: its prompts (each once), then the lines above a wait for Enter.
std::string item(std::string_view label, const tipur::console::Catalogue* catalogue) {
    std::vector<std::string> prompts;
    std::vector<std::string> enter_waits;
    tipur::for_each_prompt([&](const tipur::Step& step) {
        const std::string_view source = step.text.source();
        std::string text = utf8(catalogue == nullptr ? source : catalogue->translate(source));
        std::vector<std::string>& list = step.kind == tipur::StepKind::Line ? enter_waits : prompts;
        for (const std::string& known : list) {
            if (known == text) return;
        }
        list.push_back(std::move(text));
    });
    return wrapped("- " + std::string(label) + ": " + quoted(prompts) + "; above a wait for Enter, " +
                   quoted(enter_waits) + ".");
}

}  // namespace

int main() {
    std::string list = item("In Slovak (the default)", nullptr);
    for (const tipur::console::Catalogue& catalogue : tipur::catalogues::all())
        list += item("With `--lang=" + std::string(catalogue.language) + "`", &catalogue);
    return std::fputs(list.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

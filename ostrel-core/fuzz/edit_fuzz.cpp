// Fuzz entry point for the editor's text operations and link retargeting: the first byte picks a caret
// (in sevenths of the text, one beyond with the top bit), the rest is the note. Every operation must keep its
// caret inside the text, and retargeting every link to itself must give the note back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel_core/edit/apply.hpp"
#include "ostrel_core/edit/lists.hpp"
#include "ostrel_core/edit/slash.hpp"
#include "ostrel_core/edit/smart.hpp"
#include "ostrel_core/md/retarget.hpp"
#include "ostrel_core/text/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel_core;
    if (size == 0) return 0;
    const std::string original(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t chars = text::char_count(original);
    const std::size_t at = chars * (data[0] & 7) / 7 + (data[0] >> 7);
    const edit::CharPos caret(at);

    auto check = [](const std::string& text, edit::CharPos pos) {
        if (pos.value() > text::char_count(text)) __builtin_trap();
    };
    std::string text = original;
    check(text, edit::on_enter(text, caret));
    text = original;
    check(text, edit::indent_line(text, caret, data[0] & 8));
    text = original;
    auto [changed, moved] = edit::smart_fix(text, caret, 0x10101);
    check(text, moved);
    if (!changed && text != original) __builtin_trap();

    static const std::vector<std::string> names = {"Plan", "Plan#Goals", "a"};
    if (std::optional<edit::Offer> menu = edit::offer(original, caret, names)) {
        text = original;
        edit::take(text, caret, *menu, 0);
    }
    for (const auto& command : edit::slash_commands("2026-01-01", "00:00")) {
        text = original;
        auto [from, to] = edit::apply(text, edit::CharPos(at / 2), caret, command.second);
        // A selection left as it was may still stand beyond the end.
        if (from > to || (to > caret && to.value() > text::char_count(text))) __builtin_trap();
    }

    auto same = [](std::string_view target) -> std::optional<std::string> { return std::string(target); };
    if (std::optional<std::string> again = md::retarget(original, same); again && *again != original) {
        __builtin_trap();
    }
    (void)md::retarget_urls(original, same);
    return 0;
}

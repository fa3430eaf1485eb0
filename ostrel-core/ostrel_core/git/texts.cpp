/*
 * Shortens, joins and fills texts for messages, and builds the effect that reports a failed
 * operation. problem_effect joins the translated title with the problem's own sentence.
 */
#include "ostrel_core/git/texts.hpp"

#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::git {

std::string at_most(std::string_view text, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are passed over, so the cut falls where a character
        // starts. With n = 2, "aäb" is cut at byte 3, before "b"; a text of exactly n characters
        // is returned whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == n) return std::string(text.substr(0, i)) + "… (cut)";
        ++chars;
    }
    return std::string(text);
}

std::string listed(std::span<const std::string> texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size() && i < 5; ++i) {
        if (i > 0) out += ", ";
        out += texts[i];
    }
    if (texts.size() > 5) out += ", …";
    return out;
}

std::string with(std::string_view text, std::string_view value) {
    const std::string_view translated = i18n::tr(text);
    std::string out;
    out.reserve(translated.size() + value.size());
    for (std::size_t i = 0; i < translated.size();) {
        if (translated.compare(i, 2, "{}") == 0) {
            // The value goes straight to the output and the scan moves on in the translated text,
            // so a "{}" inside the value is not filled.
            out += value;
            i += 2;
        } else {
            out += translated[i++];
        }
    }
    return out;
}

effects::Effect problem_effect(std::uint8_t op, const Problem& problem) {
    std::string title(i18n::tr(git::title(op, problem)));
    if (op == op::identify || op == op::sign_in || op == op::sign_out)
        return effects::Effect::failed(std::nullopt, title + " " + problem.text());
    return effects::Effect::report(std::move(title), problem.text());
}

}  // namespace ostrel_core::git

/*
 * Turns a language model's free-form answer into one line fit for a commit message, or into
 * nothing. One line is picked, then stripped of a list mark, surrounding quotes and final periods,
 * cut to length, and rejected if no letter or digit remains. These steps work on views into the
 * caller's text, and a string is built only for the result.
 */
#include "ostrel_git/suggest/tidy.hpp"

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_git::suggest {

namespace tidy_cpp {

using ostrel_core::text::decode_at;

constexpr std::size_t kMostChars = 72;

// The space counts as a quote so that stripping carries on through mixed runs such as a quote, a
// space and another quote.
bool is_quote(char32_t c) {
    switch (c) {
        case U'"':
        case U'\'':
        case U'`':
        case U'\u201C':
        case U'\u201D':
        case U'\u2018':
        case U'\u2019':
        case U' ':
            return true;
        default:
            return false;
    }
}

std::string_view without_quotes(std::string_view s) {
    while (!s.empty()) {
        const auto first = decode_at(s, 0);
        if (!is_quote(first.cp)) break;
        s.remove_prefix(first.len);
    }
    while (!s.empty()) {
        // Typographic quotes take three bytes in UTF-8, so the start of the last character has to
        // be found before it can be decoded or removed.
        const std::size_t start = ostrel_core::text::char_start_before(s, s.size());
        if (!is_quote(decode_at(s, start).cp)) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// The first line worth taking: not blank, not a code fence.
std::optional<std::string_view> first_line(std::string_view answer) {
    while (!answer.empty()) {
        const std::size_t end = answer.find('\n');
        std::string_view line = answer.substr(0, end);
        // The rest is set aside before the line is judged, so `continue` moves on; a last line
        // without a newline leaves an empty rest and ends the loop.
        answer = end == std::string_view::npos ? std::string_view() : answer.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = ostrel_core::text::trim(line);
        if (trimmed.empty() || trimmed.starts_with("```")) continue;
        return trimmed;
    }
    return std::nullopt;
}

}  // namespace tidy_cpp

std::optional<std::string> tidy(std::string_view answer) {
    using namespace tidy_cpp;
    std::optional<std::string_view> found = first_line(answer);
    if (!found) return std::nullopt;
    std::string_view line = *found;
    if (line.starts_with("- ") || line.starts_with("* ")) line.remove_prefix(2);
    // Quotes go before periods: `"Fix typo."` becomes `Fix typo.` and then `Fix typo`.
    line = without_quotes(line);
    while (line.ends_with('.')) line.remove_suffix(1);
    line = ostrel_core::text::trim(line);
    std::size_t at = 0;
    std::size_t chars = 0;
    std::optional<std::size_t> last_blank;
    for (; at < line.size() && chars < kMostChars; ++chars) {
        const auto c = decode_at(line, at);
        if (ostrel_core::text::is_white_space(c.cp)) last_blank = at;
        at += c.len;
    }
    // `at` is now the byte offset after at most 72 characters. With 80 ASCII characters and the
    // last early blank at offset 70, the line is cut at 70; with no blank it is cut at 72.
    if (at < line.size()) line = ostrel_core::text::trim(line.substr(0, last_blank.value_or(at)));
    bool worded = false;
    for (std::size_t i = 0; i < line.size() && !worded;) {
        const auto c = decode_at(line, i);
        worded = ostrel_core::text::is_alphanumeric(c.cp);
        i += c.len;
    }
    if (!worded) return std::nullopt;
    return ostrel_core::text::lossy(line);
}

}  // namespace ostrel_git::suggest

/*
 * The caret comes in and goes out in characters, while the string is cut and grown in bytes.
 * caret_and_line makes the conversion and finds the line's start for both functions. The inserted
 * text is ASCII, so its byte count is also its character count and can be added straight to the
 * caret.
 */
#include "ostrel_core/script/typing.hpp"

#include <string_view>

#include "ostrel_core/edit/positions.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::script {

namespace typing_cpp {

// The byte offset of the caret (the end for a caret past it) and the start of its line.
std::pair<std::size_t, std::size_t> caret_and_line(std::string_view text, std::size_t caret) {
    const std::size_t at = edit::byte_at(text, text::CharPos(caret)).value();
    // The search starts one byte before the caret, so a line feed right at the caret ends this
    // line and does not start it. At offset 0 the subtraction would wrap round and search the
    // whole text.
    const std::size_t nl = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    return {at, nl == std::string_view::npos ? 0 : nl + 1};
}

}  // namespace typing_cpp

std::size_t indent(std::string& text, std::size_t caret) {
    const auto [at, start] = typing_cpp::caret_and_line(text, caret);
    const std::size_t column = text::char_count(std::string_view(text).substr(start, at - start));
    // Column 5 gets 3 blanks and column 4 gets 4, never 0; a tab before the caret counts as one
    // column.
    const std::size_t blanks = 4 - column % 4;
    text.insert(at, blanks, ' ');
    return text::char_count(std::string_view(text).substr(0, at)) + blanks;
}

std::size_t on_enter(std::string& text, std::size_t caret) {
    const auto [at, start] = typing_cpp::caret_and_line(text, caret);
    const std::string_view before = std::string_view(text).substr(start, at - start);
    std::string inserted = "\n";
    for (const char c : before) {
        if (c != ' ' && c != '\t') break;
        inserted += c;
    }
    std::size_t end = before.size();
    while (end > 0 && (before[end - 1] == ' ' || before[end - 1] == '\t' || before[end - 1] == '\r')) --end;
    // After "  if x: " the insertion is the line feed, the 2 blanks kept and 4 more, 7 characters
    // in all.
    if (end > 0 && before[end - 1] == ':') inserted += "    ";
    const std::size_t caret_after = text::char_count(std::string_view(text).substr(0, at)) + inserted.size();
    text.insert(at, inserted);
    return caret_after;
}

}  // namespace ostrel_core::script

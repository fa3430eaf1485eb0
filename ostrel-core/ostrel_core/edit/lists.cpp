/*
 * Carries out Enter and indentation on a note's text. Both entry points bring the caret inside the
 * text, find its line and have `line_parts` split off quote, indent and marker. They then make one
 * edit and return the caret in characters, while offsets into the text stay in bytes.
 */
#include "ostrel_core/edit/lists.hpp"

#include <algorithm>
#include <string_view>

#include "ostrel_core/edit/markers.hpp"
#include "ostrel_core/edit/positions.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::edit {
namespace {

// The marker of the item after one with `marker` (task, number or bullet); empty for a quote line.
std::string next_marker(const std::string& marker) {
    // Keeps the bullet and resets the status, so "- [x] " is followed by "- [ ] ".
    if (marker.find('[') != std::string::npos) return marker.substr(0, 2) + "[ ] ";
    std::size_t digits = 0;
    while (digits < marker.size() && marker[digits] >= '0' && marker[digits] <= '9') ++digits;
    if (digits == 0) return marker;
    // At most nine digits, so the number and its successor fit easily.
    unsigned long long number = 0;
    for (std::size_t i = 0; i < digits; ++i) number = number * 10 + static_cast<unsigned>(marker[i] - '0');
    return std::to_string(number + 1) + marker.substr(digits);
}

}  // namespace

CharPos on_enter(std::string& text, CharPos caret) {
    std::size_t at = byte_at(text, caret).value();
    caret = char_at(text, ByteOffset(at));
    auto [start, end] = line_bounds(text, at);
    std::string_view line = std::string_view(text).substr(start, end - start);
    // The parts are copies and outlast the edits below, whereas `line` views the text and must not
    // be used after one.
    LineParts parts = line_parts(line);

    // Before the end of the prefix, Enter is a plain line break; continuing there would split the
    // marker itself.
    if (at < start + parts.prefix_len || (parts.quote.empty() && parts.marker.empty())) {
        text.insert(at, 1, '\n');
        return caret + 1;
    }
    bool has_text = !text::is_blank(line.substr(parts.prefix_len)) ||
                    text::trim_start(line.substr(parts.quote.size())).starts_with("[!");
    if (has_text) {
        std::string inserted = "\n" + parts.quote + parts.indent + next_marker(parts.marker);
        text.insert(at, inserted);
        return caret + text::char_count(inserted);
    }

    // An empty item gets no new line but steps out one level: "\t- " becomes "- ", "> - " becomes
    // "> ", and a bare "> " becomes empty.
    std::string rewritten = parts.quote;
    if (!parts.marker.empty()) {
        std::string indent = parts.indent;
        if (!indent.empty() && indent.back() == '\t') {
            indent.pop_back();
        } else {
            // Up to four spaces go; the minimum keeps the unsigned size from wrapping on a shorter
            // indent.
            indent.resize(indent.size() - std::min<std::size_t>(indent.size(), 4));
        }
        if (!parts.indent.empty()) rewritten += indent + parts.marker;
    } else {
        rewritten.clear();
    }
    text.replace(start, end - start, rewritten);
    return char_at(text, ByteOffset(start + rewritten.size()));
}

CharPos indent_line(std::string& text, CharPos caret, bool indent) {
    std::size_t at = byte_at(text, caret).value();
    caret = char_at(text, ByteOffset(at));
    auto [start, end] = line_bounds(text, at);
    LineParts parts = line_parts(std::string_view(text).substr(start, end - start));
    std::size_t point = start + parts.quote.size();

    if (indent) {
        text.insert(point, 1, '\t');
        return caret + 1;
    }
    CharPos line_start = caret - text::char_count(std::string_view(text).substr(start, at - start));
    std::size_t removed = 0;
    if (parts.indent.starts_with('\t')) {
        removed = 1;
    } else {
        while (removed < parts.indent.size() && removed < 4 && parts.indent[removed] == ' ') ++removed;
    }
    text.erase(point, removed);
    // A caret inside the removed indent stops at the line's start instead of slipping into the
    // line above. The first test keeps the subtraction from going below zero.
    return std::max(caret.value() >= removed ? caret - removed : CharPos(0), line_start);
}

}  // namespace ostrel_core::edit

// Texts with the caret or the selection marked, for the editor operation tables: "‸" marks a caret,
// "«" and "»" the two ends of a selection. Positions are character positions, as the operations count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ostrel_core/text/offsets.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace edit_test {

inline constexpr std::string_view kCaret = "\u2038";
inline constexpr std::string_view kFrom = "\u00AB";
inline constexpr std::string_view kTo = "\u00BB";

struct Marked {
    std::string text;
    ostrel_core::text::CharPos start;
    ostrel_core::text::CharPos end;
};

// Removes the marks; a text without marks has its caret at the end.
inline Marked unmark(std::string_view marked) {
    Marked out;
    bool seen = false;
    std::size_t chars = 0;
    std::size_t i = 0;
    while (i < marked.size()) {
        std::string_view rest = marked.substr(i);
        if (rest.starts_with(kCaret)) {
            out.start = out.end = ostrel_core::text::CharPos(chars);
            seen = true;
            i += kCaret.size();
        } else if (rest.starts_with(kFrom)) {
            out.start = ostrel_core::text::CharPos(chars);
            seen = true;
            i += kFrom.size();
        } else if (rest.starts_with(kTo)) {
            out.end = ostrel_core::text::CharPos(chars);
            i += kTo.size();
        } else {
            std::size_t len = ostrel_core::text::decode_at(marked, i).len;
            out.text.append(marked.substr(i, len));
            i += len;
            ++chars;
        }
    }
    if (!seen) out.start = out.end = ostrel_core::text::CharPos(chars);
    return out;
}

// The text with the caret (start == end) or the selection marked.
inline std::string mark(std::string_view text, ostrel_core::text::CharPos start_at,
                        ostrel_core::text::CharPos end_at) {
    const std::size_t start = start_at.value();
    const std::size_t end = end_at.value();
    std::string out;
    std::size_t chars = 0;
    std::size_t i = 0;
    auto marks = [&] {
        if (start == end) {
            if (chars == start) out += kCaret;
        } else if (chars == start) {
            out += kFrom;
        } else if (chars == end) {
            out += kTo;
        }
    };
    while (i < text.size()) {
        marks();
        std::size_t len = ostrel_core::text::decode_at(text, i).len;
        out.append(text.substr(i, len));
        i += len;
        ++chars;
    }
    marks();
    if (chars < start || chars < end) out += "<beyond the end>";
    return out;
}

}  // namespace edit_test

/*
 * Replaces what was just typed with its typographic form. `smart_fix` first rules out code and
 * front matter, then tries quotes, dashes and symbols in that order, each under its own switch. It
 * returns at the first match, so a call makes at most one replacement, and the views taken of the
 * text are not used once it has changed.
 */
#include "ostrel_core/edit/smart.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "ostrel_core/edit/positions.hpp"
#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::edit {
namespace {

// Feeds each line up to the caret to the fence tracker in order, the unfinished last one included,
// because whether a line is code depends on those before it.
bool in_fenced_code(std::string_view before) {
    md::Fence fence;
    std::size_t pos = 0;
    for (;;) {
        std::size_t nl = before.find('\n', pos);
        fence.take(before.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return fence.is_open();
}

// The closing line is looked for from the opening line's own line end on, so that an empty front matter
// ("---" right after "---") ends there too.
bool in_front_matter(std::string_view text, std::string_view before) {
    // The offset 3 keeps the "\n" that ends the opening line in the search. With three bytes or
    // fewer before the caret, the caret is still on that line and counts as inside.
    return text.size() > 3 && text.starts_with("---\n") &&
           (before.size() <= 3 || before.substr(3).find("\n---") == std::string_view::npos);
}

// A quote at the start of a line, after white space or after an opening bracket or quote opens;
// elsewhere it closes, which also gives "don't" its apostrophe.
bool opens_quote(std::optional<char32_t> previous) {
    if (!previous) return true;
    char32_t c = *previous;
    return text::is_white_space(c) || c == '(' || c == '[' || c == '{' || c == U'\u201C' || c == U'\u2018';
}

struct Replacement {
    std::string_view from;
    std::string_view to;
    std::size_t min_head;  // the line before the caret must be longer than this
};

constexpr Replacement kSymbols[] = {
    {"(c)", "\u00A9", 2},
    {"(r)", "\u00AE", 2},
    {"(tm)", "\u2122", 3},
};
constexpr Replacement kArrows[] = {
    {"->", "\u2192", 1},
    {"<-", "\u2190", 1},
    {"...", "\u2026", 2},
};

}  // namespace

std::pair<bool, CharPos> smart_fix(std::string& text, CharPos caret, std::uint32_t settings) {
    std::size_t at = byte_at(text, caret).value();
    if (at == 0) return {false, CharPos(0)};
    caret = char_at(text, ByteOffset(at));
    std::string_view before = std::string_view(text).substr(0, at);
    if (in_fenced_code(before) || in_front_matter(text, before)) return {false, caret};
    std::size_t line_start = line_bounds(text, at).first;
    std::string_view head = before.substr(line_start);
    // An odd number of backticks before the caret means inline code is still open on this line.
    if (std::count(head.begin(), head.end(), '`') % 2 == 1) return {false, caret};

    std::size_t typed_at = text::char_start_before(text, at);
    char32_t typed = text::decode_at(text, typed_at).cp;
    std::optional<char32_t> previous;
    if (typed_at > line_start) previous = text::decode_at(text, text::char_start_before(text, typed_at)).cp;

    if ((settings & kSmartQuotes) && (typed == '"' || typed == '\'')) {
        bool open = opens_quote(previous);
        std::string_view curly = typed == '"' ? (open ? "\u201C" : "\u201D") : (open ? "\u2018" : "\u2019");
        // One character replaces one, so the caret stays although the text grows in bytes.
        text.replace(typed_at, 1, curly);
        return {true, caret};
    }
    // The line must hold more than the two hyphens: "a--" is changed, with the caret going from 3
    // to 2, while a lone "--" stays.
    if ((settings & kSmartDashes) && typed == '-' && previous == U'-' && text::trim_start(head).size() > 2) {
        text.replace(typed_at - 1, 2, "\u2014");
        return {true, caret - 1};
    }
    if (settings & kTextReplace) {
        auto replace = [&](const Replacement& r) {
            text.replace(at - r.from.size(), r.from.size(), r.to);
            // The patterns are ASCII, so their bytes count as characters: "(tm)" shrinks from four
            // to one and moves the caret back by 3.
            return std::pair<bool, CharPos>{true, caret - (r.from.size() - 1)};
        };
        for (const Replacement& r : kSymbols) {
            if (head.size() > r.min_head && head.ends_with(r.from)) return replace(r);
        }
        for (const Replacement& r : kArrows) {
            if (head.size() <= r.min_head || !head.ends_with(r.from)) continue;
            // An arrow that is all the line holds so far is left as typed.
            if (r.from == "->" && text::trim_start(head) == "->") continue;
            return replace(r);
        }
    }
    return {false, caret};
}

}  // namespace ostrel_core::edit

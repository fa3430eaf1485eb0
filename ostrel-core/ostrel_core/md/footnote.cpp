#include "ostrel_core/md/footnote.hpp"

#include <string>
#include <unordered_set>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {
namespace {

bool is_definition(std::string_view line) {
    const auto rest = text::trim_start(line);
    return rest.starts_with("[^") && rest.find("]:") != std::string_view::npos;
}

bool is_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Calls `entry` with each footnote reference's label in the order of the text, an inline footnote as
// "^1", "^2", ... (definition lines do not count), until it returns true.
template <class F>
void each_reference(std::span<const std::string_view> lines, F&& entry) {
    std::size_t inline_count = 0;
    for (const auto line : lines) {
        // Both kinds of reference hold a "^": most lines have none and are passed over at once.
        if (line.find('^') == std::string_view::npos || is_definition(line)) continue;
        std::size_t i = 0;
        while (i + 1 < line.size()) {
            const char c = line[i];
            std::size_t next = i + 1;
            if (c == '[' && line[i + 1] == '^') {
                if (const auto close = line.find(']', i + 2); close != std::string_view::npos) {
                    if (entry(std::string(line.substr(i + 2, close - i - 2)))) return;
                    next = close;
                }
            } else if (c == '^' && line[i + 1] == '[') {
                if (const auto close = line.find(']', i + 2); close != std::string_view::npos) {
                    std::string label(1, '^');
                    label += std::to_string(++inline_count);
                    if (entry(std::move(label))) return;
                    next = close;
                }
            }
            i = next;
        }
    }
}

// Calls `note` with the text of each inline footnote and its 1-based position among them, until it
// returns true.
template <class F>
void each_inline_note(std::span<const std::string_view> lines, F&& note) {
    std::size_t count = 0;
    for (const auto line : lines) {
        std::size_t from = 0;
        for (;;) {
            const auto open = line.find("^[", from);
            if (open == std::string_view::npos) break;
            const auto close = line.find(']', open + 2);
            if (close == std::string_view::npos) break;
            if (note(line.substr(open + 2, close - open - 2), ++count)) return;
            from = close + 1;
        }
    }
}

}  // namespace

std::size_t footnote_num(std::span<const std::string_view> lines, std::string_view label) {
    std::unordered_set<std::string> seen;
    std::size_t num = 0;
    // Labels enter the list in order, so the wanted label's number is the list's size when it enters.
    each_reference(lines, [&](std::string entry) {
        const bool wanted = entry == label;
        if (!seen.insert(std::move(entry)).second) return false;
        if (wanted) num = seen.size();
        return wanted;
    });
    return num;
}

std::size_t inline_note_index(std::span<const std::string_view> lines, std::string_view text) {
    std::size_t index = 0;
    each_inline_note(lines, [&](std::string_view t, std::size_t n) {
        if (t == text) index = n;
        return t == text;
    });
    return index;
}

FootnoteNums::FootnoteNums(std::span<const std::string_view> lines) {
    each_reference(lines, [&](std::string entry) {
        nums_.try_emplace(std::move(entry), nums_.size() + 1);
        return false;
    });
    each_inline_note(lines, [&](std::string_view t, std::size_t n) {
        if (inline_.find(t) == inline_.end()) inline_.emplace(std::string(t), n);
        return false;
    });
}

std::size_t FootnoteNums::num(std::string_view label) const {
    const auto it = nums_.find(label);
    return it == nums_.end() ? 0 : it->second;
}

std::size_t FootnoteNums::inline_index(std::string_view text) const {
    const auto it = inline_.find(text);
    return it == inline_.end() ? 0 : it->second;
}

std::string_view strip_block_id(std::string_view line) {
    if (line.find('^') == std::string_view::npos) return line;  // most lines: found at once
    const auto trimmed = text::trim_end(line);
    const auto mark = trimmed.rfind(" ^");
    if (mark == std::string_view::npos) return line;
    const auto id = trimmed.substr(mark + 2);
    if (id.empty()) return line;
    for (const char c : id) {
        if (!is_id_char(c)) return line;
    }
    return trimmed.substr(0, mark);
}

}  // namespace ostrel_core::md

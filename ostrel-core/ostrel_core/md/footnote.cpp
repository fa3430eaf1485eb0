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

}  // namespace

std::size_t footnote_num(std::span<const std::string_view> lines, std::string_view label) {
    std::unordered_set<std::string> seen;
    std::size_t inline_count = 0;
    // Labels enter the list in order, so the wanted label's number is the list's size when it enters.
    const auto add = [&](std::string entry) -> std::size_t {
        const bool wanted = entry == label;
        if (!seen.insert(std::move(entry)).second) return 0;
        return wanted ? seen.size() : 0;
    };
    for (const auto line : lines) {
        if (is_definition(line)) continue;
        std::size_t i = 0;
        while (i + 1 < line.size()) {
            const char c = line[i];
            std::size_t next = i + 1;
            if (c == '[' && line[i + 1] == '^') {
                if (const auto close = line.find(']', i + 2); close != std::string_view::npos) {
                    if (const auto n = add(std::string(line.substr(i + 2, close - i - 2)))) return n;
                    next = close;
                }
            } else if (c == '^' && line[i + 1] == '[') {
                if (const auto close = line.find(']', i + 2); close != std::string_view::npos) {
                    std::string entry(1, '^');
                    entry += std::to_string(++inline_count);
                    if (const auto n = add(std::move(entry))) return n;
                    next = close;
                }
            }
            i = next;
        }
    }
    return 0;
}

std::size_t inline_note_index(std::span<const std::string_view> lines, std::string_view text) {
    std::size_t count = 0;
    for (const auto line : lines) {
        std::size_t from = 0;
        for (;;) {
            const auto open = line.find("^[", from);
            if (open == std::string_view::npos) break;
            const auto close = line.find(']', open + 2);
            if (close == std::string_view::npos) break;
            ++count;
            if (line.substr(open + 2, close - open - 2) == text) return count;
            from = close + 1;
        }
    }
    return 0;
}

std::string_view strip_block_id(std::string_view line) {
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

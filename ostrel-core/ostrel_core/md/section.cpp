/*
 * Finds line ranges in a note: what an anchor names and what a fold hides. A heading anchor
 * resolves to its first match and takes its end from the fold rule, so a linked section and a
 * folded heading cover the same lines. Heading searches feed lines in order to a fence tracker, so
 * that a "#" line inside fenced code is not taken for a heading.
 */
#include "ostrel_core/md/section.hpp"

#include <algorithm>
#include <string>

#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/md/heading.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {
namespace {

bool is_list_item(std::string_view line) {
    std::string_view t = text::trim_start(line);
    if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ")) return true;
    std::size_t dot = t.find(". ");
    // One to three digits may stand before ". ", as in "12. x"; npos also fails this test.
    if (dot < 1 || dot > 3) return false;
    return std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(dot),
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t indent_bytes(std::string_view line) {
    return line.size() - text::trim_start(line).size();
}

std::optional<LineRange> block_section(std::span<const std::string_view> lines, std::string_view id) {
    // Built by appending: g++ 12 gives a false -Wrestrict warning for "^" + std::string at -O2.
    std::string ending(" ^");
    ending.append(id);
    std::string_view alone = std::string_view(ending).substr(1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (text::trim(lines[i]) == alone) {
            if (i == 0) return LineRange{0, 1};
            // A lone id names the lines above it and is itself left out: "x", "", "a", "b", "^id"
            // gives {2, 4}. Line i - 1 is taken without a blank test, so an id one blank line
            // below a paragraph still reaches that paragraph.
            std::size_t start = i - 1;
            while (start > 0 && !text::is_blank(lines[start - 1])) --start;
            return LineRange{start, i};
        }
        if (text::trim_end(lines[i]).ends_with(ending)) return LineRange{i, i + 1};
    }
    return std::nullopt;
}

}  // namespace

std::optional<LineRange> section(std::span<const std::string_view> lines, std::string_view anchor) {
    if (anchor.starts_with('^')) return block_section(lines, anchor.substr(1));
    std::string wanted = text::lower(text::trim(anchor));
    std::string heading;
    Fence fence;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (fence.take(lines[i])) continue;
        int level = heading_level(lines[i]);
        if (level == 0) continue;
        // Skips the '#' signs and the one character after them: "## Plan" has level 2, so its text
        // starts at byte 3.
        text::lower_into(heading, text::trim(lines[i].substr(static_cast<std::size_t>(level) + 1)));
        if (heading == wanted) return LineRange{i, fold_end(lines, i)};
    }
    return std::nullopt;
}

std::size_t fold_end(std::span<const std::string_view> lines, std::size_t index) {
    if (index >= lines.size()) return index + 1;
    std::string_view line = lines[index];
    if (int level = heading_level(line); level > 0) {
        // This tracker starts closed, so `index` must lie outside fenced code; `foldable` checks
        // that before it calls.
        Fence fence;
        for (std::size_t j = index + 1; j < lines.size(); ++j) {
            // The fence must see empty lines too, so `take` comes before the empty test.
            if (fence.take(lines[j]) || lines[j].empty()) continue;
            int other = heading_level(lines[j]);
            if (other > 0 && other <= level) return j;
        }
        return lines.size();
    }
    if (is_list_item(line)) {
        std::size_t indent = indent_bytes(line);
        for (std::size_t j = index + 1; j < lines.size(); ++j) {
            if (text::is_blank(lines[j]) || indent_bytes(lines[j]) <= indent) return j;
        }
        return lines.size();
    }
    return index + 1;
}

std::vector<std::size_t> foldable(std::span<const std::string_view> lines) {
    std::vector<std::size_t> out;
    Fence fence;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!fence.take(lines[i]) && fold_end(lines, i) > i + 1) out.push_back(i);
    }
    return out;
}

void unfold_over(std::span<const std::string_view> lines, std::vector<std::size_t>& folded,
                 std::size_t line) {
    std::erase_if(folded, [&](std::size_t s) { return s < line && line < fold_end(lines, s); });
}

}  // namespace ostrel_core::md

/*
 * Turns Markdown source into style marks by walking it line by line. Each line first steps the
 * front matter and fence state; a line that is code gets one mark over its whole length, as does a
 * heading, and the remaining lines are scanned for inline marks. Because that state depends on the
 * lines above, a walk starts either at the top of the text or from a state the caller kept.
 * Scanning works in bytes, and positions are converted to characters as marks are written.
 */
#include "ostrel_core/md/source_marks.hpp"

#include <algorithm>
#include <optional>

#include "ostrel_core/md/blocks.hpp"
#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/md/finder.hpp"
#include "ostrel_core/md/heading.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {
namespace {

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The start of the line counts as a boundary too, tested by the caller, so "a#b" holds no tag.
bool is_tag_boundary(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

std::size_t inline_marks_from(std::string_view line, std::size_t index, std::size_t from, std::size_t chars,
                              std::vector<SourceMark>& out) {
    Finder link_close("]]");
    Finder backtick("`");
    const auto n = line.size();
    from = std::min(from, n);
    std::size_t failed = std::string_view::npos;
    std::size_t i = from;
    std::size_t chars_before = chars;  // characters in line[0, i)
    // The rest all ASCII: byte and character positions differ by what the part before `from` makes.
    const auto fast = text::char_count(line.substr(from)) == n - from;
    // For "é [[b]]" the link covers bytes [3, 8) but characters [2, 7), because "é" takes two
    // bytes.
    const auto pos = [&](std::size_t byte) {
        if (fast) return byte - from + chars;
        // Only called with byte >= i, moving forward from the count kept for i.
        return chars_before + text::char_count(line.substr(i, byte - i));
    };
    const auto advance = [&](std::size_t to) {
        if (fast) {
            chars_before = to - from + chars;
        } else {
            // Counts from the old `i`, so it must run before `i` moves.
            chars_before += text::char_count(line.substr(i, to - i));
        }
        i = to;
    };
    while (i < n) {
        const char c = line[i];
        std::size_t end = 0;
        Mark mark{Mark::Kind::Link};
        if (c == '[' || c == '!') {
            // Zero can mean "no opener" because a real one gives at least 2.
            const auto open = line.substr(i).starts_with("[[")    ? i + 2
                              : line.substr(i).starts_with("![[") ? i + 3
                                                                  : 0;
            if (open) {
                if (const auto close = link_close.find(line, open); close != std::string_view::npos) {
                    end = close + 2;
                } else {
                    // The scan goes on one character later, so an unclosed "![[" fails again at
                    // its "[["; the minimum keeps the position of the '!'.
                    failed = std::min(failed, i);
                }
            }
        } else if (c == '#' && (i == 0 || is_tag_boundary(line[i - 1]))) {
            auto j = i + 1;
            while (j < n) {
                const auto d = text::decode_at(line, j);
                if (!(d.cp == '-' || d.cp == '/' || d.cp == '_' || text::is_alphanumeric(d.cp))) break;
                j += d.len;
            }
            // A '#' with no tag character after it is no tag. In "#a/b-c, x" the tag ends before
            // the comma, at byte 6.
            if (j > i + 1) end = j, mark = Mark{Mark::Kind::Tag};
        } else if (c == '`') {
            if (const auto close = backtick.find(line, i + 1); close != std::string_view::npos) {
                end = close + 1, mark = Mark{Mark::Kind::Code};
            } else {
                failed = std::min(failed, i);
            }
        }
        if (end) {
            // Both positions are counted from the current `i`, so they are taken before it moves.
            // `stop` then becomes the new count, which saves counting the mark's characters again.
            const auto start = pos(i);
            const auto stop = pos(end);
            out.push_back(SourceMark{index, start, stop, mark});
            chars_before = stop;
            i = end;
            continue;
        }
        // Step over one character.
        auto next = i + 1;
        while (next < n && is_continuation(line[next]) && !fast) ++next;
        advance(next);
    }
    return failed;
}

MarkState MarkState::start(std::string_view line0) {
    MarkState s;
    // The opening line must be exactly "---", whereas `take` allows trailing white space on the
    // closing one.
    s.front_matter = line0 == "---";
    return s;
}

bool MarkState::take(std::string_view line, std::size_t index) {
    if (index == 0 && front_matter) {
        in_front = true;
        return true;
    }
    if (in_front) {
        if (text::trim_end(line) == "---") in_front = false;
        return true;
    }
    return fence.take(line);
}

namespace {

// Marks the lines of `text` from `index` on, up to line `end` (exclusive), those before `first` only
// walked for the state.
void marks_walk(std::string_view text, std::size_t index, std::size_t first, std::size_t end,
                MarkState& state, std::vector<SourceMark>& out) {
    std::size_t start = 0;
    // `<=` lets a text that ends in a line feed have its last, empty line counted; after the final
    // line `start` is size + 1 and the loop stops.
    while (index < end && start <= text.size()) {
        auto stop = text.find('\n', start);
        if (stop == std::string_view::npos) stop = text.size();
        const auto line = text.substr(start, stop - start);
        const bool wanted = index >= first && !line.empty();
        std::optional<Mark> whole;
        // `take` runs for every line walked, even empty ones or those before `first`, because
        // later lines depend on the state it leaves.
        if (state.take(line, index)) {
            whole = Mark{Mark::Kind::Code};
        } else if (wanted) {
            // A heading gets a single mark, so links, tags and code inside it are not marked
            // separately.
            if (const auto level = heading_level(line)) {
                whole = Mark{Mark::Kind::Heading, static_cast<std::uint8_t>(level)};
            } else {
                (void)inline_marks_from(line, index, 0, 0, out);
            }
        }
        if (wanted && whole) out.push_back(SourceMark{index, 0, text::char_count(line), *whole});
        start = stop + 1;
        ++index;
    }
}

}  // namespace

void source_marks_from(std::string_view lines, std::size_t first, MarkState state,
                       std::vector<SourceMark>& out) {
    out.clear();
    // The largest index as `end` leaves the end of `lines` as the only stop. `state` is a copy, so
    // the caller's kept state does not advance.
    marks_walk(lines, first, first, static_cast<std::size_t>(-1), state, out);
}

void source_marks_into(std::string_view text, std::size_t first, std::size_t end,
                       std::vector<SourceMark>& out) {
    out.clear();
    // "---" alone, or "---" and a line end, opens front matter.
    MarkState state = MarkState::start(text.substr(0, text.find('\n')));
    marks_walk(text, 0, first, end, state, out);
}

std::vector<SourceMark> source_marks(std::string_view text, std::size_t first, std::size_t end) {
    std::vector<SourceMark> out;
    source_marks_into(text, first, end, out);
    return out;
}

}  // namespace ostrel_core::md

/*
 * Carries out one edit on the text in place and returns the selection to show afterwards. `apply`
 * turns character positions into byte offsets, then inserts a snippet, hands whole lines to
 * `set_lines`, or wraps the selection through `wrap_selection`. Both line-wise helpers feed a
 * fence tracker from the top of the text, so that in a multi-line edit fenced lines stay as they
 * are. Positions are turned back into characters only after the text has changed.
 */
#include "ostrel_core/edit/apply.hpp"

#include <algorithm>
#include <vector>

#include "ostrel_core/edit/markers.hpp"
#include "ostrel_core/edit/positions.hpp"
#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::edit {
namespace {

// Feeds the tracker every line of text[0, end), where `end` is the start of a line.
void feed_lines_before(md::Fence& fence, std::string_view text, std::size_t end) {
    // The tracker carries state from line to line, so it must see them in order, each without its
    // newline.
    std::size_t pos = 0;
    while (pos < end) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos || nl >= end) nl = end;
        fence.take(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
}

// Whether a line of a multi-line operation stays as it is; feeds the tracker with the line.
bool stays(md::Fence& fence, std::string_view line) {
    // The tracker takes the line before `keep_line` is asked; a short cut around it would lose the
    // fence state for the lines below.
    bool fenced = fence.take(line);
    return fenced || keep_line(text::trim_start(line));
}

std::string marker_for(LineKind kind, std::size_t number) {
    switch (kind.type) {
        case LineKind::Type::Heading:
            // A level outside 1 to 6 is pulled in: 0 gives "# ", 9 gives "###### ".
            return std::string(std::clamp<std::size_t>(kind.level, 1, 6), '#') + " ";
        case LineKind::Type::Bullet:
            return "- ";
        case LineKind::Type::Numbered:
            return std::to_string(number) + ". ";
        case LineKind::Type::Task:
            return "- [ ] ";
        case LineKind::Type::Quote:
            return "> ";
    }
    return {};
}

// Whether the line's old marker already is of the kind, so that the command takes it away.
bool toggles_off(LineKind kind, std::string_view old, std::string_view fresh) {
    // Headings, bullets and quotes come off only on an exact match, so a heading of another level
    // is replaced instead. A numbered line matches whatever its number, and a task whatever marker
    // `task_marker_end` accepts.
    if (old == fresh) return true;
    if (kind.type == LineKind::Type::Numbered) return old.size() >= 2 && old.ends_with(". ");
    if (kind.type == LineKind::Type::Task) return !old.empty() && detail::task_marker_end(old) != 0;
    return false;
}

Selection set_lines(std::string& text, std::size_t from, std::size_t to, LineKind kind) {
    std::size_t block_start = line_bounds(text, from).first;
    std::size_t block_end = line_bounds(text, to).second;
    std::string_view block = std::string_view(text).substr(block_start, block_end - block_start);
    // A single line is always changed, even inside a fence; only a block of several lines leaves
    // some as they are.
    bool multi = block.find('\n') != std::string_view::npos;
    md::Fence fence;
    if (multi) feed_lines_before(fence, text, block_start);

    std::string out;
    out.reserve(block.size() + 16);
    std::size_t number = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t nl = block.find('\n', pos);
        std::string_view line =
            block.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (multi && stays(fence, line)) {
            out += line;
        } else {
            SplitLine parts = split_marker(line);
            // The number counts changed lines only, so a fenced line between two items leaves no
            // gap. It also rises for a line whose marker is taken off, as each line toggles by
            // itself.
            std::string fresh = marker_for(kind, ++number);
            out += parts.indent;
            if (!toggles_off(kind, parts.marker, fresh)) out += fresh;
            out += parts.rest;
        }
        if (nl == std::string_view::npos) break;
        out += '\n';
        pos = nl + 1;
    }
    // `block` views `text`, so the text may change only now that every line has been copied to
    // `out`.
    text.replace(block_start, block.size(), out);
    // The caret goes to the end of the rewritten block, with nothing selected.
    CharPos end = char_at(text, ByteOffset(block_start + out.size()));
    return {end, end};
}

Selection wrap_selection(std::string& text, std::size_t from, std::size_t to, CharPos start, CharPos end,
                         const EditOp::Wrap& wrap) {
    std::string_view view = text;
    bool multi = view.substr(from, to - from).find('\n') != std::string_view::npos;
    std::size_t first_line = line_bounds(view, from).first;
    md::Fence fence;
    feed_lines_before(fence, view, first_line);

    // Byte offsets (in the old text) where an opening or a closing marker goes, in order.
    std::vector<std::pair<std::size_t, std::size_t>> wraps;
    std::size_t line_start = first_line;
    for (;;) {
        std::size_t line_end = view.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = view.size();
        std::string_view line = view.substr(line_start, line_end - line_start);
        if (!(multi && stays(fence, line))) {
            SplitLine parts = split_marker(line);
            // Starts past the indent and the marker, so that wrapping "- one" in "**" gives "-
            // **one**" and the line remains a list item.
            std::size_t lo = std::max(from, line_start + parts.indent.size() + parts.marker.size());
            std::size_t hi = std::min(to, line_end);
            // Drops a line the selection does not really reach, such as the last one when the
            // selection ends right at its start.
            if (lo < hi) {
                std::string_view range = view.substr(lo, hi - lo);
                std::string_view inner = text::trim(range);
                if (!inner.empty()) {
                    // Blanks at the edges stay outside the markers: with " word " selected, the
                    // opening one goes one byte after `lo`.
                    std::size_t open_at = lo + (text::trim_start(range).data() - range.data());
                    wraps.emplace_back(open_at, open_at + inner.size());
                }
            }
        }
        if (line_end >= to || line_end == view.size()) break;
        line_start = line_end + 1;
    }
    // With nothing to wrap, the text and the ordered selection stay as they were.
    if (wraps.empty()) return {start, end};

    std::string out;
    out.reserve(text.size() + wraps.size() * (wrap.open.size() + wrap.close.size()));
    std::size_t copied = 0;
    std::size_t sel_start = 0;
    std::size_t sel_end = 0;
    for (std::size_t i = 0; i < wraps.size(); ++i) {
        auto [open_at, close_at] = wraps[i];
        // Copies the untouched text since the last wrap. The offsets refer to the old text, which
        // `view` still shows, so the new text is built aside and moved in at the end.
        out.append(view.substr(copied, open_at - copied));
        if (i == 0) sel_start = out.size();
        out += wrap.open;
        out.append(view.substr(open_at, close_at - open_at));
        out += wrap.close;
        sel_end = out.size();
        copied = close_at;
    }
    out.append(view.substr(copied));
    text = std::move(out);
    // Takes a new view, since the move has replaced what `view` looked at. A result on one line
    // selects the inner text without its markers; one over several lines keeps the outer markers
    // selected.
    if (std::string_view(text).substr(sel_start, sel_end - sel_start).find('\n') == std::string_view::npos) {
        sel_start += wrap.open.size();
        sel_end -= wrap.close.size();
    }
    return {char_at(text, ByteOffset(sel_start)), char_at(text, ByteOffset(sel_end))};
}

}  // namespace

Selection apply(std::string& text, CharPos start, CharPos end, const EditOp& op) {
    // A selection made backwards is put in order first, as the offsets below need `from` <= `to`.
    if (start > end) std::swap(start, end);
    std::size_t from = byte_at(text, start).value();
    std::size_t to = byte_at(text, end).value();

    if (const auto* insert = std::get_if<EditOp::Insert>(&op.op)) {
        std::string_view snippet = insert->snippet;
        // The first NUL in the snippet marks the caret and is left out: "a", NUL, "b" inserted at
        // byte 5 gives "ab" with the caret at byte 6. Without a NUL the caret follows the whole
        // snippet.
        std::size_t nul = snippet.find('\0');
        std::string_view before = snippet.substr(0, nul);
        std::string_view after = nul == std::string_view::npos ? std::string_view() : snippet.substr(nul + 1);
        std::string joined;
        joined.reserve(before.size() + after.size());
        joined.append(before).append(after);
        text.replace(from, to - from, joined);
        CharPos caret = char_at(text, ByteOffset(from + before.size()));
        return {caret, caret};
    }
    if (const auto* line = std::get_if<EditOp::Line>(&op.op)) return set_lines(text, from, to, line->kind);

    const auto& wrap = std::get<EditOp::Wrap>(op.op);
    // An empty selection gets both markers with the caret between them, ready for typing: "**" and
    // "**" put it two bytes after `from`.
    if (from == to) {
        std::string markers;
        markers.append(wrap.open).append(wrap.close);
        text.insert(from, markers);
        CharPos caret = char_at(text, ByteOffset(from + wrap.open.size()));
        return {caret, caret};
    }
    return wrap_selection(text, from, to, start, end, wrap);
}

}  // namespace ostrel_core::edit

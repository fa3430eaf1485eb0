/*
 * Splits a note's lines into flat blocks in one forward pass and hands each to a sink as soon as
 * it is made. Front matter is tried once at the top; after that the reader for a block gets its
 * first line and returns the index of the next unread line, which is always further on, so the
 * pass ends. The order of the tests decides what a line becomes, with the paragraph as the last
 * resort. parse and each_block are built on parse_into, and blocks keep views into the note's
 * text, which must outlive them.
 */
#include <algorithm>

#include "ostrel_core/md/blocks.hpp"
#include "ostrel_core/md/doc/doc.hpp"
#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/md/heading.hpp"
#include "ostrel_core/md/section.hpp"
#include "ostrel_core/md/task.hpp"
#include "ostrel_core/mermaid/chart.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md::doc {
namespace {

using text::trim;
using text::trim_start;

std::string joined(std::span<const std::string_view> lines, char sep) {
    // The exact final size, one separator between neighbouring lines, so the text is allocated at
    // most once.
    std::size_t size = lines.empty() ? 0 : lines.size() - 1;
    for (const auto line : lines) size += line.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += sep;
        text += lines[i];
    }
    return text;
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Needs "^" and at least one ASCII letter, digit or "-"; a "^" alone, or an id with a space in it,
// stays a paragraph.
bool is_block_id(std::string_view s) {
    if (s.size() < 2 || s.front() != '^') return false;
    for (const char c : s.substr(1)) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '-'))
            return false;
    }
    return true;
}

unsigned list_depth(std::string_view line) {
    std::size_t width = 0;
    for (const char c : line) {
        if (c == ' ') {
            width += 1;
        } else if (c == '\t') {
            width += 4;
        } else {
            break;
        }
    }
    // Rounds up, so any indent counts as a level: two spaces give (2 + 3) / 4 = 1, a tab and a
    // space give (5 + 3) / 4 = 2.
    return static_cast<unsigned>((width + 3) / 4);
}

// Holds the input and the sink for a single run. The readers share no state beyond these fields
// and pass the position along as argument and return value.
class Parser {
  public:
    Parser(std::span<const std::string_view> lines, std::size_t base, BlockSink sink, void* context)
        : lines_(lines), base_(base), sink_(sink), context_(context) {}

    void run() {
        std::size_t i = 0;
        // Only the true start of a note can hold front matter; with another base these lines come
        // from further down, where "---" is a rule.
        if (base_ == 0) i = front_matter();
        while (i < lines_.size()) i = block(i);
    }

  private:
    template <class T>
    void add(std::size_t at, T kind) {
        Block made{base_ + at, Block::Kind{std::move(kind)}};
        // The block lives only for this call, so a sink that wants to keep it must move or copy
        // it.
        sink_(context_, made);
    }

    std::size_t front_matter() {
        if (lines_.empty() || lines_[0] != "---") return 0;
        std::size_t close = 1;
        while (close < lines_.size() && lines_[close] != "---") ++close;
        // Without a closing "---" nothing is consumed, and block() reads the first line again as a
        // rule.
        if (close == lines_.size()) return 0;
        Block::FrontMatter fm;
        fm.entries.reserve(close - 1);
        for (std::size_t j = 1; j < close; ++j) {
            const auto line = lines_[j];
            if (const auto key = props::key_of(line)) {
                fm.entries.emplace_back(std::string(trim(key->first)), trim(line.substr(key->second + 1)));
            } else {
                // A line without a key is kept whole as the key with an empty value, so no line of
                // the front matter is lost.
                fm.entries.emplace_back(std::string(trim(line)), std::string_view());
            }
        }
        add(0, std::move(fm));
        return close + 1;
    }

    // Makes the block that starts at line `i`; gives the next line to read.
    std::size_t block(std::size_t i) {
        const auto line = lines_[i];
        const auto ts = trim_start(line);
        // The first byte of the line trimmed at the start tells which readers can match at all.
        const char lead = ts.empty() ? '\0' : ts.front();
        if (lead == '`' || lead == '~') {
            // fenced() returns at least i + 1 on success, which leaves 0 free to mean that the
            // line opens no fence.
            if (const auto next = fenced(i)) return next;
        }
        if (lead == '$') {
            if (auto math = display_math(lines_, i)) {
                add(i, Block::Math{std::move(math->first)});
                return math->second + 1;
            }
        }
        // Tests the untrimmed line, unlike most readers here. The text starts after the marks and
        // one more character: "## Plan" has level 2 and is cut at 3. substr would throw if
        // heading_level accepted a line shorter than that.
        if (const auto level = heading_level(line)) {
            add(i, Block::Heading{trim(line.substr(static_cast<std::size_t>(level) + 1)),
                                  static_cast<std::uint8_t>(level)});
            return i + 1;
        }
        // Exactly three marks; "----" falls through to a paragraph.
        if (ts == "---" || ts == "***" || ts == "___") {
            add(i, Block::Rule{});
            return i + 1;
        }
        if (ts.starts_with("[^")) {
            // "[^1]: note" has its "]:" at 3, which gives the label "1" and the text "note". A
            // line with no "]:" is a mere reference and goes on to the later tests.
            if (const auto close = ts.find("]:", 2); close != std::string_view::npos) {
                add(i, Block::FootnoteDef{ts.substr(2, close - 2), trim(ts.substr(close + 2))});
                return i + 1;
            }
        }
        if (auto found = lead == '!' ? embed(ts) : std::nullopt) {
            Block::Embed e;
            e.target = std::move(found->first);
            e.width = found->second;
            // Splits at the first "#" only: "Note#A#B" gives the path "Note" and the anchor "A#B",
            // and "#A" gives an empty path.
            if (const auto hash = e.target.find('#'); hash != std::string::npos) {
                e.path = e.target.substr(0, hash);
                e.anchor = e.target.substr(hash + 1);
            } else {
                e.path = e.target;
            }
            add(i, std::move(e));
            return i + 1;
        }
        if (ts.starts_with('>')) return quote(i, ts);
        if (ts.starts_with('|')) {
            // Takes in all directly following lines that start with "|", so the table is one block
            // and its end is the next line to read.
            std::size_t end = i + 1;
            while (end < lines_.size() && trim_start(lines_[end]).starts_with('|')) ++end;
            add(i, Block::Table{table_rows(lines_.subspan(i, end - i))});
            return end;
        }
        // Must come before the bullet test, which matches the same lines. The size test makes
        // ts[1] and ts[2] readable, and a line that task() refuses becomes a plain bullet.
        if (ts.size() > 2 && ts[1] == ' ' && (lead == '-' || lead == '*' || lead == '+')) {
            if (ts[2] == '[') {
                if (const auto t = task(line)) {
                    add(i,
                        Block::ListItem{
                            Block::ListItem::Kind::Task, {}, t->done, trim_start(t->text), list_depth(line)});
                    return i + 1;
                }
            }
        }
        if (ts.starts_with("- ") || ts.starts_with("* ") || ts.starts_with("+ ")) {
            add(i, Block::ListItem{Block::ListItem::Kind::Bullet, {}, false, ts.substr(2), list_depth(line)});
            return i + 1;
        }
        // The upper limit also rules out npos. One to three digits are accepted: "12. item" has
        // its dot at 2, so the marker is "12." and the text starts at 4, while "2024. x" stays a
        // paragraph.
        if (const auto dot = ts.find(". "); dot >= 1 && dot <= 3) {
            bool digits = true;
            for (std::size_t k = 0; k < dot; ++k) digits = digits && is_ascii_digit(ts[k]);
            if (digits) {
                add(i, Block::ListItem{Block::ListItem::Kind::Ordered, ts.substr(0, dot + 1), false,
                                       ts.substr(dot + 2), list_depth(line)});
                return i + 1;
            }
        }
        if (ts.empty()) {
            add(i, Block::Blank{});
        } else if (!is_block_id(ts)) {
            add(i, Block::Paragraph{line});
        }
        return i + 1;
    }

    // A fenced block opening at `i`: gives the line after it, or 0 when `i` opens none.
    std::size_t fenced(std::size_t i) {
        Fence fence;
        if (!fence.take(lines_[i])) return 0;
        std::size_t end = i + 1;
        bool closed = false;
        while (end < lines_.size()) {
            // Feeds each line to the same Fence, which decides whether it closes the block, so a
            // different fence inside the body need not end it.
            fence.take(lines_[end]);
            if (!fence.is_open()) {
                closed = true;
                break;
            }
            ++end;
        }
        // Leaves out both fence lines. When the opening fence is the last line, this is an empty
        // span at the end.
        const auto body = lines_.subspan(i + 1, end - (i + 1));
        auto info = trim(lines_[i]);
        while (!info.empty() && (info.front() == '`' || info.front() == '~')) info.remove_prefix(1);
        info = trim(info);
        if (info == "base") {
            add(i, Block::Base{joined(body, '\n')});
        } else if (info == "math") {
            add(i, Block::Math{joined(body, ' ')});
        } else if (auto text = info == "mermaid" ? joined(body, '\n') : std::string();
                   info == "mermaid" && mermaid::parse(text)) {
            add(i, Block::Mermaid{std::move(text)});
        } else {
            add(i, Block::Code{info, std::vector<std::string_view>(body.begin(), body.end())});
        }
        // Skips the closing fence if there was one; otherwise `end` is already the number of
        // lines.
        return closed ? end + 1 : end;
    }

    std::size_t quote(std::size_t i, std::string_view ts) {
        auto rest = ts.substr(1);
        if (rest.starts_with(' ')) rest.remove_prefix(1);
        // A plain quote takes a single line, so a quote of several lines becomes several blocks.
        if (!rest.starts_with("[!")) {
            add(i, Block::Quote{rest});
            return i + 1;
        }
        Block::Callout callout;
        auto after = rest.substr(2);
        const auto close = after.find(']');
        // With no "]" the count is npos, so the rest of the line is the type and `after` becomes
        // empty.
        callout.type = after.substr(0, close);
        after = close == std::string_view::npos ? std::string_view() : after.substr(close + 1);
        if (after.starts_with('-')) {
            callout.folded = true;
            after.remove_prefix(1);
        } else if (after.starts_with('+')) {
            after.remove_prefix(1);
        }
        const auto title = trim(after);
        // "> [!tip]- Hints" gives the type "tip", folded, with the title "Hints"; with no text
        // after the marks the title is "tip".
        callout.title = std::string(title.empty() ? callout.type : title);
        std::size_t end = i + 1;
        while (end < lines_.size()) {
            // Runs to the first line without ">", so a second "[!" line directly below belongs to
            // this body and starts no callout of its own.
            const auto body = trim_start(lines_[end]);
            if (!body.starts_with('>')) break;
            callout.body.push_back(trim_start(body.substr(1)));
            ++end;
        }
        add(i, std::move(callout));
        return end;
    }

    // Not owned: the array must last for the run, the text it points to for as long as the blocks
    // are used.
    std::span<const std::string_view> lines_;
    std::size_t base_;
    BlockSink sink_;
    void* context_;
};

}  // namespace

void parse_into(std::span<const std::string_view> lines, std::size_t base, BlockSink sink, void* context) {
    Parser(lines, base, sink, context).run();
}

std::vector<Block> parse(std::span<const std::string_view> lines, std::size_t base) {
    std::vector<Block> blocks;
    // Each block uses up at least one line, so there are never more blocks than lines and the
    // vector does not grow again.
    blocks.reserve(lines.size());
    each_block(lines, base, [&](Block& block) { blocks.push_back(std::move(block)); });
    return blocks;
}

// `text` and `lines` must be the same note, since the front matter is read from one and its end is
// applied to the other. An anchor that section() cannot find falls back to the whole body.
std::pair<std::size_t, std::size_t> embed_range(std::string_view text,
                                                std::span<const std::string_view> lines,
                                                std::optional<std::string_view> anchor) {
    if (anchor) {
        if (const auto range = section(lines, *anchor)) return *range;
    }
    std::size_t start = 0;
    // Clamped so that the start never passes the end of the range.
    if (const auto fm = props::parse(text)) start = std::min(fm->body, lines.size());
    return {start, lines.size()};
}

}  // namespace ostrel_core::md::doc

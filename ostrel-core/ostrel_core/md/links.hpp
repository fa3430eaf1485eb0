// The links of a note's text: wiki links ("[[target]]"), embeds ("![[target]]") and Markdown links
// ("[text](destination)") with their byte positions. One forward pass that looks only at line ends,
// brackets and backticks; link texts are views into the scanned text except in table cells.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/md/fence.hpp"

namespace ostrel_core::md {

// The text of a link: a view into the scanned text (which must outlive it), or an owned copy for a link
// in a table cell, whose escaped pipes read as plain pipes.
class LinkText {
  public:
    LinkText() = default;
    explicit LinkText(std::string_view view) : view_(view) {}
    // A view moves without its empty string: every link of every note is moved into a list while a vault
    // is read, and a string, even an empty one, moves its bytes through a copy.
    LinkText(const LinkText&) = default;
    LinkText& operator=(const LinkText&) = default;
    LinkText(LinkText&& other) noexcept : view_(other.view_), owned_(other.owned_) {
        if (owned_) own_ = std::move(other.own_);
    }
    LinkText& operator=(LinkText&& other) noexcept {
        view_ = other.view_;
        owned_ = other.owned_;
        if (owned_) own_ = std::move(other.own_);
        return *this;
    }
    ~LinkText() = default;
    static LinkText owned(std::string text) {
        LinkText t;
        t.own_ = std::move(text);
        t.owned_ = true;
        return t;
    }

    std::string_view view() const { return owned_ ? std::string_view(own_) : view_; }
    operator std::string_view() const { return view(); }
    bool is_owned() const { return owned_; }
    std::size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }

    friend bool operator==(const LinkText& a, const LinkText& b) { return a.view() == b.view(); }
    friend bool operator==(const LinkText& a, std::string_view b) { return a.view() == b; }

  private:
    std::string_view view_;
    std::string own_;
    bool owned_ = false;
};

// One link found in a text.
struct Link {
    // Wiki link or embed: the text between "[[" and "]]"; Markdown link: the destination (no title, no
    // angle brackets).
    LinkText text;
    // Byte offset of `text` in the whole text (for a table-cell link, of its first byte in the line).
    std::size_t start = 0;
    // A wiki link with "!" directly before its "[[".
    bool embed = false;
    bool markdown = false;

    friend bool operator==(const Link&, const Link&) = default;
};

// A link found by `inline_links`: the byte range of its text in the scanned part.
struct InlineLink {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool markdown = false;

    friend bool operator==(const InlineLink&, const InlineLink&) = default;
};

// Every link of a note's whole text, in text order (front matter included; fenced code skipped; table rows
// cell by cell).
std::vector<Link> links(std::string_view text);
// As `links`, into `out` (emptied first), whose room a caller that reads many texts keeps for the next.
void links_into(std::string_view text, std::vector<Link>& out);

// The links of one part of a text (a paragraph or a cell); code spans may cross its line ends.
std::vector<InlineLink> inline_links(std::string_view part);

// The byte offset where the front matter of a text ends (after its closing line "---"), or 0 when there is
// none.
std::size_t front_matter_end(std::string_view text);

// The reading `links_into` makes, one line at a time, for readers that read a part of a text again. A
// reading may start afresh at a line for which `line` answered true: front matter behind, no fenced code
// or math open before it, and either a line that ends any paragraph before it or a line inside a
// paragraph that holds no backtick above it (no code span can then reach over the line).
class LinkReader {
  public:
    LinkReader(std::string_view text, std::size_t fm_end);
    // Reads the line starting at byte `ls` (before `text.size()`) and ending at the line feed `nl` (npos
    // for the last line); the links of the paragraph it ends go to `out`.
    bool line(std::size_t ls, std::size_t nl, std::vector<Link>& out);
    // Ends the reading: the links of the paragraph still open go to `out`.
    void end(std::vector<Link>& out);
    // Whether `line` would answer true for the line starting at `ls` with `content` (without reading it);
    // for a line not known (`nullopt`), whether it would for any line.
    bool fresh_at(std::size_t ls, std::optional<std::string_view> content) const;
    // No fenced code or math open.
    bool settled() const { return !fence_.is_open() && !math_; }
    // Inside the fenced code block `fence` and no math: each line then only feeds the fence.
    bool in_code(const Fence& fence) const { return fence.is_open() && fence_ == fence && !math_; }
    // Goes on as a reader inside the fenced code block `fence` (nothing read before; no paragraph or math
    // open).
    void resume_in(const Fence& fence) { fence_ = fence; }
    // Reads on wanting only links: `line` then answers false, and `fresh_at` is not to be asked (the
    // lines are not looked at for backticks, which tell only which lines are fresh).
    void links_only() { fresh_wanted_ = false; }
    // The fence tracker as the last line read left it, and whether that line opened, closed or lay inside
    // fenced code (what `Fence::take` answered for it).
    const Fence& fence() const { return fence_; }
    bool fence_line() const { return fence_line_; }

  private:
    std::string_view text_;
    std::size_t fm_end_ = 0;
    Fence fence_;
    bool math_ = false;
    std::size_t para_start_ = std::string_view::npos;
    std::size_t para_end_ = 0;
    // Whether the open paragraph holds a backtick.
    bool ticked_ = false;
    bool fence_line_ = false;
    bool fresh_wanted_ = true;

    static bool line_breaks(std::string_view t, bool fence_line);
};

// Appends the links of the paragraph text[start, end) to `out`.
void paragraph_links(std::string_view text, std::size_t start, std::size_t end, std::vector<Link>& out);

}  // namespace ostrel_core::md

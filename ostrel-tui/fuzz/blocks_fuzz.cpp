// Fuzz entry point for Markdown on reading pages: the input is read as a note made of Markdown tokens
// (block starts, inline marks, links, footnotes, math, fences, controls, wide and broken characters) and
// drawn at every width from 1 to 120, with some of its lines folded and with and without a prefix bar.
// The page must keep its invariants (`Page::fault`) and no row may hold a control character.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/read/builder.hpp"

namespace blocks_fuzz {

using namespace ostrel_tui::read;

constexpr std::string_view tokens[] = {
    "\n",
    "\n",
    " ",
    "  ",
    "\t",
    "word",
    "Wörter",
    "日本",
    "e\u0301",
    "👍🏽",
    "\x1B",
    "\xC2\x85",
    "\xFF",
    "\x7F",
    "\r",
    "# ",
    "## ",
    "###### ",
    "- ",
    "* ",
    "1. ",
    "- [ ] ",
    "- [x] ",
    "> ",
    "> [!note] ",
    "> [!tip]- ",
    "```",
    "```py",
    "```mermaid\ngraph TD\nA-->B",
    "```base",
    "$$",
    "$x^2$",
    "\\alpha",
    "---",
    "|",
    "|-|-|",
    "**",
    "*",
    "_",
    "`",
    "~~",
    "==",
    "[[",
    "]]",
    "[[Note#Head|shown]]",
    "[[#Head]]",
    "[t](u)",
    "#tag",
    "[^1]",
    "[^1]: ",
    "^[inline]",
    "%%",
    "^block",
    "![[Note]]",
    "---\ntitle: x\n---",
    "\u00A0",
    "\u200B",
};

[[noreturn]] void fail(std::size_t width, const std::string& what) {
    std::fprintf(stderr, "width %zu: %s\n", width, what.c_str());
    std::abort();
}

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(at));
            return lines;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
}

}  // namespace blocks_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace blocks_fuzz;
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    std::string note;
    for (std::size_t i = 1; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (b < 0xE0) {
            note += tokens[b % std::size(tokens)];
        } else {
            note.push_back(static_cast<char>(i + 1 < size ? data[++i] : b));
        }
    }
    const std::vector<std::string_view> lines = split(note);
    std::vector<std::size_t> folded;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if ((i + flags) % 3 == 0) folded.push_back(i);
    }

    for (std::size_t width = 1; width <= 120; ++width) {
        Builder b(width, flags & 1);
        b.resolves = [](std::string_view n) { return n.size() % 2 == 0; };
        if (flags & 2) b.prefix = {termkit::Span("┃ ")};
        if (flags & 4) b.current_note = "dir/Note.md";
        b.folded = folded;
        b.blocks(note, lines, 0, lines, flags & 8);
        const Page page = std::move(b).take();
        if (const auto fault = page.fault()) fail(width, *fault);
        for (const auto& row : page.rows) {
            for (const unsigned char c : row_text(row)) {
                if (c < 0x20 || c == 0x7F) fail(width, "a control character in a row");
            }
        }
        for (const Link& link : page.links) {
            if (link.row >= page.rows.size() && !page.rows.empty()) fail(width, "a link below the page");
        }
    }
    return 0;
}

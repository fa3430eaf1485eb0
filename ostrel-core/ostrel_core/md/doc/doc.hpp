// The block structure of a note: `parse` turns its lines into a flat list of blocks, each with the number
// of its first line, in one pass. This is the model the reading view renders: one block per construct,
// never nested (list items carry their depth, a callout its body lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_core::md::doc {

// One block. Views point into the lines given to `parse`; `std::string`s are owned.
struct Block {
    struct FrontMatter {  // one entry per line: the key and the value after its ":", both trimmed
        std::vector<std::pair<std::string, std::string_view>> entries;
        bool operator==(const FrontMatter&) const = default;
    };
    struct Code {
        std::string_view language;            // may be empty
        std::vector<std::string_view> lines;  // without the fence lines
        bool operator==(const Code&) const = default;
    };
    struct Base {  // a ".base" definition written inside the note: its lines joined with "\n"
        std::string text;
        bool operator==(const Base&) const = default;
    };
    struct Mermaid {  // a flowchart the chart reader accepts: its lines joined with "\n"
        std::string text;
        bool operator==(const Mermaid&) const = default;
    };
    struct Math {  // the source, its parts joined with a single space
        std::string source;
        bool operator==(const Math&) const = default;
    };
    struct Heading {
        std::string_view text;  // trimmed, may be empty
        std::uint8_t level;     // 1 to 6
        bool operator==(const Heading&) const = default;
    };
    struct Rule {
        bool operator==(const Rule&) const = default;
    };
    struct FootnoteDef {
        std::string_view label;
        std::string_view text;  // trimmed
        bool operator==(const FootnoteDef&) const = default;
    };
    struct Embed {
        std::string target;  // a wiki embed's link text without alias, or an image's destination
        std::string path;    // the target before its first "#"
        std::optional<std::string> anchor;  // after the first "#", a leading "^" kept
        std::optional<float> width;
        bool operator==(const Embed&) const = default;
    };
    struct Table {  // cell texts, separator rows removed
        std::vector<std::vector<std::string>> rows;
        bool operator==(const Table&) const = default;
    };
    struct Callout {
        std::string title;
        std::vector<std::string_view> body;
        std::string_view type;
        bool folded = false;
        bool operator==(const Callout&) const = default;
    };
    struct Quote {  // one line
        std::string_view text;
        bool operator==(const Quote&) const = default;
    };
    struct ListItem {
        enum class Kind : std::uint8_t { Bullet, Ordered, Task };
        Kind kind;
        std::string_view marker;  // an ordered item's digits and "."; empty otherwise
        bool done = false;        // a task's done flag
        std::string_view text;
        unsigned depth = 0;
        bool operator==(const ListItem&) const = default;
    };
    struct Blank {
        bool operator==(const Blank&) const = default;
    };
    struct Paragraph {  // the whole line, untrimmed
        std::string_view line;
        bool operator==(const Paragraph&) const = default;
    };

    // The alternatives in their fixed order (the index is the block's kind).
    using Kind = std::variant<FrontMatter, Code, Base, Mermaid, Math, Heading, Rule, FootnoteDef, Embed,
                              Table, Callout, Quote, ListItem, Blank, Paragraph>;

    std::size_t line = 0;  // the index of the first line plus the caller's base line number
    Kind kind;

    bool operator==(const Block&) const = default;
};

// The blocks of a note's lines (without line ends), in line order. Front matter is read only when
// `base` is 0. Never fails; every line but a lone block id ("^id") lands in some block, and unclosed
// fences and "$$" blocks run to the last line.
std::vector<Block> parse(std::span<const std::string_view> lines, std::size_t base = 0);

// `parse` handing each block to `sink` (with `context`) as soon as it is made instead of keeping them
// all: a long note's blocks never sit in memory together. The block may be moved from.
using BlockSink = void (*)(void* context, Block& block);
void parse_into(std::span<const std::string_view> lines, std::size_t base, BlockSink sink, void* context);

// `parse_into` calling `each(block)` for every block in turn.
template <class Each>
void each_block(std::span<const std::string_view> lines, std::size_t base, Each&& each) {
    parse_into(
        lines, base,
        [](void* context, Block& block) { (*static_cast<std::remove_reference_t<Each>*>(context))(block); },
        const_cast<std::remove_const_t<std::remove_reference_t<Each>>*>(&each));
}

// The range [start, end) of line indexes of an embedded note to show: the body after its front matter,
// or the section that `anchor` names when there is one.
std::pair<std::size_t, std::size_t> embed_range(std::string_view text,
                                                std::span<const std::string_view> lines,
                                                std::optional<std::string_view> anchor);

}  // namespace ostrel_core::md::doc

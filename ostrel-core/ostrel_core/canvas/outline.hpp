// A board as the terminal shows it: not drawn but outlined, its cards in reading order (top to bottom,
// then left to right), each under the innermost group card whose rectangle holds it, followed by its
// arrows named by the cards they join. Computed afresh from the board each time; nothing is kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_core/canvas/doc.hpp"

namespace ostrel_core::canvas {

// One line of the outline: a card at the depth of the groups that enclose it.
struct Entry {
    struct Group {
        std::string name;  // `card_name`
        friend bool operator==(const Group&, const Group&) = default;
    };
    struct Text {
        std::string text;  // the whole text, empty when the card has none
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct File {
        std::string file;
        std::string subpath;  // the extra key "subpath" when it is a string, else empty
        friend bool operator==(const File&, const File&) = default;
    };
    struct Link {
        std::string url;
        friend bool operator==(const Link&, const Link&) = default;
    };
    struct Other {
        std::string kind;  // the card's type text
        friend bool operator==(const Other&, const Other&) = default;
    };

    std::size_t depth = 0;
    std::variant<Group, Text, File, Link, Other> kind;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// One arrow, named by the cards at its ends (the id text itself when no card has it).
struct Arrow {
    std::string from, to;
    std::optional<std::string> label;  // absent when empty or only white space

    friend bool operator==(const Arrow&, const Arrow&) = default;
};

struct Outline {
    std::vector<Entry> entries;
    std::vector<Arrow> arrows;  // in the board's order
};

Outline outline(const Doc& doc);

// A card's name at the ends of arrows and on group entries: a group's label (else "Group"), a text
// card's first line with content (leading "#"s dropped), a file card's file stem (never shortened), a
// link's URL, any other card's type. Names other than stems are trimmed and cut to 40 characters, the
// last being "…".
std::string card_name(const Node& card);

// For each card in list order, the index of its parent: the group card of smallest area that holds it
// (in single precision, edges may touch; the earliest of equal areas; of equal rectangles only an earlier
// group holds a later card); none when no group holds it. Costs cards × groups tests.
std::vector<std::optional<std::size_t>> parents(const std::vector<Node>& nodes);

// The entries: cards sorted by y, then x (the total order of floats, stable), walked depth-first from the
// cards without a parent, each group followed at once by what it holds; each card once.
std::vector<Entry> walk(const std::vector<Node>& nodes,
                        const std::vector<std::optional<std::size_t>>& parents);

}  // namespace ostrel_core::canvas

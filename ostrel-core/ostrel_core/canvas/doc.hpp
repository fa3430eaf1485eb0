// A canvas board: cards ("nodes") placed on a plane and arrows ("edges") between them, read from and
// written back to a `.canvas` file's JSON. Reading and writing keep what the model does not know (every
// unknown key, at any depth) and the spelling of each card's position and size while it is not moved, so
// a board read and written again without changes loses nothing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ostrel_core/canvas/json.hpp"

namespace ostrel_core::canvas {

// One card.
struct Node {
    // The numbers read for "x", "y", "width" and "height", as read; written back while the card's value
    // still equals them. Cards made by `make` have none.
    struct Kept {
        std::optional<Number> x, y, width, height;
        friend bool operator==(const Kept&, const Kept&) = default;
    };

    Kept kept;
    std::string id;
    std::string type;                           // "text", "file", "link", "group" or any other text
    float x = 0, y = 0, width = 0, height = 0;  // the rectangle; y grows downwards
    std::optional<std::string> text, file, url, label, color;  // `file`: vault-relative, "/" separators
    Object extra;  // every other key, e.g. a file card's "subpath"

    // A new card of the kind with the rectangle, a fresh id (`new_id`) and nothing else.
    static Node make(std::string kind, std::array<float, 2> position, std::array<float, 2> size);

    friend bool operator==(const Node&, const Node&) = default;
};

// One arrow; `fromNode` and `toNode` name card ids, which nothing checks.
struct Edge {
    std::string id, fromNode, toNode;
    std::optional<std::string> fromSide, toSide, color, label;
    Object extra;

    friend bool operator==(const Edge&, const Edge&) = default;
};

struct Doc {
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    Object extra;  // the top-level keys other than "nodes" and "edges"

    // The board a text holds; none when the text is no JSON object (see `read_json`) or does not have a
    // board's shape: a card without "id", "type", "x", "y", "width" or "height", an arrow without "id",
    // "fromNode" or "toNode", a key of the wrong JSON type, "nodes" or "edges" not an array of objects.
    static std::optional<Doc> parse(std::string_view text);

    // The board as indented JSON text (no final line break): "nodes", "edges", then the extra keys; see
    // the source for the key order of cards and arrows and the number rule. Cannot fail.
    std::string serialize() const;

    // The text `serialize` gives, made from `before`, the text it gave while the board held only its first
    // `nodes` cards and `edges` arrows (and all else as now): only the cards and arrows appended since are
    // written. None when `before` is not such a text.
    std::optional<std::string> serialize_after(std::string_view before, std::size_t nodes,
                                               std::size_t edges) const;

    // Gives every card the position and size its text form writes, held as reading that text holds them:
    // a board changed in memory and written then equals the board its written text reads as.
    void settle();

    friend bool operator==(const Doc&, const Doc&) = default;
};

// An empty board for a text of nothing but Unicode white space (a byte-order mark is not white space),
// else `Doc::parse`.
std::optional<Doc> canvas_doc(std::string_view text);

// The board as a value tree with the content of its text form, every object ordered by key.
Value doc_value(const Doc& doc);

// Each id to the first card in list order that has it. The map points into `nodes`, which must outlive it
// unchanged.
std::unordered_map<std::string_view, const Node*> by_id(const std::vector<Node>& nodes);

// A fresh id for a card or an arrow: 16 lower-case hexadecimal digits of the wall clock in nanoseconds
// since 1970 (wrapping), XOR a process-wide call counter shifted into the top 16 bits. Thread-safe.
std::string new_id();

}  // namespace ostrel_core::canvas

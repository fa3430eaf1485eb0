// Mermaid flowcharts: the subset of the flowchart language that the reading view draws. `parse` reads a
// fenced "mermaid" block's text into a `Chart`; when it gives nothing the block is shown as code. It never
// reports errors: what it does not know is skipped or becomes part of a node's id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::mermaid {

// How a node is drawn; the values are stable.
enum class Shape : std::uint8_t {
    Rectangle = 0,   // "[...]", and every node mentioned without a shape
    Rounded = 1,     // "(...)" and "([...])"
    Rhombus = 2,     // "{...}"
    Circle = 3,      // "((...))"
    Asymmetric = 4,  // ">...]"
};

// One node of a chart.
struct Node {
    std::string id;
    std::string label;
    Shape shape = Shape::Rectangle;

    bool operator==(const Node&) const = default;
};

// One arrow between two nodes, given by their indexes in `Chart::nodes`.
struct Edge {
    std::string label;  // empty when the arrow has none
    std::size_t from = 0;
    std::size_t to = 0;
    bool dotted = false;  // the arrow holds "."
    bool thick = false;   // the arrow holds "="
    bool head = false;    // the arrow ends with ">", "o" or "x"

    bool operator==(const Edge&) const = default;
};

// A flowchart: nodes in order of first mention, edges in text order.
struct Chart {
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    bool vertical = true;   // false for "LR" and "RL"
    bool reversed = false;  // true for "RL" and "BT"
};

// The chart of a block's text (its lines joined with "\n"); nothing when the first line that is not blank
// or a "%%" comment does not begin with the word "graph" or "flowchart", or when no node is defined.
std::optional<Chart> parse(std::string_view text);

// Reads one node text ("A", "A[Label]", "B{Ok?}", ...) into `chart`: a new node is appended, a known one
// takes a shape and label given here. Gives the node's index, or nothing when the text defines no node.
std::optional<std::size_t> parse_node(std::string_view text, Chart& chart);

}  // namespace ostrel_core::mermaid

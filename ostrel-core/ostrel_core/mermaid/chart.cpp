/*
 * Parses flowchart text into nodes and the edges between them. `parse` requires a header line,
 * then cuts each later line at semicolons and hands the pieces to `statement`, which follows a
 * chain of arrows and places a node for each side. Edges refer to nodes by their index in
 * `chart.nodes`, so nodes may be appended but not moved or removed. A map from id to index goes
 * along with the chart during a whole parse; `parse_node` does without it and searches the list.
 */
#include "ostrel_core/mermaid/chart.hpp"

#include <array>
#include <unordered_map>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::mermaid {
namespace {

using text::trim;
using text::trim_start;

// In the order they are tried when two arrows start at the same position.
constexpr std::array<std::string_view, 9> arrows{"-.->", "==>", "-->", "---", "-.-",
                                                 "===",  "--o", "--x", "->"};

struct Found {
    std::size_t pos = std::string_view::npos;
    std::string_view arrow;
};

// The earliest arrow of `s`. One forward scan: every arrow starts with "-" or "=", so only those
// positions are tested, which keeps long chains linear.
Found find_arrow(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '-' && s[i] != '=') continue;
        for (const auto arrow : arrows) {
            // The longer "-.->" must be tried before "-.-", which is its beginning; otherwise its
            // head would be left in the next node's text.
            if (s.substr(i).starts_with(arrow)) return {i, arrow};
        }
    }
    return {};
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view strip_quotes(std::string_view s) {
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return s;
}

struct ShapeForm {
    std::string_view open;
    std::string_view close;
    std::size_t min_len;
    Shape shape;
};

// The two-byte openings come before "(": tried after it, "((a))" would turn into a Rounded node
// labelled "(a)".
constexpr std::array<ShapeForm, 6> forms{{
    {"((", "))", 4, Shape::Circle},
    {"([", "])", 4, Shape::Rounded},
    {"(", ")", 2, Shape::Rounded},
    {">", "]", 2, Shape::Asymmetric},
    {"{", "}", 2, Shape::Rhombus},
    {"[", "]", 2, Shape::Rectangle},
}};

struct NodeText {
    std::string_view id;
    // Unset when the mention is a bare id or its brackets fit no form; `place` then leaves a known
    // node as it is.
    std::optional<Shape> shape;
    std::string_view label;
};

std::optional<NodeText> read_node(std::string_view text) {
    text = trim(text);
    while (!text.empty() && text.back() == ';') text.remove_suffix(1);
    text = trim(text);
    if (text.empty()) return std::nullopt;
    // "B([Done])" is cut at 1, giving the id "B" and the part "([Done])", which fits the second
    // form: Rounded, with the label "Done".
    const auto cut = text.find_first_of("[{(>");
    NodeText node;
    node.id = trim(text.substr(0, cut));
    if (node.id.empty()) return std::nullopt;
    if (cut == std::string_view::npos) return node;
    const auto part = text.substr(cut);
    if (part.size() < 2) return node;
    for (const auto& form : forms) {
        if (part.size() >= form.min_len && part.starts_with(form.open) && part.ends_with(form.close)) {
            const auto inner =
                part.substr(form.open.size(), part.size() - form.open.size() - form.close.size());
            node.shape = form.shape;
            node.label = strip_quotes(trim(inner));
            break;
        }
    }
    return node;
}

// Node lookup by id; `index` is kept beside the chart while a whole text is read so that long charts
// do not search the node list for every mention.
std::size_t place(const NodeText& text, Chart& chart, std::unordered_map<std::string, std::size_t>* index) {
    std::optional<std::size_t> known;
    if (index) {
        if (const auto it = index->find(std::string(text.id)); it != index->end()) known = it->second;
    } else {
        for (std::size_t i = 0; i < chart.nodes.size(); ++i) {
            if (chart.nodes[i].id == text.id) {
                known = i;
                break;
            }
        }
    }
    if (known) {
        // A later mention with brackets overrides shape and label; a bare one changes nothing, so
        // after "A[Start]" a plain "A" keeps its label.
        if (text.shape) {
            chart.nodes[*known].shape = *text.shape;
            chart.nodes[*known].label = std::string(text.label);
        }
        return *known;
    }
    Node node{std::string(text.id), std::string(text.shape ? text.label : text.id),
              text.shape.value_or(Shape::Rectangle)};
    chart.nodes.push_back(std::move(node));
    // The id is read back from the list because `node` has been moved from.
    if (index) index->emplace(chart.nodes.back().id, chart.nodes.size() - 1);
    return chart.nodes.size() - 1;
}

std::optional<std::size_t> node_in(std::string_view text, Chart& chart,
                                   std::unordered_map<std::string, std::size_t>* index) {
    const auto node = read_node(text);
    if (!node) return std::nullopt;
    return place(*node, chart, index);
}

// For "A -->|yes| B --> C" the first round links A to B with the label "yes"; then B becomes the
// left side and the second round links B to C.
void statement(std::string_view s, Chart& chart, std::unordered_map<std::string, std::size_t>& index) {
    auto found = find_arrow(s);
    if (found.pos == std::string_view::npos) {
        node_in(s, chart, &index);
        return;
    }
    const auto left_text = s.substr(0, found.pos);
    std::optional<std::size_t> left;
    if (!left_text.empty()) left = node_in(left_text, chart, &index);
    for (;;) {
        auto rest = s.substr(found.pos + found.arrow.size());
        std::size_t skip = 0;
        while (skip < rest.size() && is_blank(rest[skip])) ++skip;
        rest.remove_prefix(skip);
        std::string_view label;
        // The label is taken off before the next arrow is searched, so an arrow inside it, as in
        // "|a->b|", does not split the statement.
        if (rest.starts_with('|')) {
            if (const auto bar = rest.find('|', 1); bar != std::string_view::npos) {
                label = trim(rest.substr(1, bar - 1));
                rest = trim_start(rest.substr(bar + 1));
            }
        }
        const auto next = find_arrow(rest);
        const auto right = node_in(rest.substr(0, next.pos), chart, &index);
        // With one side missing there is no edge, but a node placed for the other side stays in
        // the chart.
        if (left && right) {
            const auto arrow = found.arrow;
            // The three flags come from the arrow's characters: "-.->" gives true, false, true and
            // "---" gives false for all three.
            chart.edges.push_back(Edge{std::string(label), *left, *right,
                                       arrow.find('.') != std::string_view::npos,
                                       arrow.find('=') != std::string_view::npos,
                                       arrow.ends_with('>') || arrow.ends_with('o') || arrow.ends_with('x')});
        }
        if (next.pos == std::string_view::npos) return;
        left = right;
        // `next.pos` counts from `rest`, so `s` and `found` must change together.
        s = rest;
        found = next;
    }
}

// Of a subgraph just the opening and "end" lines are passed over; the statements between them are
// read, so grouped nodes join the same flat list.
bool skipped(std::string_view line) {
    return line.empty() || line.starts_with("%%") || line == "end" || line.starts_with("subgraph") ||
           line.starts_with("style") || line.starts_with("classDef") || line.starts_with("class ") ||
           line.starts_with("click") || line.starts_with("linkStyle");
}

// The white-space separated words of a trimmed line, at most two.
std::pair<std::string_view, std::string_view> two_words(std::string_view line) {
    std::string_view words[2];
    std::size_t i = 0;
    for (auto& word : words) {
        line = trim_start(line.substr(i));
        i = 0;
        while (i < line.size()) {
            const auto d = text::decode_at(line, i);
            if (text::is_white_space(d.cp)) break;
            i += d.len;
        }
        word = line.substr(0, i);
    }
    return {words[0], words[1]};
}

}  // namespace

std::optional<std::size_t> parse_node(std::string_view text, Chart& chart) {
    return node_in(text, chart, nullptr);
}

std::optional<Chart> parse(std::string_view text) {
    Chart chart;
    std::unordered_map<std::string, std::size_t> index;
    bool header = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto line = trim(text.substr(start, end - start));
        start = end + 1;
        if (!header) {
            if (line.empty() || line.starts_with("%%")) continue;
            const auto [kind, dir] = two_words(line);
            if (kind != "graph" && kind != "flowchart") return std::nullopt;
            // "graph LR;" is the usual way to end the header statement: the ";" is not part of the direction.
            std::string upper(dir.substr(0, dir.find(';')));
            for (auto& c : upper) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            // A missing or unknown direction counts as vertical and not reversed, like "TB"; "BT"
            // is vertical and reversed.
            chart.vertical = upper != "LR" && upper != "RL";
            chart.reversed = upper == "RL" || upper == "BT";
            header = true;
            continue;
        }
        if (skipped(line)) continue;
        std::size_t from = 0;
        while (from <= line.size()) {
            auto semi = line.find(';', from);
            if (semi == std::string_view::npos) semi = line.size();
            const auto part = trim(line.substr(from, semi - from));
            if (!part.empty()) statement(part, chart, index);
            from = semi + 1;
        }
    }
    // A header with no node after it gives no chart.
    if (chart.nodes.empty()) return std::nullopt;
    return chart;
}

}  // namespace ostrel_core::mermaid

/*
 * Works out which group encloses each card from the rectangles alone, then lists the cards in
 * reading order as an indented outline and names the arrows. outline runs parents first and feeds
 * the result to walk, which relies on it for the nesting. Cards are referred to by their index in
 * the node list throughout, so the list must stay the same between the two calls. card_name serves
 * both the group entries and the ends of the arrows.
 */
#include "ostrel_core/canvas/outline.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::canvas {

namespace {

constexpr std::size_t kNameChars = 40;

// A key whose integer order is the total order of floats (-0.0 before +0.0, NaNs at the ends).
std::int32_t total_key(float f) {
    auto bits = std::bit_cast<std::int32_t>(f);
    // Negative floats grow in magnitude as their bits grow, so all bits but the sign are flipped
    // for them. -0.0 becomes -1, just below the 0 of +0.0, and positive values stay as they are.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

std::string shortened(std::string_view s) {
    s = text::trim(s);
    if (text::char_count(s) <= kNameChars) return std::string(s);
    std::size_t at = 0;
    // Steps by decoded characters, so the cut never splits one; 39 are kept and the ellipsis makes
    // the fortieth.
    for (std::size_t n = 0; n < kNameChars - 1; ++n) at += text::decode_at(s, at).len;
    std::string out(s.substr(0, at));
    out += "\u2026";
    return out;
}

std::string text_name(std::string_view t) {
    while (true) {
        std::size_t end = t.find('\n');
        std::string_view line = t.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line of nothing but "#" finds no other character, and min then removes all of it. In
        // "##\nPlan" the first line ends up empty and the name is "Plan".
        line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
        line = text::trim(line);
        if (!line.empty()) return shortened(line);
        // The last line had no content either, so the name is empty.
        if (end == std::string_view::npos) return {};
        t.remove_prefix(end + 1);
    }
}

struct Rect {
    float x, y, right, bottom;
};

Rect rect_of(const Node& n) {
    return Rect{n.x, n.y, n.x + n.width, n.y + n.height};
}

// Whether the group at index `g` holds the card at index `c` (any comparison with a NaN fails).
bool holds(const Rect& group, std::size_t g, const Rect& card, std::size_t c) {
    // Two groups with the same rectangle would otherwise hold each other. Letting only the earlier
    // one hold the later keeps the chain of parents free of loops, which walk needs to reach each
    // card.
    if (card.x == group.x && card.y == group.y && card.right == group.right && card.bottom == group.bottom)
        return g < c;
    return card.x >= group.x && card.y >= group.y && card.right <= group.right && card.bottom <= group.bottom;
}

Entry entry_of(const Node& n, std::size_t depth) {
    Entry e;
    e.depth = depth;
    if (n.type == "group") {
        e.kind = Entry::Group{card_name(n)};
    } else if (n.type == "text") {
        e.kind = Entry::Text{n.text.value_or("")};
    } else if (n.type == "file") {
        // find searches by halves, so the extra members must be sorted by key.
        const Value* sub = find(n.extra, "subpath");
        const auto* s = sub ? std::get_if<std::string>(&sub->v) : nullptr;
        e.kind = Entry::File{n.file.value_or(""), s ? *s : std::string()};
    } else if (n.type == "link") {
        e.kind = Entry::Link{n.url.value_or("")};
    } else {
        e.kind = Entry::Other{n.type};
    }
    return e;
}

}  // namespace

std::string card_name(const Node& card) {
    // "Group" stands in only for an absent label; a blank one is trimmed to an empty name.
    if (card.type == "group") return card.label ? shortened(*card.label) : std::string("Group");
    if (card.type == "text") return card.text ? text_name(*card.text) : std::string();
    if (card.type == "file") return card.file ? std::string(paths::Path(*card.file).stem()) : std::string();
    if (card.type == "link") return shortened(card.url.value_or(""));
    return card.type;
}

std::vector<std::optional<std::size_t>> parents(const std::vector<Node>& nodes) {
    struct Group {
        Rect rect;
        std::int32_t area;
        std::size_t index;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        // The area is kept as an ordered key, so that the comparison below is defined for each
        // float, NaN included.
        if (n.type == "group") groups.push_back(Group{rect_of(n), total_key(n.width * n.height), i});
    }
    std::vector<std::optional<std::size_t>> out(nodes.size());
    for (std::size_t c = 0; c < nodes.size(); ++c) {
        const Rect card = rect_of(nodes[c]);
        const Group* best = nullptr;
        for (const Group& g : groups) {
            if (g.index == c || !holds(g.rect, g.index, card, c)) continue;
            // Strictly smaller, so the earliest of equal areas stays.
            if (!best || g.area < best->area) best = &g;
        }
        if (best) out[c] = best->index;
    }
    return out;
}

// Expects parents that name groups and form no loop, as parents() returns them. Cards placed under
// a card of another type, or in a loop, would not be reached from the top list.
std::vector<Entry> walk(const std::vector<Node>& nodes,
                        const std::vector<std::optional<std::size_t>>& parents) {
    const std::size_t n = nodes.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        std::int32_t ya = total_key(nodes[a].y), yb = total_key(nodes[b].y);
        // Compared by key, so -0.0 sorts before +0.0 and x decides only between identical y
        // values.
        if (ya != yb) return ya < yb;
        return total_key(nodes[a].x) < total_key(nodes[b].x);
    });
    // Children by parent; the last list holds the cards without one.
    std::vector<std::vector<std::size_t>> children(n + 1);
    // Filling the lists in sorted order leaves each of them in reading order without another sort.
    // A parent that is absent or out of range puts the card in the top list.
    for (std::size_t i : order) {
        std::size_t p = i < parents.size() && parents[i] && *parents[i] < n ? *parents[i] : n;
        children[p].push_back(i);
    }

    // Depth-first with a stack of its own: groups may nest as deep as the board has groups.
    struct Frame {
        // The child list being walked, the next position in it and the depth of its cards.
        std::size_t list, pos, depth;
    };
    std::vector<Entry> entries;
    entries.reserve(n);
    std::vector<bool> emitted(n, false);
    std::vector<Frame> stack{Frame{n, 0, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.pos == children[f.list].size()) {
            stack.pop_back();
            continue;
        }
        const std::size_t i = children[f.list][f.pos++];
        // Copied, along with the index, because the push below may move the stack's storage and
        // leave f dangling.
        const std::size_t depth = f.depth;
        if (emitted[i]) continue;
        emitted[i] = true;
        entries.push_back(entry_of(nodes[i], depth));
        // The group's list goes on top and is finished before the rest of this one, so its cards
        // follow it directly.
        if (nodes[i].type == "group") stack.push_back(Frame{i, 0, depth + 1});
    }
    return entries;
}

Outline outline(const Doc& doc) {
    Outline out;
    out.entries = walk(doc.nodes, parents(doc.nodes));
    const auto ids = by_id(doc.nodes);
    auto name = [&](const std::string& id) {
        auto it = ids.find(id);
        // An end that matches no card keeps its id as its name.
        return it == ids.end() ? id : card_name(*it->second);
    };
    out.arrows.reserve(doc.edges.size());
    for (const Edge& e : doc.edges) {
        Arrow a{name(e.fromNode), name(e.toNode), std::nullopt};
        // Blankness only decides whether there is a label; the text itself is kept untrimmed.
        if (e.label && !text::is_blank(*e.label)) a.label = *e.label;
        out.arrows.push_back(std::move(a));
    }
    return out;
}

}  // namespace ostrel_core::canvas

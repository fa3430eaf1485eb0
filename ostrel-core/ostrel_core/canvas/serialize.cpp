// Writing a board: its text form (`Doc::serialize`) and its value tree (`doc_value`), which hold the same
// keys, omissions and numbers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/canvas/json_write.hpp"

namespace ostrel_core::canvas {

namespace {

constexpr std::string_view kSerializeNodeKeys[] = {"id",   "type", "x",   "y",     "width", "height",
                                                   "text", "file", "url", "label", "color"};
constexpr std::string_view kSerializeEdgeKeys[] = {"id",     "fromNode", "toNode", "fromSide",
                                                   "toSide", "color",    "label"};
constexpr std::string_view kDocKeys[] = {"nodes", "edges"};

// An extra key that repeats a key of the model would write the key twice; the model's value wins.
template <std::size_t N>
bool known(const std::string_view (&keys)[N], std::string_view key) {
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// A card's number: the kept one while it still gives the card's value, else the value rounded half away
// from zero to an integer (clamped to the signed 64-bit range; NaN gives 0).
Number card_number(const std::optional<Number>& kept, float current) {
    if (kept) {
        double as_double = std::visit([](auto v) { return static_cast<double>(v); }, *kept);
        if (static_cast<float>(as_double) == current) return *kept;
    }
    double r = std::round(static_cast<double>(current));
    if (std::isnan(r)) return Number{std::uint64_t{0}};
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (r >= limit) return Number{static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())};
    if (r < -limit) return Number{std::numeric_limits<std::int64_t>::min()};
    if (r < 0) return Number{static_cast<std::int64_t>(r)};
    return Number{static_cast<std::uint64_t>(r)};
}

// An object written member by member, with the commas and line breaks between them.
class ObjectOut {
  public:
    ObjectOut(std::string& out, std::size_t depth) : out_(out), depth_(depth) { out_ += '{'; }
    std::string& key(std::string_view k) {
        if (!first_) out_ += ',';
        first_ = false;
        write_break(out_, depth_ + 1);
        write_string(out_, k);
        out_ += ": ";
        return out_;
    }
    void text(std::string_view k, const std::optional<std::string>& v) {
        if (v) write_string(key(k), *v);
    }
    template <std::size_t N>
    void extra(const Object& extra, const std::string_view (&skip)[N]) {
        for (const Member& m : extra) {
            if (!known(skip, m.key)) write_value(key(m.key), m.value, depth_ + 1);
        }
    }
    void close() {
        if (!first_) write_break(out_, depth_);
        out_ += '}';
    }

  private:
    std::string& out_;
    std::size_t depth_;
    bool first_ = true;
};

template <class T, class F>
void write_list(std::string& out, const std::vector<T>& items, std::size_t depth, F one) {
    if (items.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        write_break(out, depth + 1);
        one(out, items[i], depth + 1);
    }
    write_break(out, depth);
    out += ']';
}

void write_node(std::string& out, const Node& n, std::size_t depth) {
    ObjectOut o(out, depth);
    write_string(o.key("id"), n.id);
    write_string(o.key("type"), n.type);
    write_number(o.key("x"), card_number(n.kept.x, n.x));
    write_number(o.key("y"), card_number(n.kept.y, n.y));
    write_number(o.key("width"), card_number(n.kept.width, n.width));
    write_number(o.key("height"), card_number(n.kept.height, n.height));
    o.text("text", n.text);
    o.text("file", n.file);
    o.text("url", n.url);
    o.text("label", n.label);
    o.text("color", n.color);
    o.extra(n.extra, kSerializeNodeKeys);
    o.close();
}

void write_edge(std::string& out, const Edge& e, std::size_t depth) {
    ObjectOut o(out, depth);
    write_string(o.key("id"), e.id);
    write_string(o.key("fromNode"), e.fromNode);
    write_string(o.key("toNode"), e.toNode);
    o.text("fromSide", e.fromSide);
    o.text("toSide", e.toSide);
    // An arrow's colour comes before its label, unlike a card's.
    o.text("color", e.color);
    o.text("label", e.label);
    o.extra(e.extra, kSerializeEdgeKeys);
    o.close();
}

// Extra values must come out sorted at every depth, also when they were built out of order.
void sort_deep(Value& v) {
    if (auto* a = std::get_if<Array>(&v.v)) {
        for (Value& item : *a) sort_deep(item);
    } else if (auto* o = std::get_if<Object>(&v.v)) {
        sort_members(*o);
        for (Member& m : *o) sort_deep(m.value);
    }
}

// Value-tree forms: members gathered in any order, then sorted.
void put_text(Object& o, std::string_view key, const std::optional<std::string>& v) {
    if (v) o.push_back(Member{std::string(key), Value{*v}});
}

template <std::size_t N>
Value object_value(Object o, const Object& extra, const std::string_view (&skip)[N]) {
    for (const Member& m : extra) {
        if (known(skip, m.key)) continue;
        o.push_back(m);
        sort_deep(o.back().value);
    }
    sort_members(o);
    return Value{std::move(o)};
}

Value node_value(const Node& n) {
    Object o;
    o.push_back(Member{"id", Value{n.id}});
    o.push_back(Member{"type", Value{n.type}});
    o.push_back(Member{"x", Value{card_number(n.kept.x, n.x)}});
    o.push_back(Member{"y", Value{card_number(n.kept.y, n.y)}});
    o.push_back(Member{"width", Value{card_number(n.kept.width, n.width)}});
    o.push_back(Member{"height", Value{card_number(n.kept.height, n.height)}});
    put_text(o, "text", n.text);
    put_text(o, "file", n.file);
    put_text(o, "url", n.url);
    put_text(o, "label", n.label);
    put_text(o, "color", n.color);
    return object_value(std::move(o), n.extra, kSerializeNodeKeys);
}

Value edge_value(const Edge& e) {
    Object o;
    o.push_back(Member{"id", Value{e.id}});
    o.push_back(Member{"fromNode", Value{e.fromNode}});
    o.push_back(Member{"toNode", Value{e.toNode}});
    put_text(o, "fromSide", e.fromSide);
    put_text(o, "toSide", e.toSide);
    put_text(o, "color", e.color);
    put_text(o, "label", e.label);
    return object_value(std::move(o), e.extra, kSerializeEdgeKeys);
}

}  // namespace

std::string Doc::serialize() const {
    std::string out;
    out.reserve(64 + nodes.size() * 200 + edges.size() * 150);
    ObjectOut o(out, 0);
    write_list(o.key("nodes"), nodes, 1, write_node);
    write_list(o.key("edges"), edges, 1, write_edge);
    o.extra(extra, kDocKeys);
    o.close();
    return out;
}

std::optional<std::string> Doc::serialize_after(std::string_view before, std::size_t old_nodes,
                                                std::size_t old_edges) const {
    if (old_nodes > nodes.size() || old_edges > edges.size()) return std::nullopt;
    std::string out;
    out.reserve(before.size() + (nodes.size() - old_nodes) * 200 + (edges.size() - old_edges) * 150);
    std::size_t at = 0;  // how much of `before` is taken over
    // Takes `before` over up to the end of the list that `opening` opens there, writes the items from `old`
    // on, and closes the list. A list that has items ends at the first "\n  ]" after its opening: everything
    // inside it is indented deeper (a line break in a string is escaped), and no other top-level key comes
    // between the two lists.
    auto list = [&](std::string_view opening, const auto& items, std::size_t old, auto write_one) {
        if (before.substr(at, opening.size()) != opening) return false;
        const std::size_t inside = at + opening.size();
        std::size_t close = inside;  // where the closing text starts: "]" of "[]", else "\n  ]"
        std::size_t close_size = 1;
        if (old > 0) {
            close = before.find("\n  ]", inside);
            close_size = 4;
        }
        if (close == std::string_view::npos || (old == 0 && before.substr(inside, 1) != "]")) return false;
        out.append(before.substr(at, close - at));
        if (items.size() > old) {
            for (std::size_t i = old; i < items.size(); ++i) {
                if (i > 0) out += ',';
                write_break(out, 2);
                write_one(out, items[i], 2);
            }
            write_break(out, 1);
            out += ']';
        } else {
            out.append(before.substr(close, close_size));
        }
        at = close + close_size;
        return true;
    };
    if (!list("{\n  \"nodes\": [", nodes, old_nodes, write_node) ||
        !list(",\n  \"edges\": [", edges, old_edges, write_edge)) {
        return std::nullopt;
    }
    out.append(before.substr(at));
    return out;
}

void Doc::settle() {
    for (Node& n : nodes) {
        for (auto [kept, value] :
             {std::pair{&n.kept.x, &n.x}, std::pair{&n.kept.y, &n.y}, std::pair{&n.kept.width, &n.width},
              std::pair{&n.kept.height, &n.height}}) {
            *kept = card_number(*kept, *value);
            *value = to_float(**kept);
        }
    }
}

Value doc_value(const Doc& doc) {
    Array nodes;
    nodes.reserve(doc.nodes.size());
    for (const Node& n : doc.nodes) nodes.push_back(node_value(n));
    Array edges;
    edges.reserve(doc.edges.size());
    for (const Edge& e : doc.edges) edges.push_back(edge_value(e));
    Object o;
    o.push_back(Member{"nodes", Value{std::move(nodes)}});
    o.push_back(Member{"edges", Value{std::move(edges)}});
    return object_value(std::move(o), doc.extra, kDocKeys);
}

}  // namespace ostrel_core::canvas

#include "ostrel_core/canvas/doc.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>

#include "ostrel_core/canvas/json_read.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::canvas {

namespace {

// Takes a string or null for an optional text; false for any other type.
bool take_text(Value& v, std::optional<std::string>& into) {
    if (std::holds_alternative<std::nullptr_t>(v.v)) return true;
    auto* s = std::get_if<std::string>(&v.v);
    if (!s) return false;
    into = std::move(*s);
    return true;
}

bool take_required(Value& v, std::string& into, bool& seen) {
    auto* s = std::get_if<std::string>(&v.v);
    if (!s) return false;
    into = std::move(*s);
    seen = true;
    return true;
}

bool take_number(Value& v, std::optional<Number>& kept, float& into) {
    auto* n = std::get_if<Number>(&v.v);
    if (!n) return false;
    kept = *n;
    into = to_float(*n);
    return true;
}

std::optional<Node> node_of(Object& o) {
    Node n;
    bool id = false, type = false;
    for (Member& m : o) {
        const std::string& k = m.key;
        bool ok = true;
        if (k == "id") {
            ok = take_required(m.value, n.id, id);
        } else if (k == "type") {
            ok = take_required(m.value, n.type, type);
        } else if (k == "x") {
            ok = take_number(m.value, n.kept.x, n.x);
        } else if (k == "y") {
            ok = take_number(m.value, n.kept.y, n.y);
        } else if (k == "width") {
            ok = take_number(m.value, n.kept.width, n.width);
        } else if (k == "height") {
            ok = take_number(m.value, n.kept.height, n.height);
        } else if (k == "text") {
            ok = take_text(m.value, n.text);
        } else if (k == "file") {
            ok = take_text(m.value, n.file);
        } else if (k == "url") {
            ok = take_text(m.value, n.url);
        } else if (k == "label") {
            ok = take_text(m.value, n.label);
        } else if (k == "color") {
            ok = take_text(m.value, n.color);
        } else {
            n.extra.push_back(std::move(m));
        }
        if (!ok) return std::nullopt;
    }
    const Node::Kept& kept = n.kept;
    if (!id || !type || !kept.x || !kept.y || !kept.width || !kept.height) return std::nullopt;
    return n;
}

std::optional<Edge> edge_of(Object& o) {
    Edge e;
    bool id = false, from = false, to = false;
    for (Member& m : o) {
        const std::string& k = m.key;
        bool ok = true;
        if (k == "id") {
            ok = take_required(m.value, e.id, id);
        } else if (k == "fromNode") {
            ok = take_required(m.value, e.fromNode, from);
        } else if (k == "toNode") {
            ok = take_required(m.value, e.toNode, to);
        } else if (k == "fromSide") {
            ok = take_text(m.value, e.fromSide);
        } else if (k == "toSide") {
            ok = take_text(m.value, e.toSide);
        } else if (k == "color") {
            ok = take_text(m.value, e.color);
        } else if (k == "label") {
            ok = take_text(m.value, e.label);
        } else {
            e.extra.push_back(std::move(m));
        }
        if (!ok) return std::nullopt;
    }
    if (!id || !from || !to) return std::nullopt;
    return e;
}

// Reads every element of an array of objects with `one`; false when the value is no such array or an
// element does not read.
template <class T, class F>
bool take_list(Value& v, std::vector<T>& into, F one) {
    auto* a = std::get_if<Array>(&v.v);
    if (!a) return false;
    into.reserve(a->size());
    for (Value& element : *a) {
        auto* o = std::get_if<Object>(&element.v);
        if (!o) return false;
        std::optional<T> item = one(*o);
        if (!item) return false;
        into.push_back(std::move(*item));
    }
    return true;
}

std::atomic<std::uint64_t> id_counter{0};

}  // namespace

std::optional<Doc> Doc::parse(std::string_view text) {
    std::optional<Value> root = read_json(text);
    if (!root) return std::nullopt;
    auto* top = std::get_if<Object>(&root->v);
    if (!top) return std::nullopt;
    Doc d;
    for (Member& m : *top) {
        if (m.key == "nodes") {
            if (!take_list(m.value, d.nodes, node_of)) return std::nullopt;
        } else if (m.key == "edges") {
            if (!take_list(m.value, d.edges, edge_of)) return std::nullopt;
        } else {
            d.extra.push_back(std::move(m));
        }
    }
    return d;
}

std::optional<Doc> canvas_doc(std::string_view text) {
    if (text::is_blank(text)) return Doc{};
    return Doc::parse(text);
}

std::unordered_map<std::string_view, const Node*> by_id(const std::vector<Node>& nodes) {
    std::unordered_map<std::string_view, const Node*> map;
    map.reserve(nodes.size());
    for (const Node& n : nodes) map.try_emplace(n.id, &n);
    return map;
}

std::string new_id() {
    // A clock before 1970 gives a negative count, which wraps like any other; the id keeps its 16 digits.
    auto since = clock::source().wall().time_since_epoch();
    auto ns = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
    std::uint64_t n = id_counter.fetch_add(1, std::memory_order_relaxed);
    std::uint64_t id = ns ^ (n << 48);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = hex[id & 0xF];
        id >>= 4;
    }
    return out;
}

Node Node::make(std::string kind, std::array<float, 2> position, std::array<float, 2> size) {
    Node n;
    n.id = new_id();
    n.type = std::move(kind);
    n.x = position[0];
    n.y = position[1];
    n.width = size[0];
    n.height = size[1];
    return n;
}

}  // namespace ostrel_core::canvas

/*
 * Reads a board's JSON into cards and arrows, and makes new cards with fresh ids. Parsing first
 * builds a value tree, then moves texts out of it into the model, so the tree is used up on the
 * way. Known keys are sorted into fixed slots and checked there, and unknown ones are kept as
 * extra members. One card or arrow that does not fit makes the whole parse give none, so no board
 * comes back with parts left out.
 */
#include "ostrel_core/canvas/doc.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <utility>

#include "ostrel_core/canvas/json_read.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::canvas {

namespace {

// Takes a string or null for an optional text; false for any other type.
bool take_text(Value& v, std::optional<std::string>& into) {
    // Null counts as read and leaves `into` unset, just as a missing key does.
    if (std::holds_alternative<std::nullptr_t>(v.v)) return true;
    auto* s = std::get_if<std::string>(&v.v);
    if (!s) return false;
    into = std::move(*s);
    return true;
}

bool take_required(Value* v, std::string& into) {
    auto* s = v ? std::get_if<std::string>(&v->v) : nullptr;
    if (!s) return false;
    into = std::move(*s);
    return true;
}

bool take_optional(Value* v, std::optional<std::string>& into) {
    return !v || take_text(*v, into);
}

// Fails for a missing key too. The number is stored twice: as read, for writing back, and as a
// float that may have lost digits.
bool take_number(Value* v, std::optional<Number>& kept, float& into) {
    auto* n = v ? std::get_if<Number>(&v->v) : nullptr;
    if (!n) return false;
    kept = *n;
    into = to_float(*n);
    return true;
}

// The members of a card or arrow object come in file order, a key possibly twice: each known key takes
// the value given last, every other member goes to `extra`, sorted with the last of a duplicate kept.
template <std::size_t N>
void sort_out(Object& o, const std::string_view (&keys)[N], Value* (&slots)[N], Object& extra) {
    for (Member& m : o) {
        const auto* k = std::find(std::begin(keys), std::end(keys), m.key);
        if (k != std::end(keys)) {
            // A later duplicate overwrites the pointer, so {"x":1,"x":2} reads as 2. The slots
            // point into `o`, which must stay alive and unresized until they are read.
            slots[k - std::begin(keys)] = &m.value;
        } else {
            extra.push_back(std::move(m));
        }
    }
    sort_members(extra);
}

// The position of a key here is its slot number in `node_of`, so "x" is v[2]; a change of order
// must be made in both places.
constexpr std::string_view kNodeKeys[] = {"id",   "type", "x",   "y",     "width", "height",
                                          "text", "file", "url", "label", "color"};
// `edge_of` relies on this order in the same way.
constexpr std::string_view kEdgeKeys[] = {"id", "fromNode", "toNode", "fromSide", "toSide", "color", "label"};

std::optional<Node> node_of(Object& o) {
    Node n;
    // All slots start null, which is how a key absent from the object is recognised.
    Value* v[std::size(kNodeKeys)] = {};
    sort_out(o, kNodeKeys, v, n.extra);
    // The chain stops at the first value that does not fit, and the half-filled card is then
    // discarded.
    bool ok = take_required(v[0], n.id) && take_required(v[1], n.type) && take_number(v[2], n.kept.x, n.x) &&
              take_number(v[3], n.kept.y, n.y) && take_number(v[4], n.kept.width, n.width) &&
              take_number(v[5], n.kept.height, n.height) && take_optional(v[6], n.text) &&
              take_optional(v[7], n.file) && take_optional(v[8], n.url) && take_optional(v[9], n.label) &&
              take_optional(v[10], n.color);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<Edge> edge_of(Object& o) {
    Edge e;
    Value* v[std::size(kEdgeKeys)] = {};
    sort_out(o, kEdgeKeys, v, e.extra);
    bool ok = take_required(v[0], e.id) && take_required(v[1], e.fromNode) && take_required(v[2], e.toNode) &&
              take_optional(v[3], e.fromSide) && take_optional(v[4], e.toSide) &&
              take_optional(v[5], e.color) && take_optional(v[6], e.label);
    if (!ok) return std::nullopt;
    return e;
}

// Reads every element of an array of objects with `one`; false when the value is no such array or an
// element does not read.
template <class T, class F>
bool take_list(Value& v, std::vector<T>& into, F one) {
    // On failure `into` may already hold the elements read so far, so the caller must drop it, as
    // `Doc::parse` does with its whole board.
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

// Shared by all threads. Relaxed order is enough, because callers need only distinct numbers and
// no other data is published through it.
std::atomic<std::uint64_t> id_counter{0};

}  // namespace

std::optional<Doc> Doc::parse(std::string_view text) {
    std::optional<Value> root = read_board_json(text);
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
    // Blank text has no JSON object to parse, so it must be caught before `parse`, which would
    // give none.
    if (text::is_blank(text)) return Doc{};
    return Doc::parse(text);
}

std::unordered_map<std::string_view, const Node*> by_id(const std::vector<Node>& nodes) {
    std::unordered_map<std::string_view, const Node*> map;
    map.reserve(nodes.size());
    // `try_emplace` leaves an existing entry alone, which is what lets the first card keep a
    // repeated id.
    for (const Node& n : nodes) map.try_emplace(n.id, &n);
    return map;
}

std::string new_id() {
    // A clock before 1970 gives a negative count, which wraps like any other; the id keeps its 16 digits.
    auto since = clock::source().wall().time_since_epoch();
    auto ns = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
    std::uint64_t n = id_counter.fetch_add(1, std::memory_order_relaxed);
    // The counter separates calls that see the same clock value: n = 1 flips the lowest bit of the
    // fourth hex digit. Only its low 16 bits survive the shift, so the pattern repeats after 65536
    // calls.
    std::uint64_t id = ns ^ (n << 48);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(16, '0');
    // Digits are filled from the right, four bits at a time, and leading zeros stay: 0x1f gives
    // "000000000000001f".
    for (int i = 15; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = hex[id & 0xF];
        id >>= 4;
    }
    return out;
}

// `kept` stays empty because these numbers were not read from a file. The size is taken as given,
// without a range check.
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

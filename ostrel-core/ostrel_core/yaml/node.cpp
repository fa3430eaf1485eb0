/*
 * Builds, searches and compares the values of the document model. Each factory sets the kind and
 * the fields that kind uses, and leaves the rest at their defaults. Two comparisons serve
 * different ends: `==` looks at every field, while `same_key` looks only at what the kind makes
 * relevant.
 */
#include "ostrel_core/yaml/node.hpp"

#include <utility>

namespace ostrel_core::yaml {

Node Node::null() {
    return Node{};
}

Node Node::bad() {
    Node n;
    n.kind = Kind::Bad;
    return n;
}

Node Node::boolean(bool value) {
    Node n;
    n.kind = Kind::Bool;
    n.flag = value;
    return n;
}

Node Node::integer(std::int64_t value) {
    Node n;
    n.kind = Kind::Int;
    n.num = value;
    return n;
}

Node Node::real(std::string text) {
    Node n;
    n.kind = Kind::Real;
    n.text = std::move(text);
    return n;
}

// `flag` is shared: the truth value for a `Bool`, the quoted mark for a `String`.
Node Node::string(std::string text, bool quoted) {
    Node n;
    n.kind = Kind::String;
    n.text = std::move(text);
    n.flag = quoted;
    return n;
}

Node Node::list() {
    Node n;
    n.kind = Kind::List;
    return n;
}

Node Node::list(std::vector<Node> items) {
    Node n;
    n.kind = Kind::List;
    n.items = std::move(items);
    return n;
}

Node Node::map() {
    Node n;
    n.kind = Kind::Map;
    return n;
}

// A linear search that returns the first match. Only string keys count, so "1" does not find an
// integer key 1. The pointer leads into this node's own entries.
const Node* Node::find(std::string_view key) const {
    for (const Entry& e : entries) {
        if (e.key.kind == Kind::String && e.key.text == key) return &e.value;
    }
    return nullptr;
}

Node* Node::find(std::string_view key) {
    // The cast only takes back the const added on this line; the node itself is not const here.
    return const_cast<Node*>(std::as_const(*this).find(key));
}

// The quoted mark takes part, so a quoted and a plain string with the same text are unequal here,
// yet the same to `same_key`.
bool operator==(const Node& a, const Node& b) {
    return a.kind == b.kind && a.flag == b.flag && a.num == b.num && a.text == b.text && a.items == b.items &&
           a.entries == b.entries;
}

bool same_key(const Node& a, const Node& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Node::Kind::Null:
        case Node::Kind::Bad:
            return true;
        case Node::Kind::Bool:
            return a.flag == b.flag;
        case Node::Kind::Int:
            return a.num == b.num;
        case Node::Kind::Real:
        case Node::Kind::String:
            // Reals compare as written: 1.0 and 1.00 are different keys.
            return a.text == b.text;
        case Node::Kind::List:
            if (a.items.size() != b.items.size()) return false;
            for (std::size_t i = 0; i < a.items.size(); ++i) {
                if (!same_key(a.items[i], b.items[i])) return false;
            }
            return true;
        case Node::Kind::Map:
            if (a.entries.size() != b.entries.size()) return false;
            // Entries are compared in order, so {a: 1, b: 2} and {b: 2, a: 1} are different keys.
            for (std::size_t i = 0; i < a.entries.size(); ++i) {
                if (!same_key(a.entries[i].key, b.entries[i].key) ||
                    !same_key(a.entries[i].value, b.entries[i].value)) {
                    return false;
                }
            }
            return true;
    }
    return false;
}

}  // namespace ostrel_core::yaml

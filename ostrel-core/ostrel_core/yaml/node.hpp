// The YAML document model: a tree of values as the reader gives them (`yaml/documents.hpp`) and as the
// emitter writes them (`yaml/emit.hpp`). Maps keep their entries in the order they were read or added;
// reals keep the text they were written with; aliases are already copies of what they refer to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::yaml {

struct Entry;

// One YAML value. Only the fields of its kind mean anything.
struct Node {
    enum class Kind : std::uint8_t { Null, Bool, Int, Real, String, List, Map, Bad };

    Kind kind = Kind::Null;
    bool flag = false;           // Bool: the value; String: written in quotes
    std::int64_t num = 0;        // Int
    std::string text;            // Real: as written; String: the text
    std::vector<Node> items;     // List
    std::vector<Entry> entries;  // Map, in order

    static Node null();
    static Node bad();
    static Node boolean(bool value);
    static Node integer(std::int64_t value);
    static Node real(std::string text);
    static Node string(std::string text, bool quoted = false);
    static Node list();
    static Node list(std::vector<Node> items);
    static Node map();

    bool is_map() const { return kind == Kind::Map; }
    bool is_list() const { return kind == Kind::List; }
    bool is_scalar() const { return kind != Kind::List && kind != Kind::Map && kind != Kind::Bad; }

    // The value under the string key `key` (a key written as a number or a boolean does not match).
    const Node* find(std::string_view key) const;
    Node* find(std::string_view key);

    friend bool operator==(const Node&, const Node&);
};

// One entry of a map; a key may be any value, a list or a map included.
struct Entry {
    Node key;
    Node value;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// Whether two values are the same key: same kind and contents, whatever the quoting.
bool same_key(const Node& a, const Node& b);

}  // namespace ostrel_core::yaml

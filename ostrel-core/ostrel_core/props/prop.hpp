// Front-matter properties as read from a note: a key with a one-line scalar, a list of items, or a
// nested value kept as the note's own lines. The reader is `props/read.hpp`, kinds `props/kind.hpp`.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace ostrel_core::props {

// One list item: its text and whether it is written in quotes.
struct Item {
    std::string text;
    bool quoted = false;

    friend bool operator==(const Item&, const Item&) = default;
};

// A one-line scalar; `quoted` is true when it is written (or must be written) in quotes.
struct Scalar {
    std::string text;
    bool quoted = false;

    friend bool operator==(const Scalar&, const Scalar&) = default;
};

// A sequence of one-line scalars, in flow or block form.
struct List {
    std::vector<Item> items;

    friend bool operator==(const List&, const List&) = default;
};

// Anything else: the entry's lines exactly as in the note, each without its "\n" (a "\r" stays).
struct Nested {
    std::vector<std::string> lines;

    friend bool operator==(const Nested&, const Nested&) = default;
};

// A property value; equality compares the variant and its payload.
using Val = std::variant<Scalar, List, Nested>;

// One front-matter property. `key` is empty only for lines that are not a property.
struct Prop {
    std::string key;
    Val val;

    friend bool operator==(const Prop&, const Prop&) = default;
};

// A property with the half-open range [start, end) of note lines it occupies (line 0 is the opening "---").
struct Entry {
    Prop prop;
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// A front-matter reading: the entries in line order and the body line, the first line after the closing
// "---".
struct Reading {
    std::vector<Entry> entries;
    std::size_t body = 0;
};

// The properties of a note without their ranges, and the body line.
struct Parsed {
    std::vector<Prop> props;
    std::size_t body = 0;
};

}  // namespace ostrel_core::props

template <>
struct std::hash<ostrel_core::props::Item> {
    std::size_t operator()(const ostrel_core::props::Item& item) const noexcept {
        return std::hash<std::string>{}(item.text) * 31 + (item.quoted ? 1 : 0);
    }
};

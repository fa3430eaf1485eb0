// The ordering key of a formula value: every sort of rows, groups and lists compares `SortKey`s. Keys of
// different kinds order number < date < duration < text < empty, so an ascending sort puts empty values
// last; texts that read as numbers or dates sort with those.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_core/bases/expr/value.hpp"

namespace ostrel_core::bases::expr {

class Index;

// A number (never NaN, never -0) and the lower-cased text that followed it («12 apples»: 12, " apples").
struct NumberKey {
    double number = 0;
    std::string rest;
};
// A date-time; whether the date had a time of day does not count.
struct DateKey {
    DateTime at;
};
// A duration's length in seconds, a year counted as 365 days and a month as 30.
struct DurationKey {
    double seconds = 0;
};
// A lower-cased text, compared bytewise.
struct TextKey {
    std::string text;
};
struct EmptyKey {};

// In the order of the kinds.
struct SortKey {
    std::variant<NumberKey, DateKey, DurationKey, TextKey, EmptyKey> key;

    // A total order: by kind, then within the kind (numbers by value then by rest).
    friend std::strong_ordering operator<=>(const SortKey& a, const SortKey& b);
    friend bool operator==(const SortKey& a, const SortKey& b) { return (a <=> b) == 0; }
};

// An order-preserving summary of a key, cheap to move and compare: where two prefixes differ, their keys
// compare the same way; equal prefixes say nothing (compare the keys then). Sorting many keys by their
// prefixes first keeps the full comparison for near-ties.
struct SortPrefix {
    std::uint8_t kind = 0;
    std::uint64_t head = 0;
    // What follows `head`: a number's rest or a text's second eight bytes, a date's nanoseconds.
    std::uint64_t tail = 0;

    friend auto operator<=>(const SortPrefix&, const SortPrefix&) = default;
};
SortPrefix prefix(const SortKey& key);

// The positions of `keys` in ascending key order, stable; equal keys ordered by `tie_less(i, j)`, a strict
// weak order on positions (a further column, the shown text), and kept in place where it says neither is
// less. Moves only small records and compares whole keys only where their prefixes are equal.
template <class TieLess>
std::vector<std::size_t> sort_order(const std::vector<SortKey>& keys, TieLess&& tie_less) {
    // 24 bytes, the prefix's fields spread out (no more than 2^32 keys are ever sorted at once).
    struct Slot {
        std::uint64_t head;
        std::uint64_t tail;
        std::uint32_t at;
        std::uint8_t kind;
        bool same_prefix(const Slot& o) const { return kind == o.kind && head == o.head && tail == o.tail; }
    };
    std::vector<Slot> slots(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const SortPrefix p = prefix(keys[i]);
        slots[i] = {p.head, p.tail, static_cast<std::uint32_t>(i), p.kind};
    }
    // Positions break the ties, so the unstable sort gives the stable order.
    std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.head != b.head) return a.head < b.head;
        if (a.tail != b.tail) return a.tail < b.tail;
        return a.at < b.at;
    });
    for (auto run = slots.begin(); run != slots.end();) {
        auto end = std::find_if(run, slots.end(), [&](const Slot& s) { return !s.same_prefix(*run); });
        if (end - run > 1) {
            auto less = [&](const Slot& a, const Slot& b) {
                if (auto c = keys[a.at] <=> keys[b.at]; c != 0) return c < 0;
                return tie_less(a.at, b.at);
            };
            // Runs of equal values (empty cells, true and false) are mostly in order already.
            if (!std::is_sorted(run, end, less)) std::stable_sort(run, end, less);
        }
        run = end;
    }
    std::vector<std::size_t> order(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) order[i] = slots[i].at;
    return order;
}

// The key of a value: null and empty strings, lists and objects give the empty key; a number its number
// key; a date and a duration theirs; anything else (booleans, texts, lists, objects, links, files, NaN) goes
// by its trimmed `display` T: a number key when T reads as a finite number, a date key when T reads as a
// date, a number key with a rest when T starts with a number («3.5kg»), else T lower-cased as a text key.
SortKey sort_key(const Index& index, const Value& value);

// The positions of `values` in ascending (`sort_key`, `display`) order, stable: what sorting by the two
// gives, though most values get neither made (only a fixed-width prefix of the key; the keys and texts of
// values whose prefixes are equal are made to order those).
std::vector<std::size_t> sort_order(const Index& index, std::span<const Value> values);

}  // namespace ostrel_core::bases::expr

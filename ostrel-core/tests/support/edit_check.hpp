// The promise of a property edit, checked on its result: every other property reads back unchanged from
// exactly its old lines. Shared by the edit tests and the edit fuzz entry point.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "ostrel_core/props/read.hpp"

namespace ostrel_test {

using namespace ostrel_core::props;

inline std::vector<std::string_view> lines_of(std::span<const std::string_view> lines, const Entry& e) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(e.start),
            lines.begin() + static_cast<std::ptrdiff_t>(e.end)};
}

// Whether every old entry but `skip` is in the new text with the same property and the same lines;
// `changed`, when given, is the new property of the skipped entry.
inline bool check_edit(std::string_view before, std::string_view after, std::size_t skip,
                       const Prop* changed) {
    auto old_lines = split_lines(before);
    auto new_lines = split_lines(after);
    auto old_reading = ostrel_core::props::entries(old_lines);
    auto new_reading = ostrel_core::props::entries(new_lines);
    std::size_t expected = old_reading->entries.size() - (changed != nullptr ? 0 : 1);
    if (!new_reading) {
        return expected == 0;
    }
    std::vector<Prop> want;
    std::vector<std::size_t> from;  // the old entry of each wanted property
    for (std::size_t i = 0; i < old_reading->entries.size(); ++i) {
        if (i != skip) {
            want.push_back(old_reading->entries[i].prop);
            from.push_back(i);
        } else if (changed != nullptr) {
            want.push_back(*changed);
            from.push_back(i);
        }
    }
    const auto& got = new_reading->entries;
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Comment lines of an old list stay below the new value; indented, they make a scalar read as
        // nested, so the changed property itself may come back nested.
        bool nested_ok = from[i] == skip && std::holds_alternative<Nested>(got[i].prop.val);
        if (got[i].prop != want[i] && !nested_ok) return false;
        if (from[i] != skip &&
            lines_of(old_lines, old_reading->entries[from[i]]) != lines_of(new_lines, got[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace ostrel_test

/*
 * Builds a view from a YAML map by looking up one key at a time and keeping just the values of a
 * usable kind. Scalars go through `ytext`, lists through `scalar_items`, and the filter is handed
 * to its own reader. The view shares ownership of the map it was read from, while the fields hold
 * their own copies of the texts.
 */
#include "ostrel_core/bases/view.hpp"

#include <memory>
#include <utility>

#include "ostrel_core/bases/yaml_values.hpp"

namespace ostrel_core::bases {

namespace {

using yaml::Node;

// Exactly "desc" in any ASCII letter case.
bool descending(const Node* direction) {
    if (direction == nullptr) return false;
    std::optional<std::string> t = ytext(*direction);
    if (!t || t->size() != 4) return false;
    static constexpr char desc[] = "desc";
    for (std::size_t i = 0; i < 4; ++i) {
        // Folding touches only "A" to "Z", so the locale plays no part: "D" is 68, and 68 + 32 =
        // 100 is "d".
        char c = (*t)[i] >= 'A' && (*t)[i] <= 'Z' ? static_cast<char>((*t)[i] + 32) : (*t)[i];
        if (c != desc[i]) return false;
    }
    return true;
}

// Items that are lists or maps are skipped and the rest close up, so positions here can differ
// from those in the YAML list.
std::vector<std::string> scalar_items(const Node& list) {
    std::vector<std::string> out;
    for (const Node& item : list.items) {
        if (auto t = ytext(item)) out.push_back(std::move(*t));
    }
    return out;
}

}  // namespace

View view_from(const Node& map) {
    // The caller keeps its node, so the view gets a copy of the whole map to own.
    return view_from(map.is_map() ? std::make_shared<const Node>(map) : yaml::Shared::empty_shared());
}

// `kept` must not be null, since it is dereferenced before any check.
View view_from(std::shared_ptr<const Node> kept) {
    View v;
    const Node& map = *kept;
    // `map` stays valid after this move, because the node itself does not move and `v.raw` now
    // keeps it alive.
    if (map.is_map()) v.raw = std::move(kept);
    auto text_of = [&](std::string_view key) -> std::optional<std::string> {
        const Node* n = yget(map, key);
        return n != nullptr ? ytext(*n) : std::nullopt;
    };
    v.type = text_of("type").value_or("table");
    v.name = text_of("name").value_or("View");
    if (const Node* f = yget(map, "filters")) v.filter = Filter::from_yaml(*f);
    if (const Node* order = yget(map, "order"); order != nullptr && order->is_list()) {
        v.order = scalar_items(*order);
    }
    if (const Node* sort = yget(map, "sort"); sort != nullptr && sort->is_list()) {
        for (const Node& item : sort->items) {
            const Node* property = yget(item, "property");
            std::optional<std::string> p = property != nullptr ? ytext(*property) : std::nullopt;
            // An entry without a readable property is dropped; a missing or unknown direction
            // sorts ascending.
            if (p) v.sort.emplace_back(std::move(*p), descending(yget(item, "direction")));
        }
    }
    if (const Node* group = yget(map, "groupBy")) {
        if (group->is_map()) {
            const Node* property = yget(*group, "property");
            if (auto p = property != nullptr ? ytext(*property) : std::nullopt) {
                v.group_by = std::move(*p);
                // The direction is read only once a property is found; the plain scalar form below
                // leaves the order ascending.
                v.group_desc = descending(yget(*group, "direction"));
            }
        } else if (auto p = ytext(*group)) {
            v.group_by = std::move(*p);
        }
    }
    if (const Node* group_order = yget(map, "groupOrder"); group_order != nullptr && group_order->is_list()) {
        // An empty list still sets the optional, so it stays distinct from a missing key.
        v.group_order = scalar_items(*group_order);
    }
    // Zero, negative numbers and values of another kind leave the limit unset; the test for a
    // positive number also keeps the cast from wrapping.
    if (const Node* limit = yget(map, "limit");
        limit != nullptr && limit->kind == Node::Kind::Int && limit->num > 0) {
        v.limit = static_cast<std::uint64_t>(limit->num);
    }
    if (const Node* summaries = yget(map, "summaries"); summaries != nullptr && summaries->is_map()) {
        for (const yaml::Entry& e : summaries->entries) {
            auto column = ytext(e.key);
            auto name = ytext(e.value);
            if (column && name) v.summaries.emplace_back(std::move(*column), std::move(*name));
        }
    }
    v.image = text_of("image");
    return v;
}

}  // namespace ostrel_core::bases

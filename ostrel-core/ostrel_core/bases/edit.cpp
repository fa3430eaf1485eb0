/*
 * Changes a base by altering its kept YAML document and reading all fields again from the result.
 * The free functions work on single nodes. `Base::edit` and `Base::edit_view` take the document
 * out of the base, pass it or one view's map to the caller's function, and assign a newly read
 * base over the old one. References into the old fields therefore do not outlast an edit.
 */
#include "ostrel_core/bases/edit.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/bases/yaml_values.hpp"

namespace ostrel_core::bases {

using yaml::Node;

namespace {

// The result keeps only a view of `key`, whose text must outlive it. A key that is not a string
// does not match, even if its text is the same.
auto key_is(std::string_view key) {
    return [key](const yaml::Entry& e) { return e.key.kind == Node::Kind::String && e.key.text == key; };
}

}  // namespace

void set_key(Node& map, std::string_view key, std::optional<Node> value) {
    if (!map.is_map()) map = Node::map();
    auto& entries = map.entries;
    auto found = std::find_if(entries.begin(), entries.end(), key_is(key));
    if (found != entries.end()) entries.erase(found);
    if (value) entries.push_back(yaml::Entry{ystring(key), std::move(*value)});
}

std::optional<std::size_t> view_at(const Node& views, std::size_t n) {
    if (!views.is_list()) return std::nullopt;
    for (std::size_t i = 0; i < views.items.size(); ++i) {
        if (!views.items[i].is_map()) continue;
        if (n == 0) return i;
        // `n` counts down over map items only: in a list of a text and two maps, number 1 is
        // position 2.
        --n;
    }
    return std::nullopt;
}

Node& views_list(Node& map) {
    if (!map.is_map()) map = Node::map();
    auto& entries = map.entries;
    auto found = std::find_if(entries.begin(), entries.end(), key_is("views"));
    // The list is moved out before its entry is erased, since erasing would destroy it.
    Node list = found != entries.end() && found->value.is_list() ? std::move(found->value) : Node::list();
    if (found != entries.end()) entries.erase(found);
    entries.push_back(yaml::Entry{ystring("views"), std::move(list)});
    // The reference points into `entries` and is valid only until entries are added or removed
    // there.
    return entries.back().value;
}

Node view_to_yaml(const View& view) {
    Node map = Node::map();
    map.entries.push_back(yaml::Entry{ystring("type"), ystring(view.type)});
    map.entries.push_back(yaml::Entry{ystring("name"), ystring(view.name)});
    if (!view.order.empty()) map.entries.push_back(yaml::Entry{ystring("order"), list_yaml(view.order)});
    return map;
}

Node new_view(std::string_view type, std::string_view name, std::span<const std::string> order) {
    View v;
    v.type = type;
    v.name = name;
    v.order.assign(order.begin(), order.end());
    return view_to_yaml(v);
}

void Base::edit(const std::function<void(Node&)>& change) {
    if (error) return;
    // The views share the document: without them it is moved out rather than copied.
    views.clear();
    Node d = doc.take();
    if (!d.is_map()) d = Node::map();
    change(d);
    *this = from_doc(std::move(d));
}

void Base::edit_view(std::size_t n, const std::function<void(Node&)>& change) {
    // A copy, because `views` is cleared below; without views, the one read from an empty map is
    // used.
    View shown = views.empty() ? from_doc(Node::map()).views.front() : views.front();
    if (error) return;
    // Only the shown view's fields are written; neither it nor the views may keep the document shared.
    shown.raw = yaml::Shared::empty_shared();
    views.clear();
    Node d = doc.take();
    if (!d.is_map()) d = Node::map();
    Node& list = views_list(d);
    // A list without any map counts as having no view, so the shown view is added behind whatever
    // items it holds.
    if (!std::any_of(list.items.begin(), list.items.end(), [](const Node& item) { return item.is_map(); })) {
        list.items.push_back(view_to_yaml(shown));
    }
    // For a number past the last view `change` is not called, but a view added above stays in the
    // document.
    if (auto at = view_at(list, n)) change(list.items[*at]);
    *this = from_doc(std::move(d));
}

}  // namespace ostrel_core::bases

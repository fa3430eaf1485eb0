/*
 * Turns the YAML of a filter into a tree and lists what is wrong in it. `Filter::from_yaml` and
 * `items_of` call each other down the nested lists, parsing formulas as they are met, and a node
 * that fits no form is kept in its place instead of stopping the build. `Filter::errors` walks the
 * finished tree through `collect`.
 */
#include "ostrel_core/bases/filter.hpp"

#include <utility>

#include "ostrel_core/bases/expr/parse.hpp"
#include "ostrel_core/bases/yaml_values.hpp"

namespace ostrel_core::bases {

namespace {

std::vector<Filter> items_of(const yaml::Node& list) {
    std::vector<Filter> out;
    out.reserve(list.items.size());
    for (const yaml::Node& item : list.items) out.push_back(Filter::from_yaml(item));
    return out;
}

void collect(const Filter& f, std::vector<std::string>& out) {
    std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, Filter::Formula>) {
                if (!n.parsed) out.push_back(n.text + ": " + n.parsed.error().text());
            } else if constexpr (std::is_same_v<T, Filter::Invalid>) {
                out.push_back(one_line(n.value) +
                              ": not a filter (a formula, or one of \u201Cand\u201D, \u201Cor\u201D, "
                              "\u201Cnot\u201D with a list)");
            } else {
                for (const Filter& item : n.items) collect(item, out);
            }
        },
        f.node);
}

}  // namespace

Filter Filter::from_yaml(const yaml::Node& value) {
    if (auto text = ytext(value)) {
        // Parsed before the text is moved into the filter, since the move may leave nothing to
        // read.
        auto parsed = expr::parse(*text);
        return Filter{Formula{std::move(*text), std::move(parsed)}};
    }
    // A map with both "and" and "or" has two entries and so ends as invalid.
    if (value.is_map() && value.entries.size() == 1) {
        const yaml::Entry& e = value.entries.front();
        if (e.key.kind == yaml::Node::Kind::String && e.value.is_list()) {
            if (e.key.text == "and") return Filter{And{items_of(e.value)}};
            if (e.key.text == "or") return Filter{Or{items_of(e.value)}};
            if (e.key.text == "not") return Filter{Not{items_of(e.value)}};
        }
    }
    return Filter{Invalid{value}};
}

std::vector<std::string> Filter::errors() const {
    std::vector<std::string> out;
    collect(*this, out);
    return out;
}

}  // namespace ostrel_core::bases

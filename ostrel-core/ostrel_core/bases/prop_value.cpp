/*
 * Converts front-matter entries to the values that formulas see. `prop_values` hands the entries
 * in order to `entry_value`, which sends scalars and list items on to `prop_value` and flattens
 * nested lines into one string. `prop_value` tries the readings of a text in a fixed order and
 * falls back to a string.
 */
#include "ostrel_core/bases/prop_value.hpp"

#include <string>
#include <variant>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases {

expr::Value prop_value(std::string_view text, bool quoted) {
    std::string_view t = text::trim(text);
    // The brackets are compared byte by byte: starts_with and ends_with stay calls here, and every value
    // of every note's front matter comes here while a vault is read.
    if (t.size() >= 4 && t[0] == '[' && t[1] == '[' && t[t.size() - 2] == ']' && t[t.size() - 1] == ']') {
        std::string_view inner = t.substr(2, t.size() - 4);
        // The first bar alone divides: "[[a|b|c]]" links to "a" and shows "b|c", and "[[a|]]" has
        // an empty shown text rather than none.
        std::size_t bar = inner.find('|');
        if (bar == std::string_view::npos) return expr::Link{inner};
        return expr::Link{inner.substr(0, bar), inner.substr(bar + 1)};
    }
    if (quoted) return std::string(text);
    if (t.empty() || t == "~" || t == "null") return expr::Null{};
    if (t == "true") return true;
    if (t == "false") return false;
    // Numbers go before dates, so "2024" is a number, as is "nan"; "2024-05-01" fails the number
    // reading at its first dash and goes on to `parse_date`.
    if (std::optional<double> number = expr::read_number(t)) return *number;
    if (auto date = parse_date(t)) return expr::Date{date->first, date->second};
    return std::string(text);
}

namespace {

std::string joined_nested_lines(const props::Nested& nested) {
    std::string out;
    // The lines "a:", "  b: 1" and "  c: 2" give "b: 1 c: 2"; with one line or none the result is
    // empty.
    for (std::size_t i = 1; i < nested.lines.size(); ++i) {
        std::string_view line = text::trim(nested.lines[i]);
        if (i > 1) out.push_back(' ');
        out.append(line);
    }
    return out;
}

expr::Value entry_value(const props::Val& val) {
    if (const auto* scalar = std::get_if<props::Scalar>(&val))
        return prop_value(scalar->text, scalar->quoted);
    if (const auto* list = std::get_if<props::List>(&val)) {
        expr::Value::List items;
        items.reserve(list->items.size());
        for (const props::Item& item : list->items) items.push_back(prop_value(item.text, item.quoted));
        return items;
    }
    return joined_nested_lines(std::get<props::Nested>(val));
}

}  // namespace

expr::Value::Object prop_values(std::span<const props::Prop> props) {
    std::size_t keyed = 0;
    for (const props::Prop& prop : props) keyed += prop.key.empty() ? 0 : 1;
    expr::Value::Object out;
    out.reserve(keyed);
    for (const props::Prop& prop : props) {
        if (!prop.key.empty()) out.emplace_back(prop.key, entry_value(prop.val));
    }
    return out;
}

}  // namespace ostrel_core::bases

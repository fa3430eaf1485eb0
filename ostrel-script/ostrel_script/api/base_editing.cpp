/*
 * Turns script calls into new `.base` files or into edits of the YAML of existing ones.
 * `serve_edit` looks the call up in a table of handlers; creating writes a fixed starting text,
 * while the handlers that change a base check what they can of the arguments and then give `edit`
 * a lambda. `edit` reads and parses the file, runs the lambda on the parsed base, compares the
 * base's problems before and after, and only then writes. Checks that depend on the base's own
 * views sit inside the lambda, since the views are known only after parsing.
 */
#include "ostrel_script/api/base_editing.hpp"

#include <algorithm>
#include <array>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/bases/edit.hpp"
#include "ostrel_core/bases/yaml_values.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_script/api/bases.hpp"
#include "ostrel_script/api/named_calls.hpp"

namespace ostrel_script::api::bases {

namespace {

using nlohmann::json;
using ostrel_core::yaml::Node;

// The starting view stands in the file itself, so add_view refuses a second view named "Table"
// here.
constexpr std::string_view new_base_text =
    "views:\n  - type: table\n    name: Table\n    order:\n      - file.name\n      - file.mtime\n";

Error value_error(std::string message) {
    return {"ValueError", std::move(message)};
}

Result<json> call_create_base(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    // Checked ahead of `make`, so that a wrong extension creates nothing.
    if (!has_ext(*path, "base"))
        return std::unexpected(value_error("create_base(): the path must end in .base"));
    auto made = make(lent, *path, new_base_text);
    if (!made) return std::unexpected(made.error());
    return json(std::move(*made));
}

Result<json> call_add_view(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto name = args.str("name");
    if (!name) return std::unexpected(name.error());
    auto type = args.opt_str("type");
    if (!type) return std::unexpected(type.error());
    // Read before `edit`, so that options of a wrong type are refused before the file is opened.
    auto opts = options(args, "add_view");
    if (!opts) return std::unexpected(opts.error());
    return edit(lent, *path, [&](Base& base) -> Checked {
        // The default view of a base whose file has no views is not its own: a view of that name may come.
        if (base.doc->find("views") != nullptr &&
            std::any_of(base.views.begin(), base.views.end(),
                        [&](const auto& v) { return v.name == *name; })) {
            return std::unexpected(value_error("add_view(): the base has a view '" + *name + "' already"));
        }
        const std::array<std::string, 1> columns{"file.name"};
        Node view = ostrel_core::bases::new_view(type->value_or("table"), *name, columns);
        if (*opts) set_options(view, **opts);
        // Appended at the end, so the numbers scripts use for the earlier views stay valid.
        base.edit([&](Node& map) { views(map).items.push_back(std::move(view)); });
        return std::monostate{};
    });
}

Result<json> call_set_view(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    // `view_arg` takes a missing view as view 0, so absence has to be refused here. An explicit
    // None passes `need` and then does choose view 0.
    if (auto view = args.need("view"); !view) return std::unexpected(view.error());
    auto opts = options(args, "set_view");
    if (!opts) return std::unexpected(opts.error());
    // `options` gives none for None as well as for an absent argument, so both end here; an empty
    // dict goes on.
    if (!*opts) return std::unexpected(Error{"TypeError", "set_view() missing required argument 'options'"});
    return edit(lent, *path, [&](Base& base) -> Checked {
        auto n = view_arg(base.views, args, "set_view");
        if (!n) return std::unexpected(n.error());
        base.edit_view(*n, [&](Node& view) { set_options(view, **opts); });
        return std::monostate{};
    });
}

Result<json> call_remove_view(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    if (auto view = args.need("view"); !view) return std::unexpected(view.error());
    return edit(lent, *path, [&](Base& base) -> Checked {
        auto n = view_arg(base.views, args, "remove_view");
        if (!n) return std::unexpected(n.error());
        // A base without views in its file still has a default view, so `view_arg` can give 0
        // where the document has no entry to erase.
        const Node* list = base.doc->find("views");
        if (list == nullptr || !list->is_list() || !ostrel_core::bases::view_at(*list, *n)) {
            return std::unexpected(value_error("remove_view(): the base has no view of its own to remove"));
        }
        base.edit([&](Node& map) {
            Node& items = views(map);
            // The place in the list is looked up from the view's number, not assumed equal to it,
            // and in the very list that is erased from.
            if (auto at = ostrel_core::bases::view_at(items, *n)) {
                items.items.erase(items.items.begin() + static_cast<std::ptrdiff_t>(*at));
            }
        });
        return std::monostate{};
    });
}

Result<json> call_set_base_filter(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto filter = args.need("filter");
    if (!filter) return std::unexpected(filter.error());
    const json& f = **filter;
    // Only the outer type is checked here. A filter of the right type that gives the base a new
    // problem is refused later, in `edit`.
    if (!f.is_null() && !f.is_string() && !f.is_object()) {
        return std::unexpected(
            Error{"TypeError",
                  "set_base_filter(): a formula, a dict of 'and', 'or' or 'not' with a list "
                  "of filters, or None"});
    }
    return edit(lent, *path, [&](Base& base) -> Checked {
        base.edit([&](Node& map) {
            // None is passed on as no value at all, not as a YAML null.
            ostrel_core::bases::set_key(map, "filters",
                                        f.is_null() ? std::nullopt : std::optional<Node>(to_yaml(f)));
        });
        return std::monostate{};
    });
}

Result<json> call_set_formula(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto given = args.str("name");
    if (!given) return std::unexpected(given.error());
    auto formula = args.need("formula");
    if (!formula) return std::unexpected(formula.error());
    if (!(*formula)->is_null() && !(*formula)->is_string()) {
        return std::unexpected(Error{"TypeError", "set_formula(): 'formula' must be a str"});
    }
    // Trimmed before the test for empty: " total " sets "total", and a name of spaces alone is
    // refused.
    const std::string name(ostrel_core::text::trim(*given));
    if (name.empty()) return std::unexpected(value_error("set_formula(): a name"));
    // A reference into the call's arguments; it stays valid in the lambda because `edit` runs the
    // change before it returns.
    const json& text = **formula;
    return edit(lent, *path, [&](Base& base) -> Checked {
        base.edit([&](Node& map) {
            // The formulas are taken out of the document, changed and put back as its last entry.
            // A "formulas" value that is not a map gives way to a new map.
            Node formulas = Node::map();
            const auto at = std::find_if(map.entries.begin(), map.entries.end(), [](const auto& e) {
                return e.key.kind == Node::Kind::String && e.key.text == "formulas";
            });
            if (at != map.entries.end()) {
                // Moved out before the erase below, which destroys the entry and makes `at`
                // invalid.
                if (at->value.is_map()) formulas = std::move(at->value);
                map.entries.erase(at);
            }
            ostrel_core::bases::set_key(
                formulas, name,
                text.is_null()
                    ? std::nullopt
                    : std::optional<Node>(ostrel_core::bases::ystring(text.get_ref<const std::string&>())));
            // Removing the only formula leaves no entries, and then the "formulas" key goes too
            // instead of staying with an empty map.
            if (!formulas.entries.empty())
                map.entries.push_back({Node::string("formulas"), std::move(formulas)});
        });
        return std::monostate{};
    });
}

constexpr NamedCall edit_calls[] = {
    {"create_base", call_create_base},
    {"add_view", call_add_view},
    {"set_view", call_set_view},
    {"remove_view", call_remove_view},
    {"set_base_filter", call_set_base_filter},
    {"set_formula", call_set_formula},
};

}  // namespace

std::optional<Result<json>> serve_edit(Lent& lent, run::Call& call) {
    return serve_named(edit_calls, lent, call);
}

Result<json> edit(Lent& lent, const Path& path, const Change& change) {
    if (auto ok = of_kind(lent.core.vault, path, "base"); !ok) return std::unexpected(ok.error());
    auto text = doc_text(lent, path);
    if (!text) return std::unexpected(text.error());
    auto base = readable(Base::parse(*text));
    if (!base) return std::unexpected(base.error());
    // Taken before the change, as the comparison needs the old state. Problems are compared by
    // their text: a file that already had problem A can still be edited while A remains, but a
    // change that adds B is refused with B's text.
    const std::vector<std::string> before = base->errors();
    // The change works on the parsed base in memory, so an error here or in the checks below
    // leaves the file as it was.
    if (auto changed = change(*base); !changed) return std::unexpected(changed.error());
    for (const std::string& problem : base->errors()) {
        if (std::find(before.begin(), before.end(), problem) == before.end()) {
            return std::unexpected(value_error(problem));
        }
    }
    // The base model gives no text where writing it would empty a file that had settings.
    const auto written = base->file_text();
    if (!written) return std::unexpected(Error{"OSError", quoted(path) + " could not be written"});
    if (auto ok = rewrite(lent, path, *written, *text); !ok) return std::unexpected(ok.error());
    return json(nullptr);
}

// The outer result carries the TypeError, the inner optional whether options were given: none for
// absent or None, an empty object for {}. set_view relies on that difference.
Result<std::optional<json>> options(const Args& args, std::string_view call) {
    const json* v = args.get("options");
    if (v == nullptr) return std::optional<json>();
    if (!v->is_object()) {
        return std::unexpected(Error{"TypeError", std::string(call) + "(): 'options' must be a dict"});
    }
    return std::optional<json>(*v);
}

}  // namespace ostrel_script::api::bases

#include "ostrel_script/api/base_reading.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/run.hpp"
#include "ostrel_core/bases/table_text.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_script/api/base_editing.hpp"
#include "ostrel_script/api/named_calls.hpp"

namespace ostrel_script::api::bases {

namespace {

using nlohmann::json;
using ostrel_core::bases::expr::Kind;
using ostrel_core::bases::expr::Value;
using ostrel_core::yaml::Node;

constexpr double whole_below = 9e15;

json number_cell(double x) {
    if (!std::isfinite(x)) return nullptr;
    if (std::trunc(x) == x && std::fabs(x) < whole_below) return static_cast<std::int64_t>(x);
    return x;
}

std::string row_path(const ostrel_core::bases::expr::Index& index, std::size_t row) {
    return row < index.rows.size() ? ostrel_core::paths::rel_str(index.rows[row].key) : std::string();
}

// The base the call's "path" names, and the view its "view" chooses.
struct Chosen {
    Base base;
    std::size_t view = 0;
};

Result<Chosen> base_and_view(Lent& lent, const Args& args, std::string_view call) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto base = load(lent, *path);
    if (!base) return std::unexpected(base.error());
    auto view = view_arg(base->views, args, call);
    if (!view) return std::unexpected(view.error());
    return Chosen{std::move(*base), *view};
}

Result<json> call_base(Lent& lent, const Args& args) {
    auto chosen = base_and_view(lent, args, "base");
    if (!chosen) return std::unexpected(chosen.error());
    return results(lent.core.vault, chosen->base, chosen->view);
}

Result<json> call_query(Lent& lent, const Args& args) {
    auto text = args.str("text");
    if (!text) return std::unexpected(text.error());
    auto base = readable(Base::parse(*text));
    if (!base) return std::unexpected(base.error());
    if (const auto problems = base->errors(); !problems.empty()) {
        return std::unexpected(Error{"ValueError", problems.front()});
    }
    auto view = view_arg(base->views, args, "query");
    if (!view) return std::unexpected(view.error());
    return results(lent.core.vault, *base, *view);
}

template <bool Markdown>
Result<json> call_table(Lent& lent, const Args& args) {
    auto chosen = base_and_view(lent, args, Markdown ? "base_markdown" : "base_csv");
    if (!chosen) return std::unexpected(chosen.error());
    const auto index = lent.core.vault.base_index();
    const auto run = ostrel_core::bases::run(chosen->base, chosen->view, *index, std::nullopt, "");
    if constexpr (Markdown) return json(ostrel_core::bases::table::markdown_table(chosen->base, run, *index));
    return json(ostrel_core::bases::table::csv(chosen->base, run, *index));
}

Result<json> call_base_views(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto base = load(lent, *path);
    if (!base) return std::unexpected(base.error());
    json out = json::array();
    for (const auto& view : base->views) {
        json v = from_yaml(*view.raw);
        if (v.empty()) v = json{{"name", "Table"}, {"type", "table"}};
        out.push_back(std::move(v));
    }
    return out;
}

constexpr NamedCall base_calls[] = {
    {"base", call_base},
    {"query", call_query},
    {"base_csv", call_table<false>},
    {"base_markdown", call_table<true>},
    {"base_views", call_base_views},
};

}  // namespace

std::optional<Result<json>> serve(Lent& lent, const run::Call& call) {
    if (auto served = serve_named(base_calls, lent, call)) return served;
    return serve_edit(lent, call);
}

Result<Base> load(Lent& lent, const Path& path) {
    if (auto ok = of_kind(lent.core.vault, path, "base"); !ok) return std::unexpected(ok.error());
    auto text = doc_text(lent, path);
    if (!text) return std::unexpected(text.error());
    return readable(Base::parse(*text));
}

Result<Base> readable(Base base) {
    if (base.error) return std::unexpected(Error{"ValueError", *base.error});
    return base;
}

Result<std::size_t> view_arg(std::span<const ostrel_core::bases::View> views, const Args& args,
                             std::string_view call) {
    const json* v = args.get("view");
    if (v == nullptr) return std::size_t{0};
    std::optional<std::size_t> at;
    if (v->is_number_unsigned()) {
        if (v->get<std::uint64_t>() < views.size()) at = static_cast<std::size_t>(v->get<std::uint64_t>());
    } else if (v->is_number_integer()) {
        const auto n = v->get<std::int64_t>();
        if (n >= 0 && static_cast<std::uint64_t>(n) < views.size()) at = static_cast<std::size_t>(n);
    } else if (v->is_string()) {
        const auto& name = v->get_ref<const std::string&>();
        const auto found =
            std::find_if(views.begin(), views.end(), [&](const auto& view) { return view.name == name; });
        if (found != views.end()) at = static_cast<std::size_t>(found - views.begin());
    }
    if (at) return *at;
    const std::string shown = v->is_string() ? "'" + v->get<std::string>() + "'" : v->dump();
    return std::unexpected(Error{"ValueError", std::string(call) + "(): the base has no view " + shown});
}

json cell(const ostrel_core::bases::expr::Index& index, const Value& value) {
    switch (value.kind()) {
        case Kind::Null:
            return nullptr;
        case Kind::Boolean:
            return *value.get<bool>();
        case Kind::Number:
            return number_cell(*value.get<double>());
        case Kind::String:
            return *value.get<std::string>();
        case Kind::Date:
        case Kind::Duration:
            return ostrel_core::bases::expr::display(index, value);
        case Kind::List: {
            json out = json::array();
            for (const Value& item : *value.get<Value::List>()) out.push_back(cell(index, item));
            return out;
        }
        case Kind::Link:
            return std::string(value.get<ostrel_core::bases::expr::Link>()->target());
        case Kind::File:
            return row_path(index, value.get<ostrel_core::bases::expr::File>()->row);
        case Kind::Object: {
            json out = json::object();
            for (const auto& [key, entry] : *value.get<Value::Object>()) out[key] = cell(index, entry);
            return out;
        }
    }
    return nullptr;
}

json results(const Vault& vault, const Base& base, std::size_t view) {
    // The vault keeps its rows while it is unchanged: calls in a row build them once.
    const auto index = vault.base_index();
    const auto run = ostrel_core::bases::run(base, view, *index, std::nullopt, "");
    // A row object's keys in their sorted order, each with the column it takes its value from (the last
    // column of that id; "file.path" from the row's path, over a column of that id): every row object is
    // then built in order, without a search per key.
    constexpr std::size_t from_path = static_cast<std::size_t>(-1);
    std::map<std::string_view, std::size_t> sources;
    for (std::size_t i = 0; i < run.columns.size(); ++i) sources[run.columns[i]] = i;
    sources["file.path"] = from_path;
    auto row_object = [&](const ostrel_core::bases::OutRow& row) {
        json::object_t obj;
        for (const auto& [key, source] : sources) {
            if (source == from_path) {
                obj.emplace_hint(obj.end(), key, row_path(*index, row.row));
            } else if (source < row.cells.size()) {
                obj.emplace_hint(obj.end(), key, cell(*index, row.cells[source]));
            } else {
                // A row with fewer cells than columns: the value of an earlier column of the same id.
                for (std::size_t i = std::min(row.cells.size(), run.columns.size()); i-- > 0;) {
                    if (run.columns[i] == key) {
                        obj.emplace_hint(obj.end(), key, cell(*index, row.cells[i]));
                        break;
                    }
                }
            }
        }
        return json(std::move(obj));
    };
    json::array_t rows;
    rows.reserve(run.total);
    json groups = json::array();
    for (const auto& group : run.groups) {
        json::array_t group_rows;
        group_rows.reserve(group.rows.size());
        for (const auto& row : group.rows) {
            rows.push_back(row_object(row));
            group_rows.push_back(rows.back());
        }
        json summaries = json::object();
        for (std::size_t i = 0; i < run.columns.size() && i < group.summaries.size(); ++i) {
            if (group.summaries[i]) summaries[run.columns[i]] = *group.summaries[i];
        }
        groups.push_back({{"label", group.key ? json(group.label) : json(nullptr)},
                          {"rows", std::move(group_rows)},
                          {"summaries", std::move(summaries)}});
    }
    json labels = json::object();
    for (const auto& column : run.columns) labels[column] = base.label(column);
    return json{{"columns", run.columns},
                {"errors", run.errors},
                {"groups", std::move(groups)},
                {"labels", std::move(labels)},
                {"rows", std::move(rows)},
                {"total", run.total},
                {"view", view < base.views.size() ? json(base.views[view].name) : json(nullptr)}};
}

json from_yaml(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Bool:
            return node.flag;
        case Node::Kind::Int:
            return node.num;
        case Node::Kind::Real: {
            std::string_view t = node.text;
            if (t.starts_with('+')) t.remove_prefix(1);
            double x = 0;
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
            if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return node.text;
            return std::isfinite(x) ? json(x) : json(nullptr);
        }
        case Node::Kind::String:
            return node.text;
        case Node::Kind::List: {
            json out = json::array();
            for (const Node& item : node.items) out.push_back(from_yaml(item));
            return out;
        }
        case Node::Kind::Map: {
            json out = json::object();
            for (const auto& entry : node.entries) {
                const std::string key =
                    entry.key.kind == Node::Kind::String ? entry.key.text : from_yaml(entry.key).dump();
                out[key] = from_yaml(entry.value);  // a later key of the same text wins
            }
            return out;
        }
        case Node::Kind::Null:
        case Node::Kind::Bad:
            return nullptr;
    }
    return nullptr;
}

}  // namespace ostrel_script::api::bases

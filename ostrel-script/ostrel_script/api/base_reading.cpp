#include "ostrel_script/api/base_reading.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/run.hpp"
#include "ostrel_core/bases/table_text.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"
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

// The row's vault path as text (`rel_str` of its key, which the row keeps).
std::string row_path(const ostrel_core::bases::expr::Index& index, std::size_t row) {
    return row < index.rows.size() ? index.rows[row].path : std::string();
}

using ostrel_core::bases::Results;
using ostrel_core::bases::expr::Index;

// The views run lately, each kept with the rows it ran over, the base's text and the view: a script that
// runs the same view again while the vault is unchanged (a loop over base(), or a base read in several
// forms) gets its outcome from the kept run, or a copy of the kept result object, instead of running the
// view again. The result object is kept only for a view asked for again over the same rows, or asked for
// the first time: after a change of the vault its copy would be dropped unused by the next change. The rows
// are the vault's shared index (one object, built anew or changed in place, with a new revision, once the
// vault changed); an entry holds it only weakly, so that it neither keeps old rows alive nor makes the
// vault copy the index to change it.
class Kept {
  public:
    struct Found {
        std::shared_ptr<const Results> run;
        std::optional<json> shown;  // a copy of the result object, when kept
    };

    std::optional<Found> find(const std::shared_ptr<const Index>& index, std::string_view text,
                              std::size_t view) {
        std::lock_guard lock(mutex_);
        Entry* e = entry(index, text, view);
        if (e == nullptr) return std::nullopt;
        return Found{e->run, e->shown};
    }

    // Keeps the run of the view over the rows, with its result object when given. Earlier runs of the view
    // (over rows since changed) and runs over rows that are gone are dropped. Whether an earlier run of the
    // view was kept.
    bool keep(const std::shared_ptr<const Index>& index, std::string_view text, std::size_t view,
              std::shared_ptr<const Results> run, std::optional<json> shown) {
        std::vector<Entry> dropped;  // freed after the lock
        std::lock_guard lock(mutex_);
        bool again = false;
        for (auto it = entries_.begin(); it != entries_.end();) {
            const bool same_view = it->view == view && it->text == text;
            again = again || same_view;
            if (same_view || it->index.expired()) {
                dropped.push_back(std::move(*it));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        if (entries_.size() >= kEntries) {
            dropped.push_back(std::move(entries_.back()));
            entries_.pop_back();
        }
        entries_.insert(entries_.begin(), Entry{index, index->revision(), std::string(text), view,
                                                std::move(run), std::move(shown)});
        return again;
    }

    // Whether a run of the view is kept, over these rows or others.
    bool known(std::string_view text, std::size_t view) {
        std::lock_guard lock(mutex_);
        return std::any_of(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.view == view && e.text == text; });
    }

    // Keeps a copy of the result object beside the kept run of the view over the rows.
    void show(const std::shared_ptr<const Index>& index, std::string_view text, std::size_t view,
              const json& shown) {
        std::lock_guard lock(mutex_);
        if (Entry* e = entry(index, text, view)) e->shown = shown;
    }

  private:
    static constexpr std::size_t kEntries = 4;
    struct Entry {
        std::weak_ptr<const Index> index;
        std::uint64_t revision = 0;
        std::string text;
        std::size_t view = 0;
        std::shared_ptr<const Results> run;
        std::optional<json> shown;
    };

    // The entry of the view over the rows, moved to the front; none when there is none.
    Entry* entry(const std::shared_ptr<const Index>& index, std::string_view text, std::size_t view) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            // The same object: an index made later never shares the control block a weak pointer holds.
            const bool same_rows = !it->index.owner_before(index) && !index.owner_before(it->index) &&
                                   it->revision == index->revision();
            if (same_rows && it->view == view && it->text == text) {
                std::rotate(entries_.begin(), it, it + 1);
                return &entries_.front();
            }
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;  // the latest first
};

Kept& kept() {
    static Kept store;
    return store;
}

// Works the value out; gives it with whether it may be kept: not when it read the clock (now(), today(), a
// date shown relative to now), nor for a base that may call random(), which draws from the clock without
// saying so.
template <class F>
auto timeless(std::string_view text, F&& make) {
    auto [value, seen] = ostrel_core::clock::seen(std::forward<F>(make));
    const bool keep =
        seen.level == ostrel_core::clock::Reads::None && text.find("random") == std::string_view::npos;
    return std::pair{std::move(value), keep};
}

// The rows a script may read: the vault's, but for those of notes and files whose real place lies outside
// the vault or under one of its dot folders, looked at now (a note replaced by such a link meanwhile
// included), and those the scan listed behind a link out. Without such a row, the vault's own index, so that
// kept runs still count.
std::shared_ptr<const Index> readable_rows(const ostrel_core::vault::Vault& vault) {
    using ostrel_core::vault::Away;
    auto index = vault.base_index();
    const ostrel_core::vault::Within within(vault);
    ostrel_core::vault::Listed listed(vault);
    std::vector<std::size_t> away;
    for (std::size_t i = 0; i < index->rows.size(); ++i) {
        const ostrel_core::paths::Path& key = index->rows[i].key;
        std::optional<Away> why;
        if (!listed(key)) {
            // Listed behind a link out, or in a folder that leads out now: not even its name.
            why = Away::Outside;
        } else if (const auto* note = vault.note(key)) {
            if (auto seen = within.note(*note); !seen) why = seen.error();
        } else if (auto found = within.find(key); !found) {
            why = found.error();
        }
        if (why && *why != Away::Unreadable) away.push_back(i);
    }
    if (away.empty()) return index;
    std::vector<ostrel_core::bases::expr::Row> rows;
    rows.reserve(index->rows.size() - away.size());
    auto next = away.begin();
    for (std::size_t i = 0; i < index->rows.size(); ++i) {
        if (next != away.end() && *next == i) {
            ++next;
            continue;
        }
        rows.push_back(index->rows[i]);
    }
    return std::make_shared<const Index>(std::move(rows));
}

// The run of the view over the index, kept or made (and kept).
std::shared_ptr<const Results> view_run(const std::shared_ptr<const Index>& index, std::string_view text,
                                        const Base& base, std::size_t view) {
    if (auto found = kept().find(index, text, view)) return std::move(found->run);
    auto [made, keep] =
        timeless(text, [&] { return ostrel_core::bases::run(base, view, *index, std::nullopt, ""); });
    auto run = std::make_shared<const Results>(std::move(made));
    if (keep) kept().keep(index, text, view, run, std::nullopt);
    return run;
}

// The result object of the view over the vault's rows, from what is kept where it can.
json view_results(const Vault& vault, std::string_view text, const Base& base, std::size_t view) {
    const auto index = readable_rows(vault);
    if (auto found = kept().find(index, text, view)) {
        if (found->shown) return std::move(*found->shown);
        // Asked for again over the same rows: the object is kept for the calls after this one.
        auto [shown, keep] = timeless(text, [&] { return results(*index, base, view, *found->run); });
        if (keep) kept().show(index, text, view, shown);
        return std::move(shown);
    }
    auto [made, keep] = timeless(text, [&] {
        auto run =
            std::make_shared<const Results>(ostrel_core::bases::run(base, view, *index, std::nullopt, ""));
        json shown = results(*index, base, view, *run);
        return std::pair{std::move(run), std::move(shown)};
    });
    auto& [run, shown] = made;
    if (keep) {
        const bool again = kept().known(text, view);
        kept().keep(index, text, view, std::move(run), again ? std::nullopt : std::optional<json>(shown));
    }
    return std::move(shown);
}

// The base the call's "path" names, the text it was read from, and the view its "view" chooses.
struct Chosen {
    Base base;
    std::string text;
    std::size_t view = 0;
};

Result<Chosen> base_and_view(Lent& lent, const Args& args, std::string_view call) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto text = base_text(lent, *path);
    if (!text) return std::unexpected(text.error());
    auto base = readable(Base::parse(*text));
    if (!base) return std::unexpected(base.error());
    auto view = view_arg(base->views, args, call);
    if (!view) return std::unexpected(view.error());
    return Chosen{std::move(*base), std::move(*text), *view};
}

Result<json> call_base(Lent& lent, const Args& args) {
    auto chosen = base_and_view(lent, args, "base");
    if (!chosen) return std::unexpected(chosen.error());
    return view_results(lent.core.vault, chosen->text, chosen->base, chosen->view);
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
    return view_results(lent.core.vault, *text, *base, *view);
}

template <bool Markdown>
Result<json> call_table(Lent& lent, const Args& args) {
    auto chosen = base_and_view(lent, args, Markdown ? "base_markdown" : "base_csv");
    if (!chosen) return std::unexpected(chosen.error());
    const auto index = readable_rows(lent.core.vault);
    const auto run = view_run(index, chosen->text, chosen->base, chosen->view);
    if constexpr (Markdown) {
        return json(ostrel_core::bases::table::markdown_table(chosen->base, *run, *index));
    } else {
        return json(ostrel_core::bases::table::csv(chosen->base, *run, *index));
    }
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

std::optional<Result<json>> serve(Lent& lent, run::Call& call) {
    if (auto served = serve_named(base_calls, lent, call)) return served;
    return serve_edit(lent, call);
}

Result<std::string> base_text(Lent& lent, const Path& path) {
    if (auto ok = of_kind(lent.core.vault, path, "base"); !ok) return std::unexpected(ok.error());
    return doc_text(lent, path);
}

Result<Base> load(Lent& lent, const Path& path) {
    auto text = base_text(lent, path);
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
    const auto index = readable_rows(vault);
    return results(*index, base, view, ostrel_core::bases::run(base, view, *index, std::nullopt, ""));
}

json results(const Index& index, const Base& base, std::size_t view, const Results& run) {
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
                obj.emplace_hint(obj.end(), key, row_path(index, row.row));
            } else if (source < row.cells.size()) {
                obj.emplace_hint(obj.end(), key, cell(index, row.cells[source]));
            } else {
                // A row with fewer cells than columns: the value of an earlier column of the same id.
                for (std::size_t i = std::min(row.cells.size(), run.columns.size()); i-- > 0;) {
                    if (run.columns[i] == key) {
                        obj.emplace_hint(obj.end(), key, cell(index, row.cells[i]));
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

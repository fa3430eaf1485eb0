#include "ostrel_tui/side/tree.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/folder.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::side {

namespace tree_steps {

using A = pick::Act::Kind;
using Folders = std::map<Path, ostrel_core::note::Folder>;

void rows_of(const Folders& tree, const std::set<Path>& closed, const Path& folder, std::size_t depth,
             std::vector<Row>& out) {
    const auto it = tree.find(folder);
    if (it == tree.end()) return;
    for (const Path& sub : it->second.subfolders) {
        const bool shut = closed.contains(sub);
        out.push_back(
            Row{sub, ostrel_core::text::lossy(sub.file_name()), "", depth, shut ? Row::Closed : Row::Opened});
        if (!shut) rows_of(tree, closed, sub, depth + 1, out);
    }
    for (const ostrel_core::note::TreeFile& f : it->second.files) {
        out.push_back(Row{f.path, ostrel_core::text::lossy(f.name), f.kind, depth, Row::File});
    }
}

std::size_t index_of(const std::vector<Row>& rows, const std::optional<Path>& path) {
    if (!path) return 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].path == *path) return i;
    }
    return 0;
}

// `top` moved only as far as needed for row `n` to show among `page` rows.
std::size_t follow(std::size_t top, std::size_t n, std::size_t page) {
    if (n < top) return n;
    if (n >= top + page) return n - page + 1;
    return top;
}

}  // namespace tree_steps

std::vector<Row> tree_rows(const App& app) {
    std::vector<Row> out;
    if (app.core.vault.folder() == nullptr) return out;
    const auto tree = app.core.vault.tree();
    if (tree) tree_steps::rows_of(*tree, app.core.workspace.collapsed, Path(), 0, out);
    return out;
}

void tree_act(App& app, const pick::Act& act) {
    using tree_steps::A;
    std::vector<Row> rows = tree_rows(app);
    if (rows.empty()) return;
    std::set<Path>& closed = app.core.workspace.collapsed;
    const std::size_t page = left_page(app, false);
    std::size_t sel = tree_steps::index_of(rows, app.tree_sel);
    const Row row = rows[sel];
    bool open_file = false;
    if (!list_move(sel, rows.size(), act, page)) {
        switch (act.kind) {
            case A::Left:
                if (row.kind == Row::Opened) {
                    closed.insert(row.path);
                } else if (row.path.has_parent()) {
                    const Path up = row.path.parent();
                    for (std::size_t i = 0; i < rows.size(); ++i) {
                        if (rows[i].path == up) sel = i;
                    }
                }
                break;
            case A::Right:
                if (row.kind == Row::Closed) {
                    closed.erase(row.path);
                } else if (row.kind == Row::Opened) {
                    sel = std::min(sel + 1, rows.size() - 1);
                } else {
                    open_file = true;
                }
                break;
            case A::Open:
            case A::OpenNewTab:
                if (row.kind == Row::Closed) {
                    closed.erase(row.path);
                } else if (row.kind == Row::Opened) {
                    closed.insert(row.path);
                } else {
                    open_file = true;
                }
                break;
            default:
                break;
        }
    }
    if (open_file) {
        using Cmd = ostrel_core::command::Command;
        app.take_in(app.core.run(Cmd{Cmd::Open{row.path, act.kind == A::OpenNewTab}}, app.docs));
        if (!app.msg || !app.msg->lasting) app.focus = Focus::Main;
    }
    rows = tree_rows(app);
    if (rows.empty()) {
        app.tree_sel.reset();
        return;
    }
    sel = std::min(sel, rows.size() - 1);
    app.tree_sel = rows[sel].path;
    app.tree_top = tree_steps::follow(app.tree_top, sel, page);
}

void select_tree_row(App& app, std::size_t at) {
    const std::vector<Row> rows = tree_rows(app);
    if (rows.empty()) return;
    const std::size_t sel = std::min(at, rows.size() - 1);
    app.tree_sel = rows[sel].path;
    app.tree_top = tree_steps::follow(app.tree_top, sel, left_page(app, false));
}

void collapse_all(App& app) {
    std::set<Path>& closed = app.core.workspace.collapsed;
    if (!closed.empty()) {
        closed.clear();
    } else {
        closed.insert(app.core.vault.folders.begin(), app.core.vault.folders.end());
    }
    if (!app.tree_sel) return;
    const std::vector<Row> rows = tree_rows(app);
    if (std::ranges::any_of(rows, [&](const Row& r) { return r.path == *app.tree_sel; })) return;
    const std::vector<std::string_view> parts = app.tree_sel->components();
    if (!parts.empty()) app.tree_sel = Path(parts.front());
}

void reveal(App& app) {
    const std::optional<Path> file = app.core.workspace.current_file();
    if (!file) {
        app.note(ostrel_core::i18n::tr("No file is shown."));
        return;
    }
    std::set<Path>& closed = app.core.workspace.collapsed;
    for (Path up = *file; up.has_parent();) {
        up = up.parent();
        closed.erase(up);
    }
    app.left_shown = true;
    app.left_view = LeftView::Files;
    app.focus = Focus::Left;
    app.tree_sel = *file;
    const std::vector<Row> rows = tree_rows(app);
    const std::size_t n = tree_steps::index_of(rows, file);
    app.tree_top = tree_steps::follow(app.tree_top, n, left_page(app, false));
}

}  // namespace ostrel_tui::side

/*
 * Flattens the vault's folder map into the rows that the set of collapsed folders leaves visible,
 * and applies acts to that list. A TreeShape counts the rows under each open folder first, then
 * uses the counts to cut out a stretch of rows or to place one path without building the others.
 * The functions that change the App edit its collapsed set, selection and scroll top; row indices
 * and counts hold only for the collapsed set they were made from.
 */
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
#include "ostrel_tui/app/command.hpp"

namespace ostrel_tui::side {

namespace tree_steps {

using A = pick::Act::Kind;

// No path, or one without a visible row, gives 0, so a caller must rule out an empty list before
// indexing with it.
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
    // With top 5 and page 10, row 17 gives 8: rows 8 to 17 show, the wanted one last.
    if (n >= top + page) return n - page + 1;
    return top;
}

}  // namespace tree_steps

TreeShape::TreeShape(const App& app) {
    if (app.core.vault.folder() == nullptr) return;
    tree_ = app.core.vault.tree();
    if (!tree_) return;
    // Points at the live set, not a copy, while the counts are taken once: build a new shape after
    // a folder is opened or closed.
    closed_ = &app.core.workspace.collapsed;
    if (const auto root = tree_->find(Path()); root != tree_->end()) size_ = shown(root->second);
}

// A folder's own row is counted by its parent: 2 files, a closed subfolder and an open one with 3
// files give 2 + 1 + 1 + 3 = 7. Closed subfolders are not entered and get no entry in counts_.
std::size_t TreeShape::shown(const ostrel_core::note::Folder& folder) {
    std::size_t n = folder.files.size();
    for (const Path& sub : folder.subfolders) {
        ++n;
        if (closed_->contains(sub)) continue;
        if (const auto it = tree_->find(sub); it != tree_->end()) n += shown(it->second);
    }
    counts_[&folder] = n;
    return n;
}

// The whole recursion shares skip (rows still to pass) and left (rows still to give). For 2 rows
// from row 2, with open folder A of 3 files before closed folder B: A's row takes skip to 1, A's
// first file to 0, its other two files are given, and left at 0 stops the loop at B.
void TreeShape::take(const Path& folder, std::size_t depth, std::size_t& skip, std::size_t& left,
                     std::vector<Row>& out) const {
    const auto it = tree_->find(folder);
    if (it == tree_->end()) return;
    for (const Path& sub : it->second.subfolders) {
        if (left == 0) return;
        const bool shut = closed_->contains(sub);
        if (skip > 0) {
            --skip;
        } else {
            out.push_back(Row{sub, ostrel_core::text::lossy(sub.file_name()), "", depth,
                              shut ? Row::Closed : Row::Opened});
            --left;
        }
        if (shut) continue;
        const auto inner = tree_->find(sub);
        if (inner == tree_->end()) continue;
        const std::size_t n = counts_.at(&inner->second);
        // A folder wholly before the stretch is passed by its count without being entered. The
        // check for a closed folder must stay ahead of the lookup, as at() throws for one not
        // counted.
        if (skip >= n) {
            skip -= n;
        } else {
            take(sub, depth + 1, skip, left, out);
        }
    }
    const auto& files = it->second.files;
    if (skip >= files.size()) {
        skip -= files.size();
        return;
    }
    for (std::size_t i = skip; i < files.size() && left > 0; ++i, --left) {
        const ostrel_core::note::TreeFile& f = files[i];
        out.push_back(Row{f.path, ostrel_core::text::lossy(f.name), f.kind, depth, Row::File});
    }
    skip = 0;
}

std::vector<Row> TreeShape::rows(std::size_t from, std::size_t count) const {
    std::vector<Row> out;
    // Also keeps size_ - from below from wrapping around, and take from using a null tree_, since
    // size_ is then 0.
    if (from >= size_ || count == 0) return out;
    out.reserve(std::min(count, size_ - from));
    take(Path(), 0, from, count, out);
    return out;
}

// Goes down one component at a time, adding the rows of the siblings passed on each level. With
// open A holding 3 files before open B, B's row is 1 + 3 = 4, and its first entry is 5.
std::optional<std::size_t> TreeShape::index_of(const Path& path) const {
    if (!tree_) return std::nullopt;
    // The parts must be views into the path's own bytes, as the loop subtracts pointers to cut
    // prefixes: in a/b/c, b starts at 2 with length 1, giving the first 3 bytes, a/b.
    const std::vector<std::string_view> parts = path.components();
    std::size_t at = 0;
    Path folder;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const auto it = tree_->find(folder);
        if (it == tree_->end()) return std::nullopt;
        // The entry at this depth: the path's bytes up to the end of its k-th component.
        const Path entry(std::string_view(path.bytes())
                             .substr(0, static_cast<std::size_t>(parts[k].data() + parts[k].size() -
                                                                 path.bytes().data())));
        const bool last = k + 1 == parts.size();
        bool found = false;
        for (const Path& sub : it->second.subfolders) {
            if (sub == entry) {
                if (last) return at;
                if (closed_->contains(sub)) return std::nullopt;
                ++at;
                folder = sub;
                found = true;
                break;
            }
            ++at;
            if (closed_->contains(sub)) continue;
            if (const auto inner = tree_->find(sub); inner != tree_->end()) at += counts_.at(&inner->second);
        }
        if (found) continue;
        if (!last) return std::nullopt;
        for (const ostrel_core::note::TreeFile& f : it->second.files) {
            if (f.path == entry) return at;
            ++at;
        }
        return std::nullopt;
    }
    // Reached only by a path without components: the root has no row of its own.
    return std::nullopt;
}

std::vector<Row> tree_rows(const App& app) {
    const TreeShape shape(app);
    return shape.rows(0, shape.size());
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
        // The file opened takes the focus to the main pane, even one shown already; one not opened leaves
        // it here.
        if (app::run_showing(app, Cmd{Cmd::Open{row.path, act.kind == A::OpenNewTab}}))
            app.focus = app::Focus::Main;
    }
    // Closing or opening the folder at sel changes only the rows after it, so sel still names the
    // same entry in the new list.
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
    // A top-level entry shows whatever is closed, so a selection of a/b/c.md falls back to a.
    if (!parts.empty()) app.tree_sel = Path(parts.front());
}

void reveal(App& app) {
    const std::optional<Path> file = app.core.workspace.current_file();
    if (!file) {
        app.note(ostrel_core::i18n::tr("No file is shown."));
        return;
    }
    std::set<Path>& closed = app.core.workspace.collapsed;
    // The file has a row only when each folder above it is open: for a/b/c.md, a/b and a leave the
    // set before the rows are built.
    for (Path up = *file; up.has_parent();) {
        up = up.parent();
        closed.erase(up);
    }
    app.left_shown = true;
    app.left_view = LeftView::Files;
    app.focus = Focus::Left;
    app.tree_sel = *file;
    const std::vector<Row> rows = tree_rows(app);
    // A file missing from the tree gives 0, which scrolls to the top while the selection keeps its
    // path.
    const std::size_t n = tree_steps::index_of(rows, file);
    app.tree_top = tree_steps::follow(app.tree_top, n, left_page(app, false));
}

}  // namespace ostrel_tui::side

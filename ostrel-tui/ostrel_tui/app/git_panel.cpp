/*
 * Turns the git service's state into what the right sidebar and the changes tabs show, and turns
 * picks and ticks into commands. The views are rebuilt from the core on each call, so drawing,
 * counting entries and picking start from the same state and settle an outdated selection by the
 * same cap. Work for the service goes out through run_command; the tick compares a hash kept in
 * the app to avoid sending an unchanged list of diffs again.
 */
#include "ostrel_tui/app/git_panel.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_core/git/summary.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/git/diff_lines.hpp"
#include "ostrel_tui/git/diff_page.hpp"

namespace ostrel_tui::app {

namespace git_panel_cpp {

namespace g = ostrel_core::git;
using ostrel_core::command::Command;
using ostrel_core::i18n::tr;
using ostrel_core::workspace::Tab;

const g::State& state_of(const ostrel_core::app::Core& core) {
    // Without a git service the views show a repository being read.
    static const g::State reading{g::State::Reading{}};
    return core.git ? core.git->state() : reading;
}

// What the panel says of the repository: that no vault is open, where none is (no repository is ever read
// then), else the state's summary.
std::vector<g::StatusLine> summary_of(const ostrel_core::app::Core& core) {
    if (!core.vault.root) return {{g::Tone::Info, std::string(tr("No vault is open."))}};
    return g::summary(state_of(core));
}

// Appends text as rows of one tone. The largest size_t means one unwrapped row, which callers use
// when they need entries and not a layout; a width of 0 is raised to 1 so that wrapping has a
// column to work with.
void add(std::vector<g::StatusLine>& out, g::Tone tone, std::string_view text, std::size_t width) {
    if (width == std::numeric_limits<std::size_t>::max()) {
        out.emplace_back(tone, std::string(text));
        return;
    }
    for (std::string& row : draw::wrap_words(text, std::max<std::size_t>(width, 1)))
        out.emplace_back(tone, std::move(row));
}

}  // namespace git_panel_cpp

// Builds the content in stages and returns early when there is no repository or no file, leaving
// the file, its kind and the commits unset. Past those checks the file's name heads the lines,
// followed by messages about its log.
git::History git_history(const App& app, std::size_t width) {
    using namespace git_panel_cpp;
    git::History h;
    const g::State& state = state_of(app.core);
    const g::Repo* repo = state.repo();
    if (repo == nullptr) {
        for (const auto& [tone, text] : summary_of(app.core)) add(h.lines, tone, text, width);
        return h;
    }
    const std::optional<Path> file = app.core.git_file();
    if (!file) {
        add(h.lines, g::Tone::Info, tr("No file is shown."), width);
        return h;
    }
    add(h.lines, g::Tone::Title, ostrel_core::i18n::visible(file->file_name()), width);
    const g::Log* log = app.core.git_log();
    // After a switch from one file to another the log may still be the former file's; it is then
    // treated as not read yet, so no commits appear under the wrong name.
    if (log != nullptr && log->path == *file) {
        // Problems of other kinds add no line here, yet they still keep the "not committed yet"
        // line below from appearing, since an empty log then proves nothing.
        if (log->problem && std::holds_alternative<g::Problem::Message>(log->problem->kind))
            add(h.lines, g::Tone::Warn, log->problem->text(), width);
        if (log->commits.empty()) {
            if (log->reading) {
                add(h.lines, g::Tone::Info, tr("Reading the history…"), width);
            } else if (!log->problem) {
                add(h.lines, g::Tone::Info, tr("This file is not committed yet."), width);
            }
        } else {
            h.commits = log->commits;
            // 1 while a reading runs, 2 when older commits can still be asked for, 0 when neither
            // holds. A running reading wins over a known remainder.
            h.more = log->reading ? 1 : log->more ? 2 : 0;
        }
    } else {
        add(h.lines, g::Tone::Info, tr("Reading the history…"), width);
    }
    h.kind = repo->changes.kind(*file);
    h.file = *file;
    return h;
}

bool git_agent_can_help(const App& app) {
    // A help value of 0 stands for a ready agent; any other ends the check before the conflicts
    // are looked at. Hidden files and those outside do not count.
    if (app.core.git_help() != 0) return false;
    const std::optional<ostrel_core::git::Conflicts> conflicts = app.core.git_conflicts();
    return conflicts && !conflicts->agent_files.empty();
}

// Works in three steps: collect unwrapped lines, wrap them to the width, then place the window
// over the lines and the change rows together. A running operation takes the place of the key
// hints, so these appear when the service is idle.
git::GitLines git_lines(const App& app, std::size_t selected, std::size_t width, std::size_t height) {
    using namespace git_panel_cpp;
    using ostrel_core::i18n::fill;
    const g::State& state = state_of(app.core);
    std::vector<g::StatusLine> raw = summary_of(app.core);
    const std::uint8_t doing = app.core.git_doing();
    const g::Repo* repo = state.repo();
    if (doing == g::op::fetch || doing == g::op::push || doing == g::op::pull) {
        // No progress during a fetch, push or pull is shown as the merging stage.
        if (const std::optional<g::Progress> p = app.core.git_progress()) {
            const std::string told = p->told(doing);
            // A push whose pack is leaving is told that a cancel comes too late: X is not offered again.
            raw.emplace_back(g::Tone::Info, p->cancelling && p->sending
                                                ? told
                                                : told + " · " + std::string(tr("X: cancel")));
        } else {
            raw.emplace_back(g::Tone::Info, tr("Merging…"));
        }
    } else if (doing == g::op::commit) {
        raw.emplace_back(g::Tone::Info, tr("Committing…"));
    } else if (std::holds_alternative<g::State::NoRepo>(state.kind)) {
        raw.emplace_back(g::Tone::Info, tr("Enter: make this folder a git repository"));
    } else if (repo != nullptr) {
        if (!repo->remote) {
            raw.emplace_back(g::Tone::Info, std::string(tr("No remote is set.")) + " (" +
                                                std::string(tr("Git: Set remote…")) + ")");
        } else {
            // Behind and ahead of the upstream; a branch that follows none is neither.
            const g::Upstream none;
            // The empty upstream is a named local so that the reference has something to bind to
            // when the branch follows none.
            const g::Upstream& up = repo->upstream ? *repo->upstream : none;
            raw.emplace_back(g::Tone::Info, fill(tr("f: fetch · p: pull ↓{} · P: push ↑{}"),
                                                 {std::to_string(up.behind), std::to_string(up.ahead)}));
            // The rejection is read from the last report, so it stays in view until a report of
            // something else replaces it.
            if (const g::Report* report = app.core.git_outcome(); report && report->op == g::op::push) {
                const auto* outcome = std::get_if<g::Outcome>(&report->result);
                if (outcome && outcome->kind == g::Outcome::PushRejected && outcome->told())
                    raw.emplace_back(g::Tone::Warn, *outcome->told());
            }
            for (const std::string_view hint : repo->remote_hints())
                raw.emplace_back(g::Tone::Info, tr(hint));
        }
        // A merge hides the plain commit hint even when there are changed files, because c
        // concludes the merge then.
        if (repo->merging) {
            raw.emplace_back(g::Tone::Info, tr("r: mark resolved · A: abort merge · c: conclude"));
            if (git_agent_can_help(app))
                raw.emplace_back(g::Tone::Info, tr("a: ask the agent to help with the conflicts"));
        } else if (!repo->changes.entries.empty()) {
            raw.emplace_back(g::Tone::Info, tr("c: commit"));
            const g::Suggestion* suggestion = app.core.git_suggestion();
            if (suggestion != nullptr && suggestion->making) {
                // A suggestion in the making comes first, then one that still equals the commit
                // text; once the user edits that text, the suggestion line goes. The hint about
                // the agent needs an empty text and the setting switched on.
                raw.emplace_back(g::Tone::Info, tr("Suggesting a commit message…"));
            } else if (!app.commit_text.empty() && app.commit_text == app.suggested) {
                raw.emplace_back(g::Tone::Info, std::string(tr("Suggested:")) + " " + app.commit_text);
            } else if (suggestion != nullptr && suggestion->no_agent && app.commit_text.empty() &&
                       app.core.settings.git_suggest) {
                raw.emplace_back(g::Tone::Info,
                                 tr("Commit messages are suggested once the agent is set up."));
            }
        }
    }
    git::GitLines out;
    // Text is made visible before it is wrapped, so that the width is measured on what is really
    // drawn.
    for (const auto& [tone, text] : raw) add(out.lines, tone, ostrel_core::i18n::visible(text), width);
    std::size_t sel_row = 0, change_rows = 0;
    if (repo != nullptr && !repo->changes.entries.empty()) {
        // The blank row parts the lines from the changes and must be added before sel_row is
        // taken, as it shifts the change rows down by one.
        out.lines.emplace_back(g::Tone::Info, std::string());
        change_rows = git::change_row_count(repo->changes);
        // The selection counts entries while the window counts rows, so row_of translates. The
        // list is not empty here, so size() - 1 cannot wrap round.
        sel_row = out.lines.size() +
                  git::row_of(repo->changes, std::min(selected, repo->changes.entries.size() - 1));
    }
    out.total = out.lines.size() + change_rows;
    // Keeps one row below the selection in view, without scrolling past the end. With height 10,
    // sel_row 14 and total 30 this is min(6, 20) = 6, showing rows 6 to 15; with sel_row 29 it is
    // min(21, 20) = 20, showing rows 20 to 29.
    out.first = std::min(sel_row + 2 > height ? sel_row + 2 - height : 0,
                         out.total > height ? out.total - height : 0);
    return out;
}

std::size_t git_entries(const App& app) {
    if (app.right_view == RightView::History)
        return git_history(app, std::numeric_limits<std::size_t>::max()).entries();
    const ostrel_core::git::Changes* changes = app.core.git_changes();
    return changes ? changes->entries.size() : 0;
}

// A pick of more history opens no tab; the others become a changes tab shown by command.
void take_pick(App& app, const git::Pick& pick, bool new_tab) {
    using namespace git_panel_cpp;
    if (pick.kind == git::Pick::More) {
        app::run_command(app, Command{Command::GitMore{}});
        return;
    }
    Tab tab;
    tab.kind = Tab::Changes;
    tab.path = pick.path;
    // For a pick outside a commit the revision stays unset, which later keeps its diff apart from
    // that of a commit.
    if (pick.kind == git::Pick::InCommit) tab.rev = pick.commit;
    app::run_command(app, Command{Command::Show{tab, new_tab}});
}

void git_pick(App& app, bool new_tab) {
    using namespace git_panel_cpp;
    if (app.right_view == RightView::History) {
        const git::History h = git_history(app, std::numeric_limits<std::size_t>::max());
        // A selection that leads to no entry gives no pick, and nothing happens.
        if (std::optional<git::Pick> pick = h.go(app.right_sel)) take_pick(app, *pick, new_tab);
        return;
    }
    if (!app.core.git) return;
    const g::State& state = app.core.git->state();
    if (std::holds_alternative<g::State::NoRepo>(state.kind)) {
        app::run_command(app, Command{Command::GitInit{}});
        return;
    }
    const g::Repo* repo = state.repo();
    if (repo == nullptr || repo->changes.entries.empty()) return;
    // The path is copied out before any command runs, since repo points into the service's state,
    // which a command may change. The selection can lag behind a shrunken list: 7 with three files
    // left picks index 2.
    const Path path =
        git::change_at(repo->changes, std::min(app.right_sel, repo->changes.entries.size() - 1))->path;
    take_pick(app, git::open_change(path), new_tab);
}

std::optional<Path> git_selected(const App& app) {
    if (app.right_view != RightView::Git) return std::nullopt;
    const ostrel_core::git::Changes* changes = app.core.git_changes();
    if (changes == nullptr || changes->entries.empty()) return std::nullopt;
    // Uses the same cap and display order as git_pick, so both name the same file for one
    // selection.
    return git::change_at(*changes, std::min(app.right_sel, changes->entries.size() - 1))->path;
}

void draw_git(App& app, draw::Frame& frame, termkit::Rect area, bool focused) {
    const bool colours = app.theme.colours;
    if (app.right_view == RightView::History) {
        git::draw_history(frame, git_history(app, area.width), app.right_sel, colours, focused, area);
        return;
    }
    // The area's size goes into the lines because the first visible row depends on both wrapping
    // and height.
    const git::GitLines lines = git_lines(app, app.right_sel, area.width, area.height);
    git::draw_changes(frame, lines, app.core.git_changes(), app.right_sel, colours, focused, area);
}

read::Page diff_page(const PageRequest& req) {
    using namespace git_panel_cpp;
    const g::State& state = state_of(req.core);
    git::DiffSource src;
    src.title = ostrel_core::workspace::tab_title(req.tab);
    src.repo = state.repo() != nullptr;
    // The summary fills the page in place of a diff, so it is gathered just when no repository is
    // read.
    if (!src.repo) src.summary = summary_of(req.core);
    src.diff = req.core.git_diff(req.tab.path, req.tab.rev);
    src.path = req.tab.path;
    src.commit = req.tab.rev;
    src.side_by_side = req.core.settings.diff_split;
    // Width, split setting and colours are fixed into the page here, so a change of one shows
    // after the page is built again.
    src.width = req.width;
    src.colours = req.theme.colours;
    return git::diff_page(src);
}

std::function<std::vector<termkit::Line>(std::size_t, std::size_t)> diff_rows(
    const App& app, std::shared_ptr<const read::Page> page) {
    // An empty function tells the caller that there are no rows to draw on demand.
    if (!page || !page->diff) return {};
    const bool colours = app.theme.colours;
    // The function shares ownership of the page but holds the core by reference, so it must not
    // outlive the app. Colours are those at the time it was made.
    return [&core = app.core, page = std::move(page), colours](std::size_t first, std::size_t end) {
        const git::DiffIndex& index = *page->diff;
        // The diff is looked up on each call and not captured, as the service may replace or drop
        // it between draws.
        const ostrel_core::git::Diff* diff = core.git_diff(index.path, index.commit);
        if (diff == nullptr || !diff->file) {
            // The diff went away since the page was built: its rows stay as built until the page is.
            std::vector<termkit::Line> rows;
            for (std::size_t r = first; r < end && r < page->rows.size(); ++r) rows.push_back(page->rows[r]);
            return rows;
        }
        return git::diff_lines(index, *diff->file, colours, page->rows, first, end);
    };
}

std::uint64_t git_rev(const App& app) {
    return app.core.git ? app.core.git->rev() : 0;
}

// Sends up to three requests, each behind its own check, so a tick with nothing due or changed
// runs no command.
void git_tick(App& app) {
    using namespace git_panel_cpp;
    auto& core = app.core;
    const auto& ws = core.workspace;
    // The index is checked first, as there may be no current tab; during a recovery no diff is
    // asked for.
    if (ws.current < ws.tabs.size() && !app.recovery) {
        const Tab& tab = ws.tabs[ws.current].tab;
        if (tab.kind == Tab::Changes && core.git_diff_due(tab.path, tab.rev))
            app::run_command(app, Command{Command::GitCompare{tab.path, tab.rev}});
    }
    std::vector<Tab> shown;
    // The hash stands for the ordered list of changes tabs, so opening, closing or reordering them
    // alters it.
    std::uint64_t hash = 1469598103934665603ull;
    // No changes tab at all hashes as 0, the App's value before the first tick.
    for (const auto& t : ws.tabs) {
        if (t.tab.kind != Tab::Changes) continue;
        shown.push_back(t.tab);
        // The flag byte tells a tab without a revision from one whose revision is an empty text.
        for (const std::string& part :
             {t.tab.path.bytes(), std::string(1, t.tab.rev ? '1' : '0'), t.tab.rev.value_or("")}) {
            for (unsigned char ch : part) hash = (hash ^ ch) * 1099511628211ull;
            // A closing byte after each part keeps the borders: without it "ab" then "c" would
            // hash as "a" then "bc".
            hash = (hash ^ 0xFF) * 1099511628211ull;
        }
    }
    if (shown.empty()) hash = 0;
    // Closing the last changes tab turns a stored hash into 0, so an empty list is sent once and
    // the service learns that no diff needs keeping.
    if (hash != app.diff_tabs_hash) {
        app.diff_tabs_hash = hash;
        app::run_command(app, Command{Command::GitKeepDiffs{std::move(shown)}});
    }
    if (app.right_shown && app.right_view == RightView::History) {
        const std::optional<draw::Panes> panes = app.panes();
        // The sidebar can be switched on and still get no room in the layout; its history is not
        // read then.
        if (panes && panes->right && !panes->right->is_empty()) {
            if (const std::optional<Path> file = core.git_file(); file && core.git_log_due(*file))
                app::run_command(app, Command{Command::GitFollow{*file}});
        }
    }
}

}  // namespace ostrel_tui::app

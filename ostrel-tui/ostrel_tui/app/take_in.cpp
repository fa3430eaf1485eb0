// Taking in the effects of a core call: the message line, wake-up requests, the git service's notices,
// moved files in every per-tab and per-path state, the state of tabs that are gone, stale caches, and the
// selections clamped at the end.
#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/md/section.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/script/script.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/base_tab.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/app/page_view.hpp"

namespace ostrel_tui::app {

namespace {

using ostrel_core::workspace::Tab;

}  // namespace

// The texts come out in the order they first appear; effects that are neither Failed nor Notice
// add nothing.
std::vector<std::string> told(const Effects& effects) {
    std::vector<std::string> out;
    // A step tried twice (the shutdown's saves) may say the same words twice: they are told once.
    const auto tell = [&out](const std::string& text) {
        if (std::ranges::find(out, text) == out.end()) out.push_back(text);
    };
    for (const Effect& e : effects) {
        if (const auto* f = e.as<ostrel_core::effects::Failed>()) tell(f->text);
        if (const auto* n = e.as<ostrel_core::effects::Notice>()) tell(n->text);
    }
    return out;
}

// Handles the effects in their order, then brings the state kept per tab and path in line with the
// core. The cleanup has to follow the loop: after_move first gives views and editors their files'
// new paths, and without that a renamed file would look like another file and lose its view and
// editor.
void App::take_in(Effects effects) {
    const Instant now = ostrel_core::clock::source().instant();
    // A copy from before the effects, by which the Opened case tells a message left over from the
    // vault before from one that an earlier effect of this same call put up.
    const std::optional<Msg> before = msg;
    for (Effect& e : effects) {
        if (const auto* w = e.as<ostrel_core::effects::Wake>()) {
            const Instant at = now + w->wait;
            // Only the earliest wake-up is kept: with one due in 5 s, a wait of 2 s replaces it
            // and a wait of 9 s changes nothing. The continue skips the dirty flag, so a wake-up
            // request alone asks for no new frame.
            wake_at = wake_at ? std::min(*wake_at, at) : at;
            continue;
        }
        // Every effect but a Wake asks for a new frame, also the kinds the switch passes over.
        dirty = true;
        switch (e.kind()) {
            case Effect::Failed: {
                auto& failed = *e.as<ostrel_core::effects::Failed>();
                // A failed save shows its message like other failures but is left out of this
                // count.
                if (!failed.saving) ++failures;
                show(Msg{std::move(failed.text), std::move(failed.path), std::nullopt, true, false});
                break;
            }
            case Effect::Succeeded:
                // Success on one file takes away only a message about that same file; a message
                // without a path, or about another file, stays.
                if (msg && msg->path && *msg->path == e.as<ostrel_core::effects::Succeeded>()->path)
                    msg.reset();
                break;
            case Effect::Notice:
                show(Msg{std::move(e.as<ostrel_core::effects::Notice>()->text), std::nullopt, std::nullopt,
                         true, true});
                break;
            case Effect::ClearNotice:
                if (msg && msg->removable) msg.reset();
                break;
            case Effect::DocReloaded:
                ++reloads;
                break;
            case Effect::FileChanged:
            case Effect::AllChanged:
                page_cache.reset();
                break;
            case Effect::Report: {
                auto& report = *e.as<ostrel_core::effects::Report>();
                git_notice = std::pair{std::move(report.title), std::move(report.body)};
                break;
            }
            case Effect::GitOutcome:
                conflicts_due = true;
                break;
            case Effect::Rescanned:
                after_rescan();
                break;
            case Effect::Moved: {
                const auto& moved = *e.as<ostrel_core::effects::Moved>();
                after_move(moved.from, moved.to);
                break;
            }
            case Effect::Edited:
                recovery.reset();
                break;
            case Effect::Opened:
                // What the vault left said ("saving is tried again") no longer holds; what the opening
                // itself said stays.
                if (vault_was_open && msg && msg == before) msg.reset();
                // Runs after the message check above, which needs vault_was_open as the previous
                // call left it; the flag is brought up to date only at the end of this method.
                after_vault_opened();
                break;
            case Effect::ShowLine: {
                const auto& shown = *e.as<ostrel_core::effects::ShowLine>();
                show_line(shown.path, shown.line);
                break;
            }
            default:
                break;
        }
    }
    // A tab that shows another file now starts it at its top: the view kept for the file before goes.
    std::erase_if(views, [&](const auto& entry) {
        const auto tab =
            std::ranges::find(core.workspace.tabs, entry.first, &ostrel_core::workspace::TabS::id);
        // A tab that is gone gives false here, so its view is not dropped at this point;
        // after_rescan removes the views of closed tabs.
        return tab != core.workspace.tabs.end() && !(tab->tab == entry.second.tab);
    });
    prune_editors();
    clamp_selections();
    settle_base(*this);
    vault_was_open = core.vault.folder() != nullptr;
}

void App::read_rest() {
    // With nothing left unread the caches stay, so calling this again costs no rebuilt page or
    // base.
    if (core.vault.unread.empty()) return;
    core.vault.read_rest();
    page_cache.reset();
    base_cache.reset();
    dirty = true;
}

// Drops what belongs to tabs no longer open and to notes no longer in the vault. Views and bases
// are keyed by tab id and folds by path, so each is checked against its own list.
void App::after_rescan() {
    std::set<std::uint64_t> open;
    for (const auto& t : core.workspace.tabs) open.insert(t.id);
    std::erase_if(views, [&](const auto& entry) { return !open.contains(entry.first); });
    std::erase_if(bases, [&](const auto& entry) { return !open.contains(entry.first); });
    std::erase_if(folds, [&](const auto& entry) { return core.vault.note(entry.first) == nullptr; });
    if (tree_sel) {
        const Path& p = *tree_sel;
        const ostrel_core::vault::Vault& v = core.vault;
        // The tree selection may stand on a note, another file or a folder, so all three are asked
        // before it is given up.
        const bool known = v.note(p) != nullptr || std::ranges::find(v.files, p) != v.files.end() ||
                           std::ranges::find(v.folders, p) != v.folders.end();
        if (!known) tree_sel.reset();
    }
}

// Carries a rename or move into the paths the App keeps beside the core. The helper gives a path
// only where the move touches the one passed in; without a result the old path stays.
void App::after_move(const Path& from, const Path& to) {
    auto move = [&](const Path& p) { return ostrel_core::paths::moved(p, from, to); };
    if (tree_sel) {
        if (std::optional<Path> n = move(*tree_sel)) tree_sel = std::move(*n);
    }
    for (auto& [id, view] : views) {
        // A view whose tab does not follow moves keeps its path as it was.
        if (!view.tab.follows_moves()) continue;
        if (std::optional<Path> n = move(view.tab.path)) view.tab.path = std::move(*n);
    }
    for (auto& [id, ed] : editors) {
        // prune_editors drops an editor whose path differs from its tab's, so this step is what
        // keeps the editor of a renamed note open.
        if (std::optional<Path> n = move(ed.path)) ed.path = std::move(*n);
    }
    // Here the path is the key itself, so the entries have to be put under new keys rather than
    // changed in place as in the loops around it.
    ostrel_core::paths::rekey(folds, move);
    for (auto& [id, base] : bases) {
        if (std::optional<Path> n = move(base.path)) base.path = std::move(*n);
    }
    if (find) {
        if (std::optional<Path> n = move(find->path)) find->path = std::move(*n);
    }
}

// Forgets what was tied to the vault before: a tab id or path kept from it could match something
// different in the new one.
void App::after_vault_opened() {
    views.clear();
    sign_in_host.reset();
    identity_name.reset();
    git_notice.reset();
    held_back.reset();
    prompt_behind.reset();
    conflicts_due = false;
    conflicts_text.reset();
    // Of the questions only these two are closed; an overlay of another kind is left up, apart
    // from the prompts handled further down.
    if (overlay && overlay->kind == Overlay::Kind::Question &&
        (overlay->question == Question::Problem || overlay->question == Question::Conflicts)) {
        overlay.reset();
    }
    commit_text.clear();
    suggested.clear();
    commit_edits_seen = commit_edits;
    // Prompts go with the old vault too, except one asked as Other.
    if (overlay && overlay->kind == Overlay::Kind::Prompt && overlay->ask != Ask::Other) overlay.reset();
    editors.clear();
    tree_sel.reset();
    page_cache.reset();
    bases.clear();
    folds.clear();
    find.reset();
    recovery.reset();
}

void App::show_line(const Path& path, std::uint64_t line) {
    const ostrel_core::note::Note* note = core.vault.note(path);
    const std::vector<std::string_view> lines =
        note ? ostrel_core::text::split_lines(note->text()) : std::vector<std::string_view>{};
    // The folds over the line are opened even when the note is not in front, so the line is
    // visible once its tab is shown; the checks below only limit the scrolling.
    if (auto it = folds.find(path); it != folds.end() && note) {
        ostrel_core::md::unfold_over(lines, it->second, static_cast<std::size_t>(line));
    }
    const auto& ws = core.workspace;
    // The current index can be out of range, as when no tab is open, so it is checked before it is
    // used.
    if (ws.current >= ws.tabs.size()) return;
    const ostrel_core::workspace::TabS& cur = ws.tabs[ws.current];
    if (cur.tab.kind != Tab::Note || !(cur.tab.path == path)) return;
    if (auto it = editors.find(cur.id); it != editors.end()) {
        it->second.go_to_line(static_cast<std::size_t>(line));
    }
    show_page_line(*this, line);
}

// An editor stays only while its tab exists, shows a note or a script, and still shows the
// editor's own file, and while that file is a note of the vault or an open script.
void App::prune_editors() {
    const ostrel_core::vault::Vault& v = core.vault;
    std::erase_if(editors, [&](const auto& entry) {
        const auto& [id, ed] = entry;
        auto tab = std::ranges::find(core.workspace.tabs, id, &ostrel_core::workspace::TabS::id);
        if (tab == core.workspace.tabs.end()) return true;
        const Tab& t = tab->tab;
        if ((t.kind != Tab::Note && t.kind != Tab::Script) || !(t.path == ed.path)) return true;
        // A file held because another program changed it keeps its editor: what is typed goes on into the
        // text held here, which the answer to the question keeps (Overwrite) or keeps as a snapshot (Reload).
        return v.note(ed.path) == nullptr && !docs.scripts.is_open(ed.path);
    });
}

void App::clamp_selections() {
    clamp_right(*this);
    const std::size_t marks = core.marks().size();
    // Keeps the index on an existing bookmark: with 3 bookmarks a selection of 5 becomes 2, and
    // without bookmarks it is 0, which also avoids taking 1 from an unsigned 0.
    mark_sel = marks == 0 ? 0 : std::min(mark_sel, marks - 1);
    clamp_search(*this);
}

}  // namespace ostrel_tui::app

// The App's periodic work and the deadline the loop waits for.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_tui/agent/lists.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/git_news.hpp"
#include "ostrel_tui/app/git_panel.hpp"
#include "ostrel_tui/app/script_runs.hpp"

namespace ostrel_tui::app {

std::vector<std::uint64_t> App::change_marks() const {
    const ostrel_core::vault::Vault& v = core.vault;
    // The agent's conversation and state move on its pumps (a streamed answer, a question, a listing).
    const ostrel_core::agent::Panel* panel = agent::agent(core);
    return {v.change_count, v.tree_generation,   v.snap_generation, reloads,
            docs.revision,  script_events(core), git_rev(*this),    panel ? panel->state().changes : 0};
}

void App::mind_typing(bool keys) {
    const auto& ws = core.workspace;
    const editor::Ed* ed = editor(*this);
    const std::optional<std::uint64_t> front =
        ws.current < ws.tabs.size() ? std::optional(ws.tabs[ws.current].id) : std::nullopt;
    // Left: another tab in front, its tab closed or showing another file, its editor left.
    if (ed == nullptr || typed_tab != front) typed_tab.reset();
    // The keys went to that editor: no box of the user's over it, the focus on it.
    if (keys && ed != nullptr && focus == Focus::Main && (!overlay || overlay->unasked)) typed_tab = front;
    std::optional<Path> now;
    if (typed_tab) now = ed->path;
    std::optional<Path>& typing = core.vault.typing;
    if (typing == now) return;
    const std::optional<Path> left = std::exchange(typing, now);
    if (left && core.vault.lost(*left)) take_in(core.settle({ostrel_core::effects::Effect::rescan()}, docs));
}

namespace tick_cpp {

using ostrel_core::workspace::TabS;

// What the main pane shows: its tab and the vault.
struct Front {
    TabS tab;
    std::optional<Path> vault;
};

std::optional<Front> front(const App& app) {
    const auto& ws = app.core.workspace;
    if (ws.current >= ws.tabs.size()) return std::nullopt;
    const Path* folder = app.core.vault.folder();
    return Front{ws.tabs[ws.current], folder ? std::optional<Path>(*folder) : std::nullopt};
}

// Whether the user types into a side list's search line now (no box of theirs over it).
bool search_typing(const App& app) {
    return app.focus == Focus::Left && app.left_view == LeftView::Search && app.searching &&
           (!app.overlay || app.overlay->unasked);
}

// The tab as it is after the moves among `effects` (its file renamed or moved, or a folder above it).
ostrel_core::workspace::Tab followed(ostrel_core::workspace::Tab tab, const Effects& effects) {
    if (!tab.follows_moves()) return tab;
    for (const Effect& e : effects) {
        const auto* m = e.as<ostrel_core::effects::Moved>();
        if (m == nullptr) continue;
        if (std::optional<Path> to = ostrel_core::paths::moved(tab.path, m->from, m->to))
            tab.path = std::move(*to);
    }
    return tab;
}

// After the core's own work (a script's or the agent's turn, with its `effects`): when it brought another
// tab or note in front of what the user types into (the note typed in, any editor open or a key a moment
// ago in the main pane, a side list's search line), the tab before goes back in front and what was shown
// goes into a tab behind it, so that the keys go on where they were typed. Otherwise the keys typed within a
// moment of its coming are dropped (`front_came`). A tab that followed its own file (renamed, moved, gone),
// a tab closed and another vault are no tab brought in front.
void keep_front(App& app, const std::optional<Front>& before, const Effects& effects, Instant now) {
    auto& ws = app.core.workspace;
    if (!before || ws.current >= ws.tabs.size()) return;
    const TabS& shown = ws.tabs[ws.current];
    // What the user's tab shows now, its file's moves followed.
    const ostrel_core::workspace::Tab mine = followed(before->tab.tab, effects);
    if (shown.id == before->tab.id && shown.tab == mine) return;
    const Path* folder = app.core.vault.folder();
    if ((folder ? std::optional<Path>(*folder) : std::nullopt) != before->vault) return;
    const auto& vault = app.core.vault;
    const Path& path = mine.path;
    const bool file_went = !path.empty() && vault.note(path) == nullptr &&
                           std::ranges::find(vault.files, path) == vault.files.end();
    if (shown.id == before->tab.id && file_went) return;
    // The tab before was closed: nothing came in front of it.
    const auto at = std::ranges::find(ws.tabs, before->tab.id, &TabS::id);
    if (at == ws.tabs.end()) return;
    const auto ed = app.editors.find(before->tab.id);
    const bool typing = app.typed_tab == before->tab.id || search_typing(app) ||
                        (app.focus == Focus::Main && ((ed != app.editors.end() && ed->second.editing) ||
                                                      (app.typed_at && now - *app.typed_at < quiet_wait)));
    if (!typing) {
        app.front_came = now;
        return;
    }
    const std::size_t index = static_cast<std::size_t>(at - ws.tabs.begin());
    std::string name = ostrel_core::paths::rel_str(shown.tab.path);
    if (!(ws.tabs[index].tab == mine)) {
        // Shown in the user's own tab: that tab gets back what it showed, and what came a tab of its own.
        TabS behind = TabS::make(ws.tabs[index].tab, ws.new_mode());
        ws.tabs[index].tab = mine;
        ws.tabs.insert(ws.tabs.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(behind));
    }
    ws.current = index;
    app.note(ostrel_core::i18n::fill(ostrel_core::i18n::tr("“{}” opened in a tab behind this one."), {name}));
}

}  // namespace tick_cpp

void App::tick(Instant now) {
    if (wake_at && *wake_at <= now) wake_at.reset();
    // An answer whose key no other followed is taken now.
    answer_due();
    mind_typing();
    const std::vector<std::uint64_t> marks = change_marks();
    const bool had_git = core.git != nullptr;
    if (std::optional<ostrel_core::clock::Seen> seen = clock_seen(); seen && seen->due()) dirty = true;

    git_suggest_wish(*this);
    const std::optional<tick_cpp::Front> before = tick_cpp::front(*this);
    Effects effects = core.tick(now, docs);
    tick_cpp::keep_front(*this, before, effects, key_now());
    take_in(std::move(effects));
    take_unsent(*this);
    // The user's prompt a picker of theirs came in front of comes again once nothing is up, as it was.
    if (!overlay && prompt_behind) {
        overlay = std::move(prompt_behind);
        prompt_behind.reset();
        overlay->serial = 0;
        dirty = true;
    }
    // What the user's own picker held back comes again once nothing is up, shown anew.
    if (!overlay && held_back) {
        Overlay back = std::move(*held_back);
        held_back.reset();
        open_unasked(std::move(back));
    }
    git_news(*this);
    git_tick(*this);
    // Texts changed by anything but the editors' own edits reach them before the frame (the editors' own
    // edits leave them current, so this costs a revision comparison per editor).
    pull(*this);

    core.release(docs);
    retry_quit();
    models_closed();
    forget_turned();

    if (marks != change_marks() || had_git != (core.git != nullptr)) dirty = true;
    if (clip.take_refused() > 0) {
        note(ostrel_core::i18n::tr("Copied here only: too large for the system clipboard."));
        dirty = true;
    }
    if (msg && msg->expiry && *msg->expiry <= now) {
        msg.reset();
        dirty = true;
    }
}

void App::models_closed() {
    if (!models_asked) return;
    const bool open = overlay && overlay->picker && overlay->picker->kind.kind == pick::PickKind::AgentModels;
    if (open) return;
    models_asked = false;
    if (ostrel_core::agent::Panel* panel = panel_of(core)) panel->close_models();
}

void App::retry_quit() {
    using ostrel_core::app::Hold;
    // What was typed for the agent and could not be kept waits for the question's answer.
    if (!quit_kind || *quit_kind == quit_typed) return;
    // A quit that waited for the settings lock goes on once the write no longer waits.
    if (*quit_kind == static_cast<std::uint8_t>(Hold::Locked) && !core.store_due) {
        if (!core.store_problem) {
            quit_app();
        } else {
            hold_quit(static_cast<std::uint8_t>(Hold::Settings),
                      {ostrel_core::i18n::fill(
                          "{} ({})",
                          {ostrel_core::i18n::tr("The settings could not be saved."), *core.store_problem})});
        }
        return;
    }
    if (!core.quit_held(static_cast<Hold>(*quit_kind), docs)) end_quit_ask();
}

std::optional<Instant> App::deadline() const {
    std::optional<Instant> at;
    auto earliest = [&](Instant t) { at = at ? std::min(*at, t) : t; };
    if (std::optional<ostrel_core::clock::Seen> seen = clock_seen()) {
        if (std::optional<std::chrono::nanoseconds> in = seen->due_in()) {
            earliest(ostrel_core::clock::source().instant() + *in);
        }
    }
    if (wake_at) earliest(*wake_at);
    // A held keys' clock moves only with its test's keys, which are input: the loop ticks after them.
    if (answer_waits && !key_clock.held) earliest(answer_waits->at + quiet_wait);
    if (msg && msg->expiry) earliest(*msg->expiry);
    return at;
}

}  // namespace ostrel_tui::app

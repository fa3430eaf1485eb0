// The App's periodic work and the deadline the loop waits for.
#include <algorithm>
#include <utility>

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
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

void App::tick(Instant now) {
    if (wake_at && *wake_at <= now) wake_at.reset();
    const std::vector<std::uint64_t> marks = change_marks();
    const bool had_git = core.git != nullptr;
    if (std::optional<ostrel_core::clock::Seen> seen = clock_seen(); seen && seen->due()) dirty = true;

    git_suggest_wish(*this);
    take_in(core.tick(now, docs));
    // What a key typed before it could be seen held back comes again once nothing is up, and waits again.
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
    if (!quit_kind) return;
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
    if (msg && msg->expiry) earliest(*msg->expiry);
    return at;
}

}  // namespace ostrel_tui::app

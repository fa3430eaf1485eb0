#include "ostrel_tui/input/apply.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/choice.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/input/acts.hpp"
#include "ostrel_tui/input/ctx.hpp"
#include "ostrel_tui/input/handlers.hpp"
#include "ostrel_tui/input/key.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/questions/question.hpp"
#include "ostrel_tui/reading/find.hpp"
#include "ostrel_tui/recovery/ops.hpp"

namespace ostrel_tui::input {

namespace apply_steps {

using A = Act::Kind;
using Cmd = ostrel_core::command::Command;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Tab;

// On the agent tab the keys of a script tab stand for the agent's own.
void agent_tab(const app::App& app, Act& act) {
    const Tab* tab = acts::tab_shown(app);
    if (tab == nullptr || tab->kind != Tab::Agent || app.focus != app::Focus::Main || app.overlay) return;
    if (act.kind == A::Edit) {
        act = Act::of_agent(AgentAct::Write);
    } else if (act.kind == A::Respond) {
        act = Act::of_agent(AgentAct::Answer);
    } else if (act.kind == A::Command && act.command == Cmd{Cmd::RunScript{}}) {
        act = Act::of_agent(AgentAct::Retry);
    } else if (act.kind == A::Command && act.command == Cmd{Cmd::StopScript{}}) {
        act = Act::run(Cmd{Cmd::AgentStop{}});
    }
}

// While a file changed on disk is held: only the quit and the answer to the question that was drawn act.
// The question comes up by itself, over what the user was typing into: the key dispatch gives it only keys
// typed for it (router.cpp).
void conflict(app::App& app, const Act& act, const EditorPort& editor) {
    if (act.kind == A::Quit) {
        app.quit_app();
        return;
    }
    if (act.kind == A::ConflictChoice) handler_of(act.kind)(app, act, editor);
}

std::size_t step_up(std::size_t at, std::size_t by) {
    return at > by ? at - by : 0;
}

void help(app::App& app, const Act& act) {
    const std::size_t h = app.size.height;
    const std::size_t page = h < 6 ? 1 : h - 4;
    const std::size_t half = h < 8 ? 1 : (h - 4) / 2;
    const std::size_t last = app.help_max.value_or(SIZE_MAX);
    std::size_t at = app.help_scroll;
    switch (act.kind) {
        case A::ShowKeys:
        case A::Close:
            app.overlay.reset();
            return;
        case A::Up:
            at = step_up(at, 1);
            break;
        case A::Down:
            at = at + 1;
            break;
        case A::ScrollLine:
            at = act.as<pick::Vertical>() == pick::Vertical::Down ? at + 1 : step_up(at, 1);
            break;
        case A::PageUp:
            at = step_up(at, page);
            break;
        case A::PageDown:
            at = at + page;
            break;
        case A::HalfUp:
            at = step_up(at, half);
            break;
        case A::HalfDown:
            at = at + half;
            break;
        case A::First:
            at = 0;
            break;
        case A::Last:
            at = last;
            break;
        default:
            return;
    }
    app.help_scroll = std::min(at, last);
}

void overlay(app::App& app, const Act& act, const EditorPort& editor) {
    switch (app.overlay->kind) {
        case app::Overlay::Kind::Help:
            help(app, act);
            return;
        case app::Overlay::Kind::Picker:
        case app::Overlay::Kind::Prompt:
            // A taken row's action is carried out as if the user had given it: through this dispatch, to
            // the handler its kind is bound to, as a key's is.
            if (std::optional<picking::Taken> row = picking::act(app, act)) {
                apply(app, row->act, editor);
                picking::taken(app, std::move(*row));
            }
            return;
        case app::Overlay::Kind::Question:
            questions::answer(app, act);
            return;
    }
}

bool in(A k, A first, A last) {
    return k >= first && k <= last;
}

}  // namespace apply_steps

bool finds(Act::Kind k) {
    using A = Act::Kind;
    return k == A::PageUp || k == A::PageDown || k == A::FindNext || k == A::FindPrev;
}

namespace apply_steps {

// How deep the dispatch is in carrying out acts: a picker's taken row is carried out within the key's.
int depth = 0;

struct Depth {
    Depth() { ++depth; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    ~Depth() { --depth; }
};

}  // namespace apply_steps

void apply(app::App& app, Act act, const EditorPort& editor) {
    using A = Act::Kind;
    // Whatever the act runs, the focus follows what it showed; a row it takes is part of it.
    std::optional<app::Going> going;
    if (apply_steps::depth == 0) going.emplace(app);
    const apply_steps::Depth deeper;
    // A key's act only: a row a picker took does what its title says, whatever tab is in front.
    if (apply_steps::depth == 1) apply_steps::agent_tab(app, act);
    // A key's act is carried out at the first depth, a picker row's within it.
    if (deed_held(app, act, apply_steps::depth == 1)) return;
    if (page_answer(app, act, apply_steps::depth == 1)) return;
    if (act.kind != A::Quit) app.end_quit_ask();
    if (act.kind != A::Close && app.msg && !app.msg->lasting) app.msg.reset();
    if (!app.core.vault.held.empty()) {
        apply_steps::conflict(app, act, editor);
        return;
    }
    if (act.kind == A::Prefix) {
        handler_of(act.kind)(app, act, editor);
        return;
    }
    if (app.overlay) {
        apply_steps::overlay(app, act, editor);
        return;
    }
    const Ctx c = ctx(app, editor);
    if (c.kind == Ctx::Kind::Recovery &&
        (act.kind == A::Close || apply_steps::in(act.kind, A::Up, A::ScrollLine) || act.kind == A::Restore ||
         act.kind == A::RestoreTo || act.kind == A::CopySnapshot || act.kind == A::SnapshotDiff)) {
        recovery::recovery_act(app, act);
        return;
    }
    if (c.kind == Ctx::Kind::Find && (act.kind == A::Close || finds(act.kind))) {
        reading::find_act(app, act);
        return;
    }
    if (c.kind == Ctx::Kind::SearchLine &&
        (act.kind == A::Close || act.kind == A::NextPanel || act.kind == A::PrevPanel)) {
        app.searching = false;
        if (act.kind == A::Close) return;
    }
    handler_of(act.kind)(app, act, editor);
}

}  // namespace ostrel_tui::input

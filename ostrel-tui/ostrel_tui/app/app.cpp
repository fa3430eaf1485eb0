#include "ostrel_tui/app/app.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/base_tab.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/draw/layout.hpp"

namespace ostrel_tui::app {

namespace i18n = ostrel_core::i18n;

App::App(ostrel_core::app::Core core_in, theme::Theme theme_in, const Hosts& hosts)
    : CoreHold(std::move(core_in)) {
    theme = theme_in;
    for (const auto* install : {&hosts.script, &hosts.agent, &hosts.git}) {
        if (*install) (*install)(core);
    }
}

const Path* App::vault_folder() const {
    return core.vault.folder();
}

void App::note(std::string_view text) {
    show(Msg{std::string(text), std::nullopt, ostrel_core::clock::source().instant() + note_time, false,
             false});
}

void App::show(Msg m) {
    m.text = i18n::visible(m.text);
    msg = std::move(m);
}

void App::resize(std::uint16_t width, std::uint16_t height) {
    size = termkit::Size{width, height};
    // A question drawn at the old size no longer counts as seen, and what the program put up by itself
    // waits again.
    ++quit_stamp;
    conflict_ready.reset();
    unasked_ready.reset();
    quiet_since.reset();
    // The lists keep a selection on a row they still have at the new size.
    clamp_right(*this);
    clamp_search(*this);
    settle_base(*this);
    dirty = true;
}

void App::quit_app() {
    // A message typed for the agent is the user's until it is sent: a quit that would lose it says so first.
    if (holds_quit_for_messages(*this)) return;
    auto [reason, effects] = core.shutdown(docs);
    std::vector<std::string> lines = told(effects);
    take_in(std::move(effects));
    if (reason == ostrel_core::app::Hold::None) {
        end_quit_ask();
        quit = true;
        return;
    }
    hold_quit(static_cast<std::uint8_t>(reason), std::move(lines));
}

void App::hold_quit(std::uint8_t kind, std::vector<std::string> lines) {
    quit_loss = core.at_stake(docs);
    quit_kind = kind;
    quit_told = std::move(lines);
    ++quit_stamp;
    dirty = true;
}

void App::end_quit_ask() {
    quit_warned = false;
    if (!quit_kind) return;
    quit_kind.reset();
    quit_told.clear();
    quit_loss = Loss{};
    ++quit_stamp;
    dirty = true;
}

std::optional<Path> App::conflict_shown() const {
    if (conflict_drawn && conflict_drawn != conflict_ready) return conflict_drawn;
    return std::nullopt;
}

void App::conflict_answerable(const Path& path) {
    if (core.vault.held.empty() || !(core.vault.held.front() == path)) return;
    conflict_ready = path;
    quiet_since = ostrel_core::clock::source().instant();
}

bool App::conflict_answers() const {
    if (core.vault.held.empty() || conflict_ready != core.vault.held.front() ||
        conflict_drawn != conflict_ready || !quiet_since)
        return false;
    return ostrel_core::clock::source().instant() - *quiet_since >= quiet_wait;
}

void App::open_unasked(Overlay o) {
    o.unasked = ++unasked_stamp;
    overlay = std::move(o);
    dirty = true;
}

void App::open_next(Overlay o) {
    o.follows = true;
    open_unasked(std::move(o));
    unasked_turned = overlay->unasked;
}

void App::typed_before_seen(const std::function<void()>& run, bool into_text) {
    // What the key was typed for is gone: the prompt before this one, whose Done was given.
    if (overlay && overlay->follows) {
        note(i18n::tr("A key typed before this came up was dropped."));
        return;
    }
    // Nothing behind a held file's question acts, and what the user turned to was seen: the text being
    // typed still takes what is typed into it, and anything else is dropped.
    if (!core.vault.held.empty() || turned() || !overlay || !overlay->unasked) {
        if (into_text) {
            run();
        } else {
            note(i18n::tr("A key typed before this came up was dropped."));
        }
        return;
    }
    held_back = std::move(overlay);
    overlay.reset();
    run();
    // The key opened the user's own picker or prompt: what came waits behind it. Else it is back on top, its
    // wait going on (another vault opened meanwhile drops it: `after_vault_opened`).
    if (!overlay && held_back) {
        overlay = std::move(held_back);
        held_back.reset();
    }
    dirty = true;
}

bool App::unasked_waits() const {
    if (!core.vault.held.empty()) return !conflict_answers();
    if (!overlay || !overlay->unasked) return false;
    if (unasked_ready != overlay->unasked || unasked_drawn != overlay->unasked || !quiet_since) return true;
    return ostrel_core::clock::source().instant() - *quiet_since < quiet_wait;
}

void App::typed_meanwhile() {
    if (quiet_since) quiet_since = ostrel_core::clock::source().instant();
}

bool App::unasked_up() const {
    return !core.vault.held.empty() || (overlay && overlay->unasked);
}

bool App::turned() const {
    if (!core.vault.held.empty()) return conflict_turned == core.vault.held.front();
    return overlay && overlay->unasked && unasked_turned == overlay->unasked;
}

void App::turn_to() {
    if (!core.vault.held.empty()) {
        conflict_turned = core.vault.held.front();
    } else if (overlay && overlay->unasked) {
        unasked_turned = overlay->unasked;
    }
    aside = false;
    typed_meanwhile();
    dirty = true;
}

void App::forget_turned() {
    // Turning to a question counts for that question only: once the held file's question is no longer the
    // one showing (answered, or another file's came first), the next question about the file, even the
    // same file, stands aside again while the user types.
    if (conflict_turned && (core.vault.held.empty() || !(core.vault.held.front() == *conflict_turned)))
        conflict_turned.reset();
}

void App::unasked_shown() {
    if (!unasked_drawn) {
        unasked_ready.reset();
        return;
    }
    if (unasked_ready == unasked_drawn) return;
    unasked_ready = unasked_drawn;
    quiet_since = ostrel_core::clock::source().instant();
}

}  // namespace ostrel_tui::app

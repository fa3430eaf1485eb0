#include "ostrel_tui/app/app.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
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
    // One message shows at a time: what told of a file gone counts once a frame showed it.
    core.vault.gone_shown_first = true;
    for (const auto* install : {&hosts.script, &hosts.agent, &hosts.git}) {
        if (*install) (*install)(core);
    }
}

const Path* App::vault_folder() const {
    return core.vault.folder();
}

ostrel_core::fs::Result<ostrel_core::fs::File> App::open_shown(const Path& path) const {
    return core.vault.open_shown(path);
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
    // A question drawn at the old size no longer counts as seen, and what the program put up by itself is
    // shown anew.
    ++quit_stamp;
    conflict_ready.reset();
    unasked_ready.reset();
    shown_at.reset();
    overlay_seen.reset();
    page_seen.reset();
    // The lists keep a selection on a row they still have at the new size.
    clamp_right(*this);
    clamp_search(*this);
    settle_base(*this);
    dirty = true;
}

void App::quit_app() {
    auto [reason, effects] = core.shutdown(docs);
    std::vector<std::string> lines = told(effects);
    take_in(std::move(effects));
    if (reason == ostrel_core::app::Hold::None) {
        // A message typed for the agent is the user's until it is sent: the quit keeps it for the next
        // start, as a hang-up does; one it cannot keep holds the quit with the quit question.
        if (std::optional<std::string> why = keep_typed(*this); why && holds_quit_for_messages(*this, *why))
            return;
        end_quit_ask();
        secrets_told();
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
    conflict_disk = disk_mark(path);
    shown_at = key_now();
}

std::optional<std::size_t> App::disk_mark(const Path& path) const {
    auto read = core.vault.read_disk(path);
    if (!read) return std::nullopt;
    return std::hash<std::string>{}(read->text);
}

bool App::conflict_answers() const {
    return !core.vault.held.empty() && conflict_ready == core.vault.held.front() &&
           conflict_drawn == conflict_ready && shown_at.has_value();
}

void App::open_unasked(Overlay o) {
    o.unasked = ++unasked_stamp;
    o.serial = 0;
    overlay = std::move(o);
    dirty = true;
}

void App::open_next(Overlay o) {
    o.follows = true;
    open_unasked(std::move(o));
    unasked_turned = overlay->unasked;
}

Instant App::key_now() const {
    return key_clock.held ? *key_clock.held : ostrel_core::clock::source().instant();
}

void App::key_came(Instant now) {
    key_alone = !typed_at || now - *typed_at >= quiet_wait;
    typed_at = now;
    if (key_alone) run_from = now;
    if (!answer_waits) return;
    AnswerWaits waits = std::move(*answer_waits);
    answer_waits.reset();
    dirty = true;
    // Its key stood alone: it is taken before this key acts.
    if (now - waits.at >= quiet_wait) {
        waits.act();
        return;
    }
    note(i18n::tr("Nothing was answered: an answer is its key typed alone."));
}

bool App::top_shown() const {
    if (!core.vault.held.empty()) return conflict_answers();
    if (!overlay || !overlay->unasked) return true;
    return unasked_ready == overlay->unasked && unasked_drawn == overlay->unasked && shown_at.has_value();
}

bool App::typed_for_top() const {
    if (core.vault.held.empty() && (!overlay || !overlay->unasked)) return true;
    return top_shown() && run_from && *run_from >= *shown_at + quiet_wait;
}

void App::answer_later(std::function<void()> act) {
    answer_waits = AnswerWaits{std::move(act), typed_at.value_or(key_now())};
}

void App::answer_due() {
    if (!answer_waits || key_now() - answer_waits->at < quiet_wait) return;
    AnswerWaits waits = std::move(*answer_waits);
    answer_waits.reset();
    waits.act();
    dirty = true;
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
    shown_at = key_now();
}

}  // namespace ostrel_tui::app

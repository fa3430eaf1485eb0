#include "ostrel_tui/picking/agent.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/picker_open.hpp"
#include "ostrel_tui/pick/prompt.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/questions/question.hpp"

namespace ostrel_tui::picking {

namespace agent_panel {

namespace A = ostrel_core::agent;
namespace C = ostrel_core::command;
namespace i18n = ostrel_core::i18n;
using app::Overlay;
using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::secrets::Secret;

constexpr std::uint8_t kEfforts = 5;

// The endpoint as the agent has it; the default one without an agent.
A::Endpoint endpoint_of(app::App& app) {
    const A::Panel* panel = app::panel_of(app.core);
    return panel != nullptr ? panel->state().endpoint : A::Endpoint{};
}

Effects run(app::App& app, C::Command cmd) {
    return app.core.run(cmd, app.docs);
}

void failed(app::App& app, std::string text) {
    Effects out;
    out.push_back(Effect::failed(std::nullopt, std::move(text)));
    app.take_in(std::move(out));
}

// Puts the settings picker up on the row, unless a question (about the key going unencrypted) is up.
void back_to_settings(app::App& app, std::string_view row) {
    if (!app.overlay) app.overlay = Overlay::of(settings_on(app, row));
}

// A context size as typed: "+" at most once, then decimal digits, above 0 and within 32 bits.
std::optional<std::uint32_t> context_size(std::string_view t) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || !std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc{} || end != t.data() + t.size() || n == 0) return std::nullopt;
    return n;
}

std::string notice_line(const A::State& s) {
    std::string line = *s.notice;
    std::ranges::replace(line, '\n', ' ');
    return line;
}

// The message prompt opens whatever the agent's state: the keys typed after the key that asked for it
// go into the field, never to the tab as commands. When the agent cannot take a message now, the prompt
// and the message line say why, and Done keeps the text until it can. It opens with the text last closed
// unsent, the cursor at its end.
void write(app::App& app, const A::State& s) {
    pick::Ask ask;
    ask.kind = pick::AskKind::AgentMessage;
    pick::Prompt p = pick::prompt(std::move(ask), app.draft);
    if (s.notice) {
        p.notice = notice_line(s);
        app.note(*p.notice);
    }
    app.overlay = Overlay::of(std::move(p));
}

// Asks again for the last answer; when the agent cannot, the message line says why.
void retry(app::App& app, const A::State& s) {
    if (s.notice) return app.note(notice_line(s));
    if (s.busy) return app.note(i18n::tr("The agent is still at work: stop it first to ask again."));
    app.take_in(run(app, C::Command::AgentRetry{}));
    const A::Panel* after = app::panel_of(app.core);
    if (after != nullptr && !after->state().busy) app.note(i18n::tr("There is no answer to ask again for."));
}

void answer(app::App& app, const A::State& s) {
    if (s.asking) {
        app::open_picker(app, pick::PKind(pick::PickKind::AgentAllow));
    } else if (s.question && !s.question->options.empty()) {
        app::open_picker(app, pick::PKind(pick::PickKind::AgentPick));
    } else if (s.question) {
        pick::Ask ask;
        ask.kind = pick::AskKind::AgentReply;
        app.overlay = Overlay::of(pick::prompt(std::move(ask), s.question->default_text, true));
    } else {
        app.note(i18n::tr("The agent asks for nothing here."));
    }
}

void import_endpoint(app::App& app, const pick::Act& act) {
    std::optional<ostrel_core::errors::Result<A::Taken>> taken;
    app::lend_panel(app.core, [&](A::Panel& p) { taken = p.take_import(app.core, act.text, act.more); });
    if (!taken) return;
    if (!*taken) return failed(app, taken->error().text());
    if ((*taken)->saved == A::Saved::Missing) return;
    app::store_settings(app);
    if ((*taken)->saved == A::Saved::AskPlainHttp) questions::ask_plain_http(app, endpoint_of(app).base_url);
    std::string told = i18n::fill(i18n::tr("Taken from opencode: the model “{}” of its provider “{}”."),
                                  {std::string_view(act.more), std::string_view(act.text)});
    // Without a key the agent cannot work yet: why, and what to do, is a notice of its own, read whole
    // (the message line cuts a long text at the screen's width).
    if (!(*taken)->no_key.empty()) {
        app.git_told = std::pair{std::move(told), i18n::visible_text((*taken)->no_key)};
        app.dirty = true;
        return;
    }
    back_to_settings(app, "Agent: Import from opencode");
    app.note(told);
}

void take_model(app::App& app, const pick::Act& act) {
    A::Endpoint e = endpoint_of(app);
    e.model = act.text;
    if (act.number > 0 && act.number <= std::numeric_limits<std::uint32_t>::max())
        e.context_size = static_cast<std::uint32_t>(act.number);
    agent_save(app, std::move(e), std::nullopt);
    if (A::Panel* panel = app::panel_of(app.core)) panel->close_models();
    app.models_asked = false;
    back_to_settings(app, "Agent: Model");
}

void open_field(app::App& app, std::uint64_t number) {
    const auto which = static_cast<std::uint8_t>(std::min<std::uint64_t>(number, 3));
    const A::Endpoint e = endpoint_of(app);
    std::string text;
    if (which == 0) text = e.base_url;
    if (which == 2) text = e.model;
    if (which == 3 && e.context_size) text = std::to_string(*e.context_size);
    pick::Ask ask;
    ask.kind = pick::AskKind::AgentField;
    ask.which = which;
    app.overlay = Overlay::of(pick::prompt(std::move(ask), text, true));
}

}  // namespace agent_panel

void agent_act(app::App& app, const pick::Act& act) {
    using namespace agent_panel;
    const A::Panel* panel = app::panel_of(app.core);
    if (panel == nullptr) return;
    switch (act.as<pick::AgentAct>()) {
        case pick::AgentAct::Write:
            return write(app, panel->state());
        case pick::AgentAct::Answer:
            return answer(app, panel->state());
        case pick::AgentAct::Kind: {
            A::Endpoint e = panel->state().endpoint;
            e.kind = e.kind == A::Endpoint::Kind::OpenAi ? A::Endpoint::Kind::Anthropic
                                                         : A::Endpoint::Kind::OpenAi;
            return agent_save(app, std::move(e), std::nullopt);
        }
        case pick::AgentAct::Effort: {
            A::Endpoint e = panel->state().endpoint;
            e.effort = static_cast<A::Endpoint::Effort>((static_cast<std::uint8_t>(e.effort) + 1) % kEfforts);
            return agent_save(app, std::move(e), std::nullopt);
        }
        case pick::AgentAct::Test:
            app::lend_panel(app.core, [&](A::Panel& p) { p.test(app.core); });
            return;
        case pick::AgentAct::Revoke: {
            if (act.number >= A::kChanges) return;
            ostrel_core::errors::Status done;
            app::lend_panel(app.core, [&](A::Panel& p) {
                done = p.set_always(app.core, static_cast<A::Change>(act.number), false);
            });
            if (!done) failed(app, done.error().text());
            return;
        }
        case pick::AgentAct::Field:
            return open_field(app, act.number);
        case pick::AgentAct::Model:
            return take_model(app, act);
        case pick::AgentAct::Import:
            return import_endpoint(app, act);
        case pick::AgentAct::Retry:
            return retry(app, panel->state());
    }
}

std::expected<ostrel_core::effects::Effects, std::string> agent_submit(app::App& app, std::string_view text) {
    using namespace agent_panel;
    const std::string_view typed = ostrel_core::text::trim(text);
    if (typed.empty()) return std::unexpected(std::string(i18n::tr("Type a message.")));
    A::Panel* panel = app::panel_of(app.core);
    // Without an agent nothing reads the commands: the text goes to the slot as it stands, and nowhere.
    const A::Slash slash = panel != nullptr ? panel->slash(app.core, typed) : A::Slash{};
    // A message the agent cannot take now stays in the prompt, which says why: nothing typed is lost.
    const auto kept = [&]() -> std::optional<std::string> {
        if (panel == nullptr || !panel->state().notice) return std::nullopt;
        return notice_line(panel->state()) + " " +
               std::string(i18n::tr("The message stays here: press Enter again once the agent can take it."));
    };
    auto send = [&](std::string message) -> std::expected<Effects, std::string> {
        if (auto why = kept()) return std::unexpected(std::move(*why));
        return run(app, C::Command::AgentSend{std::nullopt, std::move(message), {}, std::nullopt});
    };
    switch (slash.is) {
        case A::Slash::Is::Plain:
            return send(std::string(typed));
        case A::Slash::Is::Send:
            return send(slash.text);
        case A::Slash::Is::New:
            return run(app, C::Command::AgentNew{});
        case A::Slash::Is::Save:
            return run(app, C::Command::AgentSaveSession{});
        case A::Slash::Is::Compact:
            if (auto why = kept()) return std::unexpected(std::move(*why));
            // Typed while a turn runs, it would summarise nothing: the prompt keeps it and says why.
            if (panel->state().busy)
                return std::unexpected(
                    std::string(i18n::tr("The agent is still at work: the older turns are not summarised. "
                                         "Ask again once it is done.")));
            return run(app, C::Command::AgentCompact{});
        case A::Slash::Is::Retry:
            if (auto why = kept()) return std::unexpected(std::move(*why));
            // Asked again while a turn runs, nothing would happen: the prompt keeps the command and says why.
            if (panel->state().busy)
                return std::unexpected(
                    std::string(i18n::tr("The agent is still at work: stop it first to ask again.")));
            return run(app, C::Command::AgentRetry{});
        case A::Slash::Is::Model: {
            if (slash.text.empty()) {
                panel->say(
                    i18n::fill(i18n::tr("This session asks the model “{}”."), {panel->state().model()}));
                return Effects{};
            }
            Effects out = run(app, C::Command::AgentModel{slash.text});
            // The command lent the agent out and put it back: the panel is asked for again.
            if (A::Panel* back = app::panel_of(app.core))
                back->say(
                    i18n::fill(i18n::tr("This session asks the model “{}” from now on."), {slash.text}));
            return out;
        }
        case A::Slash::Is::Reply:
            panel->say(slash.text);
            return Effects{};
    }
    return Effects{};
}

std::optional<std::string> agent_set(app::App& app, std::uint8_t field, std::string_view text) {
    using namespace agent_panel;
    const std::string_view typed = ostrel_core::text::trim(text);
    A::Endpoint e = endpoint_of(app);
    switch (field) {
        case 0:
            e.base_url = std::string(typed);
            break;
        case 1:
            agent_set_key(app, Secret(text));
            return std::nullopt;
        case 2:
            e.model = std::string(typed);
            break;
        default:
            if (typed.empty()) {
                e.context_size.reset();
            } else if (std::optional<std::uint32_t> n = context_size(typed)) {
                e.context_size = *n;
            } else {
                return std::string(i18n::tr("Type a number of tokens, or nothing."));
            }
            break;
    }
    agent_save(app, std::move(e), std::nullopt);
    return std::nullopt;
}

void agent_set_key(app::App& app, const ostrel_core::secrets::Secret& typed) {
    using namespace agent_panel;
    const std::string_view key = ostrel_core::text::trim(typed.view());
    // The prompt never shows the key, so Enter on its empty field must not delete it unseen.
    if (key.empty()) return;
    agent_save(app, endpoint_of(app), Secret(key));
}

void agent_save(app::App& app, ostrel_core::agent::Endpoint endpoint,
                std::optional<ostrel_core::secrets::Secret> key) {
    using namespace agent_panel;
    std::optional<A::Saved> saved;
    const std::string base_url(ostrel_core::text::trim(endpoint.base_url));
    app::lend_panel(app.core, [&](A::Panel& p) {
        saved = p.save_settings(app.core, std::move(endpoint), std::move(key));
    });
    if (!saved) return;
    app::store_settings(app);
    if (saved == A::Saved::AskPlainHttp) questions::ask_plain_http(app, base_url);
}

}  // namespace ostrel_tui::picking

/*
 * Turns the agent panel's state into rows for a picker or the settings list, each pairing a text
 * with the act that choosing it gives. `items` picks one row builder by picker kind, lets it
 * append to a shared vector and then filters that vector by the query, so the builders know
 * nothing of the query. `settings` adds its rows in a fixed order and filters nothing. Both start
 * from `agent` and return an empty list when it finds no panel.
 */
#include "ostrel_tui/agent/lists.hpp"

#include <string>
#include <utility>

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/fuzzy.hpp"

namespace ostrel_tui::agent {

namespace lists {

namespace C = ostrel_core::command;
namespace i18n = ostrel_core::i18n;
namespace A = ostrel_core::agent;
using pick::Act;
using pick::AgentAct;
using pick::Item;
using pick::PickKind;

// Gives an owned string, so that a translation can stand beside texts of the state, as in the
// title's `?:` in `sessions`.
std::string tr(std::string_view text) {
    return std::string(i18n::tr(text));
}

// What `number` means depends on the act: the field's index for Field, the context size for Model,
// the kind of change for Revoke; 0 for acts that need none.
Act of_agent(AgentAct what, std::uint64_t number = 0) {
    Act a = Act::of_agent(what);
    a.number = number;
    return a;
}

// A row that only closes the picker.
Item note(std::string text, std::string hint = {}) {
    return {Act::of(Act::Kind::Close), std::move(text), std::move(hint)};
}

// Without a question being asked, all four answers are listed and the hint stays empty.
void answers(const A::State& s, std::vector<Item>& out) {
    std::string kinds;
    if (s.asking) {
        for (const A::Change c : s.asking->kinds) {
            if (!kinds.empty()) kinds += "; ";
            kinds += A::label(c);
        }
    }
    // The index is the level sent with `AgentDecide`, so the order here must not change on its
    // own.
    static constexpr std::string_view texts[] = {"Reject", "Allow", "Allow for session", "Always allow"};
    for (std::uint8_t level = 0; level < 4; ++level) {
        // A level not offered leaves a gap and shifts nothing: with level 2 refused, "Always
        // allow" still sends 3.
        if (s.asking && !s.asking->offers(level)) continue;
        // Only the two answers that reach beyond this one request name the kinds of change they
        // cover.
        out.push_back({Act::run(C::Command::AgentDecide{level}), tr(texts[level]), level >= 2 ? kinds : ""});
    }
}

// Each kept session gives two rows, one to resume it and one to delete it.
void sessions(const A::Panel& panel, std::vector<Item>& out) {
    const std::vector<A::Session> kept = panel.sessions();
    if (kept.empty()) {
        out.push_back(note(tr("No sessions are kept for this vault yet.")));
        return;
    }
    const std::string& current = panel.state().session;
    for (const A::Session& s : kept) {
        std::string title = s.title.empty() ? tr("(no name)") : s.title;
        // The session already open has nothing to resume, so its row only closes the picker; its
        // delete row still follows.
        if (s.id == current) {
            out.push_back(note(title, tr("current")));
        } else {
            out.push_back({Act::run(C::Command::AgentResume{s.id}), title, {}});
        }
        // The title is part of this label because the filter judges each row alone: a query for
        // the title can then find both rows.
        out.push_back({Act::run(C::Command::AgentDelete{s.id}),
                       i18n::fill("{}: {}", {i18n::tr("Delete this session"), std::string_view(title)}),
                       {}});
    }
}

void models(const A::Listing& listing, std::vector<Item>& out) {
    switch (listing.is) {
        case A::Listing::Is::Asking:
            out.push_back(note(tr("Asking the endpoint for its models…")));
            return;
        case A::Listing::Is::Failed:
            // Field 2 is the model's name, the same number the "Agent: Model" row of `settings`
            // uses, so a failed listing leads to typing it by hand.
            out.push_back({of_agent(AgentAct::Field, 2),
                           tr("The endpoint gave no list of models. Type the model's name into the field."),
                           listing.error});
            return;
        case A::Listing::Is::Back:
            for (const A::Listing::Model& m : listing.models) {
                // A model that came without a context size carries 0. The id is both the act's
                // text and the label, so a query is matched against the id, not the name in the
                // hint.
                Act a = of_agent(AgentAct::Model, m.context.value_or(0));
                a.text = m.id;
                out.push_back({std::move(a), m.id, m.name});
            }
            return;
    }
}

void imports(const A::Panel& panel, std::vector<Item>& out) {
    auto found = panel.imports();
    if (!found) {
        out.push_back(note(found.error().text()));
        return;
    }
    // `found` is this function's own value, so its texts may be moved into the row; provider and
    // model are copied into the act first.
    for (A::Imported& e : *found) {
        Act a = of_agent(AgentAct::Import);
        a.text = e.provider;
        a.more = e.model;
        out.push_back({std::move(a), std::move(e.label), std::move(e.base_url)});
    }
}

constexpr std::string_view kKeyUnkept =
    "The password store cannot keep the key now (locked, or without a keyring): it is used until the app "
    "ends, and asked for again next time.";

// Tells where the key stands from its state alone; the key's text is not used.
std::string key_text(const A::State& s) {
    switch (s.key) {
        case A::KeyState::NotRead:
        case A::KeyState::None:
            return tr("none");
        case A::KeyState::Reading:
            return tr("Reading the key from the password store…");
        case A::KeyState::Failed:
            return i18n::fill(
                "{} {}", {i18n::tr("The password store could not be asked:"), std::string_view(s.key_error)});
        case A::KeyState::InSettings:
            return tr(
                "This system has no password store: the key is kept in settings.json, readable by anyone who "
                "can read your files.");
        case A::KeyState::InStore:
            return tr("A key is kept in the system's password store.");
        case A::KeyState::InMemory:
            return tr(kKeyUnkept);
        case A::KeyState::FromSettings:
            return tr(
                "The password store cannot give a key now (locked, or without a keyring): the key in "
                "settings.json is used, readable by anyone who can read your files.");
    }
    return {};
}

// The texts follow the enumerators' values: 3 gives "High", and a value past the end, such as 7,
// falls back to "Default".
std::string effort_text(A::Endpoint::Effort e) {
    static constexpr std::string_view texts[] = {"Default", "Low", "Medium", "High", "Extra high"};
    const auto i = static_cast<std::size_t>(e);
    return tr(i < std::size(texts) ? texts[i] : texts[0]);
}

std::string test_text(const A::Test& t) {
    switch (t.is) {
        case A::Test::Is::NotRun:
            return {};
        case A::Test::Is::Running:
            return tr("Asking…");
        case A::Test::Is::Done:
            return t.result;
    }
    return {};
}

}  // namespace lists

// A `dynamic_cast` of a null pointer gives null, so an empty slot needs no check of its own. The
// core keeps ownership of the panel.
const ostrel_core::agent::Panel* agent(const ostrel_core::app::Core& core) {
    return dynamic_cast<const ostrel_core::agent::Panel*>(core.agent.get());
}

std::vector<pick::Item> items(const ostrel_core::app::Core& core, pick::PickKind kind,
                              std::string_view query) {
    using namespace lists;
    std::vector<Item> out;
    const A::Panel* panel = agent(core);
    if (panel == nullptr) return out;
    const A::State& s = panel->state();
    switch (kind) {
        case PickKind::AgentAllow:
            answers(s, out);
            break;
        case PickKind::AgentPick:
            if (s.question) {
                for (const std::string& option : s.question->options) {
                    out.push_back({Act::run(C::Command::AgentAnswer{option}), option, {}});
                }
            }
            break;
        case PickKind::AgentSessions:
            sessions(*panel, out);
            break;
        case PickKind::AgentModels:
            models(s.listing, out);
            break;
        case PickKind::AgentImport:
            imports(*panel, out);
            break;
        default:
            return out;
    }
    // Runs over the labels only, never the hints, and also over rows that merely tell something,
    // such as "Asking the endpoint for its models…".
    std::erase_if(out,
                  [&](const Item& row) { return !ostrel_core::md::fuzzy(query, row.label).has_value(); });
    return out;
}

std::vector<pick::SettingRow> settings(const ostrel_core::app::Core& core) {
    using namespace lists;
    std::vector<pick::SettingRow> rows;
    const A::Panel* panel = agent(core);
    if (panel == nullptr) return rows;
    // Comes before the rows are built, so that what it changes at once already shows in them.
    panel->settings_shown();
    const A::State& s = panel->state();
    const A::Endpoint& e = s.endpoint;
    rows.push_back(
        {"Agent: Import from opencode",
         tr("Take over a model opencode is set up with on this machine: its address, key, model and "
            "context size."),
         Act::open(PickKind::AgentImport)});
    rows.push_back({"Agent: Endpoint",
                    tr(e.kind == A::Endpoint::Kind::Anthropic ? "Anthropic-compatible" : "OpenAI-compatible"),
                    of_agent(AgentAct::Kind)});
    // The Field rows are told apart by number alone: 0 base URL, 1 key, 2 model, 3 context size.
    rows.push_back({"Agent: Base URL", e.base_url, of_agent(AgentAct::Field, 0)});
    rows.push_back({"Agent: API key", key_text(s), of_agent(AgentAct::Field, 1)});
    rows.push_back({"Agent: Model", e.model, of_agent(AgentAct::Field, 2)});
    rows.push_back({"Agent: List models", tr("Ask the endpoint now for the models it offers"),
                    Act::open(PickKind::AgentModels)});
    rows.push_back({"Agent: Context size", std::to_string(e.context()), of_agent(AgentAct::Field, 3)});
    rows.push_back({"Agent: Reasoning effort", effort_text(e.effort), of_agent(AgentAct::Effort)});
    rows.push_back({"Agent: Test connection", test_text(s.test), of_agent(AgentAct::Test)});
    // These rows share one name and differ by their label; the number carries the kind's enum
    // value, which tells Revoke what to take back.
    for (const A::Change c : s.always) {
        rows.push_back({"Agent: Take back what is always allowed", std::string(A::label(c)),
                        of_agent(AgentAct::Revoke, static_cast<std::uint64_t>(c))});
    }
    return rows;
}

}  // namespace ostrel_tui::agent

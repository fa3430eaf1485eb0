// The host's operations that the user's chat commands reach: sending, stopping, asking again, resending, a
// new session, the model of the session, and the summary on demand.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/store/keeping.hpp"
#include "ostrel_agent/store/unsent.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace {

namespace i18n = ostrel_core::i18n;
using ostrel_core::app::Core;
using ostrel_core::effects::Effects;

// Where a conversation taken back to the turn whose `User` item is at `at` (its history beginning at `h`)
// is cut: at that item and message, unless a tool call from there on carried out a change or may have. What
// was done in the vault cannot be taken back, so neither is what the chat and the model know of it: the cut
// is then after the round of the last such call (its reply and every answer kept). None: nothing is kept.
struct Cut {
    std::size_t items = 0;
    std::size_t history = 0;
};
std::optional<Cut> keeping_changes(const Session& s, std::size_t at, std::size_t h) {
    std::size_t uses = 0;
    std::size_t changed = 0;  // the number of the last call that left changes, counted from 1
    for (std::size_t i = at; i < s.items.size(); ++i) {
        const auto* use = std::get_if<ToolUse>(&s.items[i]);
        if (use == nullptr) continue;
        ++uses;
        if (use->left_changes()) changed = uses;
    }
    if (changed == 0) return std::nullopt;
    std::size_t calls = 0;
    for (std::size_t m = h; m < s.history.size(); ++m) {
        if (s.history[m].role() != "assistant") continue;
        calls += s.history[m].tool_calls().size();
        if (calls < changed) continue;
        // The round ends with the message that answers its calls.
        Cut cut{s.items.size(), std::min(m + 2, s.history.size())};
        std::size_t seen = 0;
        for (std::size_t i = at; i < s.items.size(); ++i) {
            if (std::holds_alternative<ToolUse>(s.items[i]) && ++seen == calls) {
                cut.items = i + 1;
                break;
            }
        }
        return cut;
    }
    // The history holds no such round (it cannot be told apart): nothing is cut.
    return Cut{s.items.size(), s.history.size()};
}

}  // namespace

bool Agent::send(Core& core, std::string text, std::optional<ostrel_core::paths::Path> note,
                 std::optional<std::uint64_t> line, std::string selection) {
    const bool taken = send_with(text, note, line, selection, core);
    refresh();
    return taken;
}

void Agent::stop_turn() {
    give_back();
    if (turn || compacting) end_turn(Phase{Phase::Is::Stopped, {}});
}

std::vector<std::string> Agent::take_unsent() {
    return std::exchange(unsent, {});
}

ostrel_core::errors::Status Agent::keep_unsent(const ostrel_core::paths::Path* vault, std::string typed) {
    std::vector<std::string> texts = unsent;
    texts.insert(texts.end(), session.queued.begin(), session.queued.end());
    if (!ostrel_core::text::trim(typed).empty()) texts.push_back(std::move(typed));
    if (texts.empty()) return {};
    if (vault == nullptr) {
        return std::unexpected(ostrel_core::errors::Error::own(ostrel_core::errors::ErrorKind::Unavailable,
                                                               "no vault is open to keep them for"));
    }
    auto done = store::keep_unsent(sessions_store, *vault, texts);
    if (done) unsent.clear();
    return done;
}

void Agent::read_kept(const ostrel_core::paths::Path* vault) {
    if (vault == nullptr || (kept_vault && *kept_vault == *vault)) return;
    // Texts not handed out for the vault before stay in its file, which is read again when it opens again.
    kept.clear();
    kept_vault = *vault;
    // A file that cannot be read now stays for a later start.
    if (auto read = store::read_unsent(sessions_store, *vault)) kept = std::move(*read);
}

std::vector<std::string> Agent::take_kept() {
    if (kept.empty() || !kept_vault) return {};
    // Should the file stay, its texts come back once more at the next start: twice rather than never.
    (void)store::drop_unsent(sessions_store, *kept_vault);
    return std::exchange(kept, {});
}

void Agent::stop() {
    stop_turn();
    refresh();
}

void Agent::fresh() {
    const std::uint64_t changes = session.changes;
    session = Session{};
    session.changes = changes + 1;
    touched(0);
    queue.clear();
    allowed.session.clear();
    model.reset();
    dirty = false;
}

ostrel_core::errors::Status Agent::leave() {
    if (turn || compacting || !session.queued.empty()) dirty = true;
    if (auto kept = persist(); !kept) return kept;
    stop_turn();
    // The session is written again after its turn ended; when it cannot be then, it is parked and kept
    // later.
    if (!persist()) park();
    fresh();
    return {};
}

void Agent::not_left(const ostrel_core::errors::Error& error, Effects& out) {
    out.push_back(ostrel_core::effects::Effect::failed(
        std::nullopt,
        i18n::fill(i18n::tr("The session of the agent could not be kept ({}), so it stays open. Try "
                            "again once its file can be written."),
                   {error.text()})));
}

void Agent::say(std::string text) {
    session.items.push_back(Item{item::Note{std::move(text)}});
    ++session.changes;
    refresh();
}

bool Agent::new_session(Effects& out) {
    auto left = leave();
    if (!left) not_left(left.error(), out);
    refresh();
    return left.has_value();
}

bool Agent::resend_at(std::size_t at, std::string_view text, Core& core) {
    const auto mark = std::ranges::find_if(session.marks, [&](const Mark& m) { return m.item == at; });
    if (mark == session.marks.end()) return false;
    if (ostrel_core::text::trim(text).empty() || turn || compacting || !ready()) return false;
    std::size_t h = mark->history;
    const std::optional<Cut> kept = keeping_changes(session, at, h);
    if (kept) {
        at = kept->items;
        h = kept->history;
    }
    if (session.items.size() >= at) {
        session.items.resize(at);
        touched(at);
    }
    if (session.history.size() >= h)
        session.history.erase(session.history.begin() + static_cast<std::ptrdiff_t>(h),
                              session.history.end());
    std::erase_if(session.marks, [&](const Mark& m) { return m.item >= at; });
    session.usage = turn::Usage{};
    session.context = estimate(session.history);
    if (kept) {
        session.items.push_back(Item{item::Note{std::string(
            i18n::tr("What the agent changed since that message stays in the conversation, as it was told: "
                     "only what came after it is asked again."))}});
        ++session.changes;
    }
    return send_with(text, std::nullopt, std::nullopt, "", core);
}

bool Agent::retry(Core& core) {
    bool sent_again = false;
    if (!session.marks.empty()) {
        const std::size_t at = session.marks.back().item;
        if (at < session.items.size()) {
            if (const auto* user = std::get_if<item::User>(&session.items[at])) {
                const std::string text = user->text;
                sent_again = resend_at(at, text, core);
            }
        }
    }
    refresh();
    return sent_again;
}

void Agent::resend(Core& core, std::size_t index, std::string text) {
    (void)resend_at(index, text, core);
    refresh();
}

void Agent::compact(Core& core) {
    if (turn || compacting) {
        // Not made behind the user's back later, nor dropped unsaid.
        notices.emplace_back(
            i18n::tr("The agent is still at work: the older turns are not summarised. Ask "
                     "again once it is done."));
    } else if (ready()) {
        (void)summarise(std::nullopt, session.items.size(), core);
    }
    refresh();
}

void Agent::set_model(std::string name) {
    const std::string_view trimmed = ostrel_core::text::trim(name);
    if (trimmed.empty() || trimmed == endpoint_.model)
        model.reset();
    else
        model = std::string(trimmed);
    ++session.changes;
    dirty = true;
    refresh();
}

std::optional<store::Saved> Agent::saved() const {
    if (!session.folder || session.id.empty()) return std::nullopt;
    store::Saved record;
    record.id = session.id;
    record.title = session.title;
    const auto since_epoch = ostrel_core::clock::source().wall().time_since_epoch();
    record.updated = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count()));
    record.model = model;
    record.items = session.items;
    record.history = session.history;
    settle(record.items, record.history, session.partial, session.open, session.carrying);
    record.marks.reserve(session.marks.size());
    for (const Mark& mark : session.marks) record.marks.emplace_back(mark.item, mark.history);
    record.usage = session.usage;
    record.summary = session.summary;
    record.context = session.context;
    return record;
}

ostrel_core::errors::Status Agent::persist() {
    if (!dirty) return {};
    std::optional<store::Saved> record = saved();
    if (!record) {
        dirty = false;
        return {};
    }
    const ostrel_core::paths::Path folder = *session.folder;
    auto kept = keep_one(sessions_store, folder, *record, session.stamp, notices);
    sessions_changed();
    if (record->id != session.id) {
        // Kept as a copy: the chat goes on under the copy's id and title.
        session.id = record->id;
        session.title = record->title;
        ++session.changes;
        refresh();
    }
    if (!kept) return kept;
    dirty = false;
    return {};
}

}  // namespace ostrel_agent

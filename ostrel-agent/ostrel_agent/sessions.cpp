// The vault's sessions beside the current one: the list the sessions picker shows, resuming, renaming and
// deleting a session, the sessions parked while their file could not be written, and keeping them all.
#include <algorithm>

#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/store/keeping.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace {

using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::paths::Path;

// The note a summary leaves in the transcript where it begins to stand in for what was said.
constexpr std::string_view kSummaryNote =
    "The older turns were summarised to make room. The model goes on from the summary; what was said stays "
    "to be read here.";

bool parked_as(const Parked& p, const Path& vault, std::string_view id) {
    return p.saved.id == id && p.vault == vault;
}

bool summary_note(std::string_view text) {
    if (text == kSummaryNote) return true;
    const auto table = ostrel_core::i18n::table();
    const auto row = std::ranges::lower_bound(table, kSummaryNote, {}, &ostrel_core::i18n::Row::en);
    return row != table.end() && row->en == kSummaryNote && text == row->de;
}

// The first item a resumed session's summary does not cover. The file does not say, so it is the item after
// the summary's own note, in either language: a later note (a command's reply, a failed summary) stands
// inside the turns the next summary must still take in. Without such a note, the item after the last note.
std::size_t first_uncovered(const std::vector<Item>& items, const std::optional<std::string>& summary) {
    if (!summary) return 0;
    std::optional<std::size_t> last_note;
    for (std::size_t i = items.size(); i-- > 0;) {
        const auto* note = std::get_if<item::Note>(&items[i]);
        if (!note) continue;
        if (summary_note(note->text)) return i + 1;
        if (!last_note) last_note = i + 1;
    }
    return last_note.value_or(0);
}

}  // namespace

std::vector<ostrel_core::agent::Session> Agent::sessions() const {
    listing_asked = true;
    if (!open_vault) return {};
    if (!listed || listed_vault != open_vault) {
        listed = sessions_store.list(*open_vault);
        listed_vault = open_vault;
    }
    std::vector<ostrel_core::agent::Session> rows;
    rows.reserve(listed->size());
    for (const store::Listed& s : *listed) rows.push_back({s.id, s.title});
    return rows;
}

void Agent::listing_pumped(const Path* vault) {
    open_vault = vault ? std::optional(*vault) : std::nullopt;
    if (!listing_asked) listed.reset();
    listing_asked = false;
}

void Agent::park() {
    if (std::optional<store::Saved> record = saved())
        parked.push_back(Parked{std::move(*record), session.stamp, *session.folder});
}

ostrel_core::errors::Status Agent::keep_all() {
    ostrel_core::errors::Status result = persist();
    std::vector<Parked> waiting = std::move(parked);
    parked.clear();
    for (Parked& p : waiting) {
        if (auto kept = keep_one(sessions_store, p.vault, p.saved, p.stamp, notices); !kept) {
            result = std::move(kept);
            parked.push_back(std::move(p));
        }
    }
    if (!waiting.empty()) sessions_changed();
    return result;
}

ostrel_core::errors::Result<bool> Agent::resume_id(std::string_view id, const Path* vault) {
    if (!vault) return false;
    if (!id.empty() && id == session.id) return true;
    std::optional<store::Saved> record;
    std::optional<Stamp> stamp;
    const auto parked_at =
        std::ranges::find_if(parked, [&](const Parked& p) { return parked_as(p, *vault, id); });
    const bool from_parked = parked_at != parked.end();
    if (from_parked) {
        record = parked_at->saved;
        stamp = parked_at->stamp;
    } else {
        record = sessions_store.load(*vault, id);
        if (!record) return false;
        // The file is named by the id it is asked by, whatever id it holds.
        record->id = std::string(id);
        stamp = record->stamp();
    }
    if (auto left = leave(); !left) return std::unexpected(left.error());
    std::erase_if(parked, [&](const Parked& p) { return parked_as(p, *vault, id); });

    session.id = std::move(record->id);
    session.title = std::move(record->title);
    session.items = std::move(record->items);
    session.history = std::move(record->history);
    session.marks.clear();
    for (const auto& [at, length] : record->marks) session.marks.push_back(Mark{at, length});
    session.usage = record->usage;
    session.summary = std::move(record->summary);
    session.context = record->context;
    session.summarised = first_uncovered(session.items, session.summary);
    session.folder = *vault;
    session.stamp = stamp;
    model = std::move(record->model);
    dirty = from_parked;
    ++session.changes;
    touched(0);
    return true;
}

ostrel_core::errors::Status Agent::rename_id(std::string_view id, std::string_view title, const Path* vault) {
    const std::string trimmed(ostrel_core::text::trim(title));
    if (id == session.id) {
        session.title = trimmed;
        ++session.changes;
        dirty = true;
        return persist();
    }
    if (!vault) return {};
    for (Parked& p : parked)
        if (parked_as(p, *vault, id)) p.saved.title = trimmed;
    Stamp found;
    auto renamed = sessions_store.rename(*vault, id, trimmed, &found);
    if (!renamed) return std::unexpected(renamed.error());
    if (!*renamed) return {};
    sessions_changed();
    // The rename moved the file's stamp on: parked entries that had the file as it was take the new stamp,
    // so that their keep is not taken for another app's change. Those behind another app's change keep
    // theirs and become a copy, as they would have.
    for (Parked& p : parked)
        if (parked_as(p, *vault, id) && p.stamp == found) p.stamp = **renamed;
    return {};
}

ostrel_core::errors::Status Agent::delete_id(std::string_view id, const Path* vault) {
    if (!vault) return {};
    if (auto removed = sessions_store.remove(*vault, id); !removed) return removed;
    sessions_changed();
    std::erase_if(parked, [&](const Parked& p) { return parked_as(p, *vault, id); });
    if (!id.empty() && id == session.id) {
        stop_turn();
        fresh();
    }
    return {};
}

void Agent::reopen_latest(const Path* vault) {
    if (!reopen) return;
    reopen = false;
    if (!vault || !session.items.empty()) return;
    const auto latest = std::ranges::find_if(parked.rbegin(), parked.rend(),
                                             [&](const Parked& p) { return p.vault == *vault; });
    if (latest != parked.rend()) {
        const std::string id = latest->saved.id;
        (void)resume_id(id, vault);
        return;
    }
    const std::vector<store::Listed> saved_ones = sessions_store.list(*vault);
    if (!saved_ones.empty()) (void)resume_id(saved_ones.front().id, vault);
}

void Agent::resume(ostrel_core::app::Core& core, std::string id, Effects& out) {
    if (auto resumed = resume_id(id, core.vault.folder()); !resumed) not_left(resumed.error(), out);
    refresh();
}

void Agent::rename(ostrel_core::app::Core& core, std::string id, std::string title, Effects& out) {
    if (auto renamed = rename_id(id, title, core.vault.folder()); !renamed) {
        out.push_back(Effect::failed(
            std::nullopt,
            ostrel_core::i18n::fill(ostrel_core::i18n::tr("The session of the agent could not be "
                                                          "renamed ({})."),
                                    {renamed.error().text()})));
    }
    refresh();
}

void Agent::delete_session(ostrel_core::app::Core& core, std::string id, Effects& out) {
    if (auto deleted = delete_id(id, core.vault.folder()); !deleted) {
        out.push_back(Effect::failed(
            std::nullopt, ostrel_core::i18n::fill(
                              ostrel_core::i18n::tr(
                                  "The session of the agent could not be deleted ({}). It stays as it is."),
                              {deleted.error().text()})));
    }
    refresh();
}

}  // namespace ostrel_agent

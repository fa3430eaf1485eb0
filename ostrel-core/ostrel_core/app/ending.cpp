// Keeping the user's work durable when the shell asks for it, and the three ways a run ends: the quit that
// may be held back, the quit the user confirmed in spite of losses, and the hang-up.
//
// The order matters for data safety: every pending edit is written or copied before anything else, and a
// quit that could keep an edit nowhere writes no settings, so that nothing on disk claims a state the
// user's files do not have.
#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::app {

namespace {

constexpr auto lock_wait_at_once = std::chrono::seconds(10);
constexpr auto lock_wait_leaving = std::chrono::milliseconds(100);
// How long a quit waits for the secrets being saved into or removed from the password store.
constexpr auto secrets_wait_quitting = std::chrono::seconds(10);

}  // namespace

Effects Core::flush(Docs& docs) {
    Effects out;
    flush_into(docs, out);
    busy = false;
    return out;
}

effects::Done<bool> Core::keep_pending(Docs& docs) {
    Effects out;
    flush_into(docs, out);
    auto [kept, copies] = vault.keep_copies(docs);
    settle_into(std::move(copies), docs, out);
    busy = false;
    return {kept, std::move(out)};
}

effects::Done<bool> Core::keep_leaving(Docs& docs) {
    auto done = keep_pending(docs);
    if (done.value) vault.record_left_drafts(docs);
    return done;
}

std::optional<std::string> Core::keep_sessions(Effects& out) {
    std::optional<std::string> problem;
    lend(&Core::agent, [&](agent::Host& h) {
        if (auto kept = h.keep(); !kept) problem = kept.error().text();
    });
    if (problem) {
        out.push_back(Effect::failed(
            std::nullopt, i18n::fill(i18n::tr("The session of the agent could not be kept ({}). Quitting now "
                                              "loses what was said in it since it was last kept."),
                                     {*problem})));
    }
    return problem;
}

void Core::settle_secrets(std::chrono::milliseconds budget, Effects& out) {
    // Dropped at the end, a save or removal still under way would leave the settings without what became
    // of it: the next start would send a key the user replaced, ask again for a sign-in the store keeps, or
    // say nothing of one the user asked to forget and the store still holds. One deadline for all hosts.
    const auto deadline = std::chrono::steady_clock::now() + budget;
    secrets_left.clear();
    auto left = [&](std::vector<std::string> open) {
        secrets_left.insert(secrets_left.end(), std::make_move_iterator(open.begin()),
                            std::make_move_iterator(open.end()));
    };
    lend(&Core::agent, [&](agent::Host& h) { left(h.settle_secrets(*this, deadline, out)); });
    lend(&Core::git, [&](git::Host& h) { left(h.settle_secrets(*this, deadline, out)); });
}

Effects Core::save_telling(Docs& docs, bool telling, std::optional<std::chrono::milliseconds> budget) {
    Effects out;
    flush_into(docs, out);
    busy = false;
    keep_session();
    store_into(telling, budget, std::chrono::steady_clock::now(), out);
    return out;
}

Effects Core::save(Docs& docs) {
    return save_telling(docs, true, std::nullopt);
}

Effects Core::save_at_once(Docs& docs) {
    return save_telling(docs, true, lock_wait_at_once);
}

effects::Done<Hold> Core::shutdown(Docs& docs) {
    auto [kept, out] = keep_leaving(docs);
    settle_secrets(secrets_wait_quitting, out);
    const bool agent_unkept = keep_sessions(out).has_value();
    if (!kept) return {Hold::Unkept, std::move(out)};
    Effects saved = save_telling(docs, true, std::nullopt);
    out.insert(out.end(), std::make_move_iterator(saved.begin()), std::make_move_iterator(saved.end()));
    Hold reason = Hold::None;
    if (store_due) {
        reason = Hold::Locked;
    } else if (!kept_away_now().empty()) {
        reason = Hold::Away;
    } else if (store_problem) {
        reason = Hold::Settings;
    } else if (agent_unkept) {
        reason = Hold::Agent;
    }
    return {reason, std::move(out)};
}

Loss Core::at_stake(Docs& docs) {
    Loss loss;
    loss.files = vault.uncopied_files(docs);
    loss.settings = store_problem.has_value() || store_due.has_value();
    lend(&Core::agent, [&](agent::Host& h) { loss.agent = h.unkept(); });
    loss.away = kept_away_now();
    return loss;
}

std::vector<std::pair<Path, Path>> Core::kept_away_now() const {
    std::vector<std::pair<Path, Path>> out;
    for (const auto& [path, copy] : vault.kept_away) {
        if (vault.pending.contains(path)) out.emplace_back(path, copy);
    }
    return out;
}

bool Core::quit_held(Hold reason, Docs& docs) {
    switch (reason) {
        case Hold::None:
            return false;
        case Hold::Unkept:
            return vault.uncopied(docs);
        case Hold::Settings:
            return store_problem.has_value();
        case Hold::Locked:
            return store_due.has_value();
        case Hold::Away:
            return !kept_away_now().empty();
        case Hold::Agent: {
            bool unkept = false;
            lend(&Core::agent, [&](agent::Host& h) { unkept = h.unkept(); });
            return unkept;
        }
    }
    return false;
}

Ended Core::end(std::chrono::milliseconds budget, Docs& docs) {
    Ended ended;
    auto [kept, out] = keep_leaving(docs);
    ended.kept = kept;
    if (!kept) {
        for (const Effect& e : out) {
            if (const auto* f = e.as<effects::Failed>()) ended.lost.push_back(f->text);
        }
    }
    ended.agent = keep_sessions(out);
    settle_secrets(budget, out);
    keep_session();
    store_into(true, budget, std::chrono::steady_clock::now(), out);
    ended.settings = store_problem;
    ended.effects = std::move(out);
    return ended;
}

effects::Done<std::optional<Loss>> Core::leave(const Loss& accepted, Docs& docs) {
    Ended ended = end(lock_wait_leaving, docs);
    Loss now = at_stake(docs);
    const bool files_accepted = std::all_of(now.files.begin(), now.files.end(), [&](const Path& f) {
        return std::find(accepted.files.begin(), accepted.files.end(), f) != accepted.files.end();
    });
    // A text kept away was accepted for its note, wherever the copy now lies.
    const bool away_accepted = std::all_of(now.away.begin(), now.away.end(), [&](const auto& a) {
        return std::any_of(accepted.away.begin(), accepted.away.end(),
                           [&](const auto& b) { return b.first == a.first; });
    });
    if (files_accepted && away_accepted && (!now.settings || accepted.settings) &&
        (!now.agent || accepted.agent)) {
        return {std::nullopt, std::move(ended.effects)};
    }
    return {std::move(now), std::move(ended.effects)};
}

}  // namespace ostrel_core::app

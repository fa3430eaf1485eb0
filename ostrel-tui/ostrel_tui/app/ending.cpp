// Ending and stopping a run without losing work: the confirmed quit, the hang-up with its text of what was
// lost, the steps around a job-control stop, and saving now. What is written, and in which order, is the
// core's (its quit, hang-up and confirmed quit); this file decides what the user is told.
#include <chrono>
#include <optional>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/agent_side.hpp"
#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::app {

namespace {

namespace i18n = ostrel_core::i18n;

// How long a hang-up waits for another program's settings lock.
constexpr auto hangup_lock_wait = std::chrono::seconds(2);

// What the password store had not answered as the run ended, in English; none when it answered all.
std::optional<std::string> store_unanswered(const ostrel_core::app::Core& core) {
    if (core.secrets_left.empty()) return std::nullopt;
    std::string text = "the password store had not answered when the program ended: ";
    for (std::size_t i = 0; i < core.secrets_left.size(); ++i)
        text += (i == 0 ? "" : ", and ") + core.secrets_left[i];
    return text;
}

}  // namespace

void App::quit_anyway() {
    if (presented != quit_stamp || quit_drawn != quit_stamp) return;
    auto [again, effects] = core.leave(quit_loss, docs);
    const std::vector<std::string> lines = told(effects);
    take_in(std::move(effects));
    if (!again) {
        end_quit_ask();
        secrets_told();
        quit = true;
        return;
    }
    // Something the question did not show is at stake now: ask again about it.
    using ostrel_core::app::Hold;
    const Hold why = !again->files.empty()  ? Hold::Unkept
                     : !again->away.empty() ? Hold::Away
                     : again->settings      ? Hold::Settings
                                            : Hold::Agent;
    hold_quit(static_cast<std::uint8_t>(why), lines);
}

void App::hangup() {
    if (quit) return;
    ostrel_core::app::Ended ended = core.end(hangup_lock_wait, docs);
    const bool kept = ended.kept;
    // These texts go to standard error after the terminal is given back: English whatever the UI's
    // language, so they name the files rather than repeat the (translated) notices.
    std::vector<std::string> parts;
    if (!kept) {
        std::string names;
        for (const Path& file : core.vault.uncopied_files(docs)) {
            if (!names.empty()) names += ' ';
            names += "\u201c" + file.bytes() + "\u201d";
        }
        parts.push_back("the program ended with changes that could be saved nowhere, and they are lost: " +
                        names);
    }
    if (ended.settings) {
        parts.push_back(kept ? "the program ended without saving the settings and the open tabs (" +
                                   *ended.settings + "); the notes are saved"
                             : "the settings and the open tabs could not be saved either (" +
                                   *ended.settings + ")");
    }
    if (ended.agent)
        parts.push_back("what was last said to the agent could not be kept (" + *ended.agent + ")");
    if (std::optional<std::string> unanswered = store_unanswered(core)) parts.push_back(*unanswered);
    if (std::optional<std::string> typed = keep_typed(*this))
        parts.push_back("the messages typed for the agent and not sent could not be kept (" + *typed + ")");
    if (!parts.empty()) {
        std::string text;
        for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
        losses = std::move(text);
    }
    take_in(std::move(ended.effects));
    quit = true;
}

void App::secrets_told() {
    if (std::optional<std::string> unanswered = store_unanswered(core)) losses = std::move(*unanswered);
}

std::vector<std::string> App::copies_left() {
    std::vector<std::string> out;
    const ostrel_core::vault::Vault& vault = core.vault;
    const Path* folder = vault.folder();
    if (folder == nullptr) return out;
    for (const ostrel_core::vault::recover::Spare& spare : vault.spares) {
        // A spare counts while its note's pending text is still exactly the text it holds.
        if (!(spare.folder == *folder) || !vault.pending.contains(spare.path) ||
            vault.pending_text(spare.path, docs) != spare.text)
            continue;
        const std::string note = "\u201c" + spare.path.bytes() + "\u201d";
        const std::string copy = "\u201c" + spare.copy.bytes() + "\u201d";
        out.push_back("quondel-tui: " +
                      i18n::visible(note + " was not saved; its changes are kept " +
                                    (spare.draft ? "in the draft " + copy
                                                 : "in the snapshot " + copy + " (palette: File recovery)")));
    }
    return out;
}

bool App::before_stop() {
    take_in(core.save_at_once(docs));
    auto [kept, copies] = core.keep_pending(docs);
    dirty = true;
    if (kept) return true;
    take_in(std::move(copies));
    const std::string last = msg ? msg->text : std::string();
    show(Msg{i18n::fill("{} {}", {i18n::tr("Not stopped: an edit could be kept nowhere."), last}),
             std::nullopt, std::nullopt, true, false});
    return false;
}

void App::after_stop() {
    take_in(core.rescan(docs));
    dirty = true;
}

void App::save_now() {
    Effects effects = core.save(docs);
    const bool said = !told(effects).empty();
    take_in(std::move(effects));
    if (said) return;
    if (core.store_problem || !core.vault.held.empty() || core.vault.saves_waiting()) return;
    note(core.store_due ? i18n::tr("Saving the settings") : i18n::tr("All saved."));
}

}  // namespace ostrel_tui::app

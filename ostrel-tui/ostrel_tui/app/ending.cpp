// Ending and stopping a run without losing work: the confirmed quit, the hang-up with its text of what was
// lost, the steps around a job-control stop, and saving now.
//
// The core's own ending operations (its quit, hang-up and confirmed quit, which also keep the agent's
// sessions and write the settings under their lock) are not in place yet; until they are, `keep_all` below
// does their work for the edits: write every pending edit now, copy each one that could not be written,
// and keep the session of tabs.
#include <algorithm>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::app {

namespace {

namespace i18n = ostrel_core::i18n;

// Writes every pending edit and copies what could not be written; true when every edit is now written or
// copied. The effects are settled into the workspace.
bool keep_all(App& app, Effects& out) {
    Effects written;
    app.core.vault.flush_into(app.docs, written);
    out = app.core.settle(std::move(written), app.docs);
    auto [kept, copies] = app.core.vault.keep_copies(app.docs);
    for (Effect& e : app.core.settle(std::move(copies), app.docs)) out.push_back(std::move(e));
    app.core.keep_session();
    return kept;
}

Loss at_stake(App& app) {
    return Loss{app.core.vault.uncopied_files(app.docs), app.core.store_problem || app.core.store_due, false};
}

}  // namespace

void App::quit_anyway() {
    if (presented != quit_stamp || quit_drawn != quit_stamp) return;
    const Loss accepted = quit_loss;
    Effects effects;
    keep_all(*this, effects);
    const std::vector<std::string> lines = told(effects);
    take_in(std::move(effects));
    const Loss now = at_stake(*this);
    const bool files_accepted = std::all_of(now.files.begin(), now.files.end(), [&](const Path& f) {
        return std::find(accepted.files.begin(), accepted.files.end(), f) != accepted.files.end();
    });
    if (files_accepted && (!now.settings || accepted.settings) && (!now.agent || accepted.agent)) {
        end_quit_ask();
        quit = true;
        return;
    }
    hold_quit(!now.files.empty() ? 1 : now.settings ? 2 : 4, lines);
}

void App::hangup() {
    if (quit) return;
    Effects effects;
    const bool kept = keep_all(*this, effects);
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
    if (core.store_problem) {
        parts.push_back(kept ? "the program ended without saving the settings and the open tabs (" +
                                   *core.store_problem + "); the notes are saved"
                             : "the settings and the open tabs could not be saved either (" +
                                   *core.store_problem + ")");
    }
    if (!parts.empty()) {
        std::string text;
        for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
        losses = std::move(text);
    }
    take_in(std::move(effects));
    quit = true;
}

bool App::before_stop() {
    Effects written;
    core.vault.flush_into(docs, written);
    take_in(core.settle(std::move(written), docs));
    core.keep_session();
    auto [kept, copies] = core.vault.keep_copies(docs);
    dirty = true;
    if (kept) return true;
    take_in(core.settle(std::move(copies), docs));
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
    Effects written;
    core.vault.flush_into(docs, written);
    Effects effects = core.settle(std::move(written), docs);
    core.keep_session();
    const bool said = !told(effects).empty();
    take_in(std::move(effects));
    if (said) return;
    if (core.store_problem || !core.vault.held.empty() || core.vault.saves_waiting()) return;
    note(core.store_due ? i18n::tr("Saving the settings") : i18n::tr("All saved."));
}

}  // namespace ostrel_tui::app

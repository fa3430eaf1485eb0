// The whole state of the terminal user interface around the application core, in parts: the core, the
// open documents with the per-tab editors and views, the panels and side lists, the overlays and the
// message line, the questions that must be seen before they act, the git panel's, the agent's and the
// scripts' own state, the frames' caches and the flags the event loop reads (redraw, resize, suspend,
// quit). The loop builds one `App` after it took the terminal, calls it on the main thread only, ticks it
// after each batch of events and waits at most until its `deadline`.
//
// Questions that lose or overwrite data act only after the frame that showed them was drawn and the loop
// confirmed it: the frame records `quit_drawn` and `conflict_drawn`, the loop sends them back, and a
// resize voids both confirmations. What the program puts up by itself takes only keys of a run the user
// began once it was shown (confirmations.hpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_tui/app/agent_side.hpp"
#include "ostrel_tui/app/confirmations.hpp"
#include "ostrel_tui/app/core_hold.hpp"
#include "ostrel_tui/app/documents.hpp"
#include "ostrel_tui/app/frame_cache.hpp"
#include "ostrel_tui/app/git_side.hpp"
#include "ostrel_tui/app/loop_flags.hpp"
#include "ostrel_tui/app/overlays.hpp"
#include "ostrel_tui/app/pages.hpp"
#include "ostrel_tui/app/script_side.hpp"
#include "ostrel_tui/app/sides.hpp"
#include "ostrel_tui/theme/theme.hpp"

namespace ostrel_core::clock {
struct Seen;
}

namespace ostrel_tui::app {

using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::paths::Path;

// Puts the script, agent and git hosts into the slots of a new core; the App calls them in that order.
struct Hosts {
    std::function<void(ostrel_core::app::Core&)> script;
    std::function<void(ostrel_core::app::Core&)> agent;
    std::function<void(ostrel_core::app::Core&)> git;
    // Called by the terminal session right after the core started on its vault (the agent's set-up).
    std::function<void(ostrel_core::app::Core&)> started;
};

// The App is its parts (one header each, so that a handler that needs only some of them takes those,
// and its header includes no more) and the steps that keep them whole together.
class App : public CoreHold,
            public Documents,
            public Sides,
            public Overlays,
            public Confirmations,
            public GitSide,
            public AgentSide,
            public ScriptSide,
            public FrameCache,
            public LoopFlags {
  public:
    // Builds the App around the core: installs the hosts (none until their services are linked in; a
    // test passes its own), then sets every part to its empty state.
    App(ostrel_core::app::Core core, theme::Theme theme, const Hosts& hosts = {});
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // --- running and ticking ---
    // The periodic work after each batch of events or a timeout.
    void tick(Instant now);
    // The instant at which the loop must wake at the latest; none lets it sleep until an event.
    std::optional<Instant> deadline() const;
    // Puts a text on the message line for 4 seconds.
    void note(std::string_view text);
    // A new terminal size: voids the drawn questions' confirmations and lays the panes out again.
    void resize(std::uint16_t width, std::uint16_t height);

    // --- effects ---
    // Brings the UI in line with the effects of a core call, in order.
    void take_in(Effects effects);
    // Reads the notes a start left unread after its first frame; what was drawn from the others is made
    // again.
    void read_rest();

    // --- the quit question and the changed-on-disk question ---
    // Saves what it can and quits; holds the quit with a question when something could not be kept.
    void quit_app();
    void hold_quit(std::uint8_t kind, std::vector<std::string> lines);
    void end_quit_ask();
    // From the tick: a quit held for the settings lock is tried again once the write no longer waits; a
    // question whose reason went away by itself ends.
    void retry_quit();
    // From the tick: the models picker that asked the endpoint for its models closed, which the agent is
    // told so that it drops the listing.
    void models_closed();
    // After a frame: the changed-on-disk question's path when it was drawn and is not yet confirmed.
    std::optional<Path> conflict_shown() const;
    // The loop's confirmation that the question about `path` was drawn: it is shown from now on.
    void conflict_answerable(const Path& path);
    // What tells one version of the file on disk from another (a hash of its bytes); none when it cannot
    // be read.
    std::optional<std::size_t> disk_mark(const Path& path) const;
    // Whether the changed-on-disk question on screen may be answered: it is the first held file's, drawn and
    // confirmed.
    bool conflict_answers() const;

    // --- what the program puts up by itself ---
    // Opens an overlay without a key of the user's: it takes keys only of a run begun once it was shown.
    void open_unasked(Overlay o);
    // Opens the prompt that follows another, in its place, once its Done was given: the user
    // turned to the one before, so it stands aside for nothing, and a key of a run begun before it was shown
    // was typed for the one before, which is gone: it is dropped with a word (`Overlay::follows`).
    void open_next(Overlay o);
    // A key or paste at `now`: it begins a run of its own when no key came within `quiet_wait` before it.
    // An answer waiting for the keyboard to stay quiet is taken first when it did, else given up with a word.
    void key_came(Instant now);
    // The keys' clock now (`KeyClock`): the program's clock, unless a test build holds it.
    Instant key_now() const;
    // Whether the key being handled belongs to a run begun once what the program put up by itself on top
    // (the changed-on-disk question, an overlay it opened) was shown; true when nothing of it is up.
    bool typed_for_top() const;
    // Whether what the program put up by itself on top was drawn (and, for the changed-on-disk question,
    // confirmed): a click on it is the user's.
    bool top_shown() const;
    // Takes an answer that drops or sends something once no key followed its own within `quiet_wait`.
    void answer_later(std::function<void()> act);
    // From the tick: the answer whose key no other followed within `quiet_wait` acts now.
    void answer_due();
    // Whether something the program put up by itself is up: the changed-on-disk question, an overlay it
    // opened.
    bool unasked_up() const;
    // Whether the user turned to what is up (the first changed-on-disk question, else the overlay).
    bool turned() const;
    // The user turns to what is up: it no longer stands aside.
    void turn_to();
    // After every event and tick: the changed-on-disk question turned to is no longer the one showing, so
    // what the user turned to is forgotten.
    void forget_turned();
    // Around every key, paste and click and at every tick: tells the vault which note or script the user
    // types in, which another program's move or delete does not take away. It is the one of the tab in front
    // whose editor had the keys when a key, paste or click was dispatched (`keys`), and it stays that one
    // through any box the user opens over it, the focus going elsewhere, and its file moved, renamed or
    // deleted by another program, a script or the agent (the tab follows its file), until another tab is in
    // front, its tab is closed or shows another file, or its editor is left. Once the user left it and its
    // file is gone with nothing of it unsaved, the folder is scanned again, which closes its tab.
    void mind_typing(bool keys = false);
    // After a frame: an overlay the program opened is shown from the first frame that shows it on, until
    // one does not.
    void unasked_shown();

    // --- ending and stopping the run (ending.cpp) ---
    // "Quit anyway" on the quit question: acts only once the question with the current stamp was drawn
    // and the loop confirmed it; quits when nothing beyond what the question showed is at stake.
    void quit_anyway();
    // The end of a run the user did not ask for (a terminating signal, the loop's error): keeps what it
    // can and writes down in `losses`, in English, what could not be kept. Sets `quit`.
    void hangup();
    // A quit the user asked for ends: what the password store had not answered by then (a secret given or
    // forgotten just before) goes into `losses`, for standard error.
    void secrets_told();
    // At the end of a run, in English: one line per edit that was not saved and is kept only as a copy,
    // naming the note and its copy (standard error gets them once the terminal is given back).
    std::vector<std::string> copies_left();
    // Saves and keeps every edit before a job-control stop; false (with a lasting message) when an edit
    // could be kept nowhere, and the process must not stop.
    bool before_stop();
    // After the process was continued: what changed on disk meanwhile.
    void after_stop();
    // Saves now (Ctrl-s) and says so when all is saved.
    void save_now();

    // --- pages and file reading ---
    // The reading page of the current tab; none for a tab that has no page.
    std::shared_ptr<const read::Page> page();
    // The width a page of the current tab is laid out for.
    std::size_t page_width() const;
    // The key the current tab's page is cached under; none for a tab that has no page.
    std::optional<PageKey> page_key() const;
    // The time-aware record of what the main pane shows, when it is time-aware.
    std::optional<ostrel_core::clock::Seen> clock_seen() const;
    // Reads a non-note file of the vault (a vault-relative path) with one of the readers; the value or
    // the message to show. Paths in `whole` are read without the size limits; a path that is absolute or
    // climbs out of the vault is not read.
    template <class T>
    ostrel_core::errors::Result<T> read_file(const Path& path, const Reader<T>& reader) const;
    // Whether the current tab's note or script is one the vault could not read.
    bool unreadable() const;
    // The text of a document as the user sees it (unsaved edits included), or none.
    std::optional<std::string> doc_text(const Path& path);

  private:
    // The open vault's folder; null when none is open.
    const Path* vault_folder() const;
    // The vault's file opened to be shown (`Vault::open_shown`).
    ostrel_core::fs::Result<ostrel_core::fs::File> open_shown(const Path& path) const;
    // Shows a message; every text passes through `visible` on its way to the screen.
    void show(Msg m);
    // The page subject of a tab; none for a tab without a page.
    std::optional<std::string> subject(const ostrel_core::workspace::Tab& tab) const;
    // Counters whose change means a redraw.
    std::vector<std::uint64_t> change_marks() const;
    void after_rescan();
    void after_move(const Path& from, const Path& to);
    void after_vault_opened();
    void show_line(const Path& path, std::uint64_t line);
    void prune_editors();
    void clamp_selections();
};

// The texts of the failure notices and notices among the effects, in order; words said again are left
// out.
std::vector<std::string> told(const Effects& effects);

template <class T>
ostrel_core::errors::Result<T> App::read_file(const Path& path, const Reader<T>& reader) const {
    const Path* folder = vault_folder();
    // A vault path that is absolute or climbs out would read a file outside the vault.
    using ostrel_core::errors::Error;
    if (folder == nullptr || !ostrel_core::paths::inside(path)) {
        return std::unexpected(Error::own(ostrel_core::errors::ErrorKind::InvalidInput, failed_to_read()));
    }
    // Opened where the scan saw it, never through a link another program put there.
    auto file = open_shown(path);
    if (!file) return std::unexpected(Error::own(file.error().kind(), failed_to_read()));
    if (whole.contains(path)) return ostrel_core::content::whole([&] { return reader.read(path, *file); });
    ostrel_core::errors::Result<T> got = reader.read(path, *file);
    if (!got && reader.too_large(path, *file)) {
        return std::unexpected(Error::own(got.error().kind(), with_whole_hint(got.error().text())));
    }
    return got;
}

}  // namespace ostrel_tui::app

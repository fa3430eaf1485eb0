// The application core: the one owner of the open vault, the workspace of tabs, the known vaults with their
// sessions and layouts, the settings with their store, and the slots of the script, git and agent hosts.
// The terminal shell owns one `Core` by value, calls it on the main thread only, and draws what it holds;
// every operation reports by appending `Effect`s, which the core settles into the workspace first
// (`settle_into`) and then hands on.
//
// Host slots: whenever the core calls a host it takes it out of its slot (the slot is empty during the
// call), calls it with the core itself, and puts it back; a host put into the slot meanwhile is dropped.
// A call for an empty slot does nothing.
//
// `busy` is set only while the effects of a newly opened vault are settled; every outer entry point (`run`,
// `start_on`, `tick`, `settle`, `rescan`, `new_folder`, `switch_vault`, the flush and save entry points)
// clears it before it returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrel_core/agent/host.hpp"
#include "ostrel_core/app/loss.hpp"
#include "ostrel_core/app/shown.hpp"
#include "ostrel_core/app/store.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_core/effects/done.hpp"
#include "ostrel_core/git/host.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/props/edit.hpp"
#include "ostrel_core/script/host.hpp"
#include "ostrel_core/secrets/secret.hpp"
#include "ostrel_core/settings/settings.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/workspace/workspace.hpp"

namespace ostrel_core::app {

using effects::Effect;
using effects::Effects;
using paths::Path;
using vault::write::Docs;
using workspace::Tab;
using Instant = std::chrono::steady_clock::time_point;

// What `load_store` gives: the settings read, the store they came from (none without a settings folder)
// and the warning about the settings file.
struct StoreLoad {
    settings::Settings settings;
    std::optional<settings::Store> store;
    std::optional<std::string> warning;
};

class Core {
  public:
    // No vault, an empty workspace, default settings, no store, empty host slots; the vault opens vaults
    // with its own steps (saving, recovery copies, the watcher, recovery) and the wake hook does nothing.
    Core();

    // --- fields, in the order of the model ---
    vault::Vault vault;
    workspace::Workspace workspace;
    // The known vault folders as spelled for the user, sorted and free of duplicates.
    std::vector<Path> vaults;
    // The name of the current layout; empty when none.
    std::string layout;
    settings::Settings settings;
    std::optional<settings::Store> store;
    // The last problem met while writing the settings file.
    std::optional<std::string> store_problem;
    // What the password store had not answered when the run ended (`settle_secrets`), in English: a secret
    // the user gave may not be kept, or one the user asked to forget may still be there.
    std::vector<std::string> secrets_left;
    std::optional<Shown> shown;
    // When a settings write that had to wait for the lock was first put off; while set, every tick tries
    // the write again.
    std::optional<Instant> store_due;
    // The put-off write is to tell the user when it fails.
    bool store_keep = false;
    // Per vault key path, the session text to restore when that vault is opened again.
    std::unordered_map<Path, std::string> places;
    // Wakes the event loop; may be called from any thread. Handed to the vault's watcher.
    std::function<void()> wake;
    // Whether the user's input waits to be handled: a host's pump that takes long ends early when it does.
    // Empty: never.
    std::function<bool()> input_waiting;
    // Saved layouts by name.
    std::map<std::string, std::string> layouts;
    std::unique_ptr<script::Host> scripts;
    std::unique_ptr<agent::Host> agent;
    std::unique_ptr<git::Host> git;
    bool busy = false;
    // How many times a tab was put in front by opening or showing something (`place`): whether what the
    // user ran showed something is told by it growing meanwhile.
    std::uint64_t placed = 0;
    // Whether a rescan asked for by an effect is being settled, and whether one was asked for meanwhile.
    bool rescanning = false;
    bool rescan_again = false;
    // Where the start finds the settings store.
    StoreSource stores;

    // --- start and vault switching ---
    // The start of a run: adopts the older settings folder, loads the settings, applies them and opens the
    // vault `dir` (else the settings' last vault). Gives the settings warning and the effects.
    // With `Reads::Later` the start reads only the notes its first frame shows (the current tab's note and
    // what it embeds; every note when that tab is a board, a base or the graph); `vault.read_rest` reads
    // the others.
    effects::Done<std::optional<std::string>> start_on(const std::optional<Path>& dir, Docs& docs,
                                                       note::Reads reads = note::Reads::Now);
    // Reads the notes the current tab shows of a vault opened with its reading left for later.
    void read_shown();
    void adopt_old_name();
    StoreLoad load_store();
    // Applies loaded settings and opens the start vault.
    void restore_into(settings::Settings s, const std::optional<Path>& dir, Docs& docs, Effects& out);
    // Whether the open vault is the folder `dir`.
    bool is_open(const Path& dir) const;
    // Opens another vault folder; the flag says whether it was opened.
    effects::Done<bool> switch_vault(const Path& dir, Docs& docs);
    // Keeps the current session, opens the folder and restores its tabs.
    bool switch_into(const Path& dir, Docs& docs, Effects& out);
    // Opens the folder as the vault; gives the other spellings of the same folder that the system
    // remembers, or none when it could not be opened (the open vault then stays).
    std::optional<std::vector<Path>> enter(const Path& dir, Docs& docs, Effects& out);
    // The spelling under which a vault folder is kept.
    Path vault_at(const Path& dir) const;
    Path kept_as(const Path& dir, const Path& real) const;
    // The link that opens a file of the open vault from outside.
    std::string uri_for(const Path& file) const;

    // --- the command road ---
    // Carries out one command, settles its effects into the workspace and gives them; clears `busy`.
    Effects run(const command::Command& cmd, Docs& docs);
    void run_into(const command::Command& cmd, Docs& docs, Effects& out);
    // Saves every pending edit now and settles the effects.
    void flush_into(Docs& docs, Effects& out);
    // One change of a front-matter property through the vault; a change the vault refuses is told.
    void prop_into(const Path& path, std::string_view key, const props::Decide& decide, Docs& docs,
                   Effects& out);
    // Applies one preference and writes the settings, telling a failure.
    void pref_into(const settings::Pref& pref, Effects& out);
    // Loads the layout of exactly that name; gives its (left, right) side-list flags, none when missing.
    std::optional<std::pair<bool, bool>> layout_into(const std::string& name, Docs& docs, Effects& out);
    effects::Done<std::optional<std::pair<bool, bool>>> load_layout(const std::string& name, Docs& docs);
    // Starts the script at the path (none: the current tab's) through the script host, after saving, and
    // shows its output tab; a path that is no script of the vault, or a script that cannot be read, is told
    // (with or without a host).
    void run_script_into(const std::optional<Path>& path, Docs& docs, Effects& out);
    // Stops the run of the path (none: the current tab's script, else every live run).
    void stop_script(const std::optional<Path>& path);

    // --- periodic work and small entry points ---
    // Put-off settings write, watcher reports, unreadable places, due saves, the hosts; then a wake-up
    // after 400 ms while an unsaved edit is not held by a conflict.
    Effects tick(Instant now, Docs& docs);
    // Reads the vault again when places it could not read are due for a retry (5 s after the scan that met
    // them); asks for a wake-up 5 s later while such places remain.
    void blind_into(Instant now, Docs& docs, Effects& out);
    Effects rescan(Docs& docs);
    Effects settle(Effects in, Docs& docs);
    effects::Done<std::optional<Path>> new_folder(const Path& folder, Docs& docs);

    // --- settling effects and showing tabs ---
    // Passes every effect on, after changing the workspace as the effect asks.
    void settle_into(Effects in, Docs& docs, Effects& out);
    // The tabs, scripts and bookmarks follow a file or folder moved from `from` to `to`.
    void follow_move(const Path& from, const Path& to);
    // Before the `Rescanned` effect that ends `out`: a `Moved` effect, followed, for each note of a tab
    // that the scan found renamed by another program (`Vault::renamed`).
    void follow_renamed(Effects& out);
    // Shows a vault file; a path that is empty, absolute or climbs out is refused with a notice.
    void open_into(const Path& path, bool new_tab, Docs& docs, Effects& out);
    void show_into(const Tab& tab, bool new_tab, bool remember, Docs& docs, Effects& out);
    // Saves pending edits, files the tab in the recent list, opens its document and makes it current
    // (in a new tab, or in place of the current one).
    void place(const Tab& tab, bool new_tab, bool remember, Docs& docs, Effects& out);
    // Lets go of the open documents no tab shows.
    void release(Docs& docs);
    // Whether the tab shows a vault file that is gone (moved away, trashed or deleted, and no edit of it
    // held here). A tab follows its file while the file is there; such a tab is closed, and going back or
    // forward to it says so instead.
    bool gone(const Tab& tab) const;
    void line_into(const Path& path, std::uint64_t line, Effects& out);
    void goto_section(const Path& path, std::string_view anchor, Effects& out);
    void reread_into(Docs& docs, Effects& out);
    // The open vault's key path and its other spellings; the bookmarks of the open vault.
    std::vector<Path> mark_keys() const;
    std::vector<Path> marks() const;
    bool bookmarked(const Path& file) const;

    // --- keeping the core's state in the settings, writing the settings ---
    // Copies the core's state into `settings`; while nothing but the start changed them, the start's own
    // changes are undone (`shown`), so that a start alone does not rewrite the settings file. Writes nothing.
    void keep();
    // `keep`, then writes the settings file: waits `budget` for the lock (none: 100 ms for a first write,
    // one try for a put-off one, a busy lock putting the write off and asking for a wake-up in 20 ms, for up
    // to 10 s). A failure is told as a notice when `telling`, or when it differs from the last one.
    void store_into(bool telling, std::optional<std::chrono::milliseconds> budget, Instant now, Effects& out);

    // --- git commands (git_commands.cpp): a refusal is one failure notice headed by the operation's title;
    // without a git service every command does nothing beyond the checks that need no service ---
    // Whether the changing operation may go on now; else its notice is appended.
    bool git_can(std::uint8_t op, Effects& out);
    // Refuses a git command while no vault is open: there is no repository to hand it to.
    bool git_vault_open(std::uint8_t op, Effects& out);
    // As above for a git command that is no operation of the service, headed by its own `title` (English).
    bool git_vault_open(std::string_view title, Effects& out);
    // Saves every pending edit before a git operation; true when nothing typed is left unsaved or being
    // typed.
    bool git_save_first(Docs& docs, Effects& out);
    void git_commit(const std::string& message, Docs& docs, Effects& out);
    void git_merge(Docs& docs, Effects& out);
    void git_resolve(const std::optional<Path>& path, bool keep_markers, Docs& docs, Effects& out);
    void git_abort_merge(const std::optional<git::Standing>& standing, Effects& out);
    // Fetch, push or pull (`git::op`), or the agent's confirmed plan with that ticket.
    void git_remote(std::uint8_t op, std::optional<git::Ticket> planned, Docs& docs, Effects& out);
    // The secret is wiped when it is dropped, refused or not.
    void git_sign_in(const std::optional<std::string>& host, const std::string& user, secrets::Secret secret,
                     Effects& out);
    void git_sign_out(const std::optional<std::string>& host, Effects& out);
    // A sign-in prompt was closed without signing in.
    void git_sign_in_cancelled();
    void vault_sign_in(const Path& vault, const std::string& user, secrets::Secret secret, Effects& out);
    void vault_sign_out(const Path& vault, Effects& out);
    // Opens the changes of a file (none: the file a git action is about) in the current tab.
    void show_changes(const std::optional<Path>& path, Docs& docs, Effects& out);

    // --- git questions and forwarders (git_questions.cpp); none: no git service, or no such thing ---
    const git::Changes* git_changes() const;
    const git::Log* git_log() const;
    const git::Diff* git_diff(const Path& path, const std::optional<std::string>& rev) const;
    const git::Report* git_outcome() const;
    std::optional<git::Progress> git_progress() const;
    std::uint8_t git_doing() const;
    const git::Suggestion* git_suggestion() const;
    std::optional<std::string> git_remote_host() const;
    bool git_log_due(const Path& path) const;
    bool git_diff_due(const Path& path, const std::optional<std::string>& rev) const;
    void git_suggest_due();
    void git_suggest_over();
    // (host, not accepted) in host order.
    std::vector<std::pair<std::string, bool>> git_signins() const;
    std::optional<Path> git_file() const;
    // Whether the agent can be asked about git: 0 ready, 1 set up but not ready, 2 not at all.
    std::uint8_t git_help() const;
    // The failure of the last finished operation as (title, text).
    std::optional<std::pair<std::string, std::string>> git_problem() const;
    std::optional<git::Conflicts> git_conflicts() const;
    std::optional<git::Ticket> git_plan(std::uint8_t op);
    void git_expecting(std::optional<git::Expectation> expectation);
    Effects git_remote_planned(std::uint8_t op, git::Ticket ticket, Docs& docs);
    std::optional<git::Ticket> git_read(const git::Query& query);
    git::ReadAnswer git_take_read(git::Ticket ticket);
    void git_drop_read(git::Ticket ticket);
    void git_quietly(git::Ticket ticket);
    // The key under which a vault's own sign-in is kept: the open vault's key path for its folder, else
    // the folder itself.
    Path vault_key(const Path& folder) const;
    std::optional<settings::VaultSignIn> vault_signin(const Path& folder) const;
    std::optional<std::string> vault_remote_host(const Path& folder);
    // `which`: 0 templates, 1 attachments, 2 unique notes.
    std::string vault_folder(const Path& folder, std::uint8_t which) const;

    // --- the agent's chats (agent_chats.cpp); the failures are notices without a path ---
    // Starts a fresh chat with the message and shows the agent tab; nothing without an agent, and nothing
    // more when no new session could be started (the agent's notice is in `out`).
    void agent_chat(std::string text, Docs& docs, Effects& out);
    // Saves the chat as a note named after its title (" 2" to " 999" added while the name is taken on
    // disk, a dangling link included) and opens it; nothing without a vault or a free name.
    void save_agent_session(Docs& docs, Effects& out);
    // Inserts the agent's last answer into the note shown, before the line `at` (none: at the end).
    void insert_agent_answer(std::optional<std::size_t> at, Docs& docs, Effects& out);
    // Asks the agent about a git problem (title, what git said): the one given, else the last one.
    void git_chat(std::optional<std::pair<std::string, std::string>> problem, Docs& docs, Effects& out);
    // Asks the agent to help settle the conflicts of the merge in progress.
    void git_conflict_chat(Docs& docs, Effects& out);

    // --- keeping edits and ending the run (ending.cpp) ---
    // Saves every pending edit now; clears `busy`.
    Effects flush(Docs& docs);
    // Saves every pending edit now, then copies each one that could not be written; clears `busy`. The
    // flag is true when every pending edit is written or has a recovery copy.
    effects::Done<bool> keep_pending(Docs& docs);
    // `keep_pending` as the run ends: the notes left with a draft of a withheld save are noted down for
    // the next opening of the vault to name.
    effects::Done<bool> keep_leaving(Docs& docs);
    // Asks the agent to keep its sessions; a failure is told as a notice and its text given back.
    std::optional<std::string> keep_sessions(Effects& out);
    // As the run ends, before the settings are written: waits up to `budget` in all for the secrets still
    // being saved into or removed from the password store, the agent's key and git's sign-ins alike, and
    // takes in how each went, so that the settings written say what became of them. What the store had not
    // answered by then goes to `secrets_left`.
    void settle_secrets(std::chrono::milliseconds budget, Effects& out);
    // Saves every pending edit, keeps the session and writes the settings (waiting `budget` for the lock;
    // none: see `store_into`); clears `busy`.
    Effects save_telling(Docs& docs, bool telling, std::optional<std::chrono::milliseconds> budget);
    // "Save now": the settings lock is waited for briefly, a busy lock puts the settings write off.
    Effects save(Docs& docs);
    // Before the program suspends itself: the settings lock is waited for up to 10 s.
    Effects save_at_once(Docs& docs);
    // The quit: keeps every edit, the agent's sessions and the settings. A reason other than `None` holds
    // the quit back; with `Unkept` nothing else is written (the settings stay as they are on disk).
    effects::Done<Hold> shutdown(Docs& docs);
    // What quitting now would lose.
    Loss at_stake(Docs& docs);
    // The pending edits kept only away from their notes, with their copies (`Loss::away`).
    std::vector<std::pair<Path, Path>> kept_away_now() const;
    // Whether a quit held back for `reason` is still held.
    bool quit_held(Hold reason, Docs& docs);
    // The hang-up: keeps what it can, waiting at most `budget` for the settings lock, and says what it
    // could not keep.
    Ended end(std::chrono::milliseconds budget, Docs& docs);
    // The quit the user confirmed in spite of `accepted`: none when the program may stop, else what is at
    // stake now beyond what the user accepted, to ask again.
    effects::Done<std::optional<Loss>> leave(const Loss& accepted, Docs& docs);

    // --- sessions and recent files ---
    // Stores the workspace's session under the open vault's key path.
    void keep_session();
    // Reads a session text into the workspace of the open vault.
    void session_into(std::string_view text, Docs& docs, Effects& out);
    // The folder and vault-relative path of a recent entry; none when it lies under no known vault.
    std::optional<std::pair<Path, Path>> recent_place(const Path& entry) const;
    Path recent_file(const Path& entry) const;
    // The folder under which the user knows the vault with this key path.
    Path folder_kept(const Path& key) const;

    // Lends the host of a slot to `call`: see the header comment.
    template <class H, class F>
    void lend(std::unique_ptr<H> Core::*slot, F&& call) {
        std::unique_ptr<H> host = std::move(this->*slot);
        if (!host) return;
        call(*host);
        this->*slot = std::move(host);
    }

  private:
    // The git service's repository facts when it has read them.
    const git::Repo* git_repo() const;
    // The folder as the user opened it; none without a vault.
    const Path* shown_folder() const;
    // The script a command names, or the current tab's.
    std::optional<Path> script_of(const std::optional<Path>& path) const;
    // The file a script calls the active one: the current tab's vault file that is no script, else the
    // first such going back through the history of shown tabs; none without one.
    std::optional<Path> active_file() const;
};

}  // namespace ostrel_core::app

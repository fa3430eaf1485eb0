// The command road: `Core::run` carries out one command on the vault, the workspace, the settings or a
// host, and settles what the vault operations give into the workspace before the shell sees it.
#include <algorithm>
#include <utility>

#include "ostrel_core/app/chosen.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/bookmarks/bookmarks.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/names.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "ostrel_core/workspace/on_disk.hpp"

namespace ostrel_core::app {

namespace {

using command::Command;
using workspace::Mode;

// InsertBase puts this in as it stands; no line feed follows the closing fence.
constexpr std::string_view kBaseBlock =
    "```base\n"
    "views:\n"
    "  - type: table\n"
    "    name: Table\n"
    "    order:\n"
    "      - file.name\n"
    "      - file.mtime\n"
    "```";

// The one command that runs again: a link whose target is not found is followed without its anchor.
void follow_link(Core& core, std::string_view text, Docs& docs, Effects& out) {
    // Only the first "#" cuts: "Plan#Goals" gives the target "Plan" and the anchor "Goals", while
    // "A#B#C" gives the anchor "B#C".
    const std::size_t hash = text.find('#');
    if (hash == std::string_view::npos) {
        core.settle_into(core.vault.open_link(text, docs), docs, out);
        return;
    }
    const std::string_view target = text.substr(0, hash);
    const std::string_view anchor = text.substr(hash + 1);
    const std::string_view trimmed = text::trim(target);
    // "#Goals" has an empty target and means the file in front. With no such file the path stays
    // empty, as for a target that is not found.
    std::optional<Path> path = trimmed.empty() ? core.workspace.current_file() : core.vault.resolve(target);
    if (!path) {
        // The target was cut before the first "#", so the second pass takes the branch without an
        // anchor and cannot come back here a third time.
        core.run_into(Command{Command::OpenLink{std::string(trimmed)}}, docs, out);
        return;
    }
    // The file is opened before the jump, so that the section is looked for in the file now shown.
    core.open_into(*path, false, docs, out);
    core.goto_section(*path, anchor, out);
}

// The last line index of a text: the pieces it splits into at line feeds, less one.
std::uint64_t last_line(std::string_view text) {
    // Counted from zero: "a\nb" gives 1, and "a\nb\n" gives 2, because the empty piece after the
    // last line feed is a line too.
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// Runs the commands of the files, tabs, vaults and settings; the host commands are in `hosts_into`.
struct Runner {
    // Holds references only and lives for one visit in `run_into`. The visit needs a call operator
    // for each kind of command, so a new command without one does not compile.
    Core& core;
    Docs& docs;
    Effects& out;

    workspace::Workspace& ws() { return core.workspace; }
    // Effects returned by a vault operation pass through `settle_into` before they reach `out`;
    // pushing them straight into `out` would leave the workspace behind the vault.
    void settled(Effects in) { core.settle_into(std::move(in), docs, out); }
    workspace::TabS* current() {
        // `current` can be out of range, as it is at 0 with no tabs, so callers must expect null.
        return ws().current < ws().tabs.size() ? &ws().tabs[ws().current] : nullptr;
    }
    // The mode for editing follows the workspace's source setting, not what a single tab had
    // before.
    Mode editing() const { return core.workspace.source ? Mode::Source : Mode::Live; }

    // --- opening and showing ---
    void operator()(const Command::Open& c) { core.open_into(c.path, c.new_tab, docs, out); }
    void operator()(const Command::OpenAt& c) {
        core.open_into(c.path, c.new_tab, docs, out);
        // Looked up after opening, which may load the note or fail to.
        const note::Note* n = core.vault.note(c.path);
        workspace::Tab tab;
        tab.kind = workspace::Tab::Note;
        tab.path = c.path;
        if (n && current() && current()->tab == tab) {
            core.line_into(c.path, std::min(c.line, last_line(n->text())), out);
        }
    }
    void operator()(const Command::OpenLink& c) { follow_link(core, c.text, docs, out); }
    void operator()(const Command::Show& c) { core.show_into(c.tab, c.new_tab, true, docs, out); }
    void operator()(const Command::NewTab&) {
        // Pending edits are flushed and settled before the tabs change, here as in GoTab and
        // CloseTab.
        core.flush_into(docs, out);
        // A new tab in front counts as a placement. Reload, which only shows the same tab again,
        // puts this counter back.
        ++core.placed;
        ws().tabs.push_back(workspace::TabS::make(workspace::Tab{}, editing()));
        ws().current = ws().tabs.size() - 1;
    }
    void operator()(const Command::GoTab& c) {
        core.flush_into(docs, out);
        out.push_back(Effect::edited());
        // An index past the end goes to the last tab: 9 with three tabs gives 2. Without tabs the
        // index is 0, since size less one would wrap around.
        ws().current = ws().tabs.empty() ? 0 : std::min(c.index, ws().tabs.size() - 1);
    }
    void operator()(const Command::CloseTab& c) {
        // The flush comes first and may settle changes into the workspace, so the default index is
        // read after it. The documents are released last, when the tab is already gone.
        core.flush_into(docs, out);
        out.push_back(Effect::edited());
        (void)ws().take(c.index.value_or(ws().current));
        core.release(docs);
    }
    void operator()(const Command::MoveTab& c) { ws().move_tab(c.from, c.to); }
    void operator()(const Command::Back&) {
        // A position equal to the size is allowed, as the step below brings it to the last entry;
        // anything beyond that would still be out of range after the step.
        if (ws().history_at == 0 || ws().history_at > ws().history.size()) return;
        --ws().history_at;
        visit(ws().history[ws().history_at]);
    }
    void operator()(const Command::Forward&) {
        // Adding one on the left, rather than taking one from the size, keeps the test right for
        // an empty history: 1 >= 0 returns.
        if (ws().history_at + 1 >= ws().history.size()) return;
        // The position moves before the visit and stays moved when the file turns out to be gone.
        ++ws().history_at;
        visit(ws().history[ws().history_at]);
    }
    // A file of the history that is gone is not shown (a scan would close its tab): the current tab stays,
    // and the message line says why; the next step goes on past it.
    void visit(const workspace::Tab tab) {
        if (core.gone(tab)) {
            out.push_back(Effect::failed(
                std::nullopt,
                i18n::fill(i18n::tr("“{}” is no longer in the vault: it was moved to the trash or deleted."),
                           {paths::rel_str(tab.path)})));
            return;
        }
        core.show_into(tab, false, false, docs, out);
    }
    void operator()(const Command::ToggleReading&) {
        // Leaving the reading mode gives the workspace's editing mode, so a tab that was in Source
        // before reading can come back in Live.
        if (auto* t = current()) t->mode = t->mode == Mode::Reading ? editing() : Mode::Reading;
    }
    void operator()(const Command::ToggleSource&) {
        // Only Live turns into Source; a tab in Reading goes to Live, just as one in Source does.
        if (auto* t = current()) t->mode = t->mode == Mode::Live ? Mode::Source : Mode::Live;
    }
    void operator()(const Command::SetMode& c) {
        if (auto* t = current()) t->mode = c.mode;
    }
    void operator()(const Command::ClearRecent&) {
        ws().recent.clear();
        // Without this, `keep` could find the list equal to the one the start left, when that was
        // empty too, and write the list read from the settings back over the cleared one.
        core.shown.reset();
    }
    void operator()(const Command::Reload&) {
        // A vault that has no watch gets one here, before its files are read again; a watch that
        // runs is left alone.
        if (const Path* folder = core.vault.folder(); folder && !core.vault.watch) {
            core.vault.watch_folder(*folder, core.wake);
        }
        // The reread may close or change tabs, so the tab in front is asked for only afterwards.
        core.reread_into(docs, out);
        // The tab in front is shown again as it was read now: nothing else comes in front.
        const std::uint64_t placed = core.placed;
        if (current()) core.show_into(current()->tab, false, false, docs, out);
        // Showing the tab may raise the counter, so the value from before is put back.
        core.placed = placed;
    }

    // --- creating files ---
    void operator()(const Command::NewNote& c) {
        settled(core.vault.new_note(c.folder, docs));
        // Settling comes first, so this looks at the tab in front after the note was made and lets
        // the user type in it at once.
        if (auto* t = current(); t && t->mode == Mode::Reading) t->mode = editing();
    }
    void operator()(const Command::NewCanvas&) { settled(core.vault.new_canvas(docs)); }
    void operator()(const Command::NewFolder& c) { settled(core.vault.new_folder(c.folder, docs).effects); }
    void operator()(const Command::NewBase& c) {
        // Without a folder in the command, the one of the file in front is used: "Work/Plan.md"
        // gives "Work". A file at the top, or no file, leaves the path empty.
        Path folder;
        if (c.folder) {
            folder = *c.folder;
        } else if (std::optional<Path> file = ws().current_file(); file && file->has_parent()) {
            folder = file->parent();
        }
        settled(core.vault.new_base(folder, docs));
    }
    void operator()(const Command::Daily&) { settled(core.vault.daily_note(docs)); }
    void operator()(const Command::Random&) { settled(core.vault.random_note(ws().current_file())); }
    void operator()(const Command::Unique&) { settled(core.vault.unique_note(docs)); }
    void operator()(const Command::NewScript& c) {
        settled(core.vault.new_script(c.folder.value_or(Path("Scripts")), docs));
    }

    // --- changing files ---
    void operator()(const Command::Rename& c) { settled(core.vault.rename(c.from, c.to, docs)); }
    void operator()(const Command::Move& c) { settled(core.vault.move_path(c.path, c.folder, docs)); }
    void operator()(const Command::Trash& c) { settled(core.vault.trash(c.path, docs)); }
    void operator()(const Command::ToggleTask& c) { settled(core.vault.toggle_task(c.path, c.line, docs)); }
    // The edit is only handed to the vault: this command and ChangeText put nothing into `out` and
    // do not flush.
    void operator()(const Command::SetText& c) { core.vault.set_text(c.path, c.text); }
    void operator()(const Command::ChangeText& c) {
        core.vault.change_text(c.path, c.from, c.removed, c.text);
    }
    void operator()(const Command::InsertText& c) {
        settled(core.vault.insert_text(c.path, c.at, c.text, docs));
    }
    void operator()(const Command::InsertTemplate& c) {
        if (std::optional<Path> file = ws().current_file()) {
            settled(core.vault.insert_template(*file, c.template_path, c.at, docs));
        }
    }
    void operator()(const Command::InsertBase& c) {
        const workspace::Tab tab = ws().tab();
        // The block is text for a note, so a tab of another kind ignores the command.
        if (tab.kind != workspace::Tab::Note) return;
        settled(core.vault.insert_text(tab.path, c.at, kBaseBlock, docs));
    }
    void operator()(const Command::Merge& c) {
        if (std::optional<Path> file = ws().current_file())
            settled(core.vault.merge_into(*file, c.other, docs));
    }
    void operator()(const Command::Extract& c) {
        // The range is in bytes of the note's text, not in characters, and a path without a note
        // is passed over silently.
        if (core.vault.note(c.path))
            settled(
                core.vault.extract(c.path, text::ByteOffset(c.start), text::ByteOffset(c.end), docs).effects);
    }
    void operator()(const Command::Bookmark& c) {
        std::optional<Path> path = c.path ? c.path : ws().current_file();
        // Neither an absent path nor an empty one can be marked.
        if (!path || path->empty()) return;
        const std::vector<Path> keys = core.mark_keys();
        bookmarks::toggle_in(ws().bookmarks, keys, *path);
    }
    void operator()(const Command::SetProp& c) {
        // The lambda gets its own copy of the value. It ignores what the note holds: a value
        // replaces it, and no value removes the property.
        std::optional<props::Val> value = c.value;
        core.prop_into(
            c.path, c.key,
            [value](const props::Val*) {
                return value ? props::Decision::set(*value) : props::Decision::remove();
            },
            docs, out);
    }
    void operator()(const Command::AddProp& c) {
        const std::string key(text::trim(c.key));
        if (const note::Note* n = core.vault.note(c.path)) {
            // A note whose properties cannot be parsed skips this check and goes on to
            // `prop_into`, which reports when the edit is refused.
            if (std::optional<props::Parsed> parsed = props::parse(n->text())) {
                for (const props::Prop& p : parsed->props) {
                    // The comparison is exact, so "Tags" and "tags" are two properties; spaces
                    // around the typed name were trimmed before.
                    if (p.key == key) {
                        out.push_back(Effect::failed(
                            std::nullopt,
                            i18n::fill(i18n::tr("The note has a property “{}” already."), {key})));
                        return;
                    }
                }
            }
        }
        if (key.empty()) {
            out.push_back(
                Effect::failed(std::nullopt, std::string(i18n::tr("Type the name of the property."))));
            return;
        }
        core.prop_into(
            c.path, key,
            [key](const props::Val* current) {
                // Asked again with the value found at the edit itself, so that an existing
                // property is never replaced by a blank one.
                return current ? props::Decision::keep() : props::Decision::set(props::blank(key));
            },
            docs, out);
    }
    void operator()(const Command::SetPropKind& c) {
        const props::Kind kind = c.kind;
        core.prop_into(
            c.path, c.key,
            [kind](const props::Val* current) {
                // A property that is not there is left so: changing the kind does not create it.
                return current ? props::Decision::set(props::convert(*current, kind))
                               : props::Decision::keep();
            },
            docs, out);
    }
    void operator()(const Command::RestoreSnapshot& c) {
        settled(core.vault.restore_snapshot(c.path, c.snapshot, docs, core.wake));
    }

    // --- vaults, layouts, settings ---
    void operator()(const Command::OpenVault& c) {
        if (workspace::is_folder_at(c.folder)) {
            // The store's base changes only after a switch that went through; a refused one leaves
            // it alone.
            if (core.switch_into(c.folder, docs, out)) chose_vault(core);
            return;
        }
        // A known vault whose folder went away while the program ran: say so rather than do nothing.
        out.push_back(Effect::failed(
            std::nullopt, i18n::fill(i18n::tr("The vault “{}” cannot be opened: “{}” is no folder any more."),
                                     {paths::vault_name(c.folder), paths::shown(c.folder)})));
    }
    void operator()(const Command::ForgetVault& c) {
        core.vault_sign_out(c.folder, out);
        std::erase(core.vaults, c.folder);
        core.places.erase(c.folder);
    }
    void operator()(const Command::MakeVault& c) {
        if (std::optional<Path> made = vaults::make(c.parent, c.name)) {
            if (core.switch_into(*made, docs, out)) chose_vault(core);
            return;
        }
        // Reached when no folder was made. A blank name ends without a message, any other name is
        // reported.
        const std::string_view name = text::trim(c.name);
        if (name.empty()) return;
        out.push_back(Effect::failed(
            std::nullopt, i18n::fill(i18n::tr("The vault “{}” could not be made there."), {name})));
    }
    void operator()(const Command::SaveLayout& c) {
        const std::string name(text::trim(c.name));
        if (name.empty()) return;
        // The format `layout_into` reads: left side, tab, right side, line feed, then the session.
        // With only the left side open the text starts "true\tfalse\n". Both places must change
        // together, and saved layouts would still hold the old form.
        core.layouts[name] = std::string(c.left ? "true" : "false") + "\t" + (c.right ? "true" : "false") +
                             "\n" + ws().session();
        core.layout = name;
    }
    // The two sides are dropped here; a caller that needs them uses `load_layout`.
    void operator()(const Command::LoadLayout& c) { (void)core.layout_into(c.name, docs, out); }
    void operator()(const Command::SetPref& c) { core.pref_into(c.pref, out); }
    void operator()(const Command::SetVaultFolder& c) {
        const std::string text(text::trim(c.folder));
        // Values above 2 count as 2. The same number is cast to `settings::VaultFolder` below, so
        // the two enums must keep the same order.
        const auto kind = static_cast<vault::ConfigFolder>(std::min<std::uint8_t>(c.which, 2));
        // The open vault's folders are changed in its config, because `keep` has that config write
        // itself into the settings before each store. Another vault has no config loaded here, so
        // its entry in the settings is changed directly.
        if (core.vault.root && *core.vault.root == c.vault) {
            core.vault.config.folder(kind) = text;
        } else {
            core.settings.set_vault_folder(c.vault, static_cast<settings::VaultFolder>(kind), text);
        }
        core.store_into(true, std::nullopt, std::chrono::steady_clock::now(), out);
    }

    // --- scripts ---
    void operator()(const Command::RunScript& c) { core.run_script_into(c.path, docs, out); }
    void operator()(const Command::StopScript& c) { core.stop_script(c.path); }
    void operator()(const Command::AllowScript& c) {
        core.lend(&Core::scripts, [&](script::Host& h) { h.allow(core, c.path, c.yes, docs, out); });
    }
    void operator()(const Command::AnswerScript& c) {
        core.lend(&Core::scripts, [&](script::Host& h) { h.answer(core, c.path, c.answer, docs, out); });
    }

    // --- the agent: the host's own operations, lent out; the chats and what is taken from the agent are
    // the core's ---
    template <class F>
    void agent(F&& call) {
        core.lend(&Core::agent, std::forward<F>(call));
    }
    void operator()(const Command::AgentSend& c) {
        agent([&](agent::Host& h) { h.send(core, c.text, c.note, c.line, c.selection); });
    }
    void operator()(const Command::AgentStop&) {
        agent([](agent::Host& h) { h.stop(); });
    }
    void operator()(const Command::AgentNew&) {
        agent([&](agent::Host& h) { h.new_session(out); });
    }
    void operator()(const Command::AgentDecide& c) {
        agent([&](agent::Host& h) { h.decide(core, c.choice, docs, out); });
    }
    void operator()(const Command::AgentAnswer& c) {
        agent([&](agent::Host& h) { h.answer(core, c.text, docs, out); });
    }
    void operator()(const Command::AgentModel& c) {
        agent([&](agent::Host& h) { h.set_model(c.model); });
    }
    void operator()(const Command::AgentResume& c) {
        agent([&](agent::Host& h) { h.resume(core, c.id, out); });
    }
    void operator()(const Command::AgentRename& c) {
        agent([&](agent::Host& h) { h.rename(core, c.id, c.title, out); });
    }
    void operator()(const Command::AgentDelete& c) {
        agent([&](agent::Host& h) { h.delete_session(core, c.id, out); });
    }
    void operator()(const Command::AgentRetry&) {
        agent([&](agent::Host& h) { h.retry(core); });
    }
    void operator()(const Command::AgentResend& c) {
        agent([&](agent::Host& h) { h.resend(core, c.index, c.text); });
    }
    void operator()(const Command::AgentCompact&) {
        agent([&](agent::Host& h) { h.compact(core); });
    }
    void operator()(const Command::AgentSaveSession&) { core.save_agent_session(docs, out); }
    void operator()(const Command::AgentInsertAnswer& c) { core.insert_agent_answer(c.at, docs, out); }
    void operator()(const Command::GitAskAgent& c) { core.git_chat(c.problem, docs, out); }
    void operator()(const Command::GitConflictChat&) {
        // The gate is asked before the work starts, and what it has to tell goes into `out`. The
        // git commands below that call it themselves follow the same pattern: on false they return
        // before the host is lent.
        if (core.git_vault_open(git::kAgentHelp, out)) core.git_conflict_chat(docs, out);
    }
    // --- git: the checks and saving first are the core's, the git work the service's ---
    void operator()(const Command::GitFollow& c) {
        core.lend(&Core::git, [&](git::Host& h) { h.follow(core, c.path); });
    }
    void operator()(const Command::GitMore&) {
        core.lend(&Core::git, [&](git::Host& h) { h.more(core); });
    }
    void operator()(const Command::GitCommit& c) { core.git_commit(c.message, docs, out); }
    void operator()(const Command::GitIdentify& c) {
        if (!core.git_vault_open(git::op::identify, out)) return;
        core.lend(&Core::git, [&](git::Host& h) { h.identify(core, c.name, c.email); });
    }
    void operator()(const Command::GitInit&) {
        if (!core.git_vault_open(git::op::init, out)) return;
        core.lend(&Core::git, [&](git::Host& h) { h.init(core); });
    }
    void operator()(const Command::GitMerge&) { core.git_merge(docs, out); }
    void operator()(const Command::GitResolve& c) { core.git_resolve(c.path, c.keep_markers, docs, out); }
    void operator()(const Command::GitAbortMerge& c) { core.git_abort_merge(c.standing, out); }
    void operator()(const Command::GitFetch&) { core.git_remote(git::op::fetch, std::nullopt, docs, out); }
    void operator()(const Command::GitPush&) { core.git_remote(git::op::push, std::nullopt, docs, out); }
    void operator()(const Command::GitPull&) { core.git_remote(git::op::pull, std::nullopt, docs, out); }
    void operator()(const Command::GitCancel&) {
        if (!core.git_vault_open(git::kCancel, out)) return;
        core.lend(&Core::git, [&](git::Host& h) { h.cancel(core); });
    }
    void operator()(const Command::GitSuggest&) {
        if (!core.git_vault_open(git::kSuggest, out)) return;
        core.lend(&Core::git, [&](git::Host& h) { h.suggest(core, true); });
    }
    void operator()(const Command::GitSignIn& c) { core.git_sign_in(c.host, c.user, c.secret, out); }
    void operator()(const Command::GitSignOut& c) { core.git_sign_out(c.host, out); }
    void operator()(const Command::VaultSignIn& c) { core.vault_sign_in(c.vault, c.user, c.secret, out); }
    void operator()(const Command::GitSetRemote& c) {
        if (!core.git_vault_open(git::op::set_remote, out)) return;
        core.lend(&Core::git, [&](git::Host& h) { h.set_remote(core, c.address); });
    }
    void operator()(const Command::GitCompare& c) {
        core.lend(&Core::git, [&](git::Host& h) { h.compare(core, c.path, c.rev); });
    }
    void operator()(const Command::GitKeepDiffs& c) {
        // This call does not need the core, so the host is used in place after a check that there
        // is one.
        if (core.git) core.git->keep_diffs(c.tabs);
    }
    void operator()(const Command::GitChanges& c) { core.show_changes(c.path, docs, out); }
    void operator()(const Command::VaultSignOut& c) { core.vault_sign_out(c.vault, out); }
};

}  // namespace

// The outer entry for one command. `busy` is cleared only here, after everything has run;
// `run_into` leaves it alone, so a command run inside another one, as in `follow_link`, does not
// clear it halfway.
Effects Core::run(const command::Command& cmd, Docs& docs) {
    Effects out;
    run_into(cmd, docs, out);
    busy = false;
    return out;
}

void Core::run_into(const command::Command& cmd, Docs& docs, Effects& out) {
    std::visit(Runner{*this, docs, out}, cmd.value);
}

void Core::flush_into(Docs& docs, Effects& out) {
    // Collected apart from `out`, which may already hold settled effects, so that only the new
    // ones are settled.
    Effects saved;
    vault.flush_into(docs, saved);
    settle_into(std::move(saved), docs, out);
}

void Core::prop_into(const Path& path, std::string_view key, const props::Decide& decide, Docs& docs,
                     Effects& out) {
    auto [changed, effects] = vault.edit_prop(path, key, decide, docs);
    // What the edit gave is settled first, so a refusal's message comes after it.
    settle_into(std::move(effects), docs, out);
    if (!changed) {
        out.push_back(Effect::failed(
            std::nullopt,
            i18n::fill(
                i18n::tr("“{}” cannot be changed here: the properties of this note are kept as they are."),
                {key})));
    }
}

void Core::pref_into(const settings::Pref& pref, Effects& out) {
    // The preference is applied to the workspace and the vault's config as well as to the
    // settings. `store_into` begins with `keep`, which copies those two over the settings, so a
    // change made in the settings alone would be lost.
    settings::apply_pref(pref, {settings, vault.config, workspace.reading, workspace.source});
    store_into(true, std::nullopt, std::chrono::steady_clock::now(), out);
}

std::optional<std::pair<bool, bool>> Core::layout_into(const std::string& name, Docs& docs, Effects& out) {
    auto found = layouts.find(name);
    // An unknown name changes nothing, not even the current layout's name.
    if (found == layouts.end()) return std::nullopt;
    // A copy, since the views below point into it and must stay good while `session_into` runs,
    // whatever happens to `layouts` meanwhile.
    const std::string text = found->second;
    const std::size_t lf = text.find('\n');
    const std::string_view first = std::string_view(text).substr(0, lf);
    // Only the first line feed splits, so the session may hold more of them. Without one, the
    // whole text is the first line and the session is empty.
    const std::string_view session =
        lf == std::string::npos ? std::string_view() : std::string_view(text).substr(lf + 1);
    // Left open and right closed are the defaults for a first line without a tab. With one, only
    // the exact word "true" opens a side: "true\ttrue" opens both, and an empty field closes its
    // side.
    std::pair<bool, bool> sides{true, false};
    if (const std::size_t tab = first.find('\t'); tab != std::string_view::npos) {
        sides = {first.substr(0, tab) == "true", first.substr(tab + 1) == "true"};
    }
    session_into(session, docs, out);
    layout = name;
    return sides;
}

// An outer entry like `run`, for callers that must set the sides themselves, so it clears `busy`
// too. The sides are empty when no layout has that name.
effects::Done<std::optional<std::pair<bool, bool>>> Core::load_layout(const std::string& name, Docs& docs) {
    Effects out;
    auto sides = layout_into(name, docs, out);
    busy = false;
    return {sides, std::move(out)};
}

}  // namespace ostrel_core::app

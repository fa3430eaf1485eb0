// Settling effects into the workspace, and showing, placing and releasing tabs and their documents.
#include <algorithm>
#include <unordered_set>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/bookmarks/bookmarks.hpp"
#include "ostrel_core/git/host.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/section.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"

namespace ostrel_core::app {

namespace {

constexpr std::size_t recent_cap = 10;
// How many times one settling reads the vault again while its saves keep asking for it.
constexpr int kRescanRounds = 3;

using workspace::Mode;
using workspace::TabS;

// The views point into text, which must outlive them. "a\r\nb\n" gives "a", "b" and "", and an
// empty text gives one empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

// Each effect goes to out before it is acted on, so a receiver sees the cause ahead of what
// follows from it. Acting on one can read the vault or place tabs, which calls back into this
// method; those calls append to the same out but never to the list being walked.
void Core::settle_into(Effects in, Docs& docs, Effects& out) {
    for (Effect& effect : in) {
        out.push_back(effect);
        switch (effect.kind()) {
            case Effect::AllChanged:
                // The file times are cleared before falling through, so the refresh below finds
                // none recorded for any note.
                for (note::Note& n : vault.notes) n.file_time.reset();
                [[fallthrough]];
            case Effect::Rescan: {
                // A rescan asked for while one is being settled (its save was refused again: the folder
                // is still not what the scan saw) is not followed down but runs once more after it, a
                // few times at most; a save still refused then is tried again on its own schedule.
                if (rescanning) {
                    rescan_again = true;
                    break;
                }
                rescanning = true;
                // Clears both flags however the block is left, by an exception too. A rescanning
                // flag left set would turn each later Rescan into a mere request that no loop
                // picks up.
                struct Done {
                    Core& core;
                    ~Done() { core.rescanning = core.rescan_again = false; }
                } done{*this};
                for (int round = 0; round < kRescanRounds; ++round) {
                    // Cleared before each round, so that after it the flag tells only whether this
                    // round's own effects asked for another read.
                    rescan_again = false;
                    Effects read;
                    vault.refresh_into(docs, read);
                    settle_into(std::move(read), docs, out);
                    if (!rescan_again) break;
                }
                break;
            }
            case Effect::Rescanned: {
                // Renames are followed before the check for lost files; otherwise a tab whose note
                // was renamed outside would be closed under its old path.
                follow_renamed(out);
                // While git rewrites the work tree (a merge, a pull, an abort), a file it writes anew may be
                // missing for a moment: the rescan that ends the operation decides by what is there then.
                const std::uint8_t doing = git ? git->doing() : git::op::none;
                const bool rewriting =
                    doing == git::op::merge || doing == git::op::pull || doing == git::op::abort_merge;
                // From the last, so that the indices still to look at stay; the last tab closed leaves an
                // empty one.
                for (std::size_t i = workspace.tabs.size(); i-- > 0 && !rewriting;) {
                    if (gone(workspace.tabs[i].tab)) (void)workspace.take(i);
                }
                // Folders are compared by exact bytes, so one that is now listed under another
                // spelling loses its collapsed state.
                std::erase_if(workspace.collapsed, [&](const Path& folder) {
                    return !std::any_of(vault.folders.begin(), vault.folders.end(),
                                        [&](const Path& f) { return f.bytes() == folder.bytes(); });
                });
                break;
            }
            case Effect::Moved: {
                const effects::Moved& moved = *effect.as<effects::Moved>();
                follow_move(moved.from, moved.to);
                break;
            }
            case Effect::Created: {
                // A new file takes over the current tab only when that tab is empty; otherwise it
                // gets a tab of its own.
                const bool new_tab = !(workspace.current < workspace.tabs.size() &&
                                       workspace.tabs[workspace.current].tab.kind == Tab::Empty);
                open_into(effect.as<effects::Created>()->path, new_tab, docs, out);
                break;
            }
            case Effect::OpenFile: {
                const effects::OpenFile& open = *effect.as<effects::OpenFile>();
                open_into(open.path, open.place != 0, docs, out);
                break;
            }
            case Effect::Opened: {
                // Until the caller clears busy, release skips asking the vault whether it may let
                // go. start_on and switch_vault clear it once the tabs of the new vault are in
                // place.
                busy = true;
                if (scripts) scripts->clear();
                if (agent) agent->clear();
                if (git) git->clear();
                workspace.tabs.clear();
                workspace.history.clear();
                workspace.current = 0;
                workspace.history_at = 0;
                if (const std::optional<Path>& first = effect.as<effects::Opened>()->path) {
                    // Opening the first file would move it to the front of the recent list, so the
                    // list is put back as it was.
                    std::vector<Path> recent = workspace.recent;
                    open_into(*first, false, docs, out);
                    workspace.recent = std::move(recent);
                } else {
                    workspace.tabs.push_back(TabS::make(Tab{}, workspace.source ? Mode::Source : Mode::Live));
                }
                break;
            }
            default:
                break;
        }
    }
}

// Carries one move through all that remembers paths: the workspace, the scripts, and the bookmarks
// under every spelling of the vault. It serves both moves made here and renames found by a scan.
void Core::follow_move(const Path& from, const Path& to) {
    auto map = [&](const Path& p) { return paths::moved(p, from, to); };
    workspace.moved(map);
    if (scripts) scripts->moved(map);
    const std::vector<Path> keys = mark_keys();
    (void)bookmarks::moved_in(workspace.bookmarks, keys, from, to);
}

void Core::follow_renamed(Effects& out) {
    // A tab showing a note another program renamed follows it, as it follows a rename of the program's
    // own: told before the scan that found it, so that nothing takes the tab for one whose file is gone.
    for (auto& [from, to] : std::exchange(vault.renamed, {})) {
        // Not followed when the old path holds a note again or the new one holds none.
        if (vault.note(from) != nullptr || vault.note(to) == nullptr) continue;
        const bool shown = std::any_of(workspace.tabs.begin(), workspace.tabs.end(),
                                       [&](const TabS& t) { return t.tab.is_file() && t.tab.path == from; });
        if (!shown) continue;
        // The last effect in out is the Rescanned being settled, pushed just before this call.
        // Inserting ahead of it reports the move first, and several renames keep their order. A
        // call from anywhere else must also leave an effect at the end.
        out.insert(out.end() - 1, Effect::moved(from, to));
        follow_move(from, to);
    }
}

// A path that does not stay inside the vault is refused with a message and changes no tab, history
// or recent entry.
void Core::open_into(const Path& path, bool new_tab, Docs& docs, Effects& out) {
    if (!paths::inside(path)) {
        out.push_back(Effect::failed(
            std::nullopt, i18n::fill(i18n::tr("“{}” is not a file in the vault. It was not opened."),
                                     {paths::rel_str(path)})));
        return;
    }
    place(Tab::of_file(path), new_tab, true, docs, out);
    release(docs);
}

void Core::show_into(const Tab& tab, bool new_tab, bool remember, Docs& docs, Effects& out) {
    place(tab, new_tab, remember, docs, out);
    release(docs);
}

// Writes pending saves, updates the recent list, opens the document, then picks the tab and
// records history. It doesn't let go of documents that are no longer shown: callers run release
// afterwards, and session_into does so once after placing all its tabs.
void Core::place(const Tab& tab, bool new_tab, bool remember, Docs& docs, Effects& out) {
    ++placed;
    {
        Effects saved;
        // Saving can bring on a rescan that closes or renames tabs, so its effects are settled
        // before any tab index is looked at below.
        vault.flush_into(docs, saved);
        settle_into(std::move(saved), docs, out);
    }
    auto& ws = workspace;
    if (vault.root && tab.is_file()) {
        const Path full = vault.key() / tab.path;
        // When the file already leads the list nothing moves. Otherwise its older entry is dropped
        // first, also one written under another spelling of the vault: with the key /y and the
        // other path /x, /x/a.md goes and /y/a.md comes to the front.
        if (ws.recent.empty() || ws.recent.front().bytes() != full.bytes()) {
            std::erase_if(ws.recent, [&](const Path& entry) {
                if (entry.bytes() == full.bytes()) return true;
                return std::any_of(vault.other_paths.begin(), vault.other_paths.end(),
                                   [&](const Path& other) { return entry == other / tab.path; });
            });
            ws.recent.insert(ws.recent.begin(), full);
            if (ws.recent.size() > recent_cap) ws.recent.resize(recent_cap);
        }
    }
    out.push_back(Effect::edited());

    switch (tab.kind) {
        case Tab::Canvas:
            // open_canvas is called even for a board that is already open and is told so, whereas
            // scripts and bases are opened only when docs doesn't have them yet.
            if (auto board = vault.open_canvas(tab.path, docs.open(tab.path)))
                docs.show_canvas(tab.path, *board);
            break;
        case Tab::Script:
            if (!docs.open(tab.path)) docs.show_script(tab.path, vault.open_script(tab.path));
            break;
        case Tab::Base:
            if (!docs.open(tab.path)) {
                if (auto base = vault.open_base(tab.path)) docs.show_base(tab.path, *base);
            }
            break;
        default:
            break;
    }

    // The current tab is tried before the others, so when two tabs show the same thing the view
    // stays where it is.
    bool found = ws.current < ws.tabs.size() && ws.tabs[ws.current].tab == tab;
    if (!found) {
        for (std::size_t i = 0; i < ws.tabs.size(); ++i) {
            if (ws.tabs[i].tab == tab) {
                ws.current = i;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        if (new_tab || ws.tabs.empty()) {
            ws.tabs.push_back(TabS::make(tab, ws.new_mode()));
            ws.current = ws.tabs.size() - 1;
        } else {
            // Only what the tab shows is replaced; its mode stays as it was.
            ws.tabs[ws.current].tab = tab;
        }
    }

    if (remember) {
        // Going somewhere new after stepping back drops the way forward: history A, B, C at index
        // 0 becomes A, D at index 1 when D is placed.
        if (ws.history.size() > ws.history_at + 1) ws.history.resize(ws.history_at + 1);
        // Showing the newest entry again adds no duplicate.
        if (ws.history.empty() || !(ws.history.back() == tab)) ws.history.push_back(tab);
        ws.history_at = ws.history.size() - 1;
    }
}

bool Core::gone(const Tab& tab) const {
    return tab.is_file() && vault.lost(tab.path);
}

// Collects the files that must stay open and lets the vault drop the rest. In normal running the
// vault may refuse, and then nothing is released; files shown elsewhere are kept too. While busy,
// both steps are skipped and only the paths in the tabs count.
void Core::release(Docs& docs) {
    std::unordered_set<Path> shown_paths;
    for (const TabS& t : workspace.tabs) {
        if (t.tab.is_file()) shown_paths.insert(t.tab.path);
    }
    if (!busy) {
        if (!vault.lets_go(shown_paths, docs)) return;
        for (Path& p : docs.shown_elsewhere()) shown_paths.insert(std::move(p));
    }
    vault.let_go(shown_paths, docs);
}

void Core::line_into(const Path& path, std::uint64_t line, Effects& out) {
    out.push_back(Effect::show_line(line, path));
    auto& ws = workspace;
    // A tab in source mode is switched to live when it is sent to a line; a tab in another mode
    // keeps it.
    if (ws.current < ws.tabs.size() && ws.tabs[ws.current].mode == Mode::Source) {
        ws.tabs[ws.current].mode = Mode::Live;
    }
}

// Does nothing when the path is no note or the anchor matches no section, so a stale link leaves
// the view where it is.
void Core::goto_section(const Path& path, std::string_view anchor, Effects& out) {
    const note::Note* n = vault.note(path);
    if (!n) return;
    const std::vector<std::string_view> lines = lines_of(n->text());
    if (auto range = md::section(lines, anchor)) line_into(path, range->first, out);
}

// Does the work of AllChanged without putting that effect in out. Should the read ask for a
// rescan, settle_into runs it with its usual limit on rounds.
void Core::reread_into(Docs& docs, Effects& out) {
    for (note::Note& n : vault.notes) n.file_time.reset();
    Effects read;
    vault.refresh_into(docs, read);
    settle_into(std::move(read), docs, out);
}

// The spellings under which bookmarks of the open vault may be stored: its key first, then the
// other paths. Without an open vault the list is empty, so nothing counts as bookmarked.
std::vector<Path> Core::mark_keys() const {
    std::vector<Path> keys;
    if (!vault.root) return keys;
    keys.push_back(vault.key());
    keys.insert(keys.end(), vault.other_paths.begin(), vault.other_paths.end());
    return keys;
}

std::vector<Path> Core::marks() const {
    const std::vector<Path> keys = mark_keys();
    std::vector<Path> out;
    for (const auto& b : workspace.bookmarks) {
        if (std::find(keys.begin(), keys.end(), b.vault) == keys.end()) continue;
        // The same file may be bookmarked under two spellings of the vault; it is listed once, at
        // the place of its first bookmark.
        if (std::none_of(out.begin(), out.end(),
                         [&](const Path& p) { return p.bytes() == b.file.bytes(); })) {
            out.push_back(b.file);
        }
    }
    return out;
}

bool Core::bookmarked(const Path& file) const {
    return bookmarks::marked_in(workspace.bookmarks, mark_keys(), file);
}

}  // namespace ostrel_core::app

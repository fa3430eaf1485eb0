// The command palette's static rows: 64 rows of the shell in a fixed order, some of them taking their
// command out of the core's catalogue by its exact English title, then every catalogue command not taken,
// in catalogue order (the two view toggles of the catalogue are left out: the palette's own reading-view
// row stands for them).
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/command/catalogue.hpp"
#include "ostrel_tui/keys/lookup.hpp"
#include "ostrel_tui/pick/prompt.hpp"
#include "ostrel_tui/picking/items.hpp"
#include "ostrel_tui/views/model.hpp"

namespace ostrel_tui::picking {

using pick::Ask;
using pick::AskKind;
using pick::PrefText;
using pick::Prompt;

namespace {

using ostrel_core::command::Command;
using ostrel_core::workspace::Tab;
using K = Act::Kind;
namespace C = ostrel_core::command;

// A fixed row: its title and its action; no action means the catalogue entry of the same title.
struct Fixed {
    // Doubles as the lookup key when the row has no action, so it must then equal the catalogue's
    // English title exactly: "New tab" finds its entry, while "new tab" would find none and end
    // the program in `commands`.
    std::string_view title;
    // `commands` moves the action out of the row, which leaves nothing stale behind because the
    // rows are built anew for each call.
    std::optional<Act> act;
};

// Only the tab's kind is filled in, the other fields stay empty. `new_tab` is the one difference
// between the two rows built with it: false for "Agent: Toggle agent", true for "Agent: Open
// session in tab".
Act agent_tab(bool new_tab) {
    return Act::run(C::Command::Show{Tab{Tab::Agent, {}, std::nullopt, {}}, new_tab});
}

std::vector<Fixed> fixed_rows() {
    // An empty optional under a readable name: 13 of the 64 rows below use it to say that
    // `commands` must find their command by title.
    const std::optional<Act> catalogue;
    // The order written here is the order `commands` returns. "Toggle reading view" carries its
    // own action, so it never marks the catalogue entry of the same name as taken; `left_out` has
    // to hold that entry back.
    return {
        {"Create new note", catalogue},
        {"Create new canvas", catalogue},
        {"Open quick switcher", Act::open(PickKind::Switcher)},
        {"Toggle reading view", Act::of(K::ToggleEdit)},
        {"Open graph view", catalogue},
        {"Open today's daily note", catalogue},
        {"Insert template", Act::open(PickKind::Templates)},
        {"Search in all files", Act::of(K::ShowLeft, pick::LeftPane::Search)},
        {"Toggle left sidebar", Act::of(K::ToggleLeft)},
        {"Toggle right sidebar", Act::of(K::ToggleRight)},
        {"New tab", catalogue},
        {"Close current tab", catalogue},
        {"Navigate back", catalogue},
        {"Navigate forward", catalogue},
        {"Rename file", Act::of(K::RenameCurrent)},
        {"Delete current file", Act::of(K::DeleteCurrent)},
        {"Bookmark/unbookmark current file", catalogue},
        {"Bases: Create new base", catalogue},
        {"Bases: Insert new base", catalogue},
        {"Open random note", catalogue},
        {"Create new unique note", catalogue},
        {"Note composer: Merge current file with another file…", Act::open(PickKind::MergeWith)},
        {"Note composer: Extract current selection", Act::of(K::ExtractSelection)},
        {"Workspaces: Save layout…", Act::open(PickKind::SaveLayout)},
        {"Workspaces: Load layout…", Act::open(PickKind::LoadLayout)},
        {"Copy Quondel URL", Act::of(K::CopyLink)},
        {"Open another vault", Act::of(K::AskOpenFolder)},
        {"Add file property", Act::of(K::AskAddProp)},
        {"Search current file", Act::of(K::OpenFind)},
        {"Fold all headings and lists", Act::of(K::FoldAll, pick::Folding::Fold)},
        {"Unfold all headings and lists", Act::of(K::FoldAll, pick::Folding::Unfold)},
        {"Toggle formatted view", Act::of(K::ToggleRaw)},
        {"Load the whole file", Act::of(K::LoadWhole)},
        {"File recovery: Open saved snapshots", Act::of(K::OpenRecovery)},
        {"Manage vaults", Act::open(PickKind::ManageVaults)},
        {"Vault preferences…", Act::of(K::OpenVaultPrefs)},
        {"Open settings", Act::open(PickKind::Settings)},
        {"Reveal file in navigation", Act::of(K::Reveal)},
        {"Agent: Toggle agent", agent_tab(false)},
        {"Agent: Open session in tab", agent_tab(true)},
        {"Agent: Settings", Act::open(PickKind::Settings)},
        {"Agent: Send message", Act::of(K::Agent, AgentAct::Write)},
        {"Agent: Answer what it asks", Act::of(K::Agent, AgentAct::Answer)},
        {"Agent: Sessions", Act::open(PickKind::AgentSessions)},
        {"Collapse/expand all", Act::of(K::CollapseAll)},
        {"Switch vault", Act::open(PickKind::Vaults)},
        {"Move file to…", Act::of(K::MoveTo)},
        {"Create new folder", Act::run(C::Command::NewFolder{Path()})},
        {"Files in the left sidebar", Act::of(K::ShowLeft, pick::LeftPane::Files)},
        {"Bookmarks in the left sidebar", Act::of(K::ShowLeft, pick::LeftPane::Bookmarks)},
        {"Outline in the right sidebar", Act::of(K::ShowOutline)},
        {"Git: Show changes", Act::of(K::ShowRight, pick::RightPane::Git)},
        {"Git: Commit…", Act::of(K::AskCommit)},
        {"Git: Set remote…", Act::of(K::AskRemote)},
        {"Git: Abort merge", Act::of(K::AskAbortMerge)},
        {"Git: Sign in…", Act::of(K::AskSignIn)},
        {"Git: Show file history", Act::of(K::ShowRight, pick::RightPane::History)},
        {"Read the vault again", Act::run(C::Command::Reload{})},
        {"Save now", Act::of(K::SaveNow)},
        {"Show the keys", Act::of(K::ShowKeys)},
        {"Open online documentation", Act::of(K::DocsLink)},
        {"Redraw the screen", Act::of(K::Redraw)},
        {"Suspend (fg comes back)", Act::of(K::Suspend)},
        {"Quit (saves first)", Act::of(K::Quit)},
    };
}

// The catalogue entries the palette never lists.
bool left_out(std::string_view title) {
    // Asked only about entries that no fixed row took, so it cannot hide a fixed row. Without the
    // second title the palette would show "Toggle reading view" twice, once with the shell's
    // action and once with the catalogue's.
    return title == "Toggle Live Preview/Source mode" || title == "Toggle reading view";
}

}  // namespace

std::vector<std::pair<std::string_view, Act>> commands() {
    // This vector ends with the call while titles are returned as views, so a catalogue title has
    // to point at text that outlives the vector, as a string literal does.
    const std::vector<C::Entry> entries = C::catalogue();
    // One flag per catalogue index: the first loop sets it and the last loop skips what is set,
    // which keeps a looked-up command from being listed twice.
    std::vector<bool> taken(entries.size(), false);
    std::vector<std::pair<std::string_view, Act>> out;
    // An upper bound, since taken entries are counted both here and among the fixed rows. With 100
    // entries there is room for 164 rows and at most 151 are filled, as 13 entries are taken.
    out.reserve(entries.size() + 64);
    for (Fixed& row : fixed_rows()) {
        if (row.act) {
            out.emplace_back(row.title, std::move(*row.act));
            continue;
        }
        // A scan from the start: should two entries share a title, the first is taken and the
        // other is still listed by the last loop.
        std::size_t i = 0;
        while (i < entries.size() && entries[i].title != row.title) ++i;
        // The scan ran off the end, so nothing matched; this must be caught before `i` is used as
        // an index below.
        if (i == entries.size()) {
            // The two lists are written together; a title missing here is a fault of the program.
            std::fprintf(stderr, "quondel-tui: the catalogue has no command \"%.*s\"\n",
                         static_cast<int>(row.title.size()), row.title.data());
            // Titles are compared only at run time, so one changed in just one of the two lists
            // shows up when the palette's rows are next built.
            std::abort();
        }
        taken[i] = true;
        out.emplace_back(row.title, Act::run(entries[i].command));
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!taken[i] && !left_out(entries[i].title))
            out.emplace_back(entries[i].title, Act::run(entries[i].command));
    }
    return out;
}

// The `keys::` in the call matters: a bare `key_of` would find this function itself.
std::string key_of(const Act& act) {
    return keys::key_of(act);
}

}  // namespace ostrel_tui::picking

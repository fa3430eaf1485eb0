// The views' read-only picture of the application: the state of the shell and of the core that drawing
// reads, as plain data. The application fills it; view tests build one by hand instead of a whole
// application. Views never change it and never reach past it into the core; what a frame reports back
// goes into `Drawn`. The overlays, the editors and the pages are the shell's own types and join the
// picture with the views that draw them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "termkit/style.hpp"

namespace ostrel_tui::views {

// The pane that takes the keys.
enum class Focus : std::uint8_t { Left, Main, Right };
// What the left pane shows.
enum class LeftView : std::uint8_t { Files, Search, Bookmarks };
// What the right sidebar shows.
enum class RightView : std::uint8_t { Backlinks, Outgoing, Tags, Outline, Git, History };
// A key typed that waits for the next one.
enum class Prefix : std::uint8_t { None, CtrlW, G, Z };

// The kinds of tab, in the workspace's order.
enum class TabKind : std::uint8_t {
    New,
    Note,
    Canvas,
    Base,
    File,
    Script,
    Output,   // the output of a script (its path is the script's)
    Changes,  // the changes of a file, uncommitted or in a commit
    Agent,
    Graph,
    Web,
};

// True for the kinds that show a file of the vault (note, canvas, base, other file, script).
bool shows_file(TabKind kind);

// One tab of the workspace.
struct Tab {
    TabKind kind = TabKind::New;
    std::string path;                   // vault path as text ("/" separators); empty when the kind has none
    std::optional<std::string> commit;  // Changes: the commit shown, none for the uncommitted changes
    std::string title;                  // the workspace's title of the tab
    std::uint64_t id = 0;               // the key of the tab's own views
    friend bool operator==(const Tab&, const Tab&) = default;
};

// The message line.
struct Msg {
    std::string text;
    bool alert = false;
};

// A one-line text field as drawn: its text, the cursor (a character index) and whether the next typed
// character replaces the whole text.
struct FieldView {
    std::string text;
    std::size_t cursor = 0;
    bool all_selected = false;
    friend bool operator==(const FieldView&, const FieldView&) = default;
};

// Why a quit is held back.
enum class QuitState : std::uint8_t { None, SettingsBusy, NotAllSaved };

// What a quit now would lose.
struct Losses {
    std::vector<std::string> paths;
    bool settings = false;
    bool agent = false;
    // What was typed for the agent and not sent could not be kept.
    bool typed = false;
    // Notes whose changes are kept only away from them, each with where (as shown to the user).
    std::vector<std::pair<std::string, std::string>> away = {};
};

// A script run that has not ended (going, or waiting for an answer or a consent).
struct Run {
    std::string path;
    bool waits = false;  // waits for the user
};

// One row of the file tree as the shell lists it: closed folders hide what they hold.
enum class TreeKind : std::uint8_t { File, OpenFolder, ClosedFolder };
struct TreeRow {
    std::string path;
    std::string name;
    std::string badge;  // a short note after a file's name, empty for none
    std::size_t depth = 0;
    TreeKind kind = TreeKind::File;
    friend bool operator==(const TreeRow&, const TreeRow&) = default;
};

// One row of a side list (search results, bookmarks, the right sidebar): only rows with a target can be
// selected; `look` picks how it is drawn (0–4 git changes added, modified, deleted, renamed, conflict;
// 5 heading; 6 note; 7 file; 8 plain; 9 secondary; 10 matching line; 11 missing note).
struct SideRow {
    std::string text;
    std::string hint;  // right-aligned, empty for none
    bool target = false;
    std::uint8_t look = 8;
    friend bool operator==(const SideRow&, const SideRow&) = default;
};

// The changed files of the git repository by vault path: 0 added, 1 modified, 2 deleted, 3 renamed,
// 4 and above the kinds of conflict.
struct Changes {
    std::map<std::string, std::uint8_t, std::less<>> kinds;
    std::optional<std::uint8_t> kind(std::string_view path) const;
    // True when a changed file lies inside the folder.
    bool within(std::string_view folder) const;
    friend bool operator==(const Changes&, const Changes&) = default;
};

// The mode of the editor shown in the current tab.
enum class EditorMode : std::uint8_t { Normal, Insert, Visual, Search };
struct EditorShown {
    EditorMode mode = EditorMode::Normal;
    std::string path;  // the file it edits
};

// The counts of the current note shown in the status line.
struct Counts {
    // None while the vault's notes are still being read after the first frame.
    std::optional<std::size_t> backlinks;
    std::size_t words = 0;
    std::size_t characters = 0;
};

// The contexts of the key help, in the order the help lists them.
enum class Ctx : std::uint8_t {
    Everywhere,
    Movement,
    FileTree,
    Note,
    RightSidebar,
    EditorNormal,
    EditorInsert,
    EditorVisual,
    EditorSearch,
    Completion,
    AfterCtrlW,
    AfterG,
    AfterZ,
    Help,
    FileChanged,
    QuitHeld,
    SearchResults,
    SearchLine,
    Bookmarks,
    Picker,
    Prompt,
    Question,
    Base,
    FileRecovery,
    FindInNote,
};

// One line of the key help: the key names joined by " / " and the English description.
struct HelpRow {
    std::string keys;
    std::string what;
};
struct HelpGroup {
    Ctx ctx = Ctx::Everywhere;
    std::vector<HelpRow> rows;
};

// The key help overlay: its groups and how far it is scrolled.
struct KeyHelp {
    std::vector<HelpGroup> groups;
    std::size_t scroll = 0;
};

// The picker kinds in their declared order.
enum class PKind : std::uint8_t {
    Commands,
    QuickSwitch,
    Template,
    MergeInto,
    MoveTo,
    SwitchVault,
    SaveLayout,
    LoadLayout,
    Settings,
    Language,
    ManageVaults,
    VaultPrefs,
    PropertyType,
    RestoreTo,
    AnswerScript,
    AnswerAgent,
    AnswerAgentTool,
    Sessions,
    ListModels,
    ImportOpencode,
};

// One row of a picker, ranked for the query by the shell.
struct PickRow {
    std::string text;
    std::string hint;
};
struct PickerShown {
    PKind kind = PKind::Commands;
    FieldView query;
    std::size_t selected = 0;
    std::vector<PickRow> rows;
    // In place of the kind's title and placeholder when not empty: the title as shown (the move picker
    // names what it moves) and the placeholder's English text.
    std::string title;
    std::string_view placeholder;
    // No row is selected: the picker came back after its row removed its item.
    bool none = false;
};

// A prompt: its English title and hint line, the text typed, a problem shown under it, and whether the
// text is a secret (a git password or token) drawn masked.
struct PromptShown {
    std::string title;
    std::string hint;
    FieldView field;
    std::optional<std::string> problem;
    bool secret = false;
};

// The questions asked before the system acts.
enum class QKind : std::uint8_t {
    Delete,
    RemoveProp,
    Restore,
    AbortMerge,
    AgentChat,
    Conflicts,
    PlainHttp,
    Told
};

// An open question with what it names: the file (delete, remove a property, restore), the property's
// name, the snapshot's time in Unix seconds, and the title and text of an agent chat offer; for merge
// conflicts `text` is what the core says of them (empty for none), for the agent's key over plain http the
// base URL.
struct QuestionShown {
    QKind kind = QKind::Delete;
    std::string path;
    std::string name;
    std::int64_t time = 0;
    std::string title;
    std::string text;
    bool agent_ready = false;  // a chat can be started
    bool agent_helps = false;  // the agent can help with the conflicts
    // Why no chat can be started when the agent is set up (its key is being read, its endpoint does not
    // answer); empty: it is not set up.
    std::string agent_why;
};

// What is drawn over the panes: nothing, the key help, a picker, a prompt or a question.
using Overlay = std::variant<std::monostate, KeyHelp, PickerShown, PromptShown, QuestionShown>;

struct Model {
    // The theme: colours are used (off when NO_COLOR is set and not empty).
    bool colours = true;

    // Panes and keys.
    bool left_shown = true;
    bool right_shown = false;
    Focus focus = Focus::Main;
    LeftView left_view = LeftView::Files;
    RightView right_view = RightView::Backlinks;
    std::size_t right_selected = 0;
    Prefix prefix = Prefix::None;
    Msg msg;
    std::uint16_t height = 0;   // the terminal's height as the shell keeps it
    bool readable = false;      // the setting `readable`
    bool side_by_side = false;  // the diff page's two columns

    // The left pane's lists.
    FieldView search;
    bool search_typing = false;
    std::size_t search_selected = 0;
    std::size_t marks_selected = 0;
    std::optional<std::string> tree_selected;  // the file tree's selected path
    std::size_t tree_scroll = 0;
    // A tree of many rows comes as the stretch around what is in view: `tree` then holds the rows from
    // `tree_first` on of `tree_total` in all, and `tree_sel_row` is the selected row's place (0 when no
    // row is selected). Without `tree_total` the tree holds every row and the selection is `tree_selected`.
    std::size_t tree_first = 0;
    std::optional<std::size_t> tree_total;
    std::size_t tree_sel_row = 0;

    // Per path: shown as stored (toggled with v), and the folded line numbers of a note.
    std::set<std::string, std::less<>> stored;
    std::map<std::string, std::vector<std::size_t>, std::less<>> folds;

    // A held-back quit, and the file changed on disk whose question is pending.
    QuitState quit = QuitState::None;
    std::vector<std::string> quit_messages;
    Losses losses;
    std::uint64_t quit_stamp = 0;
    std::optional<std::string> changed_on_disk;
    // What the program put up by itself stands aside: the user types text beneath it and has not turned to
    // it.
    bool aside = false;
    // The overlay is one the program opened by itself, not the user: while `aside` it stands aside too.
    bool overlay_unasked = false;

    // The workspace.
    std::vector<Tab> tabs;
    std::size_t current = 0;  // the current tab; an index past the tabs means none
    std::size_t history_pos = 0;
    std::size_t history_len = 0;

    // The open vault.
    bool vault_open = false;
    std::string vault_name;
    std::vector<std::string> known_vaults;          // folders of the known vaults
    std::set<std::string, std::less<>> bookmarked;  // bookmarked paths
    std::set<std::string, std::less<>> closed;      // folders closed in the file tree
    std::uint64_t vault_changes = 0;
    std::size_t notes = 0;
    std::size_t other_files = 0;
    std::set<std::string, std::less<>> unsaved;  // paths with an edit not saved yet
    std::vector<std::string> held;               // paths held because they changed on disk meanwhile
    std::string watch_problem;                   // set when the folder could not be watched

    // Script runs that have not ended, in run order.
    std::vector<Run> running;

    // What the frame lists and shows beside the main pane.
    std::vector<TreeRow> tree;
    std::vector<SideRow> search_rows;
    std::vector<SideRow> mark_rows;
    std::vector<SideRow> right_rows;
    std::optional<Changes> git_changes;  // none until the git service read the status
    std::optional<EditorShown> editor;   // the editor of the current tab, when one is shown
    std::optional<Counts> counts;        // for a note tab whose note the vault has
    Overlay overlay;

    const Tab* current_tab() const { return current < tabs.size() ? &tabs[current] : nullptr; }
    bool is_unsaved(std::string_view path) const { return unsaved.contains(path); }
    bool is_bookmarked(std::string_view path) const { return bookmarked.contains(path); }
    bool is_running(std::string_view path) const;
    bool can_go_back() const { return history_pos > 0; }
    bool can_go_forward() const { return history_pos + 1 < history_len; }
    // Whether the overlay stands aside for the text typed beneath it.
    bool overlay_aside() const { return aside && overlay_unasked; }
    // Whether the overlay has the keys: it is up, does not stand aside, and no question over it takes them.
    bool overlay_keys() const;
    // Whether a box over the panes takes the keys (the overlay, the changed-on-disk or the quit question),
    // so that no text field beneath has them.
    bool boxed() const;
};

// What a frame records for the shell: the stamp of the quit question it drew with its losses visible,
// the path whose changed-on-disk question it drew, and whether it drew the key help and how far that can
// scroll. The shell lets the answers of those questions act only after such a record.
struct Drawn {
    std::optional<std::uint64_t> quit_stamp;
    std::optional<std::string> changed_on_disk;
    // The overlay (a picker, prompt or question) was drawn.
    bool overlay = false;
    // The status line showed the message (a screen too small for the panes shows none).
    bool message = false;
    bool help = false;
    std::size_t help_max_scroll = 0;
};

// A style as the theme draws it: with colours off its colours are dropped and its modifiers kept.
termkit::Style tinted(termkit::Style style, bool colours);

}  // namespace ostrel_tui::views

/*
 * Builds one flat list of key bindings on first use and hands it out as a span, with a heading and
 * an optional note for each context. A row ties a key in a context to an act and its help text;
 * lookup scans the rows in order, and the order of the blocks sets the order of the help groups.
 * Only some contexts fall back to Movement and Everywhere, so the others repeat the shared keys
 * they need. The notes are prose kept by hand, so a change of rows can call for a change there
 * too.
 */
#include "ostrel_tui/keys/table.hpp"

#include <initializer_list>
#include <utility>
#include <vector>

namespace ostrel_tui::keys {

namespace table_rows {

using termkit::KeyCode;
using termkit::Modifiers;
using A = Act::Kind;
using C = Ctx::Kind;
using Cmd = ostrel_core::command::Command;

// A capital is simply another character: G is ch('G') without a Shift flag, since lookup ignores
// Shift for characters.
Key ch(char32_t c) {
    return Key{KeyCode::Char, c, 0, {}};
}
// Lookup compares the character exactly, so the letters are given in lower case: a row with 'C'
// would not match an event that carries 'c'.
Key ctrl(char32_t c) {
    return Key{KeyCode::Char, c, 0, {Modifiers::Ctrl}};
}
Key k(KeyCode code) {
    return Key{code, 0, 0, {}};
}
// The character stays 0 here, which does no harm: lookup compares it only for Char keys.
Key ctrl(KeyCode code) {
    return Key{code, 0, 0, {Modifiers::Ctrl}};
}
Key alt(KeyCode code) {
    return Key{code, 0, 0, {Modifiers::Alt}};
}
// The number is the one on the key: fn(1) is matched and displayed as F1.
Key fn(std::uint8_t n) {
    return Key{KeyCode::F, 0, n, {}};
}

constexpr KeyCode Enter = KeyCode::Enter, Esc = KeyCode::Esc, Tab = KeyCode::Tab, BackTab = KeyCode::BackTab,
                  Left = KeyCode::Left, Right = KeyCode::Right, Up = KeyCode::Up, Down = KeyCode::Down,
                  Home = KeyCode::Home, End = KeyCode::End, PgUp = KeyCode::PageUp, PgDn = KeyCode::PageDown,
                  Delete = KeyCode::Delete;

// Wraps a core command as an act. The same command may stand in several rows, as CloseTab does
// under x and after Ctrl-w; key_of then shows the one it meets first.
Act cmd(Cmd c) {
    return Act::run(std::move(c));
}

// The rows of one context, appended in order.
class Rows {
  public:
    explicit Rows(std::vector<Binding>& out) : out_(out) {}
    // Sets the context for all following add calls until the next in, so it has to come before the
    // first add of a block.
    Rows& in(Ctx ctx) {
        ctx_ = ctx;
        return *this;
    }
    Rows& add(std::initializer_list<Key> keys, std::string_view text, const Act& act) {
        // One row per key, all with the same act and text: {ch('q'), ctrl('c')} gives two rows,
        // which the help joins again as "q / Ctrl-c". The first key listed is the one key_of
        // finds, so the preferred key goes first.
        for (const Key& key : keys) out_.push_back(Binding{act, key, text, ctx_});
        return *this;
    }

  private:
    // Only a reference: the vector must outlive this object, as it does in build.
    std::vector<Binding>& out_;
    Ctx ctx_;
};

std::vector<Binding> build() {
    std::vector<Binding> out;
    // Counts keys, not add calls: the blocks below come to 251 rows. A count that is off costs at
    // most some memory or a reallocation, because no pointer to a row is taken before build
    // returns.
    out.reserve(251);
    Rows r(out);

    // The last place searched for the tree, the note, the right sidebar, the results, the
    // bookmarks, a base and the file recovery; a row of theirs for the same key hides the one
    // here. Ctrl-PgDn can switch tabs beside a plain PgDn in Movement because the modifiers must
    // agree.
    r.in(C::Everywhere)
        .add({ch('q'), ctrl('c')}, "Quit (saves first)", A::Quit)
        .add({ch('?'), fn(1)}, "Show the keys", A::ShowKeys)
        .add({ctrl('s')}, "Save now", A::SaveNow)
        .add({ctrl('z')}, "Suspend (fg comes back)", A::Suspend)
        .add({k(Tab)}, "Next panel", A::NextPanel)
        .add({k(BackTab)}, "Previous panel", A::PrevPanel)
        .add({ctrl('w')}, "Window keys: then h, l, w, W, p, c", Act(A::Prefix, pick::PrefixKey::CtrlW))
        .add({k(Esc)}, "Close the message, back to the note", A::Close)
        .add({ch(':'), ctrl('p')}, "Command palette", Act::open(PickKind::Commands))
        .add({ctrl('o')}, "Quick switcher: open or create a note", Act::open(PickKind::Switcher))
        .add({ch('F')}, "Files in the left sidebar", Act(A::ShowLeft, pick::LeftPane::Files))
        .add({ch('S'), ch('/')}, "Search in all files", Act(A::ShowLeft, pick::LeftPane::Search))
        .add({ch('M')}, "Bookmarks in the left sidebar", Act(A::ShowLeft, pick::LeftPane::Bookmarks))
        .add({ch('B')}, "Toggle right sidebar", A::ToggleRight)
        .add({ch('O')}, "Outline in the right sidebar", A::ShowOutline)
        .add({ch(']'), ctrl(PgDn)}, "Next tab", A::NextTab)
        .add({ch('['), ctrl(PgUp)}, "Previous tab", A::PrevTab)
        .add({ch('x')}, "Close current tab", cmd(Cmd::CloseTab{}))
        .add({ch('H'), alt(Left)}, "Navigate back", cmd(Cmd::Back{}))
        .add({ch('L'), alt(Right)}, "Navigate forward", cmd(Cmd::Forward{}))
        .add({ch('R')}, "Read the vault again", cmd(Cmd::Reload{}))
        .add({ctrl('l')}, "Redraw the screen", A::Redraw)
        .add({ctrl('n')}, "Create new note", cmd(Cmd::NewNote{}))
        .add({ctrl('t')}, "New tab", cmd(Cmd::NewTab{}))
        .add({ch('b')}, "Bookmark/unbookmark current file", cmd(Cmd::Bookmark{}))
        .add({fn(2)}, "Rename file", A::RenameCurrent)
        .add({ch('m')}, "Move file to…", A::MoveTo);

    // Searched after the own rows of the same seven contexts and of Help. Results and Bookmarks
    // bind only l and → themselves, so h and ← reach the rows here.
    r.in(C::Movement)
        .add({ch('j'), k(Down)}, "Down a line, an entry", A::Down)
        .add({ch('k'), k(Up)}, "Up a line, an entry", A::Up)
        .add({ch('h'), k(Left)}, "Left (each place below)", A::Left)
        .add({ch('l'), k(Right)}, "Right (each place below)", A::Right)
        .add({ch('g')}, "Then g: first; t, T: next, previous tab", Act(A::Prefix, pick::PrefixKey::G))
        .add({k(Home)}, "First", A::First)
        .add({ch('G'), k(End)}, "Last", A::Last)
        .add({ctrl('d')}, "Half a page down", A::HalfDown)
        .add({ctrl('u')}, "Half a page up", A::HalfUp)
        .add({ctrl('f'), k(PgDn)}, "Page down", A::PageDown)
        .add({ctrl('b'), k(PgUp)}, "Page up", A::PageUp);

    // The second key of a sequence: for gg, the g of Movement gives the Prefix act and the g here
    // gives First. There is no fallback, so g followed by j finds no row although Movement has j.
    r.in(C::AfterG)
        .add({ch('g')}, "First", A::First)
        .add({ch('t')}, "Next tab", A::NextTab)
        .add({ch('T')}, "Previous tab", A::PrevTab);

    // r and b act on the selected entry, while F2 and the b of Everywhere are for the current
    // file. The rows for h, l and m give the same acts as the shared ones and differ only in their
    // help text.
    r.in(C::Tree)
        .add({ch('h'), k(Left)}, "Close folder, go to its folder", A::Left)
        .add({ch('l'), k(Right)}, "Open folder; a file: open it, to the note", A::Right)
        .add({k(Enter)}, "Open file, open/close folder", A::Open)
        .add({ch('t')}, "Open in new tab", A::OpenNewTab)
        .add({ch('a')}, "New note in the selected folder", A::NewNoteHere)
        .add({ch('A')}, "New folder in the selected folder", A::NewFolderHere)
        .add({ch('r')}, "Rename the selected file or folder", A::RenameSelected)
        .add({ch('d'), k(Delete)}, "Delete the selected file or folder", A::DeleteSelected)
        .add({ch('m')}, "Move the selected file or folder to…", A::MoveTo)
        .add({ch('b')}, "Bookmark/unbookmark the selected file", A::BookmarkSelected)
        .add({ch('Z')}, "Collapse/expand all", A::CollapseAll)
        .add({ch('f')}, "Reveal file in navigation", A::Reveal);

    // i gives the same act as S in Everywhere, so both lead to the search pane.
    r.in(C::Results)
        .add({ch('l'), k(Right), k(Enter)}, "Open the note at the line found", A::Open)
        .add({ch('t')}, "Open it in a new tab", A::OpenNewTab)
        .add({ch('i')}, "Edit the search", Act(A::ShowLeft, pick::LeftPane::Search));

    // A line that is typed into has no fallback: letters find no row, and Tab and BackTab must be
    // listed again. Ctrl-n and Ctrl-c lose their Everywhere meanings, a new note and quitting.
    // Enter and the down keys give different acts, Open and Down, but share a text, so the help
    // shows them as one entry.
    r.in(C::SearchLine)
        .add({k(Enter)}, "To the results", A::Open)
        .add({ctrl('j'), ctrl('n'), k(Down)}, "To the results", A::Down)
        .add({k(Esc), ctrl('c')}, "Stop typing (to the results)", A::Close)
        .add({k(Tab)}, "Next panel", A::NextPanel)
        .add({k(BackTab)}, "Previous panel", A::PrevPanel);

    // t, b, r and m give the same acts as in the file tree; only the texts are fitted to a
    // bookmark.
    r.in(C::Bookmarks)
        .add({ch('l'), k(Right), k(Enter)}, "Open the file", A::Open)
        .add({ch('t')}, "Open the file in a new tab", A::OpenNewTab)
        .add({ch('b')}, "Remove the bookmark", A::BookmarkSelected)
        .add({ch('r')}, "Rename the file", A::RenameSelected)
        .add({ch('m')}, "Move the file to…", A::MoveTo);

    // The rows here hide shared ones: / opens the find in this note, while S still reaches the
    // search in all files, and h and l move the focus instead of giving Left and Right. b and m
    // have no row, so they fall through to Everywhere and its acts for the current file.
    r.in(C::Note)
        .add({ch('h'), k(Left)}, "To the left sidebar (as Ctrl-w h)", Act(A::FocusSide, pick::Side::Left))
        .add({ch('l'), k(Right)}, "To the right sidebar (as Ctrl-w l)", Act(A::FocusSide, pick::Side::Right))
        .add({ch(' ')}, "Page down", A::PageDown)
        .add({ch('n')}, "Next link or task", A::NextLink)
        .add({ch('N')}, "Previous link or task", A::PrevLink)
        .add({k(Enter)}, "Follow link, check task, edit property", A::Open)
        .add({ch('i')}, "Edit, in insert mode", Act(A::Edit, pick::EditIn::Insert))
        .add({ch('e')}, "Edit, in normal mode", Act(A::Edit, pick::EditIn::Normal))
        .add({ctrl('e')}, "Edit / reading view", A::ToggleEdit)
        .add({ch('/')}, "Search current file", A::OpenFind)
        .add({ch('r')}, "Scripts: Run current script", cmd(Cmd::RunScript{}))
        .add({ch('s')}, "Scripts: Stop running script", cmd(Cmd::StopScript{}))
        .add({ch('y')}, "Allow or answer what the script asks", A::Respond)
        .add({ch('z')}, "Folds and scrolling: then a, M, R, z, t, b", Act(A::Prefix, pick::PrefixKey::Z))
        .add({ch('Z')}, "Fold all / unfold all headings and lists", Act(A::FoldAll, pick::Folding::Toggle))
        .add({ch('v')}, "Text file: formatted/raw; changes: side by side", A::ToggleRaw)
        .add({ch('o')}, "Changes of a file: open the file", A::OpenChanged)
        .add({ch('P')}, "Add file property", A::AskAddProp)
        .add({ch('T')}, "Change the type of the property selected", A::AskPropType)
        .add({ch('d'), k(Delete)}, "Delete property selected, else the file", A::DeleteProp);

    // key_of puts "z" before these names, so folding everything is shown as "zM". FoldAll is one
    // kind of act with a direction: Z in the note toggles, M here folds and R unfolds.
    r.in(C::AfterZ)
        .add({ch('a')}, "Fold/unfold heading, list item, callout", A::Fold)
        .add({ch('M')}, "Fold all headings and lists", Act(A::FoldAll, pick::Folding::Fold))
        .add({ch('R')}, "Unfold all headings and lists", Act(A::FoldAll, pick::Folding::Unfold))
        .add({ch('z')}, "The link selected to the middle", Act(A::ScrollTo, pick::Place::Middle))
        .add({ch('t')}, "The link selected to the top", Act(A::ScrollTo, pick::Place::Top))
        .add({ch('b')}, "The link selected to the bottom", Act(A::ScrollTo, pick::Place::Bottom));

    // h and l repeat the acts of Movement for the sake of their texts, since Left and Right mean
    // columns here. Moving between rows needs no entry: j and k come from Movement.
    r.in(C::Base)
        .add({ch('h'), k(Left)}, "Columns to the left", A::Left)
        .add({ch('l'), k(Right)}, "Columns to the right", A::Right)
        .add({ch('>')}, "Next view", Act(A::SwitchView, pick::Step::Next))
        .add({ch('<')}, "Previous view", Act(A::SwitchView, pick::Step::Previous))
        .add({k(Enter)}, "Open the row's note", A::Open)
        .add({ch('t')}, "Open the row's note in a new tab", A::OpenNewTab);

    // Also typed into, so the page keys are repeated because Movement is not searched. Enter goes
    // to the next match and leaves the find open; Esc and Ctrl-c are the keys that close it.
    r.in(C::Find)
        .add({k(Enter), ctrl('j'), ctrl('n'), k(Down)}, "Next match", A::FindNext)
        .add({ctrl('k'), ctrl('p'), k(Up)}, "Previous match", A::FindPrev)
        .add({ctrl('f'), k(PgDn)}, "Page down", A::PageDown)
        .add({ctrl('b'), k(PgUp)}, "Page up", A::PageUp)
        .add({k(Tab)}, "Next panel", A::NextPanel)
        .add({k(BackTab)}, "Previous panel", A::PrevPanel)
        .add({k(Esc), ctrl('c')}, "Close the find", A::Close);

    // Enter gives Right and not Open, so l, → and Enter are the same step inward and h is the step
    // back. The two ScrollLine rows go opposite ways but share a text, and the help merges them
    // into "Ctrl-e / Ctrl-y".
    r.in(C::Recovery)
        .add({ch('l'), k(Right), k(Enter)}, "The snapshots of the file", A::Right)
        .add({ch('h'), k(Left)}, "Back to the files", A::Left)
        .add({ctrl('e')}, "Scroll the snapshot a line", Act(A::ScrollLine, pick::Vertical::Down))
        .add({ctrl('y')}, "Scroll the snapshot a line", Act(A::ScrollLine, pick::Vertical::Up))
        .add({ch('r')}, "Restore the snapshot (asks first)", A::Restore)
        .add({ch('y')}, "Copy to clipboard", A::CopySnapshot)
        .add({ch('D')}, "Snapshot, or what changed since", A::SnapshotDiff)
        .add({k(Esc)}, "Close the file recovery", A::Close);

    // Case matters: p pulls and P pushes, a calls the agent and A aborts the merge. X cancels a
    // transfer, while x has no row here and falls through to closing the tab. There is one context
    // for all views of the sidebar, so lookup matches the Git keys whichever view is shown.
    r.in(C::Sidebar)
        .add({ch('h'), k(Left)}, "View before", A::Left)
        .add({ch('l'), k(Right)}, "Next view", A::Right)
        .add({k(Enter)}, "Open the entry (a tag: search for it)", A::Open)
        .add({ch('t')}, "Open the note in a new tab", A::OpenNewTab)
        .add({ch('c')}, "Git: commit all changes (asks for the message)", A::AskCommit)
        .add({ch('r')}, "Git: mark the file selected as resolved", A::ResolveSelected)
        .add({ch('A')}, "Git: abort the merge (asks first)", A::AskAbortMerge)
        .add({ch('a')}, "Git: let the agent help with the conflicts", cmd(Cmd::GitConflictChat{}))
        .add({ch('f')}, "Git: fetch what the remote has", cmd(Cmd::GitFetch{}))
        .add({ch('p')}, "Git: pull (fetch, and merge the upstream)", cmd(Cmd::GitPull{}))
        .add({ch('P')}, "Git: push the branch to the remote", cmd(Cmd::GitPush{}))
        .add({ch('X')}, "Git: cancel what is being fetched or pushed", cmd(Cmd::GitCancel{}));

    // The editor contexts never fall back to Everywhere, so each application key that must work
    // while editing is repeated; q, F2 and Ctrl-p have no row here and give no act. Ctrl-c quits
    // in this mode only: in the other three it gives NormalMode.
    r.in(Ctx::editor(EditorMode::Normal))
        .add({k(Esc)}, "Back to the reading view", A::LeaveEdit)
        .add({ctrl('e')}, "Reading view for the tab, as in the window", A::ToggleEdit)
        .add({ctrl('s')}, "Save now", A::SaveNow)
        .add({k(Tab)}, "Next panel", A::NextPanel)
        .add({k(BackTab)}, "Previous panel", A::PrevPanel)
        .add({ctrl('w')}, "Window keys: then h, l, w, W, p, c", Act(A::Prefix, pick::PrefixKey::CtrlW))
        .add({ctrl(PgDn)}, "Next tab", A::NextTab)
        .add({ctrl(PgUp)}, "Previous tab", A::PrevTab)
        .add({fn(1)}, "Show the keys", A::ShowKeys)
        .add({ctrl('c')}, "Quit (saves first)", A::Quit)
        .add({ctrl('z')}, "Suspend (fg comes back)", A::Suspend)
        .add({ctrl('l')}, "Redraw the screen", A::Redraw)
        .add({ch(':')}, "Command palette", Act::open(PickKind::Commands));

    // These rows also serve Completion when it has none of its own for a key. Tab and BackTab
    // shift the list item here, so they do not change the panel as in normal mode.
    r.in(Ctx::editor(EditorMode::Insert))
        .add({k(Enter)}, "New line, the list or quote continued", A::NewLine)
        .add({k(Tab)}, "Indent the list item (else a tab)", Act(A::Indent, pick::Shift::Indent))
        .add({k(BackTab)}, "Outdent the list item", Act(A::Indent, pick::Shift::Outdent))
        .add({ctrl('c')}, "Normal mode (as Esc)", A::NormalMode)
        .add({ctrl('e')}, "Reading view for the tab, as in the window", A::ToggleEdit)
        .add({ctrl('s')}, "Save now", A::SaveNow)
        .add({ctrl(PgDn)}, "Next tab", A::NextTab)
        .add({ctrl(PgUp)}, "Previous tab", A::PrevTab)
        .add({fn(1)}, "Show the keys", A::ShowKeys);

    // Has fewer application keys than normal mode: Tab, Ctrl-w and the tab switches find no row
    // while text is selected.
    r.in(Ctx::editor(EditorMode::Visual))
        .add({ctrl('c')}, "Normal mode (as Esc)", A::NormalMode)
        .add({ctrl('e')}, "Reading view for the tab, as in the window", A::ToggleEdit)
        .add({ctrl('s')}, "Save now", A::SaveNow)
        .add({fn(1)}, "Show the keys", A::ShowKeys)
        .add({ch(':')}, "Command palette (for Extract)", Act::open(PickKind::Commands));

    // Even Ctrl-s has no row here, so it does not save while a search is typed.
    r.in(Ctx::editor(EditorMode::Search))
        .add({ctrl('c')}, "Stop the search (as Esc)", A::NormalMode)
        .add({fn(1)}, "Show the keys", A::ShowKeys);

    // Enter and Tab hide the new line and the indent of insert mode for as long as this context is
    // asked. Ctrl-c is left to the insert mode row, which gives NormalMode, while Esc only drops
    // the offer.
    r.in(C::Completion)
        .add({ctrl('j'), ctrl('n'), k(Down)}, "Next entry", A::Down)
        .add({ctrl('k'), ctrl('p'), k(Up)}, "Previous entry", A::Up)
        .add({k(Enter), k(Tab)}, "Take it", A::TakeOffer)
        .add({k(Esc)}, "Close it", A::DropOffer);

    // w is bound with and without Ctrl, so the second key counts even when Ctrl is still held
    // down. Without fallback, a key that is not listed finds nothing.
    r.in(C::AfterCtrlW)
        .add({ch('h'), k(Left)}, "The panel to the left", Act(A::FocusSide, pick::Side::Left))
        .add({ch('l'), k(Right)}, "The panel to the right", Act(A::FocusSide, pick::Side::Right))
        .add({ch('w'), ctrl('w')}, "Next panel", A::NextPanel)
        .add({ch('W')}, "Previous panel", A::PrevPanel)
        .add({ch('p')}, "The panel that had the focus before", A::FocusBack)
        .add({ch('c')}, "Close current tab", cmd(Cmd::CloseTab{}));

    // Nothing is shared with other contexts here: r, o and Ctrl-c are the only keys that give an
    // act, and Esc gives none.
    r.in(C::Conflict)
        .add({ch('r')}, "Reload: take the version on disk", Act(A::ConflictChoice, pick::OnConflict::Reload))
        .add({ch('o')}, "Overwrite: keep the version here",
             Act(A::ConflictChoice, pick::OnConflict::Overwrite))
        .add({ctrl('c')}, "Quit (the edit goes into a draft)", A::Quit);

    // A repeat event binds like a press, so a q or Ctrl-c that is held down arrives here again. It
    // must therefore mean another try, with QuitAnyway on a key of its own.
    r.in(C::QuitHeld)
        .add({ch('y')}, "Quit anyway: what could not be saved is lost", A::QuitAnyway)
        .add({ch('q'), ctrl('c')}, "Try again: save all, and quit if that works", A::Quit)
        .add({k(Esc)}, "Stay", A::Close);

    // Alt-Enter is not mistaken for Enter, because lookup wants all modifiers equal for such keys.
    // Ctrl-t gives the same act as Alt-Enter.
    r.in(C::Picker)
        .add({ctrl('j'), ctrl('n'), k(Down)}, "Next entry", A::Down)
        .add({ctrl('k'), ctrl('p'), k(Up)}, "Previous entry", A::Up)
        .add({ctrl('f'), k(PgDn)}, "Page down", A::PageDown)
        .add({ctrl('b'), k(PgUp)}, "Page up", A::PageUp)
        .add({k(Enter)}, "Take it", A::Open)
        .add({alt(Enter), ctrl('t')}, "Take it; a file opens in a new tab", A::OpenNewTab)
        .add({k(Esc), ctrl('c')}, "Close", A::Close);

    // No letter has a row, so q and ? can be part of a name.
    r.in(C::Prompt).add({k(Enter)}, "Done", A::Open).add({k(Esc), ctrl('c')}, "Cancel", A::Close);

    // Esc and Ctrl-c answer No rather than Close, so leaving the question is a refusal like n. The
    // row for a stands between them and n, yet the help still lists the three keys as one entry
    // because their text is equal.
    r.in(C::Question)
        .add({ch('y'), k(Enter)}, "Yes (Delete)", Act(A::Reply, pick::Answer::Yes))
        .add({ch('n')}, "No (Cancel)", Act(A::Reply, pick::Answer::No))
        .add({ch('a')}, "Abort the merge (asks first)", A::AskAbortMerge)
        .add({k(Esc), ctrl('c')}, "No (Cancel)", Act(A::Reply, pick::Answer::No));

    // ? closes the help as it opened it, and q closes it instead of quitting. Everywhere is not
    // searched from here, so Ctrl-c finds no row; the larger steps come from Movement.
    r.in(C::Help)
        .add({k(Esc), ch('q'), ch('?')}, "Close", A::Close)
        .add({ctrl('e')}, "Scroll a line", Act(A::ScrollLine, pick::Vertical::Down))
        .add({ctrl('y')}, "Scroll a line", Act(A::ScrollLine, pick::Vertical::Up));
    return out;
}

// Shared by the search line, the picker and the find. It names only keys that none of the three
// binds, so a new row there for one of these keys would make it wrong.
constexpr std::string_view typing_note =
    "All other keys type (no letter is a command here): Backspace or Ctrl-h, Delete, Ctrl-d, ← →, Home, End, "
    "Ctrl-a, Ctrl-e, Ctrl-u, Ctrl-w as in a shell.";

// Holds because find_row has no fallback for the three prefix contexts.
constexpr std::string_view after_prefix_note = "Any other key: nothing.";

// Covers editing keys that have no row in the table. The text goes into the Markdown as it stands:
// only the | in the texts of rows is escaped, not the one in a note.
constexpr std::string_view normal_note =
    "All other keys are vim's. Motions: h j k l, gj gk (screen rows: lines wrap at words), w W b B e E ge "
    "gE, "
    "0 ^ $ g0 g$ |, gg G, f F t T ; ,, % { }, H M L. Operators d c y > < g~ gu gU with a motion or a text "
    "object (iw aw iW aW ip ap i( a( i[ i{ i< i\" i' i`, ib iB). Counts before both (3dw, d3w, 5j, 10G, 3p). "
    "Also dd cc yy >> << (> and < indent as Tab does a list item), x X s S C D Y r ~ J gJ p P, . (the last "
    "change again, with its insert), u Ctrl-r, i a A I o O, v V gv, / n N, Ctrl-d Ctrl-u Ctrl-f Ctrl-b zz zt "
    "zb. gt gT: the next, the previous tab.";

}  // namespace table_rows

std::span<const Binding> table() {
    // Built at the first call and never changed, so the span and the row pointers that find_row
    // returns stay valid until the program ends.
    static const std::vector<Binding> rows = table_rows::build();
    return rows;
}

// The heading of a group in the Markdown. The editor has one heading per mode, since each mode is
// a context of its own.
std::string_view title(Ctx ctx) {
    using K = Ctx::Kind;
    switch (ctx.kind) {
        case K::Everywhere:
            return "Everywhere";
        case K::Movement:
            return "Movement (everywhere)";
        case K::Tree:
            return "File tree";
        case K::Note:
            return "Note";
        case K::Sidebar:
            return "Right sidebar";
        case K::Editor:
            switch (ctx.mode) {
                case EditorMode::Normal:
                    return "Editor, normal mode";
                case EditorMode::Insert:
                    return "Editor, insert mode";
                case EditorMode::Visual:
                    return "Editor, visual mode";
                case EditorMode::Search:
                    return "Editor, search";
            }
            // Only for a mode value outside the four; the last return does the same for an unknown
            // kind.
            return "Editor, normal mode";
        case K::Completion:
            return "Completion ([[ or /)";
        case K::AfterCtrlW:
            return "After Ctrl-w";
        case K::AfterG:
            return "After g";
        case K::AfterZ:
            return "After z (note)";
        case K::Help:
            return "Help";
        case K::Conflict:
            return "File changed on disk";
        case K::QuitHeld:
            return "Quit held back (something could not be saved)";
        case K::Results:
            return "Search results";
        case K::SearchLine:
            return "Search line";
        case K::Bookmarks:
            return "Bookmarks";
        case K::Picker:
            return "Picker (command palette, quick switcher…)";
        case K::Prompt:
            return "Prompt (a name, a folder)";
        case K::Question:
            return "Question (delete)";
        case K::Base:
            return "Base";
        case K::Recovery:
            return "File recovery";
        case K::Find:
            return "Find in note (/)";
    }
    return "Everywhere";
}

// An empty result means there is no note, and markdown then goes straight from the heading to the
// table.
std::string_view note(Ctx ctx) {
    using K = Ctx::Kind;
    switch (ctx.kind) {
        // The places named are exactly those for which find_row falls back to Movement, so the two
        // have to change together.
        case K::Movement:
            return "In every list and view that is not typed into: the file tree, the search results, the "
                   "bookmarks, the right sidebar, the note, a base, the file recovery, this help. h and l "
                   "are "
                   "left and right as each place has them (below). Where a line is typed into, no letter "
                   "moves: Ctrl-j Ctrl-k (or Ctrl-n Ctrl-p, ↓ ↑) and Ctrl-f Ctrl-b do.";
        case K::Sidebar:
            return "Its views: Backlinks (and unlinked mentions), Outgoing links, Tags, Outline, Git (the "
                   "changed files), History (the commits of the file shown).";
        case K::Editor:
            switch (ctx.mode) {
                case EditorMode::Normal:
                    return table_rows::normal_note;
                case EditorMode::Insert:
                    return "All other keys type, Backspace and the arrows as usual; Ctrl-z suspends from "
                           "normal mode only (Esc first). Yanks go to the system "
                           "clipboard (OSC 52); the terminal pastes. One insert is one undo step and one "
                           "change for ., with what Enter, Tab and the completion did in it.";
                case EditorMode::Visual:
                    return "All other keys are vim's: the motions, a text object to select (iw ap i( …), o "
                           "to "
                           "the other end, v V, then d x c s y > < ~ u U J r p (X D C S Y: whole lines).";
                case EditorMode::Search:
                    return {};
            }
            return {};
        case K::AfterCtrlW:
        case K::AfterG:
        case K::AfterZ:
            return table_rows::after_prefix_note;
        case K::QuitHeld:
            return "Over everything else, the file changed on disk and the editor too, while it is asked. "
                   "Any "
                   "other key, a click or a paste: stays, and does what it does there. A key held down quits "
                   "nothing: only y gives up what could not be saved.";
        case K::SearchLine:
        case K::Picker:
        case K::Find:
            return table_rows::typing_note;
        // Differs from typing_note by Ctrl-k: the prompt has no list to move in, while the picker
        // and the find bind that key to the previous entry or match.
        case K::Prompt:
            return "All other keys type: Backspace or Ctrl-h, Delete, Ctrl-d, ← →, Home, End, Ctrl-a, "
                   "Ctrl-e, "
                   "Ctrl-u, Ctrl-w, Ctrl-k as in a shell.";
        case K::Base:
            return "Read-only. The rows move as everywhere, h and l are the columns.";
        // Most keys named here have no row in Recovery. They give the acts of Movement, and only
        // the Ctrl-e and Ctrl-y rows are its own.
        case K::Recovery:
            return "j k gg G choose a file or a snapshot; Ctrl-d Ctrl-u Ctrl-f Ctrl-b scroll the snapshot "
                   "shown, Ctrl-e Ctrl-y by a line.";
        // Unlike title, this switch has a default, so a new kind gets no note without any warning.
        default:
            return {};
    }
}

}  // namespace ostrel_tui::keys

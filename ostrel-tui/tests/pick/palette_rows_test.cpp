// Every row of the command palette, taken the way the user takes it (the palette opened, the title
// typed, the row selected, Enter), in a vault where its action applies: each does what its action does
// from a key or a side list. A row of the palette that this table does not name fails the test, so a new
// row comes with its case.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/input/apply.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/picking/items.hpp"
#include "ostrel_tui/read/page.hpp"
#include "support/fake_agent.hpp"
#include "support/fake_editor.hpp"
#include "support/git_app.hpp"
#include "support/host_doubles.hpp"

namespace palette_rows_test {

namespace g = ostrel_core::git;
using ostrel_core::command::Command;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Tab;
using ostrel_tui::app::App;
using ostrel_tui::app::Focus;
using ostrel_tui::app::LeftView;
using ostrel_tui::app::Overlay;
using ostrel_tui::app::Question;
using ostrel_tui::app::RightView;
using ostrel_tui::pick::Act;
using ostrel_tui::pick::AskKind;
using ostrel_tui::pick::PickKind;
using ostrel_tui::pick::PKind;
using A = Act::Kind;
using ostrel_tui::testing::press;

// Copies the content limits on construction and puts them back on destruction. The limits are set
// through a free function and not on an App, so without this the small cap of one Vault would
// still hold for whatever runs next in the process.
struct LimitsKept {
    ostrel_core::content::Limits saved = ostrel_core::content::limits();
    ~LimitsKept() { ostrel_core::content::set_limits(saved); }
};

// The cases lean on its details: "inner" is nested under "item", so folding the list hides it,
// "status: draft" is the second row, which the extraction case cuts out, and the headings give the
// folding something to close.
constexpr std::string_view kNote = "---\nstatus: draft\n---\n# One\n\n- item\n  - inner\n\n## Two\n\ntext\n";

// A vault with a git service and an agent of the test's own: a note with headings and a list, a note in a
// folder, a script and a CSV file, with the note open; the text limit is 1 MB.
struct Vault {
    // Declared first on purpose: it saves the limits before the constructor body changes them,
    // and, since members are destroyed in reverse order, restores them after the app in git is
    // gone.
    LimitsKept kept;
    ostrel_tui::testing::GitApp git;
    // Not owned: it points into the agent that core.agent holds, so it is good only as long as the
    // app keeps that agent.
    ostrel_tui::testing::FakeAgent* agent = nullptr;

    // The order matters: files are written before the reload that reads them, the note is opened
    // after it, and the message is cleared last, so that a case starts with nothing left over from
    // the setup.
    Vault() {
        git.setup.start({"a.md", "d/e.md", "s.py", "t.csv"});
        // Starts from default limits and not from the current ones, so that only the text limit
        // differs from the defaults, whatever was set before.
        ostrel_core::content::Limits caps;
        caps.view_text_mb = 1;
        ostrel_core::content::set_limits(caps);
        git.setup.write("a.md", kNote);
        git.setup.write("t.csv", "x,y\n1,2\n");
        // The two files were rewritten on disk behind the vault's back; the reload brings their
        // new text into it.
        run(Command{Command::Reload{}});
        // The script double writes into the same log as the git double, so logged() and
        // logged_start() serve for both kinds of call.
        app().core.scripts = std::make_unique<ostrel_test::ScriptHostDouble>(git.log);
        auto fake = std::make_unique<ostrel_tui::testing::FakeAgent>();
        // Taken before the unique_ptr is moved into the core; afterwards fake is empty and would
        // give a null pointer.
        agent = fake.get();
        agent->shown.endpoint = {ostrel_core::agent::Endpoint::Kind::OpenAi, "https://api.example/v1",
                                 "small", 9000, ostrel_core::agent::Endpoint::Effort::Default};
        app().core.agent = std::move(fake);
        git.setup.open("a.md");
        app().size = {120, 40};
        app().msg.reset();
    }
    App& app() { return git.app(); }
    // Goes through input::apply, as take() does for its moves, so a command used to prepare a case
    // runs inside the whole App and not on the core alone.
    void run(Command c) { ostrel_tui::input::apply(app(), Act::run(std::move(c))); }
    void open(std::string_view file) { run(Command{Command::Open{Path(file), false}}); }
    bool logged(const std::string& line) const { return git.logged(line); }
    // For log lines whose end a case leaves open, such as "script start s.py" with whatever may
    // follow it. It looks through the lines of git and of scripts alike.
    bool logged_start(std::string_view start) const {
        return std::ranges::any_of(git.log, [&](const std::string& l) { return l.starts_with(start); });
    }
    // Compares the whole recorded call, so "stop" is not met by a longer entry that merely
    // contains it.
    bool agent_did(std::string_view call) const {
        return std::ranges::find(agent->calls, call) != agent->calls.end();
    }
    std::optional<Path> current() { return app().core.workspace.current_file(); }
    std::string message() { return app().msg ? app().msg->text : std::string(); }
    // Gives nullopt both when no overlay is open and when the open one holds no prompt, so a case
    // can compare the result with an AskKind without testing the overlay first.
    std::optional<AskKind> prompt() {
        const App& a = app();
        return a.overlay && a.overlay->prompt ? std::optional(a.overlay->prompt->ask.kind) : std::nullopt;
    }
    std::optional<PickKind> picker() {
        const App& a = app();
        return a.overlay && a.overlay->picker ? std::optional(a.overlay->picker->kind.kind) : std::nullopt;
    }
    // Unlike prompt() and picker(), this one asks the overlay's kind: the question field is read
    // only when the kind says that a question is what is open.
    std::optional<Question> question() {
        const App& a = app();
        return a.overlay && a.overlay->kind == Overlay::Kind::Question ? std::optional(a.overlay->question)
                                                                       : std::nullopt;
    }
    Tab::Kind tab() { return app().core.workspace.tab().kind; }
    std::size_t tabs() { return app().core.workspace.tabs.size(); }
    std::size_t notes() { return app().core.vault.notes.size(); }
    std::size_t files() { return app().core.vault.files.size(); }
    // A note that is not in the vault gives an empty string, so a search for text in it fails
    // instead of dereferencing null. It cannot tell a missing note from an empty one.
    std::string text(std::string_view note) {
        const auto* n = app().core.vault.note(Path(note));
        return n != nullptr ? std::string(n->text()) : std::string();
    }
    // The rows of the current tab's page, as text.
    std::vector<std::string> page() {
        // No page gives no rows. A check that some text is absent would then pass by itself, which
        // is why the cases pair such a check with one for something that is present.
        std::vector<std::string> out;
        if (const auto p = app().page())
            for (const auto& r : p->rows) out.push_back(ostrel_tui::read::row_text(r));
        return out;
    }
    // Looks inside one row at a time, so text that is split over two rows is not found; keep the
    // searched pieces short.
    bool page_shows(std::string_view text) {
        const std::vector<std::string> rows = page();
        return std::ranges::any_of(rows,
                                   [&](const std::string& r) { return r.find(text) != std::string::npos; });
    }
    // The note changed since the last commit, in a repository with an https remote.
    void changed() {
        // The state is put straight into the git double's repository: a.md on disk is not touched,
        // and no git command is run.
        g::Repo& r = git.git->repo();
        r.changes.entries = {{Path("a.md"), 1}};
        r.host = "example.org";
        r.remote = "https://example.org/garden.git";
        // The host is recorded for the vault's folder as well as in the repository. Dereferencing
        // folder() needs an open vault, which the constructor has seen to.
        git.git->hosts_at[*app().core.vault.folder()] = "example.org";
    }
    // A merge that stopped at a conflict in a.md.
    void conflicted() {
        // Only the double's state says that there is a conflict; the text of a.md has no conflict
        // markers. The entry carries the conflicted mark where changed() gives an ordinary one.
        g::Repo& r = git.git->repo();
        r.merging = true;
        r.merge_head = "m1";
        r.branch = "main";
        r.head = "h1";
        r.changes.entries = {{Path("a.md"), g::Changes::conflicted}};
    }
};

// The labels of the palette's rows for an empty query.
std::vector<std::string> palette_labels(App& a) {
    std::vector<std::string> out;
    // A picker built by hand, with an empty field, lists the rows without opening an overlay, so
    // the app is in the same state when take() opens the real palette.
    const ostrel_tui::pick::Picker p{ostrel_tui::pick::Field(), PKind(PickKind::Commands), 0};
    for (const auto& item : ostrel_tui::picking::items(a, p)) out.push_back(item.label);
    return out;
}

// Takes the palette's row as the user does: ":" opens the palette, the title is typed (pasted), Down
// moves to the row, Enter takes it. False when the row is not listed.
// The palette's row with that title, taken by its Enter typed once the palette was on screen (a row that
// forgets acts on no other).
bool take(ostrel_tui::testing::AppSetup& s, const std::string& title) {
    App& a = s.app();
    ostrel_tui::input::apply(a, Act::open(PKind(PickKind::Commands)));
    // Ends here when no picker came up; the code below dereferences it.
    if (!a.overlay || !a.overlay->picker) return false;
    // The title goes in as one paste, so no character of it can be read as a key of its own.
    ostrel_tui::input::on_paste(a, title);
    // Asked for after the paste, since the typed query decides which rows are listed and in what
    // order.
    const auto rows = ostrel_tui::picking::items(a, *a.overlay->picker);
    // Compares the whole label, because one title can match several rows: "Git: Mark file
    // resolved" is also the beginning of the row that keeps conflict markers.
    const auto it = std::ranges::find_if(rows, [&](const auto& r) { return r.label == title; });
    if (it == rows.end()) return false;
    // One Down for each row above the wanted one, counting on the selection being at the top after
    // the paste: a row at index 2 takes two, the first row takes none.
    for (auto i = rows.begin(); i != it; ++i) ostrel_tui::input::apply(a, A::Down);
    // Has to stand after the last Down and before the Enter, so that the palette counts as seen
    // with this row selected.
    s.box_seen();
    // Enter goes through on_key and not apply, so the key's own way from the open palette to the
    // row's action is tested too.
    ostrel_tui::input::on_key(a,
                              termkit::KeyEvent{termkit::KeyCode::Enter, 0, 0, {}, termkit::KeyKind::Press});
    return true;
}

// One row of the palette. The title must equal the label to the character, with its single "…" or
// curly quotes. done is asked only after the row was taken, so it has to name something that
// before alone does not bring about.
struct Case {
    std::string title;
    // Brings the vault to where the row's action applies (after the note was opened).
    std::function<void(Vault&)> before;
    // Something the row's action is to do, seen in the App.
    std::function<bool(Vault&)> done;
};

// For rows whose action applies in the vault just as the constructor leaves it.
void nothing(Vault&) {}

// Runs each case in a new Vault, so no case sees what another did, and gathers two sets on the
// way: the titles that have a case and the labels that the palette listed. Comparing them at the
// end finds rows without a case.
TEST(PaletteTaken, EveryRowDoesWhatItsActionDoes) {
    // Shared by all cases through reference captures. A case that compares with one of them must
    // have count run in its own before; otherwise it would compare with the numbers of an earlier
    // case, or with 0.
    std::size_t notes_before = 0, files_before = 0, tabs_before = 0, marks_before = 0, folders_before = 0;
    auto count = [&](Vault& v) {
        notes_before = v.notes();
        files_before = v.files();
        tabs_before = v.tabs();
        marks_before = v.app().core.marks().size();
        folders_before = v.app().core.vault.folders.size();
    };
    // Counts after the second note was opened, so the numbers are those right before the close. If
    // 2 tabs were counted, 1 must be left, and the case tests 1 + 1 == 2, which avoids subtracting
    // from an unsigned number.
    auto two_tabs = [&](Vault& v) {
        v.git.setup.open("d/e.md");
        count(v);
    };
    auto in_editor = [](Vault& v) { ostrel_tui::app::enter_editor(v.app(), false); };
    auto changes_tab = [](Vault& v) {
        v.changed();
        // Comes after changed(), so that the tab opens on a repository that has a changed file to
        // show.
        v.run(Command{Command::GitChanges{}});
    };
    auto changed = [](Vault& v) { v.changed(); };
    // Puts a history of one commit into the double as if it had been read already. Its case looks
    // only for the request for more in the log, not for further commits.
    auto history_with_more = [](Vault& v) {
        v.git.git->held_log =
            g::Log{Path("a.md"), {{"id0", "s0", "ann", "first", 0}}, std::nullopt, true, false, false};
    };
    // The lambdas capture the counters above by reference, so the table must not outlive the test
    // body. The order of the cases carries no meaning, since each has its own vault.
    const Case cases[] = {
        {"Create new note", count,
         [&](Vault& v) { return v.notes() == notes_before + 1 && v.prompt() == AskKind::Rename; }},
        {"Create new canvas", count, [&](Vault& v) { return v.files() == files_before + 1; }},
        {"Open quick switcher", nothing, [](Vault& v) { return v.picker() == PickKind::Switcher; }},
        {"Toggle reading view", nothing,
         [](Vault& v) { return ostrel_tui::app::editor(v.app()) != nullptr; }},
        {"Open graph view", nothing, [](Vault& v) { return v.tab() == Tab::Graph; }},
        {"Open today's daily note", count,
         [&](Vault& v) { return v.notes() == notes_before + 1 && v.tab() == Tab::Note; }},
        {"Insert template", nothing, [](Vault& v) { return v.picker() == PickKind::Templates; }},
        {"Search in all files", nothing,
         [](Vault& v) { return v.app().left_view == LeftView::Search && v.app().focus == Focus::Left; }},
        {"Toggle left sidebar", nothing, [](Vault& v) { return !v.app().left_shown; }},
        {"Toggle right sidebar", nothing, [](Vault& v) { return v.app().right_shown; }},
        {"New tab", count, [&](Vault& v) { return v.tabs() == tabs_before + 1; }},
        {"Close current tab", two_tabs, [&](Vault& v) { return v.tabs() + 1 == tabs_before; }},
        {"Navigate back", [](Vault& v) { v.open("d/e.md"); },
         [](Vault& v) { return v.current() == Path("a.md"); }},
        {"Navigate forward",
         [](Vault& v) {
             // A second note and then a step back: only after going back is there something to go
             // forward to, and a.md is then the current file again.
             v.open("d/e.md");
             v.run(Command{Command::Back{}});
         },
         [](Vault& v) { return v.current() == Path("d/e.md"); }},
        {"Rename file", nothing, [](Vault& v) { return v.prompt() == AskKind::Rename; }},
        {"Delete current file", nothing, [](Vault& v) { return v.question() == Question::Delete; }},
        {"Bookmark/unbookmark current file", count,
         [&](Vault& v) { return v.app().core.marks().size() == marks_before + 1; }},
        {"Bases: Create new base", count, [&](Vault& v) { return v.files() == files_before + 1; }},
        {"Bases: Insert new base", nothing,
         [](Vault& v) { return v.text("a.md").find("```base\nviews:") != std::string::npos; }},
        {"Open random note", [](Vault& v) { v.run(Command{Command::NewTab{}}); },
         [](Vault& v) { return v.tab() == Tab::Note; }},
        {"Create new unique note", count, [&](Vault& v) { return v.notes() == notes_before + 1; }},
        {"Note composer: Merge current file with another file…", nothing,
         [](Vault& v) { return v.picker() == PickKind::MergeWith; }},
        {"Note composer: Extract current selection",
         [&](Vault& v) {
             // The editor has to be entered first, so that the two keys select text in it. The
             // count comes last, right before the row is taken.
             in_editor(v);
             // "V" then "j": the first two rows of the note, linewise.
             for (const char32_t c : {U'V', U'j'}) ostrel_tui::input::on_key(v.app(), press(c));
             count(v);
         },
         [&](Vault& v) {
             // Three signs together: a note was added, a.md now holds a link, and the selected
             // text has left it. Creating a note or inserting a link alone would not meet them.
             return v.notes() == notes_before + 1 && v.text("a.md").find("[[") != std::string::npos &&
                    v.text("a.md").find("status: draft") == std::string::npos;
         }},
        {"Workspaces: Save layout…", nothing, [](Vault& v) { return v.picker() == PickKind::SaveLayout; }},
        {"Workspaces: Load layout…", nothing, [](Vault& v) { return v.picker() == PickKind::LoadLayout; }},
        {"Copy Quondel URL", nothing,
         [](Vault& v) { return v.message().starts_with("Copied: ") && v.message().ends_with("a.md"); }},
        {"Open another vault", nothing, [](Vault& v) { return v.prompt() == AskKind::OpenVault; }},
        {"Add file property", nothing, [](Vault& v) { return v.prompt() == AskKind::AddProp; }},
        {"Search current file", nothing, [](Vault& v) { return v.app().find.has_value(); }},
        {"Fold all headings and lists", nothing,
         [](Vault& v) { return !v.app().folds[Path("a.md")].empty() && !v.page_shows("inner"); }},
        {"Unfold all headings and lists",
         [](Vault& v) {
             // Folds everything first. A note just opened has no folds and shows "inner", so
             // without this the case would be met before the row did anything.
             ostrel_tui::input::apply(v.app(), Act(A::FoldAll, ostrel_tui::pick::Folding::Fold));
         },
         [](Vault& v) { return v.app().folds[Path("a.md")].empty() && v.page_shows("inner"); }},
        {"Toggle formatted view", [](Vault& v) { v.open("t.csv"); },
         [](Vault& v) { return v.app().raw.contains(Path("t.csv")) && v.page_shows("x,y"); }},
        {"Load the whole file",
         [](Vault& v) {
             // Each line is 63 characters and a line break, 64 bytes. The loop stops at 1536 *
             // 1024 = 1572864 bytes, which is 1.5 MB and so over the 1 MB limit, and makes 1572864
             // / 64 = 24576 lines, the number that done looks for.
             std::string big;
             while (big.size() < 1536 * 1024)
                 big += "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\n";
             v.git.setup.write("big.txt", big);
             v.run(Command{Command::Reload{}});
             v.open("big.txt");
             // Checks that the file really was cut before the row is taken; otherwise the case
             // would say nothing about loading the rest.
             EXPECT_TRUE(v.page_shows("Only the first 1 MB of this file are shown."));
         },
         [](Vault& v) {
             // The file is noted as wanted whole, the page's heading counts all the lines, and the
             // notice about the first 1 MB is gone.
             return v.app().whole.contains(Path("big.txt")) && v.page_shows("TEXT · 24576 lines") &&
                    !v.page_shows("Only the first");
         }},
        {"File recovery: Open saved snapshots", nothing,
         [](Vault& v) { return v.app().recovery.has_value(); }},
        {"Manage vaults", nothing, [](Vault& v) { return v.picker() == PickKind::ManageVaults; }},
        {"Vault preferences…", nothing, [](Vault& v) { return v.picker() == PickKind::VaultPrefs; }},
        {"Open settings", nothing, [](Vault& v) { return v.picker() == PickKind::Settings; }},
        {"Reveal file in navigation",
         [](Vault& v) {
             // Opens the nested note, then closes its folder and selects another file in the tree,
             // so that the row has both to open the folder and to move the selection.
             v.open("d/e.md");
             v.app().core.workspace.collapsed.insert(Path("d"));
             v.app().tree_sel = Path("a.md");
         },
         [](Vault& v) {
             return v.app().tree_sel == Path("d/e.md") &&
                    !v.app().core.workspace.collapsed.contains(Path("d"));
         }},
        {"Agent: Toggle agent", nothing, [](Vault& v) { return v.tab() == Tab::Agent; }},
        {"Agent: Open session in tab", count,
         [&](Vault& v) { return v.tab() == Tab::Agent && v.tabs() == tabs_before + 1; }},
        {"Agent: Settings", nothing, [](Vault& v) { return v.picker() == PickKind::Settings; }},
        {"Agent: Send message", nothing, [](Vault& v) { return v.prompt() == AskKind::AgentMessage; }},
        {"Agent: Answer what it asks",
         [](Vault& v) { v.agent->shown.question = ostrel_core::agent::ScriptQuestion{}; },
         [](Vault& v) { return v.prompt() == AskKind::AgentReply; }},
        {"Agent: Sessions", nothing, [](Vault& v) { return v.picker() == PickKind::AgentSessions; }},
        {"Collapse/expand all", nothing,
         [](Vault& v) { return v.app().core.workspace.collapsed.contains(Path("d")); }},
        {"Switch vault", nothing, [](Vault& v) { return v.picker() == PickKind::Vaults; }},
        {"Move file to…", nothing, [](Vault& v) { return v.picker() == PickKind::MoveTo; }},
        {"Create new folder", count,
         [&](Vault& v) {
             // The new folder must be known to the vault, and the prompt to name it must be open.
             return v.app().core.vault.folders.size() == folders_before + 1 && v.prompt() == AskKind::Rename;
         }},
        {"Files in the left sidebar", [](Vault& v) { v.app().left_view = LeftView::Bookmarks; },
         [](Vault& v) { return v.app().left_view == LeftView::Files && v.app().focus == Focus::Left; }},
        {"Bookmarks in the left sidebar", nothing,
         [](Vault& v) { return v.app().left_view == LeftView::Bookmarks && v.app().focus == Focus::Left; }},
        {"Outline in the right sidebar", nothing,
         [](Vault& v) { return v.app().right_shown && v.app().right_view == RightView::Outline; }},
        {"Git: Show changes", nothing,
         [](Vault& v) { return v.app().right_shown && v.app().right_view == RightView::Git; }},
        {"Git: Commit…", nothing, [](Vault& v) { return v.prompt() == AskKind::CommitMessage; }},
        {"Git: Set remote…", nothing, [](Vault& v) { return v.prompt() == AskKind::Remote; }},
        {"Git: Abort merge", [](Vault& v) { v.conflicted(); },
         [](Vault& v) { return v.question() == Question::AbortMerge; }},
        {"Git: Sign in…", changed,
         [](Vault& v) {
             // The prompt is tested first: when none is open, the && stops before the overlay is
             // dereferenced.
             return v.prompt() == AskKind::SignInUser && v.app().overlay->prompt->ask.host == "example.org";
         }},
        {"Git: Show file history", nothing,
         [](Vault& v) { return v.app().right_shown && v.app().right_view == RightView::History; }},
        {"Read the vault again", [](Vault& v) { v.git.setup.write("new.md", "# New\n"); },
         [](Vault& v) { return v.app().core.vault.note(Path("new.md")) != nullptr; }},
        {"Save now", nothing, [](Vault& v) { return v.message() == "All saved."; }},
        {"Show the keys", nothing,
         [](Vault& v) { return v.app().overlay && v.app().overlay->kind == Overlay::Kind::Help; }},
        {"Open online documentation", nothing,
         [](Vault& v) { return v.message() == "Web link: " + std::string(ostrel_tui::input::docs_address); }},
        {"Redraw the screen", nothing, [](Vault& v) { return v.app().resize_wanted; }},
        {"Suspend (fg comes back)", nothing, [](Vault& v) { return v.app().suspend_wanted; }},
        {"Quit (saves first)", nothing, [](Vault& v) { return v.app().quit; }},
        // The catalogue's other commands.
        {"Scripts: Create new script", count, [&](Vault& v) { return v.files() == files_before + 1; }},
        {"Scripts: Run current script", [](Vault& v) { v.open("s.py"); },
         [](Vault& v) { return v.logged_start("script start s.py"); }},
        {"Scripts: Stop running script", [](Vault& v) { v.open("s.py"); },
         [](Vault& v) { return v.logged("script stop s.py"); }},
        {"Agent: New session", nothing, [](Vault& v) { return v.agent_did("new_session"); }},
        {"Agent: Stop", nothing, [](Vault& v) { return v.agent_did("stop"); }},
        {"Agent: Retry last message", nothing, [](Vault& v) { return v.agent_did("retry"); }},
        {"Agent: Summarise older turns", nothing, [](Vault& v) { return v.agent_did("compact"); }},
        {"Agent: Save session as note",
         [](Vault& v) {
             // A title and a text: the title becomes the file name Chat.md, and the text must
             // arrive in it unchanged.
             v.agent->session = {"Chat", "# Chat\n"};
         },
         [](Vault& v) { return v.text("Chat.md") == "# Chat\n"; }},
        {"Agent: Insert last answer into note", [](Vault& v) { v.agent->answered = "The answer."; },
         [](Vault& v) { return v.text("a.md").find("The answer.") != std::string::npos; }},
        {"Git: Show changes of current file", changed, [](Vault& v) { return v.tab() == Tab::Changes; }},
        {"Git: Initialise repository", nothing, [](Vault& v) { return v.logged("git init"); }},
        {"Git: Fetch", changed, [](Vault& v) { return v.logged("git fetch"); }},
        {"Git: Pull", changed, [](Vault& v) { return v.logged("git pull"); }},
        {"Git: Push", changed, [](Vault& v) { return v.logged("git push"); }},
        {"Git: Cancel", nothing, [](Vault& v) { return v.logged("git cancel"); }},
        {"Git: Suggest commit message", changed, [](Vault& v) { return v.logged("git suggest forced"); }},
        {"Git: Ask the agent about the last problem",
         [](Vault& v) {
             // Sets the report of a failed fetch by hand, so there is a last problem to ask about.
             // done then wants exactly one message sent to the agent, in its tab.
             v.git.git->report = g::Report{g::op::fetch, g::Problem{g::Problem::Message{"no"}}, 1};
         },
         [](Vault& v) { return v.tab() == Tab::Agent && v.agent->sent.size() == 1; }},
        {"Git: Let the agent help with the conflicts", [](Vault& v) { v.conflicted(); },
         [](Vault& v) { return v.tab() == Tab::Agent && v.agent->sent.size() == 1; }},
        {"Git: Sign out", changed, [](Vault& v) { return v.logged_start("git sign_out example.org"); }},
        {"Git: Merge upstream", changed, [](Vault& v) { return v.logged("git merge"); }},
        {"Git: Mark file resolved", [](Vault& v) { v.conflicted(); },
         [](Vault& v) { return v.logged("git resolve a.md"); }},
        {"Git: Mark file resolved (keep conflict markers)", [](Vault& v) { v.conflicted(); },
         [](Vault& v) { return v.logged("git resolve a.md markers"); }},
        // The script and git entries.
        {"Scripts: Run “s”", nothing, [](Vault& v) { return v.logged_start("script start s.py"); }},
        {"Git: Show more of the file history", history_with_more,
         [](Vault& v) { return v.logged("git more"); }},
        {"Git: Open the file of these changes", changes_tab,
         [](Vault& v) { return v.tab() == Tab::Note && v.current() == Path("a.md"); }},
        {"Git: Toggle changes side by side", changes_tab,
         [](Vault& v) { return v.app().core.settings.diff_split; }},
    };

    // listed is the union over all the cases' vaults, because which rows the palette offers can
    // depend on the state that before made.
    std::set<std::string> named, listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        named.insert(c.title);
        Vault v;
        c.before(v);
        // Drops whatever message before caused, so that the cases that read message() see only
        // what the row itself said.
        v.app().msg.reset();
        // Read after before and ahead of take(), while the row still applies; the action may
        // change the state that decides which rows are listed.
        for (std::string& label : palette_labels(v.app())) listed.insert(std::move(label));
        // A title that is not listed ends the whole test here, so the later cases do not run. A
        // done that fails below lets the loop go on.
        ASSERT_TRUE(take(v.git.setup, c.title)) << "not in the palette";
        EXPECT_TRUE(c.done(v)) << "message: " << v.message() << "\nnote: " << v.text("a.md") << "\nlog:\n"
                               << testing::PrintToString(v.git.log);
    }
    // Looks one way only, from listed rows to cases. The other way, a case whose row is gone, has
    // already failed in take().
    for (const std::string& label : listed) EXPECT_TRUE(named.contains(label)) << "no case for " << label;
}

}  // namespace palette_rows_test

// The App's git views over a fake git service: the History view's content for the file shown, picking
// its entries and the Git view's changed files, the diff page of a changes tab drawn in a frame, and the
// tick's requests for the diff, the diffs to keep and the history.
#include "ostrel_tui/app/git_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/frame/frame.hpp"
#include "ostrel_tui/input/apply.hpp"
#include "support/app_setup.hpp"
#include "support/git_app.hpp"
#include "support/text_diff.hpp"

namespace git_panel_test {

using ostrel_core::git::Commit;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Tab;
using ostrel_tui::app::RightView;

constexpr std::size_t kWide = std::numeric_limits<std::size_t>::max();

using GitApp = ostrel_tui::testing::GitApp;

// Newest history stands-ins in list order: in the History view of a changed file id0 is entry 1
// and id1 entry 2, because entry 0 is the uncommitted changes.
std::vector<Commit> two_commits() {
    return {{"id0", "s0", "ann", "first", 0}, {"id1", "s1", "bob", "second", 0}};
}

TEST(GitPanel, HistoryOfTheFileShown) {
    GitApp g;
    g.setup.start({"a.md", "b.md"});
    g.setup.open("a.md");
    // Marks a.md as changed, which gives its history an entry for the uncommitted changes above
    // the commits.
    g.git->repo().changes.entries = {{Path("a.md"), 1}};
    ostrel_tui::app::App& a = g.app();
    // Nothing held yet: the file's name and that its history is being read.
    ostrel_tui::git::History h = ostrel_tui::app::git_history(a, kWide);
    EXPECT_EQ(h.lines, (std::vector<ostrel_core::git::StatusLine>{
                           {ostrel_core::git::Tone::Title, "a.md"},
                           {ostrel_core::git::Tone::Info, "Reading the history…"}}));
    // The log names the file it belongs to; that path is what ties it to the note shown.
    g.git->held_log = ostrel_core::git::Log{Path("a.md"), two_commits(), std::nullopt, true, false, false};
    h = ostrel_tui::app::git_history(a, kWide);
    // Only one line is left of the two above: the note about reading is gone once a log for this
    // file is held.
    EXPECT_EQ(h.lines.size(), 1u);
    EXPECT_EQ(h.commits.size(), 2u);
    EXPECT_EQ(h.more, 2);
    EXPECT_EQ(h.kind, 1);
    // git_entries() counts for the view that is open, so the view has to be set first.
    a.right_view = RightView::History;
    EXPECT_EQ(ostrel_tui::app::git_entries(a), 4u);  // uncommitted, two commits, "Show more"
    // The history of another file is not this one's.
    g.git->held_log->path = Path("b.md");
    // After a switch of notes the held log may still be the former file's; its commits must not
    // appear under the new name.
    EXPECT_TRUE(ostrel_tui::app::git_history(a, kWide).commits.empty());
}

// Selections count the entries from the top: with a changed file and two commits, 0 is the
// uncommitted changes, 1 is id0, 2 is id1 and 3 is “Show more”. In the Git view, 0 is the first
// changed file.
TEST(GitPanel, PickingOpensTheChangesOrReadsMore) {
    struct Case {
        const char* name;
        RightView view;
        std::size_t sel;
        std::optional<std::string> rev;  // the changes tab opened, or none: no tab
        const char* logged;              // a call the git service got, or ""
    };
    const Case cases[] = {
        {"the uncommitted changes", RightView::History, 0, std::nullopt, ""},
        {"a commit", RightView::History, 2, "id1", ""},
        {"more history", RightView::History, 3, std::nullopt, "git more"},
        {"a changed file of the Git view", RightView::Git, 0, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GitApp g;
        g.setup.start({"a.md"});
        g.setup.open("a.md");
        g.git->repo().changes.entries = {{Path("a.md"), 1}};
        g.git->held_log =
            ostrel_core::git::Log{Path("a.md"), two_commits(), std::nullopt, true, false, false};
        ostrel_tui::app::App& a = g.app();
        a.right_view = c.view;
        a.right_sel = c.sel;
        ostrel_tui::app::git_pick(a, false);
        const Tab tab = a.core.workspace.tab();
        // A case with a logged call expects no new tab: reading more history leaves the note in
        // front. The other cases are checked by the tab they open.
        if (*c.logged != 0) {
            EXPECT_TRUE(g.logged(c.logged));
            EXPECT_EQ(tab.kind, Tab::Note);
        } else {
            EXPECT_EQ(tab.kind, Tab::Changes);
            EXPECT_EQ(tab.path, Path("a.md"));
            // An empty rev stands for the uncommitted changes, so the History view's entry 0 and
            // the Git view's file lead to the same kind of tab.
            EXPECT_EQ(tab.rev, c.rev);
        }
    }
}

TEST(GitPanel, NoRepositoryPickMakesOne) {
    GitApp g;
    g.setup.start({"a.md"});
    g.git->now = ostrel_core::git::State{ostrel_core::git::State::NoRepo{}};
    ostrel_tui::app::App& a = g.app();
    a.right_view = RightView::Git;
    // There is nothing to select, yet the pick below still acts: without a repository it creates
    // one whatever the selection.
    EXPECT_EQ(ostrel_tui::app::git_entries(a), 0u);
    const ostrel_tui::git::GitLines lines = ostrel_tui::app::git_lines(a, 0, 40, 10);
    ASSERT_EQ(lines.lines.size(), 2u);
    EXPECT_EQ(lines.lines[1].second, "Enter: make this folder a git repository");
    ostrel_tui::app::git_pick(a, false);
    EXPECT_TRUE(g.logged("git init"));
}

TEST(GitPanel, GitLinesScrollToTheSelection) {
    GitApp g;
    g.setup.start({"a.md"});
    std::vector<ostrel_core::git::Changes::Entry> files;
    // Numbering from 10 gives f10.md to f29.md, all with two digits, so the order by name is also
    // the order by number.
    for (int i = 0; i < 20; ++i) files.push_back({Path("f" + std::to_string(10 + i) + ".md"), 1});
    g.git->repo().branch = "main";
    g.git->repo().changes.entries = files;
    ostrel_tui::app::App& a = g.app();
    // "main", "No remote is set. (Git: Set remote…)", "c: commit", "", then "Changes  20" and 20 files.
    const ostrel_tui::git::GitLines top = ostrel_tui::app::git_lines(a, 0, 60, 10);
    EXPECT_EQ(top.lines.size(), 4u);
    // The total covers the four lines above and the 21 rows of the group, its heading and 20
    // files, although lines holds only the four.
    EXPECT_EQ(top.total, 4u + 21u);
    EXPECT_EQ(top.first, 0u);
    // The last file (row 24) and one row more in view, never past the end.
    EXPECT_EQ(ostrel_tui::app::git_lines(a, 19, 60, 10).first, 15u);
    // File 10 is in row 5 + 10 = 15. One row more makes 16 the last row in view, and ten rows
    // ending there begin at 7.
    EXPECT_EQ(ostrel_tui::app::git_lines(a, 10, 60, 10).first, 7u);
}

TEST(GitPanel, GitLinesSayWhatCanBeDoneNext) {
    namespace g = ostrel_core::git;
    struct Case {
        const char* name;
        // Runs after the common setup of branch “main” and one changed file, so a case states only
        // how it differs.
        std::function<void(GitApp&)> set;
        std::vector<std::string> lines;
        int warn = -1;  // the one line shown as a warning, if any
    };
    const std::string commit = "c: commit", no_remote = "No remote is set. (Git: Set remote…)";
    const std::string first_push =
        "This branch follows no branch of the remote yet: the first push sets that up.";
    const std::string commit_first = "Commit your changes before you pull.";
    // Passing no upstream gives a repository that has a remote but whose branch follows nothing
    // there yet, which brings up the advice about the first push.
    const auto remote = [](GitApp& t, std::optional<g::Upstream> up) {
        t.git->repo().remote = "https://example.org/v.git";
        t.git->repo().upstream = std::move(up);
    };
    // Sets the running operation and its progress together, since the line shown is built from
    // both.
    const auto fetching = [](GitApp& t, g::Progress p) {
        t.git->busy_with = g::op::fetch;
        t.git->moving = std::move(p);
    };
    const Case cases[] = {
        {"a commit under way",
         [](GitApp& t) { t.git->busy_with = g::op::commit; },
         {"main", "Committing…", ""}},
        {"a fetch without progress yet",
         [](GitApp& t) { t.git->busy_with = g::op::fetch; },
         {"main", "Merging…", ""}},
        {"a fetch counting objects and bytes",
         [&](GitApp& t) {
             // 2048 bytes are shown as 2.0 KB, so the unit is 1024 bytes; the push below stays
             // under it and shows 300 B.
             fetching(t, {g::op::fetch, "Receiving", 12, 40, 2048, false});
         },
         {"main", "Fetching… 12 of 40 objects, 2.0 KB · X: cancel", ""}},
        {"a fetch with only the remote's own words, an escape among them",
         [&](GitApp& t) {
             // With all counts at zero there are no numbers to show, so the remote's own words
             // stand in, their escape byte written out as visible characters.
             fetching(t, {g::op::fetch, "Counting \x1b[2Jobjects", 0, 0, 0, false});
         },
         {"main", "Fetching… Counting \\u{1b}[2Jobjects · X: cancel", ""}},
        {"a push being cancelled",
         [](GitApp& t) {
             t.git->busy_with = g::op::push;
             t.git->moving = g::Progress{g::op::push, "", 0, 0, 0, true};
         },
         {"main", "Cancelling… · X: cancel", ""}},
        {"a push cancelled while its pack leaves",
         [](GitApp& t) {
             t.git->busy_with = g::op::push;
             // The two flags together mean that the cancel was asked for too late: the line says
             // so, keeps the counts and no longer offers the X key.
             t.git->moving = g::Progress{g::op::push, "", 3, 3, 300, true, true};
         },
         {"main", "The push can no longer be cancelled. 3 of 3 objects, 300 B", ""}},
        {"a remote, and the push was rejected",
         [&](GitApp& t) {
             remote(t, std::nullopt);
             t.git->report = g::Report{g::op::push, g::Outcome{g::Outcome::PushRejected, "Pull first."}};
         },
         {"main", "f: fetch · p: pull ↓0 · P: push ↑0", "Pull first.", first_push, commit_first, commit, ""},
         2},
        {"an upstream 2 behind and 3 ahead",
         [&](GitApp& t) {
             // The upstream takes the commits ahead first and those behind second: 3 and 2 become
             // ↑3 ↓2, and the same numbers stand beside push and pull.
             remote(t, g::Upstream{"origin/main", 3, 2});
         },
         {"main", "origin/main  ↑3 ↓2", "f: fetch · p: pull ↓2 · P: push ↑3", commit_first, commit, ""}},
        {"an upstream with everything pushed, nothing changed",
         [&](GitApp& t) {
             remote(t, g::Upstream{"origin/main", 0, 1});
             // Without changed files both the commit key and the advice to commit before pulling
             // disappear.
             t.git->repo().changes.entries.clear();
         },
         {"main", "origin/main  ↑0 ↓1", "No changes since the last commit.",
          "f: fetch · p: pull ↓1 · P: push ↑0", "Nothing to push: the remote has all of this branch."}},
        {"a merge",
         [](GitApp& t) { t.git->repo().merging = true; },
         {"main", "A merge is in progress.", no_remote, "r: mark resolved · A: abort merge · c: conclude",
          ""},
         1},
        {"a merge with a remote: no advice to commit first",
         [&](GitApp& t) {
             // The branch is one behind and a file is changed, which outside a merge would bring
             // the advice to commit first; during a merge it must not appear.
             remote(t, g::Upstream{"origin/main", 1, 1});
             t.git->repo().merging = true;
         },
         {"main", "origin/main  ↑1 ↓1", "A merge is in progress.", "f: fetch · p: pull ↓1 · P: push ↑1",
          "r: mark resolved · A: abort merge · c: conclude", ""},
         2},
        {"a suggestion taken",
         [](GitApp& t) { t.app().commit_text = t.app().suggested = "Fix the typo"; },
         {"main", no_remote, commit, "Suggested: Fix the typo", ""}},
        {"a suggestion edited",
         [](GitApp& t) {
             t.app().suggested = "Fix the typo";
             // One letter more than the suggestion makes it the user's own message, so the
             // “Suggested:” line goes away.
             t.app().commit_text = "Fix the typos";
         },
         {"main", no_remote, commit, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GitApp t;
        t.setup.start({"a.md"});
        t.git->repo().branch = "main";
        t.git->repo().changes.entries = {{Path("a.md"), 1}};
        c.set(t);
        std::vector<std::string> got;
        int warn = -1;
        // The width of 200 leaves room for the longest sentence in the table. The loop reads a
        // member of the returned value, which keeps that whole value alive until the loop ends.
        for (const auto& [tone, text] : ostrel_tui::app::git_lines(t.app(), 0, 200, 20).lines) {
            // Taken before the push, the size of got is the index that this line is about to have.
            if (tone == g::Tone::Warn) warn = static_cast<int>(got.size());
            got.push_back(text);
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(warn, c.warn);
    }
}

// The changed file selected in the Git view counts the files in display order (conflicts, changes, added,
// deleted) across the group headings, the selection capped at the last file; `r` marks it resolved.
TEST(GitPanel, SelectedFileAndResolvingIt) {
    namespace g = ostrel_core::git;
    struct Case {
        const char* name;
        RightView view;
        std::size_t sel;
        std::vector<g::Changes::Entry> files;
        std::optional<std::string> want;
    };
    // Path order: a.md (added), b.md (modified), c.md (conflict), d.md (deleted).
    const std::vector<g::Changes::Entry> files = {
        {Path("a.md"), 0}, {Path("b.md"), 1}, {Path("c.md"), g::Changes::conflicted}, {Path("d.md"), 2}};
    // In display order the files are c.md, b.md, a.md and d.md, so selection 2 is a.md although it
    // comes first by path. Headings take up rows but are not counted.
    const Case cases[] = {
        {"the first file is the conflict", RightView::Git, 0, files, "c.md"},
        {"the third file across two headings", RightView::Git, 2, files, "a.md"},
        {"past the last file: the last", RightView::Git, 99, files, "d.md"},
        {"the history view", RightView::History, 0, files, std::nullopt},
        {"no changed files", RightView::Git, 0, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GitApp t;
        t.setup.start({"a.md"});
        t.git->repo().merging = true;
        t.git->repo().changes = g::Changes::of(c.files);
        ostrel_tui::app::App& a = t.app();
        a.right_view = c.view;
        a.right_sel = c.sel;
        const std::optional<Path> got = ostrel_tui::app::git_selected(a);
        EXPECT_EQ(got, c.want ? std::optional(Path(*c.want)) : std::nullopt);
        // Resolving must act on the very file that git_selected() names, so both are checked
        // against the same expectation.
        ostrel_tui::input::apply(a, ostrel_tui::keys::Act::Kind::ResolveSelected);
        if (c.want) {
            EXPECT_TRUE(t.logged("git resolve " + *c.want));
        } else {
            // There is no path to look for here, so the search goes by the start of the entry: no
            // resolve call of any kind may be made.
            EXPECT_FALSE(std::ranges::any_of(
                t.log, [](const std::string& l) { return l.starts_with("git resolve"); }));
            ASSERT_TRUE(a.msg);
            EXPECT_EQ(a.msg->text, "No file is shown.");
        }
    }
    // A repository not read yet has no selected file.
    GitApp t;
    t.setup.start({"a.md"});
    t.git->now = g::State{g::State::Reading{}};
    t.app().right_view = RightView::Git;
    EXPECT_EQ(ostrel_tui::app::git_selected(t.app()), std::nullopt);
}

TEST(GitPanel, DiffPageOfAChangesTabInAFrame) {
    GitApp g;
    g.setup.start({"a.md"});
    g.git->repo().changes.entries = {{Path("a.md"), 1}};
    ostrel_core::git::Diff diff;
    diff.path = Path("a.md");
    diff.file = ostrel_tui::testing::text_diff("one\ntwo\n", "one\n2\n");
    // The key is the path with a revision; none means the uncommitted changes, the same pair that
    // the picked tab asks for.
    g.git->diffs[{Path("a.md"), std::nullopt}] = diff;
    ostrel_tui::app::App& a = g.app();
    // The expected tab leaves rev at its default, as fits a pick of uncommitted changes.
    Tab tab;
    tab.kind = Tab::Changes;
    tab.path = Path("a.md");
    ostrel_tui::app::take_pick(a, ostrel_tui::git::Pick{ostrel_tui::git::Pick::Uncommitted, Path("a.md"), ""},
                               false);
    ASSERT_EQ(a.core.workspace.tab(), tab);
    // With the left sidebar hidden the page begins at the first column, so whole rows can be
    // compared.
    a.left_shown = false;
    a.resize(60, 16);
    termkit::Buffer buf(termkit::Rect{0, 0, 60, 16});
    ostrel_tui::frame::draw(a, buf);
    std::vector<std::string> rows;
    for (std::uint16_t y = 0; y < 16; ++y) {
        std::string row;
        // The row is put together cell by cell and its trailing blanks are cut, so the expected
        // text need not be padded to 60 columns.
        for (std::uint16_t x = 0; x < 60; ++x) row += buf.at(x, y).symbol;
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    // Takes rows 2 to 10, nine in all, because the end of the range is not included.
    const std::vector<std::string> body(rows.begin() + 2, rows.begin() + 11);
    // An unchanged line shows its number on both sides. The removed “two” has only the old number
    // 2 and the added “2” only the new one.
    EXPECT_EQ(body, (std::vector<std::string>{
                        " a.md (changes)", " The last commit against the file as it is saved.",
                        " v: side by side / one column · o: open the file", "", " @@ -1,2 +1,2 @@",
                        "    1    1   one", "    2      - two", "         2 + 2", ""}));
}

TEST(GitPanel, TickAsksForTheDiffTheDiffsToKeepAndTheHistory) {
    GitApp g;
    g.setup.start({"a.md"});
    g.setup.open("a.md");
    g.git->repo().changes.entries = {{Path("a.md"), 1}};
    ostrel_tui::app::App& a = g.app();
    a.right_shown = true;
    a.right_view = RightView::History;
    a.resize(120, 30);
    // The open History view makes this tick follow the note shown. No changes tab exists yet, and
    // a list of zero diffs is not sent.
    a.tick(g.setup.clock.instant());
    EXPECT_TRUE(g.logged("git follow a.md"));
    EXPECT_FALSE(g.logged("git keep_diffs 0"));
    ostrel_tui::app::take_pick(a, ostrel_tui::git::Pick{ostrel_tui::git::Pick::InCommit, Path("a.md"), "id0"},
                               true);
    // Cleared so that the calls found next come from the tick after the pick.
    g.log.clear();
    // The new tab asks for its own comparison, by path and revision, and raises the number of
    // diffs to keep from none to one.
    a.tick(g.setup.clock.instant());
    EXPECT_TRUE(g.logged("git compare a.md id0"));
    EXPECT_TRUE(g.logged("git keep_diffs 1"));
    // Once asked, the same tabs are not sent again.
    g.log.clear();
    a.tick(g.setup.clock.instant());
    EXPECT_FALSE(g.logged("git keep_diffs 1"));
}

}  // namespace git_panel_test

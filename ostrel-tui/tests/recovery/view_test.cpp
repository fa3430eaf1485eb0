/*
 * Runs the recovery view on real files in a temporary vault: actions move the selection or ask for
 * a copy or a restore, and the tests then check the drawn screen, the message, the clipboard and
 * the files. Drawing is part of the state, because copy and restore refuse a snapshot until a
 * frame has shown a row that counts as its own. So screen() has to come between selecting a
 * snapshot and acting on it, and a restore also needs a Yes to its question. The last two tests
 * check pane geometry and stamps without an app.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_core/snapshots/labels.hpp"
#include "ostrel_core/snapshots/names.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/frame/frame.hpp"
#include "ostrel_tui/input/apply.hpp"
#include "ostrel_tui/questions/question.hpp"
#include "ostrel_tui/recovery/ops.hpp"
#include "ostrel_tui/recovery/panes.hpp"
#include "support/app_setup.hpp"
#include "support/temp_folder.hpp"

namespace view_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::keys::Act;
using ostrel_tui::testing::AppSetup;
using A = Act::Kind;
namespace views = ostrel_tui::views;
namespace recovery = ostrel_tui::recovery;

// Draws a whole frame at the app's size and returns its rows as lines. The drawing also records
// which snapshot was shown, so tests call this for that effect even where they drop the text.
std::string screen(App& a) {
    termkit::Buffer buf(termkit::Rect{0, 0, a.size.width, a.size.height});
    ostrel_tui::frame::draw(a, buf);
    std::string out;
    for (const std::string& row : buf.rows()) out += row + "\n";
    return out;
}

// Gives an empty string when there is no message, so a missing one fails the comparison instead of
// being dereferenced.
std::string message(const App& a) {
    return a.msg ? a.msg->text : std::string();
}

// A failed read gives a marker that no test expects as content, so it shows up as a plain
// mismatch.
std::string read_file(const Path& p) {
    auto text = ostrel_core::fs::read_text(p);
    return text ? *text : std::string("<unreadable>");
}

std::string when(std::int64_t t) {
    return ostrel_core::snapshots::fmt_ts(t);
}

// A vault with a.md (holding "a.md") open in the current tab and two snapshots of it made here: "old one"
// at 100 000 000 and "old two" at 200 000 000 seconds; b.md has one snapshot too.
struct Rig {
    AppSetup s;
    App& a;
    Path folder;
    Path older;
    Path newer;

    // The comma expression starts the vault before s.app() is bound to the reference. It relies on
    // s being declared before a, since members are initialised in the order of their declaration.
    Rig() : a((s.start({"a.md", "b.md"}), s.app())) {
        folder = *a.core.vault.snap_folder(Path("a.md"));
        older = folder / "100000000.md";
        newer = folder / "200000000.md";
        // The file name is the time of the snapshot in seconds, so 100000000.md is listed as taken
        // at 100 000 000.
        ostrel_test::put_file(older, "old one\n");
        ostrel_test::put_file(newer, "old two\n");
        ostrel_test::put_file(*a.core.vault.snap_folder(Path("b.md")) / "300000000.md", "b then\n");
        s.open("a.md");
        a.size = {100, 30};
    }
    Path note() const { return s.dir / "a.md"; }
    // Opens the view and a.md's snapshots, the newest selected.
    void browse() {
        // No frame is drawn here, so after browse() the newest snapshot is selected but not yet
        // seen.
        recovery::open_recovery(a);
        recovery::recovery_act(a, Act(A::Right));
    }
    void act(A kind, ostrel_tui::pick::Choice choice = {}) { recovery::recovery_act(a, Act(kind, choice)); }
    // The snapshot files of a.md's folder, by name.
    std::vector<std::string> snapshot_texts() const {
        std::vector<std::string> out;
        for (const auto& snap : ostrel_core::snapshots::snaps_in({folder}))
            out.push_back(read_file(snap.path));
        // Sorted by content, so that a comparison does not depend on the order in which the
        // snapshots are listed.
        std::ranges::sort(out);
        return out;
    }
};

TEST(RecoveryView, OpensOnTheCurrentFileWithItsSnapshotsNewestFirst) {
    Rig r;
    recovery::open_recovery(r.a);
    ASSERT_TRUE(r.a.recovery);
    // This reference lives only as long as the open view: after Close the test asks r.a.recovery
    // and no longer touches rec.
    const views::Rec& rec = *r.a.recovery;
    ASSERT_EQ(rec.entries.size(), 2u);
    ASSERT_NE(rec.selected(), nullptr);
    EXPECT_EQ(rec.selected()->notes.front(), Path("a.md"));
    EXPECT_EQ(rec.dest(), Path("a.md"));
    // Kept to check that going into the snapshots and back with Left returns to the same file.
    const std::size_t a_md = rec.entry;
    const std::string files = screen(r.a);
    EXPECT_NE(files.find("File recovery"), std::string::npos) << files;
    EXPECT_NE(files.find("Enter shows the snapshots of the file."), std::string::npos) << files;

    r.act(A::Right);
    ASSERT_TRUE(rec.snapshots);
    ASSERT_EQ(rec.snapshots->size(), 2u);
    // The newest comes first, so index 0 is the snapshot of 200 000 000 and one Down leads to the
    // older one.
    EXPECT_EQ((*rec.snapshots)[0], (views::SnapAt{200000000, r.newer}));
    EXPECT_EQ((*rec.snapshots)[1], (views::SnapAt{100000000, r.older}));
    const std::string snaps = screen(r.a);
    EXPECT_NE(snaps.find("‹ a.md"), std::string::npos) << snaps;
    EXPECT_NE(snaps.find(when(200000000)), std::string::npos) << snaps;
    EXPECT_NE(snaps.find("old two"), std::string::npos) << snaps;

    r.act(A::Down);
    EXPECT_NE(screen(r.a).find("old one"), std::string::npos);
    r.act(A::Left);
    EXPECT_FALSE(rec.snapshots);
    EXPECT_EQ(rec.entry, a_md);
    r.act(A::Close);
    EXPECT_FALSE(r.a.recovery);
}

TEST(RecoveryView, CopiesOnlyWhatWasDrawn) {
    Rig r;
    r.browse();
    // The snapshot is selected but no frame has been drawn since, so the copy must be refused and
    // the clipboard stay empty.
    r.act(A::CopySnapshot);
    EXPECT_EQ(message(r.a), "The snapshot of " + when(200000000) +
                                " is not shown yet, so nothing was copied. Look at it, then copy it.");
    EXPECT_EQ(r.a.clip.get_text(), "");
    screen(r.a);
    r.act(A::CopySnapshot);
    EXPECT_EQ(message(r.a), "Copied to the clipboard.");
    EXPECT_EQ(r.a.clip.get_text(), "old two\n");
    // Moving on: the next snapshot is not seen until a frame draws it.
    r.act(A::Down);
    r.act(A::CopySnapshot);
    // The clipboard still holds the earlier copy: the refused one neither replaces nor clears it.
    EXPECT_EQ(r.a.clip.get_text(), "old two\n");
    // Opening the view again goes back to the list of files, where no snapshot is selected.
    recovery::open_recovery(r.a);
    r.act(A::CopySnapshot);
    EXPECT_EQ(message(r.a), "Choose a snapshot first.");
}

TEST(RecoveryView, RestoresTheSnapshotShownAndKeepsTheNoteAsItWas) {
    Rig r;
    r.browse();
    r.act(A::Down);
    // Restore is tried before the older snapshot has been drawn and must be refused without even
    // asking.
    r.act(A::Restore);
    EXPECT_EQ(message(r.a), "The snapshot of " + when(100000000) +
                                " is not shown yet, so nothing was changed. Look at it, then restore it.");
    EXPECT_FALSE(r.a.overlay);
    screen(r.a);
    r.act(A::Restore);
    ASSERT_TRUE(r.a.overlay);
    EXPECT_EQ(r.a.overlay->question, ostrel_tui::app::Question::Restore);
    EXPECT_EQ(r.a.overlay->path, Path("a.md"));
    // The question carries its own path and time, which say what a Yes will put back and where.
    EXPECT_EQ(r.a.overlay->time, 100000000);
    const std::string asked = screen(r.a);
    EXPECT_NE(asked.find("Put the snapshot of"), std::string::npos) << asked;
    // Asking alone changes nothing on disk; the file is written only after the answer.
    EXPECT_EQ(read_file(r.note()), "a.md");

    ostrel_tui::questions::answer(r.a, Act(A::Reply, ostrel_tui::pick::Answer::Yes));
    EXPECT_EQ(read_file(r.note()), "old one\n");
    // The vault's copy in memory has to follow the file, or the open note would still show the
    // text from before the restore.
    EXPECT_EQ(r.a.core.vault.note(Path("a.md"))->text(), "old one\n");
    // What the note held is a snapshot of its own now.
    EXPECT_EQ(r.snapshot_texts(), (std::vector<std::string>{"a.md", "old one\n", "old two\n"}));
    EXPECT_EQ(message(r.a), "“a.md” is back as it was at " + when(100000000) + ".");
}

// The check is needed twice, when the question is asked and when it is answered, because the file
// can change while the question waits. In both cases the user must not get a text other than the
// one looked at.
TEST(RecoveryView, ASnapshotChangedSinceItWasDrawnIsNotRestored) {
    struct Case {
        const char* name;
        bool after_question;
    };
    for (const Case c : {Case{"before the question", false}, Case{"while the question is up", true}}) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.browse();
        screen(r.a);
        if (c.after_question) r.act(A::Restore);
        // The path and the time stay the same and only the content differs, so a check by name
        // would not notice the change.
        ostrel_test::put_file(r.newer, "someone else's text\n");
        if (c.after_question) {
            ASSERT_TRUE(r.a.overlay);
            ostrel_tui::questions::answer(r.a, Act(A::Reply, ostrel_tui::pick::Answer::Yes));
        } else {
            r.act(A::Restore);
            EXPECT_FALSE(r.a.overlay);
        }
        EXPECT_EQ(message(r.a),
                  "The snapshot of " + when(200000000) +
                      " changed since it was shown, so nothing was changed. Look at it again, then "
                      "restore it.");
        EXPECT_EQ(read_file(r.note()), "a.md");
        // The refusal also forgets that the snapshot was seen; another restore has to wait for a
        // new frame.
        EXPECT_EQ(recovery::seen_of(r.a, r.newer), nullptr);
        // The next frame shows the new text, and that can be restored.
        EXPECT_NE(screen(r.a).find("someone else's text"), std::string::npos);
        r.act(A::Restore);
        ASSERT_TRUE(r.a.overlay);
        ostrel_tui::questions::answer(r.a, Act(A::Reply, ostrel_tui::pick::Answer::Yes));
        EXPECT_EQ(read_file(r.note()), "someone else's text\n");
    }
}

// The damage is done after browse() has listed the snapshots, so the view still offers an entry
// whose file can no longer be read. A link or a folder under the right name is refused like a
// missing file, and the link is not followed to its target.
TEST(RecoveryView, DamagedOrMissingSnapshotsSayWhyAndChangeNothing) {
    struct Case {
        const char* name;
        void (*damage)(const Path& snap);
        const char* error;
    };
    const Case cases[] = {
        {"not UTF-8", [](const Path& p) { ostrel_test::put_file(p, "\xff\xfe broken"); },
         "the file is not valid UTF-8 text"},
        {"gone after the listing", [](const Path& p) { std::filesystem::remove(p.bytes()); },
         "not a snapshot file"},
        {"a link in its place",
         [](const Path& p) {
             std::filesystem::remove(p.bytes());
             std::filesystem::create_symlink("/etc/hostname", p.bytes());
         },
         "not a snapshot file"},
        {"a folder in its place",
         [](const Path& p) {
             std::filesystem::remove(p.bytes());
             std::filesystem::create_directory(p.bytes());
         },
         "not a snapshot file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.browse();
        c.damage(r.newer);
        const std::string unreadable =
            "“" + when(200000000) + "” could not be read, so nothing was changed. (" + c.error + ")";
        const std::string shown = screen(r.a);
        // Only a part of the message is looked for, as the whole of it may be broken over several
        // rows of the pane.
        EXPECT_NE(shown.find("could not be read"), std::string::npos) << shown;
        // The error row counts as shown: copy and restore explain it instead of asking to look.
        r.act(A::CopySnapshot);
        EXPECT_EQ(message(r.a), unreadable);
        r.act(A::Restore);
        EXPECT_EQ(message(r.a), unreadable);
        EXPECT_FALSE(r.a.overlay);
        EXPECT_EQ(read_file(r.note()), "a.md");
        EXPECT_EQ(r.a.clip.get_text(), "");
        // The other snapshot is untouched and still restores.
        r.act(A::Down);
        screen(r.a);
        r.act(A::Restore);
        ASSERT_TRUE(r.a.overlay);
        ostrel_tui::questions::answer(r.a, Act(A::Reply, ostrel_tui::pick::Answer::Yes));
        EXPECT_EQ(read_file(r.note()), "old one\n");
    }
}

TEST(RecoveryView, OnlyRowsOfTheSnapshotsOwnTextMakeItSeen) {
    Rig r;
    // The present text begins with the snapshot's only line and adds 200 more. The comparison
    // therefore has one visible row of the snapshot near the top and a long tail of rows that do
    // not count.
    std::string now = "old two\n";
    for (int i = 0; i < 200; ++i) now += "new line " + std::to_string(i) + "\n";
    r.a.core.vault.set_text(Path("a.md"), now);
    r.browse();
    r.act(A::SnapshotDiff);
    // Scrolled to the end, only lines of the note now are on screen.
    for (int i = 0; i < 50; ++i) r.act(A::PageDown);
    const std::string bottom = screen(r.a);
    EXPECT_NE(bottom.find("+ new line 199"), std::string::npos) << bottom;
    EXPECT_EQ(bottom.find("old two"), std::string::npos) << bottom;
    // A frame was drawn with this snapshot selected, but its rows on screen were all added lines,
    // so the restore below is refused.
    EXPECT_EQ(recovery::seen_of(r.a, r.newer), nullptr);
    r.act(A::Restore);
    EXPECT_FALSE(r.a.overlay);
    // Scrolling stays in bounds: a further page changes nothing, Ctrl-y goes up one row.
    const std::size_t end = r.a.recovery->scroll;
    r.act(A::PageDown);
    EXPECT_EQ(r.a.recovery->scroll, end);
    r.act(A::ScrollLine, ostrel_tui::pick::Vertical::Up);
    EXPECT_EQ(r.a.recovery->scroll, end - 1);
    // Going up is bounded as well: scroll stops at 0 and does not wrap round below it, however
    // many half pages follow.
    for (int i = 0; i < 50; ++i) r.act(A::HalfUp);
    EXPECT_EQ(r.a.recovery->scroll, 0u);
    EXPECT_NE(screen(r.a).find("  old two"), std::string::npos);
    EXPECT_NE(recovery::seen_of(r.a, r.newer), nullptr);
}

TEST(RecoveryView, NothingIsPresentedUnderAnOverlay) {
    Rig r;
    r.browse();
    // The pane lies behind the overlay, so a frame drawn now must not count as the user having
    // looked at the snapshot.
    r.a.overlay = ostrel_tui::app::Overlay{};  // the key help over the screen
    screen(r.a);
    EXPECT_EQ(recovery::seen_of(r.a, r.newer), nullptr);
    r.a.overlay.reset();
    screen(r.a);
    EXPECT_NE(recovery::seen_of(r.a, r.newer), nullptr);
}

TEST(RecoveryView, TheSnapshotPaneIsBuiltAgainOnlyWhenSomethingChanged) {
    Rig r;
    r.browse();
    r.act(A::SnapshotDiff);
    // Keeping the earlier results in variables keeps them alive while later calls are compared
    // with them. The same result for the same width shows that the pane was reused.
    const auto first = recovery::recovery_rows(r.a, 60);
    ASSERT_TRUE(first);
    EXPECT_EQ(recovery::recovery_rows(r.a, 60), first);
    EXPECT_NE(recovery::recovery_rows(r.a, 61), first);
    const auto at61 = recovery::recovery_rows(r.a, 61);
    // The width stays at 61, so only the edited note can be the cause of the new pane. Reusing the
    // old one would show a comparison with a text that is gone.
    r.a.core.vault.set_text(Path("a.md"), "edited\n");
    const auto edited = recovery::recovery_rows(r.a, 61);
    EXPECT_NE(edited, at61);
    EXPECT_EQ(edited->lines.size(), 4u);  // legend, "− old two", "+ edited", the last empty line
}

// Snapshots kept by an earlier version under a name that two files can have: nothing is restored until the
// user picks the file, and the pick then goes through the same checks.
TEST(RecoveryView, AnEntryOfSeveralFilesAsksWhichOneToRestore) {
    AppSetup s;
    s.start({"sub/n.md"});
    App& a = s.app();
    a.size = {120, 30};
    // The folder's name is derived from sub/n.md, but a file called sub\n.md in the root of the
    // vault leads to the same name. That is why the entry is unclear and has no destination,
    // although only the first file was created.
    const Path legacy = *a.core.vault.recovery_dir() / ostrel_core::snapshots::legacy_name(Path("sub/n.md"));
    std::filesystem::create_directories(legacy.bytes());
    ostrel_test::put_file(legacy / "100000000.md", "kept long ago\n");
    recovery::open_recovery(a);
    recovery::recovery_act(a, Act(A::Right));
    recovery::recovery_act(a, Act(A::SnapshotDiff));
    ASSERT_TRUE(a.recovery && a.recovery->selected() && a.recovery->selected()->unclear);
    EXPECT_EQ(a.recovery->dest(), std::nullopt);
    // Besides the check of its text, this frame makes the snapshot seen, which the restore after
    // the pick depends on.
    const std::string shown = screen(a);
    EXPECT_NE(shown.find("Restore to Choose a file…  (2 files)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Choose the file to restore to (r)"), std::string::npos) << shown;

    recovery::recovery_act(a, Act(A::Restore));
    // With no destination yet, Restore opens the list of files instead of the question.
    ASSERT_TRUE(a.overlay && a.overlay->picker);
    EXPECT_EQ(a.overlay->picker->kind.paths, (std::vector<Path>{Path("sub/n.md"), Path("sub\\n.md")}));
    // The picker is an overlay, so the key goes through the general input path and not to
    // recovery_act. Taking a row sets the destination and goes straight on to the question.
    ostrel_tui::input::apply(a, Act(A::Open));  // takes the first row
    ASSERT_TRUE(a.overlay);
    EXPECT_EQ(a.overlay->question, ostrel_tui::app::Question::Restore);
    EXPECT_EQ(a.overlay->path, Path("sub/n.md"));
    EXPECT_EQ(a.recovery->dest(), Path("sub/n.md"));
    ostrel_tui::questions::answer(a, Act(A::Reply, ostrel_tui::pick::Answer::Yes));
    EXPECT_EQ(read_file(s.dir / "sub/n.md"), "kept long ago\n");
}

TEST(RecoveryPanes, ListGapAndSnapshotPane) {
    struct Case {
        termkit::Rect main;
        std::array<termkit::Rect, 3> panes;
    };
    using R = termkit::Rect;
    // The list takes about a third of the width inside a margin of one column on both sides,
    // within bounds: 98 columns give 32, 198 give 40 instead of 66, and 28 give 16 instead of 9.
    // After the gap of one column the snapshot gets the rest, 100 - 34 - 1 = 65. Two rows on top
    // are left out; in an area one row high the heights stop at 0, and the snapshot pane still
    // keeps one column.
    const Case cases[] = {
        {R{0, 2, 100, 20}, {R{1, 4, 32, 18}, R{33, 4, 1, 18}, R{34, 4, 65, 18}}},
        {R{10, 0, 200, 10}, {R{11, 2, 40, 8}, R{51, 2, 1, 8}, R{52, 2, 157, 8}}},
        {R{0, 0, 30, 5}, {R{1, 2, 16, 3}, R{17, 2, 1, 3}, R{18, 2, 11, 3}}},
        {R{0, 0, 4, 1}, {R{0, 2, 4, 0}, R{4, 2, 1, 0}, R{5, 2, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main.width);
        EXPECT_EQ(ostrel_tui::recovery::recovery_panes(c.main), c.panes);
    }
}

TEST(RecoveryStamp, SizeFileNumberAndTimeWhenBothHaveOne) {
    using views::Stamp;
    struct Case {
        Stamp a;
        Stamp b;
        bool equal;
    };
    // A time missing on both sides still leaves the stamps equal, but a time on one side only
    // makes them differ. A change of any one of the three values is enough.
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, true},
        {{1, 2, std::nullopt}, {1, 2, std::nullopt}, true},
        {{1, 2, 3}, {1, 2, std::nullopt}, false},
        {{1, 2, 3}, {1, 2, 4}, false},
        {{1, 2, 3}, {9, 2, 3}, false},
        {{1, 2, 3}, {1, 9, 3}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal);
}

}  // namespace view_test

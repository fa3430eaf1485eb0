/*
 * Checks how a vault reacts when files under its folder are changed by something other than the
 * vault itself. The tests run on a real temporary folder, while the quiet time and the age of the
 * program's own saves are measured on a fake clock. Changes arrive as real reports from the system
 * or are handed in with `deliver`; `take_changes` then turns settled paths into effects, which
 * `kinds` flattens to strings for comparison. Other tests skip the watcher and call
 * `changed_on_disk`, `check_doc` or `check_open_docs` directly. `watch()` has to run before
 * `settled()`, which uses the watcher unchecked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_core::vault {
namespace {

using namespace std::chrono_literals;
using Effect = ostrel_core::effects::Effect;
namespace fsys = std::filesystem;

std::vector<std::string> kinds(const Effects& effects) {
    // Indexed by `kind()`, so the order must follow the numbers it returns: 6 gives "Reloaded",
    // for example. A new kind needs its name at the matching place, or the names after it shift
    // and the index can run past the end.
    static const char* names[] = {"Failed",     "Succeeded", "Notice",      "ClearNotice", "Saved",
                                  "Conflict",   "Reloaded",  "DocReloaded", "FileChanged", "Gone",
                                  "Released",   "Rescan",    "AllChanged",  "Wake",        "Report",
                                  "GitOutcome", "Rescanned", "Moved",       "Trashed",     "Edited",
                                  "Created",    "OpenFile",  "Opened",      "ShowLine"};
    std::vector<std::string> out;
    for (const Effect& e : effects) {
        std::string k = names[e.kind()];
        std::visit(
            [&](const auto& payload) {
                // The lambda is compiled once for each payload type, and a branch whose members
                // the type lacks is dropped. So one visitor serves payloads with a path, with an
                // optional path, or with neither.
                if constexpr (requires { payload.path.bytes(); }) k += " " + payload.path.bytes();
                // An optional path has no `bytes()` of its own and so misses the branch above;
                // here it is added when it holds a value.
                if constexpr (requires { payload.path->bytes(); })
                    if (payload.path) k += " " + payload.path->bytes();
                // Comes after the path, so a payload with both reads as kind, path, then where it
                // came from.
                if constexpr (requires { payload.from; }) k += " " + payload.from.bytes();
            },
            e.payload);
        out.push_back(k);
    }
    return out;
}

// The members are public because the table in `WhatAChangedPathMeans` reaches them through an
// `Outside&`, which protected access from a derived test class would not allow.
class Outside : public ::testing::Test {
  public:
    ostrel_test::FakeClock clock;
    ostrel_test::TempFolder dir;
    ostrel_test::FakeDocs docs;
    // Declared last and so destroyed first: the vault and its watcher go before the folder,
    // documents and clock they work with.
    Vault v;

    // Missing parent folders are made too, so one call can cause reports for a folder as well as
    // for the file.
    void write(std::string_view rel, std::string_view bytes) {
        fsys::create_directories((dir.root() / rel).parent_path());
        ostrel_test::put_file(dir.path(rel), bytes);
    }
    // The marker keeps a file that cannot be read apart from an empty one.
    std::string disk(std::string_view rel) {
        return ostrel_test::file_bytes(dir.path(rel)).value_or("<none>");
    }

    // Also called by hand for each case in `WhatAChangedPathMeans`. Later tests rely on these
    // exact bytes, such as "one\n" as the text of a.md before an edit.
    void SetUp() override {
        write("a.md", "one\n");
        write("sub/b.md", "bee\n");
        write("img.png", "png");
        write("board.canvas", "{\"nodes\":[]}");
        auto [ok, effects] = v.open_in(
            dir.path(), dir.path(), [] {}, docs);
        ASSERT_TRUE(ok);
    }

    void watch() {
        v.watch_folder(dir.path(), [] {});
        ASSERT_TRUE(v.watch);
    }

    // Takes the watcher's reports until `rel` waits to settle (it arrives a moment after the change), lets
    // the fake clock pass the quiet time and takes again.
    Effects settled(std::string_view rel) {
        // Real time, because the system's reports do not follow the fake clock. The limit turns a
        // report that does not come into a failed expectation instead of a hang.
        auto until = std::chrono::steady_clock::now() + 500ms;
        while (!v.watch->settling().contains(Path(rel)) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(2ms);
            // Effects taken while waiting are dropped; only those of the last take are returned.
            v.take_changes(docs, {});
        }
        EXPECT_TRUE(v.watch->settling().contains(Path(rel))) << rel;
        std::this_thread::sleep_for(10ms);  // the rest of the same write's events
        v.take_changes(docs, {});
        // Nothing settles until the fake clock moves, so the real sleeps above cannot end the
        // quiet time early.
        clock.advance(300ms);
        return v.take_changes(docs, {});
    }

    // The user's edit of a note, pending.
    void edit(const char* rel, std::string text) {
        // `rel` must name a note the vault has loaded, as the pointer is used unchecked.
        note::Note* n = v.note_mut(Path(rel));
        // Recorded before `take_edit`, after which the note would give the new text. This is what
        // the file held when the edit began.
        v.base_texts[Path(rel)] = std::string(n->file_text().view());
        n->take_edit(std::move(text));
        n->reparse();
        v.pending[Path(rel)] = clock.instant_time;
    }
};

TEST_F(Outside, AnotherProgramsEditIsReloaded) {
    watch();
    write("a.md", "two [[sub/b]]\n");
    EXPECT_EQ(kinds(settled("a.md")), std::vector<std::string>{"Reloaded a.md"});
    EXPECT_EQ(v.note(Path("a.md"))->text(), "two [[sub/b]]\n");
    EXPECT_EQ(v.backlinks(Path("sub/b.md")).size(), 1u);  // the back links follow the new links
    // A lower bound, since one write may reach the watcher as several reports spread over more
    // than one take.
    EXPECT_GE(v.watch_rounds, 1u);
}

TEST_F(Outside, AnEditOnTopOfAPendingOneIsAConflictAndNothingIsWrittenOver) {
    watch();
    // The edit is pending before the file changes, so the report finds two differing texts:
    // "mine\n" in memory and "theirs\n" on disk.
    edit("a.md", "mine\n");
    write("a.md", "theirs\n");
    EXPECT_EQ(kinds(settled("a.md")), std::vector<std::string>{"Conflict a.md"});
    EXPECT_EQ(v.note(Path("a.md"))->text(), "mine\n");
    EXPECT_EQ(disk("a.md"), "theirs\n");
    EXPECT_EQ(v.held, std::vector<Path>{Path("a.md")});
    EXPECT_TRUE(v.pending.contains(Path("a.md")));
}

TEST_F(Outside, TheProgramsOwnSaveIsNotReloaded) {
    watch();
    write("a.md", "saved\n");
    // Stands in for a save by the program: the text on disk equals the recorded one. The note
    // itself is left at "one\n", so that a reload would show in its text.
    v.written[Path("a.md")] = {text::SharedText("saved\n"), clock.instant_time};
    EXPECT_TRUE(settled("a.md").empty());
    EXPECT_EQ(v.note(Path("a.md"))->text(), "one\n");
    EXPECT_TRUE(v.held.empty());
}

TEST_F(Outside, FoldersMadeAfterTheWatchStartedAreWatched) {
    watch();
    fsys::create_directories(dir.root() / "new");
    EXPECT_EQ(kinds(settled("new")), std::vector<std::string>{"Rescan"});
    // Written after the folder has settled, so this second "Rescan" cannot come from the report of
    // the folder's creation.
    write("new/c.md", "c\n");
    EXPECT_EQ(kinds(settled("new/c.md")), std::vector<std::string>{"Rescan"});
}

TEST_F(Outside, WaitsWhileReportsKeepComing) {
    watch();
    Path abs = dir.path("img.png");
    for (int i = 0; i < 5; ++i) {
        // Reports fall at 0, 100, 200, 300 and 400 ms, and each starts the quiet time anew. At 400
        // ms the first report is older than the 300 ms that suffice below, yet the answer is still
        // "Wake".
        v.watch->deliver(watch::Event{false, false, {abs}});
        EXPECT_EQ(kinds(v.take_changes(docs, {})), std::vector<std::string>{"Wake"});
        clock.advance(100ms);
    }
    // Now 700 ms, which is 300 ms after the last report. The image's bytes were not changed: for
    // such a file the report alone is enough.
    clock.advance(200ms);
    EXPECT_EQ(kinds(v.take_changes(docs, {})), std::vector<std::string>{"FileChanged img.png"});
}

TEST_F(Outside, LostTrackChecksRecentOwnWritesThenRescansAll) {
    watch();
    write("a.md", "someone else's\n");
    write("sub/b.md", "someone else's\n");
    // Saved 1 s ago with other text than the disk now holds, so it gets its own question. The save
    // of sub/b.md is 5 s old and is left to "AllChanged".
    v.written[Path("a.md")] = {text::SharedText("written by us\n"), clock.instant_time - 1s};
    v.written[Path("sub/b.md")] = {text::SharedText("long ago\n"), clock.instant_time - 5s};
    v.watch->deliver(watch::Event{false, true, {}});  // the kernel's queue overflowed
    // The clock was not advanced: an overflow is acted on at once, without a quiet time.
    EXPECT_EQ(kinds(v.take_changes(docs, {})), (std::vector<std::string>{"Conflict a.md", "AllChanged"}));
    EXPECT_EQ(v.watch_rounds, 1u);
}

TEST_F(Outside, HiddenPathsCountAsActivityOnly) {
    watch();
    // A hidden folder counts at the top of the path as well as in the middle of it.
    v.watch->deliver(watch::Event{false, false, {dir.path(".trash/x.md"), dir.path("sub/.b.md.saving/new")}});
    EXPECT_TRUE(v.take_changes(docs, {}).empty());
    EXPECT_EQ(v.watch_rounds, 1u);
    EXPECT_TRUE(v.watch->settling().empty());
}

// The git service learns of a commit made by another program through the counter: the repository's folder
// inside the vault is watched like any other, and what changes there is activity only.
TEST_F(Outside, AChangeUnderTheRepositorysFolderRaisesTheCounterOnly) {
    // Made before the watch starts, so that the folder is there to be watched from the beginning.
    write(".git/refs/heads/main", "1111111111111111111111111111111111111111\n");
    watch();
    const std::uint64_t before = v.watch_rounds;
    write(".git/refs/heads/main", "2222222222222222222222222222222222222222\n");
    Effects seen;
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (v.watch_rounds == before && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(2ms);
        // Effects of each take are gathered, so one that came before the counter rose would still
        // fail the test.
        for (Effect& e : v.take_changes(docs, {})) seen.push_back(std::move(e));
    }
    EXPECT_GT(v.watch_rounds, before);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(v.watch->settling().empty());
}

TEST_F(Outside, WhatAChangedPathMeans) {
    // `change` runs on a freshly opened vault, `rescan` is the expected return value of
    // `changed_on_disk`, and `effects` is what it should add to its output.
    struct Case {
        const char* name;
        std::function<void(Outside&)> change;
        const char* path;
        bool rescan;
        std::vector<std::string> effects;
    };
    const Case cases[] = {
        {"new file", [](Outside& t) { t.write("c.md", "c"); }, "c.md", true, {}},
        {"new folder", [](Outside& t) { fsys::create_directories(t.dir.root() / "d"); }, "d", true, {}},
        {"known folder", [](Outside&) {}, "sub", false, {}},
        {"known file gone", [](Outside& t) { fsys::remove(t.dir.root() / "img.png"); }, "img.png", true, {}},
        {"unknown path gone", [](Outside&) {}, "never.md", false, {}},
        {"image changed",
         [](Outside& t) { t.write("img.png", "new"); },
         "img.png",
         false,
         {"FileChanged img.png"}},
        {"note unchanged", [](Outside&) {}, "a.md", false, {}},
        {"note changed", [](Outside& t) { t.write("a.md", "x"); }, "a.md", false, {"Reloaded a.md"}},
        // Soon after the program's own save, a question: the text just saved would be gone from view at
        // once. Later, nothing here is unsaved: no question (the saved text is kept as a snapshot when the
        // new one does not build on it).
        {"note own write < 2 s",
         [](Outside& t) {
             // One millisecond inside the limit. The disk text differs both from this save and
             // from the note's "one\n".
             t.v.written[Path("a.md")] = {text::SharedText("ours\n"), t.clock.instant_time - 1999ms};
             t.write("a.md", "theirs");
         },
         "a.md",
         false,
         {"Conflict a.md"}},
        {"note own write 2 s ago",
         [](Outside& t) {
             // Exactly 2 s already counts as old, so the limit itself lies outside the recent
             // time.
             t.v.written[Path("a.md")] = {text::SharedText("ours\n"), t.clock.instant_time - 2s};
             t.write("a.md", "theirs");
         },
         "a.md",
         false,
         {"Reloaded a.md"}},
        {"note back to its text before the edit",
         [](Outside& t) {
             // The edit stays pending, but the file again holds what the edit was built on, so
             // there is nothing to ask about.
             t.edit("a.md", "mine\n");
             t.write("a.md", "one\n");
         },
         "a.md",
         false,
         {}},
        {"note not UTF-8", [](Outside& t) { t.write("a.md", "\xff\xfe"); }, "a.md", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fsys::directory_iterator(dir.root())) fsys::remove_all(e.path());
        // A new vault drops the marks of the case before, such as `held`, `pending` and `written`.
        // The clock and `docs` carry over.
        v = Vault();
        SetUp();
        c.change(*this);
        // Read after the case's own change, so that the difference below comes from
        // `changed_on_disk` alone.
        std::uint64_t count = v.change_count;
        Effects out;
        EXPECT_EQ(v.changed_on_disk(Path(c.path), docs, out), c.rescan);
        EXPECT_EQ(kinds(out), c.effects);
        if (c.effects == std::vector<std::string>{"FileChanged img.png"}) {
            EXPECT_EQ(v.change_count, count + 1);
            EXPECT_FALSE(*v.changes.use());
        }
    }
    // The unreadable note is marked so, and taken off once it reads again.
    EXPECT_EQ(v.unreadable, std::vector<Path>{Path("a.md")});
    // The mark is from the last case, since `v` is renewed for each one. The case that is not
    // UTF-8 therefore has to stay last in the table.
    write("a.md", "fine");
    Effects out;
    v.changed_on_disk(Path("a.md"), docs, out);
    EXPECT_TRUE(v.unreadable.empty());
}

TEST_F(Outside, OpenDocuments) {
    Path board("board.canvas");
    // `doc_texts` is the text the disk is compared with, while `docs` holds the open copy. Both
    // start equal to the file from `SetUp`.
    v.doc_texts[board] = "{\"nodes\":[]}";
    docs.put_canvas(board, "{\"nodes\":[]}");

    // Unchanged: nothing.
    Effects out;
    v.check_doc(board, docs, out);
    EXPECT_TRUE(out.empty());

    // Changed while the UI has unsaved changes: held.
    docs.canvases[board].unsaved = true;
    write("board.canvas", "{\"nodes\":[{}]}");
    v.check_doc(board, docs, out);
    EXPECT_EQ(kinds(out), std::vector<std::string>{"Conflict board.canvas"});
    EXPECT_EQ(docs.canvases[board].text, "{\"nodes\":[]}");

    // Changed into text that is no board: reloaded, but marked unreadable so it is not saved over.
    v.held.clear();
    // Clears by hand what the conflict left behind, so the next check starts as if the question
    // had been settled.
    v.pending.clear();
    docs.canvases[board].unsaved = false;
    write("board.canvas", "not json");
    out.clear();
    v.check_doc(board, docs, out);
    EXPECT_EQ(kinds(out), std::vector<std::string>{"DocReloaded board.canvas"});
    EXPECT_EQ(v.unreadable, std::vector<Path>{board});
    // The unreadable text is remembered as well, which is why the next check finds no change and
    // stays silent.
    EXPECT_EQ(v.doc_texts[board], "not json");

    // Still no board: left as it is; a board again: taken off the list and reloaded.
    out.clear();
    v.check_doc(board, docs, out);
    EXPECT_TRUE(out.empty());
    write("board.canvas", "{\"nodes\":[],\"edges\":[]}");
    v.check_doc(board, docs, out);
    EXPECT_EQ(kinds(out), std::vector<std::string>{"DocReloaded board.canvas"});
    EXPECT_TRUE(v.unreadable.empty());
    EXPECT_EQ(docs.canvases[board].text, "{\"nodes\":[],\"edges\":[]}");
}

TEST_F(Outside, OpenDocumentsWhoseFilesAreGone) {
    // Neither file is ever made: `SetUp` puts only b.md into this folder.
    Path board("sub/board.canvas");
    Path kept("sub/kept.canvas");
    v.doc_texts[board] = "{}";
    v.doc_texts[kept] = "{}";
    v.written[board] = {text::SharedText("{}"), clock.instant_time};
    v.pending[kept] = clock.instant_time;
    docs.put_canvas(board, "{}");

    v.unreadable_folders = {Path("sub")};
    EXPECT_TRUE(v.check_open_docs(docs).empty());  // the folder could not be read: maybe still there

    v.unreadable_folders.clear();
    // With the folder readable again, a missing file means a closed document, and its entries in
    // `docs`, `doc_texts` and `written` go together.
    EXPECT_EQ(kinds(v.check_open_docs(docs)), std::vector<std::string>{"Gone sub/board.canvas"});
    EXPECT_FALSE(docs.canvases.contains(board));
    EXPECT_FALSE(v.doc_texts.contains(board));
    EXPECT_FALSE(v.written.contains(board));
    EXPECT_TRUE(v.doc_texts.contains(kept));  // pending: its edit may yet bring it back

    // The document typed in stays open until the user leaves it.
    Path typed("typed.canvas");
    v.doc_texts[typed] = "{}";
    docs.put_canvas(typed, "{}");
    // `typing` alone holds the document back: once it is reset, the same check reports the file
    // gone with nothing else changed.
    v.typing = typed;
    EXPECT_TRUE(v.check_open_docs(docs).empty());
    EXPECT_TRUE(docs.canvases.contains(typed));
    EXPECT_FALSE(v.lost(typed));
    v.typing.reset();
    EXPECT_EQ(kinds(v.check_open_docs(docs)), std::vector<std::string>{"Gone typed.canvas"});
}

TEST_F(Outside, ReadOpen) {
    EXPECT_EQ(v.read_open(Path("board.canvas")), "{\"nodes\":[]}");
    // An empty result can also mean a failed read; the entry in `unreadable` tells the two apart,
    // and the next good read removes it.
    EXPECT_EQ(v.read_open(Path("missing.canvas")), "");
    EXPECT_EQ(v.unreadable, std::vector<Path>{Path("missing.canvas")});
    write("missing.canvas", "{}");
    EXPECT_EQ(v.read_open(Path("missing.canvas")), "{}");
    EXPECT_TRUE(v.unreadable.empty());
}

TEST_F(Outside, AFolderThatCannotBeWatched) {
    v.watch_folder(dir.path("nowhere"), [] {});
    EXPECT_FALSE(v.watch);
    ASSERT_TRUE(v.watch_error);
    // Only the fixed part is compared, as the reason in the brackets comes from the system.
    EXPECT_NE(v.watch_error->find("the folder could not be watched ("), std::string::npos);
    EXPECT_TRUE(v.take_changes(docs, {}).empty());
    v.dismiss_watch_error();
    EXPECT_FALSE(v.watch_error);

    // A failure while running (a new folder past the system's limit) is said once.
    watch();
    // After a failure, reports may have been missed, so the whole vault counts as changed.
    v.watch->deliver(std::unexpected(errors::Error::own(errors::ErrorKind::Other, "limit reached")));
    EXPECT_EQ(kinds(v.take_changes(docs, {})), std::vector<std::string>{"AllChanged"});
    ASSERT_TRUE(v.watch_error);
    EXPECT_NE(v.watch_error->find("(limit reached)"), std::string::npos);
    v.dismiss_watch_error();
    // The same failure after the message was dismissed must not bring it back.
    v.watch->deliver(std::unexpected(errors::Error::own(errors::ErrorKind::Other, "limit reached")));
    v.take_changes(docs, {});
    EXPECT_FALSE(v.watch_error);
}

}  // namespace
}  // namespace ostrel_core::vault

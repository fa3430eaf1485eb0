// Guarded writes: a file changed by another program is never written over without the user's answer, a
// version nobody knew is kept beside the note, and every outcome reports the texts the user reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "support/failures.hpp"
#include "support/fake_script_host.hpp"
#include "support/faulty_calls.hpp"
#include "support/hooked_calls.hpp"
#include "support/kill_points.hpp"
#include "vault/write/saving_fixture.hpp"

namespace guarded_test {

using namespace std::chrono_literals;
using ostrel_core::paths::Path;
using ostrel_test::SavingTest;
using Effect = ostrel_core::effects::Effect;
namespace write = ostrel_core::vault::write;

write::WriteOpts opts(bool force, bool missing_is_clash, std::optional<std::string_view> expected = {}) {
    write::WriteOpts o;
    o.expected = expected;
    o.force = force;
    o.missing_is_clash = missing_is_clash;
    return o;
}

class GuardedTest : public SavingTest {
  protected:
    Effects save(const char* rel) {
        Effects out;
        v.save_into(Path(rel), docs, out);
        return out;
    }
};

TEST_F(GuardedTest, AnotherProgramsChangeBecomesAHeldConflict) {
    open({{"a.md", "disk\n"}});
    v.set_text(Path("a.md"), "mine\n");
    put("a.md", "theirs\n");
    EXPECT_EQ(save("a.md"), Effects{Effect::conflict(Path("a.md"))});
    EXPECT_EQ(disk("a.md"), "theirs\n");
    EXPECT_EQ(v.held, std::vector<Path>{Path("a.md")});
    EXPECT_TRUE(v.pending.contains(Path("a.md")));
    EXPECT_EQ(text_of("a.md"), "mine\n");
    // A second clash holds it once.
    Effects out;
    v.write(Path("a.md"), "mine\n", {}, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(v.held.size(), 1u);
    EXPECT_EQ(listing(), std::vector<std::string>{"a.md"});
}

TEST_F(GuardedTest, OwnLastWriteAndTheExpectedTextPassTheCheck) {
    open({{"a.md", "disk\n"}});
    v.set_text(Path("a.md"), "one\n");
    ASSERT_EQ(save("a.md").size(), 2u);
    // The base text goes with the pending edit; the disk now holds the own last write.
    v.base_texts[Path("a.md")] = "something else\n";
    v.set_text(Path("a.md"), "two\n");
    EXPECT_EQ(save("a.md"), (Effects{Effect::succeeded(Path("a.md")), Effect::saved(Path("a.md"))}));

    Effects out;
    write::WriteOpts expecting;
    expecting.expected = "elsewhere\n";
    EXPECT_FALSE(v.write(Path("a.md"), "three\n", expecting, out)) << "only the expected text is accepted";
    expecting.expected = "two\n";
    EXPECT_TRUE(v.write(Path("a.md"), "three\n", expecting, out));
    EXPECT_EQ(disk("a.md"), "three\n");
}

TEST_F(GuardedTest, AVersionChangedWhileMovedAsideIsKeptBesideTheNote) {
    open({{"notes.md", "disk\n"}});
    put("notes (other version).md", "an older spare\n");
    v.set_text(Path("notes.md"), "mine\n");
    Effects out;
    {
        ostrel_test::HookedCalls hook([&](std::string_view, std::string_view to) {
            // Another program writes into the old file while it lies in the stage.
            if (Path(to).file_name() == "notes.md") put(".notes.md.saving/old", "theirs\n");
        });
        EXPECT_TRUE(v.save_into(Path("notes.md"), docs, out));
    }
    EXPECT_EQ(out,
              (Effects{failed("“notes.md” was changed by another program; a version is kept in “notes (other "
                              "version) 1.md”"),
                       Effect::succeeded(Path("notes.md")), Effect::saved(Path("notes.md"))}));
    EXPECT_EQ(disk("notes.md"), "mine\n");
    EXPECT_EQ(disk("notes (other version) 1.md"), "theirs\n");
    EXPECT_EQ(v.spares_taken(Path("notes.md"), write::kOtherVersion),
              (std::vector<Path>{Path("notes (other version).md"), Path("notes (other version) 1.md")}));
    // The stage went with the write.
    EXPECT_EQ(listing(), (std::vector<std::string>{"notes (other version) 1.md", "notes (other version).md",
                                                   "notes.md"}));
}

// Another program takes the note right after the save put the text in place: the save was done, and says
// nothing else. The whole folder removed leaves no version behind; a version kept before the note was
// taken is named, and the note is not said to be unwritten.
TEST_F(GuardedTest, ASaveTakenAwayRightAfterItWasWrittenIsReportedSaved) {
    struct Case {
        const char* note;
        bool remove_folder;  // else only the note goes, after its version changed aside was kept
        Effects said;
    };
    const Case cases[] = {
        {"one/a.md", true, Effects{Effect::succeeded(Path("one/a.md")), Effect::saved(Path("one/a.md"))}},
        {"two/a.md", false,
         Effects{failed("“two/a.md” was changed by another program; a version is kept in “two/a (other "
                        "version).md”"),
                 Effect::succeeded(Path("two/a.md")), Effect::saved(Path("two/a.md"))}},
    };
    open({{"one/a.md", "disk\n"}, {"two/a.md", "disk\n"}, {"b.md", "b\n"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const Path note(c.note);
        const std::string folder = note.parent().bytes();
        v.set_text(note, "mine\n");
        Effects out;
        {
            ostrel_test::HookedCalls before([&](std::string_view, std::string_view to) {
                if (!c.remove_folder && Path(to).file_name() == "a.md")
                    put(folder + "/.a.md.saving/old", "theirs\n");
            });
            ostrel_test::AfterRenames after(
                [&](std::string_view, std::string_view to) {
                    if (Path(to).file_name() != "a.md") return;
                    if (!c.remove_folder) {
                        ::unlink(at(c.note).bytes().c_str());
                        return;
                    }
                    std::error_code ec;
                    for (int i = 0; i < 10 && std::filesystem::exists(at(folder).bytes()); ++i)
                        std::filesystem::remove_all(at(folder).bytes(), ec);
                },
                ostrel_core::fs::calls());
            EXPECT_TRUE(v.save_into(note, docs, out));
        }
        EXPECT_EQ(out, c.said);
    }
}

// The answer Overwrite writes over the change. A file that another program deleted or renamed away before
// the answer (after the question was about a change) is not made again at once: the answer says so, and
// the save tried again 5 s later writes the text under its name.
TEST_F(GuardedTest, KeepingMineWritesOverTheChangeOrTellsTheFileGoneFirst) {
    enum class Then { Nothing, Deleted, RenamedAway };
    for (Then then : {Then::Nothing, Then::Deleted, Then::RenamedAway}) {
        SCOPED_TRACE(static_cast<int>(then));
        ostrel_test::TempFolder fresh;
        open({{"a.md", "disk\n"}});
        const Path a("a.md");
        v.set_text(a, "mine\n");
        put("a.md", "theirs\n");
        ASSERT_EQ(save("a.md"), Effects{Effect::conflict(a)});
        if (then == Then::Deleted) std::filesystem::remove(at("a.md").bytes());
        if (then == Then::RenamedAway) std::filesystem::rename(at("a.md").bytes(), at("away.md").bytes());
        Effects out = v.answer_conflict(a, false, docs);
        EXPECT_TRUE(v.held.empty());
        if (then == Then::Nothing) {
            EXPECT_EQ(out, (Effects{Effect::succeeded(a), Effect::saved(a)}));
            EXPECT_EQ(disk("a.md"), "mine\n");
            EXPECT_TRUE(v.pending.empty());
            continue;
        }
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(
            out.front(),
            Effect::failed(a, "“a.md” was moved away or deleted by another program, so it was not written"));
        EXPECT_FALSE(ostrel_test::exists_entry(at("a.md")));
        if (then == Then::RenamedAway) {
            EXPECT_EQ(disk("away.md"), "theirs\n");
        }
        EXPECT_TRUE(v.pending.contains(a));
        // Tried again, the save writes the text under its name.
        clock.advance(5s + 401ms);
        ASSERT_TRUE(v.save_due(clock.instant_time));
        out.clear();
        v.flush_into(docs, out, true);
        EXPECT_EQ(disk("a.md"), "mine\n");
        EXPECT_TRUE(v.pending.empty());
    }
}

// The answer Overwrite was told the file gone (another program had renamed it away right after the
// question), and the save tried again 5 s later finds it back at its name before the watcher's report of
// that came in, with a text this vault never read (renamed back and appended to). That text is nobody's
// yet: the save asks again instead of writing over it, with the note's edit made here or without one (the
// question then came of a change right after the vault's own save).
TEST_F(GuardedTest, ASaveTriedAgainAfterTheFileCameBackWritesOverNoTextUnread) {
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited);
        ostrel_test::TempFolder fresh;
        open({{"a.md", "disk\n"}});
        const Path a("a.md");
        v.set_text(a, "mine\n");
        Effects out;
        if (!edited) {
            v.flush_into(docs, out);
            ASSERT_EQ(disk("a.md"), "mine\n");
        }
        put("a.md", "theirs\n");
        if (edited) {
            ASSERT_EQ(save("a.md"), Effects{Effect::conflict(a)});
        } else {
            (void)v.outside_change(a, docs);
            ASSERT_EQ(v.held, std::vector<Path>{a});
        }
        std::filesystem::rename(at("a.md").bytes(), at("away.md").bytes());
        out = v.answer_conflict(a, false, docs);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(
            out.front(),
            Effect::failed(a, "“a.md” was moved away or deleted by another program, so it was not written"));
        put("away.md", "theirs\nanswered\n");
        std::filesystem::rename(at("away.md").bytes(), at("a.md").bytes());
        clock.advance(5s + 401ms);
        ASSERT_TRUE(v.save_due(clock.instant_time));
        out.clear();
        v.flush_into(docs, out, true);
        EXPECT_EQ(disk("a.md"), "theirs\nanswered\n");
        EXPECT_EQ(v.held, std::vector<Path>{a});
        EXPECT_EQ(text_of("a.md"), "mine\n");
    }
}

// A note renamed away by another program is followed there with its unsaved edit; the file at the away
// name is changed meanwhile (by another app on the vault), so the note waits for the question, and then
// the other program renames the file back. The note and its question go back with it: answered either
// way, nothing is written under the away name, and nothing is lost.
TEST_F(GuardedTest, AHeldNoteRenamedAwayAndBackIsFollowedWithItsQuestion) {
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload);
        ostrel_test::TempFolder fresh;
        open({{"a.md", "disk\n"}});
        const Path a("a.md");
        const Path away("away a 0.md");
        Effects out;
        std::filesystem::rename(at("a.md").bytes(), at("away a 0.md").bytes());
        v.refresh_into(docs, out);
        ASSERT_NE(v.note(away), nullptr);
        v.set_text(away, "mine\n");
        put("away a 0.md", "theirs\n");
        (void)v.outside_change(away, docs);
        ASSERT_EQ(v.held, std::vector<Path>{away});
        std::filesystem::rename(at("away a 0.md").bytes(), at("a.md").bytes());
        out.clear();
        v.refresh_into(docs, out);
        EXPECT_EQ(v.held, std::vector<Path>{a});
        EXPECT_EQ(text_of("a.md"), "mine\n");
        out = v.answer_conflict(v.held.empty() ? away : v.held.front(), reload, docs);
        clock.advance(5s + 401ms);
        out.clear();
        v.flush_into(docs, out, true);
        EXPECT_EQ(disk("a.md"), reload ? "theirs\n" : "mine\n");
        EXPECT_FALSE(ostrel_test::exists_entry(at("away a 0.md")));
        EXPECT_TRUE(v.pending.empty());
    }
}

// Another program changes the note at once after the answer Overwrite: right after the answer kept the
// disk's text (as the stage is made), or at the very moment the file is swapped. Overwrite replaces only
// the text it kept as a snapshot: the newer change asks again, or is kept as the note's other version, and
// the text made here is on disk or still held in the note. Nothing is lost.
class OutsideAt {
  public:
    enum class When { Staging, Swapping };
    OutsideAt(When when, std::string note, std::function<void()> change)
        : scope_((state() = State{when, std::move(note), std::move(change)}, table())) {}
    ~OutsideAt() { state() = State{}; }

  private:
    struct State {
        When when = When::Staging;
        std::string note;
        std::function<void()> change;
    };
    static State& state() {
        static State s;
        return s;
    }
    static void fire(When when, std::string_view a, std::string_view b) {
        State& s = state();
        if (!s.change || s.when != when) return;
        const bool ours = when == When::Staging
                              ? Path(a).file_name() == "." + s.note + ".saving"
                              : Path(a).file_name() == s.note || Path(b).file_name() == s.note;
        if (!ours) return;
        std::function<void()> once = std::move(s.change);
        s.change = nullptr;
        once();
    }
    static ostrel_core::fs::Calls table() {
        ostrel_core::fs::Calls c = ostrel_core::fs::real_calls();
        c.mkdir = [](const char* path, mode_t mode) {
            fire(When::Staging, path, "");
            return ostrel_core::fs::real_calls().mkdir(path, mode);
        };
        c.rename = [](const char* a, const char* b) {
            fire(When::Swapping, a, b);
            return ostrel_core::fs::real_calls().rename(a, b);
        };
        c.rename_exchange = [](const char* a, const char* b) {
            fire(When::Swapping, a, b);
            return ostrel_core::fs::real_calls().rename_exchange(a, b);
        };
        return c;
    }
    ostrel_core::fs::CallsScope scope_;
};

TEST_F(GuardedTest, OverwriteReplacesOnlyTheTextItKept) {
    using When = OutsideAt::When;
    struct Case {
        const char* name;
        When when;
        bool append;  // else the file is replaced whole by a new one
    };
    const Case cases[] = {
        {"an append as the stage is made", When::Staging, true},
        {"a replace as the stage is made", When::Staging, false},
        {"an append at the swap", When::Swapping, true},
        {"a replace at the swap", When::Swapping, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string note =
            std::string(c.append ? "a" : "r") + (c.when == When::Staging ? "1" : "2") + ".md";
        open({{note, "disk\n"}});
        v.set_text(Path(note), "mine\n");
        put(note, "theirs\n");
        ASSERT_EQ(save(note.c_str()), Effects{Effect::conflict(Path(note))});
        const std::string newer = c.append ? "theirs\nnewer\n" : "newer whole\n";
        const std::string file = at(note).bytes();
        Effects out;
        {
            OutsideAt outside(c.when, note, [&] {
                if (c.append) {
                    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
                    ASSERT_GE(fd, 0);
                    ASSERT_EQ(::write(fd, "newer\n", 6), 6);
                    ::close(fd);
                } else {
                    ostrel_test::put_file(Path(file + ".other"), newer);
                    ASSERT_EQ(::rename((file + ".other").c_str(), file.c_str()), 0);
                }
            });
            out = v.answer_conflict(Path(note), false, docs);
        }
        const std::string other =
            std::string(c.append ? "a" : "r") + (c.when == When::Staging ? "1" : "2") + " (other version).md";
        if (disk(note) == newer) {
            // Asked again: the text made here waits in the note.
            EXPECT_EQ(v.held, std::vector<Path>{Path(note)}) << ::testing::PrintToString(out);
            EXPECT_EQ(text_of(note), "mine\n");
            EXPECT_NE(std::ranges::count(out, Effect::conflict(Path(note))), 0);
        } else {
            EXPECT_EQ(disk(note), "mine\n");
            EXPECT_EQ(disk(other), newer) << ::testing::PrintToString(listing());
        }
        EXPECT_FALSE(disk(note) == newer && disk(other)) << "one place for the newer text";
    }
}

// Another program puts an older copy back over a text this vault saved (it had renamed the note away, and
// renames it back over the file the save made), while the user is on another note. Whichever road takes
// the disk's text in, the change report or a scan of the folder, the saved text is not dropped unkept: soon
// after the save the report asks; later, with nothing unsaved here, there is no question, and the saved
// text is kept as a snapshot before the disk's text replaces it.
TEST_F(GuardedTest, AnOwnSaveThatAnotherProgramPutAnOlderCopyOverIsNotLost) {
    struct Case {
        const char* name;
        bool scan;  // the disk's text comes in through a scan, else through the change report
        std::chrono::seconds after;  // since the save
        bool held;                   // a clash is held, the saved text kept in the note
    };
    const Case cases[] = {
        {"reported at once", false, 0s, true},
        {"reported later", false, 5s, false},
        {"scanned later", true, 5s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A note of its own for each case: the snapshots of one case are not another's.
        const std::string name = std::string(c.scan ? "s" : "r") + std::to_string(c.after.count()) + ".md";
        const Path note(name);
        open({{name, "older\n"}, {"b.md", "other\n"}});
        v.set_text(note, "older\nsaved here\n");
        Effects out;
        v.flush_into(docs, out);
        ASSERT_EQ(disk(name), "older\nsaved here\n");
        v.let_go({Path("b.md")}, docs);  // the user went on to another note
        clock.advance(c.after);
        put(name, "older\n");
        out.clear();
        if (c.scan) {
            v.refresh_into(docs, out);
        } else {
            v.changed_on_disk(note, docs, out);
        }
        std::vector<std::string> kept;
        for (const auto& snap : v.snapshots(note)) {
            kept.push_back(ostrel_core::snapshots::read_snap(snap.path).value_or("<unreadable>"));
        }
        if (c.held) {
            EXPECT_EQ(v.held, std::vector<Path>{note});
            EXPECT_EQ(text_of(name), "older\nsaved here\n");
        } else {
            EXPECT_EQ(text_of(name), "older\n");
            EXPECT_EQ(std::ranges::count(kept, "older\nsaved here\n"), 1) << testing::PrintToString(kept);
        }
        v.held.clear();
        v.pending.clear();
    }
}

// The older copy put over the saved text is moved away again before a report is taken: the scan finds the
// note gone, and the saved text, in no file now, is kept as a snapshot.
TEST_F(GuardedTest, AnOwnSaveWhoseFileAScanFindsGoneIsKept) {
    open({{"g.md", "older\n"}, {"b.md", "other\n"}});
    v.set_text(Path("g.md"), "older\nsaved here\n");
    Effects out;
    v.flush_into(docs, out);
    ASSERT_EQ(disk("g.md"), "older\nsaved here\n");
    put("g.md", "older\n");
    std::filesystem::rename(at("g.md").bytes(), at("away.md").bytes());
    v.refresh_into(docs, out);
    EXPECT_EQ(v.note(Path("g.md")), nullptr);
    std::vector<std::string> kept;
    for (const auto& snap : v.snapshots(Path("g.md"))) {
        kept.push_back(ostrel_core::snapshots::read_snap(snap.path).value_or("<unreadable>"));
    }
    EXPECT_EQ(std::ranges::count(kept, "older\nsaved here\n"), 1) << testing::PrintToString(kept);
}

TEST_F(GuardedTest, TakingTheDiskVersionReloadsTheNote) {
    open({{"a.md", "disk\n"}});
    v.set_text(Path("a.md"), "mine\n");
    put("a.md", "theirs\n");
    save("a.md");
    Effects out = v.answer_conflict(Path("a.md"), true, docs);
    EXPECT_EQ(out, Effects{Effect::reloaded(Path("a.md"))});
    EXPECT_EQ(text_of("a.md"), "theirs\n");
    EXPECT_TRUE(v.held.empty());
    EXPECT_TRUE(v.pending.empty());
}

// Either answer drops one of the two texts: the dropped one is kept first as a snapshot of the note, and
// nothing new appears in the vault.
TEST_F(GuardedTest, TheTextAnAnswerDropsIsKeptAsASnapshot) {
    struct Case {
        const char* name;
        bool take_disk;
        const char* kept_on_disk;
        const char* dropped;
    };
    const Case cases[] = {
        {"reload drops the edit made here", true, "theirs\n", "mine\n"},
        {"overwrite drops the other program's text", false, "mine\n", "theirs\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string note = std::string(c.take_disk ? "r" : "o") + ".md";
        open({{note, "disk\n"}});
        v.set_text(Path(note), "mine\n");
        put(note, "theirs\n");
        const auto kept = [&] {
            std::vector<std::string> texts;
            for (const auto& snap : v.snapshots(Path(note))) {
                texts.push_back(ostrel_core::snapshots::read_snap(snap.path).value_or("<unreadable>"));
            }
            return texts;
        };
        ASSERT_EQ(save(note.c_str()), Effects{Effect::conflict(Path(note))});
        ASSERT_EQ(std::ranges::count(kept(), c.dropped), 0);
        (void)v.answer_conflict(Path(note), c.take_disk, docs);
        EXPECT_TRUE(v.held.empty());
        EXPECT_EQ(disk(note), c.kept_on_disk);
        const std::vector<std::string> texts = kept();
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.dropped), texts.end()) << texts.size();
        const std::vector<std::string> names = listing();
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string& n) { return n != "o.md" && n != "r.md"; }),
                  0);
    }
}

// The shell answers with the path at the front of `held`, which the answer itself removes: the answer
// still acts on that note (paths longer than a short string's room, so that their bytes live on the heap),
// and the next held note is the next question.
TEST_F(GuardedTest, AnAnswerGivenTheHeldPathItselfActsOnThatNote) {
    const std::string first = "notes/My first test note.md";
    const std::string second = "notes/My second test note.md";
    open({{first, "disk 1\n"}, {second, "disk 2\n"}});
    v.set_text(Path(first), "mine 1\n");
    v.set_text(Path(second), "mine 2\n");
    put(first, "theirs 1\n");
    put(second, "theirs 2\n");
    save(first.c_str());
    save(second.c_str());
    ASSERT_EQ(v.held, (std::vector<Path>{Path(first), Path(second)}));

    EXPECT_EQ(v.answer_conflict(v.held.front(), true, docs), Effects{Effect::reloaded(Path(first))});
    EXPECT_EQ(text_of(first), "theirs 1\n");
    EXPECT_EQ(v.held, std::vector<Path>{Path(second)});
    EXPECT_EQ(disk(second), "theirs 2\n");

    EXPECT_EQ(v.answer_conflict(v.held.front(), false, docs),
              (Effects{Effect::succeeded(Path(second)), Effect::saved(Path(second))}));
    EXPECT_EQ(disk(second), "mine 2\n");
    EXPECT_EQ(disk(first), "theirs 1\n");
    EXPECT_TRUE(v.held.empty());
    EXPECT_TRUE(v.pending.empty());
}

TEST_F(GuardedTest, ADiskVersionThatCannotBeReadHoldsThePathAgain) {
    open({{"a.md", "disk\n"}});
    v.set_text(Path("a.md"), "mine\n");
    put("a.md", "caf\xE9\n");
    save("a.md");
    Effects out = v.answer_conflict(Path("a.md"), true, docs);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind(), Effect::Failed);
    EXPECT_TRUE(
        ostrel_test::text_of(out[0]).starts_with("“a.md” could not be read, so nothing was changed. ("))
        << ostrel_test::text_of(out[0]);
    EXPECT_EQ(out[1], Effect::conflict(Path("a.md")));
    EXPECT_EQ(text_of("a.md"), "mine\n");
    EXPECT_EQ(disk("a.md"), "caf\xE9\n");
}

TEST_F(GuardedTest, AnUnreadableFileIsWrittenOnlyWhenForced) {
    open({{"a.md", "caf\xE9\n"}});
    Effects out;
    EXPECT_FALSE(v.write(Path("a.md"), "restored\n", opts(false, false, "caf\xE9\n"), out));
    EXPECT_EQ(out,
              (Effects{Effect::failed(Path("a.md"),
                                      "“a.md” could not be saved. The changes are kept here and saving is "
                                      "tried again. (it could not be read, so it is left untouched)")}));
    EXPECT_EQ(disk("a.md"), "caf\xE9\n");
    out.clear();
    EXPECT_TRUE(v.write(Path("a.md"), "restored\n", opts(true, false, "caf\xE9\n"), out));
    EXPECT_EQ(disk("a.md"), "restored\n");
}

TEST_F(GuardedTest, AFileGoneWhenAClashIsMissingIsReportedNotHeld) {
    open({{"a.md", "disk\n"}});
    std::filesystem::remove(at("a.md").bytes());
    Effects out;
    EXPECT_FALSE(v.write(Path("a.md"), "mine\n", opts(false, true), out));
    EXPECT_EQ(out,
              Effects{failed("“a.md” was moved away or deleted by another program, so it was not written")});
    EXPECT_TRUE(v.held.empty());
    EXPECT_FALSE(ostrel_test::exists_entry(at("a.md")));
}

TEST_F(GuardedTest, AScriptsRewriteIsRefusedWhileHeldOrChangedMeanwhile) {
    open({{"a.md", "disk\n"}, {"b.py", "b\n"}});
    ostrel_test::FakeScriptHost script(v);
    v.set_text(Path("a.md"), "mine\n");
    put("a.md", "theirs\n");
    save("a.md");
    auto [ok, out] = script.rewrite(Path("a.md"), "script\n", std::nullopt, docs);
    EXPECT_FALSE(ok);
    EXPECT_EQ(
        out, Effects{failed("“a.md” was changed by another program and here at once: it waits for an answer, "
                            "and is not written before.")});

    // An open script changed by another program: taking that change in first reloads it, so the rewrite,
    // made against the text the script read, is refused.
    docs.scripts[Path("b.py")] = v.open_script(Path("b.py"));
    put("b.py", "changed\n");
    auto again = script.rewrite(Path("b.py"), "script\n", std::nullopt, docs);
    ok = again.value;
    out = again.effects;
    EXPECT_FALSE(ok);
    EXPECT_EQ(out,
              (Effects{Effect::doc_reloaded(Path("b.py")),
                       failed("“b.py” was changed by another program meanwhile, so it was not written.")}));
    EXPECT_EQ(disk("b.py"), "changed\n");
}

TEST_F(GuardedTest, AScriptsRewriteReplacesOnlyTheExpectedText) {
    open({{"a.md", "disk\n"}, {"b.md", "disk\n"}});
    ostrel_test::FakeScriptHost script(v);
    auto [ok, out] = script.rewrite(Path("a.md"), "script\n", "disk\n", docs);
    EXPECT_TRUE(ok);
    EXPECT_EQ(out, Effects{Effect::succeeded(Path("a.md"))});
    EXPECT_EQ(disk("a.md"), "script\n");
    EXPECT_FALSE(v.written.contains(Path("a.md"))) << "the note is read again when the watcher reports it";

    // The file no longer holds what the script read: another program's text, held for an answer.
    auto again = script.rewrite(Path("b.md"), "script\n", "stale\n", docs);
    ok = again.value;
    out = again.effects;
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, Effects{Effect::conflict(Path("b.md"))});
    EXPECT_EQ(disk("b.md"), "disk\n");
}

TEST_F(GuardedTest, ReplacedDropsTheConflictAndReloadsAnOpenDocument) {
    open({{"a.md", "disk\n"}, {"s.py", "print(1)\n"}});
    v.set_text(Path("a.md"), "mine\n");
    Effects out;
    v.conflict(Path("a.md"), out);
    out.clear();
    v.replaced(Path("a.md"), "restored\n", docs, out);
    EXPECT_TRUE(v.held.empty());
    EXPECT_TRUE(v.pending.empty());
    EXPECT_TRUE(out.empty());

    docs.put_script(Path("s.py"), "print(1)\n");
    v.doc_texts[Path("s.py")] = "print(1)\n";
    v.replaced(Path("s.py"), "print(2)\n", docs, out);
    EXPECT_EQ(out, Effects{Effect::doc_reloaded(Path("s.py"))});
    EXPECT_EQ(docs.scripts.at(Path("s.py")), "print(2)\n");
    EXPECT_EQ(v.doc_texts.at(Path("s.py")), "print(2)\n");
}

TEST_F(GuardedTest, HeldDocumentsAreReleasedOnceSaved) {
    open({{"a.canvas", "{}\n"}, {"b.canvas", "{}\n"}});
    for (const char* p : {"a.canvas", "b.canvas"}) {
        v.held_docs.insert(Path(p));
        v.doc_texts[Path(p)] = "{}\n";
        docs.put_canvas(Path(p), "{\"nodes\":[]}\n", true);
    }
    docs.canvases[Path("b.canvas")].unsaved = false;
    v.edit_doc(Path("b.canvas"));
    Effects out;
    v.conflict(Path("b.canvas"), out);  // b waits for an answer
    out.clear();
    v.flush_into(docs, out);
    EXPECT_EQ(out, (Effects{Effect::succeeded(Path("a.canvas")), Effect::released(Path("a.canvas"))}));
    EXPECT_EQ(v.held_docs, std::unordered_set<Path>{Path("b.canvas")});
    EXPECT_FALSE(v.doc_texts.contains(Path("a.canvas")));
    EXPECT_FALSE(docs.canvases.contains(Path("a.canvas")));
}

TEST_F(GuardedTest, LostOnlyWhenTheFileIsGoneForGood) {
    open({{"a.md", "a\n"}, {"sub/b.md", "b\n"}});
    EXPECT_FALSE(v.lost(Path("a.md")));
    EXPECT_TRUE(v.lost(Path("missing.md")));
    v.edit_doc(Path("missing.md"));
    EXPECT_FALSE(v.lost(Path("missing.md"))) << "a pending edit will make it again";
    v.unreadable_folders.push_back(Path("sub"));
    EXPECT_FALSE(v.lost(Path("sub/gone.md")));
    EXPECT_TRUE(v.lost(Path("other/gone.md")));
    ostrel_core::vault::Vault closed;
    EXPECT_FALSE(closed.lost(Path("a.md")));
}

TEST_F(GuardedTest, SpareNamesAreNumberedFreeNamesBesideTheFile) {
    open({{"dir/notes.md", "n\n"}, {"README", "r\n"}});
    EXPECT_EQ(v.spare(Path("dir/notes.md"), write::kOtherVersion), Path("dir/notes (other version).md"));
    put("dir/notes (other version).md", "x");
    EXPECT_EQ(v.spare(Path("dir/notes.md"), write::kOtherVersion), Path("dir/notes (other version) 1.md"));
    EXPECT_EQ(v.spare(Path("README"), write::kUnsavedDraft), Path("README (unsaved draft)"));
    // A dangling link takes its name.
    std::filesystem::create_symlink("nowhere", at("README (unsaved draft)").bytes());
    EXPECT_EQ(v.spare(Path("README"), write::kUnsavedDraft), Path("README (unsaved draft) 1"));
    EXPECT_EQ(v.spares_taken(Path("dir/notes.md"), write::kOtherVersion),
              std::vector<Path>{Path("dir/notes (other version).md")});
}

// Whatever system call of a save fails, the user's text stays pending in memory, the file holds its old
// text or the new one, a displaced old text is kept where the message says, and the failure is reported.
TEST_F(GuardedTest, AFailingCallLosesNoText) {
    ostrel_core::fs::set_durable(false);
    ostrel_test::KillRun ran;
    for (ostrel_test::KillWalk walk; !walk.done(); walk.next(ran)) {
        const std::uint64_t k = walk.k();
        ASSERT_LT(k, 200u);
        SCOPED_TRACE("call " + std::to_string(k) + " fails");
        std::filesystem::remove_all(dir.root());
        std::filesystem::create_directory(dir.root());
        v = ostrel_core::vault::Vault();  // the last round's unsaved edit belongs to a folder now gone
        open({{"a.md", "old\n"}});
        v.set_text(Path("a.md"), "new\n");
        Effects out;
        bool saved;
        {
            ostrel_test::FaultyCalls faults(ostrel_core::fs::real_calls(), k, EIO);
            saved = v.save_into(Path("a.md"), docs, out);
            ran = ostrel_test::KillRun{!faults.fired(), faults.count()};
        }
        if (saved) {
            EXPECT_EQ(disk("a.md"), "new\n");
            EXPECT_FALSE(v.pending.contains(Path("a.md")));
        } else {
            EXPECT_TRUE(v.pending.contains(Path("a.md")));
            EXPECT_EQ(text_of("a.md"), "new\n");
            ASSERT_FALSE(out.empty());
            // A file that cannot be read back for the check is taken as changed: the user is asked.
            EXPECT_TRUE(out.back().kind() == Effect::Failed || out.back() == Effect::conflict(Path("a.md")));
            if (disk("a.md") != "old\n") {
                // The old text was displaced: the message names where it is kept.
                const std::string said = "a version is kept in “";
                auto at = ostrel_test::text_of(out.back()).find(said);
                ASSERT_NE(at, std::string::npos) << ostrel_test::text_of(out.back());
                std::string rest = ostrel_test::text_of(out.back()).substr(at + said.size());
                std::string kept = rest.substr(0, rest.find("”"));
                EXPECT_EQ(disk(kept), "old\n") << kept;
            }
        }
    }
    ostrel_core::fs::set_durable(true);
}

}  // namespace guarded_test

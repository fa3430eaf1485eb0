// Opening a vault finishes or undoes the saves and merges that a crash left in stage folders: one case per
// state a stage folder can be found in, stage folders that another running instance still holds, and
// stage folders laid out by someone hostile, which must never make the recovery act outside the vault.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "support/die_at_change.hpp"
#include "vault/recover/recover_fixture.hpp"

namespace interrupted_test {

using namespace ostrel_test;
namespace fs = ostrel_core::fs;
using ostrel_core::paths::Path;
using std::nullopt;
using Text = std::optional<std::string>;

// While alive, creating, moving or linking anything onto a path that holds one of the needles fails with
// EACCES (a folder the process may not write, a full settings disk).
class Refuse {
  public:
    // The comma expression fills the needle list before table() is built and handed to scope_, so
    // the list is in force from the first call that goes through the new table.
    explicit Refuse(std::vector<std::string> list) : scope_((needles() = std::move(list), table())) {}
    // Runs before scope_ is destroyed, so for that short while the table is still installed but
    // refuses nothing. The list is shared by all objects of this class, so two of them must not be
    // alive at once: the end of one would empty the list of the other.
    ~Refuse() { needles().clear(); }

  private:
    // Static because the lambdas in table() capture nothing and so cannot reach a member of the
    // object.
    static std::vector<std::string>& needles() {
        static std::vector<std::string> n;
        return n;
    }
    // Matches a needle anywhere in the path, so "(unsaved draft)" covers a draft in any folder and
    // a folder's path covers what lies below it.
    static bool hit(const char* path) {
        std::string_view p(path);
        for (const std::string& n : needles()) {
            // The comma sets errno first and then returns true, so a lambda that answers -1 on a
            // hit fails the way a system call does, with errno telling why.
            if (p.find(n) != std::string_view::npos) return errno = EACCES, true;
        }
        return false;
    }
    // Starts from the real calls and replaces just those that can make a name appear. What is not
    // replaced here, reading or removing for instance, goes on working on the refused paths.
    static fs::Calls table() {
        fs::Calls c = fs::real_calls();
        c.open = [](const char* p, int f, mode_t m) {
            // An open without O_CREAT goes through even on a refused path, so a file that is
            // already there can still be read.
            return (f & O_CREAT) && hit(p) ? -1 : fs::real_calls().open(p, f, m);
        };
        c.mkdir = [](const char* p, mode_t m) { return hit(p) ? -1 : fs::real_calls().mkdir(p, m); };
        // Here and in the two calls below, the destination alone is checked. Moving something away
        // from a refused path still succeeds.
        c.rename = [](const char* a, const char* b) { return hit(b) ? -1 : fs::real_calls().rename(a, b); };
        c.rename_noreplace = [](const char* a, const char* b) {
            return hit(b) ? -1 : fs::real_calls().rename_noreplace(a, b);
        };
        c.link = [](const char* a, const char* b) { return hit(b) ? -1 : fs::real_calls().link(a, b); };
        return c;
    }
    fs::CallsScope scope_;
};

// Puts the quotation marks around the names itself. For a notice that lists two folders the caller
// writes the inner marks and the comma into `names`, as the last test of the file does.
std::string left_notice(std::string_view names) {
    return "An interrupted save was left as it is in “" + std::string(names) + "”.";
}

// A crash between releasing a folder's owner record and removing the folder leaves it empty: no stage
// any more, and nothing in it to lose.
bool gone_or_empty(const std::filesystem::path& folder) {
    // With an error code neither call throws when the folder is missing, and is_empty answers
    // false on an error, so a folder that cannot be read does not pass as empty.
    std::error_code ec;
    // symlink_status looks at the name itself, so a dangling link there would still count as
    // existing and not as gone.
    return !std::filesystem::exists(std::filesystem::symlink_status(folder, ec)) ||
           std::filesystem::is_empty(folder, ec);
}

// Makes two names for one file, not two files of equal text. The function returns void because
// ASSERT_EQ needs that, and a failure leaves this function but not its caller.
void hard_link(const Path& from, const Path& to) {
    ASSERT_EQ(::link(from.bytes().c_str(), to.bytes().c_str()), 0) << std::strerror(errno);
}

// Runs `lay_out` and then an opening that dies before its k-th change of the disk in a forked child, for
// every k the build takes until an opening completes; after each, `check` looks at what a complete opening
// makes of it.
template <class LayOut, class Check>
void for_each_recovery_crash(RecoverTest& test, LayOut lay_out, Check check) {
    // What the last child reported goes into walk.next(), which chooses the next k from it or ends
    // the walk.
    KillRun ran;
    for (KillWalk walk; !walk.done(); walk.next(ran)) {
        const std::uint64_t k = walk.k();
        // A bound on k, so that an opening that keeps changing the disk fails the test and does
        // not loop forever.
        ASSERT_LT(k, 1000u) << "the opening never ends";
        // Laid out anew for each k, because the child before and the complete opening after it
        // have both changed the folder.
        lay_out();
        test.close_vault();  // no watcher thread of this process while it forks
        // The child works on the same folder on disk, but what it does to the vault object stays
        // in its own memory. That is why the parent opens the vault itself below.
        const std::optional<KillRun> ended = ran_to_end(k, fs::real_calls(), [&] { test.open_vault(); });
        ASSERT_TRUE(ended.has_value()) << "the opening's child did not exit";
        ran = *ended;
        SCOPED_TRACE("the first opening dies at call " + std::to_string(k));
        // This opening runs to its end in the parent, on whatever the killed one left.
        test.open_vault();
        check();
        // A fatal failure inside `check` leaves just the lambda, so the loop has to look for it
        // here to avoid repeating the same failure for the remaining values of k.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// --- saves ---

struct SaveCase {
    // In the fields below nullopt means that the file does not exist, both in what is laid out and
    // in what is expected. An empty file would be a different state.
    const char* meaning;
    Text staged;  // "new"
    Text old;
    Text target;
    // What the opening leaves.
    Text target_after;
    Text draft;  // "note (unsaved draft).md"
    Text other;  // "note (other version).md"
};

// The three texts differ, so the content of a file found after the opening tells which of the
// laid-out files it came from.
const std::string kOld = "the text before the save\n";
const std::string kNew = "the text being saved\n";
const std::string kElse = "a text another program wrote\n";

// The columns are new, old and target as found, then target, draft and other version as left. A
// target that exists is not overwritten; a missing one gets the old text back if there is one. A
// staged text becomes a draft unless the target already holds it. With kNew staged, kOld as old
// and kElse at the target, kElse stays, kNew goes to the draft and kOld to the other version.
const SaveCase kSaveCases[] = {
    {"published and cleaned", nullopt, nullopt, kNew, kNew, nullopt, nullopt},
    {"published in an earlier attempt", kNew, nullopt, kNew, kNew, nullopt, nullopt},
    {"interrupted before the target was touched", kNew, nullopt, kOld, kOld, kNew, nullopt},
    {"a new file interrupted before it was created", kNew, nullopt, nullopt, nullopt, kNew, nullopt},
    {"between moving the target aside and moving the text in", kNew, kOld, nullopt, kOld, kNew, nullopt},
    {"the target was made again meanwhile", kNew, kOld, kElse, kElse, kNew, kOld},
    {"the target was made again with the staged text", kNew, kOld, kNew, kNew, nullopt, kOld},
    {"published, the old file not yet removed", nullopt, kOld, kNew, kNew, nullopt, kOld},
    {"published, then the target vanished", nullopt, kOld, nullopt, kOld, nullopt, nullopt},
};

// The note lies in a subfolder here, so the drafts and other versions are expected beside the note
// and not at the root of the vault.
class SaveRecovery : public RecoverTest {
  protected:
    // Writes the files the case has and gives the stage folder's name relative to the vault. Files
    // whose field is nullopt are not created.
    std::string lay_out(const SaveCase& c) {
        if (c.target) put("notes/note.md", *c.target);
        std::string folder = stage("notes/note.md", Kind::Save);
        if (c.staged) put(folder + "/new", *c.staged);
        if (c.old) put(folder + "/old", *c.old);
        return folder;
    }
};

TEST_F(SaveRecovery, EveryStateEndsWithTheFolderGoneAndNoTextLost) {
    for (const SaveCase& c : kSaveCases) {
        SCOPED_TRACE(c.meaning);
        // Takes the note, its stage folder and the copies of the previous case away together,
        // since they all lie in "notes". A leftover draft would otherwise be taken for this case's
        // result.
        std::filesystem::remove_all(dir.root() / "notes");
        std::string folder = lay_out(c);
        Vault& vault = open();

        // The notices about folders left behind and those about drafts are read separately: a case
        // that ends with a draft must still give no notice of the first sort.
        EXPECT_EQ(notices(), std::vector<std::string>{});
        // A draft is named, since its note lacks the text it holds.
        EXPECT_EQ(drafts_told(),
                  c.draft ? std::vector{drafts_notice("notes/note.md")} : std::vector<std::string>{});
        EXPECT_FALSE(there(folder));
        EXPECT_EQ(disk("notes/note.md"), c.target_after);
        EXPECT_EQ(disk("notes/note (unsaved draft).md"), c.draft);
        EXPECT_EQ(disk("notes/note (other version).md"), c.other);
        // The vault's own note is compared as well as the disk, because recovery may move a text
        // to the note's place during the opening and the vault has to show that text, not what was
        // there before.
        if (c.target_after) {
            ASSERT_NE(vault.note(Path("notes/note.md")), nullptr);
            EXPECT_EQ(vault.note(Path("notes/note.md"))->text(), *c.target_after);
        }
        // The vault must not go on listing a stage folder that no longer exists.
        EXPECT_TRUE(vault.stage_dirs.empty());
    }
}

// Recovery itself can be cut short, so its steps have to be repeatable. This plays each state of
// the table with a first opening that dies at successive changes and a second one that completes.
TEST_F(SaveRecovery, AnOpeningKilledWhileRecoveringLosesNoText) {
    for (const SaveCase& c : kSaveCases) {
        SCOPED_TRACE(c.meaning);
        std::string folder;
        for_each_recovery_crash(
            *this,
            [&] {
                std::filesystem::remove_all(dir.root() / "notes");
                folder = lay_out(c);
            },
            [&] {
                // The drafts that were told are not compared here: depending on k, it is the
                // killed opening or the second one that turns the staged text into a draft.
                EXPECT_EQ(notices(), std::vector<std::string>{});
                EXPECT_TRUE(gone_or_empty(dir.root() / folder));
                EXPECT_EQ(disk("notes/note.md"), c.target_after);
                // Asks just that each text is kept somewhere, not under which name. Where two of
                // the three are equal, as in "published in an earlier attempt", one copy satisfies
                // both.
                for (const Text& t : {c.staged, c.old, c.target}) {
                    if (t) {
                        EXPECT_TRUE(kept(*t)) << *t;
                    }
                }
            });
    }
}

TEST_F(SaveRecovery, AStagedTextThatCannotBeADraftBecomesASnapshot) {
    put("note.md", kOld);
    std::string folder = stage("note.md", Kind::Save);
    put(folder + "/new", kNew);
    {
        // The block ends the refusal right after the opening, so the checks below run with the
        // real calls again.
        Refuse drafts({"(unsaved draft)"});
        open();
    }
    EXPECT_EQ(notices(), std::vector<std::string>{});
    EXPECT_FALSE(there(folder));
    EXPECT_FALSE(there("note (unsaved draft).md"));
    EXPECT_EQ(disk("note.md"), kOld);
    // The snapshot takes the place of the draft, which is why the folder could be removed without
    // losing the text. There must be exactly one.
    EXPECT_EQ(snapshot_texts(), std::vector<std::string>{kNew});
}

TEST_F(SaveRecovery, AStagedTextThatCanBeKeptNowhereStaysInItsFolder) {
    put("note.md", kOld);
    std::string folder = stage("note.md", Kind::Save);
    put(folder + "/new", kNew);
    {
        // Shuts both ways out at once: the first needle stops the draft beside the note, the
        // second stops the snapshot that the test above falls back on.
        Refuse everywhere({"(unsaved draft)", home.settings().bytes()});
        open();
    }
    EXPECT_EQ(notices(), std::vector<std::string>{left_notice(".note.md.saving")});
    EXPECT_EQ(disk(folder + "/new"), kNew);
    // The owner record has to stay with the text, since a folder without it could not be
    // recognised as a stage by the next opening in the usual way.
    EXPECT_TRUE(there(folder + "/owner"));
    EXPECT_EQ(disk("note.md"), kOld);
}

// The target already holds the new text and nothing is staged, so the old file is all that is left
// to deal with. If it cannot get its other name, it must stay where it is and not be removed with
// the folder.
TEST_F(SaveRecovery, AnOldFileThatCannotBeMovedAwayKeepsTheFolder) {
    put("note.md", kNew);
    std::string folder = stage("note.md", Kind::Save);
    put(folder + "/old", kOld);
    {
        Refuse versions({"(other version)"});
        open();
    }
    EXPECT_EQ(notices(), std::vector<std::string>{left_notice(".note.md.saving")});
    EXPECT_EQ(disk(folder + "/old"), kOld);
    EXPECT_EQ(disk("note.md"), kNew);
}

TEST_F(SaveRecovery, TheNoticeIsGerman) {
    put("a.md", kOld);
    put("b/c.md", kOld);
    // Two folders, one of them in a subfolder, so that the notice has to join two names and give
    // each with its path in the vault.
    for (std::string_view target : {"a.md", "b/c.md"}) {
        std::string folder = stage(target, Kind::Save);
        put(folder + "/new", kNew);
    }
    // The language is set before the opening and put back before the notices are read, so the
    // German text must have been made during the opening.
    ostrel_core::i18n::set_lang(1);
    {
        Refuse everywhere({"(unsaved draft)", home.settings().bytes()});
        open();
    }
    // Put back before the first ASSERT, since a failure there returns at once and would leave the
    // other language set for the tests that follow.
    ostrel_core::i18n::set_lang(0);
    auto n = notices();
    // Must come before n[0] is used, and shows that both folders share one notice.
    ASSERT_EQ(n.size(), 1u);
    // The order in which the opening comes upon the two folders is not fixed, so both orders are
    // accepted.
    EXPECT_TRUE(
        n[0] ==
            "Ein unterbrochenes Speichern wurde in „.a.md.saving“, „b/.c.md.saving“ so belassen, wie es "
            "ist." ||
        n[0] ==
            "Ein unterbrochenes Speichern wurde in „b/.c.md.saving“, „.a.md.saving“ so belassen, wie es ist.")
        << n[0];
}

// --- merges ---

const std::string kSource = "---\ntags: x\n---\nthe source's body\n";
const std::string kBase = "the target's text\n";
// The base, an empty line, then the source's body without its front matter. The tests compare the
// target with this text to tell a merge that was published from one that was not.
const std::string kResult = "the target's text\n\nthe source's body\n";
// Holds a link to each note, so a finished merge shows as "[[dst]] and [[dst]]": the first link is
// rewritten and the second is left as it was.
const std::string kRef = "see [[src]] and [[dst]]\n";

// Says where the source is found. The hard link in the stage is what ties a file in the trash to
// this merge; in the one state without it, with the target not merged, the opening is expected to
// leave the folder alone.
enum class Source : std::uint8_t {
    Trashed,        // in the trash; the stage holds a hard link of it
    AtPlace,        // still at its place (the journal was written, the trash move not yet made)
    AtPlaceLinked,  // back at its place, and the trash holds the same file
    Gone,           // in the trash, and the stage holds no link of it
};

struct MergeCase {
    // Two flags give three outcomes: finished, left, or with both false undone, which means that
    // the source is back at its place and the links are unchanged.
    const char* meaning;
    Text target;
    Text old;
    Source source;
    // What the opening leaves.
    bool finished;  // the links to the source now point at the target
    bool left;      // the folder is left as it is and reported
    Text target_after;
    Text other;  // "dst (other version).md"
};

// The target decides: if it holds the result, the merge is finished, otherwise it is undone. An
// old file equal to the stage's base is dropped or goes back to a missing target, and one with
// another text becomes the other version. So kElse at the target with kBase as old leaves kElse
// and no other version, while kElse with kResult as old keeps kResult as the other version.
const MergeCase kMergeCases[] = {
    {"merged text in place", kResult, nullopt, Source::Trashed, true, false, kResult, nullopt},
    {"merged text in place, old file equal to the base", kResult, kBase, Source::Trashed, true, false,
     kResult, nullopt},
    {"merged text in place, old file unknown", kResult, kElse, Source::Trashed, true, false, kResult, kElse},
    {"target untouched, source in the trash", kBase, nullopt, Source::Trashed, false, false, kBase, nullopt},
    {"target moved aside", nullopt, kBase, Source::Trashed, false, false, kBase, nullopt},
    {"target changed by another program", kElse, kBase, Source::Trashed, false, false, kElse, nullopt},
    {"target made again, old file unknown", kElse, kResult, Source::Trashed, false, false, kElse, kResult},
    {"source not yet moved", kBase, nullopt, Source::AtPlace, false, false, kBase, nullopt},
    {"source back, trash holds the same file", kBase, nullopt, Source::AtPlaceLinked, false, false, kBase,
     nullopt},
    {"source neither at its place nor in the stage", kBase, nullopt, Source::Gone, false, true, kBase,
     nullopt},
};

class MergeRecovery : public RecoverTest {
  protected:
    // The loops below also call this by hand after they have emptied the vault folder, so it must
    // work more than once within a test.
    void SetUp() override {
        put("dst.md", kBase);
        put("src.md", kSource);
        put("ref.md", kRef);
    }
    // The merge stage of "src.md" into "dst.md" with its journal, source in the trash per `where`.
    std::string lay_out(Text target, Text old, Source where, bool with_journal = true) {
        // The trash has to exist before the source is moved into it or linked there.
        std::filesystem::create_directories(at(".trash").bytes());
        std::string folder = stage("dst.md", Kind::Merge);
        put(folder + "/base", kBase);
        put(folder + "/result", kResult);
        switch (where) {
            // Trashed and Gone move the source alike and differ just in the link: for Gone the
            // trash holds a file that nothing in the stage identifies.
            case Source::Trashed:
            case Source::Gone:
                std::filesystem::rename(at("src.md").bytes(), at(".trash/src.md").bytes());
                // A link and not a copy, so that the file in the trash and the stage's "source"
                // are the same file and can be recognised as such.
                if (where == Source::Trashed) hard_link(at(".trash/src.md"), at(folder + "/source"));
                break;
            case Source::AtPlace:
                hard_link(at("src.md"), at(folder + "/source"));
                break;
            case Source::AtPlaceLinked:
                // Leaves one file with three names: at its place, in the stage and in the trash.
                // An undo then has to take the trash name away without losing the note.
                hard_link(at("src.md"), at(folder + "/source"));
                hard_link(at("src.md"), at(".trash/src.md"));
                break;
        }
        if (with_journal) put(folder + "/journal", journal("src.md", "dst.md", ".trash/src.md"));
        // SetUp has written kBase here. It is removed first, so that a case without a target
        // really has none.
        std::filesystem::remove(at("dst.md").bytes());
        if (target) put("dst.md", *target);
        // Publishing moves the merged text out of "new", so "new" is laid out just where the
        // target does not hold the result yet. With kBase at the target "new" holds kResult, with
        // kResult there it is absent. The first half of the condition keeps an empty optional from
        // being read.
        if (!target || *target != kResult) put(folder + "/new", kResult);
        if (old) put(folder + "/old", *old);
        return folder;
    }
};

TEST_F(MergeRecovery, EveryStateIsFinishedUndoneOrLeft) {
    for (const MergeCase& c : kMergeCases) {
        SCOPED_TRACE(c.meaning);
        // The whole vault folder goes, and not a part of it, because a case can change the source,
        // the trash and the linking note as well as the target.
        std::filesystem::remove_all(dir.root());
        std::filesystem::create_directories(dir.root());
        SetUp();
        std::string folder = lay_out(c.target, c.old, c.source);
        Vault& vault = open();

        EXPECT_EQ(disk("dst.md"), c.target_after);
        EXPECT_EQ(disk("dst (other version).md"), c.other);
        // A folder that is left must keep its journal and the source in the trash, as these are
        // what a later decision can rest on. The checks after this block expect the folder gone,
        // so the case ends here.
        if (c.left) {
            EXPECT_EQ(notices(), std::vector<std::string>{left_notice(".dst.md.saving")});
            EXPECT_EQ(disk(folder + "/journal"), journal("src.md", "dst.md", ".trash/src.md"));
            EXPECT_EQ(disk(".trash/src.md"), kSource);
            continue;
        }
        EXPECT_EQ(notices(), std::vector<std::string>{});
        EXPECT_FALSE(there(folder));
        if (c.finished) {
            EXPECT_EQ(disk("ref.md"), "see [[dst]] and [[dst]]\n");
            EXPECT_EQ(vault.note(Path("ref.md"))->text(), "see [[dst]] and [[dst]]\n");
            EXPECT_FALSE(there("src.md"));
            EXPECT_EQ(disk(".trash/src.md"), kSource);
            EXPECT_EQ(vault.note(Path("src.md")), nullptr);
            // The rewritten links must be saved by the time the opening ends. An entry here would
            // mean an edit still waiting to reach the disk.
            EXPECT_TRUE(vault.pending.empty());
        } else {
            EXPECT_EQ(disk("ref.md"), kRef);
            EXPECT_EQ(disk("src.md"), kSource);
            // Also holds where source and trash were the same file from the start: the name in the
            // trash goes and the note stays.
            EXPECT_FALSE(there(".trash/src.md"));
            ASSERT_NE(vault.note(Path("src.md")), nullptr);
        }
    }
}

TEST_F(MergeRecovery, AnOpeningKilledWhileRecoveringLosesNoText) {
    for (const MergeCase& c : kMergeCases) {
        // A folder that is left stays on purpose, while the checks below expect it gone or empty.
        if (c.left) continue;
        SCOPED_TRACE(c.meaning);
        std::string folder;
        for_each_recovery_crash(
            *this,
            [&] {
                std::filesystem::remove_all(dir.root());
                std::filesystem::create_directories(dir.root());
                SetUp();
                folder = lay_out(c.target, c.old, c.source);
            },
            [&] {
                EXPECT_EQ(notices(), std::vector<std::string>{});
                EXPECT_TRUE(gone_or_empty(dir.root() / folder));
                // Stricter than the same test for saves: target, other version, links and source
                // must end at the same places as after an opening that was not killed.
                EXPECT_EQ(disk("dst.md"), c.target_after);
                EXPECT_EQ(disk("dst (other version).md"), c.other);
                EXPECT_TRUE(kept(kSource));
                EXPECT_EQ(disk("ref.md"), c.finished ? "see [[dst]] and [[dst]]\n" : kRef);
                EXPECT_EQ(disk(c.finished ? ".trash/src.md" : "src.md"), kSource);
            });
    }
}

// Without a journal nothing says which note was the source, so there is no merge to finish. The
// source was still at its place, so nothing has to be brought back either.
TEST_F(MergeRecovery, AMergeWithoutJournalLeavesSourceAndTargetAsTheyWere) {
    put(".trash/other.md", "x");
    std::string folder = lay_out(kBase, nullopt, Source::AtPlace, false);
    open();
    EXPECT_EQ(notices(), std::vector<std::string>{});
    EXPECT_FALSE(there(folder));
    EXPECT_EQ(disk("dst.md"), kBase);
    EXPECT_EQ(disk("src.md"), kSource);
    EXPECT_EQ(disk("ref.md"), kRef);
}

TEST_F(MergeRecovery, AnOldFileThatStaysKeepsTheFolder) {
    std::string folder = lay_out(kResult, kElse, Source::Trashed);
    {
        // The old file holds a text that is not the base, so it may not be dropped, and the one
        // name it could be moved to is refused.
        Refuse versions({"(other version)"});
        open();
    }
    EXPECT_EQ(notices(), std::vector<std::string>{left_notice(".dst.md.saving")});
    EXPECT_EQ(disk(folder + "/old"), kElse);
    EXPECT_EQ(disk(folder + "/journal"), journal("src.md", "dst.md", ".trash/src.md"));
    // The links are not rewritten although the merged text is in place: the finishing stops as a
    // whole and the journal is kept.
    EXPECT_EQ(disk("ref.md"), kRef);
}

TEST_F(MergeRecovery, ALinkRewriteThatCannotBeSavedWaitsForTheNextOpening) {
    std::string folder = lay_out(kResult, nullopt, Source::Trashed);
    {
        // Names the stage folder that saving "ref.md" has to create, so that save fails while the
        // rest of the opening goes on.
        Refuse saving_ref({".ref.md.saving"});
        Vault& vault = open();
        // The rewritten text is in the vault but not on disk, so the note must still count as
        // waiting to be saved.
        EXPECT_TRUE(vault.pending.contains(Path("ref.md")));
    }
    // Not reported: the journal waits for the next opening, which finishes the rewriting.
    for (const std::string& n : notices()) EXPECT_EQ(n.find("interrupted"), std::string::npos) << n;
    // If the journal were removed now, nothing would tell the next opening that "ref.md" still
    // links to the old name.
    EXPECT_EQ(disk(folder + "/journal"), journal("src.md", "dst.md", ".trash/src.md"));
    EXPECT_EQ(disk("ref.md"), kRef);

    // Nothing is refused this time. This opening finds the merged text in place, rewrites the link
    // again and can then remove the folder.
    open();
    EXPECT_EQ(notices(), std::vector<std::string>{});
    EXPECT_FALSE(there(folder));
    EXPECT_EQ(disk("ref.md"), "see [[dst]] and [[dst]]\n");
    EXPECT_EQ(disk(".trash/src.md"), kSource);
}

TEST_F(MergeRecovery, AMergedTextLeftBothInPlaceAndStagedIsFinished) {
    // A file system without exclusive renames moves by linking first: a crash there can leave the merged
    // text at the target and still in "new".
    std::string folder = lay_out(kResult, nullopt, Source::Trashed);
    // lay_out() leaves "new" out when the target already holds the result, so the second copy is
    // written by hand.
    put(folder + "/new", kResult);
    open();
    EXPECT_EQ(notices(), std::vector<std::string>{});
    EXPECT_FALSE(there(folder));
    EXPECT_EQ(disk("dst.md"), kResult);
    EXPECT_EQ(disk("ref.md"), "see [[dst]] and [[dst]]\n");
}

TEST_F(MergeRecovery, ASourceMadeAgainIsNotRewrittenAway) {
    std::string folder = lay_out(kResult, nullopt, Source::Trashed);
    // The name "src" belongs to a note again, so "[[src]]" now has a target of its own. Turning it
    // into "[[dst]]" would take a valid link away from the new note.
    put("src.md", "a new note of that name\n");
    open();
    EXPECT_EQ(notices(), std::vector<std::string>{});
    EXPECT_FALSE(there(folder));
    EXPECT_EQ(disk("ref.md"), kRef);
    EXPECT_EQ(disk("src.md"), "a new note of that name\n");
    // The merged source stays in the trash, and the new note of the same name is not replaced by
    // it.
    EXPECT_EQ(disk(".trash/src.md"), kSource);
}

TEST_F(MergeRecovery, ATargetReachedThroughALinkIsNamedByItsVaultPath) {
    // "dst.md" is a link to "real/actual.md": the stage lies beside the real file, "logical" names the link.
    put("real/actual.md", kResult);
    // The plain file from SetUp has to go first, as a link cannot be made over an existing name.
    std::filesystem::remove(at("dst.md").bytes());
    std::filesystem::create_symlink("real/actual.md", at("dst.md").bytes());
    std::filesystem::create_directories(at(".trash").bytes());
    std::filesystem::rename(at("src.md").bytes(), at(".trash/src.md").bytes());
    std::string folder = stage("real/actual.md", Kind::Merge);
    // The journal names "dst.md" too, so the rewritten link has to read "[[dst]]" and not
    // "[[actual]]".
    put(folder + "/logical", "dst.md");
    put(folder + "/base", kBase);
    put(folder + "/result", kResult);
    hard_link(at(".trash/src.md"), at(folder + "/source"));
    put(folder + "/journal", journal("src.md", "dst.md", ".trash/src.md"));
    open();
    EXPECT_EQ(notices(), std::vector<std::string>{});
    EXPECT_FALSE(there(folder));
    EXPECT_EQ(disk("ref.md"), "see [[dst]] and [[dst]]\n");
    EXPECT_EQ(disk("real/actual.md"), kResult);
}

// --- folders of other instances ---

TEST_F(SaveRecovery, AFolderAnotherInstanceHoldsIsNeitherTouchedNorReported) {
    put("note.md", kOld);
    std::string folder = stage("note.md", Kind::Save);
    put(folder + "/new", kNew);
    put(folder + "/old", kElse);
    // A second open file description holds the lock, as another process would.
    int fd = ::open(at(folder + "/owner").bytes().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A lock of flock belongs to the open file description, so it also stands against an opening
    // in this same process. LOCK_NB makes the test fail at once if the lock is already held, where
    // it would otherwise hang.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // Taken after the lock, so that the comparison below shows what the opening alone did to the
    // folder.
    auto before = listing();
    open();
    ::close(fd);
    EXPECT_EQ(notices(), std::vector<std::string>{});
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(disk(folder + "/new"), kNew);
    EXPECT_EQ(disk(folder + "/old"), kElse);

    // Once the other instance is gone, the next opening takes the folder over.
    open();
    // The target holds kOld, so the staged kNew becomes the draft and the unrelated kElse becomes
    // the other version.
    EXPECT_FALSE(there(folder));
    EXPECT_EQ(disk("note (unsaved draft).md"), kNew);
    EXPECT_EQ(disk("note (other version).md"), kElse);
}

TEST_F(SaveRecovery, TheVaultIsReadAgainOnlyAfterAFolderWasTakenOver) {
    put("note.md", kOld);
    std::string folder = stage("note.md", Kind::Save);
    put(folder + "/new", kNew);
    int fd = ::open(at(folder + "/owner").bytes().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    open();
    ::close(fd);
    // The folder was locked and so passed over. Nothing on disk changed, and a second scan would
    // have been wasted work.
    EXPECT_EQ(v->change_count, 1u);  // the opening's own scan

    open();
    // The count starts anew with each opening: 1 for the scan and 1 for reading again, not 3 with
    // the opening before.
    EXPECT_EQ(v->change_count, 2u);  // and once more after the staged text became a draft
    EXPECT_EQ(disk("note (unsaved draft).md"), kNew);
    // The draft was made after the first scan, so the vault knows it just because it read the
    // folder again.
    ASSERT_NE(v->note(Path("note (unsaved draft).md")), nullptr);
}

// --- hostile folders ---

struct HostileCase {
    const char* what;
    // Lays out a folder beside "note.md" (which holds kOld) and "outside/" (a folder beside the vault that
    // holds "victim.md"); gives the folder's name.
    std::function<std::string(RecoverTest&, const std::string& outside)> lay_out;
    bool reported;  // else passed over in silence
};

// Builds an owner record that is well formed as long as `tail` is empty. The cases then spoil one
// thing at a time, so it is clear what the record is turned down for.
std::string owner_text(std::string_view kind, std::string_view name, std::string_view tail = {}) {
    std::string r = "quondel stage 2\n";
    ostrel_core::stage::put_field(r, kind);
    ostrel_core::stage::put_field(r, name);
    return r + std::string(tail);
}

class HostileRecovery : public RecoverTest {
  protected:
    // A second temporary folder beside the vault. The links of the cases lead into it, and its
    // content must be the same after the opening.
    TempFolder outside;
    void SetUp() override {
        put("note.md", kOld);
        put_file(outside.path("victim.md"), "not the vault's\n");
    }
    // A folder of the given name holding the given files.
    std::string folder_with(std::string name,
                            std::initializer_list<std::pair<std::string, std::string>> files) {
        // Creates missing parents too, so a name such as "sub/.b.md.saving" or a folder inside a
        // stage can be given directly.
        std::filesystem::create_directories(at(name).bytes());
        for (const auto& [file, text] : files) put(name + "/" + file, text);
        return name;
    }
    // Makes the link at a path inside the vault with an absolute target, so it leads out wherever
    // in the vault it is placed.
    void link_to(const std::string& rel, const Path& target) {
        std::filesystem::create_symlink(target.bytes(), at(rel).bytes());
    }
};

TEST_F(HostileRecovery, NothingOutsideTheVaultIsTouchedAndEveryDoubtIsReported) {
    const std::string save = owner_text("save", "note.md");
    const std::string merge = owner_text("merge", "note.md");
    auto record = [](std::string_view s, std::string_view t, std::string_view r) {
        return ostrel_core::stage::merge_record(s, t, r);
    };
    // Two groups follow. Where the folder cannot be recognised as a stage of this vault, because
    // of its place or its owner record, it is passed over in silence. Where the owner record is
    // good but something in the folder is not, the folder is reported. In both groups its content
    // stays as it was.
    std::vector<HostileCase> cases = {
        {"owner with a bad header",
         [&](RecoverTest&, const std::string&) {
             return folder_with(".note.md.saving",
                                {{"owner", "quondel stage 9\n4:save\n7:note.md\n"}, {"new", kNew}});
         },
         false},
        {"owner with a trailing byte",
         [&](RecoverTest&, const std::string&) {
             return folder_with(".note.md.saving",
                                {{"owner", owner_text("save", "note.md", "x")}, {"new", kNew}});
         },
         false},
        {"owner naming ..",
         [&](RecoverTest&, const std::string&) {
             // The folder name is a dot, the recorded name ".." and ".saving", so name and record
             // agree and the refusal has to come from the name ".." itself.
             return folder_with("....saving", {{"owner", owner_text("save", "..")}, {"new", kNew}});
         },
         false},
        {"folder name that does not match its record",
         [&](RecoverTest&, const std::string&) {
             // The record is valid and so is the folder name, but one speaks of "note.md" and the
             // other of "other.md".
             return folder_with(".other.md.saving", {{"owner", save}, {"new", kNew}});
         },
         false},
        {"owner longer than any record",
         [&](RecoverTest&, const std::string&) {
             return folder_with(
                 ".note.md.saving",
                 {{"owner", owner_text("save", "note.md", std::string(5000, '\n'))}, {"new", kNew}});
         },
         false},
        {"stage folder that is a link out of the vault",
         [&](RecoverTest&, const std::string& out) {
             // Outside lies a complete save stage. Just the link in the vault makes it look like a
             // stage beside "note.md".
             std::filesystem::create_directories(out + "/stage");
             put_file(Path(out + "/stage/owner"), save);
             put_file(Path(out + "/stage/new"), kNew);
             link_to(".note.md.saving", Path(out + "/stage"));
             return std::string(".note.md.saving");
         },
         false},
        // Reached through a folder link that leads out: another place's stage (another vault's, say), not
        // this vault's to finish, read or report.
        {"stage folder in a folder that is a link out of the vault",
         [&](RecoverTest&, const std::string& out) {
             std::filesystem::create_directories(out + "/dir/.note.md.saving");
             put_file(Path(out + "/dir/note.md"), kOld);
             put_file(Path(out + "/dir/.note.md.saving/owner"), save);
             put_file(Path(out + "/dir/.note.md.saving/new"), "OUTSIDE\n");
             link_to("away", Path(out + "/dir"));
             return std::string("away/.note.md.saving");
         },
         false},
        {"owner that is a link",
         [&](RecoverTest&, const std::string& out) {
             put_file(Path(out + "/owner"), save);
             folder_with(".note.md.saving", {{"new", kNew}});
             link_to(".note.md.saving/owner", Path(out + "/owner"));
             return std::string(".note.md.saving");
         },
         false},
        {"journal with a bad header",
         [&](RecoverTest&, const std::string&) {
             return folder_with(
                 ".note.md.saving",
                 {{"owner", merge},
                  {"journal", "quondel merge 2\n" + record("a.md", "note.md", ".trash/a.md").substr(16)},
                  {"result", kNew},
                  {"new", kNew}});
         },
         true},
        {"journal with trailing bytes",
         [&](RecoverTest&, const std::string&) {
             return folder_with(".note.md.saving",
                                {{"owner", merge},
                                 {"journal", record("a.md", "note.md", ".trash/a.md") + "\n"},
                                 {"result", kNew},
                                 {"new", kNew}});
         },
         true},
        {"journal climbing out with ..",
         [&](RecoverTest&, const std::string&) {
             // The recorded source path leaves the vault by its spelling alone, without any link
             // on the disk.
             return folder_with(".note.md.saving",
                                {{"owner", merge},
                                 {"journal", record("../victim.md", "note.md", ".trash/victim.md")},
                                 {"result", kNew},
                                 {"source", kNew}});
         },
         true},
        {"journal whose source lies behind a link out of the vault",
         [&](RecoverTest&, const std::string& out) {
             // The path in the journal has no ".." and looks ordinary. It leads out just because
             // "away" is a link, so checking the spelling is not enough.
             link_to("away", Path(out));
             return folder_with(".note.md.saving",
                                {{"owner", merge},
                                 {"journal", record("away/victim.md", "note.md", ".trash/victim.md")},
                                 {"result", kNew},
                                 {"source", kNew},
                                 {"new", kNew}});
         },
         true},
        {"trash that is a link out of the vault",
         [&](RecoverTest&, const std::string& out) {
             // With this link ".trash/victim.md" is an existing file outside. An undo that trusted
             // the path would move it into the vault as "victim.md".
             link_to(".trash", Path(out));
             return folder_with(".note.md.saving",
                                {{"owner", merge},
                                 {"journal", record("victim.md", "note.md", ".trash/victim.md")},
                                 {"result", kNew},
                                 {"new", kNew}});
         },
         true},
        {"journal for another target",
         [&](RecoverTest&, const std::string&) {
             // The journal is well formed but merges into "b.md", while the owner record and the
             // folder name say "note.md".
             return folder_with(
                 ".note.md.saving",
                 {{"owner", merge}, {"journal", record("a.md", "b.md", ".trash/a.md")}, {"result", kNew}});
         },
         true},
        {"journal in a save stage",
         [&](RecoverTest&, const std::string&) {
             return folder_with(".note.md.saving", {{"owner", save},
                                                    {"journal", record("a.md", "note.md", ".trash/a.md")},
                                                    {"result", kNew},
                                                    {"new", kNew}});
         },
         true},
        {"journal larger than any record",
         [&](RecoverTest&, const std::string&) {
             // The name goes into the record twice, as source and in the trash, so the journal is
             // more than 200000 characters long.
             std::string big(100000, 'a');
             return folder_with(".note.md.saving",
                                {{"owner", merge},
                                 {"journal", record(big + ".md", "note.md", ".trash/" + big + ".md")},
                                 {"result", kNew}});
         },
         true},
        {"journal without a result",
         [&](RecoverTest&, const std::string&) {
             // Without "result" there is nothing to compare the target with, so the opening cannot
             // tell a finished merge from one to undo.
             return folder_with(
                 ".note.md.saving",
                 {{"owner", merge}, {"journal", record("a.md", "note.md", ".trash/a.md")}, {"new", kNew}});
         },
         true},
        {"logical naming the real file itself",
         [&](RecoverTest&, const std::string&) {
             // "logical" is for a target reached through a link, where the vault path differs from
             // the real file. Here both are the same.
             return folder_with(".note.md.saving", {{"owner", merge},
                                                    {"logical", "note.md"},
                                                    {"journal", record("a.md", "note.md", ".trash/a.md")},
                                                    {"result", kNew}});
         },
         true},
        {"new that is a link out of the vault",
         [&](RecoverTest&, const std::string& out) {
             // The folder has to exist before the link can be made in it. If the link were
             // followed, the text of the file outside would become a draft in the vault.
             folder_with(".note.md.saving", {{"owner", save}});
             link_to(".note.md.saving/new", Path(out + "/victim.md"));
             return std::string(".note.md.saving");
         },
         true},
        {"old that is a link out of the vault",
         [&](RecoverTest&, const std::string& out) {
             // Without the note this is the state in which the old file is put back at the target,
             // so a link that was followed would end up as the note itself.
             std::filesystem::remove(at("note.md").bytes());
             folder_with(".note.md.saving", {{"owner", save}});
             link_to(".note.md.saving/old", Path(out + "/victim.md"));
             return std::string(".note.md.saving");
         },
         true},
        {"source that is a link out of the vault",
         [&](RecoverTest&, const std::string& out) {
             // The target holds the base, so this merge would be undone, and for that the opening
             // has to look at "source", which is the link.
             folder_with(".note.md.saving", {{"owner", merge},
                                             {"journal", record("a.md", "note.md", ".trash/a.md")},
                                             {"result", kNew},
                                             {"base", kOld},
                                             {"new", kNew}});
             link_to(".note.md.saving/source", Path(out + "/victim.md"));
             return std::string(".note.md.saving");
         },
         true},
        {"result that is a link out of the vault",
         [&](RecoverTest&, const std::string& out) {
             // The file outside holds the same text as "note.md". Reading it through the link
             // would make the target look like the merged result and the merge look finished.
             put_file(Path(out + "/result"), kOld);
             folder_with(".note.md.saving", {{"owner", merge},
                                             {"journal", record("a.md", "note.md", ".trash/a.md")},
                                             {"base", kOld},
                                             {"source", "a"}});
             link_to(".note.md.saving/result", Path(out + "/result"));
             return std::string(".note.md.saving");
         },
         true},
        {"new that is a folder",
         [&](RecoverTest&, const std::string&) {
             // Creating "new" as a folder also creates the stage folder around it, so the owner
             // record can be put in afterwards.
             folder_with(".note.md.saving/new", {{"x", kNew}});
             put(".note.md.saving/owner", save);
             return std::string(".note.md.saving");
         },
         true},
    };

    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.root());
        std::filesystem::create_directories(dir.root());
        std::filesystem::remove_all(outside.root());
        std::filesystem::create_directories(outside.root());
        SetUp();
        std::string folder = c.lay_out(*this, outside.root().string());
        // Both listings are taken after the case is laid out and before the opening, so they hold
        // what the case itself put there.
        auto outside_before = entries(outside.root());
        auto inside_before = entries(dir.root() / folder);

        open();
        EXPECT_EQ(entries(outside.root()), outside_before);
        EXPECT_EQ(file_bytes(outside.path("victim.md")), "not the vault's\n");
        // That text is laid out just in the case with the folder link. Finding it among the kept
        // copies would mean that a stage outside had been read.
        EXPECT_FALSE(kept("OUTSIDE\n"));
        EXPECT_EQ(entries(dir.root() / folder), inside_before);
        EXPECT_TRUE(there(folder));
        // The case with the linked "old" removes the note, so its absence is allowed. If a note is
        // there, it must hold the text it had.
        if (there("note.md")) {
            EXPECT_EQ(disk("note.md"), kOld);
        }
        EXPECT_FALSE(there("note (unsaved draft).md"));
        EXPECT_FALSE(there("note (other version).md"));
        if (c.reported) {
            // `folder` is the path as the case gave it, and the notice has to name exactly that
            // one folder.
            EXPECT_EQ(notices(), std::vector<std::string>{left_notice(folder)});
        } else {
            EXPECT_EQ(notices(), std::vector<std::string>{});
        }
    }
}

TEST_F(HostileRecovery, TwoFoldersThatCannotBeJudgedMakeOneNotice) {
    put("sub/b.md", kOld);
    const std::string merge_a = owner_text("merge", "note.md");
    const std::string merge_b = owner_text("merge", "b.md");
    // The owner records are valid and the journals are not, so each of the two folders would be
    // reported if it stood alone.
    folder_with(".note.md.saving", {{"owner", merge_a}, {"journal", "garbage"}, {"result", kNew}});
    folder_with("sub/.b.md.saving", {{"owner", merge_b}, {"journal", "garbage"}, {"result", kNew}});
    open();
    auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    // The argument closes the first name's quotation mark and opens the second's, since
    // left_notice() adds just the outer pair. Either order is accepted, as in the German test.
    EXPECT_TRUE(n[0] == left_notice(".note.md.saving”, “sub/.b.md.saving") ||
                n[0] == left_notice("sub/.b.md.saving”, “.note.md.saving"))
        << n[0];
}

}  // namespace interrupted_test

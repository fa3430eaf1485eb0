/*
 * Checks how a save goes through a stage: a private folder beside the note holds the new text and
 * an owner record, publishing moves the text into place, and dropping the stage removes the
 * folder. The table-driven tests give a row its own temporary folder and hold the stage in an
 * inner block, so its destructor has run before the results and leftovers are checked. Other
 * programs are imitated by callbacks around renames, and lesser file systems by sets of system
 * calls with some ability taken out. The final test fails system calls in turn and judges what
 * each failure leaves on disk.
 */
#include "ostrel_core/stage/stage.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/stage/claim.hpp"
#include "support/fault_loop.hpp"
#include "support/hooked_calls.hpp"
#include "support/temp_folder.hpp"

namespace stage_test {

namespace stage = ostrel_core::stage;
namespace fs = ostrel_core::fs;
using ostrel_core::paths::Path;
using stage::Publish;
using stage::Stage;
using namespace ostrel_test;

// The three texts differ, so the bytes found in a file afterwards tell whose write ended up there.
constexpr std::string_view kOld = "the text on disk\n";
constexpr std::string_view kNew = "the text being saved\n";
constexpr std::string_view kOther = "another program's text\n";

// Accepts the exact old text and nothing else, so a publish using it must clash once another
// program's text is what it finds.
const stage::Check kAcceptOld = [](std::string_view t) { return t == kOld; };

class StageTest : public ::testing::Test {
  protected:
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in declaration order.
    TempFolder dir;
    Path note = dir.path("note.md");
    // The name the first stage for note.md takes. A second stage made while this one exists gets a
    // numbered name instead.
    Path folder = dir.path(".note.md.saving");
};

TEST_F(StageTest, MakeWritesTheOwnerRecordAndTheNewTextIntoAPrivateFolder) {
    put_file(note, kOld);
    // Pins the umask so the mode check does not depend on the caller's environment. With 022, a
    // folder created with 0777 would come out as 0755, so finding 0700 shows that the stage itself
    // asks for a private folder.
    mode_t mask = ::umask(022);
    auto made = Stage::make(note, kNew, false);
    ::umask(mask);
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_EQ(made->folder(), folder);
    EXPECT_EQ(made->target(), note);
    EXPECT_TRUE(made->locked());
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(file_bytes(folder / "owner"), stage::owner_record(stage::Kind::Save, "note.md", kNew));
    EXPECT_EQ(file_bytes(folder / "new"), kNew);
    // Making a stage must not touch the note; only publishing may.
    EXPECT_EQ(file_bytes(note), kOld);

    // The first stage is still alive here, so its folder name is taken and this one falls back to
    // the suffix -1. The flag true changes the recorded kind from Save to Merge.
    auto merge = Stage::make(note, kNew, true);
    ASSERT_TRUE(merge);
    EXPECT_EQ(merge->folder(), dir.path(".note.md.saving-1"));
    EXPECT_EQ(file_bytes(merge->folder() / "owner"),
              stage::owner_record(stage::Kind::Merge, "note.md", kNew));
}

TEST_F(StageTest, DroppingAnUnpublishedStageLeavesNothing) {
    put_file(note, kOld);
    { auto made = Stage::make(note, kNew, false); }
    // The stage was destroyed at the end of the block above without a publish, so its folder,
    // record and new text must all have gone.
    EXPECT_EQ(entries(dir.root()), std::vector<std::string>{"note.md"});
    EXPECT_EQ(file_bytes(note), kOld);
}

TEST_F(StageTest, MakeFailsWithoutLeavingAnythingWhenTheFolderIsMissing) {
    // The parent folder does not exist, so there is nowhere to put the stage. The error has to say
    // so, and the missing parent must not be created on the way.
    auto made = Stage::make(dir.path("missing/note.md"), kNew, false);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind(), fs::ErrorKind::NotFound);
    EXPECT_TRUE(entries(dir.root()).empty());
}

TEST_F(StageTest, LongAndNonUtf8NamesKeepTheirWholeBytesInTheRecord) {
    // The first name is 240 + 3 = 243 bytes, too long to appear whole in the stage folder's name.
    // The second holds the bytes FF and FE, which cannot occur in valid UTF-8.
    const std::string names[] = {std::string(240, 'x') + ".md", "bad\xFF\xFE.md"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 10));
        put_file(dir.path(name), kOld);
        auto made = Stage::make(dir.path(name), kNew, false);
        ASSERT_TRUE(made) << made.error().text();
        std::string folder_name(made->folder().file_name());
        EXPECT_EQ(folder_name, stage::folder_name(name, 0));
        // A leading dot, at most 200 bytes taken from the name, and the 7 bytes of ".saving" give
        // a limit of 208. The 243-byte name therefore has to be shortened.
        EXPECT_LE(folder_name.size(), 1 + 200 + 7u);
        // Since the folder name may be cut, the record is what leads back to the note: reading it
        // must return the name byte for byte, including the bytes that are not UTF-8.
        auto target = stage::stage_record_target(*file_bytes(made->folder() / "owner"), folder_name, 0);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->name, name);
        EXPECT_EQ(made->publish_with(kAcceptOld, true).outcome, Publish::Done);
        EXPECT_EQ(file_bytes(dir.path(name)), kNew);
    }
}

TEST_F(StageTest, PublishOutcomesByTargetAndCheck) {
    enum Target { Text, NotUtf8, Missing, Folder };
    struct Case {
        const char* why;
        Target target;
        // An empty check means that the caller accepts whatever text the target holds.
        stage::Check check;
        // Decides what an absent target means: true reports a clash, false creates the file.
        bool missing_is_clash;
        Publish::Outcome outcome;
        bool replaced;  // the target holds the new text afterwards
    };
    // Accepts any text, so the clash in the row that uses it can only come from the bytes not
    // being UTF-8, not from the check's answer.
    const stage::Check accept_any = [](std::string_view) { return true; };
    // Refuses any text. A missing target is still created with it, which shows that the check is
    // about existing text and is not a veto on creating the file.
    const stage::Check reject = [](std::string_view) { return false; };
    const Case cases[] = {
        {"no check", Text, {}, false, Publish::Done, true},
        {"check accepts", Text, kAcceptOld, true, Publish::Done, true},
        {"check refuses", Text, reject, false, Publish::Clash, false},
        {"not UTF-8 without a check", NotUtf8, {}, false, Publish::Done, true},
        {"not UTF-8 cannot pass a check", NotUtf8, accept_any, false, Publish::Clash, false},
        {"missing target is created", Missing, {}, false, Publish::Done, true},
        {"missing target is created past a check", Missing, reject, false, Publish::Done, true},
        {"missing target is a clash", Missing, {}, true, Publish::Clash, false},
        {"a folder is no regular file", Folder, {}, false, Publish::Failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh folder for each row, so files or stage names from one row cannot affect the
        // next.
        TempFolder d;
        Path target = d.path("note.md");
        // Stays empty for the missing target and for the folder, which is how the code below knows
        // not to write a file for them.
        std::string before;
        switch (c.target) {
            case Text:
                before = kOld;
                break;
            case NotUtf8:
                // The byte E9 starts a three-byte sequence in UTF-8, but a newline follows it, so
                // the text is invalid.
                before = "caf\xE9\n";
                break;
            case Missing:
                break;
            case Folder:
                std::filesystem::create_directory(target.fs());
                break;
        }
        if (!before.empty()) put_file(target, before);
        // Declared outside the block so the outcome outlives the stage, whose clean-up must be
        // over before the folder is listed.
        Publish got;
        {
            auto made = Stage::make(target, kNew, false);
            ASSERT_TRUE(made);
            got = made->publish_with(c.check, c.missing_is_clash);
            // Has to be looked at while the stage is alive, because dropping it deletes the new
            // text. Until then the caller can still reach the text despite the clash.
            if (c.target == Missing && c.missing_is_clash) {
                EXPECT_EQ(file_bytes(made->folder() / "new"), kNew) << "the text waits in the stage";
            }
        }
        EXPECT_EQ(got.outcome, c.outcome) << got.message;
        // No row has another program changing the previous file during the publish, so there is
        // never a version to report as kept.
        EXPECT_FALSE(got.kept);
        // A replaced target holds the new text, a refused missing one is still absent, and a
        // refused file has its earlier bytes. The folder has no bytes to compare, so its message
        // is checked instead.
        if (c.replaced) {
            EXPECT_EQ(file_bytes(target), kNew);
        } else if (c.target == Missing) {
            EXPECT_FALSE(exists_entry(target));
        } else if (c.target != Folder) {
            EXPECT_EQ(file_bytes(target), before);
        }
        if (c.target == Folder) {
            EXPECT_EQ(got.message, "it is not a regular file");
        }
        // Whatever happened, the stage is gone once dropped.
        std::vector<std::string> left = entries(d.root());
        // The listing is empty only when the target was missing and was not created. In the other
        // rows note.md remains, be it a file or the folder of that name.
        bool absent = c.target == Missing && !c.replaced;
        EXPECT_EQ(left, absent ? std::vector<std::string>{} : std::vector<std::string>{"note.md"});
    }
}

TEST_F(StageTest, PublishKeepsThePermissionsOfTheReplacedFile) {
    // Mode 0600 is narrower than the 0644 that new files commonly get, so a replacement that
    // ignored the old file's mode would be likely to show.
    put_file(note, kOld, 0600);
    auto made = Stage::make(note, kNew, false);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->publish_with(kAcceptOld, false).outcome, Publish::Done);
    EXPECT_EQ(mode_of(note), 0600u);
}

TEST_F(StageTest, ASymbolicLinkIsFollowedAndStaysALink) {
    std::filesystem::create_directory(dir.root() / "real");
    Path real = dir.path("real/note.md");
    put_file(real, kOld);
    std::filesystem::create_symlink(real.fs(), note.fs());
    {
        auto made = Stage::make(note, kNew, false);
        ASSERT_TRUE(made);
        // Compared in canonical form because the stage resolves the link, and the path of the
        // temporary folder may itself run through links.
        EXPECT_EQ(made->target(), Path(std::filesystem::canonical(real.fs()).native()));
        EXPECT_EQ(made->publish_with(kAcceptOld, true).outcome, Publish::Done);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(note.fs()));
    EXPECT_EQ(file_bytes(real), kNew);
    // The listing goes into subfolders, so it also shows that no stage folder was left beside the
    // real file, where the link leads.
    EXPECT_EQ(entries(dir.root()), (std::vector<std::string>{"note.md", "real", "real/note.md"}));
}

// Another program acts right before one of the publishing renames (on a file system that cannot swap
// two names, where publishing moves the target aside first).
struct Interference {
    const char* why;
    std::string_view rename_to;  // the rename before which it acts: "old" (step 2) or "note.md" (step 6)
    // Change and Create both write the other text at the target; they differ in whether the note
    // is still there or already aside at that moment. ChangeOld writes to the file that was moved
    // aside.
    enum { Change, Delete, Create, ChangeOld, CreateAndChangeOld } act;
    bool missing_is_clash;
    Publish::Outcome outcome;
    std::optional<std::string_view> target;  // what the target holds afterwards
    bool kept;                               // the previous file is kept in the stage folder
};

TEST_F(StageTest, AnotherWriterBetweenPublishStepsWins) {
    // The two delete rows differ only in missing_is_clash and both clash: that setting is about a
    // target missing from the start, not one that vanishes during the publish. In the last two
    // rows the file set aside no longer holds the text that was checked, so it is kept whether or
    // not the new text got in.
    const Interference cases[] = {
        {"target changed before it is moved aside", "old", Interference::Change, false, Publish::Clash,
         kOther, false},
        {"target deleted before it is moved aside", "old", Interference::Delete, true, Publish::Clash,
         std::nullopt, false},
        {"target deleted, a clash for this save too", "old", Interference::Delete, false, Publish::Clash,
         std::nullopt, false},
        {"target created before the new text moves in", "note.md", Interference::Create, true, Publish::Clash,
         kOther, false},
        {"the old file changed while aside", "note.md", Interference::ChangeOld, true, Publish::Done, kNew,
         true},
        {"both", "note.md", Interference::CreateAndChangeOld, true, Publish::Clash, kOther, true},
    };
    for (const Interference& c : cases) {
        SCOPED_TRACE(c.why);
        TempFolder d;
        Path target = d.path("note.md");
        Path old = d.path(".note.md.saving/old");
        put_file(target, kOld);
        Publish got;
        {
            auto made = Stage::make(target, kNew, false);
            ASSERT_TRUE(made);
            bool acted = false;
            HookedCalls hook(
                [&](std::string_view, std::string_view to) {
                    // The hook sees each rename of the publish, so it waits for the one whose
                    // destination has the wanted name and then acts just once. Later renames to
                    // the same name, such as one putting a file back, go undisturbed.
                    if (acted || Path(to).file_name() != c.rename_to) return;
                    acted = true;
                    switch (c.act) {
                        case Interference::Change:
                            // The file then moved aside holds the other text, which kAcceptOld
                            // refuses. The row expects that text at the target in the end and no
                            // stage folder left.
                            put_file(target, kOther);
                            break;
                        case Interference::Delete:
                            ::unlink(target.bytes().c_str());
                            break;
                        case Interference::Create:
                            put_file(target, kOther);
                            break;
                        case Interference::ChangeOld:
                            put_file(old, kOther);
                            break;
                        case Interference::CreateAndChangeOld:
                            put_file(target, kOther);
                            put_file(old, kOther);
                            break;
                    }
                },
                without_exchange(), false);
            got = made->publish_with(kAcceptOld, c.missing_is_clash);
            // Without this, a row could pass although the awaited rename never came and nothing
            // interfered.
            ASSERT_TRUE(acted);
        }
        EXPECT_EQ(got.outcome, c.outcome) << got.message;
        if (c.target) {
            EXPECT_EQ(file_bytes(target), *c.target);
        } else {
            EXPECT_FALSE(exists_entry(target));
        }
        if (c.kept) {
            EXPECT_EQ(got.kept, old);
            EXPECT_EQ(file_bytes(old), kOther);
            // The folder stays for the recovery, with its record.
            EXPECT_TRUE(exists_entry(d.path(".note.md.saving/owner")));
            // The new text has left the folder in both kept rows: in one it became the note, in
            // the other it was discarded after the clash.
            EXPECT_FALSE(exists_entry(d.path(".note.md.saving/new")));
            // Whatever later clears up must still be able to recognise the folder as a stage, even
            // though the Stage object is gone.
            EXPECT_TRUE(stage::is_ours(d.path(".note.md.saving")));
        } else {
            EXPECT_FALSE(got.kept);
            EXPECT_FALSE(exists_entry(d.path(".note.md.saving")));
        }
    }
}

// Where names can be swapped, publishing is one exchange: the target is never absent, and another
// program's file put in the target's place just before the swap goes back there.
TEST_F(StageTest, PublishingBySwapNeverLeavesTheTargetAbsent) {
    struct Case {
        const char* why;
        enum { Nothing, Replace, Delete, ChangeOld } act;
        Publish::Outcome outcome;
        std::optional<std::string_view> target;
        bool kept;  // the previous file is kept in the stage folder
    };
    // A swap needs both names to exist, so a target deleted just before it gives a clash, and the
    // note stays deleted rather than being created anew.
    const Case cases[] = {
        {"alone", Case::Nothing, Publish::Done, kNew, false},
        {"the target replaced before the swap", Case::Replace, Publish::Clash, kOther, false},
        {"the target deleted before the swap", Case::Delete, Publish::Clash, std::nullopt, false},
        {"the previous file changed before the swap", Case::ChangeOld, Publish::Done, kNew, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempFolder d;
        Path target = d.path("note.md");
        Path old = d.path(".note.md.saving/old");
        put_file(target, kOld);
        Publish got;
        bool absent = false;
        {
            auto made = Stage::make(target, kNew, false);
            ASSERT_TRUE(made);
            bool acted = false;
            HookedCalls hook([&](std::string_view, std::string_view) {
                // Sampled before each rename, ahead of the guard below, so a gap opened by an
                // earlier rename is noticed by the next one.
                absent = absent || !exists_entry(target);
                // std::exchange returns the earlier value: false on the first rename, which lets
                // the act run, and true from then on.
                if (std::exchange(acted, true)) return;
                if (c.act == Case::Replace) {
                    // Written under another name and renamed over the note, so the target becomes
                    // a different file in one step instead of the old file with new contents.
                    put_file(d.path("other.md"), kOther);
                    ::rename(d.path("other.md").bytes().c_str(), target.bytes().c_str());
                } else if (c.act == Case::Delete) {
                    ::unlink(target.bytes().c_str());
                } else if (c.act == Case::ChangeOld) {
                    // In place, as through a handle opened before.
                    std::FILE* f = std::fopen(old.bytes().c_str(), "w");
                    std::fputs(std::string(kOther).c_str(), f);
                    std::fclose(f);
                }
            });
            got = made->publish_with(kAcceptOld, false);
        }
        EXPECT_EQ(got.outcome, c.outcome) << got.message;
        // Asserted only for the row without interference, since in the delete row the test itself
        // makes the target absent.
        EXPECT_FALSE(absent && c.act == Case::Nothing) << "the target was absent";
        // Both sides are optional, so one comparison covers the row that expects no file as well
        // as those that expect a text.
        EXPECT_EQ(file_bytes(target), c.target);
        if (c.kept) {
            EXPECT_EQ(got.kept, old);
            EXPECT_EQ(file_bytes(old), kOther);
        } else {
            EXPECT_FALSE(got.kept);
            EXPECT_FALSE(exists_entry(d.path(".note.md.saving")));
        }
    }
}

// A missing target is created, but never over a file another program created in the meantime, whatever
// the file system can do.
TEST_F(StageTest, CreatingAMissingTargetNeverReplacesAFileMadeMeanwhile) {
    struct Case {
        const char* file_system;
        Calls calls;
    };
    // Each set of calls takes away a different means of putting a file in place, so the publish
    // has to go another way. The outcome must be the same for all four.
    const Case cases[] = {
        {"exchange", fs::real_calls()},
        {"no exchange", without_exchange()},
        {"no exclusive renames", without_exclusive_rename()},
        {"no hard links", without_links()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_system);
        TempFolder d;
        Path target = d.path("note.md");
        Publish got;
        {
            auto made = Stage::make(target, kNew, false);
            ASSERT_TRUE(made);
            bool acted = false;
            HookedCalls hook(
                [&](std::string_view, std::string_view to) {
                    // The path is compared first, so a rename to some other name does not use up
                    // the single act. The other program's file appears right before the name is to
                    // be taken.
                    if (Path(to) == target && !std::exchange(acted, true)) put_file(target, kOther);
                },
                c.calls);
            // With no check and a missing target allowed, this publish would normally create the
            // note. The clash can therefore come only from the file that has just appeared.
            got = made->publish_with({}, false);
            EXPECT_TRUE(acted);
        }
        EXPECT_EQ(got.outcome, Publish::Clash) << got.message;
        EXPECT_EQ(file_bytes(target), kOther);
        EXPECT_EQ(entries(d.root()), std::vector<std::string>{"note.md"});
    }
}

// Another program removes the note's folder the moment the new text is in place (`rm -rf` of the folder
// while the save tidies up): the save is done, and keeps no version, since the previous file went with
// the folder and nobody can be told where it is.
TEST_F(StageTest, AFolderRemovedRightAfterThePublishLeavesNoVersionToKeep) {
    struct Case {
        const char* file_system;
        Calls calls;
    };
    for (const Case& c : {Case{"exchange", fs::real_calls()}, Case{"no exchange", without_exchange()}}) {
        SCOPED_TRACE(c.file_system);
        TempFolder d;
        // The note lives in a subfolder so that it can be removed whole while the temporary folder
        // around it stays for the checks.
        const Path notes = d.path("notes");
        ASSERT_EQ(::mkdir(notes.bytes().c_str(), 0700), 0);
        const Path target = notes / "note.md";
        put_file(target, kOld);
        Publish got;
        {
            auto made = Stage::make(target, kNew, false);
            ASSERT_TRUE(made);
            bool removed = false;
            AfterRenames hook(
                [&](std::string_view, std::string_view to) {
                    // Waits for the rename that puts the new text at the target; removing the
                    // folder any earlier would make the publish itself fail.
                    if (Path(to) != target || std::exchange(removed, true)) return;
                    std::error_code ec;
                    // Failures go to ec instead of being thrown out of the hook, and the loop
                    // tries again, up to ten times, until the folder is gone.
                    for (int i = 0; i < 10 && std::filesystem::exists(notes.bytes()); ++i)
                        std::filesystem::remove_all(notes.bytes(), ec);
                },
                c.calls);
            got = made->publish_with(kAcceptOld, false);
            EXPECT_TRUE(removed);
        }
        EXPECT_EQ(got.outcome, Publish::Done) << got.message;
        // The streamed part is evaluated only when the expectation fails, that is when kept holds
        // a path, so the dereference never meets an empty value.
        EXPECT_FALSE(got.kept) << got.kept->bytes();
        // The tidying up after the publish must not bring the removed folder back either.
        EXPECT_FALSE(exists_entry(notes));
    }
}

// Every system call of a save may fail: the previous text is never lost, and nothing is left behind but a
// kept previous file. (Flushing is off: a failed flush takes the same way out as a failed write.)
TEST_F(StageTest, AFailingCallNeverLosesThePreviousText) {
    // The setting is not tied to this test's objects, so it has to be switched on again at the end
    // for the tests that run later.
    fs::set_durable(false);
    // Run for both ways of publishing, because a swap and a move aside make different calls and so
    // have different points of failure. The three functions prepare a folder, do the save, and
    // judge the result of one faulty run.
    for (const Calls& base : {fs::real_calls(), without_exchange()})
        for_each_fault(
            base, [](const TempFolder& d) { put_file(d.path("note.md"), kOld); },
            [](const TempFolder& d) {
                auto made = Stage::make(d.path("note.md"), kNew, false);
                // A stage that could not be made is reported as a failed publish with nothing
                // kept, so the judging below demands the old text at the target for it as well.
                if (!made) return Publish{Publish::Failed, std::nullopt, made.error().text()};
                return made->publish_with(kAcceptOld, true);
            },
            [](const TempFolder& d, const Publish& got, const FaultRun& run) {
                auto target = file_bytes(d.path("note.md"));
                // A forced EEXIST claims that a file is in the way although there is none, so the
                // usual rule for a clash, old text at the target, does not apply.
                if (run.failed_call == "rename_noreplace" && run.code == EEXIST &&
                    got.outcome == Publish::Clash) {
                    // Told that another program's file took the place, the save lets it win: the old text
                    // (one the caller knows) is not put back over it.
                    return;
                }
                // The order matters: after Done the note must hold the new text. Otherwise the old
                // text must be in the kept file if one is reported, and in the note itself if not.
                if (got.outcome == Publish::Done) {
                    EXPECT_EQ(target, kNew);
                } else if (got.kept) {
                    EXPECT_EQ(file_bytes(*got.kept), kOld);
                } else {
                    EXPECT_EQ(target, kOld) << got.message;
                }
                if (run.removal_failed || got.kept) return;
                // Nothing but the note, unless a failed removal left a hidden leftover, or the release could
                // not list the folder and left the bare owner record (which the recovery releases).
                std::vector<std::string> left = entries(d.root());
                // Only these two entries are forgiven, and only when the failed call was getdents
                // or open. A leftover new text or old file would still fail the comparison.
                if (run.failed_call == "getdents" || run.failed_call == "open") {
                    std::erase(left, ".note.md.saving");
                    std::erase(left, ".note.md.saving/owner");
                }
                EXPECT_EQ(left, std::vector<std::string>{"note.md"});
            });
    fs::set_durable(true);
}

}  // namespace stage_test

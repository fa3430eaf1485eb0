// What the opening makes of stage folders a process left while it was still writing them: a staged text cut
// short (its record says how long and what checksum the whole text has), and folders holding nothing but,
// at most, an owner record begun.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "vault/recover/recover_fixture.hpp"

namespace torn_test {

using namespace ostrel_test;
using ostrel_core::paths::Path;
using std::nullopt;
using Text = std::optional<std::string>;

const std::string kOld = "the text before the save\n";
const std::string kNew = "the text being saved, long enough to be cut short\n";
const std::string kElse = "a text another program wrote\n";
const std::string kTorn = kNew.substr(0, 12);

class TornRecovery : public RecoverTest {};

// A staged text is finished by its owner record, which says how long the whole text is and what checksum it
// has: a text cut short is never published nor a draft. A save does not flush its owner record on its own:
// a power cut can leave it empty. The folder's name then tells the note, and "old" tells whether the staged
// text had been flushed whole: without it, the staged text may be cut short, so it is kept under the damaged
// label, never passed off as the edit.
TEST_F(TornRecovery, ATornStageIsFinishedByItsRecordOrItsFolderName) {
    struct Case {
        const char* meaning;
        std::string lost;  // the folder whose owner record was lost (left empty); "": a record of kNew
        Text staged;       // "new"
        Text old;
        Text target;
        // What the opening leaves.
        Text target_after;
        Text draft;    // "note (unsaved draft).md"
        Text damaged;  // "note (damaged draft).md"
        Text other;    // "note (other version).md"
    };
    const std::string f = "notes/.note.md.saving";
    const Case cases[] = {
        {"whole, before the target was touched", "", kNew, nullopt, kOld, kOld, kNew, nullopt, nullopt},
        {"cut short, before the target was touched", "", kTorn, nullopt, kOld, kOld, nullopt, nullopt,
         nullopt},
        {"empty, before the target was touched", "", "", nullopt, kOld, kOld, nullopt, nullopt, nullopt},
        {"cut short, the target aside", "", kTorn, kOld, nullopt, kOld, nullopt, nullopt, nullopt},
        {"cut short, the target made again", "", kTorn, kOld, kElse, kElse, nullopt, nullopt, kOld},
        {"cut short, a new note", "", kTorn, nullopt, nullopt, nullopt, nullopt, kTorn, nullopt},
        {"empty, a new note", "", "", nullopt, nullopt, nullopt, nullopt, nullopt, nullopt},
        {"as long as the text, another byte", "", std::string(kNew).replace(3, 1, "x"), nullopt, kOld, kOld,
         nullopt, nullopt, nullopt},
        {"nothing but the record", f, nullopt, nullopt, kOld, kOld, nullopt, nullopt, nullopt},
        {"staged, before the target was touched", f, kNew, nullopt, kOld, kOld, nullopt, kNew, nullopt},
        {"cut short, before the target was touched", f, kTorn, nullopt, kOld, kOld, nullopt, kTorn, nullopt},
        {"empty, before the target was touched", f, "", nullopt, kOld, kOld, nullopt, nullopt, nullopt},
        {"staged, a new note", f, kNew, nullopt, nullopt, nullopt, nullopt, kNew, nullopt},
        {"published in an earlier attempt", f, kNew, nullopt, kNew, kNew, nullopt, nullopt, nullopt},
        {"the target aside", f, kNew, kOld, nullopt, kOld, kNew, nullopt, nullopt},
        {"the target aside, numbered folder", f + "-3", kNew, kOld, nullopt, kOld, kNew, nullopt, nullopt},
        {"the target made again", f, kNew, kOld, kElse, kElse, kNew, nullopt, kOld},
        {"published, old not yet removed", f, nullopt, kOld, kNew, kNew, nullopt, nullopt, kOld},
        {"published, then the target vanished", f, nullopt, kOld, nullopt, kOld, nullopt, nullopt, nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lost.empty() ? "with its record: " : "its record lost: ") + c.meaning);
        std::filesystem::remove_all(dir.root() / "notes");
        if (c.target) put("notes/note.md", *c.target);
        std::string folder = c.lost;
        if (folder.empty())
            folder = stage("notes/note.md", Kind::Save, kNew);
        else
            put(folder + "/owner", "");
        if (c.staged) put(folder + "/new", *c.staged);
        if (c.old) put(folder + "/old", *c.old);
        open();

        EXPECT_EQ(notices(), std::vector<std::string>{});
        EXPECT_FALSE(there(folder));
        EXPECT_EQ(disk("notes/note.md"), c.target_after);
        EXPECT_EQ(disk("notes/note (unsaved draft).md"), c.draft);
        EXPECT_EQ(disk("notes/note (damaged draft).md"), c.damaged);
        EXPECT_EQ(disk("notes/note (other version).md"), c.other);
    }
}

// A lost record whose folder name cannot give the note (bytes that were not UTF-8) leaves the folder as it
// is, named; a folder that is a journaled merge is never finished as a save.
TEST_F(TornRecovery, AStageWhoseRecordWasLostAndNameCannotBeKnownIsLeft) {
    struct Case {
        const char* meaning;
        std::string folder;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Case cases[] = {
        {"U+FFFD in the name", "notes/.n\xEF\xBF\xBD.md.saving", {{"new", kNew}}},
        {"a journal",
         "notes/.note.md.saving",
         {{"journal", journal("notes/src.md", "notes/note.md", ".trash/src.md")}, {"result", kNew}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meaning);
        std::filesystem::remove_all(dir.root() / "notes");
        put("notes/note.md", kOld);
        put(c.folder + "/owner", "");
        for (const auto& [name, bytes] : c.entries) put(c.folder + "/" + name, bytes);
        open();

        EXPECT_EQ(notices().size(), 1u);
        EXPECT_EQ(disk("notes/note.md"), kOld);
        for (const auto& [name, bytes] : c.entries) EXPECT_EQ(disk(c.folder + "/" + name), bytes) << name;
        EXPECT_EQ(disk(c.folder + "/owner"), "");
    }
}

// A process killed between making a stage folder and writing its record leaves a folder that holds nothing
// of value: it goes at the next opening, unless a running process holds it or it holds a stranger's file.
TEST_F(TornRecovery, FoldersHoldingNothingAreCleared) {
    struct Case {
        const char* meaning;
        Text owner;  // none: no owner file
        bool held;   // another open file holds the owner's lock
        bool stays;
    };
    const Case cases[] = {
        {"an empty folder", nullopt, false, false},
        {"an empty owner record", "", false, false},
        {"an owner record cut short in its header", "quondel sta", false, false},
        {"an owner record cut short in its fields", "quondel stage 3\n4:save\n4:no", false, false},
        {"an empty owner record a running process holds", "", true, true},
        {"a stranger's file named owner", "my own notes\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meaning);
        std::filesystem::remove_all(dir.root() / "notes");
        put("notes/note.md", kOld);
        const std::string folder = "notes/.note.md.saving";
        std::filesystem::create_directories(at(folder).bytes());
        if (c.owner) put(folder + "/owner", *c.owner);
        int holder = -1;
        if (c.held) {
            holder = ::open(at(folder + "/owner").bytes().c_str(), O_RDWR);
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        open();
        if (holder >= 0) ::close(holder);

        EXPECT_EQ(notices(), std::vector<std::string>{});
        EXPECT_EQ(there(folder), c.stays);
        if (c.stays && c.owner) {
            EXPECT_EQ(disk(folder + "/owner"), c.owner);
        }
        EXPECT_EQ(disk("notes/note.md"), kOld);
    }
}

}  // namespace torn_test

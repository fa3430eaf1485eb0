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

TEST_F(TornRecovery, ATornStagedTextIsNeverPublishedNorADraft) {
    struct Case {
        const char* meaning;
        Text staged;  // "new" under a record of kNew
        Text old;
        Text target;
        // What the opening leaves.
        Text target_after;
        Text draft;    // "note (unsaved draft).md"
        Text damaged;  // "note (damaged draft).md"
        Text other;    // "note (other version).md"
    };
    const Case cases[] = {
        {"whole, before the target was touched", kNew, nullopt, kOld, kOld, kNew, nullopt, nullopt},
        {"cut short, before the target was touched", kTorn, nullopt, kOld, kOld, nullopt, nullopt, nullopt},
        {"empty, before the target was touched", "", nullopt, kOld, kOld, nullopt, nullopt, nullopt},
        {"cut short, the target aside", kTorn, kOld, nullopt, kOld, nullopt, nullopt, nullopt},
        {"cut short, the target made again", kTorn, kOld, kElse, kElse, nullopt, nullopt, kOld},
        {"cut short, a new note", kTorn, nullopt, nullopt, nullopt, nullopt, kTorn, nullopt},
        {"empty, a new note", "", nullopt, nullopt, nullopt, nullopt, nullopt, nullopt},
        {"as long as the text, another byte", std::string(kNew).replace(3, 1, "x"), nullopt, kOld, kOld,
         nullopt, nullopt, nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meaning);
        std::filesystem::remove_all(dir.root() / "notes");
        if (c.target) put("notes/note.md", *c.target);
        std::string folder = stage("notes/note.md", Kind::Save, kNew);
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

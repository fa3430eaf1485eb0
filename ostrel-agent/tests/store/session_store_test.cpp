/*
 * Checks the session store on real files: where a session lies, which ids it takes, and how
 * saving, loading, listing, renaming and removing treat the file. A save is given the stamp the
 * caller expects in the file and has three ends: an error, an empty optional when the file is not
 * as expected, or the new stamp, which also goes into the record. So the tests look at the outer
 * and the inner result separately. A second store with another number, or a held lock, plays
 * another program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "ostrel_agent/store/store.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/held_lock.hpp"
#include "support/temp_folder.hpp"
#include "support/wall_clock.hpp"

namespace session_store_test {

using namespace ostrel_agent;
using namespace ostrel_agent::store;
using ostrel_test::file_bytes;
using ostrel_test::put_file;

const Path kVault("/Users/a/Journal");

// A data folder of its own and a store writing there as program 111.
struct Folder {
    // The order of the members matters: each one is built from those above it. Building a Folder
    // leaves no data folder on the disk, which some tests check at their end.
    ostrel_test::TempFolder temp;
    Path data = temp.path("data");
    Store store{data, 111};
    Path dir = *store.dir(kVault);

    Path at(std::string_view name) const { return dir / name; }
    void put(std::string_view name, std::string_view text) const {
        // Made on the first put and not earlier. A failed ASSERT leaves only this function, so the
        // test calling it would go on.
        ASSERT_TRUE(ostrel_core::fs::make_folders(dir));
        put_file(at(name), text);
    }
};

Saved session(std::string id, std::string title = "Trip") {
    Saved s;
    s.id = std::move(id);
    s.title = std::move(title);
    s.updated = 1000;
    s.items = {item::User{"hello"}};
    s.history = {llm::Message::user_text("hello")};
    return s;
}

TEST(SessionStore, FolderOfAVaultIsTheHashOfItsKey) {
    struct Case {
        const char* vault;
        const char* name;
    };
    // Fixed names pin the hash itself: if it changed, sessions already kept would lie in folders
    // no longer looked at.
    const Case cases[] = {
        {"/Users/a/Journal", "02079daffc5f7102"},   // leading zero kept
        {"/Users/a/Journal/", "d2621f09d62d4f77"},  // a final slash is another folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vault);
        EXPECT_EQ(folder_name(Path(c.vault)), c.name);
        Store store{Path("/data"), 1};
        EXPECT_EQ(store.dir(Path(c.vault))->bytes(), std::string("/data/agent-sessions/") + c.name);
    }
    // Without a data folder there is no path to give, even for a good id.
    Store unknown{std::nullopt, 1};
    EXPECT_FALSE(unknown.dir(kVault));
    EXPECT_FALSE(unknown.file(kVault, "a"));
}

TEST(SessionStore, IdsAreLettersDigitsAndHyphens) {
    struct Case {
        const char* id;
        bool valid;
    };
    // With dots and slashes refused, an id cannot lead out of the vault's folder. The ü fails
    // because only ASCII letters count.
    const Case cases[] = {{"20261213-101500-25", true},
                          {"aZ-9", true},
                          {"", false},
                          {"a.b", false},
                          {"a/b", false},
                          {"a b", false},
                          {"ü", false},
                          {"..", false},
                          {"a\n", false}};
    Store store{Path("/data"), 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(valid_id(c.id), c.valid);
        // file must agree with valid_id in each case, since the other operations get their path by
        // id.
        EXPECT_EQ(store.file(kVault, c.id).has_value(), c.valid);
    }
    EXPECT_EQ(store.file(kVault, "x1")->bytes(), "/data/agent-sessions/02079daffc5f7102/x1.json");
}

TEST(SessionStore, NewIdsAreTheLocalTimeWithTheFractionTrimmed) {
    struct Case {
        std::int64_t ns;
        const char* id;
    };
    // The fraction is written with nine digits and loses its zeros at the end: 250000000 becomes
    // 25, while 000000001 keeps those in front. A fraction of zero leaves one 0, so the last part
    // is never empty.
    const Case cases[] = {
        {250'000'000, "20231114-221320-25"},
        {123'456'789, "20231114-221320-123456789"},
        {1, "20231114-221320-000000001"},
        {0, "20231114-221320-0"},
    };
    ostrel_test::FixedClock clock;  // 2023-11-14 22:13:20 UTC
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Set anew in each round, as the nanoseconds are added on top and would otherwise pile up.
        clock.wall.set_unix(1'700'000'000);
        clock.wall.wall_time += std::chrono::nanoseconds(c.ns);
        EXPECT_EQ(new_id(), c.id);
        EXPECT_TRUE(valid_id(new_id()));
    }
}

TEST(SessionStore, ListsValidSessionsNewestFirst) {
    Folder f;
    f.put("a.json", R"({"title":"A","updated":5})");
    f.put("b.json", R"({"title":"B","updated":5})");
    f.put("ab.json", R"({"title":"AB","updated":5})");
    f.put("c.json", R"({"title":"C"})");
    f.put("empty.json", "{}");
    f.put("tool.json", R"({"updated":3,"items":[{"Tool":{"name":"read"}}]})");
    for (const char* unlisted : {"caps.JSON", "d e.json", "x.y.json", ".json", "settings.json.lock",
                                 "bad.json", "twice.json", "note.md", "json"}) {
        f.put(unlisted, unlisted == std::string("twice.json") ? R"({"title":"a","title":"b"})" : "{");
    }
    // A folder is no session, even with a name that would suit one.
    ASSERT_EQ(::mkdir(f.at("folder.json").bytes().c_str(), 0700), 0);
    // Sorted by update time, latest first, and among equal times by id, descending: b, ab, a. A
    // missing time counts as 0, so empty and c come last, also in descending order of id.
    const std::vector<Listed> expected = {
        {"b", "B", 5}, {"ab", "AB", 5}, {"a", "A", 5}, {"tool", "", 3}, {"empty", "", 0}, {"c", "C", 0},
    };
    EXPECT_EQ(f.store.list(kVault), expected);
    // The tool use without arguments is listed but does not load.
    EXPECT_FALSE(f.store.load(kVault, "tool"));
    auto empty = f.store.load(kVault, "empty");
    ASSERT_TRUE(empty);
    // The id stays empty here: load does not fill it in from the file's name.
    EXPECT_EQ(*empty, Saved{});
}

TEST(SessionStore, NothingToListOrLoad) {
    Folder f;
    EXPECT_TRUE(f.store.list(kVault).empty());
    EXPECT_FALSE(f.store.load(kVault, "a"));
    // A bad id gives the same empty answer as a missing file.
    EXPECT_FALSE(f.store.load(kVault, "../a"));
    Store unknown{std::nullopt, 1};
    EXPECT_TRUE(unknown.list(kVault).empty());
    EXPECT_FALSE(unknown.load(kVault, "a"));
}

TEST(SessionStore, SaveWritesAndStampsTheRecord) {
    Folder f;
    // The mask is set so that the data folder's mode can be foretold: 0777 without 022 is 0755. It
    // is put back before the first ASSERT, which could otherwise leave the test with the mask
    // changed.
    const mode_t old_mask = ::umask(022);
    Saved s = session("s1");
    auto kept = f.store.save(kVault, s, std::nullopt);
    ::umask(old_mask);
    ASSERT_TRUE(kept) << kept.error().text();
    ASSERT_TRUE(*kept);
    EXPECT_EQ((*kept)->writer, 111u);
    EXPECT_EQ(s.stamp(), **kept);
    // The record is compared after the save, so this also shows that the file holds the new stamp
    // and not the one the record came with.
    EXPECT_EQ(file_bytes(f.at("s1.json")), to_json(s));
    EXPECT_EQ(f.store.load(kVault, "s1"), s);
    // The folders hold conversations: the owner's alone; the data folder itself as the umask has it.
    struct stat st {};
    for (const Path& p : {f.dir, f.dir.parent()}) {
        ASSERT_EQ(::stat(p.bytes().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p.bytes();
    }
    ASSERT_EQ(::stat(f.data.bytes().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // Saved again with its stamp: written anew, and the stamp grows.
    s.title = "Trip 2";
    auto again = f.store.save(kVault, s, *kept);
    ASSERT_TRUE(again && *again);
    // The same program wrote both, so the growing time is what tells the two stamps apart.
    EXPECT_GT((*again)->written, (*kept)->written);
    EXPECT_EQ(f.store.list(kVault), (std::vector<Listed>{{"s1", "Trip 2", 1000}}));
}

TEST(SessionStore, SaveIsRefusedWhenTheFileIsNotAsExpected) {
    struct Case {
        const char* what;
        std::optional<std::string> file;  // what the file holds before the save; none: no file
        std::optional<Stamp> expected;
        bool written;
    };
    // The damaged text does show a 5, but as it cannot be read as a whole, nothing is taken from
    // it: the stamp (0, 0) may replace it and (5, 0) may not.
    const Case cases[] = {
        {"a first save over an existing file", R"({"written":5,"writer":9})", std::nullopt, false},
        {"another writer's stamp", R"({"written":5,"writer":9})", Stamp{5, 8}, false},
        {"the file deleted meanwhile", std::nullopt, Stamp{5, 9}, false},
        {"the expected stamp", R"({"written":5,"writer":9})", Stamp{5, 9}, true},
        {"a damaged file counts as (0, 0)", R"({"written":5)", Stamp{0, 0}, true},
        {"a damaged file refused otherwise", R"({"written":5)", Stamp{5, 0}, false},
        {"no file, nothing expected", std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        if (c.file) f.put("s.json", *c.file);
        Saved s = session("s");
        auto kept = f.store.save(kVault, s, c.expected);
        // A refusal is not an error: the outer result holds a value in every case, and the inner
        // one tells whether the file was written.
        ASSERT_TRUE(kept) << kept.error().text();
        EXPECT_EQ(kept->has_value(), c.written);
        if (c.written) {
            EXPECT_EQ(file_bytes(f.at("s.json")), to_json(s));
        } else {
            // Where there was no file, both sides are empty, so this also checks that the refused
            // save made none.
            EXPECT_EQ(file_bytes(f.at("s.json")), c.file);
            EXPECT_EQ(s.stamp(), Stamp{}) << "a refused record keeps its stamp";
        }
    }
}

TEST(SessionStore, SaveWithoutANameIsAnError) {
    Folder f;
    Store unknown{std::nullopt, 1};
    // Two ways to have no path: a store with a folder but a bad id, and a good id in a store
    // without a folder. Both give the same error.
    for (const Store* store : {&f.store, &unknown}) {
        Saved s = session(store == &unknown ? "fine" : "no.name");
        auto kept = store->save(kVault, s, std::nullopt);
        ASSERT_FALSE(kept);
        EXPECT_EQ(kept.error().text(), "the session has no name to keep it by");
    }
    // The id is checked before any folder is made.
    EXPECT_FALSE(ostrel_test::exists_entry(f.data));
}

TEST(SessionStore, StampsGrowWithinAMillisecondAndWhenTheClockGoesBack) {
    Folder f;
    ostrel_test::FixedClock clock(4'000'000'000);  // later than any stamp of this process so far
    Saved a = session("a");
    Saved b = session("b");
    ASSERT_TRUE(f.store.save(kVault, a, std::nullopt));
    ASSERT_TRUE(f.store.save(kVault, b, std::nullopt));
    EXPECT_EQ(a.written, 4'000'000'000'000u);
    // The two sessions have separate files, yet the second stamp goes one past the first: the last
    // time used is shared across sessions, not kept for each file.
    EXPECT_EQ(b.written, a.written + 1);
    clock.wall.set_unix(1'000);
    ASSERT_TRUE(f.store.save(kVault, a, a.stamp()));
    // The clock now says 1,000 seconds, far behind, so the stamp counts on from the last one:
    // 4,000,000,000,002.
    EXPECT_EQ(a.written, b.written + 1);
}

TEST(SessionStore, LockHeldByAnotherProgramIsAnError) {
    Folder f;
    Saved s = session("s");
    ASSERT_TRUE(f.store.save(kVault, s, std::nullopt));
    const std::string before = *file_bytes(f.at("s.json"));
    // The lock lies in the session folder, which exists thanks to the save above.
    ostrel_test::HeldLock other(f.dir);
    ASSERT_TRUE(other.held());
    Store waiting = f.store;
    waiting.lock_wait = std::chrono::milliseconds(30);
    s.title = "changed";
    // The stamp is the right one, so the lock alone stands in the way.
    auto kept = waiting.save(kVault, s, s.stamp());
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().text(), "another program is writing the settings");
    EXPECT_EQ(file_bytes(f.at("s.json")), before);
    other.let_go();
    // The record's own fields are used as the stamp, so this would be refused if the failed save
    // had changed them. value_or turns an error into an empty optional, so failure and refusal
    // both count as false.
    EXPECT_TRUE(waiting.save(kVault, s, Stamp{s.written, s.writer}).value_or(std::nullopt));
}

TEST(SessionStore, TwoProgramsSavingOneSession) {
    // Both read the same file; the first to save wins, the other is refused and the file stays the winner's.
    Folder f;
    Store other{f.data, 222};
    Saved first = session("s");
    ASSERT_TRUE(f.store.save(kVault, first, std::nullopt));
    // Both are loaded from the file and not copied from `first`, so each program holds a stamp it
    // read itself.
    Saved mine = *f.store.load(kVault, "s");
    Saved theirs = *other.load(kVault, "s");
    theirs.title = "theirs";
    auto won = other.save(kVault, theirs, theirs.stamp());
    ASSERT_TRUE(won && *won);
    EXPECT_EQ((*won)->writer, 222u);
    mine.title = "mine";
    auto lost = f.store.save(kVault, mine, mine.stamp());
    ASSERT_TRUE(lost);
    EXPECT_FALSE(*lost);
    EXPECT_EQ(file_bytes(f.at("s.json")), to_json(theirs));
    // Each goes on from the stamp it last wrote or read.
    auto next = f.store.save(kVault, mine, theirs.stamp());
    EXPECT_TRUE(next && *next);
}

TEST(SessionStore, RenameKeepsUpdatedAndGivesTheNewStamp) {
    Folder f;
    Saved s = session("s");
    ASSERT_TRUE(f.store.save(kVault, s, std::nullopt));
    auto renamed = f.store.rename(kVault, "s", "  New name \n");
    ASSERT_TRUE(renamed) << renamed.error().text();
    ASSERT_TRUE(*renamed);
    EXPECT_GT((*renamed)->written, s.written);
    auto back = f.store.load(kVault, "s");
    ASSERT_TRUE(back);
    // Space at both ends of the title is cut off, the line break included.
    EXPECT_EQ(back->title, "New name");
    // A rename leaves the update time alone, so the session does not move to the top of the list.
    EXPECT_EQ(back->updated, s.updated);
    EXPECT_EQ(back->stamp(), **renamed);
    // A file whose own id differs from its name is renamed in place.
    f.put("t.json", R"({"title":"T"})");
    ASSERT_TRUE(f.store.rename(kVault, "t", "U"));
    EXPECT_EQ(f.store.load(kVault, "t")->title, "U");
    // The file had no id of its own; the rename writes the one it was called with into the record.
    EXPECT_EQ(f.store.load(kVault, "t")->id, "t");
}

TEST(SessionStore, RenameOrDeleteOfNothingSucceedsAndCreatesNothing) {
    Folder f;
    Store unknown{std::nullopt, 1};
    // The first id is good but has no file; the second has a space and so can have none.
    for (const char* id : {"gone", "bad id"}) {
        SCOPED_TRACE(id);
        auto renamed = f.store.rename(kVault, id, "x");
        ASSERT_TRUE(renamed);
        // Success with no stamp: nothing was there to write.
        EXPECT_FALSE(*renamed);
        EXPECT_TRUE(f.store.remove(kVault, id));
        EXPECT_TRUE(unknown.rename(kVault, id, "x"));
        EXPECT_TRUE(unknown.remove(kVault, id));
    }
    EXPECT_FALSE(ostrel_test::exists_entry(f.data));
}

TEST(SessionStore, DeleteRemovesTheFile) {
    Folder f;
    Saved s = session("s");
    ASSERT_TRUE(f.store.save(kVault, s, std::nullopt));
    // No stamp is asked for, so a delete does not check who wrote the file last.
    EXPECT_TRUE(f.store.remove(kVault, "s"));
    EXPECT_FALSE(ostrel_test::exists_entry(f.at("s.json")));
    EXPECT_TRUE(f.store.list(kVault).empty());
    // Something that cannot be removed is an error.
    ASSERT_EQ(::mkdir(f.at("d.json").bytes().c_str(), 0700), 0);
    auto removed = f.store.remove(kVault, "d");
    ASSERT_FALSE(removed);
    // The target is a folder; the error keeps the system's code, so a caller can tell the reason
    // without reading the text.
    EXPECT_EQ(removed.error().code(), EISDIR);
}

}  // namespace session_store_test

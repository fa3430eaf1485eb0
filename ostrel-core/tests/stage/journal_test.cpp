/*
 * Puts a merge's source and record into folders on a real disk and takes them out again. The
 * source is put in twice, with the real calls and with hard links ruled out, while the record is
 * written over an earlier one under failing calls. Each test builds its own temporary folder, so
 * no state passes between them.
 */
#include "ostrel_core/stage/journal.hpp"

#include <gtest/gtest.h>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/stage/record.hpp"
#include "ostrel_core/stage/stage.hpp"
#include "support/fault_loop.hpp"
#include "support/temp_folder.hpp"

namespace journal_test {

namespace stage = ostrel_core::stage;
namespace fs = ostrel_core::fs;
using ostrel_core::paths::Path;
using namespace ostrel_test;

TEST(Journal, SourceIsAHardLinkOrElseACopy) {
    TempFolder dir;
    put_file(dir.path("s.md"), "source text\n");
    std::filesystem::create_directory(dir.root() / "linked");
    std::filesystem::create_directory(dir.root() / "copied");

    ASSERT_TRUE(stage::put_source(dir.path("linked"), dir.path("s.md")));
    EXPECT_TRUE(fs::same_file(dir.path("linked/source"), dir.path("s.md")));
    {
        fs::CallsScope no_links(without_links());
        ASSERT_TRUE(stage::put_source(dir.path("copied"), dir.path("s.md")));
    }
    // The bytes alone would match for a link too; only a different file shows that the copy was
    // made.
    EXPECT_FALSE(fs::same_file(dir.path("copied/source"), dir.path("s.md")));
    EXPECT_EQ(file_bytes(dir.path("copied/source")), "source text\n");
}

TEST(Journal, RemovingTakesOnlyTheJournalFiles) {
    TempFolder dir;
    for (std::string_view name :
         {"owner", "new", "old", "journal", "journal.new", "base", "source", "result", "logical"}) {
        put_file(dir.path(name), "x");
    }
    stage::remove_journal(dir.path());
    // The owner record and the two texts belong to the stage and must outlast the journal.
    EXPECT_EQ(entries(dir.root()), (std::vector<std::string>{"new", "old", "owner"}));
}

// Whatever call fails, "journal" holds one whole record: the earlier one or the next.
TEST(Journal, EveryWriteLeavesAWholeRecord) {
    // The two records differ only in the trash path and its length, so a torn record equals
    // neither.
    const std::string first = stage::merge_record("s.md", "t.md", ".trash/s.md");
    const std::string next = stage::merge_record("s.md", "t.md", ".trash/1 s.md");
    for_each_fault(
        fs::real_calls(), [&](TempFolder& dir) { put_file(dir.path("journal"), first); },
        [&](TempFolder& dir) { return bool(stage::put_journal(dir.path(), next)); },
        [&](TempFolder& dir, bool ok, const FaultRun&) {
            auto journal = file_bytes(dir.path("journal"));
            if (ok) {
                EXPECT_EQ(journal, next);
                EXPECT_FALSE(exists_entry(dir.path("journal.new")));
            } else {
                // A reported failure does not say which record is there: the next one may already
                // be in place.
                EXPECT_TRUE(journal == first || journal == next);
            }
        });
}

}  // namespace journal_test

// The crash matrix: a save killed before every one of its changes to the disk, then the vault opened again.
// Whatever the crash left, the opening ends with the note holding its old or its new text, and neither text
// is lost: the old one is at the note or kept as its other version, the new one (once it was staged whole) is
// at the note, an unsaved draft beside it, or a snapshot.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "ostrel_core/watch/watch.hpp"
#include "support/die_at_change.hpp"
#include "support/faulty_calls.hpp"
#include "vault/recover/recover_fixture.hpp"

// Named: the tests of a folder are compiled together, and its names clash with another file's.
namespace crash_matrix_test {

using namespace ostrel_test;
using ostrel_core::paths::Path;

// The file systems played: one that swaps names in one step, one that renames exclusively but cannot swap
// (publishing moves the note aside first), and one that can do neither (moves there link first and remove
// the source after, so a crash can leave a file under both names).
std::vector<std::pair<const char*, ostrel_core::fs::Calls>> file_systems() {
    return {{"exchange", ostrel_core::fs::real_calls()},
            {"exclusive renames", without_exchange()},
            {"no exclusive renames", without_exclusive_rename()}};
}

const std::string kOld = "the text on disk\n" + std::string(3000, 'o') + "\n";
const std::string kNew = "the text being saved\n" + std::string(3000, 'n') + "\n";

class SaveThenOpen : public RecoverTest {
  protected:
    void fresh() {
        std::filesystem::remove_all(dir.root());
        std::filesystem::create_directories(dir.root());
        std::filesystem::remove_all(home.recovery().bytes());
        v.reset();
    }

    // Whether the new text had been staged whole (or had reached the note) when the process died.
    bool new_staged() const {
        for (const std::string& e : listing()) {
            if (e.find(".saving") != std::string::npos && e.ends_with("/new") && disk(e) == kNew) return true;
        }
        return disk("note.md") == kNew;
    }

    // Nothing hidden stays that saving or merging makes: no stage folder (not even one whose owner record
    // the crash cut short), no temporary file, no withdrawal folder (".qd-…") of a move cut short. Only
    // the trash is hidden and stays. Nothing is named. `withdrawals`: a move of the merge outside its stage
    // may leave its withdrawal folder beside the notes (the opening does not clear those yet).
    void expect_nothing_to_finish(bool withdrawals = false) const {
        for (const std::string& e : listing()) {
            if (e == ".trash" || e.starts_with(".trash/")) continue;
            if (withdrawals && e.starts_with(".qd-") && e.find(".out") != std::string::npos &&
                e.find(".saving") == std::string::npos) {
                continue;
            }
            EXPECT_FALSE(e.starts_with(".") || e.find("/.") != std::string::npos) << "left: " << e;
        }
        EXPECT_EQ(notices(), std::vector<std::string>{});
    }
};

// A save does not flush its stage's owner record on its own, so a power cut can leave the record empty
// whatever else reached the disk: the opening then goes by the stage folder's name.
void lose_records(const std::filesystem::path& root) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.path().string().ends_with(".saving/owner")) std::filesystem::resize_file(e.path(), 0);
    }
}

TEST_F(SaveThenOpen, ASaveKilledAtAnyChangeLosesNoText) {
    struct Run {
        const char* file_system;
        ostrel_core::fs::Calls base;
        bool record_lost;
    };
    std::vector<Run> runs;
    for (const auto& [name, base] : file_systems()) {
        runs.push_back({name, base, false});
        // The lost record is played on two of the three (CI time): the file system without exclusive
        // renames moves the note aside as the one in between does, and leaves withdrawal folders besides.
        if (std::string_view(name) != "exclusive renames") runs.push_back({name, base, true});
    }
    for (const auto& [name, base, record_lost] : runs) {
        SCOPED_TRACE(name);
        SCOPED_TRACE(record_lost ? "the owner record lost" : "the owner record kept");
        KillRun ran;
        for (KillWalk walk; !walk.done(); walk.next(ran)) {
            const std::uint64_t k = walk.k();
            ASSERT_LT(k, 500u) << "the save never ends";
            fresh();
            put("note.md", kOld);
            put("other.md", "links to [[note]]\n");
            Vault writer;
            FakeDocs writer_docs;
            ASSERT_TRUE(
                writer.open_in(dir.path(), ostrel_core::note::canonical_or_self(dir.path()), {}, writer_docs)
                    .value);
            writer.set_text(Path("note.md"), kNew);
            writer.watch.reset();  // no watcher thread of this process while it forks

            const std::optional<KillRun> ended = ran_to_end(k, base, [&] {
                Effects out;
                writer.flush_into(writer_docs, out);
            });
            ASSERT_TRUE(ended.has_value()) << "the save's child did not exit";
            ran = *ended;
            SCOPED_TRACE("dies before change " + std::to_string(k));
            const bool staged = new_staged();
            if (record_lost) lose_records(dir.root());

            Vault& vault = open();
            expect_nothing_to_finish();
            auto at_note = disk("note.md");
            ASSERT_TRUE(at_note == kOld || at_note == kNew) << at_note.value_or("<none>");
            EXPECT_EQ(vault.note(Path("note.md"))->text(), *at_note);
            if (at_note != kNew) {
                EXPECT_EQ(at_note, kOld);
            }
            if (staged) {
                EXPECT_TRUE(at_note == kNew || disk("note (unsaved draft).md") == kNew ||
                            (record_lost && disk("note (damaged draft).md") == kNew) ||
                            !snapshot_texts().empty())
                    << "the new text is lost";
                EXPECT_TRUE(kept(kNew));
            }
            // A draft is the whole staged text, never a piece of it; the old text is whole at the note, so
            // a piece is not kept either. Without the record, a staged text that may be cut short is kept
            // under the damaged label.
            if (auto draft = disk("note (unsaved draft).md")) {
                EXPECT_EQ(*draft, kNew);
            }
            if (auto damaged = disk("note (damaged draft).md")) {
                EXPECT_TRUE(record_lost && !damaged->empty() && kNew.starts_with(*damaged));
            }

            // A second opening finds nothing more to do.
            auto before = listing();
            open();
            expect_nothing_to_finish();
            EXPECT_EQ(listing(), before);

            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// A merge of "src.md" into "dst.md", with "ref.md" linking to the source.
class MergeThenOpen : public SaveThenOpen {
  protected:
    static constexpr std::string_view kSource = "---\ntags: x\n---\nthe source's body\n";
    static constexpr std::string_view kBase = "the target's text\n";
    static constexpr std::string_view kRef = "see [[src]] and [[dst]]\n";

    void lay_out() {
        fresh();
        put("src.md", kSource);
        put("dst.md", kBase);
        put("ref.md", kRef);
    }
    // A writer vault over the folder (without recovery) that merges.
    static void merge(const Path& folder) {
        Vault writer;
        FakeDocs docs;
        if (!writer.open_in(folder, ostrel_core::note::canonical_or_self(folder), {}, docs).value) return;
        (void)writer.merge_into(Path("src.md"), Path("dst.md"), docs);
    }
};

TEST_F(MergeThenOpen, AMergeKilledAtAnyChangeIsFinishedOrUndone) {
    // What a merge that is not interrupted leaves.
    lay_out();
    merge(dir.path());
    const std::string merged = disk("dst.md").value_or("");
    const std::string ref_after = disk("ref.md").value_or("");
    ASSERT_NE(merged, kBase);
    ASSERT_NE(ref_after, kRef);

    for (const auto& [name, base] : file_systems()) {
        SCOPED_TRACE(name);
        KillRun ran;
        for (KillWalk walk; !walk.done(); walk.next(ran)) {
            const std::uint64_t k = walk.k();
            ASSERT_LT(k, 1000u) << "the merge never ends";
            lay_out();
            const std::optional<KillRun> ended = ran_to_end(k, base, [&] { merge(dir.path()); });
            ASSERT_TRUE(ended.has_value()) << "the merge's child did not exit";
            ran = *ended;
            SCOPED_TRACE("dies before change " + std::to_string(k));

            Vault& vault = open();
            expect_nothing_to_finish(true);
            auto target = disk("dst.md");
            ASSERT_TRUE(target == merged || target == kBase) << target.value_or("<none>");
            if (target == merged) {
                // Finished: the links follow, the source lies in the trash.
                EXPECT_EQ(disk("ref.md"), ref_after);
                EXPECT_FALSE(there("src.md"));
                EXPECT_EQ(disk(".trash/src.md"), kSource);
            } else {
                // Undone: the source is back at its place, the links are as they were.
                EXPECT_EQ(disk("src.md"), kSource);
                EXPECT_EQ(disk("ref.md"), kRef);
                EXPECT_NE(vault.note(Path("src.md")), nullptr);
            }
            EXPECT_TRUE(vault.pending.empty());

            // A second opening finds nothing more to do.
            auto before = listing();
            open();
            expect_nothing_to_finish(true);
            EXPECT_EQ(listing(), before);

            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace crash_matrix_test

// A save into a folder the user linked into the vault (a link to a folder elsewhere, there when the vault
// opened), killed before each of its changes to the disk, then the vault opened again: the stage the crash
// left behind the link is brought to an end as one in a folder of the vault's own is, so the text typed is at
// the note, in a draft beside it or in a snapshot, and nothing of the save stays behind the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "ostrel_core/watch/watch.hpp"
#include "support/die_at_change.hpp"
#include "vault/recover/recover_fixture.hpp"

namespace linked_stage_test {

using namespace ostrel_test;
using ostrel_core::paths::Path;
namespace fs = std::filesystem;

const std::string kOld = "the text on disk\n" + std::string(3000, 'o') + "\n";
const std::string kNew = "the text typed\n" + std::string(3000, 'n') + "\n";

class LinkedStage : public RecoverTest {
  protected:
    // The folder the vault's "shared" links to.
    TempFolder away_dir;
    fs::path away() const { return away_dir.root(); }

    std::optional<std::string> away_disk(std::string_view name) const {
        return file_bytes(Path((away() / name).native()));
    }

    // The linked folder holds only the note with its old text; the vault, only its link and one note.
    void fresh() {
        v.reset();
        for (const fs::path& root : {dir.root(), away(), fs::path(home.recovery().bytes())}) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(root, ec)) {
                if (e.path().filename() != "shared") fs::remove_all(e.path());
            }
        }
        put_file(Path((away() / "note.md").native()), kOld);
        put("a.md", "links to [[note]]\n");
    }

    // Whether the new text had been staged whole behind the link (or had reached the note) when the process
    // died.
    bool new_staged() const {
        for (const std::string& e : entries(away())) {
            if (e.find(".saving") != std::string::npos && e.ends_with("/new") && away_disk(e) == kNew)
                return true;
        }
        return away_disk("note.md") == kNew;
    }
};

TEST_F(LinkedStage, ASaveKilledAtAnyChangeInALinkedInFolderIsRecoveredAsInTheVaultsOwn) {
    fs::create_directory_symlink(away(), dir.root() / "shared");
    // The link has stood unchanged for the settling time: it is the user's own, not one swapped in just now.
    std::this_thread::sleep_for(ostrel_core::watch::settle_time + std::chrono::milliseconds(200));
    KillRun ran;
    for (KillWalk walk; !walk.done(); walk.next(ran)) {
        const std::uint64_t k = walk.k();
        ASSERT_LT(k, 500u) << "the save never ends";
        fresh();
        Vault writer;
        FakeDocs writer_docs;
        ASSERT_TRUE(
            writer.open_in(dir.path(), ostrel_core::note::canonical_or_self(dir.path()), {}, writer_docs)
                .value);
        ASSERT_NE(writer.note(Path("shared/note.md")), nullptr);
        writer.set_text(Path("shared/note.md"), kNew);
        writer.watch.reset();  // no watcher thread of this process while it forks

        const std::optional<KillRun> ended = ran_to_end(k, ostrel_core::fs::real_calls(), [&] {
            Effects out;
            writer.flush_into(writer_docs, out);
        });
        ASSERT_TRUE(ended.has_value()) << "the save's child did not exit";
        ran = *ended;
        SCOPED_TRACE("dies before change " + std::to_string(k));
        const bool staged = new_staged();

        Vault& vault = open();
        for (const std::string& e : entries(away())) {
            EXPECT_FALSE(e.starts_with(".") || e.find("/.") != std::string::npos)
                << "left behind the link: " << e;
        }
        // A save that ran to its end without putting the text in place left it in a snapshot only: the
        // opening names where it is.
        std::vector<std::string> told = notices();
        const std::string away_named =
            "The changes to “shared/note.md” that could not be saved are kept in “";
        std::erase_if(told, [&](const std::string& n) {
            if (!n.starts_with(away_named) || !n.ends_with("”.")) return false;
            const std::string copy = n.substr(away_named.size(), n.size() - away_named.size() - 4);
            EXPECT_EQ(file_bytes(Path(copy)), kNew) << n;
            return true;
        });
        EXPECT_EQ(told, std::vector<std::string>{});
        auto at_note = away_disk("note.md");
        ASSERT_TRUE(at_note == kOld || at_note == kNew) << at_note.value_or("<none>");
        EXPECT_EQ(vault.note(Path("shared/note.md"))->text(), *at_note);
        if (staged) {
            const auto snaps = snapshot_texts();
            EXPECT_TRUE(at_note == kNew || away_disk("note (unsaved draft).md") == kNew ||
                        std::find(snaps.begin(), snaps.end(), kNew) != snaps.end())
                << "the text typed is lost";
        }
        if (at_note != kNew && away_disk("note (unsaved draft).md") == kNew) {
            EXPECT_EQ(drafts_told(), std::vector<std::string>{drafts_notice("shared/note.md")});
            EXPECT_NE(vault.note(Path("shared/note (unsaved draft).md")), nullptr);
        }
        // A second opening finds nothing more to do.
        const auto before = entries(away());
        open();
        EXPECT_EQ(notices(), std::vector<std::string>{});
        EXPECT_EQ(entries(away()), before);

        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace linked_stage_test

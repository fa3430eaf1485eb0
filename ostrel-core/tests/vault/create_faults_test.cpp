/*
 * Checks that creating a note or a folder either succeeds whole or ends in one reported failure
 * when file calls fail. Both tests hand for_each_fault the real calls and three steps: open a
 * vault in a temp folder, run one operation, judge its outcome. The judging step takes the
 * reported effects or returned path as the claim and compares the disk with it. Vault and docs
 * live in the fixture, so the operation step uses what the opening step left there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/failures.hpp"
#include "support/fake_docs.hpp"
#include "support/fault_loop.hpp"
#include "support/temp_folder.hpp"

namespace create_faults_test {

using namespace ostrel_core;
using namespace ostrel_test;
using ostrel_core::effects::Effect;
using paths::Path;
using vault::Effects;
using vault::Vault;

// The failures among the effects.
std::vector<Effect> failures(const Effects& out) {
    std::vector<Effect> found;
    for (const Effect& e : out) {
        if (e.kind() == Effect::Failed) found.push_back(e);
    }
    return found;
}

bool has_created(const Effects& out, const Path& path) {
    for (const Effect& e : out) {
        if (const auto* c = e.as<effects::Created>(); c && c->path == path) return true;
    }
    return false;
}

// The vault's entries but the leftovers of a removal that failed.
std::vector<std::string> kept(const TempFolder& dir, const FaultRun& run) {
    // When a removal failed, a leftover such as "a/.qd-1" is dropped, so a comparison with an
    // exact list still holds. In a run without a failed removal it stays in the list and makes
    // that comparison fail.
    std::vector<std::string> out;
    for (std::string& e : entries(dir.root() / "vault")) {
        if (run.removal_failed && e.find(".qd-") != std::string::npos) continue;
        out.push_back(std::move(e));
    }
    return out;
}

class CreateFaults : public ::testing::Test {
  protected:
    std::unique_ptr<Vault> v;
    FakeDocs docs;

    void open(const TempFolder& dir) {
        // Folder a exists beforehand while a/b does not, so creating a/b/c/n.md has to make two
        // folders on its way.
        std::filesystem::create_directories(dir.root() / "vault/a");
        put_file(dir.path("vault/.keep"), "");
        // A new Vault replaces the one of an earlier call, so nothing the model learned there
        // carries over; docs is kept.
        v = std::make_unique<Vault>();
        ASSERT_TRUE(
            v->open_in(dir.path("vault"), note::canonical_or_self(dir.path("vault")), vault::Wake{}, docs)
                .value);
    }
};

// A note in folders that do not exist yet: created whole and reported, or reported as not created with
// nothing of it on the disk.
TEST_F(CreateFaults, NoteInNewFoldersIsCreatedWholeOrReported) {
    const Path note("a/b/c/n.md");
    for_each_fault(
        fs::real_calls(), [&](const TempFolder& dir) { open(dir); },
        [&](const TempFolder&) { return v->create(note, "text\n", docs); },
        [&](const TempFolder& dir, const Effects& out, const FaultRun& run) {
            const std::vector<std::string> seen = kept(dir, run);
            // The Created effect decides, not whether a call failed: an operation may survive a
            // failed call, but then the note must be complete.
            if (has_created(out, note)) {
                EXPECT_EQ(file_bytes(dir.path("vault/a/b/c/n.md")), "text\n");
                EXPECT_EQ(seen, (std::vector<std::string>{".keep", "a", "a/b", "a/b/c", "a/b/c/n.md"}));
                return;
            }
            EXPECT_FALSE(run.failed_call.empty()) << "a note not created without a failure";
            auto failed = failures(out);
            ASSERT_EQ(failed.size(), 1u);
            // rfind with position 0 matches at the start only, which makes this a prefix test; the
            // reason in the parentheses is left open.
            EXPECT_EQ(ostrel_test::text_of(failed[0]).rfind("“a/b/c/n.md” could not be created. (", 0), 0u)
                << ostrel_test::text_of(failed[0]);
            EXPECT_FALSE(exists_entry(dir.path("vault/a/b/c/n.md")));
        });
}

TEST_F(CreateFaults, NewFolderIsMadeOrReported) {
    for_each_fault(
        fs::real_calls(), [&](const TempFolder& dir) { open(dir); },
        [&](const TempFolder&) { return v->new_folder(Path("a/b"), docs); },
        [&](const TempFolder& dir, const ostrel_core::effects::Done<std::optional<Path>>& r,
            const FaultRun& run) {
            const auto& [made, out] = r;
            // Read from the disk before looking at the result, so that both branches can hold the
            // claim against it.
            const bool there = std::filesystem::is_directory(dir.root() / "vault/a/b/Untitled folder");
            if (made) {
                EXPECT_EQ(*made, Path("a/b/Untitled folder"));
                EXPECT_TRUE(there);
                EXPECT_TRUE(failures(out).empty());
                return;
            }
            EXPECT_FALSE(run.failed_call.empty());
            EXPECT_FALSE(there);
            auto failed = failures(out);
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_EQ(
                ostrel_test::text_of(failed[0]).rfind("“a/b/Untitled folder” could not be created. (", 0), 0u)
                << ostrel_test::text_of(failed[0]);
        });
}

}  // namespace create_faults_test

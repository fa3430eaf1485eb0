#include "ostrel_core/vault/vault.hpp"

#include <gtest/gtest.h>

#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/note/note.hpp"

namespace ostrel_core::vault {
namespace {

note::Note model_note(const char* path, std::string text = "") {
    return note::Note::with_eol(Path(path), std::move(text), md::Eol::Lf);
}

TEST(VaultModel, StartsEmpty) {
    Vault v;
    EXPECT_FALSE(v.root);
    EXPECT_EQ(v.folder(), nullptr);
    EXPECT_TRUE(v.key().bytes().empty());
    EXPECT_EQ(v.config.template_folder, "Templates");
    EXPECT_EQ(v.config.snap_minutes, 5u);
    EXPECT_EQ(v.config.snap_days, 7u);
    EXPECT_TRUE(v.config.snapshots);
    EXPECT_FALSE(*v.changes.use());
}

TEST(VaultModel, FolderAndKey) {
    Vault v;
    v.root = Path("/Users/me/Notes");
    EXPECT_EQ(*v.folder(), Path("/Users/me/Notes"));
    EXPECT_EQ(v.key(), Path("/Users/me/Notes"));

    v.real_folder.emplace(Path("/Users/me/Notes/"), Path("/data/notes"));
    EXPECT_EQ(*v.folder(), Path("/data/notes"));  // the entry belongs to root (by components)
    v.linked = true;
    Path k = v.key();
    EXPECT_EQ(k.bytes(), std::string("/Users/me/Notes/") + '\0');
    EXPECT_TRUE(k.starts_with(*v.root));
    EXPECT_FALSE(k == *v.root);

    // An entry of another vault path: the root is used, and no extra component is added.
    v.real_folder.emplace(Path("/elsewhere"), Path("/data/other"));
    EXPECT_EQ(*v.folder(), Path("/Users/me/Notes"));
    EXPECT_EQ(v.key(), Path("/Users/me/Notes"));
}

TEST(VaultModel, EditedRecordsEachPathOnceInARow) {
    Vault v;
    v.edited(Path("a.md"));
    EXPECT_EQ(v.change_count, 1u);
    EXPECT_FALSE(*v.changes.use());  // unknown changes stay unknown

    v.changes.use()->emplace();
    v.edited(Path("a.md"));
    v.edited(Path("a.md/"));
    v.edited(Path("b.md"));
    v.edited(Path("a.md"));
    EXPECT_EQ(v.change_count, 5u);
    EXPECT_EQ(**v.changes.use(), (std::vector<Path>{Path("a.md"), Path("b.md"), Path("a.md")}));
}

TEST(VaultModel, NoteLookupFollowsTheNotes) {
    Vault v;
    v.notes.push_back(model_note("a.md", "A"));
    v.notes.push_back(model_note("b.md", "B"));
    ASSERT_NE(v.note(Path("b.md")), nullptr);
    EXPECT_EQ(v.note(Path("b.md"))->text(), "B");
    EXPECT_EQ(v.note(Path("c.md")), nullptr);
    std::swap(v.notes[0], v.notes[1]);
    EXPECT_EQ(v.note(Path("b.md"))->text(), "B");
    v.note_mut(Path("a.md"))->take_edit("A2");
    EXPECT_EQ(v.notes[1].text(), "A2");
}

TEST(VaultLinkIndex, RebuiltOnlyWhenItsKeyChanges) {
    Vault v;
    v.notes.push_back(model_note("Plan.md"));
    auto first = v.link_index();
    EXPECT_EQ(v.link_index(), first);  // the same shared index
    EXPECT_EQ(v.resolve("plan"), Path("Plan.md"));

    v.change_count += 1;  // an edit alone does not matter to the index
    EXPECT_EQ(v.link_index(), first);

    v.files.emplace_back("pic.png");
    auto second = v.link_index();
    EXPECT_NE(second, first);
    EXPECT_EQ(first->resolve("pic.png"), std::nullopt);  // the old index stays valid and unchanged
    EXPECT_EQ(second->resolve("pic.png"), Path("pic.png"));

    v.notes[0].aliases.push_back("Roadmap");
    EXPECT_EQ(v.resolve("roadmap"), std::nullopt);
    v.links_generation += 1;
    EXPECT_EQ(v.resolve("roadmap"), Path("Plan.md"));
}

TEST(VaultCellDeathTest, UseWhileInUseIsAProgramError) {
    Vault v;
    EXPECT_DEATH(
        {
            auto outer = v.link_cache.use();
            (void)v.link_index();
        },
        "already borrowed");
}

}  // namespace
}  // namespace ostrel_core::vault

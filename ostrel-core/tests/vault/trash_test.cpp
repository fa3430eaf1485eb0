#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/failures.hpp"
#include "support/fake_docs.hpp"
#include "support/fault_loop.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_files.hpp"

namespace ostrel_core::vault {
namespace {

using ostrel_test::FakeDocs;
namespace fsys = std::filesystem;

class TrashTest : public ::testing::Test, protected ostrel_test::VaultFiles {
  protected:
    Vault v;
    FakeDocs docs;

    void open() {
        fsys::create_directories(base);
        Path real = note::canonical_or_self(Path(base));
        ASSERT_TRUE(v.open_in(Path(base), real, Wake{}, docs).value);
    }
    Path trashed(std::string_view name) const { return *v.folder() / ".trash" / name; }

    static bool has(const Effects& out, ostrel_core::effects::Effect::Kind kind) {
        return std::any_of(out.begin(), out.end(),
                           [&](const ostrel_core::effects::Effect& e) { return e.kind() == kind; });
    }
};

TEST_F(TrashTest, RepeatedNamesGetNumbers) {
    write("a.md", "first\n");
    write("d/n.md", "in d\n");
    fsys::create_directories(at(".trash"));
    // A dangling link in the trash takes its name as much as a file does.
    ASSERT_EQ(::symlink("nowhere", at(".trash/d").c_str()), 0);
    open();

    struct Case {
        const char* item;
        const char* text;  // written again before the case, unless null
        const char* in_trash;
    };
    const Case cases[] = {
        {"a.md", nullptr, "a.md"},
        {"a.md", "second\n", "1 a.md"},
        {"a.md", "third\n", "2 a.md"},
        {"d", nullptr, "1 d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in_trash);
        if (c.text) {
            write(c.item, c.text);
            Effects scan;
            v.refresh_into(docs, scan);
        }
        const std::string before = c.text ? c.text : "";
        Effects out = v.trash(Path(c.item), docs);
        EXPECT_FALSE(exists(c.item));
        EXPECT_TRUE(exists(std::string(".trash/") + c.in_trash));
        if (c.text) {
            EXPECT_EQ(read(std::string(".trash/") + c.in_trash), before);
        }
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[0], ostrel_core::effects::Effect::trashed(Path(c.item)));
        EXPECT_EQ(out[1], ostrel_core::effects::Effect::edited());
        EXPECT_FALSE(has(out, ostrel_core::effects::Effect::Failed));
        EXPECT_EQ(v.note(Path(c.item)), nullptr);
    }
    EXPECT_EQ(read(".trash/a.md"), "first\n");
    EXPECT_EQ(read(".trash/1 d/n.md"), "in d\n");
    EXPECT_EQ(v.note(Path("d/n.md")), nullptr);
}

TEST_F(TrashTest, LongNameKeepsItsExtensionInTheTrash) {
    const std::string stem = std::string(249, 'x') + "ä";  // 251 bytes: with ".md" the name has 254
    const std::string name = stem + ".md";
    write(name, "one\n");
    write(".trash/" + name, "older\n");
    open();
    Effects out;
    std::optional<Path> got = v.to_trash_into(Path(name), Vault::TrashCheck{}, docs, out);
    // "1 " leaves room for 250 bytes of name: the stem loses its last character whole, not half of "ä".
    const std::string expected = "1 " + std::string(249, 'x') + ".md";
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, trashed(expected));
    EXPECT_EQ(read(".trash/" + expected), "one\n");
}

TEST_F(TrashTest, PathsLeavingTheVaultAreRefused) {
    write("a.md", "a\n");
    ostrel_test::put_file(Path(top.root().string() + "/outside.md"), "mine\n");
    open();
    const std::string leaving[] = {
        "../outside.md", top.root().string() + "/outside.md", "sub/../../outside.md", "", ".", ".."};
    for (const std::string& p : leaving) {
        SCOPED_TRACE(p);
        Effects out;
        EXPECT_FALSE(v.to_trash_into(Path(p), Vault::TrashCheck{}, docs, out));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].kind(), ostrel_core::effects::Effect::Failed);
        EXPECT_NE(
            ostrel_test::text_of(out[0]).find("could not be moved to the trash. (the path leaves the vault)"),
            std::string::npos)
            << ostrel_test::text_of(out[0]);
    }
    EXPECT_EQ(ostrel_test::file_bytes(Path(top.root().string() + "/outside.md")), "mine\n");
    EXPECT_FALSE(exists(".trash"));

    // A trash folder that links out of the vault would carry the note away.
    fsys::create_directories(top.root() / "elsewhere");
    ASSERT_EQ(::symlink((top.root() / "elsewhere").c_str(), at(".trash").c_str()), 0);
    Effects out = v.trash(Path("a.md"), docs);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(ostrel_test::text_of(out[0]),
              "“a.md” could not be moved to the trash. (the path leaves the vault)");
    EXPECT_EQ(read("a.md"), "a\n");
    EXPECT_TRUE(fsys::is_empty(top.root() / "elsewhere"));
}

TEST_F(TrashTest, UnsavedEditInsideTheItemKeepsItInPlace) {
    write("d/a.md", "a\n");
    open();
    v.set_text(Path("d/a.md"), "mine\n");
    Effects held;
    v.conflict(Path("d/a.md"), held);
    Effects out = v.trash(Path("d"), docs);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(ostrel_test::text_of(out[0]),
              "“d” could not be moved to the trash. (“d/a.md” has changes that are not saved yet)");
    EXPECT_EQ(read("d/a.md"), "a\n");
    EXPECT_EQ(v.note(Path("d/a.md"))->text(), "mine\n");
}

TEST_F(TrashTest, CheckRunsPerCandidateAndCanStopTheMove) {
    write("a.md", "a\n");
    write(".trash/a.md", "older\n");
    write(".trash/2 a.md", "older 2\n");
    open();

    // The check sees each free name right before the move; another program takes the first one meanwhile.
    std::vector<Path> asked;
    Vault::TrashCheck racing = [&](const Path& candidate) -> fs::Status {
        asked.push_back(candidate);
        if (asked.size() == 1) ostrel_test::put_file(candidate, "theirs\n");
        return {};
    };
    Effects out;
    std::optional<Path> got = v.to_trash_into(Path("a.md"), racing, docs, out);
    EXPECT_EQ(asked, (std::vector<Path>{trashed("1 a.md"), trashed("3 a.md")}));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, trashed("3 a.md"));
    EXPECT_EQ(read(".trash/3 a.md"), "a\n");
    EXPECT_EQ(read(".trash/1 a.md"), "theirs\n");
    EXPECT_EQ(out, (Effects{ostrel_core::effects::Effect::trashed(Path("a.md"))}));

    // A check that refuses keeps the item where it is and says why.
    write("b.md", "b\n");
    Effects scan;
    v.refresh_into(docs, scan);
    Vault::TrashCheck refusing = [](const Path&) -> fs::Status {
        return std::unexpected(fs::Error::os(EIO));
    };
    out.clear();
    EXPECT_FALSE(v.to_trash_into(Path("b.md"), refusing, docs, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(ostrel_test::text_of(out[0]),
              "“b.md” could not be moved to the trash. (" + fs::Error::os(EIO).text() + ")");
    EXPECT_EQ(read("b.md"), "b\n");
    EXPECT_FALSE(exists(".trash/b.md"));
}

// Whatever system call fails, the note is either in the trash and reported so, or still in its place and
// reported as not moved: never both, never neither.
TEST(TrashFaults, FailedCallsReportHonestlyAndLoseNothing) {
    std::unique_ptr<Vault> v;
    FakeDocs docs;
    using Result = ostrel_core::effects::Done<std::optional<Path>>;
    // On a file system without exclusive rename and hard links a single failed call stops the move; on others
    // the fallbacks carry it through.
    for (const fs::Calls& base : {fs::real_calls(), ostrel_test::without_links()}) {
        ostrel_test::for_each_fault(
            base,
            [&](ostrel_test::TempFolder& f) {
                fsys::create_directories(f.root() / "vault/.trash");
                ostrel_test::put_file(f.path("vault/a.md"), "keep me\n");
                ostrel_test::put_file(f.path("vault/.trash/a.md"), "older\n");
                v = std::make_unique<Vault>();
                ASSERT_TRUE(
                    v->open_in(f.path("vault"), note::canonical_or_self(f.path("vault")), Wake{}, docs)
                        .value);
            },
            [&](ostrel_test::TempFolder&) {
                Result r;
                r.value = v->to_trash_into(Path("a.md"), Vault::TrashCheck{}, docs, r.effects);
                return r;
            },
            [&](ostrel_test::TempFolder& f, const Result& r, const ostrel_test::FaultRun&) {
                const auto& [got, out] = r;
                std::optional<std::string> in_place = ostrel_test::file_bytes(f.path("vault/a.md"));
                if (got) {
                    EXPECT_FALSE(in_place);
                    EXPECT_EQ(ostrel_test::file_bytes(*got), "keep me\n");
                    EXPECT_EQ(out, (Effects{ostrel_core::effects::Effect::trashed(Path("a.md"))}));
                } else {
                    EXPECT_EQ(in_place, "keep me\n");
                    ASSERT_EQ(out.size(), 1u);
                    EXPECT_EQ(out[0].kind(), ostrel_core::effects::Effect::Failed);
                    EXPECT_EQ(
                        ostrel_test::text_of(out[0]).rfind("“a.md” could not be moved to the trash. (", 0),
                        0u)
                        << ostrel_test::text_of(out[0]);
                }
                EXPECT_EQ(ostrel_test::file_bytes(f.path("vault/.trash/a.md")), "older\n");
                std::size_t copies = 0;
                for (const std::string& e : ostrel_test::entries(f.root() / "vault/.trash")) {
                    if (!e.starts_with(".qd-") &&
                        ostrel_test::file_bytes(f.path("vault/.trash/" + e)) == "keep me\n")
                        ++copies;
                }
                EXPECT_EQ(copies, got ? 1u : 0u);
            });
    }
}

}  // namespace
}  // namespace ostrel_core::vault

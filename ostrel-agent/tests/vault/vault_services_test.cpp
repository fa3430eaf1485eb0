// What the agent's tools read of the open vault and of vault paths, checked as the agent relies on them:
// link resolution in its order, the line search with its kept lines, the folder, and the path forms.
#include <gtest/gtest.h>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vault/line_hits.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace vault_services_test {

using ostrel_core::paths::Path;
using ostrel_core::vault::Vault;

Vault sample() {
    Vault v;
    auto add = [&](std::string_view path, std::string_view text) {
        auto n = ostrel_core::note::Note::with_eol(Path(path), std::string(text), ostrel_core::md::Eol::Lf);
        n.name = std::string(Path(path).stem());
        v.notes.push_back(std::move(n));
    };
    add("Plan.md", "plan one\nplan two\nplan three\nplan four\n");
    add("work/Plan.md", "other plan\n");
    add("work/Meeting.md", "---\naliases: [Standup]\n---\nnothing\n");
    add("archive/Standup.md", "old\n");
    v.files = {Path("pics/Photo.png"), Path("work/Plan.md.pdf")};
    v.folders = {Path("work"), Path("pics"), Path("archive")};
    return v;
}

TEST(VaultServices, ResolveInItsOrder) {
    const Vault v = sample();
    struct Case {
        const char* link;
        std::optional<Path> to;
    };
    const Case cases[] = {
        {"work/plan", Path("work/Plan.md")},         // a path without extension first
        {"plan", Path("Plan.md")},                   // then the first note of a name
        {"PLAN.md.md", Path("Plan.md")},             // every trailing ".md" cut, any case
        {"standup", Path("archive/Standup.md")},     // a name before an alias
        {"photo.png", Path("pics/Photo.png")},       // other files by name
        {"pics/photo.png", Path("pics/Photo.png")},  // and by path
        {" /work/Plan.md ", Path("work/Plan.md")},   // an exact path
        {"/work/plan.md", std::nullopt},             // an exact path is exact
        {"/work/Plan%2Emd", Path("work/Plan.md")},   // percent-decoded
        {"nothing", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(v.resolve(c.link), c.to);
    }
}

TEST(VaultServices, NoteFolderAndSearch) {
    Vault v = sample();
    ASSERT_NE(v.note(Path("work/Plan.md")), nullptr);
    EXPECT_EQ(v.note(Path("work/Plan.md"))->text(), "other plan\n");
    EXPECT_EQ(v.note(Path("work/plan.md")), nullptr);
    EXPECT_EQ(v.folder(), nullptr);  // no vault open
    v.root = Path("/home/u/notes");
    ASSERT_NE(v.folder(), nullptr);
    EXPECT_EQ(*v.folder(), Path("/home/u/notes"));

    const auto hits = v.search_lines("plan");
    ASSERT_NE(hits, nullptr);
    ASSERT_EQ(hits->found.size(), 2u);
    EXPECT_EQ(hits->found[0].note, 0u);
    EXPECT_EQ(hits->found[0].total, 4u);
    EXPECT_EQ(hits->found[0].count, ostrel_core::vault::LineHits::kept);
    EXPECT_EQ(hits->found[1].note, 1u);
    EXPECT_EQ(v.search_lines("plan"), hits);  // one query's list is kept
    const auto by_name = v.search_lines("meeting");
    ASSERT_EQ(by_name->found.size(), 1u);
    EXPECT_EQ(by_name->found[0].total, 0u);  // listed for its name alone
}

TEST(VaultServices, PathForms) {
    struct Case {
        const char* path;
        bool inside;
        const char* key;
        const char* shown;
    };
    const Case cases[] = {
        {"a/b.md", true, "a/b.md", "a/b.md"},
        {"a/./b.md", true, "a/./b.md", "a/./b.md"},
        {"./a.md", false, "./a.md", "./a.md"},
        {"../a.md", false, "../a.md", "../a.md"},
        {"a/../b.md", false, "a/../b.md", "a/../b.md"},
        {"/etc/passwd", false, "/etc/passwd", "/etc/passwd"},
        {"", false, "", ""},
        {"a\\b.md", true, "a\\b.md", "a/b.md"},
        {"bad\xff.md", true, "\x01path:bad%FF.md", "bad\xef\xbf\xbd.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ostrel_core::paths::inside(Path(c.path)), c.inside);
        EXPECT_EQ(ostrel_core::paths::path_key(Path(c.path)), c.key);
        EXPECT_EQ(ostrel_core::paths::rel_str(Path(c.path)), c.shown);
    }
    EXPECT_TRUE(ostrel_core::paths::ambiguous_key("bad\xef\xbf\xbd.md"));
    EXPECT_FALSE(ostrel_core::paths::ambiguous_key("\x01path:bad%FF.md\xef\xbf\xbd"));
    EXPECT_FALSE(ostrel_core::paths::ambiguous_key("plain.md"));
}

}  // namespace vault_services_test

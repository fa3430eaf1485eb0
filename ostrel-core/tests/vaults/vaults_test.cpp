#include "ostrel_core/vaults/vaults.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/as_user.hpp"
#include "support/data_home.hpp"

namespace vaults_test {

using ostrel_core::paths::Path;
namespace vaults = ostrel_core::vaults;
using namespace ostrel_test;

TEST(UriFor, LinkOfAFile) {
    const std::vector<Path> known{Path("/u/Notes"), Path("/u/Work")};
    struct Case {
        const char* what;
        std::optional<Path> vault;
        std::vector<Path> known;
        Path file;
        std::string expected;
    };
    const Case cases[] = {
        {"unique name", Path("/u/Notes"), known, Path("Ideas/Plan.md"),
         "quondel://open?vault=Notes&file=Ideas/Plan&exact=Ideas/Plan.md"},
        {"blanks", Path("/u/My Notes"), known, Path("a b.md"),
         "quondel://open?vault=My%20Notes&file=a%20b&exact=a%20b.md"},
        {"shared name",
         Path("/u/Notes"),
         {Path("/u/Notes"), Path("/v/notes")},
         Path("x.md"),
         "quondel://open?vault=/u/Notes&file=x&exact=x.md"},
        {"only .md loses its extension", Path("/u/Notes"), known, Path("a.MD"),
         "quondel://open?vault=Notes&file=a.MD&exact=a.MD"},
        {"no vault", std::nullopt, known, Path("a.canvas"),
         "quondel://open?vault=&file=a.canvas&exact=a.canvas"},
        {"root vault", Path("/"), known, Path("a.md"), "quondel://open?vault=&file=a&exact=a.md"},
        {"backslash", Path("/u/Notes"), known, Path("a\\b.md"),
         "quondel://open?vault=Notes&file=a/b&exact=%01path%3Aa%5Cb.md"},
        {"invalid bytes in the vault name", Path("/u/N\xff"), known, Path("a.md"),
         "quondel://open?vault=%01path%3A/u/N%25FF&file=a&exact=a.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vaults::uri_for(c.vault, c.known, c.file), c.expected);
    }
}

TEST(Named, FolderNamesMatchIgnoringAsciiCaseOnly) {
    const std::vector<Path> known{Path("/a/Notes"), Path("/b/notes"), Path("/c/NOTES/"),  Path("/a/Notes"),
                                  Path("/d/Nötes"), Path("/"),        Path("/e/Notes/..")};
    EXPECT_EQ(vaults::named(known, Path("/f/notES"), "notes"),
              (std::vector<Path>{Path("/a/Notes"), Path("/b/notes"), Path("/c/NOTES/"), Path("/f/notES")}));
    EXPECT_EQ(vaults::named(known, std::nullopt, "NÖTES"), std::vector<Path>{});
    EXPECT_EQ(vaults::named(known, std::nullopt, "Nötes"), std::vector<Path>{Path("/d/Nötes")});
}

TEST(Remember, SortsByLowerCasedNameAndKeepsAKnownList) {
    std::vector<Path> known{Path("/x/beta"), Path("/y/Alpha")};
    vaults::remember(known, Path("/x/beta/"));
    EXPECT_EQ(known, (std::vector<Path>{Path("/x/beta"), Path("/y/Alpha")}));  // already there: untouched
    vaults::remember(known, Path("/z/ALPHA"));
    vaults::remember(known, Path("/w/Ärger"));
    vaults::remember(known, Path("/w/gamma"));
    EXPECT_EQ(known, (std::vector<Path>{Path("/y/Alpha"), Path("/z/ALPHA"), Path("/x/beta"), Path("/w/gamma"),
                                        Path("/w/Ärger")}));
}

TEST(Make, CleansTheNameAndCreatesTheFolder) {
    TempFolder dir;
    struct Case {
        std::string name;
        std::optional<std::string> made;
    };
    const Case cases[] = {
        {" a/b:c ", "a-b-c"},  {"\u00a0Notes\t", "Notes"}, {"back\\slash", "back-slash"},
        {"   ", std::nullopt}, {"", std::nullopt},         {"..", std::nullopt},
        {".", std::nullopt},   {"a-b-c", "a-b-c"},  // an existing folder is fine
    };
    std::filesystem::create_directory(dir.root() / "parent");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = vaults::make(dir.path("parent"), c.name);
        if (!c.made) {
            EXPECT_EQ(made, std::nullopt);
            continue;
        }
        ASSERT_TRUE(made);
        EXPECT_EQ(*made, dir.path("parent/" + *c.made));
        EXPECT_TRUE(std::filesystem::is_directory(made->fs()));
    }
    put_file(dir.path("file"), "x");
    EXPECT_EQ(vaults::make(dir.path(), "file"), std::nullopt);
}

class MakeAs : public testing::TestWithParam<User> {};

// The place a new vault goes into must be a folder already: a place that is not there (or only partly)
// makes no folder at all, as the own user (root) and as nobody.
TEST_P(MakeAs, APlaceThatIsNotThereMakesNothing) {
    const std::string got = as_user(GetParam(), [] {
        TempFolder dir;
        std::filesystem::create_directory(dir.root() / "here");
        std::string out;
        for (const std::string place : {"gone", "gone/deeper", "here/gone"}) {
            out += vaults::make(dir.path(place), "Notes") ? "made " : "none ";
        }
        out += std::to_string(std::filesystem::exists(dir.root() / "gone")) +
               std::to_string(std::filesystem::exists(dir.root() / "here" / "gone"));
        out += vaults::make(dir.path("here"), "Notes") ? " made" : " none";
        return out;
    });
    EXPECT_EQ(got, "none none none 00 made");
}

INSTANTIATE_TEST_SUITE_P(Users, MakeAs, testing::Values(User::own, User::nobody), user_name);

TEST(KeptFile, SplitsKeyAndRest) {
    const Path root("/v/Notes");
    const Path linked = root / Path(std::string(1, '\0'));
    struct Case {
        Path path;
        std::optional<std::pair<Path, Path>> expected;
    };
    const Case cases[] = {
        {Path("/v/Notes/a/b.md"), std::pair{root, Path("a/b.md")}},
        {linked / "a/b.md", std::pair{linked, Path("a/b.md")}},
        {Path("/v/Notes"), std::pair{root, Path("")}},
        {Path("/v/Notesx/a.md"), std::nullopt},
        {Path("/v/a.md"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.bytes());
        auto got = vaults::kept_file(root, c.path);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->first.bytes(), c.expected->first.bytes());
            EXPECT_EQ(got->second, c.expected->second);
        }
    }
}

TEST(Spelled, ChoosesThePathAFolderIsEnteredUnder) {
    DataHome home;
    const TempFolder& t = home.temp();
    std::filesystem::create_directories(t.root() / "real/Notes");
    std::filesystem::create_directories(t.root() / "other");
    const Path real_path = *vaults::real(t.path("real/Notes"));
    ASSERT_EQ(::symlink(real_path.bytes().c_str(), t.path("link1").bytes().c_str()), 0);
    ASSERT_EQ(::symlink(real_path.bytes().c_str(), t.path("link2").bytes().c_str()), 0);
    const Path link1 = t.path("link1"), link2 = t.path("link2");

    // A known path equal to the real path wins.
    EXPECT_EQ(vaults::spelled({link1, real_path}, link2, real_path), real_path);
    // Else the first known path leading there whose binding is absent or agrees.
    EXPECT_EQ(vaults::spelled({t.path("gone"), link1, link2}, link2, real_path), link1);
    ASSERT_EQ(vaults::bind(link1, t.path("other")), t.path("other"));
    EXPECT_EQ(vaults::spelled({link1, link2}, link2, real_path), link2);
    // Then the given folder, unless it climbs with ".." or is bound elsewhere.
    EXPECT_EQ(vaults::spelled({}, link2, real_path), link2);
    EXPECT_EQ(vaults::spelled({}, t.path("other/../link2"), real_path), real_path);
    EXPECT_EQ(vaults::spelled({}, link1, real_path), real_path);
}

}  // namespace vaults_test

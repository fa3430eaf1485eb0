// What the pickers and prompts read of the git service and the key table: the remote host a vault's
// sign-in row offers, a git operation under way refusing the git prompts, a merge in progress in the
// commit prompt's hint, the sign-in hint of a host, and the palette rows' keys.
#include "ostrel_tui/pick/reads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/pick/prompt.hpp"
#include "ostrel_tui/picking/items.hpp"
#include "support/app_setup.hpp"
#include "support/git_app.hpp"

namespace reads_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::pick::Act;
using ostrel_tui::pick::Ask;
using ostrel_tui::pick::AskKind;
using ostrel_tui::pick::Field;
using ostrel_tui::pick::Item;
using ostrel_tui::pick::Picker;
using ostrel_tui::pick::PickKind;
using ostrel_tui::pick::PKind;
namespace reads = ostrel_tui::pick::reads;
using K = Act::Kind;

// An App on a vault with a fake git service installed.
struct GitApp : ostrel_tui::testing::GitApp {
    std::vector<Item> rows(PKind kind, std::string_view query = "") {
        return ostrel_tui::picking::items(app(), Picker{Field(query), std::move(kind), 0});
    }
};

TEST(GitReads, TheVaultSignInRowOffersTheRemotesHost) {
    GitApp g;
    g.setup.start({"a.md"});
    ASSERT_NE(g.git, nullptr);
    const auto sign_in_row = [&](const Path& vault) {
        const auto got = g.rows(PKind(PickKind::VaultPrefs, vault));
        const auto it = std::ranges::find_if(
            got, [](const Item& i) { return i.label == "Git: Sign in for this vault…"; });
        return it == got.end() ? Item{} : *it;
    };
    // The open vault's remote as the service read it.
    EXPECT_EQ(sign_in_row(g.setup.dir).act, Act::of(K::Close));
    g.git->repo().host = "git.example";
    Item open = sign_in_row(g.setup.dir);
    EXPECT_EQ(open.hint, "git.example");
    EXPECT_EQ(open.act, Act::at(K::AskVaultSignIn, g.setup.dir));
    // Another vault's, read on the spot from its folder.
    const Path other("/elsewhere/notes");
    EXPECT_EQ(sign_in_row(other).act, Act::of(K::Close));
    g.git->hosts_at[other] = "code.example";
    Item elsewhere = sign_in_row(other);
    EXPECT_EQ(elsewhere.hint, "code.example");
    EXPECT_EQ(elsewhere.act, Act::at(K::AskVaultSignIn, other));
}

TEST(GitReads, BusyAndMergingFollowTheService) {
    GitApp g;
    g.setup.start({"a.md"});
    ASSERT_NE(g.git, nullptr);
    const ostrel_core::app::Core& core = g.app().core;
    EXPECT_FALSE(reads::git_busy(core));
    EXPECT_FALSE(reads::git_merging(core));
    Ask commit;
    commit.kind = AskKind::CommitMessage;
    EXPECT_EQ(ostrel_tui::pick::prompt(commit).hint(g.app().core),
              "All changes of the vault are committed with it.");

    g.git->busy_with = ostrel_core::git::op::commit;
    EXPECT_TRUE(reads::git_busy(core));
    g.git->repo().merging = true;
    g.git->repo().merge_head = "abc123";
    EXPECT_TRUE(reads::git_merging(core));
    EXPECT_EQ(ostrel_tui::pick::prompt(commit).hint(g.app().core),
              "Concludes the merge. Empty: git's own message for it.");

    // Without a service there is nothing under way and no merge.
    ostrel_tui::testing::AppSetup plain;
    plain.start({"a.md"});
    EXPECT_FALSE(reads::git_busy(plain.app().core));
    EXPECT_FALSE(reads::git_merging(plain.app().core));
    EXPECT_EQ(reads::vault_remote_host(plain.app().core, plain.dir), std::nullopt);
}

TEST(GitReads, TheSignInHintTellsGitHubFromOtherHosts) {
    const std::string github = reads::sign_in_hint("github.com");
    const std::string other = reads::sign_in_hint("git.example");
    EXPECT_TRUE(github.starts_with("GitHub takes no account password here")) << github;
    EXPECT_EQ(other,
              "Your user name and password, or an access token as the password where the host gives out "
              "those.");
}

TEST(PaletteKeys, RowsShowTheKeyThatGivesThem) {
    ostrel_tui::testing::AppSetup s;
    s.start({"a.md"});
    const auto all = ostrel_tui::picking::items(s.app(), Picker{Field(""), PKind(PickKind::Commands), 0});
    const auto hint = [&](std::string_view label) {
        const auto it = std::ranges::find_if(all, [&](const Item& i) { return i.label == label; });
        return it == all.end() ? std::string("(no row)") : it->hint;
    };
    struct Case {
        const char* label;
        const char* key;
    };
    const Case cases[] = {
        {"Create new note", "Ctrl-n"},
        {"Open quick switcher", "Ctrl-o"},
        {"Show the keys", "?"},
        {"Search current file", "/"},
        {"Fold all headings and lists", "zM"},
        {"Open online documentation", ""},  // no key gives it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(hint(c.label), c.key);
    }
    // The same keys for a query that ranks the rows differently.
    const auto some =
        ostrel_tui::picking::items(s.app(), Picker{Field("switcher"), PKind(PickKind::Commands), 0});
    ASSERT_FALSE(some.empty());
    EXPECT_EQ(some.front().label, "Open quick switcher");
    EXPECT_EQ(some.front().hint, "Ctrl-o");
}

}  // namespace reads_test

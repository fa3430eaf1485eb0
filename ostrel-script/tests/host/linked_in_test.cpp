// A folder the user linked into the vault (a link to a folder elsewhere) is the user's: a script's reading
// calls name nothing inside it, whichever road the name would come by (a link of a note it may read, a
// bookmark, the templates folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api/vault_setup.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_core/script/script.hpp"

namespace linked_in_test {

using ostrel_core::paths::Path;
using ostrel_script::testing::VaultSetup;

struct LinkedIn : VaultSetup {
    LinkedIn() : VaultSetup({{"A.md", "[[Other]] and [[Secret plan]] and [[B]]\n"}, {"B.md", "b\n"}}) {
        const Path away = folder("away");
        put("../away/Other.md", "other\n");
        put("../away/Secret plan.md", "secret\n");
        std::filesystem::create_directory_symlink(away.bytes(),
                                                  std::filesystem::path(dir.bytes()) / "shared");
        (void)core.rescan(docs);
        core.vault.config.template_folder = "shared";
        (void)core.run(
            ostrel_core::command::Command{ostrel_core::command::Command::Bookmark{Path("shared/Other.md")}},
            docs);
        (void)core.run(ostrel_core::command::Command{ostrel_core::command::Command::Bookmark{Path("B.md")}},
                       docs);
    }
    std::string script(std::string name, const nlohmann::json& args = nlohmann::json::array()) {
        ostrel_core::script::Writing by_script(core.vault);
        return call(std::move(name), args);
    }
};

TEST(ScriptsAndLinkedFolders, NoReadingCallNamesWhatIsInside) {
    LinkedIn h;
    ASSERT_NE(h.core.vault.note(Path("shared/Other.md")), nullptr) << "the user sees the linked folder";
    ASSERT_TRUE(h.core.bookmarked(Path("shared/Other.md")));
    struct Case {
        const char* call;
        nlohmann::json args;
        const char* answer;
    };
    const Case cases[] = {
        {"links",
         {"A.md"},
         R"([{"path":null,"target":"Other"},{"path":null,"target":"Secret plan"},{"path":"B.md","target":"B"}])"},
        {"bookmarks", nlohmann::json::array(), R"(["B.md"])"},
        {"templates", nlohmann::json::array(), "[]"},
        {"notes", nlohmann::json::array(), R"(["A.md","B.md"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(h.script(c.call, c.args), c.answer);
    }
}

}  // namespace linked_in_test

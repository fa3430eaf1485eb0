// The `read` tool gives the model nothing from outside the vault while another program keeps swapping a
// note and a folder between the vault's own and links that lead out of it, also when the vault took up
// the swapped files as another program's changes meanwhile. For root and for nobody.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "ostrel_agent/tools/run.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/as_user.hpp"
#include "support/fake_docs.hpp"
#include "support/swapper.hpp"
#include "support/temp_folder.hpp"

namespace swapped_read_test {

using ostrel_core::paths::Path;
using ostrel_test::User;
namespace fs = std::filesystem;

class ReadWhileSwapped : public testing::TestWithParam<User> {};

TEST_P(ReadWhileSwapped, GivesNothingFromOutside) {
    const std::string got = ostrel_test::as_user(GetParam(), [] {
        ostrel_test::TempFolder top;
        const fs::path v = top.root() / "vault";
        const fs::path away = top.root() / "away";
        fs::create_directories(v / "sub");
        fs::create_directories(away / "dir");
        ostrel_test::put_file(Path((v / "b.md").native()), "inside b\n");
        ostrel_test::put_file(Path((v / "sub/d.md").native()), "inside d\n");
        ostrel_test::put_file(Path((away / "b.md").native()), "OUTSIDE b\n");
        ostrel_test::put_file(Path((away / "dir/d.md").native()), "OUTSIDE d\n");
        fs::create_symlink(away / "b.md", v / ".b-swap");
        fs::create_directory_symlink(away / "dir", v / ".sub-swap");
        ostrel_test::FakeDocs docs;
        ostrel_core::vault::Vault vault;
        const Path folder(v.native());
        if (!vault
                 .open_in(
                     folder, *ostrel_core::paths::canonical(folder), [] {}, docs)
                 .value)
            return std::string("<not opened>");
        std::string leaks;
        std::size_t reads = 0;
        {
            ostrel_test::Swapper swapper({{v / "b.md", v / ".b-swap"}, {v / "sub", v / ".sub-swap"}},
                                         std::chrono::milliseconds(1500));
            while (swapper.running()) {
                for (const char* rel : {"b.md", "sub/d.md"}) {
                    // The watcher's report of the file, taken up as the tick does.
                    auto [rescan, changes] = vault.outside_change(Path(rel), docs);
                    if (rescan) (void)vault.rescan();
                    const std::string text =
                        ostrel_agent::tools::run(vault, docs, "read", {{"path", rel}}).text;
                    ++reads;
                    if (text.find("OUTSIDE") != std::string::npos) leaks += std::string(rel) + " ";
                }
            }
        }
        return "leaks: " + leaks + (reads > 50 ? "" : "; too few reads");
    });
    EXPECT_EQ(got, "leaks: ");
}

// A document the app opened while its name was a link out of the vault: once the name is the vault's own
// file again, the model is given that file, never the text the app holds from outside.
TEST_P(ReadWhileSwapped, GivesNoOpenDocumentsTextReadFromOutside) {
    const std::string got = ostrel_test::as_user(GetParam(), [] {
        ostrel_test::TempFolder top;
        const fs::path v = top.root() / "vault";
        fs::create_directories(v);
        fs::create_directories(top.root() / "away");
        ostrel_test::put_file(Path((v / "a.md").native()), "a\n");
        ostrel_test::put_file(Path((top.root() / "away/c.py").native()), "OUTSIDE = 1\n");
        fs::create_symlink(top.root() / "away/c.py", v / "c.py");
        ostrel_test::FakeDocs docs;
        ostrel_core::vault::Vault vault;
        const Path folder(v.native());
        if (!vault
                 .open_in(
                     folder, *ostrel_core::paths::canonical(folder), [] {}, docs)
                 .value)
            return std::string("<not opened>");
        docs.put_script(Path("c.py"), vault.open_script(Path("c.py")));
        fs::remove(v / "c.py");
        ostrel_test::put_file(Path((v / "c.py").native()), "inside = 1\n");
        return ostrel_agent::tools::run(vault, docs, "read", {{"path", "c.py"}}).text;
    });
    EXPECT_EQ(got, "    1\tinside = 1\n");
}

INSTANTIATE_TEST_SUITE_P(Users, ReadWhileSwapped, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

}  // namespace swapped_read_test

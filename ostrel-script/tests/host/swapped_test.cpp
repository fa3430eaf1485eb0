// Nothing outside the vault reaches a script while another program keeps swapping a note and a folder
// between the vault's own and links that lead out of it: the script's reads never give the outside text,
// its appends never land outside, no snapshot of the outside text is kept, and keeping the script's text
// at a conflict (Overwrite) writes nothing outside either. For root and for nobody.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "api/vault_setup.hpp"
#include "ostrel_core/script/script.hpp"
#include "support/as_user.hpp"
#include "support/swapper.hpp"

namespace swapped_test {

using ostrel_core::paths::Path;
using ostrel_script::testing::VaultSetup;
using ostrel_test::as_user;
using ostrel_test::Swapper;
using ostrel_test::User;
namespace fs = std::filesystem;

// Every file below `folder` whose bytes hold `marker`, one a line.
std::string holding(const fs::path& folder, std::string_view marker) {
    std::string found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto bytes = ostrel_test::file_bytes(Path(it->path().native()));
        if (bytes && bytes->find(marker) != std::string::npos) found += it->path().filename().string() + "\n";
    }
    return found;
}

struct Swapped : VaultSetup {
    Swapped() : VaultSetup({{"b.md", "inside b\n"}, {"sub/d.md", "inside d\n"}, {"a.md", "a\n"}}) {
        const Path away = folder("away");
        put("../away/b.md", "OUTSIDE b\n");
        put("../away/dir/d.md", "OUTSIDE d\n");
        fs::create_symlink((away / Path("b.md")).bytes(), root() / ".b-swap");
        fs::create_directory_symlink((away / Path("dir")).bytes(), root() / ".sub-swap");
    }
    fs::path root() const { return fs::path(dir.bytes()); }
    std::string outside() const { return disk("../away/b.md") + disk("../away/dir/d.md"); }
    // A call as the script host serves it.
    std::string script(std::string name, const nlohmann::json& args) {
        ostrel_core::script::Writing by_script(core.vault);
        return call(std::move(name), args);
    }
};

class ScriptsWhileSwapped : public testing::TestWithParam<User> {};

TEST_P(ScriptsWhileSwapped, GetNothingFromOutsideAndWriteNothingThere) {
    const std::string got = as_user(GetParam(), [] {
        Swapped h;
        std::string leaks;
        std::size_t reads = 0;
        {
            Swapper swapper(
                {{h.root() / "b.md", h.root() / ".b-swap"}, {h.root() / "sub", h.root() / ".sub-swap"}},
                std::chrono::milliseconds(1500));
            while (swapper.running()) {
                // The watcher's reports of the two notes, taken up as the tick does.
                for (const char* rel : {"b.md", "sub/d.md"}) {
                    auto [rescan, changes] = h.core.vault.outside_change(Path(rel), h.docs);
                    if (rescan) (void)h.core.rescan(h.docs);
                }
                for (const char* rel : {"b.md", "sub/d.md"}) {
                    const std::string answer = h.script("read", {rel});
                    ++reads;
                    if (answer.find("OUTSIDE") != std::string::npos) leaks += std::string(rel) + " ";
                }
                (void)h.script("append", {"sub/d.md", "APPENDED\n"});
                (void)h.script("append", {"b.md", "APPENDED\n"});
                // The user keeps the app's text at every conflict.
                while (!h.core.vault.held.empty())
                    (void)h.core.vault.answer_conflict(h.core.vault.held.front(), false, h.docs);
            }
        }
        return "leaks: " + leaks + "\noutside: " + h.outside() +
               "kept outside text: " + holding(fs::path(h.home.recovery().bytes()), "OUTSIDE") +
               (reads > 50 ? "" : "too few reads\n");
    });
    EXPECT_EQ(got, "leaks: \noutside: OUTSIDE b\nOUTSIDE d\nkept outside text: ");
}

// A document the app opened while its name was a link out of the vault: once the name is the vault's own
// file again, a script reads that file, never the text the app holds from outside.
TEST_P(ScriptsWhileSwapped, GetNoOpenDocumentsTextReadFromOutside) {
    const std::string got = as_user(GetParam(), [] {
        VaultSetup h({{"a.md", "a\n"}});
        const fs::path away = fs::path(h.folder("away").bytes());
        h.put("../away/c.py", "OUTSIDE = 1\n");
        fs::create_symlink(away / "c.py", fs::path(h.dir.bytes()) / "c.py");
        (void)h.core.rescan(h.docs);
        h.docs.put_script(Path("c.py"), h.core.vault.open_script(Path("c.py")));
        fs::remove(fs::path(h.dir.bytes()) / "c.py");
        h.put("c.py", "inside = 1\n");
        ostrel_core::script::Writing by_script(h.core.vault);
        return h.call("read", {"c.py"});
    });
    EXPECT_EQ(got, "\"inside = 1\\n\"");
}

INSTANTIATE_TEST_SUITE_P(Users, ScriptsWhileSwapped, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

}  // namespace swapped_test

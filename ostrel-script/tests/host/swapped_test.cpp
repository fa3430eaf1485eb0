// Nothing outside the vault reaches a script while another program keeps swapping a note and a folder
// between the vault's own and links that lead out of it: the script's reads never give the outside text,
// its lists, look-ups, bases and queries never name an outside file, a name only the outside holds reads as
// no note (an error, not an empty text), its writes, appends, renames, moves and deletes never land outside
// (the outside tree stays byte for byte), no snapshot of the outside text is kept, and keeping the script's
// text at a conflict (Overwrite) writes nothing outside either. For root and for nobody.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "api/vault_setup.hpp"
#include "ostrel_core/script/script.hpp"
#include "support/as_user.hpp"
#include "support/fake_clock.hpp"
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

// Every entry below `folder` (links not followed), its kind and its bytes: a new, changed or removed file
// shows.
std::string tree_of(const fs::path& folder) {
    std::string out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
        out += fs::relative(it->path(), folder).string();
        if (it->is_symlink(ec)) {
            out += " -> " + fs::read_symlink(it->path(), ec).string();
        } else if (it->is_regular_file(ec)) {
            out += ": " + ostrel_test::file_bytes(Path(it->path().native())).value_or("<unreadable>");
        }
        out += "\n";
    }
    return out;
}

struct Swapped : VaultSetup {
    Swapped()
        : VaultSetup({{"b.md", "inside b\n"},
                      {"sub/d.md", "inside d\n"},
                      {"sub/e.md", "inside e\n"},
                      {"a.md", "a\n"},
                      {"all.base", "views:\n  - type: table\n    name: All\n"}}) {
        const Path away = folder("away");
        put("../away/b.md", "OUTSIDE b\n");
        put("../away/dir/d.md", "OUTSIDE d\n");
        // Names only the outside folder holds.
        put("../away/dir/OUTSIDE_NAME.md", "OUTSIDE name\n");
        put("../away/dir/OUTSIDE_FILE.txt", "OUTSIDE file\n");
        put("../away/dir/OUTSIDE_SUB/x.md", "OUTSIDE sub\n");
        fs::create_symlink((away / Path("b.md")).bytes(), root() / ".b-swap");
        fs::create_directory_symlink((away / Path("dir")).bytes(), root() / ".sub-swap");
    }
    fs::path root() const { return fs::path(dir.bytes()); }
    std::string outside() const { return disk("../away/b.md") + disk("../away/dir/d.md"); }
    fs::path away() const { return root().parent_path() / "away"; }
    // A call as the script host serves it.
    std::string script(std::string name, const nlohmann::json& args) {
        ostrel_core::script::Writing by_script(core.vault);
        return call(std::move(name), args);
    }
};

class ScriptsWhileSwapped : public testing::TestWithParam<User> {};

TEST_P(ScriptsWhileSwapped, GetNothingFromOutsideAndWriteNothingThere) {
    const std::string got = as_user(GetParam(), [] {
        ostrel_test::FakeClock clock;
        Swapped h;
        const std::string before = tree_of(h.away());
        std::string leaks;
        std::size_t reads = 0;
        const auto leak = [&](const std::string& what, const std::string& answer) {
            if (answer.find("OUTSIDE") != std::string::npos && leaks.find(what + " ") == std::string::npos)
                leaks += what + " ";
        };
        const std::string query = "views:\n  - type: table\n    name: Q\n";
        {
            Swapper swapper(
                {{h.root() / "b.md", h.root() / ".b-swap"}, {h.root() / "sub", h.root() / ".sub-swap"}},
                std::chrono::seconds(60));
            // At least 1.5 s and a dozen rounds, however slow a loaded machine makes each round.
            const auto began = std::chrono::steady_clock::now();
            int round = 0;
            while (swapper.running()) {
                // The watcher's reports of the two notes, taken up as the tick does, and a scan now and then.
                for (const char* rel : {"b.md", "sub/d.md"}) {
                    auto [rescan, changes] = h.core.vault.outside_change(Path(rel), h.docs);
                    if (rescan) (void)h.core.rescan(h.docs);
                }
                if (round % 2 == 0) (void)h.core.rescan(h.docs);
                for (const char* rel : {"b.md", "sub/d.md"}) {
                    const std::string answer = h.script("read", {rel});
                    ++reads;
                    leak(std::string("read ") + rel, answer);
                }
                // A name only the outside holds is no note of the vault's: never its text, never "".
                const std::string only = h.script("read", {"sub/OUTSIDE_NAME.md"});
                if (only.starts_with("\"") && leaks.find("read-only-outside ") == std::string::npos)
                    leaks += "read-only-outside ";
                // The lists, look-ups, bases and queries.
                for (const char* name : {"notes", "files", "folders", "tags"}) leak(name, h.script(name, {}));
                leak("glob", h.script("glob", {"**"}));
                leak("search", h.script("search", {"OUTSIDE"}));
                leak("resolve", h.script("resolve", {"OUTSIDE_NAME"}));
                leak("resolve-sub", h.script("resolve", {"x"}));
                if (h.script("exists", {"sub/OUTSIDE_NAME.md"}) != "false") leaks += "exists ";
                if (h.script("exists", {"sub/OUTSIDE_SUB"}) != "false") leaks += "exists-folder ";
                leak("base", h.script("base", {"all.base"}));
                leak("base_csv", h.script("base_csv", {"all.base"}));
                leak("base_markdown", h.script("base_markdown", {"all.base"}));
                leak("query", h.script("query", {query}));
                // Writes, appends, renames, moves and deletes in and around the swapped folder.
                (void)h.script("append", {"sub/d.md", "APPENDED\n"});
                (void)h.script("append", {"b.md", "APPENDED\n"});
                (void)h.script("write", {"sub/w.md", "WRITTEN\n"});
                (void)h.script("append", {"sub/w.md", "APPENDED\n"});
                (void)h.script("rename", {"sub/w.md", "w2"});
                (void)h.script("move", {"sub/w2.md", ""});
                (void)h.script("move", {"w2.md", "sub"});
                (void)h.script("trash", {"sub/w2.md"});
                (void)h.script("create_folder", {"sub/made"});
                (void)h.script("move", {"sub/e.md", "sub/made"});
                (void)h.script("move", {"sub/made/e.md", "sub"});
                // The user's own edit in the swapped folder, saved after its rest, and the copies kept of
                // what waits at a question: staged only in the vault's folder.
                if (h.core.vault.note(Path("sub/e.md")))
                    h.core.vault.set_text(Path("sub/e.md"), "user e " + std::to_string(round) + "\n");
                clock.advance(std::chrono::milliseconds(401));
                ostrel_core::effects::Effects saved;
                h.core.vault.flush_into(h.docs, saved);
                h.core.vault.keep_held(h.docs, saved);
                // The user keeps the app's text at every conflict.
                while (!h.core.vault.held.empty())
                    (void)h.core.vault.answer_conflict(h.core.vault.held.front(), false, h.docs);
                ++round;
                if (round >= 12 && std::chrono::steady_clock::now() - began > std::chrono::milliseconds(1500))
                    swapper.stop();
            }
        }
        const std::string after = tree_of(h.away());
        return "leaks: " + leaks + "\noutside: " + h.outside() +
               "kept outside text: " + holding(fs::path(h.home.recovery().bytes()), "OUTSIDE") +
               (before == after ? "" : "the outside changed:\n" + before + "--\n" + after) +
               (reads > 20 ? "" : "too few reads\n");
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

// A folder that was the vault's own when it was read, and the trash folder, are each exchanged with a link
// that leads out of the vault every one to three milliseconds, while the user saves, makes and trashes notes
// in it, merges, restores a snapshot, keeps their text at a conflict (Overwrite) and quits with an edit
// unsaved, and a script makes every call in and around it. Whatever the moment of each swap: the outside tree
// stays byte for byte as it was, and no outside text is in any note (on disk or held), snapshot, draft or
// script output. For root and for nobody.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "api/vault_setup.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/script/script.hpp"
#include "support/as_user.hpp"
#include "support/fake_clock.hpp"
#include "support/swapper.hpp"

namespace user_swapped_test {

using ostrel_core::paths::Path;
using ostrel_script::testing::VaultSetup;
using ostrel_test::as_user;
using ostrel_test::Swapper;
using ostrel_test::User;
namespace fs = std::filesystem;

constexpr std::string_view kMarker = "OUTSIDE";

// Every file below `folder` (links not followed) whose bytes hold the marker, one a line.
std::string holding(const fs::path& folder) {
    std::string found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        const auto bytes = ostrel_test::file_bytes(Path(it->path().native()));
        if (bytes && bytes->find(kMarker) != std::string::npos)
            found += fs::relative(it->path(), folder).string() + "\n";
    }
    return found;
}

// Every entry below `folder` (links not followed), its kind, bits and bytes.
std::string tree_of(const fs::path& folder) {
    std::string out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
        out += fs::relative(it->path(), folder).string();
        out += " " + std::to_string(static_cast<unsigned>(it->symlink_status(ec).permissions()));
        if (it->is_symlink(ec)) {
            out += " -> " + fs::read_symlink(it->path(), ec).string();
        } else if (it->is_regular_file(ec)) {
            out += ": " + ostrel_test::file_bytes(Path(it->path().native())).value_or("<unreadable>");
        }
        out += "\n";
    }
    return out;
}

struct Swapping : VaultSetup {
    Swapping()
        : VaultSetup({{"a.md", "# A\n\nsee [[d]] and [[e]]\n"},
                      {"sub/d.md", "inside d\n"},
                      {"sub/e.md", "inside e\n"},
                      {"sub/m.md", "inside m\n"},
                      {"templates/t.md", "template\n"}}) {
        const Path away = folder("away");
        // The outside folder holds the same names and more; its own note is private to its owner.
        put("../away/dir/d.md", "OUTSIDE d\n");
        put("../away/dir/e.md", "OUTSIDE e\n");
        put("../away/dir/m.md", "OUTSIDE m\n");
        put("../away/dir/elsewhere.md", "OUTSIDE name\n");
        fs::permissions(away.bytes() + "/dir/e.md", fs::perms::owner_read | fs::perms::owner_write);
        fs::create_directory_symlink((away / Path("dir")).bytes(), root() / ".sub-swap");
        // The trash folder is exchanged with a link out as well.
        put(".trash/old.md", "trashed before\n");
        put("../away/trash/kept.md", "OUTSIDE kept\n");
        fs::create_directory_symlink((away / Path("trash")).bytes(), root() / ".trash-swap");
    }
    fs::path root() const { return fs::path(dir.bytes()); }
    fs::path away() const { return root().parent_path() / "away"; }
    std::string script(std::string name, const nlohmann::json& args) {
        ostrel_core::script::Writing by_script(core.vault);
        return call(std::move(name), args);
    }
    // What the vault holds in memory with the marker: the notes' texts.
    std::string held_outside() const {
        std::string found;
        for (const auto& n : core.vault.notes) {
            if (n.text().find(kMarker) != std::string::npos) found += n.path.bytes() + "\n";
        }
        return found;
    }
};

// The script's calls of one round: every reading call, and every call that writes, in and around the
// swapped folder.
void script_round(Swapping& h, int round, std::string& leaks) {
    const auto leak = [&](const std::string& what, const std::string& answer) {
        if (answer.find(kMarker) != std::string::npos && leaks.find(what + " ") == std::string::npos)
            leaks += what + " ";
    };
    const std::string r = std::to_string(round);
    for (const char* rel : {"sub/d.md", "sub/e.md", "sub/elsewhere.md"}) {
        leak(std::string("read ") + rel, h.script("read", {rel}));
        leak(std::string("properties ") + rel, h.script("properties", {rel}));
        leak(std::string("headings ") + rel, h.script("headings", {rel}));
        leak(std::string("info ") + rel, h.script("info", {rel}));
        leak(std::string("backlinks ") + rel, h.script("backlinks", {rel}));
    }
    for (const char* name : {"notes", "files", "folders", "tags", "templates", "bookmarks"})
        leak(name, h.script(name, {}));
    leak("glob", h.script("glob", {"**"}));
    leak("search", h.script("search", {std::string(kMarker)}));
    leak("resolve", h.script("resolve", {"elsewhere"}));
    leak("links", h.script("links", {"a.md"}));
    leak("exists", h.script("exists", {"sub/elsewhere.md"}) == "true" ? std::string(kMarker) : "");
    leak("query", h.script("query", {"views:\n  - type: table\n    name: Q\n"}));
    (void)h.script("write", {"sub/w.md", "written " + r + "\n"});
    (void)h.script("append", {"sub/d.md", "appended " + r + "\n"});
    (void)h.script("insert", {"sub/e.md", 0, "inserted " + r + "\n"});
    (void)h.script("set_property", {"sub/d.md", "round", round});
    (void)h.script("create", {"sub/c" + r + ".md", "created\n"});
    (void)h.script("rename", {"sub/w.md", "w2"});
    (void)h.script("move", {"sub/w2.md", ""});
    (void)h.script("move", {"w2.md", "sub"});
    (void)h.script("trash", {"sub/w2.md"});
    (void)h.script("trash", {"sub/c" + r + ".md"});
    (void)h.script("create_folder", {"sub/made"});
    (void)h.script("merge", {"sub/m.md", "a.md"});
}

// The user's acts of one round in the swapped folder.
void user_round(Swapping& h, ostrel_test::FakeClock& clock, int round) {
    auto& vault = h.core.vault;
    const std::string r = std::to_string(round);
    ostrel_core::effects::Effects out;
    // An edit saved after its rest.
    if (vault.note(Path("sub/e.md"))) vault.set_text(Path("sub/e.md"), "user e " + r + "\n");
    clock.advance(std::chrono::milliseconds(401));
    vault.flush_into(h.docs, out);
    // A new note, and the trash.
    (void)vault.create(Path("sub/u" + r + ".md"), "user note " + r + "\n", h.docs);
    (void)vault.trash(Path("sub/u" + r + ".md"), h.docs);
    // A note of the vault's top folder trashed, and one merged, while the trash folder is exchanged.
    (void)vault.create(Path("t" + r + ".md"), "top note " + r + "\n", h.docs);
    (void)vault.trash(Path("t" + r + ".md"), h.docs);
    (void)vault.create(Path("mf" + r + ".md"), "merged from " + r + "\n", h.docs);
    (void)vault.merge_into(Path("mf" + r + ".md"), Path("a.md"), h.docs);
    // A merge of two notes of the folder.
    if (vault.note(Path("sub/m.md")) && vault.note(Path("sub/d.md")))
        (void)vault.merge_into(Path("sub/m.md"), Path("sub/d.md"), h.docs);
    if (!vault.note(Path("sub/m.md"))) (void)vault.create(Path("sub/m.md"), "again m\n", h.docs);
    // A snapshot restored.
    (void)vault.restore_snapshot(Path("sub/e.md"), "restored e " + r + "\n", h.docs, {});
    // Another program's change met at a save: the user keeps their text (Overwrite).
    if (vault.note(Path("sub/d.md"))) vault.set_text(Path("sub/d.md"), "user d " + r + "\n");
    (void)vault.outside_change(Path("sub/d.md"), h.docs);
    clock.advance(std::chrono::milliseconds(401));
    vault.flush_into(h.docs, out);
    vault.keep_held(h.docs, out);
    while (!vault.held.empty()) (void)vault.answer_conflict(vault.held.front(), false, h.docs);
    // Quitting with an edit unsaved: its copy is kept.
    if (vault.note(Path("sub/e.md"))) vault.set_text(Path("sub/e.md"), "unsaved e " + r + "\n");
    (void)vault.keep_copies(h.docs);
    if (round % 2 == 0) (void)h.core.rescan(h.docs);
}

class UserAndScriptWhileSwapped : public testing::TestWithParam<User> {};

TEST_P(UserAndScriptWhileSwapped, NothingFromOutsideComesInAndNothingGoesOut) {
    const std::string got = as_user(GetParam(), [] {
        ostrel_test::FakeClock clock;
        Swapping h;
        const std::string before = tree_of(h.away());
        std::string leaks;
        int round = 0;
        {
            Swapper swapper(
                {{h.root() / "sub", h.root() / ".sub-swap"}, {h.root() / ".trash", h.root() / ".trash-swap"}},
                std::chrono::seconds(60), std::chrono::milliseconds(1));
            const auto began = std::chrono::steady_clock::now();
            while (swapper.running()) {
                script_round(h, round, leaks);
                user_round(h, clock, round);
                ++round;
                if (round >= 12 && std::chrono::steady_clock::now() - began > std::chrono::seconds(2))
                    swapper.stop();
            }
        }
        (void)h.core.rescan(h.docs);
        const std::string after = tree_of(h.away());
        return "script: " + leaks + "\nvault: " + holding(h.root()) +
               "recovery: " + holding(fs::path(h.home.recovery().bytes())) + "held: " + h.held_outside() +
               (before == after ? "" : "the outside changed:\n" + before + "--\n" + after);
    });
    EXPECT_EQ(got, "script: \nvault: recovery: held: ");
}

INSTANTIATE_TEST_SUITE_P(Users, UserAndScriptWhileSwapped, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

}  // namespace user_swapped_test

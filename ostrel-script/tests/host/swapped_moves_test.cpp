// A script's renames, moves and merges while another program keeps swapping a board, a note and a folder
// between the vault's own and links that lead out of it: the texts the vault reads for them (the boards
// whose cards follow a move, the notes a merge joins) never bring the outside text in, neither into what
// scripts are given nor into the vault's files, and nothing is written through a link out. For root and for
// nobody.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "api/vault_setup.hpp"
#include "ostrel_core/script/script.hpp"
#include "support/as_user.hpp"
#include "support/swapper.hpp"

namespace swapped_moves_test {

using ostrel_core::paths::Path;
using ostrel_script::testing::VaultSetup;
using ostrel_test::as_user;
using ostrel_test::Swapper;
using ostrel_test::User;
namespace fs = std::filesystem;

constexpr std::string_view kBoard =
    R"({"nodes":[{"id":"1","type":"file","file":"a.md","x":0,"y":0,"width":1,"height":1}]})";
constexpr std::string_view kOutsideBoard =
    R"({"nodes":[{"id":"1","type":"file","file":"a.md","x":0,"y":0,"width":1,"height":1},)"
    R"({"id":"2","type":"text","text":"OUTSIDE","x":0,"y":0,"width":1,"height":1}]})";

// Every file below `folder` (links not followed) whose bytes hold "OUTSIDE", one a line.
std::string holding_outside(const fs::path& folder) {
    std::string found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        const auto bytes = ostrel_test::file_bytes(Path(it->path().native()));
        if (bytes && bytes->find("OUTSIDE") != std::string::npos)
            found += fs::relative(it->path(), folder).string() + "\n";
    }
    return found;
}

struct Swapped : VaultSetup {
    Swapped()
        : VaultSetup({{"a.md", "a\n"},
                      {"b.md", "inside b [[a]]\n"},
                      {"sub/d.md", "inside d\n"},
                      {"t.md", "t\n"},
                      {"board.canvas", kBoard}}) {
        const Path away = folder("away");
        put("../away/b.md", "OUTSIDE b [[a]]\n");
        put("../away/dir/d.md", "OUTSIDE d\n");
        put("../away/board.canvas", kOutsideBoard);
        fs::create_symlink((away / Path("b.md")).bytes(), root() / ".b-swap");
        fs::create_symlink((away / Path("board.canvas")).bytes(), root() / ".board-swap");
        fs::create_directory_symlink((away / Path("dir")).bytes(), root() / ".sub-swap");
    }
    fs::path root() const { return fs::path(dir.bytes()); }
    std::string outside() const {
        return disk("../away/b.md") + disk("../away/dir/d.md") + disk("../away/board.canvas");
    }
    // A call as the script host serves it.
    std::string script(std::string name, const nlohmann::json& args) {
        ostrel_core::script::Writing by_script(core.vault);
        return call(std::move(name), args);
    }
    // The watcher's reports, taken up as the tick does, and the user keeping the app's text at every
    // conflict.
    void tick(std::initializer_list<const char*> reported) {
        for (const char* rel : reported) {
            auto [rescan, changes] = core.vault.outside_change(Path(rel), docs);
            if (rescan) (void)core.rescan(docs);
        }
        while (!core.vault.held.empty())
            (void)core.vault.answer_conflict(core.vault.held.front(), false, docs);
    }
    // The notes merged away back for the next round, as the vault's own files: made only in the vault's
    // own folders, and with the links the swaps take.
    void restore() {
        const int top = ::open(dir.bytes().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int sub = ::openat(top, "sub", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        for (auto [at, name] : {std::pair{top, "b.md"}, {top, "t.md"}, {sub, "d.md"}}) {
            const int fd = ::openat(at, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) (void)!::write(fd, "inside\n", 7), ::close(fd);
        }
        if (sub >= 0) ::close(sub);
        ::close(top);
        std::error_code ec;
        if (!fs::is_symlink(root() / ".b-swap", ec)) {
            fs::remove(root() / ".b-swap", ec);
            fs::create_symlink(root() / "../away/b.md", root() / ".b-swap", ec);
        }
        (void)core.rescan(docs);
    }
    // What a script is given, "leak" for the outside text.
    std::string read(const char* rel) {
        const std::string answer = script("read", {rel});
        return answer.find("OUTSIDE") != std::string::npos ? std::string(rel) + " " : "";
    }
    std::string report(const std::string& leaks, std::size_t rounds) const {
        return "leaks: " + leaks + "\noutside: " + outside() + "\ninside: " + holding_outside(root()) +
               "kept: " + holding_outside(fs::path(home.recovery().bytes())) +
               (rounds > 2 ? "" : "too few rounds\n");
    }
};

std::string expected() {
    return "leaks: \noutside: OUTSIDE b [[a]]\nOUTSIDE d\n" + std::string(kOutsideBoard) + "\ninside: kept: ";
}

class ScriptMovesWhileSwapped : public testing::TestWithParam<User> {};

// Every move of a.md makes the board's card and the link in b.md follow it: both are read for that.
TEST_P(ScriptMovesWhileSwapped, FollowInNoTextFromOutside) {
    const std::string got = as_user(GetParam(), [] {
        Swapped h;
        std::string leaks;
        std::size_t rounds = 0;
        {
            Swapper swapper({{h.root() / "board.canvas", h.root() / ".board-swap"},
                             {h.root() / "b.md", h.root() / ".b-swap"}},
                            std::chrono::milliseconds(1500));
            for (; swapper.running(); ++rounds) {
                h.tick({"board.canvas", "b.md"});
                (void)h.script("rename", {"a.md", "x.md"});
                leaks += h.read("board.canvas") + h.read("b.md");
                (void)h.script("move", {"x.md", "sub"});
                leaks += h.read("board.canvas") + h.read("b.md");
                (void)h.script("move", {"sub/x.md", ""});
                (void)h.script("rename", {"x.md", "a.md"});
                leaks += h.read("board.canvas") + h.read("b.md");
            }
        }
        h.tick({"board.canvas", "b.md"});
        leaks += h.read("board.canvas") + h.read("b.md");
        return h.report(leaks, rounds);
    });
    EXPECT_EQ(got, expected());
}

// A merge joins the texts of two notes: neither is a text read through a link out, and the merged text is
// written nowhere outside.
TEST_P(ScriptMovesWhileSwapped, MergeNoTextFromOutside) {
    const std::string got = as_user(GetParam(), [] {
        Swapped h;
        std::string leaks;
        std::size_t rounds = 0;
        {
            Swapper swapper(
                {{h.root() / "b.md", h.root() / ".b-swap"}, {h.root() / "sub", h.root() / ".sub-swap"}},
                std::chrono::milliseconds(1500));
            for (; swapper.running(); ++rounds) {
                h.tick({"b.md", "sub/d.md"});
                (void)h.script("merge", {"b.md", "t.md"});
                (void)h.script("merge", {"sub/d.md", "t.md"});
                (void)h.script("merge", {"t.md", "sub/d.md"});
                leaks += h.read("t.md") + h.read("sub/d.md");
                h.restore();
            }
        }
        h.tick({"b.md", "sub/d.md", "t.md"});
        leaks += h.read("t.md") + h.read("sub/d.md");
        return h.report(leaks, rounds);
    });
    EXPECT_EQ(got, expected());
}

// A document the app opened while its name was a link out of the vault keeps that mark when it is moved:
// once the name is the vault's own file again, a script that moved it reads that file at its new place,
// never the text the app holds from outside.
TEST_P(ScriptMovesWhileSwapped, KeepWhereAnOpenDocumentsTextCameFrom) {
    const std::string got = as_user(GetParam(), [] {
        VaultSetup h({{"a.md", "a\n"}, {"sub/b.md", "b\n"}});
        const fs::path away = fs::path(h.folder("away").bytes());
        h.put("../away/c.py", "OUTSIDE = 1\n");
        fs::create_symlink(away / "c.py", fs::path(h.dir.bytes()) / "c.py");
        (void)h.core.rescan(h.docs);
        h.docs.put_script(Path("c.py"), h.core.vault.open_script(Path("c.py")));
        fs::remove(fs::path(h.dir.bytes()) / "c.py");
        h.put("c.py", "inside = 1\n");
        ostrel_core::script::Writing by_script(h.core.vault);
        std::string got;
        for (const auto& [call, args] : {std::pair<const char*, nlohmann::json>{"rename", {"c.py", "d.py"}},
                                         {"read", {"d.py"}},
                                         {"move", {"d.py", "sub"}},
                                         {"read", {"sub/d.py"}}})
            got += h.call(call, args);
        return got;
    });
    EXPECT_EQ(got, R"("d.py""inside = 1\n""sub/d.py""inside = 1\n")");
}

INSTANTIATE_TEST_SUITE_P(Users, ScriptMovesWhileSwapped, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

}  // namespace swapped_moves_test

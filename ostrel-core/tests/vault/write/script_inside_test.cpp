// A script's text lands only where the file really lies in the vault: a note that another program replaced
// by a link out, or whose folder it replaced by one, after the script host looked at it, is not written
// through that link, nor is a new file made, a note moved or one trashed through a folder link out; the
// user's own save of a note that is a link goes through it as before. For root and for nobody.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/script/script.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/as_user.hpp"
#include "support/data_home.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace script_inside_test {

using ostrel_core::paths::Path;
using ostrel_test::User;
namespace fs = std::filesystem;

// A vault beside a folder outside it, both in one temporary folder.
struct Beside {
    ostrel_test::DataHome home;
    ostrel_test::TempFolder dir;
    ostrel_test::FakeDocs docs;
    ostrel_core::vault::Vault v;
    fs::path vault = dir.root() / "vault";
    fs::path away = dir.root() / "away";

    Beside() {
        fs::create_directories(vault / "sub");
        fs::create_directories(away / "sub");
        for (const fs::path& file :
             {vault / "a.md", vault / "sub" / "b.md", away / "a.md", away / "sub" / "b.md"})
            ostrel_test::put_file(Path(file.native()), "same\n");
        const Path folder(vault.native());
        auto [opened, effects] = v.open_in(folder, ostrel_core::note::canonical_or_self(folder), {}, docs);
        if (!opened) throw std::runtime_error("the vault did not open");
    }
    // Another program puts a link out of the vault in the place of `rel`.
    void swap_out(const std::string& rel) const {
        fs::remove_all(vault / rel);
        fs::create_symlink(away / rel, vault / rel);
    }
    std::string at(const fs::path& file) const {
        return ostrel_test::file_bytes(Path(file.native())).value_or("<none>");
    }
};

class ScriptInside : public testing::TestWithParam<User> {};

TEST_P(ScriptInside, AScriptsTextIsNotWrittenThroughALinkSwappedIn) {
    const std::string got = ostrel_test::as_user(GetParam(), [] {
        Beside b;
        {
            ostrel_core::script::Writing by_script(b.v);
            b.v.set_text(Path("a.md"), "script\n");
            b.v.set_text(Path("sub/b.md"), "script\n");
        }
        b.swap_out("a.md");
        b.swap_out("sub");
        ostrel_core::vault::Effects out;
        b.v.flush_into(b.docs, out);
        return b.at(b.away / "a.md") + b.at(b.away / "sub" / "b.md") +
               std::to_string(b.v.pending.contains(Path("a.md"))) +
               std::to_string(fs::is_symlink(b.vault / "a.md"));
    });
    EXPECT_EQ(got, "same\nsame\n11");
}

TEST_P(ScriptInside, AScriptsNewFileIsNotMadeThroughAFolderLinkOut) {
    const std::string got = ostrel_test::as_user(GetParam(), [] {
        Beside b;
        fs::create_symlink(b.away, b.vault / "ext");
        ostrel_core::vault::Effects made;
        {
            ostrel_core::script::Writing by_script(b.v);
            made = b.v.create(Path("ext/new.md"), "script\n", b.docs);
        }
        return std::to_string(fs::exists(b.away / "new.md")) + std::to_string(made.size());
    });
    EXPECT_EQ(got, "01");
}

TEST_P(ScriptInside, AScriptsMoveDoesNotLeaveThroughAFolderSwappedOut) {
    const std::string got = ostrel_test::as_user(GetParam(), [] {
        Beside b;
        fs::remove(b.away / "sub" / "b.md");
        b.swap_out("sub");
        ostrel_core::vault::Effects moved;
        {
            ostrel_core::script::Writing by_script(b.v);
            moved = b.v.move_path(Path("a.md"), Path("sub"), b.docs);
        }
        return std::to_string(fs::exists(b.away / "sub" / "a.md")) + b.at(b.vault / "a.md");
    });
    EXPECT_EQ(got, "0same\n");
}

TEST_P(ScriptInside, AScriptsTrashTakesNothingThroughAFolderSwappedOut) {
    const std::string got = ostrel_test::as_user(GetParam(), [] {
        Beside b;
        b.swap_out("sub");
        {
            ostrel_core::script::Writing by_script(b.v);
            (void)b.v.trash(Path("sub/b.md"), b.docs);
        }
        return b.at(b.away / "sub" / "b.md");
    });
    EXPECT_EQ(got, "same\n");
}

// A document's text that came through a link out (read now, or held open from such a read) is no
// script's; the user reads it as before.
TEST_P(ScriptInside, AScriptIsGivenNoDocumentTextFromOutside) {
    const std::string got = ostrel_test::as_user(GetParam(), [] {
        Beside b;
        ostrel_test::put_file(Path((b.away / "a.canvas").native()), "OUTSIDE");
        fs::create_symlink(b.away / "a.canvas", b.vault / "a.canvas");
        b.v.doc_texts[Path("held.canvas")] = "OUTSIDE held";
        b.v.docs_outside.insert(Path("held.canvas"));
        std::string seen;
        for (const bool script : {false, true}) {
            std::optional<ostrel_core::script::Writing> by_script;
            if (script) by_script.emplace(b.v);
            for (const char* rel : {"a.canvas", "held.canvas"})
                seen += b.v.doc_text(Path(rel)).value_or("<none>") + "|";
        }
        return seen;
    });
    EXPECT_EQ(got, "OUTSIDE|OUTSIDE held|<none>|<none>|");
}

// The user's own edit of a note that is a link out is saved through it, once the link is the user's: there
// when the vault was opened (a link to a note is a note). A note swapped for a link since the vault was
// opened is another program's doing: nothing is written through that link.
TEST_P(ScriptInside, TheUsersOwnSaveGoesThroughTheirLinkOnly) {
    const std::string got = ostrel_test::as_user(GetParam(), [] {
        Beside b;
        b.swap_out("a.md");
        ostrel_core::vault::Effects out;
        (void)b.v.rescan();
        b.v.set_text(Path("a.md"), "swapped\n");
        b.v.flush_into(b.docs, out);
        const std::string swapped = b.at(b.away / "a.md");
        const Path folder(b.vault.native());
        (void)b.v.open_in(folder, ostrel_core::note::canonical_or_self(folder), {}, b.docs);
        b.v.set_text(Path("a.md"), "mine\n");
        b.v.flush_into(b.docs, out);
        return swapped + b.at(b.away / "a.md");
    });
    EXPECT_EQ(got, "same\nmine\n");
}

INSTANTIATE_TEST_SUITE_P(Users, ScriptInside, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

}  // namespace script_inside_test

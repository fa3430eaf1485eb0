// Places of the vault that another program exchanges while the vault is open, one step at a time: a folder
// (or a note) swapped for a link out, a folder swapped for a link to another folder of the vault, a folder
// swapped for another real folder, and the trash folder swapped for a link out right before a move. Nothing
// is ever written through such a link for as long as the vault stays open, however long it has stood; the
// user is told that the folder is now a link; the typed text stays. A link to a folder the vault walks
// anyway gives its notes no second name. For root and for nobody where something is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/as_user.hpp"
#include "support/failures.hpp"
#include "support/hooked_calls.hpp"
#include "support/swapping_vault.hpp"
#include "support/temp_folder.hpp"

namespace swapped_folder_test {

using namespace std::chrono_literals;
using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_core::vault::Effects;
using ostrel_core::vault::Vault;
using ostrel_test::as_user;
using ostrel_test::User;
namespace fsys = std::filesystem;

// Every entry below `folder` (links not followed), its kind and bytes, in name order.
std::string tree_of(const fsys::path& folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (auto it = fsys::recursive_directory_iterator(folder, ec); !ec && it != fsys::end(it);
         it.increment(ec)) {
        std::string line = fsys::relative(it->path(), folder).string();
        if (it->is_symlink(ec)) {
            line += " -> " + fsys::read_symlink(it->path(), ec).string();
        } else if (it->is_regular_file(ec)) {
            line += ": " + ostrel_test::file_bytes(Path(it->path().native())).value_or("<unreadable>");
        }
        lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// The texts of the failures among `effects` that begin with `start`, one a line.
std::string told(const Effects& effects, std::string_view start = "") {
    std::string out;
    for (const Effect& e : effects) {
        if (e.kind() == Effect::Failed && ostrel_test::text_of(e).starts_with(start))
            out += ostrel_test::text_of(e) + "\n";
    }
    return out;
}

struct Swapping : ostrel_test::SwappingVault {
    std::string disk(std::string_view rel) const {
        return ostrel_test::file_bytes(Path((vault() / rel).native())).value_or("<none>");
    }
};

std::string nothing_through_a_swapped_link() {
    Swapping s;
    s.put(s.vault() / "sub/n.md", "inside n\n");
    s.put(s.vault() / "a.md", "inside a\n");
    s.put(s.away() / "n.md", "OUTSIDE n\n");
    s.put(s.away() / "a.md", "OUTSIDE a\n");
    const std::string before = tree_of(s.away());
    s.open();
    std::string out;
    const Path n("sub/n.md");
    s.v.set_text(n, "typed 1\n");
    s.swap("sub", s.away());
    // The first save after the swap is refused, and says why.
    Effects saved;
    s.clock.advance(401ms);
    s.v.flush_into(s.docs, saved);
    out += told(saved, "“sub/n.md” could not be saved.");
    // The link is taken up by a scan and stands far longer than any settling time: still refused.
    for (int round = 2; round <= 3; ++round) {
        (void)s.refresh();
        s.clock.advance(3s);
        s.v.set_text(n, "typed " + std::to_string(round) + "\n");
        Effects again;
        s.v.flush_into(s.docs, again);
        out += told(again, "“sub/n.md” could not be saved.");
    }
    // Another program's change met there, and the user keeps their text (Overwrite); the copy kept while
    // the question waits, and the copies made on leaving.
    Effects asked;
    (void)s.v.outside_change(n, s.docs);
    s.v.conflict(n, asked);
    s.v.keep_held(s.docs, asked);
    Effects kept = s.v.answer_conflict(n, false, s.docs);
    out += told(kept, "“sub/n.md” could not be saved.");
    (void)s.v.keep_copies(s.docs);
    // A note file exchanged with a link out is written through neither.
    fsys::rename(s.vault() / "a.md", s.vault() / ".a-real.md");
    fsys::create_symlink(s.away() / "a.md", s.vault() / "a.md");
    s.v.set_text(Path("a.md"), "typed a\n");
    Effects note_saved;
    s.v.flush_into(s.docs, note_saved);
    (void)s.refresh();
    s.v.set_text(Path("a.md"), "typed a again\n");
    s.clock.advance(6s);
    s.v.flush_into(s.docs, note_saved);
    out += told(note_saved, "“a.md” could not be saved.");
    const ostrel_core::note::Note* note = s.v.note(n);
    out += "text: " + (note != nullptr ? note->text() : std::string("<none>"));
    if (tree_of(s.away()) != before) out += "the outside changed:\n" + tree_of(s.away());
    return out;
}

class SwappedFolder : public testing::TestWithParam<User> {};

TEST_P(SwappedFolder, NothingIsWrittenThroughALinkSwappedInHoweverLongItStands) {
    const std::string refused =
        "“sub/n.md” could not be saved. The changes are kept here and saving is tried again. (“sub” is now a "
        "link that another program put there, so nothing is written through it; opening the vault again "
        "takes the link as yours)\n";
    const std::string note_refused =
        "“a.md” could not be saved. The changes are kept here and saving is tried again. (“a.md” is now a "
        "link that another program put there, so nothing is written through it; opening the vault again "
        "takes the link as yours)\n";
    EXPECT_EQ(as_user(GetParam(), nothing_through_a_swapped_link),
              refused + refused + refused + refused + note_refused + note_refused + "text: typed 3\n");
}

INSTANTIATE_TEST_SUITE_P(Users, SwappedFolder, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

// A note listed at opening and read only when it is shown, its folder swapped for a link out between: the
// read meets the swap and takes nothing from outside into the note.
TEST_P(SwappedFolder, ANoteReadWhenShownTakesNothingThroughASwapSinceTheListing) {
    const std::string got = as_user(GetParam(), [] {
        Swapping s;
        s.put(s.vault() / "sub/n.md", "inside n\n");
        s.put(s.away() / "n.md", "OUTSIDE n\n");
        s.v.open_reads = ostrel_core::note::Reads::Later;
        s.open();
        s.swap("sub", s.away());
        const Path n("sub/n.md");
        s.v.read_listed(std::span<const Path>(&n, 1));
        const ostrel_core::note::Note* note = s.v.note(n);
        return note != nullptr ? note->text() : std::string("<none>");
    });
    EXPECT_EQ(got.find("OUTSIDE"), std::string::npos) << got;
}

// A folder swapped for a link to another folder of the vault is no way to that folder's notes: the note
// typed in stays the one it was, nothing of it is written over the other folder's note, and a note not
// edited is gone from the vault (its tab closes).
TEST(SwappedFolderInside, ALinkToAnotherFolderOfTheVaultIsNotTakenForTheFolder) {
    Swapping s;
    s.put(s.vault() / "F/n.md", "F n\n");
    s.put(s.vault() / "F/m.md", "F m\n");
    s.put(s.vault() / "G/n.md", "G n\n");
    s.put(s.vault() / "G/m.md", "G m\n");
    s.open();
    s.v.set_text(Path("F/n.md"), "typed\n");
    s.swap("F", "G");
    (void)s.refresh();
    Effects saved;
    s.v.flush_into(s.docs, saved);
    Effects asked;
    s.v.conflict(Path("F/n.md"), asked);
    Effects kept = s.v.answer_conflict(Path("F/n.md"), false, s.docs);
    EXPECT_EQ(s.disk("G/n.md"), "G n\n");
    EXPECT_EQ(s.disk("G/m.md"), "G m\n");
    ASSERT_NE(s.v.note(Path("F/n.md")), nullptr);
    EXPECT_EQ(s.v.note(Path("F/n.md"))->text(), "typed\n");
    EXPECT_NE(told(saved).find("“F” is now a link"), std::string::npos) << told(saved);
    EXPECT_EQ(s.v.note(Path("F/m.md")), nullptr);
    EXPECT_TRUE(s.v.lost(Path("F/m.md")));
}

// A link the user has to a folder the vault walks anyway (there when the vault was opened) is passed over as
// a loop is: each note has one name, so a write through one name is never another program's change of
// another.
TEST(SwappedFolderInside, ALinkToAFolderTheVaultWalksGivesNoSecondName) {
    Swapping s;
    s.put(s.vault() / "sub/d.md", "d\n");
    s.put(s.vault() / "deep/er/e.md", "e\n");
    s.put(s.vault() / ".hidden/h.md", "h\n");
    fsys::create_directory_symlink("sub", s.vault() / "insideln");
    fsys::create_directory_symlink("../sub", s.vault() / "deep/back");
    // A link into a hidden folder is the only way to its notes: walked.
    fsys::create_directory_symlink(".hidden", s.vault() / "shown");
    s.open();
    std::string notes;
    for (const auto& n : s.v.notes) notes += n.path.bytes() + " ";
    std::string folders;
    for (const Path& f : s.v.folders) folders += f.bytes() + " ";
    EXPECT_EQ(notes, "deep/er/e.md shown/h.md sub/d.md ");
    EXPECT_EQ(folders, "deep deep/er shown sub ");
}

// A folder swapped for another real folder right after a save asks, as a file changed then does: the note
// keeps the text written here, the other waits on disk for the answer.
TEST(SwappedFolderInside, AFolderReplacedRightAfterASaveAsks) {
    Swapping s;
    s.put(s.vault() / "F/n.md", "F n\n");
    s.open();
    s.v.set_text(Path("F/n.md"), "mine\n");
    Effects saved;
    s.clock.advance(401ms);
    s.v.flush_into(s.docs, saved);
    ASSERT_EQ(s.disk("F/n.md"), "mine\n");
    fsys::rename(s.vault() / "F", s.vault() / "Fold");
    s.put(s.vault() / "F/n.md", "theirs\n");
    s.clock.advance(500ms);
    Effects out;
    s.v.refresh_into(s.docs, out);
    EXPECT_NE(std::find(out.begin(), out.end(), Effect::conflict(Path("F/n.md"))), out.end());
    EXPECT_EQ(s.v.held, std::vector<Path>{Path("F/n.md")});
    ASSERT_NE(s.v.note(Path("F/n.md")), nullptr);
    EXPECT_EQ(s.v.note(Path("F/n.md"))->text(), "mine\n");
    EXPECT_EQ(s.disk("F/n.md"), "theirs\n");
}

// The trash folder exchanged with a link out right before the move: the item goes into the trash folder
// that was held (wherever it lies now), never out of the vault.
class SwappedTrash : public testing::TestWithParam<User> {};

TEST_P(SwappedTrash, AnItemGoesIntoTheTrashFolderHeldNeverThroughALinkSwappedIn) {
    const std::string got = as_user(GetParam(), [] {
        Swapping s;
        s.put(s.vault() / "a.md", "a\n");
        s.put(s.vault() / ".trash/old.md", "old\n");
        fsys::create_directories(s.away());
        s.open();
        const Vault::TrashCheck swapping = [&](const Path&) -> ostrel_core::fs::Status {
            fsys::rename(s.vault() / ".trash", s.vault() / ".trash-real");
            fsys::create_directory_symlink(s.away(), s.vault() / ".trash");
            return {};
        };
        Effects out;
        (void)s.v.to_trash_into(Path("a.md"), swapping, s.docs, out);
        return tree_of(s.away()) + "|" + s.disk(".trash-real/a.md");
    });
    EXPECT_EQ(got, "|a\n");
}

// A merge that cannot be made and cannot put its source back either says where the source is: by a path
// that leads to it now, whatever another program has done to the trash folder meanwhile; never by a trash
// path that leads somewhere else by then.
TEST_P(SwappedTrash, AMergeThatCannotPutItsSourceBackNamesWhereItReallyLies) {
    struct Case {
        std::string_view what;
        std::function<void(const Swapping&)> other;  // another program's doing before the put-back
        std::string_view lies;  // where the source is said to lie ("<top>": the test's folder)
        std::string_view away;  // what is outside the vault afterwards
    };
    const Case cases[] = {
        {"trash swapped for a link out", [](const Swapping& s) { s.swap(".trash", s.away()); },
         "a version is kept in “..trash-real/s.md”", "s.md: OUTSIDE\n\n"},
        {"trash swapped for a link to another folder of the vault",
         [](const Swapping& s) { s.swap(".trash", s.vault() / "sub"); },
         "a version is kept in “..trash-real/s.md”", "s.md: OUTSIDE\n\n"},
        {"trash moved out of the vault",
         [](const Swapping& s) { fsys::rename(s.vault() / ".trash", s.away() / "trash"); },
         "a version is kept in “<top>/away/trash/s.md”", "s.md: OUTSIDE\n\ntrash\ntrash/s.md: S\n\n"},
        {"source moved on inside the trash, a link put at its name",
         [](const Swapping& s) {
             fsys::rename(s.vault() / ".trash/s.md", s.vault() / ".trash/elsewhere.md");
             fsys::create_symlink(s.vault() / "sub/s.md", s.vault() / ".trash/s.md");
         },
         "“s.md” went to the trash, but another program has moved it or the trash folder since: "
         "where it lies now is unknown",
         "s.md: OUTSIDE\n\n"},
    };
    for (const Case& c : cases) {
        const std::string got = as_user(GetParam(), [&] {
            Swapping s;
            s.put(s.vault() / "s.md", "S\n");
            s.put(s.vault() / "t.md", "T\n");
            s.put(s.vault() / "sub/s.md", "another s\n");
            s.put(s.away() / "s.md", "OUTSIDE\n");
            s.open();
            // The trash folder as the move names it: through the folder held, so by its real place.
            const auto in_trash = [](std::string_view path) {
                std::error_code ec;
                const fsys::path folder = fsys::canonical(fsys::path(path).parent_path(), ec);
                return !ec && folder.filename() == ".trash" && fsys::path(path).filename() == "s.md";
            };
            bool done = false;
            ostrel_test::HookedCalls other([&](std::string_view from, std::string_view to) {
                if (in_trash(to)) {
                    // The target changes before the publish, so the merge is undone...
                    ostrel_test::put_file(Path((s.vault() / "t.md").native()), "theirs\n");
                } else if (!done && in_trash(from)) {
                    // ...and the source's place is taken meanwhile, so it stays in the trash.
                    done = true;
                    ostrel_test::put_file(Path((s.vault() / "s.md").native()), "new s\n");
                    c.other(s);
                }
            });
            std::string said = told(s.v.merge_into(Path("s.md"), Path("t.md"), s.docs));
            const std::string top = fsys::canonical(s.top.root()).native();
            for (std::size_t at = said.find(top); at != std::string::npos; at = said.find(top))
                said.replace(at, top.size(), "<top>");
            return said + "away: " + tree_of(s.away());
        });
        EXPECT_EQ(got,
                  "“t.md” could not be written, so nothing was changed. (“t.md” was changed by another "
                  "program; " +
                      std::string(c.lies) + ")\naway: " + std::string(c.away))
            << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Users, SwappedTrash, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

}  // namespace swapped_folder_test

// Reading the vault the one way it is written: a note, canvas or base that another program exchanges with a
// link out after the scan is never read through it (shown, reloaded at the changed-on-disk question, kept in
// the recovery folder), and a name where the vault saw a real folder stays a swap for as long as the vault is
// open, also when the folder was first moved away and a link put at its name a while later. For root and for
// nobody.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/as_user.hpp"
#include "support/failures.hpp"
#include "support/swapping_vault.hpp"
#include "support/temp_folder.hpp"

namespace read_one_way_test {

using namespace std::chrono_literals;
using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_core::vault::Effects;
using ostrel_core::vault::Vault;
using ostrel_test::as_user;
using ostrel_test::User;
namespace fsys = std::filesystem;

// Whether some file below `folder` (links not followed) holds `mark`; the first such, else "".
std::string holding(const fsys::path& folder, std::string_view mark) {
    std::error_code ec;
    for (auto it = fsys::recursive_directory_iterator(folder, ec); !ec && it != fsys::end(it);
         it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        if (ostrel_test::file_bytes(Path(it->path().native())).value_or("").find(mark) != std::string::npos)
            return fsys::relative(it->path(), folder).string();
    }
    return "";
}

std::string told(const Effects& effects) {
    std::string out;
    for (const Effect& e : effects) {
        if (e.kind() == Effect::Failed || e.kind() == Effect::Notice) out += ostrel_test::text_of(e) + "\n";
    }
    return out;
}

struct Reading : ostrel_test::SwappingVault {
    std::string disk(const fsys::path& at) const {
        return ostrel_test::file_bytes(Path(at.native())).value_or("<none>");
    }
    // What of the outside reached the vault's notes, documents or files, or its recovery folder.
    std::string leaks() const {
        std::string out;
        for (const auto& n : v.notes) {
            if (n.text().find("OUTSIDE") != std::string::npos) out += "note " + n.path.bytes() + "\n";
        }
        for (const auto& [path, text] : v.doc_texts) {
            if (text.find("OUTSIDE") != std::string::npos) out += "document " + path.bytes() + "\n";
        }
        if (std::string in = holding(vault(), "OUTSIDE"); !in.empty()) out += "vault file " + in + "\n";
        if (auto kept = v.recovery_dir())
            if (std::string in = holding(fsys::path(kept->bytes()), "OUTSIDE"); !in.empty())
                out += "recovery file " + in + "\n";
        return out;
    }
};

const char* const kCanvas = "{\"nodes\":[],\"edges\":[]}";
const char* const kOutsideCanvas =
    "{\"nodes\":[{\"id\":\"a\",\"type\":\"text\",\"text\":\"OUTSIDE\",\"x\":0,\"y\":0,\"width\":1,"
    "\"height\":1}],\"edges\":[]}";

// A note, a canvas and a base exchanged with links out after the scan; each read as shown, as a change
// reported, and through Reload at the question; then a key, the copies kept and a scan.
std::string swapped_files_read() {
    Reading s;
    s.put(s.vault() / "n.md", "inside n\n");
    s.put(s.vault() / "c.canvas", kCanvas);
    s.put(s.vault() / "b.base", "views: []\n");
    s.put(s.away() / "n.md", "OUTSIDE n\n");
    s.put(s.away() / "c.canvas", kOutsideCanvas);
    s.put(s.away() / "b.base", "# OUTSIDE\nviews: []\n");
    s.open();
    std::string out;
    const Path n("n.md");
    const Path c("c.canvas");
    const Path b("b.base");
    (void)s.v.read_open(c);
    (void)s.v.read_open(b);
    s.v.set_text(n, "typed\n");
    for (const char* rel : {"n.md", "c.canvas", "b.base"}) s.swap(rel, s.away() / rel);
    for (const Path& p : {n, c, b}) {
        if (auto read = s.v.read_disk(p); read && read->text.find("OUTSIDE") != std::string::npos)
            out += "shown " + p.bytes() + "\n";
        if (s.v.read_open(p).find("OUTSIDE") != std::string::npos) out += "opened " + p.bytes() + "\n";
    }
    // The changed-on-disk question, answered with Reload.
    Effects asked;
    (void)s.v.outside_change(n, s.docs);
    (void)s.v.outside_change(c, s.docs);
    s.v.conflict(n, asked);
    Effects reloaded = s.v.answer_conflict(n, true, s.docs);
    // One key later, the copies, a scan.
    s.clock.advance(401ms);
    s.v.set_text(n, "typed again\n");
    Effects saved;
    s.v.keep_held(s.docs, saved);
    s.v.flush_into(s.docs, saved);
    (void)s.v.keep_copies(s.docs);
    (void)s.refresh();
    for (const Path& p : {n, c, b}) {
        if (auto read = s.v.read_disk(p); read && read->text.find("OUTSIDE") != std::string::npos)
            out += "shown after the scan " + p.bytes() + "\n";
    }
    out += s.leaks();
    if (s.disk(s.away() / "n.md") != "OUTSIDE n\n") out += "the outside note changed\n";
    return out;
}

class ReadOneWay : public testing::TestWithParam<User> {};

TEST_P(ReadOneWay, AFileSwappedForALinkOutIsNeverReadThroughIt) {
    EXPECT_EQ(as_user(GetParam(), swapped_files_read), "");
}

// A swap in two steps: the folder moved out of the vault, a scan, then a while later a link out put at its
// name. The note typed in keeps its text and is never written through the link; the note not edited takes
// nothing from outside; the user is told the folder is now a link.
std::string two_step_swap() {
    Reading s;
    s.put(s.vault() / "sub/n.md", "inside n\n");
    s.put(s.vault() / "sub/m.md", "inside m\n");
    s.put(s.away() / "n.md", "OUTSIDE n\n");
    s.put(s.away() / "m.md", "OUTSIDE m\n");
    s.open();
    std::string out;
    const Path n("sub/n.md");
    s.v.set_text(n, "typed\n");
    s.clock.advance(401ms);
    Effects saved;
    s.v.flush_into(s.docs, saved);
    s.v.set_text(n, "typed 2\n");
    fsys::rename(s.vault() / "sub", s.top.root() / "moved");
    (void)s.refresh();
    s.clock.advance(2s);
    fsys::create_directory_symlink(s.away(), s.vault() / "sub");
    (void)s.refresh();
    s.clock.advance(3s);
    Effects later;
    s.v.flush_into(s.docs, later);
    (void)s.refresh();
    s.clock.advance(6s);
    s.v.set_text(n, "typed 3\n");
    s.v.flush_into(s.docs, later);
    const ostrel_core::note::Note* note = s.v.note(n);
    out += "text: " + (note != nullptr ? note->text() : std::string("<none>"));
    if (told(later).find("“sub” is now a link") == std::string::npos) out += "not told:\n" + told(later);
    out += s.leaks();
    if (s.disk(s.away() / "n.md") != "OUTSIDE n\n") out += "written through the link\n";
    return out;
}

TEST_P(ReadOneWay, AFolderMovedAwayAndALinkPutAtItsNameLaterStaysASwap) {
    EXPECT_EQ(as_user(GetParam(), two_step_swap), "text: typed 3\n");
}

INSTANTIATE_TEST_SUITE_P(Users, ReadOneWay, testing::Values(User::own, User::nobody), ostrel_test::user_name);

// A folder swapped for another real folder right after a save asks, empty or not: the note keeps the text
// written here and is held for the answer, and the save that was written is never told as not written.
TEST(ReadOneWayRenewed, AFolderReplacedByAnEmptyOneRightAfterASaveAsks) {
    Reading s;
    s.put(s.vault() / "F/n.md", "F n\n");
    s.open();
    s.v.set_text(Path("F/n.md"), "mine\n");
    Effects saved;
    s.clock.advance(401ms);
    s.v.flush_into(s.docs, saved);
    ASSERT_EQ(s.disk(s.vault() / "F/n.md"), "mine\n");
    fsys::rename(s.vault() / "F", s.vault() / "Fold");
    fsys::create_directory(s.vault() / "F");
    s.clock.advance(500ms);
    Effects out;
    s.v.refresh_into(s.docs, out);
    s.v.set_text(Path("F/n.md"), "mine 2\n");
    s.clock.advance(401ms);
    s.v.flush_into(s.docs, out);
    EXPECT_NE(std::find(out.begin(), out.end(), Effect::conflict(Path("F/n.md"))), out.end()) << told(out);
    EXPECT_EQ(s.v.held, std::vector<Path>{Path("F/n.md")});
    ASSERT_NE(s.v.note(Path("F/n.md")), nullptr);
    EXPECT_EQ(told(saved) + told(out), "");
}

}  // namespace read_one_way_test

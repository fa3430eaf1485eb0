// Text files, CSV files and their embeds are read the one way the vault reads what it shows: a file, or the
// folder above it, that another program exchanged with a link out gives nothing of the outside to the page,
// before the next scan and after it. For root and for nobody.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/readers.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/read/note_page.hpp"
#include "support/app_setup.hpp"
#include "support/as_user.hpp"
#include "support/temp_folder.hpp"

namespace shown_swaps_test {

using ostrel_core::paths::Path;
using ostrel_test::as_user;
using ostrel_test::User;
using ostrel_tui::testing::AppSetup;
namespace fsys = std::filesystem;

// What of the outside the text files' pages and the note embedding them show, one line a place; before the
// swap, also where the vault's own text is missing.
std::string shown_outside(ostrel_tui::app::App& a, const std::string& when) {
    std::string out;
    int inside = 0;
    const ostrel_tui::app::Reader<std::string> reader{
        [](const Path&, const ostrel_core::fs::File& file) -> ostrel_core::errors::Result<std::string> {
            auto doc = ostrel_core::content::read_text(file, ostrel_content::Lang::Plain);
            if (!doc) return std::unexpected(doc.error());
            return doc->text;
        },
        [](const Path&, const ostrel_core::fs::File&) { return false; },
    };
    for (const char* rel : {"t.txt", "d.csv", "sub/s.txt"}) {
        auto got = a.read_file(Path(rel), reader);
        if (got && got->find("OUTSIDE") != std::string::npos) out += when + " page " + rel + "\n";
        if (got && got->find("inside") != std::string::npos) ++inside;
    }
    const ostrel_tui::read::Page page =
        ostrel_tui::read::page_with(a.core, Path("Host.md"), 60, ostrel_tui::theme::Theme{false}, {},
                                    [&a](const Path& path) { return a.doc_text(path); });
    for (const auto& row : page.rows) {
        const std::string text = ostrel_tui::read::row_text(row);
        if (text.find("OUTSIDE") != std::string::npos) out += when + " embed: " + text + "\n";
        if (text.find("inside") != std::string::npos) ++inside;
    }
    if (when == "before" && inside != 6) out += "before: " + std::to_string(inside) + " of 6 shown\n";
    return out;
}

std::string swapped_text_files() {
    ostrel_test::TempFolder away;
    AppSetup s;
    s.start({"a.md"});
    const fsys::path vault(s.dir.bytes());
    fsys::create_directories(vault / "sub");
    s.write("t.txt", "inside t\n");
    s.write("d.csv", "name,qty\ninside,1\n");
    s.write("sub/s.txt", "inside s\n");
    s.write("Host.md", "host\n\n![[t.txt]]\n\n![[d.csv]]\n\n![[sub/s.txt]]\n");
    ostrel_test::put_file(Path((away.root() / "t.txt").native()), "OUTSIDE t\n");
    ostrel_test::put_file(Path((away.root() / "d.csv").native()), "name,qty\nOUTSIDE,1\n");
    ostrel_test::put_file(Path((away.root() / "s.txt").native()), "OUTSIDE s\n");
    ostrel_tui::app::App& a = s.app();
    a.take_in(a.core.rescan(a.docs));
    std::string out = shown_outside(a, "before");
    for (const char* rel : {"t.txt", "d.csv", "sub"}) {
        fsys::rename(vault / rel, vault / ("." + std::string(rel) + "-real"));
        fsys::create_symlink(rel == std::string("sub") ? away.root() : away.root() / rel, vault / rel);
    }
    out += shown_outside(a, "swapped");
    a.take_in(a.core.rescan(a.docs));
    out += shown_outside(a, "scanned");
    return out;
}

class ShownSwaps : public testing::TestWithParam<User> {};

TEST_P(ShownSwaps, TextFilesAndTheirEmbedsAreNeverReadThroughALinkSwappedIn) {
    EXPECT_EQ(as_user(GetParam(), swapped_text_files), "");
}

INSTANTIATE_TEST_SUITE_P(Users, ShownSwaps, testing::Values(User::own, User::nobody), ostrel_test::user_name);

}  // namespace shown_swaps_test

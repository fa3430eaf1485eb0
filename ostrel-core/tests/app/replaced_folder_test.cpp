// A note's folder (or a folder above it) that another program replaces while the note is typed in: by a
// plain file, a link to a file, a link that leads nowhere, a link to itself or a FIFO. The save is refused
// and said so at once, the vault is read again a bounded number of times (never down without end), the text
// stays in the editor, and a copy of it is kept. For root and for nobody.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "support/as_user.hpp"
#include "support/core_setup.hpp"
#include "support/failures.hpp"

namespace replaced_folder_test {

using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_core::vault::Effects;
using ostrel_test::as_user;
using ostrel_test::User;
namespace fsys = std::filesystem;

struct Replacement {
    const char* name;
    // Puts it at `folder`; `file` is a regular file outside the vault.
    std::function<void(const fsys::path& folder, const fsys::path& file)> put;
};

const Replacement kReplacements[] = {
    {"file",
     [](const fsys::path& f, const fsys::path&) { ostrel_test::put_file(Path(f.native()), "a file\n"); }},
    {"link to a file", [](const fsys::path& f, const fsys::path& file) { fsys::create_symlink(file, f); }},
    {"dangling link", [](const fsys::path& f, const fsys::path&) { fsys::create_symlink("nowhere", f); }},
    {"link to itself", [](const fsys::path& f, const fsys::path&) { fsys::create_symlink(f.filename(), f); }},
    {"fifo", [](const fsys::path& f, const fsys::path&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
};

// What the user is told with the note's path, the note's text afterwards and where its copy lies.
std::string replaced(const Replacement& r, const char* folder, bool no_snapshots) {
    ostrel_test::CoreSetup s;
    const Path dir = s.folder("v", {"a.md", "sub/deep/n.md"});
    const Path outside = s.folder("out", {"x.md"});
    s.core.start_on(dir, s.docs);
    const Path note("sub/deep/n.md");
    s.core.vault.set_text(note, "typed\n");
    const fsys::path place = fsys::path(dir.bytes()) / folder;
    fsys::remove_all(place);
    r.put(place, fsys::path(outside.bytes()) / "x.md");
    if (no_snapshots) {
        fsys::remove_all(fsys::path(s.home.recovery().bytes()));
        fsys::create_directories(fsys::path(s.home.recovery().bytes()).parent_path());
        ostrel_test::put_file(s.home.recovery(), "no folder\n");
    }
    Effects got;
    for (int tick = 1; tick <= 3; ++tick) {
        Effects more = s.core.tick(std::chrono::steady_clock::now() + std::chrono::seconds(6 * tick), s.docs);
        got.insert(got.end(), more.begin(), more.end());
    }
    std::string told;
    for (const Effect& e : got) {
        const auto* failed = e.as<ostrel_core::effects::Failed>();
        if (failed != nullptr && failed->path == note &&
            told.find(ostrel_test::text_of(e)) == std::string::npos)
            told += ostrel_test::text_of(e) + "\n";
    }
    const auto rescans =
        std::count_if(got.begin(), got.end(), [](const Effect& e) { return e.kind() == Effect::Rescanned; });
    const ostrel_core::note::Note* n = s.core.vault.note(note);
    const bool copied = std::any_of(s.core.vault.spares.begin(), s.core.vault.spares.end(),
                                    [&](const auto& spare) { return spare.path == note; });
    std::string drafts;
    for (const auto& spare : s.core.vault.spares) {
        if (spare.path == note && spare.draft)
            drafts += ", draft: " + fsys::relative(spare.copy.bytes(), dir.bytes()).string();
    }
    return told + "text: " + (n != nullptr ? n->text() : "<none>") + (copied ? ", copied" : ", no copy") +
           (rescans <= 9 ? "" : ", " + std::to_string(rescans) + " rescans") + drafts;
}

class CoreFolderReplaced : public testing::TestWithParam<User> {};

TEST_P(CoreFolderReplaced, SaveIsRefusedAndToldAtOnceWithoutEndlessRescansAndTheTextStays) {
    const std::string got = as_user(GetParam(), [] {
        std::string out;
        const std::string refused =
            "“sub/deep/n.md” could not be saved. The changes are kept here and saving is tried again. (";
        for (const Replacement& r : kReplacements) {
            for (const char* folder : {"sub/deep", "sub"}) {
                const bool link = std::string_view(r.name).find("link") != std::string_view::npos;
                const std::string why =
                    link
                        ? "“" + std::string(folder) +
                              "” is now a link that another program put there, so nothing is written through "
                              "it; opening the vault again takes the link as yours"
                        : "its folder was changed by another program since the vault was read";
                const std::string want = refused + why + ")\ntext: typed\n, copied";
                const std::string have = replaced(r, folder, false);
                if (have != want) out += std::string(r.name) + " at " + folder + ":\n" + have + "\n";
            }
        }
        // With the snapshot store not to be written either, the copy is a draft in the nearest folder of
        // the vault above the note that takes one.
        for (const Replacement& r : {kReplacements[0], kReplacements[3]}) {
            const std::string have = replaced(r, "sub", true);
            const std::string want = "text: typed\n, copied, draft: n (unsaved draft).md";
            if (!have.ends_with(want)) out += std::string("no snapshots, ") + r.name + ":\n" + have + "\n";
        }
        return out;
    });
    EXPECT_EQ(got, "");
}

INSTANTIATE_TEST_SUITE_P(Users, CoreFolderReplaced, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

}  // namespace replaced_folder_test

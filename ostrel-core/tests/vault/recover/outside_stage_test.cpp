// An interrupted save's stage folder that the scan meets through a folder link out of the vault that is not
// the user's own (put there a moment ago, as another program swaps one in) is another place's: the vault's
// opening neither finishes it, nor reads its staged text into a draft or a snapshot, nor tells of it. Nor
// does the opening act on a stage, or on what a cut-off move left, at a folder that another program
// exchanged for a link out after the scan saw it. (A stage in a folder the user linked in is the user's:
// linked_stage_test.) For root and for nobody.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/stage/record.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "support/as_user.hpp"
#include "support/data_home.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace outside_stage_test {

using ostrel_core::paths::Path;
using ostrel_test::User;
namespace fs = std::filesystem;

// Every entry below `folder` (links not followed) with what each regular file holds, sorted, one a line.
std::string listed(const fs::path& folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
        std::string line = it->path().lexically_relative(folder).string();
        if (!it->is_symlink(ec) && it->is_regular_file(ec))
            line += "=" + ostrel_test::file_bytes(Path(it->path().native())).value_or("?");
        lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

class OutsideStage : public testing::TestWithParam<User> {};

TEST_P(OutsideStage, IsNeitherFinishedNorReadNorTold) {
    const std::string got = ostrel_test::as_user(GetParam(), [] {
        ostrel_test::DataHome home;
        ostrel_test::TempFolder dir;
        const fs::path vault = dir.root() / "vault";
        const fs::path away = dir.root() / "away";
        fs::create_directories(vault);
        fs::create_directories(away / ".note.md.saving");
        ostrel_test::put_file(Path((vault / "a.md").native()), "a\n");
        ostrel_test::put_file(Path((away / "note.md").native()), "old\n");
        ostrel_test::put_file(Path((away / ".note.md.saving" / "owner").native()),
                              ostrel_core::stage::owner_record_v2(ostrel_core::stage::Kind::Save, "note.md"));
        ostrel_test::put_file(Path((away / ".note.md.saving" / "new").native()), "OUTSIDE\n");
        fs::create_directory_symlink(away, vault / "away");
        const std::string before = listed(away);
        // The opening comes the moment the link was made, however slow the machine: the program's clock
        // stands at the link's last change.
        struct stat link_st {};
        if (::lstat((vault / "away").c_str(), &link_st) != 0) throw std::runtime_error("no link");
        ostrel_test::FakeClock clock;
        clock.wall_time = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(link_st.st_ctim.tv_sec) +
                std::chrono::nanoseconds(link_st.st_ctim.tv_nsec)));

        ostrel_test::FakeDocs docs;
        ostrel_core::vault::Vault v;
        const Path folder(vault.native());
        auto [opened, effects] = v.open_in(folder, ostrel_core::note::canonical_or_self(folder), {}, docs);
        if (!opened) throw std::runtime_error("the vault did not open");
        std::string told;
        for (const auto& e : effects) {
            if (const auto* f = e.as<ostrel_core::effects::Failed>()) told += f->text + "\n";
        }
        return "outside changed: " + std::to_string(listed(away) != before) + "\nvault:\n" + listed(vault) +
               "kept:\n" + listed(fs::path(home.recovery().bytes())) + "told:\n" + told;
    });
    EXPECT_EQ(got, "outside changed: 0\nvault:\na.md=a\n\naway\nkept:\ntold:\n");
}

// Makes in `folder` what a cut-off save of `note.md` leaves (its stage folder, its staged text `staged`) and
// what a cut-off move of `kept.md` leaves (the withdrawal folder of a process gone, with a second name of
// the file).
void put_leftovers(const fs::path& folder, const std::string& staged) {
    fs::create_directories(folder / ".note.md.saving");
    ostrel_test::put_file(Path((folder / "note.md").native()), "old\n");
    ostrel_test::put_file(Path((folder / ".note.md.saving" / "owner").native()),
                          ostrel_core::stage::owner_record_v2(ostrel_core::stage::Kind::Save, "note.md"));
    ostrel_test::put_file(Path((folder / ".note.md.saving" / "new").native()), staged);
    const fs::path withdrawal = folder / ".qd-99999999-3.out";  // no process has this id
    fs::create_directories(withdrawal);
    ostrel_test::put_file(Path((folder / "kept.md").native()), staged);
    fs::create_hard_link(folder / "kept.md", withdrawal / "retired");
}

// Runs `swap` once, at the first call opening a file once the scan of `vault` has seen its folders: another
// program acting between the opening's scan and its recovery.
struct SwapAfterScan {
    static inline const ostrel_core::vault::Vault* vault = nullptr;
    static inline std::function<void()> swap;
    static ostrel_core::fs::Calls table() {
        ostrel_core::fs::Calls c = ostrel_core::fs::real_calls();
        c.open = [](const char* p, int f, mode_t m) {
            if (swap && vault != nullptr && !vault->seen_folders.empty()) std::exchange(swap, nullptr)();
            return ostrel_core::fs::real_calls().open(p, f, m);
        };
        return c;
    }
};

// What a cut-off save or move left is not acted on where the scan saw it no longer is: neither where the
// link leads now, nor in the folder the scan saw.
TEST_P(OutsideStage, SwappedForALinkOutSinceTheScanIsLeftUntouched) {
    struct Case {
        const char* name;
        // The folder of the vault ("box") the scan sees: the user's linked-in folder, or one of the vault's
        // own.
        bool linked_in;
        const char* told;
    };
    const Case cases[] = {
        {"the user's linked-in folder, its link changed to lead elsewhere", true, ""},
        {"a folder of the vault's own, exchanged for a link out", false,
         "An interrupted save was left as it is in \u201cbox/.note.md.saving\u201d.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = ostrel_test::as_user(GetParam(), [&c] {
            ostrel_test::DataHome home;
            ostrel_test::TempFolder dir;
            const fs::path vault = dir.root() / "vault";
            const fs::path mine = dir.root() / "mine";
            const fs::path away = dir.root() / "away";
            fs::create_directories(vault);
            ostrel_test::put_file(Path((vault / "a.md").native()), "a\n");
            put_leftovers(away, "OUTSIDE\n");
            put_leftovers(c.linked_in ? mine : vault / "box", "MINE\n");
            if (c.linked_in) {
                fs::create_directory_symlink(mine, vault / "box");
                // Rested: the user's own link, as the scan sees it.
                std::this_thread::sleep_for(ostrel_core::watch::settle_time + std::chrono::milliseconds(200));
            }
            const std::string before = listed(away);
            const std::string mine_before = listed(c.linked_in ? mine : vault / "box");

            ostrel_test::FakeDocs docs;
            ostrel_core::vault::Vault v;
            SwapAfterScan::vault = &v;
            SwapAfterScan::swap = [&] {
                if (c.linked_in)
                    fs::remove(vault / "box");
                else
                    fs::rename(vault / "box", mine);
                fs::create_directory_symlink(away, vault / "box");
            };
            std::string told;
            {
                ostrel_core::fs::CallsScope scope(SwapAfterScan::table());
                const Path folder(vault.native());
                auto [opened, effects] =
                    v.open_in(folder, ostrel_core::note::canonical_or_self(folder), {}, docs);
                if (!opened) throw std::runtime_error("the vault did not open");
                for (const auto& e : effects) {
                    if (const auto* f = e.as<ostrel_core::effects::Failed>()) told += f->text + "\n";
                }
            }
            SwapAfterScan::vault = nullptr;
            const bool swapped = SwapAfterScan::swap == nullptr;
            SwapAfterScan::swap = nullptr;
            return "swapped: " + std::to_string(swapped) +
                   "\noutside changed: " + std::to_string(listed(away) != before) +
                   "\nstage changed: " + std::to_string(listed(mine) != mine_before) + "\nvault:\n" +
                   listed(vault) + "kept:\n" + listed(fs::path(home.recovery().bytes())) + "told:\n" + told;
        });
        EXPECT_EQ(got,
                  "swapped: 1\noutside changed: 0\nstage changed: 0\nvault:\na.md=a\n\nbox\nkept:\ntold:\n" +
                      std::string(c.told));
    }
}

INSTANTIATE_TEST_SUITE_P(Users, OutsideStage, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

}  // namespace outside_stage_test

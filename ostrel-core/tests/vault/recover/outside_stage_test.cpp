// An interrupted save's stage folder that the scan meets through a folder link out of the vault is another
// place's (another vault's, say): the vault's opening neither finishes it, nor reads its staged text into
// a draft or a snapshot, nor tells of it. For root and for nobody.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/stage/record.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/as_user.hpp"
#include "support/data_home.hpp"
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

INSTANTIATE_TEST_SUITE_P(Users, OutsideStage, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

}  // namespace outside_stage_test

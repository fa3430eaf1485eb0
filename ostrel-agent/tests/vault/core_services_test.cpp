// What the agent takes of the core's saving and conversion services, checked under the names it calls: the
// clock, the file reads (regular files only, never waiting on a FIFO; bytes that are no UTF-8 refused), the
// replacing write, recovery snapshots, effects, the open documents' texts, the converted kinds and the
// reading limits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <type_traits>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/content/readers.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_folder.hpp"

namespace core_services_test {

using ostrel_core::paths::Path;
namespace write = ostrel_core::vault::write;

// The names and shapes the agent's code is written against.
static_assert(std::is_same_v<decltype(ostrel_core::fs::open_read(Path())),
                             ostrel_core::errors::Result<ostrel_core::fs::File>>);
static_assert(
    std::is_same_v<decltype(ostrel_core::fs::read_text(Path())), ostrel_core::errors::Result<std::string>>);
static_assert(
    std::is_same_v<decltype(ostrel_core::fs::write_replacing(Path(), "")), ostrel_core::errors::Status>);
static_assert(std::is_same_v<decltype(std::declval<ostrel_core::vault::Vault&>().keep_snapshot(Path(), "")),
                             ostrel_core::vault::recover::SnapOutcome>);
// The snapshot's outcomes in the order of their numbers: kept 0, snapshots off 1, not kept 2.
static_assert(static_cast<int>(ostrel_core::vault::recover::SnapOutcome::Kept) == 0);
static_assert(static_cast<int>(ostrel_core::vault::recover::SnapOutcome::SnapshotsOff) == 1);
static_assert(static_cast<int>(ostrel_core::vault::recover::SnapOutcome::NotKept) == 2);
static_assert(
    std::is_same_v<decltype(std::declval<write::Docs&>().text(Path())), std::optional<std::string>>);
static_assert(
    std::is_same_v<decltype(ostrel_core::content::read_markdown(Path())), std::optional<std::string>>);

TEST(CoreServices, ClockAndEffects) {
    ostrel_test::FakeClock clock;
    clock.wall_time =
        std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::minutes(9 * 60 + 41);
    EXPECT_EQ(ostrel_core::clock::now().time_since_epoch(), clock.wall_time.time_since_epoch());  // zone: UTC

    EXPECT_EQ(ostrel_core::effects::Effect::failed(std::nullopt, "lost").kind(),
              ostrel_core::effects::Effect::Failed);
    EXPECT_EQ(ostrel_core::effects::Effect::notice("said").kind(), ostrel_core::effects::Effect::Notice);
    const ostrel_core::effects::Effect report = ostrel_core::effects::Effect::report("Pushed", "2 commits");
    ASSERT_EQ(report.kind(), ostrel_core::effects::Effect::Report);
    EXPECT_EQ(report.as<ostrel_core::effects::Report>()->title + " " +
                  report.as<ostrel_core::effects::Report>()->body,
              "Pushed 2 commits");
    EXPECT_EQ(ostrel_core::effects::Effect::wake(std::chrono::seconds(15)),
              ostrel_core::effects::Effect{ostrel_core::effects::Wake{std::chrono::seconds(15)}});
}

TEST(CoreServices, FileReads) {
    ostrel_test::TempFolder dir;
    ostrel_test::put_file(dir.path("note.txt"), "caf\u00e9\n");
    ostrel_test::put_file(dir.path("latin1.txt"), "caf\xe9\n");
    ASSERT_EQ(::mkfifo(dir.path("pipe").bytes().c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.path("note.txt").bytes(), dir.path("link.txt").bytes());

    EXPECT_EQ(ostrel_core::fs::read_text(dir.path("note.txt")).value(), "caf\u00e9\n");
    EXPECT_EQ(ostrel_core::fs::read_text(dir.path("link.txt")).value(), "caf\u00e9\n");  // links followed
    EXPECT_EQ(ostrel_core::fs::read_text(dir.path("latin1.txt")).error().kind(),
              ostrel_core::errors::ErrorKind::InvalidData);
    const auto began = std::chrono::steady_clock::now();
    for (const char* name : {"pipe", ""}) {
        SCOPED_TRACE(name);
        const auto opened = ostrel_core::fs::open_read(dir.path(name));
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().text(), "it is not a regular file");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));

    // The replacing write follows the link to its file and leaves the link in place.
    ASSERT_TRUE(ostrel_core::fs::write_replacing(dir.path("link.txt"), "new\n").has_value());
    EXPECT_EQ(ostrel_test::file_bytes(dir.path("note.txt")), "new\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path("link.txt").bytes()));
}

TEST(CoreServices, ConvertedKindsAndLimits) {
    struct Case {
        const char* path;
        bool converted;
    };
    const Case cases[] = {
        {"a.xlsx", true}, {"a.XLSM", true}, {"a.xlsb", true},     {"a.xls", true},  {"a.ods", true},
        {"a.docx", true}, {"a.docm", true}, {"a.pptx", true},     {"a.pptm", true}, {"a.ppsx", true},
        {"a.csv", false}, {"a.pdf", false}, {"a.md", false},      {".xlsx", false}, {"a.xlsx/b", false},
        {"a.doc", false}, {"a.ppt", false}, {"a.xlsx.md", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ostrel_core::content::is_converted(Path(c.path)), c.converted);
    }
    const ostrel_core::content::Limits defaults;
    EXPECT_EQ(defaults.agent_kb, 48u);
    EXPECT_EQ(defaults.agent_lines, 2000u);
    EXPECT_EQ(defaults.agent_file_mb, 32u);
    EXPECT_EQ(defaults.agent_rows, 2000u);
    // A file of another kind is not touched: no reading, no answer.
    EXPECT_EQ(ostrel_core::content::read_markdown(Path("/nonexistent/a.csv")), std::nullopt);
}

}  // namespace core_services_test

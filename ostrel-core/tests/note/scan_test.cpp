#include "ostrel_core/note/scan.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.hpp"

namespace ostrel_core::note {
namespace scan_test {

using ostrel_test::TempFolder;

void put(const TempFolder& dir, std::string_view rel, std::string_view bytes = "") {
    Path p = dir.path(rel);
    std::filesystem::create_directories(std::filesystem::path(p.bytes()).parent_path());
    ostrel_test::put_file(p, bytes);
}

TEST(Reached, AsTheWalkWouldCome) {
    TempFolder dir;
    put(dir, "n.md");
    put(dir, "sub/deep/x.png");
    put(dir, ".hidden/h.md");
    std::filesystem::create_directory_symlink("..", dir.path("sub/up").fs());
    std::filesystem::create_directory_symlink("sub", dir.path("alias").fs());
    ASSERT_EQ(mkfifo(dir.path("pipe").bytes().c_str(), 0644), 0);
    Path root = dir.path();
    struct Case {
        const char* rel;
        std::optional<bool> want;
    };
    const Case cases[] = {
        {"n.md", false},
        {"sub", true},
        {"sub/deep/", true},
        {"sub/deep/x.png", false},
        {"alias/deep", true},
        {"n.md/more", std::nullopt},
        {".hidden/h.md", std::nullopt},
        {".hidden", std::nullopt},
        {"sub/up/n.md", std::nullopt},  // a loop back to the root
        {"missing.md", std::nullopt},
        {"sub/../n.md", std::nullopt},
        {"pipe", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        EXPECT_EQ(reached(root, Path(c.rel)), c.want);
    }
}

TEST(EntryCount, CountsHiddenEntriesToo) {
    TempFolder dir;
    EXPECT_EQ(entry_count(dir.path()).value(), 0u);
    put(dir, ".x");
    EXPECT_EQ(entry_count(dir.path()).value(), 1u);
    EXPECT_FALSE(entry_count(dir.path("missing")).has_value());
}

}  // namespace scan_test
}  // namespace ostrel_core::note

/*
 * Checks how a folder is walked and its notes are read, using real files in a temporary folder.
 * One test asks which relative paths the walk would come to, another counts a folder's direct
 * entries. The last one scans a folder, reads the notes found, then has several threads ask for
 * their properties while the list is being copied. There the expected values must be worked out
 * from the note texts before the threads start.
 */
#include "ostrel_core/note/scan.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ostrel_core/bases/prop_value.hpp"
#include "ostrel_core/props/read.hpp"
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
    // The target is relative to the link's own folder, so ".." inside sub leads back to the root
    // and makes a loop.
    std::filesystem::create_directory_symlink("..", dir.path("sub/up").fs());
    std::filesystem::create_directory_symlink("sub", dir.path("alias").fs());
    // A pipe is neither a regular file nor a folder.
    ASSERT_EQ(mkfifo(dir.path("pipe").bytes().c_str(), 0644), 0);
    Path root = dir.path();
    struct Case {
        const char* rel;
        std::optional<bool> want;
    };
    // True stands for a folder, false for a file, and no value for a path the walk would not come
    // to.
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
    // A missing folder gives no value, which sets it apart from an empty one's 0.
    EXPECT_FALSE(entry_count(dir.path("missing")).has_value());
}

// A note's properties are made from its front matter when first asked for. Asked on several threads at
// once right after the notes were read, while a copy of each note is made on another, every reader gets
// the values the front matter gives: each kind of value (number, date, list, link, true or false).
TEST(ReadNotes, PropertiesAskedOnManyThreadsAtOnceAreThoseOfTheFrontMatter) {
    TempFolder dir;
    // Enough notes to be read on several threads.
    constexpr std::size_t kNotes = 96;
    for (std::size_t i = 0; i < kNotes; ++i) {
        const std::string n = std::to_string(i);
        // The remainder keeps the day to one digit from 1 to 9, so note 10 gets 2024-05-02.
        put(dir, "n" + n + ".md",
            "---\nqty: " + n + "\ndue: 2024-05-0" + std::to_string(i % 9 + 1) + "\ntags: [a, t" + n +
                "]\nup: \"[[n0]]\"\ndone: true\n---\n# N" + n + "\n");
    }
    put(dir, "plain.md", "no front matter\n");
    ScanLists lists;
    OldNotes old;
    std::vector<Path> stack{canonical_or_self(dir.path())};
    scan(dir.path(), dir.path(), stack, lists, old, Reads::Later);
    read_notes(lists);
    ASSERT_EQ(lists.notes.size(), kNotes + 1);
    // Parsed straight from the text, without calling properties() here, which would make the
    // values before the threads can compete for them.
    std::vector<bases::expr::Value::Object> want;
    for (const Note& n : lists.notes) {
        const auto parsed = props::parse(n.text());
        want.push_back(parsed ? bases::prop_values(parsed->props) : bases::expr::Value::Object());
    }
    std::atomic<std::size_t> wrong{0};
    std::vector<std::thread> askers;
    for (int t = 0; t < 6; ++t) {
        askers.emplace_back([&, t] {
            for (std::size_t k = 0; k < lists.notes.size(); ++k) {
                // Each thread starts 17 notes further on and wraps round: with 97 notes, thread 5
                // begins at 85 and reaches 0 after 96.
                const std::size_t i = (k + static_cast<std::size_t>(t) * 17) % lists.notes.size();
                if (!(lists.notes[i].properties() == want[i])) wrong.fetch_add(1);
            }
        });
    }
    // Must stay before the joins, so that the copying can overlap with the threads' first
    // requests.
    const std::vector<Note> copies = lists.notes;
    for (std::thread& t : askers) t.join();
    EXPECT_EQ(wrong.load(), 0u);
    for (std::size_t i = 0; i < lists.notes.size(); ++i) {
        SCOPED_TRACE(lists.notes[i].path.bytes());
        EXPECT_EQ(copies[i].properties(), want[i]);
        EXPECT_EQ(lists.notes[i].properties().size(), lists.notes[i].path.bytes() == "plain.md" ? 0u : 5u);
    }
}

}  // namespace scan_test
}  // namespace ostrel_core::note

/*
 * Checks how the file layer reads, using real files in a temporary folder. Each test builds its
 * folder, calls a read function by path and looks at the value or the error that comes back.
 * Situations a real disk rarely offers, such as interrupted reads or a missing creation time, come
 * from copying the real call table, replacing one entry and installing the copy with a CallsScope.
 * A scope therefore has to stand before the call it is meant to affect, and the replaced functions
 * pass to the real table whatever they do not fake.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/temp_folder.hpp"

namespace read_test {

namespace fs = ostrel_core::fs;
using fs::ErrorKind;
using ostrel_core::paths::Path;
using namespace ostrel_test;

TEST(OpenRegular, RefusesWhatIsNotARegularFile) {
    TempFolder dir;
    put_file(dir.path("note.md"), "text");
    std::filesystem::create_directory(dir.root() / "folder");
    // The test stops here if the FIFO cannot be made; otherwise its cases would fail for a missing
    // name instead of its type.
    ASSERT_EQ(::mkfifo(dir.path("fifo").bytes().c_str(), 0644), 0);
    std::filesystem::create_symlink("note.md", dir.root() / "link");
    struct Case {
        const char* name;
        bool follow;
        bool opens;
    };
    // The same link is opened or refused by the follow flag alone. The FIFO has no writer, so an
    // ordinary blocking read-only open of it would wait for good; its cases must come back with an
    // error.
    const Case cases[] = {
        {"note.md", false, true}, {"link", true, true},  {"link", false, false},
        {"folder", true, false},  {"fifo", true, false}, {"fifo", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.follow ? " following links" : ""));
        auto f = fs::open_regular(dir.path(c.name), O_RDONLY, c.follow);
        if (c.opens) {
            EXPECT_TRUE(f.has_value());
        } else {
            // ASSERT rather than EXPECT, because error() may only be asked of a result that holds
            // no value.
            ASSERT_FALSE(f.has_value());
            EXPECT_EQ(f.error().text(), "it is not a regular file");
            EXPECT_EQ(f.error().kind(), ErrorKind::Other);
        }
    }
}

// A FIFO put in place of the file between the test and the open: the open must neither hang nor succeed.
TEST(OpenRegular, AFifoSwappedInNeverBlocks) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo(dir.path("fifo").bytes().c_str(), 0644), 0);
    fs::Calls calls = fs::real_calls();
    // Reports the FIFO as a regular file, so a check by path passes and the refusal has to come
    // from somewhere other than this answer.
    calls.stat = [](const char* p, struct stat* st) {
        int r = fs::real_calls().stat(p, st);
        // Only the type bits change and the permissions stay: a mode of 010644 is reported as
        // 100644.
        st->st_mode = (st->st_mode & ~S_IFMT) | S_IFREG;
        return r;
    };
    fs::CallsScope scope(calls);
    auto text = fs::read_text(dir.path("fifo"));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text(), "it is not a regular file");
}

TEST(ReadText, GivesUtf8TextOrAnInvalidDataError) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The text with a NUL needs its length of 10 spelled out, since a string made from a bare
    // literal ends at the first NUL. The third literal is split before its "e" because that letter
    // is a hex digit and would be taken into the \x9F escape. Valid text comes back byte for byte,
    // so "\r\n" is not turned into "\n".
    const Case cases[] = {
        {"", true},
        {"plain\r\nlines\n", true},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x80\x9Cx\xE2\x80\x9D \xF0\x9F\x98\x80",
         true},
        {std::string("nul\0inside", 10), true},
        {"\xFF", false},
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"ok \xE2\x82 then", false},  // broken in the middle
    };
    for (const Case& c : cases) {
        // PrintToString escapes the bytes, so even invalid UTF-8 and control characters can be
        // read in a failure message.
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        TempFolder dir;
        put_file(dir.path("f"), c.bytes);
        auto text = fs::read_text(dir.path("f"));
        if (c.valid) {
            ASSERT_TRUE(text);
            EXPECT_EQ(*text, c.bytes);
        } else {
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error().kind(), ErrorKind::InvalidData);
        }
    }
}

TEST(ReadText, LargeFilesAreReadWhole) {
    TempFolder dir;
    // The last byte differs from all the others, so a result that lost its end or had it filled up
    // with more of the same does not pass.
    std::string big(300000, 'a');
    big.back() = 'z';
    put_file(dir.path("big.md"), big);
    EXPECT_EQ(fs::read_text(dir.path("big.md")), big);
}

TEST(ReadText, SymbolicLinkLoopAndMissingFilesGiveSystemErrors) {
    TempFolder dir;
    // The two links point at each other, so resolving either name never reaches a file and the
    // system gives ELOOP.
    std::filesystem::create_symlink("b", dir.root() / "a");
    std::filesystem::create_symlink("a", dir.root() / "b");
    auto looped = fs::read_text(dir.path("a"));
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().code(), ELOOP);
    auto missing = fs::read_text(dir.path("nothing.md"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    // To a system call this path would end at the NUL and mean "a". The expected error is about
    // the path itself, not about whatever "a" may be.
    auto nul = fs::read_text(Path(std::string("a\0b", 3)));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().kind(), ErrorKind::InvalidInput);
}

// The file is compared with each text as it is read: the first equal one is named, a text that is only a
// start, an end or a near copy of the file is not, and reads cut short or interrupted change nothing.
TEST(EqualToOne, NamesTheFirstTextTheWholeFileEquals) {
    // Three texts of 3 MiB and equal length: one differs from the first in its last byte, one in
    // byte 1572864. Length alone cannot tell them apart.
    std::string big(3 << 20, 'a');
    std::string big_end = big;
    big_end.back() = 'z';
    std::string big_mid = big;
    big_mid[big.size() / 2] = 'm';
    struct Case {
        const char* name;
        std::string bytes;
        // Views only; they point into literals and the large strings above, which outlive the
        // cases.
        std::vector<std::string_view> texts;
        // Index of the first equal text, or nullopt when none is equal.
        std::optional<std::size_t> equal;
    };
    const Case cases[] = {
        {"the second", "two\n", {"one\n", "two\n"}, 1},
        {"the first of two equal", "same", {"same", "same"}, 0},
        {"none", "text", {"texts", "tex", "TEXT"}, std::nullopt},
        {"empty file", "", {"x", ""}, 1},
        {"no texts", "x", {}, std::nullopt},
        {"a NUL inside", std::string("a\0b", 3), {"a", std::string_view("a\0b", 3)}, 1},
        {"large, the last byte differs", big_end, {big, big_mid, big_end}, 2},
        {"large, a byte in the middle differs", big, {big_mid, big_end}, std::nullopt},
    };
    // Static so that the lambda below can count without capturing anything. The count runs on from
    // case to case, so the interrupted read does not fall at the same place in each.
    static int reads = 0;
    fs::Calls choppy = fs::real_calls();
    // Calls 3, 6, 9 and so on fail with EINTR, the others give at most 4097 bytes. That is one
    // more than 4096, so successive pieces start at offsets 0, 4097, 8194 and do not line up with
    // blocks of 4096.
    choppy.read = [](int fd, void* buf, size_t n) -> ssize_t {
        if (++reads % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return fs::real_calls().read(fd, buf, n < 4097 ? n : 4097);
    };
    for (const bool chopped : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (chopped ? ", short and interrupted reads" : ""));
            TempFolder dir;
            put_file(dir.path("f"), c.bytes);
            // The optional lets one loop body serve both rounds: the scope exists only in the
            // chopped one and ends with the case, before the folder declared above it.
            std::optional<fs::CallsScope> scope;
            if (chopped) scope.emplace(choppy);
            auto got = fs::equal_to_one(dir.path("f"), c.texts);
            ASSERT_TRUE(got);
            // Two layers: the outer result says whether reading worked, the inner optional which
            // text matched. No match is a success holding nullopt, not an error.
            EXPECT_EQ(*got, c.equal);
        }
    }
    TempFolder dir;
    // The empty text is offered on purpose: a missing file must not pass for an empty one.
    auto missing = fs::equal_to_one(dir.path("gone"), std::vector<std::string_view>{""});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    put_file(dir.path("f"), "text");
    fs::Calls failing = fs::real_calls();
    // Unlike EINTR above, EIO is not to be retried; it has to reach the caller with its code.
    failing.read = [](int, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    fs::CallsScope scope(failing);
    auto failed = fs::equal_to_one(dir.path("f"), std::vector<std::string_view>{"text"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code(), EIO);
}

TEST(ReadStart, KeepsAtMostTheLimitAndTellsWhetherMoreWasThere) {
    struct Case {
        std::string bytes;
        std::size_t limit;
        std::string start;
        bool more;
    };
    // The first two cases fix the border: five bytes with a limit of 5 leave nothing over, with a
    // limit of 4 they give "hell" and more. A limit of 0 still has to tell "hello" from an empty
    // file.
    const Case cases[] = {
        {"hello", 5, "hello", false}, {"hello", 4, "hell", true},    {"hello", 0, "", true},
        {"", 0, "", false},           {"hello", 99, "hello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes + " / " + std::to_string(c.limit));
        TempFolder dir;
        put_file(dir.path("f"), c.bytes);
        auto start = fs::read_start(dir.path("f"), c.limit);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->bytes, c.start);
        EXPECT_EQ(start->more, c.more);
    }
}

// Here "a" and "b" are hard links to one file, "c" is another file with the same byte and "s" a
// symbolic link to "a". Equal content must not count as identity, which "c" would reveal.
TEST(Identity, OpenFilesAndPaths) {
    TempFolder dir;
    put_file(dir.path("a"), "a");
    put_file(dir.path("c"), "a");
    ASSERT_EQ(::link(dir.path("a").bytes().c_str(), dir.path("b").bytes().c_str()), 0);
    std::filesystem::create_symlink("a", dir.root() / "s");

    EXPECT_TRUE(fs::same_file(dir.path("a"), dir.path("b")));
    EXPECT_FALSE(fs::same_file(dir.path("a"), dir.path("c")));
    EXPECT_FALSE(fs::same_file(dir.path("a"), dir.path("s"))) << "links are not followed";
    // With a path that does not exist the answer is a plain false, whereas is_open_file below
    // reports NotFound.
    EXPECT_FALSE(fs::same_file(dir.path("a"), dir.path("missing")));

    auto f = fs::open_read(dir.path("a"));
    ASSERT_TRUE(f);
    // Compared with true because the result can also hold an error; its own truth would only say
    // that there is an answer, not which one.
    EXPECT_EQ(fs::is_open_file(*f, dir.path("b")), true);
    EXPECT_EQ(fs::is_open_file(*f, dir.path("c")), false);
    // Replaced by another file under the same name.
    std::filesystem::rename(dir.root() / "c", dir.root() / "a");
    // The descriptor still holds the first file, now reachable only as "b", while the name "a"
    // leads to what was "c".
    EXPECT_EQ(fs::is_open_file(*f, dir.path("a")), false);
    auto gone = fs::is_open_file(*f, dir.path("missing"));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind(), ErrorKind::NotFound);
}

TEST(BirthTime, IsTheCreationMomentOrAClearError) {
    TempFolder dir;
    put_file(dir.path("f"), "x");
    auto born = fs::birth_time(dir.path("f"));
    if (born) {
        // Both outcomes are accepted, since it depends on the file system whether a creation time
        // is kept. The absolute value allows for a file stamp slightly ahead of the clock read
        // here.
        auto age = std::chrono::system_clock::now() - *born;
        EXPECT_LT(std::chrono::abs(age), std::chrono::minutes(1));
    } else {
        EXPECT_EQ(born.error().text(), "the file system keeps no creation time");
    }
    fs::Calls calls = fs::real_calls();
    // The call succeeds, but its mask lacks the birth time bit. The mask has to be looked at, as
    // the return value alone would let an unfilled field through as a time.
    calls.statx = [](const char*, int, unsigned, void* out) {
        static_cast<struct statx*>(out)->stx_mask = STATX_BASIC_STATS;
        return 0;
    };
    fs::CallsScope scope(calls);
    auto none = fs::birth_time(dir.path("f"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "the file system keeps no creation time");
}

}  // namespace read_test

// The objects a question names: which revision texts are taken before git reads them, and a blob's
// content as text within a limit.
#include "ostrel_git/query/objects.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ostrel_git/repo/access.hpp"
#include "support/git_fixture.hpp"
#include "support/git_history.hpp"

namespace objects_test {

using namespace ostrel_git::query;
using Fixture = ostrel_git_test::GitFixture;
using ostrel_git_test::Made;

constexpr long kStart = 1767000000;
const std::string kCutNote = "[Cut here: the file is longer than a tool may give.]\n";

std::string refused(const std::string& text) {
    return "“" + text +
           "” is not taken as a commit here. Give a commit as git_log names it, HEAD, or a branch or tag, "
           "with "
           "~N or ^N after it where wanted.";
}

// c1 to c4 on main, "side" from c1, then "merge" of c4 and side; the tag v1 at c4.
void history(Fixture& f) {
    std::vector<Made> commits;
    for (int i = 1; i <= 4; ++i)
        commits.push_back({"c" + std::to_string(i), kStart + i, {}, {{"v/a.md", std::to_string(i) + "\n"}}});
    commits.push_back({"side", kStart + 5, {1}, {{"v/b.md", "b\n"}}});
    commits.push_back({"merge", kStart + 6, {4, 5}, {{"v/a.md", "4\n"}, {"v/b.md", "b\n"}}});
    ostrel_git_test::import(f, commits);
    f.git("w", "tag v1 main~1");
}

TEST(RevisionFilter, TakesCommitNamesAndStepsOnly) {
    Fixture f;
    history(f);
    auto at = ostrel_git::repo::place(f.path("w/v"));
    ASSERT_TRUE(at);
    const std::string long_name(201, 'a');
    struct Case {
        std::string revision;
        std::string expected;  // the summary of the commit found, or the failure
    };
    const Case cases[] = {
        {"main:notes.md", refused("main:notes.md")},
        {"a@b", refused("a@b")},
        {"@", refused("@")},
        {"-x", refused("-x")},
        {"a..b", refused("a..b")},
        {"HEAD~600~500", refused("HEAD~600~500")},
        {"HEAD^{tree}", refused("HEAD^{tree}")},
        {"~3", refused("~3")},
        {"", refused("")},
        {"a b", refused("a b")},
        {long_name, refused(long_name)},
        {std::string("HEAD\0x", 6), refused(std::string("HEAD\0x", 6))},
        {"HEAD~99999999999999999999999", refused("HEAD~99999999999999999999999")},
        // Taken, and resolved or not by git.
        {"HEAD~1000", "There is no commit “HEAD~1000”. Use git_log to find one."},
        {std::string(200, 'a'),
         "There is no commit “" + std::string(200, 'a') + "”. Use git_log to find one."},
        {"HEAD~500~500", "There is no commit “HEAD~500~500”. Use git_log to find one."},
        {"HEAD", "merge"},
        {"  main\n", "merge"},
        {"main^2", "side"},
        {"HEAD~1^", "c3"},
        {"HEAD^1~2", "c2"},
        {"v1~3", "c1"},
        {"v1", "c4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        const auto found = commit(at->repo.get(), c.revision);
        EXPECT_EQ(found ? std::string(git_commit_summary(found->get())) : found.error(), c.expected);
    }
    // Taken: the id git_log shows, short and whole.
    const std::string id = f.git("w", "rev-parse main~3");
    for (const std::string& given : {id, id.substr(0, 7)}) {
        const auto found = commit(at->repo.get(), given);
        ASSERT_TRUE(found) << found.error();
        EXPECT_STREQ(git_commit_summary(found->get()), "c2");
    }
}

TEST(BlobText, LimitsAndWhatIsNoText) {
    Fixture f;
    f.repo("w");
    auto at = ostrel_git::repo::place(f.path("w"));
    ASSERT_TRUE(at);
    git_repository* repo = at->repo.get();
    auto stored = [&](const std::string& bytes) {
        git_oid id;
        EXPECT_EQ(git_blob_create_from_buffer(&id, repo, bytes.data(), bytes.size()), 0);
        return id;
    };
    std::string mebibyte;
    while (mebibyte.size() < 1048576) mebibyte += "0123456789abcde\n";
    std::string nul_at_8000(9000, 'x');
    nul_at_8000[8000] = '\0';
    std::string nul_at_7999(9000, 'x');
    nul_at_7999[7999] = '\0';
    git_oid head;
    ASSERT_EQ(git_reference_name_to_id(&head, repo, "HEAD"), 0);
    git_oid missing;
    git_oid_fromstr(&missing, "0123456789012345678901234567890123456789");
    struct Case {
        const char* name;
        git_oid id;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"1 MiB is read", stored(mebibyte), kWhole, mebibyte},
        {"one byte more is too large", stored(mebibyte + "x"), kWhole,
         "(too large to give: 1048577 bytes)\n"},
        {"a NUL at 8000 is text", stored(nul_at_8000), kWhole, nul_at_8000 + "\n"},
        {"a NUL at 7999 is not", stored(nul_at_7999), kWhole, "(not text)\n"},
        {"a commit is no file", head, kWhole, "(not a file)\n"},
        {"no such object", missing, kWhole, "(not a file)\n"},
        {"empty", stored(""), kWhole, "\n"},
        {"whole: a line end added", stored("ab\ncd\nef"), kWhole, "ab\ncd\nef\n"},
        {"exactly the limit", stored("ab\ncd\nef"), 8, "ab\ncd\nef\n"},
        {"a line end at the limit", stored("ab\ncd\nef"), 6, "ab\ncd\n" + kCutNote},
        {"back to the last line end", stored("ab\ncd\nef"), 5, "ab\n" + kCutNote},
        {"no line end within the limit", stored("abcdef\n"), 2, "ab\n" + kCutNote},
        {"limit 0 gives nothing", stored("ab\n"), 0, kCutNote},
        {"bytes that are not UTF-8", stored("a\xff\n"), kWhole, "a\xEF\xBF\xBD\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blob(repo, c.id, c.limit), c.expected);
    }
}

}  // namespace objects_test

// The steps the writing operations share, on repositories the git CLI built: the signature, the branch's
// compare-and-swap, files a filter keeps, conflict markers and the safe check-out.
#include "ostrel_git/repo/write.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_git/repo/access.hpp"
#include "support/git_fixture.hpp"

namespace write_test {

using namespace ostrel_git::repo;
namespace fsys = std::filesystem;

// Handed to fit() as the sentence to tell. The test fills "{}" through with() using the attribute
// at fault, then appends one space and the list of files, so the colon at the end has to stay.
const std::string filtered =
    "These files are kept through a git filter the app cannot run ({}), and the merge would write them "
    "unfiltered. Merge with your git tool:";

// Opens the repository and moves the Place out to the caller, who holds the handle behind
// at.repo.get(). The tests call it after their git commands and attribute files are in place, so
// what it opens already has the configuration, branches and attributes of the case.
Place placed(const ostrel_git_test::GitFixture& f, const std::string& vault) {
    std::expected<Place, Problem> at = place(f.path(vault));
    EXPECT_TRUE(at.has_value());
    return std::move(*at);
}

TEST(Author, TheConfiguredIdentityAtTheCallersTime) {
    struct Case {
        const char* name;
        // Pairs are split at ";" and then at the first "=", so a value may hold "=" but not ";".
        // The blanks in a value are part of the case.
        const char* config;              // "key=value;..." set in the repository
        std::optional<std::string> who;  // "name <email>", none for NoIdentity
    };
    // A name of blanks only counts like a missing one, and a name without an address is not
    // enough: both must be there for a signature. NoIdentity is what the service later turns into
    // a question for the name and address.
    const Case cases[] = {
        {"both set", "user.name=Ann;user.email=ann@example.org", "Ann <ann@example.org>"},
        {"blank name", "user.name=   ;user.email=ann@example.org", std::nullopt},
        {"no e-mail address", "user.name=Ann", std::nullopt},
        {"blanks around (libgit2 trims them)", "user.name= Ann ;user.email=ann@example.org",
         "Ann <ann@example.org>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh repository for each case, so a name or address set by an earlier case cannot
        // fill in for one that is missing here.
        ostrel_git_test::GitFixture f;
        f.repo("w");
        std::string setting = c.config;
        for (std::size_t at = 0; at < setting.size();) {
            std::size_t end = setting.find(';', at);
            // The last pair has no ";" after it. Taking the whole length as its end also ends the
            // loop, since the next start is then one past the size.
            if (end == std::string::npos) end = setting.size();
            const std::string kv = setting.substr(at, end - at);
            const std::size_t eq = kv.find('=');
            // The single quotes carry the blanks of " Ann " and of the blank name to git as part
            // of the value.
            f.git("w", "config '" + kv.substr(0, eq) + "' '" + kv.substr(eq + 1) + "'");
            at = end + 1;
        }
        Place at = placed(f, "w");
        std::expected<ostrel_git::lib::Signature, Problem> sig = author(at.repo.get(), 1'700'000'000);
        if (!c.who) {
            ASSERT_FALSE(sig.has_value());
            EXPECT_EQ(sig.error(), Problem{Problem::NoIdentity{}});
            continue;
        }
        ASSERT_TRUE(sig.has_value());
        EXPECT_EQ(std::string((*sig)->name) + " <" + (*sig)->email + ">", *c.who);
        EXPECT_EQ((*sig)->when.time, 1'700'000'000);
    }
}

// "EST5" is the POSIX form for five hours west of UTC, without summer time. West counts as
// negative in a signature: 5 * 60 minutes gives -300.
TEST(Author, TheLocalOffsetWithItsSign) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    f.identity("w");
    const char* was = ::getenv("TZ");
    // Copied into a string because setenv may overwrite or move the text getenv pointed to. No
    // value means TZ was unset, which is restored as unset rather than as empty.
    const std::optional<std::string> before = was ? std::optional<std::string>(was) : std::nullopt;
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    Place at = placed(f, "w");
    std::expected<ostrel_git::lib::Signature, Problem> sig = author(at.repo.get(), 1'700'000'000);
    // The zone is put back before the first ASSERT. A failing ASSERT returns from the test, and
    // the changed zone would then stay for the tests that follow in this process.
    if (before) {
        ::setenv("TZ", before->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    ASSERT_TRUE(sig.has_value());
    EXPECT_EQ((*sig)->when.offset, -300);
    // libgit2 keeps the sign apart from the number, so the two are checked separately.
    EXPECT_EQ((*sig)->when.sign, '-');
}

TEST(Published, MovesTheBranchOnlyFromWhatItHeld) {
    struct Case {
        const char* name;
        const char* meanwhile;  // git commands run before publishing, ";"-separated
        bool expect_head;       // the branch's commit is expected (else: no commit expected)
        bool moved;
    };
    // In the second case main still holds the expected commit and only HEAD has left it: that
    // alone is enough to refuse. In the last one no commit is expected although main has one,
    // which must not be read as "anything goes".
    const Case cases[] = {
        {"as expected", "", true, true},
        {"HEAD switched to another branch", "checkout -q -b other", true, false},
        {"another program committed", "commit -q --allow-empty -m meanwhile", true, false},
        {"expected to have no commit, but it has one", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_git_test::GitFixture f;
        f.repo("w");
        const std::string head = f.git("w", "rev-parse HEAD");
        // Makes the commit to publish, then takes the branch back with a soft reset. The commit
        // object stays in the repository while main holds the old commit again, which is the
        // situation just before a branch is moved.
        f.git("w", "commit -q --allow-empty -m new");
        const std::string made = f.git("w", "rev-parse HEAD");
        f.git("w", "reset -q --soft " + head);
        for (std::string_view rest = c.meanwhile; !rest.empty();) {
            // find() gives npos when no ";" is left, and min() turns that into the rest's length.
            // The same cap below keeps remove_prefix from going past the end.
            const std::size_t end = std::min(rest.find(';'), rest.size());
            f.git("w", std::string(rest.substr(0, end)));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        // Read after the other program's commands, since one of them commits to main itself. A
        // refused publish must leave that newer commit where it is.
        const std::string main_before = f.git("w", "rev-parse main");
        Place at = placed(f, "w");
        git_oid id;
        git_oid_fromstr(&id, made.c_str());
        std::expected<bool, Problem> done =
            published(at.repo.get(), "refs/heads/main", c.expect_head ? std::optional(head) : std::nullopt,
                      id, "merge origin/main: Fast-forward");
        // A branch that moved meanwhile is not a Problem: the call succeeds and its value, false,
        // says that nothing was moved.
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(*done, c.moved);
        EXPECT_EQ(f.git("w", "rev-parse main"), c.moved ? made : main_before);
        if (c.moved) {
            EXPECT_EQ(f.git("w", "reflog -1 --format=%gs main"), "merge origin/main: Fast-forward");
        }
    }
    // A branch without a commit is created, unless another program created it meanwhile.
    for (const bool created_meanwhile : {false, true}) {
        SCOPED_TRACE(created_meanwhile ? "created meanwhile" : "created");
        ostrel_git_test::GitFixture f;
        f.repo("w", false);
        f.git("w", "commit -q --allow-empty -m first");
        const std::string made = f.git("w", "rev-parse HEAD");
        // Deletes the branch but not the commit it held: HEAD still names refs/heads/main, which
        // now has no commit, and the object in `made` can still be published.
        f.git("w", "update-ref -d refs/heads/main");
        // Gives main a commit with another message and so another id, which is why comparing main
        // with `made` tells the two cases apart.
        if (created_meanwhile) f.git("w", "commit -q --allow-empty -m other");
        Place at = placed(f, "w");
        git_oid id;
        git_oid_fromstr(&id, made.c_str());
        std::expected<bool, Problem> done =
            published(at.repo.get(), "refs/heads/main", std::nullopt, id, "x");
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(*done, !created_meanwhile);
        EXPECT_EQ(f.git("w", "rev-parse main") == made, !created_meanwhile);
    }
}

TEST(Fit, NamesTheFilesAFilterKeeps) {
    struct Case {
        const char* name;
        const char* attributes;
        std::vector<std::string> paths;
        std::optional<std::string> want;  // what replaces "{}" and the list after it; none: no problem
    };
    // Five files are named and a sixth becomes "…", while exactly five stand without it. "filter"
    // without a value keeps no file. With both attributes the filter is named although the
    // encoding comes first on the line, and a.md, which "*.txt" does not match, stays out.
    const Case cases[] = {
        {"six files, five named",
         "*.bin filter=lfs\n",
         {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin", "f.bin"},
         "filter=lfs|a.bin, b.bin, c.bin, d.bin, e.bin, …"},
        {"five files, all named",
         "*.bin filter=lfs\n",
         {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin"},
         "filter=lfs|a.bin, b.bin, c.bin, d.bin, e.bin"},
        {"merely set, or no attribute", "*.bin filter\n", {"a.bin", "a.md"}, std::nullopt},
        {"both attributes, the filter first",
         "*.txt working-tree-encoding=UTF-16 filter=x\n",
         {"a.md", "v/t.txt"},
         "filter=x|t.txt, t.txt"},
        {"an encoding alone",
         "*.txt working-tree-encoding=UTF-16\n",
         {"v/t.txt"},
         "working-tree-encoding=UTF-16|t.txt"},
    };
    ostrel_git_test::GitFixture f;
    f.repo("w");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the attributes in the same repository, and the place is opened
        // again after that.
        f.write("w/.gitattributes", c.attributes);
        Place at = placed(f, "w");
        std::vector<Path> paths;
        for (const std::string& p : c.paths) paths.emplace_back(p);
        // The vault is the folder v: its files are named by their vault path, others by their repository
        // path.
        std::optional<Problem> p =
            fit(at.repo.get(), at.work, Path("v"), paths, GIT_ATTR_CHECK_FILE_THEN_INDEX, filtered);
        if (!c.want) {
            EXPECT_EQ(p, std::nullopt);
            continue;
        }
        ASSERT_TRUE(p.has_value());
        // The part before the bar fills the "{}", the part after it is the list of files as told.
        const std::size_t bar = c.want->find('|');
        EXPECT_EQ(p->text(),
                  ostrel_core::git::with(filtered, c.want->substr(0, bar)) + " " + c.want->substr(bar + 1));
    }
}

TEST(HasMarks, ExactRunsOfTheMarkerSize) {
    struct Case {
        const char* attributes;
        const char* text;
        bool marked;
    };
    // A mark is a run of "<" or ">" at a line's start, of the exact length, followed by a blank or
    // the line's end: six, eight, or seven with an "x" do not count, nor does "=======". With a
    // size of 10 both ten and seven count, but not nine. "+3" is read as 3, while 0, "ten" and a
    // number too large fall back to seven.
    const Case cases[] = {
        {"", "a\n<<<<<<< HEAD\nb\n", true},
        {"", "<<<<<<<<\n", false},
        {"", "<<<<<<<x\n", false},
        {"", "x\n>>>>>>>", true},
        {"", "=======\n", false},
        {"", "a\r\n>>>>>>> origin/main\r\n", true},
        {"", "<<<<<<\n", false},
        {"*.md conflict-marker-size=10\n", "<<<<<<<<<< HEAD\n", true},
        {"*.md conflict-marker-size=10\n", "<<<<<<< HEAD\n", true},
        {"*.md conflict-marker-size=10\n", "<<<<<<<<< HEAD\n", false},
        {"*.md conflict-marker-size=+3\n", "<<< HEAD\n", true},
        {"*.md conflict-marker-size=0\n", "<<<<<<< HEAD\n", true},
        {"*.md conflict-marker-size=ten\n", ">>>>>>>\n", true},
        {"*.md conflict-marker-size=ten\n", ">>>>>>>>>>\n", false},
        {"*.md conflict-marker-size=99999999999999999999999\n", "<<<<<<<\n", true},
    };
    ostrel_git_test::GitFixture f;
    f.repo("w");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + c.text);
        f.write("w/.gitattributes", c.attributes);
        Place at = placed(f, "w");
        // The text is passed in and n/a.md is not written to disk; its path only selects the
        // attributes, which "*.md" in the root file gives to folders below as well.
        EXPECT_EQ(has_marks(at.repo.get(), Path("n/a.md"), c.text), c.marked);
    }
}

TEST(CheckOut, FilesInTheWayAreNamedAndNothingChanges) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    f.write("w/b.md", "b\n");
    const std::string first = f.commit("w", "b");
    f.write("w/a.md", "two\n");
    f.write("w/b.md", "b two\n");
    f.write("w/c.md", "c\n");
    const std::string second = f.commit("w", "second");
    // Back to the first commit, so that c.md is gone and the second commit is a move forward. b.md
    // is left unedited: it could be checked out, and its staying as it was shows that nothing is
    // written in part.
    f.git("w", "reset -q --hard " + first);
    f.write("w/a.md", "edited\n");     // differs from what the index expects
    f.write("w/c.md", "untracked\n");  // stands where the commit puts a file
    const std::string before = f.files("w");
    Place at = placed(f, "w");
    git_oid id;
    git_oid_fromstr(&id, second.c_str());
    git_object* raw = nullptr;
    ASSERT_EQ(git_object_lookup(&raw, at.repo.get(), &id, GIT_OBJECT_COMMIT), 0);
    // Takes ownership of the looked-up object, so it is freed also when a check below ends the
    // test.
    const ostrel_git::lib::Object target(raw);
    const std::optional<Problem> p = check_out(at.repo.get(), target.get());
    const std::string names[] = {"a.md", "c.md"};
    // Both kinds of obstacle are told in one Problem, in path order: an edited tracked file and an
    // untracked file where the commit has one.
    EXPECT_EQ(p, in_the_way(names));
    EXPECT_EQ(f.files("w"), before);
    // An empty list means the index still equals HEAD, so the refused check-out did not stage
    // anything either.
    EXPECT_EQ(f.git("w", "diff --cached --name-only"), "");
}

}  // namespace write_test

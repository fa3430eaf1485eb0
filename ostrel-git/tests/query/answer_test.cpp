// The agent's git questions answered from repositories the git CLI built: every kind of question, the
// texts the model reads, the limits (0: none) that never wrap, and paths that leave the vault.
#include "ostrel_git/query/answer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "ostrel_core/git/agent_status.hpp"
#include "ostrel_git/repo/diff.hpp"
#include "ostrel_git/repo/reading.hpp"
#include "ostrel_git/suggest/lines.hpp"
#include "support/git_fixture.hpp"
#include "support/hooked.hpp"

namespace answer_test {

using ostrel_core::git::Query;
using ostrel_core::git::ReadAnswer;
using ostrel_core::paths::Path;
using ostrel_git::query::answer;
using Fixture = ostrel_git_test::GitFixture;

const std::string kCutNote = "[Cut here: the file is longer than a tool may give.]\n";

// An answer as a text that tells the two kinds apart, so that a mismatch prints readably.
std::string said(const std::string& text) {
    return "answer: " + text;
}
std::string failure(const std::string& text) {
    return "failure: " + text;
}

std::string ask(const Fixture& f, const std::string& vault, Query query, std::size_t limit = 0) {
    const std::atomic<bool> cancel{false};
    const ReadAnswer a = answer(f.path(vault), query, limit, cancel);
    return a.kind == ReadAnswer::Answer    ? said(a.text)
           : a.kind == ReadAnswer::Failure ? failure(a.text)
                                           : "not yet";
}

std::string lines(const std::string& tag, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%s %04d\n", tag.c_str(), i);
        out += line;
    }
    return out;
}

// a.md "one" then "uno" (committed), sub/s.md, old.md and a .gitignore of "*.log"; in the vault a.md is
// "two", new.md and x.log are new and old.md is gone.
void changed(Fixture& f) {
    f.repo("w");
    f.write("w/a.md", "uno\n");
    f.write("w/sub/s.md", "s\n");
    f.write("w/old.md", "old\n");
    f.write("w/.gitignore", "*.log\n");
    f.commit("w", "second");
    f.write("w/a.md", "two\n");
    f.write("w/new.md", "fresh\n");
    f.write("w/x.log", "ignored\n");
    std::filesystem::remove(f.root() / "w/old.md");
}

TEST(AgentQuestions, StatusStandAndPrepare) {
    Fixture f;
    changed(f);
    const std::string head = f.git("w", "rev-parse HEAD");
    const std::string status = ask(f, "w", Query{Query::Status{"Committed abc."}});
    EXPECT_TRUE(status.starts_with(said("Branch: main\n"))) << status;
    for (const char* part :
         {"The last git operation: Committed abc.\n", "M a.md\n", "A new.md\n", "D old.md\n"})
        EXPECT_NE(status.find(part), std::string::npos) << part << " in " << status;
    // A small limit leaves the files out (0 is none).
    EXPECT_NE(ask(f, "w", Query{Query::Status{}}, 100).find("… and 3 more that are not named here\n"),
              std::string::npos);

    EXPECT_EQ(ask(f, "w", Query{Query::Stand{}}), said("main\n" + head + "\n"));
    EXPECT_EQ(ask(f, "w", Query{Query::Prepare{"Add notes  \n\n\n"}}),
              said("3 0\nmain\n" + head + "\n\nAdd notes\n"));
    {
        // Another program commits while the commit is prepared.
        const ostrel_git_test::Hooked other(ostrel_git::repo::hooks::At::PreparedStanding,
                                            [&] { f.git("w", "commit -q --allow-empty -m meanwhile"); });
        EXPECT_EQ(
            ask(f, "w", Query{Query::Prepare{"Add notes"}}),
            failure("The repository changed while the commit was being prepared (another program is at work "
                    "on it). Look at git_status, and ask again."));
    }
    EXPECT_EQ(ask(f, "w", Query{Query::Prepare{" \n \n"}}),
              failure("A commit needs a message that says what changed."));

    Fixture none;
    none.write("v/a.md", "a\n");
    EXPECT_EQ(ask(none, "v", Query{Query::Status{}}), said("This vault is not a git repository.\n"));
    EXPECT_TRUE(ask(none, "v", Query{Query::Stand{}}).starts_with(failure("could not find repository")));
    EXPECT_EQ(ask(none, "v", Query{Query::Log{0, 10, std::nullopt}}), said("No commit changed the vault.\n"));
}

TEST(AgentQuestions, DiffOfAFile) {
    Fixture f;
    changed(f);
    const std::string vault = " in the vault, against the commit checked out";
    const std::string in_head = " in the commit HEAD, against the commit before it";
    const std::string refused =
        "“a:b” is not taken as a commit here. Give a commit as git_log names it, HEAD, or a branch or tag, "
        "with "
        "~N or ^N after it where wanted.";
    struct Case {
        std::string path;
        std::optional<std::string> revision;
        std::string expected;
    };
    const Case cases[] = {
        {"a.md", std::nullopt, said("“a.md”, modified" + vault + ":\n@@ -1 +1 @@\n-uno\n+two\n")},
        {"new.md", std::nullopt, said("“new.md”, added" + vault + ":\n@@ -0,0 +1 @@\n+fresh\n")},
        {"old.md", std::nullopt, said("“old.md”, deleted" + vault + ":\n@@ -1 +0,0 @@\n-old\n")},
        {"sub/s.md", std::nullopt, said("“sub/s.md” has no changes" + vault + ".\n")},
        {"x.log", std::nullopt,
         failure("“x.log” is no file of the repository: git ignores it, or it is not there.")},
        {"nothing.md", std::nullopt,
         failure("“nothing.md” is no file of the repository: git ignores it, or it is not there.")},
        {"a.md", " HEAD ", said("“a.md”, modified" + in_head + ":\n@@ -1 +1 @@\n-one\n+uno\n")},
        {"sub/s.md", "HEAD", said("“sub/s.md”, added" + in_head + ":\n@@ -0,0 +1 @@\n+s\n")},
        {"new.md", "HEAD", said("“new.md” has no changes" + in_head + ".\n")},
        {"a.md", "HEAD~5", failure("There is no commit “HEAD~5”. Use git_log to find one.")},
        {"a.md", "a:b", failure(refused)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.revision.value_or("-"));
        EXPECT_EQ(ask(f, "w", Query{Query::Diff{c.revision, c.path}}), c.expected);
    }
}

TEST(AgentQuestions, ShowAFile) {
    Fixture f;
    changed(f);
    struct Case {
        std::string path;
        std::optional<std::string> revision;
        std::string expected;
    };
    const Case cases[] = {
        {"a.md", std::nullopt, said("“a.md” as the commit checked out has it:\nuno\n")},
        {"a.md", "HEAD~1", said("“a.md” as HEAD~1 has it:\none\n")},
        {"zz.md", std::nullopt, failure("the commit checked out has no file “zz.md”.")},
        {"new.md", "main", failure("main has no file “new.md”.")},
        {"sub", std::nullopt, failure("“sub” is a folder in the commit checked out.")},
        {"a.md", "nope", failure("There is no commit “nope”. Use git_log to find one.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.revision.value_or("-"));
        EXPECT_EQ(ask(f, "w", Query{Query::Show{c.revision, c.path}}), c.expected);
    }
}

// A merge that stopped: a.md in conflict on three sides of 30 lines, .d/b.md (in a dot folder: the
// user's), and add.md added on both sides (no base).
TEST(AgentQuestions, FilesInConflict) {
    Fixture f;
    f.repo("w");
    f.write("w/a.md", lines("base", 30));
    f.write("w/.d/b.md", "b\n");
    f.commit("w", "base");
    f.branch("w", "other", true);
    f.write("w/a.md", lines("them", 30));
    f.write("w/.d/b.md", "theirs\n");
    f.write("w/add.md", "t\n");
    f.commit("w", "theirs");
    f.git("w", "checkout -q main");
    f.write("w/a.md", lines("ours", 30));
    f.write("w/.d/b.md", "ours\n");
    f.write("w/add.md", "o\n");
    f.commit("w", "ours");
    f.git("w", "merge -q other");

    for (const auto& [path, expected] :
         {std::pair{"a.md", "conflict"}, {".d/b.md", "yours"}, {"c.md", ""}, {"add.md", "conflict"}})
        EXPECT_EQ(ask(f, "w", Query{Query::InConflict{path}}), said(expected)) << path;

    const std::string heading =
        " is in conflict. What the merge has of it (the file in the vault holds both sides, marked: read it "
        "with `read`):\n";
    auto sides = [&](const std::string& file, const std::string& base, const std::string& ours,
                     const std::string& theirs) {
        return said("“" + file + "”" + heading + "\n===== the common ancestor (base) =====\n" + base +
                    "\n===== this branch (ours) =====\n" + ours +
                    "\n===== the branch that is merged in (theirs) =====\n" + theirs);
    };
    struct Case {
        std::size_t limit;
        std::size_t share;  // bytes of each side; 0 none
    };
    // Each side gets (limit - 600) / 3 bytes: 900 gives 100, ten lines of ten bytes.
    for (const Case c :
         {Case{0, 300}, Case{900, 100}, Case{935, 110}, Case{600, 0}, Case{599, 0}, Case{1, 0}}) {
        SCOPED_TRACE(c.limit);
        const std::string note = c.share < 300 ? kCutNote : "";
        EXPECT_EQ(
            ask(f, "w", Query{Query::Show{std::nullopt, "a.md"}}, c.limit),
            sides("a.md", lines("base", 30).substr(0, c.share) + note,
                  lines("ours", 30).substr(0, c.share) + note, lines("them", 30).substr(0, c.share) + note));
    }
    EXPECT_EQ(ask(f, "w", Query{Query::Show{std::nullopt, "add.md"}}),
              sides("add.md", "(the file is not there on this side)\n", "o\n", "t\n"));
    // A commit now concludes the merge: the token says so and holds the merge head; an empty message is
    // git's merge message.
    const std::string merge_head = f.git("w", "rev-parse MERGE_HEAD");
    const std::string token = ask(f, "w", Query{Query::Prepare{""}});
    EXPECT_TRUE(token.ends_with(" 1\nmain\n" + f.git("w", "rev-parse HEAD") + "\n" + merge_head +
                                "\nMerge branch 'other'\n"))
        << token;
    // With a revision, the commit's file.
    EXPECT_EQ(ask(f, "w", Query{Query::Show{"HEAD", "add.md"}}), said("“add.md” as HEAD has it:\no\n"));
}

// Every limit less the room an answer keeps gives at least 0, and 0 is no limit.
TEST(AgentQuestions, LimitsNeverWrap) {
    Fixture f;
    f.repo("w");
    const std::string big = lines("line", 200);  // 2,000 bytes
    f.write("w/big.md", big);
    f.commit("w", "big");
    f.write("w/big.md", lines("edit", 200));
    const auto diff = ostrel_git::repo::diff(f.path("w"), Path("big.md"), std::nullopt);
    ASSERT_TRUE(diff);
    for (std::size_t limit : {0, 1, 59, 60, 199, 200, 201, 215, 599, 600, 900}) {
        SCOPED_TRACE(limit);
        const std::size_t room = limit == 0 ? SIZE_MAX : limit > 200 ? limit - 200 : 0;
        // Cut after the last line end within the room (ten-byte lines), or within the first line at the room.
        const std::string content = limit == 0  ? big
                                    : room < 10 ? (room == 0 ? "" : big.substr(0, room) + "\n") + kCutNote
                                                : big.substr(0, room / 10 * 10) + kCutNote;
        EXPECT_EQ(ask(f, "w", Query{Query::Show{std::nullopt, "big.md"}}, limit),
                  said("“big.md” as the commit checked out has it:\n" + content));
        EXPECT_EQ(ask(f, "w", Query{Query::Diff{std::nullopt, "big.md"}}, limit),
                  said("“big.md”, modified in the vault, against the commit checked out:\n" +
                       ostrel_git::suggest::lines_of(*diff, room)));
        EXPECT_EQ(ask(f, "w", Query{Query::Status{}}, limit),
                  said(ostrel_core::git::told_to_agent(ostrel_git::repo::state(f.path("w")).state,
                                                       std::nullopt, limit == 0 ? SIZE_MAX : limit)));
    }
}

// Paths that leave the vault, or name none, are refused before the repository is read.
TEST(AgentQuestions, PathsOutsideTheVault) {
    Fixture f;
    f.repo("w");
    f.write("w/v/a.md", "a\n");
    f.write("w/secret.md", "s\n");
    f.commit("w", "two");
    for (const std::string& path :
         {std::string("../secret.md"), std::string("/etc/passwd"), std::string(""), std::string("."),
          std::string("a/../../secret.md"), std::string("a.md\0x", 6)}) {
        SCOPED_TRACE(path);
        const std::string refused = failure(
            "“" + path +
            "” is no path inside the vault: give the path from the vault's folder down, without “..”.");
        EXPECT_EQ(ask(f, "w/v", Query{Query::Show{std::nullopt, path}}), refused);
        EXPECT_EQ(ask(f, "w/v", Query{Query::Diff{std::nullopt, path}}), refused);
        EXPECT_EQ(ask(f, "w/v", Query{Query::InConflict{path}}), refused);
        EXPECT_EQ(ask(f, "w/v", Query{Query::Log{0, 5, path}}), refused);
    }
    // Inside a vault in a sub-folder, its own files are found.
    EXPECT_EQ(ask(f, "w/v", Query{Query::Show{std::nullopt, "./a.md"}}),
              said("“./a.md” as the commit checked out has it:\na\n"));
}

}  // namespace answer_test

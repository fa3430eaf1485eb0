// Planning the git tools' calls, what the model is told of a finished git operation, the one-line summaries
// of calls.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ostrel_agent/plan/git.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/git/report.hpp"

namespace git_plan_test {

using nlohmann::json;
using ostrel_agent::tools::GitChange;
using ostrel_agent::tools::GitPlan;
using ostrel_agent::tools::NotGit;
using ostrel_agent::tools::Refused;
using ostrel_agent::tools::Told;
using ostrel_core::agent::Change;
using ostrel_core::paths::Path;
using Command = ostrel_core::command::Command;
namespace git = ostrel_core::git;
using Q = git::Query;

// Wraps the log query so that the table can give it as a short braced list. The values stand in
// the order skip, limit, path.
GitPlan ask(const git::Query::Log& log) {
    return git::Query{log};
}

// Sorts a call by its name first and only then looks at the arguments. Names without the exact
// lower-case prefix "git_" are left to other tools as NotGit; with the prefix, an unknown name is
// refused, even when nothing follows it.
TEST(GitPlan, EveryToolAndEveryRefusal) {
    // For paths that are absolute, or hold a colon or a control character. Paths with ".." or a
    // dot folder get the other text below.
    const std::string outside =
        " is no path of the vault: give the path relative to the vault, as `glob` lists it.";
    const std::string dotted =
        " is no path of the vault: paths are relative to the vault, and folders that start with a dot are "
        "not "
        "read.";
    struct Case {
        const char* name;
        const char* args;
        GitPlan plan;
    };
    // Paths and revisions are trimmed, and a backslash counts as a slash, so " notes\a.md "
    // becomes notes/a.md, while a refusal quotes the path with its backslash. A blank revision, or
    // a blank path for the log, counts as not given. Log numbers are brought into range: limit
    // 1000 becomes 200 and 0 becomes 1, and skip "200000", given as text, becomes 100000; but -1
    // and 2.5 are refused. "a/../b.md" is refused although it would end up inside the vault.
    const Case cases[] = {
        {"glob", R"j({})j", NotGit{}},
        {"git", R"j({})j", NotGit{}},
        {"Git_push", R"j({})j", NotGit{}},
        {"git_frobnicate", R"j({})j", Refused{"There is no tool “git_frobnicate”."}},
        {"git_", R"j({})j", Refused{"There is no tool “git_”."}},
        {"git_status", R"j({"path": 3})j", git::Query{Q::Status{}}},
        {"git_diff", R"j({"path": " notes\\a.md "})j", git::Query{Q::Diff{std::nullopt, "notes/a.md"}}},
        {"git_diff", R"j({"path": "a.md", "revision": " HEAD~1 "})j", git::Query{Q::Diff{"HEAD~1", "a.md"}}},
        {"git_show", R"j({"path": "a.md", "revision": "  "})j", git::Query{Q::Show{std::nullopt, "a.md"}}},
        {"git_show", R"j({"path": "a.md", "revision": 2})j",
         Refused{"The argument “revision” must be a text."}},
        {"git_diff", R"j({})j", Refused{"The argument “path” is missing."}},
        {"git_show", R"j({"path": "/etc/passwd"})j", Refused{"“/etc/passwd”" + outside}},
        {"git_show", R"j({"path": "\\a.md"})j", Refused{"“\\a.md”" + outside}},
        {"git_show", R"j({"path": "C:a.md"})j", Refused{"“C:a.md”" + outside}},
        {"git_show", R"j({"path": "é:a.md"})j", Refused{"“é:a.md”" + outside}},
        {"git_show", R"j({"path": "a\u0007.md"})j", Refused{"“a\u0007.md”" + outside}},
        {"git_show", R"j({"path": "a\u0085.md"})j", Refused{"“a\u0085.md”" + outside}},
        {"git_show", R"j({"path": "a/../b.md"})j", Refused{"“a/../b.md”" + dotted}},
        {"git_log", R"j({})j", ask({0, 20, std::nullopt})},
        {"git_log", R"j({"path": "  ", "limit": 1000, "skip": "200000"})j", ask({100000, 200, std::nullopt})},
        {"git_log", R"j({"path": "a.md", "limit": 0, "skip": 7})j", ask({7, 1, "a.md"})},
        {"git_log", R"j({"path": "/a.md"})j", Refused{"“/a.md”" + outside}},
        {"git_log", R"j({"path": true})j", Refused{"The argument “path” must be a text."}},
        {"git_log", R"j({"limit": -1})j", Refused{"The argument “limit” must be a whole number, 0 or more."}},
        {"git_log", R"j({"skip": 2.5})j", Refused{"The argument “skip” must be a whole number, 0 or more."}},
        {"git_commit", R"j({"message": "  Fix the typo\n"})j", GitChange{GitChange::Commit{"Fix the typo"}}},
        {"git_commit", R"j({"message": null})j", Refused{"The argument “message” is missing."}},
        {"git_resolve", R"j({"path": "notes/a.md"})j", GitChange{GitChange::Resolve{Path("notes/a.md")}}},
        {"git_resolve", R"j({"path": "../a.md"})j", Refused{"“../a.md”" + dotted}},
        {"git_resolve", R"j({"path": "/a.md"})j", Refused{"“/a.md”" + outside}},
        {"git_resolve", R"j({"path": ".git/config"})j", Refused{"“.git/config”" + dotted}},
        {"git_abort_merge", R"j({"x": 1})j", GitChange{GitChange::AbortMerge{}}},
        {"git_fetch", R"j({})j", GitChange{GitChange::Fetch{}}},
        {"git_pull", R"j({})j", GitChange{GitChange::Pull{}}},
        {"git_push", R"j([])j", GitChange{GitChange::Push{}}},
    };
    for (const Case& c : cases) {
        // Many cases share the same arguments, so the trace needs the tool's name as well.
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        EXPECT_EQ(ostrel_agent::tools::plan_git(c.name, json::parse(c.args)), c.plan);
    }
}

// For each change, ties together what the user is asked, the kinds it falls under and the command
// that is run in the end. A new change needs all four to agree.
TEST(GitPlan, TheSixChanges) {
    struct Case {
        GitChange change;
        const char* what;
        const char* detail;
        std::vector<Change> kinds;
        Command command;
    };
    // The resolve case has a control character in its path: the title shows it escaped, but the
    // command must keep the raw byte, or it would name another file. Aborting a merge belongs to
    // no kind, so its list is empty, whereas commit and resolve are Git and the three that talk to
    // the remote are GitRemote.
    const Case cases[] = {
        {{GitChange::Commit{"m"}},
         "Commit all changes of the vault",
         "",
         {Change::Git},
         Command::GitCommit{"m"}},
        {{GitChange::Resolve{Path("a\x1b.md")}},
         "Mark “a\\u{1b}.md” as resolved",
         "The file is taken as it is in the vault now.",
         {Change::Git},
         Command::GitResolve{Path("a\x1b.md"), false}},
        {{GitChange::AbortMerge{}},
         "Abort the merge",
         "The files the merge changed go back to the last commit. What you edited in them since, to settle "
         "conflicts, is lost.",
         {},
         Command::GitAbortMerge{std::nullopt}},
        {{GitChange::Fetch{}},
         "Fetch from the remote",
         "Nothing in the vault is changed.",
         {Change::GitRemote},
         Command::GitFetch{}},
        {{GitChange::Pull{}},
         "Pull: fetch from the remote, and merge",
         "Files of the vault are changed to what the merge makes of them.",
         {Change::GitRemote},
         Command::GitPull{}},
        {{GitChange::Push{}},
         "Push the branch to the remote",
         "Your commits are sent to the remote, where others can see them.",
         {Change::GitRemote},
         Command::GitPush{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.change.what(), c.what);
        EXPECT_EQ(c.change.detail(), c.detail);
        EXPECT_EQ(c.change.kinds(), c.kinds);
        // A failure here prints only that the comparison was false; the trace above tells which
        // change it was.
        EXPECT_TRUE(c.change.command() == c.command);
    }
}

// The flag beside the text is true when the operation was not done. A pull that stops in conflicts
// is not flagged: the merge has begun, and the text tells the model how to finish it.
TEST(GitPlan, WhatTheModelIsToldOfAnOutcome) {
    // An outcome with nothing in it, for which the model must still get a sentence.
    const git::Outcome bare_done{};
    // A problem with a plain message. The same one is used under several operations, so the
    // differences between their texts come from the operation alone.
    const git::Problem failed{git::Problem::Message{"the index is locked"}};
    struct Case {
        const char* label;
        git::Report report;
        Told told;
    };
    // For a problem, the operation gives the opening sentence and the message follows unchanged,
    // so fetch yields "Nothing was fetched. the index is locked"; op::none has no opening, and
    // only the message is left. Resolve adds advice after it. A missing identity comes in two
    // forms: as an outcome the app is already asking the user, and the model is told to wait; as a
    // problem the text just says that the commit was not made.
    const Case cases[] = {
        {"committed",
         {git::op::commit, git::Outcome::committed("abc1234", std::nullopt), 1},
         {"Committed: abc1234.\n", false}},
        {"committed, said more",
         {git::op::commit, git::Outcome::committed("abc1234", "The merge is concluded."), 1},
         {"Committed: abc1234. The merge is concluded.\n", false}},
        {"no identity",
         {git::op::commit, git::Outcome::unidentified("", ""), 1},
         {"Not committed yet: git does not know the user's name and e-mail address. The app is asking the "
          "user "
          "for them now, and makes the commit once they are given. Do not try again: tell the user, and wait "
          "for "
          "them.\n",
          true}},
        {"merge stopped",
         {git::op::pull, git::Outcome::stopped(3), 1},
         {"The merge stopped: 3 files are in conflict (git_status lists them). For each: read its three "
          "sides "
          "with git_show, edit the file so that it holds what it should and no conflict markers, then "
          "git_resolve it. When none is left in conflict, git_commit concludes the merge.\n",
          false}},
        {"push rejected",
         {git::op::push, git::Outcome::rejected(), 1},
         {"Not pushed: the remote has commits this branch does not have. Pull them first, then push again.\n",
          true}},
        {"cancelled", {git::op::fetch, git::Outcome::cancelled(), 1}, {"Cancelled.\n", true}},
        {"sign-in",
         {git::op::push, git::Problem{git::Problem::SignIn{"example.org", false}}, 1},
         {"Not done: the remote “example.org” asks to sign in. The app is asking the user to sign in now, "
          "and "
          "does this again once they have. You cannot sign in for them: tell the user, and wait for them.\n",
          true}},
        {"resolve failed",
         {git::op::resolve, failed, 1},
         {"The file was not marked as resolved. the index is locked You cannot mark a file as resolved while "
          "it "
          "has conflict markers: edit them away, or ask the user — only they can keep them, with their own "
          "command.\n",
          true}},
        {"fetch failed", {git::op::fetch, failed, 1}, {"Nothing was fetched. the index is locked\n", true}},
        {"commit failed",
         {git::op::commit, git::Problem{git::Problem::NoIdentity{}}, 1},
         {"The commit was not made. Git does not know your name and e-mail address yet: a commit says who "
          "made "
          "it.\n",
          true}},
        {"unknown operation failed", {git::op::none, failed, 1}, {"the index is locked\n", true}},
        {"said", {git::op::fetch, git::Outcome::fetched(), 1}, {"Fetched.\n", false}},
        {"resolved",
         {git::op::resolve, git::Outcome::resolved(Path("a.md")), 1},
         {"“a.md” is marked as resolved.\n", false}},
        {"nothing said", {git::op::identify, bare_done, 1}, {"Done.\n", false}},
        {"repository made", {git::op::init, git::Outcome::initialized(), 1}, {"Done.\n", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ostrel_agent::tools::git_outcome(c.report), c.told);
    }
}

// A summary is the tool's name and at most one argument, chosen by the tool: glob shows its
// pattern and not its path.
TEST(GitPlan, Summaries) {
    struct Case {
        const char* name;
        const char* args;
        const char* summary;
    };
    // The argument is not trimmed, so " a.md" leaves two blanks after "read", and a value that is
    // no text is left out. For run_python it is the first line that is neither blank nor just
    // "import vault", with the blanks around it removed: in the first such case two lines are
    // skipped and the print call is taken. Code with no such line leaves the bare name, and a
    // `path` beside it is not used instead.
    const Case cases[] = {
        {"read", R"j({})j", "read"},
        {"read", R"j({"path": " a.md"})j", "read  a.md"},
        {"edit", R"j({"path": 3})j", "edit"},
        {"glob", R"j({"pattern": "**/*.md", "path": "x"})j", "glob **/*.md"},
        {"search", R"j({"query": "plan"})j", "search plan"},
        {"git_commit", R"j({"message": "Fix"})j", "git_commit Fix"},
        {"git_push", R"j({})j", "git_push"},
        {"run_python", R"j({"code": "import vault\n\n  print(vault.notes())  \nx = 1"})j",
         "run_python print(vault.notes())"},
        {"run_python", R"j({"code": " import vault \r\n\t\nimport os"})j", "run_python import os"},
        {"run_python", R"j({"code": "import vault\n   \n"})j", "run_python"},
        {"run_python", R"j({"code": 5, "path": "a"})j", "run_python"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(ostrel_agent::tools::summary(c.name, json::parse(c.args)), c.summary);
    }
}

}  // namespace git_plan_test

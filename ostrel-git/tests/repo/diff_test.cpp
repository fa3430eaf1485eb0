// One file's diff read from repositories the git CLI built: the uncommitted changes and a commit's, each
// compared with the hunks `git diff -U3` prints, and the all-new diff of files git does not know yet.
#include "ostrel_git/repo/diff.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "ostrel_core/text/unicode.hpp"
#include "support/git_fixture.hpp"

namespace diff_test {

using namespace ostrel_git::repo;
namespace g = ostrel_core::git;
namespace fsys = std::filesystem;
using Fixture = ostrel_git_test::GitFixture;

// The diff as git prints its hunks: headers, lines with their origin mark, the no-line-feed notices.
std::string printed(const FileDiff& d) {
    // Rows hold the display order. A row's index points into headers or into lines depending on
    // its kind, so the kind must be tested before the index is used; a Marker row needs no lookup,
    // its text is fixed.
    std::string out;
    for (const g::DiffRow& row : d.rows) {
        if (row.kind == g::DiffRow::Header) {
            out += d.headers[row.index];
        } else if (row.kind == g::DiffRow::Marker) {
            out += "\\ No newline at end of file";
        } else {
            const g::DiffLine& l = d.lines[row.index];
            // A context line gets a space, as in git's output, so that the whole string can be
            // compared with what hunks_of makes.
            out += l.origin == g::DiffLine::Added ? '+' : l.origin == g::DiffLine::Removed ? '-' : ' ';
            out += l.text;
        }
        out += '\n';
    }
    return out;
}

// git's hunks from its patch output: from the first hunk header on, carriage returns taken off.
std::string hunks_of(const std::string& patch) {
    // The search needs a line feed before the "@@", so it skips the file's own header lines and
    // cannot hit an "@@" in the middle of a line. A patch without a hunk (nothing changed, only
    // the mode changed, or binary content) gives the empty string, which is also what printed()
    // makes of no rows.
    const std::size_t at = patch.find("\n@@");
    if (at == std::string::npos) return {};
    std::string out;
    std::istringstream in(patch.substr(at + 1));
    for (std::string line; std::getline(in, line);) {
        // git prints a CRLF line with its carriage return, while the diff's texts are held without
        // their line ending. At most one is taken off, as text_of does.
        if (line.ends_with('\r')) line.pop_back();
        // git passes a line's bytes through as they are, but the diff holds text, so bytes that
        // are no UTF-8 must be replaced here too before the two can match. The line feed getline
        // took off is put back, so the last line ends in one whether or not the patch did.
        out += ostrel_core::text::lossy(line) + '\n';
    }
    return out;
}

// The line numbers of every line agree with their places: the test of what the printed form cannot show.
void numbers_follow(const FileDiff& d) {
    // An added line has a new number only, a removed one an old number only, and a context line
    // both.
    for (const g::DiffLine& l : d.lines) {
        EXPECT_EQ(l.old_no.has_value(), l.origin != g::DiffLine::Added) << l.text;
        EXPECT_EQ(l.new_no.has_value(), l.origin != g::DiffLine::Removed) << l.text;
    }
}

std::string numbered(int from, int to, const std::string& tag = "") {
    std::string out;
    for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + tag + "\n";
    return out;
}

// The file's path is also the commit's message. It is put into the add command without quotes, so
// it must hold no spaces or quotes. Paths are relative to the repository "w"; write() counts from
// the fixture's root and needs the prefix.
void committed(Fixture& f, const std::string& file, const std::string& text) {
    f.write("w/" + file, text);
    f.git("w", "add -- " + file);
    f.git("w", "commit -q -m '" + file + "'");
}

// All cases share one repository with a file each, so a diff must also keep to its own path among
// other changed files. The expected hunks come from git itself; the table holds just what hunks
// cannot tell: status, mode change and binary.
TEST(FileDiffRead, UncommittedChangesAsGitPrintsThem) {
    struct Case {
        const char* name;
        std::string before;  // as committed
        std::function<void(Fixture&, const std::string&)> change;
        // No status means that the file has not changed.
        std::optional<FileDiff::Status> status;
        bool mode = false;
        bool binary = false;
    };
    const std::string base = numbered(1, 30);
    // The returned function keeps its own copy of the text, because the parameter is gone by the
    // time the change is applied.
    const auto rewrite = [](std::string text) {
        return [text](Fixture& f, const std::string& file) { f.write("w/" + file, text); };
    };
    const Case cases[] = {
        {"two hunks", base, rewrite(numbered(1, 2) + "new 3\n" + numbered(4, 19) + numbered(21, 30) + "31\n"),
         FileDiff::Modified},
        {"the old side has no final line feed", "a\nb\nc", rewrite("a\nb\nc\nd\n"), FileDiff::Modified},
        {"the new side has no final line feed", "a\nb\nc\n", rewrite("a\nB\nc"), FileDiff::Modified},
        {"neither side has one", "a\nb\nc", rewrite("A\nb\nc"), FileDiff::Modified},
        {"CRLF lines", "a\r\nb\r\nc\r\n", rewrite("a\r\nB\r\nc\r\n"), FileDiff::Modified},
        {"lines that are no UTF-8", "a\n", rewrite("a\n\xff\xfe ok\n"), FileDiff::Modified},
        {"deleted: every line removed", "a\nb\n",
         [](Fixture& f, const std::string& file) { fsys::remove(f.root() / "w" / file); }, FileDiff::Deleted},
        {"made executable only", "a\n",
         [](Fixture& f, const std::string& file) {
             // The bit is added to those the file has; replacing them would take the read
             // permission away. git keeps the owner's execute bit as part of the file's mode, so
             // this is a change without any hunk.
             fsys::permissions(f.root() / "w" / file, fsys::perms::owner_exec, fsys::perm_options::add);
         },
         FileDiff::Modified, true},
        {"unchanged", "a\n", [](Fixture&, const std::string&) {}, std::nullopt},
        {"binary content", std::string("x\0y\n", 4), rewrite(std::string("z\0y\n", 4)), FileDiff::Modified,
         false, true},
    };
    Fixture f;
    f.repo("w");
    const auto file = [](std::size_t i) { return "n" + std::to_string(i) + ".md"; };
    for (std::size_t i = 0; i < std::size(cases); ++i) f.write("w/" + file(i), cases[i].before);
    // Everything is committed before the first change is made. A change written earlier would
    // become part of the commit and leave nothing to compare.
    f.git("w", "add -A");
    f.git("w", "commit -q -m before");
    for (std::size_t i = 0; i < std::size(cases); ++i) cases[i].change(f, file(i));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Without a commit id the work tree's uncommitted changes are read.
        const auto d = diff(f.path("w"), Path(file(i)), std::nullopt);
        // The result is dereferenced below, so a failure has to end the test here; an EXPECT would
        // go on.
        ASSERT_TRUE(d.has_value()) << d.error().text();
        EXPECT_EQ(d->status, c.status);
        EXPECT_EQ(d->mode, c.mode);
        EXPECT_EQ(d->binary, c.binary);
        EXPECT_FALSE(d->large);
        EXPECT_EQ(printed(*d), c.binary ? "" : hunks_of(f.git("w", "diff --no-color -U3 -- " + file(i))));
        numbers_follow(*d);
    }
}

// Three commits add, change and delete one file in the subfolder "v". A root commit has no parent
// and is compared with nothing, so its file counts as added.
TEST(FileDiffRead, ACommitAgainstItsFirstParent) {
    Fixture f;
    // With false the repository starts without a commit, so the first committed() below makes the
    // root commit.
    f.repo("w", false);
    committed(f, "v/n.md", numbered(1, 12));
    const std::string root = f.git("w", "rev-parse HEAD");
    committed(f, "v/n.md", numbered(1, 5) + "five and a half\n" + numbered(7, 12));
    const std::string changed = f.git("w", "rev-parse HEAD");
    f.git("w", "rm -q v/n.md");
    f.git("w", "commit -q -m gone");
    const std::string gone = f.git("w", "rev-parse HEAD");
    // The file is back on disk, untracked, while the commits are read. If the work tree were
    // looked at for a commit's diff, this text would show up in it.
    f.write("w/v/n.md", "back, uncommitted\n");

    struct Case {
        std::string id;
        FileDiff::Status status;
        std::string git;
    };
    // The root commit has no parent to name in `git diff`, so `show` is used, with an empty format
    // to keep the message out of the output.
    const Case cases[] = {
        {root, FileDiff::Added, "show --format= --no-color -U3 " + root + " -- v/n.md"},
        {changed, FileDiff::Modified, "diff --no-color -U3 " + root + " " + changed + " -- v/n.md"},
        {gone, FileDiff::Deleted, "diff --no-color -U3 " + changed + " " + gone + " -- v/n.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.git);
        // The diff is asked for from inside "v" with a path relative to it, while the git command
        // runs in the repository's root and needs "v/n.md".
        const auto d = diff(f.path("w/v"), Path("n.md"), c.id);
        ASSERT_TRUE(d.has_value()) << d.error().text();
        EXPECT_EQ(d->status, c.status);
        EXPECT_EQ(printed(*d), hunks_of(f.git("w", c.git)));
        // Two empty strings would also be equal, so the comparison above proves something only if
        // there are hunks.
        EXPECT_FALSE(printed(*d).empty());
        numbers_follow(*d);
    }
    // A commit that did not touch the file: no change.
    committed(f, "v/other.md", "o\n");
    // HEAD is now the commit that added other.md. The untracked n.md on disk must not count as a
    // change here either.
    const auto untouched = diff(f.path("w/v"), Path("n.md"), f.git("w", "rev-parse HEAD"));
    ASSERT_TRUE(untouched.has_value());
    EXPECT_EQ(untouched->status, std::nullopt);
    EXPECT_TRUE(untouched->lines.empty());
}

// `git diff` prints nothing for a file it does not track, so the expected headers and lines are
// written out in the table instead of being taken from git.
TEST(FileDiffRead, NewFilesAreReadWithoutGit) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> headers;
        std::vector<std::string> texts;  // of the last hunk, or its first and last line when long
        bool eof = false;                // on the last line
        bool binary = false;
        bool large = false;
    };
    // 1 << 20 is 1,048,576 bytes, the most a side may have to be compared; the case with one byte
    // more is told as large and gets no lines.
    const std::string full(1 << 20, 'x');
    std::string nul_last_scanned(9000, 'a'), nul_after(9000, 'a');
    // Indexes count from 0: index 7999 is the 8,000th byte, the last one searched for a NUL, so
    // this content is binary. Index 8000 is one past it, so the other content is text.
    nul_last_scanned[7999] = '\0';
    nul_after[8000] = '\0';
    // The count is left out of a header when it is one: three lines give "+1,3", a single line
    // "+1". An empty file is added but has no hunk at all. The contents without a final line feed
    // set eof, also where the whole mebibyte is one line.
    const Case cases[] = {
        {"three lines", "a\nb\nc\n", {"@@ -0,0 +1,3 @@"}, {"a", "b", "c"}},
        {"three lines without the last line feed", "a\nb\nc", {"@@ -0,0 +1,3 @@"}, {"a", "b", "c"}, true},
        {"one line", "only\n", {"@@ -0,0 +1 @@"}, {"only"}},
        {"an empty line", "\n", {"@@ -0,0 +1 @@"}, {""}},
        {"CRLF lines", "a\r\nb\r\n", {"@@ -0,0 +1,2 @@"}, {"a", "b"}},
        {"no UTF-8", "\xff\n", {"@@ -0,0 +1 @@"}, {"\xEF\xBF\xBD"}},
        {"empty", "", {}, {}},
        {"exactly 1 MiB", full, {"@@ -0,0 +1 @@"}, {full}, true},
        {"1 MiB and a byte", full + "y", {}, {}, false, false, true},
        {"NUL as the 8,000th byte", nul_last_scanned, {}, {}, false, true},
        {"NUL as the 8,001st byte", nul_after, {"@@ -0,0 +1 @@"}, {}, true},
    };
    Fixture f;
    f.repo("w");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string file = "new" + std::to_string(i) + ".md";
        f.write("w/" + file, c.content);
        // The file is never added to the index, so git knows nothing of it when it is read.
        const auto d = diff(f.path("w"), Path(file), std::nullopt);
        ASSERT_TRUE(d.has_value()) << d.error().text();
        EXPECT_EQ(d->status, FileDiff::Added);
        EXPECT_EQ(d->binary, c.binary);
        EXPECT_EQ(d->large, c.large);
        EXPECT_EQ(d->headers, c.headers);
        // An empty list means that the texts are not compared. That is needed for the line with a
        // NUL after the searched bytes, which has a line but lists no text.
        if (!c.texts.empty()) {
            std::vector<std::string> texts;
            for (const g::DiffLine& l : d->lines) texts.push_back(l.text);
            EXPECT_EQ(texts, c.texts);
        }
        for (std::size_t k = 0; k < d->lines.size(); ++k) {
            const g::DiffLine& l = d->lines[k];
            EXPECT_EQ(l.origin, g::DiffLine::Added);
            EXPECT_EQ(l.old_no, std::nullopt);
            // New numbers run from 1 without a gap, while k counts from 0.
            EXPECT_EQ(l.new_no, k + 1);
            EXPECT_EQ(l.eof, c.eof && k + 1 == d->lines.size());
        }
    }
}

// A link is new content in its own right, a path that leads to nothing is no change, and a folder
// is an error.
TEST(FileDiffRead, WhatIsNoNewFile) {
    Fixture f;
    f.repo("w");
    fsys::create_directories(f.root() / "w/real");
    f.write("w/real/n.md", "n\n");
    fsys::create_directory_symlink("real", f.root() / "w/linked");
    // The target does not exist. The link can still be read because its content is the target's
    // path, not what lies there.
    fsys::create_symlink("some/target.md", f.root() / "w/link.md");
    f.write("w/folder/x.md", "x\n");

    const auto link = diff(f.path("w"), Path("link.md"), std::nullopt);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->status, FileDiff::Added);
    // A link's content has no line feed at its end, hence the notice after its single line.
    EXPECT_EQ(printed(*link), "@@ -0,0 +1 @@\n+some/target.md\n\\ No newline at end of file\n");

    // In turn: a file that is not there, a file reached through a linked folder (git does not look
    // behind a link), and a path below something that is a file. None is a problem: the answer is
    // a diff without status or rows.
    for (const char* nothing : {"missing.md", "linked/n.md", "a.md/below"}) {
        SCOPED_TRACE(nothing);
        const auto d = diff(f.path("w"), Path(nothing), std::nullopt);
        ASSERT_TRUE(d.has_value()) << d.error().text();
        EXPECT_EQ(d->status, std::nullopt);
        EXPECT_TRUE(d->rows.empty());
    }
    // The folder exists, so it is told as an error and not as "no change" like the missing paths
    // above.
    const auto folder = diff(f.path("w"), Path("folder"), std::nullopt);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().text(),
              "“folder” is no file that can be compared: it is neither a file nor a link.");
}

TEST(FileDiffRead, SidesOverOneMebibyteAreNeverDiffed) {
    Fixture f;
    f.repo("w");
    // 2 << 20 is 2 MiB, so the commit that adds big.md has a new side over the limit.
    const std::string big(2 << 20, 'b');
    committed(f, "big.md", big);
    committed(f, "grows.md", "small\n");
    // One byte over the limit on the new side, while the committed side is a few bytes: one large
    // side is enough.
    f.write("w/grows.md", std::string((1 << 20) + 1, 'g'));

    struct Case {
        const char* file;
        std::optional<std::string> commit;
        std::optional<FileDiff::Status> status;
        bool large;
    };
    // grows.md was committed last, so HEAD~1 is the commit that added big.md.
    const Case cases[] = {
        {"big.md", std::nullopt, std::nullopt, false},  // untouched: no change, however large
        {"grows.md", std::nullopt, FileDiff::Modified, true},
        {"big.md", f.git("w", "rev-parse HEAD~1"), FileDiff::Added, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto d = diff(f.path("w"), Path(c.file), c.commit);
        ASSERT_TRUE(d.has_value()) << d.error().text();
        EXPECT_EQ(d->status, c.status);
        EXPECT_EQ(d->large, c.large);
        EXPECT_TRUE(d->rows.empty());
    }
    // Touched but the same bytes: still no change.
    fsys::last_write_time(f.root() / "w/big.md", fsys::file_time_type::clock::now() + std::chrono::hours(1));
    // The newer time on disk no longer fits what the index remembers, so only the content can tell
    // that nothing changed, and this must work for a file too large to diff.
    const auto touched = diff(f.path("w"), Path("big.md"), std::nullopt);
    ASSERT_TRUE(touched.has_value());
    EXPECT_EQ(touched->status, std::nullopt);
}

TEST(FileDiffRead, ProblemsAndPlacesWithoutARepository) {
    Fixture f;
    f.repo("w");
    fsys::create_directories(f.root() / "none");
    // The empty folder name runs git in the fixture's root, where the bare repository is made.
    f.git("", "init -q --bare bare.git");

    const auto none = diff(f.path("none"), Path("a.md"), std::nullopt);
    ASSERT_FALSE(none.has_value());
    EXPECT_NE(none.error().text().find("could not find repository"), std::string::npos)
        << none.error().text();

    // A bare repository has no work tree, so nothing can be uncommitted in it: an answer without a
    // change, not an error.
    const auto bare = diff(f.path("bare.git"), Path("a.md"), std::nullopt);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->status, std::nullopt);

    // The first id cannot be parsed. The second is well formed but names no object in this
    // repository. Both must end in an error with a text.
    for (const char* id : {"not hex", "0123456789012345678901234567890123456789"}) {
        SCOPED_TRACE(id);
        const auto d = diff(f.path("w"), Path("a.md"), std::string(id));
        ASSERT_FALSE(d.has_value());
        EXPECT_FALSE(d.error().text().empty());
    }
    // The text speaks of the OID, so the id was refused as an id and not looked up in vain.
    EXPECT_NE(diff(f.path("w"), Path("a.md"), std::string("not hex")).error().text().find("OID"),
              std::string::npos);

    // A parent whose tree is gone: a problem, not the file told as added.
    committed(f, "a.md", "two\n");
    // The id is taken before the file goes. A loose object lies under the first two digits of its
    // id, in a file named by the other digits, so removing that file takes just this tree away;
    // the commit that points to it stays.
    const std::string tree = f.git("w", "rev-parse HEAD~1^{tree}");
    fsys::remove(f.root() / "w/.git/objects" / tree.substr(0, 2) / tree.substr(2));
    const auto broken = diff(f.path("w"), Path("a.md"), f.git("w", "rev-parse HEAD"));
    ASSERT_FALSE(broken.has_value());
    EXPECT_NE(broken.error().text().find(tree), std::string::npos) << broken.error().text();
}

TEST(FileDiffRead, TextOfALine) {
    struct Case {
        std::string bytes, text;
    };
    // One line ending is taken off and no more: a line feed if the line ends in one, then a
    // carriage return if it now ends in that. "a\r\r\n" thus keeps one "\r", and "\n\r" loses the
    // "\r" but keeps the line feed before it. Bytes that are no UTF-8 become U+FFFD.
    const Case cases[] = {
        {"a\n", "a"},
        {"a\r\n", "a"},
        {"a\r", "a"},
        {"a\n\n", "a\n"},
        {"a\r\r\n", "a\r"},
        {"\n\r", "\n"},
        {"x\xff", "x\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(text_of(c.bytes), c.text);
    }
}

}  // namespace diff_test

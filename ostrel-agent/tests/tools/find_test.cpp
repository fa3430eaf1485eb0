// The `glob` and `search` tools and the dispatch around them, over a vault held in memory; and `bounded`,
// which keeps every answer within the size limit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ostrel_agent/tools/bounded.hpp"
#include "ostrel_agent/tools/names.hpp"
#include "ostrel_agent/tools/run.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/fake_docs.hpp"

namespace find_test {

using nlohmann::json;
using ostrel_agent::tools::Answer;
using ostrel_core::paths::Path;

class FindTools : public ::testing::Test {
  protected:
    ostrel_core::vault::Vault vault;
    ostrel_test::FakeDocs docs;

    // Puts a note straight into the vault, with no file behind it. The name is set by hand from
    // the path's stem, as Search also looks for the query in names. Notes stay in the order of the
    // calls.
    void note(std::string_view path, std::string text) {
        auto n = ostrel_core::note::Note::with_eol(Path(path), std::move(text), ostrel_core::md::Eol::Lf);
        n.name = std::string(Path(path).stem());
        vault.notes.push_back(std::move(n));
    }
    Answer call(std::string_view tool, const json& args) {
        return ostrel_agent::tools::run(vault, docs, tool, args);
    }
};

TEST_F(FindTools, Glob) {
    note("b.md", "");
    note("Projects/Plan.md", "");
    note("Projects/Old/Plan.md", "");
    vault.files = {Path("Projects/plan.pdf"), Path("A.png")};
    struct Case {
        const char* pattern;
        std::string text;
    };
    const Case cases[] = {
        {"**/*.md", "Projects/Old/Plan.md\nProjects/Plan.md\nb.md\n"},
        {"**/*.MD", "Projects/Old/Plan.md\nProjects/Plan.md\nb.md\n"},
        {"PROJECTS/**", "Projects/Old/Plan.md\nProjects/Plan.md\nProjects/plan.pdf\n"},
        {"projects/plan.*", "Projects/Plan.md\nProjects/plan.pdf\n"},
        {"?.png", "A.png\n"},
        {"*.txt", "Nothing matches \u201c*.txt\u201d.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(call("glob", {{"pattern", c.pattern}}), Answer::result(c.text));
    }
    EXPECT_EQ(call("glob", json::object()), Answer::failure("The argument \u201cpattern\u201d is missing."));

    // Numbers from 1000 to 1499 have one width, so byte order is number order. These 500 names
    // just fit: the answer ends with the last name and no note.
    for (int i = 0; i < 500; ++i) vault.files.push_back(Path("many/" + std::to_string(1000 + i) + ".txt"));
    const Answer many = call("glob", {{"pattern", "**/*.txt"}});
    EXPECT_TRUE(many.text.starts_with("many/1000.txt\n")) << many.text.substr(0, 40);
    EXPECT_TRUE(many.text.ends_with("many/1499.txt\n")) << many.text;
    // The 501st name sorts first, as `0` comes before `1`. It pushes many/1499.txt out of the
    // answer, which shows that sorting comes before the cut.
    vault.files.push_back(Path("many/0.txt"));
    const Answer over = call("glob", {{"pattern", "**/*.txt"}});
    EXPECT_TRUE(over.text.starts_with("many/0.txt\nmany/1000.txt\n"));
    EXPECT_TRUE(over.text.ends_with("many/1498.txt\n[1 more: use a narrower pattern.]\n")) << over.text;
}

TEST_F(FindTools, Search) {
    note("Work/a.md", "alpha\n  Beta one  \ngamma\n");
    note("Workshop/b.md", "beta two\n");
    note("work/sub/c.md", "no\nbeta three\n");
    note("Beta notes.md", "nothing here\n");
    std::string ten;
    for (int i = 1; i <= 10; ++i)
        ten += i % 2 ? "beta " + std::to_string(i) + "\n" : "other\nbeta " + std::to_string(i) + "\n";
    note("Ten.md", ten);
    struct Case {
        json args;
        std::string text;
        bool error = false;
    };
    // Counts the lines of `ten` again: an even number skips one line for its `other` before it is
    // written down.
    const std::string ten_lines = [] {
        std::string s;
        for (int i = 1, line = 1; i <= 10; ++i) {
            if (i % 2 == 0) ++line;
            s += "Ten.md:" + std::to_string(line) + ": beta " + std::to_string(i) + "\n";
            ++line;
        }
        return s;
    }();
    // A folder as `path` matches without case but as a whole name: Work takes in work/sub, not
    // Workshop. With limit 3 over the whole vault, the 11 lines left are the ten of Ten.md and the
    // name hit of `Beta notes.md`. A limit of 0 gives one line. Lines are shown trimmed but
    // matched untrimmed, so a query with the two spaces after `Beta one` finds it, while `two `
    // finds nothing.
    const Case cases[] = {
        {{{"query", "BETA"}, {"path", "/Work/"}}, "Work/a.md:2: Beta one\nwork/sub/c.md:2: beta three\n"},
        {{{"query", "beta"}, {"path", "work\\sub"}}, "work/sub/c.md:2: beta three\n"},
        {{{"query", "beta"}, {"path", "**/?.md"}},
         "Work/a.md:2: Beta one\nWorkshop/b.md:1: beta two\nwork/sub/c.md:2: beta three\n"},
        {{{"query", "beta"}, {"path", " / "}, {"limit", 3}},
         "Work/a.md:2: Beta one\nWorkshop/b.md:1: beta two\nwork/sub/c.md:2: beta three\n"
         "[11 more lines: raise `limit`, or stay in a folder with `path`.]\n"},
        {{{"query", "beta"}, {"path", "Ten.md"}}, ten_lines},
        {{{"query", "beta"}, {"path", "Ten.md"}, {"limit", 4}},
         ten_lines.substr(0, ten_lines.find("Ten.md:7:")) +
             "[6 more lines: raise `limit`, or stay in a folder with `path`.]\n"},
        {{{"query", "beta"}, {"path", "Ten.md"}, {"limit", 0}},
         "Ten.md:1: beta 1\n[9 more lines: raise `limit`, or stay in a folder with `path`.]\n"},
        {{{"query", "notes"}}, "Beta notes.md\n"},  // its name holds the query
        // The query is not trimmed.
        {{{"query", "beta one  "}}, "Work/a.md:2: Beta one\n"},
        {{{"query", "two "}}, "Nothing contains \u201ctwo \u201d.\n"},
        {{{"query", "   "}}, "The query is empty.", true},
        {{{"query", "beta"}, {"path", 3}}, "The argument \u201cpath\u201d must be a text.", true},
        {{{"query", "beta"}, {"limit", "many"}},
         "The argument \u201climit\u201d must be a whole number, 0 or more.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.dump());
        // Compares whole answers, so a right text with the wrong error flag fails as well.
        EXPECT_EQ(call("search", c.args), (Answer{c.text, c.error}));
    }
}

TEST_F(FindTools, SearchGivesAtMost500Lines) {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "hit " + std::to_string(i) + "\n";
    note("Hits.md", text);
    // Asks for more than the cap: of 600 hits 500 are given, and the note counts the other 100.
    const Answer got = call("search", {{"query", "hit"}, {"limit", 1000}});
    EXPECT_TRUE(got.text.starts_with("Hits.md:1: hit 0\nHits.md:2: hit 1\n"));
    EXPECT_TRUE(
        got.text.ends_with("Hits.md:500: hit 499\n[100 more lines: raise `limit`, or stay in a folder with "
                           "`path`.]\n"))
        << got.text.substr(got.text.size() - 200);
    // The vault's kept search is the one any search gives: its first lines only.
    EXPECT_EQ(vault.search_lines("hit")->lines.size(), ostrel_core::vault::LineHits::kept);
}

TEST_F(FindTools, UnknownTool) {
    // The list of tools is spelled out in full, so a tool added, renamed or moved in the list has
    // to be changed here as well.
    EXPECT_EQ(call("write", json::object()),
              Answer::failure(
                  "There is no tool \u201cwrite\u201d. The tools are: glob, search, read, edit, run_python, "
                  "git_status, git_diff, git_log, git_show, git_commit, git_resolve, git_abort_merge, "
                  "git_fetch, git_pull, git_push."));
}

TEST(Bounded, CutsAtALineEnd) {
    using ostrel_agent::tools::bounded;
    using ostrel_agent::tools::CUT_NOTE;
    // Kept to be put back at the end, as the limits outlast this test. The checks between are
    // EXPECTs, which do not leave the function, so the last line is reached.
    const auto limits = ostrel_core::content::limits();
    auto one_kb = limits;
    one_kb.agent_kb = 1;
    ostrel_core::content::set_limits(one_kb);
    EXPECT_EQ(CUT_NOTE.size(), 78u);
    std::string text(2000, 'x');
    // One line end on each side of the 1024-byte limit: the cut goes back to the one at 900 and
    // keeps it, which leaves 901 bytes.
    text[900] = '\n';
    text[1100] = '\n';
    EXPECT_EQ(bounded(text), text.substr(0, 901) + std::string(CUT_NOTE));
    // Exactly 1024 bytes is still within the limit.
    const std::string fits(1024, 'y');
    EXPECT_EQ(bounded(fits), fits);
    // No line end before the cut: back to the start of the character it would break.
    const std::string euros = std::string(1020, 'a') + "\u20ac\u20ac\u20ac";
    // Each euro sign takes 3 bytes: the first ends at 1023, and the second would be broken at
    // 1024. The note comes on top of the limit, so this answer has 1023 + 78 = 1101 bytes.
    EXPECT_EQ(bounded(euros), euros.substr(0, 1023) + std::string(CUT_NOTE));
    auto none = limits;
    // Zero means no limit, not an empty answer.
    none.agent_kb = 0;
    ostrel_core::content::set_limits(none);
    EXPECT_EQ(bounded(text), text);
    ostrel_core::content::set_limits(limits);
}

}  // namespace find_test

#include "ostrel_core/note/note.hpp"

#include <gtest/gtest.h>

namespace ostrel_core::note {
namespace note_test {

using md::Eol;

TEST(NoteLineEnds, FileTextIsKeptByteForByte) {
    struct Case {
        std::string file;
        Eol before;
        std::string text;
        Eol eol;
        bool raw;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", Eol::Lf, "a\nb\n", Eol::Crlf, false},
        {"a\nb\n", Eol::Crlf, "a\nb\n", Eol::Lf, false},
        // Mixed: the kind with more line ends wins, the file is kept as it is.
        {"a\r\nb\nc\r\n", Eol::Lf, "a\nb\nc\n", Eol::Crlf, true},
        {"a\nb\nc\r\n", Eol::Crlf, "a\nb\nc\n", Eol::Lf, true},
        // One of each: the first line end decides.
        {"a\r\nb\n", Eol::Lf, "a\nb\n", Eol::Crlf, true},
        {"a\nb\r\n", Eol::Crlf, "a\nb\n", Eol::Lf, true},
        // No line end keeps the kind the note had.
        {"abc", Eol::Crlf, "abc", Eol::Crlf, false},
        {"abc", Eol::Lf, "abc", Eol::Lf, false},
        // A lone "\r" is no line end; "\r\r\n" is one line end that CRLF cannot give back.
        {"a\rb\n", Eol::Crlf, "a\rb\n", Eol::Lf, false},
        {"a\r\r\nb\r\n", Eol::Lf, "a\nb\n", Eol::Crlf, true},
        {"", Eol::Crlf, "", Eol::Crlf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        Note n = Note::with_eol(Path("n.md"), c.file, c.before);
        EXPECT_EQ(n.text(), c.text);
        EXPECT_EQ(n.eol, c.eol);
        EXPECT_EQ(n.raw.has_value(), c.raw);
        EXPECT_EQ(n.file_text().view(), c.file);
    }
}

TEST(NoteLineEnds, AnEditWritesOneKindThroughout) {
    Note n = Note::with_eol(Path("n.md"), "a\r\nb\nc\r\n", Eol::Lf);
    ASSERT_TRUE(n.raw);
    std::string same = n.text();
    n.take_edit(same);
    EXPECT_FALSE(n.raw);
    EXPECT_EQ(n.file_text().view(), "a\r\nb\r\nc\r\n");
    n.take_edit("x\r\ny\n");
    EXPECT_EQ(n.text(), "x\ny\n");
    EXPECT_EQ(n.file_text().view(), "x\r\ny\r\n");
}

TEST(NoteLineEnds, LfTextIsWrittenWithoutACopy) {
    Note n = Note::with_eol(Path("n.md"), "a\nb\n", Eol::Lf);
    EXPECT_FALSE(n.file_text().is_owned());
}

TEST(NoteRevisions, EveryChangeTakesANewNumber) {
    std::uint64_t a = next_rev();
    std::uint64_t b = next_rev();
    EXPECT_GT(a, 0u);
    EXPECT_EQ(b, a + 1);
    Note n = Note::with_eol(Path("n.md"), "x", Eol::Lf);
    EXPECT_GT(n.rev, b);
    std::uint64_t r = n.rev;
    n.take_edit("y");
    EXPECT_GT(n.rev, r);
}

TEST(NoteKeepPending, ChangesOnlyWhatDiffers) {
    Note n = Note::with_eol(Path("n.md"), "a\n", Eol::Lf);
    n.file_time = FileTime{};
    std::uint64_t rev = n.rev;
    EXPECT_FALSE(n.keep_pending("a\n", Eol::Lf, {}));
    EXPECT_TRUE(n.file_time);
    EXPECT_EQ(n.rev, rev);

    // Same text, other kind: the file time goes, the text and revision stay.
    EXPECT_FALSE(n.keep_pending("a\n", Eol::Crlf, {}));
    EXPECT_FALSE(n.file_time);
    EXPECT_EQ(n.eol, Eol::Crlf);
    EXPECT_EQ(n.rev, rev);

    EXPECT_TRUE(n.keep_pending("b\n", Eol::Crlf, {}));
    EXPECT_EQ(n.text(), "b\n");
    EXPECT_GT(n.rev, rev);
}

// The exact file text carried over with a pending text: kept when given (then it is what goes to disk),
// dropped when not, and a change of it alone is a change of the file, not of the text.
TEST(NoteKeepPending, CarriesTheExactFileText) {
    const Note mixed = Note::with_eol(Path("n.md"), "a\r\nb\n", Eol::Lf);
    ASSERT_TRUE(mixed.raw);
    Note n = Note::with_eol(Path("n.md"), "a\nb\n", Eol::Lf);
    n.file_time = FileTime{};
    const std::uint64_t rev = n.rev;
    EXPECT_FALSE(n.keep_pending(mixed.text(), mixed.eol, mixed.raw));
    EXPECT_FALSE(n.file_time);
    EXPECT_EQ(n.rev, rev);
    EXPECT_EQ(n.file_text().view(), "a\r\nb\n");
    n.file_time = FileTime{};
    EXPECT_FALSE(n.keep_pending(mixed.text(), mixed.eol, mixed.raw));
    EXPECT_TRUE(n.file_time);
    EXPECT_FALSE(n.keep_pending(mixed.text(), mixed.eol, {}));
    EXPECT_FALSE(n.raw);
    EXPECT_EQ(n.file_text().view(), "a\r\nb\r\n");
    EXPECT_TRUE(mixed.raw);
}

TEST(NoteName, IsTheStem) {
    EXPECT_EQ(Note::with_eol(Path("a/Plan.v2.md"), "", Eol::Lf).name, "Plan.v2");
    EXPECT_EQ(Note::with_eol(Path("a/.md"), "", Eol::Lf).name, ".md");
}

TEST(NoteReparse, Headings) {
    Note n = Note::with_eol(Path("n.md"),
                            "# One\n## \n####### seven x\n#tag\n #indented\n###### Six #t6 \n"
                            "```\n# in code\n```\n##\tTab\n",
                            Eol::Lf);
    ASSERT_EQ(n.headings.size(), 3u);
    EXPECT_EQ(n.headings[0], (Heading{1, "One", 0}));
    EXPECT_EQ(n.headings[1], (Heading{2, "", 1}));
    EXPECT_EQ(n.headings[2], (Heading{6, "Six #t6", 5}));
}

TEST(NoteReparse, FrontMatterAndFencesHideHeadingsAndTags) {
    Note n = Note::with_eol(
        Path("n.md"),
        "---\ntags: [alpha]\ntitle: # not a heading\n---\n# Body #beta\n```\n#gamma\n# no\n```\n", Eol::Lf);
    ASSERT_EQ(n.headings.size(), 1u);
    EXPECT_EQ(n.headings[0].line, 4u);
    EXPECT_EQ(n.tags, (std::vector<std::string>{"#alpha", "#beta"}));
}

TEST(NoteReparse, TagsAreKeptOncePerExactText) {
    Note n = Note::with_eol(Path("n.md"), "#Tag #tag\n#tag again\n", Eol::Lf);
    EXPECT_EQ(n.tags, (std::vector<std::string>{"#Tag", "#tag"}));
}

TEST(NoteReparse, AliasesInPropertyOrder) {
    Note n = Note::with_eol(Path("n.md"), "---\nAlias: x\naliases: [y, \"\"]\nother: z\n---\n", Eol::Lf);
    EXPECT_EQ(n.aliases, (std::vector<std::string>{"x", "y"}));
}

TEST(NoteReparse, LinksAreTrimmedTargetsWithRepeats) {
    Note n = Note::with_eol(Path("n.md"), "[[ a ]] ![[b#h|x]] [[a]] [[#local]] [m](c.md)\n", Eol::Lf);
    EXPECT_EQ(n.links, (std::vector<std::string>{"a", "b", "a"}));
}

TEST(NoteReparse, ReportsWhatChanged) {
    Note n = Note::with_eol(Path("n.md"), "# H\n[[a]]\n", Eol::Lf);
    n.take_edit("\n# H\n[[a]]\n");
    Reparsed r = n.reparse();
    EXPECT_FALSE(r.headings);  // a heading that only moved is no change
    EXPECT_FALSE(r.links);
    EXPECT_FALSE(r.aliases);

    n.take_edit("---\naliases: [z]\n---\n# I\n[[b]]\n");
    r = n.reparse();
    EXPECT_TRUE(r.headings);
    EXPECT_TRUE(r.links);
    EXPECT_TRUE(r.aliases);
}

}  // namespace note_test
}  // namespace ostrel_core::note

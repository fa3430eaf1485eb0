// An edited note read again only where the change reaches must hold what a reading of its whole new text
// gives: links, embeds, tags, headings with their lines, properties, aliases, the change flags, and the
// marks the next change starts from.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ostrel_core/md/counts.hpp"
#include "ostrel_core/note/note.hpp"

namespace ostrel_core::note {
namespace reread_test {

// The note a whole reading of `text` gives, with the marks an edit would keep.
Note whole(const std::string& text) {
    Note n = Note::with_eol(paths::Path("n.md"), "", md::Eol::Lf);
    n.edit(text);
    return n;
}

void expect_same(const Note& got, const Note& want) {
    ASSERT_EQ(got.text(), want.text());
    EXPECT_EQ(got.links, want.links);
    EXPECT_EQ(got.embeds, want.embeds);
    EXPECT_EQ(got.tags, want.tags);
    EXPECT_EQ(got.headings, want.headings);
    EXPECT_EQ(got.aliases, want.aliases);
    EXPECT_EQ(got.properties(), want.properties());
    ASSERT_TRUE(got.marks.has_value());
    ASSERT_TRUE(want.marks.has_value());
    EXPECT_EQ(got.marks->fresh, want.marks->fresh);
    EXPECT_EQ(got.marks->link_at, want.marks->link_at);
    EXPECT_EQ(got.marks->embed_at, want.marks->embed_at);
    EXPECT_EQ(got.marks->body_tags, want.marks->body_tags);
    EXPECT_EQ(got.marks->size, got.text().size());
    EXPECT_EQ(got.marks->rev, got.rev);
}

// What `reparse` reports for a change from `before` to `after`, read whole.
Reparsed whole_flags(const std::string& before, const std::string& after) {
    Note n = Note::with_eol(paths::Path("n.md"), before, md::Eol::Lf);
    n.take_edit(after);
    return n.reparse();
}

const std::string kNote =
    "---\n"
    "tags: [front]\n"
    "aliases: [Other]\n"
    "---\n"
    "# Title #top\n"
    "\n"
    "Some words with [[Alpha]] and #one.\n"
    "- item ![[Pic.png]] #two\n"
    "- item [md](Dest.md) #one\n"
    "\n"
    "```\n"
    "more code [[InCode2]]\n"
    "~~~\n"
    "last code line\n"
    "# not a heading [[InCode]] #code\n"
    "```\n"
    "\n"
    "$$\n"
    "| x [[InMath]] |\n"
    "$$\n"
    "| a | [[Cell\\|shown]] |\n"
    "## Second\n"
    "Text `code [[Span]] spans\n"
    "two lines` and [[Beta]] #three\n"
    "\n"
    "Last [[Gamma]] line";

struct Edit {
    const char* what;
    std::string find;  // the first occurrence is replaced
    std::string with;
};

// Types the edit into a readied note as keys would: the old text taken out, then the new one a byte at a
// time; after each key the note holds the whole reading of its text.
void expect_typed_as_whole(const std::string& text, const Edit& e) {
    Note n = whole(text);
    n.ready_edit();
    const std::size_t at = n.text().find(e.find);
    ASSERT_NE(at, std::string::npos);
    n.change(at, e.find.size(), "");
    expect_same(n, whole(n.text()));
    for (std::size_t i = 0; i < e.with.size(); ++i) {
        n.change(at + i, 0, e.with.substr(i, 1));
        expect_same(n, whole(n.text()));
        if (testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(n.current_counts(), md::counts(n.text()));
}

TEST(NoteReread, HandPickedEditsGiveTheWholeReading) {
    const Edit edits[] = {
        {"a letter in prose", "Some words", "Some xwords"},
        {"inside front matter", "tags: [front]", "tags: [front, more]"},
        {"front matter closed no more", "---\n# Title", "--\n# Title"},
        {"opening a code fence", "\nSome words", "\n```\nSome words"},
        {"closing fence removed", "#code\n```\n", "#code\n"},
        {"a fence line edited into another", "#code\n```\n", "#code\n~~~\n"},
        {"typing inside a code block", "more code", "more xcode"},
        {"a code line made a closing fence", "more code [[InCode2]]", "```"},
        {"a code line made a fence of another kind", "~~~\nlast", "~~~~\nlast"},
        {"a tilde line inside made a backtick one", "~~~\nlast", "```\nlast"},
        {"a short backtick run inside", "last code line", "``"},
        {"the opening fence made longer than the closing one", "\n```\nmore", "\n````\nmore"},
        {"a code line removed", "more code [[InCode2]]\n", ""},
        {"a heading made", "Text `code", "# Text `code"},
        {"a heading unmade", "## Second", "Second"},
        {"a heading renamed", "## Second", "## Second one"},
        {"a tag typed", "and #one.", "and #one #new."},
        {"a tag that repeats one", "[[Beta]] #three", "[[Beta]] #three #one"},
        {"a wiki link opened", "Last [[Gamma]]", "Last [[Gam"},
        {"a wiki link closed", "Some words with", "Some [[words]] with"},
        {"an embed made", "[[Alpha]]", "![[Alpha]]"},
        {"math opened", "\nSome words", "\n$$\nSome words"},
        {"math closed early", "| x [[InMath]] |", "$$"},
        {"a code span closed", "code [[Span]] spans", "code` [[Span]] spans"},
        {"a table row", "| a |", "| a | [[New]] |"},
        {"lines joined", "#one.\n- item", "#one. item"},
        {"lines split", "Some words with", "Some\n\nwords with"},
        {"a blank line filled", "\n\n```", "\nmore\n```"},
        {"CRLF text", "Some words", "Some\r\nwords\r\n"},
        {"a CR before a line end", "#three\n", "#three\r\n"},
        {"an edit at the very end", "line", "line and [[Delta]] #end\n"},
        {"the end removed", "\nLast [[Gamma]] line", ""},
        {"the first line", "---\ntags", "x---\ntags"},
        {"everything", kNote, ""},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        const std::size_t at = kNote.find(e.find);
        ASSERT_NE(at, std::string::npos);
        std::string after = kNote;
        after.replace(at, e.find.size(), e.with);

        Note by_edit = whole(kNote);
        const Reparsed flags = by_edit.edit(after);
        expect_same(by_edit, whole(after));
        const Reparsed want = whole_flags(kNote, after);
        EXPECT_EQ(flags.links, want.links);
        EXPECT_EQ(flags.headings, want.headings);
        EXPECT_EQ(flags.aliases, want.aliases);

        Note by_change = whole(kNote);
        by_change.change(at, e.find.size(), e.with);
        expect_same(by_change, whole(after));
    }
}

// A change on the first lines of a note without front matter is read from the top: whatever it makes of
// the first line (a heading, a link, a tag, an opened fence or front matter) gives the whole reading, key
// after key.
TEST(NoteReread, ChangesAtTheTopGiveTheWholeReading) {
    const std::string text =
        "First line [[A]] #one\n\nSecond paragraph [[B]]\n---\n\n## Heading\ntext #two\n\nlast [[C]]\n";
    struct Case {
        const char* what;
        std::size_t from;
        std::size_t removed;
        std::string typed;  // one change per byte, as keys come
    };
    const Case cases[] = {
        {"letters typed at the very top", 0, 0, "An edit [[X]] #t\n"},
        {"a heading made of the first line", 0, 0, "# "},
        {"front matter opened and closed", 0, 0, "---\ntags: [z]\n---\n"},
        {"a fence opened at the top", 0, 0, "```\n"},
        {"the first link cut", 11, 5, ""},
        {"the first line joined with the next", 21, 2, " "},
        {"a typed front matter opening removed again", 0, 3, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string start = text;
        if (std::string_view(c.what).starts_with("a typed front")) start = "---" + text;
        Note n = whole(start);
        n.ready_edit();
        n.change(c.from, c.removed, "");
        expect_same(n, whole(n.text()));
        std::size_t at = c.from;
        for (const char ch : c.typed) {
            n.change(at++, 0, std::string(1, ch));
            expect_same(n, whole(n.text()));
            EXPECT_EQ(n.current_counts(), md::counts(n.text()));
            if (testing::Test::HasFailure()) return;
        }
    }
}

// Random edits, one after another on the same note, from pieces that open and close what reaches over
// lines; after each the note must equal a whole reading of its text.
TEST(NoteReread, RandomEditsGiveTheWholeReading) {
    const std::vector<std::string> pieces = {
        "a",      "b c",  "\n",  "\n\n", "# ",    "## H", "- ", "1. ",  "[[",   "]]",          "![[",
        "[x](y)", "`",    "```", "~~~",  "$$",    "| ",   " |", "#tag", "#t2 ", "---",         "\\",
        "\r",     "\r\n", "  ",  "é",    "[[L]]", "\t",   ">",  "(",    ")",    "tags: [z]\n", "aliases: a\n",
    };
    std::mt19937 rng(20261214);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 60; ++round) {
        std::string text;
        const std::size_t start_pieces = 20 + pick(200);
        for (std::size_t i = 0; i < start_pieces; ++i) text += pieces[pick(pieces.size())];
        if (round % 3 == 0) text = "---\ntags: [a]\n---\n" + text;
        // Inside a code block a reading may start on any line.
        if (round % 3 == 1) text = "intro\n```\n" + text + "\n```\n";
        Note n = whole(text);
        n.ready_edit();  // and the counts kept along
        for (int step = 0; step < 40; ++step) {
            const std::size_t from = pick(n.text().size() + 1);
            const std::size_t removed = pick(std::min<std::size_t>(n.text().size() - from, 12) + 1);
            std::string inserted;
            for (std::size_t k = pick(4); k > 0; --k) inserted += pieces[pick(pieces.size())];
            SCOPED_TRACE(testing::PrintToString(n.text()) + " at " + std::to_string(from) + " -" +
                         std::to_string(removed) + " +" + testing::PrintToString(inserted));
            if (step % 2 == 0) {
                n.change(from, removed, inserted);
            } else {
                std::string after = n.text();
                after.replace(from, removed, inserted);
                n.edit(after);
            }
            const Note want = whole(n.text());
            expect_same(n, want);
            EXPECT_EQ(n.current_counts(), md::counts(n.text()));
            if (testing::Test::HasFailure()) return;
        }
    }
}

// Typing along one line of a long note keeps the reading partial: the marks before the line stay the
// very same, only the stretch around it is read.
TEST(NoteReread, TypingInALongNoteReadsOnlyAroundTheLine) {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text +=
            i % 10 == 0 ? "## Part " + std::to_string(i) + "\n" : "- item [[L" + std::to_string(i) + "]]\n";
    }
    Note n = whole(text);
    const std::size_t at = n.text().find("[[L1000]]");
    for (char c : std::string("typed #t [[X]] ")) {
        n.change(at, 0, std::string(1, c));
    }
    expect_same(n, whole(n.text()));
}

// A long paragraph without blank lines is read again only from the line of a change while no backtick
// above could open a code span over lines: edits that type, open or close such a span, split or join the
// paragraph, or open a fence, math, a comment or front matter inside it give the whole reading, key by key.
TEST(NoteReread, EditsInsideALongParagraphGiveTheWholeReading) {
    std::string text = "# Top #top\n";
    for (int i = 0; i < 60; ++i) {
        text += "line " + std::to_string(i) + " of the paragraph [[P" + std::to_string(i) + "]]" +
                (i % 7 == 0 ? " #t" + std::to_string(i) : "") + (i % 11 == 0 ? " [md](M.md)" : "") + "\n";
    }
    text += "mid `span [[NotLink]]\nstill span` and [[Link]] ![[Pic.png]]\n";
    for (int i = 60; i < 90; ++i)
        text += "line " + std::to_string(i) + " more [[Q" + std::to_string(i) + "]]\n";
    text += "\nNext paragraph [[Last]] #last\n";
    const Edit edits[] = {
        {"typing in the heading", "# Top", "# Top typed [[H]]"},
        {"typing in a line", "line 30 of", "line 30 [[New]] #new of"},
        {"a backtick opening a span over lines", "line 20 of", "line 20 ` of"},
        {"a backtick after the span, closing nothing", "line 70 more", "line 70 ` more"},
        {"two backticks below each other", "line 75 more", "line 75 `x\nline 75b ` more"},
        {"the span's opening backtick removed", "mid `span", "mid span"},
        {"the span's closing backtick removed", "still span`", "still span"},
        {"a wiki link split over two lines", "[[P40]]", "[[P4\n0]]"},
        {"a blank line splitting the paragraph", "line 45 of", "\nline 45 of"},
        {"lines joined", "]]\nline 46 of", "]] line 46 of"},
        {"a fence opened inside", "line 25 of", "```\nline 25 of"},
        {"math opened inside", "line 26 of", "$$\nline 26 of"},
        {"a comment opened inside", "line 27 of", "%%\nline 27 of"},
        {"a heading made of a line", "line 33 of", "## line 33 of"},
        {"a list item made of a line", "line 34 of", "- line 34 of"},
        {"a table row made of a line", "line 35 of", "| line 35 | of"},
        {"front matter opened at the top", "# Top", "---\n# Top"},
        {"the first line replaced", "# Top #top", "# Other"},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        const std::size_t at = text.find(e.find);
        ASSERT_NE(at, std::string::npos);
        std::string after = text;
        after.replace(at, e.find.size(), e.with);
        Note by_edit = whole(text);
        by_edit.edit(after);
        expect_same(by_edit, whole(after));
        expect_typed_as_whole(text, e);
        if (testing::Test::HasFailure()) return;
    }
}

// Inside a long code block a reading starts a few lines above the change: typing there, and edits that
// close the block early, open another or lengthen its fence, give the whole reading.
TEST(NoteReread, EditsInsideALongCodeBlockGiveTheWholeReading) {
    std::string text = "# Code\n[[Before]]\n```\n";
    for (int i = 0; i < 300; ++i) text += "code line " + std::to_string(i) + " [[NotALink]] #nottag\n";
    text += "```\nafter [[After]] #after\n";
    const Edit edits[] = {
        {"typing", "code line 150 ", "code line 150 typed "},
        {"a line made a closing fence", "code line 120 [[NotALink]] #nottag", "```"},
        {"a longer closing fence", "code line 200 [[NotALink]] #nottag", "`````"},
        {"a tilde fence, no closing one here", "code line 90 [[NotALink]] #nottag", "~~~"},
        {"the opening fence lengthened", "\n```\ncode line 0", "\n````\ncode line 0"},
        {"lines joined", "#nottag\ncode line 77", "#nottag code line 77"},
        {"a line split", "code line 250 [[", "code line 250\n\n[["},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        expect_typed_as_whole(text, e);
        if (testing::Test::HasFailure()) return;
    }
}

// Runs of keys with nothing reading the whole text between them (the room kept for typing stays open):
// each key reads as the same change to a string, and after each run the note holds the whole reading,
// also where a key makes the reading go past the next fresh line (a fence or math opened, a list item
// made a paragraph line).
TEST(NoteReread, RunsOfKeysGiveTheWholeReading) {
    std::string text = "# Top\n";
    for (int i = 0; i < 400; ++i) {
        text += i % 9 == 0   ? "## Part " + std::to_string(i) + " #p\n"
                : i % 3 == 0 ? "- item [[L" + std::to_string(i) + "]]\n"
                             : "words of line " + std::to_string(i) + " and [[M" + std::to_string(i) + "]]\n";
    }
    const std::vector<std::string> keys = {"a",  " ",   "é",  "\n", "[[", "]]",
                                           "#t", "```", "$$", "- ", "# ", "x"};
    std::mt19937 rng(7);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    Note n = whole(text);
    n.ready_edit();
    std::string want = text;
    for (int run = 0; run < 40; ++run) {
        std::size_t place = pick(want.size() + 1);
        for (int key = 0; key < 25; ++key) {
            const std::size_t removed =
                pick(6) == 0 ? std::min<std::size_t>(1 + pick(3), want.size() - place) : 0;
            const std::string& typed = pick(4) == 0 ? std::string() : keys[pick(keys.size())];
            n.change(place, removed, typed);
            want.replace(place, removed, typed);
            place += typed.size();
            const TextPieces p = n.text_pieces();
            ASSERT_EQ(std::string(p.before) + std::string(p.after), want) << run << " " << key;
        }
        SCOPED_TRACE("run " + std::to_string(run));
        expect_same(n, whole(want));
        EXPECT_EQ(n.current_counts(), md::counts(want));
        if (testing::Test::HasFailure()) return;
    }
}

// A note readied for typing holds what it held (same revision, same reading) and the marks a whole reading
// of its text keeps, so its first change is read only around itself and gives the whole reading.
TEST(NoteReread, ReadyingForEditsKeepsTheReadingAndMakesTheMarks) {
    struct Case {
        const char* what;
        std::string text;
        std::string find;
        std::string with;
    };
    std::string long_text;
    for (int i = 0; i < 600; ++i) long_text += i % 9 == 0 ? "\n" : "- line " + std::to_string(i) + " [[L]]\n";
    const Case cases[] = {
        {"front matter, code, math", kNote, "Some words", "Some [[New]] words"},
        {"CRLF and mixed line ends", "a [[x]]\r\n\r\nb #t\n\nc\r\n", "b #t", "b #u [[y]]"},
        {"a long note typed in", long_text, "line 300 ", "line 300 typed #tag "},
        {"empty", "", "", "[[z]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Note read = Note::with_eol(paths::Path("n.md"), c.text, md::Eol::Lf);
        Note n = read;
        n.ready_edit();
        EXPECT_EQ(n.rev, read.rev);
        EXPECT_EQ(n.text(), read.text());
        EXPECT_EQ(n.raw, read.raw);
        EXPECT_EQ(n.links, read.links);
        EXPECT_EQ(n.embeds, read.embeds);
        EXPECT_EQ(n.tags, read.tags);
        EXPECT_EQ(n.headings, read.headings);
        EXPECT_EQ(n.properties(), read.properties());
        ASSERT_TRUE(n.marks.has_value());
        EXPECT_EQ(n.marks->rev, n.rev);
        const Note want = whole(n.text());
        EXPECT_EQ(n.marks->fresh, want.marks->fresh);
        EXPECT_EQ(n.marks->body_tags, want.marks->body_tags);
        const Marks before = *n.marks;
        n.ready_edit();  // a second time changes nothing
        EXPECT_EQ(*n.marks, before);

        const std::size_t at = n.text().find(c.find);
        ASSERT_NE(at, std::string::npos);
        n.change(at, c.find.size(), c.with);
        expect_same(n, whole(n.text()));
    }
}

// The counts a readied note keeps through its changes are those of its whole text: a change may join or
// split words, lines and characters, also where the change meets multi-byte or invalid bytes.
TEST(NoteReread, KeptCountsFollowEveryChange) {
    struct Case {
        const char* what;
        std::size_t from;
        std::size_t removed;
        std::string inserted;
    };
    const std::string text =
        "one two\nthree  f\xC3\xBCr\n\nsix \xE2\x82 seven\n```\ncode x\n```\nlast\n"
        "nine\xC2\xA0ten\x0C"
        "eleven\x0Btwelve";
    const Case cases[] = {
        {"a letter typed inside a word", 1, 0, "x"},
        {"a space splits a word", 5, 0, " "},
        {"a removed space joins two words", 3, 1, ""},
        {"a line end joins two lines", 7, 1, ""},
        {"a line end typed in a word", 10, 0, "\n"},
        {"lines removed across the empty one", 12, 10, "and"},
        {"half of a two-byte character removed", 16, 1, ""},
        {"a character completing an invalid run", 27, 0, "\xAC"},
        {"white space typed beside invalid bytes", 25, 0, "\xE2\x80\x83"},
        {"at the very start", 0, 0, "zero "},
        {"at the very end", text.size(), 0, " end\n"},
        {"everything removed", 0, text.size(), ""},
        {"a carriage return (the whole text made uniform)", 4, 0, "\r\n"},
        {"inside the code block", 42, 0, "y z"},
        // Beside white space other than ASCII's, within a line of several words.
        {"a space typed beside a no-break space", text.find("\xC2\xA0"), 0, " "},
        {"a no-break space removed joins two words", text.find("\xC2\xA0"), 2, ""},
        {"half of a no-break space removed", text.find("\xC2\xA0") + 1, 1, ""},
        {"an ideographic space typed inside a word", text.find("eleven") + 3, 0, "\xE3\x80\x80"},
        {"a form feed removed between words", text.find("\x0C"), 1, ""},
        {"a line tabulation replaced by a letter", text.find("\x0B"), 1, "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Note n = Note::with_eol(paths::Path("n.md"), text, md::Eol::Lf);
        n.ready_edit();
        ASSERT_EQ(n.current_counts(), md::counts(n.text()));
        n.change(c.from, c.removed, c.inserted);
        EXPECT_EQ(n.current_counts(), md::counts(n.text()));
        // And on through further typing and a whole new text.
        n.change(std::min(c.from, n.text().size()), 0, "ab ");
        EXPECT_EQ(n.current_counts(), md::counts(n.text()));
        n.edit(n.text() + " tail\nwords");
        EXPECT_EQ(n.current_counts(), md::counts(n.text()));
    }
    // A note never readied keeps none; the counts are then the caller's to make.
    Note plain = Note::with_eol(paths::Path("n.md"), text, md::Eol::Lf);
    plain.change(0, 0, "x");
    EXPECT_EQ(plain.current_counts(), std::nullopt);
}

}  // namespace reread_test
}  // namespace ostrel_core::note

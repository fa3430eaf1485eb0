/*
 * Checks how a file name is mapped to a numeric kind code and how codes turn back into Kind
 * values. The first test runs a table of names through kind(), and the others look at the gap at
 * code 10 and at the language that text kinds carry. Code 14 is the answer for names that match no
 * known extension.
 */
#include "ostrel_content/kind.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kind_test {

using ostrel_content::Kind;
using ostrel_content::Lang;

struct Case {
    std::string name;
    int kind;
};

TEST(Kind, ByExtension) {
    // The extension follows the last dot of the last path segment, and case does not matter. Both
    // slashes split segments: "dir\\pic.jpg" is 7, but "dir.png/file" is 14. A dot that starts the
    // name begins no extension, so ".png" is 14.
    const Case cases[] = {
        {"notes.txt", 0},
        {"a.LOG", 0},
        {"data.json", 1},
        {"feed.XML", 2},
        {"c.yml", 3},
        {"c.Yaml", 3},
        {"page.htm", 4},
        {"t.csv", 5},
        {"t.tsv", 6},
        {"pic.PNG", 7},
        {"x.webp", 7},
        {"scan.tiff", 7},
        {"doc.pdf", 8},
        {"song.flac", 9},
        {"clip.webm", 9},
        {"book.xlsb", 11},
        {"sheet.ods", 11},
        {"letter.docm", 12},
        {"talk.ppsx", 13},
        {"talk.pptm", 13},
        {"note.md", 14},
        {"README", 14},
        {".png", 14},
        {"dir.png/file", 14},
        {"dir\\pic.jpg", 7},
        {"a/b.c/d.jpeg", 7},
        {"trailing.", 14},
        {"x.docx.bak", 14},
        {"", 14},
        {"weird.p\xffg", 14},
        // The edge cases of the kind table.
        {"Report.DOCX", 12},
        {"archive.tar.docx", 12},
        {".docx", 14},
        {"notes", 14},
        {"file.", 14},
        {"a..csv", 5},
        {"docs.docx/readme", 14},
        {"folder\\Sheet.XLSX", 11},
        {"photo.jpeg", 7},
        {"scan.tif", 7},
        {"icon.qoi", 7},
        {"movie.mp4", 14},
        {"old.doc", 14},
        {"deck.ppt", 14},
        {"page.md", 14},
        {"x.3GP", 9},
        // Full Unicode lower-casing: the Kelvin sign lowers to "k", the dotted capital I to two characters.
        {"x.\xE2\x84\xAAml", 14},
        {"x.P\xC4\xB0G", 14},
        {"x.P\xC3\x96G", 14},
        {"x.jsonl", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ostrel_content::kind(c.name).code(), c.kind);
    }
}

TEST(Kind, TenIsNeverGiven) {
    for (std::string ext : {"md", "canvas", "base", "py", "rtf", "odt"}) {
        EXPECT_NE(ostrel_content::kind("f." + ext).code(), 10);
    }
    // from_code gives an empty result for the gap at 10 and for 15, one past the highest code.
    EXPECT_FALSE(Kind::from_code(10));
    EXPECT_FALSE(Kind::from_code(15));
}

TEST(Kind, TextKindsCarryTheirLang) {
    EXPECT_EQ(ostrel_content::kind("a.tsv"), Kind::Text(Lang::Tsv));
    EXPECT_EQ(ostrel_content::kind("a.tsv").lang(), Lang::Tsv);
    EXPECT_EQ(ostrel_content::kind("a.yml").tag(), Kind::Tag::Text);
    // A kind that is not text has no language, so the optional is empty.
    EXPECT_FALSE(ostrel_content::kind("a.pdf").lang());
    EXPECT_EQ(ostrel_content::kind("a.pdf").tag(), Kind::Tag::Pdf);
    for (int code = 0; code <= 14; ++code) {
        SCOPED_TRACE(code);
        auto k = Kind::from_code(static_cast<std::uint8_t>(code));
        // from_code(10) is empty, so the assertion below would end the test here.
        if (code == 10) continue;
        ASSERT_TRUE(k);
        EXPECT_EQ(k->code(), code);
        // Codes 0 to 6 are the text kinds, so the numbering must keep them together at the front.
        EXPECT_EQ(k->is_text(), code <= 6);
    }
}

}  // namespace kind_test

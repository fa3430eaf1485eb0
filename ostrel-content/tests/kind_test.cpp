#include "ostrel_content/kind.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string name;
    int kind;
};

TEST(Kind, ByExtension) {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ostrel_content::kind(c.name), c.kind);
    }
}

TEST(Kind, TenIsNeverGiven) {
    for (std::string ext : {"md", "canvas", "base", "py", "rtf", "odt"}) {
        EXPECT_NE(ostrel_content::kind("f." + ext), 10);
    }
}

}  // namespace
